import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFakeCanvas,
  installFakeDecoder,
  installFakeShell,
  photoBytes,
  settle,
  useFakeTimers
} from './test-support/fakeShell.js';

vi.mock('./face.js', () => ({
  loadFaceDetector: vi.fn(async () => {}),
  closeFaceDetector: vi.fn(),
  detectFace: vi.fn(() => null),
  warmFaceDetector: vi.fn()
}));

const face = await import('./face.js');
const { PhotoBatch, EMPTY_FOLDER_MESSAGE, FIRST_MESSAGE } = await import('./batch.svelte.js');
const { settingsStore, defaultSettings } = await import('./settings.js');

const text = (bytes) => new TextDecoder().decode(bytes);
/** A rectangle of these numbers, each to 9 decimals. */
const near = (rect) => Object.fromEntries(Object.entries(rect).map(([k, v]) => [k, expect.closeTo(v, 9)]));

/** Batches made by a test, destroyed after it so that none of their timers or reads reaches the next test. */
const batches = [];
const newBatch = () => {
  const batch = new PhotoBatch();
  batches.push(batch);
  return batch;
};

/** A batch over /in holding the named photos (content "IMG WxH" or anything undecodable). */
async function openBatch(photos, { store = { destinationDir: '/out' }, outFiles = {} } = {}) {
  const shell = installFakeShell({
    dirs: ['/in', '/out'],
    files: { ...Object.fromEntries(Object.entries(photos).map(([n, c]) => [`/in/${n}`, c])), ...outFiles },
    store: { settings: store }
  });
  shell.answerFolderPicker('/in');
  const batch = newBatch();
  await batch.mount();
  await settle();
  return { shell, batch };
}

const key = (k, target = document.body, init = {}) => {
  const event = new KeyboardEvent('keydown', { key: k, cancelable: true, ...init });
  Object.defineProperty(event, 'target', { value: target });
  return event;
};

