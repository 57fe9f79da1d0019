// Drives the real `vandrel` executable through WebKitWebDriver under Xvfb.
//
// Each `launch()` gets its own temporary home (HOME and the XDG folders), so
// settings.json, the web view profile and the photos of one test never meet
// another's. Run the tests with scripts/run-tests.sh, or by hand:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a node --test tests/e2e/
//
// Every temporary folder made here is removed when the test file ends, also
// when a test failed half-way: open sessions are closed first and the removal
// waits for every process started with that home (the web process writes its
// shader cache after the window has gone).

import { spawn, execFile } from "node:child_process";
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, readFileSync, readdirSync, existsSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import { after } from "node:test";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";
export const APP_ID = "dev.tolvane.vandrel";

export const repoRoot = resolve(new URL("../..", import.meta.url).pathname);
export const fixturesDir = join(repoRoot, "tests/fixtures");
export const buildDir = process.env.VANDREL_BUILD_DIR || join(repoRoot, "build");
export const vandrelBinary = join(buildDir, "src/vandrel");

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- temporary folders and the processes that use them -------------------------

const keepTemp = !!process.env.VANDREL_KEEP_HOME;
const tempDirs = new Set();
const openSessions = new Set();
// Every process the harness starts carries this variable (naming its home),
// and so do the web and network processes the program starts in turn.
const MARK = "VANDREL_E2E_HOME";

// A fresh folder in the temporary folder, removed when the test file ends.
export function makeTempDir(prefix = "vandrel-photos-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.add(dir);
  return dir;
}

