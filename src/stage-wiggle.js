// The pointer wiggle and its toy, a section of the stage page. It registers
// under its id before stage.js runs; the stage calls its hooks in the tick's
// order and hands it, once, a view of exactly what `view` declares. The play
// is not built yet: its tick does nothing and every other hook is left out,
// and the pointer goes on to the pages as it came.
(function (root) {
  'use strict';

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.wiggle = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now']),
      calls: Object.freeze(['command']),
      posts: Object.freeze([]),
      fields: Object.freeze([]),
      does: Object.freeze(['log']),
    }),
    tick() {},
  });
})(typeof window !== 'undefined' ? window : globalThis);
