// Memory of the main process (not the web or network process) while the page
// reads a batch of photo-sized files, as the batch does: the read answers and
// the asset decodes pass through it and should not stay. Run by hand after a
// build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node tests/bench/main_memory.mjs [files] [MB each]
// Reports the main process's resident (RSS) and proportional (PSS) memory
// after start-up (the page loaded, the detector's assets served), its peak RSS
// while the files are read, and both once they have been read.
//
// Measured (20 and 30 files of 6 MB, 8 cores under a load of 15-25):
//   before: 152-154 MiB RSS after start-up; peak 192; after the reads 180-182
//     RSS, 84-102 PSS: the freed read answers stayed in the workers' malloc
//     arenas (glibc had raised its mmap threshold after the first large free).
//   after (a fixed 256 KiB mmap threshold): 152 after start-up; peak 177-178;
//     after the reads 154-155 RSS, 57-58 PSS, back to where it started.
//   Neither the asset server nor the read answers keep a copy: each decoded
//   asset and each file's bytes live in the answer's stream until the engine
//   has read it. The engine reads a custom-scheme answer 8 KB per main-loop
//   turn; four reads at once take 0.7 x the time of four in a row, so the
//   cost is per piece, not the wait between turns. A profile of the main
//   process (perf, five 10 MB reads) shows about 1 s of its CPU per 10 MB:
//   45 % copying into freshly mapped shared memory and a third unmapping it
//   again (TLB flushes on every core), the engine's hand-over of each 8 KB
//   piece to the web process. The scheme API offers no larger pieces.
import { writeFileSync, readFileSync, rmSync } from "node:fs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { launch, makeTempDir, sleep } from "../e2e/harness.mjs";

const run = promisify(execFile);
const count = Number(process.argv[2] ?? 30);
const mb = Number(process.argv[3] ?? 6);
const folder = makeTempDir();
const files = Array.from({ length: count }, (_, i) => {
  const f = join(folder, `IMG_${i}.jpg`);
  writeFileSync(f, randomBytes(mb * 1024 * 1024));
  return f;
});

const memory = (pid) => {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
  const kb = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))[1]);
  return { rss: kb("Rss") / 1024, pss: kb("Pss") / 1024 };
};
const fmt = (m) => `RSS ${m.rss.toFixed(0)} MiB, PSS ${m.pss.toFixed(0)} MiB`;

const session = await launch();
try {
  const { stdout } = await run("ps", ["-o", "pid=,comm=", "--ppid", String(session.driver.pid)]);
  const pid = Number(stdout.split("\n").find((l) => l.trim().endsWith("vandrel")).trim().split(/\s+/)[0]);
  // The page loads its detector (11 MB runtime, 0.2 MB model) at start.
  await session.evaluate(`async () => {
    await fetch("/mediapipe/wasm/vision_wasm_internal.wasm").then((r) => r.arrayBuffer());
    await fetch("/mediapipe/blaze_face_short_range.tflite").then((r) => r.arrayBuffer());
  }`);
  await sleep(3000);
  const idle = memory(pid);
  let peak = idle.rss;
  const sampler = setInterval(() => (peak = Math.max(peak, memory(pid).rss)), 10);
  const t0 = Date.now();
  // The batch reads the shown photo and the next one ahead: two in flight.
  await session.evaluate(`async (files) => {
    for (let i = 0; i < files.length; i += 2) {
      await Promise.all(files.slice(i, i + 2).map((path) => window.__shell.invoke("plugin:fs|read_file", { path })));
    }
  }`, files);
  const ms = Date.now() - t0;
  await sleep(1000);
  clearInterval(sampler);
  const after = memory(pid);
  console.log(`main process after start-up:          ${fmt(idle)}`);
  console.log(`peak RSS while reading ${count} x ${mb} MB:    ${peak.toFixed(0)} MiB`);
  console.log(`main process after the reads:          ${fmt(after)}`);
  console.log(`reads took ${ms} ms (${((count * mb) / (ms / 1000)).toFixed(0)} MB/s)`);
} finally {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
}
