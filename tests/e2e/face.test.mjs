// The face detector in the real web view, on the runtime and model the
// program embeds: the page's own detector loads, it finds the face in each
// portrait and none in a photo without one, and it refuses the model as the
// package ships it (which is why the build adds metadata to it). The web
// process runs WebAssembly without the engine's in-place interpreter, which
// crashed it now and then in the detector's runtime.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { rmSync } from "node:fs";
import {
  fixturesDir,
  launch,
  magick,
  makeTempDir,
  repoRoot,
  webProcessEnvironment,
} from "./harness.mjs";
import {
  base64File,
  detectInPage,
  librarySource,
  pageDetectorSettled,
} from "../bench/face_in_page.mjs";

// Where the face lies in each portrait (decoded pixels): ranges for the box's
// centre and width.
const portraits = [
  {
    file: "astronaut.png",
    size: [512, 512],
    centreX: [190, 260],
    centreY: [95, 165],
    width: [60, 150],
  },
  {
    file: "grace_hopper.jpg",
    size: [512, 600],
    centreX: [225, 310],
    centreY: [195, 290],
    width: [140, 260],
  },
];

describe("face detection in the web view", () => {
  let session;
  let photos;
  before(async () => {
    photos = makeTempDir();
    // Colour noise, blurred into clouds: photo-like, but no face.
    await magick(
      "-size",
      "800x600",
      "-seed",
      "7",
      "plasma:fractal",
      "-blur",
      "0x2",
      join(photos, "clouds.jpg"),
    );
    session = await launch();
  });
  after(async () => {
    await session?.close();
    rmSync(photos, { recursive: true, force: true });
  });

  it("the page's own detector loads from the embedded assets", async () => {
    assert.equal(
      await pageDetectorSettled(session),
      true,
      await session.bodyText(),
    );
  });

  it("the web process is started without the in-place WebAssembly interpreter", () => {
    const environment = webProcessEnvironment(session);
    assert.ok(environment, "a web process runs for the program");
    assert.equal(environment.get("JSC_useWasmIPInt"), "false");
  });

  it("finds one face in each portrait and none in a photo without a face", async () => {
    const files = [
      ...portraits.map((p) => join(fixturesDir, "faces", p.file)),
      join(photos, "clouds.jpg"),
    ];
    const { results } = await session.evaluate(
      detectInPage.toString(),
      librarySource(),
      "/mediapipe/blaze_face_short_range.tflite",
      files.map(base64File),
    );

    portraits.forEach((p, i) => {
      const { width, height, boxes } = results[i];
      assert.deepEqual([width, height], p.size, p.file);
      assert.equal(boxes.length, 1, `${p.file}: ${JSON.stringify(boxes)}`);
      const box = boxes[0];
      const within = (v, [lo, hi]) => v >= lo && v <= hi;
      const cx = box.originX + box.width / 2;
      const cy = box.originY + box.height / 2;
      assert.ok(
        within(cx, p.centreX) &&
          within(cy, p.centreY) &&
          within(box.width, p.width),
        `${p.file}: box ${JSON.stringify(box)}`,
      );
    });
    assert.deepEqual(results[2].boxes, []);
  });

  it("refuses the model without its metadata", async () => {
    const shipped = join(
      repoRoot,
      "ui/node_modules/@mediapipe/face_detection/face_detection_short_range.tflite",
    );
    await assert.rejects(
      session.evaluate(
        detectInPage.toString(),
        librarySource(),
        base64File(shipped),
        [],
      ),
      /NormalizationOptions/,
    );
  });
});
