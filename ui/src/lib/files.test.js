import { beforeEach, describe, expect, it } from 'vitest';
import {
  joinPaths,
  cropRegion,
  decodeAround,
  decodePhoto,
  firstFreeName,
  lastPathComponent,
  maxPhotoBytes,
  naturalCollator,
  photoHeader,
  readPhoto,
  scanFolder,
  writePhoto,
} from './files.js';
import { installFakeCanvas, installFakeDecoder, installFakeShell, photoBytes } from './test-support/fakeShell.js';

const english = new Intl.Collator('en', { numeric: true });

describe('scanFolder', () => {
  it('keeps regular files named .jpg, .jpeg or .png in any case, in natural order', async () => {
    installFakeShell({
      dirs: ['/in', '/in/f.jpg'],
      files: { '/in/c.png': '', '/in/e.jpg.txt': '', '/in/b.Jpeg': '', '/in/d.gif': '', '/in/a.JPG': '' },
      links: ['/in/link.jpg'],
    });
    expect(await scanFolder('/in', english)).toEqual([
      { path: '/in/a.JPG', fileName: 'a.JPG', status: 'pending', savedAs: null },
      { path: '/in/b.Jpeg', fileName: 'b.Jpeg', status: 'pending', savedAs: null },
      { path: '/in/c.png', fileName: 'c.png', status: 'pending', savedAs: null },
    ]);
  });

  it.each([
    [['IMG_100.jpg', 'IMG_10.jpg', 'IMG_2.jpg', 'IMG_9.jpg'], ['IMG_2.jpg', 'IMG_9.jpg', 'IMG_10.jpg', 'IMG_100.jpg']],
    [['b.jpg', 'B.jpg', 'a.jpg', 'Á.jpg', 'A.jpg'], ['a.jpg', 'A.jpg', 'Á.jpg', 'b.jpg', 'B.jpg']],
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
    await joinPaths('/in', photos);
    expect(photos.map((p) => p.path)).toEqual(names.map((n) => `/in/${n}`));
    expect(shell.callsOf('plugin:path|join').map((c) => c.args.paths[1])).toEqual(names);
    expect(most).toBe(256);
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
    expect(['b', 'IMG_10', 'a', 'B', 'IMG_2'].sort(naturalCollator('en-US-u-va-posix').compare)).toEqual(['a', 'b', 'B', 'IMG_2', 'IMG_10']);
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
    [['/out/NAME (2).jpg', '/out/NAME (3).jpg', '/out/NAME (4).jpg'], '/out/NAME (5).jpg'],
  ])('with %j present answers %s', async (present, free) => {
    installFakeShell({ dirs: ['/out'], files: Object.fromEntries(present.map((p) => [p, 'x'])) });
    expect(await firstFreeName('/out', 'NAME')).toBe(free);
  });

  it('tries one name at a time and never NAME.jpg itself', async () => {
    const shell = installFakeShell({ dirs: ['/out'], files: { '/out/N (2).jpg': '', '/out/N (3).jpg': '' } });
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
    await firstFreeName('/out', 'N');
    expect(most).toBe(1);
    expect(shell.callsOf('plugin:fs|exists').map((c) => c.args.path)).toEqual(['/out/N (2).jpg', '/out/N (3).jpg', '/out/N (4).jpg']);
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
    0xff, 0xd8,
    ...before.flatMap((item) => (item instanceof Uint8Array ? [...item] : segment(item[0], item[1]))),
    0xff, frame, 0, 17, 8, height >> 8, height & 0xff, width >> 8, width & 0xff, 3,
    1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1,
  ]);
}

/** An EXIF segment recording `orientation` in IFD0, after another tag, in either byte order. */
function exifSegment(orientation, littleEndian = true) {
  const tiff = new DataView(new ArrayBuffer(8 + 2 + 24 + 4));
  tiff.setUint16(0, littleEndian ? 0x4949 : 0x4d4d);
  tiff.setUint16(2, 42, littleEndian);
  tiff.setUint32(4, 8, littleEndian);
  tiff.setUint16(8, 2, littleEndian);
  tiff.setUint16(10, 0x010f, littleEndian); // Make, ASCII, 4 bytes inline
  tiff.setUint16(12, 2, littleEndian);
  tiff.setUint32(14, 4, littleEndian);
  tiff.setUint16(22, 0x0112, littleEndian);
  tiff.setUint16(24, 3, littleEndian);
  tiff.setUint32(26, 1, littleEndian);
  tiff.setUint16(30, orientation, littleEndian);
  const body = [...new TextEncoder().encode('Exif\0\0'), ...new Uint8Array(tiff.buffer)];
  return new Uint8Array([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 0xff, ...body]);
}

/** The same JPEG with a fill byte before its first marker after SOI. */
const withFillByte = (jpeg) => new Uint8Array([...jpeg.slice(0, 2), 0xff, ...jpeg.slice(2)]);

describe('photoHeader', () => {
  it.each([
    ['a baseline JPEG', jpegHead({ width: 4000, height: 3000 }), { format: 'jpeg', width: 4000, height: 3000, orientation: 1 }],
    ['a progressive JPEG after EXIF, a table and a fill byte', withFillByte(jpegHead({ width: 3000, height: 4000, frame: 0xc2, before: [[0xe1, 300], [0xdb, 67]] })), { format: 'jpeg', width: 3000, height: 4000, orientation: 1 }],
    ['a JPEG whose frame header is not in these bytes', jpegHead({ width: 10, height: 10, before: [[0xe1, 60000]] }).slice(0, 1000), { format: 'jpeg', width: null, height: null, orientation: 1 }],
    ['a JPEG with a Huffman table first (not a frame header)', jpegHead({ width: 640, height: 480, before: [[0xc4, 30]] }), { format: 'jpeg', width: 640, height: 480, orientation: 1 }],
    ['an EXIF orientation of 6, little-endian', jpegHead({ width: 4000, height: 3000, before: [exifSegment(6)] }), { format: 'jpeg', width: 4000, height: 3000, orientation: 6 }],
    ['an EXIF orientation of 8, big-endian, after a JFIF segment', jpegHead({ width: 4000, height: 3000, before: [[0xe0, 16], exifSegment(8, false)] }), { format: 'jpeg', width: 4000, height: 3000, orientation: 8 }],
    ['an EXIF orientation out of range', jpegHead({ width: 40, height: 30, before: [exifSegment(9)] }), { format: 'jpeg', width: 40, height: 30, orientation: 1 }],
    ['a PNG', photoBytes(20000, 20000), { format: 'png', width: 20000, height: 20000, orientation: 1 }],
    ['a PNG cut in its signature', photoBytes(10, 10).slice(0, 6), null],
    ['a GIF', new TextEncoder().encode('GIF89a........'), null],
    ['a video renamed .jpg', new Uint8Array([0, 0, 0, 0x20, 0x66, 0x74, 0x79, 0x70, 0x69, 0x73, 0x6f, 0x6d]), null],
    ['nothing', new Uint8Array(), null],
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
    ['inside the photo', { x: 10.5, y: 20.25, width: 75, height: 100 }, { x: 8, y: 18, width: 80, height: 105 }],
    ['at its edges', { x: 0, y: 0.5, width: 300, height: 399.5 }, { x: 0, y: 0, width: 300, height: 400 }],
  ])('cuts the rectangle around a crop %s', (_, crop, region) => {
    expect(cropRegion(crop, 300, 400)).toEqual(region);
  });

  it.each([
    ['stored upright: only the rectangle around the crop', jpegHead({ width: 3000, height: 4000 }), [868, 642, 1265, 1685], { x: 868, y: 642 }],
    ['stored sideways: the whole photo, upright', jpegHead({ width: 4000, height: 3000, before: [exifSegment(6)] }), [], { x: 0, y: 0 }],
  ])('decodes around a crop of a photo %s', async (_, head, rectangle, origin) => {
    const photo = await decodePhoto(new Uint8Array([...head, ...new TextEncoder().encode('IMG 3000x4000')]), { width: 1600, height: 1000 });
    const part = await decodeAround(photo, { x: 870.3, y: 644.4, width: 1260, height: 1680 });
    expect(decoder.createImageBitmap.mock.calls[1].slice(1)).toEqual([...rectangle, { imageOrientation: 'from-image' }]);
    expect({ x: part.x, y: part.y }).toEqual(origin);
  });

  it.each([
    ['no image at all', new Uint8Array(), /not a JPEG or PNG/],
    ['a PNG of 20000 x 20000', photoBytes(20000, 20000), /20000 x 20000 pixels is too large/],
    ['a JPEG of 12000 x 9000', jpegHead({ width: 12000, height: 9000 }), /12000 x 9000 pixels is too large/],
    ['a JPEG without a frame header', new Uint8Array([0xff, 0xd8, 0xff, 0xd9]), /not a JPEG or PNG/],
  ])('refuses %s before decoding', async (_, bytes, reason) => {
    await expect(decodePhoto(bytes)).rejects.toThrow(reason);
    expect(decoder.createImageBitmap).not.toHaveBeenCalled();
  });

  it.each([
    ['a portrait photo on a landscape screen', jpegHead({ width: 3000, height: 4000 }), [3000, 4000], [750, 1000], 1],
    ['a photo stored sideways (orientation 6)', jpegHead({ width: 4000, height: 3000, before: [exifSegment(6)] }), [3000, 4000], [750, 1000], 6],
    ['a landscape photo', jpegHead({ width: 4000, height: 3000 }), [4000, 3000], [1333, 1000], 1],
  ])('decodes %s whole, hands it over, and keeps a copy that fits', async (_, head, size, fitted, orientation) => {
    const canvas = installFakeCanvas();
    // the fake decoder reads the upright size from a text after the header
    const bytes = new Uint8Array([...head, ...new TextEncoder().encode(`IMG ${size[0]}x${size[1]}`)]);
    const handed = [];
    const photo = await decodePhoto(bytes, { width: 1600, height: 1000 }, (full) => handed.push([full.width, full.closed]));
    expect(decoder.createImageBitmap.mock.calls[0].slice(1)).toEqual([{ imageOrientation: 'from-image' }]);
    expect(handed).toEqual([[size[0], false]]);
    expect([photo.width, photo.height, photo.pixels.width, photo.pixels.height, photo.orientation]).toEqual([...size, ...fitted, orientation]);
    const [full] = decoder.decoded;
    expect(canvas.draws).toEqual([[full, 0, 0, ...fitted]]);
    expect(full.closed).toBe(true);
    expect(photo.source).toBeInstanceOf(Blob);
  });

  it('never scales a photo up, and draws the photo it keeps once (the engine frees only drawn bitmaps)', async () => {
    const canvas = installFakeCanvas();
    const photo = await decodePhoto(photoBytes(400, 300), { width: 1600, height: 1000 });
    expect([photo.width, photo.pixels, photo.pixels.closed]).toEqual([400, decoder.decoded[0], false]);
    expect(canvas.draws).toEqual([[photo.pixels, 0, 0, 1, 1]]);
  });

  it('decodes a photo of exactly the pixel limit', async () => {
    await expect(decodePhoto(photoBytes(10000, 10000))).resolves.toMatchObject({ width: 10000 });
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
    ['a photo longer than its first bytes, read twice', fileOf(photoBytes(4000, 3000), 70_000), [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }], null],
    ['a JPEG whose frame header comes late', fileOf(jpegHead({ width: 4000, height: 3000, before: [[0xe1, 65000], [0xe2, 3000]] }), 70_000), [{ limit: 65536, maxSize: maxPhotoBytes }, { maxSize: maxPhotoBytes }], null],
    ['a large file that is no photo: its first bytes only', fileOf(new TextEncoder().encode('RIFF....AVI LIST'), 3_000_000), [{ limit: 65536, maxSize: maxPhotoBytes }], /not a JPEG or PNG/],
    ['a huge PNG header: its first bytes only', fileOf(photoBytes(20000, 20000), 100_000), [{ limit: 65536, maxSize: maxPhotoBytes }], /too large/],
  ])('reads %s', async (_, content, reads, refusal) => {
    const shell = installFakeShell({ dirs: ['/in'], files: { '/in/a.jpg': content } });
    const reading = readPhoto('/in/a.jpg');
    if (refusal) await expect(reading).rejects.toThrow(refusal);
    else expect(sameBytes(await reading, content)).toBe(true);
    expect(shell.callsOf('plugin:fs|read_file').map(({ args: { path, ...bounds } }) => bounds)).toEqual(reads);
  });

  it('refuses a file over the size limit without reading a byte of it', async () => {
    const shell = installFakeShell({ dirs: ['/in'] });
    // Stands in for a 1 GB file: the native side refuses it by its size.
    shell.fail('plugin:fs|read_file', 'failed to open file at path: /in/a.jpg with error: File too large');
    await expect(readPhoto('/in/a.jpg')).rejects.toMatch(/File too large/);
    expect(shell.callsOf('plugin:fs|read_file')[0].args.maxSize).toBe(200 * 1024 * 1024);
  });
});

it.each([
  ['/out/NAME (2).jpg', 'NAME (2).jpg'],
  ['C:\\Photos\\a.jpg', 'a.jpg'],
  ['plain.jpg', 'plain.jpg'],
])('lastPathComponent(%j) is %j', (path, last) => {
  expect(lastPathComponent(path)).toBe(last);
});
