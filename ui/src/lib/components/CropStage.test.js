// Wiring of the stage's input and drawing; the geometry itself is covered in
// cropStage.test.js. jsdom has no canvas, layout or pointer capture, so those
// are stood in for by small fakes.
import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest';
import { render, cleanup } from '@testing-library/svelte';
import { flushSync, tick } from 'svelte';
import CropStage from './CropStage.svelte';

let observers;
let contexts;

class FakeResizeObserver {
  constructor(callback) {
    this.callback = callback;
    observers.push(this);
  }
  observe(element) {
    this.element = element;
  }
  disconnect() {}
}

function resizeStage(width, height) {
  for (const observer of observers) {
    observer.callback([{ target: observer.element, contentRect: { width, height } }]);
  }
  flushSync();
}

function fakeContext() {
  const calls = [];
  return new Proxy(
    { calls },
    {
      get(target, prop) {
        if (prop in target) return target[prop];
        return (...args) => calls.push([prop, ...args]);
      },
      set(target, prop, value) {
        target[prop] = value;
        return true;
      }
    }
  );
}

beforeEach(() => {
  observers = [];
  contexts = new Map();
  vi.stubGlobal('ResizeObserver', FakeResizeObserver);
  vi.stubGlobal('devicePixelRatio', 1);
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(function () {
    if (!contexts.has(this)) contexts.set(this, fakeContext());
    return contexts.get(this);
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getBoundingClientRect').mockReturnValue({
    left: 0,
    top: 0,
    right: 800,
    bottom: 600,
    width: 800,
    height: 600
  });
  HTMLCanvasElement.prototype.setPointerCapture = vi.fn();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  delete HTMLCanvasElement.prototype.setPointerCapture;
});

// An 1600 x 1200 image on an 800 x 600 stage: scale 0.5, no margins.
const image = { width: 1600, height: 1200, pixels: { width: 400, height: 300 } };
const startCrop = { x: 500, y: 300, width: 450, height: 600 };

function mountStage() {
  const { container } = render(CropStage, { image, aspect: 0.75, crop: { ...startCrop } });
  const stage = container.querySelector('.stage');
  const canvas = container.querySelector('canvas');
  const photoCanvas = container.querySelector('canvas.photo');
  resizeStage(800, 600);
  const crop = () => stage.dataset.crop.split(',').map(Number);
  const callsOf = (target, name) => (contexts.get(target)?.calls ?? []).filter((c) => c[0] === name);
  // the overlay's drawings: each dims what it redraws
  const draws = () => callsOf(canvas, 'fill').length;
  // screen position of a source point
  const at = (sx, sy) => ({ clientX: sx * 0.5, clientY: sy * 0.5, pointerId: 7, bubbles: true });
  const pointer = (type, sx, sy) => canvas.dispatchEvent(new PointerEvent(type, at(sx, sy)));
  return { stage, canvas, photoCanvas, crop, callsOf, draws, pointer };
}

