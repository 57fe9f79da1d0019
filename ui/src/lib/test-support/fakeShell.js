// An in-memory stand-in for the native side, installed as window.__shell:
// a file system of files, folders and links under "/" paths, the folder
// picker, the settings store, failure injection and gates that hold a
// command's answer until the test releases it; and the fake clock the tests
// wait on.
import { vi } from 'vitest';

const encoder = new TextEncoder();

/**
 * The bytes of a test photo: a PNG signature, header of width x height and
 * end chunk, then the text "IMG WxH" that the fake decoder reads back.
 * @param {number} width
 * @param {number} height
 */
export function photoBytes(width, height) {
  const header = new Uint8Array(45);
  header.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52]);
  new DataView(header.buffer).setUint32(16, width);
  new DataView(header.buffer).setUint32(20, height);
  header.set([8, 6, 0, 0, 0], 24);
  header.set([0, 0, 0, 0, 0x49, 0x45, 0x4e, 0x44], 33);
  const tail = encoder.encode(`IMG ${width}x${height}`);
  const bytes = new Uint8Array(header.length + tail.length);
  bytes.set(header);
  bytes.set(tail, header.length);
  return bytes;
}

/** File content in a test: text "IMG WxH" stands for a photo of that size, other text is itself. @param {string|Uint8Array} content */
function fileBytes(content) {
  if (typeof content !== 'string') return content;
  const photo = /^IMG (\d+)x(\d+)$/.exec(content);
  return photo ? photoBytes(Number(photo[1]), Number(photo[2])) : encoder.encode(content);
}

/** @param {string} path */
function parentOf(path) {
  return path.slice(0, path.lastIndexOf('/')) || '/';
}

/**
 * @param {{ files?: Record<string, string|Uint8Array>, dirs?: string[], links?: string[], store?: Record<string, unknown>,
 *   unreadableStore?: { reason: string, keptAs: string } }} [setup] `unreadableStore`: the settings file
 *   could not be read (`store` is then what the page set since); a save moves it aside
 */
