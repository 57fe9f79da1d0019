import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { get } from 'svelte/store';
import { installFakeShell, settle, useFakeTimers } from './test-support/fakeShell.js';

/** @type {typeof import('./settings.js')} */
let settings;
beforeEach(async () => {
  vi.resetModules(); // a fresh pending store handle per test
  settings = await import('./settings.js');
});
afterEach(() => vi.useRealTimers());

const defaults = {
  destinationDir: null,
  renameRule: 'last-word',
  outputWidth: 600,
  outputHeight: 800,
  jpegQuality: 92
};

describe('loadSettings', () => {
  it.each([
    ['no stored record', undefined, defaults],
    [
      'a missing field',
      { destinationDir: '/out', outputWidth: 300 },
      { ...defaults, destinationDir: '/out', outputWidth: 300 }
    ],
    ['an extra field', { extra: [1], renameRule: 'first-word' }, { ...defaults, renameRule: 'first-word', extra: [1] }],
    ['a null field', { destinationDir: null, renameRule: null }, { ...defaults, renameRule: null }],
    ['a field of another type', { jpegQuality: '92' }, { ...defaults, jpegQuality: '92' }],
    [
      'a "__proto__" field',
      JSON.parse('{"__proto__": {"polluted": true}}'),
      { ...defaults, ['__proto__']: { polluted: true } }
    ],
    ...[null, 3, true, false, 'text', [1, 2]].map((value) => [
      `the non-object ${JSON.stringify(value)}`,
      value,
      defaults
    ])
  ])('merges %s over the defaults', async (_, stored, expected) => {
    installFakeShell({ store: stored === undefined ? {} : { settings: stored } });
    const record = await settings.loadSettings();
    expect(Object.entries(record)).toEqual(Object.entries(expected));
    expect(Object.getPrototypeOf(record)).toBe(Object.prototype);
  });

  it.each([
    // stored, read as
    [null, 'default'],
    [0, 'default'],
    [-600, 'default'],
    [0.4, 'default'],
    [Number.NaN, 'default'],
    ['700', 'default'],
    [true, 'default'],
    [1e9, 'default'],
    [10001, 'default'],
    [10000, 10000],
    [1, 'default'],
    [99.4, 'default'],
    [99.5, 100],
    [150.5, 151],
    [299.4, 299],
    [700, 700]
  ])('reads a stored output size of %j as %s', async (stored, expected) => {
    for (const [field, fallback] of [
      ['outputWidth', 600],
      ['outputHeight', 800]
    ]) {
      installFakeShell({ store: { settings: { [field]: stored } } });
      vi.resetModules();
      settings = await import('./settings.js');
      const record = await settings.loadSettings();
      expect(record[field], field).toBe(expected === 'default' ? fallback : expected);
    }
  });

  it('opens the store once, with autoSave off', async () => {
    const shell = installFakeShell();
    await settings.loadSettings();
    await settings.saveSettings(defaults);
    await settings.loadSettings();
    expect(shell.callsOf('plugin:store|load').map((c) => c.args)).toEqual([
      { path: 'settings.json', options: { autoSave: false, reportUnreadable: true } }
    ]);
    expect(shell.callsOf('plugin:store|get').map((c) => c.args)).toEqual([
      { rid: 7, key: 'settings' },
      { rid: 7, key: 'settings' }
    ]);
  });

  it('keeps a failed store handle: later calls fail the same way, without a second load', async () => {
    const shell = installFakeShell();
    shell.fail('plugin:store|load', 'no app data folder');
    await expect(settings.loadSettings()).rejects.toBe('no app data folder');
    shell.fail('plugin:store|load', null);
    await expect(settings.saveSettings(defaults)).rejects.toBe('no app data folder');
    await expect(settings.loadSettings()).rejects.toBe('no app data folder');
    expect(shell.callsOf('plugin:store|load')).toHaveLength(1);
  });
});

describe('an unreadable settings file', () => {
  const unreadable = {
    reason: 'the file is not valid JSON',
    keptAs: '/data/settings.json.unreadable-20261216T235500Z'
  };

  it('is known once the store is open, until a save has moved it aside', async () => {
    const shell = installFakeShell({ unreadableStore: unreadable });
    expect(get(settings.unreadableSettingsFile)).toBe(null);
    expect(await settings.loadSettings()).toEqual(defaults);
    expect(get(settings.unreadableSettingsFile)).toEqual(unreadable);
    shell.fail('plugin:store|save', 'disk full');
    await expect(settings.saveSettings(defaults)).rejects.toBe('disk full');
    expect(get(settings.unreadableSettingsFile), 'not moved by a failed save').toEqual(unreadable);
    shell.fail('plugin:store|save', null);
    await settings.saveSettings(defaults);
    expect(get(settings.unreadableSettingsFile)).toBe(null);
  });
});

describe('saveSettings', () => {
  it('sets the record, then saves once the set has answered', async () => {
    const shell = installFakeShell();
    const record = { ...defaults, destinationDir: '/out' };
    await settings.openSettingsStore();
    const setGate = shell.hold('plugin:store|set');
    useFakeTimers();
    const saving = settings.saveSettings(record);
    await settle();
    expect(shell.callsOf('plugin:store|save')).toHaveLength(0);
    setGate.release();
    await saving;
    expect(shell.calls.slice(-2).map((c) => [c.command, c.args])).toEqual([
      ['plugin:store|set', { rid: 7, key: 'settings', value: record }],
      ['plugin:store|save', { rid: 7 }]
    ]);
    expect(shell.savedStore).toEqual({ settings: record });
  });

  it('rejects with the service text when the save fails', async () => {
    const shell = installFakeShell();
    shell.fail('plugin:store|save', 'disk full');
    await expect(settings.saveSettings(defaults)).rejects.toBe('disk full');
  });
});

it('the live record notifies every set, also of an equal record', () => {
  const seen = [];
  const stop = settings.settingsStore.subscribe((value) => seen.push(value));
  const same = { ...defaults };
  settings.settingsStore.set(same);
  settings.settingsStore.set(same);
  stop();
  expect(seen).toEqual([settings.defaultSettings, same, same]);
});