describe('CropStage', () => {
  it('moves the crop with a drag from inside and captures the pointer', async () => {
    const { canvas, crop, pointer } = mountStage();
    pointer('pointerdown', 700, 600);
    expect(canvas.setPointerCapture).toHaveBeenCalledWith(7);
    pointer('pointermove', 800, 500);
    flushSync();
    expect(crop()).toEqual([600, 200, 450, 600]);
    // far beyond the bottom-right: stops at the edge, size kept
    pointer('pointermove', 5000, 5000);
    flushSync();
    expect(crop()).toEqual([1150, 600, 450, 600]);
    pointer('pointerup', 5000, 5000);
    pointer('pointermove', 100, 100);
    flushSync();
    expect(crop()).toEqual([1150, 600, 450, 600]);
  });

  it('resizes from the opposite corner and flips across it', () => {
    const { crop, pointer } = mountStage();
    // bottom-right corner (950, 900), anchor top-left (500, 300)
    pointer('pointerdown', 952, 902);
    pointer('pointermove', 350, 100);
    flushSync();
    const [x, y, w, h] = crop();
    expect(h).toBeCloseTo(200, 9);
    expect(w).toBeCloseTo(150, 9);
    expect(x + w).toBeCloseTo(500, 9);
    expect(y + h).toBeCloseTo(300, 9);
  });

  it('starts nothing from outside the crop and leaves a running drag alone', () => {
    const { canvas, crop, pointer } = mountStage();
    pointer('pointerdown', 100, 100);
    expect(canvas.setPointerCapture).not.toHaveBeenCalled();
    pointer('pointermove', 300, 300);
    flushSync();
    expect(crop()).toEqual([500, 300, 450, 600]);

    pointer('pointerdown', 700, 600);
    pointer('pointerdown', 100, 100);
    pointer('pointermove', 710, 610);
    flushSync();
    expect(crop()).toEqual([510, 310, 450, 600]);
  });

  it('shows the cursor of what a press would do, and keeps it during a drag', () => {
    const { canvas, pointer } = mountStage();
    for (const [sx, sy, cursor] of [
      [500, 300, 'nwse-resize'],
      [950, 310, 'nwse-resize'],
      [700, 600, 'move'],
      [100, 100, 'default']
    ]) {
      pointer('pointermove', sx, sy);
      expect(canvas.style.cursor).toBe(cursor);
    }
    pointer('pointermove', 700, 600);
    pointer('pointerdown', 700, 600);
    pointer('pointermove', 1500, 1100);
    expect(canvas.style.cursor).toBe('move');
    pointer('pointercancel', 1500, 1100);
    expect(canvas.style.cursor).toBe('move');
  });

  it('zooms one step per wheel event and cancels the scroll', () => {
    const { canvas, crop } = mountStage();
    const wheel = new WheelEvent('wheel', { deltaY: -250, cancelable: true, bubbles: true });
    canvas.dispatchEvent(wheel);
    flushSync();
    expect(wheel.defaultPrevented).toBe(true);
    const [x, y, w, h] = crop();
    expect(h).toBeCloseTo(600 / 1.05, 9);
    expect(x + w / 2).toBeCloseTo(725, 9);
    expect(y + h / 2).toBeCloseTo(600, 9);
  });

  it('draws after the state changed, not inside the handler', async () => {
    const { canvas, draws, pointer } = mountStage();
    await tick();
    const before = draws();
    expect(before).toBeGreaterThan(0);
    pointer('pointerdown', 700, 600);
    pointer('pointermove', 720, 600);
    expect(draws()).toBe(before);
    flushSync();
    expect(draws()).toBeGreaterThan(before);
    expect(canvas.width).toBe(800);
    expect(canvas.height).toBe(600);
  });

  it('redraws only the overlay around the crop during a drag, and the photo again after a resize', () => {
    const { canvas, photoCanvas, callsOf, pointer } = mountStage();
    const wholeStage = ['clearRect', 0, 0, 800, 600];
    expect(callsOf(photoCanvas, 'drawImage')).toEqual([['drawImage', image.pixels, 0, 0, 800, 600]]);
    expect(callsOf(canvas, 'drawImage')).toEqual([]);
    expect(callsOf(canvas, 'clearRect')).toEqual([wholeStage]);

    pointer('pointerdown', 700, 600);
    pointer('pointermove', 720, 600);
    flushSync();
    pointer('pointermove', 730, 590);
    flushSync();
    expect(callsOf(photoCanvas, 'drawImage')).toHaveLength(1);
    const clears = callsOf(canvas, 'clearRect').slice(1);
    expect(clears.length).toBeGreaterThan(0);
    // a move of a few pixels clears thin bands along the crop's edges only
    const cleared = clears.reduce((sum, [, , , w, h]) => sum + w * h, 0);
    expect(cleared).toBeLessThan(0.25 * 800 * 600);

    resizeStage(700, 600);
    expect(callsOf(photoCanvas, 'drawImage')).toHaveLength(2);
    expect(callsOf(canvas, 'clearRect').at(-1)).toEqual(['clearRect', 0, 0, 700, 600]);
  });

  it('sizes the backing store in device pixels, only when that size changes', () => {
    vi.stubGlobal('devicePixelRatio', 2);
    const { canvas, photoCanvas } = mountStage();
    for (const target of [canvas, photoCanvas]) expect([target.width, target.height]).toEqual([1600, 1200]);
    const widthSetters = [canvas, photoCanvas].map((target) => vi.spyOn(target, 'width', 'set'));
    resizeStage(800.2, 600);
    for (const setter of widthSetters) expect(setter).not.toHaveBeenCalled();
    resizeStage(400.25, 300.75);
    for (const target of [canvas, photoCanvas]) expect([target.width, target.height]).toEqual([801, 602]);
  });

  it('ignores input and draws nothing while the stage has no size', () => {
    const { container } = render(CropStage, { image, aspect: 0.75, crop: { ...startCrop } });
    const canvas = container.querySelector('canvas');
    const stage = container.querySelector('.stage');
    canvas.dispatchEvent(new PointerEvent('pointerdown', { clientX: 0, clientY: 0, bubbles: true }));
    const wheel = new WheelEvent('wheel', { deltaY: 1, cancelable: true, bubbles: true });
    canvas.dispatchEvent(wheel);
    flushSync();
    expect(wheel.defaultPrevented).toBe(true);
    expect(stage.dataset.crop).toBe('500,300,450,600');
    expect(canvas.setPointerCapture).not.toHaveBeenCalled();
    for (const target of container.querySelectorAll('canvas')) {
      const calls = contexts.get(target)?.calls ?? [];
      expect(calls.filter((c) => ['drawImage', 'fill', 'fillRect'].includes(c[0]))).toHaveLength(0);
    }
  });
});
