// Play together (the short bursts of play between two companions) and the
// meeting play, a section of the stage page. It registers under its id before
// stage.js runs; the stage calls its hooks in the tick's order and hands it,
// once, a view of exactly what `view` declares. The plays are not built yet:
// its tick does nothing and every other hook is left out, and the stage runs
// on as without it.
(function (root) {
  'use strict';

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.together = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now']),
      calls: Object.freeze([]),
      posts: Object.freeze([]),
      fields: Object.freeze([]),
      does: Object.freeze(['log']),
    }),
    tick() {},
    meetTick() {},
  });
})(typeof window !== 'undefined' ? window : globalThis);
