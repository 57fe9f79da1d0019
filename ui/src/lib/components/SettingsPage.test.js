import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, screen, fireEvent, cleanup, waitFor } from '@testing-library/svelte';
import { get } from 'svelte/store';

vi.mock('$lib/native.js', () => ({ pickFolder: vi.fn() }));
vi.mock('$lib/settings.js', async () => {
  const { writable } = await import('svelte/store');
  const defaultSettings = Object.freeze({
    destinationDir: null,
    renameRule: 'last-word',
    outputWidth: 600,
    outputHeight: 800,
    jpegQuality: 92
  });
  return {
    defaultSettings,
    MIN_OUTPUT_SIZE: 100,
    MAX_OUTPUT_SIZE: 10000,
    settingsStore: writable(defaultSettings),
    unreadableSettingsFile: writable(null),
    saveSettings: vi.fn()
  };
});

import SettingsPage from './SettingsPage.svelte';
import { pickFolder } from '$lib/native.js';
import { defaultSettings, settingsStore, saveSettings, unreadableSettingsFile } from '$lib/settings.js';

const configured = { ...defaultSettings, destinationDir: '/home/ada/cropped' };

function show({ cancellable = true, live = configured } = {}) {
  settingsStore.set(live);
  const onclose = vi.fn();
  render(SettingsPage, { cancellable, onclose });
  return onclose;
}

const saveButton = () => screen.getByRole('button', { name: 'Save settings' });

beforeEach(() => {
  vi.mocked(pickFolder).mockReset();
  vi.mocked(saveSettings).mockReset().mockResolvedValue(undefined);
});
afterEach(cleanup);

describe('first run', () => {
  it('has no Cancel and allows saving only once a folder was chosen', async () => {
    show({ cancellable: false, live: defaultSettings });
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBeNull();
    expect(screen.getByText('not set yet')).toBeTruthy();
    expect(saveButton().disabled).toBe(true);

    vi.mocked(pickFolder).mockResolvedValue('/home/ada/cropped');
    await fireEvent.click(screen.getByRole('button', { name: 'Browse…' }));
    expect(pickFolder).toHaveBeenCalledWith('Choose the destination folder for cropped photos');
    await screen.findByText('/home/ada/cropped');
    expect(screen.queryByText('not set yet')).toBeNull();
    expect(saveButton().disabled).toBe(false);
  });

  it.each([
    { name: 'cancelled', answer: () => Promise.resolve(null) },
    { name: 'failed', answer: () => Promise.reject('dialog unavailable') }
  ])('keeps the folder when the dialog is $name', async ({ answer }) => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const live of [defaultSettings, configured]) {
      show({ live });
      vi.mocked(pickFolder).mockImplementation(answer);
      await fireEvent.click(screen.getByRole('button', { name: 'Browse…' }));
      await Promise.resolve();
      await Promise.resolve();
      expect(screen.getByText(live.destinationDir ?? 'not set yet')).toBeTruthy();
      expect(saveButton().disabled).toBe(live.destinationDir === null);
      cleanup();
    }
    consoleError.mockRestore();
  });

  it('says why a failed save kept it open', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.mocked(saveSettings).mockRejectedValue('failed to create the app data folder: Permission denied');
    vi.mocked(pickFolder).mockResolvedValue('/home/ada/cropped');
    const onclose = show({ cancellable: false, live: defaultSettings });
    await fireEvent.click(screen.getByRole('button', { name: 'Browse…' }));
    await screen.findByText('/home/ada/cropped');
    await fireEvent.click(saveButton());
    await screen.findByText('Settings not saved: failed to create the app data folder: Permission denied');
    expect(onclose).not.toHaveBeenCalled();
    expect(get(settingsStore)).toBe(defaultSettings);
    consoleError.mockRestore();
  });

  it('says when the stored settings could not be read, and where their file goes; nothing for a missing file', () => {
    const keptAs = '/home/ada/.local/share/dev.tolvane.vandrel/settings.json.unreadable-20261216T235500Z';
    unreadableSettingsFile.set({ reason: 'the file is not valid JSON', keptAs });
    show({ cancellable: false, live: defaultSettings });
    const notice = document.querySelector('.page .unreadable');
    expect(notice.textContent.replace(/\s+/g, ' ').trim()).toBe(
      'The stored settings could not be read (the file is not valid JSON), so these are the defaults. ' +
        'The file stays as it is until you save; then it is kept beside the new one as ' +
        'settings.json.unreadable-20261216T235500Z.'
    );
    expect([notice.classList.contains('hint'), notice.title]).toEqual([true, keptAs]);
    cleanup();
    unreadableSettingsFile.set(null);
    show({ cancellable: false, live: defaultSettings });
    expect(document.querySelector('.page .unreadable')).toBe(null);
    expect(document.querySelector('.page h1').nextElementSibling.tagName).toBe('SECTION');
  });

  it('treats an empty folder text as not set', () => {
    show({ cancellable: false, live: { ...defaultSettings, destinationDir: '' } });
    expect(screen.getByText('not set yet')).toBeTruthy();
    expect(saveButton().disabled).toBe(true);
  });
});

