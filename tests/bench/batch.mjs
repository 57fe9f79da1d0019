// Batch speed and memory of the real program, every figure beside its target.
// Run by hand after a build (a few minutes; the machine should be quiet):
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/batch.mjs [photos]
// BENCH_RUNS=full,person,arrows,folders,quality picks the runs (all by default).
//
// Photos are 12-megapixel JPEGs at quality 90, 3000 x 4000 and 4000 x 3000 in
// turn (50 by default). The runs:
// - full: photo 1 is timed to its crop shown from the picker's Select key and
//   from the picker closed (the page has the focus back: GTK answers a button
//   pressed from the keyboard only after holding it down for 250 ms); then
//   Enter is pressed as soon as each photo is shown with its crop. Memory
//   (RSS and PSS, summed over the program's processes) is sampled every 50 ms;
//   the peaks after 10 photos and after the last are reported.
// - person: 2 s on each photo before Enter (12 photos).
// - arrows: 200 fast ArrowRight presses (one each 30 ms) through 201 photos;
//   the peak memory against the full run's.
// - folders: 5,000 photos, and 50,000 other files with 3 photos: picked to
//   "1 / N" shown with the photo.
// - quality: the saved crop against the same crop drawn from the whole
//   decoded photo (how it was written before): geometry and PSNR, on a
//   12-megapixel photo and on one stored sideways (EXIF orientation 6).
// BENCH_TRACE=1 prints the memory of every process idle and after each photo.
// Each figure is printed beside its target; results so far are in RESULTS.md.
import { execFile } from "node:child_process";
import {
  linkSync,
  mkdirSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { promisify } from "node:util";
import {
  PHOTO_TITLE as TITLE,
  exiftool,
  fixturesDir,
  identify,
  launch,
  magick,
  makeHome,
  makeTempDir,
  sleep,
} from "../e2e/harness.mjs";
import { memoryOf, processTree } from "./process_memory.mjs";

const run = promisify(execFile);
const count = Number(process.argv[2] ?? 50);
const runs = new Set(
  (process.env.BENCH_RUNS ?? "full,person,arrows,folders,quality").split(","),
);
const MiB = 1024;

const work = makeTempDir("vandrel-bench-");
const out = makeTempDir("vandrel-bench-out-");

// --- photos ------------------------------------------------------------------

async function makePhotos(folder, n) {
  mkdirSync(folder, { recursive: true });
  const portrait = join(work, "portrait.ppm");
  const landscape = join(work, "landscape.ppm");
  await magick(
    join(fixturesDir, "faces/grace_hopper.jpg"),
    "-resize",
    "3000x4000!",
    portrait,
  );
  await magick(
    join(fixturesDir, "faces/grace_hopper.jpg"),
    "-resize",
    "4000x3000!",
    landscape,
  );
  const names = [];
  for (let i = 0; i < n; i += 4) {
    await Promise.all(
      Array.from({ length: Math.min(4, n - i) }, async (_, k) => {
        const name = `IMG_${String(i + k + 1).padStart(4, "0")} ${1000 + i + k}.jpg`;
        await magick(
          (i + k) % 2 ? landscape : portrait,
          "-quality",
          "90",
          join(folder, name),
        );
        names[i + k] = name;
      }),
    );
  }
  return names;
}

/** A folder of `n` photos as hard links to the given files (regular files to the program). */
function linkedFolder(name, sources, n, pad = 5) {
  const folder = join(work, name);
  mkdirSync(folder);
  for (let i = 0; i < n; i++)
    linkSync(
      sources[i % sources.length],
      join(folder, `P_${String(i + 1).padStart(pad, "0")}.jpg`),
    );
  return folder;
}

// --- memory of the program's processes ----------------------------------------

class Sampler {
  constructor(session) {
    this.pids = () =>
      processTree(session.driver.pid).filter((p) => p !== session.driver.pid);
    this.peak = { rss: 0, pss: 0, byName: {} };
    this.timer = setInterval(() => this.sample(), 50);
  }
  sample() {
    const byName = memoryOf(this.pids());
    const total = (key) =>
      Object.values(byName).reduce((sum, m) => sum + m[key], 0);
    const pss = total("pss");
    if (pss > this.peak.pss)
      this.peak = { rss: Math.max(this.peak.rss, total("rss")), pss, byName };
    else this.peak.rss = Math.max(this.peak.rss, total("rss"));
  }
  snapshot() {
    return { ...this.peak };
  }
  stop() {
    clearInterval(this.timer);
  }
}

/** CPU seconds used so far, per process name. */
function cpuOf(pids) {
  const byName = {};
  for (const pid of pids) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      byName[name] = (Number(fields[11]) + Number(fields[12])) / 100;
    } catch {}
  }
  return byName;
}

