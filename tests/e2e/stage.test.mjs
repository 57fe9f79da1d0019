// The crop stage in the real program: wheel zoom, moving and resizing with
// the pointer, checked through the crop the stage holds (its data-crop hook).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { rmSync } from "node:fs";
import {
  PHOTO_TITLE as photoTitle,
  launch,
  makeHome,
  makeTempDir,
  magick,
  pickFolder,
  sleep,
} from "./harness.mjs";

// No face in a gradient: the photo opens with the centred crop.
const imageWidth = 1600;
const imageHeight = 1200;
const aspect = 600 / 800;

let session;
let photos;
let output;

before(async () => {
  photos = makeTempDir();
  output = makeTempDir("vandrel-out-");
  await magick(
    "-size",
    `${imageWidth}x${imageHeight}`,
    "gradient:#30507a-#c89a5a",
    join(photos, "plain.jpg"),
  );
  const dirs = makeHome({
    settings: {
      destinationDir: output,
      renameRule: "last-word",
      outputWidth: 600,
      outputHeight: 800,
      jpegQuality: 92,
    },
  });
  session = await launch({ dirs });
  await pickFolder(photoTitle, photos);
  await session.waitFor(
    "return document.querySelector('.stage')?.dataset.crop;",
    { timeout: 30000, what: "the crop stage" },
  );
});

after(async () => {
  await session?.close();
  rmSync(photos, { recursive: true, force: true });
  rmSync(output, { recursive: true, force: true });
});

// The crop and the view as the page sees them right now.
async function stageState() {
  const state = await session.execute(`
    const stage = document.querySelector('.stage');
    const canvas = stage.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    return {
      crop: stage.dataset.crop.split(',').map(Number),
      box: { left: box.left, top: box.top, width: box.width, height: box.height },
      cursor: canvas.style.cursor,
      backing: [canvas.width, canvas.height],
      ratio: window.devicePixelRatio,
    };`);
  const { box } = state;
  const scale = Math.min(box.width / imageWidth, box.height / imageHeight);
  state.view = {
    scale,
    offsetX: (box.width - imageWidth * scale) / 2,
    offsetY: (box.height - imageHeight * scale) / 2,
  };
  const [x, y, width, height] = state.crop;
  state.rect = { x, y, width, height };
  // viewport position (whole pixels, as the driver takes them) of a source point
  state.screen = (sx, sy) => ({
    x: Math.round(box.left + state.view.offsetX + sx * scale),
    y: Math.round(box.top + state.view.offsetY + sy * scale),
  });
  // source point of a viewport position
  state.source = (px, py) => ({
    x: (px - box.left - state.view.offsetX) / scale,
    y: (py - box.top - state.view.offsetY) / scale,
  });
  return state;
}

function assertClose(actual, expected, what, tolerance = 1e-6) {
  assert.ok(
    Math.abs(actual - expected) <= tolerance,
    `${what}: ${actual} is not ${expected}`,
  );
}

function assertCrop(rect, expected, what) {
  for (const key of ["x", "y", "width", "height"])
    assertClose(rect[key], expected[key], `${what} ${key}`);
}

function assertInsideAtAspect(rect, what) {
  assertClose(rect.width, rect.height * aspect, `${what}: aspect`);
  assert.ok(rect.x >= 0 && rect.y >= 0, `${what}: inside at the top left`);
  assert.ok(
    rect.x + rect.width <= imageWidth + 1e-6,
    `${what}: inside at the right`,
  );
  assert.ok(
    rect.y + rect.height <= imageHeight + 1e-6,
    `${what}: inside at the bottom`,
  );
}

// One wheel event. The driver keeps a wheel source's delta between action
// lists and sends only the difference, so the source is released every time.
async function wheel(point, deltaY) {
  await session.wheel(point.x, point.y, deltaY);
  await session.command("DELETE", "/actions");
}

async function drag(from, ...path) {
  const steps = [
    { type: "pointerMove", ...from },
    { type: "pointerDown", button: 0 },
  ];
  for (const p of path) steps.push({ type: "pointerMove", ...p });
  steps.push({ type: "pointerUp", button: 0 });
  await session.pointer(steps);
  await sleep(50);
}

test("the photo opens with the centred crop, drawn at the screen's pixel density", async () => {
  // The backing store follows the stage's size once the resize observer has
  // measured it, which may be a frame after the stage appears.
  await session.waitFor(
    `const c = document.querySelector('.stage canvas'); return c && c.width > 0;`,
    {
      what: "the stage's backing store",
    },
  );
  const state = await stageState();
  assertCrop(
    state.rect,
    { x: 350, y: 0, width: 900, height: 1200 },
    "centred crop",
  );
  assert.deepEqual(state.backing, [
    Math.round(state.box.width * state.ratio),
    Math.round(state.box.height * state.ratio),
  ]);
  assert.ok(state.view.scale > 0);
});

