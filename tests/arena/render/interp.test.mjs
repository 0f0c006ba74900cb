import test from "node:test";
import assert from "node:assert/strict";
import { lerpView, SNAP } from "../../../src/arena/render/interp.js";
import { sim, match, run } from "../helpers.mjs";

const body = (o) => ({ id: "a", x: 100, y: 200, w: 40, h: 58, vx: 0, vy: 0, anim: "run", animT: 4, face: 1, ...o });
const view = (o = {}) => ({ tick: 10, windows: [], players: [body()], scores: {}, events: [], ...o });

test("bodies slide between views and jump when they moved more than SNAP px", () => {
  assert.equal(SNAP, 120);
  const table = [
    ["10 px at a half", { x: 110 }, 0.5, 105],
    ["130 px: drawn at B", { x: 230 }, 0.5, 230],
    ["120 px still slides", { x: 220 }, 0.25, 130],
    ["a clamped to 1", { x: 110 }, 3, 110],
    ["below 0 is 0", { x: 110 }, -1, 100],
    ["not a number is 0", { x: 110 }, NaN, 100],
    ["a far y snaps the x too", { x: 110, y: 400 }, 0.5, 110],
  ];
  for (const [name, to, a, x] of table) {
    const out = lerpView(view(), view({ tick: 11, players: [body(to)] }), a);
    assert.equal(out.players[0].x, x, name);
  }
});

test("the animation clock blends only within one animation moving forward", () => {
  const table = [
    ["same, forward", { animT: 4 }, { animT: 6 }, 5],
    ["same, restarted", { animT: 9 }, { animT: 0 }, 0],
    ["changed", { animT: 4 }, { anim: "jump", animT: 8 }, 8],
  ];
  for (const [name, a, b, t] of table) {
    const out = lerpView(view({ players: [body(a)] }), view({ players: [body(b)] }), 0.5);
    assert.equal(out.players[0].animT, t, name);
  }
});

test("windows blend by id; discrete fields and lists are B's", () => {
  const A = view({ windows: [{ id: 0, x: 0, y: 0, w: 100, h: 50, z: 1 }, { id: 1, x: 500, y: 500, w: 100, h: 50, z: 2 }], scores: { a: 1 } });
  const B = view({
    tick: 12,
    windows: [{ id: 1, x: 510, y: 490, w: 100, h: 50, z: 5 }, { id: 0, x: 400, y: 0, w: 100, h: 50, z: 1 }],
    players: [body({ face: -1, anim: "jump", x: 104 })],
    scores: { a: 2 },
    events: [{ type: "jump" }],
    feather: { x: 5, y: 5, carrier: "a" },
  });
  const out = lerpView(A, B, 0.5);
  assert.equal(out.tick, 11);
  assert.deepEqual(out.windows.map((w) => [w.id, w.x, w.y, w.z]), [[1, 505, 495, 5], [0, 400, 0, 1]]);
  assert.deepEqual([out.players[0].face, out.players[0].anim, out.players[0].x], [-1, "jump", 102]);
  assert.equal(out.scores, B.scores);
  assert.equal(out.events, B.events);
  assert.equal(out.feather, B.feather);
  // The inputs are left alone.
  assert.equal(B.windows[0].x, 510);
});

test("the flag blends; the item only while nobody carries it", () => {
  const table = [
    ["resting", null, null, 105],
    ["lifted", null, "a", 110],
    ["dropped", "a", null, 110],
  ];
  for (const [name, ca, cb, x] of table) {
    const out = lerpView(view({ item: { x: 100, y: 0, carrier: ca } }), view({ item: { x: 110, y: 0, carrier: cb } }), 0.5);
    assert.equal(out.item.x, x, name);
  }
  const out = lerpView(view({ flag: { x: 10, y: 20, w: 24, h: 40 } }), view({ flag: { x: 20, y: 20, w: 24, h: 40 } }), 0.5);
  assert.deepEqual(out.flag, { x: 15, y: 20, w: 24, h: 40 });
});

test("missing or identical views", () => {
  const A = view();
  assert.equal(lerpView(A, null, 0.5), A);
  assert.equal(lerpView(null, null, 0.5), null);
  assert.equal(lerpView(null, A, 0.5), A);
  assert.equal(lerpView(A, A, 0.5), A);
});

test("a blink draws at B, a run between two real ticks slides", () => {
  const s = match("sandbox", ["jolter", "pipa"], { course: "stairs" });
  run(s, 30, [2, 0]);
  const A = sim.view(s);
  run(s, 1, [2, 0]);
  const B = sim.view(s);
  const half = lerpView(A, B, 0.5).players[0].x;
  assert.equal(half, (A.players[0].x + B.players[0].x) / 2);
  run(s, 1, [8, 0]);
  run(s, 17, [0, 0]);
  const C = sim.view(s);
  run(s, 1, [0, 0]);
  const D = sim.view(s);
  assert.ok(D.players[0].x - C.players[0].x > SNAP, "blinked");
  assert.equal(lerpView(C, D, 0.1).players[0].x, D.players[0].x);
});
