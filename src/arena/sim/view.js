// The view: plain numbers in world px built fresh from a state for the renderer and the HUD.
// The only place fractions appear; it reads the state and never writes into it.
// Loads as a page script (registered as "view.js" in BrambleArenaParts) or as a CommonJS
// module; see world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["view.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { WORLD, AIR } = require("./world.js");
  const { KITS } = require("./kits.js");

  const SUB = WORLD.SUB;

  const ANIMS = Object.freeze([
    "idle", "run", "jump", "fall", "land", "glide", "climb", "crouch", "power",
    "stun", "carry", "win", "lose", "dance1", "dance2", "dance3", "dance4",
  ]);
  const ANIM = Object.freeze(Object.fromEntries(ANIMS.map((name, code) => [name, code])));

  const POWER_STATES = Object.freeze({
    glide: Object.freeze(["ready"]),
    climb: Object.freeze(["ready", "crouch", "pounce", "climb"]),
    blink: Object.freeze(["ready", "charge"]),
    door: Object.freeze(["ready", "door", "fade"]),
  });

  const PX_KEYS = new Set(["x", "y", "w", "h"]);
  const SEAT_KEYS = new Set(["carrier", "attacker", "defender"]);

  function seatId(state, n) {
    const p = n >= 0 ? state.players[n] : undefined;
    return p ? p.id : null;
  }

  // A mode's extras come in units with seats as numbers.
  function convert(state, v, key) {
    if (typeof v === "number") {
      if (PX_KEYS.has(key)) return v / SUB;
      if (SEAT_KEYS.has(key)) return seatId(state, v);
      return v;
    }
    if (v === null || typeof v !== "object") return v;
    if (Array.isArray(v)) return v.map((e) => convert(state, e, undefined));
    const out = {};
    for (const k of Object.keys(v)) out[k] = convert(state, v[k], k);
    return out;
  }

  function powerOf(state, p, K) {
    const pw = p.pw;
    const names = POWER_STATES[K.power];
    const out = {
      state: K.power === "glide" && p.gl ? "glide" : (names && names[pw.st]) || "ready",
      t: K.power === "glide" ? p.glide : pw.t,
      cd: pw.cd,
    };
    if (K.power === "door" && (pw.st === 1 || pw.st === 2)) {
      const win = pw.a >= 0 ? state.windows[pw.a] : null;
      out.door = win ? { x: (win.x + pw.b) / SUB, y: win.y / SUB } : { x: pw.b / SUB, y: pw.c / SUB };
    }
    return out;
  }

  function playerOf(state, p, i, kernel) {
    const K = KITS[p.kit];
    const hw = K.bw >> 1;
    const budget = kernel ? kernel.budget(state, i) : null;
    return {
      id: p.id,
      kit: p.kit,
      team: p.team,
      x: (p.x - hw) / SUB,
      y: (p.y - K.bh) / SUB,
      w: K.bw / SUB,
      h: K.bh / SUB,
      vx: p.vx / SUB,
      vy: p.vy / SUB,
      face: p.face,
      anim: ANIMS[p.anim] || "idle",
      animT: p.animT,
      power: powerOf(state, p, K),
      grounded: p.gnd !== AIR,
      done: !!p.done,
      drag: { charges: p.dg.ch, max: budget ? budget.charges : 0, cd: p.dg.cd },
    };
  }

  // `mode` is the state's mode record and `kernel` the simulation's services (for budgets).
  function build(state, mode, kernel) {
    const players = state.players;
    const scores = {};
    players.forEach((p, i) => (scores[p.id] = mode && mode.score ? mode.score(state, i) : 0));
    const timeLeft = mode && mode.timeLeft
      ? mode.timeLeft(state)
      : (mode ? mode.timeCapTicks : 0) - state.tick;
    const out = {
      tick: state.tick,
      mode: state.mode,
      course: state.course,
      timeLeftTicks: Math.max(0, timeLeft),
      world: { w: WORLD.WORLD_W / SUB, h: WORLD.WORLD_H / SUB, taskbarY: WORLD.TASKBAR_Y / SUB },
      windows: state.windows.map((w) => ({
        id: w.id,
        x: w.x / SUB,
        y: w.y / SUB,
        w: w.w / SUB,
        h: w.h / SUB,
        z: w.z,
        fixed: !!w.fixed,
        dragBy: seatId(state, w.dragBy),
        skin: w.skin,
      })),
      players: players.map((p, i) => playerOf(state, p, i, kernel)),
      scores,
      events: state.events.map((e) => {
        const c = Object.assign({}, e);
        if (typeof e.p === "number") c.player = seatId(state, e.p);
        return c;
      }),
    };
    const extras = mode && mode.view ? convert(state, mode.view(state), undefined) : null;
    if (extras) Object.assign(out, extras);
    return out;
  }

  return Object.freeze({ build, ANIMS, ANIM, POWER_STATES });
});
0 && (module.exports = { build, ANIMS, ANIM, POWER_STATES });
