// Photo files: the folder scan, reading and decoding a photo, output paths,
// the exists test, the write and the first free numbered name. Thin layers
// over the native requests; failures reject with the request's own text.
import { exists, isFileExistsError, joinPath, readDir, readFile, writeFile } from './native.js';
import { exifOrientation, isCutShort, photoHeader } from './photoFormat.js';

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

/**
 * Why a photo cannot be opened.
 * - "format": no image the engine decodes, by its signature
 * - "pixels": it declares more than `maxPhotoPixels`
 * - "size": the file is larger than `maxPhotoBytes`
 * - "read": the file could not be read (the message is the request's text)
 * - "cut": the file ends before its picture does
 * - "decode": the decoder refused it or gave it no pixels, or its size is nowhere in the file
 */
export class PhotoError extends Error {
  /**
   * @param {'format'|'pixels'|'size'|'read'|'cut'|'decode'} kind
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
    case 'cut':
      return 'It is cut short: the file ends before its picture does.';
    default:
      return 'It could not be decoded.';
  }
}

const cutShort = () => new PhotoError('cut', 'the file ends before its picture does');

/**
 * Refuses bytes that are no image the engine decodes, or that declare too
 * many pixels. The engine decodes a picture of whatever size a file
 * declares, so a file whose size cannot be read first is not decoded at all.
 * @param {Uint8Array} bytes
 * @param {boolean} whole the bytes are the whole file: one without a size is then refused too
 * @returns {import('./photoFormat.js').PhotoHeader}
 */
function checkPhotoBytes(bytes, whole) {
  const header = photoHeader(bytes);
  if (!header) throw new PhotoError('format', 'not a JPEG or PNG photo');
  if (whole && header.width === null) {
    throw isCutShort(bytes, header.format) ? cutShort() : new PhotoError('decode', 'no image size in the file');
  }
  if (header.width !== null && header.width * /** @type {number} */ (header.height) > maxPhotoPixels) {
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
 * A decoded photo: its size is the upright picture's, the size crop
 * rectangles are measured in; `full` holds those pixels for the crop a save
 * writes, and `pixels` is what the crop stage draws (the same picture).
 * `release` frees them.
 * @typedef {{ width: number, height: number, full: ImageBitmap | HTMLImageElement, pixels: ImageBitmap | HTMLImageElement, release: () => void }} DecodedPhoto
 */

/**
 * Decodes the bytes by their content (not their name), turned upright by the
 * orientation the file records. Rejects with a PhotoError: before decoding
 * when they are no image the engine decodes, declare too many pixels or end
 * before their picture does, and when the decoder refuses them or gives
 * them no pixels.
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
  if (isCutShort(bytes, header.format)) throw cutShort();
  // Read bytes are never shared memory.
  const blob = new Blob([/** @type {Uint8Array<ArrayBuffer>} */ (bytes)]);
  /** @type {DecodedPhoto} */
  let photo;
  try {
    if (header.format === 'jpeg' && exifOrientation(bytes) === 1 && typeof Image !== 'undefined') {
      photo = await decodeAsElement(blob);
    } else {
      const full = await createImageBitmap(blob, { imageOrientation: 'from-image' });
      photo = { width: full.width, height: full.height, full, pixels: full, release: () => full.close() };
    }
  } catch (error) {
    throw new PhotoError('decode', String(error), error);
  }
  if (!hasItsPixels(photo, header.format === 'jpeg')) {
    photo.release();
    throw new PhotoError('decode', 'the decoder gave the picture no pixels');
  }
  return photo;
}

/** Points looked at in a decoded photo: a grid of this many a side, corners and edges included. */
const pixelGrid = 5;
/** Side of the small copy looked at when no point of the grid is visible. */
const smallCopySide = 64;

/**
 * Whether the decoder gave the photo its pixels. The engine's decoder,
 * failing part way through a file it has read the size of, still answers
 * an image of that size with every pixel transparent, which the stage shows
 * as nothing and a save writes as black. So a grid of points is copied, one
 * pixel each and unscaled (no blending with their neighbours), into a tiny
 * canvas: a JPEG, which has no transparency, must be opaque at every one;
 * another photo must be visible at one at least, or else somewhere in a
 * small copy of the whole. Without a 2D canvas nothing can be looked at,
 * and the photo counts as whole.
 * @param {DecodedPhoto} photo
 * @param {boolean} opaque the format has no transparency
 */
function hasItsPixels({ full, width, height }, opaque) {
  if (typeof OffscreenCanvas === 'undefined' || width < 1 || height < 1) return true;
  const context = new OffscreenCanvas(pixelGrid, pixelGrid).getContext('2d');
  if (!context) return true;
  context.imageSmoothingEnabled = false;
  const at = (/** @type {number} */ k, /** @type {number} */ side) => Math.round((k * (side - 1)) / (pixelGrid - 1));
  for (let row = 0; row < pixelGrid; row++) {
    for (let col = 0; col < pixelGrid; col++) {
      context.drawImage(full, at(col, width), at(row, height), 1, 1, col, row, 1, 1);
    }
  }
  const alphas = alphasOf(context, pixelGrid);
  if (opaque) return alphas.every((alpha) => alpha === 255);
  if (alphas.some((alpha) => alpha > 0)) return true;
  const small = new OffscreenCanvas(smallCopySide, smallCopySide).getContext('2d');
  if (!small) return true;
  small.drawImage(full, 0, 0, smallCopySide, smallCopySide);
  return alphasOf(small, smallCopySide).some((alpha) => alpha > 0);
}

/**
 * @param {OffscreenCanvasRenderingContext2D} context
 * @param {number} side
 * @returns {number[]} the alpha of every pixel of its side x side square
 */
function alphasOf(context, side) {
  const { data } = context.getImageData(0, 0, side, side);
  return Array.from({ length: side * side }, (_, i) => data[4 * i + 3]);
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
