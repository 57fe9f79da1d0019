// What a failed test prints besides its assertion: the output of every
// program it ran (the program's stdout and stderr, where the web view also
// writes the page's console messages, and the driver's), so that a failure
// seen once on a busy machine names its cause without a rerun.
//
// The sessions of a test have usually been closed by its `finally` when the
// test ends, so each session's output is kept here until it has been looked
// at; a session opened in a `before` hook is reported with the first test of
// its file that fails, and later failures print only what came since.

import { execFile } from "node:child_process";
import { afterEach, beforeEach } from "node:test";
import { promisify } from "node:util";
import { openSessions } from "./processes.mjs";

const run = promisify(execFile);

// Lines kept from the end of one session's output.
const tailLines = 400;

// Sessions whose output a failing test would report: those open when the
// test started and those launched during it. Each maps to how much of its
// output has been printed already.
const watched = new Map();

// Called by launch() for every session it makes.
export function watchOutput(session) {
  if (!watched.has(session)) watched.set(session, 0);
}

// Called by a session's close() before it ends the program: what the page
// showed and which windows were on screen then, for a failure that is
// reported after the test's `finally` has closed everything. Each look is
// bounded in time, as a page that hangs is one of the things to report.
export async function noteLastSight(session) {
  if (!process.env.NODE_TEST_CONTEXT || !watched.has(session)) return;
  const sight = [];
  try {
    const res = await fetch(
      `${session.base}/session/${session.id}/execute/sync`,
      {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({
          script: "return document.body.innerText;",
          args: [],
        }),
        signal: AbortSignal.timeout(5000),
      },
    );
    const { value } = await res.json();
    sight.push(
      `page text: ${typeof value === "string" ? value.replace(/\s+/g, " ").trim().slice(0, 600) : JSON.stringify(value)}`,
    );
  } catch (e) {
    sight.push(`page text: not readable (${e.message})`);
  }
  try {
    const { stdout } = await run(
      "xdotool",
      ["search", "--onlyvisible", "--name", "."],
      { timeout: 5000 },
    );
    const titles = [];
    for (const win of stdout.trim().split("\n").filter(Boolean)) {
      try {
        const name = await run("xdotool", ["getwindowname", win], {
          timeout: 5000,
        });
        titles.push(JSON.stringify(name.stdout.trim()));
      } catch {
        // gone meanwhile
      }
    }
    sight.push(`windows on screen: ${titles.join(", ") || "none"}`);
  } catch (e) {
    sight.push(`windows on screen: not listed (${e.message})`);
  }
  session.lastSight = sight.join("\n");
}

function tail(text) {
  const lines = text.split("\n");
  if (lines.length <= tailLines) return text;
  return [
    `[${lines.length - tailLines} earlier lines left out]`,
    ...lines.slice(-tailLines),
  ].join("\n");
}

function report(testName) {
  let n = 0;
  for (const [session, printed] of watched) {
    n++;
    const text = session.output.join("").slice(printed);
    watched.set(session, printed + text.length);
    process.stderr.write(
      `\n--- failed: ${testName}: output of the program and its driver, session ${n}` +
        `${session.program ? ` (pid ${session.program.pid})` : ""} ---\n` +
        `${text.trim() ? tail(text.trimEnd()) : "(nothing)"}\n` +
        `${session.lastSight ? `at its close:\n${session.lastSight}\n` : ""}` +
        `--- end of output of session ${n} ---\n`,
    );
  }
}

// Under the test runner only (benchmark scripts import the harness too).
if (process.env.NODE_TEST_CONTEXT) {
  beforeEach(() => {
    // A session closed in an earlier test has nothing more to say.
    for (const session of watched.keys())
      if (!openSessions.has(session)) watched.delete(session);
  });
  afterEach((t) => {
    if (!t.passed) report(t.name);
  });
}
