// The match clock: whole ticks at a fixed rate out of display frames of any length, never
// more than a few per frame, so a long stall runs a short burst and drops the rest.
// Loads as a page script (registered as "loop.js" in BrambleArenaParts, page global
// ArenaLoop) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["loop.js"] = globalThis.ArenaLoop = factory();
  }
})(function () {
  "use strict";

  const MAX_DT = 0.25;

  // `step()` runs one tick and returns true once the match is over.
  function createLoop({ tps = 60, maxSteps = 5, step } = {}) {
    const tick = 1 / tps;
    let acc = 0;
    let paused = false;
    let over = false;
    let ticks = 0;
    return {
      advance(seconds) {
        let dt = Number(seconds);
        if (!(dt > 0)) dt = 0;
        if (dt > MAX_DT) dt = MAX_DT;
        if (paused || over) return { steps: 0, alpha: 0, over };
        acc += dt;
        let steps = 0;
        while (acc >= tick && steps < maxSteps) {
          acc -= tick;
          steps += 1;
          ticks += 1;
          if (step()) {
            over = true;
            acc = 0;
            break;
          }
        }
        if (acc >= tick) acc %= tick;
        return { steps, alpha: acc / tick, over };
      },
      pause() {
        paused = true;
      },
      resume() {
        paused = false;
        acc = 0;
      },
      get paused() {
        return paused;
      },
      get over() {
        return over;
      },
      get ticks() {
        return ticks;
      },
    };
  }

  return Object.freeze({ createLoop, MAX_DT });
});
0 && (module.exports = { createLoop, MAX_DT });
