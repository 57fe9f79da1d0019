// Saving the current photo's crop: the save request, the encode-and-write,
// "keep both", and the JPEG encoding itself.
//
// One save chain runs at a time. `batch.busy` is held from the first request
// of a save (the path join) until its write has ended; while it is held,
// Enter, the dialog's three choices and the moves (s, S, Skip, ArrowLeft,
// ArrowRight) are ignored rather than queued. So a second choice never writes
// twice, and the photo cannot change under a write: the photo marked "saved"
// is the one whose crop was written, and the `next` that follows a write
// never passes over a photo. `saving` (what the Save button shows) covers the
// encoding and the write only.
import { get } from 'svelte/store';
import { fileExists, firstFreeName, lastPathComponent, targetPath, writePhoto } from './files.js';
import { isValidName, trimWhiteSpace } from './naming.js';
import { settingsStore } from './settings.js';

/**
 * The page state a save reads and changes.
 * @typedef {{
 *   image: ImageBitmap|null, crop: {x: number, y: number, width: number, height: number},
 *   name: string, photos: import('./files.js').PhotoEntry[], index: number,
 *   current: import('./files.js').PhotoEntry|null, saving: boolean, busy: boolean,
 *   overwriteTarget: string|null, next: () => void
 * }} SaveTarget
 */

/**
 * Draws the crop region scaled to width x height and encodes it as JPEG.
 * @param {CanvasImageSource} image the decoded, upright photo
 * @param {{x: number, y: number, width: number, height: number}} crop in image pixels
 * @param {number} width
 * @param {number} height
 * @param {number} quality 0.5 to 1
 * @returns {Promise<Uint8Array>} the JPEG file's bytes
 */
export async function cropAndEncode(image, crop, width, height, quality) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('2d canvas unavailable');
  context.drawImage(image, crop.x, crop.y, crop.width, crop.height, 0, 0, width, height);
  const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality });
  return new Uint8Array(await blob.arrayBuffer());
}

/**
 * Holds `busy` around one step of the save chain.
 * @template T
 * @param {SaveTarget} batch
 * @param {() => Promise<T>} step
 * @returns {Promise<T>}
 */
async function exclusively(batch, step) {
  batch.busy = true;
  try {
    return await step();
  } finally {
    batch.busy = false;
  }
}

/** Takes the focus away so that the dialog's letter keys don't reach the name field. */
function dropFocus() {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) focused.blur();
}

/**
 * Encodes the current photo and writes it to target.
 * @param {SaveTarget} batch
 * @param {string} target
 * @returns {Promise<boolean>} true when the photo was written and marked
 */
async function encodeAndWrite(batch, target) {
  const image = batch.image;
  if (image === null) return false;
  // Taken before the first wait: these are what the write is about.
  const entry = batch.current;
  const crop = { x: batch.crop.x, y: batch.crop.y, width: batch.crop.width, height: batch.crop.height };
  const { outputWidth, outputHeight, jpegQuality } = get(settingsStore);
  batch.saving = true;
  try {
    const bytes = await cropAndEncode(image, crop, outputWidth, outputHeight, jpegQuality / 100);
    await writePhoto(target, bytes);
  } finally {
    batch.saving = false;
  }
  batch.overwriteTarget = null;
  if (entry) {
    entry.status = 'saved';
    entry.savedAs = lastPathComponent(target);
  }
  return true;
}

/**
 * Runs one step of the chain and, when it wrote the photo, shows the next one
 * (after `busy` is released, so nothing can run in between).
 * @param {SaveTarget} batch
 * @param {() => Promise<boolean>} step
 */
async function writeThenMoveOn(batch, step) {
  const index = batch.index;
  const photos = batch.photos;
  const written = await exclusively(batch, step);
  if (written && batch.photos === photos && batch.index === index) batch.next();
}

/**
 * The Save button and the key Enter.
 * @param {SaveTarget} batch
 * @returns {Promise<void>}
 */
export async function save(batch) {
  if (batch.image === null || batch.saving || batch.busy || !isValidName(batch.name)) return;
  const image = batch.image;
  await writeThenMoveOn(batch, async () => {
    const name = trimWhiteSpace(batch.name);
    const target = await targetPath(get(settingsStore).destinationDir, name);
    const ownEarlierOutput = batch.current?.savedAs === `${name}.jpg`;
    if (!ownEarlierOutput && (await fileExists(target))) {
      dropFocus();
      batch.overwriteTarget = target;
      return false;
    }
    if (batch.image !== image) return false;
    return encodeAndWrite(batch, target);
  });
}

/**
 * The dialog's "Overwrite".
 * @param {SaveTarget} batch
 * @param {string} target
 * @returns {Promise<void>}
 */
export async function writeCrop(batch, target) {
  if (batch.busy) return;
  await writeThenMoveOn(batch, () => encodeAndWrite(batch, target));
}

/**
 * The dialog's "Keep both": writes NAME (n).jpg with the lowest free n.
 * @param {SaveTarget} batch
 * @returns {Promise<void>}
 */
export async function keepBoth(batch) {
  if (batch.busy) return;
  await writeThenMoveOn(batch, async () => {
    const name = trimWhiteSpace(batch.name);
    const target = await firstFreeName(get(settingsStore).destinationDir, name);
    return encodeAndWrite(batch, target);
  });
}

/**
 * The dialog's "Cancel": closes it and writes nothing.
 * @param {SaveTarget} batch
 */
export function cancelOverwrite(batch) {
  if (batch.busy) return;
  batch.overwriteTarget = null;
}
