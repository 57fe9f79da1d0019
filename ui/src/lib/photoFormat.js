// What a photo file's bytes say before the engine decodes them: the format by
// its signature, the picture size it declares, whether the file holds its
// picture to the end, and the orientation a JPEG records. Every reader looks
// only at the bytes it is given: what lies past them is "not known", never a
// guess. Runs on the page's script thread.
//
// The formats are those the web view's engine decodes (JPEG, PNG, WebP, GIF,
// BMP, ICO and CUR, AVIF). Given a file that ends early, the engine answers
// a picture of the declared size with no pixels in it, whatever the format,
// and for a JPEG also when only its end-of-image marker is missing; so each
// format's rule for "whole" below is the one the engine holds it to.

/** @typedef {'jpeg'|'png'|'webp'|'gif'|'bmp'|'ico'|'avif'} PhotoFormat */

/**
 * @typedef {{ format: PhotoFormat, width: number|null, height: number|null }} PhotoHeader
 *   sizes null: not found in the bytes given. For a file of several pictures
 *   (an icon's sizes, a sequence's track) the size is the largest by pixel count.
 */

/** @typedef {[number, number]} Size width, height */

/** Readers of the numbers in `bytes`; out of range they answer NaN, never a wrapped value. */
function readers(/** @type {Uint8Array} */ bytes) {
  const has = (/** @type {number} */ i, /** @type {number} */ n) => i >= 0 && i + n <= bytes.length;
  return {
    u16be: (/** @type {number} */ i) => (has(i, 2) ? (bytes[i] << 8) | bytes[i + 1] : NaN),
    u16le: (/** @type {number} */ i) => (has(i, 2) ? bytes[i] | (bytes[i + 1] << 8) : NaN),
    u32be: (/** @type {number} */ i) =>
      has(i, 4) ? ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0 : NaN,
    u32le: (/** @type {number} */ i) =>
      has(i, 4) ? ((bytes[i + 3] << 24) | (bytes[i + 2] << 16) | (bytes[i + 1] << 8) | bytes[i]) >>> 0 : NaN,
    i32le: (/** @type {number} */ i) =>
      has(i, 4) ? (bytes[i + 3] << 24) | (bytes[i + 2] << 16) | (bytes[i + 1] << 8) | bytes[i] : NaN,
    ascii: (/** @type {number} */ from, /** @type {number} */ to) =>
      has(from, to - from) ? String.fromCharCode(...bytes.subarray(from, to)) : ''
  };
}

/** @param {Size[]} sizes @returns {Size | null} the largest by pixel count */
function largest(sizes) {
  return sizes.reduce((best, size) => (best === null || size[0] * size[1] > best[0] * best[1] ? size : best), null);
}

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/** @param {Uint8Array} bytes @param {number} at */
function isPngAt(bytes, at) {
  return bytes.length >= at + 8 && PNG_SIGNATURE.every((b, i) => bytes[at + i] === b);
}

/**
 * The size in a PNG's header chunk, which comes first by the format's rule.
 * @param {Uint8Array} bytes @param {number} at where its signature starts
 * @returns {Size | null}
 */
function pngSize(bytes, at = 0) {
  const { u32be, ascii } = readers(bytes);
  return ascii(at + 12, at + 16) === 'IHDR' && bytes.length >= at + 24 ? [u32be(at + 16), u32be(at + 20)] : null;
}

/** A PNG is whole once its chunks reach IEND. @param {Uint8Array} bytes */
function pngWhole(bytes) {
  const { u32be, ascii } = readers(bytes);
  for (let i = 8; i + 8 <= bytes.length;) {
    const end = i + 12 + u32be(i);
    if (end > bytes.length) return false;
    if (ascii(i + 4, i + 8) === 'IEND') return true;
    i = end;
  }
  return false;
}

const EOI = 0xd9;
const SOS = 0xda;

/**
 * The marker segments of a JPEG from its start up to its scan data (or the
 * end of the bytes given); with `throughScans`, on past each scan's
 * entropy-coded data up to and including the end-of-image marker. Like
 * decoders, skips stray bytes before a marker, fill bytes and markers
 * without a length.
 * @param {Uint8Array} bytes the file or its first bytes, starting with SOI
 * @param {{ throughScans?: boolean }} [options]
 * @returns {Generator<{ marker: number, at: number, end: number }>}
 *   at: the segment's 0xFF; end: one past its last byte, within the bytes given
 */