export function installFakeShell(setup = {}) {
  /** @type {Map<string, Uint8Array>} */
  const files = new Map(Object.entries(setup.files ?? {}).map(([path, content]) => [path, fileBytes(content)]));
  const dirs = new Set(setup.dirs ?? []);
  const links = new Set(setup.links ?? []);
  const store = { ...(setup.store ?? {}) };
  /** @type {{ command: string, args: any, options: any }[]} */
  const calls = [];
  /** @type {(string|null)[]} answers of the folder picker, in turn */
  const folderAnswers = [];
  /** @type {Map<string, string>} command -> error text, for every call until cleared */
  const failures = new Map();
  /** @type {Map<string, { release: () => void, promise: Promise<void> }[]>} */
  const gates = new Map();
  let savedStore = null;
  let unreadableStore = setup.unreadableStore ?? null;

  /** @param {string} command @param {any} args @param {any} options */
  function answer(command, args, options) {
    switch (command) {
      case 'plugin:dialog|open':
        return folderAnswers.length ? folderAnswers.shift() : null;
      case 'plugin:fs|read_dir': {
        if (!dirs.has(args.path))
          throw `failed to read directory at path: ${args.path} with error: No such file or directory`;
        const entry = (name, kind) => ({
          name,
          isDirectory: kind === 'dir',
          isFile: kind === 'file',
          isSymlink: kind === 'link'
        });
        const inFolder = (set, kind) =>
          [...set].filter((p) => parentOf(p) === args.path).map((p) => entry(p.slice(args.path.length + 1), kind));
        return [...inFolder(files.keys(), 'file'), ...inFolder(dirs, 'dir'), ...inFolder(links, 'link')];
      }
      case 'plugin:fs|read_file': {
        const bytes = files.get(args.path);
        if (!bytes) throw `failed to open file at path: ${args.path} with error: No such file or directory`;
        if (args.maxSize !== undefined && bytes.length > args.maxSize)
          throw `failed to open file at path: ${args.path} with error: File too large`;
        return bytes.slice(0, args.limit ?? bytes.length).buffer;
      }
      case 'plugin:fs|write_file': {
        const path = decodeURIComponent(options.headers.path);
        if (!dirs.has(parentOf(path)))
          throw `failed to open file at path: ${path} with error: No such file or directory`;
        const { createNew = false } = options.headers.options ? JSON.parse(options.headers.options) : {};
        if (createNew && (files.has(path) || dirs.has(path)))
          throw `failed to open file at path: ${path} with error: File exists`;
        files.set(
          path,
          new Uint8Array(
            args instanceof ArrayBuffer ? args : args.buffer.slice(args.byteOffset, args.byteOffset + args.byteLength)
          )
        );
        return null;
      }
      case 'plugin:fs|exists':
        return files.has(args.path) || dirs.has(args.path);
      case 'plugin:path|join':
        return `${args.paths[0].replace(/\/$/, '')}/${args.paths[1]}`;
      case 'plugin:store|load':
        return args.options?.reportUnreadable ? { rid: 7, unreadable: unreadableStore } : 7;
      case 'plugin:store|get':
        return 'settings' in store ? [store.settings, true] : [null, false];
      case 'plugin:store|set':
        store[args.key] = args.value;
        return null;
      case 'plugin:store|save':
        savedStore = JSON.parse(JSON.stringify(store));
        unreadableStore = null;
        return null;
      default:
        throw `unexpected command ${command}`;
    }
  }

  const shell = {
    invoke: vi.fn(async (command, args, options) => {
      calls.push({ command, args, options });
      const gate = gates.get(command)?.shift();
      if (gate) await gate.promise;
      await null;
      if (failures.has(command)) throw failures.get(command);
      return answer(command, args, options);
    })
  };
  window.__shell = shell;

  return {
    files,
    dirs,
    store,
    calls,
    get savedStore() {
      return savedStore;
    },
    /** @param {string} command */
    callsOf: (command) => calls.filter((call) => call.command === command),
    /** @param {...(string|null)} answers */
    answerFolderPicker: (...answers) => folderAnswers.push(...answers),
    /** @param {string} command @param {string|null} text null clears */
    fail: (command, text) => (text === null ? failures.delete(command) : failures.set(command, text)),
    /**
     * Holds the next call of command until release() is called.
     * @param {string} command
     */
    hold(command) {
      let release;
      const promise = new Promise((resolve) => (release = resolve));
      const gate = { release: () => release(), promise };
      gates.set(command, [...(gates.get(command) ?? []), gate]);
      return gate;
    }
  };
}

/** Text content of a Blob (jsdom's Blob has no text()). @param {Blob} blob */
function blobText(blob) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsText(blob);
  });
}

/**
 * Test photos hold the text "IMG 400x300" (see `photoBytes`), which decodes
 * to a 400 x 300 image; anything else is undecodable. Every decoded image
 * records whether it was closed.
 */
export function installFakeDecoder() {
  const decoded = [];
  const createImageBitmap = vi.fn(async (blob, ...rest) => {
    const match = /IMG (\d+)x(\d+)$/.exec(await blobText(blob));
    if (!match) throw new DOMException('The source image could not be decoded.', 'InvalidStateError');
    // (blob, options) or (blob, sx, sy, sw, sh, options): a resize or a rectangle of the photo
    const options = (typeof rest[0] === 'number' ? rest[4] : rest[0]) ?? {};
    let [width, height] = typeof rest[0] === 'number' ? [rest[2], rest[3]] : [Number(match[1]), Number(match[2])];
    if (options.resizeWidth) [width, height] = [options.resizeWidth, options.resizeHeight];
    const image = { width, height, closed: false, close: vi.fn(() => (image.closed = true)) };
    decoded.push(image);
    return image;
  });
  vi.stubGlobal('createImageBitmap', createImageBitmap);
  return { createImageBitmap, decoded };
}

