// The settings record, its live copy and its store file "settings.json".
import { writable } from 'svelte/store';
import { storeGet, storeLoad, storeSave, storeSet } from './native.js';

/**
 * @typedef {{ destinationDir: string|null, renameRule: string, outputWidth: number, outputHeight: number, jpegQuality: number }} Settings
 */

/** @type {Readonly<Settings>} */
export const defaultSettings = Object.freeze({
  destinationDir: null,
  renameRule: 'last-word',
  outputWidth: 600,
  outputHeight: 800,
  jpegQuality: 92
});

/** Smallest and largest output width or height, in pixels, that the page takes. */
export const MIN_OUTPUT_SIZE = 100;
export const MAX_OUTPUT_SIZE = 10000;

/**
 * An output width or height as whole pixels; a stored value that is no
 * usable size (not a number, not finite, outside the limits)
 * gives the default, since every save would fail or stretch with it.
 * @param {unknown} value
 * @param {number} fallback
 * @returns {number}
 */
export function outputSize(value, fallback) {
  if (typeof value !== 'number' || !Number.isFinite(value)) return fallback;
  const whole = Math.round(value);
  return whole >= MIN_OUTPUT_SIZE && whole <= MAX_OUTPUT_SIZE ? whole : fallback;
}

/**
 * The live record. Records are replaced whole; a writable notifies on every
 * set of an object, also when it equals the old one.
 */
export const settingsStore = writable(/** @type {Settings} */ (defaultSettings));

/**
 * The settings file found unreadable at start-up (so the defaults are shown),
 * until a save has moved it aside; null for a file that was read or missing.
 */
export const unreadableSettingsFile = writable(/** @type {import('./native.js').UnreadableStoreFile|null} */ (null));

const SETTINGS_KEY = 'settings';

/** @type {Promise<{ get: (key: string) => Promise<[unknown, boolean]>, set: (key: string, value: unknown) => Promise<void>, save: () => Promise<void> }> | null} */
let pendingStore = null;

/**
 * Opens the store once per run. The pending handle is kept even when the load
 * failed, so every later call fails the same way instead of retrying.
 */
export function openSettingsStore() {
  pendingStore ??= storeLoad('settings.json', { autoSave: false }).then(({ rid, unreadable }) => {
    unreadableSettingsFile.set(unreadable);
    return {
      get: (key) => storeGet(rid, key),
      set: (key, value) => storeSet(rid, key, value),
      save: () => storeSave(rid)
    };
  });
  return pendingStore;
}

/**
 * The defaults, overridden field by field by the stored object in its own
 * order; unknown fields are carried along. Only the output size is checked
 * (see `outputSize`). A stored value that is not a plain object counts as
 * empty.
 * @param {unknown} stored
 * @returns {Settings}
 */
export function mergeSettings(stored) {
  const record = { ...defaultSettings };
  if (stored !== null && typeof stored === 'object' && !Array.isArray(stored)) {
    for (const [key, value] of Object.entries(stored)) {
      // defineProperty, so that a stored "__proto__" stays a plain field.
      Object.defineProperty(record, key, { value, writable: true, enumerable: true, configurable: true });
    }
  }
  record.outputWidth = outputSize(record.outputWidth, defaultSettings.outputWidth);
  record.outputHeight = outputSize(record.outputHeight, defaultSettings.outputHeight);
  return record;
}

/** @returns {Promise<Settings>} */
export async function loadSettings() {
  const store = await openSettingsStore();
  const [stored] = await store.get(SETTINGS_KEY);
  return mergeSettings(stored);
}

/**
 * Sets the record in the store, then writes the file.
 * @param {Settings} record
 * @returns {Promise<void>}
 */
export async function saveSettings(record) {
  const store = await openSettingsStore();
  await store.set(SETTINGS_KEY, record);
  await store.save();
  // The save has moved an unreadable file aside: the file is the store's own now.
  unreadableSettingsFile.set(null);
}