let decoder;
let canvas;
beforeEach(() => {
  useFakeTimers();
  decoder = installFakeDecoder();
  canvas = installFakeCanvas();
  vi.mocked(face.loadFaceDetector).mockReset().mockResolvedValue(undefined);
  vi.mocked(face.detectFace).mockReset().mockReturnValue(null);
  vi.mocked(face.warmFaceDetector).mockClear();
  vi.mocked(face.closeFaceDetector).mockClear();
  settingsStore.set(defaultSettings);
});
afterEach(async () => {
  for (const batch of batches.splice(0)) batch.destroy();
  // A read or decode still under way would call the next test's mocks.
  await settle();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('mount sequence and folder choice', () => {
  it('starts with the settings page when no destination folder is set', async () => {
    const { batch, shell } = await openBatch({}, { store: { destinationDir: '' } });
    expect(batch.phase).toBe('first-run');
    expect(shell.callsOf('plugin:dialog|open')).toHaveLength(0);
  });

  it.each([
    ['a cancelled dialog', null, FIRST_MESSAGE],
    ['an empty folder', '/empty', EMPTY_FOLDER_MESSAGE]
  ])('goes idle after %s', async (_, folder, message) => {
    const shell = installFakeShell({ dirs: ['/empty'], store: { settings: { destinationDir: '/out' } } });
    shell.answerFolderPicker(folder);
    const batch = newBatch();
    await batch.mount();
    expect([batch.phase, batch.message]).toEqual(['idle', message]);
    expect(shell.callsOf('plugin:dialog|open')[0].args).toEqual({
      options: { directory: true, title: 'Choose the folder with the photos to crop' }
    });
    // a later cancel keeps the text
    await batch.chooseFolder();
    expect([batch.phase, batch.message]).toEqual(['idle', message]);
  });

  it('goes on as a first run when the settings cannot be read', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell({ store: { settings: { destinationDir: '/out' } } });
    shell.fail('plugin:store|get', 'store unavailable');
    const batch = newBatch();
    await batch.mount();
    expect(batch.phase).toBe('first-run');
    expect(batch.settings).toEqual(defaultSettings);
    expect(error).toHaveBeenCalledWith('settings unavailable', 'store unavailable');
  });

  it('opens one folder picker at a time; a second request changes nothing', async () => {
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 10x10' });
    batch.onKey(key('ArrowRight'));
    expect(batch.phase).toBe('done');
    const picker = shell.hold('plugin:dialog|open');
    shell.answerFolderPicker('/in');
    const first = batch.chooseFolder();
    await settle();
    // a double click; the request from the settings page's first run too
    await batch.chooseFolder();
    await batch.settingsClosed(true);
    expect(shell.callsOf('plugin:dialog|open')).toHaveLength(2);
    expect(batch.phase).toBe('done');
    picker.release();
    await first;
    expect([batch.phase, batch.index]).toEqual(['cropping', 0]);
  });

  it("releases the old batch's images also when the folder chosen next is empty", async () => {
    const answer = '/empty';
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 10x10', 'b.jpg': 'IMG 20x20' });
    shell.dirs.add('/empty');
    batch.next();
    await settle();
    batch.next();
    expect(batch.phase).toBe('done');
    expect(decoder.decoded.map((image) => image.closed)).toEqual([true, false]);
    shell.answerFolderPicker(answer);
    await batch.chooseFolder();
    await settle();
    expect(batch.phase).toBe('idle');
    expect(decoder.decoded.map((image) => image.closed)).toEqual([true, true]);
  });

  it('warms the detector once while the folder picker is open, not before it has opened', async () => {
    const shell = installFakeShell({
      dirs: ['/in'],
      files: { '/in/a.jpg': 'IMG 10x10' },
      store: { settings: { destinationDir: '/out' } }
    });
    const picker = shell.hold('plugin:dialog|open');
    shell.answerFolderPicker('/in', null);
    const batch = newBatch();
    const mounting = batch.mount();
    await settle();
    expect(shell.callsOf('plugin:dialog|open')).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(150);
    expect(face.warmFaceDetector).toHaveBeenCalledTimes(1);
    picker.release();
    await mounting;
    await settle();
    await batch.chooseFolder();
    expect(face.warmFaceDetector).toHaveBeenCalledTimes(1);
  });

  it('shows the first photo before the rest of a large folder is joined', async () => {
    const names = Array.from({ length: 20 }, (_, i) => `p${String(i).padStart(2, '0')}.jpg`);
    const { batch, shell } = await openBatch(Object.fromEntries(names.map((n) => [n, 'IMG 10x10'])));
    const commands = shell.calls.map((c) => (c.command === 'plugin:path|join' ? c.args.paths[1] : c.command));
    expect(commands.indexOf('plugin:fs|read_file')).toBeLessThan(commands.indexOf('p05.jpg'));
    expect(batch.photos.map((p) => p.path)).toEqual(names.map((n) => `/in/${n}`));
    // a photo reached before its path came is joined on its own
    batch.photos[7].path = null;
    await batch.show(7);
    expect([batch.photos[7].path, batch.image?.width]).toEqual(['/in/p07.jpg', 10]);
  });

  it('works without detection when the detector cannot load', async () => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(face.loadFaceDetector).mockRejectedValue(new Error('no wasm'));
    const { batch } = await openBatch({ 'a.jpg': 'IMG 400x300' });
    expect(error).toHaveBeenCalledWith('face detector unavailable', expect.any(Error));
    expect([batch.detectorReady, batch.faceFound, batch.phase]).toEqual([false, false, 'cropping']);
    expect(face.detectFace).not.toHaveBeenCalled();
    expect(face.warmFaceDetector).not.toHaveBeenCalled();
    expect(canvas.bitmaps).toEqual([]);
  });

  // Each load of the detector in turn: true loads, false fails. The start-up
  // tries twice, then the picker of each folder once more, four failures in all.
  it.each([
    ['loads at the second try of the start-up', [false, true], [true], 2],
    ['loads while the first folder picker is open', [false, false, true], [true], 3],
    ['loads while the second folder picker is open', [false, false, false, true], [false, true], 4],
    ['never loads: the fourth failure turns it off for the run', [false, false, false, false], [false, false, false], 4]
  ])('a detector that %s', async (_, loads, readyPerBatch, calls) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const results = [...loads];
    vi.mocked(face.loadFaceDetector).mockImplementation(async () => {
      if (!results.shift()) throw new Error('WebAssembly compile failed');
    });
    vi.mocked(face.detectFace).mockReturnValue({ x: 320, y: 80, width: 60, height: 60 });
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 400x300' });
    const seen = [[batch.detectorReady, batch.faceFound]];
    for (let more = 1; more < readyPerBatch.length; more++) {
      shell.answerFolderPicker('/in');
      await batch.chooseFolder();
      await settle();
      seen.push([batch.detectorReady, batch.faceFound]);
    }
    // the photo shown after a load that succeeded has its face: its detection waited for the load
    expect(seen).toEqual(readyPerBatch.map((ready) => [ready, ready]));
    expect(face.loadFaceDetector).toHaveBeenCalledTimes(calls);
    const failures = loads.filter((loaded) => !loaded).length;
    expect(error.mock.calls.filter(([text]) => text === 'face detector unavailable')).toHaveLength(failures);
    expect(error.mock.calls.some(([text]) => /^face detection off/.test(text))).toBe(failures === 4);
  });

  it('shows a photo decoded while the detector loads again once the load has ended, with its face', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    let finishLoad;
    vi.mocked(face.loadFaceDetector)
      .mockRejectedValueOnce(new Error('no WebGL context'))
      .mockRejectedValueOnce(new Error('no WebGL context'))
      .mockImplementationOnce(() => new Promise((resolve) => (finishLoad = resolve)));
    vi.mocked(face.detectFace).mockReturnValue({ x: 320, y: 80, width: 60, height: 60 });
    const shell = installFakeShell({
      dirs: ['/in'],
      files: { '/in/a.jpg': 'IMG 400x300' },
      store: { settings: { destinationDir: '/out' } }
    });
    shell.answerFolderPicker('/in');
    const batch = newBatch();
    const mounting = batch.mount();
    await settle();
    expect([batch.phase, batch.image, batch.detectorReady]).toEqual(['cropping', null, false]);
    expect(shell.callsOf('plugin:fs|read_file')).toHaveLength(1);
    finishLoad();
    await mounting;
    expect([batch.image?.width, batch.detectorReady, batch.faceFound]).toEqual([400, true, true]);
  });

  it('places the face crop and the rename rule on the first photo, and prefetches the next', async () => {
    vi.mocked(face.detectFace).mockReturnValue({ x: 320, y: 80, width: 60, height: 60 });
    const { batch, shell } = await openBatch(
      { 'ANNA 123.jpg': 'IMG 400x300', 'b.jpg': 'IMG 10x10', 'c.jpg': 'IMG 10x10' },
      { store: { destinationDir: '/out', renameRule: 'first-word' } }
    );
    expect(batch.image).toMatchObject({ width: 400, height: 300 });
    // 2.4 face heights tall, 3:4 like the output, the face's centre (350, 110) at
    // 0.42 of the height; moved left to end on the photo's right edge
    expect([batch.faceFound, batch.crop, batch.name]).toEqual([
      true,
      near({ x: 292, y: 49.52, width: 108, height: 144 }),
      'ANNA'
    ]);
    expect(shell.callsOf('plugin:fs|read_file').map((c) => c.args.path)).toEqual(['/in/ANNA 123.jpg', '/in/b.jpg']);
  });
});

