import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run, ofType } from "../helpers.mjs";
import Relay from "../../../src/arena/modes/relay.js";
import { clone, rngInt, seedRng } from "../../../src/arena/sim/world.js";

const KITS4 = ["pipa", "toffee", "jolter", "corvan"];
const relay = (o = {}) => match("relay", KITS4, { teams: [0, 1, 1, 0], ...o });

test("a line-up that is not two teams of two is refused", () => {
  const text = { message: "createMatch: relay takes two teams of two (team 0 and team 1)" };
  for (const teams of [[0, 0, 0, 1], [0, 1, 2, 1], [1, 1, 1, 1]]) {
    assert.throws(() => relay({ teams }), text, teams.join());
  }
});

test("a round starts with the holding team's centre player carrying", () => {
  const s = relay({ seed: 12 });
  assert.equal(s.m.hold, rngInt({ rng: seedRng(12) }, 2));
  assert.deepEqual(s.m.teams, [[0, 3], [1, 2]]);
  const carrier = s.m.teams[s.m.hold][1];
  assert.equal(s.m.c, carrier);
  assert.deepEqual(s.events.map((e) => [e.type, e.p, e.team]), [["start", carrier, s.m.hold]]);
  assert.deepEqual(s.players.map((p) => [p.carry, p.heavy]), s.players.map((_, i) => (i === carrier ? [54, 0] : [0, 54])));
  // team 0 wide 320 px, centre 960; team 1 wide 1280, centre 640
  assert.deepEqual(s.players.map((p) => [p.x / 16, p.face]), [[320, 1], [1280, -1], [640, 1], [960, -1]]);
});

test("a tag takes the feather, knocks the old carrier, stuns its team and shields the new one", () => {
  const s = relay({ seed: 2 });
  const old = s.m.c;
  const C = s.players[old];
  const rival = s.m.teams[C.team ^ 1][0];
  stand(s, old, 12000);
  stand(s, rival, 12300);
  const ev = run(s, 1);
  assert.deepEqual(ev.filter((e) => e.type !== "land").map((e) => [e.type, e.p]), [["tag", rival], ["shoved", old]]);
  assert.equal(s.m.c, rival);
  assert.equal(s.m.imm, 90);
  assert.deepEqual([C.kvx, C.vy, C.kb], [-100, -160, 18]);
  for (const seat of s.m.teams[C.team]) assert.equal(s.players[seat].stun, 90);
  // Standing in reach again at once does not tag back until the shield is gone.
  const mate = s.m.teams[C.team][0];
  assert.notEqual(mate, old);
  const tagger = s.players[rival];
  stand(s, mate, tagger.x + 100);
  // The tagged team presses left the whole time; only its stun keeps it still.
  const keys = s.players.map((p) => (p.team === C.team ? 1 : 0));
  const shielded = run(s, 89, keys);
  assert.equal(ofType(shielded, "tag").length, 0);
  assert.equal(s.players[mate].x, tagger.x + 100, "a stunned player does not move");
  stand(s, mate, s.players[rival].x + 100);
  assert.equal(ofType(run(s, 1), "tag").length, 1);
});

test("the old carrier is knocked away from its tagger; from the same x, against the tagger's facing", () => {
  const table = [
    ["tagger to its right", 300, 1, -1],
    ["tagger to its left", -300, 1, 1],
    ["same x, tagger facing right", 0, 1, -1],
    ["same x, tagger facing left", 0, -1, 1],
  ];
  for (const [name, off, face, dir] of table) {
    const s = relay({ seed: 2 });
    const old = s.m.c;
    const rival = s.m.teams[s.players[old].team ^ 1][0];
    stand(s, old, 12000);
    stand(s, rival, 12000 + off).face = face;
    assert.deepEqual(ofType(run(s, 1), "shoved").map((e) => [e.p, e.dir]), [[old, dir]], name);
  }
});

test("a new round puts every window home and ends a drag still under way", () => {
  const s = relay({ seed: 3 });
  const home = s.windows.map((w) => [w.x, w.y]);
  run(s, 2698);
  run(s, 1, [{ b: 0, drag: { w: 4, x: 1400, y: 562 } }]);
  run(s, 90);
  assert.equal(s.windows[4].dragBy, 0, "still moving in the pause");
  run(s, 1);
  assert.equal(s.m.r, 2);
  assert.deepEqual(s.windows.map((w) => [w.x, w.y]), home);
  assert.deepEqual(s.windows.map((w) => [w.dragBy, w.tx, w.ty]), s.windows.map(() => [-1, 0, 0]));
});

test("two rivals equally near: the state's random numbers pick, the same for the same seed", () => {
  const picks = new Set();
  for (let seed = 1; seed <= 12; seed++) {
    const s = relay({ seed });
    const C = s.players[s.m.c];
    const [r0, r1] = s.m.teams[C.team ^ 1];
    stand(s, s.m.c, 12000);
    stand(s, r0, 12000 - 200);
    stand(s, r1, 12000 + 200);
    const want = [r0, r1][rngInt(clone(s), 2)];
    run(s, 1);
    assert.equal(s.m.c, want, `seed ${seed}`);
    picks.add(want === r0 ? 0 : 1);
  }
  assert.equal(picks.size, 2, "both can be picked");
});

test("the carrier's team scores each tick; ends switch for rounds 3 and 4; equal points draw", () => {
  const s = relay({ seed: 7 });
  const hold = s.m.hold;
  run(s, 2700 + 90);
  assert.deepEqual(s.m.log, [hold === 0 ? [2700, 0] : [0, 2700]]);
  assert.equal(s.m.hold, hold ^ 1);
  run(s, 2700 + 90);
  assert.deepEqual(s.m.log[1], [2700, 2700]);
  assert.deepEqual(s.players.map((p) => p.x / 16), [1280, 320, 960, 640], "round 3 from the other ends");
  run(s, 2 * 2700 + 90);
  const r = sim.result(s);
  assert.deepEqual(r, {
    winner: null,
    ranks: [["p0", "p1", "p2", "p3"]],
    scores: { p0: 5400, p1: 5400, p2: 5400, p3: 5400 },
    rounds: s.m.log,
  });
  assert.equal(s.tick, Relay.MODE.timeCapTicks);
  assert.deepEqual(s.players.map((p) => p.anim), [11, 11, 11, 11]);
});

test("more points win for the team; the view names the carrier and the team scores", () => {
  const s = relay({ seed: 7 });
  s.m.r = 4;
  s.m.rt = 2690;
  s.m.pts = [100, 40];
  const v = sim.view(s);
  assert.equal(v.feather.carrier, "p" + s.m.c);
  assert.equal(v.feather.y, (s.players[s.m.c].y - 1120 - 192) / 16);
  assert.deepEqual(v.teamScores, { 0: 100, 1: 40 });
  assert.equal(v.timeLeftTicks, 10);
  run(s, 10);
  const r = sim.result(s);
  // Ten more ticks for whichever team carries cannot close a gap of 60.
  assert.equal(r.winner, 0);
  assert.deepEqual(r.ranks, [["p0", "p3"], ["p1", "p2"]]);
  assert.deepEqual(s.players.map((p) => p.anim), [11, 12, 12, 11]);
  assert.equal(sim.view(s).feather.carrier, null);
});
