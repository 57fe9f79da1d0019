// Adds the metadata the face detector of MediaPipe Tasks insists on to a
// TFLite model that has none: the input's normalisation (x - 127.5) / 127.5.
//
// No TFLite schema compiler is at hand, so this works on the raw FlatBuffer.
// Offsets only point forward, so a new root Model table is written in front of
// the original file, which follows unchanged (16-byte aligned, so every
// alignment inside it still holds). The new root points into the original
// tables for everything except `buffers` and `metadata`, which become new
// vectors: the original entries plus one buffer holding the metadata
// FlatBuffer and one metadata entry "TFLITE_METADATA" naming that buffer.
import {
  Reader,
  byteVector,
  external,
  floatVector,
  layOut,
  offsetVector,
  string,
  table,
} from "./flatbuffers.mjs";

// Field ids of the TFLite schema (tflite::Model and friends).
export const Model = {
  version: 0,
  operatorCodes: 1,
  subgraphs: 2,
  description: 3,
  buffers: 4,
  metadataBuffer: 5,
  metadata: 6,
  signatureDefs: 7,
};
export const Buffer = { data: 0, offset: 1, size: 2 };
export const Metadata = { name: 0, buffer: 1 };
export const SubGraph = {
  tensors: 0,
  inputs: 1,
  outputs: 2,
  operators: 3,
  name: 4,
};
export const Tensor = { shape: 0, type: 1, buffer: 2, name: 3 };

// Field ids of the TFLite metadata schema (tflite::ModelMetadata and friends).
export const ModelMetadata = {
  name: 0,
  description: 1,
  version: 2,
  subgraphMetadata: 3,
  author: 4,
  license: 5,
  associatedFiles: 6,
  minParserVersion: 7,
};
export const SubGraphMetadata = {
  name: 0,
  description: 1,
  inputTensorMetadata: 2,
  outputTensorMetadata: 3,
};
export const TensorMetadata = {
  name: 0,
  description: 1,
  dimensionNames: 2,
  content: 3,
  processUnits: 4,
};
export const ProcessUnit = { optionsType: 0, options: 1 };
export const ProcessUnitOptions = { NormalizationOptions: 1 };
export const NormalizationOptions = { mean: 0, std: 1 };

export const modelIdentifier = "TFL3";
export const metadataIdentifier = "M001";
export const metadataName = "TFLITE_METADATA";
export const inputNormalization = { mean: [127.5], std: [127.5] };

/** The metadata FlatBuffer: one subgraph whose first input is normalised. */
export function buildMetadata({ mean, std } = inputNormalization) {
  const normalization = table([
    [NormalizationOptions.mean, "offset", floatVector(mean)],
    [NormalizationOptions.std, "offset", floatVector(std)],
  ]);
  const processUnit = table([
    [ProcessUnit.optionsType, "u8", ProcessUnitOptions.NormalizationOptions],
    [ProcessUnit.options, "offset", normalization],
  ]);
  const input = table([
    [TensorMetadata.name, "offset", string("image")],
    [TensorMetadata.processUnits, "offset", offsetVector([processUnit])],
  ]);
  const subgraph = table([
    [SubGraphMetadata.inputTensorMetadata, "offset", offsetVector([input])],
  ]);
  const root = table([
    [ModelMetadata.name, "offset", string("BlazeFace short range")],
    [ModelMetadata.subgraphMetadata, "offset", offsetVector([subgraph])],
    [ModelMetadata.minParserVersion, "offset", string("1.0.0")],
  ]);
  return layOut(root, metadataIdentifier).bytes;
}

const align16 = (n) => (n + 15) & ~15;

/**
 * Returns a new model file: `original` with the metadata buffer added.
 * @param {Uint8Array} original a TFLite model without "TFLITE_METADATA"
 */
