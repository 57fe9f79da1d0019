// Run by npm before `vite build`: puts the face detector's runtime and model
// into static/mediapipe/ (under VANDREL_UI_OUT when set, as in
// svelte.config.js), from where the build copies them into the page.
// Nothing here is committed; it is all derived from installed packages.
//
// FilesetResolver.forVisionTasks("/mediapipe/wasm") in tasks-vision 1.2.3
// asks for exactly vision_wasm_internal.js and vision_wasm_internal.wasm (the
// SIMD build; the "_module" pair is only used when asked for explicitly).
import { copyFileSync, mkdirSync, rmSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { writeFaceModel } from '../../tools/face_model/main.mjs';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..');
const target = join(resolve(ui, process.env.VANDREL_UI_OUT || '.'), 'static', 'mediapipe');
const runtimeFiles = ['vision_wasm_internal.js', 'vision_wasm_internal.wasm'];

export function prepareFaceDetector() {
  // Start empty, so only these files can end up among the page's assets.
  rmSync(target, { recursive: true, force: true });
  const wasmTarget = join(target, 'wasm');
  mkdirSync(wasmTarget, { recursive: true });
  for (const name of runtimeFiles) {
    copyFileSync(join(ui, 'node_modules', '@mediapipe', 'tasks-vision', 'wasm', name), join(wasmTarget, name));
  }
  const model = writeFaceModel(
    join(ui, 'node_modules', '@mediapipe', 'face_detection', 'face_detection_short_range.tflite'),
    join(target, 'blaze_face_short_range.tflite')
  );
  console.log(`face detector: ${runtimeFiles.join(', ')} and the model (${model.size} bytes) in static/mediapipe/`);
}

prepareFaceDetector();
