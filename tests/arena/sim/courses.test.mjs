import test from "node:test";
import assert from "node:assert/strict";
import {
  HAND, HAND_IDS, SKINS, ARENA, generateCourse, resolveCourse, generateArena, resolveArena, validCourse,
} from "../../../src/arena/sim/courses.js";
import { computeSegments } from "../../../src/arena/sim/world.js";

const rows = (desk) => desk.windows.map((v) => [v.x, v.y, v.w, v.h, v.z, v.fixed, v.skin]);

// Known desks, worked out by a separate model of the generators written from their
// definitions (arbitrary-precision integers, every draw in place): they pin the order of draws,
// which is what lets the server build the same desk from the same seed.
test("generated desks match the known answers", () => {
  const c = generateCourse(0);
  assert.deepEqual(rows(c), [
    [260, 769, 260, 83, 100, 0, "code"], [578, 719, 231, 133, 99, 0, "chat"],
    [720, 632, 186, 202, 98, 0, "music"], [929, 681, 261, 171, 97, 0, "terminal"],
    [1131, 619, 206, 137, 96, 0, "files"], [319, 706, 170, 146, 6, 1, "browser"],
    [540, 648, 194, 204, 7, 0, "code"], [358, 197, 288, 246, 8, 0, "photos"],
    [88, 481, 270, 172, 9, 0, "music"], [1050, 696, 163, 156, 10, 0, "browser"],
    [1401, 590, 160, 230, 11, 0, "terminal"],
  ]);
  assert.deepEqual([c.id, c.start, c.flag], ["seed:0", { x: 80 }, { w: 4, ox: 103 }]);
  // Seed -7: the chain turns back left and a chain window is the fixed one.
  const d = generateCourse(-7);
  assert.deepEqual(rows(d).slice(0, 2), [[145, 756, 183, 96, 100, 1, "notes"], [329, 681, 313, 142, 99, 0, "photos"]]);
  assert.deepEqual([d.windows.length, d.flag], [10, { w: 5, ox: 156 }]);

  const a = generateArena(0);
  assert.deepEqual(rows(a), [
    [114, 759, 203, 93, 1, 1, "calendar"], [1283, 759, 203, 93, 2, 1, "calendar"],
    [342, 664, 212, 188, 3, 0, "files"], [1046, 664, 212, 188, 4, 0, "files"],
    [177, 570, 211, 80, 5, 0, "code"], [1212, 570, 211, 80, 6, 0, "code"],
    [401, 474, 342, 96, 7, 0, "code"], [655, 474, 290, 96, 9, 0, "code"],
    [857, 474, 342, 96, 8, 0, "code"],
  ]);
  assert.deepEqual([a.id, a.start, "flag" in a], ["arena:0", { x: 80 }, false]);
  // T2 draws its own skin after the draw for T3, which T3 then does not use.
  assert.deepEqual(rows(generateArena(12345)).map((r) => r[6]),
    ["browser", "browser", "chat", "chat", "terminal", "terminal", "chat", "mail", "chat"]);
});

test("the same seed gives the same desk, other seeds other desks", () => {
  assert.deepEqual(generateCourse(1), generateCourse(1));
  assert.notDeepEqual(rows(generateCourse(1)), rows(generateCourse(2)));
  assert.deepEqual(generateArena(1), generateArena(1));
  assert.notDeepEqual(rows(generateArena(1)), rows(generateArena(2)));
  // The desk's random numbers are its own: the seed is xored with a constant of each generator.
  assert.notDeepEqual(rows(generateCourse(0x2c0b5e)), rows(generateCourse(0)));
});

