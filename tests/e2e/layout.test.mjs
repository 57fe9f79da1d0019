// Lines that appear and texts that grow keep the page still, in the real
// program at its smallest window: a failed save's reason is readable where
// it is shown and the stage does not move for it; so are the reasons of the
// idle and can't-open screens, the settings page's word on an unreadable
// settings file and the summary's photos without an output, also at twice
// the scale; a long "saved as" chip and "10 / 10" keep the header on one
// line; the quality slider stays where it is when its value reaches 100.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  rmSync,
} from "node:fs";
import { join } from "node:path";
import {
  DESTINATION_TITLE,
  Keys,
  PHOTO_TITLE,
  findWindow,
  fixturesDir,
  launch,
  magick,
  makeHome,
  makeTempDir,
  pickFolder,
  progressIs,
} from "./harness.mjs";

async function resize(session, width, height) {
  await session.command("POST", "/window/rect", { width, height });
  await session.waitFor(
    `return innerWidth === ${width} && innerHeight === ${height};`,
    { what: `a ${width} x ${height} page` },
  );
  // One frame for the page to lay itself out again.
  await session.evaluate(
    "() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))",
  );
}

// Where `text` stands inside the element matching `selector`: the boxes of
// the window and of every enclosing element that clips (overflow other than
// visible) that do not hold the whole text, or null when no such text is there.
const whereIs = (selector, text) => `
  const [selector, text] = ${JSON.stringify([selector, text])};
  const root = document.querySelector(selector);
  if (!root) return null;
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  let node;
  while ((node = walker.nextNode()) && !node.data.includes(text));
  if (!node) return null;
  const range = document.createRange();
  const start = node.data.indexOf(text);
  range.setStart(node, start);
  range.setEnd(node, start + text.length);
  const r = range.getBoundingClientRect();
  const cutBy = [];
  const holds = (box, name) => {
    if (r.width === 0 || r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5)
      cutBy.push(name);
  };
  holds({ left: 0, top: 0, right: innerWidth, bottom: innerHeight }, 'the window');
  for (let el = node.parentElement; el; el = el.parentElement) {
    const style = getComputedStyle(el);
    if (style.overflowX !== 'visible' || style.overflowY !== 'visible') holds(el.getBoundingClientRect(), el.tagName.toLowerCase() + '.' + el.className);
  }
  return cutBy;
`;

async function assertReadable(session, selector, text, where) {
  let cutBy;
  try {
    cutBy = await session.waitFor(whereIs(selector, text));
  } catch {
    const shown = await session.execute(
      `return document.querySelector(${JSON.stringify(selector)})?.textContent ?? null;`,
    );
    assert.fail(`"${text}" in ${where}; it shows: ${shown}`);
  }
  assert.deepEqual(cutBy, [], `"${text}" is whole in ${where}`);
}

const rectOf = (selector) =>
  `const e = document.querySelector(${JSON.stringify(selector)});
   if (!e) return null;
   const r = e.getBoundingClientRect();
   return [r.left, r.top, r.width, r.height];`;

const buttonRects = `return [...document.querySelectorAll('.dialog button')].map((b) => {
  const r = b.getBoundingClientRect();
  return [b.textContent.trim(), r.left, r.top];
});`;

