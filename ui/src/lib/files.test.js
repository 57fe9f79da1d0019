import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  joinPaths,
  cannotOpenReason,
  closePhoto,
  decodePhoto,
  exifOrientation,
  firstFreeName,
  lastPathComponent,
  maxPhotoBytes,
  maxPhotoPixels,
  naturalCollator,
  photoHeader,
  readPhoto,
  scanFolder,
  writeNewPhoto,
  writePhoto
} from './files.js';
import { installFakeDecoder, installFakeShell, photoBytes } from './test-support/fakeShell.js';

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

/** A JPEG's first bytes: SOI, the given segments, then a frame header of width x height. */
function jpegHead({ width, height, frame = 0xc0, before = [] }) {
  const segment = (marker, length) => [0xff, marker, length >> 8, length & 0xff, ...new Array(length - 2).fill(0x41)];
  return new Uint8Array([
    0xff,
    0xd8,
    ...before.flatMap((item) => (item instanceof Uint8Array ? [...item] : segment(item[0], item[1]))),
    0xff,
    frame,
    0,
    17,
    8,
    height >> 8,
    height & 0xff,
    width >> 8,
    width & 0xff,
    3,
    1,
    0x22,
    0,
    2,
    0x11,
    1,
    3,
    0x11,
    1
  ]);
}

/** The same JPEG with a fill byte before its first marker after SOI. */
const withFillByte = (jpeg) => new Uint8Array([...jpeg.slice(0, 2), 0xff, ...jpeg.slice(2)]);

const ascii = (text) => [...new TextEncoder().encode(text)];
const le = (value, n) => Array.from({ length: n }, (_, i) => Math.floor(value / 256 ** i) & 0xff);

/** A WebP's first bytes: RIFF, WEBP and the header of its first chunk, lossy, lossless or extended. */
function webpHead(kind, width, height) {
  const chunks = {
    'VP8 ': [0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, ...le(width, 2), ...le(height, 2)],
    VP8L: [0x2f, ...le(width - 1 + (height - 1) * 2 ** 14, 4)],
    VP8X: [0x10, 0, 0, 0, ...le(width - 1, 3), ...le(height - 1, 3)]
  };
  const chunk = [...ascii(kind), ...le(chunks[kind].length, 4), ...chunks[kind]];
  return new Uint8Array([...ascii('RIFF'), ...le(chunk.length + 4, 4), ...ascii('WEBP'), ...chunk]);
}

const gifHead = (width, height) => new Uint8Array([...ascii('GIF89a'), ...le(width, 2), ...le(height, 2), 0xf7, 0, 0]);

