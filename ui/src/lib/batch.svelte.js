// The photo page's batch: its state and phases, the mount sequence, the image
// cache, navigation and the keyboard. Runs on the page's one script thread;
// reads, decodes and saves wait asynchronously, so user actions interleave
// with them.
import { get } from 'svelte/store';
import { centredCrop, faceCrop } from './crop.js';
import { detached } from './detached.js';
import { makeDetectionCopy } from './detectionCopy.js';
import { detectFace, loadFaceDetector } from './face.js';
import { decodePhoto, readPhoto, scanFolder } from './files.js';
import { pickFolder } from './native.js';
import { applyRenameRule } from './naming.js';
import { cancelOverwrite, keepBoth, save, writeCrop } from './save.js';
import { loadSettings, settingsStore } from './settings.js';

export const FOLDER_DIALOG_TITLE = 'Choose the folder with the photos to crop';
export const FIRST_MESSAGE = 'Pick a folder of photos to get started.';
export const EMPTY_FOLDER_MESSAGE = 'No JPG or PNG files in that folder \u2014 pick another one.';

/** @param {EventTarget|null} target */
function isTextInput(target) {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return ['text', 'search', 'url', 'tel', 'email', 'password', 'number'].includes(target.type);
}

/**
 * A decoded photo and, while face detection is on, the small copy of it that
 * the detector runs on; both are released together.
 * @typedef {{ image: ImageBitmap, detectionCopy: ImageBitmap | null }} DecodedPhoto
 */

/** @param {DecodedPhoto} photo */
function release(photo) {
  photo.image.close();
  photo.detectionCopy?.close();
}

/** @param {Promise<DecodedPhoto>} pending releases the photo once decoded */
function closeWhenDecoded(pending) {
  pending.then(release, () => {});
}

/** A page that is not on screen gets no frames; work waits no longer than this for one. */
const paintWaitLimitMs = 250;

/**
 * Runs `task` once, after the next frame has been painted.
 * @param {() => void} task
 */
function afterNextPaint(task) {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    task();
  };
  requestAnimationFrame(() => setTimeout(run, 0));
  setTimeout(run, paintWaitLimitMs);
}

/**
 * @param {ImageBitmap} image
 * @returns {ImageBitmap | null} null when it cannot be made: detection then runs on the image itself
 */
function detectionCopyOf(image) {
  try {
    return makeDetectionCopy(image);
  } catch (error) {
    console.warn('no detection copy', error);
    return null;
  }
}

export class PhotoBatch {
  /** @type {'booting'|'first-run'|'idle'|'cropping'|'done'} */
  phase = $state('booting');
  message = $state(FIRST_MESSAGE);
  /** @type {import('./files.js').PhotoEntry[]} */
  photos = $state([]);
  index = $state(0);
  /** @type {ImageBitmap|null} */
  image = $state.raw(null);
  crop = $state({ x: 0, y: 0, width: 3, height: 4 });
  faceFound = $state(true);
  name = $state('');
  detectorReady = $state(false);
  settingsOpen = $state(false);
  /** @type {string|null} */
  overwriteTarget = $state(null);
  saving = $state(false);
  /** Held by the save chain (see save.js); moves and dialog choices wait for nobody and are ignored meanwhile. */
  busy = false;

  /** @type {import('./settings.js').Settings} */
  settings = $state.raw(get(settingsStore));

  aspect = $derived(this.settings.outputWidth / this.settings.outputHeight);
  current = $derived(this.photos[this.index] ?? null);
  savedCount = $derived(this.photos.filter((photo) => photo.status === 'saved').length);
  skippedPhotos = $derived(this.photos.filter((photo) => photo.status === 'skipped'));

  /** @type {Map<number, Promise<DecodedPhoto>>} photo index -> pending decode */
  #cache = new Map();
  /** Counts `show` calls: only the latest one may finish. */
  #showTicket = 0;
  #unsubscribe = settingsStore.subscribe((record) => (this.settings = record));

  destroy() {
    this.#unsubscribe();
  }

  /** Runs once when the page is first shown. */
  async mount() {
    settingsStore.set(await loadSettings());
    try {
      await loadFaceDetector();
      this.detectorReady = true;
    } catch (error) {
      console.error('face detector unavailable', error);
    }
    const folder = get(settingsStore).destinationDir;
    if (typeof folder === 'string' && folder !== '') await this.chooseFolder();
    else this.phase = 'first-run';
  }

