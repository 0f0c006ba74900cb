import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run, ofType } from "../helpers.mjs";
import Hill from "../../../src/arena/modes/hill.js";
import { clone, rngInt } from "../../../src/arena/sim/world.js";

const PW = 8;

test("the hill is the highest whole top, an equal top going to the higher z", () => {
  const win = (x, y, w, z) => ({ x, y, w, h: 100, z });
  const table = [
    ["one window", [win(0, 500, 100, 1)], 0],
    ["higher wins", [win(0, 500, 100, 1), win(300, 400, 100, 2)], 1],
    ["a covered top does not count", [win(0, 400, 200, 1), win(50, 350, 100, 2)], 1],
    ["equal tops: the higher z", [win(0, 400, 100, 5), win(300, 400, 100, 6), win(600, 400, 100, 2)], 1],
    ["equal tops and z: the earlier", [win(0, 400, 100, 5), win(300, 400, 100, 5)], 0],
    ["a cut top loses to the window in front", [win(0, 300, 200, 1), win(150, 280, 100, 2), win(600, 500, 100, 3)], 1],
    ["no windows", [], -1],
  ];
  for (const [name, wins, want] of table) assert.equal(Hill.hillOf(wins), want, name);
});

test("every deal changes the front window of the top tier and draws twice", () => {
  for (let seed = 1; seed <= 40; seed++) {
    const s = match("hill", ["pipa", "toffee"], { seed });
    const front = (z) => Hill.TOP[z.indexOf(Math.max(...z))];
    const before = Hill.TOP.map((w) => s.windows[w].z);
    const probe = { rng: s.rng };
    rngInt(probe, 2);
    rngInt(probe, 2);
    const z = Hill.deal(s);
    assert.equal(s.rng, probe.rng, "two draws");
    assert.deepEqual(z.slice().sort(), before.slice().sort());
    assert.notEqual(front(z), front(before), `seed ${seed}`);
  }
});

test("deals are announced 120 ticks ahead, applied on the 1200s, and none after 9480", () => {
  const s = match("hill", ["pipa", "toffee", "jolter"], { seed: 5 });
  const ev = run(s, 10800);
  const soon = ofType(ev, "dealSoon");
  assert.deepEqual(soon.map((e) => e.tick), [1080, 2280, 3480, 4680, 5880, 7080, 8280, 9480]);
  assert.deepEqual(ofType(ev, "deal").map((e) => e.tick), [1200, 2400, 3600, 4800, 6000, 7200, 8400, 9600]);
  assert.equal(sim.result(s).winner, null, "nobody stood on the hill");
  assert.deepEqual(sim.result(s).ranks, [["p0", "p1", "p2"]]);
});

test("the announced hill is the one the deal makes", () => {
  const s = match("hill", ["pipa", "toffee"], { seed: 9 });
  run(s, 1080);
  const announced = s.m.next.hill;
  assert.deepEqual(sim.view(s).reshuffle, { inTicks: 120, announced: 1 });
  assert.equal(sim.view(s).hill.next, announced);
  run(s, 120);
  assert.equal(s.m.hill, announced);
  assert.equal(s.m.next, null);
});

test("a shove uses the press up; holding does not shove again; the next shove waits 90 ticks", () => {
  const s = match("hill", ["jolter", "toffee"]);
  stand(s, 0, 8000);
  stand(s, 1, 8000 + 900);
  let ev = run(s, 1, [PW, 0]);
  assert.deepEqual(ofType(ev, "shove").map((e) => [e.p, e.hits]), [[0, 1]]);
  assert.deepEqual(ofType(ev, "shoved").map((e) => [e.p, e.dir]), [[1, 1]]);
  assert.equal(ofType(ev, "power").length, 0, "the blink did not fire");
  assert.equal(s.players[1].kvx, 100, "toffee: base 100 at 100 %");
  ev = run(s, 30, [PW, 0]);
  assert.equal(ofType(ev, "shove").length + ofType(ev, "power").length, 0, "held: neither shove nor power");
  run(s, 1, [0, 0]);
  stand(s, 1, 8000 + 900);
  s.players[1].kb = 0;
  // Pressed again within the cooldown: the kit's own power fires instead.
  ev = run(s, 1, [PW, 0]);
  assert.deepEqual(ev.map((e) => e.type), ["power"]);
  run(s, 60, [0, 0]);
  stand(s, 0, 8000);
  stand(s, 1, 8000 + 900);
  ev = run(s, 1, [PW, 0]);
  assert.equal(s.m.sc[0], 89);
  assert.equal(ofType(ev, "shove").length, 1, "90 ticks on, shoving again");
});

