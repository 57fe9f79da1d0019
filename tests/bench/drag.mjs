// Redraw cost of a crop drag on a 12-megapixel photo in the real program.
// Every pointer move redraws the whole stage from the full image; the target
// is under 8 ms per redraw. Run by hand after a build:
//
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/drag.mjs
//   (GDK_SCALE=2 in front measures a device pixel ratio of 2)
//
// Two figures:
// - redraw: from dispatching a pointer move on the stage's canvas until its
//   drawing has been rasterised (a one-pixel read-back forces that), so it
//   includes the handler, the state update, the drawing and the raster work;
// - commands: the same without the read-back (the raster work then happens
//   later, when the page is composited);
// - frame: the interval between animation frames while one move per frame
//   is sent, i.e. what a user dragging sees.
import { join } from "node:path";
import { rmSync } from "node:fs";
import { PHOTO_TITLE, launch, makeHome, makeTempDir, magick, pickFolder } from "../e2e/harness.mjs";

const moves = Number(process.env.DRAG_MOVES || 300);
const photos = makeTempDir();
const output = makeTempDir("vandrel-out-");
await magick("-size", "4000x3000", "plasma:", "-quality", "90", join(photos, "twelve-megapixel.jpg"));

const session = await launch({
  dirs: makeHome({
    settings: { destinationDir: output, renameRule: "last-word", outputWidth: 600, outputHeight: 800, jpegQuality: 92 },
  }),
});

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((s, v) => s + v, 0) / sorted.length;
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms, mean ${mean.toFixed(2)} ms (${sorted.length} samples)`;
}

try {
  await pickFolder(PHOTO_TITLE, photos);
  // Measured and drawn once: the backing store has its size.
  await session.waitFor("return document.querySelector('.stage canvas')?.width > 0;", { timeout: 60000, what: "the crop stage" });

  const result = await session.evaluate(
    `async (moves) => {
      const stage = document.querySelector('.stage');
      const canvas = stage.querySelector('canvas');
      const ctx = canvas.getContext('2d');
      const box = canvas.getBoundingClientRect();
      const [x, y, w, h] = stage.dataset.crop.split(',').map(Number);
      const scale = Math.min(box.width / 4000, box.height / 3000);
      const ox = box.left + (box.width - 4000 * scale) / 2;
      const oy = box.top + (box.height - 3000 * scale) / 2;
      const cx = ox + (x + w / 2) * scale;
      const cy = oy + (y + h / 2) * scale;
      const event = (type, dx) => new PointerEvent(type, {
        clientX: cx + dx, clientY: cy, pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles: true, buttons: 1,
      });
      // Synthetic events carry no capturable pointer in every engine; the drag starts all the same.
      try { canvas.dispatchEvent(event('pointerdown', 0)); } catch {}
      const offset = (i) => 40 * Math.sin(i / 10);

      const redraw = [];
      for (let i = 1; i <= moves; i++) {
        const t0 = performance.now();
        canvas.dispatchEvent(event('pointermove', offset(i)));
        await Promise.resolve();
        ctx.getImageData(0, 0, 1, 1);
        redraw.push(performance.now() - t0);
      }

      // The same without the read-back: the drawing commands only, rasterised later.
      const record = [];
      for (let i = 1; i <= moves; i++) {
        const t0 = performance.now();
        canvas.dispatchEvent(event('pointermove', offset(i)));
        await Promise.resolve();
        record.push(performance.now() - t0);
      }
      ctx.getImageData(0, 0, 1, 1);

      const frame = [];
      await new Promise((done) => {
        let i = 0;
        let last = 0;
        const step = (now) => {
          if (last) frame.push(now - last);
          last = now;
          canvas.dispatchEvent(event('pointermove', offset(++i)));
          if (i < moves) requestAnimationFrame(step); else done();
        };
        requestAnimationFrame(step);
      });
      canvas.dispatchEvent(event('pointerup', 0));
      return {
        redraw, record, frame,
        stage: [box.width, box.height], backing: [canvas.width, canvas.height], ratio: devicePixelRatio,
        movedCrop: stage.dataset.crop !== [x, y, w, h].join(','),
      };
    }`,
    moves,
  );
  console.log(`stage ${result.stage.join(" x ")} CSS px, backing ${result.backing.join(" x ")} px, ratio ${result.ratio}`);
  if (!result.movedCrop) console.log("warning: the crop did not move; the drag was not started");
  console.log(`redraw per pointer move: ${summary(result.redraw)}   (target < 8 ms)`);
  console.log(`handler + drawing commands, raster deferred: ${summary(result.record)}`);
  console.log(`frame interval while dragging: ${summary(result.frame)}`);
} finally {
  try {
    await session.close();
  } catch {}
  rmSync(photos, { recursive: true, force: true });
  rmSync(output, { recursive: true, force: true });
}
