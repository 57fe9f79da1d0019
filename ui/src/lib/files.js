// Photo files: the folder scan, reading and decoding a photo, output paths,
// the exists test, the write and the first free numbered name. Thin layers
// over the native requests; failures reject with the request's own text.
import { exists, isFileExistsError, joinPath, readDir, readFile, writeFile } from './native.js';

const PHOTO_NAME = /\.(jpe?g|png)$/i;

/**
 * The natural-order collator of the user's locale. Under LANG=C the engine
 * resolves the default locale to a POSIX collation that puts every
 * lower-case name after all upper-case ones; no collator option undoes that,
 * so such a collation is replaced by the English one, which orders letters
 * alphabetically with case as a lesser difference.
 * @param {string|string[]} [locales] undefined: the user's locale
 * @returns {Intl.Collator}
 */
export function naturalCollator(locales) {
  const collator = new Intl.Collator(locales, { numeric: true });
  const locale = collator.resolvedOptions().locale;
  const posixLike = /posix/i.test(locale) || /^(und|c)(-|$)/i.test(locale) || collator.compare('a', 'B') > 0;
  return posixLike ? new Intl.Collator('en', { numeric: true }) : collator;
}

/**
 * @typedef {{ path: string|null, fileName: string, status: 'pending'|'saved'|'skipped', savedAs: string|null }} PhotoEntry
 *   path null: not joined yet (see `scanFolder`)
 */

/**
 * Lists the photos of a folder (regular files named *.jpg, *.jpeg, *.png in
 * any case; folders and links are dropped) in natural order. Joins the folder
 * with the first `joinFirst` names at once; the other entries come with a
 * null path, for `joinPaths` to fill in.
 * @param {string} folder
 * @param {Intl.Collator} [collator]
 * @param {{ joinFirst?: number }} [options]
 * @returns {Promise<PhotoEntry[]>}
 */
export async function scanFolder(folder, collator = naturalCollator(), { joinFirst = Infinity } = {}) {
  const entries = await readDir(folder);
  const names = entries
    .filter((entry) => entry.isFile && !entry.isSymlink && PHOTO_NAME.test(entry.name))
    .map((entry) => entry.name)
    .sort(collator.compare);
  /** @type {PhotoEntry[]} */
  const photos = names.map((fileName) => ({ path: null, fileName, status: 'pending', savedAs: null }));
  await joinPaths(folder, photos.slice(0, joinFirst));
  return photos;
}

/** Joins in flight at once: each is a round trip, and a long queue of them would hold up a photo's read. */
const joinsAtOnce = 256;

/**
 * Fills in the path of every entry that has none yet, in list order, a
 * chunk of requests at a time. Writes through the entries given (the page's
 * own records).
 * @param {string} folder
 * @param {PhotoEntry[]} entries
 */
export async function joinPaths(folder, entries) {
  for (let i = 0; i < entries.length; i += joinsAtOnce) {
    const chunk = entries.slice(i, i + joinsAtOnce).filter((entry) => entry.path === null);
    const paths = await Promise.all(chunk.map((entry) => joinPath(folder, entry.fileName)));
    chunk.forEach((entry, k) => {
      entry.path ??= paths[k];
    });
  }
}

/** A photo file larger than this is not read at all: a batch holds its bytes while it is decoded. */
export const maxPhotoBytes = 200 * 1024 * 1024;
/**
 * A photo declaring more pixels than this is not decoded. A batch holds the
 * photo shown and the one read ahead, 4 bytes a pixel each: 16384 x 16384
 * (1 GiB decoded) admits the 200-megapixel photos of phones with room to
 * spare and refuses a 20000 x 20000 picture.
 */
export const maxPhotoPixels = 16384 * 16384;
/** Read first: the signature and, in all but odd files, the declared size. */
const headBytes = 64 * 1024;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/**
 * Why a photo cannot be opened.
 * - "format": no image the engine decodes, by its signature
 * - "pixels": it declares more than `maxPhotoPixels`
 * - "size": the file is larger than `maxPhotoBytes`
 * - "read": the file could not be read (the message is the request's text)
 * - "decode": the decoder refused it, or its size is nowhere in the file
 */
