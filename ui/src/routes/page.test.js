import { fireEvent, render, screen } from '@testing-library/svelte';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installFakeCanvas,
  installFakeDecoder,
  installFakeShell,
  settle,
  useFakeTimers
} from '$lib/test-support/fakeShell.js';

vi.mock('$lib/face.js', () => ({
  loadFaceDetector: vi.fn(async () => {}),
  detectFace: vi.fn(() => null),
  warmFaceDetector: vi.fn()
}));
vi.mock('$lib/components/CropStage.svelte', async () => ({
  default: (await import('$lib/test-support/StubCropStage.svelte')).default
}));
vi.mock('$lib/components/SettingsPage.svelte', async () => ({
  default: (await import('$lib/test-support/StubSettingsPage.svelte')).default
}));

const face = await import('$lib/face.js');
const { settingsStore, defaultSettings } = await import('$lib/settings.js');
const Page = (await import('./+page.svelte')).default;

async function openPage(photos, { store = { destinationDir: '/out' }, outFiles = {} } = {}) {
  const shell = installFakeShell({
    dirs: ['/in', '/out'],
    files: { ...Object.fromEntries(Object.entries(photos).map(([n, c]) => [`/in/${n}`, c])), ...outFiles },
    store: { settings: store }
  });
  shell.answerFolderPicker('/in');
  render(Page);
  await settle();
  return shell;
}

const header = () => document.querySelector('header').textContent.replace(/\s+/g, ' ').trim();
const press = async (key, target = window) => {
  await fireEvent.keyDown(target, { key });
  await settle();
};

let canvas;
beforeEach(() => {
  useFakeTimers();
  installFakeDecoder();
  canvas = installFakeCanvas();
  vi.mocked(face.loadFaceDetector).mockResolvedValue(undefined);
  settingsStore.set(defaultSettings);
});
afterEach(async () => {
  // A read or decode still under way would reach the next test's shell.
  await settle();
  vi.useRealTimers();
});

const photos = { 'A 1.jpg': 'IMG 400x300', 'B 2.jpg': 'IMG 400x300', 'C 3.jpg': 'IMG 400x300' };

