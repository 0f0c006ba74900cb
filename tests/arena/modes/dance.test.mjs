import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, run, ofType, KIT_IDS } from "../helpers.mjs";
import Dance from "../../../src/arena/modes/dance.js";

const dance = (kits = ["pipa", "jolter"], seed = 4) => match("dance", kits, { seed });

// Runs to the tick before beat k's tick + off, then presses `keys` for seat 0 on that tick.
function pressAt(s, k, off, keys) {
  const at = s.m.bt[k] + off;
  run(s, at - 1 - s.tick);
  return run(s, 1, [keys, 0]);
}
const key = (s, k) => Dance.MOVES[s.m.bm[k]];

test("the beat track: the same for every kit, gaps of 15, 30 or 45, the last beat by 3720", () => {
  const tracks = KIT_IDS.map((kit) => dance([kit, "toffee"], 21).m);
  for (const m of tracks) assert.deepEqual([m.bt, m.bm], [tracks[0].bt, tracks[0].bm]);
  const { bt, bm } = tracks[0];
  assert.ok(bt[0] >= 135 && bt[0] <= 165);
  for (let k = 1; k < bt.length; k++) assert.ok(Dance.GAPS.includes(bt[k] - bt[k - 1]));
  assert.ok(bt[bt.length - 1] <= 3720 && bt[bt.length - 1] > 3720 - 45);
  assert.ok(bm.every((v) => v >= 0 && v < 4));
  assert.notDeepEqual(dance(undefined, 22).m.bt, bt);
});

test("a press is judged by its distance from the beat", () => {
  const table = [
    [0, "perfect", 300],
    [-3, "perfect", 300],
    [3, "perfect", 300],
    [4, "good", 100],
    [-7, "good", 100],
    [7, "good", 100],
  ];
  for (const [off, judged, pts] of table) {
    const s = dance();
    const ev = pressAt(s, 1, off, key(s, 1));
    assert.deepEqual(ofType(ev, "beat").filter((e) => e.beat === 1).map((e) => e.judged), [judged], `offset ${off}`);
    assert.equal(s.m.score[0], pts, `offset ${off}`);
  }
});

test("wrong keys, two keys at once and a press with no beat open", () => {
  let s = dance();
  let ev = pressAt(s, 0, 0, Dance.MOVES[(s.m.bm[0] + 1) % 4]);
  assert.deepEqual(ofType(ev, "beat").map((e) => e.judged), ["miss"]);
  s = dance();
  ev = pressAt(s, 0, 0, 1 | 2);
  assert.deepEqual(ofType(ev, "beat").map((e) => e.judged), ["miss"]);
  // Eight ticks before beat 0 no beat is open: the combo breaks, nothing is judged.
  s = dance();
  s.m.combo[0] = 5;
  ev = pressAt(s, 0, -8, key(s, 0));
  assert.deepEqual([ofType(ev, "beat").length, s.m.combo[0], s.m.nx[0]], [0, 0, 0]);
});

test("an unpressed beat is a miss on the 8th tick after it and breaks the combo", () => {
  const s = dance();
  s.m.combo[1] = 7;
  run(s, s.m.bt[0] + 7);
  assert.equal(s.m.j[1][0], 0);
  const ev = run(s, 1);
  assert.deepEqual(ofType(ev, "beat").map((e) => [e.p, e.beat, e.judged]), [[0, 0, "miss"], [1, 0, "miss"]]);
  assert.deepEqual([s.m.combo[1], s.m.miss[1]], [0, 1]);
});

test("the combo pays up to four times", () => {
  const table = [[0, 300], [9, 570], [29, 1170], [30, 1200], [45, 1200]];
  for (const [combo, pts] of table) {
    const s = dance();
    s.m.combo[0] = combo;
    pressAt(s, 0, 0, key(s, 0));
    assert.equal(s.m.score[0], pts, `combo ${combo}`);
    assert.equal(s.m.combo[0], combo + 1);
  }
});

test("a hit dances for 20 ticks with the beat's move", () => {
  const s = dance();
  pressAt(s, 0, 0, key(s, 0));
  const p = s.players[0];
  assert.deepEqual([p.anim, p.animT], [13 + s.m.bm[0], 0]);
  run(s, 5);
  assert.deepEqual([p.anim, p.animT], [13 + s.m.bm[0], 5]);
  assert.equal(sim.view(s).players[0].anim, "dance" + (1 + s.m.bm[0]));
});

test("ties go to more perfects, then the better best combo, then a draw", () => {
  const table = [
    [{ score: [500, 400] }, "p0", ["p0", "p1"]],
    [{ score: [500, 500], perfect: [1, 3] }, "p1", ["p1", "p0"]],
    [{ score: [500, 500], perfect: [2, 2], best: [4, 2] }, "p0", ["p0", "p1"]],
    [{ score: [500, 500], perfect: [2, 2], best: [3, 3] }, null, [["p0", "p1"]]],
  ];
  for (const [set, winner, ranks] of table) {
    const s = dance();
    run(s, 3779);
    // Every beat is judged by now; only the totals decide.
    Object.assign(s.m, { score: [0, 0], perfect: [0, 0], best: [0, 0] }, set);
    run(s, 1);
    const r = sim.result(s);
    assert.equal(r.winner, winner, JSON.stringify(set));
    assert.deepEqual(r.ranks, ranks, JSON.stringify(set));
    assert.deepEqual(sim.view(s).scores, { p0: s.m.score[0], p1: s.m.score[1] });
  }
});

test("nobody moves and every drag is refused", () => {
  const s = dance(["pipa", "toffee"]);
  const at = s.players.map((p) => [p.x, p.y]);
  const ev = run(s, 200, [{ b: 31, drag: { w: 2, x: 100, y: 300 } }, 6]);
  assert.deepEqual(s.players.map((p) => [p.x, p.y]), at);
  assert.deepEqual([...new Set(ofType(ev, "dragRefused").map((e) => e.why))], ["mode"]);
  assert.equal(ofType(ev, "jump").length + ofType(ev, "power").length, 0);
});

test("the view lists the beats from 30 ticks back to 240 ahead", () => {
  const s = dance();
  run(s, 600);
  const v = sim.view(s);
  const want = s.m.bt.filter((t) => t + 7 >= 570 && t <= 840);
  assert.deepEqual(v.beats.map((b) => b.t), want);
  assert.deepEqual(Object.keys(v.beats[0].judged), ["p0", "p1"]);
  assert.deepEqual(v.window, { perfect: 3, good: 7 });
  assert.deepEqual(Object.keys(v.dance.p0), ["score", "combo", "best", "perfect", "good", "miss"]);
});
