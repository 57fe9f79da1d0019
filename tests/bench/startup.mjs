// Process start to the window "main" shown, median of several runs.
// Target: 0.4 s. Run by hand under Xvfb after a build, inside a session bus
// as a desktop has one (without it GTK spends ~0.1 s trying to start one):
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a dbus-run-session node tests/bench/startup.mjs [runs]
// Results so far, with the platform's own floor, are in RESULTS.md.
import { spawn, execFile } from "node:child_process";
import { promisify } from "node:util";
import { rmSync } from "node:fs";
import { makeHome, vandrelBinary } from "../e2e/harness.mjs";

const run = promisify(execFile);
const runs = Number(process.argv[2] || 9);
const times = [];

for (let i = 0; i < runs; i++) {
  const dirs = makeHome();
  const started = process.hrtime.bigint();
  const child = spawn(vandrelBinary, [], {
    env: {
      ...process.env,
      HOME: dirs.home,
      XDG_DATA_HOME: dirs.data,
      XDG_CONFIG_HOME: dirs.config,
      XDG_CACHE_HOME: dirs.cache,
    },
    stdio: "ignore",
  });
  // Poll for the mapped window (xdotool's own --sync waits half a second between looks).
  for (;;) {
    const found = await run("xdotool", [
      "search",
      "--onlyvisible",
      "--pid",
      String(child.pid),
      "--name",
      "^Vandrel$",
    ]).then(
      () => true,
      () => false,
    );
    if (found) break;
    await new Promise((r) => setTimeout(r, 10));
  }
  times.push(Number(process.hrtime.bigint() - started) / 1e9);
  child.kill("SIGTERM");
  await new Promise((r) =>
    child.exitCode !== null ? r() : child.once("exit", r),
  );
  rmSync(dirs.home, { recursive: true, force: true });
}

times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
console.log(
  `start to window shown: median ${median.toFixed(3)} s over ${runs} runs (min ${times[0].toFixed(3)}, max ${times.at(-1).toFixed(3)})`,
);
