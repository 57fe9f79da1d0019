// Memory of the real program on a batch of photos at the pixel limit's scale:
// 200-megapixel JPEGs (16320 x 12240, what 200-megapixel phone sensors write).
// Run by hand after a build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/big_photos.mjs [photos]
// Photos are encoded by cjpeg (libjpeg-turbo-progs) from a PPM stream made
// here, row by row: ImageMagick's policy refuses pictures this large. Each
// photo is saved with Enter once it is shown; RSS and PSS, summed over the
// program's processes, are sampled every 50 ms. Reports the time each photo
// took to show (photo 1 from the picker opening, the others from Enter) and
// the peak memory, with the share of each process.
import { spawn } from "node:child_process";
import { createWriteStream, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import {
  PHOTO_TITLE as TITLE,
  launch,
  makeHome,
  makeTempDir,
  pickFolder,
  sleep,
} from "../e2e/harness.mjs";
import { memoryOf, processTree } from "./process_memory.mjs";

const count = Number(process.argv[2] ?? 3);
const [width, height] = [16320, 12240];
const MiB = 1024;

/** A 200-megapixel JPEG at quality 90: soft gradients with some texture, so that it compresses like a photo. */
function makePhoto(path, seed) {
  return new Promise((resolve, reject) => {
    const cjpeg = spawn("cjpeg", ["-quality", "90"], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    cjpeg.stdout.pipe(createWriteStream(path));
    cjpeg.on("error", reject);
    cjpeg.on("close", (code) =>
      code === 0 ? resolve() : reject(new Error(`cjpeg exited with ${code}`)),
    );
    const row = Buffer.alloc(width * 3);
    let y = 0;
    const writeRows = () => {
      while (y < height) {
        for (let x = 0; x < width; x++) {
          const t = ((x * 7 + y * 13 + seed * 101) % 251) / 8;
          row[x * 3] = (x / width) * 200 + t;
          row[x * 3 + 1] = (y / height) * 200 + t;
          row[x * 3 + 2] = 120 + ((x ^ y) & 31);
        }
        y++;
        if (!cjpeg.stdin.write(row))
          return cjpeg.stdin.once("drain", writeRows);
      }
      cjpeg.stdin.end();
    };
    cjpeg.stdin.write(`P6\n${width} ${height}\n255\n`);
    writeRows();
  });
}

const mib = (kib) => `${(kib / MiB).toFixed(0)} MiB`;
const perProcess = (byName) =>
  Object.entries(byName)
    .map(([name, m]) => `${name} ${mib(m.rss)} / ${mib(m.pss)}`)
    .join(", ");

// In the page: resolves with the ms until photo `expected` is shown with its crop stage, or with null when it cannot be opened.
const shownWithin = `async (expected, enter) => {
  const progress = () => document.querySelector('header .progress')?.textContent.replace(/\\s+/g, ' ');
  const start = performance.now();
  if (enter) window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
  for (;;) {
    if (progress() === expected && document.querySelector('.stage canvas') && document.querySelector('footer input')) break;
    if (progress() === expected && document.querySelector('.center .line')) return { refused: document.querySelector('.center .line').textContent };
    await new Promise((r) => setTimeout(r, 5));
  }
  await new Promise((r) => requestAnimationFrame(() => r()));
  return { ms: performance.now() - start };
}`;

const work = makeTempDir("vandrel-bench-big-");
const out = makeTempDir("vandrel-bench-big-out-");
console.log(`making ${count} photos of ${width} x ${height} in ${work}`);
for (let i = 0; i < count; i++)
  await makePhoto(join(work, `IMG_${i + 1} ${1000 + i}.jpg`), i);
const sizes = readdirSync(work).map(
  (name) => statSync(join(work, name)).size / 2 ** 20,
);
console.log(`  ${sizes.map((s) => `${s.toFixed(0)} MiB`).join(", ")} each`);

const session = await launch({
  dirs: makeHome({ settings: { destinationDir: out } }),
});
const pids = () =>
  processTree(session.driver.pid).filter((p) => p !== session.driver.pid);
let peak = { pss: 0, rss: 0, byName: {} };
const sample = () => {
  const byName = memoryOf(pids());
  const total = (key) =>
    Object.values(byName).reduce((sum, m) => sum + m[key], 0);
  if (total("pss") > peak.pss)
    peak = { pss: total("pss"), rss: Math.max(peak.rss, total("rss")), byName };
  else peak.rss = Math.max(peak.rss, total("rss"));
};
try {
  await sleep(3000);
  const idle = memoryOf(pids());
  console.log("idle:", perProcess(idle));
  const timer = setInterval(sample, 50);
  const first = session.evaluate(shownWithin, `1 / ${count}`, false);
  await pickFolder(TITLE, work);
  const shown = [await first];
  for (let i = 2; i <= count; i++)
    shown.push(await session.evaluate(shownWithin, `${i} / ${count}`, true));
  await sleep(2000);
  clearInterval(timer);
  sample();
  shown.forEach((s, i) =>
    console.log(
      `photo ${i + 1}: ${s.refused ? `refused: ${s.refused}` : `shown after ${(s.ms / 1000).toFixed(1)} s`}`,
    ),
  );
  console.log(
    `peak PSS / RSS, all processes: ${mib(peak.pss)} / ${mib(peak.rss)}`,
  );
  console.log("  at the PSS peak (RSS / PSS):", perProcess(peak.byName));
  console.log("  saved:", readdirSync(out).join(", "));
} finally {
  await session.close();
}
