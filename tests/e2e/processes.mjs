// Temporary folders and the processes that use them.
//
// Every temporary folder made here is removed when the test file ends, also
// when a test failed half-way: open sessions are closed first and the removal
// waits for every process started with that home (the web process writes its
// shader cache after the window has gone).

import { mkdtempSync, rmSync, readFileSync, readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after } from "node:test";

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const keepTemp = !!process.env.VANDREL_KEEP_HOME;
const tempDirs = new Set();
// Sessions launched and not closed yet; each has an async close().
export const openSessions = new Set();
// Every process the harness starts carries this variable (naming its home),
// and so do the web and network processes the program starts in turn.
export const MARK = "VANDREL_E2E_HOME";

// A fresh folder in the temporary folder, removed when the test file ends.
export function makeTempDir(prefix = "vandrel-photos-") {
  const dir = mkdtempSync(join(tmpdir(), prefix));
  tempDirs.add(dir);
  return dir;
}

// The command name of process `pid` ("" when it is gone).
export function commOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

// The processes still running that were started with `home` as MARK.
export function processesOf(home) {
  const wanted = `${MARK}=${home}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    let environ;
    try {
      environ = readFileSync(`/proc/${entry}/environ`, "latin1");
    } catch {
      continue; // gone, or not ours to read
    }
    if (environ.split("\0").includes(wanted)) found.push(Number(entry));
  }
  return found;
}

// The web processes running for `session` (their pids).
export function webProcesses(session) {
  return processesOf(session.dirs.home).filter(
    (pid) => commOf(pid) === "WebKitWebProces",
  );
}

// The environment of the web process the program started for `session`, as
// a Map of its variables; null when none of it runs.
export function webProcessEnvironment(session) {
  for (const pid of processesOf(session.dirs.home)) {
    if (commOf(pid) !== "WebKitWebProces") continue;
    try {
      const pairs = readFileSync(`/proc/${pid}/environ`, "latin1")
        .split("\0")
        .filter(Boolean);
      return new Map(
        pairs.map((pair) => [
          pair.slice(0, pair.indexOf("=")),
          pair.slice(pair.indexOf("=") + 1),
        ]),
      );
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
    rmSync(dir, {
      recursive: true,
      force: true,
      maxRetries: 10,
      retryDelay: 100,
    });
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

export const running = (child) =>
  child.exitCode === null && child.signalCode === null;

// Asks a child process to end (SIGTERM) and waits for it; kills it when it
// has not ended after `timeout` ms. Resolves with its exit code (null when killed).
export async function endProcess(child, timeout = 10000) {
  if (running(child)) {
    const exited = new Promise((r) => child.once("exit", r));
    child.kill("SIGTERM");
    let timer;
    await Promise.race([
      exited,
      new Promise((r) => (timer = setTimeout(r, timeout))),
    ]);
    clearTimeout(timer); // a pending timer would keep the test file running
    if (running(child)) {
      child.kill("SIGKILL");
      await exited;
    }
  }
  return child.exitCode;
}
