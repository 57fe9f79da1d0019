// Small photo files of every format the page admits, built byte by byte for
// the tests of what a file declares and whether it is whole: only the
// structure the readers look at is real, the picture data is filler.

/** @param {string} text */
export const ascii = (text) => [...new TextEncoder().encode(text)];
/** @param {number} value @param {number} n bytes, little-endian */
export const le = (value, n) => Array.from({ length: n }, (_, i) => Math.floor(value / 256 ** i) & 0xff);
/** @param {number} value @param {number} n bytes, big-endian */
export const be = (value, n) => le(value, n).reverse();

/** @param {...(ArrayLike<number>)} parts */
export const concat = (...parts) => new Uint8Array(parts.flatMap((part) => [...part]));

/** A JPEG segment of `length` (its length field's value) filled with "A". */
const segment = (marker, length) => [0xff, marker, length >> 8, length & 0xff, ...new Array(length - 2).fill(0x41)];

/**
 * A JPEG's first bytes: SOI, the given segments (as [marker, length] or as
 * bytes), then a frame header of width x height.
 */
export function jpegHead({ width, height, frame = 0xc0, before = [] }) {
  return concat(
    [0xff, 0xd8],
    ...before.map((item) => (item instanceof Uint8Array ? item : segment(item[0], item[1]))),
    [0xff, frame, 0, 17, 8, ...be(height, 2), ...be(width, 2), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1]
  );
}

/**
 * Entropy-coded data as an encoder writes it: every 0xFF followed by a
 * stuffed zero, and a restart marker now and then; among it the bytes 0xD9
 * and 0xDA that an end-of-image or scan marker would follow an 0xFF with.
 */
export const entropyData = (n = 64) =>
  Array.from({ length: n }, (_, i) => [0x12, 0xff, 0x00, 0xd9, 0xda, 0xff, 0xd0 + (i % 8)]).flat();

/** A scan: its header, then entropy-coded data. */
const scan = () => [...segment(0xda, 12), ...entropyData()];

/**
 * A whole JPEG: the head, a Huffman table, `scans` scans (a progressive
 * file has several, with tables between them) and EOI.
 */
export function jpegFile({ scans = 1, ...head }) {
  const body = Array.from({ length: scans }, (_, i) => [...(i > 0 ? segment(0xc4, 30) : []), ...scan()]).flat();
  return concat(jpegHead(head), segment(0xc4, 30), body, [0xff, 0xd9]);
}

/** An APP1 segment holding an EXIF block whose first directory has the entries [tag, value]. */
export function exifSegment(entries, { little = false } = {}) {
  const tiff = [];
  const u16 = (v) => (little ? [v & 0xff, v >> 8] : [v >> 8, v & 0xff]);
  const u32 = (v) => (little ? [...u16(v & 0xffff), ...u16(v >>> 16)] : [...u16(v >>> 16), ...u16(v & 0xffff)]);
  tiff.push(...(little ? [0x49, 0x49] : [0x4d, 0x4d]), ...u16(42), ...u32(8), ...u16(entries.length));
  for (const [tag, value] of entries) tiff.push(...u16(tag), ...u16(3), ...u32(1), ...u16(value), 0, 0);
  tiff.push(0, 0, 0, 0);
  const body = [...ascii('Exif'), 0, 0, ...tiff];
  const length = body.length + 2;
  return new Uint8Array([0xff, 0xe1, length >> 8, length & 0xff, ...body]);
}

/** An APP1 segment whose EXIF block carries a thumbnail: a little JPEG of its own, with its own EOI. */
export function exifThumbnail() {
  const thumbnail = jpegFile({ width: 160, height: 120 });
  const body = [...ascii('Exif'), 0, 0, ...thumbnail];
  return concat([0xff, 0xe1, ...be(body.length + 2, 2)], body);
}

/** A PNG chunk (its CRC left zero: no reader here checks it). */
export const pngChunk = (type, data = []) => [...be(data.length, 4), ...ascii(type), ...data, 0, 0, 0, 0];

/** A PNG of width x height: its header, some image data and, unless told otherwise, its end. */
export function pngFile(width, height, { end = true } = {}) {
  return concat(
    [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a],
    pngChunk('IHDR', [...be(width, 4), ...be(height, 4), 8, 6, 0, 0, 0]),
    pngChunk('IDAT', new Array(300).fill(0x55)),
    end ? pngChunk('IEND') : []
  );
}

/** A WebP: RIFF, WEBP and the header of its first chunk, lossy, lossless or extended. */
export function webpHead(kind, width, height) {
  const chunks = {
    'VP8 ': [0x10, 0x02, 0x00, 0x9d, 0x01, 0x2a, ...le(width, 2), ...le(height, 2)],
    VP8L: [0x2f, ...le(width - 1 + (height - 1) * 2 ** 14, 4)],
    VP8X: [0x10, 0, 0, 0, ...le(width - 1, 3), ...le(height - 1, 3)]
  };
  const chunk = [...ascii(kind), ...le(chunks[kind].length, 4), ...chunks[kind]];
  return concat(ascii('RIFF'), le(chunk.length + 4, 4), ascii('WEBP'), chunk);
}

/** GIF image data: the LZW code size, then sub-blocks of filler, then the empty block. */
const gifImageData = () => [8, ...[200, 255, 17].flatMap((n) => [n, ...new Array(n).fill(0x33)]), 0];