export class PhotoError extends Error {
  /**
   * @param {'format'|'pixels'|'size'|'read'|'decode'} kind
   * @param {string} message
   * @param {unknown} [cause]
   */
  constructor(kind, message, cause) {
    super(message, { cause });
    this.name = 'PhotoError';
    this.kind = kind;
  }
}

/**
 * The one line that tells the user why a photo is not shown.
 * @param {unknown} error a rejection of `readPhoto` or `decodePhoto`
 * @returns {string}
 */
export function cannotOpenReason(error) {
  // Anything else that rejects on the way is a request's failure text.
  const kind = error instanceof PhotoError ? error.kind : 'read';
  switch (kind) {
    case 'format':
      return 'It is not a JPEG or PNG photo.';
    case 'pixels':
      return `It has ${/** @type {PhotoError} */ (error).message}, more than the limit of ${Math.floor(maxPhotoPixels / 1e6)} megapixels.`;
    case 'size':
      return `It is larger than the limit of ${maxPhotoBytes / 1024 / 1024} MB.`;
    case 'read':
      return `It could not be read: ${error instanceof PhotoError ? error.message : String(error)}`;
    default:
      return 'It could not be decoded.';
  }
}

/**
 * @typedef {{ format: 'jpeg'|'png'|'webp'|'gif'|'other', width: number|null, height: number|null }} PhotoHeader
 *   sizes null: not found in the bytes given, or not read for this format
 */

/**
 * The marker segments of a JPEG from its start up to its scan data (or the
 * end of the bytes given). Like decoders, skips stray bytes before a marker,
 * fill bytes and markers without a length.
 * @param {Uint8Array} bytes the file or its first bytes, starting with SOI
 * @returns {Generator<{ marker: number, at: number, end: number }>}
 *   at: the segment's 0xFF; end: one past its last byte, within the bytes given
 */
function* jpegSegments(bytes) {
  let i = 2;
  while (i + 4 <= bytes.length) {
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
    if (marker === 0xd9 || marker === 0xda) return; // end of image, or scan data
    const next = i + 2 + ((bytes[i + 2] << 8) | bytes[i + 3]);
    yield { marker, at: i, end: Math.min(next, bytes.length) };
    i = next;
  }
}

/**
 * Formats the engine decodes beside JPEG and PNG, by signature. The size of
 * WebP and GIF is read from their first bytes; the others are decoded under
 * the byte limit alone.
 * @type {{ format: PhotoHeader['format'], test: (bytes: Uint8Array, ascii: (from: number, to: number) => string) => boolean }[]}
 */
const OTHER_SIGNATURES = [
  { format: 'webp', test: (b, ascii) => ascii(0, 4) === 'RIFF' && ascii(8, 12) === 'WEBP' },
  { format: 'gif', test: (b, ascii) => ascii(0, 6) === 'GIF87a' || ascii(0, 6) === 'GIF89a' },
  { format: 'other', test: (b, ascii) => ascii(0, 2) === 'BM' }, // BMP
  { format: 'other', test: (b) => b[0] === 0 && b[1] === 0 && (b[2] === 1 || b[2] === 2) && b[3] === 0 }, // ICO, CUR
  { format: 'other', test: (b, ascii) => ascii(4, 8) === 'ftyp' && ['avif', 'avis'].includes(ascii(8, 12)) } // AVIF
];

/**
 * The canvas size of a WebP: from its simple lossy (VP8), lossless (VP8L)
 * or extended (VP8X) header.
 * @param {Uint8Array} bytes
 * @returns {[number, number] | null}
 */
function webpSize(bytes) {
  const ascii = (from, to) => String.fromCharCode(...bytes.subarray(from, to));
  const le = (i, n) => bytes.subarray(i, i + n).reduceRight((value, byte) => value * 256 + byte, 0);
  if (bytes.length < 25) return null;
  switch (ascii(12, 16)) {
    case 'VP8 ':
      return bytes.length >= 30 && bytes[23] === 0x9d && bytes[24] === 0x01 && bytes[25] === 0x2a
        ? [le(26, 2) & 0x3fff, le(28, 2) & 0x3fff]
        : null;
    case 'VP8L': {
      if (bytes[20] !== 0x2f) return null;
      const bits = le(21, 4);
      return [(bits & 0x3fff) + 1, ((bits >>> 14) & 0x3fff) + 1];
    }
    case 'VP8X':
      return bytes.length >= 30 ? [le(24, 3) + 1, le(27, 3) + 1] : null;
    default:
      return null;
  }
}