const mib = (kib) => `${(kib / MiB).toFixed(0)} MiB`;
const perProcess = (byName) =>
  Object.entries(byName)
    .map(([name, m]) => `${name} ${mib(m.rss)} / ${mib(m.pss)}`)
    .join(", ");

// --- driving the page ----------------------------------------------------------

async function xdotool(...args) {
  return run("xdotool", args, { timeout: 20000 });
}

/** Answers the folder picker; the time (ms since the epoch) at which it was told to accept. */
async function pickFolderTimed(folder) {
  await xdotool("search", "--sync", "--onlyvisible", "--name", TITLE);
  const { stdout } = await xdotool("search", "--onlyvisible", "--name", TITLE);
  const win = stdout.trim().split("\n")[0];
  await xdotool("windowfocus", "--sync", win);
  await sleep(300);
  await xdotool("key", "--window", win, "ctrl+l");
  await sleep(300);
  await xdotool("type", "--window", win, "--delay", "10", folder);
  await sleep(300);
  const picked = Date.now();
  // From the keyboard, not as an event to the picker: see closingKey in
  // tests/e2e/windows.mjs.
  await xdotool("windowfocus", "--sync", win);
  await xdotool("key", "alt+s");
  return picked;
}

// In the page: resolves with the time (ms since the epoch) photo `progress` is
// shown with its crop stage and the frame after its first drawing, and the
// time the page got the focus back from the folder picker (null if it had it).
const shownAt = `async (expected) => {
  let closed = null;
  window.addEventListener('focus', () => (closed ??= performance.timeOrigin + performance.now()), { once: true });
  const shown = () => {
    const p = document.querySelector('header .progress');
    return p && p.textContent.replace(/\\s+/g, ' ') === expected && document.querySelector('.stage canvas') && document.querySelector('footer input');
  };
  while (!shown()) await new Promise((r) => setTimeout(r, 1));
  await new Promise((r) => requestAnimationFrame(() => r()));
  await new Promise((r) => requestAnimationFrame(() => r()));
  return { shown: performance.timeOrigin + performance.now(), closed };
}`;

// In the page: presses Enter and resolves with the ms until the next photo is shown.
const enterToNext = `async (expected) => {
  const shown = () => {
    const p = document.querySelector('header .progress');
    return p && p.textContent.replace(/\\s+/g, ' ') === expected && document.querySelector('.stage canvas') && document.querySelector('footer input');
  };
  const start = performance.now();
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', cancelable: true }));
  while (!shown()) await new Promise((r) => setTimeout(r, 1));
  await new Promise((r) => requestAnimationFrame(() => r()));
  await new Promise((r) => requestAnimationFrame(() => r()));
  return performance.now() - start;
}`;

/**
 * Starts the program on a folder; the ms from the picker's Select key to
 * photo 1 shown, and from the picker closed to photo 1 shown.
 */
async function openFolder(folder, total, { settings = {} } = {}) {
  const session = await launch({
    dirs: makeHome({ settings: { destinationDir: out, ...settings } }),
  });
  const sampler = new Sampler(session);
  if (process.env.BENCH_TRACE) {
    await xdotool("search", "--sync", "--onlyvisible", "--name", TITLE);
    await sleep(3000);
    console.log(
      "  idle, picker open, detector warmed:",
      perProcess(memoryOf(sampler.pids())),
    );
  }
  const shown = session.evaluate(shownAt, `1 / ${total}`);
  const picked = await pickFolderTimed(folder);
  const times = await shown;
  const firstMs = times.shown - picked;
  const afterPickerMs =
    times.closed === null ? null : times.shown - times.closed;
  return { session, sampler, firstMs, afterPickerMs };
}

/** Both start points of a "picked -> shown" figure, in seconds. */
const pickedToShown = ({ firstMs, afterPickerMs }) =>
  `${(firstMs / 1000).toFixed(2)} s from the Select key` +
  (afterPickerMs === null
    ? ""
    : `, ${(afterPickerMs / 1000).toFixed(2)} s from the picker closed`);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const report = [];
