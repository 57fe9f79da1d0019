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
//
// What a save writes (the photo, its image, crop and name, and the output
// size and quality that crop was made for) is taken when the save is asked
// for; the overwrite dialog's choices write exactly that, or nothing. A
// failure of any step is shown as one line (`saveError`) and changes nothing
// else.
//
// A name the page found free is created new, never replaced: should another
// writer take it between the exists answer and the write, the save asks
// about it as about any existing file, and "keep both" goes on to the next
// free number. Only the user's "Overwrite" and a photo's own latest output
// replace a file.
import { get } from 'svelte/store';
import { fileExists, freeNumberedNames, lastPathComponent, targetPath, writeNewPhoto, writePhoto } from './files.js';
import { isValidName, trimWhiteSpace } from './naming.js';
import { settingsStore } from './settings.js';

/**
 * The page state a save reads and changes.
 * @typedef {{
 *   image: import('./files.js').DecodedPhoto|null, crop: {x: number, y: number, width: number, height: number},
 *   name: string, photos: import('./files.js').PhotoEntry[], index: number,
 *   current: import('./files.js').PhotoEntry|null, saving: boolean, busy: boolean,
 *   overwriteTarget: string|null, dialogSave: SaveRequest|null, saveError: string|null,
 *   outputs: Map<import('./files.js').PhotoEntry, string>,
 *   lostOutputs: Map<import('./files.js').PhotoEntry, { savedAs: string, takenBy: import('./files.js').PhotoEntry }>,
 *   overlayOpen: boolean, next: () => void
 * }} SaveTarget
 */

/**
 * @typedef {{
 *   entry: import('./files.js').PhotoEntry|null, image: import('./files.js').DecodedPhoto,
 *   crop: {x: number, y: number, width: number, height: number}, name: string,
 *   destinationDir: string|null, outputWidth: number, outputHeight: number, jpegQuality: number
 * }} SaveRequest
 */

/** Within this, a crop's width / height counts as the output's. */
const aspectTolerance = 1e-6;

/**
 * Draws the crop region of the full-resolution photo scaled to width x
 * height and encodes it as JPEG.
 * @param {import('./files.js').DecodedPhoto} photo the decoded, upright photo
 * @param {{x: number, y: number, width: number, height: number}} crop in the photo's pixels
 * @param {number} width
 * @param {number} height
 * @param {number} quality 0.5 to 1
 * @returns {Promise<Uint8Array>} the JPEG file's bytes
 */
