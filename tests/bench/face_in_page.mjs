// Runs the face detector inside the real program's page, on the runtime and
// model the program embeds (served from its own origin under /mediapipe/).
//
// The page bundles the detection library into its own script, where nothing
// can reach it from outside, so the same library is handed to the page as a
// module of its own (its source, from ui/node_modules, imported from a blob
// URL). Photos go in as Base64 and are decoded the way the page decodes them
// (createImageBitmap, which applies the EXIF orientation).
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot } from "../e2e/harness.mjs";

export const librarySource = () =>
  readFileSync(
    join(repoRoot, "ui/node_modules/@mediapipe/tasks-vision/vision_bundle.mjs"),
    "utf8",
  );

// Page-side function (its source is sent to the page): creates a detector and
// runs it on each photo. `model` is a path on the page's origin or, as
// Base64, the bytes of a model to use instead. Resolves with the creation
// time, and per photo its decoded size, the boxes and the detection time;
// with `copySide`, also the time on a copy of at most that long side, drawn
// beforehand as the photo page draws it while it reads ahead.
export const detectInPage = async (library, model, photos, copySide = 0) => {
  const url = URL.createObjectURL(
    new Blob([library], { type: "text/javascript" }),
  );
  const { FilesetResolver, FaceDetector } = await import(url);
  const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const started = performance.now();
  const fileset = await FilesetResolver.forVisionTasks("/mediapipe/wasm");
  const detector = await FaceDetector.createFromOptions(fileset, {
    baseOptions: model.startsWith("/")
      ? { modelAssetPath: model }
      : { modelAssetBuffer: bytes(model) },
    runningMode: "IMAGE",
    canvas: document.createElement("canvas"),
  });
  const createMs = performance.now() - started;
  const results = [];
  for (const photo of photos) {
    const image = await createImageBitmap(new Blob([bytes(photo)]));
    const before = performance.now();
    const { detections } = detector.detect(image);
    const detectMs = performance.now() - before;
    const result = {
      width: image.width,
      height: image.height,
      detectMs,
      boxes: detections.map((d) => d.boundingBox ?? null),
    };
    if (copySide > 0) {
      const factor = Math.min(
        1,
        copySide / Math.max(image.width, image.height),
      );
      const canvas = new OffscreenCanvas(
        Math.round(image.width * factor),
        Math.round(image.height * factor),
      );
      canvas
        .getContext("2d")
        .drawImage(image, 0, 0, canvas.width, canvas.height);
      const copy = canvas.transferToImageBitmap();
      const start = performance.now();
      result.copyBoxes = detector.detect(copy).detections.length;
      result.copyMs = performance.now() - start;
      copy.close();
    }
    results.push(result);
    image.close();
  }
  detector.close();
  return { createMs, results };
};

export const base64File = (file) => readFileSync(file).toString("base64");

// Waits until the page has finished loading its own detector (it leaves the
// "Loading face detector…" screen), so measurements do not compete with it;
// resolves true when the page's detector loaded, false when detection is off.
export async function pageDetectorSettled(session) {
  await session.waitFor(
    "return !document.body.innerText.includes('Loading face detector');",
    { timeout: 60000, what: "the page's face detector" },
  );
  return !(await session.bodyText()).includes("face detection off");
}
