// The photo page's batch: its state and phases, the mount sequence, the image
// cache, navigation and the keyboard. Runs on the page's one script thread;
// reads, decodes and saves wait asynchronously, so user actions interleave
// with them.
import { SvelteMap } from 'svelte/reactivity';
import { get } from 'svelte/store';
import { centredCrop, faceCrop } from './crop.js';
import { detached } from './detached.js';
import { makeDetectionCopy } from './detectionCopy.js';
import { closeFaceDetector, detectFace, loadFaceDetector, warmFaceDetector } from './face.js';
import { cannotOpenReason, closePhoto, decodePhoto, joinPaths, readPhoto, scanFolder } from './files.js';
import { pickOneFolder } from './folderPicker.js';
import { applyRenameRule } from './naming.js';
import { PhotoCache } from './photoCache.js';
import { cancelOverwrite, keepBoth, save, writeCrop } from './save.js';
import { loadSettings, settingsStore } from './settings.js';

export const FOLDER_DIALOG_TITLE = 'Choose the folder with the photos to crop';
export const FIRST_MESSAGE = 'Pick a folder of photos to get started.';
export const EMPTY_FOLDER_MESSAGE = 'No JPG or PNG files in that folder \u2014 pick another one.';

/**
 * The idle screen's line for a folder that could not be chosen or listed.
 * @param {unknown} error the failed request's text
 */
export function folderFailureMessage(error) {
  return `Folder not opened: ${error instanceof Error ? error.message : String(error)}`;
}

/** @param {EventTarget|null} target */
function isTextInput(target) {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLElement && target.isContentEditable) return true;
  if (!(target instanceof HTMLInputElement)) return false;
  return ['text', 'search', 'url', 'tel', 'email', 'password', 'number'].includes(target.type);
}

/**
 * A decoded photo and the largest face found in it (null: none, or detection
 * off), found while the photo was decoded ahead so that showing it waits for
 * no detector.
 * @typedef {{ image: import('./files.js').DecodedPhoto, face: import('./face.js').FaceBox | null }} CachedPhoto
 */

/** @param {CachedPhoto} photo */
function release(photo) {
  closePhoto(photo.image);
}

/** Photos decoded ahead of the one shown. */
const readAhead = 1;
/** Detection failing on this many photos in a row turns it off until a new detector is loaded. */
const detectionFailureLimit = 3;
/**
 * Loads of the detector tried at start-up. On a busy machine one load now and
 * then fails and the next succeeds; one more at once keeps a passing failure
 * from costing the first batch its faces.
 */
const startupDetectorLoads = 2;
/**
 * Detectors that failed to load or stopped working, after which the detector
 * is taken as unable to work here and no later folder choice loads one
 * again: a runtime the engine cannot run fails every time, and each try
 * costs seconds of compiling.
 */