test("every generated course keeps the desk rules and climbs from the taskbar", () => {
  for (let seed = -100; seed < 400; seed++) {
    const c = generateCourse(seed);
    assert.doesNotThrow(() => validCourse(c, false), `seed ${seed}`);
    const chain = c.windows.filter((v) => v.z >= 94);
    const decoys = c.windows.slice(chain.length);
    assert.ok(chain.length >= 1 && chain.length <= 7 && c.windows.length >= 6 && c.windows.length <= 12, `seed ${seed}`);
    chain.forEach((v, k) => assert.equal(v.z, 100 - k));
    decoys.forEach((v, k) => assert.equal(v.z, 1 + chain.length + k));
    assert.equal(c.windows.filter((v) => v.fixed).length, 1, `seed ${seed}`);
    assert.ok(c.windows.every((v) => SKINS.includes(v.skin)));
    assert.ok(chain[0].y >= 756 && chain[0].y <= 782, `seed ${seed}`);
    // The flag stands on the middle of the widest visible stretch of the last chain top.
    assert.equal(c.flag.w, chain.length - 1);
    const top = computeSegments(c.windows).filter((s) => s.w === c.flag.w);
    const fx = c.windows[c.flag.w].x + c.flag.ox;
    assert.ok(top.some((s) => s.b - s.a >= 150 && fx >= s.a && fx < s.b), `seed ${seed}`);
  }
});

test("every generated arena is mirrored about the centre line", () => {
  for (let seed = -50; seed < 250; seed++) {
    const a = generateArena(seed);
    assert.doesNotThrow(() => validCourse(a, true));
    const w = a.windows;
    const mirrored = (l, r) => {
      assert.deepEqual([r.x, r.y, r.w, r.h, r.fixed, r.z, r.skin], [1600 - l.x - l.w, l.y, l.w, l.h, l.fixed, l.z + 1, l.skin], `seed ${seed}`);
    };
    mirrored(w[ARENA.LOW_L], w[ARENA.LOW_R]);
    mirrored(w[ARENA.MID_L], w[ARENA.MID_R]);
    mirrored(w[ARENA.HIGH_L], w[ARENA.HIGH_R]);
    mirrored(w[ARENA.T1], w[ARENA.T3]);
    assert.equal(w[ARENA.T2].x * 2 + w[ARENA.T2].w, 1600);
    assert.deepEqual(w.map((v) => v.z), [1, 2, 3, 4, 5, 6, 7, 9, 8]);
    assert.deepEqual(w.map((v) => v.fixed), [1, 1, 0, 0, 0, 0, 0, 0, 0]);
    assert.ok(w[ARENA.T1].x + w[ARENA.T1].w > w[ARENA.T2].x, "T1 reaches under T2");
    // Each step up is one plain jump: 88 to 96 px from the taskbar, then 92 to 100.
    const ys = [852, w[0].y, w[2].y, w[4].y, w[6].y];
    for (let k = 1; k < ys.length; k++) {
      const rise = ys[k - 1] - ys[k];
      assert.ok(rise >= (k === 1 ? 88 : 92) && rise <= (k === 1 ? 96 : 100), `seed ${seed} rise ${k}`);
    }
  }
});

test("the hand-made courses are in order and resolve as they stand", () => {
  assert.deepEqual(HAND_IDS, ["stairs", "zigzag", "tower", "bridge", "overlap"]);
  assert.deepEqual(Object.keys(HAND), HAND_IDS);
  for (const id of HAND_IDS) {
    const c = resolveCourse(id, 0);
    assert.equal(c.id, id);
    assert.deepEqual(c.start, { x: 80 });
    assert.deepEqual(rows(c), rows(HAND[id]));
  }
  assert.deepEqual(rows(HAND.bridge)[7], [800, 180, 300, 200, 2, 0, "calendar"]);
  assert.deepEqual(HAND.overlap.flag, { w: 5, ox: 150 });
  assert.ok(Object.isFrozen(HAND.tower.windows[0]));
});