describe('texts and sections', () => {
  it('shows the headings, hints and rules in order', () => {
    show();
    expect(screen.getAllByRole('heading').map((h) => h.textContent)).toEqual([
      'Settings',
      'Destination folder',
      'File naming',
      'Output'
    ]);
    expect(screen.getByText('Cropped photos are saved here, on every batch.')).toBeTruthy();
    const radios = screen.getAllByRole('radio');
    expect(radios.map((r) => r.closest('label').textContent.replace(/\s+/g, ' ').trim())).toEqual([
      'Keep last word ANNA ESEMPIO 12345678 → 12345678',
      'Keep first word 12345678 ANNA ESEMPIO → 12345678',
      'Keep whole name file name stays as it is'
    ]);
    expect(radios.map((r) => r.checked)).toEqual([true, false, false]);
    const slider = screen.getByLabelText(/JPEG quality/);
    expect([slider.type, slider.min, slider.max, slider.step]).toEqual(['range', '50', '100', '1']);
    for (const name of ['Width', 'Height']) {
      const field = screen.getByLabelText(name);
      expect([field.type, field.min]).toEqual(['number', '100']);
    }
    const buttons = screen.getAllByRole('button').map((b) => b.textContent.trim());
    expect(buttons).toEqual(['Browse…', 'Cancel', 'Save settings']);
  });

  it('selects no rule for a stored value that matches none', () => {
    show({ live: { ...configured, renameRule: 'middle-word' } });
    expect(screen.getAllByRole('radio').map((r) => r.checked)).toEqual([false, false, false]);
  });
});

describe('output fields', () => {
  const atMost = 'Width and height can be at most 10000 pixels.';
  it.each([
    { field: 'Width', text: '99.5', enabled: false },
    { field: 'Width', text: '0', enabled: false },
    { field: 'Width', text: '-600', enabled: false },
    { field: 'Width', text: '100', enabled: true, saved: 100 },
    { field: 'Width', text: '150.5', enabled: true, saved: 151, hint: 'Saved in whole pixels: 151 × 800.' },
    { field: 'Width', text: '100.4', enabled: true, saved: 100, hint: 'Saved in whole pixels: 100 × 800.' },
    { field: 'Width', text: '', enabled: false },
    { field: 'Width', text: '10000', enabled: true, saved: 10000 },
    { field: 'Width', text: '10000.2', enabled: false, hint: atMost },
    { field: 'Width', text: '1e9', enabled: false, hint: atMost },
    { field: 'Height', text: '99', enabled: false },
    { field: 'Height', text: '', enabled: false },
    { field: 'Height', text: '799.5', enabled: true, saved: 800, hint: 'Saved in whole pixels: 600 × 800.' },
    { field: 'Height', text: '12000', enabled: false, hint: atMost }
  ])('$field "$text" -> save enabled $enabled', async ({ field, text, enabled, saved, hint }) => {
    const onclose = show();
    await fireEvent.input(screen.getByLabelText(field), { target: { value: text } });
    expect(saveButton().disabled).toBe(!enabled);
    const output = screen.getByRole('heading', { name: 'Output' }).closest('section');
    expect(output.querySelector('.hint')?.textContent ?? null).toBe(hint ?? null);
    if (!enabled) return;
    await fireEvent.click(saveButton());
    const key = field === 'Width' ? 'outputWidth' : 'outputHeight';
    expect(vi.mocked(saveSettings).mock.calls[0][0][key]).toBe(saved);
    await waitFor(() => expect(onclose).toHaveBeenCalledWith(true));
    expect(get(settingsStore)[key]).toBe(saved);
  });

  it('writes null for an emptied field, which a later entry replaces', async () => {
    show();
    const width = screen.getByLabelText('Width');
    await fireEvent.input(width, { target: { value: '' } });
    expect(saveButton().disabled).toBe(true);
    await fireEvent.input(width, { target: { value: '640' } });
    expect(saveButton().disabled).toBe(false);
  });

  it('shows the slider value in its label at once', async () => {
    show();
    const slider = screen.getByLabelText(/JPEG quality/);
    expect(slider.closest('label').textContent.replace(/\s+/g, ' ').trim()).toBe('JPEG quality 92');
    await fireEvent.input(slider, { target: { value: '75' } });
    expect(slider.closest('label').textContent.replace(/\s+/g, ' ').trim()).toBe('JPEG quality 75');
  });
});

