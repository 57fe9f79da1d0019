// Drives the real `vandrel` executable through WebKitWebDriver under Xvfb.
//
// Each `launch()` gets its own temporary home (HOME and the XDG folders), so
// settings.json, the web view profile and the photos of one test never meet
// another's. Run the tests with scripts/run-tests.sh, or by hand:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node --test tests/e2e/

import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const APP_ID = "dev.tolvane.vandrel";

export const repoRoot = resolve(new URL("../..", import.meta.url).pathname);
export const fixturesDir = join(repoRoot, "tests/fixtures");
export const buildDir = process.env.VANDREL_BUILD_DIR || join(repoRoot, "build");
export const vandrelBinary = join(buildDir, "src/vandrel");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function freePort() {
  return new Promise((res, rej) => {
    const server = createServer();
    server.once("error", rej);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => res(port));
    });
  });
}

// A temporary home with the XDG folders; `settings` (an object) is written
// as the settings file's "settings" record before the program starts.
export function makeHome({ settings, settingsFileText } = {}) {
  const home = mkdtempSync(join(tmpdir(), "vandrel-e2e-"));
  const dirs = {
    home,
    data: join(home, ".local/share"),
    config: join(home, ".config"),
    cache: join(home, ".cache"),
  };
  for (const d of [dirs.data, dirs.config, dirs.cache]) mkdirSync(d, { recursive: true });
  dirs.appData = join(dirs.data, APP_ID);
  dirs.settingsFile = join(dirs.appData, "settings.json");
  if (settings !== undefined || settingsFileText !== undefined) {
    mkdirSync(dirs.appData, { recursive: true });
    writeFileSync(dirs.settingsFile, settingsFileText ?? JSON.stringify({ settings }, null, 2));
  }
  return dirs;
}

export function readSettingsFile(dirs) {
  return existsSync(dirs.settingsFile) ? readFileSync(dirs.settingsFile, "utf8") : null;
}

function environmentFor(dirs) {
  return {
    ...process.env,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    // Natural sorting and collation follow the locale: pin one.
    LANG: "en_US.UTF-8",
    LC_ALL: "",
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
  };
}

class Session {
  constructor(base, id, driver, dirs, output) {
    this.base = base;
    this.id = id;
    this.driver = driver;
    this.dirs = dirs;
    this.output = output;
  }

  async command(method, path, body) {
    const res = await fetch(`${this.base}/session/${this.id}${path}`, {
      method,
      headers: body ? { "Content-Type": "application/json" } : undefined,
      body: body ? JSON.stringify(body) : undefined,
    });
    const json = await res.json();
    if (!res.ok || (json.value && json.value.error)) {
      const e = json.value || {};
      throw new Error(`WebDriver ${method} ${path}: ${e.error}: ${e.message}`);
    }
    return json.value;
  }

  // Runs `script` (a function body) in the page; `arguments` holds args.
  execute(script, ...args) {
    return this.command("POST", "/execute/sync", { script, args });
  }

  // The last argument is the callback that finishes the script.
  executeAsync(script, ...args) {
    return this.command("POST", "/execute/async", { script, args });
  }

  // Evaluates an async function expression in the page and returns its value;
  // a rejection becomes a thrown Error here.
  async evaluate(fnSource, ...args) {
    const out = await this.executeAsync(
      `const done = arguments[arguments.length - 1];
       const args = Array.prototype.slice.call(arguments, 0, -1);
       Promise.resolve().then(() => (${fnSource})(...args))
         .then((value) => done({ ok: true, value }), (e) => done({ ok: false, error: String(e && e.message || e) }));`,
      ...args,
    );
    if (!out.ok) throw new Error(out.error);
    return out.value;
  }

  setScriptTimeout(ms) {
    return this.command("POST", "/timeouts", { script: ms });
  }

  async find(css) {
    const v = await this.command("POST", "/element", { using: "css selector", value: css });
    return v[ELEMENT];
  }

  async findAll(css) {
    const v = await this.command("POST", "/elements", { using: "css selector", value: css });
    return v.map((e) => e[ELEMENT]);
  }

  click(element) {
    return this.command("POST", `/element/${element}/click`, {});
  }

  async clickCss(css) {
    return this.click(await this.find(css));
  }

  typeInto(element, text) {
    return this.command("POST", `/element/${element}/value`, { text });
  }

  text(element) {
    return this.command("GET", `/element/${element}/text`);
  }

  // Presses keys as the keyboard would (WebDriver key codes, e.g. Keys.Enter).
  async press(...keys) {
    const actions = [];
    for (const k of keys) actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.command("DELETE", "/actions");
  }

