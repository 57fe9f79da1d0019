// The window "main" as the X server sees it, and the settings file after a
// first run. The test starts the program itself (the driver only attaches to
// it), so it sees the program end and its exit status.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import {
  endProcess,
  environmentFor,
  findWindow,
  launch,
  makeHome,
  searchWindows,
  sleep,
  vandrelBinary,
} from "./harness.mjs";

const run = promisify(execFile);

test("the window is titled Vandrel, 1100 x 800, at least 900 x 680, its page has the keys, and the first run leaves {} as settings", async () => {
  const dirs = makeHome();
  const session = await launch({ dirs, own: true });
  try {
    const win = await findWindow("^Vandrel$", { pid: session.program.pid });
    const { stdout: name } = await run("xdotool", ["getwindowname", win]);
    assert.equal(name.trim(), "Vandrel");

    const { stdout: info } = await run("xwininfo", ["-id", win]);
    assert.match(info, /Width: 1100\b/);
    assert.match(info, /Height: 800\b/);

    const { stdout: hints } = await run("xprop", [
      "-id",
      win,
      "WM_NORMAL_HINTS",
    ]);
    assert.match(hints, /minimum size: 900 by 680/);

    // The first-run settings page shows once the page has read the settings store.
    await session.waitFor(
      "return document.querySelector('.page h1')?.textContent === 'Settings';",
    );
    // The page has the keyboard from the start.
    assert.equal(await session.evaluate("() => document.hasFocus()"), true);

    // End the program politely: it writes what it holds on the way out.
    assert.equal(await endProcess(session.program), 0);
    assert.ok(
      existsSync(dirs.settingsFile),
      "settings.json exists after the first run",
    );
    assert.equal(readFileSync(dirs.settingsFile, "utf8"), "{}");
  } finally {
    await session.close();
  }
});

test(
  "no frame of the window is light while the program starts",
  { timeout: 90000 },
  async () => {
    const dirs = makeHome();
    const program = spawn(vandrelBinary, [], {
      env: environmentFor(dirs),
      stdio: ["ignore", "ignore", "ignore"],
    });
    try {
      // Captures from the moment the window maps until well after the page
      // (here the dark first-run settings page) has painted.
      let win;
      const mapped = Date.now() + 30000;
      while (!win && Date.now() < mapped) {
        [win] = await searchWindows("^Vandrel$", { pid: program.pid });
        if (!win) await sleep(10);
      }
      assert.ok(win, "the window never mapped");
      const script = join(
        dirname(fileURLToPath(import.meta.url)),
        "window_brightness.py",
      );
      const { stdout } = await run("python3", [script, win, "6"], {
        timeout: 60000,
      });
      const brightness = stdout.trim().split("\n").filter(Boolean).map(Number);
      assert.ok(brightness.length >= 5, `only ${brightness.length} captures`);
      // The page is #191b1f with light text; the theme's window and an empty
      // web view are near white.
      assert.deepEqual(
        brightness.filter((b) => b > 0.4),
        [],
        `mean brightness of each capture: ${brightness.join(" ")}`,
      );
    } finally {
      await endProcess(program);
    }
  },
);
