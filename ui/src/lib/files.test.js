import { beforeEach, describe, expect, it } from 'vitest';
import { decodePhoto, firstFreeName, lastPathComponent, naturalCollator, scanFolder, writePhoto } from './files.js';
import { installFakeDecoder, installFakeShell } from './test-support/fakeShell.js';

const english = new Intl.Collator('en', { numeric: true });

describe('scanFolder', () => {
  it('keeps regular files named .jpg, .jpeg or .png in any case, in natural order', async () => {
    installFakeShell({
      dirs: ['/in', '/in/f.jpg'],
      files: { '/in/c.png': '', '/in/e.jpg.txt': '', '/in/b.Jpeg': '', '/in/d.gif': '', '/in/a.JPG': '' },
      links: ['/in/link.jpg'],
    });
    expect(await scanFolder('/in', english)).toEqual([
      { path: '/in/a.JPG', fileName: 'a.JPG', status: 'pending', savedAs: null },
      { path: '/in/b.Jpeg', fileName: 'b.Jpeg', status: 'pending', savedAs: null },
      { path: '/in/c.png', fileName: 'c.png', status: 'pending', savedAs: null },
    ]);
  });

  it.each([
    [['IMG_100.jpg', 'IMG_10.jpg', 'IMG_2.jpg', 'IMG_9.jpg'], ['IMG_2.jpg', 'IMG_9.jpg', 'IMG_10.jpg', 'IMG_100.jpg']],
    [['b.jpg', 'B.jpg', 'a.jpg', 'Á.jpg', 'A.jpg'], ['a.jpg', 'A.jpg', 'Á.jpg', 'b.jpg', 'B.jpg']],
  ])('orders %j naturally', async (names, ordered) => {
    installFakeShell({ dirs: ['/in'], files: Object.fromEntries(names.map((n) => [`/in/${n}`, ''])) });
    expect((await scanFolder('/in', english)).map((p) => p.fileName)).toEqual(ordered);
  });

  it('answers an empty list for a folder without photos and rejects for a missing one', async () => {
    installFakeShell({ dirs: ['/in'], files: { '/in/notes.txt': '' } });
    expect(await scanFolder('/in')).toEqual([]);
    await expect(scanFolder('/nowhere')).rejects.toMatch(/^failed to read directory at path: \/nowhere/);
  });
});

describe('naturalCollator', () => {
  it('replaces a POSIX collation, which sorts every capital first, by a sensible one', () => {
    const posix = new Intl.Collator('en-US-u-va-posix', { numeric: true });
    expect(['b', 'a', 'B'].sort(posix.compare)).toEqual(['B', 'a', 'b']); // the trap itself
    expect(['b', 'IMG_10', 'a', 'B', 'IMG_2'].sort(naturalCollator('en-US-u-va-posix').compare)).toEqual(['a', 'b', 'B', 'IMG_2', 'IMG_10']);
  });

  it('keeps the collation of a real locale', () => {
    expect(naturalCollator('sv').resolvedOptions().locale).toBe('sv');
  });
});

describe('firstFreeName', () => {
  it.each([
    [['/out/NAME.jpg'], '/out/NAME (2).jpg'],
    [['/out/NAME.jpg', '/out/NAME (2).jpg'], '/out/NAME (3).jpg'],
    [['/out/NAME.jpg', '/out/NAME (3).jpg'], '/out/NAME (2).jpg'],
    [['/out/NAME (2).jpg', '/out/NAME (3).jpg', '/out/NAME (4).jpg'], '/out/NAME (5).jpg'],
  ])('with %j present answers %s', async (present, free) => {
    installFakeShell({ dirs: ['/out'], files: Object.fromEntries(present.map((p) => [p, 'x'])) });
    expect(await firstFreeName('/out', 'NAME')).toBe(free);
  });

  it('tries one name at a time and never NAME.jpg itself', async () => {
    const shell = installFakeShell({ dirs: ['/out'], files: { '/out/N (2).jpg': '', '/out/N (3).jpg': '' } });
    let inFlight = 0;
    let most = 0;
    const invoke = window.__shell.invoke;
    window.__shell.invoke = async (...args) => {
      most = Math.max(most, ++inFlight);
      try {
        return await invoke(...args);
      } finally {
        inFlight--;
      }
    };
    await firstFreeName('/out', 'N');
    expect(most).toBe(1);
    expect(shell.callsOf('plugin:fs|exists').map((c) => c.args.path)).toEqual(['/out/N (2).jpg', '/out/N (3).jpg', '/out/N (4).jpg']);
  });
});

describe('writePhoto', () => {
  it('sends the raw bytes with the percent-encoded path and no options', async () => {
    const shell = installFakeShell({ dirs: ['/out/Å b'] });
    await writePhoto("/out/Å b/x (2)!~*'.jpg", new Uint8Array([1, 2, 3]));
    const [call] = shell.callsOf('plugin:fs|write_file');
    expect(call.args).toBeInstanceOf(Uint8Array);
    expect(call.options).toEqual({ headers: { path: "%2Fout%2F%C3%85%20b%2Fx%20(2)!~*'.jpg" } });
    expect([...shell.files.get("/out/Å b/x (2)!~*'.jpg")]).toEqual([1, 2, 3]);
  });

  it('never hands the bridge a Blob', async () => {
    installFakeShell({ dirs: ['/out'] });
    await expect(writePhoto('/out/a.jpg', new Blob(['x']))).rejects.toThrow(TypeError);
    expect(window.__shell.invoke).not.toHaveBeenCalled();
  });
});

describe('decodePhoto', () => {
  let decoder;
  beforeEach(() => (decoder = installFakeDecoder()));

  it('decodes by content with the recorded orientation applied', async () => {
    const image = await decodePhoto(new TextEncoder().encode('IMG 40x60'));
    expect([image.width, image.height]).toEqual([40, 60]);
    expect(decoder.createImageBitmap.mock.calls[0][1]).toEqual({ imageOrientation: 'from-image' });
  });

  it('rejects bytes that are no image', async () => {
    await expect(decodePhoto(new Uint8Array())).rejects.toThrow();
  });
});

it.each([
  ['/out/NAME (2).jpg', 'NAME (2).jpg'],
  ['C:\\Photos\\a.jpg', 'a.jpg'],
  ['plain.jpg', 'plain.jpg'],
])('lastPathComponent(%j) is %j', (path, last) => {
  expect(lastPathComponent(path)).toBe(last);
});