test("each wheel event is one zoom step about the crop's centre", async () => {
  let state = await stageState();
  const centre = state.screen(800, 600);
  await wheel(centre, -120);
  await sleep(100);
  state = await stageState();
  assertClose(state.rect.height, 1200 / 1.05, "one step away from the user");
  assertClose(state.rect.x + state.rect.width / 2, 800, "centre x");
  assertClose(state.rect.y + state.rect.height / 2, 600, "centre y");

  for (let i = 0; i < 4; i++) await wheel(centre, -40);
  await sleep(100);
  await wheel(centre, 300);
  await sleep(100);
  state = await stageState();
  const height = 1200 / 1.05 ** 4;
  assertCrop(
    state.rect,
    {
      x: 800 - (height * aspect) / 2,
      y: 600 - height / 2,
      width: height * aspect,
      height,
    },
    "after five steps away and one toward",
  );
  // the page itself never scrolls
  assert.deepEqual(
    await session.execute(
      "return [scrollX, scrollY, document.scrollingElement.scrollTop];",
    ),
    [0, 0, 0],
  );
});

test("the cursor tells a corner, the inside and the outside apart", async () => {
  const state = await stageState();
  const { x, y, width, height } = state.rect;
  const cases = [
    [state.screen(x + width / 2, y + height / 2), "move"],
    [state.screen(x, y), "nwse-resize"],
    [state.screen(x + width, y + height), "nwse-resize"],
    [state.screen(x - 100, y + height / 2), "default"],
  ];
  for (const [point, cursor] of cases) {
    await session.pointer([{ type: "pointerMove", ...point }]);
    await sleep(30);
    assert.equal(
      (await stageState()).cursor,
      cursor,
      `cursor at ${JSON.stringify(point)}`,
    );
  }
});

test("dragging inside moves the crop by the pointer's way, size unchanged", async () => {
  const before = await stageState();
  const { x, y, width, height } = before.rect;
  const from = before.screen(x + width / 2, y + height / 2);
  const to = { x: from.x + 60, y: from.y + 30 };
  await drag(from, { x: from.x + 20, y: from.y + 10 }, to);
  const after = await stageState();
  const a = before.source(from.x, from.y);
  const b = before.source(to.x, to.y);
  assertCrop(
    after.rect,
    { x: x + (b.x - a.x), y: y + (b.y - a.y), width, height },
    "moved crop",
  );
});

test("dragging the bottom-right corner past the top-left one flips the crop about that anchor", async () => {
  const before = await stageState();
  const { x: anchorX, y: anchorY, width, height } = before.rect;
  const corner = before.screen(anchorX + width, anchorY + height);
  const topLeft = before.screen(anchorX, anchorY);
  const across = { x: topLeft.x - 40, y: topLeft.y - 40 };
  await drag(corner, { x: corner.x - 50, y: corner.y - 50 }, across);
  let after = await stageState();
  assertInsideAtAspect(after.rect, "flipped");
  assertClose(
    after.rect.x + after.rect.width,
    anchorX,
    "right edge on the anchor",
  );
  assertClose(
    after.rect.y + after.rect.height,
    anchorY,
    "bottom edge on the anchor",
  );
  const p = before.source(across.x, across.y);
  const expectedHeight = Math.max(anchorY - p.y, (anchorX - p.x) / aspect, 80);
  assertClose(after.rect.height, expectedHeight, "height from the pointer");

  // Grab the new top-left corner and go far out up-left, outside the stage:
  // the crop fills all the room above the fixed bottom-right anchor.
  const grab = after.screen(after.rect.x, after.rect.y);
  await drag(grab, { x: grab.x - 20, y: grab.y - 20 }, { x: 2, y: 2 });
  after = await stageState();
  assertInsideAtAspect(after.rect, "filled");
  const room = Math.min(anchorY, anchorX / aspect);
  assertCrop(
    after.rect,
    {
      x: anchorX - room * aspect,
      y: anchorY - room,
      width: room * aspect,
      height: room,
    },
    "crop filling the room",
  );
});

test("a press outside the crop starts nothing", async () => {
  const before = await stageState();
  const { x, y, height } = before.rect;
  const outside = before.screen(x + before.rect.width + 200, y + height + 100);
  await drag(outside, { x: outside.x - 150, y: outside.y - 150 });
  assert.deepEqual((await stageState()).crop, before.crop);
});

