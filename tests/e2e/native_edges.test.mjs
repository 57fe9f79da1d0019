// The native side at its edges, with the real program: file writes waiting
// for a lock that another process holds, a profile folder where the network
// filter cannot be saved, a web process that dies, the program told to end
// while a write is still running, and saves under another language into a
// destination with odd names in it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import {
  copyFileSync,
  lstatSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  symlinkSync,
  writeFileSync,
} from "node:fs";
import { join } from "node:path";
import { cpus } from "node:os";
import { createServer } from "node:http";
import {
  Keys,
  PHOTO_TITLE,
  endProcess,
  fixturesDir,
  identify,
  launch,
  makeHome,
  makeTempDir,
  pickFolder,
  progressIs,
  sleep,
  webProcesses,
} from "./harness.mjs";

const run = promisify(execFile);

// The program the driver started for `session`.
async function programPid(session) {
  const { stdout } = await run("ps", [
    "-o",
    "pid=,comm=",
    "--ppid",
    String(session.driver.pid),
  ]);
  const line = stdout.split("\n").find((l) => l.trim().endsWith("vandrel"));
  assert.ok(line, `no vandrel process under the driver:\n${stdout}`);
  return Number(line.trim().split(/\s+/)[0]);
}

// Gone, or a zombie its parent has yet to reap.
function ended(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, "utf8")
      .split(") ")[1]
      .startsWith("Z");
  } catch {
    return true;
  }
}

// The temporary file that a whole-file write to `name` goes through, in the
// same folder: while another process holds it locked, that write waits.
function tempNameFor(name) {
  let hash = 0xcbf29ce484222325n; // FNV-1a, 64 bits
  for (const byte of Buffer.from(name))
    hash = ((hash ^ BigInt(byte)) * 0x100000001b3n) & 0xffffffffffffffffn;
  return `.vandrel-${hash.toString(16).padStart(16, "0")}.tmp`;
}