describe('navigation and the image cache', () => {
  const three = { 'a.jpg': 'IMG 10x10', 'b.jpg': 'IMG 20x20', 'c.jpg': 'IMG 30x30' };

  it('moves with the keys; passing a photo is not skipping; past the last the batch ends', async () => {
    const { batch } = await openBatch(three);
    batch.onKey(key('ArrowRight'));
    await settle();
    batch.onKey(key('s'));
    await settle();
    expect(batch.index).toBe(2);
    batch.onKey(key('ArrowLeft'));
    await settle();
    expect([batch.index, batch.image.width]).toEqual([1, 20]);
    batch.onKey(key('S'));
    batch.onKey(key('ArrowRight'));
    await settle();
    expect(batch.phase).toBe('done');
    expect(batch.photos.map((p) => p.status)).toEqual(['pending', 'skipped', 'pending']);
    expect(batch.skippedPhotos.map((p) => p.fileName)).toEqual(['b.jpg']);
  });

  it('lets the last photo asked for win over an earlier one that decodes later', async () => {
    const { batch, shell } = await openBatch({ ...three, 'd.jpg': 'IMG 40x40' });
    // b is prefetched already; hold c's read
    const readC = shell.hold('plugin:fs|read_file');
    batch.next();
    await settle();
    batch.next(); // c, held
    batch.next(); // d
    await settle();
    expect([batch.index, batch.image?.width]).toEqual([3, 40]);
    readC.release();
    await settle();
    expect([batch.index, batch.image.width]).toEqual([3, 40]);
  });

  it('ignores a late decode of a photo the user has left and come back to', async () => {
    const { batch, shell } = await openBatch({ ...three, 'd.jpg': 'IMG 40x40' });
    const firstReadOfC = shell.hold('plugin:fs|read_file');
    batch.next(); // b, prefetches c (held)
    await settle();
    batch.next(); // c, waits on the held read
    batch.next(); // d: evicts c's pending decode
    await settle();
    batch.previous(); // c again, read anew
    await settle();
    const shown = batch.image;
    firstReadOfC.release();
    await settle();
    expect(batch.index).toBe(2);
    expect(batch.image).toBe(shown);
    expect(batch.image.pixels.closed).toBe(false);
  });

  it('prefetches the next photo also when the page gets no frames', async () => {
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 0);
    const shell = installFakeShell({
      dirs: ['/in', '/out'],
      files: { '/in/a.jpg': 'IMG 10x10', '/in/b.jpg': 'IMG 10x10' },
      store: { settings: { destinationDir: '/out' } }
    });
    shell.answerFolderPicker('/in');
    const batch = newBatch();
    await batch.mount();
    expect(batch.image).toMatchObject({ width: 10 });
    await vi.advanceTimersByTimeAsync(400);
    expect(shell.callsOf('plugin:fs|read_file').map((c) => c.args.path)).toEqual(['/in/a.jpg', '/in/b.jpg']);
  });

  it('detects on a small copy of each photo while it is decoded ahead, and drops the copy at once', async () => {
    vi.mocked(face.detectFace).mockReturnValue({ x: 1200, y: 1000, width: 600, height: 700 });
    const { batch } = await openBatch({ 'a.jpg': 'IMG 3000x4000', 'b.jpg': 'IMG 3000x4000', 'c.jpg': 'IMG 4000x3000' });
    const [a] = decoder.decoded;
    expect(batch.image).toMatchObject({ width: 3000, height: 4000, full: a, pixels: a });
    expect(vi.mocked(face.detectFace).mock.calls[0]).toEqual([batch.image, canvas.bitmaps[0]]);
    expect(canvas.bitmaps[0]).toMatchObject({ width: 480, height: 640 });
    expect(canvas.draws[0]).toEqual([a, 0, 0, 480, 640]);
    // b was looked at before it was shown: showing it runs no detector
    expect(face.detectFace).toHaveBeenCalledTimes(2);
    batch.next();
    expect([batch.image?.full, batch.faceFound]).toEqual([decoder.decoded[1], true]);
    expect(face.detectFace).toHaveBeenCalledTimes(2);
    await settle();
    batch.next();
    await settle();
    expect(vi.mocked(face.detectFace).mock.calls[2]).toEqual([batch.image, canvas.bitmaps[2]]);
    expect(canvas.bitmaps[2]).toMatchObject({ width: 640, height: 480 });
    expect(canvas.bitmaps.map((copy) => copy.closed)).toEqual([true, true, true]);
    expect(decoder.decoded.map((image) => image.closed)).toEqual([true, true, false]);
  });

  it('detects on the decoded pixels themselves when no copy can be drawn', async () => {
    installFakeCanvas({ context: false });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { batch } = await openBatch({ 'a.jpg': 'IMG 3000x4000' });
    expect(face.detectFace).toHaveBeenLastCalledWith(batch.image, batch.image.pixels);
    expect(warn).not.toHaveBeenCalled();
  });

  it('closes the images below the shown photo and never the shown one', async () => {
    const { batch } = await openBatch(three);
    batch.next();
    await settle();
    batch.next();
    await settle();
    const [a, b, c] = decoder.decoded;
    expect([a.closed, b.closed, c.closed]).toEqual([true, true, false]);
    batch.previous();
    await settle();
    // b is read and decoded anew; c stays decoded ahead
    expect(decoder.decoded).toHaveLength(4);
    expect([batch.image.pixels, c.closed]).toEqual([decoder.decoded[3], false]);
  });

  it.each([
    ['a zero-byte file', { content: '' }, 'It is not a JPEG or PNG photo.'],
    ['a text file named .jpg', { content: 'hello' }, 'It is not a JPEG or PNG photo.'],
    [
      'a truncated photo',
      { content: photoBytes(10, 10).slice(0, 20) },
      'It is cut short: the file ends before its picture does.'
    ],
    [
      'a photo declaring 400 megapixels',
      { content: 'IMG 20000x20000' },
      'It has 20000 x 20000 pixels, more than the limit of 268 megapixels.'
    ],
    [
      'a file that cannot be read',
      { content: 'IMG 10x10', failRead: true },
      'It could not be read: failed to open file at path: /in/b.jpg with error: Permission denied'
    ],
    ['bytes the decoder refuses', { content: 'IMG 10x10', failDecode: true }, 'It could not be decoded.']
  ])('says why %s cannot be opened while keys move on', async (_, { content, failRead, failDecode }, reason) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 10x10' });
    // b and c join the batch after a was shown, so that only b's read or decode fails
    const size = /^IMG (\d+)x(\d+)$/.exec(content);
    const bytes =
      typeof content !== 'string'
        ? content
        : size
          ? photoBytes(Number(size[1]), Number(size[2]))
          : new TextEncoder().encode(content);
    shell.files.set('/in/b.jpg', bytes);
    shell.files.set('/in/c.jpg', photoBytes(30, 30));
    for (const fileName of ['b.jpg', 'c.jpg'])
      batch.photos.push({ path: `/in/${fileName}`, fileName, status: 'pending', savedAs: null });
    if (failRead)
      shell.fail('plugin:fs|read_file', 'failed to open file at path: /in/b.jpg with error: Permission denied');
    if (failDecode)
      decoder.createImageBitmap.mockRejectedValueOnce(new DOMException('The source image could not be decoded.'));
    batch.onKey(key('ArrowRight'));
    await settle();
    shell.fail('plugin:fs|read_file', null);
    expect([batch.index, batch.image, batch.cannotOpen, batch.current.fileName]).toEqual([1, null, reason, 'b.jpg']);
    expect(error).toHaveBeenCalledWith('photo cannot be opened', '/in/b.jpg', expect.anything());
    batch.onKey(key('Enter')); // nothing to save
    batch.onKey(key('ArrowLeft'));
    await settle();
    expect([batch.index, batch.cannotOpen]).toEqual([0, null]);
    batch.onKey(key('ArrowRight'));
    await settle();
    // the failed entry stays cached: not read again
    expect(shell.callsOf('plugin:fs|read_file').filter((c) => c.args.path === '/in/b.jpg')).toHaveLength(1);
    expect(batch.cannotOpen).toBe(reason);
    batch.onKey(key('s'));
    await settle();
    expect([batch.index, batch.image.width, batch.cannotOpen, batch.photos[1].status]).toEqual([
      2,
      30,
      null,
      'skipped'
    ]);
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(0);
  });

  it('keeps only a few photos loading or decoded however fast the keys move on', async () => {
    const photos = Object.fromEntries(
      Array.from({ length: 40 }, (_, i) => [`p${String(i).padStart(2, '0')}.jpg`, 'IMG 10x10'])
    );
    const { batch } = await openBatch(photos);
    let reading = 0;
    let mostReading = 0;
    const read = [];
    const invoke = window.__shell.invoke;
    window.__shell.invoke = async (command, ...rest) => {
      if (command !== 'plugin:fs|read_file') return invoke(command, ...rest);
      read.push(rest[0].path);
      mostReading = Math.max(mostReading, ++reading);
      try {
        await new Promise((resolve) => setTimeout(resolve, 5));
        return await invoke(command, ...rest);
      } finally {
        reading--;
      }
    };
    for (let i = 0; i < 39; i++) batch.onKey(key('ArrowRight'));
    await settle();
    await vi.advanceTimersByTimeAsync(100);
    await settle();
    expect([batch.index, batch.image?.width]).toEqual([39, 10]);
    expect(mostReading).toBeLessThanOrEqual(2);
    // The photos passed over were never read: only the two that started loading first, and the last.
    expect(read).toEqual(['/in/p02.jpg', '/in/p03.jpg', '/in/p39.jpg']);
    const open = decoder.decoded.filter((image) => !image.closed);
    expect(open).toEqual([batch.image.pixels]);
  });

  it('releases an old batch when no new one opens', async () => {
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 10x10', 'b.jpg': 'IMG 10x10' });
    batch.next();
    await settle();
    batch.next();
    expect(batch.phase).toBe('done');
    shell.answerFolderPicker(null);
    await batch.chooseFolder();
    expect(batch.phase).toBe('idle');
    expect(decoder.decoded.map((image) => image.closed)).toEqual([true, true]);
  });

  it.each([
    [
      'throws on every photo',
      () => {
        throw new Error('no WebGL 2');
      },
      [false, false, false],
      false
    ],
    [
      'throws on one photo only',
      (n) => {
        if (n === 2) throw new Error('aborted');
        return { x: 1, y: 1, width: 2, height: 2 };
      },
      [true, false, true, true],
      true
    ]
  ])(
    'counts a detector that %s as finding no face, and after three failures in a row loads a new one at the next folder',
    async (_, detect, found, stillOn) => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      let calls = 0;
      vi.mocked(face.detectFace).mockImplementation(() => detect(++calls));
      const photos = {
        'a.jpg': 'IMG 400x300',
        'b.jpg': 'IMG 400x300',
        'c.jpg': 'IMG 400x300',
        'd.jpg': 'IMG 400x300',
        'e.jpg': 'IMG 400x300'
      };
      const { batch, shell } = await openBatch(photos);
      const seen = [];
      for (let i = 0; i < found.length; i++) {
        expect(batch.image).not.toBe(null);
        seen.push(batch.faceFound);
        // no face: the largest 3:4 crop, centred
        if (!batch.faceFound) expect(batch.crop).toEqual({ x: 87.5, y: 0, width: 225, height: 300 });
        batch.next();
        await settle();
      }
      expect(seen).toEqual(found);
      expect(batch.detectorReady).toBe(stillOn);
      expect(error).toHaveBeenCalledWith('face detection failed', expect.any(Error));
      expect(face.closeFaceDetector).toHaveBeenCalledTimes(stillOn ? 0 : 1);
      if (!stillOn) {
        // off for the rest of the batch: not called again, and no detection copies drawn any more
        const before = calls;
        expect([batch.image, batch.faceFound]).toEqual([expect.anything(), false]);
        expect(calls).toBe(before);
        // the next folder gets a new detector
        vi.mocked(face.detectFace).mockReturnValue({ x: 1, y: 1, width: 2, height: 2 });
        shell.answerFolderPicker('/in');
        await batch.chooseFolder();
        await settle();
        expect(face.loadFaceDetector).toHaveBeenCalledTimes(2);
        expect([batch.detectorReady, batch.faceFound]).toEqual([true, true]);
      }
    }
  );

  it('re-shows the photo with the new rule after the settings were saved, not after a cancel', async () => {
    const { batch } = await openBatch({ 'ANNA 123.jpg': 'IMG 10x10' });
    batch.openSettings();
    batch.name = 'edited';
    await batch.settingsClosed(false);
    expect([batch.settingsOpen, batch.name]).toEqual([false, 'edited']);
    batch.openSettings();
    settingsStore.set({ ...batch.settings, renameRule: 'first-word', outputWidth: 300, outputHeight: 400 });
    await batch.settingsClosed(true);
    expect(batch.name).toBe('ANNA');
  });
});

