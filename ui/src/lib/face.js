// The page's one face detector (MediaPipe Tasks, BlazeFace short range).
// Runtime and model come from the page's own assets (static/mediapipe/,
// prepared by scripts/prepare-face-detector.mjs).
//
// The library also posts usage statistics to an outside server and has no
// option to turn that off; the web view refuses every request that leaves
// the page's origin, and the library stops trying after the first failure.
import { FaceDetector, FilesetResolver } from '@mediapipe/tasks-vision';

const runtimeFolder = '/mediapipe/wasm';
const modelPath = '/mediapipe/blaze_face_short_range.tflite';

/** @type {FaceDetector | null} */
let detector = null;

/**
 * Creates the detector; rejects with the library's error when the runtime or
 * the model cannot be loaded, and then detection stays off.
 * @returns {Promise<void>}
 */
export async function loadFaceDetector() {
  const fileset = await FilesetResolver.forVisionTasks(runtimeFolder);
  // WebKitGTK has no WebGL 2 on OffscreenCanvas, which the library would use
  // otherwise: without a page canvas creation succeeds and every detect()
  // throws.
  detector = await FaceDetector.createFromOptions(fileset, {
    baseOptions: { modelAssetPath: modelPath },
    runningMode: 'IMAGE',
    canvas: document.createElement('canvas')
  });
}

/**
 * Closes and forgets the detector held, one that keeps failing: detection is
 * off until the next load. A detector that fails to close is forgotten all
 * the same.
 */
export function closeFaceDetector() {
  const held = detector;
  detector = null;
  try {
    held?.close();
  } catch (error) {
    console.warn('face detector did not close', error);
  }
}

/**
 * Runs the detector once on a small blank picture: its first detection
 * builds the inference engine (most of a second), which no photo should wait
 * for. Synchronous; errors of the detector reach the caller.
 */
export function warmFaceDetector() {
  if (!detector) return;
  const blank = document.createElement('canvas');
  blank.width = 64;
  blank.height = 64;
  detector.detect(blank);
}

/**
 * @typedef {{ x: number, y: number, width: number, height: number }} FaceBox
 */

/**
 * Largest face in `image`, as the detector reports it (not clipped), or null
 * when there is no detector or no detection with a box. The detector runs on
 * `copy`, a scaled copy of the image's content, and the box is scaled back
 * to `image`'s pixels. Runs synchronously; errors of the detector reach the
 * caller.
 * @param {{ width: number, height: number }} image
 * @param {ImageBitmap | HTMLImageElement | HTMLCanvasElement | ImageData} [copy] defaults to the image itself
 * @returns {FaceBox | null}
 */
export function detectFace(image, copy = /** @type {any} */ (image)) {
  if (!detector) return null;
  let best = null;
  for (const { boundingBox: box } of detector.detect(copy).detections) {
    if (!box) continue;
    // Strictly larger only: on equal areas the earlier detection stays.
    if (!best || box.width * box.height > best.width * best.height) best = box;
  }
  if (!best) return null;
  if (copy === image) return { x: best.originX, y: best.originY, width: best.width, height: best.height };
  const scaleX = image.width / copy.width;
  const scaleY = image.height / copy.height;
  return {
    x: Math.round(best.originX * scaleX),
    y: Math.round(best.originY * scaleY),
    width: Math.round(best.width * scaleX),
    height: Math.round(best.height * scaleY)
  };
}
