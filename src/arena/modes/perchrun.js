// Perch Run: a race to the flag on a window top, scored by the ticks taken.
// Loads as a page script (registered as "perchrun.js" in BrambleArenaParts) or as a CommonJS
// module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["perchrun.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { WORLD } = require("../sim/world.js");
  const { box } = require("../sim/kits.js");
  const { FLAG_HALF, FLAG_H } = WORLD;

  const CAP = 5400;
  // A seat that never reached the flag sorts after every finisher.
  const UNFINISHED = CAP + 1;

  // The flag's reach box rides with its window.
  function flagBox(state) {
    const f = state.m.flag;
    const win = state.windows[f.w];
    const fx = win.x + f.ox;
    return { l: fx - FLAG_HALF, r: fx + FLAG_HALF, t: win.y - FLAG_H, b: win.y };
  }

  function setup(state, course) {
    state.m = {
      flag: { w: course.flag.w, ox: course.flag.ox * 16 },
      cap: CAP,
      fin: state.players.map(() => -1),
    };
  }

  function tick(state) {
    const m = state.m;
    const F = flagBox(state);
    state.players.forEach((p, i) => {
      if (p.done) return;
      const B = box(p);
      if (B.r > F.l && B.l < F.r && B.b > F.t && B.t < F.b) {
        p.done = 1;
        m.fin[i] = state.tick;
        state.events.push({ type: "flag", p: i, ticks: state.tick });
      }
    });
  }

  function result(state) {
    const fin = state.m.fin;
    if (fin.some((t) => t < 0) && state.tick < CAP) return null;
    const at = (i) => (fin[i] < 0 ? UNFINISHED : fin[i]);
    const order = state.players.map((_, i) => i).sort((a, b) => at(a) - at(b) || a - b);
    const scores = {};
    const finished = {};
    state.players.forEach((p, i) => {
      scores[p.id] = fin[i] < 0 ? null : fin[i];
      finished[p.id] = fin[i] >= 0;
    });
    const first = order[0];
    return {
      winner: fin[first] >= 0 ? state.players[first].id : null,
      ranks: order.map((i) => state.players[i].id),
      scores,
      finished,
    };
  }

  function view(state) {
    const f = state.m.flag;
    const win = state.windows[f.w];
    return { flag: { x: win.x + f.ox, y: win.y, w: FLAG_HALF * 2, h: FLAG_H, windowId: f.w } };
  }

  const MODE = Object.freeze({
    id: "perchrun",
    name: "Perch Run",
    timeCapTicks: CAP,
    drag: Object.freeze({ charges: 3, recharge: 300, cooldown: 20, speed: 192 }),
    setup,
    tick,
    result,
    view,
    score: (state, i) => (state.m.fin[i] >= 0 ? state.m.fin[i] : state.tick),
  });

  return Object.freeze({ MODE, flagBox, CAP });
});
0 && (module.exports = { MODE, flagBox, CAP });
