import { describe, expect, it } from 'vitest';
import { exifOrientation, isCutShort, photoHeader } from './photoFormat.js';
import {
  ascii,
  avifFile,
  bmpFile,
  concat,
  exifSegment,
  exifThumbnail,
  gifFile,
  icoFile,
  jpegFile,
  jpegHead,
  le,
  pngFile,
  webpHead
} from './test-support/formatBytes.js';

/** The same JPEG with a fill byte before its first marker after SOI. */
const withFillByte = (jpeg) => new Uint8Array([...jpeg.slice(0, 2), 0xff, ...jpeg.slice(2)]);

/** A JPEG whose segments have stray bytes between them, as some cameras and editors write. */
const strayBytes = (width, height) =>
  jpegHead({
    width,
    height,
    before: [[0xe0, 16], new Uint8Array([0x00, 0x12, 0xff, 0x00, 0x34]), [0xdb, 67], new Uint8Array([0x0a])]
  });

describe('photoHeader', () => {
  it.each([
    ['a baseline JPEG', jpegHead({ width: 4000, height: 3000 }), { format: 'jpeg', width: 4000, height: 3000 }],
    [
      'a progressive JPEG after EXIF, a table and a fill byte',
      withFillByte(
        jpegHead({
          width: 3000,
          height: 4000,
          frame: 0xc2,
          before: [
            [0xe1, 300],
            [0xdb, 67]
          ]
        })
      ),
      { format: 'jpeg', width: 3000, height: 4000 }
    ],
    [
      'a JPEG with stray bytes between its segments',
      strayBytes(12000, 9000),
      { format: 'jpeg', width: 12000, height: 9000 }
    ],
    [
      'a JPEG whose frame header is not in these bytes',
      jpegHead({ width: 10, height: 10, before: [[0xe1, 60000]] }).slice(0, 1000),
      { format: 'jpeg', width: null, height: null }
    ],
    [
      'a JPEG with a Huffman table first (not a frame header)',
      jpegHead({ width: 640, height: 480, before: [[0xc4, 30]] }),
      { format: 'jpeg', width: 640, height: 480 }
    ],
    ['a PNG', pngFile(20000, 20000), { format: 'png', width: 20000, height: 20000 }],
    ['a PNG cut in its signature', pngFile(10, 10).slice(0, 6), null],
    ['a lossy WebP', webpHead('VP8 ', 4032, 3024), { format: 'webp', width: 4032, height: 3024 }],
    ['a lossless WebP', webpHead('VP8L', 16383, 9000), { format: 'webp', width: 16383, height: 9000 }],
    ['an extended WebP', webpHead('VP8X', 20000, 20000), { format: 'webp', width: 20000, height: 20000 }],
    ['a WebP cut in its header', webpHead('VP8 ', 40, 30).slice(0, 20), { format: 'webp', width: null, height: null }],
    ['a GIF', gifFile({ screen: [640, 480] }), { format: 'gif', width: 640, height: 480 }],
    [
      'a GIF whose first picture is larger than its screen',
      gifFile({ screen: [1, 1], frames: [[65535, 65535]] }),
      { format: 'gif', width: 65535, height: 65535 }
    ],
    [
      'a GIF87a whose screen is larger than its first picture',
      gifFile({ version: '87a', screen: [3000, 2000], frames: [[300, 200]] }),
      { format: 'gif', width: 3000, height: 2000 }
    ],
    [
      'a GIF cut before its first picture',
      gifFile({ screen: [640, 480] }).slice(0, 500),
      { format: 'gif', width: null, height: null }
    ],
    ['a BMP', bmpFile({ width: 640, height: 480 }), { format: 'bmp', width: 640, height: 480 }],
    [
      'a BMP stored top down, run-length coded',
      bmpFile({ width: 23000, height: -23000, bitsPerPixel: 8, compression: 1, pixels: [0, 1] }),
      { format: 'bmp', width: 23000, height: 23000 }
    ],
    [
      'a BMP with the OS/2 header',
      bmpFile({ width: 300, height: 200, core: true }),
      { format: 'bmp', width: 300, height: 200 }
    ],
    [
      'a BMP with a header of no known kind',
      concat(ascii('BM'), new Array(12).fill(0), le(9999, 4), new Array(40).fill(0)),
      { format: 'bmp', width: null, height: null }
    ],
    [
      'an icon: its largest picture, 0 in the directory meaning 256',
      icoFile([
        { listed: [16, 16], png: [16, 16] },
        { listed: [0, 0], bitmap: [256, 256] },
        { listed: [32, 32], bitmap: [32, 32] }
      ]),
      { format: 'ico', width: 256, height: 256 }
    ],
    [
      'an icon whose PNG declares more than its directory says',
      icoFile([{ listed: [0, 0], png: [20000, 20000] }]),
      { format: 'ico', width: 20000, height: 20000 }
    ],
    [
      'an icon whose bitmap declares more than its directory says (its height counts the mask)',
      icoFile([{ listed: [48, 48], bitmap: [30000, 20000] }]),
      { format: 'ico', width: 30000, height: 20000 }
    ],
    [
      'a cursor',
      icoFile([{ listed: [32, 32], bitmap: [32, 32] }], { type: 2 }),
      { format: 'ico', width: 32, height: 32 }
    ],
    [
      'an icon whose image lies past these bytes',
      icoFile([{ listed: [0, 0], png: [256, 256] }]).slice(0, 30),
      { format: 'ico', width: null, height: null }
    ],
    ['an icon of no pictures', icoFile([]), { format: 'ico', width: null, height: null }],
    [
      'an AVIF: its largest image item',
      avifFile({
        extents: [
          [160, 120],
          [4032, 3024],
          [4032, 3024]
        ]
      }),
      { format: 'avif', width: 4032, height: 3024 }
    ],
    [
      'an AVIF sequence whose track is larger than its items',
      avifFile({ brand: 'avis', extents: [[640, 480]], track: [30000, 20000] }),
      { format: 'avif', width: 30000, height: 20000 }
    ],
    ['an AVIF without extents', avifFile({}), { format: 'avif', width: null, height: null }],
    ['a video renamed .jpg', new Uint8Array([0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6f, 0x6d]), null],
    ['nothing', new Uint8Array(), null]
  ])('reads %s', (_, bytes, header) => {
    expect(photoHeader(bytes)).toEqual(header);
  });
});

