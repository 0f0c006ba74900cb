// The Tag Relay bot: the carrier flees to the spot farthest from its rivals, its team-mate
// keeps close, the rivals chase. Loads as a page script (registered as "relay-bot.js" in
// BrambleArenaParts) or as a CommonJS module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["relay-bot.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("../sim/world.js");
  const Relay = require("../modes/relay.js");
  const { createNav, standOf } = require("./nav.js");

  const AVOID_R = 3200;
  const AVOID_COST = 90;
  const INSET = 384;
  const KEEP = 1920;
  const ESCORT = 1024;

  function createRelayBot(state, seat) {
    const nav = createNav(state, seat);
    let kept = null;

    function farFrom(rivals, pt) {
      let d = Infinity;
      for (const q of rivals) d = Math.min(d, Math.abs(q.x - pt.x) + Math.abs(q.y - pt.y));
      return d;
    }

    function fleeSpot(s, rivals) {
      let best = null;
      let bestD = -1;
      for (const g of W.segs(s)) {
        if (g.b - g.a < 2 * INSET) continue;
        for (const x of [g.a + INSET, Math.trunc((g.a + g.b) / 2), g.b - INSET]) {
          const pt = { w: g.w, x, y: g.y };
          const d = farFrom(rivals, pt);
          if (d > bestD) {
            best = pt;
            bestD = d;
          }
        }
      }
      if (!best) return kept;
      if (!kept || bestD > farFrom(rivals, kept) + KEEP) kept = best;
      return kept;
    }

    function input(s) {
      const m = s.m;
      if (m.over || m.pause > 0 || m.c < 0) {
        kept = null;
        return { b: 0 };
      }
      const me = s.players[seat];
      const C = s.players[m.c];
      if (m.c === seat) {
        const rivals = s.players.filter((q) => q.team !== me.team);
        const spot = fleeSpot(s, rivals);
        if (!spot) return { b: 0 };
        const avoid = rivals.map((q) => ({ x: q.x, y: q.y, r: AVOID_R, cost: AVOID_COST }));
        return { b: nav.go(s, [{ w: spot.w, x: spot.x, reach: 128 }], avoid) };
      }
      const at = standOf(s, C);
      const reach = C.team === me.team ? ESCORT : Relay.TAG_W - 256;
      return { b: nav.go(s, [{ w: at.w, x: at.x, reach }], null) };
    }

    return { input, nav };
  }

  return Object.freeze({ createRelayBot, AVOID_R, AVOID_COST, INSET, KEEP, ESCORT });
});
0 && (module.exports = { createRelayBot, AVOID_R, AVOID_COST, INSET, KEEP, ESCORT });
