import { describe, it, expect } from 'vitest';
import {
  viewTransform,
  toSourcePoint,
  hitCorner,
  insideCrop,
  startDrag,
  dragTo,
  cursorAt,
  resizeFromAnchor,
  wheelZoom,
  moveCrop,
  backingSize,
  screenRect,
  changedBands,
  overlayBands,
  drawPhoto,
  drawOverlay,
  minCropHeight
} from './cropStage.js';
import { maxCropHeight } from './crop.js';

const aspect = 0.75;
// 3000 x 4000 portrait image; the tallest crop at 0.75 is the whole image.
const W = 3000;
const H = 4000;

describe('viewTransform', () => {
  it.each([
    // stage, image -> scale, offsets
    { stage: [800, 600], image: [4000, 3000], want: { scale: 0.2, offsetX: 0, offsetY: 0 } },
    // image of another aspect than the stage: margins left and right
    { stage: [800, 600], image: [3000, 4000], want: { scale: 0.15, offsetX: 175, offsetY: 0 } },
    // a small image is enlarged to fit
    { stage: [800, 600], image: [200, 100], want: { scale: 4, offsetX: 0, offsetY: 100 } },
    // a stage not measured yet
    { stage: [0, 0], image: [4000, 3000], want: { scale: 0, offsetX: 0, offsetY: 0 } }
  ])('stage $stage image $image', ({ stage, image, want }) => {
    const view = viewTransform(stage[0], stage[1], image[0], image[1]);
    expect(view.scale).toBeCloseTo(want.scale, 12);
    expect(view.offsetX).toBeCloseTo(want.offsetX, 9);
    expect(view.offsetY).toBeCloseTo(want.offsetY, 9);
  });

  it('gives scale 0 instead of a non-number for an image without size', () => {
    expect(viewTransform(0, 0, 0, 0).scale).toBe(0);
    expect(viewTransform(800, 600, 0, 0).scale).toBe(0);
  });
});

describe('toSourcePoint', () => {
  const view = { scale: 0.5, offsetX: 100, offsetY: 20 };
  it.each([
    { client: [110, 40], box: { left: 10, top: 20 }, want: { x: 0, y: 0 } },
    { client: [360, 170], box: { left: 10, top: 20 }, want: { x: 500, y: 260 } },
    // left of and above the image: negative source coordinates
    { client: [10, 20], box: { left: 10, top: 20 }, want: { x: -200, y: -40 } }
  ])('client $client in box $box', ({ client, box, want }) => {
    expect(toSourcePoint(client[0], client[1], box, view)).toEqual(want);
  });
});

describe('hitCorner', () => {
  const crop = { x: 100, y: 200, width: 300, height: 400 };
  it.each([
    { name: 'top-left', point: { x: 100, y: 200 }, want: { anchorX: 400, anchorY: 600 } },
    { name: 'bottom-left', point: { x: 105, y: 595 }, want: { anchorX: 400, anchorY: 200 } },
    { name: 'top-right', point: { x: 395, y: 205 }, want: { anchorX: 100, anchorY: 600 } },
    { name: 'bottom-right', point: { x: 400, y: 600 }, want: { anchorX: 100, anchorY: 200 } },
    // radius 14 screen px at scale 1: a distance of exactly 14 counts, just over does not
    { name: 'on the radius', point: { x: 100 - 14, y: 200 }, want: { anchorX: 400, anchorY: 600 } },
    { name: 'diagonal beyond the radius', point: { x: 90, y: 190 }, want: null },
    { name: 'middle of an edge', point: { x: 250, y: 200 }, want: null }
  ])('$name', ({ point, want }) => {
    expect(hitCorner(point, crop, 1)).toEqual(want);
  });

  it('divides the radius by the scale', () => {
    // 14 screen px at scale 0.5 are 28 source px
    expect(hitCorner({ x: 100 - 27, y: 200 }, crop, 0.5)).toEqual({ anchorX: 400, anchorY: 600 });
    expect(hitCorner({ x: 100 - 27, y: 200 }, crop, 1)).toBeNull();
  });

  it('takes the first corner in order when several are in reach', () => {
    // a crop 6 x 8 source px on screen at scale 1: every corner lies within 14 px
    const tiny = { x: 50, y: 50, width: 6, height: 8 };
    expect(hitCorner({ x: 53, y: 54 }, tiny, 1)).toEqual({ anchorX: 56, anchorY: 58 });
    // nearer to the bottom corners, out of reach of top-left: bottom-left wins over bottom-right
    expect(hitCorner({ x: 53, y: 58 + 13 }, tiny, 1)).toEqual({ anchorX: 56, anchorY: 50 });
    // out of reach of both left corners: top-right before bottom-right
    expect(hitCorner({ x: 56 + 10, y: 54 }, tiny, 1)).toEqual({ anchorX: 50, anchorY: 58 });
  });
});

