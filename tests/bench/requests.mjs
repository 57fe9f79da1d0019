// Page requests through the bridge, measured inside the real web view.
// Targets: a small round trip under 2 ms; 100 small requests in flight at
// once under 50 ms in all; reading a 10 MB file within 1.2 x the engine's
// floor for a custom-scheme answer of that size (about 330 ms on these
// machines: WebKit pulls a response stream in 8 KB reads). As the floor this
// script times the page's own origin answering the detector's 14.7 MB runtime
// from memory, scaled to 10 MB (it includes that asset's Brotli decode, so it
// errs on the high side).
// Run by hand after a build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node tests/bench/requests.mjs
import { writeFileSync, rmSync } from "node:fs";
import { join } from "node:path";
import { randomBytes } from "node:crypto";
import { launch, makeTempDir } from "../e2e/harness.mjs";

const folder = makeTempDir();
const big = join(folder, "ten.bin");
writeFileSync(big, randomBytes(10 * 1024 * 1024));
const session = await launch();
try {
  const r = await session.evaluate(
    `async (big) => {
      const invoke = window.__shell.invoke;
      const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
      const small = [];
      for (let i = 0; i < 300; i++) {
        const t = performance.now();
        await invoke("plugin:path|join", { paths: ["/a", "b"] });
        small.push(performance.now() - t);
      }
      const burst = [];
      for (let k = 0; k < 10; k++) {
        const t = performance.now();
        await Promise.all(Array.from({ length: 100 }, (_, i) => invoke("plugin:path|join", { paths: ["/a", String(i)] })));
        burst.push(performance.now() - t);
      }
      const read = [];
      for (let k = 0; k < 5; k++) {
        const t = performance.now();
        const bytes = await invoke("plugin:fs|read_file", { path: big });
        if (bytes.byteLength !== 10 * 1024 * 1024) throw new Error("short read");
        read.push(performance.now() - t);
      }
      const floor = [];
      for (let k = 0; k < 5; k++) {
        const t = performance.now();
        const body = await (await fetch("/mediapipe/wasm/vision_wasm_internal.wasm", { cache: "no-store" })).arrayBuffer();
        floor.push(((performance.now() - t) * (10 * 1024 * 1024)) / body.byteLength);
      }
      return { small: median(small), burst: median(burst), read: median(read), floor: median(floor) };
    }`,
    big,
  );
  console.log(
    `small round trip: median ${r.small.toFixed(2)} ms (target < 2 ms)`,
  );
  console.log(
    `100 requests in flight: median ${r.burst.toFixed(1)} ms in all (target < 50 ms)`,
  );
  console.log(
    `read 10 MB: median ${r.read.toFixed(0)} ms; engine floor ~${r.floor.toFixed(0)} ms for 10 MB; ratio ${(r.read / r.floor).toFixed(2)} (target <= 1.2)`,
  );
} finally {
  await session.close();
  rmSync(folder, { recursive: true, force: true });
}