test(
  "a failed save's reason is readable at the smallest window, and nothing moves when it appears",
  { timeout: 180000 },
  async () => {
    const photos = makeTempDir();
    // A destination far down, as a user's folder of IDs may be.
    const root = makeTempDir("vandrel-out-");
    const out = join(
      root,
      "Identity cards of the whole department",
      "cropped for the new badges",
      "second round",
    );
    mkdirSync(out, { recursive: true });
    // No face in photo 1: the badge takes its room in the save bar too.
    await magick(
      "-size",
      "800x600",
      "gradient:#30507a-#c89a5a",
      join(photos, "01 ANNA 1001.jpg"),
    );
    copyFileSync(
      join(fixturesDir, "faces/grace_hopper.jpg"),
      join(photos, "02 BERT 1002.jpg"),
    );
    const dirs = makeHome({ settings: { destinationDir: out } });
    const session = await launch({ dirs });
    try {
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(
        "return !!document.querySelector('.stage')?.dataset.crop && !!document.querySelector('footer .badge');",
        {
          what: "photo 1 with the badge",
        },
      );
      await resize(session, 900, 680);
      const stage = await session.execute(rectOf(".stage"));

      // The photo page: the destination folder is gone.
      rmSync(out, { recursive: true });
      await session.press(Keys.Enter);
      const reason = "No such file or directory";
      await assertReadable(
        session,
        "footer",
        reason,
        "the save bar at 900 x 680",
      );
      assert.deepEqual(
        await session.execute(rectOf(".stage")),
        stage,
        "the stage does not move",
      );
      const path = `return [document.querySelector('footer .error').title, document.querySelector('footer .path')?.getBoundingClientRect().width];`;
      const [whole, pathWidth] = await session.execute(path);
      assert.ok(
        whole.includes(join(out, "1001.jpg")) && pathWidth > 0,
        "the path has room after the reason, the whole text is on hover",
      );
      await resize(session, 1100, 800);
      await assertReadable(
        session,
        "footer",
        reason,
        "the save bar at 1100 x 800",
      );
      assert.ok(
        (await session.execute(path))[1] > pathWidth,
        "the path takes the room there is",
      );

      // The dialog: the output's name is taken by a folder, which cannot be written over.
      await resize(session, 900, 680);
      mkdirSync(join(out, "1001.jpg"), { recursive: true });
      await session.press(Keys.Enter);
      await session.waitFor("return !!document.querySelector('.dialog');", {
        what: "the dialog",
      });
      const buttons = await session.execute(buttonRects);
      await session.press("o");
      await assertReadable(
        session,
        ".dialog",
        "Is a directory",
        "the dialog at 900 x 680",
      );
      assert.deepEqual(
        await session.execute(buttonRects),
        buttons,
        "the dialog's buttons stay under the pointer",
      );
      await session.press(Keys.Escape);
      await session.waitFor("return !document.querySelector('.dialog');");

      // The settings page: a folder where the settings file goes.
      await session.clickCss("header button");
      await session.waitFor("return !!document.querySelector('.page h1');");
      rmSync(dirs.settingsFile);
      mkdirSync(dirs.settingsFile);
      const save = await session.execute(
        "return [...document.querySelectorAll('.page button')].find((b) => b.textContent.trim() === 'Save settings');",
      );
      await session.click(Object.values(save)[0]);
      await assertReadable(
        session,
        ".page",
        "Is a directory",
        "the settings page at 900 x 680",
      );
    } finally {
      await session.close();
    }
  },
);

// The failure line in `selector`: its reason, then the path, each with its width.
const failureParts = (selector) =>
  `const line = document.querySelector(${JSON.stringify(selector + " .error")});
   if (!line) return null;
   const part = (css) => { const e = line.querySelector(css); return e ? [e.textContent, e.getBoundingClientRect().width] : null; };
   return { reason: part('.reason'), path: part('.path'), title: line.title };`;

