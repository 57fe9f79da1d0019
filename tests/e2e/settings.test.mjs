// The settings page in the real program, checked through settings.json in
// the temporary XDG data folder.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readdirSync, rmSync, statSync, truncateSync } from "node:fs";
import {
  DESTINATION_TITLE as destinationTitle,
  PHOTO_TITLE as photoTitle,
  launch,
  makeHome,
  makeTempDir,
  pickFolder,
  cancelFolderPicker,
  readSettingsFile,
  sleep,
} from "./harness.mjs";

// The file as the store service writes it: keys sorted, two-space indent, no final newline.
function serviceForm(record) {
  const sorted = Object.fromEntries(
    Object.entries(record).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)),
  );
  return JSON.stringify({ settings: sorted }, null, 2);
}

// The driver's id of the element a script returns, or null.
async function elementFrom(session, script, ...args) {
  const found = await session.execute(script, ...args);
  return found ? Object.values(found)[0] : null;
}

const element = (session, css) =>
  elementFrom(session, "return document.querySelector(arguments[0]);", css);

const button = (session, text) =>
  elementFrom(
    session,
    "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === arguments[0]) || null;",
    text,
  );

async function clickButton(session, text) {
  const id = await button(session, text);
  assert.ok(id, `a button "${text}"`);
  await session.click(id);
}

const saveDisabled = (session) =>
  session.execute(
    "return [...document.querySelectorAll('.page button')].find((b) => b.textContent.trim() === 'Save settings').disabled;",
  );

const settingsShown =
  "return document.querySelector('.page h1')?.textContent === 'Settings';";

async function replaceField(session, css, text) {
  const field = await element(session, css);
  await session.command("POST", `/element/${field}/clear`, {});
  if (text !== "") await session.typeInto(field, text);
}

async function waitForFile(dirs, expected) {
  const end = Date.now() + 10000;
  while (Date.now() < end) {
    if (readSettingsFile(dirs) === expected) return;
    await sleep(100);
  }
  assert.equal(readSettingsFile(dirs), expected);
}

test("first run: no Cancel, Save only after Browse, and the file is written on Save", async () => {
  const output = makeTempDir("vandrel-out-");
  const dirs = makeHome();
  const session = await launch({ dirs });
  try {
    await session.waitFor(settingsShown, { what: "the settings page" });
    assert.equal(await button(session, "Cancel"), null);
    assert.equal(
      await button(session, "Settings"),
      null,
      "no header Settings button on the first run",
    );
    assert.equal(
      await session.execute(
        "return document.querySelector('.page .path').textContent;",
      ),
      "not set yet",
    );
    assert.equal(
      await session.execute(
        "return document.querySelector('.page .unreadable');",
      ),
      null,
      "a missing file is no trouble to tell of",
    );
    assert.equal(await saveDisabled(session), true);

    await clickButton(session, "Browse…");
    await pickFolder(destinationTitle, output);
    await session.waitFor(
      `return document.querySelector('.page .path').textContent === ${JSON.stringify(output)};`,
      {
        what: "the chosen folder",
      },
    );
    assert.equal(await saveDisabled(session), false);
    assert.equal(readSettingsFile(dirs), null, "nothing written before Save");

    await clickButton(session, "Save settings");
    await waitForFile(
      dirs,
      serviceForm({
        destinationDir: output,
        renameRule: "last-word",
        outputWidth: 600,
        outputHeight: 800,
        jpegQuality: 92,
      }),
    );

    // Saving the first-run page asks for the photos next; cancelling leads to the idle screen.
    await cancelFolderPicker(photoTitle);
    await session.waitFor(
      "return document.body.innerText.includes('Pick a folder of photos to get started.');",
      {
        what: "the idle screen",
      },
    );
    assert.equal(await session.execute(settingsShown), false);
  } finally {
    await session.close();
    rmSync(output, { recursive: true, force: true });
  }
});

