// A whole batch through the real program: saves, a skip, moving back and
// forth, the overwrite dialog (cancel, keep both, overwrite), photos that
// cannot be decoded, a photo stored sideways, and the output files; no key
// held down, and no output that another photo took over, writes unasked.
import { test } from "node:test";
import assert from "node:assert/strict";
import {
  copyFileSync,
  existsSync,
  readdirSync,
  readFileSync,
  truncateSync,
  writeFileSync,
} from "node:fs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import {
  Keys,
  PHOTO_TITLE as FOLDER_TITLE,
  exiftool,
  findWindow,
  fixturesDir,
  identify,
  launch,
  magick,
  makeHome,
  makeTempDir,
  pickFolder,
  progressIs,
  sleep,
} from "./harness.mjs";

const run = promisify(execFile);
const hopper = join(fixturesDir, "faces/grace_hopper.jpg");
const astronaut = join(fixturesDir, "faces/astronaut.png");

function crc32(bytes) {
  let crc = ~0;
  for (const byte of bytes) {
    crc ^= byte;
    for (let k = 0; k < 8; k++) crc = (crc >>> 1) ^ (0xedb88320 & -(crc & 1));
  }
  return ~crc >>> 0;
}

// A small file declaring a 60000 x 60000 RGBA picture (14 GB decoded).
function hugePng() {
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(60000, 0);
  header.writeUInt32BE(60000, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(Buffer.alloc(4 * 60000 + 1))),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

async function makePhotos() {
  const photos = makeTempDir();
  const out = makeTempDir("vandrel-out-");
  await magick(
    hopper,
    "-resize",
    "1024x1200",
    join(photos, "01 ANNA 1001.jpg"),
  );
  await magick(astronaut, join(photos, "02 BERT 1002.png"));
  // The same portrait as 01, stored lying on its side with an orientation tag.
  await magick(
    hopper,
    "-resize",
    "1024x1200",
    "-rotate",
    "-90",
    join(photos, "03 CARL 1003.jpg"),
  );
  await exiftool(
    "-Orientation=6",
    "-n",
    "-overwrite_original",
    join(photos, "03 CARL 1003.jpg"),
  );
  const full = readFileSync(join(photos, "01 ANNA 1001.jpg"));
  writeFileSync(join(photos, "04 DORA 1004.jpg"), full.subarray(0, 300));
  writeFileSync(join(photos, "05 EVA 1005.jpg"), "not a photo at all\n");
  await magick(hopper, "-flop", join(photos, "06 FRED 1006.jpg"));
  writeFileSync(join(photos, "07 GUS 1007.png"), hugePng());
  writeFileSync(join(photos, "notes.txt"), "ignored");
  // An earlier output of another batch, under the name photo 02 proposes.
  await magick("-size", "10x10", "xc:red", join(out, "1002.jpg"));
  return { photos, out };
}

const cannotOpen = "This photo can't be opened \u2014 S or \u2192 to go on";
const cannotOpenIs = (text, reason) =>
  `const p = document.querySelector('header .progress');
   const line = document.querySelector('.center .error .reason');
   return p && p.textContent.replace(/\\s+/g, ' ') === ${JSON.stringify(text)} && document.body.innerText.includes(${JSON.stringify(cannotOpen)})
     && ${reason === undefined ? "true" : `!!line && line.textContent === ${JSON.stringify(reason)}`};`;
const dialogText =
  "const d = document.querySelector('.dialog'); return d ? d.innerText.replace(/\\s+/g, ' ').trim() : null;";
const header =
  "return document.querySelector('header').innerText.replace(/\\s+/g, ' ').trim();";

// A JPEG with bytes that belong to no segment between two of its segments, which decoders step over.
function withStrayBytes(jpeg) {
  const afterFirst = 4 + jpeg.readUInt16BE(4);
  return Buffer.concat([
    jpeg.subarray(0, afterFirst),
    Buffer.from([0x00, 0x12, 0x34]),
    jpeg.subarray(afterFirst),
  ]);
}

test(
  "files that are no photo, or too large, are refused without being read, say why, and the Skip button and keys go on",
  { timeout: 120000 },
  async () => {
    const photos = makeTempDir();
    const out = makeTempDir("vandrel-out-");
    // Sparse files: large on paper, no disk space. A video's signature, then zeros.
    const sparse = (name, head, size) => {
      writeFileSync(join(photos, name), head);
      truncateSync(join(photos, name), size);
    };
    sparse(
      "1 movie.jpg",
      Buffer.from("000000206674797069736f6d", "hex"),
      150 * 1024 * 1024,
    );
    sparse(
      "2 huge.jpg",
      readFileSync(hopper).subarray(0, 2000),
      1024 * 1024 * 1024,
    );
    await magick(hopper, join(photos, "3 fine.jpg"));
    // Content the engine decodes, whatever the name says.
    writeFileSync(
      join(photos, "4 stray.jpg"),
      withStrayBytes(readFileSync(hopper)),
    );
    await magick(hopper, `webp:${join(photos, "5 webp.jpg")}`);
    await magick(hopper, `gif:${join(photos, "6 gif.png")}`);
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
    });
    try {
      await pickFolder(FOLDER_TITLE, photos);
      await session.waitFor(
        cannotOpenIs("1 / 6", "It is not a JPEG or PNG photo."),
        { timeout: 30000, what: "photo 1 refused" },
      );
      await session.clickCss(".center button");
      await session.waitFor(
        cannotOpenIs("2 / 6", "It is larger than the limit of 200 MB."),
        { what: "photo 2 refused" },
      );
      await session.press(Keys.ArrowLeft);
      await session.waitFor(cannotOpenIs("1 / 6"), { what: "photo 1 again" });
      assert.match(
        await session.execute(header),
        /1 movie\.jpg skipped/,
        "the Skip button skipped photo 1",
      );
      await session.press(Keys.ArrowRight);
      await session.waitFor(cannotOpenIs("2 / 6"), { what: "photo 2 again" });
      await session.press(Keys.ArrowRight);
      await session.waitFor(progressIs("3 / 6"), { what: "photo 3 shown" });
      await session.press(Keys.ArrowLeft);
      await session.waitFor(cannotOpenIs("2 / 6"), {
        what: "photo 2 refused again",
      });
      await session.press(Keys.ArrowRight);
      await session.waitFor(progressIs("3 / 6"));
      for (const [n, what] of [
        [4, "a JPEG with stray bytes"],
        [5, "WebP content named .jpg"],
        [6, "GIF content named .png"],
      ]) {
        await session.press(Keys.ArrowRight);
        await session.waitFor(progressIs(`${n} / 6`), {
          what: `${what} shown`,
        });
      }
    } finally {
      await session.close();
    }
  },
);

