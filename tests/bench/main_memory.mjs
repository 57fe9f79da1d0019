// Memory of the main process (not the web or network process) while the page
// reads a batch of photo-sized files, as the batch does: the read answers and
// the asset decodes pass through it and should not stay. Run by hand after a
// build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node tests/bench/main_memory.mjs [files] [MB each]
// Reports the main process's resident (RSS) and proportional (PSS) memory
// after start-up (the page loaded, the detector's assets served), its peak RSS
// while the files are read, and both once they have been read.
// Target: after the reads, back to its size after start-up. Results so far
// are in RESULTS.md.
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
  const kb = (name) =>
    Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, "m"))[1]);
  return { rss: kb("Rss") / 1024, pss: kb("Pss") / 1024 };
};
const fmt = (m) => `RSS ${m.rss.toFixed(0)} MiB, PSS ${m.pss.toFixed(0)} MiB`;

const session = await launch();
try {
  const { stdout } = await run("ps", [
    "-o",
    "pid=,comm=",
    "--ppid",
    String(session.driver.pid),
  ]);
  const pid = Number(
    stdout
      .split("\n")
      .find((l) => l.trim().endsWith("vandrel"))
      .trim()
      .split(/\s+/)[0],
  );
  // The page loads its detector (11 MB runtime, 0.2 MB model) at start.
  await session.evaluate(`async () => {
    await fetch("/mediapipe/wasm/vision_wasm_internal.wasm").then((r) => r.arrayBuffer());
    await fetch("/mediapipe/blaze_face_short_range.tflite").then((r) => r.arrayBuffer());
  }`);
  await sleep(3000);
  const idle = memory(pid);
  let peak = idle.rss;
  const sampler = setInterval(
    () => (peak = Math.max(peak, memory(pid).rss)),
    10,
  );
  const t0 = Date.now();
  // The batch reads the shown photo and the next one ahead: two in flight.
  await session.evaluate(
    `async (files) => {
    for (let i = 0; i < files.length; i += 2) {
      await Promise.all(files.slice(i, i + 2).map((path) => window.__shell.invoke("plugin:fs|read_file", { path })));
    }
  }`,
    files,
  );
  const ms = Date.now() - t0;
  await sleep(1000);
  clearInterval(sampler);
  const after = memory(pid);
  console.log(`main process after start-up:          ${fmt(idle)}`);
  console.log(
    `peak RSS while reading ${count} x ${mb} MB:    ${peak.toFixed(0)} MiB`,
  );
  console.log(`main process after the reads:          ${fmt(after)}`);
  console.log(
    `reads took ${ms} ms (${((count * mb) / (ms / 1000)).toFixed(0)} MB/s)`,
  );
} finally {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
}