  // Pointer actions in viewport coordinates: steps like
  // { type: "pointerMove", x, y } / { type: "pointerDown", button: 0 } / { type: "pointerUp", button: 0 }.
  async pointer(steps) {
    const actions = steps.map((s) => (s.type === "pointerMove" ? { duration: 0, origin: "viewport", ...s } : s));
    await this.command("POST", "/actions", {
      actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }],
    });
    await this.command("DELETE", "/actions");
  }

  async wheel(x, y, deltaY) {
    await this.command("POST", "/actions", {
      actions: [{ type: "wheel", id: "wheel", actions: [{ type: "scroll", x, y, deltaX: 0, deltaY, duration: 0, origin: "viewport" }] }],
    });
    // Release the source: the driver otherwise sends only the change from the
    // previous scroll's delta next time.
    await this.command("DELETE", "/actions");
  }

  async screenshot(file) {
    const b64 = await this.command("GET", "/screenshot");
    writeFileSync(file, Buffer.from(b64, "base64"));
    return file;
  }

  windowRect() {
    return this.command("GET", "/window/rect");
  }

  // Polls `check` (run in the page, a function body returning a value) until
  // it returns something truthy.
  async waitFor(check, { timeout = 30000, interval = 100, what = check } = {}) {
    const end = Date.now() + timeout;
    let last;
    while (Date.now() < end) {
      try {
        last = await this.execute(check);
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(interval);
    }
    throw new Error(`timed out waiting for: ${what} (last: ${last})`);
  }

  // Text of the whole page body.
  bodyText() {
    return this.execute("return document.body.innerText;");
  }

  async close() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: "DELETE" });
    } catch {}
    this.driver.kill("SIGTERM");
    await new Promise((r) => {
      if (this.driver.exitCode !== null) return r();
      this.driver.once("exit", r);
      setTimeout(r, 3000);
    });
    // The web process may still be writing its shader cache for a moment.
    if (!process.env.VANDREL_KEEP_HOME) {
      try {
        rmSync(this.dirs.home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch {}
    }
  }
}

// Starts the real program under WebKitWebDriver and waits for its page.
export async function launch({ dirs = makeHome(), waitForPage = true } = {}) {
  const port = await freePort();
  const output = [];
  const driver = spawn("WebKitWebDriver", [`--port=${port}`], { env: environmentFor(dirs), stdio: ["ignore", "pipe", "pipe"] });
  driver.stdout.on("data", (d) => output.push(d.toString()));
  driver.stderr.on("data", (d) => output.push(d.toString()));
  const base = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 100; i++) {
    try {
      const r = await fetch(`${base}/status`);
      if (r.ok) break;
    } catch {}
    await sleep(50);
  }
  const res = await fetch(`${base}/session`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: vandrelBinary, args: [] } } },
    }),
  });
  const json = await res.json();
  if (!res.ok || !json.value?.sessionId) {
    driver.kill();
    throw new Error(`could not start a session: ${JSON.stringify(json)}\n${output.join("")}`);
  }
  const session = new Session(base, json.value.sessionId, driver, dirs, output);
  await session.setScriptTimeout(60000);
  if (waitForPage) {
    await session.waitFor("return document.readyState === 'complete' && !!window.__shell;", { what: "the page" });
  }
  return session;
}

// WebDriver key codes.
export const Keys = {
  Enter: "\uE007",
  Escape: "\uE00C",
  ArrowLeft: "\uE012",
  ArrowRight: "\uE014",
  Backspace: "\uE003",
  Tab: "\uE004",
};

// --- the native folder picker, driven with xdotool ---------------------------

async function xdotool(...args) {
  return run("xdotool", args, { timeout: 20000 });
}

// Waits for the window titled `title` to show and gives it the focus.
async function focusWindowTitled(title) {
  await xdotool("search", "--sync", "--onlyvisible", "--name", title);
  const { stdout } = await xdotool("search", "--onlyvisible", "--name", title);
  const win = stdout.trim().split("\n")[0];
  await xdotool("windowfocus", "--sync", win);
  await sleep(300);
  return win;
}

// Waits for the folder picker titled `title`, types `folder` into its
// location field and accepts. (A plain Return fails on folders that have
// subfolders; Alt+S presses "Select".)
export async function pickFolder(title, folder) {
  const win = await focusWindowTitled(title);
  await xdotool("key", "--window", win, "ctrl+l");
  await sleep(300);
  await xdotool("type", "--window", win, "--delay", "10", folder);
  await sleep(300);
  await xdotool("key", "--window", win, "alt+s");
  await sleep(300);
}

export async function cancelFolderPicker(title) {
  const win = await focusWindowTitled(title);
  await xdotool("key", "--window", win, "Escape");
  await sleep(300);
}

// --- photos for tests ---------------------------------------------------------

// Runs ImageMagick's convert / exiftool / identify.
export async function magick(...args) {
  return run("convert", args, { timeout: 60000, maxBuffer: 1 << 26 });
}

export async function exiftool(...args) {
  return run("exiftool", args, { timeout: 30000 });
}

// "WxH" of an image file, as stored.
export async function identify(file, format = "%w x %h %m") {
  const { stdout } = await run("identify", ["-format", format, file], { timeout: 30000 });
  return stdout.trim();
}

export function makeTempDir(prefix = "vandrel-photos-") {
  return mkdtempSync(join(tmpdir(), prefix));
}