/**
 * A GIF: its logical screen of `screen` (with a global colour table), a
 * comment before the first picture, pictures of `frames` sizes (the
 * second with a local colour table) and, unless told otherwise, its trailer.
 */
export function gifFile({ version = '89a', screen, frames = [screen], trailer = true }) {
  const comment = [0x21, 0xfe, 5, ...ascii('hello'), 0];
  const picture = ([width, height], k) => [
    0x2c,
    0,
    0,
    0,
    0,
    ...le(width, 2),
    ...le(height, 2),
    k === 1 ? 0x81 : 0,
    ...(k === 1 ? new Array(12).fill(0) : []),
    ...gifImageData()
  ];
  return concat(
    ascii(`GIF${version}`),
    le(screen[0], 2),
    le(screen[1], 2),
    [0xf7, 0, 0],
    new Array(768).fill(0),
    comment,
    frames.flatMap(picture),
    trailer ? [0x3b] : []
  );
}

/** A bitmap information header (BITMAPINFOHEADER) of 40 bytes. */
const bitmapInfoHeader = ({ width, height, bitsPerPixel, compression }) => [
  ...le(40, 4),
  ...le(width >>> 0, 4),
  ...le(height >>> 0, 4),
  1,
  0,
  ...le(bitsPerPixel, 2),
  ...le(compression, 4),
  ...new Array(20).fill(0)
];

/**
 * A BMP: the file header, an information header, a palette for 8 bits or
 * fewer, then `pixels` (by default every row of an uncompressed picture;
 * run-length coded ones pass their runs). A negative height stores the
 * rows top down.
 */
export function bmpFile({ width, height, bitsPerPixel = 24, compression = 0, pixels, core = false }) {
  const palette = bitsPerPixel <= 8 ? new Array(4 << bitsPerPixel).fill(0) : [];
  const info = core
    ? [...le(12, 4), ...le(width, 2), ...le(height, 2), 1, 0, ...le(bitsPerPixel, 2)]
    : bitmapInfoHeader({ width, height, bitsPerPixel, compression });
  const rows =
    pixels ?? new Array((Math.floor((width * bitsPerPixel + 31) / 32) * 4 * Math.abs(height)) | 0).fill(0x66);
  const pixelsAt = 14 + info.length + palette.length;
  return concat(ascii('BM'), le(pixelsAt + rows.length, 4), [0, 0, 0, 0], le(pixelsAt, 4), info, palette, rows);
}

/**
 * An icon (type 1) or cursor (type 2) of the given pictures, each a PNG
 * ({ png: [width, height] }) or a bitmap ({ bitmap: [width, height] }, its
 * stored height counting the mask), listed in the directory as `listed`
 * ([width, height], 0 meaning 256).
 */
export function icoFile(pictures, { type = 1 } = {}) {
  const images = pictures.map(({ png, bitmap }) =>
    png
      ? pngFile(png[0], png[1])
      : concat(
          bitmapInfoHeader({ width: bitmap[0], height: bitmap[1] * 2, bitsPerPixel: 32, compression: 0 }),
          new Array(64).fill(0)
        )
  );
  let offset = 6 + 16 * pictures.length;
  const directory = pictures.flatMap(({ listed }, k) => {
    const entry = [listed[0], listed[1], 0, 0, 1, 0, 32, 0, ...le(images[k].length, 4), ...le(offset, 4)];
    offset += images[k].length;
    return entry;
  });
  return concat([0, 0, type, 0], le(pictures.length, 2), directory, ...images);
}

/** An ISO base media box. */
export const isoBox = (type, ...content) => {
  const body = content.flatMap((part) => [...part]);
  return [...be(body.length + 8, 4), ...ascii(type), ...body];
};

/**
 * An AVIF: its file type, a meta box whose property container holds an
 * image spatial extent for each of `extents`, optionally a movie with one
 * track of `track` size (a sequence), then the media data.
 */
export function avifFile({ brand = 'avif', extents = [], track, mediaData = 400 }) {
  const ispe = ([width, height]) => isoBox('ispe', [0, 0, 0, 0], be(width, 4), be(height, 4));
  const meta = isoBox(
    'meta',
    [0, 0, 0, 0],
    isoBox('hdlr', new Array(25).fill(0)),
    isoBox('iprp', isoBox('ipco', ...extents.map(ispe)))
  );
  const tkhd =
    track && isoBox('tkhd', [0, 0, 0, 0], new Array(72).fill(0), be(track[0] * 65536, 4), be(track[1] * 65536, 4));
  return concat(
    isoBox('ftyp', ascii(brand), [0, 0, 0, 0], ascii('mif1'), ascii(brand)),
    meta,
    track ? isoBox('moov', isoBox('trak', tkhd)) : [],
    isoBox('mdat', new Array(mediaData).fill(0x77))
  );
}

/** The whole file's bytes followed by the text the fake decoder reads as a photo of width x height. */
export const decodable = (file, width, height) => concat(file, ascii(`IMG ${width}x${height}`));

/** An AVIF that the fake decoder reads as width x height: the text in a last box of its own. */
export const decodableAvif = (options, width, height) =>
  concat(avifFile(options), be(8 + `IMG ${width}x${height}`.length, 4), ascii('free'), ascii(`IMG ${width}x${height}`));