/** Header bytes followed by the text the fake decoder reads as a photo of width x height. */
const decodable = (head, width, height) => new Uint8Array([...head, ...ascii(`IMG ${width}x${height}`)]);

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
    ['a PNG', photoBytes(20000, 20000), { format: 'png', width: 20000, height: 20000 }],
    ['a PNG cut in its signature', photoBytes(10, 10).slice(0, 6), null],
    ['a lossy WebP', webpHead('VP8 ', 4032, 3024), { format: 'webp', width: 4032, height: 3024 }],
    ['a lossless WebP', webpHead('VP8L', 16383, 9000), { format: 'webp', width: 16383, height: 9000 }],
    ['an extended WebP', webpHead('VP8X', 20000, 20000), { format: 'webp', width: 20000, height: 20000 }],
    ['a WebP cut in its header', webpHead('VP8 ', 40, 30).slice(0, 20), { format: 'webp', width: null, height: null }],
    ['a GIF', gifHead(640, 480), { format: 'gif', width: 640, height: 480 }],
    [
      'a BMP (no size read)',
      new Uint8Array([...ascii('BM'), ...new Array(52).fill(0)]),
      { format: 'other', width: null, height: null }
    ],
    ['a video renamed .jpg', new Uint8Array([0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6f, 0x6d]), null],
    ['nothing', new Uint8Array(), null]
  ])('reads %s', (_, bytes, header) => {
    expect(photoHeader(bytes)).toEqual(header);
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
    ['a JPEG without a frame header', new Uint8Array([0xff, 0xd8, 0xff, 0xd9]), 'decode', 'It could not be decoded.']
  ])('refuses %s before decoding', async (_, bytes, kind, reason) => {
    const refusal = await decodePhoto(bytes).catch((error) => error);
    expect([refusal.kind, cannotOpenReason(refusal)]).toEqual([kind, reason]);
    expect(decoder.createImageBitmap).not.toHaveBeenCalled();
  });

  it.each([
    [
      'a JPEG of 12000 x 9000 (108 megapixels)',
      decodable(jpegHead({ width: 12000, height: 9000, before: [exifSegment([[0x0112, 6]])] }), 9000, 12000)
    ],
    [
      'a JPEG of 16384 x 12288 from a 200-megapixel camera',
      decodable(jpegHead({ width: 16384, height: 12288, before: [exifSegment([[0x0112, 6]])] }), 12288, 16384)
    ],
    [
      'a JPEG with stray bytes between its segments',
      decodable(
        new Uint8Array([
          ...strayBytes(400, 300).slice(0, 2),
          ...exifSegment([[0x0112, 8]]),
          ...strayBytes(400, 300).slice(2)
        ]),
        300,
        400
      )
    ],
    ['a PNG of exactly the pixel limit', photoBytes(16384, 16384)],
    ['WebP content', decodable(webpHead('VP8 ', 400, 300), 400, 300)],
    ['GIF content', decodable(gifHead(400, 300), 400, 300)],
    [
      'BMP content, under the byte limit alone',
      decodable(new Uint8Array([...ascii('BM'), ...new Array(52).fill(0)]), 400, 300)
    ]
  ])('decodes %s', async (_, bytes) => {
    const photo = await decodePhoto(bytes);
    expect(photo.width * photo.height).toBeLessThanOrEqual(maxPhotoPixels);
    expect(decoder.createImageBitmap).toHaveBeenCalledTimes(1);
  });

  it('says why the decoder refused a photo', async () => {
    decoder.createImageBitmap.mockRejectedValueOnce(
      new DOMException('The source image could not be decoded.', 'InvalidStateError')
    );
    const refusal = await decodePhoto(gifHead(10, 10)).catch((error) => error);
    expect([refusal.kind, cannotOpenReason(refusal)]).toEqual(['decode', 'It could not be decoded.']);
  });

  it('decodes a photo whole: one bitmap is shown and saved from, and closed once', async () => {
    const photo = await decodePhoto(photoBytes(3000, 4000));
    const [full] = decoder.decoded;
    expect([photo.width, photo.height, photo.full, photo.pixels]).toEqual([3000, 4000, full, full]);
    closePhoto(photo);
    expect(full.close).toHaveBeenCalledTimes(1);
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

/** An APP1 segment holding an EXIF block whose first directory has the entries [tag, value]. */
function exifSegment(entries, { little = false } = {}) {
  const tiff = [];
  const u16 = (v) => (little ? [v & 0xff, v >> 8] : [v >> 8, v & 0xff]);
  const u32 = (v) => (little ? [...u16(v & 0xffff), ...u16(v >>> 16)] : [...u16(v >>> 16), ...u16(v & 0xffff)]);
  tiff.push(...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(8), ...u16(entries.length));
  for (const [tag, value] of entries) tiff.push(...u16(tag), ...u16(3), ...u32(1), ...u16(value), 0, 0);
  tiff.push(0, 0, 0, 0);
  const body = [...new TextEncoder().encode('Exif'), 0, 0, ...tiff];
  const length = body.length + 2;
  return new Uint8Array([0xff, 0xe1, length >> 8, length & 0xff, ...body]);
}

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
    ['a PNG', photoBytes(40, 30), 1]
  ])('reads %s', (_, bytes, orientation) => {
    expect(exifOrientation(bytes)).toBe(orientation);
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
    const photo = await decodePhoto(jpegHead({ width: 3000, height: 4000, before: [exifSegment([[0x0112, 1]])] }));
    expect([photo.width, photo.height, photo.full, photo.pixels]).toEqual([3000, 4000, images[0], images[0]]);
    expect(decoder.createImageBitmap).not.toHaveBeenCalled();
    closePhoto(photo);
    expect([urls.size, images[0].src]).toEqual([0, undefined]);
  });

  it.each([
    ['a JPEG stored sideways', jpegHead({ width: 4000, height: 3000, before: [exifSegment([[0x0112, 6]])] })],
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
    await expect(decodePhoto(jpegHead({ width: 30, height: 40 }))).rejects.toThrow(/could not be decoded/);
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
