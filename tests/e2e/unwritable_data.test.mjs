// Runs of the real program over one data folder that cannot be written to:
// what they leave in the temporary folder and the runtime folder, after a
// clean exit and after a kill, once the next run has started.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { endProcess, launch, makeHome, makeTempDir } from "./harness.mjs";

const FILTER_FOLDER = "dev.tolvane.vandrel-filters-";

// What the program keeps across runs: its data folder (where nothing can be
// written: "webview" is a file, which stops root too), its temporary folder
// and its runtime folder. Each run gets a home of its own, removed when that
// run's session closes.
function sharedFolders() {
  const root = makeTempDir("vandrel-unwritable-");
  const folders = {
    data: join(root, "data"),
    tmp: join(root, "tmp"),
    runtime: join(root, "runtime"),
  };
  for (const d of Object.values(folders))
    mkdirSync(d, { recursive: true, mode: 0o700 });
  const appData = join(folders.data, "dev.tolvane.vandrel");
  mkdirSync(appData);
  writeFileSync(join(appData, "webview"), "");
  return folders;
}

function start(folders) {
  const dirs = { ...makeHome(), data: folders.data, tmp: folders.tmp };
  return launch({
    dirs,
    own: true,
    env: { XDG_RUNTIME_DIR: folders.runtime },
  });
}

// Everything in the temporary folder, and the program's own folders in the
// runtime folder (where the settings system keeps its "dconf" folder too).
function litter(folders) {
  return {
    tmp: readdirSync(folders.tmp).sort(),
    runtime: readdirSync(folders.runtime)
      .filter((n) => n.startsWith(FILTER_FOLDER))
      .sort(),
  };
}

test("runs over an unwritable data folder leave nothing behind, after a clean exit or after a kill", async () => {
  const folders = sharedFolders();

  // A clean exit takes the private filter folder with it, and nothing was
  // compiled in the temporary folder that could stay there.
  const first = await start(folders);
  try {
    assert.equal(
      await first.execute("return typeof window.__shell;"),
      "object",
    );
    const during = litter(folders);
    assert.deepEqual(during.tmp, []);
    assert.equal(during.runtime.length, 1, `${during.runtime}`);
    assert.ok(during.runtime[0].startsWith(FILTER_FOLDER), during.runtime[0]);
    assert.equal(await endProcess(first.program), 0);
    assert.deepEqual(litter(folders), { tmp: [], runtime: [] });
  } finally {
    await first.close();
  }

  // A killed run cannot remove its folder ...
  const killed = await start(folders);
  let left;
  try {
    left = litter(folders).runtime;
    assert.equal(left.length, 1, `${left}`);
    const exited = new Promise((r) => killed.program.once("exit", r));
    killed.program.kill("SIGKILL");
    await exited;
    assert.deepEqual(litter(folders).runtime, left);
  } finally {
    await killed.close();
  }

  // ... the next run does, and keeps only its own.
  const next = await start(folders);
  try {
    assert.equal(await next.execute("return typeof window.__shell;"), "object");
    const now = litter(folders);
    assert.deepEqual(now.tmp, []);
    assert.equal(now.runtime.length, 1, `${now.runtime}`);
    assert.notEqual(now.runtime[0], left[0]);
    assert.match(
      next.output.join(""),
      new RegExp(`removed .*${left[0]}, left behind by a run that has ended`),
    );
    assert.equal(await endProcess(next.program), 0);
    assert.deepEqual(litter(folders), { tmp: [], runtime: [] });
  } finally {
    await next.close();
  }
});
