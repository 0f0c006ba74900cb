// A solo Perch Run on this machine: the real simulation stepped tick by tick, every input kept
// so the run can go to the server as a replay, and up to three ghosts beside it, each someone's
// stored replay stepped in a simulation of its own, taken only when it ran the very same course.
//
// Loads as a page script (registered as "solo.js" in BrambleArenaParts, page global ArenaSolo)
// or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["solo.js"] = globalThis.ArenaSolo = factory();
  }
})(function () {
  "use strict";

  const MAX_GHOSTS = 3;

  const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

  function cleanInput(inp) {
    const raw = typeof inp === "number" ? inp : isRecord(inp) ? inp.b : undefined;
    const out = { b: Number.isInteger(raw) && raw >= 0 && raw <= 31 ? raw : 0 };
    const d = isRecord(inp) ? inp.drag : undefined;
    if (isRecord(d) && Number.isInteger(d.w) && Number.isInteger(d.x) && Number.isInteger(d.y)) {
      out.drag = { w: d.w, x: d.x, y: d.y };
    }
    return out;
  }

  function courseText(c) {
    return JSON.stringify(c === undefined ? null : c);
  }

  function sameCourse(a, b) {
    if (!isRecord(a) || !isRecord(b)) return false;
    return a.mode === b.mode && a.seed === b.seed && courseText(a.course) === courseText(b.course);
  }

  // Why a ghost cannot run beside this set-up, or null when it can.
  function ghostFault(sim, config, ghost) {
    let replay = isRecord(ghost) ? ghost.replay : undefined;
    if (typeof replay === "string") {
      try {
        replay = JSON.parse(replay);
      } catch {
        return { reason: "bad_replay" };
      }
    }
    let decoded;
    try {
      decoded = sim.decodeReplay(replay);
    } catch {
      return { reason: "bad_replay" };
    }
    const players = decoded.config.players;
    // A kit this build does not know cannot be stepped: that replay is unusable, not elsewhere.
    for (const p of players) {
      if (!isRecord(p) || typeof p.kit !== "string" || !Object.prototype.hasOwnProperty.call(sim.KITS, p.kit)) {
        return { reason: "bad_replay" };
      }
    }
    if (!sameCourse(decoded.config, config) || players.length !== 1) return { reason: "other_course" };
    let state;
    try {
      state = sim.createMatch(decoded.config);
    } catch {
      return { reason: "bad_replay" };
    }
    return { state, frames: decoded.frames };
  }

  function createSoloRun(sim, config, ghosts) {
    if (!isRecord(config) || config.mode !== "perchrun") throw new Error("solo run: Perch Run only");
    const state = sim.createMatch(config);
    const frames = [];
    const running = [];
    const taken = [];
    const skipped = [];

    for (const ghost of Array.isArray(ghosts) ? ghosts : []) {
      if (running.length >= MAX_GHOSTS) {
        skipped.push({ ghost, reason: "too_many" });
        continue;
      }
      const out = ghostFault(sim, config, ghost);
      if (out.reason) {
        skipped.push({ ghost, reason: out.reason });
        continue;
      }
      running.push({ ghost, state: out.state, frames: out.frames, next: 0 });
      taken.push(ghost);
    }

    const over = () => sim.result(state) !== null;

    function step(input) {
      if (over()) return true;
      const inp = cleanInput(input);
      frames.push([inp]);
      sim.step(state, [inp]);
      for (const g of running) {
        // A finished ghost waits on the flag.
        if (g.next < g.frames.length && sim.result(g.state) === null) sim.step(g.state, g.frames[g.next++]);
      }
      return over();
    }

    return {
      config,
      get tick() {
        return frames.length;
      },
      step,
      view: () => sim.view(state),
      ghostViews: () => running.map((g) => sim.view(g.state).players[0]),
      ghosts: () => taken.slice(),
      skipped,
      result: () => sim.result(state),
      get hash() {
        return sim.hash(state);
      },
      replay: () => sim.encodeReplay(config, frames),
      // For the results screen and tests: the ghosts' own states.
      ghostStates: () => running.map((g) => g.state),
    };
  }

  function dailyConfig(daily, playerId, kit) {
    return {
      mode: "perchrun",
      seed: daily.seed,
      course: daily.course === undefined ? null : daily.course,
      players: [{ id: playerId, kit, team: 0 }],
    };
  }

  function submittable(run, daily, playerId) {
    if (!run || !isRecord(daily)) return false;
    const result = run.result();
    if (!result || result.winner !== playerId) return false;
    const c = run.config;
    const want = dailyConfig(daily, playerId, undefined);
    return sameCourse(c, want) && Array.isArray(c.players) && c.players.length === 1 && c.players[0].id === playerId;
  }

  return Object.freeze({ createSoloRun, dailyConfig, submittable, cleanInput, sameCourse, MAX_GHOSTS });
});
0 && (module.exports = { createSoloRun, dailyConfig, submittable, cleanInput, sameCourse, MAX_GHOSTS });
