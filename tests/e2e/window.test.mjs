// The window "main" as the X server sees it, with the program started
// directly (no driver), and its settings file after a first run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, readFileSync, rmSync } from "node:fs";
import { makeHome, vandrelBinary, sleep } from "./harness.mjs";

const run = promisify(execFile);

test("the window is titled Vandrel, 1100 x 800, at least 900 x 680, and the first run leaves {} as settings", async () => {
  const dirs = makeHome();
  const child = spawn(vandrelBinary, [], {
    env: { ...process.env, HOME: dirs.home, XDG_DATA_HOME: dirs.data, XDG_CONFIG_HOME: dirs.config, XDG_CACHE_HOME: dirs.cache },
    stdio: "ignore",
  });
  try {
    const { stdout } = await run("xdotool", ["search", "--sync", "--onlyvisible", "--pid", String(child.pid), "--name", "^Vandrel$"], { timeout: 20000 });
    const win = stdout.trim().split("\n")[0];
    const { stdout: name } = await run("xdotool", ["getwindowname", win]);
    assert.equal(name.trim(), "Vandrel");

    const { stdout: info } = await run("xwininfo", ["-id", win]);
    assert.match(info, /Width: 1100\b/);
    assert.match(info, /Height: 800\b/);

    const { stdout: hints } = await run("xprop", ["-id", win, "WM_NORMAL_HINTS"]);
    assert.match(hints, /minimum size: 900 by 680/);

    // Let the page open the settings store, then end the program politely.
    await sleep(5000);
  } finally {
    child.kill("SIGTERM");
    await new Promise((r) => (child.exitCode !== null ? r() : child.once("exit", r)));
  }
  assert.equal(child.exitCode, 0);
  assert.ok(existsSync(dirs.settingsFile), "settings.json exists after the first run");
  assert.equal(readFileSync(dirs.settingsFile, "utf8"), "{}");
  rmSync(dirs.home, { recursive: true, force: true });
});
