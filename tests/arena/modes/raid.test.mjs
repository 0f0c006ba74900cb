import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run, ofType, KIT_IDS } from "../helpers.mjs";
import Raid from "../../../src/arena/modes/raid.js";
import { generateArena, ARENA } from "../../../src/arena/sim/courses.js";
import { rngInt, seedRng } from "../../../src/arena/sim/world.js";

const { T2, T3 } = ARENA;

function lift(s) {
  const at = Raid.itemAt(s);
  stand(s, s.m.att, at.x, T3);
  run(s, 1);
  assert.equal(s.m.item.c, s.m.att);
}

test("set-up: the defender on its post, the attacker at the start, the item on T3", () => {
  const s = match("raid", ["pipa", "corvan"], { seed: 8 });
  const T = s.windows;
  const [A, D] = s.players;
  assert.deepEqual([A.x, A.gnd, A.face, A.carry, A.heavy], [Raid.ATT_X, -1, 1, 0, 0]);
  assert.deepEqual([D.x, D.y, D.gnd, D.face], [T[T2].x + T[T2].w / 2, T[T2].y, T2, -1]);
  assert.equal(s.m.item.ox, T[T3].w - Math.trunc(T[T3].w / 4));
  assert.deepEqual(s.m.home, T.map((w) => [w.x, w.y]));
  // The coin is the state's first draw.
  assert.equal(s.m.coin, rngInt({ rng: seedRng(8) }, 2));
  assert.deepEqual([A.dg.ch, D.dg.ch], [3, 6]);
});

test("a touch before the lift does nothing; after it the defender wins the round at once", () => {
  const s = match("raid", ["toffee", "jolter"], { seed: 3 });
  stand(s, 0, 8000);
  stand(s, 1, 8200);
  run(s, 3);
  assert.deepEqual(s.m.wins, [0, 0]);
  lift(s);
  const A = s.players[0];
  assert.deepEqual([A.carry, s.players[1].heavy, A.gnd, A.vx, A.vy, A.kb], [54, 54, T3, 0, 0, 0]);
  stand(s, 1, A.x + Raid.TAG_W - 1, T3);
  const ev = run(s, 1);
  assert.deepEqual(ofType(ev, "round").map(({ p, why, round }) => [p, why, round]), [[1, "tag", 1]]);
  assert.equal(s.m.pause, 90);
});

test("the guard ring knocks every kit away alike", () => {
  for (const kit of KIT_IDS) {
    const s = match("raid", ["pipa", kit], { seed: 4 });
    const at = Raid.itemAt(s);
    stand(s, 1, at.x - 1000, T3);
    const ev = run(s, 1);
    const D = s.players[1];
    assert.deepEqual(ofType(ev, "shoved").map((e) => e.dir), [-1], kit);
    assert.deepEqual([D.kvx, D.vy, D.kb], [-100, -160, 18], kit);
  }
});

test("the guard ring knocks away from the item, rightward from the item's own x", () => {
  const table = [["left of it", -1000, -1], ["right of it", 1000, 1], ["on its x", 0, 1]];
  for (const [name, off, dir] of table) {
    const s = match("raid", ["pipa", "toffee"], { seed: 4 });
    stand(s, 1, Raid.itemAt(s).x + off, T3);
    assert.deepEqual(ofType(run(s, 1), "shoved").map((e) => [e.p, e.dir]), [[1, dir]], name);
  }
});

test("the lift sets the carrier at rest: no stun, no power in progress", () => {
  const s = match("raid", ["jolter", "pipa"], { seed: 5 });
  const at = Raid.itemAt(s);
  const A = stand(s, 0, at.x - 300, T3);
  A.stun = 10;
  A.pw.st = 1;
  A.pw.t = 5;
  A.vx = 40;
  run(s, 1);
  const P = s.players[0];
  assert.equal(s.m.item.c, 0);
  assert.deepEqual([P.x, P.y, P.gnd, P.vx, P.stun, P.pw.st, P.pw.t], [at.x, at.y, T3, 0, 0, 0, 0]);
});

test("a new round puts every window home and ends a drag still under way", () => {
  const s = match("raid", ["pipa", "toffee"], { seed: 5 });
  const home = s.windows.map((w) => [w.x, w.y]);
  run(s, 2998);
  // Across the desk at 12 px a tick: still moving when the next round starts.
  run(s, 1, [{ b: 0, drag: { w: 4, x: 1400, y: 562 } }, 0]);
  run(s, 1);
  assert.equal(s.m.pause, 90);
  run(s, 89);
  assert.equal(s.windows[4].dragBy, 0);
  assert.notDeepEqual([s.windows[4].x, s.windows[4].y], home[4]);
  run(s, 1);
  assert.equal(s.m.r, 2);
  assert.deepEqual(s.windows.map((w) => [w.x, w.y]), home);
  assert.deepEqual(s.windows.map((w) => [w.dragBy, w.tx, w.ty]), s.windows.map(() => [-1, 0, 0]));
});

