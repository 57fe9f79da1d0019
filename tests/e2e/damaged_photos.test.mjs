// Photos whose picture is not all there, or far larger than the file, in the
// real program at twice the pixel density and in its smallest window: a
// JPEG and a PNG cut short, a whole PNG whose image data is garbage (the
// engine decodes each to a picture with no pixels), and a BMP of a kilobyte
// that declares 23000 x 23000. Each gets the can't-open screen with its
// reason, the bomb without being decoded, Enter saves none of them, and the
// whole photo after them is saved as itself.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import {
  Keys,
  PHOTO_TITLE,
  fixturesDir,
  launch,
  magick,
  identify,
  makeHome,
  makeTempDir,
  pickFolder,
  progressIs,
  webProcesses,
} from "./harness.mjs";

const hopper = join(fixturesDir, "faces/grace_hopper.jpg");
const astronaut = join(fixturesDir, "faces/astronaut.png");

// 23000 x 23000 pixels, 8 bits run-length coded, whose runs end at once: 1 KB
// on disk, 2 GB once decoded.
function bmpBomb() {
  const side = 23000;
  const palette = Buffer.alloc(256 * 4);
  const runs = Buffer.from([0, 1]); // end of bitmap
  const info = Buffer.alloc(40);
  info.writeUInt32LE(40, 0);
  info.writeInt32LE(side, 4);
  info.writeInt32LE(side, 8);
  info.writeUInt16LE(1, 12);
  info.writeUInt16LE(8, 14);
  info.writeUInt32LE(1, 16); // BI_RLE8
  info.writeUInt32LE(runs.length, 20);
  info.writeUInt32LE(256, 32);
  const pixelsAt = 14 + info.length + palette.length;
  const file = Buffer.alloc(14);
  file.write("BM", 0, "ascii");
  file.writeUInt32LE(pixelsAt + runs.length, 2);
  file.writeUInt32LE(pixelsAt, 10);
  return Buffer.concat([file, info, palette, runs]);
}

const cannotOpen = "This photo can't be opened \u2014 S or \u2192 to go on";
const CUT_SHORT = "It is cut short: the file ends before its picture does.";
const NOT_DECODED = "It could not be decoded.";
const TOO_MANY_PIXELS =
  "It has 23000 x 23000 pixels, more than the limit of 268 megapixels.";

// Photo `progress` ("1 / 5") on the can't-open screen, its reason whole
// inside the window and inside every box around it that clips.
const refusedWith = (progress, reason) => `
  const p = document.querySelector('header .progress');
  const line = document.querySelector('.center .error .reason');
  if (!p || p.textContent.replace(/\\s+/g, ' ') !== ${JSON.stringify(progress)}) return null;
  if (!document.body.innerText.includes(${JSON.stringify(cannotOpen)}) || !line) return null;
  if (line.textContent !== ${JSON.stringify(reason)}) return 'reason: ' + line.textContent;
  const r = line.getBoundingClientRect();
  const boxes = [{ left: 0, top: 0, right: innerWidth, bottom: innerHeight }];
  for (let el = line; el; el = el.parentElement) {
    const style = getComputedStyle(el);
    if (style.overflowX !== 'visible' || style.overflowY !== 'visible') boxes.push(el.getBoundingClientRect());
  }
  const whole = r.width > 0 && line.scrollWidth <= line.clientWidth + 1 &&
    boxes.every((b) => r.left >= b.left - 0.5 && r.right <= b.right + 0.5 && r.top >= b.top - 0.5 && r.bottom <= b.bottom + 0.5);
  return whole ? 'whole' : 'cut: ' + JSON.stringify([r.left, r.top, r.right, r.bottom, innerWidth, innerHeight]);
`;

// The most memory the program's web processes have held at once, in MiB.
function webProcessPeakMiB(session) {
  return Math.max(
    0,
    ...webProcesses(session).map((pid) => {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      return Number(/^VmHWM:\s+(\d+) kB/m.exec(status)[1]) / 1024;
    }),
  );
}

