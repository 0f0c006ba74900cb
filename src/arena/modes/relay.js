// Tag Relay: two teams of two over four rounds; the team holding the feather scores every
// tick, and a rival touching the carrier takes it. Loads as a page script (registered as
// "relay.js" in BrambleArenaParts) or as a CommonJS module; see sim/world.js.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["relay.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { rngInt } = require("../sim/world.js");
  const { ARENA, resolveArena } = require("../sim/courses.js");

  const ROUND = 2700;
  const PAUSE = 90;
  const ROUNDS = 4;
  const TAG_STUN = 90;
  const IMMUNE = 90;
  const CARRY_RUN = 54;
  const CHASE_RUN = 54;
  const TAG_W = 704;
  const TAG_H = 1024;
  const LIFT = 1120;
  const KNOCK_V = 100;
  const KNOCK_POP = 160;
  const KNOCK_T = 18;
  // px, per team [wide, centre]
  const STARTS = Object.freeze([Object.freeze([320, 960]), Object.freeze([1280, 640])]);
  const CAP = ROUNDS * ROUND + (ROUNDS - 1) * PAUSE;
  const TEAMS_TEXT = "createMatch: relay takes two teams of two (team 0 and team 1)";

  function teamsOf(players) {
    const teams = [[], []];
    players.forEach((p, i) => {
      const t = (p && p.team) | 0;
      if (t === 0 || t === 1) teams[t].push(i);
      else teams.push(null);
    });
    if (teams.length !== 2 || teams[0].length !== 2 || teams[1].length !== 2) throw new Error(TEAMS_TEXT);
    return teams;
  }

  // The feather's foot: above its carrier, or resting on the middle of T2 between rounds.
  function featherAt(state) {
    const c = state.m.c;
    if (c >= 0) {
      const p = state.players[c];
      return { x: p.x, y: p.y - LIFT };
    }
    const win = state.windows[ARENA.T2];
    return { x: win.x + Math.trunc(win.w / 2), y: win.y };
  }

  function give(state, i, type) {
    state.m.c = i;
    state.players.forEach((p, j) => {
      p.carry = j === i ? CARRY_RUN : 0;
      p.heavy = j === i ? 0 : CHASE_RUN;
    });
    state.events.push({ type, p: i, team: state.players[i].team });
  }

  function startRound(state, K) {
    const m = state.m;
    m.rt = 0;
    m.imm = 0;
    state.windows.forEach((win, k) => {
      win.x = m.home[k][0];
      win.y = m.home[k][1];
      win.dragBy = -1;
      win.tx = 0;
      win.ty = 0;
    });
    state._seg = null;
    const swap = m.r >= 3 ? 1 : 0;
    for (let t = 0; t < 2; t++) {
      const starts = STARTS[t ^ swap];
      m.teams[t].forEach((seat, k) => {
        K.respawn(state, seat, starts[k] * 16).face = starts[k] < 800 ? 1 : -1;
      });
    }
    give(state, m.teams[m.hold][1], "start");
  }

  // The rules name the arena's windows by index; a desk without all nine would break them.
  function arenaDesk(course, seed) {
    const desk = resolveArena(course, seed);
    if (desk.windows.length <= ARENA.T3) throw new Error("arena: the desk needs the nine arena windows");
    return desk;
  }

  function setup(state, course, K) {
    const teams = teamsOf(state.players);
    state.m = {
      r: 1,
      rt: 0,
      pause: 0,
      over: 0,
      c: -1,
      imm: 0,
      pts: [0, 0],
      log: [],
      hold: rngInt(state, 2),
      home: state.windows.map((w) => [w.x, w.y]),
      teams,
    };
    startRound(state, K);
  }

  function tick(state, raw, K) {
    const m = state.m;
    if (m.over) return;
    if (m.pause > 0) {
      m.pause -= 1;
      if (m.pause === 0) {
        m.r += 1;
        m.hold ^= 1;
        startRound(state, K);
      }
      return;
    }
    m.rt += 1;
    if (m.imm > 0) m.imm -= 1;
    const P = state.players;
    if (m.imm === 0 && m.c >= 0) {
      const C = P[m.c];
      let best = Infinity;
      let near = [];
      m.teams[C.team ^ 1].forEach((j) => {
        const q = P[j];
        const dx = Math.abs(q.x - C.x);
        const dy = Math.abs(q.y - C.y);
        if (dx >= TAG_W || dy >= TAG_H) return;
        if (dx + dy < best) {
          best = dx + dy;
          near = [j];
        } else if (dx + dy === best) {
          near.push(j);
        }
      });
      if (near.length) {
        const j = near.length > 1 ? near[rngInt(state, near.length)] : near[0];
        const old = m.c;
        const T = P[j];
        give(state, j, "tag");
        m.imm = IMMUNE;
        const dir = C.x > T.x ? 1 : C.x < T.x ? -1 : -T.face;
        K.knock(state, old, dir, KNOCK_V, KNOCK_POP, KNOCK_T, true);
        for (const seat of m.teams[C.team]) P[seat].stun = TAG_STUN;
      }
    }
    if (m.c >= 0) m.pts[P[m.c].team] += 1;
    if (m.rt >= ROUND) {
      m.log.push(m.pts.slice());
      state.events.push({ type: "round", round: m.r, pts: m.pts.slice() });
      for (const p of P) {
        p.carry = 0;
        p.heavy = 0;
      }
      m.c = -1;
      if (m.r >= ROUNDS) m.over = 1;
      else m.pause = PAUSE;
    }
  }

  function winnerOf(m) {
    return m.pts[0] > m.pts[1] ? 0 : m.pts[1] > m.pts[0] ? 1 : null;
  }

  function result(state) {
    const m = state.m;
    if (!m.over) return null;
    const P = state.players;
    const ids = (t) => m.teams[t].map((i) => P[i].id);
    const winner = winnerOf(m);
    const scores = {};
    P.forEach((p) => (scores[p.id] = m.pts[p.team]));
    return {
      winner,
      ranks: winner === null ? [P.map((p) => p.id)] : [ids(winner), ids(winner ^ 1)],
      scores,
      rounds: m.log.map((pts) => pts.slice()),
    };
  }

  function won(state) {
    const w = winnerOf(state.m);
    return state.players.map((p) => (w === null || p.team === w ? 1 : 0));
  }

  function view(state) {
    const m = state.m;
    const at = featherAt(state);
    return {
      feather: { x: at.x, y: at.y - 192, carrier: m.c, immuneTicks: m.imm },
      round: { n: m.r, of: ROUNDS, pauseTicks: m.pause },
      teamScores: { 0: m.pts[0], 1: m.pts[1] },
    };
  }

  const MODE = Object.freeze({
    id: "relay",
    name: "Tag Relay",
    timeCapTicks: CAP,
    players: Object.freeze({ min: 4, max: 4 }),
    teams: true,
    drag: Object.freeze({ charges: 3, recharge: 300, cooldown: 20, speed: 192 }),
    setup,
    tick,
    result,
    view,
    won,
    score: (state, i) => state.m.pts[state.players[i].team],
    arena: arenaDesk,
    checkPlayers: (players) => void teamsOf(players),
    frozen: (state) => state.m.pause > 0,
    timeLeft: (state) => (state.m.over || state.m.pause > 0 ? 0 : ROUND - state.m.rt),
  });

  return Object.freeze({
    MODE, featherAt,
    ROUND, PAUSE, ROUNDS, IMMUNE, CARRY_RUN, CHASE_RUN, TAG_W, TAG_H, LIFT, STARTS,
    KNOCK_V, KNOCK_POP, KNOCK_T, TAG_STUN,
  });
});
0 && (module.exports = {
  MODE, featherAt,
  ROUND, PAUSE, ROUNDS, IMMUNE, CARRY_RUN, CHASE_RUN, TAG_W, TAG_H, LIFT, STARTS,
  KNOCK_V, KNOCK_POP, KNOCK_T, TAG_STUN,
});
