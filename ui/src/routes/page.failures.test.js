// The photo page with the real settings page: failures of the settings store.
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

const { settingsStore, defaultSettings } = await import('$lib/settings.js');
const Page = (await import('./+page.svelte')).default;

/** @param {{ store?: object, fail?: Record<string, string> }} [setup] */
async function openPage({ store = { settings: { destinationDir: '/out' } }, fail = {} } = {}) {
  const shell = installFakeShell({
    dirs: ['/in', '/out'],
    files: { '/in/A 1.jpg': 'IMG 400x300', '/in/B 2.jpg': 'IMG 400x300' },
    store
  });
  for (const [command, reason] of Object.entries(fail)) shell.fail(command, reason);
  shell.answerFolderPicker('/in');
  render(Page);
  await settle();
  return shell;
}

const button = (name) => screen.getByRole('button', { name });
const text = (bytes) => new TextDecoder().decode(bytes);

let canvas;
beforeEach(() => {
  useFakeTimers();
  installFakeDecoder();
  canvas = installFakeCanvas();
  settingsStore.set(defaultSettings);
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(async () => {
  // A read or decode still under way would reach the next test's shell.
  await settle();
  vi.useRealTimers();
});

describe('settings that cannot be read or saved', () => {
  it('a failed read leads to the first run, whose failed save says why', async () => {
    // (A failed load would be kept for the whole run; the store handle is shared by these tests.)
    await openPage({ fail: { 'plugin:store|get': 'store unavailable', 'plugin:store|set': 'store unavailable' } });
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Cancel' })).toBe(null);
    await fireEvent.click(button('Browse…'));
    await settle();
    await fireEvent.click(button('Save settings'));
    await settle();
    expect(document.querySelector('.page .error').textContent).toBe('Settings not saved: store unavailable');
  });

  it("a failed save, then Cancel, keeps the old output size: the next save has the crop's shape", async () => {
    const shell = await openPage();
    await fireEvent.click(button('Settings'));
    await fireEvent.input(screen.getByLabelText('Width'), { target: { value: '800' } });
    shell.fail('plugin:store|save', 'failed to write the settings file: No space left on device');
    await fireEvent.click(button('Save settings'));
    await settle();
    expect(
      screen.getByText('Settings not saved: failed to write the settings file: No space left on device')
    ).toBeTruthy();
    await fireEvent.click(button('Cancel'));
    await settle();
    await fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(text(shell.files.get('/out/1.jpg'))).toBe('image/jpeg 600x800 q=0.92');
    const [, , , width, height] = canvas.draws.find((draw) => draw.length === 9);
    expect(width / height).toBeCloseTo(600 / 800, 9);
  });

  it('a save that works gives the next output the new size and a crop of its shape', async () => {
    const shell = await openPage();
    await fireEvent.click(button('Settings'));
    await fireEvent.input(screen.getByLabelText('Width'), { target: { value: '800' } });
    await fireEvent.click(button('Save settings'));
    await settle();
    expect(screen.queryByRole('heading', { name: 'Settings' })).toBe(null);
    await fireEvent.keyDown(window, { key: 'Enter' });
    await settle();
    expect(text(shell.files.get('/out/1.jpg'))).toBe('image/jpeg 800x800 q=0.92');
    const [, , , width, height] = canvas.draws.find((draw) => draw.length === 9);
    expect(width / height).toBeCloseTo(1, 9);
  });
});