describe('insideCrop', () => {
  const crop = { x: 10, y: 20, width: 30, height: 40 };
  it.each([
    { point: { x: 10, y: 20 }, want: true },
    { point: { x: 40, y: 60 }, want: true },
    { point: { x: 25, y: 40 }, want: true },
    { point: { x: 9.999, y: 40 }, want: false },
    { point: { x: 40.001, y: 40 }, want: false },
    { point: { x: 25, y: 60.001 }, want: false },
    { point: { x: 25, y: 19.999 }, want: false }
  ])('$point -> $want', ({ point, want }) => {
    expect(insideCrop(point, crop)).toBe(want);
  });
});

describe('startDrag and cursorAt', () => {
  const crop = { x: 100, y: 100, width: 300, height: 400 };
  it.each([
    {
      name: 'a corner inside the crop resizes rather than moves',
      point: { x: 108, y: 108 },
      drag: { kind: 'resize', anchorX: 400, anchorY: 500 },
      cursor: 'nwse-resize'
    },
    {
      name: 'a corner from outside the crop',
      point: { x: 405, y: 505 },
      drag: { kind: 'resize', anchorX: 100, anchorY: 100 },
      cursor: 'nwse-resize'
    },
    {
      name: 'inside away from the corners moves with the grab offset',
      point: { x: 250, y: 300 },
      drag: { kind: 'move', grabX: 150, grabY: 200 },
      cursor: 'move'
    },
    { name: 'outside starts nothing', point: { x: 50, y: 300 }, drag: null, cursor: 'default' }
  ])('$name', ({ point, drag, cursor }) => {
    expect(startDrag(point, crop, 1)).toEqual(drag);
    expect(cursorAt(point, crop, 1)).toBe(cursor);
  });

  it('follows the pointer from the grab through a move drag', () => {
    const drag = startDrag({ x: 250, y: 300 }, crop, 1);
    expect(dragTo(drag, { x: 260, y: 290 }, crop, aspect, W, H)).toEqual({
      x: 110,
      y: 90,
      width: 300,
      height: 400
    });
  });
});

