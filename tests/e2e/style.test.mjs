// The look of every screen in the real program: a screenshot of each (for a
// person to look at) and the computed styles of the plain elements, buttons,
// chips and the two overlays.
//
// Screenshots go to $VANDREL_SCREENSHOT_DIR, whose path the test prints; set
// it to keep them. Otherwise they go to a temporary folder removed at the end.
import { test } from "node:test";
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, rmSync } from "node:fs";
import { join } from "node:path";
import {
  DESTINATION_TITLE as destinationTitle,
  PHOTO_TITLE as photoTitle,
  launch,
  makeHome,
  makeTempDir,
  magick,
  pickFolder,
  cancelFolderPicker,
  fixturesDir,
  Keys,
  sleep,
} from "./harness.mjs";

function screenshotDir() {
  const dir = process.env.VANDREL_SCREENSHOT_DIR;
  if (!dir) return makeTempDir("vandrel-screens-");
  mkdirSync(dir, { recursive: true });
  return dir;
}

async function elementFrom(session, script, ...args) {
  const found = await session.execute(script, ...args);
  return found ? Object.values(found)[0] : null;
}

async function clickButton(session, text) {
  const id = await elementFrom(
    session,
    "return [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(arguments[0])) || null;",
    text,
  );
  assert.ok(id, `a button "${text}"`);
  await session.click(id);
}

// Computed values of `properties` for the first element matching `css`
// (or the button whose text starts with `button`).
function styleOf(session, { css, button }, properties) {
  return session.execute(
    `const [css, button, properties] = arguments;
     const el = css
       ? document.querySelector(css)
       : [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(button));
     if (!el) return null;
     const style = getComputedStyle(el);
     return Object.fromEntries(properties.map((p) => [p, style.getPropertyValue(p)]));`,
    css ?? null,
    button ?? null,
    properties,
  );
}

async function hover(session, buttonText) {
  const box = await session.execute(
    `const b = [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(arguments[0]));
     const r = b.getBoundingClientRect();
     return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`,
    buttonText,
  );
  await session.pointer([{ type: "pointerMove", ...box }]);
  await session.waitFor(
    `return [...document.querySelectorAll('button')].find((b) => b.textContent.trim().startsWith(${JSON.stringify(buttonText)}))?.matches(':hover');`,
    { what: `the pointer over "${buttonText}"` },
  );
}

async function moveAway(session) {
  await session.pointer([{ type: "pointerMove", x: 1, y: 1 }]);
  await session.waitFor("return !document.querySelector('button:hover');", {
    what: "the pointer off the buttons",
  });
}

const textShown = (text) =>
  `return document.body.innerText.includes(${JSON.stringify(text)});`;

const buttonLook = {
  "background-color": "rgb(42, 46, 53)",
  "border-top-width": "1px",
  "border-top-style": "solid",
  "border-top-color": "rgb(61, 67, 77)",
  "border-top-left-radius": "6px",
  "padding-top": "6.75px",
  "padding-left": "15px",
  cursor: "pointer",
  "font-size": "15px",
  color: "rgb(232, 234, 237)",
  "box-sizing": "border-box",
};

