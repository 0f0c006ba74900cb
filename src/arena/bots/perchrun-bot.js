// Route-probing bots: the input patterns, the probe that runs a pattern in a one-player copy
// of the desk with the simulation's own physics, the probed graph, the planner (Dijkstra on
// ticks), and the Perch Run bot built on them. No randomness and no clock: the same state
// always gives the same inputs. Loads as a page script (registered as "perchrun-bot.js" in
// BrambleArenaParts) or as a CommonJS module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["perchrun-bot.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("../sim/world.js");
  const Kits = require("../sim/kits.js");
  const Sim = require("../sim/index.js");
  const PerchRun = require("../modes/perchrun.js");
  const { WORLD, AIR, TB, computeSegments } = W;
  const { KITS } = Kits;
  const { WORLD_W, TASKBAR_Y, FOOT, FLAG_HALF } = WORLD;

  const L = 1;
  const R = 2;
  const J = 4;
  const PW = 8;
  const SAMPLE = 512;
  const LAND_MARGIN = 96;
  const INF = 1e9;
  const MAX_PROBE = 260;
  const MAX_CLIMB = 500;
  const MAX_FLIGHT = 600;

  // ---- patterns ----

  const _patterns = Object.create(null);

  function patternsFor(kit) {
    if (_patterns[kit]) return _patterns[kit];
    const K = KITS[kit];
    if (!K) throw new Error("unknown kit " + kit);
    const list = [];
    const add = (kind, runs, d) => {
      const pat = { kind, runs: Object.freeze(runs.map((r) => Object.freeze(r))), i: list.length };
      if (d !== undefined) pat.d = d;
      list.push(Object.freeze(pat));
    };
    for (const d of [L, R, 0]) add("jump", [[1, J | d], [INF, d]]);
    for (const d of [L, R]) for (const k of [6, 12, 20]) add("jump", [[1, J | d], [k - 1, d]]);
    for (const d of [L, R]) for (const k of [10, 20]) add("jump", [[1, J], [k - 1, 0], [INF, d]]);
    for (const d of [L, R]) {
      add("off", [[INF, d]], d);
      add("off", [[4, d]], d);
      add("off", [[10, d]], d);
    }
    if (K.power === "glide") {
      for (const d of [L, R, 0]) for (const k of [14, 28]) add("jump", [[1, J | d], [k - 1, d], [1, J | d], [INF, d]]);
      for (const d of [L, R]) {
        add("jump", [[1, J | d], [INF, J | d]]);
        add("jump", [[1, J | d], [19, d], [INF, J | d]]);
      }
    }
    if (K.power === "climb") add("climb", [[INF, PW]]);
    if (K.power === "blink") for (const aim of [R, L, J, J | R, J | L]) add("blink", [[1, PW], [18, aim]]);
    return (_patterns[kit] = Object.freeze(list));
  }

  function bitsAt(pat, t) {
    let start = 0;
    for (const run of pat.runs) {
      if (t < start + run[0]) return run[1];
      start += run[0];
    }
    return 0;
  }

  // ---- platforms and where a player stands ----

  function platformsOf(segList) {
    const out = segList.map((s) => ({ w: s.w, y: s.y, a: s.a, b: s.b }));
    out.push({ w: TB, y: TASKBAR_Y, a: 0, b: WORLD_W });
    return out;
  }

  const feetOn = (x, a, b) => x + FOOT > a && x - FOOT < b;

  // The platform index of window `gnd` under the feet at x; -1 for none.
  function platIndex(plats, gnd, x) {
    for (let k = 0; k < plats.length; k++) {
      const P = plats[k];
      if (P.w === gnd && feetOn(x, P.a, P.b)) return k;
    }
    return -1;
  }

  // The segment (or taskbar) under window `gnd` at x, from the live layout.
  function segAt(state, gnd, x) {
    if (gnd === TB) return { w: TB, y: TASKBAR_Y, a: 0, b: WORLD_W };
    const list = W.segs(state);
    for (const s of list) if (s.w === gnd && feetOn(x, s.a, s.b)) return s;
    return null;
  }

  // A standing player's platform and x; one in the air goes to the highest segment at or
  // below its feet that its feet overlap, else to the taskbar.
  function standOf(state, p) {
    if (p.gnd !== AIR) {
      const s = segAt(state, p.gnd, p.x);
      if (s) return { w: s.w, y: s.y, a: s.a, b: s.b, x: p.x };
    }
    let best = null;
    for (const s of W.segs(state)) {
      if (s.y < p.y || !feetOn(p.x, s.a, s.b)) continue;
      if (!best || s.y < best.y) best = s;
    }
    if (best) return { w: best.w, y: best.y, a: best.a, b: best.b, x: p.x };
    return { w: TB, y: TASKBAR_Y, a: 0, b: WORLD_W, x: p.x };
  }

  function samplesOf(plat, windows, K) {
    const hw = K.bw >> 1;
    const lo = Math.max(hw, plat.a - FOOT + 32);
    const hi = Math.min(WORLD_W - hw, plat.b + FOOT - 32);
    if (hi < lo) return [];
    const xs = new Map();
    for (let x = lo; x < hi; x += SAMPLE) xs.set(x, false);
    xs.set(hi, false);
    if (K.power === "climb") {
      for (const win of windows) {
        if (!(win.y < plat.y && plat.y <= win.y + win.h)) continue;
        for (const ex of [win.x, win.x + win.w]) if (ex > lo && ex < hi) xs.set(ex, true);
      }
    }
    return [...xs.entries()].sort((p, q) => p[0] - q[0]).map(([x, edge]) => ({ x, edge }));
  }

  function layoutKey(windows) {
    let key = "";
    for (const w of windows) key += w.x + "," + w.y + "," + w.w + "," + w.h + "," + w.z + ";";
    return key;
  }

  // ---- the probe ----

  // A one-player copy of the desk: the windows as they stand now, no drags, no rules.
  function scratchOf(state) {
    const windows = W.clone(state.windows).map((w) => Object.assign(w, { dragBy: -1 }));
    const list = computeSegments(windows);
    return { windows, players: [null], events: [], _seg: list, segList: list, probeTicks: 0 };
  }

  // Runs one pattern from standing at rest at x on platform `from`. Answers the landing
  // ({ to, x, ticks }), a goal reached ({ goal: true, ticks }), or null for nowhere.
  function probe(scratch, plats, from, x, pat, kit, held, goalBox) {
    const P0 = plats[from];
    const p = Kits.fresh("probe", kit, 0, x, 0);
    p.y = P0.y;
    p.gnd = P0.w;
    if (held > 0) p.heavy = held;
    scratch.players[0] = p;
    scratch.events.length = 0;
    const max = pat.kind === "climb" ? MAX_CLIMB : MAX_PROBE;
    let left = false;
    const runs = pat.runs;
    let ri = 0;
    let runEnd = runs[0][0];
    scratch.probeTicks = 0;
    for (let t = 0; t < max; t++) {
      scratch.probeTicks = t + 1;
      while (ri < runs.length && t >= runEnd) {
        ri += 1;
        if (ri < runs.length) runEnd += runs[ri][0];
      }
      let b = ri < runs.length ? runs[ri][1] : 0;
      if (held > 0) b &= ~PW;
      Kits.stepPlayer(scratch, 0, b);
      if (scratch.events.length > 32) scratch.events.length = 0;
      if (goalBox) {
        const B = Kits.box(p);
        if (B.r > goalBox.l && B.l < goalBox.r && B.b > goalBox.t && B.t < goalBox.b) return { goal: true, ticks: t + 1 };
      }
      if (p.gnd === AIR || p.pw.st !== 0) left = true;
      if (t >= 1 && left && p.gnd !== AIR && p.pw.st === 0 && p.stun === 0) {
        const to = platIndex(plats, p.gnd, p.x);
        if (to < 0 || to === from) return null;
        const T = plats[to];
        if (p.x < T.a - FOOT + LAND_MARGIN || p.x > T.b + FOOT - LAND_MARGIN) return null;
        return { to, x: p.x, ticks: t + 1 };
      }
    }
    return null;
  }

  // Which patterns are tried from sample si of a platform.
  function triedFrom(pat, plat, samples, si, opts) {
    if (pat.kind === "off") {
      if (plat.w === TB) return false;
      return pat.d === L ? si === 0 : si === samples.length - 1;
    }
    if (pat.kind === "climb") return !opts.held && samples[si].edge;
    if (pat.kind === "blink") return !opts.held && opts.blinks;
    return true;
  }

  // The probed graph of one kit on one layout. opts: held (the held-back run, 0 for none),
  // blinks (keep blink edges), goalBox (a box whose touch ends a probe as a goal edge).
  function buildGraph(state, kit, opts) {
    const job = graphJob(state, kit, opts);
    job.work(INF);
    return job.graph;
  }

  // The same build in slices: work(budget) probes until about `budget` simulated ticks are
  // spent and answers whether the graph is done. The graph is the same however it is sliced.
  function graphJob(state, kit, opts) {
    const K = KITS[kit];
    const scratch = scratchOf(state);
    const plats = platformsOf(scratch.segList);
    const pats = patternsFor(kit);
    const nodeX = [];
    const nodePlat = [];
    const nodeEdge = [];
    const base = [];
    const samples = plats.map((P) => samplesOf(P, scratch.windows, K));
    plats.forEach((P, pi) => {
      base.push(nodeX.length);
      for (const s of samples[pi]) {
        nodeX.push(s.x);
        nodePlat.push(pi);
        nodeEdge.push(s.edge);
      }
    });
    const edges = nodeX.map(() => []);
    const graph = {
      kit, held: opts.held, key: layoutKey(state.windows),
      plats, samples, base, nodeX, nodePlat, nodeEdge, edges, scratch,
    };
    let pi = 0;
    let si = 0;
    let k = 0;
    const job = {
      graph,
      done: false,
      work(budget) {
        let spent = 0;
        for (; pi < plats.length; pi++, si = 0) {
          for (; si < samples[pi].length; si++, k = 0) {
            const node = base[pi] + si;
            for (; k < pats.length; k++) {
              if (spent >= budget) return false;
              const pat = pats[k];
              if (!triedFrom(pat, plats[pi], samples[pi], si, opts)) continue;
              const res = probe(scratch, plats, pi, samples[pi][si].x, pat, kit, opts.held, opts.goalBox);
              spent += scratch.probeTicks;
              if (res) edges[node].push(Object.assign(res, { pat: pat.i, blink: pat.kind === "blink" }));
            }
          }
        }
        job.done = true;
        return true;
      },
    };
    return job;
  }

  // ---- planning ----

  // A binary heap of (cost, node), cheapest first; equal costs by node for a fixed order.
  function Heap() {
    const c = [];
    const n = [];
    const less = (i, j) => c[i] < c[j] || (c[i] === c[j] && n[i] < n[j]);
    const swap = (i, j) => {
      const tc = c[i]; c[i] = c[j]; c[j] = tc;
      const tn = n[i]; n[i] = n[j]; n[j] = tn;
    };
    return {
      get size() { return c.length; },
      push(cost, node) {
        c.push(cost);
        n.push(node);
        let i = c.length - 1;
        while (i > 0) {
          const up = (i - 1) >> 1;
          if (!less(i, up)) break;
          swap(i, up);
          i = up;
        }
      },
      pop() {
        const out = [c[0], n[0]];
        const lc = c.pop();
        const ln = n.pop();
        if (c.length) {
          c[0] = lc;
          n[0] = ln;
          let i = 0;
          for (;;) {
            const l = 2 * i + 1;
            const r = l + 1;
            let m = i;
            if (l < c.length && less(l, m)) m = l;
            if (r < c.length && less(r, m)) m = r;
            if (m === i) break;
            swap(i, m);
            i = m;
          }
        }
        return out;
      },
    };
  }

  const walkTicks = (d, run) => Math.ceil(Math.abs(d) / run);

  // q: graph, from (platform index), X, run, goalsOn(pi) -> [{ x, reach }], penalty(x, y),
  // bans (Set of "node:pat"), blinkFirst (blink edges allowed as the first move), starts
  // (extra first moves: { cost, to, x, act } landings or { cost, goal: true, act }).
  // Answers { cost, act } with act { direct: true } or { x, pat, node, expect }, or null.
  function plan(q) {
    const G = q.graph;
    const N = G.nodeX.length;
    const dist = new Float64Array(N).fill(INF);
    const first = new Array(N).fill(null);
    const heap = Heap();
    let best = INF;
    let bestAct = null;
    const pen = q.penalty || (() => 0);

    const goalWalk = (pi, x) => {
      let c = INF;
      for (const g of q.goalsOn(pi)) {
        const d = Math.abs(x - g.x);
        const t = d <= g.reach ? 0 : Math.ceil((d - g.reach) / q.run);
        if (t < c) c = t;
      }
      return c;
    };
    const land = (cost, pi, x, act) => {
      cost += pen(x, G.plats[pi].y);
      const g = goalWalk(pi, x);
      if (cost + g < best) {
        best = cost + g;
        bestAct = act;
      }
      const b = G.base[pi];
      const S = G.samples[pi];
      for (let si = 0; si < S.length; si++) {
        const node = b + si;
        const c = cost + walkTicks(x - S[si].x, q.run) + pen(S[si].x, G.plats[pi].y);
        if (c < dist[node]) {
          dist[node] = c;
          first[node] = act;
          heap.push(c, node);
        }
      }
    };

    const from = q.from;
    if (from >= 0) {
      const g = goalWalk(from, q.X);
      if (g < best) {
        best = g;
        bestAct = { direct: true };
      }
      const b = G.base[from];
      const S = G.samples[from];
      for (let si = 0; si < S.length; si++) {
        const node = b + si;
        const c = walkTicks(q.X - S[si].x, q.run) + pen(S[si].x, G.plats[from].y);
        if (c < dist[node]) {
          dist[node] = c;
          first[node] = "start";
          heap.push(c, node);
        }
      }
    }
    for (const s of q.starts || []) {
      if (s.goal) {
        if (s.cost < best) {
          best = s.cost;
          bestAct = s.act;
        }
      } else {
        land(s.cost, s.to, s.x, s.act);
      }
    }

    while (heap.size) {
      const [c, node] = heap.pop();
      if (c >= best) break;
      if (c > dist[node]) continue;
      const f = first[node];
      const atStart = f === "start";
      for (const e of G.edges[node]) {
        if (q.bans && q.bans.has(node + ":" + e.pat)) continue;
        if (e.blink && !(atStart && q.blinkFirst)) continue;
        const act = atStart ? { x: G.nodeX[node], pat: e.pat, node, expect: e.goal ? -1 : e.to } : f;
        const cost = c + e.ticks;
        if (e.goal) {
          if (cost < best) {
            best = cost;
            bestAct = act;
          }
        } else {
          land(cost, e.to, e.x, act);
        }
      }
    }
    return bestAct ? { cost: best, act: bestAct } : null;
  }

  // ---- playing a pattern ----

  // The part every bot shares: a pattern in flight, bans, walking and the empty tick before a
  // press that would not register. `sendLast` is the bits sent last tick.
  function Flight() {
    return { pat: null, t: 0, left: false, node: -1, expect: -1, from: -1 };
  }

  function toward(p, x, run) {
    const d = x - p.x;
    if (Math.abs(d) * 2 <= run) return 0;
    return d > 0 ? R : L;
  }

  // ---- the Perch Run bot ----

  function flagGoal(state, K) {
    const m = state.m;
    const win = state.windows[m.flag.w];
    return { w: m.flag.w, x: win.x + m.flag.ox, reach: (K.bw >> 1) + FLAG_HALF - 1 };
  }

  function createBot(state, seat) {
    const me = () => state.players[seat];
    const kit = state.players[seat].kit;
    const K = KITS[kit];
    const pats = patternsFor(kit);
    let graph = null;
    let bans = new Set();
    let action = null;
    let fl = null;
    let last = 0;

    function sync(s) {
      state = s;
      const key = layoutKey(s.windows);
      if (!graph || graph.key !== key) {
        graph = buildGraph(s, kit, { held: 0, blinks: false, goalBox: PerchRun.flagBox(s) });
        bans = new Set();
        action = null;
        if (fl) fl.expect = -1;
      }
    }

    function goalsOn(s, K) {
      const g = flagGoal(s, K);
      return (pi) => {
        const P = graph.plats[pi];
        return P.w === g.w && g.x > P.a - 2 * FOOT && g.x < P.b + 2 * FOOT ? [g] : [];
      };
    }

    function makePlan(s) {
      sync(s);
      const p = me();
      const from = platIndex(graph.plats, p.gnd, p.x);
      if (from < 0) return null;
      const ready = p.pw.st === 0 && p.pw.cd === 0;
      const starts = [];
      const fb = PerchRun.flagBox(s);
      for (const pat of pats) {
        if (pat.kind === "off" || pat.kind === "climb") continue;
        if (pat.kind === "blink" && !ready) continue;
        const res = probe(graph.scratch, graph.plats, from, p.x, pat, kit, 0, fb);
        if (res) starts.push(res.goal
          ? { cost: res.ticks, goal: true, act: { x: p.x, pat: pat.i, node: -1, expect: -1 } }
          : { cost: res.ticks, to: res.to, x: res.x, act: { x: p.x, pat: pat.i, node: -1, expect: res.to } });
        if (pat.kind !== "blink") continue;
        const b = graph.base[from];
        graph.samples[from].forEach((smp, si) => {
          const node = b + si;
          if (bans.has(node + ":" + pat.i)) return;
          const r2 = probe(graph.scratch, graph.plats, from, smp.x, pat, kit, 0, fb);
          const walk = walkTicks(p.x - smp.x, K.run);
          if (r2) starts.push(r2.goal
            ? { cost: walk + r2.ticks, goal: true, act: { x: smp.x, pat: pat.i, node, expect: -1 } }
            : { cost: walk + r2.ticks, to: r2.to, x: r2.x, act: { x: smp.x, pat: pat.i, node, expect: r2.to } });
        });
      }
      const r = plan({ graph, from, X: p.x, run: K.run, goalsOn: goalsOn(s, K), bans, blinkFirst: false, starts });
      if (!r) return null;
      return Object.assign({ plat: from }, r.act);
    }

    function send(b) {
      last = b;
      return { b };
    }

    function input(s) {
      sync(s);
      const p = me();
      if (fl) {
        if (fl.t >= 1 && (p.gnd === AIR || p.pw.st !== 0)) fl.left = true;
        const stood = fl.t >= 2 && fl.left && p.gnd !== AIR && p.pw.st === 0 && p.stun === 0;
        if (stood || fl.t >= MAX_FLIGHT || p.done) {
          if (stood && fl.node >= 0 && fl.expect >= 0 && platIndex(graph.plats, p.gnd, p.x) !== fl.expect) {
            bans.add(fl.node + ":" + fl.pat.i);
          }
          fl = null;
          action = null;
        } else {
          const b = bitsAt(fl.pat, fl.t);
          fl.t += 1;
          return send(b);
        }
      }
      if (p.done || p.gnd === AIR || p.stun > 0 || p.pw.st !== 0) return send(0);
      // Knocked off its way (or a window moved under it): plan again from where it stands.
      if (action && action.plat !== platIndex(graph.plats, p.gnd, p.x)) action = null;
      if (!action) action = makePlan(s);
      if (!action) return send(0);
      if (action.direct) return send(toward(p, flagGoal(s, K).x, K.run) || (p.x < flagGoal(s, K).x ? R : L));
      const step = toward(p, action.x, K.run);
      if (step) return send(step);
      if (action.pat === undefined || action.pat === null) {
        action = null;
        return send(0);
      }
      const pat = pats[action.pat];
      const b0 = bitsAt(pat, 0);
      if (b0 & last & (J | PW)) return send(0);
      fl = { pat, t: 1, left: false, node: action.node, expect: action.expect };
      return send(b0);
    }

    return { input, plan: makePlan, get graph() { return graph; }, get bans() { return bans; } };
  }

  function runPerchBot(config, maxTicks) {
    const state = Sim.createMatch(config);
    const bot = createBot(state, 0);
    const cap = maxTicks === undefined ? PerchRun.CAP : maxTicks;
    const frames = [];
    while (Sim.result(state) === null && state.tick < cap) {
      const frame = [bot.input(state)];
      for (let i = 1; i < state.players.length; i++) frame.push({ b: 0 });
      frames.push(frame);
      Sim.step(state, frame);
    }
    const fin = state.m.fin[0];
    return { finished: fin >= 0, ticks: fin >= 0 ? fin : state.tick, frames, hash: Sim.hash(state), result: Sim.result(state) };
  }

  return Object.freeze({
    createBot, runPerchBot, patternsFor,
    bitsAt, buildGraph, graphJob, probe, plan, platformsOf, platIndex, samplesOf, segAt, standOf, layoutKey, toward,
    L, R, J, PW, SAMPLE, LAND_MARGIN, INF,
  });
});
0 && (module.exports = {
  createBot, runPerchBot, patternsFor,
  bitsAt, buildGraph, graphJob, probe, plan, platformsOf, platIndex, samplesOf, segAt, standOf, layoutKey, toward,
  L, R, J, PW, SAMPLE, LAND_MARGIN, INF,
});
