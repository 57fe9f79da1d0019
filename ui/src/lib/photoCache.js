// The batch's decoded photos by index: the photo shown and the few ahead of
// it, and nothing else. Loads run a few at a time whatever the keys do; a
// load asked for and then left behind before it started never starts, and
// one left behind while running is released the moment it ends. Runs on the
// page's script thread.

/** The rejection of a load that was dropped before it ran. */
export class DroppedLoad extends Error {
  constructor() {
    super('photo left behind before it was loaded');
  }
}

/**
 * @template T
 * @typedef {{
 *   promise: Promise<T>, resolve: (value: T) => void, reject: (error: unknown) => void,
 *   state: 'queued'|'loading'|'loaded'|'failed', value?: T, dropped: boolean
 * }} Entry
 */

/** @template T */
export class PhotoCache {
  /** @type {Map<number, Entry<T>>} */
  #entries = new Map();
  /** Loads running, dropped ones included: they hold memory until they end. */
  #running = 0;
  #load;
  #release;
  #parallel;

  /**
   * @param {(p: number) => Promise<T>} load reads and decodes photo p
   * @param {(value: T) => void} release frees a loaded value that is no longer wanted
   * @param {{ parallel?: number }} [options] loads running at once
   */
  constructor(load, release, { parallel = 2 } = {}) {
    this.#load = load;
    this.#release = release;
    this.#parallel = parallel;
  }

  /**
   * The load of photo p, queued on first request. A failed load stays as a
   * failed entry until dropped.
   * @param {number} p
   * @returns {Promise<T>}
   */
  get(p) {
    let entry = this.#entries.get(p);
    if (!entry) {
      /** @type {any} */
      const settle = {};
      const promise = new Promise((resolve, reject) => Object.assign(settle, { resolve, reject }));
      // Whoever shows the photo awaits this again; an unshown failure is not worth a report.
      promise.catch(() => {});
      entry = { promise, resolve: settle.resolve, reject: settle.reject, state: 'queued', dropped: false };
      this.#entries.set(p, entry);
      this.#pump();
    }
    return entry.promise;
  }

  /**
   * Drops every photo outside first..last: a queued load never starts (its
   * promise rejects with DroppedLoad), a running one is released when it
   * ends, a loaded one now.
   * @param {number} first
   * @param {number} last
   */
  keepOnly(first, last) {
    for (const [p, entry] of this.#entries) {
      if (p >= first && p <= last) continue;
      this.#entries.delete(p);
      entry.dropped = true;
      if (entry.state === 'queued') entry.reject(new DroppedLoad());
      else if (entry.state === 'loaded') this.#release(/** @type {T} */ (entry.value));
    }
  }

  /**
   * Photo p's value when its load has ended well, else undefined.
   * @param {number} p
   * @returns {T | undefined}
   */
  loaded(p) {
    const entry = this.#entries.get(p);
    return entry?.state === 'loaded' ? entry.value : undefined;
  }

  /** Drops every photo. */
  clear() {
    this.keepOnly(Infinity, -Infinity);
  }

  /** Number of loads running, dropped ones included. */
  get running() {
    return this.#running;
  }

  /** Starts queued loads while there is room, the lowest index first (the photo shown). */
  #pump() {
    while (this.#running < this.#parallel) {
      let next = null;
      let nextIndex = Infinity;
      for (const [p, entry] of this.#entries) {
        if (entry.state === 'queued' && p < nextIndex) [next, nextIndex] = [entry, p];
      }
      if (!next) return;
      this.#start(next, nextIndex);
    }
  }

  /** @param {Entry<T>} entry @param {number} p */
  #start(entry, p) {
    entry.state = 'loading';
    this.#running++;
    let loading;
    try {
      loading = Promise.resolve(this.#load(p));
    } catch (error) {
      loading = Promise.reject(error);
    }
    loading.then(
      (value) => {
        this.#running--;
        if (entry.dropped) this.#release(value);
        else Object.assign(entry, { state: 'loaded', value });
        entry.resolve(value);
        this.#pump();
      },
      (error) => {
        this.#running--;
        entry.state = 'failed';
        entry.reject(error);
        this.#pump();
      }
    );
  }
}
