// The overwrite dialog and the settings page keep the keyboard and the
// pointer to themselves, and double clicks open one folder picker only, in
// the real program.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, readdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  DESTINATION_TITLE,
  Keys,
  PHOTO_TITLE,
  cancelFolderPicker,
  findWindow,
  fixturesDir,
  identify,
  launch,
  magick,
  makeHome,
  makeTempDir,
  pickFolder,
  progressIs,
  searchWindows,
  sleep,
} from "./harness.mjs";

async function makePhotos() {
  const photos = makeTempDir();
  const out = makeTempDir("vandrel-out-");
  copyFileSync(
    join(fixturesDir, "faces/grace_hopper.jpg"),
    join(photos, "01 ANNA 1001.jpg"),
  );
  copyFileSync(
    join(fixturesDir, "faces/astronaut.png"),
    join(photos, "02 BERT 1002.png"),
  );
  await magick(
    "-size",
    "800x600",
    "gradient:#30507a-#c89a5a",
    join(photos, "03 CARL 1003.jpg"),
  );
  return { photos, out };
}

const header =
  "return document.querySelector('header').innerText.replace(/\\s+/g, ' ').trim();";

// Where the keyboard focus is: "none" (the document itself), "overlay: <text>"
// inside the element matching `overlay`, or "beneath: <element>".
const focusIn = (overlay) =>
  `const a = document.activeElement;
   if (!a || a === document.body || a === document.documentElement) return 'none';
   const label = (a.textContent || a.type || a.tagName).replace(/\\s+/g, ' ').trim();
   return a.closest(${JSON.stringify(overlay)}) ? 'overlay: ' + label : 'beneath: ' + a.outerHTML.slice(0, 80);`;

async function tabUntil(session, overlay, label, limit = 12) {
  for (let i = 0; i < limit; i++) {
    await session.press(Keys.Tab);
    const where = await session.execute(focusIn(overlay));
    assert.ok(
      !where.startsWith("beneath"),
      `Tab ${i + 1} stays in ${overlay}: ${where}`,
    );
    if (where.startsWith(`overlay: ${label}`)) return;
  }
  assert.fail(`Tab never reached "${label}" in ${overlay}`);
}

async function buttonCentre(session, text) {
  return session.execute(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(arguments[0]));
     if (!b) return null;
     const r = b.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    text,
  );
}

async function doubleClick(session, text) {
  const at = await buttonCentre(session, text);
  assert.ok(at, `a button "${text}"`);
  await session.pointer([
    { type: "pointerMove", ...at },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerUp", button: 0 },
  ]);
}

async function visiblePickers(title) {
  return (await searchWindows(title)).length;
}

// How many folder pickers titled `title` are on screen, once the first has
// shown and a second had time to follow.
async function pickersShown(title) {
  await findWindow(title);
  await sleep(1500);
  return visiblePickers(title);
}

