import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run, ofType } from "../helpers.mjs";
import { flagBox } from "../../../src/arena/modes/perchrun.js";

// Flag on window 1 (x 900, top 500) at 150 px in: its pole at 1050 px.
const COURSE = {
  id: "drill",
  windows: [
    { x: 400, y: 700, w: 300, h: 152, z: 5, fixed: 0, skin: "notes" },
    { x: 900, y: 500, w: 300, h: 120, z: 6, fixed: 0, skin: "mail" },
  ],
  start: { x: 80 },
  flag: { w: 1, ox: 150 },
};
const AT_FLAG = 1050 * 16;

test("finishers rank by their tick, a seat that never arrives scores null and ranks last", () => {
  const s = match("perchrun", ["pipa", "toffee", "jolter"], { course: COURSE });
  run(s, 10);
  stand(s, 2, AT_FLAG, 1);
  const first = run(s, 1);
  assert.deepEqual(ofType(first, "flag"), [{ tick: 11, type: "flag", p: 2, ticks: 11 }]);
  run(s, 20);
  stand(s, 1, AT_FLAG, 1);
  run(s, 1);
  assert.equal(sim.result(s), null, "seat 0 still runs");
  assert.equal(sim.MODES.perchrun.score(s, 0), s.tick);
  run(s, 5400);
  assert.equal(s.tick, 5400, "no tick after the cap");
  assert.deepEqual(sim.result(s), {
    winner: "p2",
    ranks: ["p2", "p1", "p0"],
    scores: { p0: null, p1: 32, p2: 11 },
    finished: { p0: false, p1: true, p2: true },
  });
  assert.deepEqual(s.players.map((p) => p.anim), [12, 11, 11], "the finishers keep their win, the other loses");
});

test("seats that reach the flag on the same tick rank by seat", () => {
  const s = match("perchrun", ["pipa", "toffee", "jolter"], { course: COURSE });
  stand(s, 2, AT_FLAG, 1);
  stand(s, 0, AT_FLAG, 1);
  run(s, 1);
  stand(s, 1, AT_FLAG, 1);
  run(s, 1);
  const r = sim.result(s);
  assert.deepEqual([r.winner, r.ranks, r.scores], ["p0", ["p0", "p2", "p1"], { p0: 1, p1: 2, p2: 1 }]);
});

test("nobody at the flag by tick 5400: no winner, seats in order", () => {
  const s = match("perchrun", ["pipa", "corvan"], { course: COURSE });
  run(s, 5399);
  assert.equal(sim.result(s), null);
  run(s, 1);
  const r = sim.result(s);
  assert.equal(r.winner, null);
  assert.deepEqual(r.ranks, ["p0", "p1"]);
});

test("a finished player takes no input and the match ends when the last seat finishes", () => {
  const s = match("perchrun", ["jolter"], { course: COURSE });
  stand(s, 0, AT_FLAG, 1);
  run(s, 1, [2]);
  assert.equal(s.players[0].done, 1);
  assert.deepEqual(sim.result(s).scores, { p0: 1 });
  const x = s.players[0].x;
  run(s, 5, [2]);
  assert.equal(s.players[0].x, x);
  assert.equal(s.tick, 1);
});

test("the flag rides with its window", () => {
  const s = match("perchrun", ["pipa"], { course: COURSE });
  const before = flagBox(s);
  run(s, 1, [{ b: 0, drag: { w: 1, x: 700, y: 400 } }]);
  run(s, 40);
  const after = flagBox(s);
  assert.equal(after.l - before.l, -200 * 16);
  assert.equal(after.b - before.b, -100 * 16);
  const v = sim.view(s).flag;
  assert.deepEqual(v, { x: 850, y: 400, w: 24, h: 40, windowId: 1 });
});

test("the sandbox never ends and scores nothing", () => {
  const s = match("sandbox", ["pipa", "toffee"], { course: COURSE });
  run(s, 20000, [3, 12]);
  assert.equal(sim.result(s), null);
  assert.equal(s.tick, 20000);
  const v = sim.view(s);
  assert.deepEqual(v.scores, { p0: 0, p1: 0 });
  assert.equal(v.timeLeftTicks, 0);
  assert.equal("sandbox" in sim.MODES, false);
});
