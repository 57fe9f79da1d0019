// Batch speed and memory of the real program, run by hand after a build:
//   [THINK_MS=2000] VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/batch.mjs [photos]
// Makes a folder of 12-megapixel JPEGs (50 by default), saves every photo
// with Enter and reports the median time from Enter to the next photo shown
// with its crop, and the peak resident memory of all the program's processes
// (the program, its web process and network process) across the batch.
//
// Measured (12 photos, 3000 x 4000, an 8-core CI machine; medians, Enter to the
// next photo drawn):
//   before: 329 ms with 2 s on each photo, 702 ms back to back; ~1.1 GiB peak.
//     Save 62 (encode 47, write 10), detection on the full photo 204, the
//     stage's first frames 60. Earlier runs on a busier machine: 749 / 1297 ms.
//   after: 102-138 ms with 2 s on each photo (7 runs), 101-161 ms back to
//     back; ~875 MiB peak, also over 30 photos. Save 40 (encode 25, write
//     10), detection 20, frames 55.
//   What changed: the detector runs on a copy of at most 640 pixels drawn
//   when the photo is decoded ahead (it was handed the 12-megapixel photo);
//   drawing that copy also pays the photo's first-use cost in the canvas, which
//   the encode used to pay; the next photo is read only after the shown one
//   has been painted. Back to back, the next photo is still being decoded
//   (~400 ms, off the page's thread) when Enter comes.
import { readFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import { fixturesDir, launch, magick, makeHome, makeTempDir, pickFolder } from "../e2e/harness.mjs";

const count = Number(process.argv[2] ?? 50);
// Time the user spends on a photo before pressing Enter (the next photo is
// read and decoded meanwhile); THINK_MS=0 measures back-to-back saves.
const thinkMs = Number(process.env.THINK_MS ?? 2000);
const photos = makeTempDir("vandrel-bench-");
const out = makeTempDir("vandrel-bench-out-");

console.log(`making ${count} photos of 3000 x 4000 in ${photos}`);
const master = join(photos, "master.ppm");
await magick(join(fixturesDir, "faces/grace_hopper.jpg"), "-resize", "3000x4000!", master);
for (let i = 0; i < count; i++) {
  // A different quality per photo keeps the files from being byte-identical.
  await magick(master, "-quality", String(80 + (i % 15)), join(photos, `IMG_${String(i + 1).padStart(4, "0")} ${1000 + i}.jpg`));
}
rmSync(master);

/** Every descendant of pid, pid included. */
function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {}
  }
  const tree = [];
  const walk = (p) => {
    tree.push(p);
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return tree;
}

function residentKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0;
  }
}

const session = await launch({ dirs: makeHome({ settings: { destinationDir: out } }) });
// The driver starts the program: its processes are the driver's descendants but the driver itself.
const programProcesses = () => processTree(session.driver.pid).filter((p) => p !== session.driver.pid);
let peakKiB = 0;
const sampler = setInterval(() => {
  peakKiB = Math.max(peakKiB, programProcesses().reduce((sum, p) => sum + residentKiB(p), 0));
}, 50);

try {
  await pickFolder("Choose the folder with the photos to crop", photos);
  await session.waitFor("return !!document.querySelector('footer input')", { timeout: 60000 });
  const times = [];
  for (let i = 1; i < count; i++) {
    await new Promise((r) => setTimeout(r, thinkMs));
    // Presses Enter in the page and waits until the next photo is shown with
    // its crop stage, then two frames: the second frame's callback comes
    // after the stage's first drawing has been painted.
    const ms = await session.evaluate(
      `async (expected) => {
        const shown = () => {
          const p = document.querySelector('header .progress');
          return p && p.textContent.replace(/\\s+/g, ' ') === expected && document.querySelector('footer input');
        };
        const start = performance.now();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
        while (!shown()) await new Promise((r) => setTimeout(r, 1));
        await new Promise((r) => requestAnimationFrame(() => r()));
        await new Promise((r) => requestAnimationFrame(() => r()));
        return performance.now() - start;
      }`,
      `${i + 1} / ${count}`,
    );
    times.push(ms);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`Enter to next photo shown: median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times.at(-1).toFixed(1)} ms over ${times.length} saves, ${thinkMs} ms on each photo first`);
  console.log(`peak resident memory of the program's processes: ${(peakKiB / 1024).toFixed(0)} MiB`);
} finally {
  clearInterval(sampler);
  await session.close();
  rmSync(photos, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
}
