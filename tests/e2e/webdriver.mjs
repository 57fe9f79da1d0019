// A WebDriver client for WebKitWebDriver driving the real program: the
// session and its commands, and launch().

import { spawn, execFile } from "node:child_process";
import { createServer } from "node:net";
import { promisify } from "node:util";
import { vandrelBinary } from "./paths.mjs";
import {
  commOf,
  endProcess,
  openSessions,
  processesOf,
  removeTempDir,
  running,
  sleep,
} from "./processes.mjs";
import { environmentFor, makeHome } from "./home.mjs";
import { noteLastSight, watchOutput } from "./failure_report.mjs";
import { findWindow } from "./windows.mjs";

const run = promisify(execFile);
const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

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
    const v = await this.command("POST", "/element", {
      using: "css selector",
      value: css,
    });
    return v[ELEMENT];
  }

  async findAll(css) {
    const v = await this.command("POST", "/elements", {
      using: "css selector",
      value: css,
    });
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
    for (const k of keys)
      actions.push({ type: "keyDown", value: k }, { type: "keyUp", value: k });
    await this.command("POST", "/actions", {
      actions: [{ type: "key", id: "keyboard", actions }],
    });
    await this.command("DELETE", "/actions");
  }

  // Pointer actions in viewport coordinates: steps like
  // { type: "pointerMove", x, y } / { type: "pointerDown", button: 0 } / { type: "pointerUp", button: 0 }.
  async pointer(steps) {
    const actions = steps.map((s) =>
      s.type === "pointerMove" ? { duration: 0, origin: "viewport", ...s } : s,
    );
    await this.command("POST", "/actions", {
      actions: [
        {
          type: "pointer",
          id: "mouse",
          parameters: { pointerType: "mouse" },
          actions,
        },
      ],
    });
    await this.command("DELETE", "/actions");
  }

  async wheel(x, y, deltaY) {
    await this.command("POST", "/actions", {
      actions: [
        {
          type: "wheel",
          id: "wheel",
          actions: [
            {
              type: "scroll",
              x,
              y,
              deltaX: 0,
              deltaY,
              duration: 0,
              origin: "viewport",
            },
          ],
        },
      ],
    });
    // Release the source: the driver otherwise sends only the change from the
    // previous scroll's delta next time.
    await this.command("DELETE", "/actions");
  }

  // The program's window as the X server shows it. (The driver's own
  // screenshot waits for a composited frame, and the program paints without
  // GPU compositing.)
  async screenshot(file) {
    const pid =
      this.program?.pid ??
      processesOf(this.dirs.home).find((p) => commOf(p) === "vandrel");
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
    return this.waitFor(
      "return document.readyState === 'complete' && !!window.__shell;",
      { what: "the page", ...options },
    );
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
        await fetch(`${this.base}/session/${this.id}`, {
          method: "DELETE",
          signal: AbortSignal.timeout(10000),
        });
      } catch {}
      const res = await fetch(`${this.base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          capabilities: { alwaysMatch: { "webkitgtk:browserOptions": {} } },
        }),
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
      if (Date.now() > end)
        throw new Error(
          `could not attach a new session: ${JSON.stringify(last)}`,
        );
      await sleep(500);
    }
  }

  // Ends the program and the driver and removes the home; a second call does nothing.
  async close() {
    if (!openSessions.delete(this)) return;
    if (this.id) await noteLastSight(this);
    try {
      if (this.id)
        await fetch(`${this.base}/session/${this.id}`, {
          method: "DELETE",
          signal: AbortSignal.timeout(10000),
        });
    } catch {}
    if (this.program) await endProcess(this.program);
    if (this.driver) await endProcess(this.driver);
    await removeTempDir(this.dirs.home);
  }
}

// Starts the real program under WebKitWebDriver and waits for its page.
// With `own: true` the harness starts the program itself (`session.program`,
// its child process) and the driver attaches to it; otherwise the driver
// starts it.
// `env` adds to (or, with a value of undefined, takes from) the environment
// the program is started with.
export async function launch({
  dirs = makeHome(),
  waitForPage = true,
  own = false,
  env = {},
} = {}) {
  const environment = { ...environmentFor(dirs), ...env };
  for (const [name, value] of Object.entries(env))
    if (value === undefined) delete environment[name];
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
      env: {
        ...environment,
        WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    collect(program);
    target = [`--target=127.0.0.1:${inspector}`];
  }
  const session = new Session(null, null, null, dirs, output);
  session.program = program;
  openSessions.add(session);
  watchOutput(session);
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
      if (attempt >= 5)
        throw new Error(`WebKitWebDriver did not start\n${output.join("")}`);
    }
    const base = session.base;
    const browserOptions = own ? {} : { binary: vandrelBinary, args: [] };
    let json;
    // An own program opens its inspector a moment after it starts.
    for (let attempt = 0; ; attempt++) {
      const res = await fetch(`${base}/session`, {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          capabilities: {
            alwaysMatch: { "webkitgtk:browserOptions": browserOptions },
          },
        }),
      });
      json = await res.json();
      if (res.ok && json.value?.sessionId) break;
      if (!own || attempt >= 100 || program.exitCode !== null) {
        throw new Error(
          `could not start a session: ${JSON.stringify(json)}\n${output.join("")}`,
        );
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
