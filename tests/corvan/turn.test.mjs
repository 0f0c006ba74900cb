// Corvan's turning, foot pinning and ledge-sit rules as plain functions:
// the turn clips taken from turns.json, a turn that ends exactly on the new
// side whatever the curve's total, the plain re-angle for a curve too short
// to divide by, the head-first re-angle, which feet step when he stops, the
// hips' drop, the two-bone knee and the four-step sit's shift.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  readTurns, planTurn, driveYaw, curveAt, reangleYaw, reangleHead, reangleSteps, stopOrder, stopLine, footOff, footArc,
  neededDrop, dropStep, twoBone, exitShift, sitHold, headFollow, LIFE_YAW, LEAD_T, EASE_T, LIFT, DROP_V, HEAD_MAX,
} from '../../src/3d/hero-corvan/turn-corvan.js';

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;
const ramp = (n, end) => Array.from({ length: n }, (_, i) => (end * i) / (n - 1));
const GOOD = { pos: { clip: 't123_l', curve: ramp(29, 2.0275), fps: 30, ts: 1.15 }, neg: { clip: 't123_r', curve: ramp(29, -2.02891), fps: 30, ts: 1.15 } };
const has = (n) => n === 't123_l' || n === 't123_r';

test('turns.json: an entry is taken with its clip there, a curve ending over 0.5 and ts > 0', () => {
  assert.equal(readTurns(GOOD, has).line, 'turn clips: turn_pos t123_l x1.15, turn_neg t123_r x1.15');
  const bad = [
    ['missing clip', { pos: GOOD.pos, neg: { ...GOOD.neg, clip: 'nope' } }],
    ['curve too short at its end', { pos: GOOD.pos, neg: { ...GOOD.neg, curve: [0, -0.4] } }],
    ['one value', { pos: GOOD.pos, neg: { ...GOOD.neg, curve: [-2] } }],
    ['a value not a number', { pos: GOOD.pos, neg: { ...GOOD.neg, curve: [0, 'x', -2] } }],
    ['ts 0', { pos: GOOD.pos, neg: { ...GOOD.neg, ts: 0 } }],
  ];
  for (const [name, json] of bad) assert.deepEqual(Object.keys(readTurns(json, has).turns), ['pos'], name);
  assert.equal(readTurns(null, has).line, 'turn clips: none, the old turn is used');
  assert.equal(readTurns(GOOD, has, (n) => n === 't123_l').line, 'turn clips: turn_neg t123_r x1.15');
});

const LEN = 29 / 30; // the clip's length in s
test('a reversal drives the yaw by the curve and ends exactly at the life angle on the other side', () => {
  const { turns } = readTurns(GOOD, has);
  for (const [from, f] of [[LIFE_YAW, -1], [-LIFE_YAW, 1]]) {
    const dr = planTurn(from, f, turns, () => LEN);
    assert.equal(dr.kind, 'drive');
    assert.equal(dr.clip, f < 0 ? 'turn_neg' : 'turn_pos');
    assert.equal(driveYaw(dr, 0), from);
    assert.ok(near(driveYaw(dr, dr.end), f * LIFE_YAW, 1e-12), `${driveYaw(dr, dr.end)}`);
    assert.ok(near(driveYaw(dr, dr.end + 1), f * LIFE_YAW, 1e-12));
    const mid = driveYaw(dr, dr.end / 2);
    assert.ok((mid - from) * f > 0 && (f * LIFE_YAW - mid) * f > 0, 'on the way');
  }
  // a curve whose value at the drive's end is near 0 (its last value is fine):
  // no division by it, the plain re-angle instead
  const dip = { ...GOOD, neg: { ...GOOD.neg, curve: [...Array(25).fill(0).map((_, i) => -0.01 * i), -2, -2, -2, -2] } };
  assert.equal(planTurn(LIFE_YAW, -1, readTurns(dip, has).turns, () => LEN).kind, 'plain');
  assert.equal(planTurn(LIFE_YAW, -1, {}, () => LEN).why, 'turn: no turn clip, the old turn is used');
  // a quarter turn or less never takes the clip
  assert.equal(planTurn(0, 1, turns, () => LEN).kind, 'plain');
  assert.ok(near(curveAt([0, 1, 3], 1.5), 2) && curveAt([0, 1, 3], 9) === 3 && curveAt([0, 1, 3], -1) === 0);
});