function* jpegSegments(bytes, { throughScans = false } = {}) {
  const { u16be } = readers(bytes);
  let i = 2;
  while (i + 2 <= bytes.length) {
    if (bytes[i] !== 0xff) {
      i += 1; // stray byte
      continue;
    }
    const marker = bytes[i + 1];
    if (marker === 0xff) {
      i += 1; // fill byte
      continue;
    }
    if (marker === 0x00 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2; // a stuffed zero among stray bytes, or a marker without a length
      continue;
    }
    if (marker === EOI) {
      if (throughScans) yield { marker, at: i, end: i + 2 };
      return;
    }
    if ((marker === SOS && !throughScans) || i + 4 > bytes.length) return;
    const next = i + 2 + u16be(i + 2);
    yield { marker, at: i, end: Math.min(next, bytes.length) };
    i = marker === SOS ? entropyCodedEnd(bytes, next) : next;
  }
}

/**
 * Where a scan's entropy-coded data ends: at the first 0xFF that starts a
 * marker. Inside the data a 0xFF is followed by a stuffed zero or by a
 * restart marker (0xD0-0xD7), so no other 0xFF can be part of it.
 * @param {Uint8Array} bytes
 * @param {number} from
 */
function entropyCodedEnd(bytes, from) {
  for (let i = bytes.indexOf(0xff, from); i >= 0 && i + 1 < bytes.length; i = bytes.indexOf(0xff, i + 2)) {
    const next = bytes[i + 1];
    if (next !== 0x00 && (next < 0xd0 || next > 0xd7)) return i;
  }
  return bytes.length;
}

/**
 * The first frame header (SOF0-SOF15 but DHT, JPG and DAC) gives the size.
 * @param {Uint8Array} bytes
 * @returns {Size | null}
 */
function jpegSize(bytes) {
  const { u16be } = readers(bytes);
  for (const { marker, at } of jpegSegments(bytes)) {
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (!isFrame) continue;
    return at + 9 <= bytes.length ? [u16be(at + 7), u16be(at + 5)] : null;
  }
  return null;
}

/** A JPEG is whole once the walk through its scans reaches the end-of-image marker. @param {Uint8Array} bytes */
function jpegWhole(bytes) {
  for (const { marker } of jpegSegments(bytes, { throughScans: true })) if (marker === EOI) return true;
  return false;
}

/**
 * The canvas size of a WebP: from its simple lossy (VP8), lossless (VP8L)
 * or extended (VP8X) header.
 * @param {Uint8Array} bytes
 * @returns {Size | null}
 */