describe('isCutShort', () => {
  const jpeg = jpegFile({ width: 640, height: 480, before: [exifThumbnail(), [0xdb, 67]] });
  const progressive = jpegFile({ width: 640, height: 480, frame: 0xc2, scans: 3 });
  const png = pngFile(640, 480);
  const gif = gifFile({
    screen: [640, 480],
    frames: [
      [640, 480],
      [320, 240]
    ]
  });
  const bmp = bmpFile({ width: 61, height: -40 });
  /** Runs of 8-bit pixels: a run, a literal run of 3 (padded to 4 bytes), a move, end of line, end of bitmap. */
  const rle8 = [5, 1, 0, 3, 7, 8, 9, 0, 0, 2, 1, 1, 0, 0, 0, 1];
  /** 4-bit pixels: a literal run of 5 pixels takes 3 bytes, padded to 4. */
  const rle4 = [0, 5, 0x12, 0x34, 0x50, 0, 0, 1];
  const icon = icoFile([
    { listed: [0, 0], png: [256, 256] },
    { listed: [16, 16], bitmap: [16, 16] }
  ]);
  const avif = avifFile({ extents: [[640, 480]] });
  const withoutLast = (bytes, n) => bytes.slice(0, bytes.length - n);
  const half = (bytes) => bytes.slice(0, bytes.length >> 1);

  it.each([
    ['a JPEG', jpeg, 'jpeg', false],
    ['a JPEG with bytes after its end', concat(jpeg, ascii('trailing')), 'jpeg', false],
    ['a JPEG without its end-of-image marker', withoutLast(jpeg, 2), 'jpeg', true],
    ['a JPEG cut in its scan data', half(jpeg), 'jpeg', true],
    [
      "a JPEG cut right after its EXIF thumbnail's end-of-image marker",
      jpeg.slice(0, jpeg.indexOf(0xd9, jpeg.indexOf(0xe1)) + 1),
      'jpeg',
      true
    ],
    ['a JPEG cut in its tables', jpeg.slice(0, 40), 'jpeg', true],
    ['a progressive JPEG', progressive, 'jpeg', false],
    [
      'a progressive JPEG cut after its first scan',
      progressive.slice(0, progressive.lastIndexOf(0xc4) - 1),
      'jpeg',
      true
    ],
    ['a PNG', png, 'png', false],
    ['a PNG without its end chunk', pngFile(640, 480, { end: false }), 'png', true],
    ['a PNG cut in its image data', withoutLast(png, 100), 'png', true],
    ['a WebP', webpHead('VP8L', 640, 480), 'webp', false],
    ['a WebP two bytes short', withoutLast(webpHead('VP8L', 640, 480), 2), 'webp', true],
    ['a GIF', gif, 'gif', false],
    // The page shows the first picture alone: the rest of an animation may be missing.
    ['a GIF without its trailer', withoutLast(gif, 1), 'gif', false],
    ['a GIF cut in its second picture', withoutLast(gif, 30), 'gif', false],
    ['a GIF cut in its first picture', gif.slice(0, 1000), 'gif', true],
    ['a GIF cut in its colour table', gif.slice(0, 100), 'gif', true],
    ['a GIF of no picture', gifFile({ screen: [10, 10], frames: [] }), 'gif', false],
    ['a BMP', bmp, 'bmp', false],
    ['a BMP short of its last row', withoutLast(bmp, 1), 'bmp', true],
    [
      'a run-length coded BMP',
      bmpFile({ width: 8, height: 2, bitsPerPixel: 8, compression: 1, pixels: rle8 }),
      'bmp',
      false
    ],
    [
      'a run-length coded BMP without its end of bitmap',
      bmpFile({ width: 8, height: 2, bitsPerPixel: 8, compression: 1, pixels: rle8.slice(0, -2) }),
      'bmp',
      true
    ],
    [
      'a 4-bit run-length coded BMP',
      bmpFile({ width: 8, height: 1, bitsPerPixel: 4, compression: 2, pixels: rle4 }),
      'bmp',
      false
    ],
    [
      'a 4-bit run-length coded BMP cut in a literal run',
      bmpFile({ width: 8, height: 1, bitsPerPixel: 4, compression: 2, pixels: rle4.slice(0, 4) }),
      'bmp',
      true
    ],
    ['a BMP cut in its header', bmp.slice(0, 30), 'bmp', true],
    ['an icon', icon, 'ico', false],
    ['an icon short of its last image', withoutLast(icon, 1), 'ico', true],
    ['an AVIF', avif, 'avif', false],
    ['an AVIF cut in its media data', withoutLast(avif, 100), 'avif', true],
    ['an AVIF cut in a box header', avif.slice(0, avif.length - 404), 'avif', true]
  ])('%s: %s', (_, bytes, format, cutShort) => {
    expect(photoHeader(bytes)?.format).toBe(format);
    expect(isCutShort(bytes, format)).toBe(cutShort);
  });
});

describe('exifOrientation', () => {
  it.each([
    ['a JPEG without EXIF', jpegHead({ width: 40, height: 30 }), 1],
    [
      'orientation 6, big-endian, after other tags',
      jpegHead({
        width: 40,
        height: 30,
        before: [
          exifSegment([
            [0x010f, 7],
            [0x0112, 6]
          ])
        ]
      }),
      6
    ],
    [
      'orientation 3, little-endian, after a JFIF segment',
      jpegHead({ width: 40, height: 30, before: [[0xe0, 16], exifSegment([[0x0112, 3]], { little: true })] }),
      3
    ],
    ['an EXIF block without orientation', jpegHead({ width: 40, height: 30, before: [exifSegment([[0x010f, 6]])] }), 1],
    ['an orientation out of range', jpegHead({ width: 40, height: 30, before: [exifSegment([[0x0112, 9]])] }), 1],
    [
      'an EXIF block cut short',
      jpegHead({ width: 40, height: 30, before: [exifSegment([[0x0112, 6]])] }).slice(0, 20),
      1
    ],
    ['a PNG', pngFile(40, 30), 1]
  ])('reads %s', (_, bytes, orientation) => {
    expect(exifOrientation(bytes)).toBe(orientation);
  });
});
