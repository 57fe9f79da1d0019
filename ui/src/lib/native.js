// The page's only door to the native side. Every request goes through the
// bridge the native side injects before the page's scripts run
// (window.__shell); it resolves with the answer or rejects with the error
// text. Nothing here catches a failure: callers see the rejection.

/**
 * @param {string} command "plugin:<service>|<command>"
 * @param {unknown} [args] argument record, or raw bytes as the body
 * @param {{ headers?: Record<string, string> }} [options]
 * @returns {Promise<any>}
 */
function invoke(command, args, options) {
  // The bridge script defines it before the page's own scripts run.
  return /** @type {any} */ (window).__shell.invoke(command, args, options);
}

/**
 * Shows the folder picker.
 * @param {string} title caption of the picker
 * @returns {Promise<string|null>} the chosen folder, or null when cancelled
 */
export function pickFolder(title) {
  return invoke('plugin:dialog|open', { options: { directory: true, title } });
}

/**
 * @typedef {{ name: string, isDirectory: boolean, isFile: boolean, isSymlink: boolean }} DirEntry
 * @param {string} path
 * @returns {Promise<DirEntry[]>} in the order the system lists them
 */
export function readDir(path) {
  return invoke('plugin:fs|read_dir', { path });
}

/**
 * @param {string} path
 * @param {{ limit?: number, maxSize?: number }} [bounds] `limit`: answer only
 *   the first bytes; `maxSize`: refuse a larger file without reading it
 * @returns {Promise<Uint8Array>} the file, or its first `limit` bytes
 */
export async function readFile(path, bounds = {}) {
  const answer = await invoke('plugin:fs|read_file', { path, ...bounds });
  if (answer instanceof Uint8Array) return answer;
  // An ArrayBuffer from the raw answer, or a list of byte values.
  return new Uint8Array(answer);
}

/**
 * Creates or truncates the file and writes the bytes; never creates folders.
 * @param {string} path
 * @param {Uint8Array|ArrayBuffer} bytes
 * @param {{ createNew?: boolean }} [options] `createNew`: fail, writing
 *   nothing, when the file exists (see `isFileExistsError`)
 * @returns {Promise<void>}
 */
export async function writeFile(path, bytes, options = {}) {
  // The engine's request body reader crashes the process on a Blob body:
  // refuse anything but raw bytes here, before it reaches the bridge.
  if (!(bytes instanceof ArrayBuffer) && !ArrayBuffer.isView(bytes)) {
    throw new TypeError('writeFile needs a Uint8Array or an ArrayBuffer');
  }
  // encodeURIComponent keeps exactly letters, digits and - _ . ! ~ * ' ( ).
  /** @type {Record<string, string>} */
  const headers = { path: encodeURIComponent(path) };
  if (options.createNew) headers.options = JSON.stringify({ createNew: true });
  await invoke('plugin:fs|write_file', bytes, { headers });
}

/**
 * Whether a failed `writeFile` with `createNew` found the file already there:
 * the system's EEXIST text at the end of the open failure. The native side
 * words the system's errors in English whatever the user's language, so the
 * text is the same on every machine.
 * @param {unknown} error the rejection
 * @returns {boolean}
 */
export function isFileExistsError(error) {
  return (
    typeof error === 'string' &&
    error.startsWith('failed to open file at path: ') &&
    error.endsWith(' with error: File exists')
  );
}

/**
 * @param {string} path
 * @returns {Promise<boolean>} false also when the metadata cannot be read
 */
export function exists(path) {
  return invoke('plugin:fs|exists', { path });
}

/**
 * @param {string} folder
 * @param {string} name a file name without separators
 * @returns {Promise<string>}
 */
export function joinPath(folder, name) {
  return invoke('plugin:path|join', { paths: [folder, name] });
}

/**
 * A store file that was there but could not be read: the store started
 * empty, and its next save moves the file to `keptAs` (a full path).
 * @typedef {{ reason: string, keptAs: string }} UnreadableStoreFile
 */

/**
 * Opens (or finds the already open) store file in the app data folder.
 * @param {string} path relative to the app data folder
 * @param {{ autoSave?: boolean|number }} options
 * @returns {Promise<{ rid: number, unreadable: UnreadableStoreFile|null }>} the
 *   store's resource id, and whether its file could not be read (null also
 *   for a missing file)
 */
export function storeLoad(path, options) {
  return invoke('plugin:store|load', { path, options: { ...options, reportUnreadable: true } });
}

/**
 * @param {number} rid
 * @param {string} key
 * @returns {Promise<[unknown, boolean]>} the value (or null) and whether the key exists
 */
export function storeGet(rid, key) {
  return invoke('plugin:store|get', { rid, key });
}

/**
 * Changes the store in the service's memory only.
 * @param {number} rid
 * @param {string} key
 * @param {unknown} value
 * @returns {Promise<void>}
 */
export async function storeSet(rid, key, value) {
  await invoke('plugin:store|set', { rid, key, value });
}

/**
 * Writes the store's file.
 * @param {number} rid
 * @returns {Promise<void>}
 */
export async function storeSave(rid) {
  await invoke('plugin:store|save', { rid });
}
