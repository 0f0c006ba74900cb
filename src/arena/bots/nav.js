// The route finder of the live modes: graphs probed in a sandbox copy of the desk, shared
// between bots through one cache, and a planner with goals and points to keep away from.
// Loads as a page script (registered as "nav.js" in BrambleArenaParts) or as a CommonJS
// module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["nav.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("../sim/world.js");
  const { KITS } = require("../sim/kits.js");
  const P = require("./perchrun-bot.js");
  const { AIR, TB } = W;
  const { FOOT } = W.WORLD;
  const { L, R, J, PW, INF, bitsAt, buildGraph, plan, platIndex, segAt, standOf, layoutKey, patternsFor } = P;

  const CACHE_MAX = 96;
  const MAX_FLIGHT = 600;

  // Shared by every bot in this realm: kit, held-back run and layout -> graph.
  const _cache = new Map();

  function heldRun(p) {
    return p.carry > 0 ? p.carry : p.heavy > 0 ? p.heavy : 0;
  }

  function graphFor(state, kit, carry) {
    const held = carry > 0 ? carry : 0;
    const key = kit + "|" + held + "|" + layoutKey(state.windows);
    let g = _cache.get(key);
    if (!g) {
      g = buildGraph(state, kit, { held, blinks: true, goalBox: null });
      if (_cache.size >= CACHE_MAX) _cache.delete(_cache.keys().next().value);
      _cache.set(key, g);
    }
    return g;
  }

  // The power holds the body while it runs, except an open door.
  function holding(p) {
    const K = KITS[p.kit];
    return p.pw.st !== 0 && !(K.power === "door" && p.pw.st === 1);
  }

  function createNav(state, seat) {
    const kit = state.players[seat].kit;
    const K = KITS[kit];
    const pats = patternsFor(kit);
    let graph = null;
    let bans = new Set();
    let fl = null;
    let last = 0;

    function sync(s) {
      const held = heldRun(s.players[seat]);
      const g = graphFor(s, kit, held);
      if (g !== graph) {
        graph = g;
        bans = new Set();
        if (fl) fl.expect = -1;
      }
      return held > 0 ? held : K.run;
    }

    function goalsOn(goals) {
      return (pi) => {
        const Pl = graph.plats[pi];
        const out = [];
        for (const g of goals) if (g.w === Pl.w && g.x > Pl.a - 2 * FOOT && g.x < Pl.b + 2 * FOOT) out.push(g);
        return out;
      };
    }

    function penaltyOf(avoid) {
      if (!avoid || !avoid.length) return null;
      return (x, y) => {
        let c = 0;
        for (const a of avoid) if (Math.abs(x - a.x) <= a.r && Math.abs(y - a.y) <= a.r) c += a.cost;
        return c;
      };
    }

    function planFor(s, goals, avoid) {
      const run = sync(s);
      const p = s.players[seat];
      const at = standOf(s, p);
      const from = platIndex(graph.plats, at.w, at.x);
      if (from < 0) return null;
      const r = plan({
        graph, from, X: p.x, run, goalsOn: goalsOn(goals || []), penalty: penaltyOf(avoid), bans,
        blinkFirst: p.pw.st === 0 && p.pw.cd === 0 && heldRun(p) === 0,
      });
      return r ? { cost: r.cost, act: r.act, run, from } : null;
    }

    function send(b) {
      last = b;
      return b;
    }

    function go(s, goals, avoid) {
      const run = sync(s);
      const p = s.players[seat];
      if (fl) {
        if (fl.t >= 1 && (p.gnd === AIR || p.pw.st !== 0)) fl.left = true;
        const stood = fl.t >= 2 && fl.left && p.gnd !== AIR && p.pw.st === 0 && p.stun === 0;
        if (stood || fl.t >= MAX_FLIGHT || p.kb > 0 || p.done) {
          if (stood && fl.node >= 0 && fl.expect >= 0 && platIndex(graph.plats, p.gnd, p.x) !== fl.expect) {
            bans.add(fl.node + ":" + fl.pat.i);
          }
          fl = null;
        } else {
          const b = bitsAt(fl.pat, fl.t);
          fl.t += 1;
          return send(b);
        }
      }
      if (p.done || p.gnd === AIR || p.stun > 0 || p.kb > 0 || holding(p)) return send(0);
      const r = planFor(s, goals, avoid);
      if (!r) return send(0);
      const act = r.act;
      if (act.direct) {
        let near = null;
        for (const g of goalsOn(goals)(r.from)) {
          if (!near || Math.abs(g.x - p.x) < Math.abs(near.x - p.x)) near = g;
        }
        if (!near || Math.abs(near.x - p.x) * 2 <= near.reach) return send(0);
        return send(P.toward(p, near.x, run));
      }
      const step = P.toward(p, act.x, run);
      if (step) return send(step);
      const pat = pats[act.pat];
      const b0 = bitsAt(pat, 0);
      if (b0 & last & (J | PW)) return send(0);
      fl = { pat, t: 1, left: false, node: act.node, expect: act.expect };
      return send(b0);
    }

    function cost(s, goals, avoid) {
      const r = planFor(s, goals, avoid);
      return r ? r.cost : INF;
    }

    return {
      go,
      cost,
      busy: () => fl !== null,
      segs: (s) => W.segs(s),
      segAt: (s, gnd, x) => segAt(s, gnd, x),
    };
  }

  return Object.freeze({ createNav, standOf, graphFor, heldRun, L, R, J, PW, AIR, TB, INF, CACHE_MAX });
});
0 && (module.exports = { createNav, standOf, graphFor, heldRun, L, R, J, PW, AIR, TB, INF, CACHE_MAX });
