import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DroppedLoad, PhotoCache } from './photoCache.js';
import { settle, useFakeTimers } from './test-support/fakeShell.js';

/** A cache whose loads finish when the test says so; records what ran and what was released. */
function makeCache(parallel = 2) {
  const loads = new Map();
  const started = [];
  const released = [];
  const cache = new PhotoCache(
    (p) => {
      started.push(p);
      return new Promise((resolve, reject) => loads.set(p, { resolve: () => resolve(`photo ${p}`), reject }));
    },
    (value) => released.push(value),
    { parallel }
  );
  return { cache, loads, started, released };
}

beforeEach(useFakeTimers);
afterEach(() => vi.useRealTimers());

describe('PhotoCache', () => {
  it('runs at most `parallel` loads, the lowest index first', async () => {
    const { cache, loads, started } = makeCache(2);
    for (const p of [3, 1, 2, 0]) cache.get(p);
    expect(started).toEqual([3, 1]);
    loads.get(3).resolve();
    await settle();
    expect(started).toEqual([3, 1, 0]);
    expect(cache.running).toBe(2);
  });

  it('answers the same load for the same photo and keeps a failure until dropped', async () => {
    const { cache, loads, started } = makeCache();
    const first = cache.get(0);
    expect(cache.get(0)).toBe(first);
    loads.get(0).reject(new Error('bad bytes'));
    await expect(first).rejects.toThrow('bad bytes');
    await expect(cache.get(0)).rejects.toThrow('bad bytes');
    cache.keepOnly(1, 1);
    cache.get(0);
    await settle();
    expect(started).toEqual([0, 0]);
  });

  it('never starts a load dropped while queued, and releases one dropped while running when it ends', async () => {
    const { cache, loads, started, released } = makeCache(1);
    const running = cache.get(0);
    const queued = cache.get(1);
    cache.keepOnly(5, 6);
    await expect(queued).rejects.toBeInstanceOf(DroppedLoad);
    expect(released).toEqual([]);
    loads.get(0).resolve();
    await running;
    await settle();
    expect(released).toEqual(['photo 0']);
    expect(started).toEqual([0]);
  });

  it('releases a loaded photo as soon as it is dropped, and everything on clear', async () => {
    const { cache, loads, released } = makeCache();
    cache.get(0);
    cache.get(1);
    loads.get(0).resolve();
    loads.get(1).resolve();
    await settle();
    cache.keepOnly(1, 2);
    expect(released).toEqual(['photo 0']);
    cache.clear();
    expect(released).toEqual(['photo 0', 'photo 1']);
  });

  it('holds no more than the kept photos and the running loads, however many are asked for in turn', async () => {
    const { cache, loads, released } = makeCache(2);
    // Someone moving on through 200 photos faster than they load, keeping each one and the next.
    for (let p = 0; p < 200; p++) {
      cache.keepOnly(p, p + 1);
      cache.get(p).catch(() => {});
      for (const [q, load] of loads) {
        if (q % 7 === 0) load.resolve();
      }
      await settle();
      expect(cache.running).toBeLessThanOrEqual(2);
    }
    while (cache.running > 0) {
      for (const load of loads.values()) load.resolve();
      await settle();
    }
    // Each load that ran was released, but the one kept.
    expect(loads.size).toBeLessThan(200);
    expect(released.length).toBe(loads.size - 1);
  });
});