test(
  "a batch end to end: saves, skip, moves, the overwrite dialog and the summary",
  { timeout: 180000 },
  async () => {
    const { photos, out } = await makePhotos();
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
    });
    try {
      await pickFolder(FOLDER_TITLE, photos);
      await session.waitFor(progressIs("1 / 7"), {
        timeout: 30000,
        what: "photo 1",
      });
      assert.equal(
        await session.execute(header),
        "Vandrel 1 / 7 01 ANNA 1001.jpg Settings",
      );
      assert.equal(
        await session.execute(
          "return document.querySelector('footer input').value",
        ),
        "1001",
      );
      assert.ok(
        !(await session.bodyText()).includes("no face found"),
        "the face is found",
      );

      // A new name: written without a question, and the next photo comes.
      await session.press(Keys.Enter);
      await session.waitFor(progressIs("2 / 7"));
      await session.press(Keys.ArrowLeft);
      await session.waitFor(progressIs("1 / 7"));
      assert.match(await session.execute(header), /saved as 1001\.jpg/);
      await session.press(Keys.ArrowRight);
      await session.waitFor(progressIs("2 / 7"));

      // 1002.jpg exists: the dialog asks; Escape writes nothing, B keeps both.
      await session.press(Keys.Enter);
      assert.equal(
        await session.waitFor(dialogText),
        "1002.jpg already exists in the destination folder. Overwrite O Keep both B Cancel Esc",
      );
      await session.press(Keys.Escape);
      await session.waitFor("return !document.querySelector('.dialog')");
      assert.ok(!existsSync(join(out, "1002 (2).jpg")));
      await session.press(Keys.Enter);
      await session.waitFor(dialogText);
      await session.press("b");
      await session.waitFor(progressIs("3 / 7"));
      assert.ok(existsSync(join(out, "1002 (2).jpg")));

      // The photo stored sideways.
      await session.press(Keys.Enter);
      await session.waitFor(cannotOpenIs("4 / 7"));

      // A truncated JPEG and a text file named .jpg: they cannot be opened, keys move on.
      await session.press("s");
      await session.waitFor(cannotOpenIs("5 / 7"));
      await session.press(Keys.ArrowRight);
      await session.waitFor(progressIs("6 / 7"));

      // Another photo's output name: overwrite it, from inside the name field.
      await session.execute(
        `const field = document.querySelector('footer input');
       field.value = '1002'; field.dispatchEvent(new Event('input', { bubbles: true })); field.focus();`,
      );
      await session.press("s"); // typed into the field, no skip
      assert.equal(
        await session.execute(
          "return document.querySelector('footer input').value",
        ),
        "1002s",
      );
      await session.press(Keys.Backspace);
      await session.press(Keys.Enter);
      await session.waitFor(dialogText);
      assert.equal(
        await session.execute(
          "return document.activeElement === document.querySelector('footer input')",
        ),
        false,
      );
      await session.press("o");
      // The huge picture is refused before it is decoded: keys move on.
      await session.waitFor(cannotOpenIs("7 / 7"));
      await session.press(Keys.ArrowRight);
      await session.waitFor(
        "return document.body.innerText.includes('Batch finished')",
      );
      const summary = await session.bodyText();
      assert.match(
        summary,
        /4 saved \u00b7 1 skipped \u00b7 2 not saved \u00b7 7 total/,
      );
      assert.match(summary, /Skipped: 04 DORA 1004\.jpg/);
      // Passed with ArrowRight: they have no output.
      assert.match(summary, /Not saved: 05 EVA 1005\.jpg, 07 GUS 1007\.png/);

      await session.execute(
        "[...document.querySelectorAll('button')].find((b) => b.textContent === 'Go back').click();",
      );
      await session.waitFor(cannotOpenIs("7 / 7"));
      await session.press(Keys.ArrowLeft);
      await session.waitFor(progressIs("6 / 7"));
      assert.match(await session.execute(header), /saved as 1002\.jpg/);
    } finally {
      await session.close();
    }

    assert.deepEqual(readdirSync(out).sort(), [
      "1001.jpg",
      "1002 (2).jpg",
      "1002.jpg",
      "1003.jpg",
    ]);
    for (const name of readdirSync(out)) {
      assert.equal(await identify(join(out, name)), "600 x 800 JPEG", name);
      assert.equal(
        await identify(join(out, name), "%[orientation]"),
        "Undefined",
        `${name} carries no orientation tag`,
      );
    }
    // Upright: the sideways photo gives the same crop as its upright twin.
    const { stderr } = await run("compare", [
      "-metric",
      "RMSE",
      join(out, "1001.jpg"),
      join(out, "1003.jpg"),
      "null:",
    ]).catch((e) => e);
    const rmse = Number(/\(([\d.]+)\)/.exec(stderr)[1]);
    assert.ok(
      rmse < 0.05,
      `1003.jpg matches 1001.jpg (normalised RMSE ${rmse})`,
    );
  },
);

