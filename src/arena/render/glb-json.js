// The JSON chunk of a binary glTF file, for tools and tests that check what a model holds
// (its clip and bone names) without a renderer. No page loads it. Loads as a page script
// (registered as "glb-json.js" in BrambleArenaParts) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["glb-json.js"] = factory();
  }
})(function () {
  "use strict";

  const MAGIC = 0x46546c67; // "glTF"
  const JSON_CHUNK = 0x4e4f534a; // "JSON"

  // `bytes` is an ArrayBuffer or a typed array (a Node Buffer is one).
  function glbJson(bytes) {
    const u8 = bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    if (u8.byteLength < 20) throw new Error("not a glb: too short");
    const dv = new DataView(u8.buffer, u8.byteOffset, u8.byteLength);
    if (dv.getUint32(0, true) !== MAGIC) throw new Error("not a glb: bad magic");
    const total = dv.getUint32(8, true);
    if (total > u8.byteLength) throw new Error("not a glb: cut short");
    const len = dv.getUint32(12, true);
    if (dv.getUint32(16, true) !== JSON_CHUNK) throw new Error("not a glb: no JSON chunk first");
    if (20 + len > total) throw new Error("not a glb: JSON chunk past the end");
    return JSON.parse(new TextDecoder().decode(u8.subarray(20, 20 + len)));
  }

  const names = (list) => (Array.isArray(list) ? list.map((e) => (e && typeof e.name === "string" ? e.name : "")) : []);

  function clipNames(bytes) {
    return names(glbJson(bytes).animations);
  }

  function nodeNames(bytes) {
    return names(glbJson(bytes).nodes);
  }

  return Object.freeze({ glbJson, clipNames, nodeNames });
});
0 && (module.exports = { glbJson, clipNames, nodeNames });
