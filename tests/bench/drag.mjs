// Crop drag on a 12-megapixel photo in the real program: the frame interval
// while one pointer move is sent per animation frame (target: median <= 18 ms,
// also under GDK_SCALE=2), beside the handler's own cost. Run by hand after a
// build; figures are in tests/bench/RESULTS.md:
//
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/drag.mjs
//
// GDK_SCALE=2 in front measures a device pixel ratio of 2. DRAG_SHOT=FILE.png
// saves the stage as drawn after the drag (the same crop every run);
// DRAG_COMPARE=FILE.png also prints its PSNR against an earlier shot (target >= 40 dB).
//
// Figures: redraw, from a pointer move until its drawing is rasterised (a
// one-pixel read-back forces that); commands, the same without the read-back;
// frame, the interval between animation frames, i.e. what a user dragging sees.
import { execFile } from "node:child_process";
import { loadavg } from "node:os";
import { join } from "node:path";
import { rmSync } from "node:fs";
import { promisify } from "node:util";
import {
  PHOTO_TITLE,
  launch,
  makeHome,
  makeTempDir,
  magick,
  pickFolder,
} from "../e2e/harness.mjs";

const run = promisify(execFile);

const moves = Number(process.env.DRAG_MOVES || 300);
const photos = makeTempDir();
const output = makeTempDir("vandrel-out-");
// Seeded, so that shots of different builds show the same photo.
await magick(
  "-seed",
  "1",
  "-size",
  "4000x3000",
  "plasma:",
  "-quality",
  "90",
  join(photos, "twelve-megapixel.jpg"),
);

const session = await launch({
  dirs: makeHome({
    settings: {
      destinationDir: output,
      renameRule: "last-word",
      outputWidth: 600,
      outputHeight: 800,
      jpegQuality: 92,
    },
  }),
});

function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) =>
    sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = sorted.reduce((s, v) => s + v, 0) / sorted.length;
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms, max ${sorted[sorted.length - 1].toFixed(2)} ms, mean ${mean.toFixed(2)} ms (${sorted.length} samples)`;
}

try {
  await pickFolder(PHOTO_TITLE, photos);
  // Slow frames on a busy machine outlast the driver's default minute.
  await session.command("POST", "/timeouts", { script: 600000 });
  // Measured and drawn once: the backing store has its size.
  await session.waitFor(
    "return document.querySelector('.stage canvas')?.width > 0;",
    { timeout: 60000, what: "the crop stage" },
  );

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
        stage: [box.width, box.height], box: [box.left, box.top], backing: [canvas.width, canvas.height], ratio: devicePixelRatio,
        movedCrop: stage.dataset.crop !== [x, y, w, h].join(','), crop: stage.dataset.crop,
      };
    }`,
    moves,
  );
  console.log(
    `load average ${loadavg()
      .map((l) => l.toFixed(1))
      .join(" ")}`,
  );
  console.log(
    `stage ${result.stage.join(" x ")} CSS px, backing ${result.backing.join(" x ")} px, ratio ${result.ratio}`,
  );
  if (!result.movedCrop)
    console.log("warning: the crop did not move; the drag was not started");
  console.log(`redraw per pointer move: ${summary(result.redraw)}`);
  console.log(
    `handler + drawing commands, raster deferred: ${summary(result.record)}`,
  );
  console.log(
    `frame interval while dragging: ${summary(result.frame)}   (target: median <= 18 ms)`,
  );

  const shot = process.env.DRAG_SHOT;
  if (shot) {
    // Settled, then the stage's device pixels cut out of the window.
    await session.evaluate(
      "async () => { for (let i = 0; i < 5; i++) await new Promise((r) => requestAnimationFrame(r)); }",
    );
    const whole = join(photos, "window.png");
    await session.screenshot(whole);
    const [left, top] = result.box.map((v) => Math.round(v * result.ratio));
    await magick(
      whole,
      "-crop",
      `${result.backing[0]}x${result.backing[1]}+${left}+${top}`,
      "+repage",
      shot,
    );
    console.log(`stage shot: ${shot}, crop ${result.crop}`);
    const reference = process.env.DRAG_COMPARE;
    if (reference) {
      // compare answers on stderr, with status 1 when the pictures differ at all
      const { stderr } = await run("compare", [
        "-metric",
        "PSNR",
        shot,
        reference,
        "null:",
      ]).catch((e) => e);
      console.log(
        `PSNR against ${reference}: ${stderr.trim()} dB   (target >= 40 dB)`,
      );
    }
  }
} finally {
  try {
    await session.close();
  } catch {}
  rmSync(photos, { recursive: true, force: true });
  rmSync(output, { recursive: true, force: true });
}