test("the page's own files are served while file writes wait", async () => {
  const folder = makeTempDir();
  // More waiting writes than there are file workers (at least 4, one a
  // processor), each to a target whose temporary file another process holds.
  const targets = Array.from(
    { length: Math.max(16, cpus().length + 8) },
    (_, i) => join(folder, `stuck-${i}.jpg`),
  );
  // Each holder is a group of its own (flock and its sleep), ended as one.
  const holders = targets.map((_, i) =>
    spawn(
      "flock",
      [join(folder, tempNameFor(`stuck-${i}.jpg`)), "sleep", "600"],
      { detached: true, stdio: "ignore" },
    ),
  );
  const release = () =>
    holders.forEach((h) => {
      try {
        process.kill(-h.pid);
      } catch {}
    });
  const session = await launch({ dirs: makeHome() });
  try {
    await sleep(500); // the holders have their locks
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
    assert.deepEqual(
      await session.evaluate(`async () => Promise.all(window.__stuck)`),
      targets.map(() => "written"),
    );
    assert.deepEqual(
      readdirSync(folder).sort(),
      targets.map((t) => t.slice(folder.length + 1)).sort(),
    );
  } finally {
    release();
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

// A profile folder nothing can be written into: "webview" is a file, so
// neither its data, its cache nor the filter's folder can be made (a
// read-only data folder, for a program run as root, who may write anywhere).
function homeWithUnwritableProfile() {
  const dirs = makeHome();
  mkdirSync(dirs.appData, { recursive: true });
  writeFileSync(join(dirs.appData, "webview"), "");
  return dirs;
}

// A loopback server that counts the requests it is sent.
async function countingServer() {
  const server = createServer((req, res) => {
    server.hits++;
    res.writeHead(200, { "Access-Control-Allow-Origin": "*" });
    res.end("reached");
  });
  server.hits = 0;
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  return server;
}

test("with a profile folder that cannot be written to, the network filter lives in a private temporary folder and the page loads", async () => {
  const dirs = homeWithUnwritableProfile();
  const server = await countingServer();
  // No runtime folder: the filter's folder goes into the program's TMPDIR.
  const session = await launch({
    dirs,
    own: true,
    env: { XDG_RUNTIME_DIR: undefined },
  });
  try {
    assert.equal(
      await session.execute("return typeof window.__shell;"),
      "object",
    );
    const made = readdirSync(dirs.tmp).filter((n) =>
      n.startsWith("dev.tolvane.vandrel-filters-"),
    );
    assert.equal(made.length, 1, `${readdirSync(dirs.tmp)}`);
    assert.equal(statSync(join(dirs.tmp, made[0])).mode & 0o777, 0o700);
    assert.match(session.output.join(""), /the network filter is kept in /);
    // The filter is in force: the page reaches nothing off its own origin.
    const { port } = server.address();
    const outcome = await session.evaluate(
      `async (url) => { try { return await (await fetch(url)).text(); } catch (e) { return "refused"; } }`,
      `http://127.0.0.1:${port}/`,
    );
    assert.equal(outcome, "refused");
    assert.equal(server.hits, 0);
    // The folder goes when the program ends.
    assert.equal(await endProcess(session.program), 0);
    assert.deepEqual(
      readdirSync(dirs.tmp).filter((n) =>
        n.startsWith("dev.tolvane.vandrel-filters-"),
      ),
      [],
    );
  } finally {
    server.close();
    await session.close();
  }
});

test("when neither the profile nor a temporary folder can hold the network filter, the page is not loaded, and the window says why", async () => {
  const dirs = homeWithUnwritableProfile();
  // A file where the temporary folder should be, and no runtime folder.
  const tmpFile = join(dirs.home, "not-a-folder");
  writeFileSync(tmpFile, "");
  const session = await launch({
    dirs,
    waitForPage: false,
    env: { TMPDIR: tmpFile, XDG_RUNTIME_DIR: undefined },
  });
  try {
    const text = await session.waitFor(
      "return document.body && document.body.innerText.includes('cannot open its page') && document.body.innerText;",
      { what: "the refusal message" },
    );
    assert.match(text, /Vandrel cannot open its page/);
    assert.match(
      text,
      /off the network could not be saved in .*webview\/filters .* nor in a temporary folder/,
    );
    const page = await session.execute(
      "return { url: location.href, bridge: typeof window.__shell };",
    );
    assert.equal(page.bridge, "undefined");
    assert.ok(!page.url.startsWith("app:"), page.url);
    assert.match(session.output.join(""), /the page is not loaded: /);
  } finally {
    await session.close();
  }
});

test(
  "a page whose web process dies is loaded again, until it dies three times within a minute",
  { timeout: 120000 },
  async () => {
    // The driver ends its session when the page's web process dies: the test
    // starts the program itself and attaches a new session each time.
    const session = await launch({ dirs: makeHome(), own: true });
    const settingsPage =
      "return document.querySelector('.page h1')?.textContent === 'Settings';";
    try {
      // The first-run settings page, then its web process killed: twice the
      // page starts anew, the third time a message takes its place.
      for (let death = 1; death <= 3; death++) {
        await session.waitFor(settingsPage);
        const [pid] = webProcesses(session);
        assert.ok(pid, "no web process");
        process.kill(pid, "SIGKILL");
        const until = Date.now() + 30000;
        while (webProcesses(session).includes(pid) && Date.now() < until)
          await sleep(50);
        await session.reattach();
        if (death < 3) {
          await session.waitForPage();
          await session.waitFor(settingsPage, {
            what: `the settings page back after death ${death}`,
          });
        }
      }
      const text = await session.waitFor(
        "return document.body && document.body.innerText.includes('stopped working') && document.body.innerText;",
        { what: "the message instead of the page" },
      );
      assert.match(text, /Vandrel stopped working/);
      assert.match(text, /stopped 3 times within a minute/);
      assert.equal(
        await session.execute("return typeof window.__shell;"),
        "undefined",
      );
      const output = session.output.join("");
      assert.equal(
        output.match(
          /the page's web process ended \(it crashed or was killed\); loading the page again/g,
        )?.length,
        2,
        output,
      );
      assert.match(output, /the page is not loaded again/);
    } finally {
      await session.close();
    }
  },
);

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
    assert.notDeepEqual(
      seen,
      ["big.jpg"],
      "the write ended before the program was told to end",
    );

    const deadline = Date.now() + 30000;
    while (!ended(pid) && Date.now() < deadline) await sleep(50);
    assert.ok(ended(pid), "the program did not end");
    assert.deepEqual(readdirSync(folder), ["big.jpg"]);
    assert.equal(statSync(target).size, size);
    const written = readFileSync(target);
    for (const i of [0, 4096, size / 2, size - 4096])
      assert.equal(written[i], (i >> 12) & 255, `byte ${i}`);
  } finally {
    await session.close();
    rmSync(folder, { recursive: true, force: true });
  }
});

