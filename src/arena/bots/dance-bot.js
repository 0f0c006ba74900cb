// The Dance-Off bot: its presses are planned at creation from an integer mix of the match
// seed, its seat and the beat number, never from the state's random numbers, so cloning or
// replaying the state never shifts them. Loads as a page script (registered as "dance-bot.js"
// in BrambleArenaParts) or as a CommonJS module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["dance-bot.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const Dance = require("../modes/dance.js");

  const HOLD = 2;

  function pick(seed, seat, k, s, n) {
    let h = Math.imul(seed ^ 0x2545f491, 0x9e3779b1) ^ Math.imul(seat + 1, 0x85ebca6b) ^
      Math.imul(k + 1, 0xc2b2ae35) ^ Math.imul(s, 0x27d4eb2f);
    h ^= h >>> 15;
    h = Math.imul(h, 0x2c1b3c6d);
    h ^= h >>> 12;
    h = Math.imul(h, 0x297a2d39);
    h ^= h >>> 15;
    return (h >>> 0) % n;
  }

  // Per beat: the tick its press starts and the move it presses.
  function planPresses(seed, seat, bt, bm) {
    return bt.map((t, k) => {
      const at = (s, n) => pick(seed, seat, k, s, n);
      const r = at(1, 100);
      let off;
      if (r < 70) off = at(2, 7) - 3;
      else if (r < 92) off = (at(3, 2) === 1 ? 1 : -1) * (4 + at(4, 4));
      else off = 9;
      const move = at(5, 100) < 4 ? (bm[k] + 1 + at(6, 3)) % 4 : bm[k];
      return { start: t + off, move };
    });
  }

  function createDanceBot(state, seat) {
    const presses = planPresses(state.seed, seat, state.m.bt, state.m.bm);
    function input(s) {
      const t = s.tick + 1;
      for (const p of presses) {
        if (p.start <= t && p.start + HOLD > t) return { b: Dance.MOVES[p.move] };
      }
      return { b: 0 };
    }
    return { input, presses };
  }

  return Object.freeze({ createDanceBot, pick, planPresses, HOLD });
});
0 && (module.exports = { createDanceBot, pick, planPresses, HOLD });
