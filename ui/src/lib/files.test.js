import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  joinPaths,
  cannotOpenReason,
  closePhoto,
  decodePhoto,
  firstFreeName,
  lastPathComponent,
  maxPhotoBytes,
  maxPhotoPixels,
  naturalCollator,
  readPhoto,
  scanFolder,
  writeNewPhoto,
  writePhoto
} from './files.js';
import { installFakeCanvas, installFakeDecoder, installFakeShell, photoBytes } from './test-support/fakeShell.js';
import {
  ascii,
  avifFile,
  bmpFile,
  concat,
  decodable,
  decodableAvif,
  exifSegment,
  gifFile,
  icoFile,
  jpegFile,
  jpegHead,
  le,
  pngFile,
  webpHead
} from './test-support/formatBytes.js';
import { photoHeader } from './photoFormat.js';

/** A 23000 x 23000 run-length coded BMP of a kilobyte: its runs end at once (end of bitmap). */
const bmpBomb = () => bmpFile({ width: 23000, height: 23000, bitsPerPixel: 8, compression: 1, pixels: [0, 1] });

const english = new Intl.Collator('en', { numeric: true });

/** Wraps the fake shell's invoke; the answer tells the most requests that were in flight at once. */
function watchRequestsInFlight() {
  let inFlight = 0;
  let most = 0;
  const invoke = window.__shell.invoke;
  window.__shell.invoke = async (...args) => {
    most = Math.max(most, ++inFlight);
    try {
      return await invoke(...args);
    } finally {
      inFlight--;
    }
  };
  return () => most;
}

describe('scanFolder', () => {
  it('keeps regular files named .jpg, .jpeg or .png in any case, in natural order', async () => {
    installFakeShell({
      dirs: ['/in', '/in/f.jpg'],
      files: { '/in/c.png': '', '/in/e.jpg.txt': '', '/in/b.Jpeg': '', '/in/d.gif': '', '/in/a.JPG': '' },
      links: ['/in/link.jpg']
    });
    expect(await scanFolder('/in', english)).toEqual([
      { path: '/in/a.JPG', fileName: 'a.JPG', status: 'pending', savedAs: null },
      { path: '/in/b.Jpeg', fileName: 'b.Jpeg', status: 'pending', savedAs: null },
      { path: '/in/c.png', fileName: 'c.png', status: 'pending', savedAs: null }
    ]);
  });

  it.each([
    [
      ['IMG_100.jpg', 'IMG_10.jpg', 'IMG_2.jpg', 'IMG_9.jpg'],
      ['IMG_2.jpg', 'IMG_9.jpg', 'IMG_10.jpg', 'IMG_100.jpg']
    ],
    [
      ['b.jpg', 'B.jpg', 'a.jpg', 'Á.jpg', 'A.jpg'],
      ['a.jpg', 'A.jpg', 'Á.jpg', 'b.jpg', 'B.jpg']
    ]
  ])('orders %j naturally', async (names, ordered) => {
    installFakeShell({ dirs: ['/in'], files: Object.fromEntries(names.map((n) => [`/in/${n}`, ''])) });
    expect((await scanFolder('/in', english)).map((p) => p.fileName)).toEqual(ordered);
  });

  it('joins only the first names at once, and the others in order, a few hundred at a time', async () => {
    const names = Array.from({ length: 600 }, (_, i) => `IMG_${i}.jpg`);
    const shell = installFakeShell({ dirs: ['/in'], files: Object.fromEntries(names.map((n) => [`/in/${n}`, ''])) });
    const photos = await scanFolder('/in', english, { joinFirst: 2 });
    expect(photos.map((p) => p.path).slice(0, 3)).toEqual(['/in/IMG_0.jpg', '/in/IMG_1.jpg', null]);
    expect(shell.callsOf('plugin:path|join')).toHaveLength(2);
    const most = watchRequestsInFlight();
    await joinPaths('/in', photos);
    expect(photos.map((p) => p.path)).toEqual(names.map((n) => `/in/${n}`));
    expect(shell.callsOf('plugin:path|join').map((c) => c.args.paths[1])).toEqual(names);
    expect(most()).toBe(256);
  });

  it('answers an empty list for a folder without photos and rejects for a missing one', async () => {
    installFakeShell({ dirs: ['/in'], files: { '/in/notes.txt': '' } });
    expect(await scanFolder('/in')).toEqual([]);
    await expect(scanFolder('/nowhere')).rejects.toMatch(/^failed to read directory at path: \/nowhere/);
  });
});