const line = (what, value, target) => {
  const text = `${what}: ${value}${target ? `   (target ${target})` : ""}`;
  report.push(text);
  console.log(text);
};

async function saveAll(
  session,
  total,
  thinkMs,
  onPhoto = () => {},
  pids = () => [],
) {
  const times = [];
  for (let i = 1; i < total; i++) {
    if (thinkMs) await sleep(thinkMs);
    times.push(await session.evaluate(enterToNext, `${i + 1} / ${total}`));
    onPhoto(i + 1);
    if (process.env.BENCH_TRACE)
      console.log(
        `  photo ${i + 1} after ${times.at(-1).toFixed(0)} ms:`,
        perProcess(memoryOf(pids())),
      );
  }
  return times;
}

// --- the runs --------------------------------------------------------------------

try {
  const photos = join(work, "photos");
  console.log(`making ${count} photos of 12 megapixels in ${photos}`);
  const names = await makePhotos(photos, count);
  const sources = names.map((n) => join(photos, n));
  let batchPeak = null;

  if (runs.has("full")) {
    const opened = await openFolder(photos, count);
    const { session, sampler } = opened;
    try {
      let peak10 = null;
      const cpuBefore = cpuOf(sampler.pids());
      const started = Date.now();
      const times = await saveAll(
        session,
        count,
        0,
        (shownIndex) => {
          if (shownIndex === Math.min(10, count)) peak10 = sampler.snapshot();
        },
        sampler.pids,
      );
      const perPhoto = (Date.now() - started) / (count - 1) / 1000;
      const cpuAfter = cpuOf(sampler.pids());
      const cpu = Object.entries(cpuAfter).map(
        ([name, s]) =>
          `${name} ${(((s - (cpuBefore[name] ?? 0)) / (count - 1)) * 1000).toFixed(0)} ms`,
      );
      sampler.sample();
      batchPeak = sampler.snapshot();
      line(
        "folder picked -> photo 1 shown with its crop",
        pickedToShown(opened),
        "<= 0.8 s",
      );
      line(
        `full pace, ${count} photos: time per photo`,
        `${perPhoto.toFixed(3)} s`,
        "<= 0.20 s",
      );
      line("  CPU time per photo", cpu.join(", "));
      line(
        "full pace: Enter -> next photo shown",
        `median ${median(times).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`,
        "median <= 150 ms",
      );
      line(
        `peak PSS, all processes, over ${count} photos`,
        mib(batchPeak.pss),
        "<= 450 MiB",
      );
      line(`peak RSS, all processes, over ${count} photos`, mib(batchPeak.rss));
      if (peak10) {
        const growth = (batchPeak.pss / peak10.pss - 1) * 100;
        line(
          "peak PSS after 10 photos / after all",
          `${mib(peak10.pss)} / ${mib(batchPeak.pss)} (+${growth.toFixed(1)} %)`,
          "within 10 %",
        );
      }
      line("  at the PSS peak (RSS / PSS)", perProcess(batchPeak.byName));
    } finally {
      sampler.stop();
      await session.close();
    }
  }

  if (runs.has("person")) {
    const total = Math.min(12, count);
    const folder = linkedFolder("person", sources, total);
    const { session, sampler } = await openFolder(folder, total);
    try {
      const times = await saveAll(session, total, 2000);
      line(
        `person's pace (2 s on each photo): Enter -> next photo shown`,
        `median ${median(times).toFixed(0)} ms (min ${Math.min(...times).toFixed(0)}, max ${Math.max(...times).toFixed(0)})`,
        "median <= 80 ms",
      );
    } finally {
      sampler.stop();
      await session.close();
    }
  }

  if (runs.has("arrows")) {
    const total = 201;
    const folder = linkedFolder("arrows", sources, total);
    const { session, sampler } = await openFolder(folder, total);
    try {
      const ms = await session.evaluate(`async () => {
        const start = performance.now();
        for (let i = 0; i < 200; i++) {
          window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowRight', cancelable: true }));
          await new Promise((r) => setTimeout(r, 30));
        }
        return performance.now() - start;
      }`);
      await session.evaluate(shownAt, `${total} / ${total}`);
      await sleep(1000);
      sampler.sample();
      const peak = sampler.snapshot();
      const against = batchPeak
        ? ` (a normal batch: ${mib(batchPeak.pss)} PSS, ${mib(batchPeak.rss)} RSS)`
        : "";
      line(
        `200 fast ArrowRight presses (${(ms / 1000).toFixed(1)} s): peak PSS / RSS`,
        `${mib(peak.pss)} / ${mib(peak.rss)}${against}`,
        "no higher than a normal batch's peak",
      );
      line("  at the PSS peak (RSS / PSS)", perProcess(peak.byName));
    } finally {
      sampler.stop();
      await session.close();
    }
  }

  if (runs.has("folders")) {
    const many = linkedFolder("five-thousand", sources.slice(0, 2), 5000);
    let opened = await openFolder(many, 5000);
    line(
      '5,000 photos: picked -> "1 / 5000" with the photo shown',
      pickedToShown(opened),
      "<= 1.0 s",
    );
    opened.sampler.stop();
    await opened.session.close();
    rmSync(many, { recursive: true, force: true });

    const crowded = join(work, "crowded");
    mkdirSync(crowded);
    for (let i = 0; i < 50000; i++)
      writeFileSync(
        join(crowded, `other_${String(i).padStart(5, "0")}.dat`),
        "",
      );
    for (let i = 0; i < 3; i++)
      linkSync(
        sources[i % sources.length],
        join(crowded, `photo_${i + 1}.jpg`),
      );
    opened = await openFolder(crowded, 3);
    line(
      '50,000 other files + 3 photos: picked -> "1 / 3" with the photo shown',
      pickedToShown(opened),
      "<= 1.0 s",
    );
    opened.sampler.stop();
    await opened.session.close();
    rmSync(crowded, { recursive: true, force: true });
  }

  if (runs.has("quality")) {
    const folder = join(work, "quality");
    mkdirSync(folder);
    linkSync(sources[0], join(folder, "A 1.jpg"));
    await magick(sources[0], "-rotate", "-90", join(folder, "B 2.jpg"));
    await exiftool(
      "-Orientation=6",
      "-n",
      "-overwrite_original",
      join(folder, "B 2.jpg"),
    );
    const saved = makeTempDir("vandrel-bench-quality-");
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: saved } }),
    });
    try {
      const shown = session.evaluate(shownAt, "1 / 2");
      await pickFolderTimed(folder);
      await shown;
      for (const [i, name] of [
        ["1", "A 1.jpg"],
        ["2", "B 2.jpg"],
      ]) {
        // The crop as shown, then the old way of writing it: the whole photo decoded and the crop drawn from it.
        const old = await session.evaluate(
          `async (path) => {
            const crop = document.querySelector('.stage').dataset.crop.split(',').map(Number);
            const bytes = await window.__shell.invoke('plugin:fs|read_file', { path });
            const image = await createImageBitmap(new Blob([bytes]), { imageOrientation: 'from-image' });
            const canvas = new OffscreenCanvas(600, 800);
            canvas.getContext('2d').drawImage(image, crop[0], crop[1], crop[2], crop[3], 0, 0, 600, 800);
            const size = [image.width, image.height];
            image.close();
            const blob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.92 });
            const data = new Uint8Array(await blob.arrayBuffer());
            let text = '';
            for (const b of data) text += String.fromCharCode(b);
            return { crop, size, jpeg: btoa(text) };
          }`,
          join(folder, name),
        );
        const before = join(saved, `before ${i}.jpg`);
        writeFileSync(before, Buffer.from(old.jpeg, "base64"));
        await session.evaluate(
          enterToNext.replace(
            "while (!shown())",
            "if (expected === 'end') return 0; while (!shown())",
          ),
          i === "1" ? "2 / 2" : "end",
        );
        await sleep(500);
        const written = join(saved, `${i}.jpg`);
        const { stderr } = await run("compare", [
          "-metric",
          "PSNR",
          written,
          before,
          "null:",
        ]).catch((e) => e);
        const psnr = stderr.trim().split(" ")[0];
        line(
          `saved crop vs the whole-photo path, ${name === "A 1.jpg" ? "12 MP photo" : "photo stored sideways (orientation 6)"}`,
          `${await identify(written)} vs ${await identify(before)}, PSNR ${psnr} dB (crop ${old.crop.map((v) => v.toFixed(1)).join(", ")} of ${old.size.join(" x ")})`,
          "same geometry, PSNR >= 40 dB",
        );
      }
    } finally {
      await session.close();
      rmSync(saved, { recursive: true, force: true });
    }
  }
} finally {
  rmSync(work, { recursive: true, force: true });
  rmSync(out, { recursive: true, force: true });
}
console.log(`\n${report.join("\n")}`);
