// Just enough FlatBuffers to read a model and to write a few new tables.
//
// Layout reminders: an offset (uoffset, u32) is relative to where it is stored
// and always points forward; a table starts with an i32 that is subtracted
// from the table's position to find its vtable; a vtable is u16 [own size,
// table size, field offsets...] with 0 meaning "field absent"; vectors and
// strings are a u32 length followed by the elements.

/** Read access to one FlatBuffer held in a Uint8Array. */
export class Reader {
  /** @param {Uint8Array} bytes */
  constructor(bytes) {
    this.bytes = bytes;
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }

  u8(pos) {
    return this.view.getUint8(pos);
  }
  u16(pos) {
    return this.view.getUint16(pos, true);
  }
  u32(pos) {
    return this.view.getUint32(pos, true);
  }
  i32(pos) {
    return this.view.getInt32(pos, true);
  }
  f32(pos) {
    return this.view.getFloat32(pos, true);
  }

  /** Follows the uoffset stored at `pos`. */
  deref(pos) {
    return pos + this.u32(pos);
  }

  /** Position of the root table. */
  root() {
    return this.deref(0);
  }

  /** The 4-byte file identifier that follows the root offset. */
  identifier() {
    return String.fromCharCode(...this.bytes.subarray(4, 8));
  }

  /** Position of field `id` inside the table at `table`, or null when absent. */
  field(table, id) {
    const vtable = table - this.i32(table);
    const vtableSize = this.u16(vtable);
    const slot = 4 + 2 * id;
    if (slot >= vtableSize) return null;
    const rel = this.u16(vtable + slot);
    return rel === 0 ? null : table + rel;
  }

  /** Highest field id that the table's vtable has room for, plus one. */
  fieldCount(table) {
    return (this.u16(table - this.i32(table)) - 4) / 2;
  }

  /** Target of an offset field (table, vector or string), or null. */
  offsetField(table, id) {
    const pos = this.field(table, id);
    return pos === null ? null : this.deref(pos);
  }

  vectorLength(vec) {
    return this.u32(vec);
  }

  /** Positions of the tables a vector of offsets points to. */
  tables(vec) {
    const out = [];
    for (let i = 0; i < this.u32(vec); i++)
      out.push(this.deref(vec + 4 + 4 * i));
    return out;
  }

  floats(vec) {
    const out = [];
    for (let i = 0; i < this.u32(vec); i++) out.push(this.f32(vec + 4 + 4 * i));
    return out;
  }

  /** The bytes of a [ubyte] vector, as a view (not a copy). */
  byteVector(vec) {
    return this.bytes.subarray(vec + 4, vec + 4 + this.u32(vec));
  }

  string(str) {
    return new TextDecoder().decode(this.byteVector(str));
  }

  /** Convenience: string field or null. */
  stringField(table, id) {
    const s = this.offsetField(table, id);
    return s === null ? null : this.string(s);
  }
}

// Writer. Nodes describe what to write; `layOut` writes them front to back,
// each child after its parent, so every offset points forward as required.
//   table(fields)        fields: [[id, kind, value], ...]
//                        kind: 'u8' | 'u32' | 'offset' (value: a node)
//   offsetVector(nodes)  vector of offsets to nodes
//   floatVector(numbers), byteVector(Uint8Array, align), string(text)
//   external(pos)        something already in the output at `pos`, resolved
//                        when the caller knows where the old bytes will land

export const table = (fields) => ({ type: "table", fields });
export const offsetVector = (items) => ({ type: "offsetVector", items });
export const floatVector = (values) => ({ type: "floatVector", values });
// `align`: the alignment of the first element (a nested FlatBuffer wants 16).
export const byteVector = (data, align = 4) => ({
  type: "byteVector",
  data,
  align,
});
export const string = (text) => ({
  type: "byteVector",
  data: new TextEncoder().encode(text),
  align: 4,
  terminated: true,
});
export const external = (pos) => ({ type: "external", pos });