test("moving the crop beyond the image's edge stops it there", async () => {
  const before = await stageState();
  const { x, y, width, height } = before.rect;
  const from = before.screen(x + width / 2, y + height / 2);
  const [innerWidth, innerHeight] = await session.execute(
    "return [innerWidth, innerHeight];",
  );
  // Over the save bar and far right: the captured pointer still drives the crop.
  await drag(
    from,
    { x: from.x + 50, y: from.y + 50 },
    { x: innerWidth - 2, y: innerHeight - 2 },
  );
  const after = await stageState();
  assertCrop(
    after.rect,
    { x: imageWidth - width, y: imageHeight - height, width, height },
    "at the bottom-right edge",
  );
});

test("a window resize redraws with the new view and keeps the crop", async (t) => {
  const before = await stageState();
  const rect = await session.windowRect();
  try {
    await session.command("POST", "/window/rect", {
      width: rect.width + 200,
      height: rect.height + 100,
    });
  } catch (error) {
    t.skip(`the window cannot be resized here: ${error.message}`);
    return;
  }
  await session.waitFor(
    `return document.querySelector('.stage canvas').getBoundingClientRect().width !== ${before.box.width};`,
    { what: "the stage to follow the window" },
  );
  // The backing store follows once the stage has handled its new size.
  await session.waitFor(
    `const c = document.querySelector('.stage canvas');
     const box = c.getBoundingClientRect();
     return c.width === Math.round(box.width * devicePixelRatio) && c.height === Math.round(box.height * devicePixelRatio);`,
    { what: "the stage's backing store at its new size" },
  );
  const after = await stageState();
  assert.deepEqual(after.crop, before.crop);
  assert.deepEqual(after.backing, [
    Math.round(after.box.width * after.ratio),
    Math.round(after.box.height * after.ratio),
  ]);
});

test("a drag in small steps leaves the overlay as a fresh drawing would: no trail of the box", async () => {
  let state = await stageState();
  let { x, y, width, height } = state.rect;
  const from = state.screen(x + width / 2, y + height / 2);
  const steps = Array.from({ length: 12 }, (_, i) => ({
    x: from.x - 5 * (i + 1),
    y: from.y + 3 * ((i % 4) - 1),
  }));
  await drag(from, ...steps);
  state = await stageState();
  ({ x, y, width, height } = state.rect);
  const corner = state.screen(x + width, y + height);
  await drag(
    corner,
    ...Array.from({ length: 8 }, (_, i) => ({
      x: corner.x - 4 * (i + 1),
      y: corner.y - 6 * (i + 1),
    })),
  );

  // Every device pixel of the overlay away from the crop's edges: clear inside
  // the crop and in the margins, the dimming over the rest of the photo.
  const faults = await session.execute(
    `
    const [imageWidth, imageHeight] = arguments;
    const stage = document.querySelector('.stage');
    const canvas = stage.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    const ratio = devicePixelRatio;
    const scale = Math.min(box.width / imageWidth, box.height / imageHeight);
    const ox = (box.width - imageWidth * scale) / 2;
    const oy = (box.height - imageHeight * scale) / 2;
    const [cx, cy, cw, ch] = stage.dataset.crop.split(',').map(Number);
    const crop = { l: ox + cx * scale, t: oy + cy * scale, r: ox + (cx + cw) * scale, b: oy + (cy + ch) * scale };
    const photo = { l: ox, t: oy, r: ox + imageWidth * scale, b: oy + imageHeight * scale };
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const near = (v, edge) => Math.abs(v - edge) <= 8;
    const faults = [];
    for (let py = 0; py < canvas.height; py++) {
      for (let px = 0; px < canvas.width; px++) {
        const x = (px + 0.5) / ratio;
        const y = (py + 0.5) / ratio;
        const byCrop = x >= crop.l - 8 && x <= crop.r + 8 && y >= crop.t - 8 && y <= crop.b + 8;
        if (byCrop && (near(x, crop.l) || near(x, crop.r) || near(y, crop.t) || near(y, crop.b))) continue;
        if ([photo.l, photo.r].some((e) => Math.abs(x - e) <= 1) || [photo.t, photo.b].some((e) => Math.abs(y - e) <= 1)) continue;
        const inCrop = x > crop.l && x < crop.r && y > crop.t && y < crop.b;
        const inPhoto = x > photo.l && x < photo.r && y > photo.t && y < photo.b;
        const alpha = data[(py * canvas.width + px) * 4 + 3];
        const want = inPhoto && !inCrop ? 140 : 0;
        if (Math.abs(alpha - want) > 1 && faults.push([px, py, alpha, want]) >= 5) return faults;
      }
    }
    return faults;`,
    imageWidth,
    imageHeight,
  );
  assert.deepEqual(faults, []);
});
