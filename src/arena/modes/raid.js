// Desk Raid: one against one, best of three rounds; the attacker carries a file from the top
// tier home to the exit while the defender tries to tag it. Loads as a page script
// (registered as "raid.js" in BrambleArenaParts) or as a CommonJS module; see sim/world.js.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["raid.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { WORLD, TB, rngInt } = require("../sim/world.js");
  const { box } = require("../sim/kits.js");
  const { ARENA, resolveArena } = require("../sim/courses.js");

  const ROUND = 3000;
  const PAUSE = 90;
  const EXIT_W = 1152;
  const ITEM_HW = 224;
  const ITEM_H = 448;
  const ITEM_LIFT = 1120;
  const ATT_X = 640;
  const CARRY_RUN = 54;
  const CHASE_RUN = 54;
  const TAG_W = 704;
  const TAG_H = 1024;
  const GUARD_W = 3056;
  const GUARD_H = 1024;
  const KNOCK_V = 100;
  const KNOCK_POP = 160;
  const KNOCK_T = 18;
  const DRAG = Object.freeze({ charges: 3, recharge: 300, cooldown: 20, speed: 192 });
  const DEF_DRAG = Object.freeze({ charges: 6, recharge: 150, cooldown: 20, speed: 192 });
  const CAP = 3 * ROUND + 2 * PAUSE;

  // Where the item is: its centre x and its foot y.
  function itemAt(state) {
    const it = state.m.item;
    if (it.c >= 0) {
      const p = state.players[it.c];
      return { x: p.x, y: p.y - ITEM_LIFT };
    }
    const win = state.windows[it.w];
    return { x: win.x + it.ox, y: win.y };
  }

  function itemBox(state) {
    const at = itemAt(state);
    return { l: at.x - ITEM_HW, r: at.x + ITEM_HW, t: at.y - ITEM_H, b: at.y };
  }

  // The defender's post: standing on the middle of T2's top.
  function guardPost(state) {
    const win = state.windows[ARENA.T2];
    return { w: ARENA.T2, x: win.x + Math.trunc(win.w / 2), y: win.y };
  }

  function startRound(state, K) {
    const m = state.m;
    m.rt = 0;
    m.item.c = -1;
    state.windows.forEach((win, k) => {
      win.x = m.home[k][0];
      win.y = m.home[k][1];
      win.dragBy = -1;
      win.tx = 0;
      win.ty = 0;
    });
    state._seg = null;
    const att = m.att;
    const def = 1 - att;
    K.respawn(state, att, ATT_X).face = 1;
    K.respawn(state, def, 0).face = -1;
    for (const p of state.players) {
      p.carry = 0;
      p.heavy = 0;
    }
    const post = guardPost(state);
    const d = state.players[def];
    d.x = post.x;
    d.y = post.y;
    d.gnd = post.w;
  }

  // The rules name the arena's windows by index; a desk without all nine would break them.
  function arenaDesk(course, seed) {
    const desk = resolveArena(course, seed);
    if (desk.windows.length <= ARENA.T3) throw new Error("arena: the desk needs the nine arena windows");
    return desk;
  }

  function setup(state, course, K) {
    const T3 = state.windows[ARENA.T3];
    state.m = {
      r: 1,
      att: 0,
      rt: 0,
      pause: 0,
      wins: [0, 0],
      log: [],
      over: 0,
      coin: rngInt(state, 2),
      item: { w: ARENA.T3, ox: T3.w - Math.trunc(T3.w / 4), c: -1 },
      home: state.windows.map((w) => [w.x, w.y]),
    };
    startRound(state, K);
  }

  function winRound(state, seat, why) {
    const m = state.m;
    m.wins[seat] += 1;
    m.log.push(seat);
    state.events.push({ type: "round", p: seat, why, round: m.r });
    if (m.wins[seat] >= 2) m.over = 1;
    else m.pause = PAUSE;
  }

  function tick(state, raw, K) {
    const m = state.m;
    if (m.over) return;
    if (m.pause > 0) {
      m.pause -= 1;
      if (m.pause === 0) {
        m.r += 1;
        m.att = m.r === 2 ? 1 : m.coin;
        startRound(state, K);
      }
      return;
    }
    m.rt += 1;
    const att = m.att;
    const def = 1 - att;
    const A = state.players[att];
    const D = state.players[def];
    const it = m.item;

    if (it.c < 0) {
      const I = itemBox(state);
      const B = box(A);
      if (B.r > I.l && B.l < I.r && B.b > I.t && B.t < I.b) {
        const spot = itemAt(state);
        it.c = att;
        A.carry = CARRY_RUN;
        D.heavy = CHASE_RUN;
        A.x = spot.x;
        A.y = spot.y;
        A.gnd = it.w;
        A.vx = 0;
        A.vy = 0;
        A.coyote = 0;
        A.jbuf = 0;
        A.stun = 0;
        A.kb = 0;
        A.pw.st = 0;
        A.pw.t = 0;
        state.events.push({ type: "grab", p: att });
      }
    }

    if (it.c < 0 && !(D.kb > 0)) {
      const at = itemAt(state);
      if (Math.abs(D.x - at.x) < GUARD_W && Math.abs(D.y - at.y) < GUARD_H) {
        K.knock(state, def, D.x < at.x ? -1 : 1, KNOCK_V, KNOCK_POP, KNOCK_T, true);
      }
    }

    if (it.c >= 0 && Math.abs(A.x - D.x) < TAG_W && Math.abs(A.y - D.y) < TAG_H) {
      winRound(state, def, "tag");
    } else if (it.c >= 0 && A.gnd === TB && box(A).l <= EXIT_W) {
      winRound(state, att, "escape");
    } else if (m.rt >= ROUND) {
      winRound(state, def, "time");
    }
  }

  function result(state) {
    const m = state.m;
    if (!m.over) return null;
    const win = m.wins[0] >= 2 ? 0 : 1;
    const ids = state.players.map((p) => p.id);
    const scores = {};
    ids.forEach((id, i) => (scores[id] = m.wins[i]));
    return { winner: ids[win], ranks: [ids[win], ids[1 - win]], scores, rounds: m.log.map((s) => ids[s]) };
  }

  function view(state) {
    const m = state.m;
    const at = itemAt(state);
    const wins = {};
    state.players.forEach((p, i) => (wins[p.id] = m.wins[i]));
    return {
      item: { x: at.x, y: at.y, carrier: m.item.c },
      exit: { x: 0, y: WORLD.TASKBAR_Y, w: EXIT_W },
      round: { n: m.r, best: 3, attacker: m.att, defender: 1 - m.att, wins, pauseTicks: m.pause },
    };
  }

  const MODE = Object.freeze({
    id: "raid",
    name: "Desk Raid",
    timeCapTicks: CAP,
    players: Object.freeze({ min: 2, max: 2 }),
    drag: DRAG,
    setup,
    tick,
    result,
    view,
    score: (state, i) => state.m.wins[i],
    arena: arenaDesk,
    dragFor: (state, i) => (state.m && state.m.att !== undefined && i !== state.m.att ? DEF_DRAG : DRAG),
    frozen: (state) => state.m.pause > 0,
    timeLeft: (state) => (state.m.over || state.m.pause > 0 ? 0 : ROUND - state.m.rt),
    won: (state) => state.m.wins.map((w) => (w >= 2 ? 1 : 0)),
  });

  return Object.freeze({
    MODE, itemBox, itemAt, guardPost,
    ROUND, PAUSE, EXIT_W, ATT_X, CARRY_RUN, CHASE_RUN, TAG_W, TAG_H, GUARD_W, GUARD_H,
    KNOCK_V, KNOCK_POP, KNOCK_T, DEF_DRAG, ITEM_HW, ITEM_H, ITEM_LIFT,
  });
});
0 && (module.exports = {
  MODE, itemBox, itemAt, guardPost,
  ROUND, PAUSE, EXIT_W, ATT_X, CARRY_RUN, CHASE_RUN, TAG_W, TAG_H, GUARD_W, GUARD_H,
  KNOCK_V, KNOCK_POP, KNOCK_T, DEF_DRAG, ITEM_HW, ITEM_H, ITEM_LIFT,
});