test(
  "nothing beneath the overwrite dialog or the settings page takes the keyboard",
  { timeout: 180000 },
  async () => {
    const { photos, out } = await makePhotos();
    await magick("-size", "10x10", "xc:red", join(out, "1001.jpg"));
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
    });
    try {
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(progressIs("1 / 3"), { what: "photo 1" });

      // The dialog for photo 1: Tab stays in it, and the page's keys do nothing.
      await session.press(Keys.Enter);
      await session.waitFor("return !!document.querySelector('.dialog')", {
        what: "the dialog",
      });
      assert.equal(await session.execute(focusIn(".dialog")), "none");
      await tabUntil(session, ".dialog", "Cancel");
      for (const key of ["s", Keys.ArrowRight, Keys.ArrowLeft])
        await session.press(key);
      // The Tabs after the keys moved the focus: the keys were handled, and a
      // move or skip they made would show in the header already.
      await tabUntil(session, ".dialog", "Overwrite");
      await tabUntil(session, ".dialog", "Cancel");
      assert.match(
        await session.execute(header),
        /^Vandrel 1 \/ 3 01 ANNA 1001\.jpg Settings$/,
      );
      assert.ok(
        await session.execute(
          "return !!document.querySelector('.dialog') && !document.querySelector('.page')",
        ),
      );

      // Space on its Cancel: closed, nothing written, and nothing has the focus.
      await session.press(" ");
      await session.waitFor("return !document.querySelector('.dialog')", {
        what: "the dialog to close",
      });
      assert.equal(await session.execute(focusIn(".dialog")), "none");
      assert.equal(await identify(join(out, "1001.jpg")), "10 x 10 JPEG");

      // Again, with Tab and Enter: neither reaches the Settings button; "o" writes photo 1's crop into its own file.
      await session.press(Keys.Enter);
      await session.waitFor("return !!document.querySelector('.dialog')");
      await session.press(Keys.Tab);
      assert.match(
        await session.execute(focusIn(".dialog")),
        /^overlay: Overwrite/,
      );
      await session.press("o");
      await session.waitFor(progressIs("2 / 3"), {
        what: "photo 2 after the overwrite",
      });
      assert.equal(
        await session.execute("return !!document.querySelector('.page')"),
        false,
        "no settings page",
      );
      assert.equal(
        await session.execute(header),
        "Vandrel 2 / 3 02 BERT 1002.png Settings",
      );
      assert.equal(await identify(join(out, "1001.jpg")), "600 x 800 JPEG");

      // The settings page over photo 2: Tab stays in it; Enter, Space and the page's keys do nothing beneath.
      await session.click(await session.find("header button"));
      await session.waitFor("return !!document.querySelector('.page h1')", {
        what: "the settings page",
      });
      assert.equal(await session.execute(focusIn(".page")), "none");
      await tabUntil(session, ".page", "Browse");
      await tabUntil(session, ".page", "radio");
      await session.press(Keys.Enter);
      await session.press(" ");
      for (const key of ["s", Keys.ArrowRight, Keys.Enter])
        await session.press(key);
      // As in the dialog, the Tabs after the keys tell that they were handled.
      await tabUntil(session, ".page", "Save settings");
      await tabUntil(session, ".page", "Browse", 14);
      const cancel = await session.execute(
        "return [...document.querySelectorAll('.page button')].find((b) => b.textContent.trim() === 'Cancel') || null;",
      );
      await session.click(Object.values(cancel)[0]);
      await session.waitFor("return !document.querySelector('.page')");
      assert.equal(
        await session.execute(header),
        "Vandrel 2 / 3 02 BERT 1002.png Settings",
        "photo 2, still pending",
      );
      await session.press(Keys.ArrowLeft);
      await session.waitFor(progressIs("1 / 3"));
      assert.match(await session.execute(header), /saved as 1001\.jpg/);
    } finally {
      await session.close();
    }
    assert.deepEqual(
      readdirSync(out),
      ["1001.jpg"],
      "no file written but the one chosen",
    );
    rmSync(photos, { recursive: true, force: true });
    rmSync(out, { recursive: true, force: true });
  },
);

test(
  "double clicks open one folder picker at a time",
  { timeout: 180000 },
  async () => {
    const { photos, out } = await makePhotos();
    const session = await launch({ dirs: makeHome() });
    try {
      // The first run's "Save settings".
      await session.waitFor(
        "return document.querySelector('.page h1')?.textContent === 'Settings';",
      );
      await session.click(
        Object.values(
          await session.execute(
            "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Browse…');",
          ),
        )[0],
      );
      await pickFolder(DESTINATION_TITLE, out);
      await session.waitFor(
        `return document.querySelector('.page .path').textContent === ${JSON.stringify(out)};`,
      );
      await doubleClick(session, "Save settings");
      assert.equal(
        await pickersShown(PHOTO_TITLE),
        1,
        "after a double click on Save settings",
      );
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(progressIs("1 / 3"), { what: "the batch" });

      // The summary's "Open another folder…": cancelling the one picker leads to the idle screen.
      for (let i = 0; i < 3; i++) await session.press(Keys.ArrowRight);
      await session.waitFor(
        "return document.body.innerText.includes('Batch finished')",
      );
      await doubleClick(session, "Open another folder");
      assert.equal(
        await pickersShown(PHOTO_TITLE),
        1,
        "after a double click on Open another folder…",
      );
      await cancelFolderPicker(PHOTO_TITLE);
      await session.waitFor(
        "return document.body.innerText.includes('Pick a folder of photos to get started.')",
      );

      // The idle screen's "Choose folder…": the batch opened by the one picker stays.
      await doubleClick(session, "Choose folder");
      assert.equal(
        await pickersShown(PHOTO_TITLE),
        1,
        "after a double click on Choose folder…",
      );
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(progressIs("1 / 3"));
      await sleep(1500);
      assert.equal(await visiblePickers(PHOTO_TITLE), 0, "no picker left");
      assert.equal(
        await session.execute(header),
        "Vandrel 1 / 3 01 ANNA 1001.jpg Settings",
      );
    } finally {
      await session.close();
      rmSync(photos, { recursive: true, force: true });
      rmSync(out, { recursive: true, force: true });
    }
  },
);
