// Desks: the seeded course and arena generators, the hand-made courses and the desk check.
// Desks are in world px. Loads as a page script (registered as "courses.js" in
// BrambleArenaParts) or as a CommonJS module; see world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["courses.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const { SUB, seedRng, rngInt, computeSegments } = require("./world.js");

  const DESK_W = 1600;
  const TASKBAR = 852;
  const MIN_Y = 96;

  const SKINS = Object.freeze([
    "notes", "browser", "mail", "music", "code", "photos", "chat", "files", "calendar", "terminal",
  ]);

  const ARENA = Object.freeze({
    LOW_L: 0, LOW_R: 1, MID_L: 2, MID_R: 3, HIGH_L: 4, HIGH_R: 5, T1: 6, T2: 7, T3: 8,
  });

  function hand(id, rows, flagW, flagOx) {
    const windows = rows.map(([x, y, w, h, z, fixed, skin]) => Object.freeze({ x, y, w, h, z, fixed, skin }));
    return Object.freeze({
      id,
      windows: Object.freeze(windows),
      start: Object.freeze({ x: 80 }),
      flag: Object.freeze({ w: flagW, ox: flagOx }),
    });
  }

  const HAND = Object.freeze({
    stairs: hand("stairs", [
      [200, 770, 220, 82, 9, 0, "notes"],
      [470, 690, 220, 162, 8, 1, "mail"],
      [740, 610, 220, 242, 7, 0, "code"],
      [1010, 530, 220, 322, 6, 0, "photos"],
      [1280, 450, 240, 300, 5, 1, "music"],
      [560, 240, 320, 200, 1, 0, "browser"],
    ], 4, 140),
    zigzag: hand("zigzag", [
      [300, 770, 260, 82, 9, 0, "files"],
      [620, 690, 240, 160, 8, 0, "chat"],
      [920, 610, 260, 200, 7, 1, "calendar"],
      [660, 520, 220, 150, 6, 0, "notes"],
      [380, 440, 240, 200, 5, 0, "terminal"],
      [1150, 200, 300, 240, 1, 0, "browser"],
    ], 4, 100),
    tower: hand("tower", [
      [600, 770, 400, 82, 9, 1, "code"],
      [650, 680, 300, 90, 8, 0, "mail"],
      [700, 590, 200, 90, 7, 0, "notes"],
      [650, 500, 300, 90, 6, 0, "music"],
      [700, 410, 200, 90, 5, 0, "chat"],
      [600, 320, 300, 90, 4, 1, "photos"],
      [150, 500, 280, 220, 1, 0, "files"],
    ], 5, 220),
    bridge: hand("bridge", [
      [150, 760, 200, 92, 9, 0, "notes"],
      [420, 700, 180, 152, 8, 0, "mail"],
      [680, 700, 180, 152, 7, 1, "code"],
      [940, 640, 180, 212, 6, 0, "chat"],
      [1200, 580, 200, 272, 5, 0, "photos"],
      [1440, 500, 140, 200, 4, 0, "music"],
      [300, 260, 400, 220, 1, 0, "browser"],
      [800, 180, 300, 200, 2, 0, "calendar"],
    ], 5, 80),
    overlap: hand("overlap", [
      [200, 760, 360, 92, 1, 0, "files"],
      [450, 700, 300, 152, 5, 1, "browser"],
      [700, 620, 360, 200, 2, 0, "code"],
      [950, 560, 300, 260, 6, 0, "mail"],
      [1150, 480, 300, 150, 3, 0, "notes"],
      [1300, 400, 250, 200, 7, 0, "terminal"],
    ], 5, 150),
  });

  const HAND_IDS = Object.freeze(["stairs", "zigzag", "tower", "bridge", "overlap"]);

  function widestOf(list, w) {
    let best = null;
    for (const s of list) if (s.w === w && (!best || s.b - s.a > best.b - best.a)) best = s;
    return best;
  }

  // Every draw below is made where it stands, used or not: the server builds the same desk
  // from the same seed only if the sequence of draws is the same.
  function generateCourse(seed) {
    const R = { rng: seedRng((seed ^ 0x2c0b5e) | 0) };
    const ri = (lo, hi) => lo + rngInt(R, hi - lo + 1);

    const chainLen = ri(4, 7);
    const total = ri(Math.max(6, chainLen + 2), 12);

    const wins = [];
    let prev = { y: TASKBAR, a: 0, b: DESK_W };
    let dir = 1;
    for (let c = 0; c < chainLen; c++) {
      let placed = false;
      for (let attempt = 0; attempt < 40 && !placed; attempt++) {
        const w = ri(170, 330);
        const rise = c === 0 ? ri(60, 96) : ri(-110, 92);
        const y = prev.y - rise;
        if (y < 150 || y > TASKBAR - 70) continue;
        const gap = rise > 50 ? ri(-100, 30) : rise >= 0 ? ri(-80, 70) : ri(16, 110);
        let x;
        if (c === 0) {
          x = ri(140, 360);
        } else if (dir === 1) {
          x = prev.b + gap;
          if (x + w > 1580) {
            dir = -1;
            x = prev.a - gap - w;
          }
        } else {
          x = prev.a - gap - w;
          if (x < 20) {
            dir = 1;
            x = prev.b + gap;
          }
        }
        if (x < 20 || x + w > 1580) continue;
        let h = ri(110, 300);
        if (y + h > TASKBAR) h = TASKBAR - y;
        if (h < 60) continue;
        const cand = { x, y, w, h, z: 100 - c, fixed: 0, skin: "" };
        const seg = widestOf(computeSegments(wins.concat([cand])), wins.length);
        if (!seg || seg.b - seg.a < 150) continue;
        const reach = seg.a >= prev.b ? seg.a - prev.b : seg.b <= prev.a ? prev.a - seg.b : 0;
        const room = rise > 50 ? 40 : rise >= 0 ? 80 : 120;
        if (reach > room) continue;
        wins.push(cand);
        prev = { y: seg.y, a: seg.a, b: seg.b };
        placed = true;
      }
      if (!placed) break;
    }
    const chainEnd = wins.length - 1;

    while (wins.length < total) {
      const w = ri(160, 380);
      const y = ri(180, 762);
      const h = Math.min(ri(90, 320), TASKBAR - y);
      const x = ri(0, DESK_W - w);
      wins.push({ x, y, w, h, z: 1 + wins.length, fixed: 0, skin: "" });
    }
    for (const win of wins) win.skin = SKINS[rngInt(R, 10)];
    wins[rngInt(R, wins.length)].fixed = 1;

    const top = widestOf(computeSegments(wins), chainEnd);
    const ox = top.a - wins[chainEnd].x + Math.trunc((top.b - top.a) / 2);
    return { id: "seed:" + seed, windows: wins, start: { x: 80 }, flag: { w: chainEnd, ox } };
  }

  function generateArena(seed) {
    const R = { rng: seedRng((seed ^ 0x51a7e) | 0) };
    const ri = (lo, hi) => lo + rngInt(R, hi - lo + 1);

    const yLow = TASKBAR - ri(88, 96);
    const yMid = yLow - ri(92, 100);
    const yHigh = yMid - ri(92, 100);
    const yTop = yHigh - ri(92, 100);

    const lowX = ri(90, 130);
    const lowW = ri(200, 230);
    const midX = lowX + lowW + ri(24, 44);
    const midW = ri(190, 220);
    const highW = ri(190, 220);
    const highX = midX + ri(20, 50) - highW;
    const t1X = highX + highW + ri(12, 28);
    const t2W = 2 * ri(110, 150);
    const t2X = 800 - t2W / 2;
    const t1W = t2X + ri(60, 90) - t1X;
    const topH = Math.min(96, yHigh - yTop);

    const win = (x, y, w, h, z, fixed) => ({ x, y, w, h, z, fixed, skin: "" });
    const mirror = (v) => ({ x: DESK_W - v.x - v.w, y: v.y, w: v.w, h: v.h, z: v.z + 1, fixed: v.fixed, skin: "" });
    const low = win(lowX, yLow, lowW, TASKBAR - yLow, 1, 1);
    const mid = win(midX, yMid, midW, TASKBAR - yMid, 3, 0);
    const high = win(highX, yHigh, highW, Math.min(80, yMid - yHigh), 5, 0);
    const t1 = win(t1X, yTop, t1W, topH, 7, 0);
    const t2 = win(t2X, yTop, t2W, topH, 9, 0);
    const wins = [low, mirror(low), mid, mirror(mid), high, mirror(high), t1, t2, mirror(t1)];

    for (const k of [0, 2, 4, 6, 8]) {
      const skin = SKINS[rngInt(R, 10)];
      wins[k].skin = skin;
      if (k < 6) wins[k + 1].skin = skin;
    }
    wins[ARENA.T2].skin = SKINS[rngInt(R, 10)];
    wins[ARENA.T3].skin = wins[ARENA.T1].skin;

    return { id: "arena:" + seed, windows: wins, start: { x: 80 } };
  }

  const isObject = (v) => v !== null && typeof v === "object";
  const isInt32 = (v) => Number.isInteger(v) && v >= -2147483648 && v <= 2147483647;

  // The desk check. `arena` holds the flag as window 0, offset 0.
  function validCourse(c, arena) {
    const wins = isObject(c) ? c.windows : undefined;
    if (!Array.isArray(wins) || wins.length < 1 || wins.length > 16) throw new Error("course: 1-16 windows");
    const zs = new Set();
    for (const raw of wins) {
      const v = isObject(raw) ? raw : {};
      for (const f of ["x", "y", "w", "h", "z"]) {
        // z is kept as it stands in the state, so it must hash as an int32 too.
        if (!(f === "z" ? isInt32(v.z) : Number.isInteger(v[f]))) {
          throw new Error("course: window " + f + " must be an integer");
        }
      }
      if (v.w < 64 || v.h < 32 || v.x < 0 || v.x + v.w > DESK_W || v.y < MIN_Y || v.y + v.h > TASKBAR) {
        throw new Error("course: window out of the desk");
      }
      if (zs.has(v.z)) throw new Error("course: z must be distinct");
      zs.add(v.z);
    }
    const flag = arena ? { w: 0, ox: 0 } : isObject(c.flag) ? c.flag : null;
    // The flag must stand on its window: an offset far off it would leave the state unhashable.
    if (!flag || !Number.isInteger(flag.w) || flag.w < 0 || flag.w >= wins.length ||
        !Number.isInteger(flag.ox) || flag.ox < 0 || flag.ox > wins[flag.w].w) {
      throw new Error("course: bad flag");
    }
    const sx = isObject(c.start) ? c.start.x : undefined;
    if (!Number.isInteger(sx) || sx < 20 || sx > 1580) throw new Error("course: bad start");
  }

  function copyDesk(c, id, arena) {
    const out = {
      id: String(id),
      windows: c.windows.map((v) => ({
        x: v.x, y: v.y, w: v.w, h: v.h, z: v.z,
        fixed: v.fixed ? 1 : 0,
        skin: v.skin === undefined || v.skin === null || v.skin === "" ? "notes" : String(v.skin),
      })),
      start: { x: c.start.x },
    };
    if (!arena) out.flag = { w: c.flag.w, ox: c.flag.ox };
    return out;
  }

  function resolveCourse(course, seed) {
    let c;
    let id;
    if (course === undefined || course === null) {
      c = generateCourse(seed);
      id = c.id;
    } else if (typeof course === "string") {
      if (!Object.prototype.hasOwnProperty.call(HAND, course)) throw new Error("unknown course " + course);
      c = HAND[course];
      id = c.id;
    } else {
      c = course;
      id = isObject(c) && c.id !== undefined && c.id !== null ? c.id : "custom";
    }
    validCourse(c, false);
    return copyDesk(c, id, false);
  }

  function resolveArena(course, seed) {
    let c;
    if (course === undefined || course === null) {
      c = generateArena(seed);
    } else if (isObject(course)) {
      c = course.start === undefined || course.start === null
        ? Object.assign({}, course, { start: { x: 80 } })
        : course;
    } else {
      throw new Error("arena: generated from the seed or a course object");
    }
    validCourse(c, true);
    return copyDesk(c, c.id !== undefined && c.id !== null ? c.id : "custom", true);
  }

  return Object.freeze({
    HAND,
    HAND_IDS,
    SKINS,
    ARENA,
    SUB,
    generateCourse,
    resolveCourse,
    generateArena,
    resolveArena,
    validCourse,
  });
});
0 && (module.exports = { HAND, HAND_IDS, SKINS, ARENA, SUB, generateCourse, resolveCourse, generateArena, resolveArena, validCourse });
