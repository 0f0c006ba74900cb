// The chase link and steals, a section of the stage page. It registers under
// its id before stage.js runs; the stage calls its hooks in the tick's order
// and hands it, once, a view of exactly what `view` declares. The plays are
// not built yet: its tick does nothing and every other hook is left out, so
// no chase report is taken and the pages' chaseStart, chaseNext and stealNext
// do nothing.
(function (root) {
  'use strict';

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.chase = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now']),
      calls: Object.freeze(['chase']),
      posts: Object.freeze([]),
      fields: Object.freeze(['lastChase']),
      does: Object.freeze(['log']),
    }),
    tick() {},
  });
})(typeof window !== 'undefined' ? window : globalThis);