describe('saving', () => {
  const two = { 'x 111.jpg': 'IMG 400x300', 'y 222.jpg': 'IMG 400x300' };

  it('writes a new name without a dialog, encodes at the output size and quality, and moves on', async () => {
    const { batch, shell } = await openBatch(two, { store: { destinationDir: '/out', jpegQuality: 77 } });
    batch.crop = { x: 10, y: 20, width: 75, height: 100 };
    await batch.save();
    expect(text(shell.files.get('/out/111.jpg'))).toBe('image/jpeg 600x800 q=0.77');
    // the crop is cut from the full-resolution photo
    const cuts = canvas.draws.filter((draw) => draw.length === 9);
    expect(cuts).toEqual([[decoder.decoded[0], 10, 20, 75, 100, 0, 0, 600, 800]]);
    expect(batch.photos[0]).toMatchObject({ status: 'saved', savedAs: '111.jpg' });
    expect(batch.index).toBe(1);
    expect(batch.overwriteTarget).toBe(null);
  });

  it('replaces its own earlier output under exactly that name without asking', async () => {
    const { batch, shell } = await openBatch(two);
    await batch.save();
    batch.previous();
    await settle();
    expect(batch.name).toBe('111');
    const existsBefore = shell.callsOf('plugin:fs|exists').length;
    await batch.save();
    expect(shell.callsOf('plugin:fs|exists')).toHaveLength(existsBefore);
    expect([batch.overwriteTarget, batch.index]).toEqual([null, 1]);
  });

  it.each([
    ["another photo's output", null, '222', '/out/222.jpg'],
    ['its own output in another letter case', 'abc.jpg', 'ABC', '/out/ABC.jpg']
  ])('asks before replacing %s', async (_, savedAs, name, target) => {
    const { batch, shell } = await openBatch(two, { outFiles: { '/out/222.jpg': 'old', '/out/ABC.jpg': 'old' } });
    batch.photos[0].savedAs = savedAs;
    batch.name = name;
    const focused = document.body.appendChild(document.createElement('input'));
    focused.focus();
    await batch.save();
    expect(batch.overwriteTarget).toBe(target);
    expect(document.activeElement).not.toBe(focused);
    expect(text(shell.files.get(target))).toBe('old');
    focused.remove();
  });

  it('overwrite writes the file, closes the dialog and moves on; cancel writes nothing', async () => {
    const { batch, shell } = await openBatch(two, { outFiles: { '/out/222.jpg': 'old' } });
    batch.name = '222';
    await batch.save();
    batch.cancelOverwrite();
    expect([batch.overwriteTarget, batch.index, batch.photos[0].status]).toEqual([null, 0, 'pending']);
    // a choice arriving after the cancel has nothing left to write
    await batch.keepBoth();
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(0);
    expect(text(shell.files.get('/out/222.jpg'))).toBe('old');
    await batch.save();
    await batch.overwrite();
    expect(text(shell.files.get('/out/222.jpg'))).toMatch(/^image\/jpeg/);
    expect([batch.overwriteTarget, batch.index, batch.photos[0].savedAs]).toEqual([null, 1, '222.jpg']);
  });

  it('keep both writes NAME (2).jpg, and coming back shows that name', async () => {
    const { batch, shell } = await openBatch(two, { outFiles: { '/out/222.jpg': 'old' } });
    batch.name = '  222 ';
    await batch.save();
    await batch.keepBoth();
    expect(text(shell.files.get('/out/222.jpg'))).toBe('old');
    expect(shell.files.has('/out/222 (2).jpg')).toBe(true);
    batch.previous();
    await settle();
    expect([batch.name, batch.current.savedAs]).toEqual(['222 (2)', '222 (2).jpg']);
  });

  describe('a failed save shows its reason until the next action; the photo stays current and unmarked', () => {
    const gone = 'failed to open file at path: /out/111.jpg with error: No such file or directory (os error 2)';
    it.each([
      ['the destination folder was removed', 'plugin:fs|write_file', gone],
      [
        'a read-only destination',
        'plugin:fs|write_file',
        'failed to open file at path: /out/111.jpg with error: Permission denied (os error 13)'
      ],
      [
        'a full disk',
        'plugin:fs|write_file',
        'failed to write bytes to file at path: /out/111.jpg with error: No space left on device (os error 28)'
      ],
      [
        'a name too long',
        'plugin:fs|write_file',
        'failed to open file at path: /out/111.jpg with error: File name too long (os error 36)'
      ],
      ['a failed exists test', 'plugin:fs|exists', 'forbidden path: /out/111.jpg'],
      ['a failed path join', 'plugin:path|join', 'invalid path'],
      ['no 2d canvas', null, '2d canvas unavailable']
    ])('%s', async (_, command, reason) => {
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const { batch, shell } = await openBatch(two);
      if (command) shell.fail(command, reason);
      else installFakeCanvas({ context: false });
      batch.onKey(key('Enter'));
      await settle();
      expect(batch.saveError).toBe(`Not saved: ${reason}`);
      expect([
        batch.saving,
        batch.index,
        batch.overwriteTarget,
        batch.photos[0].status,
        batch.photos[0].savedAs
      ]).toEqual([false, 0, null, 'pending', null]);
      expect(error).toHaveBeenCalledWith('saving the photo failed', expect.anything());
      // the next action puts it away: a retry that works
      if (command) shell.fail(command, null);
      else installFakeCanvas();
      const retry = batch.save();
      expect(batch.saveError).toBe(null);
      await retry;
      expect([batch.saveError, batch.index, batch.photos[0].status]).toEqual([null, 1, 'saved']);
    });

    it.each([
      ['a move', (batch) => batch.onKey(key('ArrowRight'))],
      ['a skip', (batch) => batch.skip()],
      ['opening the settings', (batch) => batch.openSettings()]
    ])('%s puts the line away', async (_, act) => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { batch, shell } = await openBatch(two);
      shell.fail('plugin:fs|write_file', gone);
      await batch.save();
      expect(batch.saveError).toBe(`Not saved: ${gone}`);
      act(batch);
      expect(batch.saveError).toBe(null);
    });

    it('in the dialog: it stays open with the line, and a retry works', async () => {
      vi.spyOn(console, 'error').mockImplementation(() => {});
      const { batch, shell } = await openBatch(two, { outFiles: { '/out/222.jpg': 'old' } });
      batch.name = '222';
      await batch.save();
      shell.fail('plugin:fs|write_file', 'failed to open file at path: /out/222.jpg with error: gone');
      await batch.overwrite();
      expect([batch.saveError, batch.overwriteTarget, batch.saving, batch.index, batch.photos[0].status]).toEqual([
        'Not saved: failed to open file at path: /out/222.jpg with error: gone',
        '/out/222.jpg',
        false,
        0,
        'pending'
      ]);
      shell.fail('plugin:fs|exists', 'exists unavailable');
      await batch.keepBoth();
      expect([batch.saveError, batch.overwriteTarget]).toEqual(['Not saved: exists unavailable', '/out/222.jpg']);
      shell.fail('plugin:fs|write_file', null);
      await batch.overwrite();
      expect([batch.saveError, batch.overwriteTarget, batch.index, batch.photos[0].status]).toEqual([
        null,
        null,
        1,
        'saved'
      ]);
    });
  });

  it.each([
    [
      'another shape than the output',
      { x: 0, y: 0, width: 100, height: 100 },
      'the crop does not have the shape of the output size'
    ],
    ['no size (a corner dragged against the edge)', { x: 0, y: 300, width: 0, height: 0 }, 'the crop box is empty']
  ])('never writes a crop of %s', async (_, crop, reason) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { batch, shell } = await openBatch(two);
    batch.crop = crop;
    await batch.save();
    expect(batch.saveError).toBe(`Not saved: ${reason}`);
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(0);
  });

  it.each(['', '   ', 'a/b', 'x.'])('never touches the file system for the invalid name %j', async (name) => {
    const { batch, shell } = await openBatch(two);
    const before = shell.calls.length;
    batch.name = name;
    batch.onKey(key('Enter'));
    await settle();
    expect(shell.calls.length).toBe(before);
  });

  it('ignores moves and second choices during a write: one write, the written photo is marked, no photo passed over', async () => {
    const { batch, shell } = await openBatch(
      { ...two, 'z 333.jpg': 'IMG 10x10' },
      { outFiles: { '/out/111.jpg': 'old' } }
    );
    await batch.save();
    expect(batch.overwriteTarget).toBe('/out/111.jpg');
    const write = shell.hold('plugin:fs|write_file');
    const first = batch.overwrite();
    await settle();
    expect(batch.saving).toBe(true);
    batch.overwrite();
    batch.keepBoth();
    batch.cancelOverwrite();
    batch.skip();
    batch.overwriteTarget = null; // keys only reach the page with the dialog closed
    for (const k of ['ArrowRight', 's', 'ArrowLeft', 'Enter']) batch.onKey(key(k));
    batch.overwriteTarget = '/out/111.jpg';
    write.release();
    await first;
    await settle();
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(1);
    expect(batch.photos.map((p) => [p.status, p.savedAs])).toEqual([
      ['saved', '111.jpg'],
      ['pending', null],
      ['pending', null]
    ]);
    expect([batch.index, batch.image.width, batch.overwriteTarget]).toEqual([1, 400, null]);
  });

  it.each([
    [
      'another photo overwrote its output',
      async (batch) => {
        batch.name = '111';
        await batch.save();
        await batch.overwrite();
      },
      { status: 'pending', savedAs: null }
    ],
    [
      'another photo took its name in the new destination folder',
      async (batch, shell) => {
        shell.dirs.add('/out2');
        settingsStore.set({ ...batch.settings, destinationDir: '/out2' });
        batch.name = '111';
        await batch.save();
      },
      { status: 'saved', savedAs: '111.jpg' }
    ]
  ])('asks before replacing what was its own output once %s', async (_, otherSave, after) => {
    const { batch, shell } = await openBatch({ ...two, 'z 333.jpg': 'IMG 400x300' });
    await batch.save();
    expect(batch.overwriteTarget).toBe(null);
    await otherSave(batch, shell);
    expect(batch.photos[1]).toMatchObject({ status: 'saved', savedAs: '111.jpg' });
    expect(batch.index).toBe(2);
    batch.previous();
    await settle();
    batch.previous();
    await settle();
    // its file no longer holds it: the chip does not say it was saved there
    expect(batch.photos[0]).toMatchObject(after);
    expect(batch.name).toBe('111');
    const writes = shell.callsOf('plugin:fs|write_file').length;
    batch.onKey(key('Enter'));
    await settle();
    expect(batch.overwriteTarget).toBe(`${batch.settings.destinationDir}/111.jpg`);
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(writes);
  });

  describe('a name found free that another writer creates before the write is never replaced', () => {
    /** Creates each of `paths` (as another program would) just before the page's write to it arrives. */
    function raceWrites(shell, paths) {
      const taken = new Set(paths);
      const invoke = window.__shell.invoke;
      window.__shell.invoke = async (command, args, options) => {
        const path = command === 'plugin:fs|write_file' ? decodeURIComponent(options.headers.path) : null;
        if (taken.delete(path)) shell.files.set(path, new TextEncoder().encode('theirs'));
        return invoke(command, args, options);
      };
    }
    const writesOf = (shell) =>
      shell
        .callsOf('plugin:fs|write_file')
        .map((c) => [decodeURIComponent(c.options.headers.path), c.options.headers.options ?? null]);
    const createNew = JSON.stringify({ createNew: true });

    it('Enter: the dialog opens for it, as if the exists answer had said so', async () => {
      const { batch, shell } = await openBatch(two);
      raceWrites(shell, ['/out/111.jpg']);
      batch.onKey(key('Enter'));
      await settle();
      expect([batch.overwriteTarget, batch.saveError, batch.saving, batch.index]).toEqual([
        '/out/111.jpg',
        null,
        false,
        0
      ]);
      expect(batch.photos[0]).toMatchObject({ status: 'pending', savedAs: null });
      expect(text(shell.files.get('/out/111.jpg'))).toBe('theirs');
      // the user's own choice then replaces it
      await batch.overwrite();
      expect(text(shell.files.get('/out/111.jpg'))).toMatch(/^image\/jpeg/);
      expect(writesOf(shell)).toEqual([
        ['/out/111.jpg', createNew],
        ['/out/111.jpg', null]
      ]);
      expect([batch.index, batch.photos[0].savedAs]).toEqual([1, '111.jpg']);
    });

    it.each([
      [['/out/111 (2).jpg'], '111 (3).jpg'],
      [['/out/111 (2).jpg', '/out/111 (3).jpg'], '111 (4).jpg']
    ])('Keep both with %j taken meanwhile writes %s', async (racing, written) => {
      const { batch, shell } = await openBatch(two, { outFiles: { '/out/111.jpg': 'old' } });
      await batch.save();
      raceWrites(shell, racing);
      await batch.keepBoth();
      expect([batch.overwriteTarget, batch.saveError, batch.index, batch.photos[0].savedAs]).toEqual([
        null,
        null,
        1,
        written
      ]);
      for (const path of racing) expect(text(shell.files.get(path))).toBe('theirs');
      expect(text(shell.files.get('/out/111.jpg'))).toBe('old');
      expect(writesOf(shell).every(([, options]) => options === createNew)).toBe(true);
      expect(writesOf(shell).at(-1)[0]).toBe(`/out/${written}`);
    });

    it('a photo replacing its own latest output writes over it', async () => {
      const { batch, shell } = await openBatch(two);
      await batch.save();
      batch.previous();
      await settle();
      await batch.save();
      expect(writesOf(shell)).toEqual([
        ['/out/111.jpg', createNew],
        ['/out/111.jpg', null]
      ]);
      expect(batch.index).toBe(1);
    });
  });

  describe('Settings does nothing from Enter until the write has ended or the dialog has opened', () => {
    it.each([
      ['the exists answer of a taken name', 'plugin:fs|exists', { '/out/111.jpg': 'old' }, '/out/111.jpg'],
      ['the exists answer of a free name', 'plugin:fs|exists', {}, null],
      ['the write', 'plugin:fs|write_file', {}, null]
    ])('waiting for %s', async (_, held, outFiles, dialog) => {
      const { batch, shell } = await openBatch(two, { outFiles });
      const gate = shell.hold(held);
      batch.onKey(key('Enter'));
      await settle();
      batch.openSettings();
      expect(batch.settingsOpen).toBe(false);
      gate.release();
      await settle();
      expect([batch.settingsOpen, batch.overwriteTarget]).toEqual([false, dialog]);
      if (dialog) batch.cancelOverwrite();
      batch.openSettings();
      expect(batch.settingsOpen).toBe(true);
    });
  });

  it('a held key acts once: Enter and S repeating do nothing, the arrows move', async () => {
    const { batch, shell } = await openBatch({ ...two, 'z 333.jpg': 'IMG 400x300' });
    const repeated = (k) => key(k, document.body, { repeat: true });
    for (const k of ['Enter', 's', 'S']) {
      const event = repeated(k);
      batch.onKey(event);
      await settle();
      // a focused button is not pressed by a held Enter either
      if (k === 'Enter') expect(event.defaultPrevented).toBe(true);
    }
    expect([batch.index, batch.photos[0].status, shell.callsOf('plugin:fs|write_file').length]).toEqual([
      0,
      'pending',
      0
    ]);
    batch.onKey(repeated('ArrowRight'));
    await settle();
    batch.onKey(repeated('ArrowRight'));
    await settle();
    batch.onKey(repeated('ArrowLeft'));
    await settle();
    expect(batch.index).toBe(1);
  });

  it('skipping a saved photo keeps it saved', async () => {
    const { batch } = await openBatch(two);
    await batch.save();
    batch.previous();
    await settle();
    batch.onKey(key('s'));
    await settle();
    expect(batch.photos[0]).toMatchObject({ status: 'saved', savedAs: '111.jpg' });
    expect(batch.index).toBe(1);
    batch.skip();
    expect([batch.phase, batch.savedCount, batch.skippedPhotos.length]).toEqual(['done', 1, 1]);
  });

  it('Enter pressed twice quickly saves once', async () => {
    const { batch, shell } = await openBatch(two);
    batch.onKey(key('Enter'));
    batch.onKey(key('Enter'));
    await settle();
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(1);
    expect(batch.index).toBe(1);
  });
});

