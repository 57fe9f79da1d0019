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
 * @typedef {{ path: string, fileName: string, status: 'pending'|'saved'|'skipped', savedAs: string|null }} PhotoEntry
 */

/**
 * Lists the photos of a folder (regular files named *.jpg, *.jpeg, *.png in
 * any case; folders and links are dropped) in natural order.
 * @param {string} folder
 * @param {Intl.Collator} [collator]
 * @returns {Promise<PhotoEntry[]>}
 */
export async function scanFolder(folder, collator = naturalCollator()) {
  const entries = await readDir(folder);
  const names = entries
    .filter((entry) => entry.isFile && !entry.isSymlink && PHOTO_NAME.test(entry.name))
    .map((entry) => entry.name)
    .sort(collator.compare);
  const paths = await Promise.all(names.map((name) => joinPath(folder, name)));
  return names.map((fileName, i) => ({ path: paths[i], fileName, status: 'pending', savedAs: null }));
}

/**
 * @param {string} path
 * @returns {Promise<Uint8Array>}
 */
export function readPhoto(path) {
  return readFile(path);
}

/**
 * Decodes the bytes by their content (not their name), turned upright by the
 * orientation the file records. Rejects when they are no decodable image.
 * @param {Uint8Array} bytes
 * @returns {Promise<ImageBitmap>}
 */
export function decodePhoto(bytes) {
  return createImageBitmap(new Blob([bytes]), { imageOrientation: 'from-image' });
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
