// The native side at its edges, with the real program: file writes waiting
// for a lock that another process holds, a profile folder where the network filter cannot
// be saved, and the program told to end while a write is still running.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { cpus } from "node:os";
import { launch, makeHome, makeTempDir, sleep } from "./harness.mjs";

const run = promisify(execFile);

// The program the driver started for `session`.
async function programPid(session) {
  const { stdout } = await run("ps", ["-o", "pid=,comm=", "--ppid", String(session.driver.pid)]);
  const line = stdout.split("\n").find((l) => l.trim().endsWith("vandrel"));
  assert.ok(line, `no vandrel process under the driver:\n${stdout}`);
  return Number(line.trim().split(/\s+/)[0]);
}

// Gone, or a zombie its parent has yet to reap.
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].startsWith("Z");
  } catch {
    return true;
  }
}

// The temporary file that a whole-file write to `name` goes through, in the
// same folder: while another process holds it locked, that write waits.
function tempNameFor(name) {
  let hash = 0xcbf29ce484222325n;  // FNV-1a, 64 bits
  for (const byte of Buffer.from(name)) hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return `.vandrel-${hash.toString(16).padStart(16, "0")}.tmp`;
}

test("the page's own files are served while file writes wait", async () => {
  const folder = makeTempDir();
  // More waiting writes than there are file workers (at least 4, one a
  // processor), each to a target whose temporary file another process holds.
  const targets = Array.from({ length: Math.max(16, cpus().length + 8) }, (_, i) => join(folder, `stuck-${i}.jpg`));
  // Each holder is a group of its own (flock and its sleep), ended as one.
  const holders = targets.map((_, i) =>
    spawn("flock", [join(folder, tempNameFor(`stuck-${i}.jpg`)), "sleep", "600"], { detached: true, stdio: "ignore" }));
  const release = () => holders.forEach((h) => { try { process.kill(-h.pid); } catch {} });
  const session = await launch({ dirs: makeHome() });
  try {
    await sleep(500);  // the holders have their locks
    await session.execute(
      `window.__stuck = arguments[0].map((path) => window.__shell.invoke("plugin:fs|write_file", new Uint8Array([1]),
         { headers: { path: encodeURIComponent(path) } }).then(() => "written", (e) => String(e)));
       return true;`,
      targets,
    );
    await sleep(1000);
    const pending = await session.evaluate(`async () => {
      const states = await Promise.all(window.__stuck.map((p) => Promise.race([p, new Promise((r) => setTimeout(() => r("waiting"), 100))])));
      return states.filter((s) => s === "waiting").length;
    }`);
    assert.equal(pending, targets.length, "every write waits for its turn");
    const served = await session.evaluate(`async () => {
      const timeout = new Promise((r) => setTimeout(() => r("timed out"), 5000));
      const asset = fetch("/_app/version.json?" + Date.now()).then((r) => r.text());
      return Promise.race([asset, timeout]);
    }`);
    assert.match(served, /^\{"version":"\d+"\}/);
    // Their turn comes once the locks go.
    release();
    assert.deepEqual(await session.evaluate(`async () => Promise.all(window.__stuck)`), targets.map(() => "written"));
    assert.deepEqual(readdirSync(folder).sort(), targets.map((t) => t.slice(folder.length + 1)).sort());
  } finally {
    release();
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

test("without the network filter the page is not loaded, and the window says why", async () => {
  const dirs = makeHome();
  // The filter is compiled into the profile's "filters" folder; a file in its
  // place makes that fail, as an unwritable folder or a full disk would.
  mkdirSync(join(dirs.appData, "webview"), { recursive: true });
  writeFileSync(join(dirs.appData, "webview/filters"), "");
  const session = await launch({ dirs, waitForPage: false });
  try {
    const text = await session.waitFor(
      "return document.body && document.body.innerText.includes('cannot open its page') && document.body.innerText;",
      { what: "the refusal message" },
    );
    assert.match(text, /Vandrel cannot open its page/);
    assert.match(text, /off the network could not be saved in .*webview\/filters/);
    const page = await session.execute("return { url: location.href, bridge: typeof window.__shell };");
    assert.equal(page.bridge, "undefined");
    assert.ok(!page.url.startsWith("app:"), page.url);
    assert.match(session.output.join(""), /the page is not loaded: /);
  } finally {
    await session.close();
  }
});

test("a write still running when the program is told to end completes, with no temporary file left", async () => {
  const folder = makeTempDir("vandrel-out-");
  const session = await launch({ dirs: makeHome() });
  const target = join(folder, "big.jpg");
  const size = 128 * 1024 * 1024;
  try {
    const pid = await programPid(session);
    await session.execute(
      `const bytes = new Uint8Array(arguments[1]);
       for (let i = 0; i < bytes.length; i += 4096) bytes[i] = (i >> 12) & 255;
       window.__write = window.__shell.invoke("plugin:fs|write_file", bytes, { headers: { path: encodeURIComponent(arguments[0]) } });
       return true;`,
      target,
      size,
    );
    // The write has begun once something shows in the folder: its temporary file.
    const until = Date.now() + 120000;
    let seen = [];
    while (seen.length === 0 && Date.now() < until) {
      seen = readdirSync(folder);
      if (seen.length === 0) await sleep(2);
    }
    process.kill(pid, "SIGTERM");
    assert.ok(seen.length > 0, "the write never began");
    assert.notDeepEqual(seen, ["big.jpg"], "the write ended before the program was told to end");

    const deadline = Date.now() + 30000;
    while (!ended(pid) && Date.now() < deadline) await sleep(50);
    assert.ok(ended(pid), "the program did not end");
    assert.deepEqual(readdirSync(folder), ["big.jpg"]);
    assert.equal(statSync(target).size, size);
    const written = readFileSync(target);
    for (const i of [0, 4096, size / 2, size - 4096]) assert.equal(written[i], (i >> 12) & 255, `byte ${i}`);
  } finally {
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