describe('while the overwrite dialog or the settings page is open', () => {
  const three = { 'x 111.jpg': 'IMG 400x300', 'y 222.jpg': 'IMG 400x300', 'z 333.jpg': 'IMG 400x300' };

  /** Every way the page beneath could act: the keys, and the buttons' own operations. */
  async function tryEverything(batch) {
    for (const k of ['s', 'S', 'ArrowRight', 'ArrowLeft', 'Enter']) batch.onKey(key(k));
    batch.skip();
    batch.previous();
    await batch.save();
    await batch.goBack();
    await settle();
  }

  it('nothing beneath acts, and the dialog writes the photo and crop it was opened for', async () => {
    const { batch, shell } = await openBatch(three, { outFiles: { '/out/111.jpg': 'old' } });
    batch.crop = { x: 5, y: 6, width: 150, height: 200 };
    await batch.save();
    expect(batch.overwriteTarget).toBe('/out/111.jpg');
    await tryEverything(batch);
    batch.openSettings();
    expect(batch.settingsOpen).toBe(false);
    expect([batch.index, batch.image.width, batch.phase]).toEqual([0, 400, 'cropping']);
    expect(batch.photos.map((p) => p.status)).toEqual(['pending', 'pending', 'pending']);
    // the crop cannot change under the backdrop; should it, the dialog still writes what it asked about
    batch.crop = { x: 0, y: 0, width: 3, height: 4 };
    batch.name = 'other';
    await batch.overwrite();
    const cut = canvas.draws.filter((draw) => draw.length === 9).map((draw) => draw.slice(1, 5));
    expect(cut).toEqual([[5, 6, 150, 200]]);
    expect(shell.callsOf('plugin:fs|write_file').map((c) => decodeURIComponent(c.options.headers.path))).toEqual([
      '/out/111.jpg'
    ]);
    expect(batch.photos.map((p) => [p.status, p.savedAs])).toEqual([
      ['saved', '111.jpg'],
      ['pending', null],
      ['pending', null]
    ]);
    expect(batch.index).toBe(1);
  });

  it('the dialog writes nothing when its photo is no longer shown', async () => {
    const { batch, shell } = await openBatch(three, { outFiles: { '/out/111.jpg': 'old' } });
    await batch.save();
    batch.overwriteTarget = null;
    batch.next(); // as if the page had moved on beneath
    await settle();
    batch.overwriteTarget = '/out/111.jpg';
    await batch.overwrite();
    await batch.keepBoth();
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(0);
    expect(batch.photos.map((p) => p.status)).toEqual(['pending', 'pending', 'pending']);
  });

  it('nothing beneath the settings page acts', async () => {
    const { batch, shell } = await openBatch(three);
    batch.openSettings();
    await tryEverything(batch);
    expect([batch.index, batch.phase, shell.callsOf('plugin:fs|write_file').length]).toEqual([0, 'cropping', 0]);
    expect(batch.photos.map((p) => p.status)).toEqual(['pending', 'pending', 'pending']);
    await batch.settingsClosed(false);
    batch.onKey(key('s'));
    expect(batch.photos[0].status).toBe('skipped');
  });

  it('cancel closes the dialog unless a write is running', async () => {
    const { batch, shell } = await openBatch(three, { outFiles: { '/out/111.jpg': 'old' } });
    await batch.save();
    const write = shell.hold('plugin:fs|write_file');
    const writing = batch.overwrite();
    await settle();
    expect(batch.cancelOverwrite()).toBe(false);
    write.release();
    await writing;
    await batch.save(); // 222: new, written at once
    batch.previous();
    await settle();
    batch.name = '222';
    await batch.save();
    expect(batch.cancelOverwrite()).toBe(true);
    expect(batch.overwriteTarget).toBe(null);
  });
});

describe('keys with Ctrl, Alt or Meta held', () => {
  it.each(['ctrlKey', 'altKey', 'metaKey'])('do nothing with %s', async (modifier) => {
    const { batch, shell } = await openBatch({ 'a.jpg': 'IMG 400x300', 'b.jpg': 'IMG 400x300' });
    for (const k of ['s', 'S', 'ArrowRight', 'Enter']) {
      const event = new KeyboardEvent('keydown', { key: k, cancelable: true, [modifier]: true });
      batch.onKey(event);
      expect(event.defaultPrevented, k).toBe(false);
    }
    await settle();
    expect([batch.index, batch.photos[0].status, shell.callsOf('plugin:fs|write_file').length]).toEqual([
      0,
      'pending',
      0
    ]);
    batch.onKey(new KeyboardEvent('keydown', { key: 'S', shiftKey: true }));
    expect(batch.photos[0].status).toBe('skipped');
  });
});