test("only a carrier on the taskbar at the exit escapes", () => {
  const desk = generateArena(6);
  desk.windows[0] = { ...desk.windows[0], x: 20 };
  const s = match("raid", ["jolter", "pipa"], { course: desk });
  lift(s);
  const hw = 352;
  stand(s, 0, Raid.EXIT_W + hw, 0);
  run(s, 1);
  assert.equal(s.m.wins[0], 0, "on a window above the exit");
  stand(s, 0, Raid.EXIT_W + hw + 1);
  run(s, 1);
  assert.equal(s.m.wins[0], 0, "one unit too far right");
  stand(s, 0, Raid.EXIT_W + hw);
  const ev = run(s, 1);
  assert.deepEqual(ofType(ev, "round").map((e) => e.why), ["escape"]);
});

test("rounds that run out go to the defender; at one win each the coin attacks round 3", () => {
  for (const seed of [1, 2, 3, 4]) {
    const s = match("raid", ["corvan", "toffee"], { seed });
    const ev = run(s, 3000);
    assert.deepEqual(ofType(ev, "round").map((e) => [e.p, e.why]), [[1, "time"]]);
    // The pause ignores every input and drag.
    const before = sim.hash(s);
    run(s, 89, [{ b: 3, drag: { w: 2, x: 10, y: 300 } }, 2]);
    assert.equal(s.m.pause, 1);
    assert.deepEqual(s.players.map((p) => p.x), [Raid.ATT_X, s.players[1].x]);
    assert.notEqual(sim.hash(s), before);
    run(s, 1);
    assert.deepEqual([s.m.r, s.m.att], [2, 1]);
    run(s, 3000 + 90);
    assert.deepEqual([s.m.r, s.m.att, s.m.wins], [3, s.m.coin, [1, 1]]);
    assert.deepEqual(s.windows.map((w) => [w.x, w.y]), s.m.home);
    run(s, 3000);
    const r = sim.result(s);
    const def = 1 - s.m.coin;
    assert.equal(r.winner, "p" + def);
    assert.deepEqual(r.ranks, ["p" + def, "p" + s.m.coin]);
    assert.deepEqual(r.rounds, ["p1", "p0", "p" + def]);
    assert.deepEqual(r.scores, { ["p" + def]: 2, ["p" + s.m.coin]: 1 });
    assert.equal(s.tick, Raid.MODE.timeCapTicks);
    assert.deepEqual(s.players.map((p) => p.anim), def === 0 ? [11, 12] : [12, 11]);
  }
});

test("the carried item rides above its carrier and the view names it", () => {
  const s = match("raid", ["pipa", "corvan"], { seed: 2 });
  assert.equal(sim.view(s).item.carrier, null);
  lift(s);
  const A = s.players[0];
  assert.deepEqual(Raid.itemBox(s), { l: A.x - 224, r: A.x + 224, t: A.y - 1120 - 448, b: A.y - 1120 });
  const v = sim.view(s);
  assert.equal(v.item.carrier, "p0");
  assert.deepEqual(v.players.map((p) => p.drag.max), [3, 6]);
  assert.deepEqual(v.round, { n: 1, best: 3, attacker: "p0", defender: "p1", wins: { p0: 0, p1: 0 }, pauseTicks: 0 });
  assert.deepEqual(v.exit, { x: 0, y: 852, w: 72 });
});

test("the arena modes refuse a desk without the nine arena windows", () => {
  const small = { windows: [{ x: 100, y: 500, w: 200, h: 100, z: 1 }] };
  const players = (n) => ["pipa", "toffee", "jolter", "corvan"].slice(0, n).map((kit, i) => ({ id: "p" + i, kit, team: i % 2 }));
  for (const [mode, n] of [["raid", 2], ["hill", 3], ["relay", 4]]) {
    assert.throws(() => sim.createMatch({ mode, seed: 1, course: small, players: players(n) }),
      { message: "arena: the desk needs the nine arena windows" }, mode);
  }
  assert.throws(() => sim.createMatch({ mode: "raid", seed: 1, course: "stairs", players: players(2) }),
    { message: "arena: generated from the seed or a course object" });
});
