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
  const { L, R, J, PW, INF, bitsAt, graphJob, plan, platIndex, segAt, standOf, layoutKey, patternsFor } = P;

  const CACHE_MAX = 96;
  const MAX_FLIGHT = 600;
  // Simulated probe ticks a bot spends on a graph in the background per think step, about half
  // a millisecond; a layout announced ahead gets twice that, so that the largest graph is ready
  // well within a re-deal's warning.
  const SLICE = 1000;

  // Shared by every bot in this realm: kit, held-back run and layout -> graph, and the builds
  // under way for layouts still to come.
  const _cache = new Map();
  const _jobs = new Map();

  function heldRun(p) {
    return p.carry > 0 ? p.carry : p.heavy > 0 ? p.heavy : 0;
  }

  const keyOf = (windows, kit, held) => kit + "|" + held + "|" + layoutKey(windows);

  function keep(key, g) {
    if (_cache.size >= CACHE_MAX) _cache.delete(_cache.keys().next().value);
    _cache.set(key, g);
  }

  // Works `budget` ticks on the graph of `windows` (INF: to the end); answers it once done.
  function buildSome(windows, kit, held, budget) {
    const key = keyOf(windows, kit, held);
    const g = _cache.get(key);
    if (g) return g;
    let job = _jobs.get(key);
    if (!job) {
      if (_jobs.size >= CACHE_MAX) _jobs.delete(_jobs.keys().next().value);
      job = graphJob({ windows }, kit, { held, blinks: true, goalBox: null });
      _jobs.set(key, job);
    }
    if (!job.work(budget)) return null;
    _jobs.delete(key);
    keep(key, job.graph);
    return job.graph;
  }

  // The graph of a layout if it is built, else null; builds nothing.
  function cached(windows, kit, carry) {
    return _cache.get(keyOf(windows, kit, carry > 0 ? carry : 0)) || null;
  }

  function graphFor(state, kit, carry) {
    return buildSome(state.windows, kit, carry > 0 ? carry : 0, INF);
  }

  const moving = (s) => s.windows.some((w) => w.dragBy >= 0);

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
    // Set while the graph in use is older than the layout: a window was dragged. The bot
    // keeps it while windows move and builds the new one a slice a tick once they stop.
    let behind = false;

    function sync(s) {
      const held = heldRun(s.players[seat]);
      let g = _cache.get(keyOf(s.windows, kit, held));
      if (!g && graph && graph.held === held && (moving(s) || behind)) {
        behind = true;
        g = (!moving(s) && buildSome(s.windows, kit, held, SLICE)) || graph;
        if (g !== graph) behind = false;
      } else if (!g) {
        g = graphFor(s, kit, held);
        behind = false;
      } else {
        behind = false;
      }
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

    // Builds a slice of the graph of a layout to come, so that it is ready when it comes.
    function prepare(windows, held) {
      buildSome(windows, kit, held > 0 ? held : 0, 2 * SLICE);
    }

    return {
      go,
      cost,
      prepare,
      get graph() {
        return graph;
      },
      busy: () => fl !== null,
      segs: (s) => W.segs(s),
      segAt: (s, gnd, x) => segAt(s, gnd, x),
    };
  }

  return Object.freeze({ createNav, standOf, graphFor, cached, heldRun, L, R, J, PW, AIR, TB, INF, CACHE_MAX });
});
0 && (module.exports = { createNav, standOf, graphFor, cached, heldRun, L, R, J, PW, AIR, TB, INF, CACHE_MAX });