describe('naturalCollator', () => {
  it('replaces a POSIX collation, which sorts every capital first, by a sensible one', () => {
    const posix = new Intl.Collator('en-US-u-va-posix', { numeric: true });
    expect(['b', 'a', 'B'].sort(posix.compare)).toEqual(['B', 'a', 'b']); // the trap itself
    expect(['b', 'IMG_10', 'a', 'B', 'IMG_2'].sort(naturalCollator('en-US-u-va-posix').compare)).toEqual([
      'a',
      'b',
      'B',
      'IMG_2',
      'IMG_10'
    ]);
  });

  it('keeps the collation of a real locale', () => {
    expect(naturalCollator('sv').resolvedOptions().locale).toBe('sv');
  });
});

describe('firstFreeName', () => {
  it.each([
    [['/out/NAME.jpg'], '/out/NAME (2).jpg'],
    [['/out/NAME.jpg', '/out/NAME (2).jpg'], '/out/NAME (3).jpg'],
    [['/out/NAME.jpg', '/out/NAME (3).jpg'], '/out/NAME (2).jpg'],
    [['/out/NAME (2).jpg', '/out/NAME (3).jpg', '/out/NAME (4).jpg'], '/out/NAME (5).jpg']
  ])('with %j present answers %s', async (present, free) => {
    installFakeShell({ dirs: ['/out'], files: Object.fromEntries(present.map((p) => [p, 'x'])) });
    expect(await firstFreeName('/out', 'NAME')).toBe(free);
  });

  it('tries one name at a time and never NAME.jpg itself', async () => {
    const shell = installFakeShell({ dirs: ['/out'], files: { '/out/N (2).jpg': '', '/out/N (3).jpg': '' } });
    const most = watchRequestsInFlight();
    await firstFreeName('/out', 'N');
    expect(most()).toBe(1);
    expect(shell.callsOf('plugin:fs|exists').map((c) => c.args.path)).toEqual([
      '/out/N (2).jpg',
      '/out/N (3).jpg',
      '/out/N (4).jpg'
    ]);
  });
});

describe('writePhoto', () => {
  it('sends the raw bytes with the percent-encoded path and no options', async () => {
    const shell = installFakeShell({ dirs: ['/out/Å b'] });
    await writePhoto("/out/Å b/x (2)!~*'.jpg", new Uint8Array([1, 2, 3]));
    const [call] = shell.callsOf('plugin:fs|write_file');
    expect(call.args).toBeInstanceOf(Uint8Array);
    expect(call.options).toEqual({ headers: { path: "%2Fout%2F%C3%85%20b%2Fx%20(2)!~*'.jpg" } });
    expect([...shell.files.get("/out/Å b/x (2)!~*'.jpg")]).toEqual([1, 2, 3]);
  });

  describe('writeNewPhoto: only creates, and answers false when the name exists', () => {
    it.each([
      // the native side's text for a name that exists (EEXIST)
      ['failed to open file at path: /out/a.jpg with error: File exists', false],
      ['failed to open file at path: /out/File exists/a.jpg with error: Permission denied (os error 13)', 'rejects'],
      [
        'failed to write bytes to file at path: /out/a.jpg with error: No space left on device (os error 28)',
        'rejects'
      ],
      ['failed to open file at path: /out/a.jpg with error: No such file or directory', 'rejects'],
      [null, true]
    ])('when the write answers %j: %s', async (failure, outcome) => {
      const shell = installFakeShell({ dirs: ['/out'] });
      if (failure) shell.fail('plugin:fs|write_file', failure);
      const writing = writeNewPhoto('/out/a.jpg', new Uint8Array([1]));
      if (outcome === 'rejects') await expect(writing).rejects.toBe(failure);
      else expect(await writing).toBe(outcome);
      expect(shell.callsOf('plugin:fs|write_file')[0].options.headers).toEqual({
        path: '%2Fout%2Fa.jpg',
        options: '{"createNew":true}'
      });
    });
  });

  it('never hands the bridge a Blob', async () => {
    installFakeShell({ dirs: ['/out'] });
    await expect(writePhoto('/out/a.jpg', new Blob(['x']))).rejects.toThrow(TypeError);
    expect(window.__shell.invoke).not.toHaveBeenCalled();
  });
});

