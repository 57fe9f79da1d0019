// What a failed test prints besides its assertion: the output of every
// program it ran (the program's stdout and stderr, where the web view also
// writes the page's console messages, and the driver's), so that a failure
// seen once on a busy machine names its cause without a rerun.
//
// The sessions of a test have usually been closed by its `finally` when the
// test ends, so each session's output is kept here until it has been looked
// at; a session opened in a `before` hook is reported with the first test of
// its file that fails, and later failures print only what came since.

import { afterEach, beforeEach } from "node:test";
import { openSessions } from "./processes.mjs";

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