for (const scale of ["1", "2"]) {
  test(
    `every screen that tells of a failure shows its reason whole at 900 x 680, GDK_SCALE=${scale}`,
    { timeout: 240000 },
    async () => {
      // Folders as deep as a user's may be: the paths are what gives way.
      const root = makeTempDir("vandrel-deep-");
      const deep = (...names) => {
        const folder = join(
          root,
          "Identity cards of the whole department",
          ...names,
        );
        mkdirSync(folder, { recursive: true });
        return folder;
      };
      const photos = deep("photos of the second round");
      const out = deep("cropped for the new badges");
      const gone = deep("a folder removed once it was picked");
      await magick(
        "-size",
        "800x600",
        "gradient:#30507a-#c89a5a",
        join(photos, "01 ANNA 1001.jpg"),
      );
      copyFileSync(
        join(photos, "01 ANNA 1001.jpg"),
        join(photos, "02 BERT 1002.jpg"),
      );
      copyFileSync(
        join(photos, "01 ANNA 1001.jpg"),
        join(photos, "03 CARL 1003.jpg"),
      );
      // A settings file edited by hand, with a trailing comma.
      const typed =
        '{"settings": {"destinationDir": "/x", "jpegQuality": 80,}}';
      const dirs = makeHome({ settingsFileText: typed });
      const session = await launch({ dirs, env: { GDK_SCALE: scale } });
      try {
        await resize(session, 900, 680);
        assert.equal(
          await session.execute("return devicePixelRatio;"),
          Number(scale),
        );

        // The first-run page says why the settings are the defaults.
        await assertReadable(
          session,
          ".page .unreadable",
          "could not be read (the file is not valid JSON)",
          "the settings page",
        );
        const keptAs = await session.execute(
          "return document.querySelector('.page .unreadable').title;",
        );
        const keptName = keptAs.slice(keptAs.lastIndexOf("/") + 1);
        assert.match(keptName, /^settings\.json\.unreadable-\d{8}T\d{6}Z$/);
        await assertReadable(
          session,
          ".page .unreadable",
          keptName,
          "the settings page",
        );
        await session.clickCss(".page .row button");
        await pickFolder(DESTINATION_TITLE, out);
        await session.waitFor(
          "return !document.querySelector('.page button.primary').disabled;",
        );
        await session.clickCss(".page button.primary");

        // The photos' folder goes between the pick and its listing: the
        // page is held busy meanwhile, so the listing comes after. Should
        // the folder have been listed first (found empty), on a machine too
        // slow for the hold, the pick is made again with a longer one.
        const idleText =
          "return document.querySelector('.center button')?.textContent === 'Choose folder\u2026' ? document.querySelector('.center').textContent : null;";
        for (let hold = 5000; ; hold *= 2) {
          await findWindow(PHOTO_TITLE);
          const held = session.execute(
            `const end = Date.now() + ${hold}; while (Date.now() < end);`,
          );
          await pickFolder(PHOTO_TITLE, gone);
          rmSync(gone, { recursive: true });
          await held;
          const shown = await session.waitFor(idleText);
          if (!shown.includes("No JPG or PNG files") || hold > 20000) break;
          mkdirSync(gone);
          await session.clickCss(".center button");
        }
        assert.equal(
          readFileSync(keptAs, "utf8"),
          typed,
          "the unreadable file is kept under the name the page gave",
        );
        assert.ok(existsSync(dirs.settingsFile));
        await assertReadable(
          session,
          ".center",
          "No such file or directory",
          "the idle screen",
        );
        const idle = await session.execute(failureParts(".center"));
        assert.match(idle.reason[0], /^Folder not opened: /);
        assert.equal(idle.path[0], gone);
        assert.ok(idle.path[1] > 0, "the path has room after the reason");
        assert.ok(idle.title.includes(gone), "the whole text on hover");

        // Photo 3 goes once photo 1 is shown: it cannot be read when its turn comes.
        await session.clickCss(".center button");
        await pickFolder(PHOTO_TITLE, photos);
        await session.waitFor(progressIs("1 / 3"), { timeout: 30000 });
        rmSync(join(photos, "03 CARL 1003.jpg"));
        await session.press(Keys.Enter);
        await session.waitFor(progressIs("2 / 3"));
        // Photo 2 takes photo 1's output: photo 1 is left without one.
        const field = await session.find("footer input");
        await session.command("POST", `/element/${field}/clear`, {});
        await session.typeInto(field, "1001");
        await session.press(Keys.Enter);
        await session.waitFor("return !!document.querySelector('.dialog');");
        await session.press("o");
        await assertReadable(
          session,
          ".center",
          "No such file or directory",
          "the can't-open screen",
        );
        const cannotOpen = await session.execute(failureParts(".center"));
        assert.equal(cannotOpen.path[0], join(photos, "03 CARL 1003.jpg"));
        assert.ok(cannotOpen.path[1] > 0, "the path has room after the reason");

        // The summary accounts for every photo.
        await session.press(Keys.ArrowRight);
        await session.waitFor(
          "return document.body.innerText.includes('Batch finished');",
        );
        const counts =
          "1 saved \u00b7 0 skipped \u00b7 2 not saved \u00b7 3 total";
        await assertReadable(session, ".center", counts, "the summary");
        await assertReadable(
          session,
          ".center",
          "Not saved: 01 ANNA 1001.jpg (1001.jpg now holds 02 BERT 1002.jpg), 03 CARL 1003.jpg",
          "the summary",
        );
      } finally {
        await session.close();
      }
    },
  );
}

