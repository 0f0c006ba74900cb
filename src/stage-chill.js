// Chill, a section of the stage page: TimeOut, homes, the quiet, the daily
// rhythm, named moments and the front-window glance. It registers under its
// id before stage.js runs; the stage calls its hooks in the tick's order and
// hands it, once, a view of exactly what `view` declares. The plays are not
// built yet: its tick does nothing and every other hook is left out, so every
// page hears the windows as they came and no report is taken.
(function (root) {
  'use strict';

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.chill = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now']),
      calls: Object.freeze(['chill', 'windows']),
      posts: Object.freeze([]),
      fields: Object.freeze(['chill', 'lastChill', 'homeOff']),
      does: Object.freeze(['log', 'restack']),
    }),
    tick() {},
  });
})(typeof window !== 'undefined' ? window : globalThis);