describe('resizeFromAnchor', () => {
  const near = (rect, want) => {
    for (const key of ['x', 'y', 'width', 'height']) expect(rect[key]).toBeCloseTo(want[key], 9);
  };

  it.each([
    {
      name: 'toward bottom-right from a top-left anchor',
      point: { x: 1300, y: 1500 },
      anchor: [1000, 1000],
      want: { x: 1000, y: 1000, width: 375, height: 500 }
    },
    {
      name: 'horizontal distance turned into a height when it is the larger',
      point: { x: 1600, y: 1100 },
      anchor: [1000, 1000],
      want: { x: 1000, y: 1000, width: 600, height: 800 }
    },
    {
      name: 'bottom-right dragged past the top-left anchor flips up and left',
      point: { x: 800, y: 700 },
      anchor: [1000, 1000],
      want: { x: 775, y: 700, width: 225, height: 300 }
    },
    {
      name: 'minimum height 80 near the anchor',
      point: { x: 1010, y: 1010 },
      anchor: [1000, 1000],
      want: { x: 1000, y: 1000, width: 60, height: 80 }
    },
    {
      name: 'level with the anchor counts as right and below',
      point: { x: 1000, y: 1000 },
      anchor: [1000, 1000],
      want: { x: 1000, y: 1000, width: 60, height: 80 }
    },
    {
      name: 'room below the anchor limits the height under 80',
      point: { x: 1010, y: 3990 },
      anchor: [1000, 3950],
      want: { x: 1000, y: 3950, width: 37.5, height: 50 }
    },
    {
      name: 'room to the right limits via the aspect',
      point: { x: 3000, y: 2000 },
      anchor: [2970, 1000],
      want: { x: 2970, y: 1000, width: 30, height: 40 }
    },
    {
      name: 'anchor on the edge the pointer went toward gives height 0',
      point: { x: 2900, y: 4100 },
      anchor: [2000, 4000],
      want: { x: 2000, y: 4000, width: 0, height: 0 }
    },
    {
      name: 'pointer far outside up-left fills the room at the aspect',
      point: { x: -5000, y: -9000 },
      anchor: [1500, 1000],
      want: { x: 750, y: 0, width: 750, height: 1000 }
    },
    {
      name: 'pointer far outside down-right: the width runs out first',
      point: { x: 99999, y: 99999 },
      anchor: [1500, 1000],
      want: { x: 1500, y: 1000, width: 1500, height: 2000 }
    }
  ])('$name', ({ point, anchor, want }) => {
    const rect = resizeFromAnchor(point, anchor[0], anchor[1], aspect, W, H);
    near(rect, want);
    expect(rect.width).toBeCloseTo(rect.height * aspect, 9);
    expect(rect.x).toBeGreaterThanOrEqual(0);
    expect(rect.y).toBeGreaterThanOrEqual(0);
    expect(rect.x + rect.width).toBeLessThanOrEqual(W + 1e-9);
    expect(rect.y + rect.height).toBeLessThanOrEqual(H + 1e-9);
  });

  it('keeps the anchor fixed through a whole drag that crosses it', () => {
    const crop = { x: 1000, y: 1000, width: 300, height: 400 };
    const drag = startDrag({ x: 1300, y: 1400 }, crop, 1);
    expect(drag).toEqual({ kind: 'resize', anchorX: 1000, anchorY: 1000 });
    let current = crop;
    for (const point of [
      { x: 1200, y: 1200 },
      { x: 900, y: 800 },
      { x: 1400, y: 700 }
    ]) {
      current = dragTo(drag, point, current, aspect, W, H);
      const xs = [current.x, current.x + current.width];
      const ys = [current.y, current.y + current.height];
      expect(xs.some((v) => Math.abs(v - 1000) < 1e-9)).toBe(true);
      expect(ys.some((v) => Math.abs(v - 1000) < 1e-9)).toBe(true);
    }
    // the last point is right of and above the anchor
    expect(current.x).toBe(1000);
    expect(current.y + current.height).toBeCloseTo(1000, 9);
  });
});