test("every screen, with the values of the style", async (t) => {
  const shots = screenshotDir();
  if (process.env.VANDREL_SCREENSHOT_DIR)
    t.diagnostic(`screenshots in ${shots}`);
  const output = makeTempDir("vandrel-out-");
  const photos = makeTempDir();
  copyFileSync(
    join(fixturesDir, "faces/grace_hopper.jpg"),
    join(photos, "a_face.jpg"),
  );
  await magick(
    "-size",
    "1600x1200",
    "gradient:#30507a-#c89a5a",
    join(photos, "b_plain.jpg"),
  );
  const session = await launch({ dirs: makeHome() });
  const shot = (name) => session.screenshot(join(shots, `${name}.png`));
  try {
    // First run: the settings page alone.
    await session.waitFor(
      "return document.querySelector('.page h1')?.textContent === 'Settings';",
    );
    await shot("first-run");
    assert.deepEqual(
      await styleOf(session, { css: "body" }, [
        "margin-top",
        "margin-left",
        "font-size",
        "background-color",
        "color",
        "overflow-x",
        "overflow-y",
        "box-sizing",
      ]),
      {
        "margin-top": "0px",
        "margin-left": "0px",
        "font-size": "15px",
        "background-color": "rgb(25, 27, 31)",
        color: "rgb(232, 234, 237)",
        "overflow-x": "hidden",
        "overflow-y": "hidden",
        "box-sizing": "border-box",
      },
    );
    assert.match(
      (await styleOf(session, { css: "body" }, ["font-family"]))["font-family"],
      /^system-ui, sans-serif$/,
    );
    assert.deepEqual(
      await styleOf(session, { css: ".page" }, [
        "position",
        "z-index",
        "background-color",
        "overflow-y",
        "padding-top",
        "padding-left",
        "top",
        "bottom",
      ]),
      {
        position: "fixed",
        "z-index": "20",
        "background-color": "rgb(25, 27, 31)",
        "overflow-y": "auto",
        "padding-top": "32px",
        "padding-left": "40px",
        top: "0px",
        bottom: "0px",
      },
    );
    assert.deepEqual(
      await styleOf(session, { css: ".page input[type=number]" }, [
        "background-color",
        "border-top-color",
        "border-top-left-radius",
        "padding-top",
        "padding-left",
        "width",
      ]),
      {
        "background-color": "rgb(34, 37, 43)",
        "border-top-color": "rgb(61, 67, 77)",
        "border-top-left-radius": "6px",
        "padding-top": "6px",
        "padding-left": "9px",
        width: "88px",
      },
    );
    assert.equal(
      (await styleOf(session, { css: ".page label" }, ["color"])).color,
      "rgb(198, 202, 209)",
    );
    // The quality slider takes the global input values but no inner spacing, so its fill ends at the thumb.
    assert.deepEqual(
      await styleOf(session, { css: ".page input[type=range]" }, [
        "padding-top",
        "padding-left",
        "padding-right",
        "background-color",
        "border-top-color",
      ]),
      {
        "padding-top": "0px",
        "padding-left": "0px",
        "padding-right": "0px",
        "background-color": "rgb(34, 37, 43)",
        "border-top-color": "rgb(61, 67, 77)",
      },
    );

    // Buttons: normal, under the pointer, disabled (the primary one keeps its blue).
    const properties = Object.keys(buttonLook);
    assert.deepEqual(
      await styleOf(session, { button: "Browse" }, properties),
      buttonLook,
    );
    await hover(session, "Browse");
    assert.equal(
      (await styleOf(session, { button: "Browse" }, ["background-color"]))[
        "background-color"
      ],
      "rgb(52, 57, 67)",
    );
    await hover(session, "Save settings");
    assert.deepEqual(
      await styleOf(session, { button: "Save settings" }, [
        "opacity",
        "cursor",
        "background-color",
        "border-top-color",
      ]),
      {
        opacity: "0.45",
        cursor: "default",
        "background-color": "rgb(36, 85, 164)",
        "border-top-color": "rgb(47, 106, 201)",
      },
    );
    await moveAway(session);

    await clickButton(session, "Browse");
    await pickFolder(destinationTitle, output);
    await session.waitFor(
      `return document.querySelector('.page .path').textContent === ${JSON.stringify(output)};`,
    );
    // Enabled, the primary button takes the general hover colour.
    await hover(session, "Save settings");
    assert.deepEqual(
      await styleOf(session, { button: "Save settings" }, [
        "opacity",
        "cursor",
        "background-color",
      ]),
      {
        opacity: "1",
        cursor: "pointer",
        "background-color": "rgb(52, 57, 67)",
      },
    );
    await moveAway(session);
    await clickButton(session, "Save settings");

    // Idle after a cancelled photo folder dialog.
    await cancelFolderPicker(photoTitle);
    await session.waitFor(textShown("Pick a folder of photos to get started."));
    await shot("idle");

    // Cropping, first with a face, then without.
    await clickButton(session, "Choose folder");
    await pickFolder(photoTitle, photos);
    await session.waitFor(
      "return !!document.querySelector('.stage')?.dataset.crop;",
      { timeout: 30000 },
    );
    await sleep(300);
    await shot("cropping-face");
    await session.press(Keys.Enter);
    await session.waitFor(
      "return document.querySelector('.progress')?.textContent === '2 / 2' && !!document.querySelector('.stage');",
      {
        what: "the second photo",
      },
    );
    await sleep(300);
    await shot("cropping-no-face");

    // Saving the second photo under the first one's output name asks about the file.
    const nameField = await elementFrom(
      session,
      "return document.querySelector('footer input');",
    );
    await session.command("POST", `/element/${nameField}/clear`, {});
    await session.typeInto(nameField, "a_face");
    await session.press(Keys.Enter);
    await session.waitFor("return !!document.querySelector('.backdrop');", {
      what: "the overwrite dialog",
    });
    await sleep(200);
    await shot("overwrite");
    assert.deepEqual(
      await styleOf(session, { css: ".backdrop" }, [
        "position",
        "z-index",
        "background-color",
        "top",
        "left",
      ]),
      {
        position: "fixed",
        "z-index": "10",
        "background-color": "rgba(0, 0, 0, 0.6)",
        top: "0px",
        left: "0px",
      },
    );
    assert.deepEqual(
      await styleOf(session, { css: ".backdrop kbd" }, [
        "font-size",
        "background-color",
        "border-top-color",
        "border-top-left-radius",
        "margin-left",
      ]),
      {
        "font-size": "11.25px",
        "background-color": "rgb(28, 31, 36)",
        "border-top-color": "rgb(61, 67, 77)",
        "border-top-left-radius": "4px",
        "margin-left": "5.625px",
      },
    );
    await session.press(Keys.Escape);
    await session.waitFor("return !document.querySelector('.backdrop');");

    // Skipping the last photo ends the batch (the focus is back in the name field: Skip is clicked).
    await clickButton(session, "Skip");
    await session.waitFor(textShown("Batch finished"));
    await shot("summary");
    // The column's 0.5rem gaps space the summary's lines; its paragraphs have no margins of their own.
    assert.deepEqual(
      await session.execute(
        `return [...document.querySelectorAll('.center p')].map((p) => {
           const s = getComputedStyle(p);
           return [s.marginTop, s.marginBottom];
         });`,
      ),
      [
        ["0px", "0px"],
        ["0px", "0px"],
      ],
    );
    assert.equal(
      (await styleOf(session, { css: ".center.col" }, ["row-gap"]))["row-gap"],
      "8px",
    );

    // Back to the skipped photo: the neutral chip; one further back: the "saved as" chip.
    await clickButton(session, "Go back");
    await session.waitFor(
      "return [...document.querySelectorAll('.chip')].some((c) => c.textContent === 'skipped') && !!document.querySelector('.stage');",
    );
    assert.deepEqual(
      await session.execute(
        `const chip = [...document.querySelectorAll('.chip')].find((c) => c.textContent === 'skipped');
         const s = getComputedStyle(chip);
         return [s.color, s.borderTopColor, s.borderTopLeftRadius];`,
      ),
      ["rgb(154, 160, 166)", "rgb(61, 67, 77)", "999px"],
    );
    await session.press(Keys.ArrowLeft);
    await session.waitFor(
      "return !!document.querySelector('.chip.saved') && !!document.querySelector('.stage');",
    );
    assert.deepEqual(
      await styleOf(session, { css: ".chip.saved" }, [
        "color",
        "border-top-color",
        "border-top-width",
        "border-top-left-radius",
        "padding-top",
        "padding-left",
      ]),
      {
        color: "rgb(126, 224, 138)",
        "border-top-color": "rgb(63, 104, 71)",
        "border-top-width": "1px",
        "border-top-left-radius": "999px",
        "padding-top": "2.25px",
        "padding-left": "10.5px",
      },
    );

    // The settings page over the photo page, with Cancel.
    await clickButton(session, "Settings");
    await session.waitFor("return !!document.querySelector('.page');");
    await sleep(200);
    await shot("settings");
    // It covers the whole window.
    assert.deepEqual(
      await session.execute(
        "const r = document.querySelector('.page').getBoundingClientRect(); return [r.left, r.top, r.width === innerWidth, r.height === innerHeight];",
      ),
      [0, 0, true, true],
    );
  } finally {
    await session.close();
    rmSync(output, { recursive: true, force: true });
    rmSync(photos, { recursive: true, force: true });
  }
});