// The environment of a program run under German, from a locale made for the
// test (LOCPATH): the machine need have none of its own.
async function germanLocale() {
  const folder = makeTempDir("vandrel-locale-");
  await run("localedef", [
    "-i",
    "de_DE",
    "-f",
    "UTF-8",
    join(folder, "de_DE.UTF-8"),
  ]);
  const env = {
    LOCPATH: folder,
    LANG: "de_DE.UTF-8",
    LC_ALL: "de_DE.UTF-8",
    LANGUAGE: undefined,
  };
  // It is in force: another program's system texts come out German.
  const cat = await run("cat", ["/nonexistent"], {
    env: { ...process.env, ...env },
  }).catch((e) => e);
  assert.match(
    String(cat.stderr),
    /nicht gefunden/,
    "no German texts of the C library (package libc-l10n)",
  );
  return env;
}

test(
  "under German: a name taken by a link to nothing is asked about and written whole where it leads, a folder under the temporary name takes no name, and a failure says why in English",
  { timeout: 120000 },
  async () => {
    const env = await germanLocale();
    const photos = makeTempDir();
    const out = makeTempDir("vandrel-out-");
    const hopper = join(fixturesDir, "faces/grace_hopper.jpg");
    for (const name of [
      "01 ANNA 1001.jpg",
      "02 BERT 1002.jpg",
      "03 CARL 1003.jpg",
    ])
      copyFileSync(hopper, join(photos, name));
    // Named like photo 1's output, leading nowhere: the exists test says no,
    // the exclusive write finds the name taken.
    symlinkSync("elsewhere.jpg", join(out, "1001.jpg"));
    // A folder under the temporary name of photo 2's output.
    mkdirSync(join(out, tempNameFor("1002.jpg")));
    const dialogText =
      "const d = document.querySelector('.dialog'); return d ? d.innerText.replace(/\\s+/g, ' ').trim() : null;";
    const failureLine =
      "return document.querySelector('footer .error')?.title || null;";
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
      env,
    });
    try {
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(progressIs("1 / 3"), {
        timeout: 30000,
        what: "photo 1",
      });
      await session.press(Keys.Enter);
      assert.match(
        await session.waitFor(dialogText),
        /^1001\.jpg already exists in the destination folder\./,
      );
      await session.press("o");
      await session.waitFor(progressIs("2 / 3"), {
        what: "photo 2 after the overwrite",
      });
      assert.ok(
        lstatSync(join(out, "1001.jpg")).isSymbolicLink(),
        "the link stays",
      );
      assert.match(await identify(join(out, "elsewhere.jpg")), / JPEG$/);

      await session.press(Keys.Enter);
      await session.waitFor(progressIs("3 / 3"), {
        what: "photo 3 after a save without a question",
      });
      assert.match(await identify(join(out, "1002.jpg")), / JPEG$/);
      assert.ok(
        statSync(join(out, tempNameFor("1002.jpg"))).isDirectory(),
        "the folder stays",
      );
      assert.deepEqual(
        readdirSync(out).sort(),
        [tempNameFor("1002.jpg"), "1001.jpg", "1002.jpg", "elsewhere.jpg"],
        "no temporary file is left",
      );

      rmSync(out, { recursive: true });
      await session.press(Keys.Enter);
      assert.equal(
        await session.waitFor(failureLine, { what: "the failure line" }),
        `Not saved: failed to open file at path: ${join(out, "1003.jpg")} with error: No such file or directory`,
      );
    } finally {
      await session.close();
    }
  },
);