  async chooseFolder() {
    const folder = await pickFolder(FOLDER_DIALOG_TITLE);
    if (typeof folder !== 'string') {
      this.phase = 'idle';
      return;
    }
    this.photos = await scanFolder(folder);
    if (this.photos.length === 0) {
      this.message = EMPTY_FOLDER_MESSAGE;
      this.phase = 'idle';
      return;
    }
    for (const pending of this.#cache.values()) closeWhenDecoded(pending);
    this.#cache.clear();
    this.phase = 'cropping';
    await this.show(0);
  }

  /**
   * The pending decode of photo p, started on first request; with the
   * detector's copy drawn as soon as it is decoded. A failed read or decode
   * stays cached as a failed entry until evicted or a new batch opens.
   * @param {number} p
   */
  cachedImage(p) {
    let pending = this.#cache.get(p);
    if (!pending) {
      const withCopy = this.detectorReady;
      pending = readPhoto(this.photos[p].path)
        .then(decodePhoto)
        .then((image) => ({ image, detectionCopy: withCopy ? detectionCopyOf(image) : null }));
      // Whoever shows the photo awaits this again; a failed prefetch alone is not worth a report.
      pending.catch(() => {});
      this.#cache.set(p, pending);
    }
    return pending;
  }

  /** @param {number} p */
  async show(p) {
    const ticket = ++this.#showTicket;
    this.index = p;
    this.image = null;
    const { image, detectionCopy } = await this.cachedImage(p);
    // A later show (another photo, or this one again) owns the page now.
    if (ticket !== this.#showTicket) return;
    const face = this.detectorReady ? detectFace(image, detectionCopy ?? image) : null;
    this.faceFound = face !== null && face !== undefined;
    this.crop = face
      ? faceCrop(face, this.aspect, image.width, image.height)
      : centredCrop(this.aspect, image.width, image.height);
    const entry = this.photos[p];
    this.name = entry.savedAs !== null ? entry.savedAs.replace(/\.jpg$/, '') : applyRenameRule(entry.fileName, this.settings.renameRule);
    this.image = image;
    if (p + 1 < this.photos.length) {
      // Reading the file takes the page's thread for a good part of its
      // transfer: let the photo just shown reach the screen first.
      afterNextPaint(() => {
        if (ticket === this.#showTicket) this.cachedImage(p + 1);
      });
    }
    for (const [q, pending] of this.#cache) {
      if (q < p) {
        this.#cache.delete(q);
        closeWhenDecoded(pending);
      }
    }
  }

  next() {
    const p = this.index + 1;
    if (p >= this.photos.length) this.phase = 'done';
    else detached(this.show(p));
  }

  previous() {
    if (this.index > 0) detached(this.show(this.index - 1));
  }

  skip() {
    if (this.busy) return;
    const entry = this.current;
    if (entry && entry.status === 'pending') entry.status = 'skipped';
    this.next();
  }

  goBack() {
    this.phase = 'cropping';
    return this.show(this.photos.length - 1);
  }

  openSettings() {
    this.settingsOpen = true;
  }

  /** @param {boolean} saved */
  async settingsClosed(saved) {
    if (this.phase === 'first-run') {
      await this.chooseFolder();
      return;
    }
    this.settingsOpen = false;
    if (saved && this.phase === 'cropping') await this.show(this.index);
  }

  save() {
    return save(this);
  }

  overwrite() {
    if (this.overwriteTarget === null) return Promise.resolve();
    return writeCrop(this, this.overwriteTarget);
  }

  keepBoth() {
    return keepBoth(this);
  }

  cancelOverwrite() {
    cancelOverwrite(this);
  }

  /** The window's key-down handler. @param {KeyboardEvent} event */
  onKey(event) {
    if (this.phase !== 'cropping' || this.overwriteTarget !== null || this.settingsOpen) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      detached(this.save());
      return;
    }
    if (isTextInput(event.target)) return;
    // Moves wait for nobody: during a save they are dropped (see save.js).
    if (this.busy) return;
    switch (event.key) {
      case 's':
      case 'S':
        this.skip();
        break;
      case 'ArrowLeft':
        this.previous();
        break;
      case 'ArrowRight':
        this.next();
        break;
    }
  }
}
