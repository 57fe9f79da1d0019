// The window definition's members as the X server sees them, on windows made
// by the program's own reader and window code (tests/unit/window's probe).
// Xvfb runs no window manager, so what is checked is what the window asks
// for: its position, size hints, state and hints properties.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFile } from "node:child_process";
import { promisify } from "node:util";
import { join } from "node:path";
import { buildDir } from "./harness.mjs";

const run = promisify(execFile);
const probe = join(buildDir, "tests/window_probe");

// Starts the probe with `definition`, hands its window id to `look`, ends it.
async function withWindow(definition, look) {
  const child = spawn(probe, [JSON.stringify(definition)], {
    stdio: ["pipe", "pipe", "inherit"],
    env: { ...process.env, GDK_BACKEND: "x11" },
  });
  try {
    const id = await new Promise((resolve, reject) => {
      let out = "";
      child.stdout.on("data", (d) => {
        out += d;
        const m = out.match(/window (0x[0-9a-f]+)/);
        if (m) resolve(m[1]);
      });
      child.once("exit", (code) =>
        reject(new Error(`probe ended (${code}) before its window showed`)),
      );
    });
    return await look(id);
  } finally {
    child.stdin.end();
    await new Promise((r) =>
      child.exitCode !== null ? r() : child.once("exit", r),
    );
  }
}

const xprop = async (id, ...names) =>
  (await run("xprop", ["-id", id, ...names])).stdout;
const xwininfo = async (id) => (await run("xwininfo", ["-id", id])).stdout;

test("window members reach the window", async (t) => {
  const cases = [
    {
      what: "defaults: shown, decorated, no state",
      definition: {},
      check: async (id) => {
        assert.match(await xwininfo(id), /Map State: IsViewable/);
        assert.match(
          await xprop(id, "_NET_WM_STATE"),
          /not found|no such atom/,
        );
        assert.match(
          await xprop(id, "WM_HINTS"),
          /accepts input or input focus: True/,
        );
      },
    },
    {
      what: "x and y place the window",
      definition: { x: 40, y: 60, width: 300, height: 200 },
      check: async (id) => {
        const info = await xwininfo(id);
        assert.match(info, /Absolute upper-left X: +40\b/);
        assert.match(info, /Absolute upper-left Y: +60\b/);
        assert.match(info, /Width: 300\b/);
      },
    },
    {
      what: "center places it in the middle of the screen",
      definition: { center: true, width: 400, height: 300 },
      check: async (id) => {
        const screen = (await run("xdpyinfo")).stdout.match(
          /dimensions: +(\d+)x(\d+)/,
        );
        const info = await xwininfo(id);
        assert.match(
          info,
          new RegExp(`Absolute upper-left X: +${(screen[1] - 400) / 2}\\b`),
        );
        assert.match(
          info,
          new RegExp(`Absolute upper-left Y: +${(screen[2] - 300) / 2}\\b`),
        );
      },
    },
    {
      what: "visible false leaves it unmapped",
      definition: { visible: false },
      check: async (id) =>
        assert.match(await xwininfo(id), /Map State: IsUnMapped/),
    },
    {
      what: "maximized, always on top, skip taskbar, on all workspaces",
      definition: {
        maximized: true,
        alwaysOnTop: true,
        skipTaskbar: true,
        visibleOnAllWorkspaces: true,
      },
      check: async (id) => {
        const state = await xprop(id, "_NET_WM_STATE");
        for (const s of [
          "_NET_WM_STATE_MAXIMIZED_VERT",
          "_NET_WM_STATE_MAXIMIZED_HORZ",
          "_NET_WM_STATE_ABOVE",
          "_NET_WM_STATE_SKIP_TASKBAR",
          "_NET_WM_STATE_STICKY",
        ])
          assert.ok(state.includes(s), `${s} in ${state}`);
      },
    },
    {
      what: "fullscreen and always on bottom",
      definition: { fullscreen: true, alwaysOnBottom: true },
      check: async (id) => {
        const state = await xprop(id, "_NET_WM_STATE");
        assert.ok(state.includes("_NET_WM_STATE_FULLSCREEN"), state);
        assert.ok(state.includes("_NET_WM_STATE_BELOW"), state);
      },
    },
    {
      what: "no decorations, not closable",
      definition: { decorations: false, closable: false },
      check: async (id) => {
        // Motif hints: flags, functions, decorations. Functions "all but
        // close" (0x21), decorations none (0).
        const hints = await xprop(id, "_MOTIF_WM_HINTS");
        assert.match(hints, /= 0x3, 0x21, 0x0\b/);
      },
    },
    {
      what: "not resizable: the size is fixed",
      definition: { resizable: false, width: 320, height: 240 },
      check: async (id) => {
        const hints = await xprop(id, "WM_NORMAL_HINTS");
        assert.match(hints, /minimum size: 320 by 240/);
        assert.match(hints, /maximum size: 320 by 240/);
      },
    },
    {
      what: "not focusable, own class name",
      definition: { focusable: false, windowClassname: "probe-class" },
      check: async (id) => {
        assert.match(
          await xprop(id, "WM_HINTS"),
          /accepts input or input focus: False/,
        );
        assert.match(
          await xprop(id, "WM_CLASS"),
          /"probe-class", "probe-class"/,
        );
      },
    },
    {
      what: "prevent overflow keeps it inside the screen",
      definition: {
        width: 5000,
        height: 4000,
        preventOverflow: { width: 100, height: 50 },
      },
      check: async (id) => {
        const screen = (await run("xdpyinfo")).stdout.match(
          /dimensions: +(\d+)x(\d+)/,
        );
        const info = await xwininfo(id);
        assert.match(info, new RegExp(`Width: ${screen[1] - 100}\\b`));
        assert.match(info, new RegExp(`Height: ${screen[2] - 50}\\b`));
      },
    },
  ];
  for (const c of cases)
    await t.test(c.what, () => withWindow(c.definition, c.check));
});