describe('closing', () => {
  it('Cancel drops the edits and leaves the live record alone', async () => {
    const onclose = show();
    await fireEvent.input(screen.getByLabelText('Width'), { target: { value: '300' } });
    await fireEvent.click(screen.getByLabelText(/Keep whole name/));
    vi.mocked(pickFolder).mockResolvedValue('/elsewhere');
    await fireEvent.click(screen.getByRole('button', { name: 'Browse…' }));
    await screen.findByText('/elsewhere');
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onclose).toHaveBeenCalledWith(false);
    expect(get(settingsStore)).toEqual(configured);
    expect(saveSettings).not.toHaveBeenCalled();

    // A page opened again shows the live values.
    cleanup();
    show({ live: get(settingsStore) });
    expect(screen.getByText('/home/ada/cropped')).toBeTruthy();
    expect(screen.getByLabelText('Width').value).toBe('600');
  });

  it('Save writes a copy, then makes it live and closes, also when nothing changed', async () => {
    let finishSave;
    vi.mocked(saveSettings).mockImplementation(() => new Promise((resolve) => (finishSave = resolve)));
    const onclose = show({ live: { ...configured, extra: 'kept' } });
    const before = get(settingsStore);
    await fireEvent.click(saveButton());

    expect(saveSettings).toHaveBeenCalledTimes(1);
    expect(vi.mocked(saveSettings).mock.calls[0][0]).toEqual(before);
    // the live record and closing wait for the file to be written
    expect(get(settingsStore)).toBe(before);
    expect(onclose).not.toHaveBeenCalled();
    finishSave();
    await waitFor(() => expect(onclose).toHaveBeenCalledWith(true));
    const live = get(settingsStore);
    expect(live).not.toBe(before);
    expect(live).toEqual(before);
  });

  it('saves the edited rule, folder and quality', async () => {
    show();
    await fireEvent.click(screen.getByLabelText(/Keep first word/));
    await fireEvent.input(screen.getByLabelText(/JPEG quality/), { target: { value: '60' } });
    vi.mocked(pickFolder).mockResolvedValue('/srv/ids');
    await fireEvent.click(screen.getByRole('button', { name: 'Browse…' }));
    await screen.findByText('/srv/ids');
    await fireEvent.click(saveButton());
    expect(vi.mocked(saveSettings).mock.calls[0][0]).toEqual({
      destinationDir: '/srv/ids',
      renameRule: 'first-word',
      outputWidth: 600,
      outputHeight: 800,
      jpegQuality: 60
    });
  });

  it('stays open after a failed save with its reason, until the next action; the live record stays as it was', async () => {
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {});
    const failure =
      'failed to save store at path: /home/ada/.local/share/settings.json with error: No space left on device (os error 28)';
    vi.mocked(saveSettings).mockRejectedValue(failure);
    const onclose = show();
    await fireEvent.input(screen.getByLabelText('Width'), { target: { value: '700' } });
    await fireEvent.click(saveButton());
    // The reason first, then the path; the whole text on hover.
    const reason = await screen.findByText('Settings not saved: No space left on device (os error 28)');
    const line = reason.closest('.error');
    expect(line.textContent).toBe(
      'Settings not saved: No space left on device (os error 28) /home/ada/.local/share/settings.json'
    );
    expect(line.title).toBe(`Settings not saved: ${failure}`);
    expect(onclose).not.toHaveBeenCalled();
    expect(get(settingsStore)).toBe(configured);
    expect(screen.getByLabelText('Width').value).toBe('700');
    // the next action puts the line away
    await fireEvent.input(screen.getByLabelText('Height'), { target: { value: '900' } });
    expect(document.querySelector('.error')).toBe(null);
    await fireEvent.click(saveButton());
    await screen.findByText(/^Settings not saved/);
    await fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(document.querySelector('.error')).toBe(null);
    expect(onclose).toHaveBeenCalledWith(false);
    expect(get(settingsStore)).toBe(configured);
    consoleError.mockRestore();
  });

  it('takes one save and one folder picker at a time', async () => {
    let finishSave;
    vi.mocked(saveSettings).mockImplementation(() => new Promise((resolve) => (finishSave = resolve)));
    let answerPicker;
    vi.mocked(pickFolder).mockImplementation(() => new Promise((resolve) => (answerPicker = resolve)));
    const onclose = show();
    const browse = screen.getByRole('button', { name: 'Browse…' });
    await fireEvent.click(browse);
    await fireEvent.click(browse);
    expect(pickFolder).toHaveBeenCalledTimes(1);
    answerPicker('/srv/ids');
    await screen.findByText('/srv/ids');
    await fireEvent.click(browse);
    expect(pickFolder).toHaveBeenCalledTimes(2);
    answerPicker(null);
    await fireEvent.click(saveButton());
    await fireEvent.click(saveButton());
    expect(saveSettings).toHaveBeenCalledTimes(1);
    finishSave();
    await waitFor(() => expect(onclose).toHaveBeenCalledTimes(1));
  });

  it('keeps its working copy when the live record changes meanwhile', async () => {
    show();
    settingsStore.set({ ...configured, outputWidth: 1234, destinationDir: '/other' });
    await Promise.resolve();
    expect(screen.getByLabelText('Width').value).toBe('600');
    expect(screen.getByText('/home/ada/cropped')).toBeTruthy();
  });
});
