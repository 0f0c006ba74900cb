// The Perch Hill bot: shoves a rival in reach, opens a door on the hill to come back to, and
// otherwise makes for the hill (the announced one while a deal is announced).
// Loads as a page script (registered as "hill-bot.js" in BrambleArenaParts) or as a CommonJS
// module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["hill-bot.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("../sim/world.js");
  const { KITS } = require("../sim/kits.js");
  const Hill = require("../modes/hill.js");
  const { createNav, heldRun, PW } = require("./nav.js");
  const { AIR } = W;

  function createHillBot(state, seat) {
    const nav = createNav(state, seat);
    const K = KITS[state.players[seat].kit];
    let last = 0;
    let shoved = false;

    const send = (b) => {
      last = b;
      return { b };
    };

    function rivalIn(s, me, across, flyingToo) {
      return s.players.some((q, j) => j !== seat && (flyingToo || !(q.kb > 0)) &&
        Math.abs(q.x - me.x) < across && Math.abs(q.y - me.y) < Hill.SHOVE_H);
    }

    function input(s) {
      const m = s.m;
      const me = s.players[seat];
      // The announced deal's layout, probed over the warning rather than all on the deal's tick.
      if (m.next) {
        const after = W.clone(s.windows);
        Hill.TOP.forEach((w, k) => (after[w].z = m.next.z[k]));
        nav.prepare(after, heldRun(me));
      }
      if (shoved) {
        shoved = false;
        return send(0);
      }
      const standing = me.gnd !== AIR;
      const steady = standing && !(me.kb > 0) && me.stun === 0 && !(last & PW);
      if (steady && m.sc[seat] === 0 && rivalIn(s, me, Hill.SHOVE_W - 128, false)) {
        shoved = true;
        return send(PW);
      }
      if (K.power === "door" && steady && !rivalIn(s, me, Hill.SHOVE_W, true) && !m.next && m.hill >= 0) {
        const pw = me.pw;
        if (me.gnd === m.hill && pw.st === 0 && pw.cd === 0) return send(PW);
        if (pw.st === 1 && pw.a === m.hill && me.gnd !== m.hill) return send(PW);
      }
      const hill = m.next ? m.next.hill : m.hill;
      if (hill < 0) return send(0);
      const win = s.windows[hill];
      const seg = W.segs(s).find((g) => g.w === hill);
      const a = seg ? seg.a : win.x;
      const b = seg ? seg.b : win.x + win.w;
      const goal = { w: hill, x: Math.trunc((a + b) / 2), reach: Math.max(0, Math.trunc((b - a) / 2) - 384) };
      return send(nav.go(s, [goal], null));
    }

    return { input, nav };
  }

  return Object.freeze({ createHillBot });
});
0 && (module.exports = { createHillBot });