describe('wheelZoom', () => {
  const centred = (height) => ({
    x: 1500 - (height * aspect) / 2,
    y: 2000 - height / 2,
    width: height * aspect,
    height
  });

  it.each([
    { name: 'toward the user grows one step', height: 100, deltaY: 3, want: 105 },
    { name: 'a large delta is still one step', height: 100, deltaY: 1200, want: 105 },
    { name: 'a delta of 0 grows', height: 100, deltaY: 0, want: 105 },
    { name: 'away from the user shrinks one step', height: 100, deltaY: -3, want: 100 / 1.05 },
    { name: 'never below 80', height: 80, deltaY: -1, want: 80 },
    { name: 'a shrink below 80 stops at 80', height: 82, deltaY: -1, want: 80 },
    { name: 'never above the tallest crop', height: 3900, deltaY: 1, want: 4000 }
  ])('$name', ({ height, deltaY, want }) => {
    const crop = centred(height);
    const next = wheelZoom(crop, deltaY, aspect, W, H);
    expect(next.height).toBeCloseTo(want, 9);
    expect(next.width).toBeCloseTo(want * aspect, 9);
    // the centre stays where it was (far from the edges here)
    if (want < 3000) {
      expect(next.x + next.width / 2).toBeCloseTo(1500, 9);
      expect(next.y + next.height / 2).toBeCloseTo(2000, 9);
    }
  });

  it('gives an image too small for 80 its tallest crop', () => {
    // 100 x 60 at 0.75: the tallest fitting crop is 60 tall
    expect(maxCropHeight(aspect, 100, 60)).toBe(60);
    const next = wheelZoom({ x: 10, y: 0, width: 45, height: 60 }, -1, aspect, 100, 60);
    expect(next.height).toBe(60);
  });

  it('moves the centre as far as needed at an edge', () => {
    const crop = { x: 0, y: 0, width: 300, height: 400 };
    const next = wheelZoom(crop, 1, aspect, W, H);
    expect(next).toEqual({ x: 0, y: 0, width: 315, height: 420 });
  });

  it('keeps the aspect and stays inside over many steps both ways', () => {
    let crop = { x: 2800, y: 3800, width: 150, height: 200 };
    const steps = [...Array(80).fill(1), ...Array(120).fill(-1)];
    for (const deltaY of steps) {
      crop = wheelZoom(crop, deltaY, aspect, W, H);
      expect(crop.height).toBeGreaterThanOrEqual(minCropHeight);
      expect(crop.height).toBeLessThanOrEqual(4000);
      expect(crop.x).toBeGreaterThanOrEqual(0);
      expect(crop.y).toBeGreaterThanOrEqual(0);
      expect(crop.x + crop.width).toBeLessThanOrEqual(W + 1e-9);
      expect(crop.y + crop.height).toBeLessThanOrEqual(H + 1e-9);
    }
    expect(crop.height).toBe(80);
  });
});

describe('moveCrop', () => {
  const crop = { x: 100, y: 100, width: 300, height: 400 };
  it.each([
    { name: 'inside', point: { x: 1000, y: 1000 }, want: { x: 900, y: 850 } },
    { name: 'beyond the left and top', point: { x: -500, y: -500 }, want: { x: 0, y: 0 } },
    { name: 'beyond the right and bottom', point: { x: 9000, y: 9000 }, want: { x: 2700, y: 3600 } }
  ])('$name', ({ point, want }) => {
    // grabbed 100, 150 inside the crop
    expect(moveCrop(crop, point, 100, 150, W, H)).toEqual({ ...want, width: 300, height: 400 });
  });

  it('returns a new record', () => {
    const next = moveCrop(crop, { x: 300, y: 300 }, 100, 150, W, H);
    expect(next).not.toBe(crop);
    expect(crop).toEqual({ x: 100, y: 100, width: 300, height: 400 });
  });
});

describe('backingSize', () => {
  it.each([
    { stage: [800, 600], ratio: 1, want: { width: 800, height: 600 } },
    { stage: [800.5, 600.4], ratio: 1, want: { width: 801, height: 600 } },
    { stage: [400.25, 300.75], ratio: 2, want: { width: 801, height: 602 } },
    { stage: [333, 222], ratio: 1.5, want: { width: 500, height: 333 } }
  ])('$stage at $ratio', ({ stage, ratio, want }) => {
    expect(backingSize(stage[0], stage[1], ratio)).toEqual(want);
  });
});

function recordingContext() {
  const calls = [];
  return new Proxy(
    {},
    {
      get(target, prop) {
        if (prop === 'calls') return calls;
        if (prop in target) return target[prop];
        return (...args) => calls.push([prop, ...args]);
      },
      set(target, prop, value) {
        calls.push([`${String(prop)}=`, value]);
        target[prop] = value;
        return true;
      }
    }
  );
}

// a stage 1000 x 1000 shows a 4000 x 3000 image at scale 0.25 with 125 px margins above and below
const stageView = viewTransform(1000, 1000, 4000, 3000);

describe('drawPhoto', () => {
  it('draws the whole image at its place and size on screen', () => {
    const ctx = recordingContext();
    // pixels smaller than the image: drawn to the image's size on screen
    const pixels = { width: 800, height: 600 };
    drawPhoto(ctx, { width: 4000, height: 3000, pixels }, stageView, 1000, 1000, 2);
    expect(ctx.calls).toEqual([
      ['setTransform', 2, 0, 0, 2, 0, 0],
      ['clearRect', 0, 0, 1000, 1000],
      ['drawImage', pixels, 0, 125, 1000, 750]
    ]);
  });
});