describe('readPhoto and decodePhoto', () => {
  let decoder;
  beforeEach(() => (decoder = installFakeDecoder()));

  it('decodes by content with the recorded orientation applied', async () => {
    const image = await decodePhoto(photoBytes(40, 60));
    expect([image.width, image.height]).toEqual([40, 60]);
    expect(decoder.createImageBitmap.mock.calls[0][1]).toEqual({ imageOrientation: 'from-image' });
  });

  it.each([
    ['no image at all', new Uint8Array(), 'format', 'It is not a JPEG or PNG photo.'],
    [
      'a PNG of 20000 x 20000',
      photoBytes(20000, 20000),
      'pixels',
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'a JPEG of 20000 x 20000',
      jpegHead({ width: 20000, height: 20000 }),
      'pixels',
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'a WebP of 20000 x 20000',
      webpHead('VP8X', 20000, 20000),
      'pixels',
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'a 1 KB BMP of 23000 x 23000',
      bmpBomb(),
      'pixels',
      'It has 23000 x 23000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'an icon whose PNG declares 20000 x 20000',
      icoFile([{ listed: [0, 0], png: [20000, 20000] }]),
      'pixels',
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'a GIF of a 1 x 1 screen whose first picture is 65535 x 65535',
      gifFile({ screen: [1, 1], frames: [[65535, 65535]] }),
      'pixels',
      'It has 65535 x 65535 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'an AVIF of 20000 x 20000',
      avifFile({ extents: [[20000, 20000]] }),
      'pixels',
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    ['a JPEG without a frame header', new Uint8Array([0xff, 0xd8, 0xff, 0xd9]), 'decode', 'It could not be decoded.'],
    [
      'a BMP whose header is of no known kind',
      concat(ascii('BM'), new Array(12).fill(0), le(9999, 4), new Array(40).fill(0)),
      'decode',
      'It could not be decoded.'
    ],
    ['an AVIF that declares no size', avifFile({}), 'decode', 'It could not be decoded.'],
    ['an icon of no pictures', icoFile([]), 'decode', 'It could not be decoded.']
  ])('refuses %s before decoding', async (_, bytes, kind, reason) => {
    const refusal = await decodePhoto(bytes).catch((error) => error);
    expect([refusal.kind, cannotOpenReason(refusal)]).toEqual([kind, reason]);
    expect(decoder.createImageBitmap).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a JPEG of 12000 x 9000 (108 megapixels)',
      decodable(jpegFile({ width: 12000, height: 9000, before: [exifSegment([[0x0112, 6]])] }), 9000, 12000)
    ],
    [
      'a JPEG of 16384 x 12288 from a 200-megapixel camera',
      decodable(jpegFile({ width: 16384, height: 12288, before: [exifSegment([[0x0112, 6]])] }), 12288, 16384)
    ],
    [
      'a JPEG with stray bytes between its segments',
      decodable(
        jpegFile({
          width: 400,
          height: 300,
          before: [
            exifSegment([[0x0112, 8]]),
            [0xe0, 16],
            new Uint8Array([0x00, 0x12, 0xff, 0x00, 0x34]),
            [0xdb, 67],
            new Uint8Array([0x0a])
          ]
        }),
        300,
        400
      )
    ],
    ['a PNG of exactly the pixel limit', photoBytes(16384, 16384)],
    ['WebP content', decodable(webpHead('VP8 ', 400, 300), 400, 300)],
    ['GIF content', decodable(gifFile({ screen: [400, 300] }), 400, 300)],
    ['BMP content', decodable(bmpFile({ width: 400, height: 300 }), 400, 300)],
    [
      'an icon',
      decodable(
        icoFile([
          { listed: [0, 0], png: [256, 256] },
          { listed: [32, 32], bitmap: [32, 32] }
        ]),
        256,
        256
      )
    ],
    ['AVIF content', decodableAvif({ extents: [[400, 300]] }, 400, 300)]
  ])('decodes %s', async (_, bytes) => {
    const photo = await decodePhoto(bytes);
    expect(photo.width * photo.height).toBeLessThanOrEqual(maxPhotoPixels);
    expect(decoder.createImageBitmap).toHaveBeenCalledTimes(1);
  });

  describe('refuses a photo that ends before its picture does, before decoding', () => {
    const half = (bytes) => bytes.slice(0, bytes.length >> 1);
    const upright = jpegFile({ width: 1024, height: 1200, before: [[0xe0, 16]] });
    const sideways = jpegFile({ width: 1200, height: 1024, before: [exifSegment([[0x0112, 6]])] });
    const gif = gifFile({ screen: [400, 300] });
    afterEach(() => vi.unstubAllGlobals());

    it.each([
      ['a JPEG cut to half its length', half(upright)],
      ['a JPEG without its end-of-image marker', upright.slice(0, -2)],
      ['a JPEG stored sideways, cut to half its length', half(sideways)],
      ['a progressive JPEG cut between its scans', half(jpegFile({ width: 400, height: 300, frame: 0xc2, scans: 4 }))],
      ['a PNG without its end chunk', pngFile(400, 300, { end: false })],
      ['a WebP two bytes short', webpHead('VP8L', 400, 300).slice(0, -2)],
      ['a GIF cut in its first picture', gif.slice(0, -20)],
      ['a GIF cut before its first picture, its size unread', gif.slice(0, 200)],
      ['a BMP short of its last row', bmpFile({ width: 400, height: 30 }).slice(0, -1)],
      ['an icon short of its last image', icoFile([{ listed: [0, 0], png: [256, 256] }]).slice(0, -1)],
      ['an AVIF cut in its media data', avifFile({ extents: [[400, 300]] }).slice(0, -1)]
    ])('%s', async (_, bytes) => {
      const element = vi.fn();
      vi.stubGlobal('Image', element);
      const refusal = await decodePhoto(bytes).catch((error) => error);
      expect([refusal.kind, cannotOpenReason(refusal)]).toEqual([
        'cut',
        'It is cut short: the file ends before its picture does.'
      ]);
      expect(decoder.createImageBitmap).not.toHaveBeenCalled();
      expect(element).not.toHaveBeenCalled();
    });
  });

  it('says why the decoder refused a photo', async () => {
    decoder.createImageBitmap.mockRejectedValueOnce(
      new DOMException('The source image could not be decoded.', 'InvalidStateError')
    );
    const refusal = await decodePhoto(gifFile({ screen: [10, 10] })).catch((error) => error);
    expect([refusal.kind, cannotOpenReason(refusal)]).toEqual(['decode', 'It could not be decoded.']);
  });

  it('decodes a photo whole: one bitmap is shown and saved from, and closed once', async () => {
    const photo = await decodePhoto(photoBytes(3000, 4000));
    const [full] = decoder.decoded;
    expect([photo.width, photo.height, photo.full, photo.pixels]).toEqual([3000, 4000, full, full]);
    closePhoto(photo);
    expect(full.close).toHaveBeenCalledTimes(1);
  });

  describe('looks at the pixels the decoder gave: a photo without them is refused and released', () => {
    const sideways = decodable(jpegFile({ width: 300, height: 400, before: [exifSegment([[0x0112, 6]])] }), 400, 300);
    const png = photoBytes(400, 300);
    const inSquare = (left, top, side) => (x, y) =>
      x >= left && x < left + side && y >= top && y < top + side ? 255 : 0;
    beforeEach(() => installFakeCanvas());

    it.each([
      [
        'a JPEG with every pixel transparent (what the engine answers when decoding fails part way)',
        sideways,
        () => 0,
        false
      ],
      ['a JPEG whose bottom rows are transparent', sideways, (x, y) => (y < 295 ? 255 : 0), false],
      ['a JPEG with its pixels', sideways, () => 255, true],
      ['a PNG with every pixel transparent', png, () => 0, false],
      ['a PNG transparent around its subject', png, inSquare(100, 50, 200), true],
      ['a PNG visible only between the points looked at first', png, inSquare(140, 100, 20), true]
    ])('%s', async (_, bytes, alphaAt, shown) => {
      decoder.createImageBitmap.mockImplementation(async () => {
        const image = { width: 400, height: 300, alphaAt, close: vi.fn() };
        decoder.decoded.push(image);
        return image;
      });
      const decoding = decodePhoto(bytes);
      if (shown) {
        expect((await decoding).full).toBe(decoder.decoded[0]);
        expect(decoder.decoded[0].close).not.toHaveBeenCalled();
      } else {
        const refusal = await decoding.catch((error) => error);
        expect([refusal.kind, cannotOpenReason(refusal)]).toEqual(['decode', 'It could not be decoded.']);
        expect(decoder.decoded[0].close).toHaveBeenCalledTimes(1);
      }
    });
  });

  /** A file of `size` bytes starting with `head`, zeros after it. */
  const fileOf = (head, size) => {
    const bytes = new Uint8Array(size);
    bytes.set(head);
    return bytes;
  };

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  it.each([
    ['a small photo, read once', photoBytes(400, 300), [{ limit: 65536, maxSize: maxPhotoBytes }], null],
    [
      'a photo longer than its first bytes, read twice',
      fileOf(photoBytes(4000, 3000), 70_000),
      [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }],
      null
    ],
    [
      'a JPEG whose frame header comes late',
      fileOf(
        jpegHead({
          width: 4000,
          height: 3000,
          before: [
            [0xe1, 65000],
            [0xe2, 3000]
          ]
        }),
        70_000
      ),
      [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }],
      null
    ],
    [
      'a large file that is no photo: its first bytes only',
      fileOf(new TextEncoder().encode('RIFF....AVI LIST'), 3_000_000),
      [{ limit: 65536, maxSize: maxPhotoBytes }],
      'format'
    ],
    [
      'a huge PNG header: its first bytes only',
      fileOf(photoBytes(20000, 20000), 100_000),
      [{ limit: 65536, maxSize: maxPhotoBytes }],
      'pixels'
    ],
    [
      'a WebP named .jpg',
      fileOf(webpHead('VP8L', 4000, 3000), 70_000),
      [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }],
      null
    ],
    [
      'a 1 KB BMP of 23000 x 23000: refused by its first bytes',
      bmpBomb(),
      [{ limit: 65536, maxSize: maxPhotoBytes }],
      'pixels'
    ],
    [
      'an icon whose images lie past its first bytes',
      (() => {
        const png = pngFile(256, 256);
        const directory = [0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0, ...le(png.length, 4), ...le(22 + 70_000, 4)];
        return concat(directory, new Array(70_000).fill(0), png);
      })(),
      [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }],
      null
    ],
    [
      'an AVIF that declares no size: refused once it is read whole',
      fileOf(avifFile({}), 70_000),
      [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }],
      'decode'
    ]
  ])('reads %s', async (_, content, reads, refusal) => {
    const shell = installFakeShell({ dirs: ['/in'], files: { '/in/a.jpg': content } });
    const reading = readPhoto('/in/a.jpg');
    if (refusal) await expect(reading).rejects.toMatchObject({ kind: refusal });
    else expect(sameBytes(await reading, content)).toBe(true);
    expect(shell.callsOf('plugin:fs|read_file').map(({ args: { path, ...bounds } }) => bounds)).toEqual(reads);
  });

  it.each([
    // Stands in for a 1 GB file: the native side refuses it by its size.
    [
      'a file over the size limit',
      'failed to open file at path: /in/a.jpg with error: File too large',
      'It is larger than the limit of 200 MB.'
    ],
    [
      'a file that cannot be read',
      'failed to open file at path: /in/a.jpg with error: Permission denied',
      'It could not be read: failed to open file at path: /in/a.jpg with error: Permission denied'
    ]
  ])('says why %s is not read', async (_, failure, reason) => {
    const shell = installFakeShell({ dirs: ['/in'] });
    shell.fail('plugin:fs|read_file', failure);
    expect(cannotOpenReason(await readPhoto('/in/a.jpg').catch((error) => error))).toBe(reason);
    expect(shell.callsOf('plugin:fs|read_file')[0].args.maxSize).toBe(200 * 1024 * 1024);
  });
});

