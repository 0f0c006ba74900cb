// A page in a frame of the stage page: the widened policy holds here too.
const tiny = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]);
WebAssembly.instantiate(tiny).then(
  () => parent.__stageLog('frame wasm yes'),
  (e) => parent.__stageLog('frame wasm no ' + e),
);