test(
  'the header stays one line with "10 / 10" and a long "saved as" chip, and the quality slider stays put at 100',
  { timeout: 180000 },
  async () => {
    const photos = makeTempDir();
    const out = makeTempDir("vandrel-out-");
    const longFile =
      "10 MARIA ANNA ESEMPIO DELLA ROVERE DI SAN GIORGIO CANAVESE 20240917 1010.jpg";
    await magick(
      "-size",
      "400x300",
      "gradient:#30507a-#c89a5a",
      join(photos, "01 A 1001.jpg"),
    );
    for (let i = 2; i <= 9; i++)
      copyFileSync(
        join(photos, "01 A 1001.jpg"),
        join(photos, `0${i} A 100${i}.jpg`),
      );
    copyFileSync(join(photos, "01 A 1001.jpg"), join(photos, longFile));
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
    });
    const header = `const h = document.querySelector('header');
    const one = (e) => e && e.getClientRects().length === 1 ? e.getBoundingClientRect().height : null;
    return { header: h.getBoundingClientRect().height, progress: one(h.querySelector('.progress')),
             chip: one(h.querySelector('.chip.saved')), app: one(h.querySelector('.app')),
             stageTop: document.querySelector('.stage')?.getBoundingClientRect().top };`;
    try {
      await pickFolder(PHOTO_TITLE, photos);
      await session.waitFor(
        "return !!document.querySelector('.stage')?.dataset.crop;",
        { what: "photo 1" },
      );
      await resize(session, 900, 680);
      const plain = await session.execute(header);
      for (let i = 2; i <= 10; i++) {
        await session.press(Keys.ArrowRight);
        await session.waitFor(progressIs(`${i} / 10`));
      }
      const field = await session.find("footer input");
      await session.command("POST", `/element/${field}/clear`, {});
      await session.typeInto(
        field,
        longFile.replace(/\.jpg$/, " front side, second scan"),
      );
      await session.press(Keys.Enter);
      await session.waitFor(
        "return document.body.innerText.includes('Batch finished');",
      );
      await session.clickCss(".center .row button");
      await session.waitFor(
        "return !!document.querySelector('.chip.saved') && !!document.querySelector('.stage')?.dataset.crop;",
      );
      for (const width of [900, 1100, 1600]) {
        await resize(session, width, 680);
        const now = await session.execute(header);
        assert.equal(
          now.header,
          plain.header,
          `the header keeps its height at ${width} px`,
        );
        assert.equal(
          now.stageTop,
          plain.stageTop,
          `the stage keeps its top at ${width} px`,
        );
        assert.equal(
          now.progress,
          plain.progress,
          `"10 / 10" is one line at ${width} px`,
        );
        assert.ok(
          now.chip !== null && now.chip <= now.header,
          `the chip is one line at ${width} px`,
        );
      }
      await resize(session, 900, 680);
      assert.deepEqual(
        await session.execute(
          `return [...document.querySelectorAll('header .file, header .chip.saved')].map((e) => [e.scrollWidth > e.clientWidth, e.title]);`,
        ),
        [
          [true, longFile],
          [
            true,
            `saved as ${longFile.replace(/\.jpg$/, " front side, second scan.jpg")}`,
          ],
        ],
        "the file name and the chip are cut, with the whole text on hover",
      );

      // The slider at 99, 100 and 50.
      await session.clickCss("header button");
      await session.waitFor(
        "return !!document.querySelector('.page input[type=range]');",
      );
      const sliderAt = (value) =>
        session.evaluate(
          `async (value) => {
           const slider = document.querySelector('.page input[type=range]');
           slider.value = value;
           slider.dispatchEvent(new Event('input', { bubbles: true }));
           await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
           const r = slider.getBoundingClientRect();
           return [slider.closest('label').textContent.replace(/\\s+/g, ' ').trim(), r.left, r.top, r.width];
         }`,
          value,
        );
      const [at99, at100, at50] = [
        await sliderAt(99),
        await sliderAt(100),
        await sliderAt(50),
      ];
      assert.equal(at100[0], "JPEG quality 100");
      assert.deepEqual(
        at100.slice(1),
        at99.slice(1),
        "the slider does not move at 100",
      );
      assert.deepEqual(at50.slice(1), at99.slice(1), "nor at 50");
    } finally {
      await session.close();
    }
  },
);
