// Perch Hill: points for every tick on the hill, the highest whole window top; the top tier is
// re-dealt every 20 s so the hill moves, and a power press beside a rival shoves it.
// Loads as a page script (registered as "hill.js" in BrambleArenaParts) or as a CommonJS
// module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["hill.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { rngInt, computeSegments } = require("../sim/world.js");
  const { KITS } = require("../sim/kits.js");
  const { ARENA, resolveArena } = require("../sim/courses.js");

  const MATCH = 10800;
  const DEAL = 1200;
  const WARN = 120;
  const SHOVE_W = 960;
  const SHOVE_H = 768;
  const SHOVE_V = 100;
  const SHOVE_POP = 160;
  const SHOVE_T = 18;
  const SHOVE_CD = 90;
  const TOP = Object.freeze([ARENA.T1, ARENA.T2, ARENA.T3]);
  const STARTS = Object.freeze({
    2: Object.freeze([500, 1100]),
    3: Object.freeze([400, 800, 1200]),
    4: Object.freeze([320, 640, 960, 1280]),
  });
  const B_POWER = 8;

  function hillFrom(windows, list) {
    const seen = new Array(windows.length).fill(0);
    for (const s of list) seen[s.w] += s.b - s.a;
    let best = -1;
    windows.forEach((win, k) => {
      if (seen[k] !== win.w) return;
      if (best < 0) best = k;
      else {
        const B = windows[best];
        if (win.y < B.y || (win.y === B.y && win.z > B.z)) best = k;
      }
    });
    return best;
  }

  // The highest window whose whole top is visible; -1 when none is.
  function hillOf(windows) {
    return hillFrom(windows, computeSegments(windows));
  }

  // New z values for the top tier, in TOP order; always draws twice and always changes the
  // front window.
  function deal(state) {
    const zs = TOP.map((w) => state.windows[w].z);
    const sorted = zs.slice().sort((a, b) => a - b);
    let front = 0;
    for (let k = 1; k < 3; k++) if (zs[k] > zs[front]) front = k;
    const others = [0, 1, 2].filter((k) => k !== front);
    const leader = others[rngInt(state, 2)];
    const rest = [0, 1, 2].filter((k) => k !== leader);
    if (rngInt(state, 2) === 1) rest.reverse();
    const z = [0, 0, 0];
    z[leader] = sorted[2];
    z[rest[0]] = sorted[1];
    z[rest[1]] = sorted[0];
    return z;
  }

  // The rules name the arena's windows by index; a desk without all nine would break them.
  function arenaDesk(course, seed) {
    const desk = resolveArena(course, seed);
    if (desk.windows.length <= ARENA.T3) throw new Error("arena: the desk needs the nine arena windows");
    return desk;
  }

  function setup(state, course, K) {
    const n = state.players.length;
    state.m = {
      pts: new Array(n).fill(0),
      sc: new Array(n).fill(0),
      hold: new Array(n).fill(0),
      next: null,
      hill: -1,
      top: state.windows[ARENA.T2].y,
    };
    const starts = STARTS[n];
    for (let i = 0; i < n; i++) K.respawn(state, i, starts[i] * 16).face = starts[i] < 800 ? 1 : -1;
    state.m.hill = hillOf(state.windows);
  }

  // Shoves are decided on the state before this tick's knocks, then applied seat by seat.
  function inputs(state, bits, K) {
    const m = state.m;
    const P = state.players;
    const n = P.length;
    const push = new Array(n).fill(0);
    const hitBy = new Array(n).fill(0);
    const hits = new Array(n).fill(0);
    for (let i = 0; i < n; i++) {
      const p = P[i];
      if (!(bits[i] & B_POWER)) {
        m.hold[i] = 0;
        continue;
      }
      if (m.hold[i]) {
        bits[i] &= ~B_POWER;
        continue;
      }
      if (p.prevB & B_POWER || m.sc[i] > 0 || p.stun > 0 || p.kb > 0) continue;
      for (let j = 0; j < n; j++) {
        if (j === i) continue;
        const q = P[j];
        if (Math.abs(q.x - p.x) < SHOVE_W && Math.abs(q.y - p.y) < SHOVE_H) {
          push[j] += q.x > p.x ? 1 : q.x < p.x ? -1 : p.face;
          hitBy[j] += 1;
          hits[i] += 1;
        }
      }
    }
    for (let i = 0; i < n; i++) {
      if (hitBy[i] > 0) {
        const shove = KITS[P[i].kit].shove;
        K.knock(state, i, Math.sign(push[i]), Math.trunc((SHOVE_V * 100) / shove),
          Math.trunc((SHOVE_POP * 100) / shove), SHOVE_T, false);
      }
      if (hits[i] > 0) {
        m.sc[i] = SHOVE_CD;
        m.hold[i] = 1;
        bits[i] &= ~B_POWER;
        state.events.push({ type: "shove", p: i, hits: hits[i] });
      }
    }
    return bits;
  }

  function tick(state, raw, K) {
    const m = state.m;
    const t = state.tick;
    for (let i = 0; i < m.sc.length; i++) if (m.sc[i] > 0) m.sc[i] -= 1;
    if (t % DEAL === DEAL - WARN && t + WARN < MATCH) {
      const z = deal(state);
      const after = state.windows.map((w) => ({ x: w.x, y: w.y, w: w.w, h: w.h, z: w.z }));
      TOP.forEach((w, k) => (after[w].z = z[k]));
      const hill = hillOf(after);
      m.next = { z, hill };
      state.events.push({ type: "dealSoon", hill });
    }
    if (t % DEAL === 0 && m.next) {
      TOP.forEach((w, k) => (state.windows[w].z = m.next.z[k]));
      state._seg = null;
      m.next = null;
      state.events.push({ type: "deal" });
    }
    m.hill = hillFrom(state.windows, K.segs(state));
    if (m.hill < 0) return;
    state.players.forEach((p, i) => {
      if (p.gnd === m.hill) m.pts[i] += 1;
    });
  }

  // Seats by points, most first; equal points share one rank.
  function ranking(state) {
    const pts = state.m.pts;
    const order = state.players.map((_, i) => i).sort((a, b) => pts[b] - pts[a] || a - b);
    const groups = [];
    for (const i of order) {
      const g = groups[groups.length - 1];
      if (g && pts[g[0]] === pts[i]) g.push(i);
      else groups.push([i]);
    }
    return groups;
  }

  function result(state) {
    if (state.tick < MATCH) return null;
    const P = state.players;
    const groups = ranking(state);
    const scores = {};
    P.forEach((p, i) => (scores[p.id] = state.m.pts[i]));
    return {
      winner: groups[0].length === 1 ? P[groups[0][0]].id : null,
      ranks: groups.map((g) => (g.length === 1 ? P[g[0]].id : g.map((i) => P[i].id))),
      scores,
    };
  }

  function won(state) {
    const top = ranking(state)[0];
    return state.players.map((_, i) => (top.includes(i) ? 1 : 0));
  }

  function view(state) {
    const m = state.m;
    const nextDeal = (Math.floor(state.tick / DEAL) + 1) * DEAL;
    return {
      hill: { windowId: m.hill, next: m.next ? m.next.hill : null },
      reshuffle: { inTicks: nextDeal < MATCH ? nextDeal - state.tick : 0, announced: m.next ? 1 : 0 },
    };
  }

  const MODE = Object.freeze({
    id: "hill",
    name: "Perch Hill",
    timeCapTicks: MATCH,
    players: Object.freeze({ min: 2, max: 4 }),
    drag: Object.freeze({ charges: 2, recharge: 600, cooldown: 30, speed: 192 }),
    setup,
    tick,
    inputs,
    result,
    view,
    won,
    score: (state, i) => state.m.pts[i],
    arena: arenaDesk,
    dragTop: (state) => state.m.top,
    timeLeft: (state) => Math.max(0, MATCH - state.tick),
  });

  return Object.freeze({
    MODE, hillOf, deal, TOP,
    MATCH, DEAL, WARN, SHOVE_W, SHOVE_H, SHOVE_V, SHOVE_POP, SHOVE_T, SHOVE_CD, STARTS,
  });
});
0 && (module.exports = {
  MODE, hillOf, deal, TOP,
  MATCH, DEAL, WARN, SHOVE_W, SHOVE_H, SHOVE_V, SHOVE_POP, SHOVE_T, SHOVE_CD, STARTS,
});