/**
 * What the first bytes of a photo file say: its format by signature and the
 * pixel size its header declares (before any orientation is applied; the
 * pixel count is the same either way).
 * @param {Uint8Array} bytes the file or its first bytes
 * @returns {PhotoHeader | null} null: no image the engine decodes, by signature
 */
export function photoHeader(bytes) {
  const u16 = (i) => (bytes[i] << 8) | bytes[i + 1];
  const u32 = (i) => ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0;
  const ascii = (from, to) => (bytes.length >= to ? String.fromCharCode(...bytes.subarray(from, to)) : '');
  if (bytes.length >= 8 && PNG_SIGNATURE.every((b, i) => bytes[i] === b)) {
    // IHDR is the first chunk, by the format's rule.
    const hasHeader = bytes.length >= 24 && ascii(12, 16) === 'IHDR';
    return hasHeader
      ? { format: 'png', width: u32(16), height: u32(20) }
      : { format: 'png', width: null, height: null };
  }
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) {
    // The first frame header (SOF0-SOF15 but DHT, JPG and DAC) gives the size.
    for (const { marker, at } of jpegSegments(bytes)) {
      const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
      if (!isFrame) continue;
      if (at + 9 > bytes.length) break;
      return { format: 'jpeg', width: u16(at + 7), height: u16(at + 5) };
    }
    return { format: 'jpeg', width: null, height: null };
  }
  const other = OTHER_SIGNATURES.find(({ test }) => test(bytes, ascii));
  if (!other) return null;
  /** @type {[number, number] | null} */
  let size = null;
  if (other.format === 'webp') size = webpSize(bytes);
  if (other.format === 'gif' && bytes.length >= 10) size = [bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)];
  return { format: other.format, width: size?.[0] ?? null, height: size?.[1] ?? null };
}

/**
 * Refuses bytes that are no image the engine decodes, or that declare too
 * many pixels.
 * @param {Uint8Array} bytes
 * @param {boolean} whole the bytes are the whole file: a JPEG or PNG without a size is then a fault too
 * @returns {PhotoHeader}
 */
function checkPhotoBytes(bytes, whole) {
  const header = photoHeader(bytes);
  if (!header) throw new PhotoError('format', 'not a JPEG or PNG photo');
  const sizeKnowable = header.format === 'jpeg' || header.format === 'png';
  if (whole && sizeKnowable && header.width === null) throw new PhotoError('decode', 'no image size in the file');
  if (header.width !== null && header.width * header.height > maxPhotoPixels) {
    throw new PhotoError('pixels', `${header.width} x ${header.height} pixels`);
  }
  return header;
}

/** How the native side refuses a read over its `maxSize`. */
const TOO_LARGE = / with error: File too large/;

/**
 * @param {string} path
 * @param {{ limit?: number, maxSize: number }} bounds
 */
async function readBounded(path, bounds) {
  try {
    return await readFile(path, bounds);
  } catch (error) {
    throw new PhotoError(TOO_LARGE.test(String(error)) ? 'size' : 'read', String(error), error);
  }
}

/**
 * The photo's bytes. Its first bytes are read first: a file that is no image
 * by its signature, or declares too many pixels, is refused without being
 * read further, and one over `maxPhotoBytes` without being read at all.
 * @param {string} path
 * @returns {Promise<Uint8Array>}
 */
