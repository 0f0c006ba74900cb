// Dance-Off: one against one on the same seeded beat track; a press of the called key close
// to its beat scores, a combo multiplies. Nobody moves and nobody drags, so a seat's score
// depends only on the seed and its own keys. Loads as a page script (registered as
// "dance.js" in BrambleArenaParts) or as a CommonJS module; see sim/world.js.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["dance.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { rngInt } = require("../sim/world.js");
  const { ANIM } = require("../sim/kits.js");
  const { resolveArena } = require("../sim/courses.js");

  const LEAD = 120;
  const TRACK = 3600;
  const OUTRO = 60;
  const MATCH = LEAD + TRACK + OUTRO;
  const LAST_BEAT = LEAD + TRACK;
  const GAPS = Object.freeze([15, 30, 45]);
  const PERFECT = 3;
  const GOOD = 7;
  const P_PTS = 300;
  const G_PTS = 100;
  const COMBO_CAP = 30;
  const DANCE_T = 20;
  // Move number -> its key bit: left, right, jump, down.
  const MOVES = Object.freeze([1, 2, 4, 16]);
  const MOVE_KEYS = 23;
  const JUDGED = Object.freeze([null, "perfect", "good", "miss"]);
  const STARTS = Object.freeze([640, 960]);

  function setup(state, course, K) {
    const bt = [];
    const bm = [];
    let t = LEAD + GAPS[rngInt(state, 3)];
    while (t <= LAST_BEAT) {
      bt.push(t);
      bm.push(rngInt(state, 4));
      t += GAPS[rngInt(state, 3)];
    }
    const two = () => [0, 0];
    state.m = {
      bt,
      bm,
      j: [bt.map(() => 0), bt.map(() => 0)],
      nx: two(),
      prev: two(),
      score: two(),
      combo: two(),
      best: two(),
      perfect: two(),
      good: two(),
      miss: two(),
      dt: two(),
      dm: two(),
    };
    STARTS.forEach((x, i) => (K.respawn(state, i, x * 16).face = i === 0 ? 1 : -1));
  }

  function judge(state, i, k, how) {
    const m = state.m;
    m.j[i][k] = how;
    m.nx[i] = k + 1;
    if (how === 3) {
      m.miss[i] += 1;
      m.combo[i] = 0;
    } else {
      const pts = how === 1 ? P_PTS : G_PTS;
      m.score[i] += Math.trunc((pts * (10 + Math.min(m.combo[i], COMBO_CAP))) / 10);
      m.combo[i] += 1;
      if (m.combo[i] > m.best[i]) m.best[i] = m.combo[i];
      if (how === 1) m.perfect[i] += 1;
      else m.good[i] += 1;
      m.dt[i] = DANCE_T;
      m.dm[i] = m.bm[k];
    }
    state.events.push({ type: "beat", p: i, beat: k, judged: JUDGED[how] });
  }

  function tick(state, raw) {
    const m = state.m;
    const t = state.tick;
    const n = m.bt.length;
    for (let i = 0; i < 2; i++) {
      while (m.nx[i] < n && m.bt[m.nx[i]] + GOOD < t) judge(state, i, m.nx[i], 3);
      const now = raw[i] & MOVE_KEYS;
      const down = now & ~m.prev[i];
      m.prev[i] = now;
      if (down) {
        const k = m.nx[i];
        const d = k < n ? Math.abs(t - m.bt[k]) : GOOD + 1;
        if (d > GOOD) m.combo[i] = 0;
        else judge(state, i, k, down !== MOVES[m.bm[k]] ? 3 : d <= PERFECT ? 1 : 2);
      }
      if (m.dt[i] > 0) {
        const p = state.players[i];
        p.anim = ANIM.dance1 + m.dm[i];
        p.animT = DANCE_T - m.dt[i];
        m.dt[i] -= 1;
      }
    }
  }

  // -1, 0 or 1: how seat 0 compares with seat 1.
  function compare(m) {
    for (const key of ["score", "perfect", "best"]) {
      if (m[key][0] !== m[key][1]) return m[key][0] > m[key][1] ? 1 : -1;
    }
    return 0;
  }

  function result(state) {
    if (state.tick < MATCH) return null;
    const m = state.m;
    const ids = state.players.map((p) => p.id);
    const c = compare(m);
    const scores = { [ids[0]]: m.score[0], [ids[1]]: m.score[1] };
    if (c === 0) return { winner: null, ranks: [ids.slice()], scores };
    const w = c > 0 ? 0 : 1;
    return { winner: ids[w], ranks: [ids[w], ids[1 - w]], scores };
  }

  function won(state) {
    const c = compare(state.m);
    return [c >= 0 ? 1 : 0, c <= 0 ? 1 : 0];
  }

  function view(state) {
    const m = state.m;
    const t = state.tick;
    const P = state.players;
    const beats = [];
    for (let k = 0; k < m.bt.length; k++) {
      if (m.bt[k] + GOOD < t - 30 || m.bt[k] > t + 240) continue;
      const judged = {};
      P.forEach((p, i) => (judged[p.id] = JUDGED[m.j[i][k]]));
      beats.push({ t: m.bt[k], move: m.bm[k], judged });
    }
    const dance = {};
    P.forEach((p, i) => {
      dance[p.id] = {
        score: m.score[i], combo: m.combo[i], best: m.best[i],
        perfect: m.perfect[i], good: m.good[i], miss: m.miss[i],
      };
    });
    return { beats, dance, window: { perfect: PERFECT, good: GOOD } };
  }

  const MODE = Object.freeze({
    id: "dance",
    name: "Dance-Off",
    timeCapTicks: MATCH,
    players: Object.freeze({ min: 2, max: 2 }),
    drag: Object.freeze({ charges: 0, recharge: 600, cooldown: 20, speed: 192 }),
    setup,
    tick,
    inputs: (state, bits) => bits.map(() => 0),
    result,
    view,
    won,
    score: (state, i) => state.m.score[i],
    arena: (course, seed) => resolveArena(course, seed),
    timeLeft: (state) => Math.max(0, MATCH - state.tick),
  });

  return Object.freeze({
    MODE,
    LEAD, TRACK, OUTRO, MATCH, GAPS, PERFECT, GOOD, P_PTS, G_PTS, COMBO_CAP, DANCE_T, MOVES, MOVE_KEYS,
  });
});
0 && (module.exports = {
  MODE,
  LEAD, TRACK, OUTRO, MATCH, GAPS, PERFECT, GOOD, P_PTS, G_PTS, COMBO_CAP, DANCE_T, MOVES, MOVE_KEYS,
});