describe('decodePhoto by kind of photo', () => {
  /** Image elements that "decode" the size a jpegHead declares, and remember what they were given. */
  function installFakeImages() {
    const images = [];
    const urls = new Map();
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      const url = `blob:${urls.size}`;
      urls.set(url, blob);
      return url;
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => urls.delete(url));
    class FakeImage {
      constructor() {
        images.push(this);
      }
      async decode() {
        const bytes = await new Promise((resolve) => {
          const reader = new FileReader();
          reader.onload = () => resolve(new Uint8Array(/** @type {ArrayBuffer} */ (reader.result)));
          reader.readAsArrayBuffer(urls.get(this.src));
        });
        const { width, height } = photoHeader(bytes);
        [this.naturalWidth, this.naturalHeight] = [width, height];
      }
      removeAttribute(name) {
        if (name === 'src') this.src = undefined;
      }
    }
    vi.stubGlobal('Image', FakeImage);
    return { images, urls };
  }

  let decoder;
  beforeEach(() => (decoder = installFakeDecoder()));
  afterEach(() => vi.restoreAllMocks());

  it('decodes an upright JPEG as an image element and frees it on close', async () => {
    const { images, urls } = installFakeImages();
    const photo = await decodePhoto(jpegFile({ width: 3000, height: 4000, before: [exifSegment([[0x0112, 1]])] }));
    expect([photo.width, photo.height, photo.full, photo.pixels]).toEqual([3000, 4000, images[0], images[0]]);
    expect(decoder.createImageBitmap).not.toHaveBeenCalled();
    closePhoto(photo);
    expect([urls.size, images[0].src]).toEqual([0, undefined]);
  });

  it.each([
    ['a JPEG stored sideways', jpegFile({ width: 4000, height: 3000, before: [exifSegment([[0x0112, 6]])] })],
    ['a PNG', photoBytes(400, 300)]
  ])('decodes %s as a bitmap, turned upright', async (_, bytes) => {
    const { images } = installFakeImages();
    decoder.createImageBitmap.mockImplementation(async () => ({ width: 1, height: 1, close: vi.fn() }));
    await decodePhoto(bytes);
    expect(images).toEqual([]);
    expect(decoder.createImageBitmap.mock.calls[0][1]).toEqual({ imageOrientation: 'from-image' });
  });

  it('frees the element when the photo cannot be decoded', async () => {
    const { urls } = installFakeImages();
    vi.stubGlobal(
      'Image',
      class extends globalThis.Image {
        async decode() {
          throw new DOMException('The image could not be decoded.', 'EncodingError');
        }
      }
    );
    await expect(decodePhoto(jpegFile({ width: 30, height: 40 }))).rejects.toThrow(/could not be decoded/);
    expect(urls.size).toBe(0);
  });
});

it.each([
  ['/out/NAME (2).jpg', 'NAME (2).jpg'],
  ['C:\\Photos\\a.jpg', 'a.jpg'],
  ['plain.jpg', 'plain.jpg']
])('lastPathComponent(%j) is %j', (path, last) => {
  expect(lastPathComponent(path)).toBe(last);
});