function webpSize(bytes) {
  const { ascii, u16le, u32le } = readers(bytes);
  const u24le = (/** @type {number} */ i) => u16le(i) + bytes[i + 2] * 65536;
  switch (ascii(12, 16)) {
    case 'VP8 ':
      return bytes.length >= 30 && bytes[23] === 0x9d && bytes[24] === 0x01 && bytes[25] === 0x2a
        ? [u16le(26) & 0x3fff, u16le(28) & 0x3fff]
        : null;
    case 'VP8L': {
      if (bytes.length < 25 || bytes[20] !== 0x2f) return null;
      const bits = u32le(21);
      return [(bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1];
    }
    case 'VP8X':
      return bytes.length >= 30 ? [u24le(24) + 1, u24le(27) + 1] : null;
    default:
      return null;
  }
}

/** A WebP is whole when it holds as many bytes as its RIFF header says. @param {Uint8Array} bytes */
function webpWhole(bytes) {
  return bytes.length >= 8 + readers(bytes).u32le(4);
}

/**
 * Where a GIF's run of data sub-blocks starting at `at` ends (one past its
 * empty block), or -1 when it runs past the bytes given.
 * @param {Uint8Array} bytes
 * @param {number} at
 */
function gifSubBlocksEnd(bytes, at) {
  let i = at;
  while (i < bytes.length) {
    const length = bytes[i];
    i += 1 + length;
    if (length === 0) return i;
  }
  return -1;
}

/**
 * A GIF's first picture: the size its image descriptor gives (null when
 * none comes before the trailer) and whether the bytes hold it to the end of
 * its image data.
 * @param {Uint8Array} bytes
 * @returns {{ size: Size | null, whole: boolean }}
 */
function gifFirstFrame(bytes) {
  const { u16le } = readers(bytes);
  const cut = { size: null, whole: false };
  const colourTable = (/** @type {number} */ flags) => (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0);
  let i = 13 + colourTable(bytes[10]);
  while (i < bytes.length) {
    if (bytes[i] === 0x21) {
      i = gifSubBlocksEnd(bytes, i + 2); // extension: introducer, label, sub-blocks
      if (i < 0) return cut;
    } else if (bytes[i] === 0x2c) {
      if (i + 10 > bytes.length) return cut;
      const size = /** @type {Size} */ ([u16le(i + 5), u16le(i + 7)]);
      // Then its colour table, the LZW code size and the image data.
      return { size, whole: gifSubBlocksEnd(bytes, i + 10 + colourTable(bytes[i + 9]) + 1) >= 0 };
    } else {
      // The trailer, or bytes no decoder reads on from: no picture, none cut off.
      return { size: null, whole: true };
    }
  }
  return cut;
}

/**
 * A GIF's size: the larger of its logical screen and its first picture. The
 * engine widens a screen smaller than the first picture to that picture's
 * size (and takes the first picture's size outright in a GIF87a file), so
 * the screen alone does not bound what it decodes.
 * @param {Uint8Array} bytes
 * @returns {Size | null}
 */
function gifSize(bytes) {
  const { u16le } = readers(bytes);
  const { size } = gifFirstFrame(bytes);
  return size && largest([[u16le(6), u16le(8)], size]);
}

/**
 * What the information header of a device-independent bitmap at `at`
 * declares (in a BMP file after its 14-byte file header; in an icon at its
 * image's offset). The size is the stored one: an icon's bitmap counts its
 * mask in the height. Null when the header is not in the bytes or is of no
 * known kind.
 * @param {Uint8Array} bytes
 * @param {number} at
 * @returns {{ size: Size, bitsPerPixel: number, compression: number } | null}
 */
function bitmapInfo(bytes, at) {
  const { u16le, u32le, i32le } = readers(bytes);
  const headerSize = u32le(at);
  if (headerSize === 12) {
    // The OS/2 1.x header: 16-bit sizes, no compression.
    return at + 12 <= bytes.length
      ? { size: [u16le(at + 4), u16le(at + 6)], bitsPerPixel: u16le(at + 10), compression: 0 }
      : null;
  }
  // BITMAPINFOHEADER and its longer successors, and OS/2 2.x headers of 16 to 64 bytes, begin alike.
  if (!(headerSize >= 16 && headerSize <= 124) || at + Math.min(headerSize, 20) > bytes.length) return null;
  return {
    // A negative height stores the rows top down.
    size: [Math.abs(i32le(at + 4)), Math.abs(i32le(at + 8))],
    bitsPerPixel: u16le(at + 14),
    compression: headerSize >= 20 ? u32le(at + 16) : 0
  };
}

const BI_RGB = 0;
const BI_RLE8 = 1;
const BI_RLE4 = 2;
const BI_BITFIELDS = 3;
const BI_ALPHABITFIELDS = 6;

/**
 * A BMP is whole when its pixel rows are all there, or, run-length coded,
 * when its runs reach the end-of-bitmap code (the engine shows nothing of
 * one without it). The rare other codings (an embedded JPEG or PNG, the
 * OS/2 ones) are not followed: they count as whole, and what the decoder
 * makes of them is looked at once decoded.
 * @param {Uint8Array} bytes
 */
function bmpWhole(bytes) {
  const { u32le } = readers(bytes);
  const info = bitmapInfo(bytes, 14);
  if (!info) {
    // Cut short only if the header itself is: one of no known kind is the decoder's to refuse.
    const headerSize = u32le(14);
    return Number.isFinite(headerSize) && 14 + Math.min(headerSize, 20) <= bytes.length;
  }
  const pixelsAt = u32le(10);
  const [width, height] = info.size;
  if ([BI_RGB, BI_BITFIELDS, BI_ALPHABITFIELDS].includes(info.compression)) {
    const rowBytes = Math.floor((width * info.bitsPerPixel + 31) / 32) * 4;
    return pixelsAt + rowBytes * height <= bytes.length;
  }
  if (info.compression !== BI_RLE8 && info.compression !== BI_RLE4) return true;
  // Pairs: a count and a colour; a zero count escapes to end of line (0),
  // end of bitmap (1), a move (2, two bytes follow) or a literal run of that
  // many pixels, padded to an even number of bytes.
  for (let i = pixelsAt; i + 2 <= bytes.length;) {
    const count = bytes[i];
    const code = bytes[i + 1];
    i += 2;
    if (count !== 0 || code === 0) continue;
    if (code === 1) return true;
    if (code === 2) {
      i += 2;
      continue;
    }
    const literal = info.compression === BI_RLE8 ? code : Math.ceil(code / 2);
    i += literal + (literal & 1);
  }
  return false;
}

/**
 * The sizes of an icon's pictures: each by the directory and by what its
 * image declares (a PNG, or a bitmap whose height counts its mask too).
 * Null when the directory, or one of the images' headers, is not in the
 * bytes given or is of no known kind.
 * @param {Uint8Array} bytes
 * @returns {Size[] | null}
 */
function iconSizes(bytes) {
  const { u16le, u32le } = readers(bytes);
  const count = u16le(4);
  if (!(6 + 16 * count <= bytes.length)) return null;
  /** @type {Size[]} */
  const sizes = [];
  for (let k = 0; k < count; k++) {
    const entry = 6 + 16 * k;
    const offset = u32le(entry + 12);
    // A width or height of 0 in the directory stands for 256.
    sizes.push([bytes[entry] || 256, bytes[entry + 1] || 256]);
    const declared = isPngAt(bytes, offset)
      ? pngSize(bytes, offset)
      : bitmapInfo(bytes, offset)?.size.map((side, i) => (i === 0 ? side : Math.ceil(side / 2)));
    if (!declared) return null;
    sizes.push(/** @type {Size} */ (declared));
  }
  return sizes;
}

/** An icon is whole when every image its directory lists lies inside it. @param {Uint8Array} bytes */
function iconWhole(bytes) {
  const { u16le, u32le } = readers(bytes);
  const count = u16le(4);
  if (!(6 + 16 * count <= bytes.length)) return false;
  for (let entry = 6; entry < 6 + 16 * count; entry += 16) {
    if (u32le(entry + 12) + u32le(entry + 8) > bytes.length) return false;
  }
  return true;
}

/**
 * The boxes of an ISO base media file (AVIF) between `from` and `to`.
 * @param {Uint8Array} bytes
 * @param {number} from
 * @param {number} to
 * @returns {Generator<{ type: string, body: number, end: number }>}
 *   end: where the box says it ends, which may lie past the bytes given
 */
function* isoBoxes(bytes, from, to) {
  const { u32be, ascii } = readers(bytes);
  for (let i = from; i + 8 <= to;) {
    let size = u32be(i);
    let header = 8;
    if (size === 1) {
      if (i + 16 > to) return;
      size = u32be(i + 8) * 2 ** 32 + u32be(i + 12);
      header = 16;
    } else if (size === 0) {
      size = to - i; // the last box, to the end of the file
    }
    if (size < header) return;
    yield { type: ascii(i + 4, i + 8), body: i + header, end: i + size };
    i += size;
  }
}

/** Boxes that hold other boxes, and how many bytes (version and flags) come before those. */
const ISO_CONTAINERS = new Map([
  ['meta', 4],
  ['iprp', 0],
  ['ipco', 0],
  ['moov', 0],
  ['trak', 0]
]);

/**
 * An AVIF's sizes: the spatial extent ("ispe") of every image item and the
 * size of every track ("tkhd", 16.16 fixed point).
 * @param {Uint8Array} bytes
 * @returns {Size | null} the largest of them
 */
function avifSize(bytes) {
  const { u32be } = readers(bytes);
  /** @type {Size[]} */
  const sizes = [];
  /** @param {number} from @param {number} to */
  const walk = (from, to) => {
    for (const { type, body, end } of isoBoxes(bytes, from, to)) {
      const within = Math.min(end, bytes.length);
      if (ISO_CONTAINERS.has(type)) walk(body + /** @type {number} */ (ISO_CONTAINERS.get(type)), within);
      else if (type === 'ispe' && body + 12 <= within) sizes.push([u32be(body + 4), u32be(body + 8)]);
      else if (type === 'tkhd') {
        const at = body + (bytes[body] === 1 ? 88 : 76);
        if (at + 8 <= within) sizes.push([u32be(at) >>> 16, u32be(at + 4) >>> 16]);
      }
    }
  };
  walk(0, bytes.length);
  return largest(sizes);
}

/** An AVIF is whole when each of its boxes ends inside it. @param {Uint8Array} bytes */
function avifWhole(bytes) {
  let end = 0;
  for (const box of isoBoxes(bytes, 0, bytes.length)) end = box.end;
  return end === bytes.length;
}

/**
 * Each format: its signature, its declared size and its rule for "whole".
 * @type {{ format: PhotoFormat, test: (bytes: Uint8Array) => boolean, size: (bytes: Uint8Array) => Size | null, whole: (bytes: Uint8Array) => boolean }[]}
 */
const FORMATS = [
  {
    format: 'png',
    test: (b) => isPngAt(b, 0),
    size: (b) => pngSize(b),
    whole: pngWhole
  },
  {
    format: 'jpeg',
    test: (b) => b.length >= 3 && b[0] === 0xff && b[1] === 0xd8 && b[2] === 0xff,
    size: jpegSize,
    whole: jpegWhole
  },
  {
    format: 'webp',
    test: (b) => readers(b).ascii(0, 4) === 'RIFF' && readers(b).ascii(8, 12) === 'WEBP',
    size: webpSize,
    whole: webpWhole
  },
  {
    format: 'gif',
    test: (b) => ['GIF87a', 'GIF89a'].includes(readers(b).ascii(0, 6)),
    size: gifSize,
    whole: (b) => gifFirstFrame(b).whole
  },
  {
    format: 'bmp',
    test: (b) => readers(b).ascii(0, 2) === 'BM',
    size: (b) => bitmapInfo(b, 14)?.size ?? null,
    whole: bmpWhole
  },
  {
    // ICO and CUR alike
    format: 'ico',
    test: (b) => b.length >= 4 && b[0] === 0 && b[1] === 0 && (b[2] === 1 || b[2] === 2) && b[3] === 0,
    size: (b) => largest(iconSizes(b) ?? []),
    whole: iconWhole
  },
  {
    format: 'avif',
    test: (b) => readers(b).ascii(4, 8) === 'ftyp' && ['avif', 'avis'].includes(readers(b).ascii(8, 12)),
    size: avifSize,
    whole: avifWhole
  }
];

/**
 * What the first bytes of a photo file say: its format by signature and the
 * pixel size it declares (before any orientation is applied; the pixel count
 * is the same either way).
 * @param {Uint8Array} bytes the file or its first bytes
 * @returns {PhotoHeader | null} null: no image the engine decodes, by signature
 */
export function photoHeader(bytes) {
  const kind = FORMATS.find(({ test }) => test(bytes));
  if (!kind) return null;
  const size = kind.size(bytes);
  const known = size !== null && size.every(Number.isFinite);
  return { format: kind.format, width: known ? size[0] : null, height: known ? size[1] : null };
}

/**
 * Whether the file ends before its picture does, by its format's rule (see
 * the top of this file).
 * @param {Uint8Array} bytes the whole file
 * @param {PhotoFormat} format as `photoHeader` found it
 */
export function isCutShort(bytes, format) {
  const kind = /** @type {(typeof FORMATS)[number]} */ (FORMATS.find((f) => f.format === format));
  return !kind.whole(bytes);
}

/**
 * The orientation a JPEG's EXIF block records (1 to 8; 1 is upright), read
 * from the marker segments before its frame header. 1 when there is none, or
 * when the bytes are no JPEG.
 * @param {Uint8Array} bytes the file or its first bytes
 * @returns {number}
 */
export function exifOrientation(bytes) {
  const u16 = (i, little = false) => (little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
  const u32 = (i, little) => (little ? u16(i, true) + u16(i + 2, true) * 65536 : u16(i) * 65536 + u16(i + 2));
  if (bytes.length < 3 || bytes[0] !== 0xff || bytes[1] !== 0xd8) return 1;
  for (const { marker, at, end } of jpegSegments(bytes)) {
    const start = at + 4;
    const isExif =
      marker === 0xe1 && end - start >= 14 && String.fromCharCode(...bytes.subarray(start, start + 6)) === 'Exif\0\0';
    if (!isExif) continue;
    const tiff = start + 6;
    const little = bytes[tiff] === 0x49;
    if (!little && bytes[tiff] !== 0x4d) return 1;
    const ifd = tiff + u32(tiff + 4, little);
    if (ifd + 2 > end) return 1;
    const count = u16(ifd, little);
    for (let k = 0; k < count; k++) {
      const entry = ifd + 2 + k * 12;
      if (entry + 12 > end) return 1;
      if (u16(entry, little) === 0x0112) {
        const value = u16(entry + 8, little);
        return value >= 1 && value <= 8 ? value : 1;
      }
    }
    return 1;
  }
  return 1;
}