describe('drawOverlay', () => {
  const photo = screenRect({ x: 0, y: 0, width: 4000, height: 3000 }, stageView);
  const box = screenRect({ x: 400, y: 200, width: 1500, height: 2000 }, stageView);

  it('dims only the image outside the crop and marks the crop in screen pixels', () => {
    const ctx = recordingContext();
    drawOverlay(ctx, photo, box, [{ x: 0, y: 0, width: 1000, height: 1000 }], 2);
    const calls = ctx.calls;
    expect(calls[0]).toEqual(['setTransform', 2, 0, 0, 2, 0, 0]);
    expect(calls).toContainEqual(['clearRect', 0, 0, 1000, 1000]);
    expect(calls.filter((c) => c[0] === 'rect')).toEqual([
      ['rect', 0, 125, 1000, 750],
      ['rect', 100, 175, 375, 500]
    ]);
    expect(calls).toContainEqual(['fill', 'evenodd']);
    const fills = calls.filter((c) => c[0] === 'fillRect').map((c) => c.slice(1));
    // the 2 px outline centred on the crop's edge, as four bars
    expect(fills.slice(0, 4)).toEqual([
      [99, 174, 377, 2],
      [99, 674, 377, 2],
      [99, 174, 2, 502],
      [474, 174, 2, 502]
    ]);
    expect(fills.slice(4)).toEqual(
      expect.arrayContaining([
        [95, 170, 10, 10],
        [470, 170, 10, 10],
        [95, 670, 10, 10],
        [470, 670, 10, 10]
      ])
    );
    expect(fills).toHaveLength(8);
  });

  it('clears and dims each band on its own, within the band', () => {
    const ctx = recordingContext();
    const bands = [
      // across the crop's top edge, into the margin above the image
      { x: 50, y: 100, width: 500, height: 90 },
      // in the margin only: cleared, nothing dimmed
      { x: 0, y: 900, width: 1000, height: 50 }
    ];
    drawOverlay(ctx, photo, box, bands, 1);
    const calls = ctx.calls;
    expect(calls.filter((c) => c[0] === 'clearRect')).toEqual([
      ['clearRect', 50, 100, 500, 90],
      ['clearRect', 0, 900, 1000, 50]
    ]);
    expect(calls.filter((c) => c[0] === 'rect')).toEqual([
      ['rect', 50, 125, 500, 65],
      ['rect', 100, 175, 375, 15]
    ]);
    expect(calls.filter((c) => c[0] === 'fill')).toHaveLength(1);
  });
});