test("the desk check fails with its text, in order", () => {
  const win = (o = {}) => ({ x: 100, y: 500, w: 200, h: 100, z: 1, ...o });
  const course = (o = {}) => ({ windows: [win()], start: { x: 80 }, flag: { w: 0, ox: 10 }, ...o });
  const many = (n) => Array.from({ length: n }, (_, k) => win({ z: k }));
  const table = [
    [5, "course: 1-16 windows"],
    [course({ windows: [] }), "course: 1-16 windows"],
    [course({ windows: many(17) }), "course: 1-16 windows"],
    [course({ windows: "abc" }), "course: 1-16 windows"],
    [course({ windows: [win({ x: 1.5, y: 95 })] }), "course: window x must be an integer"],
    [course({ windows: [win({ h: undefined })] }), "course: window h must be an integer"],
    [course({ windows: [null] }), "course: window x must be an integer"],
    // z is kept in the state as it stands, so it must be an int32.
    [course({ windows: [win({ z: 2 ** 40 })] }), "course: window z must be an integer"],
    [course({ windows: [win({ y: 95 })] }), "course: window out of the desk"],
    [course({ windows: [win({ w: 63 })] }), "course: window out of the desk"],
    [course({ windows: [win({ h: 31 })] }), "course: window out of the desk"],
    [course({ windows: [win({ x: -1 })] }), "course: window out of the desk"],
    [course({ windows: [win({ x: 1401 })] }), "course: window out of the desk"],
    [course({ windows: [win({ y: 753 })] }), "course: window out of the desk"],
    [course({ windows: [win({ z: 3 }), win({ z: 3, y: 95 })] }), "course: window out of the desk"],
    [course({ windows: [win({ z: 3 }), win({ z: 3 })], flag: null }), "course: z must be distinct"],
    [course({ flag: undefined, start: null }), "course: bad flag"],
    [course({ flag: { w: 1, ox: 0 } }), "course: bad flag"],
    [course({ flag: { w: "0", ox: 0 } }), "course: bad flag"],
    [course({ flag: { w: 0, ox: 1.5 } }), "course: bad flag"],
    // A flag must stand on its own window.
    [course({ flag: { w: 0, ox: -1 } }), "course: bad flag"],
    [course({ flag: { w: 0, ox: 201 } }), "course: bad flag"],
    [course({ start: undefined }), "course: bad start"],
    [course({ start: { x: 19 } }), "course: bad start"],
    [course({ start: { x: 1581 } }), "course: bad start"],
    [course({ start: { x: "80" } }), "course: bad start"],
  ];
  for (const [c, message] of table) assert.throws(() => resolveCourse(c, 0), { message }, message);
  for (const ok of [course({ start: { x: 20 } }), course({ start: { x: 1580 }, flag: { w: 0, ox: 200 } }),
    course({ windows: [win({ x: 1400, y: 752 })] }), course({ windows: many(16) })]) {
    assert.doesNotThrow(() => resolveCourse(ok, 0));
  }
});

test("resolving copies the desk into its plain form", () => {
  const given = {
    windows: [{ x: 100, y: 500, w: 200, h: 100, z: 1, fixed: true, extra: 5 }, { x: 400, y: 500, w: 200, h: 100, z: 2, skin: "" }],
    start: { x: 80 },
    flag: { w: 1, ox: 0 },
  };
  const c = resolveCourse(given, 0);
  assert.deepEqual(c, {
    id: "custom",
    windows: [
      { x: 100, y: 500, w: 200, h: 100, z: 1, fixed: 1, skin: "notes" },
      { x: 400, y: 500, w: 200, h: 100, z: 2, fixed: 0, skin: "notes" },
    ],
    start: { x: 80 },
    flag: { w: 1, ox: 0 },
  });
  given.windows[0].x = 300;
  assert.equal(c.windows[0].x, 100);
  assert.equal(resolveCourse({ ...given, id: 42 }, 0).id, "42");
  assert.equal(resolveCourse(null, 9).id, "seed:9");
  assert.throws(() => resolveCourse("nowhere", 0), { message: "unknown course nowhere" });
  assert.throws(() => resolveCourse("constructor", 0), { message: "unknown course constructor" });

  const a = resolveArena({ windows: given.windows }, 0);
  assert.deepEqual([a.id, a.start, "flag" in a], ["custom", { x: 80 }, false]);
  assert.equal(resolveArena({ windows: given.windows, id: "x", start: { x: 300 } }, 0).start.x, 300);
  assert.equal(resolveArena(undefined, 7).id, "arena:7");
  for (const bad of ["stairs", 5, true]) {
    assert.throws(() => resolveArena(bad, 0), { message: "arena: generated from the seed or a course object" });
  }
  assert.throws(() => resolveArena({ windows: [] }, 0), { message: "course: 1-16 windows" });
});