/**
 * An OffscreenCanvas that records its draws and "encodes" a text describing
 * them; the bitmaps it hands out are kept in `bitmaps`. Its pixels can be
 * read back: opaque where an image was drawn, unless that image has an
 * `alphaAt(x, y)` that says otherwise for the source pixel drawn there.
 * `draws` lists the draws into canvases whose pixels were not read back
 * (copies and crops, in the order the canvases were made).
 */
export function installFakeCanvas({ context = true } = {}) {
  /** @type {{ draws: unknown[][], read: boolean }[]} */
  const canvases = [];
  const bitmaps = [];
  class FakeOffscreenCanvas {
    constructor(width, height) {
      this.width = width;
      this.height = height;
    }
    getContext(kind) {
      if (!context || kind !== '2d') return null;
      const canvas = this;
      const record = { draws: [], read: false };
      canvases.push(record);
      const alpha = new Uint8ClampedArray(this.width * this.height);
      return {
        imageSmoothingEnabled: true,
        drawImage(image, ...numbers) {
          record.draws.push([image, ...numbers]);
          const [sx, sy, sw, sh, dx, dy, dw, dh] =
            numbers.length === 8 ? numbers : [0, 0, image.width, image.height, ...numbers];
          for (let y = Math.max(0, dy); y < Math.min(canvas.height, dy + dh); y++) {
            for (let x = Math.max(0, dx); x < Math.min(canvas.width, dx + dw); x++) {
              const [px, py] = [sx + Math.floor(((x - dx) * sw) / dw), sy + Math.floor(((y - dy) * sh) / dh)];
              alpha[y * canvas.width + x] = image.alphaAt ? image.alphaAt(px, py) : 255;
            }
          }
        },
        getImageData(x0, y0, width, height) {
          record.read = true;
          const data = new Uint8ClampedArray(4 * width * height);
          for (let y = 0; y < height; y++) {
            for (let x = 0; x < width; x++) data[4 * (y * width + x) + 3] = alpha[(y0 + y) * canvas.width + x0 + x];
          }
          return { width, height, data };
        }
      };
    }
    transferToImageBitmap() {
      const bitmap = {
        width: this.width,
        height: this.height,
        closed: false,
        close: vi.fn(() => (bitmap.closed = true))
      };
      bitmaps.push(bitmap);
      return bitmap;
    }
    async convertToBlob({ type, quality }) {
      const bytes = encoder.encode(`${type} ${this.width}x${this.height} q=${quality}`);
      return { arrayBuffer: async () => bytes.buffer };
    }
  }
  vi.stubGlobal('OffscreenCanvas', FakeOffscreenCanvas);
  return {
    get draws() {
      return canvases.filter((c) => !c.read).flatMap((c) => c.draws);
    },
    bitmaps
  };
}

/**
 * The timers a test fakes (see `useFakeTimers`). Not setImmediate: jsdom's
 * FileReader, which the fake decoder reads with, and the fake clock's own
 * turns of the event loop run on it; not queueMicrotask, which Svelte
 * schedules its updates with.
 */
const fakedTimers = ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'];

/** Fakes the page's timers and frames; `settle` then moves the fake clock on. */
export function useFakeTimers() {
  vi.useFakeTimers({ toFake: fakedTimers });
}

/** The fake clock's frames come this often. */
const frameMs = 16;

/**
 * Lets every pending promise chain run to its end, on the fake clock (see
 * `useFakeTimers`): each turn is a real turn of the event loop (for the
 * promise chains and the reads of blobs) and one frame of the fake clock,
 * with whatever that frame and the timers due in it set off. So work
 * deferred until after the next frame (the prefetch) runs too, also when it
 * was deferred only once a chain had ended; nothing waits real time.
 */
export async function settle() {
  if (!vi.isFakeTimers()) throw new Error('settle() moves the fake clock: call useFakeTimers() first');
  for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(frameMs);
}
