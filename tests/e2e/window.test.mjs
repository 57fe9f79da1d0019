// The window "main" as the X server sees it, and the settings file after a
// first run. The test starts the program itself (the driver only attaches to
// it), so it sees the program end and its exit status.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, readFileSync } from "node:fs";
import { endProcess, findWindow, launch, makeHome } from "./harness.mjs";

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

    const { stdout: hints } = await run("xprop", ["-id", win, "WM_NORMAL_HINTS"]);
    assert.match(hints, /minimum size: 900 by 680/);

    // The first-run settings page shows once the page has read the settings store.
    await session.waitFor("return document.querySelector('.page h1')?.textContent === 'Settings';");
    // The page has the keyboard from the start.
    assert.equal(await session.evaluate("() => document.hasFocus()"), true);

    // End the program politely: it writes what it holds on the way out.
    assert.equal(await endProcess(session.program), 0);
    assert.ok(existsSync(dirs.settingsFile), "settings.json exists after the first run");
    assert.equal(readFileSync(dirs.settingsFile, "utf8"), "{}");
  } finally {
    await session.close();
  }
});