describe('the photo page', () => {
  it('shows the header and the save bar, and the saved chip after a save', async () => {
    const shell = await openPage(photos);
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg Settings');
    expect(document.querySelector('.file').title).toBe('A 1.jpg');
    expect(screen.getByRole('textbox').value).toBe('1');
    expect(screen.getByRole('textbox').getAttribute('spellcheck')).toBe('false');
    await fireEvent.click(screen.getByRole('button', { name: /^Save/ }));
    await settle();
    expect(shell.files.has('/out/1.jpg')).toBe(true);
    // no face: the largest 3:4 crop of the 400 x 300 photo, centred
    expect(canvas.draws.filter((draw) => draw.length === 9).map((draw) => draw.slice(1, 5))).toEqual([
      [87.5, 0, 225, 300]
    ]);
    expect(header()).toBe('Vandrel 2 / 3 B 2.jpg Settings');
    await press('ArrowLeft');
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg saved as 1.jpg Settings');
    // Cut with an ellipsis when long: the whole text on hover.
    expect(document.querySelector('.chip.saved').title).toBe('saved as 1.jpg');
  });

  it('saves with Enter from the name field, and an "s" typed there does not skip', async () => {
    const shell = await openPage(photos);
    const field = screen.getByRole('textbox');
    field.focus();
    await fireEvent.input(field, { target: { value: 'x' } });
    await press('s', field);
    expect(header()).toContain('1 / 3');
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true });
    field.dispatchEvent(enter);
    await settle();
    expect(enter.defaultPrevented).toBe(true);
    expect(shell.files.has('/out/x.jpg')).toBe(true);
    expect(header()).toContain('2 / 3');
  });

  it('disables Save for an invalid name', async () => {
    await openPage(photos);
    await fireEvent.input(screen.getByRole('textbox'), { target: { value: 'a:b' } });
    expect(screen.getByRole('button', { name: /^Save/ }).disabled).toBe(true);
  });

  it('runs the overwrite dialog with its keys, and ignores the page keys while it is open', async () => {
    const shell = await openPage(photos, { outFiles: { '/out/1.jpg': 'old' } });
    await press('Enter');
    expect(document.querySelector('.dialog').textContent.replace(/\s+/g, ' ').trim()).toBe(
      '1.jpg already exists in the destination folder. Overwrite O Keep both B Cancel Esc'
    );
    await press('ArrowRight');
    await press('s');
    await press('Enter');
    expect(header()).toContain('1 / 3');
    await press('Escape');
    expect(document.querySelector('.dialog')).toBe(null);
    expect(new TextDecoder().decode(shell.files.get('/out/1.jpg'))).toBe('old');
    await press('Enter');
    await press('B');
    expect(shell.files.has('/out/1 (2).jpg')).toBe(true);
    expect(header()).toContain('2 / 3');
    await press('ArrowLeft');
    expect(screen.getByRole('textbox').value).toBe('1 (2)');
    await press('Enter');
    expect(document.querySelector('.dialog')).toBe(null); // its own output: no question
    await press('ArrowLeft');
    await fireEvent.input(screen.getByRole('textbox'), { target: { value: '1' } });
    await press('Enter');
    await press('O');
    expect(new TextDecoder().decode(shell.files.get('/out/1.jpg'))).toMatch(/^image\/jpeg/);
  });

  it('keeps the page beneath inert under the dialog and the settings page; after Cancel nothing has the focus', async () => {
    const shell = await openPage(photos, { outFiles: { '/out/1.jpg': 'old' } });
    const main = document.querySelector('main');
    expect(main.inert).toBe(false);
    const field = screen.getByRole('textbox');
    field.focus();
    await press('Enter', field);
    expect(main.inert).toBe(true);
    expect(document.activeElement).toBe(document.body);
    // a click that reaches a button beneath anyway changes nothing
    await fireEvent.click(screen.getByRole('button', { name: /^Skip/ }));
    await fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    await settle();
    expect(screen.queryByTestId('settings')).toBe(null);
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg Settings');
    await fireEvent.click(screen.getByRole('button', { name: /^Cancel/ }));
    await settle();
    expect(document.querySelector('.dialog')).toBe(null);
    expect(main.inert).toBe(false);
    // a letter typed next is a key of the page, not part of the name
    expect(document.activeElement).toBe(document.body);
    await press('Enter');
    expect(document.querySelector('.dialog')).not.toBe(null);
    await press('Escape');
    expect(document.activeElement).toBe(document.body);

    await fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(main.inert).toBe(true);
    await fireEvent.click(screen.getByRole('button', { name: /^Save/ }));
    await fireEvent.click(screen.getByRole('button', { name: /^Skip/ }));
    await settle();
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg Settings');
    expect(new TextDecoder().decode(shell.files.get('/out/1.jpg'))).toBe('old');
    await fireEvent.click(screen.getByRole('button', { name: 'stub save settings' }));
    await settle();
    expect(main.inert).toBe(false);
  });

  it("shows a failed save's reason, then its path, in the save bar's and the dialog's line, until the next action", async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = await openPage(photos, { outFiles: { '/out/2.jpg': 'old' } });
    const failure = 'failed to open file at path: /out/1.jpg with error: Permission denied (os error 13)';
    shell.fail('plugin:fs|write_file', failure);
    // The line is there, empty, before any failure: its room is kept.
    const line = () => document.querySelector('footer .error');
    const shown = (element) => [...element.children].map((part) => [part.className.split(' ')[0], part.textContent]);
    expect([line().textContent, line().title]).toEqual(['', '']);
    await press('Enter');
    expect(shown(line())).toEqual([
      ['reason', 'Not saved: Permission denied (os error 13)'],
      ['path', '/out/1.jpg']
    ]);
    expect(line().title).toBe(`Not saved: ${failure}`);
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg Settings');
    await fireEvent.input(screen.getByRole('textbox'), { target: { value: '2' } });
    expect(line().textContent).toBe('');
    await press('Enter');
    const dialogLine = () => document.querySelector('.dialog .error');
    expect(dialogLine().textContent).toBe('');
    shell.fail('plugin:fs|write_file', failure.replace('1.jpg', '2.jpg'));
    await fireEvent.click(screen.getByRole('button', { name: /^Overwrite/ }));
    await settle();
    expect(shown(dialogLine())).toEqual([
      ['reason', 'Not saved: Permission denied (os error 13)'],
      ['path', '/out/2.jpg']
    ]);
    await press('Escape');
    expect(line().textContent).toBe('');
  });

  it('writes the name the field shows: control characters in a file name never reach the output', async () => {
    const shell = await openPage(
      { 'new\nline 5009.jpg': 'IMG 400x300' },
      { store: { destinationDir: '/out', renameRule: 'whole-name' } }
    );
    expect(screen.getByRole('textbox').value).toBe('newline 5009');
    await press('Enter');
    expect([...shell.files.keys()].filter((path) => path.startsWith('/out/'))).toEqual(['/out/newline 5009.jpg']);
  });

  it('takes no key with Ctrl, Alt or Meta held, on the page or in the dialog', async () => {
    const shell = await openPage(photos, { outFiles: { '/out/2.jpg': 'old' } });
    await fireEvent.keyDown(window, { key: 's', ctrlKey: true });
    await fireEvent.keyDown(window, { key: 'ArrowRight', altKey: true });
    await fireEvent.keyDown(window, { key: 'Enter', metaKey: true });
    await settle();
    expect(header()).toBe('Vandrel 1 / 3 A 1.jpg Settings');
    await fireEvent.input(screen.getByRole('textbox'), { target: { value: '2' } });
    await press('Enter');
    for (const k of ['o', 'b', 'Escape']) await fireEvent.keyDown(window, { key: k, ctrlKey: true });
    await settle();
    expect(document.querySelector('.dialog')).not.toBe(null);
    expect(new TextDecoder().decode(shell.files.get('/out/2.jpg'))).toBe('old');
    expect(shell.files.has('/out/2 (2).jpg')).toBe(false);
  });

  it('a held O or B in the dialog chooses nothing; a fresh press chooses once', async () => {
    const shell = await openPage(photos, { outFiles: { '/out/1.jpg': 'old' } });
    await press('Enter');
    for (const k of ['o', 'O', 'b', 'B']) await fireEvent.keyDown(window, { key: k, repeat: true });
    await settle();
    expect(document.querySelector('.dialog')).not.toBe(null);
    expect(shell.callsOf('plugin:fs|write_file')).toHaveLength(0);
    await press('b');
    expect(shell.files.has('/out/1 (2).jpg')).toBe(true);
    expect(header()).toContain('2 / 3');
  });

  it('ignores keys while the settings page is open', async () => {
    await openPage(photos);
    await fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(screen.getByTestId('settings').dataset.cancellable).toBe('true');
    await press('ArrowRight');
    await press('s');
    expect(header()).toContain('1 / 3');
  });

  it('ends with the summary, and Go back returns to the last photo', async () => {
    await openPage(photos);
    await press('Enter');
    await press('s');
    await press('s');
    const summary = document.querySelector('.center').textContent;
    expect(summary).toContain('Batch finished');
    expect(summary).toContain('1 saved \u00b7 2 skipped \u00b7 3 total');
    expect(summary).toContain('Skipped: B 2.jpg, C 3.jpg');
    expect(summary).not.toContain('not saved');
    await fireEvent.click(screen.getByRole('button', { name: 'Go back' }));
    await settle();
    expect(header()).toBe('Vandrel 3 / 3 C 3.jpg skipped Settings');
  });

  const typeName = async (name) => {
    await fireEvent.input(screen.getByRole('textbox'), { target: { value: name } });
    await settle();
  };

  it.each([
    [
      'one passed with ArrowRight',
      ['Enter', 's', 'ArrowRight'],
      '1 saved \u00b7 1 skipped \u00b7 1 not saved \u00b7 3 total',
      'Not saved: C 3.jpg'
    ],
    [
      // Photo 1 saved as 1.jpg, then photo 2 saved over it: photo 1 has no output any more.
      'one whose output another photo took',
      ['Enter', () => typeName('1'), 'Enter', 'o', 's'],
      '1 saved \u00b7 1 skipped \u00b7 1 not saved \u00b7 3 total',
      'Not saved: A 1.jpg (1.jpg now holds B 2.jpg)'
    ],
    [
      'both',
      ['Enter', () => typeName('1'), 'Enter', 'o', 'ArrowRight'],
      '1 saved \u00b7 0 skipped \u00b7 2 not saved \u00b7 3 total',
      'Not saved: A 1.jpg (1.jpg now holds B 2.jpg), C 3.jpg'
    ]
  ])('names every photo left without an output in the summary: %s', async (_, steps, counts, unsaved) => {
    await openPage(photos);
    for (const step of steps) await (typeof step === 'string' ? press(step) : step());
    const lines = [...document.querySelectorAll('.center p')].map((p) => p.textContent);
    expect([lines[0], lines.at(-1)]).toEqual([counts, unsaved]);
  });

  it('says why a photo cannot be opened, goes on with S or its Skip button, and shows the detection chip when the detector is off', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(face.loadFaceDetector).mockRejectedValue(new Error('no wasm'));
    await openPage({ 'a.jpg': 'not a photo', 'b.jpg': 'IMG 20000x20000', 'c.jpg': 'IMG 10x10' });
    const screenText = () => [...document.querySelectorAll('.center p')].map((p) => p.textContent);
    expect(screenText()).toEqual([
      "This photo can't be opened \u2014 S or \u2192 to go on",
      'It is not a JPEG or PNG photo.'
    ]);
    expect(document.querySelector('.center .error .reason').textContent).toBe('It is not a JPEG or PNG photo.');
    expect(document.querySelector('main').textContent).not.toContain('Loading photo\u2026');
    expect(header()).toBe('Vandrel 1 / 3 a.jpg face detection off Settings');
    await press('s');
    expect(screenText()[1]).toBe('It has 20000 x 20000 pixels, more than the limit of 268 megapixels.');
    expect(document.querySelector('.center .error').title).toBe(screenText()[1]);
    await fireEvent.click(screen.getByRole('button', { name: /^Skip/ }));
    await settle();
    expect(header()).toBe('Vandrel 3 / 3 c.jpg face detection off Settings');
    expect(screen.getByText('no face found \u2014 check the box')).toBeTruthy();
    await fireEvent.click(screen.getByRole('button', { name: /^Skip/ }));
    await settle();
    expect(document.querySelector('.center').textContent).toContain('0 saved \u00b7 3 skipped \u00b7 3 total');
  });

  it.each([
    [
      'a folder the user may not read',
      '/in',
      { 'plugin:fs|read_dir': 'failed to read directory at path: /in with error: Permission denied' }
    ],
    ['a folder removed once picked', '/gone', {}],
    ['a path the native side refuses', '/in', { 'plugin:fs|read_dir': 'forbidden path: /in' }],
    ['a join that fails', '/in', { 'plugin:path|join': 'invalid path' }],
    ['a folder picker that fails', '/in', { 'plugin:dialog|open': 'the folder picker failed' }]
  ])('leaves the start for the idle screen, with the reason, when %s', async (_, folder, failures) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const shell = installFakeShell({
      dirs: ['/in', '/out'],
      files: { '/in/a.jpg': 'IMG 10x10' },
      store: { settings: { destinationDir: '/out' } }
    });
    for (const [command, text] of Object.entries(failures)) shell.fail(command, text);
    shell.answerFolderPicker(folder);
    render(Page);
    await settle();
    const reason =
      failures['plugin:dialog|open'] ??
      failures['plugin:path|join'] ??
      failures['plugin:fs|read_dir'] ??
      `failed to read directory at path: ${folder} with error: No such file or directory`;
    // The reason first, then the path it concerns; the whole text on hover.
    const line = document.querySelector('.center .error');
    const shown = [...line.children].map((part) => [part.className.replace(/ ?svelte-\w+/, ''), part.textContent]);
    const [, path, why] = /^.* at path: (.*) with error: (.*)$/.exec(reason) ?? [null, null, reason];
    expect(shown).toEqual([['reason', `Folder not opened: ${why}`], ...(path ? [['path', path]] : [])]);
    expect(line.title).toBe(`Folder not opened: ${reason}`);
    expect(header()).toBe('Vandrel Settings');
    for (const command of Object.keys(failures)) shell.fail(command, null);
    shell.answerFolderPicker('/in');
    await fireEvent.click(screen.getByRole('button', { name: 'Choose folder\u2026' }));
    await settle();
    expect(header()).toBe('Vandrel 1 / 1 a.jpg Settings');
  });

  it('starts with the settings page without Cancel and opens the folder dialog once they are saved', async () => {
    const shell = await openPage({ 'a.jpg': 'IMG 10x10' }, { store: {} });
    expect(screen.getByTestId('settings').dataset.cancellable).toBe('false');
    expect(header()).toBe('Vandrel');
    await fireEvent.click(screen.getByRole('button', { name: 'stub save settings' }));
    await settle();
    expect(shell.callsOf('plugin:dialog|open')).toHaveLength(1);
    expect(header()).toBe('Vandrel 1 / 1 a.jpg Settings');
  });

  it('shows the booting and idle screens', async () => {
    const shell = installFakeShell({ store: { settings: { destinationDir: '/out' } } });
    const hold = shell.hold('plugin:store|get');
    render(Page);
    await settle();
    expect(document.querySelector('main').textContent).toContain('Loading face detector\u2026');
    hold.release();
    await settle();
    expect(document.querySelector('.center').textContent).toContain('Pick a folder of photos to get started.');
    expect(screen.getByRole('button', { name: 'Choose folder\u2026' })).toBeTruthy();
  });
});