// The command name of process `pid` ("" when it is gone).
function commOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The processes still running that were started with `home` as MARK.
function processesOf(home) {
  const wanted = `${MARK}=${home}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    let environ;
    try {
      environ = readFileSync(`/proc/${entry}/environ`, "latin1");
    } catch {
      continue;  // gone, or not ours to read
    }
    if (environ.split("\0").includes(wanted)) found.push(Number(entry));
  }
  return found;
}

// The web processes running for `session` (their pids).
export function webProcesses(session) {
  return processesOf(session.dirs.home).filter((pid) => commOf(pid) === "WebKitWebProces");
}

// The environment of the web process the program started for `session`, as
// a Map of its variables; null when none of it runs.
export function webProcessEnvironment(session) {
  for (const pid of processesOf(session.dirs.home)) {
    if (commOf(pid) !== "WebKitWebProces") continue;
    try {
      const pairs = readFileSync(`/proc/${pid}/environ`, "latin1").split("\0").filter(Boolean);
      return new Map(pairs.map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]));
    } catch {
      // gone meanwhile
    }
  }
  return null;
}

// Waits up to `timeout` ms for the processes of `home` to end, then kills what is left.
export async function waitForProcessesOf(home, timeout = 10000) {
  const end = Date.now() + timeout;
  while (Date.now() < end) {
    if (processesOf(home).length === 0) return;
    await sleep(50);
  }
  for (const pid of processesOf(home)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {}
  }
  const killed = Date.now() + 5000;
  while (processesOf(home).length && Date.now() < killed) await sleep(50);
}

// Removes a temporary folder once nothing started with it runs any more.
export async function removeTempDir(dir) {
  if (keepTemp) return;
  await waitForProcessesOf(dir);
  removeNow(dir);
}

function removeNow(dir) {
  try {
    rmSync(dir, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 });
    tempDirs.delete(dir);
  } catch (e) {
    process.stderr.write(`could not remove ${dir}: ${e.message}\n`);
  }
}

// Under the test runner: after the last test of the file, failed ones too.
// (Benchmark scripts run without it and close their sessions themselves.)
if (process.env.NODE_TEST_CONTEXT) {
  after(async () => {
    for (const session of [...openSessions]) await session.close();
    for (const dir of [...tempDirs]) await removeTempDir(dir);
  });
}

// A file that ends another way (an uncaught error, a signal) still removes
// its folders; whatever it started is killed first.
function removeAllNow() {
  if (keepTemp) return;
  for (const dir of tempDirs) {
    for (const pid of processesOf(dir)) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {}
    }
  }
  for (const dir of [...tempDirs]) removeNow(dir);
}
process.on("exit", removeAllNow);
for (const signal of ["SIGINT", "SIGTERM", "SIGHUP"]) {
  process.once(signal, () => {
    removeAllNow();
    process.kill(process.pid, signal);
  });
}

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
  const home = makeTempDir("vandrel-e2e-");
  const dirs = {
    home,
    data: join(home, ".local/share"),
    config: join(home, ".config"),
    cache: join(home, ".cache"),
    // The program's own temporary folder: what it (or the web view) leaves
    // there goes with the home.
    tmp: join(home, "tmp"),
  };
  for (const d of [dirs.data, dirs.config, dirs.cache, dirs.tmp]) mkdirSync(d, { recursive: true });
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

// The environment of a program run with the home `dirs`.
export function environmentFor(dirs) {
  return {
    ...process.env,
    [MARK]: dirs.home,
    HOME: dirs.home,
    XDG_DATA_HOME: dirs.data,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    TMPDIR: dirs.tmp,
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

  // The program's window as the X server shows it. (The driver's own
  // screenshot waits for a composited frame, and the program paints without
  // GPU compositing.)
  async screenshot(file) {
    const pid = this.program?.pid ?? processesOf(this.dirs.home).find((p) => commOf(p) === "vandrel");
    const win = await findWindow("^Vandrel$", { pid });
    await run("import", ["-window", win, file], { timeout: 30000 });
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

  // The page has loaded and its bridge to the program is there.
  waitForPage(options) {
    return this.waitFor("return document.readyState === 'complete' && !!window.__shell;", { what: "the page", ...options });
  }

  // Text of the whole page body.
  bodyText() {
    return this.execute("return document.body.innerText;");
  }

  // A new session on the same program, after the driver ended this one (it
  // does when the page's web process dies). Programs started with `own` only.
  async reattach({ timeout = 30000 } = {}) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
      // The driver allows one session at a time and may not have let go of
      // the old one yet; a session made before it noticed the death goes
      // with the old page, so a new one is tried until one answers.
      try {
        await fetch(`${this.base}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(10000) });
      } catch {}
      const res = await fetch(`${this.base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {} } } }),
      });
      last = await res.json();
      if (res.ok && last.value?.sessionId) {
        this.id = last.value.sessionId;
        try {
          await this.setScriptTimeout(60000);
          await this.execute("return true;");
          return;
        } catch (e) {
          last = e.message;
        }
      }
      if (Date.now() > end) throw new Error(`could not attach a new session: ${JSON.stringify(last)}`);
      await sleep(500);
    }
  }

  // Ends the program and the driver and removes the home; a second call does nothing.
  async close() {
    if (!openSessions.delete(this)) return;
    try {
      if (this.id) await fetch(`${this.base}/session/${this.id}`, { method: "DELETE", signal: AbortSignal.timeout(10000) });
    } catch {}
    if (this.program) await endProcess(this.program);
    if (this.driver) await endProcess(this.driver);
    await removeTempDir(this.dirs.home);
  }
}

const running = (child) => child.exitCode === null && child.signalCode === null;

// Asks a child process to end (SIGTERM) and waits for it; kills it when it
// has not ended after `timeout` ms. Resolves with its exit code (null when killed).
export async function endProcess(child, timeout = 10000) {
  if (running(child)) {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    let timer;
    await Promise.race([exited, new Promise((r) => (timer = setTimeout(r, timeout)))]);
    clearTimeout(timer);  // a pending timer would keep the test file running
    if (running(child)) {
      child.kill("SIGKILL");
      await exited;
    }
  }
  return child.exitCode;
}

// Starts the real program under WebKitWebDriver and waits for its page.
// With `own: true` the harness starts the program itself (`session.program`,
// its child process) and the driver attaches to it; otherwise the driver
// starts it.
// `env` adds to (or, with a value of undefined, takes from) the environment
// the program is started with.
export async function launch({ dirs = makeHome(), waitForPage = true, own = false, env = {} } = {}) {
  const environment = { ...environmentFor(dirs), ...env };
  for (const [name, value] of Object.entries(env)) if (value === undefined) delete environment[name];
  const output = [];
  const collect = (child) => {
    child.stdout.on("data", (d) => output.push(d.toString()));
    child.stderr.on("data", (d) => output.push(d.toString()));
  };
  let program = null;
  let target = [];
  if (own) {
    const inspector = await freePort();
    program = spawn(vandrelBinary, [], {
      env: { ...environment, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` },
      stdio: ["ignore", "pipe", "pipe"],
    });
    collect(program);
    target = [`--target=127.0.0.1:${inspector}`];
  }
  const session = new Session(null, null, null, dirs, output);
  session.program = program;
  openSessions.add(session);
  try {
    // A port found free can be taken by another program before the driver
    // listens on it: the driver then ends, and another port is tried.
    for (let attempt = 1; ; attempt++) {
      const port = await freePort();
      const driver = spawn("WebKitWebDriver", [`--port=${port}`, ...target], {
        env: environment,
        stdio: ["ignore", "pipe", "pipe"],
      });
      collect(driver);
      session.driver = driver;
      session.base = `http://127.0.0.1:${port}`;
      let listening = false;
      for (let i = 0; i < 200 && !listening && running(driver); i++) {
        try {
          listening = (await fetch(`${session.base}/status`)).ok;
        } catch {}
        if (!listening) await sleep(50);
      }
      if (listening) break;
      await endProcess(driver);
      if (attempt >= 5) throw new Error(`WebKitWebDriver did not start\n${output.join("")}`);
    }
    const base = session.base;
    const browserOptions = own ? {} : { binary: vandrelBinary, args: [] };
    let json;
    // An own program opens its inspector a moment after it starts.
    for (let attempt = 0; ; attempt++) {
      const res = await fetch(`${base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ capabilities: { alwaysMatch: { "webkitgtk:browserOptions": browserOptions } } }),
      });
      json = await res.json();
      if (res.ok && json.value?.sessionId) break;
      if (!own || attempt >= 100 || program.exitCode !== null) {
        throw new Error(`could not start a session: ${JSON.stringify(json)}\n${output.join("")}`);
      }
      await sleep(100);
    }
    session.id = json.value.sessionId;
    await session.setScriptTimeout(60000);
    if (waitForPage) await session.waitForPage();
  } catch (e) {
    await session.close();
    throw e;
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

// The visible windows whose title matches `name` (a regular expression), of
// the process `pid` when given; none is an empty list. A search can meet a
// window that is being made or destroyed and fail with an X error
// (BadWindow): it is run again.
export async function searchWindows(name, { pid, attempts = 20 } = {}) {
  const args = ["search", "--onlyvisible", ...(pid ? ["--pid", String(pid)] : []), "--name", name];
  for (let attempt = 1; ; attempt++) {
    try {
      const { stdout } = await run("xdotool", args, { timeout: 10000 });
      return stdout.trim().split("\n").filter(Boolean);
    } catch (e) {
      const error = (e.stderr || "").trim();
      if (e.code === 1 && !error) return [];  // nothing matches
      if (attempt >= attempts) throw new Error(`xdotool ${args.join(" ")}: ${error || e.message}`);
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
    if (Date.now() > end) throw new Error(`no visible window named ${name} after ${timeout} ms`);
    await sleep(100);
  }
}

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
      if (attempt >= attempts || !/X Error|BadWindow/.test(`${e.stderr} ${e.message}`)) throw e;
      await sleep(300);
    }
  }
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
    await xdotool("key", "--window", win, "alt+s");
  });
  await sleep(300);
}

export async function cancelFolderPicker(title) {
  await onWindowTitled(title, (win) => xdotool("key", "--window", win, "Escape"));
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