test(
  "cut-short photos and a picture bomb are refused with their reasons, nothing blank is saved, at GDK_SCALE=2 in a 900 x 680 window",
  { timeout: 180000 },
  async () => {
    const photos = makeTempDir();
    const out = makeTempDir("vandrel-out-");
    const whole = join(makeTempDir(), "whole.jpg");
    await magick(hopper, "-resize", "1024x1200", whole);
    const jpeg = readFileSync(whole);
    writeFileSync(
      join(photos, "01 ANNA 1001.jpg"),
      jpeg.subarray(0, jpeg.length >> 1),
    );
    writeFileSync(join(photos, "02 BERT 1002.jpg"), bmpBomb());
    const png = readFileSync(astronaut);
    writeFileSync(
      join(photos, "03 CARL 1003.png"),
      png.subarray(0, png.length >> 1),
    );
    // Whole to its end chunk, but with image data no decoder can follow.
    const garbled = Buffer.from(png);
    const data = garbled.indexOf("IDAT") + 200;
    for (let i = data; i < data + 5000; i++) garbled[i] = (i * 37) & 0xff;
    writeFileSync(join(photos, "04 DORA 1004.png"), garbled);
    await magick(hopper, join(photos, "05 EVA 1005.jpg"));
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
      env: { GDK_SCALE: "2" },
    });
    try {
      await session.command("POST", "/window/rect", {
        width: 900,
        height: 680,
      });
      await session.waitFor(
        "return innerWidth === 900 && innerHeight === 680 && devicePixelRatio === 2;",
        { what: "a 900 x 680 page at twice the pixel density" },
      );
      await pickFolder(PHOTO_TITLE, photos);
      assert.equal(
        await session.waitFor(refusedWith("1 / 5", CUT_SHORT), {
          timeout: 30000,
          what: "photo 1 refused as cut short",
        }),
        "whole",
      );
      // Enter saves nothing; the S after it skips this photo, not a next one.
      await session.press(Keys.Enter, "s");
      assert.equal(
        await session.waitFor(refusedWith("2 / 5", TOO_MANY_PIXELS), {
          what: "photo 2 refused for its pixels",
        }),
        "whole",
      );
      // Decoded, the bomb alone would take 2 GB (and its read-ahead as much).
      const peak = webProcessPeakMiB(session);
      assert.ok(peak < 1024, `the web process peaked at ${peak} MiB`);
      await session.press(Keys.Enter, Keys.ArrowRight);
      assert.equal(
        await session.waitFor(refusedWith("3 / 5", CUT_SHORT), {
          what: "photo 3 refused as cut short",
        }),
        "whole",
      );
      await session.press(Keys.Enter, Keys.ArrowRight);
      assert.equal(
        await session.waitFor(refusedWith("4 / 5", NOT_DECODED), {
          what: "photo 4 refused as not decoded",
        }),
        "whole",
      );
      await session.press(Keys.Enter, Keys.ArrowRight);
      await session.waitFor(progressIs("5 / 5"), { what: "photo 5 shown" });
      await session.press(Keys.Enter);
      const summary = await session.waitFor(
        "return document.body.innerText.includes('Batch finished') && document.body.innerText;",
        { what: "the summary" },
      );
      // The damaged photos passed by are named as not saved.
      assert.match(
        summary,
        /1 saved \u00b7 1 skipped \u00b7 3 not saved \u00b7 5 total/,
      );
      assert.match(summary, /Skipped: 01 ANNA 1001\.jpg/);
      assert.match(
        summary,
        /Not saved: 02 BERT 1002\.jpg, 03 CARL 1003\.png, 04 DORA 1004\.png/,
      );
    } finally {
      await session.close();
    }
    assert.deepEqual(readdirSync(out), ["1005.jpg"]);
    const saved = join(out, "1005.jpg");
    assert.equal(await identify(saved), "600 x 800 JPEG");
    const [mean, deviation] = (
      await identify(saved, "%[fx:mean] %[fx:standard_deviation]")
    )
      .split(" ")
      .map(Number);
    assert.ok(
      mean > 0.1 && deviation > 0.05,
      `1005.jpg holds the photo (mean ${mean}, deviation ${deviation})`,
    );
  },
);