test("Cancel leaves the file alone; Save writes it even when nothing changed", async () => {
  const output = makeTempDir("vandrel-out-");
  // Hand-written, in another key order than the service writes.
  const record = {
    destinationDir: output,
    renameRule: "last-word",
    outputWidth: 600,
    outputHeight: 800,
    jpegQuality: 92,
  };
  const dirs = makeHome({ settings: record });
  const handWritten = readSettingsFile(dirs);
  assert.notEqual(handWritten, serviceForm(record));
  const session = await launch({ dirs });
  try {
    await cancelFolderPicker(photoTitle);
    await session.waitFor("return !!document.querySelector('main button');", {
      what: "the idle screen",
    });

    // Edit everything, then cancel.
    await clickButton(session, "Settings");
    await session.waitFor(settingsShown, { what: "the settings page" });
    assert.ok(await button(session, "Cancel"));
    await replaceField(session, ".page input[type=number]", "300");
    await session.click(
      await element(session, ".page label.rule:nth-of-type(3) input"),
    );
    await clickButton(session, "Browse…");
    await pickFolder(destinationTitle, "/tmp");
    await session.waitFor(
      "return document.querySelector('.page .path').textContent === '/tmp';",
      { what: "the new folder" },
    );
    await clickButton(session, "Cancel");
    await session.waitFor(`return !document.querySelector('.page');`, {
      what: "the settings page to close",
    });
    await sleep(300);
    assert.equal(readSettingsFile(dirs), handWritten);

    // Opened again, it shows the live values.
    await clickButton(session, "Settings");
    await session.waitFor(settingsShown);
    const shown = await session.execute(`return {
      path: document.querySelector('.page .path').textContent,
      width: document.querySelector('.page input[type=number]').value,
      rules: [...document.querySelectorAll('.page input[type=radio]')].map((r) => r.checked),
    };`);
    assert.deepEqual(shown, {
      path: output,
      width: "600",
      rules: [true, false, false],
    });

    // Saving without a change still writes the file, now in the service's form.
    await clickButton(session, "Save settings");
    await waitForFile(dirs, serviceForm(record));
    await session.waitFor(`return !document.querySelector('.page');`, {
      what: "the settings page to close",
    });

    // The width field takes what is typed; only values of at least 100 can be saved.
    await clickButton(session, "Settings");
    await session.waitFor(settingsShown);
    for (const [text, disabled] of [
      ["99.5", true],
      ["0", true],
      ["", true],
      ["100", false],
      ["150.5", false],
    ]) {
      await replaceField(session, ".page input[type=number]", text);
      await session.waitFor(
        `return document.querySelector('.page input[type=number]').value === ${JSON.stringify(text)};`,
        {
          what: `the field to show "${text}"`,
        },
      );
      assert.equal(await saveDisabled(session), disabled, `width "${text}"`);
    }
    await clickButton(session, "Save settings");
    // Written as whole pixels.
    await waitForFile(dirs, serviceForm({ ...record, outputWidth: 151 }));
  } finally {
    await session.close();
    rmSync(output, { recursive: true, force: true });
  }
});

test("a settings file far larger than a record is refused unread, said so, and kept aside at the save", async () => {
  const output = makeTempDir("vandrel-out-");
  const dirs = makeHome({
    settingsFileText: '{"settings": {"jpegQuality": 80}',
  });
  // 200 MB on paper, no disk space.
  const size = 200 * 1024 * 1024;
  truncateSync(dirs.settingsFile, size);
  const session = await launch({ dirs });
  try {
    await session.waitFor(settingsShown, { what: "the first-run page" });
    const notice = await session.execute(
      "const p = document.querySelector('.page .unreadable'); return p && [p.textContent.replace(/\\s+/g, ' ').trim(), p.title];",
    );
    assert.ok(notice, "the page says why the settings are the defaults");
    const [said, keptAs] = notice;
    assert.match(
      said,
      /^The stored settings could not be read \(the file is larger than 4 MiB\), so these are the defaults\./,
    );
    const keptName = keptAs.slice(keptAs.lastIndexOf("/") + 1);
    assert.ok(said.includes(keptName), said);
    assert.equal(
      await session.execute(
        "return document.querySelector('.page .path').textContent;",
      ),
      "not set yet",
    );

    await clickButton(session, "Browse…");
    await pickFolder(destinationTitle, output);
    await session.waitFor(
      `return !document.querySelector('.page button.primary').disabled;`,
    );
    await clickButton(session, "Save settings");
    await waitForFile(
      dirs,
      serviceForm({
        destinationDir: output,
        renameRule: "last-word",
        outputWidth: 600,
        outputHeight: 800,
        jpegQuality: 92,
      }),
    );
    assert.deepEqual(
      readdirSync(dirs.appData)
        .filter((name) => name.startsWith("settings.json"))
        .sort(),
      ["settings.json", keptName],
    );
    assert.equal(statSync(keptAs).size, size, "the user's file, whole");
    await cancelFolderPicker(photoTitle);
  } finally {
    await session.close();
    rmSync(output, { recursive: true, force: true });
  }
});