test('a re-angle: the head leads by 0.12 s, the body eases over 0.45 s; only past 0.05 rad the feet step', () => {
  assert.equal(reangleYaw(0, 0.3, LEAD_T), 0);
  assert.ok(near(reangleHead(0, 0.3, EASE_T / 2), 0.15));
  assert.ok(near(reangleYaw(0, 0.3, LEAD_T + EASE_T / 2), 0.15));
  assert.equal(reangleYaw(0, 0.3, LEAD_T + EASE_T), 0.3);
  assert.deepEqual([reangleSteps(0, 0.04), reangleSteps(0, 0.3)], [false, true]);
  // the head's lead is capped at 1 rad off the body
  let s = { hy: 0, hv: 0 };
  for (let i = 0; i < 30; i++) s = headFollow(s, 3, 0, 1 / 30);
  assert.ok(near(s.hy, HEAD_MAX));
});

test('a walk stop: the foot in the air first, then the farther; a foot 0.5 pt or less off stays', () => {
  const H = 120;
  // 0.3 rad of heading error alone is 3.6 pt off
  assert.ok(near(footOff(0, 0.3, H), 3.6));
  const feet = { L: { up: 0, off: 4 }, R: { up: 5, off: 2 } };
  assert.deepEqual(stopOrder(feet), ['R', 'L']);
  assert.deepEqual(stopOrder({ L: { up: 0, off: 0.4 }, R: { up: 0, off: 3 } }), ['R']);
  assert.deepEqual(stopOrder({ L: { up: 0, off: 0.5 }, R: { up: 0.9, off: 0.2 } }), []);
  assert.equal(stopLine('stop', ['R', 'L'], feet), 'stop: R then L (off L 4.0 R 2.0 pt)');
  // a planted foot lifts before it moves across; one from the air moves across at once
  assert.ok(footArc(0.15, false, 0, 0).across === 0 && footArc(0.15, true, 0, 0).across > 0);
  assert.ok(near(footArc(0.5, false, 0, 0).y, LIFT));
  // starting 4 pt over its goal it lifts only 2 more
  assert.ok(near(footArc(0.5, true, 4, 0).y, 2 + 2));
});

test('the hips drop just enough for the farthest pinned ankle, at most 18 pt/s, never under the hard drop', () => {
  const feet = [{ horiz: 30, hipH: 100 }, { horiz: 10, hipH: 100 }];
  const need = neededDrop(feet, () => 100);
  assert.ok(near(need, 100 - Math.sqrt(100 ** 2 - 30 ** 2)));
  let s = { drop: 0, dv: 0 };
  s = dropStep(s, need, 0, 0.1);
  assert.ok(s.drop <= DROP_V * 0.1 + 1e-9 && s.drop > 0);
  s = dropStep({ drop: 0, dv: 0 }, 0, 3, 0.05);
  assert.equal(s.drop, 3, 'a leg that would overstretch takes the hard drop at once');
  s = dropStep({ drop: 0.0005, dv: 0 }, 0, 0, 1 / 30);
  assert.equal(s.drop, 0);
  // the knee by the law of cosines: legs 50 and 50 reaching 50 make a 60 degree triangle
  const k = twoBone(50, 50, 50);
  assert.ok(near(k.hip, Math.PI / 3) && near(k.knee, Math.PI / 3));
  assert.ok(near(twoBone(50, 50, 200).d, 100 - 1e-6), 'out of reach: clamped');
});

test('the four-step sit: the exit\'s shift at the sit\'s yaw, the hold by the user\'s presence', () => {
  const S = 120 / 1.8;
  const [a, b] = exitShift(0, S);
  assert.ok(near(a, 0.19881 * S) && near(b, -0.1422 * S));
  const [c, d] = exitShift(Math.PI / 2, S);
  assert.ok(near(c, -0.1422 * S) && near(d, -0.19881 * S));
  const mid = () => 0.5;
  const rnd = (lo, hi) => lo + (hi - lo) * mid();
  assert.deepEqual([sitHold(false, false, rnd), sitHold(true, false, rnd), sitHold(false, true, rnd)], [10, 21, Infinity]);
});
