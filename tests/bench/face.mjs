// Face detector speed in the real program's web view: creating the detector
// (mostly compiling its WebAssembly runtime) and one detection on a
// 4000 x 3000 photo. Run by hand after a build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/face.mjs
// Targets: creation under 2.5 s, detection under 80 ms. The photo page runs
// the detector on a copy of at most 640 px on its long side (drawn while it
// reads ahead); the last column times that, the others the full photo.
import { join } from "node:path";
import { rmSync } from "node:fs";
import { fixturesDir, launch, magick, makeTempDir } from "../e2e/harness.mjs";
import {
  base64File,
  detectInPage,
  librarySource,
  pageDetectorSettled,
} from "./face_in_page.mjs";

const targets = { createMs: 2500, detectMs: 80 };
const runs = Number(process.env.RUNS || 3);

const photos = makeTempDir("vandrel-bench-");
const photo = join(photos, "large.jpg");
// A portrait scaled up onto a 4000 x 3000 canvas, so the detector has a face to find.
await magick(
  join(fixturesDir, "faces/grace_hopper.jpg"),
  "-resize",
  "x2400",
  "-gravity",
  "center",
  "-background",
  "#8a8f96",
  "-extent",
  "4000x3000",
  "-quality",
  "90",
  photo,
);

const rows = [];
try {
  // A fresh program each run: the compiled runtime is not kept between runs.
  for (let i = 0; i < runs; i++) {
    const session = await launch();
    try {
      if (!(await pageDetectorSettled(session)))
        throw new Error("the page's face detector did not load");
      const { createMs, results } = await session.evaluate(
        detectInPage.toString(),
        librarySource(),
        "/mediapipe/blaze_face_short_range.tflite",
        [base64File(photo), base64File(photo)],
        640,
      );
      rows.push({
        createMs,
        firstMs: results[0].detectMs,
        againMs: results[1].detectMs,
        faces: results[0].boxes.length,
        copyMs: results[1].copyMs,
      });
    } finally {
      await session.close();
    }
  }
} finally {
  rmSync(photos, { recursive: true, force: true });
}

const fmt = (v) => v.toFixed(1).padStart(8);
console.log(
  "run  create ms  detect ms (first)  detect ms (again)  faces  detect ms (640 px copy)",
);
rows.forEach((r, i) =>
  console.log(
    `${String(i + 1).padStart(3)}  ${fmt(r.createMs)}   ${fmt(r.firstMs)}           ${fmt(r.againMs)}          ${r.faces}      ${fmt(r.copyMs)}`,
  ),
);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const create = median(rows.map((r) => r.createMs));
const detect = median(rows.map((r) => r.firstMs));
console.log(
  `median creation ${create.toFixed(0)} ms (target < ${targets.createMs}): ${create < targets.createMs ? "met" : "MISSED"}`,
);
console.log(
  `median detection ${detect.toFixed(1)} ms on the full photo (target < ${targets.detectMs}): ${detect < targets.detectMs ? "met" : "MISSED"}`,
);
const copy = median(rows.map((r) => r.copyMs));
console.log(
  `median detection ${copy.toFixed(1)} ms on the page's 640 px copy (target < ${targets.detectMs}): ${copy < targets.detectMs ? "met" : "MISSED"}`,
);