describe('changedBands', () => {
  // What the overlay may show differently at (px, py) between crops a and b:
  // the dimming where exactly one of them holds the point, the outline and
  // handles (with a pixel of antialiasing) within 7 px of either's edge.
  const nearEdge = (r, px, py) => {
    const reach = 7;
    const inOuter =
      px >= r.x - reach && px <= r.x + r.width + reach && py >= r.y - reach && py <= r.y + r.height + reach;
    const inInner = px > r.x + reach && px < r.x + r.width - reach && py > r.y + reach && py < r.y + r.height - reach;
    return inOuter && !inInner;
  };
  const inside = (r, px, py) => px >= r.x && px <= r.x + r.width && py >= r.y && py <= r.y + r.height;
  const covered = (bands, px, py) => bands.filter((b) => inside(b, px, py)).length;

  const box = { x: 300.3, y: 120.6, width: 450.25, height: 600.35 };
  it.each([
    { what: 'a move right by a fraction', ratio: 1, a: box, b: { ...box, x: box.x + 3.4 } },
    { what: 'a move up and left at ratio 2', ratio: 2, a: box, b: { ...box, x: box.x - 6.3, y: box.y - 2.2 } },
    { what: 'a move at ratio 1.5', ratio: 1.5, a: box, b: { ...box, x: box.x + 1.1, y: box.y + 0.7 } },
    {
      what: 'a resize from the top-left anchor',
      ratio: 1,
      a: box,
      b: { ...box, width: box.width - 7.5, height: box.height - 10 }
    },
    {
      what: 'a crop at the stage edge',
      ratio: 2,
      a: { x: 0, y: 0, width: 450, height: 600 },
      b: { x: 2.5, y: 0, width: 450, height: 600 }
    }
  ])('$what: disjoint device-pixel bands over all that changes, none inside', ({ ratio, a, b }) => {
    const backing = { width: Math.round(1000 * ratio), height: Math.round(800 * ratio) };
    const bands = changedBands(a, b, ratio, backing);
    for (const band of bands) {
      for (const edge of [band.x, band.y, band.x + band.width, band.y + band.height]) {
        expect(Math.abs(edge * ratio - Math.round(edge * ratio))).toBeLessThan(1e-9);
      }
      expect(band.x).toBeGreaterThanOrEqual(0);
      expect(band.y).toBeGreaterThanOrEqual(0);
      expect((band.x + band.width) * ratio).toBeLessThanOrEqual(backing.width + 1e-9);
      expect((band.y + band.height) * ratio).toBeLessThanOrEqual(backing.height + 1e-9);
    }
    // every device pixel's centre around the two crops
    const step = 1 / ratio;
    const from = (v) => Math.max(step / 2, Math.floor((v - 20) * ratio) / ratio + step / 2);
    const left = Math.min(a.x, b.x);
    const top = Math.min(a.y, b.y);
    const right = Math.max(a.x + a.width, b.x + b.width) + 20;
    const bottom = Math.max(a.y + a.height, b.y + b.height) + 20;
    const faults = [];
    let inRing = 0;
    let all = 0;
    for (let py = from(top); py < Math.min(bottom, backing.height / ratio); py += step) {
      for (let px = from(left); px < Math.min(right, backing.width / ratio); px += step) {
        const n = covered(bands, px, py);
        const changes = nearEdge(a, px, py) || nearEdge(b, px, py) || inside(a, px, py) !== inside(b, px, py);
        if (n > 1) faults.push(`(${px}, ${py}) is in ${n} bands`);
        if (changes && n === 0) faults.push(`(${px}, ${py}) changes but is in no band`);
        all++;
        if (n) inRing++;
      }
    }
    expect(faults.slice(0, 5)).toEqual([]);
    // the middle of the crops is left alone
    expect(covered(bands, a.x + a.width / 2, a.y + a.height / 2)).toBe(0);
    expect(inRing / all).toBeLessThan(0.2);
  });

  it('gives the box around both when the crops are too far apart to share an inside', () => {
    const a = { x: 100, y: 100, width: 30, height: 40 };
    const b = { x: 400, y: 300, width: 30, height: 40 };
    expect(changedBands(a, b, 1, { width: 1000, height: 800 })).toEqual([{ x: 92, y: 92, width: 346, height: 256 }]);
  });
});

describe('overlayBands', () => {
  const photo = { x: 0, y: 125, width: 1000, height: 750 };
  const shown = {
    photo,
    box: { x: 100, y: 175, width: 375, height: 500 },
    ratio: 2,
    backing: { width: 2000, height: 2000 }
  };
  const moved = { ...shown, box: { ...shown.box, x: 104 } };
  const whole = [{ x: 0, y: 0, width: 1000, height: 1000 }];

  it('redraws only the ring between the crops when nothing else changed', () => {
    expect(overlayBands(shown, moved)).toEqual(changedBands(shown.box, moved.box, 2, shown.backing));
  });

  it.each([
    { what: 'nothing drawn yet', previous: null, next: moved },
    { what: 'another ratio', previous: { ...shown, ratio: 1 }, next: moved },
    { what: 'a new backing store', previous: { ...shown, backing: { width: 2000, height: 1998 } }, next: moved },
    { what: 'the photo elsewhere', previous: { ...shown, photo: { ...photo, y: 124 } }, next: moved }
  ])('redraws the whole canvas after $what', ({ previous, next }) => {
    expect(overlayBands(previous, next)).toEqual(whole);
  });
});
