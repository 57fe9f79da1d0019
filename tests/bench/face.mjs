// Face detector speed in the real program's web view: creating the detector
// (mostly compiling its WebAssembly runtime) and one detection on a
// 4000 x 3000 photo. Run by hand after a build:
//   VANDREL_BUILD_DIR=$PWD/build xvfb-run -a -s "-screen 0 1600x1000x24" node tests/bench/face.mjs
// Targets: creation under 2.5 s, detection under 80 ms.
import { join } from "node:path";
import { rmSync } from "node:fs";
import { fixturesDir, launch, magick, makeTempDir } from "../e2e/harness.mjs";
import { base64File, detectInPage, librarySource, pageDetectorSettled } from "./face_in_page.mjs";

const targets = { createMs: 2500, detectMs: 80 };
const runs = Number(process.env.RUNS || 3);

const photos = makeTempDir("vandrel-bench-");
const photo = join(photos, "large.jpg");
// A portrait scaled up onto a 4000 x 3000 canvas, so the detector has a face to find.
await magick(join(fixturesDir, "faces/grace_hopper.jpg"), "-resize", "x2400", "-gravity", "center",
  "-background", "#8a8f96", "-extent", "4000x3000", "-quality", "90", photo);

const rows = [];
try {
  // A fresh program each run: the compiled runtime is not kept between runs.
  for (let i = 0; i < runs; i++) {
    const session = await launch();
    try {
      if (!(await pageDetectorSettled(session))) throw new Error("the page's face detector did not load");
      const { createMs, results } = await session.evaluate(
        detectInPage.toString(), librarySource(), "/mediapipe/blaze_face_short_range.tflite",
        [base64File(photo), base64File(photo)]);
      rows.push({ createMs, firstMs: results[0].detectMs, againMs: results[1].detectMs, faces: results[0].boxes.length });
    } finally {
      await session.close();
    }
  }
} finally {
  rmSync(photos, { recursive: true, force: true });
}

const fmt = (v) => v.toFixed(1).padStart(8);
console.log("run  create ms  detect ms (first)  detect ms (again)  faces");
rows.forEach((r, i) => console.log(`${String(i + 1).padStart(3)}  ${fmt(r.createMs)}   ${fmt(r.firstMs)}           ${fmt(r.againMs)}          ${r.faces}`));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const create = median(rows.map((r) => r.createMs));
const detect = median(rows.map((r) => r.firstMs));
console.log(`median creation ${create.toFixed(0)} ms (target < ${targets.createMs}): ${create < targets.createMs ? "met" : "MISSED"}`);
console.log(`median detection ${detect.toFixed(1)} ms (target < ${targets.detectMs}): ${detect < targets.detectMs ? "met" : "MISSED"}`);
