// node --test tools/face_model/*.test.mjs
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it, after } from "node:test";
import { fileURLToPath } from "node:url";
import { Reader } from "./flatbuffers.mjs";
import { describeModel, selfCheck, writeFaceModel } from "./main.mjs";
import {
  Buffer as BufferField,
  Metadata,
  Model,
  addInputNormalization,
} from "./model_metadata.mjs";

const source = fileURLToPath(
  new URL(
    "../../ui/node_modules/@mediapipe/face_detection/face_detection_short_range.tflite",
    import.meta.url,
  ),
);
const original = new Uint8Array(readFileSync(source));
const work = mkdtempSync(join(tmpdir(), "face-model-"));
after(() => rmSync(work, { recursive: true, force: true }));

const indexOf = (haystack, needle) =>
  Buffer.from(haystack).indexOf(Buffer.from(needle));

describe("the written face model", () => {
  const output = join(work, "out", "blaze_face_short_range.tflite");
  writeFaceModel(source, output);
  const bytes = new Uint8Array(readFileSync(output));
  const model = new Reader(bytes);
  const root = model.root();

  it("keeps the original file unchanged, 16-byte aligned, at its end", () => {
    const base = bytes.length - original.length;
    assert.equal(base % 16, 0);
    assert.ok(base > 0 && base < 4096, `prefix of ${base} bytes`);
    assert.deepEqual(bytes.subarray(base), original);
    // The weights are not copied: the first buffer's data still lies inside the original bytes.
    const firstWithData = model
      .tables(model.offsetField(root, Model.buffers))
      .map((b) => model.offsetField(b, BufferField.data))
      .find((d) => d !== null);
    assert.ok(firstWithData >= base);
  });

  it("has exactly one TFLITE_METADATA entry naming a new last buffer", () => {
    const entries = model.tables(model.offsetField(root, Model.metadata));
    const names = entries.map((e) => model.stringField(e, Metadata.name));
    assert.deepEqual(names, ["TFLITE_METADATA"]);
    const buffers = model.tables(model.offsetField(root, Model.buffers));
    assert.equal(
      model.u32(model.field(entries[0], Metadata.buffer)),
      buffers.length - 1,
    );
  });

  it("holds an M001 metadata buffer with mean and std 127.5", () => {
    const buffers = model.tables(model.offsetField(root, Model.buffers));
    const data = model.byteVector(
      model.offsetField(buffers.at(-1), BufferField.data),
    );
    assert.equal(String.fromCharCode(...data.subarray(4, 8)), "M001");
    // The nested buffer starts 16-byte aligned so its own alignment holds in memory.
    assert.equal(data.byteOffset % 16, 0);
    const float1275 = new Uint8Array(new Float32Array([127.5]).buffer);
    const first = indexOf(data, float1275);
    assert.ok(
      first > 0 && indexOf(data.subarray(first + 4), float1275) >= 0,
      "two 127.5 values",
    );
  });

  it("reads like the original model: same graph, one more buffer", () => {
    const before = describeModel(original);
    assert.equal(before.subgraphs, 1);
    assert.deepEqual(before.inputs, ["input"]);
    assert.deepEqual(before.outputs, ["regressors", "classificators"]);
    assert.deepEqual(describeModel(bytes), {
      ...before,
      buffers: before.buffers + 1,
    });
  });
});

describe("the self-check", () => {
  const good = addInputNormalization(original);

  for (const [name, spoil] of [
    [
      "a changed weight byte",
      (b) => {
        b[b.length - 1000] ^= 1;
      },
    ],
    [
      "a wrong normalisation value",
      (b) => {
        const at = indexOf(b, new Uint8Array(new Float32Array([127.5]).buffer));
        new DataView(b.buffer).setFloat32(at, 255, true);
      },
    ],
    [
      "a renamed metadata entry",
      (b) => {
        b[indexOf(b, new TextEncoder().encode("TFLITE_METADATA"))] = 0x58;
      },
    ],
    [
      "a lost M001 identifier",
      (b) => {
        b[indexOf(b, new TextEncoder().encode("M001"))] = 0x58;
      },
    ],
  ]) {
    it(`refuses ${name}`, () => {
      const spoilt = good.slice();
      spoil(spoilt);
      assert.throws(() => selfCheck(original, spoilt));
    });
  }

  it("accepts the real output", () => {
    assert.doesNotThrow(() => selfCheck(original, good));
  });

  it("refuses a model that already has the metadata", () => {
    assert.throws(
      () => addInputNormalization(good),
      /already has TFLITE_METADATA/,
    );
  });
});