export async function cropAndEncode(photo, crop, width, height, quality) {
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  if (!context) throw new Error('2d canvas unavailable');
  context.drawImage(photo.full, crop.x, crop.y, crop.width, crop.height, 0, 0, width, height);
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

/**
 * What a save asked for now would write.
 * @param {SaveTarget} batch
 * @param {import('./files.js').DecodedPhoto} image
 * @returns {SaveRequest}
 */
function requestOf(batch, image) {
  const { destinationDir, outputWidth, outputHeight, jpegQuality } = get(settingsStore);
  const { x, y, width, height } = batch.crop;
  const name = trimWhiteSpace(batch.name);
  return {
    entry: batch.current,
    image,
    crop: { x, y, width, height },
    name,
    destinationDir,
    outputWidth,
    outputHeight,
    jpegQuality
  };
}

/** @param {unknown} error @returns {string} */
function reasonOf(error) {
  return error instanceof Error ? error.message : String(error);
}

/** Takes the focus away so that the dialog's letter keys don't reach the name field. */
function dropFocus() {
  const focused = document.activeElement;
  if (focused instanceof HTMLElement) focused.blur();
}

/**
 * Marks the photo saved under target. A photo whose latest output was target
 * has lost it (its file now holds this photo): it is no longer saved, and
 * `lostOutputs` keeps why, for the summary.
 * @param {SaveTarget} batch
 * @param {import('./files.js').PhotoEntry} entry
 * @param {string} target
 */
function markSaved(batch, entry, target) {
  for (const [other, output] of batch.outputs) {
    if (other === entry || output !== target) continue;
    batch.lostOutputs.set(other, { savedAs: other.savedAs ?? lastPathComponent(target), takenBy: entry });
    other.status = 'pending';
    other.savedAs = null;
    batch.outputs.delete(other);
  }
  batch.lostOutputs.delete(entry);
  batch.outputs.set(entry, target);
  entry.status = 'saved';
  entry.savedAs = lastPathComponent(target);
}

/**
 * Encodes what the request holds and writes it to target. A target the page
 * found missing (`createNew`) is only created: when it has appeared
 * meanwhile, `nextTarget` gives the name to try instead, or null to give up.
 * @param {SaveTarget} batch
 * @param {SaveRequest} request
 * @param {string} target
 * @param {{ createNew?: boolean, nextTarget?: () => Promise<string|null> }} [how]
 * @returns {Promise<'written'|'taken'|'left'>} taken: nothing written, the
 *   last target tried exists; left: the photo is no longer shown
 */
async function encodeAndWrite(batch, request, target, { createNew = false, nextTarget = async () => null } = {}) {
  // The photo left the page meanwhile (its image may be closed): write nothing.
  if (batch.image !== request.image) return 'left';
  const { entry, image, crop, outputWidth, outputHeight, jpegQuality } = request;
  // A corner dragged against the image's edge can leave a box of no size: that would be a black photo.
  if (!(crop.width > 0 && crop.height > 0)) throw new Error('the crop box is empty');
  if (
    Math.abs(crop.width / crop.height - outputWidth / outputHeight) >
    aspectTolerance * (outputWidth / outputHeight)
  ) {
    throw new Error('the crop does not have the shape of the output size');
  }
  batch.saving = true;
  /** @type {string|null} */
  let written = null;
  try {
    const bytes = await cropAndEncode(image, crop, outputWidth, outputHeight, jpegQuality / 100);
    if (createNew) {
      for (let next = target; next !== null && written === null;) {
        if (await writeNewPhoto(next, bytes)) written = next;
        else next = await nextTarget();
      }
    } else {
      await writePhoto(target, bytes);
      written = target;
    }
  } finally {
    batch.saving = false;
  }
  if (written === null) return 'taken';
  batch.overwriteTarget = null;
  batch.dialogSave = null;
  if (entry) markSaved(batch, entry, written);
  return 'written';
}

/**
 * Opens the overwrite dialog for target, unless the photo has left the page.
 * @param {SaveTarget} batch
 * @param {SaveRequest} request
 * @param {string} target
 * @returns {false} nothing was written
 */
function askAbout(batch, request, target) {
  if (batch.image !== request.image) return false;
  dropFocus();
  batch.dialogSave = request;
  batch.overwriteTarget = target;
  return false;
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
  batch.saveError = null;
  let written = false;
  try {
    written = await exclusively(batch, step);
  } catch (error) {
    console.error('saving the photo failed', error);
    batch.saveError = `Not saved: ${reasonOf(error)}`;
    return;
  }
  if (written && batch.photos === photos && batch.index === index) batch.next();
}

/**
 * The Save button and the key Enter.
 * @param {SaveTarget} batch
 * @returns {Promise<void>}
 */
export async function save(batch) {
  if (batch.image === null || batch.saving || batch.busy || batch.overlayOpen || !isValidName(batch.name)) return;
  const request = requestOf(batch, batch.image);
  await writeThenMoveOn(batch, async () => {
    const target = await targetPath(request.destinationDir, request.name);
    // Only while the file there is still this photo's latest output: once
    // another photo has been saved under that name, this one asks too.
    const entry = request.entry;
    const ownEarlierOutput =
      entry !== null && entry.savedAs === `${request.name}.jpg` && batch.outputs.get(entry) === target;
    if (!ownEarlierOutput && (await fileExists(target))) return askAbout(batch, request, target);
    const outcome = await encodeAndWrite(batch, request, target, { createNew: !ownEarlierOutput });
    if (outcome === 'taken') return askAbout(batch, request, target);
    return outcome === 'written';
  });
}

/**
 * The dialog's "Overwrite".
 * @param {SaveTarget} batch
 * @param {string} target
 * @returns {Promise<void>}
 */
export async function writeCrop(batch, target) {
  const request = batch.dialogSave;
  if (batch.busy || request === null) return;
  await writeThenMoveOn(batch, async () => (await encodeAndWrite(batch, request, target)) === 'written');
}

/**
 * The dialog's "Keep both": writes NAME (n).jpg with the lowest free n.
 * @param {SaveTarget} batch
 * @returns {Promise<void>}
 */
export async function keepBoth(batch) {
  const request = batch.dialogSave;
  if (batch.busy || request === null) return;
  await writeThenMoveOn(batch, async () => {
    const free = freeNumberedNames(request.destinationDir, request.name);
    const nextFree = async () => (await free.next()).value;
    const outcome = await encodeAndWrite(batch, request, await nextFree(), { createNew: true, nextTarget: nextFree });
    return outcome === 'written';
  });
}

/**
 * The dialog's "Cancel": closes it and writes nothing.
 * @param {SaveTarget} batch
 * @returns {boolean} whether it closed (not during a write)
 */
export function cancelOverwrite(batch) {
  if (batch.busy) return false;
  batch.saveError = null;
  batch.overwriteTarget = null;
  batch.dialogSave = null;
  return true;
}