export function addInputNormalization(original) {
  const model = new Reader(original);
  if (model.identifier() !== modelIdentifier)
    throw new Error("not a TFLite model (no TFL3 identifier)");
  const root = model.root();
  const known = Object.values(Model);
  for (let id = 0; id < model.fieldCount(root); id++) {
    if (model.field(root, id) !== null && !known.includes(id)) {
      throw new Error(`model root has field ${id}, unknown to this tool`);
    }
  }
  const oldBuffers = model.tables(model.offsetField(root, Model.buffers));
  const metadataVec = model.offsetField(root, Model.metadata);
  const oldMetadata = metadataVec === null ? [] : model.tables(metadataVec);
  if (
    oldMetadata.some(
      (m) => model.stringField(m, Metadata.name) === metadataName,
    )
  ) {
    throw new Error(`model already has ${metadataName}`);
  }

  // Copy the root's other fields: the version by value, the rest by pointing
  // at what they pointed to.
  const fields = [];
  const versionPos = model.field(root, Model.version);
  if (versionPos !== null)
    fields.push([Model.version, "u32", model.u32(versionPos)]);
  for (const id of [
    Model.operatorCodes,
    Model.subgraphs,
    Model.description,
    Model.metadataBuffer,
    Model.signatureDefs,
  ]) {
    const target = model.offsetField(root, id);
    if (target !== null) fields.push([id, "offset", external(target)]);
  }
  const metadataBuffer = table([
    [Buffer.data, "offset", byteVector(buildMetadata(), 16)],
  ]);
  fields.push([
    Model.buffers,
    "offset",
    offsetVector([...oldBuffers.map(external), metadataBuffer]),
  ]);
  const entry = table([
    [Metadata.name, "offset", string(metadataName)],
    [Metadata.buffer, "u32", oldBuffers.length],
  ]);
  fields.push([
    Model.metadata,
    "offset",
    offsetVector([...oldMetadata.map(external), entry]),
  ]);

  const { bytes: front, externals } = layOut(table(fields), modelIdentifier);
  const base = align16(front.length);
  const out = new Uint8Array(base + original.length);
  out.set(front);
  out.set(original, base);
  const view = new DataView(out.buffer);
  for (const { at, pos } of externals)
    view.setUint32(at, base + pos - at, true);
  return out;
}

/**
 * Reads back what the detector will look at; throws when something is off.
 * Used by the tool's self-check and by its tests.
 * @param {Uint8Array} bytes a model written by addInputNormalization
 */
export function readInputNormalization(bytes) {
  const model = new Reader(bytes);
  if (model.identifier() !== modelIdentifier)
    throw new Error("output lacks the TFL3 identifier");
  const root = model.root();
  const entries = model.tables(
    model.offsetField(root, Model.metadata) ?? fail("no metadata list"),
  );
  const named = entries.filter(
    (m) => model.stringField(m, Metadata.name) === metadataName,
  );
  if (named.length !== 1)
    throw new Error(
      `expected one ${metadataName} entry, found ${named.length}`,
    );
  const buffers = model.tables(model.offsetField(root, Model.buffers));
  const index = model.u32(model.field(named[0], Metadata.buffer));
  const data = model.offsetField(
    buffers[index] ?? fail("metadata buffer index out of range"),
    Buffer.data,
  );
  const meta = new Reader(
    model.byteVector(data ?? fail("metadata buffer has no data")).slice(),
  );
  if (meta.identifier() !== metadataIdentifier)
    throw new Error("metadata lacks the M001 identifier");
  const subgraph = meta.tables(
    meta.offsetField(meta.root(), ModelMetadata.subgraphMetadata),
  )[0];
  const input = meta.tables(
    meta.offsetField(subgraph, SubGraphMetadata.inputTensorMetadata),
  )[0];
  const units = meta.tables(
    meta.offsetField(input, TensorMetadata.processUnits),
  );
  if (units.length !== 1)
    throw new Error(`expected one process unit, found ${units.length}`);
  const type = meta.u8(meta.field(units[0], ProcessUnit.optionsType));
  if (type !== ProcessUnitOptions.NormalizationOptions)
    throw new Error(`process unit has options type ${type}`);
  const options = meta.offsetField(units[0], ProcessUnit.options);
  return {
    entryCount: entries.length,
    bufferCount: buffers.length,
    bufferIndex: index,
    mean: meta.floats(meta.offsetField(options, NormalizationOptions.mean)),
    std: meta.floats(meta.offsetField(options, NormalizationOptions.std)),
  };
}

function fail(message) {
  throw new Error(message);
}
