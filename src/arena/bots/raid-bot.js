// The Desk Raid bot: the attacker goes for the item and carries it home keeping clear of the
// defender; the defender waits outside the guard ring, then chases the carrier.
// Loads as a page script (registered as "raid-bot.js" in BrambleArenaParts) or as a CommonJS
// module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["raid-bot.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("../sim/world.js");
  const { KITS } = require("../sim/kits.js");
  const Raid = require("../modes/raid.js");
  const { createNav, standOf } = require("./nav.js");
  const { TB } = W;
  const { TASKBAR_Y, WORLD_W, FOOT } = W.WORLD;

  const AVOID_R = 3200;
  const AVOID_COST = 90;
  const RING_GAP = 256;

  // The platform under a point: the highest segment at or below it that the feet would
  // overlap there, else the taskbar.
  function platformUnder(state, x, y) {
    let best = null;
    for (const s of W.segs(state)) {
      if (s.y < y || !(x + FOOT > s.a && x - FOOT < s.b)) continue;
      if (!best || s.y < best.y) best = s;
    }
    return best ? best.w : TB;
  }

  function createRaidBot(state, seat) {
    const nav = createNav(state, seat);
    const hw = KITS[state.players[seat].kit].bw >> 1;

    function input(s) {
      const m = s.m;
      if (m.over || m.pause > 0) return { b: 0 };
      const me = s.players[seat];
      const other = s.players[1 - seat];
      const item = Raid.itemAt(s);
      let goal;
      let avoid = null;
      if (m.att === seat) {
        avoid = [{ x: other.x, y: other.y, r: AVOID_R, cost: AVOID_COST }];
        goal = m.item.c < 0
          ? { w: m.item.w, x: item.x, reach: hw + Raid.ITEM_HW - 16 }
          : { w: TB, x: 0, reach: Raid.EXIT_W + hw - 16 };
      } else if (m.item.c < 0) {
        const x = Math.max(0, Math.min(WORLD_W, item.x - (Raid.GUARD_W + RING_GAP)));
        goal = { w: platformUnder(s, x, item.y), x, reach: 128 };
      } else {
        const at = standOf(s, other);
        goal = { w: at.w, x: at.x, reach: Raid.TAG_W - 16 };
      }
      return { b: nav.go(s, [goal], avoid) };
    }

    return { input, nav };
  }

  return Object.freeze({ createRaidBot, AVOID_R, AVOID_COST, RING_GAP, TASKBAR_Y });
});
0 && (module.exports = { createRaidBot, AVOID_R, AVOID_COST, RING_GAP, TASKBAR_Y });
