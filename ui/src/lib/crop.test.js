import { describe, expect, it } from 'vitest';
import { centredCrop, clampToImage, faceCrop, maxCropHeight } from './crop.js';

const portrait = 600 / 800;

function expectRect(actual, [x, y, width, height]) {
  expect(actual.x).toBeCloseTo(x, 6);
  expect(actual.y).toBeCloseTo(y, 6);
  expect(actual.width).toBeCloseTo(width, 6);
  expect(actual.height).toBeCloseTo(height, 6);
}

describe('faceCrop', () => {
  it.each([
    ['a face in the middle', [1200, 1000, 600, 700], [870, 644.4, 1260, 1680]],
    ['a face near the top (clamped down from -153.2)', [1300, 50, 500, 400], [1190, 0, 720, 960]],
    ['a face taller than the image allows (capped)', [100, 100, 400, 2000], [0, 0, 3000, 4000]],
    ['a small face gives a small crop', [1490, 1990, 20, 20], [1482, 1979.84, 36, 48]],
    ['a face at the right edge is moved back', [2900, 2000, 200, 200], [2640, 1898.4, 360, 480]],
    ['a face at the bottom edge is moved up', [1400, 3950, 200, 200], [1320, 3520, 360, 480]],
    ['a face reaching past the left edge', [-50, 2000, 100, 100], [0, 1949.2, 180, 240]]
  ])('%s', (_, [x, y, width, height], expected) => {
    const crop = faceCrop({ x, y, width, height }, portrait, 3000, 4000);
    expectRect(crop, expected);
    expect(crop.width / crop.height).toBeCloseTo(portrait, 12);
  });

  it('places the face centre at 0.42 of the crop height when nothing clamps', () => {
    const crop = faceCrop({ x: 1200, y: 1000, width: 600, height: 700 }, portrait, 3000, 4000);
    expect(crop.y + crop.height * 0.42).toBeCloseTo(1000 + 350, 9);
    expect(crop.x + crop.width / 2).toBeCloseTo(1500, 9);
  });

  it('does not change the face record', () => {
    const face = Object.freeze({ x: 1300, y: 50, width: 500, height: 400 });
    faceCrop(face, portrait, 3000, 4000);
    expect(face).toEqual({ x: 1300, y: 50, width: 500, height: 400 });
  });
});

describe('centredCrop', () => {
  it.each([
    ['landscape image, portrait aspect: full height, centred across', portrait, 4000, 3000, [875, 0, 2250, 3000]],
    ['portrait image of the same aspect: the whole image', portrait, 3000, 4000, [0, 0, 3000, 4000]],
    ['portrait image, square aspect: full width, centred down', 1, 3000, 4000, [0, 500, 3000, 3000]],
    ['aspect exactly width / height: the whole image', 1234 / 567, 1234, 567, [0, 0, 1234, 567]],
    ['odd sizes keep fractions', 1, 1001, 500, [250.5, 0, 500, 500]]
  ])('%s', (_, aspect, w, h, expected) => {
    expectRect(centredCrop(aspect, w, h), expected);
  });
});

describe('maxCropHeight', () => {
  it.each([
    [portrait, 4000, 3000, 3000],
    [portrait, 3000, 4000, 4000],
    [1, 3000, 4000, 3000],
    [2, 3000, 4000, 1500]
  ])('aspect %d in %d x %d -> %d', (aspect, w, h, expected) => {
    expect(maxCropHeight(aspect, w, h)).toBeCloseTo(expected, 9);
  });
});

describe('clampToImage', () => {
  it.each([
    ['inside: unchanged', { x: 10, y: 20, width: 100, height: 200 }, [10, 20]],
    ['past the left edge', { x: -5.5, y: 20, width: 100, height: 200 }, [0, 20]],
    ['past the top edge', { x: 10, y: -0.25, width: 100, height: 200 }, [10, 0]],
    ['past the right edge', { x: 950, y: 20, width: 100, height: 200 }, [900, 20]],
    ['past the bottom edge', { x: 10, y: 1900, width: 100, height: 200 }, [10, 1800]],
    ['past a corner', { x: -10, y: 1950, width: 100, height: 200 }, [0, 1800]],
    ['on the edges exactly', { x: 900, y: 1800, width: 100, height: 200 }, [900, 1800]],
    // Lower bound first, upper last: a too-wide rectangle ends on the right edge.
    ['wider than the image', { x: 0, y: 0, width: 1200, height: 200 }, [-200, 0]],
    ['taller than the image', { x: 0, y: 5, width: 100, height: 2100 }, [0, -100]]
  ])('%s', (_, rect, [x, y]) => {
    const before = { ...rect };
    const clamped = clampToImage(rect, 1000, 2000);
    expect(clamped).toEqual({ ...rect, x, y });
    expect(clamped).not.toBe(rect);
    expect(rect).toEqual(before);
  });

  it('copies the other fields of the record', () => {
    const rect = { x: -1, y: -1, width: 10, height: 10, id: 'photo-3', meta: { a: 1 } };
    expect(clampToImage(rect, 100, 100)).toEqual({ x: 0, y: 0, width: 10, height: 10, id: 'photo-3', meta: { a: 1 } });
  });
});