test("a shove pushes away from the shover; from its own x, the way the shover faces", () => {
  const table = [
    ["right of it", 900, 1, 1],
    ["left of it", -900, 1, -1],
    ["same x, facing right", 0, 1, 1],
    ["same x, facing left", 0, -1, -1],
  ];
  for (const [name, off, face, dir] of table) {
    const s = match("hill", ["jolter", "toffee"]);
    stand(s, 0, 8000).face = face;
    stand(s, 1, 8000 + off);
    assert.deepEqual(ofType(run(s, 1, [PW, 0]), "shoved").map((e) => [e.p, e.dir]), [[1, dir]], name);
  }
});

test("a stunned or knocked seat's press does not shove", () => {
  for (const [name, set] of [["stunned", { stun: 5 }], ["knocked", { kb: 5, kvx: 0 }]]) {
    const s = match("hill", ["corvan", "toffee"]);
    Object.assign(stand(s, 0, 8000), set);
    stand(s, 1, 8000 + 900);
    const ev = run(s, 1, [PW, 0]);
    assert.equal(ofType(ev, "shove").length + ofType(ev, "shoved").length, 0, name);
  }
});

test("the reshuffle counts down to the next deal, and to nothing after the last", () => {
  const table = [[0, 1200], [1080, 120], [1199, 1], [1200, 1200], [9599, 1], [9600, 0], [10799, 0]];
  const s = match("hill", ["pipa", "toffee"]);
  for (const [tick, inTicks] of table) {
    s.tick = tick;
    assert.equal(sim.view(s).reshuffle.inTicks, inTicks, `tick ${tick}`);
  }
});

test("shoves in the same tick fly both; pushed from both sides only pops up", () => {
  let s = match("hill", ["corvan", "pipa"]);
  stand(s, 0, 8000);
  stand(s, 1, 8000 + 800);
  run(s, 1, [PW, PW]);
  // The knock lands before the players step, so one knock tick is already spent.
  assert.deepEqual(s.players.map((p) => [p.kb, Math.sign(p.kvx)]), [[17, -1], [17, 1]]);
  // Every kit flies about the same: the base is divided by its own shove first.
  assert.equal(s.players[1].kvx, Math.trunc((Math.trunc(10000 / 150) * 150) / 100));
  s = match("hill", ["corvan", "pipa", "toffee"]);
  stand(s, 0, 8000);
  stand(s, 1, 8500);
  stand(s, 2, 9000);
  run(s, 1, [PW, 0, PW]);
  const mid = s.players[1];
  assert.deepEqual([mid.kvx, mid.kb, mid.vy < 0], [0, 17, true]);
});

test("no window is dragged above the top tier", () => {
  const s = match("hill", ["pipa", "toffee"]);
  run(s, 1, [{ b: 0, drag: { w: 2, x: 300, y: 0 } }]);
  assert.equal(s.windows[2].ty, s.m.top);
});

test("equal points share a rank; a shared top has no winner and every top seat wins", () => {
  const s = match("hill", ["pipa", "toffee", "jolter"]);
  s.m.pts = [300, 200, 300];
  s.tick = 10799;
  run(s, 1);
  assert.deepEqual(sim.result(s), { winner: null, ranks: [["p0", "p2"], "p1"], scores: { p0: 300, p1: 200, p2: 300 } });
  assert.deepEqual(s.players.map((p) => p.anim), [11, 12, 11]);
  const t = match("hill", ["pipa", "toffee"]);
  t.m.pts = [5, 9];
  t.tick = 10799;
  run(t, 1);
  assert.deepEqual(sim.result(t).ranks, ["p1", "p0"]);
  assert.equal(sim.result(t).winner, "p1");
});

test("standing on the hill scores a point a tick", () => {
  const s = match("hill", ["pipa", "toffee"], { seed: 3 });
  const h = s.windows[s.m.hill];
  stand(s, 1, h.x + h.w / 2, s.m.hill);
  run(s, 50);
  assert.deepEqual(s.m.pts, [0, 50]);
  assert.deepEqual(sim.view(s).scores, { p0: 0, p1: 50 });
  assert.equal(clone(s).m.pts[1], 50);
});