const failedDetectorLimit = 4;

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
 * @param {ImageBitmap | HTMLImageElement} image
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
  /** @type {string|null} why the current photo could not be read or decoded, in one line; null while it can */
  cannotOpen = $state(null);
  message = $state(FIRST_MESSAGE);
  /** Whether `message` says why a folder could not be opened (shown as a failure line). */
  messageIsFailure = $state(false);
  /** @type {import('./files.js').PhotoEntry[]} */
  photos = $state([]);
  index = $state(0);
  /** @type {import('./files.js').DecodedPhoto|null} */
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
  /** @type {import('./save.js').SaveRequest|null} what the open overwrite dialog would write (see save.js) */
  dialogSave = null;
  /** @type {string|null} the last save's failure as one line for the user, until the next action */
  saveError = $state(null);
  /** @type {Map<import('./files.js').PhotoEntry, string>} full path of each photo's latest output (see save.js) */
  // eslint-disable-next-line svelte/prefer-svelte-reactivity -- read by the save chain only, never shown
  outputs = new Map();
  /**
   * Photos whose latest output another photo's save replaced, with that
   * file's name and the photo it now holds (see save.js); the summary says so.
   * @type {SvelteMap<import('./files.js').PhotoEntry, { savedAs: string, takenBy: import('./files.js').PhotoEntry }>}
   */
  lostOutputs = new SvelteMap();

  /** @type {import('./settings.js').Settings} */
  settings = $state.raw(get(settingsStore));

  aspect = $derived(this.settings.outputWidth / this.settings.outputHeight);
  current = $derived(this.photos[this.index] ?? null);
  savedCount = $derived(this.photos.filter((photo) => photo.status === 'saved').length);
  skippedPhotos = $derived(this.photos.filter((photo) => photo.status === 'skipped'));
  /** Neither saved nor skipped: passed by, or their output taken by another photo. */
  unsavedPhotos = $derived(this.photos.filter((photo) => photo.status === 'pending'));
  /** The settings page or the overwrite dialog covers the page: nothing beneath may act. */
  overlayOpen = $derived(this.overwriteTarget !== null || this.settingsOpen || this.phase === 'first-run');

  /** @type {PhotoCache<CachedPhoto>} */
  #cache = new PhotoCache((p) => this.#decode(p), release);
  #detectionFailures = 0;
  #detectorWarmed = false;
  #failedDetectors = 0;
  /** @type {Promise<void> | null} the load of the detector under way */
  #detectorLoading = null;
  /** @type {ReturnType<typeof setTimeout> | undefined} */
  #warmTimer;
  /** The open batch's folder. */
  #folder = '';
  /** Counts `show` calls: only the latest one may finish. */
  #showTicket = 0;
  /** A folder is being chosen and scanned: a second request is ignored. */
  #choosing = false;
  #unsubscribe = settingsStore.subscribe((record) => (this.settings = record));

  destroy() {
    this.#unsubscribe();
    clearTimeout(this.#warmTimer);
  }

  /** Runs once when the page is first shown. */
  async mount() {
    try {
      settingsStore.set(await loadSettings());
    } catch (error) {
      // Go on as on a first run; the settings page will say why it cannot save.
      console.error('settings unavailable', error);
    }
    for (let load = 0; load < startupDetectorLoads && !this.detectorReady; load++) await this.#loadDetector();
    const folder = get(settingsStore).destinationDir;
    if (typeof folder === 'string' && folder !== '') await this.chooseFolder();
    else this.phase = 'first-run';
  }

  async chooseFolder() {
    if (this.#choosing) return;
    this.#choosing = true;
    try {
      const answer = pickOneFolder(FOLDER_DIALOG_TITLE);
      this.#prepareDetector();
      let folder;
      try {
        folder = await answer;
        if (folder === undefined) return;
        if (typeof folder !== 'string') {
          this.#leaveBatch();
          return;
        }
        // The first photos are joined at once; the rest once the first is shown.
        this.photos = await scanFolder(folder, undefined, { joinFirst: readAhead + 1 });
      } catch (error) {
        // An unreadable folder, one gone since it was picked, a path refused:
        // the idle screen says why and offers another choice.
        console.error('folder cannot be opened', error);
        this.message = folderFailureMessage(error);
        this.messageIsFailure = true;
        this.#leaveBatch();
        return;
      }
      if (this.photos.length === 0) {
        this.message = EMPTY_FOLDER_MESSAGE;
        this.messageIsFailure = false;
        this.#leaveBatch();
        return;
      }
      this.#cache.clear();
      this.#folder = folder;
      this.phase = 'cropping';
    } finally {
      this.#choosing = false;
    }
    await this.show(0);
    detached(joinPaths(this.#folder, this.photos));
  }

  /**
   * Loads the detector once more unless it is loaded, a load is under way or
   * loading has failed too often. Resolves when that load has ended; never
   * rejects.
   * @returns {Promise<void>}
   */
  #loadDetector() {
    if (this.detectorReady || this.#failedDetectors >= failedDetectorLimit) return Promise.resolve();
    if (!this.#detectorLoading) {
      const loading = this.#tryLoadingDetector().finally(() => {
        if (this.#detectorLoading === loading) this.#detectorLoading = null;
      });
      this.#detectorLoading = loading;
    }
    return this.#detectorLoading;
  }

  /**
   * One load of the detector; a failure is written to the console and
   * detection stays off until a later load succeeds.
   */
  async #tryLoadingDetector() {
    try {
      await loadFaceDetector();
      this.detectorReady = true;
      this.#detectionFailures = 0;
      this.#detectorWarmed = false;
    } catch (error) {
      console.error('face detector unavailable', error);
      this.#countFailedDetector();
    }
  }

  #countFailedDetector() {
    if (++this.#failedDetectors === failedDetectorLimit)
      console.error(`face detection off for this run: ${failedDetectorLimit} detectors failed to load or to work`);
  }

  /**
   * While the folder picker is open nobody waits for the page: a detector
   * that failed to load is tried again then, and the detector's first, slow
   * detection runs.
   */
  #prepareDetector() {
    if (this.detectorReady) {
      this.#warmDetector();
      return;
    }
    // The load waits for its files and the compile of the runtime: it takes
    // the page's thread only once the picker's request has left.
    detached(
      this.#loadDetector().then(() => {
        if (this.#choosing) this.#warmDetector();
      })
    );
  }

  #warmDetector() {
    if (!this.detectorReady || this.#detectorWarmed) return;
    this.#detectorWarmed = true;
    // Later than the picker's request, which must leave before the page's thread is taken.
    this.#warmTimer = setTimeout(() => {
      try {
        warmFaceDetector();
      } catch (error) {
        console.error('face detection failed', error);
      }
    }, 100);
  }

  /** Goes idle; an earlier batch's photos are not shown again, so their images go. */
  #leaveBatch() {
    this.phase = 'idle';
    this.image = null;
    this.#cache.clear();
  }

  /**
   * Reads and decodes photo p and looks for its face.
   * @param {number} p
   * @returns {Promise<CachedPhoto>}
   */
  async #decode(p) {
    const entry = this.photos[p];
    if (entry.path === null) await joinPaths(this.#folder, [entry]);
    const bytes = await readPhoto(/** @type {string} */ (entry.path));
    const image = await decodePhoto(bytes);
    // A load tried again while the folder picker was open is worth waiting for.
    if (this.#detectorLoading) await this.#detectorLoading;
    return { image, face: this.#findFace(image) };
  }

  /**
   * The pending decode of photo p, started on first request. A failed read
   * or decode stays cached as a failed entry until it is left behind or a new
   * batch opens.
   * @param {number} p
   */
  cachedImage(p) {
    return this.#cache.get(p);
  }

  /**
   * Largest face in the photo, or null. The detector runs on a small copy
   * drawn from the full resolution, dropped once it has run. A detector that
   * throws counts as finding none; after a few such photos in a row detection
   * is turned off.
   * @param {import('./files.js').DecodedPhoto} image
   */
  #findFace(image) {
    if (!this.detectorReady) return null;
    const detectionCopy = detectionCopyOf(image.full);
    try {
      const face = detectFace(image, detectionCopy ?? image.full);
      this.#detectionFailures = 0;
      return face ?? null;
    } catch (error) {
      console.error('face detection failed', error);
      if (++this.#detectionFailures >= detectionFailureLimit) {
        console.error('face detection off after repeated failures');
        this.detectorReady = false;
        // The next folder choice loads a new one, with a context of its own.
        closeFaceDetector();
        this.#countFailedDetector();
      }
      return null;
    } finally {
      detectionCopy?.close();
    }
  }

  /** @param {number} p */
  async show(p) {
    const ticket = ++this.#showTicket;
    this.index = p;
    this.saveError = null;
    this.cannotOpen = null;
    // Whatever the keys do, only this photo and the few ahead are kept or loaded.
    this.#cache.keepOnly(p, p + readAhead);
    // A photo decoded ahead replaces the one shown at once: the stage stays and is redrawn.
    /** @type {CachedPhoto | undefined} */
    let photo = this.#cache.loaded(p);
    if (photo === undefined) this.image = null;
    try {
      photo ??= await this.cachedImage(p);
    } catch (error) {
      if (ticket !== this.#showTicket) return;
      console.error('photo cannot be opened', this.photos[p]?.path, error);
      this.cannotOpen = cannotOpenReason(error);
      this.#prefetchAfter(p, ticket);
      return;
    }
    // A later show (another photo, or this one again) owns the page now.
    if (ticket !== this.#showTicket) return;
    const { image, face } = photo;
    this.faceFound = face !== null;
    this.crop = face
      ? faceCrop(face, this.aspect, image.width, image.height)
      : centredCrop(this.aspect, image.width, image.height);
    const entry = this.photos[p];
    this.name =
      entry.savedAs !== null
        ? entry.savedAs.replace(/\.jpg$/, '')
        : applyRenameRule(entry.fileName, this.settings.renameRule);
    this.image = image;
    this.#prefetchAfter(p, ticket);
  }

  /**
   * Reading a file takes the page's thread for a good part of its transfer:
   * the photos ahead are read once the one just shown has reached the screen.
   * @param {number} p
   * @param {number} ticket
   */
  #prefetchAfter(p, ticket) {
    const last = Math.min(p + readAhead, this.photos.length - 1);
    if (last <= p) return;
    afterNextPaint(() => {
      if (ticket !== this.#showTicket) return;
      for (let q = p + 1; q <= last; q++) this.cachedImage(q);
    });
  }

  next() {
    const p = this.index + 1;
    if (p >= this.photos.length) this.phase = 'done';
    else detached(this.show(p));
  }

  previous() {
    if (this.overlayOpen) return;
    if (this.index > 0) detached(this.show(this.index - 1));
  }

  skip() {
    if (this.busy || this.overlayOpen) return;
    const entry = this.current;
    if (entry && entry.status === 'pending') entry.status = 'skipped';
    this.next();
  }

  goBack() {
    if (this.overlayOpen) return Promise.resolve();
    this.phase = 'cropping';
    return this.show(this.photos.length - 1);
  }

  openSettings() {
    // A save waiting for its exists answer may open the dialog: never under the settings page.
    if (this.busy || this.overwriteTarget !== null) return;
    this.saveError = null;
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

  /** @returns {boolean} whether the dialog closed */
  cancelOverwrite() {
    return cancelOverwrite(this);
  }

  /** The window's key-down handler. @param {KeyboardEvent} event */
  onKey(event) {
    if (this.phase !== 'cropping' || this.overlayOpen) return;
    // Ctrl+S and the like belong to no shortcut of the page.
    if (event.ctrlKey || event.altKey || event.metaKey) return;
    // A held key saves or skips once, not every photo that comes up while it is down.
    if (event.key === 'Enter') {
      event.preventDefault();
      if (!event.repeat) detached(this.save());
      return;
    }
    if (isTextInput(event.target)) return;
    // Moves wait for nobody: during a save they are dropped (see save.js).
    if (this.busy) return;
    switch (event.key) {
      case 's':
      case 'S':
        if (!event.repeat) this.skip();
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
