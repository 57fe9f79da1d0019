// X windows and the native folder picker, driven with xdotool.

import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { sleep } from "./processes.mjs";

const run = promisify(execFile);

async function xdotool(...args) {
  return run("xdotool", args, { timeout: 20000 });
}

// The visible windows whose title matches `name` (a regular expression), of
// the process `pid` when given; none is an empty list. A search can meet a
// window that is being made or destroyed and fail with an X error
// (BadWindow): it is run again.
export async function searchWindows(name, { pid, attempts = 20 } = {}) {
  const args = [
    "search",
    "--onlyvisible",
    ...(pid ? ["--pid", String(pid)] : []),
    "--name",
    name,
  ];
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await run("xdotool", args, { timeout: 10000 });
      return stdout.trim().split("\n").filter(Boolean);
    } catch (e) {
      const error = (e.stderr || "").trim();
      if (e.code === 1 && !error) return []; // nothing matches
      if (attempt >= attempts)
        throw new Error(`xdotool ${args.join(" ")}: ${error || e.message}`);
      await sleep(100);
    }
  }
}

// Waits up to `timeout` ms for a visible window titled `name` (see searchWindows).
export async function findWindow(name, { pid, timeout = 30000 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const [win] = await searchWindows(name, { pid });
    if (win) return win;
    if (Date.now() > end)
      throw new Error(`no visible window named ${name} after ${timeout} ms`);
    await sleep(100);
  }
}

// An X error: the window a command was aimed at had gone (BadWindow).
const isXError = (e) => /X Error|BadWindow/.test(`${e.stderr} ${e.message}`);

// Waits for the window titled `title`, gives it the focus and runs
// `steps(win)` on it. The window found can still go away before the steps
// reach it (an X error, BadWindow); they then run again on the window titled
// so by then.
async function onWindowTitled(title, steps, attempts = 3) {
  for (let attempt = 1; ; attempt++) {
    const win = await findWindow(title);
    try {
      await xdotool("windowfocus", "--sync", win);
      await sleep(300);
      return await steps(win);
    } catch (e) {
      if (attempt >= attempts || !isXError(e)) throw e;
      await sleep(300);
    }
  }
}

// Presses `key` (e.g. "Escape", "alt+s"), whose press closes `win`, as a
// keyboard does: through the X server's test extension to the focused
// window, here `win`. Sent with --window (as an event to that window) the
// release can meet the window already destroyed on a busy machine: xdotool
// then fails with BadWindow, and GTK, which saw the press but never its
// release, cancels the next folder picker the moment it opens. From the
// keyboard the release goes to whichever window has the focus by then.
async function closingKey(win, key) {
  await xdotool("windowfocus", "--sync", win);
  await xdotool("key", key);
}

// Waits for the folder picker titled `title`, types `folder` into its
// location field and accepts. (A plain Return fails on folders that have
// subfolders; Alt+S presses "Select".)
export async function pickFolder(title, folder) {
  await onWindowTitled(title, async (win) => {
    await xdotool("key", "--window", win, "ctrl+l");
    await sleep(300);
    await xdotool("type", "--window", win, "--delay", "10", folder);
    await sleep(300);
    await closingKey(win, "alt+s");
  });
  await sleep(300);
}

export async function cancelFolderPicker(title) {
  await onWindowTitled(title, (win) => closingKey(win, "Escape"));
  await sleep(300);
}
