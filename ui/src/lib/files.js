// Photo files: the folder scan, reading and decoding a photo, output paths,
// the exists test, the write and the first free numbered name. Thin layers
// over the native requests; failures reject with the request's own text.
import { exists, joinPath, readDir, readFile, writeFile } from './native.js';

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

/** A photo file larger than this is not read at all. */
export const maxPhotoBytes = 200 * 1024 * 1024;
/** A photo declaring more pixels than this is not decoded: its pixels alone would take 400 MB. */
export const maxPhotoPixels = 100_000_000;
/** Read first: the signature and, in all but odd files, the declared size. */
const headBytes = 64 * 1024;

const PNG_SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

/**
 * @typedef {{ format: 'jpeg'|'png', width: number|null, height: number|null, orientation: number }} PhotoHeader
 *   sizes null: not found in the bytes given; orientation: the EXIF value, 1 to 8 (1 when none)
 */

/**
 * The orientation an EXIF block (the APP1 segment after "Exif\0\0") records.
 * @param {Uint8Array} bytes
 * @param {number} tiff offset of the TIFF header
 * @param {number} end end of the segment
 * @returns {number} 1 to 8; 1 when missing or unreadable
 */
function exifOrientation(bytes, tiff, end) {
  if (tiff + 8 > end) return 1;
  const little = bytes[tiff] === 0x49 && bytes[tiff + 1] === 0x49;
  if (!little && !(bytes[tiff] === 0x4d && bytes[tiff + 1] === 0x4d)) return 1;
  const u16 = (i) => (little ? bytes[i] | (bytes[i + 1] << 8) : (bytes[i] << 8) | bytes[i + 1]);
  const u32 = (i) => (little ? u16(i) + u16(i + 2) * 65536 : u16(i) * 65536 + u16(i + 2));
  const ifd = tiff + u32(tiff + 4);
  if (ifd + 2 > end) return 1;
  const count = u16(ifd);
  for (let k = 0; k < count; k++) {
    const entry = ifd + 2 + 12 * k;
    if (entry + 12 > end) return 1;
    if (u16(entry) !== 0x0112) continue;
    const value = u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

/**
 * What the first bytes of a photo file say: its format by signature and the
 * pixel size its header declares (before any orientation is applied; the
 * pixel count is the same either way).
 * @param {Uint8Array} bytes the file or its first bytes
 * @returns {PhotoHeader | null} null: not a JPEG or PNG by signature
 */
export function photoHeader(bytes) {
  const u16 = (i) => (bytes[i] << 8) | bytes[i + 1];
  const u32 = (i) => ((bytes[i] << 24) | (bytes[i + 1] << 16) | (bytes[i + 2] << 8) | bytes[i + 3]) >>> 0;
  if (bytes.length >= 8 && PNG_SIGNATURE.every((b, i) => bytes[i] === b)) {
    // IHDR is the first chunk, by the format's rule.
    const hasHeader = bytes.length >= 24 && String.fromCharCode(...bytes.subarray(12, 16)) === 'IHDR';
    return hasHeader
      ? { format: 'png', width: u32(16), height: u32(20), orientation: 1 }
      : { format: 'png', width: null, height: null, orientation: 1 };
  }
  if (bytes.length < 3 || bytes[0] !== 0xff || bytes[1] !== 0xd8 || bytes[2] !== 0xff) return null;
  // Walk the marker segments up to the first frame header (SOF0-SOF15 but DHT, JPG and DAC).
  let i = 2;
  let orientation = 1;
  while (i + 4 <= bytes.length) {
    if (bytes[i] !== 0xff) break;
    const marker = bytes[i + 1];
    if (marker === 0xff) {
      i += 1; // fill byte
      continue;
    }
    if (marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
      i += 2; // no length
      continue;
    }
    if (marker === 0xd9 || marker === 0xda) break; // end of image, or scan data before any frame header
    const isFrame = marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc;
    if (isFrame) {
      if (i + 9 > bytes.length) break;
      return { format: 'jpeg', width: u16(i + 7), height: u16(i + 5), orientation };
    }
    const end = Math.min(bytes.length, i + 2 + u16(i + 2));
    const isExif = marker === 0xe1 && i + 10 <= end && String.fromCharCode(...bytes.subarray(i + 4, i + 10)) === 'Exif\0\0';
    if (isExif && orientation === 1) orientation = exifOrientation(bytes, i + 10, end);
    i += 2 + u16(i + 2);
  }
  return { format: 'jpeg', width: null, height: null, orientation };
}

/**
 * Refuses bytes that are not a JPEG or PNG, or that declare too many pixels.
 * @param {Uint8Array} bytes
 * @param {boolean} whole the bytes are the whole file: a missing size is then a fault too
 * @returns {PhotoHeader}
 */
function checkPhotoBytes(bytes, whole) {
  const header = photoHeader(bytes);
  if (!header || (whole && header.width === null)) throw new Error('not a JPEG or PNG photo');
  if (header.width !== null && header.width * header.height > maxPhotoPixels) {
    throw new Error(`a photo of ${header.width} x ${header.height} pixels is too large to open`);
  }
  return header;
}

/**
 * The photo's bytes. Its first bytes are read first: a file that is no JPEG
 * or PNG by its signature, or declares too many pixels, is refused without
 * being read further, and one over `maxPhotoBytes` without being read at all.
 * @param {string} path
 * @returns {Promise<Uint8Array>}
 */
export async function readPhoto(path) {
  const head = await readFile(path, { limit: headBytes, maxSize: maxPhotoBytes });
  const whole = head.length < headBytes;
  checkPhotoBytes(head, whole);
  if (whole) return head;
  const bytes = await readFile(path, { maxSize: maxPhotoBytes });
  checkPhotoBytes(bytes, true);
  return bytes;
}

/**
 * WebKitGTK keeps the pixels of a bitmap decoded from bytes when it is closed
 * without ever having been drawn (measured: 45 MB held for good per
 * 12-megapixel decode); once drawn anywhere, close() frees them. So every
 * decoded bitmap is drawn once, into one pixel, as soon as it exists.
 * @param {ImageBitmap} bitmap
 * @returns {ImageBitmap} the same bitmap
 */
function drawnOnce(bitmap) {
  if (typeof OffscreenCanvas === 'undefined') return bitmap;
  new OffscreenCanvas(1, 1).getContext('2d')?.drawImage(bitmap, 0, 0, 1, 1);
  return bitmap;
}

/**
 * A decoded photo. Its size is the upright picture's at full resolution, the
 * size crop rectangles are measured in; `pixels` shows the whole picture,
 * possibly smaller (no larger than the screen); `source` keeps the file's
 * bytes for cutting a crop out at full resolution (`decodeAround`), and
 * `orientation` is the one the file records (EXIF, 1 to 8).
 * @typedef {{ width: number, height: number, pixels: ImageBitmap, source: Blob, orientation: number }} DecodedPhoto
 */

/**
 * A copy of `image` scaled down to fit within `fit`, drawn now; `image`
 * itself when it fits already or no off-screen canvas is available.
 * @param {ImageBitmap} image
 * @param {{ width: number, height: number } | null} fit
 * @returns {ImageBitmap}
 */
function scaledToFit(image, fit) {
  const scale = fit ? Math.min(1, fit.width / image.width, fit.height / image.height) : 1;
  if (scale >= 1 || typeof OffscreenCanvas === 'undefined') return image;
  const canvas = new OffscreenCanvas(Math.max(1, Math.round(image.width * scale)), Math.max(1, Math.round(image.height * scale)));
  const context = canvas.getContext('2d');
  if (!context) return image;
  // A plain bilinear filter aliases on a downscale of three times and more.
  context.imageSmoothingQuality = 'medium';
  context.drawImage(image, 0, 0, canvas.width, canvas.height);
  return canvas.transferToImageBitmap();
}

/**
 * Decodes the bytes by their content (not their name), turned upright by the
 * orientation the file records. The full-resolution bitmap is handed to
 * `withFull` (to draw the detector's copy from it) and then released; the
 * photo keeps a copy scaled down to fit within `fit` (never up). Rejects
 * when they are no decodable image, and before decoding when they are no
 * JPEG or PNG or declare too many pixels.
 * @param {Uint8Array} bytes
 * @param {{ width: number, height: number } | null} [fit] device pixels; null: full resolution
 * @param {(full: ImageBitmap) => void} [withFull] runs before the full bitmap is released
 * @returns {Promise<DecodedPhoto>}
 */
export async function decodePhoto(bytes, fit = null, withFull = () => {}) {
  const { orientation } = checkPhotoBytes(bytes, true);
  const source = new Blob([bytes]);
  const full = await createImageBitmap(source, { imageOrientation: 'from-image' });
  const { width, height } = full;
  let pixels;
  try {
    withFull(full);
    pixels = scaledToFit(full, fit);
  } catch (error) {
    drawnOnce(full).close();
    throw error;
  }
  if (pixels !== full) full.close();
  return { width, height, pixels: pixels === full ? drawnOnce(full) : pixels, source, orientation };
}

/**
 * The whole-pixel rectangle around a crop that the save decodes: the crop
 * rounded outward plus a margin for the resampling filter, inside the photo.
 * @param {{ x: number, y: number, width: number, height: number }} crop
 * @param {number} width of the photo
 * @param {number} height of the photo
 */
export function cropRegion(crop, width, height) {
  const margin = 2;
  const x = Math.max(0, Math.floor(crop.x) - margin);
  const y = Math.max(0, Math.floor(crop.y) - margin);
  const right = Math.min(width, Math.ceil(crop.x + crop.width) + margin);
  const bottom = Math.min(height, Math.ceil(crop.y + crop.height) + margin);
  return { x, y, width: Math.max(1, right - x), height: Math.max(1, bottom - y) };
}

/**
 * Decodes the part of the photo around a crop at full resolution, upright:
 * only the rectangle around it (`cropRegion`) for a photo stored upright;
 * the whole photo for one stored turned or mirrored, as the engine's
 * rectangle does not follow the recorded orientation. The caller closes the
 * bitmap.
 * @param {DecodedPhoto} photo
 * @param {{ x: number, y: number, width: number, height: number }} crop
 * @returns {Promise<{ bitmap: ImageBitmap, x: number, y: number }>} x, y: where the bitmap's corner lies in the photo
 */
export async function decodeAround(photo, crop) {
  const options = /** @type {ImageBitmapOptions} */ ({ imageOrientation: 'from-image' });
  if (photo.orientation !== 1) return { bitmap: drawnOnce(await createImageBitmap(photo.source, options)), x: 0, y: 0 };
  const region = cropRegion(crop, photo.width, photo.height);
  const bitmap = drawnOnce(await createImageBitmap(photo.source, region.x, region.y, region.width, region.height, options));
  return { bitmap, x: region.x, y: region.y };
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
 * The first of NAME (2).jpg, NAME (3).jpg, ... that does not exist, tried
 * strictly one after another. NAME.jpg itself is never tried.
 * @param {string} folder
 * @param {string} name
 * @returns {Promise<string>}
 */
export async function firstFreeName(folder, name) {
  for (let n = 2; ; n++) {
    const path = await joinPath(folder, `${name} (${n}).jpg`);
    if (!(await exists(path))) return path;
  }
}

/**
 * @param {string} path
 * @returns {string} the last component, split at "/" or "\"
 */
export function lastPathComponent(path) {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}
