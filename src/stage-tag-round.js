// Play Tag and Ink Harvest, a section of the stage page. It registers under
// its id before stage.js runs; the stage calls its hooks in the tick's order
// and hands it, once, a view of exactly what `view` declares. The rounds are
// not built yet: its tick does nothing and every other hook is left out, so
// no round runs, no click is caught, and the native side's stageTagEnd has no
// round to end.
(function (root) {
  'use strict';

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.tag = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now']),
      calls: Object.freeze(['tagplay', 'tagMove']),
      posts: Object.freeze(['tag', 'tagzones']),
      fields: Object.freeze(['lastTag']),
      does: Object.freeze(['log', 'route']),
    }),
    tick() {},
  });
})(typeof window !== 'undefined' ? window : globalThis);
