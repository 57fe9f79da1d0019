#!/usr/bin/env node
// Usage: node tools/face_model/main.mjs <model without metadata> <output model>
// Writes the face model with the input normalisation metadata the face
// detector needs, then reads the output back and refuses to leave a file
// behind that does not look right.
import { mkdirSync, readFileSync, renameSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Reader } from "./flatbuffers.mjs";
import {
  Model,
  SubGraph,
  Tensor,
  addInputNormalization,
  inputNormalization,
  readInputNormalization,
} from "./model_metadata.mjs";

/** Names of the first subgraph's input and output tensors, and counts. */
export function describeModel(bytes) {
  const r = new Reader(bytes);
  const root = r.root();
  const subgraphs = r.tables(r.offsetField(root, Model.subgraphs));
  const tensors = r.tables(r.offsetField(subgraphs[0], SubGraph.tensors));
  const indices = (vec) =>
    Array.from({ length: r.vectorLength(vec) }, (_, i) =>
      r.i32(vec + 4 + 4 * i),
    );
  const name = (i) => r.stringField(tensors[i], Tensor.name);
  return {
    version: r.u32(r.field(root, Model.version)),
    description: r.stringField(root, Model.description),
    operatorCodes: r.vectorLength(r.offsetField(root, Model.operatorCodes)),
    subgraphs: subgraphs.length,
    tensors: tensors.length,
    inputs: indices(r.offsetField(subgraphs[0], SubGraph.inputs)).map(name),
    outputs: indices(r.offsetField(subgraphs[0], SubGraph.outputs)).map(name),
    buffers: r.vectorLength(r.offsetField(root, Model.buffers)),
  };
}

/** Throws unless `output` is `original` plus exactly the added metadata. */
export function selfCheck(original, output) {
  const base = output.length - original.length;
  if (base % 16 !== 0)
    throw new Error(`original bytes start at ${base}, not 16-byte aligned`);
  if (Buffer.compare(output.subarray(base), original) !== 0)
    throw new Error("original bytes changed");
  const before = describeModel(original);
  const after = describeModel(output);
  const expected = { ...before, buffers: before.buffers + 1 };
  if (JSON.stringify(after) !== JSON.stringify(expected)) {
    throw new Error(
      `model reads differently: ${JSON.stringify(after)} vs ${JSON.stringify(expected)}`,
    );
  }
  const found = readInputNormalization(output);
  if (found.bufferIndex !== before.buffers)
    throw new Error(`metadata names buffer ${found.bufferIndex}`);
  if (
    JSON.stringify([found.mean, found.std]) !==
    JSON.stringify([inputNormalization.mean, inputNormalization.std])
  ) {
    throw new Error(
      `normalisation reads as mean ${found.mean}, std ${found.std}`,
    );
  }
  return after;
}

/** Reads `input`, writes the model with metadata to `output`; returns its summary. */
export function writeFaceModel(input, output) {
  const original = new Uint8Array(readFileSync(input));
  const result = addInputNormalization(original);
  const summary = selfCheck(original, result);
  mkdirSync(dirname(output), { recursive: true });
  // Write beside and rename, so an interrupted build leaves no half model.
  writeFileSync(`${output}.tmp`, result);
  renameSync(`${output}.tmp`, output);
  return { ...summary, size: result.length };
}

function main([input, output]) {
  if (!input || !output) {
    console.error("usage: main.mjs <input.tflite> <output.tflite>");
    return 2;
  }
  const s = writeFaceModel(input, output);
  console.log(
    `face model: ${output} (${s.size} bytes; ${s.subgraphs} subgraph, ` +
      `input ${s.inputs.join(", ")}, outputs ${s.outputs.join(", ")}, ${s.buffers} buffers)`,
  );
  return 0;
}

if (
  process.argv[1] &&
  fileURLToPath(import.meta.url) === resolve(process.argv[1])
) {
  try {
    process.exitCode = main(process.argv.slice(2));
  } catch (e) {
    console.error(`face model: ${e.message}`);
    process.exitCode = 1;
  }
}