class ByteSink {
  constructor() {
    this.bytes = new Uint8Array(256);
    this.length = 0;
  }
  reserve(n) {
    if (this.length + n > this.bytes.length) {
      const grown = new Uint8Array(
        Math.max(this.bytes.length * 2, this.length + n),
      );
      grown.set(this.bytes.subarray(0, this.length));
      this.bytes = grown;
    }
    const at = this.length;
    this.length += n; // fresh bytes are zero
    return at;
  }
  align(n) {
    this.reserve((n - (this.length % n)) % n);
  }
  view() {
    return new DataView(this.bytes.buffer, 0, this.length);
  }
  result() {
    return this.bytes.slice(0, this.length);
  }
}

/**
 * Writes `root` as a complete FlatBuffer: root offset, optional 4-byte file
 * identifier, then the nodes. Returns the bytes and the list of offsets that
 * point to `external` nodes ({at, pos}); the caller patches those.
 * @param {object} root a table node
 * @param {string} [identifier]
 */
export function layOut(root, identifier) {
  const sink = new ByteSink();
  const pending = []; // [where the uoffset lives, node it must point to]
  const externals = [];
  sink.reserve(4);
  if (identifier) {
    const at = sink.reserve(4);
    sink.bytes.set(new TextEncoder().encode(identifier), at);
  }
  pending.push([0, root]);

  // Breadth-first: a node is written only after every offset to it exists,
  // and always behind it.
  while (pending.length) {
    const [at, node] = pending.shift();
    if (node.type === "external") {
      externals.push({ at, pos: node.pos });
      continue;
    }
    const pos = writeNode(sink, node, pending);
    sink.view().setUint32(at, pos - at, true);
  }
  return { bytes: sink.result(), externals };
}

function writeNode(sink, node, pending) {
  switch (node.type) {
    case "table":
      return writeTable(sink, node.fields, pending);
    case "offsetVector": {
      sink.align(4);
      const pos = sink.reserve(4 + 4 * node.items.length);
      sink.view().setUint32(pos, node.items.length, true);
      node.items.forEach((item, i) => pending.push([pos + 4 + 4 * i, item]));
      return pos;
    }
    case "floatVector": {
      sink.align(4);
      const pos = sink.reserve(4 + 4 * node.values.length);
      const view = sink.view();
      view.setUint32(pos, node.values.length, true);
      node.values.forEach((v, i) => view.setFloat32(pos + 4 + 4 * i, v, true));
      return pos;
    }
    case "byteVector": {
      sink.align(4);
      while ((sink.length + 4) % node.align !== 0) sink.reserve(4);
      const pos = sink.reserve(
        4 + node.data.length + (node.terminated ? 1 : 0),
      );
      sink.view().setUint32(pos, node.data.length, true);
      sink.bytes.set(node.data, pos + 4);
      return pos;
    }
    default:
      throw new Error(`unknown node type ${node.type}`);
  }
}

// Every field gets a 4-byte slot: simple, and aligned for all kinds used here.
function writeTable(sink, fields, pending) {
  const maxId = Math.max(-1, ...fields.map(([id]) => id));
  const vtableSize = 4 + 2 * (maxId + 1);
  const tableSize = 4 + 4 * fields.length;
  sink.align(2);
  const vtable = sink.reserve(vtableSize);
  sink.align(4);
  const tablePos = sink.reserve(tableSize);
  const view = sink.view();
  view.setUint16(vtable, vtableSize, true);
  view.setUint16(vtable + 2, tableSize, true);
  view.setInt32(tablePos, tablePos - vtable, true);
  fields.forEach(([id, kind, value], i) => {
    const rel = 4 + 4 * i;
    view.setUint16(vtable + 4 + 2 * id, rel, true);
    if (kind === "u8") view.setUint8(tablePos + rel, value);
    else if (kind === "u32") view.setUint32(tablePos + rel, value, true);
    else if (kind === "offset") pending.push([tablePos + rel, value]);
    else throw new Error(`unknown field kind ${kind}`);
  });
  return tablePos;
}
