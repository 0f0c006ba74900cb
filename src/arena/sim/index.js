// The simulation's front: matches, the step, result, clone, hash and replays, over whichever
// modes were loaded. Loads as a page script (registered as "index.js" in BrambleArenaParts and
// set as the page global BrambleArena) or as a CommonJS module; see world.js for the wrapper.
//
// A mode file exports its frozen mode record as `MODE`, beside whatever else it offers.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    const api = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
    parts["index.js"] = api;
    globalThis.BrambleArena = api;
  }
})(function (require) {
  "use strict";

  const W = require("./world.js");
  const Kits = require("./kits.js");
  const Courses = require("./courses.js");
  const { WORLD, AIR, TB, clamp } = W;
  const { KITS } = Kits;

  // A script that was not loaded (page) or a file that does not exist yet (Node) is absent.
  function optional(path) {
    try {
      return require(path) || null;
    } catch (e) {
      if (e && e.code === "MODULE_NOT_FOUND" && String(e.message).includes(path)) return null;
      throw e;
    }
  }

  const PUBLIC = ["perchrun", "raid", "hill", "relay", "dance"];
  const ALL = Object.create(null);
  for (const name of ["perchrun", "sandbox", "raid", "hill", "relay", "dance"]) {
    const file = optional("../modes/" + name + ".js");
    const mode = file && file.MODE;
    if (mode && mode.id === name) ALL[name] = mode;
  }
  const MODES = {};
  for (const name of PUBLIC) if (ALL[name]) MODES[name] = ALL[name];
  Object.freeze(MODES);

  const View = optional("./view.js");

  function modeOf(state) {
    const mode = ALL[state.mode];
    if (!mode) throw new Error("unknown mode " + state.mode);
    return mode;
  }

  function budget(state, i) {
    const mode = modeOf(state);
    return mode.dragFor ? mode.dragFor(state, i) : mode.drag;
  }

  function halfClampX(kit, x) {
    const hw = KITS[kit].bw >> 1;
    return clamp(x, hw, WORLD.WORLD_W - hw);
  }

  const KERNEL = Object.freeze({
    respawn: (state, i, x) =>
      Kits.respawn(state, i, halfClampX(state.players[i].kit, x), budget(state, i).charges),
    overlap: Kits.overlap,
    knock: Kits.knock,
    box: Kits.box,
    budget,
    segs: W.segs,
    supported: Kits.supported,
    AIR,
    TB,
  });

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  const isInt32 = (v) => Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;

  function createMatch(config) {
    if (config === null || typeof config !== "object") throw new Error("createMatch: config required");
    const mode = typeof config.mode === "string" ? ALL[config.mode] : undefined;
    if (!mode) throw new Error("createMatch: unknown mode " + config.mode);
    if (!Number.isInteger(config.seed)) throw new Error("createMatch: seed must be an integer");
    const players = config.players;
    if (!Array.isArray(players) || players.length < 1 || players.length > 4) {
      throw new Error("createMatch: 1-4 players");
    }
    for (const p of players) {
      const kit = p !== null && typeof p === "object" ? p.kit : undefined;
      if (typeof kit !== "string" || !own(KITS, kit)) throw new Error("createMatch: unknown kit");
      // An integer id lives in the state, so it must hash.
      if (typeof p.id !== "string" && !isInt32(p.id)) {
        throw new Error("createMatch: player id must be a string or integer");
      }
    }
    if (mode.players && (players.length < mode.players.min || players.length > mode.players.max)) {
      throw new Error("createMatch: " + mode.id + " takes " + mode.players.min + "-" + mode.players.max + " players");
    }
    // Results are records keyed by id, where 1 and "1" are the same key.
    const ids = new Set();
    for (const p of players) {
      const key = String(p.id);
      if (ids.has(key)) throw new Error("createMatch: player ids must differ");
      ids.add(key);
    }
    if (mode.checkPlayers) mode.checkPlayers(players);
    const desk = mode.arena ? mode.arena(config.course, config.seed) : Courses.resolveCourse(config.course, config.seed);

    const seed = config.seed | 0;
    const state = {
      v: 1,
      tick: 0,
      mode: mode.id,
      seed,
      rng: W.seedRng(seed),
      course: String(desk.id),
      windows: desk.windows.map((w, id) => ({
        id,
        x: w.x * 16, y: w.y * 16, w: w.w * 16, h: w.h * 16,
        z: w.z,
        fixed: w.fixed ? 1 : 0,
        skin: String(w.skin),
        dragBy: -1, tx: 0, ty: 0,
      })),
      players: players.map((p) =>
        Kits.fresh(p.id, p.kit, p.team | 0, halfClampX(p.kit, desk.start.x * 16), mode.drag.charges)),
      m: {},
      events: [],
      _seg: null,
    };
    mode.setup(state, desk, KERNEL);
    return state;
  }

  function inputBits(inp) {
    const b = inp !== null && typeof inp === "object" ? inp.b : inp;
    return typeof b === "number" ? Math.trunc(b) & 31 : 0;
  }

  function result(state) {
    const r = modeOf(state).result(state);
    return r === undefined ? null : r;
  }

  function step(state, inputs) {
    const mode = modeOf(state);
    if (result(state) !== null) return state;
    state.tick += 1;
    state.events = [];
    const players = state.players;
    const n = players.length;
    const list = Array.isArray(inputs) ? inputs : [];

    for (let i = 0; i < n; i++) {
      const B = budget(state, i);
      const dg = players[i].dg;
      if (dg.cd > 0) dg.cd -= 1;
      if (dg.ch < B.charges) {
        dg.rt += 1;
        if (dg.rt >= B.recharge) {
          dg.ch += 1;
          dg.rt = 0;
        }
      } else {
        dg.rt = 0;
      }
    }

    const frozen = mode.frozen ? !!mode.frozen(state) : false;
    const top = mode.dragTop ? Math.max(WORLD.MIN_TOP, mode.dragTop(state)) : WORLD.MIN_TOP;
    const raw = new Array(n);
    for (let i = 0; i < n; i++) {
      const inp = list[i];
      raw[i] = inputBits(inp);
      if (!frozen && inp !== null && typeof inp === "object" && inp.drag !== undefined && inp.drag !== null) {
        Kits.tryDrag(state, i, inp.drag, budget(state, i), top);
      }
    }

    Kits.moveWindows(state, mode.drag);

    const bits = mode.inputs && !frozen ? mode.inputs(state, raw.slice(), KERNEL) : raw;
    for (let i = 0; i < n; i++) {
      const p = players[i];
      let b = frozen ? 0 : bits[i] | 0;
      if (p.carry > 0 || p.heavy > 0) b &= ~8;
      Kits.stepPlayer(state, i, b);
    }

    mode.tick(state, raw, KERNEL);

    if (result(state) !== null) {
      const won = mode.won ? mode.won(state) : null;
      for (let i = 0; i < n; i++) {
        const p = players[i];
        const code = won ? (won[i] ? Kits.ANIM.win : Kits.ANIM.lose) : p.done ? p.anim : Kits.ANIM.lose;
        if (code !== p.anim) {
          p.anim = code;
          p.animT = 0;
        }
      }
    }
    return state;
  }

  function view(state) {
    if (!View) throw new Error("view: view.js is not loaded");
    return View.build(state, modeOf(state), KERNEL);
  }

  const MAX_TICKS = 36000;

  function replayKey(inp) {
    const b = inputBits(inp);
    const d = inp !== null && typeof inp === "object" ? inp.drag : undefined;
    if (d === undefined || d === null) return [b];
    // The live step refuses a drag with a field that is not an integer;
    // truncated, it would be carried out on replay and the hashes would part.
    // Window -1 is refused on replay too, at the same point or earlier.
    const f = typeof d === "object" ? [d.w, d.x, d.y] : [];
    if (f.length !== 3 || !f.every(Number.isInteger)) return [b, -1, 0, 0];
    return [b, d.w, d.x, d.y];
  }

  function encodeReplay(config, frames) {
    const seats = config && Array.isArray(config.players) ? config.players.length : 0;
    const inputs = [];
    for (let i = 0; i < seats; i++) {
      const runs = [];
      let last = null;
      for (let t = 0; t < frames.length; t++) {
        const frame = frames[t];
        const key = replayKey(Array.isArray(frame) ? frame[i] : undefined);
        if (last && last.length === key.length + 1 && key.every((v, k) => Object.is(v, last[k + 1]))) {
          last[0] += 1;
        } else {
          last = [1].concat(key);
          runs.push(last);
        }
      }
      inputs.push(runs);
    }
    return { v: 1, config: JSON.parse(JSON.stringify(config)), inputs };
  }

  function decodeReplay(r) {
    if (r === null || typeof r !== "object" || r.v !== 1) throw new Error("replay: bad version");
    const config = r.config;
    const inputs = r.inputs;
    if (config === null || typeof config !== "object" || !Array.isArray(config.players) ||
        !Array.isArray(inputs) || inputs.length !== config.players.length) {
      throw new Error("replay: inputs do not match players");
    }
    for (const runs of inputs) if (!Array.isArray(runs)) throw new Error("replay: bad runs");
    for (const runs of inputs) {
      for (const run of runs) {
        if (!Array.isArray(run) || (run.length !== 2 && run.length !== 5) || !run.every(Number.isInteger) ||
            run[0] < 1 || run[1] < 0 || run[1] > 31) {
          throw new Error("replay: bad run");
        }
      }
    }
    // Lengths are summed before anything is expanded, so a hostile count costs no memory.
    let length = -1;
    const lengths = inputs.map((runs) => {
      let sum = 0;
      for (const run of runs) {
        sum += run[0];
        if (sum > MAX_TICKS) throw new Error("replay: too long");
      }
      return sum;
    });
    for (const sum of lengths) {
      if (length >= 0 && sum !== length) throw new Error("replay: players differ in length");
      length = sum;
    }
    const frames = new Array(Math.max(length, 0));
    for (let t = 0; t < frames.length; t++) frames[t] = new Array(inputs.length);
    inputs.forEach((runs, i) => {
      let t = 0;
      for (const run of runs) {
        for (let k = 0; k < run[0]; k++) {
          frames[t++][i] = run.length === 2 ? run[1] : { b: run[1], drag: { w: run[2], x: run[3], y: run[4] } };
        }
      }
    });
    return { v: 1, config, frames };
  }

  function replay(r) {
    const { config, frames } = decodeReplay(r);
    const state = createMatch(config);
    let ticks = 0;
    for (let t = 0; t < frames.length && result(state) === null; t++) {
      step(state, frames[t]);
      ticks += 1;
    }
    return { result: result(state), finalHash: W.hash(state), ticks };
  }

  const COURSES = Object.freeze({
    HAND_IDS: Courses.HAND_IDS,
    generate: Courses.generateCourse,
    resolve: Courses.resolveCourse,
  });

  return Object.freeze({
    createMatch,
    step,
    clone: W.clone,
    hash: W.hash,
    result,
    view,
    replay,
    encodeReplay,
    decodeReplay,
    KITS,
    MODES,
    TICKS_PER_SEC: WORLD.TICKS_PER_SEC,
    COURSES,
    WORLD,
  });
});
0 && (module.exports = { createMatch, step, clone, hash, result, view, replay, encodeReplay, decodeReplay, KITS, MODES, TICKS_PER_SEC, COURSES, WORLD });