export async function readPhoto(path) {
  const head = await readBounded(path, { limit: headBytes, maxSize: maxPhotoBytes });
  const whole = head.length < headBytes;
  checkPhotoBytes(head, whole);
  if (whole) return head;
  const bytes = await readBounded(path, { maxSize: maxPhotoBytes });
  checkPhotoBytes(bytes, true);
  return bytes;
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

/**
 * A decoded photo: its size is the upright picture's, the size crop
 * rectangles are measured in; `full` holds those pixels for the crop a save
 * writes, and `pixels` is what the crop stage draws (the same picture).
 * `release` frees them.
 * @typedef {{ width: number, height: number, full: ImageBitmap | HTMLImageElement, pixels: ImageBitmap | HTMLImageElement, release: () => void }} DecodedPhoto
 */

/**
 * Decodes the bytes by their content (not their name), turned upright by the
 * orientation the file records. Rejects with a PhotoError: before decoding
 * when they are no image the engine decodes or declare too many pixels, and
 * when the decoder refuses them.
 *
 * An upright JPEG is decoded as an image element: the engine decodes it off
 * the page's thread and draws from that decode, where an ImageBitmap copies
 * it once more into a buffer of its own (several times slower on a
 * 12-megapixel photo, and twice the memory while it is made). Any other
 * photo goes through `createImageBitmap`, whose orientation handling the
 * crop's rectangle relies on.
 * @param {Uint8Array} bytes
 * @returns {Promise<DecodedPhoto>}
 */
export async function decodePhoto(bytes) {
  const header = checkPhotoBytes(bytes, true);
  // Read bytes are never shared memory.
  const blob = new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (bytes)]);
  try {
    if (header.format === 'jpeg' && exifOrientation(bytes) === 1 && typeof Image !== 'undefined') {
      return await decodeAsElement(blob);
    }
    const full = await createImageBitmap(blob, { imageOrientation: 'from-image' });
    return { width: full.width, height: full.height, full, pixels: full, release: () => full.close() };
  } catch (error) {
    throw new PhotoError('decode', String(error), error);
  }
}

/**
 * @param {Blob} blob an upright JPEG
 * @returns {Promise<DecodedPhoto>}
 */
async function decodeAsElement(blob) {
  const url = URL.createObjectURL(blob);
  const image = new Image();
  image.src = url;
  try {
    await image.decode();
  } finally {
    // The element keeps the bytes it loaded; the blob's own copy can go.
    URL.revokeObjectURL(url);
  }
  // Without a source the engine drops the decoded pixels.
  const release = () => image.removeAttribute('src');
  return { width: image.naturalWidth, height: image.naturalHeight, full: image, pixels: image, release };
}

/**
 * Releases a decoded photo's pixels.
 * @param {DecodedPhoto} photo
 */
export function closePhoto(photo) {
  photo.release();
}

/**
 * @param {string} folder destination folder
 * @param {string} name trimmed output name
 * @returns {Promise<string>} folder joined with NAME.jpg
 */
export function targetPath(folder, name) {
  return joinPath(folder, `${name}.jpg`);
}

/**
 * @param {string} path
 * @returns {Promise<boolean>}
 */
export function fileExists(path) {
  return exists(path);
}

/**
 * Creates or truncates the file; the folder must exist.
 * @param {string} path
 * @param {Uint8Array} bytes
 * @returns {Promise<void>}
 */
export function writePhoto(path, bytes) {
  return writeFile(path, bytes);
}

/**
 * Writes a file that the exists test found missing, only if it still is:
 * another writer (a second instance of the program) may have created the
 * name since.
 * @param {string} path
 * @param {Uint8Array} bytes
 * @returns {Promise<boolean>} false: the name was taken meanwhile, nothing written
 */
export async function writeNewPhoto(path, bytes) {
  try {
    await writeFile(path, bytes, { createNew: true });
    return true;
  } catch (error) {
    if (isFileExistsError(error)) return false;
    throw error;
  }
}

/**
 * NAME (2).jpg, NAME (3).jpg, ... that do not exist, lowest first, tried
 * strictly one after another. NAME.jpg itself is never tried. Asked again
 * (a name found free was taken before it could be written), it goes on from
 * the next number.
 * @param {string} folder
 * @param {string} name
 * @returns {AsyncGenerator<string, never>}
 */
export async function* freeNumberedNames(folder, name) {
  for (let n = 2; ; n++) {
    const path = await joinPath(folder, `${name} (${n}).jpg`);
    if (!(await exists(path))) yield path;
  }
}

/**
 * The first of NAME (2).jpg, NAME (3).jpg, ... that does not exist.
 * @param {string} folder
 * @param {string} name
 * @returns {Promise<string>}
 */
export async function firstFreeName(folder, name) {
  return (await freeNumberedNames(folder, name).next()).value;
}

/**
 * @param {string} path
 * @returns {string} the last component, split at "/" or "\"
 */
export function lastPathComponent(path) {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}
