import { afterEach, describe, expect, it, vi } from 'vitest';
import { detectionCopySize, makeDetectionCopy } from './detectionCopy.js';
import { installFakeCanvas } from './test-support/fakeShell.js';

afterEach(() => vi.unstubAllGlobals());

describe('detectionCopySize', () => {
  it.each([
    ['a 12-megapixel portrait', 3000, 4000, { width: 480, height: 640 }],
    ['a landscape', 4000, 3000, { width: 640, height: 480 }],
    ['exactly the long side', 640, 320, { width: 640, height: 320 }],
    ['a small photo is not enlarged', 512, 600, { width: 512, height: 600 }],
    ['a thin strip keeps a pixel', 10000, 5, { width: 640, height: 1 }]
  ])('%s', (_, width, height, expected) => {
    expect(detectionCopySize(width, height)).toEqual(expected);
  });
});

describe('makeDetectionCopy', () => {
  it('draws the whole image into the copy', () => {
    const canvas = installFakeCanvas();
    const image = { width: 3000, height: 4000 };
    const copy = makeDetectionCopy(image);
    expect(canvas.draws).toEqual([[image, 0, 0, 480, 640]]);
    expect(copy).toBe(canvas.bitmaps[0]);
    expect(copy).toMatchObject({ width: 480, height: 640, closed: false });
  });

  it.each([
    ['without a 2D canvas', { context: false }, { width: 3000, height: 4000 }],
    ['for an image no larger than the copy', {}, { width: 480, height: 640 }]
  ])('answers null %s', (_, canvasOptions, image) => {
    const canvas = installFakeCanvas(canvasOptions);
    expect(makeDetectionCopy(image)).toBeNull();
    expect([canvas.draws, canvas.bitmaps]).toEqual([[], []]);
  });
});