// Holds a key down on the X server for `ms` (long enough for the server's
// auto-repeat to start) with the program's window focused; answers how many
// key-downs with `repeat` set the page saw.
async function holdKey(session, keysym, ms) {
  await session.execute(
    `window.__repeats = 0;
     window.__released = false;
     if (!window.__countingRepeats) {
       window.__countingRepeats = true;
       window.addEventListener('keydown', (e) => { if (e.repeat) window.__repeats++; }, true);
       window.addEventListener('keyup', () => { window.__released = true; }, true);
     }`,
  );
  const win = await findWindow("^Vandrel$");
  await run("xdotool", ["windowfocus", "--sync", win], { timeout: 20000 });
  await run("xdotool", ["keydown", keysym], { timeout: 20000 });
  await sleep(ms);
  await run("xdotool", ["keyup", keysym], { timeout: 20000 });
  // The key-up comes after every key-down of the hold: once the page has
  // seen it, it has handled them all.
  await session.waitFor("return window.__released;", {
    what: "the key's release",
  });
  return session.execute("return window.__repeats;");
}

test(
  "no held key, and no other photo's output, is written over unasked; after Cancel the keys are the page's",
  { timeout: 180000 },
  async () => {
    const photos = makeTempDir();
    const out = makeTempDir("vandrel-out-");
    for (const name of [
      "01 ANNA 1001.jpg",
      "02 BERT 1002.jpg",
      "03 CARL 1003.jpg",
      "04 DORA 1004.jpg",
      "05 EVA 1005.jpg",
    ]) {
      copyFileSync(hopper, join(photos, name));
    }
    const session = await launch({
      dirs: makeHome({ settings: { destinationDir: out } }),
    });
    const name = "return document.querySelector('footer input').value";
    try {
      await pickFolder(FOLDER_TITLE, photos);
      await session.waitFor(progressIs("1 / 5"), {
        timeout: 30000,
        what: "photo 1",
      });
      await session.press(Keys.Enter);
      await session.waitFor(progressIs("2 / 5"));

      // Photo 2 takes photo 1's output name, asked and overwritten.
      await session.execute(
        `const field = document.querySelector('footer input');
       field.value = '1001'; field.dispatchEvent(new Event('input', { bubbles: true }));`,
      );
      await session.press(Keys.Enter);
      await session.waitFor(dialogText);
      await session.press("o");
      await session.waitFor(progressIs("3 / 5"));
      const photo2 = readFileSync(join(out, "1001.jpg"));

      // Photo 1's file holds photo 2 now: photo 1 is not "saved as" it, and its Enter asks.
      await session.press(Keys.ArrowLeft, Keys.ArrowLeft);
      await session.waitFor(progressIs("1 / 5"));
      assert.equal(
        await session.execute(header),
        "Vandrel 1 / 5 01 ANNA 1001.jpg Settings",
      );
      assert.equal(await session.execute(name), "1001");
      await session.press(Keys.Enter);
      assert.match(
        await session.waitFor(dialogText),
        /^1001\.jpg already exists/,
      );

      // Escape, then Cancel clicked: the S pressed next skips, nothing goes into the name.
      await session.press(Keys.Escape);
      await session.waitFor("return !document.querySelector('.dialog')");
      await session.press("s");
      await session.waitFor(progressIs("2 / 5"), { what: "photo 2 after S" });
      assert.match(await session.execute(header), /saved as 1001\.jpg/);
      await session.press(Keys.ArrowLeft);
      await session.waitFor(progressIs("1 / 5"));
      assert.match(await session.execute(header), /skipped/);
      await session.press(Keys.Enter);
      await session.waitFor(dialogText);
      await session.clickCss(".dialog .actions button:last-child");
      await session.waitFor("return !document.querySelector('.dialog')");
      await session.press("s", Keys.ArrowLeft);
      await session.waitFor(progressIs("1 / 5"));
      assert.equal(await session.execute(name), "1001");
      await session.press(Keys.ArrowRight);
      await session.waitFor(progressIs("2 / 5"));

      // S held down: one skip.
      assert.ok((await holdKey(session, "s", 1500)) > 0, "the held S repeated");
      await session.waitFor(progressIs("3 / 5"));
      // Enter held down: photo 3 saved, nothing more.
      assert.ok(
        (await holdKey(session, "Return", 1500)) > 0,
        "the held Enter repeated",
      );
      await session.waitFor(progressIs("4 / 5"));
      assert.equal(
        await session.execute(header),
        "Vandrel 4 / 5 04 DORA 1004.jpg Settings",
      );
      assert.ok(
        readFileSync(join(out, "1001.jpg")).equals(photo2),
        "photo 2's output untouched",
      );
    } finally {
      await session.close();
    }
    assert.deepEqual(readdirSync(out).sort(), ["1001.jpg", "1003.jpg"]);
  },
);
