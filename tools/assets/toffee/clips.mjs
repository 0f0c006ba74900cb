// Toffee's clips, as functions of time on her skeleton. Movers are in place: planted paws
// slide back at the ground speed the page's table gives; everything else keeps its paws.
import { keys, mixPose, addPose, smooth, clamp } from '../lib/rig.mjs';
import { gait4, paws, pawAt, PAWS } from '../lib/quadruped.mjs';
import { P, SPEED } from './body.mjs';

const S = P.S;
const sin = Math.sin, cos = Math.cos, PI = Math.PI;
const R = P.root;

// ---- poses ------------------------------------------------------------------
// o: {drop, dz (design units), pitch, roll, b, paws: {paw: [dx, dy, dz, pitch]} (design units)}
function pose(o = {}) {
  const off = {};
  for (const p of PAWS) { const v = (o.paws && o.paws[p]) || [0, 0, 0, 0]; off[p] = [v[0] * S, v[1] * S, v[2] * S, v[3] || 0]; }
  const out = { root: [R[0] + (o.dx || 0) * S, R[1] - (o.drop || 0) * S, R[2] + (o.dz || 0) * S], rr: [o.pitch || 0, o.yaw || 0, o.roll || 0], b: { ...(o.b || {}) }, ik: { leg: paws(P, off) } };
  if (o.free) for (const p of o.free) out.ik.leg[p] = { ...out.ik.leg[p], w: 0 };
  if (o.noIk) delete out.ik;
  return out;
}
const tailRest = { tail_01: [6, 0, 0], tail_02: [8, 0, 0], tail_03: [10, 0, 0], tail_04: [10, 0, 0], tail_05: [12, 0, 0] };
const tailDown = { tail_01: [-28, 0, 0], tail_02: [-20, 0, 0], tail_03: [-10, 0, 0], tail_04: [4, 0, 0], tail_05: [10, 0, 0] };
const tailFloor = (side = 1) => ({ tail_01: [-45, side * 25, 0], tail_02: [-20, side * 30, 0], tail_03: [0, side * 30, 0], tail_04: [0, side * 25, 0], tail_05: [0, side * 20, 0] });
const B = (...parts) => Object.assign({}, ...parts);

const I0 = pose({ b: B(tailRest, { neck: [-6, 0, 0], head: [6, 0, 0] }) });
export const idlePose = I0;

const SIT = pose({ drop: 0.215, dz: 0.07, pitch: -38, b: B(tailFloor(1), { spine_04: [6, 0, 0], neck: [18, 0, 0], head: [16, 0, 0] }), paws: { fL: [0, 0, -0.03], fR: [0, 0, -0.03], bL: [0.01, 0, 0.24, -42], bR: [0.01, 0, 0.24, -42] } });
const CROUCH = pose({ drop: 0.1, dz: 0.0, pitch: 3, b: B(tailDown, { spine_04: [-4, 0, 0], neck: [-22, 0, 0], head: [20, 0, 0], 'ear_1.L': [-10, 0, 8], 'ear_1.R': [-10, 0, -8] }), paws: { fL: [0, 0, -0.01, 0], fR: [0, 0, -0.01, 0], bL: [0.005, 0, 0.05, -10], bR: [0.005, 0, 0.05, -10] } });
const TUCK = pose({ drop: 0.165, dz: 0.02, pitch: 0, b: B(tailDown, { neck: [-10, 0, 0], head: [10, 0, 0], 'ear_1.L': [-15, 0, 12], 'ear_1.R': [-15, 0, -12] }), paws: { fL: [0, 0, -0.03, -20], fR: [0, 0, -0.03, -20], bL: [0.02, 0, 0.1, -30], bR: [0.02, 0, 0.1, -30] } });
const BELLY = pose({ drop: 0.245, dz: 0.01, pitch: 0, b: B(tailFloor(-1), { spine_04: [-4, 0, 0], neck: [-20, 0, 0], head: [14, 0, 0] }), paws: { fL: [-0.005, 0, 0.08, -60], fR: [-0.005, 0, 0.08, -60], bL: [0.05, 0, 0.16, -50], bR: [0.05, 0, 0.16, -50] } });
const SIDE = (() => {
  // Rolled onto her right side: a bend toward her belly now lies along the floor.
  const p = pose({ noIk: true, drop: 0.262, dz: 0.0, roll: 84, b: {
    tail_01: [-30, 0, 0], tail_02: [-22, 0, 0], tail_03: [-18, 0, 0], tail_04: [-14, 0, 0], tail_05: [-10, 0, 0],
    neck: [-10, 0, -40], head: [8, 0, -30],
    'hip_f.L': [-22, 0, 6], 'leg_f.L': [25, 0, 0], 'hip_f.R': [-30, 0, -4], 'leg_f.R': [30, 0, 0],
    'hip_b.L': [22, 0, 6], 'leg_b.L': [-25, 0, 0], 'hip_b.R': [12, 0, -4], 'leg_b.R': [-20, 0, 0],
  } });
  return p;
})();

const withB = (p, b) => addPose(p, { b });
const lift = (p, dy) => { const o = addPose(p, { root: [0, dy * S, 0] }); return o; };
const once = (name, dur, list) => ({ name, dur, loop: false, fn: keys(list) });
const loop = (name, dur, base, delta) => ({ name, dur, loop: true, fn: (t) => addPose(base, delta((2 * PI * t) / dur, t)) });
const breathe = (w, a = 1) => ({ b: { spine_02: [a * sin(w), 0, 0], spine_04: [-a * 0.6 * sin(w), 0, 0], neck: [a * 0.5 * sin(w), 0, 0] } });
const tailSway = (w, a = 10, k = 1) => Object.fromEntries([1, 2, 3, 4, 5].map((i) => [`tail_0${i}`, [a * 0.2 * sin(w * k - i * 0.6), a * sin(w * k - i * 0.5), 0]]));
const look = (yaw, pitch = 0, roll = 0) => ({ neck: [pitch * 0.4, yaw * 0.45, roll * 0.3], head: [pitch * 0.6, yaw * 0.55, roll * 0.7] });
const ears = (x, z = 0) => ({ 'ear_1.L': [x, 0, z], 'ear_1.R': [x, 0, -z] });
const addB = (p, ...bs) => bs.reduce((acc, b) => addPose(acc, { b }), p);

// ---- movers -----------------------------------------------------------------
const WALK = { fL: 0.25, fR: 0.75, bL: 0.0, bR: 0.5 };
function walk(name, turn = 0) {
  const period = 0.78;
  const g = gait4(P, I0, { period, speed: SPEED[name], duty: 0.62, lift: 0.045 * S, phase: WALK, bounce: 0.004 * S, sway: 3, tail: 6, headBob: 2, zc: { fL: -0.01 * S, fR: -0.01 * S } });
  return { name, dur: period, loop: true, fn: (t) => (turn ? addPose(g(t), { b: { spine_01: [0, -turn * 3, 0], spine_02: [0, turn * 4, 0], spine_03: [0, turn * 5, 0], spine_04: [0, turn * 6, 0], neck: [0, turn * 12, 0], head: [0, turn * 14, turn * 4] } }) : g(t)) };
}
function trot() {
  const period = 0.42;
  return { name: 'Trot_F_IP', dur: period, loop: true, fn: gait4(P, withB(I0, { neck: [4, 0, 0] }), { period, speed: SPEED.Trot_F_IP, duty: 0.44, lift: 0.06 * S, phase: { fL: 0, bR: 0.02, fR: 0.5, bL: 0.52 }, drop: 0.012 * S, bounce: 0.008 * S, tail: 5, headBob: 2 }) };
}
function run() {
  const period = 0.34;
  return { name: 'Run_F_IP', dur: period, loop: true, fn: gait4(P, withB(pose({ drop: 0.03, b: B(tailDown, { neck: [10, 0, 0], head: [-6, 0, 0] }) }), ears(-20, 6)), { period, speed: SPEED.Run_F_IP, duty: 0.3, lift: 0.075 * S, phase: { bL: 0, bR: 0.07, fL: 0.48, fR: 0.56 }, flex: 9, flexPhase: -0.8, rock: 5, bounce: 0.012 * S, tail: 4, curl: 70, curlB: 40 }) };
}
function stalk() {
  const period = 1.208;
  return { name: 'Crouch_F_IP', dur: period, loop: true, fn: gait4(P, CROUCH, { period, speed: SPEED.Crouch_F_IP, duty: 0.66, lift: 0.032 * S, phase: WALK, bounce: 0.002 * S, sway: 2, tail: 3, zc: { bL: 0.05 * S, bR: 0.05 * S, fL: -0.01 * S, fR: -0.01 * S } }) };
}

// ---- rests and moves ----------------------------------------------------------
function idles() {
  const c = [];
  c.push(loop('Idle_1', 3.2, I0, (w) => addPose(breathe(2 * w), { b: B(tailSway(w, 7), ears(3 * Math.max(0, sin(w * 3)) ** 8)) })));
  const L = (name, dur, list) => c.push(once(name, dur, list.map(([t, b]) => [t, addB(I0, b)])));
  L('Idle_2', 3.2, [[0, {}], [0.6, look(30, -25)], [1.5, look(34, -28)], [2.1, look(-20, -15)], [2.7, look(-22, -12)], [3.2, {}]]);
  L('Idle_3', 2.4, [[0, {}], [0.45, B(look(38, 4), ears(8))], [1.0, B(look(42, 6), ears(8))], [1.5, B(look(-26, 0), tailSway(1.2, 14))], [1.95, look(-28, 0)], [2.4, {}]]);
  L('Idle_4', 3.0, [[0, {}], [0.4, B(ears(-18, 10), look(10, 0, 8))], [0.8, ears(6)], [1.2, B(ears(-14, 12), look(-8, 4, -6))], [1.8, look(0, 6)], [2.4, tailSway(2, 16)], [3.0, {}]]);
  c.push(once('Idle_5', 3.0, [[0, I0], [0.5, pose({ pitch: 6, drop: 0.02, b: B(tailRest, { neck: [-10, 0, 0] }), paws: { fL: [0, 0.03, 0.05, 40], fR: [0, 0, 0.0] } })], [0.9, pose({ pitch: 14, drop: 0.05, dz: -0.02, b: B(tailRest, { spine_03: [8, 0, 0], neck: [-20, 0, 0], head: [-6, 0, 0] }), paws: { fL: [0, 0, 0.09], fR: [0, 0, 0.0] } })], [1.3, pose({ pitch: 14, drop: 0.05, dz: -0.02, b: B(tailRest, { spine_03: [8, 0, 0], neck: [-20, 0, 0] }), paws: { fL: [0, 0, 0.09], fR: [0, 0.03, 0.05, 40] } })], [1.7, pose({ pitch: 18, drop: 0.07, dz: -0.03, b: B(tailRest, { spine_03: [10, 0, 0], spine_02: [6, 0, 0], neck: [-24, 0, 0], head: [-8, 0, 0] }), paws: { fL: [0, 0, 0.09], fR: [0, 0, 0.09] } })], [2.2, pose({ pitch: 8, drop: 0.03, b: tailRest, paws: { fL: [0, 0.03, 0.05, 40], fR: [0, 0, 0.09] } })], [2.6, pose({ b: tailRest, paws: { fR: [0, 0.03, 0.04, 40] } })], [3.0, I0]]));
  L('Idle_6', 2.6, [[0, {}], [0.5, { neck: [40, 0, 0], head: [20, 8, 0] }], [0.9, { neck: [44, 0, 0], head: [24, -6, 0] }], [1.3, { neck: [42, 0, 0], head: [22, 10, 0] }], [1.9, look(0, -4)], [2.6, {}]]);
  L('Idle_7', 3.0, [[0, {}], [0.5, B(tailSway(1, 25), look(-10, -10))], [1.0, B(tailSway(2.5, 25), { neck: [-16, 0, 0], head: [-30, 0, 0] }, ears(-20, 10))], [1.6, B({ neck: [-16, 0, 0], head: [-34, 0, 0] }, ears(-22, 12))], [2.2, B(tailSway(4, 20), look(6, 0))], [3.0, {}]]);
  // grooming: the left front paw comes up to the mouth
  const pawUp = (k) => pose({ drop: 0.02, pitch: -6, b: B(tailRest, { neck: [30, -10, 0], head: [26, -18, -10] }), paws: { fL: [0.0, 0.13 + k * 0.02, 0.07, -80] } });
  c.push(once('Lick', 3.0, [[0, I0], [0.5, pawUp(0)], [0.8, withB(pawUp(1), { head: [8, 0, 0] })], [1.1, pawUp(0)], [1.4, withB(pawUp(1), { head: [8, 0, 0] })], [1.7, pawUp(0)], [2.0, withB(pawUp(1), { head: [8, 0, 0] })], [2.5, pose({ b: tailRest, paws: { fL: [0, 0.02, 0.02, 30] } })], [3.0, I0]]));
  // a scratch behind the ear with a hind paw, half sat down
  const scr = (k) => pose({ drop: 0.2, dz: 0.06, pitch: -34, b: B(tailFloor(1), { neck: [34, 10, 30], head: [22, 30, 36] }), paws: { fL: [0, 0, -0.05], fR: [0, 0, -0.05], bL: [0.03, 0.27 + k * 0.03, 0.29 - k * 0.02, -70], bR: [0.01, 0, 0.22, -40] } });
  const scratch = [[0, I0], [0.55, scr(0)]];
  for (let i = 0; i < 8; i++) scratch.push([0.7 + i * 0.2, scr(i % 2)]);
  scratch.push([2.5, scr(0)], [3.2, I0]);
  c.push(once('Scratching', 3.2, scratch));
  // claws on the floor: front paws reach and rake back in turn
  const rake = (l, r) => pose({ drop: 0.04, dz: -0.03, pitch: 6, b: B(tailRest, { neck: [-4, 0, 0] }), paws: { fL: [0, l[0], l[1], l[2]], fR: [0, r[0], r[1], r[2]], bL: [0, 0, -0.02], bR: [0, 0, -0.02] } });
  const hz = [[0, I0], [0.4, rake([0, 0.1, 0], [0, 0.06, 0])]];
  for (let i = 0; i < 5; i++) {
    const t = 0.4 + i * 0.45;
    hz.push([t + 0.15, i % 2 ? rake([0.03, 0.12, 40], [0, -0.02, 0]) : rake([0, -0.02, 0], [0.03, 0.12, 40])]);
    hz.push([t + 0.45, i % 2 ? rake([0, 0.12, 0], [0, 0.02, 0]) : rake([0, 0.02, 0], [0, 0.12, 0])]);
  }
  hz.push([3.3, I0]);
  c.push(once('SharpenClaws_Horiz', 3.3, hz));
  c.push(sharpenVert());
  return c;
}

// Rearing against an upright plane ahead, front paws high on it; the clawing stretch
// from 0.8 s runs to the end and its end pose is its start pose, so it can wrap.
export const VERT = { rear: 0.8, brace: 1.2, dur: 4.0, plane: 0.205 };
function sharpenVert() {
  const rear = (l, r) => {
    const p = pose({ drop: -0.02, pitch: -62, b: B(tailFloor(1), { spine_04: [-6, 0, 0], neck: [48, 0, 0], head: [18, 0, 0] }), paws: { bL: [0, 0, 0.02], bR: [0, 0, 0.02] } });
    const front = (paw, h) => { const c = P.claw[paw]; return { at: [c[0], (0.6 + h) * S, VERT.plane * S], toe: true, pitch: -115, pole: [0, -1, -0.4] }; };
    p.ik.leg.fL = front('fL', l); p.ik.leg.fR = front('fR', r);
    return p;
  };
  const list = [[0, I0], [0.45, pose({ drop: 0.05, pitch: -20, b: tailRest, paws: { fL: [0, 0.12, 0.02, -60], fR: [0, 0.1, 0.0, -60] } })], [VERT.rear, rear(0, 0)]];
  const strokes = 4, span = (VERT.dur - VERT.rear) / strokes;
  for (let i = 0; i < strokes; i++) {
    const t = VERT.rear + i * span;
    list.push([t + span * 0.3, rear(-0.07, 0.01)], [t + span * 0.55, rear(-0.06, -0.06)], [t + span * 0.8, rear(0.01, -0.07)], [t + span, rear(0, 0)]);
  }
  return once('SharpenClaws_Vert', VERT.dur, list);
}

function rests() {
  const c = [];
  c.push(once('Sit_start', 1.0, [[0, I0], [0.45, pose({ drop: 0.1, dz: 0.03, pitch: -18, b: B(tailRest, { neck: [8, 0, 0] }), paws: { bL: [0.005, 0, 0.12, -20], bR: [0.005, 0, 0.12, -20] } })], [1.0, SIT]]));
  c.push(loop('Sit_loop_1', 4.0, SIT, (w) => addPose(breathe(w), { b: B(Object.fromEntries([3, 4, 5].map((i) => [`tail_0${i}`, [0, 6 * sin(w - i * 0.6), 0]])), ears(4 * Math.max(0, sin(w * 2)) ** 10)) })));
  c.push(once('Sit_loop_2', 3.0, [[0, SIT], [0.6, addB(SIT, look(35, -10))], [1.4, addB(SIT, look(38, -14), ears(8))], [2.1, addB(SIT, look(-25, -6))], [3.0, SIT]]));
  c.push(once('Sit_loop_3', 3.0, [[0, SIT], [0.5, addB(SIT, look(12, -4, 22), ears(-8, 8))], [1.2, addB(SIT, look(-12, -4, -22), ears(6))], [1.9, addB(SIT, look(8, 4, 16))], [2.5, addB(SIT, { tail_04: [0, 25, 0], tail_05: [0, 35, 0] })], [3.0, SIT]]));
  c.push(once('Sit_end', 0.9, [[0, SIT], [0.45, pose({ drop: 0.1, dz: 0.03, pitch: -16, b: tailRest, paws: { bL: [0.005, 0, 0.12, -20], bR: [0.005, 0, 0.12, -20] } })], [0.9, I0]]));
  c.push(once('Lie_side_start', 1.8, [[0, I0], [0.6, CROUCH], [1.1, TUCK], [1.8, SIDE]]));
  c.push(loop('Lie_side_loop_1', 4.0, SIDE, (w) => addPose(breathe(w, 1.5), { b: { tail_04: [0, 0, 8 * sin(w)], tail_05: [0, 0, 12 * sin(w - 0.6)] } })));
  const SIDE_DOWN = addB(SIDE, { neck: [10, 0, -10], head: [20, 0, -20], ...ears(-10, 10) });
  c.push(loop('Lie_side_loop_2', 4.0, SIDE_DOWN, (w) => breathe(w, 1.5)));
  c.push(once('Lie_side_end', 1.4, [[0, SIDE], [0.6, TUCK], [1.0, CROUCH], [1.4, I0]]));
  c.push(once('Trans_Sit_LieSide', 1.4, [[0, SIT], [0.6, TUCK], [1.4, SIDE]]));
  c.push(once('Trans_LieSide_Sit', 1.3, [[0, SIDE], [0.6, TUCK], [1.3, SIT]]));
  c.push(once('Trans_Sit_LieBelly', 1.2, [[0, SIT], [0.55, pose({ drop: 0.2, dz: 0.04, pitch: -14, b: B(tailFloor(-1), { neck: [4, 0, 0] }), paws: { fL: [0, 0.03, 0.05, -30], fR: [0, 0, 0.0], bL: [0.03, 0, 0.2, -45], bR: [0.03, 0, 0.2, -45] } })], [1.2, BELLY]]));
  c.push(once('Trans_LieBelly_Sit', 1.0, [[0, BELLY], [0.5, pose({ drop: 0.2, dz: 0.04, pitch: -14, b: B(tailFloor(1), { neck: [4, 0, 0] }), paws: { fL: [0, 0.03, 0.05, -30], fR: [0, 0, 0.02], bL: [0.03, 0, 0.2, -45], bR: [0.03, 0, 0.2, -45] } })], [1.0, SIT]]));
  c.push(loop('Lie_belly_loop_1', 4.0, BELLY, (w) => addPose(breathe(w), { b: B(look(10 * sin(w), 0), { tail_04: [0, 6 * sin(w), 0], tail_05: [0, 10 * sin(w - 0.6), 0] }) })));
  c.push(loop('Lie_belly_sleep', 4.0, addB(BELLY, { neck: [30, 0, 0], head: [26, 0, 0] }, ears(-12, 14)), (w) => breathe(w, 1.2)));
  c.push(once('CrouchIdle_start', 0.5, [[0, I0], [0.5, CROUCH]]));
  c.push(loop('CrouchIdle_loop_1', 1.6, TUCK, (w) => breathe(2 * w, 0.8)));
  // the bottom wiggle before a pounce
  const WIG = addPose(CROUCH, { root: [0, 0.012 * S, 0], rr: [4, 0, 0] });
  c.push(loop('CrouchIdle_loop_2', 1.2, WIG, (w) => ({ root: [0.012 * S * sin(3 * w), 0.004 * S * sin(6 * w), 0], b: { spine_01: [0, -4 * sin(3 * w), 0], tail_03: [0, 10 * sin(3 * w), 0], tail_04: [0, 16 * sin(3 * w - 1), 0], tail_05: [0, 20 * sin(3 * w - 2), 0] } })));
  c.push(once('CrouchIdle_end', 0.5, [[0, CROUCH], [0.5, I0]]));
  return c;
}

export const LUNGE = 0.55; // of her height: the room a crouch strike carries her
function strikes() {
  const c = [];
  const L = LUNGE * 100 / (100 / 0.554) / S; // design units
  const push = (k, front, hy = 0) => pose({ drop: 0.06 - k * 0.02, pitch: -10 * k, b: B(tailDown, { neck: [-18, 0, 0], head: [10, 0, 0] }, ears(-14, 6)),
    paws: { fL: front, fR: front, bL: [0.005, hy, 0.05 - L * k, -10 + 30 * k], bR: [0.005, hy, 0.05 - L * k, -10 + 30 * k] } });
  const up = [0, 0.14, 0.1, -60];
  c.push(once('Attack_Crouch_IP', 1.1, [[0, CROUCH], [0.18, addPose(CROUCH, { root: [0, 0.01 * S, 0] })], [0.3, push(0.15, [0, 0.05, 0.03, -40])], [0.5, push(1, up)], [0.62, push(1, [0, 0.02, 0.02, 20])], [0.68, push(1, [0, 0, 0, 0])], [0.76, push(1, [0, 0, 0, 0], 0.06)], [0.86, pose({ drop: 0.09, b: B(tailDown, { neck: [-10, 0, 0], head: [18, 0, 0] }), paws: { fL: [0, 0, -0.01], fR: [0, 0, -0.01], bL: [0.005, 0.05, -0.1, 30], bR: [0.005, 0.03, -0.05, 30] } })], [1.1, CROUCH]]));
  const swat = (paw, y, z, p, b = {}) => pose({ drop: 0.02, pitch: -4, b: B(tailRest, { neck: [-6, 0, 0] }, ears(-16, 8), b), paws: { [paw]: [0, y, z, p] } });
  c.push(once('Attack_F', 0.9, [[0, I0], [0.2, swat('fR', 0.16, 0.02, -60)], [0.34, swat('fR', 0.08, 0.16, -20)], [0.44, swat('fR', 0.02, 0.1, 30)], [0.6, swat('fR', 0.1, 0.04, -40)], [0.9, I0]]));
  c.push(once('Attack_down', 0.9, [[0, I0], [0.22, swat('fL', 0.14, 0.06, -50, { neck: [20, 0, 0] })], [0.36, swat('fL', 0.0, 0.08, 20, { neck: [24, 0, 0] })], [0.5, swat('fL', 0.0, 0.08, 0, { neck: [24, 0, 0] })], [0.7, swat('fL', 0.06, 0.04, -20)], [0.9, I0]]));
  c.push(once('Hit_F', 0.6, [[0, I0], [0.12, pose({ drop: 0.04, dz: -0.02, pitch: -8, b: B(tailDown, { neck: [-24, 0, 0], head: [-10, 0, 0] }, ears(-30, 16)) })], [0.6, I0]]));
  return c;
}

function care() {
  const c = [];
  const rub = (w, base) => ({ b: { neck: [-6 + 6 * sin(w), 12 * sin(w), 8 * sin(w)], head: [-8 + 4 * sin(w), 10 * sin(w), 16 * sin(w)], ...ears(-6 * (0.5 + 0.5 * sin(w))), tail_04: [10 * sin(w), 0, 0], tail_05: [14 * sin(w - 0.5), 0, 0] }, root: base === 'lie' ? [0, 0, 0] : [0, 0.004 * S * sin(w), 0] });
  c.push(loop('Caress_idle', 2.4, addPose(I0, { b: { tail_01: [20, 0, 0], tail_02: [18, 0, 0] } }), (w) => rub(w)));
  c.push(loop('Caress_sit', 2.4, SIT, (w) => rub(w)));
  c.push(loop('Caress_lie', 2.4, SIDE, (w) => rub(w, 'lie')));
  // meals: the bowl's centre stands about a head and a half ahead of her front paws, so she
  // leans her body over her front paws, lowers her shoulders and reaches her neck out and
  // down; her hind paws step up after her, one then the other, so her hind legs stay under
  // her. The page lifts the neck over a tall rim by up to 0.6 rad (the head back down by
  // half of it): with that lift her chin is at the food in the bowl's middle.
  const HIND = 0.08;
  const eat = (hL, hR) => pose({ drop: 0.02, dz: 0.14, pitch: 12, b: B(tailRest, { spine_04: [20, 0, 0], neck: [50, 0, 0], head: [0, 0, 0] }, ears(4)),
    paws: { fL: [0.01, 0, -0.01], fR: [0.01, 0, -0.01], bL: hL, bR: hR } });
  const down = eat([0, 0, HIND], [0, 0, HIND]);
  // part way down (k of the lean) with the hind paws where a step puts them
  const lean = (k, hL, hR) => { const to = eat(hL, hR), p = mixPose(I0, to, k); p.ik.leg.bL = to.ik.leg.bL; p.ik.leg.bR = to.ik.leg.bR; return p; };
  const stepIn = [[0, I0], [0.25, lean(0.3, [0, 0.03, HIND * 0.5, 20], [0, 0, 0])], [0.45, lean(0.55, [0, 0, HIND], [0, 0.03, HIND * 0.5, 20])], [0.62, lean(0.8, [0, 0, HIND], [0, 0, HIND])], [0.8, down]];
  c.push(once('EatDrink_start', 0.8, stepIn));
  c.push(once('EatDrink_end', 0.8, stepIn.map(([t, p]) => [0.8 - t, p]).reverse()));
  c.push(loop('Eating', 2.0, down, (w) => ({ b: { head: [5 * sin(2 * w), 6 * sin(w), 4 * sin(w)], neck: [3 * sin(2 * w + 1), 0, 0] } })));
  c.push(loop('Drinking', 1.2, down, (w) => ({ b: { head: [4 * sin(3 * w), 0, 0], neck: [2 * sin(3 * w + 1), 0, 0] } })));
  return c;
}

// Jumps. The page flies her; these give the body's shape in each phase.
export const JUMP = { startF: 0.4, startPlace: 0.36, horiz: 0.6, upF: 0.98, up: 0.58, lowF: 0.98, highF: 0.8, cling: 0.05, climb: 1.0 };
const fk = (b, o = {}) => pose({ noIk: true, drop: o.drop || 0, pitch: o.pitch || 0, b: B(b) });
const STRETCH = (k = 1) => fk({ 'hip_f.L': [-70 * k, 0, 0], 'hip_f.R': [-64 * k, 0, 0], 'leg_f.L': [10, 0, 0], 'leg_f.R': [14, 0, 0], 'foot_f.L': [-10, 0, 0], 'foot_f.R': [-10, 0, 0], 'hip_b.L': [62 * k, 0, 0], 'hip_b.R': [56 * k, 0, 0], 'leg_b.L': [10 * k, 0, 0], 'leg_b.R': [14 * k, 0, 0], 'foot_b.L': [-30 * k, 0, 0], 'foot_b.R': [-30 * k, 0, 0], tail_01: [-34, 0, 0], tail_02: [-14, 0, 0], tail_03: [-12, 0, 0], tail_04: [-10, 0, 0], tail_05: [-10, 0, 0], neck: [14, 0, 0], head: [-4, 0, 0], ...ears(-38, 6) });
const GATHER = fk({ 'hip_f.L': [-20, 0, 0], 'hip_f.R': [-16, 0, 0], 'leg_f.L': [60, 0, 0], 'leg_f.R': [55, 0, 0], 'foot_f.L': [-40, 0, 0], 'foot_f.R': [-40, 0, 0], 'hip_b.L': [-40, 0, 0], 'hip_b.R': [-36, 0, 0], 'leg_b.L': [-40, 0, 0], 'leg_b.R': [-40, 0, 0], 'foot_b.L': [60, 0, 0], 'foot_b.R': [60, 0, 0], tail_01: [-20, 0, 0], tail_02: [-8, 0, 0], neck: [6, 0, 0], head: [4, 0, 0], ...ears(-25, 6) });
const REACH_DOWN = fk({ 'hip_f.L': [-45, 0, 0], 'hip_f.R': [-38, 0, 0], 'leg_f.L': [-5, 0, 0], 'leg_f.R': [0, 0, 0], 'hip_b.L': [25, 0, 0], 'hip_b.R': [20, 0, 0], 'leg_b.L': [-20, 0, 0], 'leg_b.R': [-20, 0, 0], 'foot_b.L': [30, 0, 0], 'foot_b.R': [30, 0, 0], tail_01: [20, 0, 0], tail_02: [15, 0, 0], tail_03: [10, 0, 0], neck: [20, 0, 0], head: [10, 0, 0] }, { pitch: 14 });
const SPRING_UP = fk({ 'hip_f.L': [-112, 0, 0], 'hip_f.R': [-106, 0, 0], 'leg_f.L': [20, 0, 0], 'leg_f.R': [25, 0, 0], 'foot_f.L': [-20, 0, 0], 'foot_f.R': [-20, 0, 0], 'hip_b.L': [35, 0, 0], 'hip_b.R': [30, 0, 0], 'foot_b.L': [-30, 0, 0], 'foot_b.R': [-30, 0, 0], tail_01: [-40, 0, 0], tail_02: [-10, 0, 0], neck: [-4, 0, 0], head: [-10, 0, 0], ...ears(-20, 6) }, { pitch: -38 });

function jumps() {
  const c = [];
  const springF = pose({ drop: -0.01, pitch: -12, b: B(tailDown, { neck: [-14, 0, 0] }), paws: { fL: [0, 0.05, 0.04, 40], fR: [0, 0.04, 0.03, 40], bL: [0, 0, -0.04, 30], bR: [0, 0, -0.04, 30] } });
  c.push(once('JumpStart_F_IP', JUMP.startF, [[0, I0], [0.18, CROUCH], [0.32, springF], [JUMP.startF, mixPose(springF, STRETCH(0.6), 0.6)]]));
  const springUp = pose({ drop: -0.03, pitch: -30, b: B(tailDown, { neck: [-20, 0, 0] }), paws: { fL: [0, 0.1, 0.05, -40], fR: [0, 0.09, 0.05, -40], bL: [0, 0, -0.02, 35], bR: [0, 0, -0.02, 35] } });
  c.push(once('JumpStart_place_IP', JUMP.startPlace, [[0, CROUCH], [0.22, TUCK], [0.3, springUp], [JUMP.startPlace, mixPose(springUp, SPRING_UP, 0.5)]]));
  c.push(once('JumpAir_horiz', JUMP.horiz, [[0, STRETCH(0.8)], [0.25, STRETCH(1)], [0.45, GATHER], [JUMP.horiz, REACH_DOWN]]));
  c.push(once('JumpAir_up_F', JUMP.upF, [[0, STRETCH(0.8)], [0.3, fk({ ...STRETCH(1).b, neck: [-20, 0, 0], head: [-10, 0, 0] }, { pitch: -18 })], [0.6, GATHER], [JUMP.upF, REACH_DOWN]]));
  c.push({ name: 'JumpAir_up', dur: JUMP.up, loop: true, fn: (t) => addPose(SPRING_UP, { b: { 'hip_f.L': [8 * sin((2 * PI * t) / JUMP.up), 0, 0], 'hip_f.R': [-8 * sin((2 * PI * t) / JUMP.up), 0, 0], tail_03: [0, 10 * sin((2 * PI * t) / JUMP.up), 0] } }) });
  c.push({ name: 'JumpAir_low_F', dur: JUMP.lowF, loop: true, fn: (t) => addPose(REACH_DOWN, { b: { 'hip_f.L': [5 * sin((2 * PI * t) / JUMP.lowF), 0, 0], tail_02: [0, 8 * sin((2 * PI * t) / JUMP.lowF), 0], tail_04: [0, 12 * sin((2 * PI * t) / JUMP.lowF - 1), 0] } }) });
  c.push({ name: 'JumpAir_high_F', dur: JUMP.highF, loop: true, fn: (t) => addPose(mixPose(STRETCH(1), REACH_DOWN, 0.5), { b: { tail_03: [0, 10 * sin((2 * PI * t) / JUMP.highF), 0] } }) });
  const absorb = pose({ drop: 0.09, pitch: 6, b: B(tailRest, { neck: [-14, 0, 0], head: [12, 0, 0] }, ears(-10, 6)), paws: { bL: [0.005, 0, 0.04, -10], bR: [0.005, 0, 0.04, -10] } });
  c.push(once('JumpLand_Place', 0.5, [[0, mixPose(REACH_DOWN, absorb, 0.5)], [0.12, absorb], [0.5, I0]]));
  c.push(once('JumpLand', 0.5, [[0, mixPose(REACH_DOWN, absorb, 0.6)], [0.14, absorb], [0.5, I0]]));
  // front paws first, the hind ones come down after
  const frontDown = pose({ drop: 0.06, pitch: 16, b: B(tailRest, { neck: [-20, 0, 0], head: [10, 0, 0] }), paws: { bL: [0, 0.12, -0.06, 40], bR: [0, 0.1, -0.04, 40] } });
  c.push(once('JumpLand_F_IP', 0.6, [[0, mixPose(REACH_DOWN, frontDown, 0.7)], [0.12, frontDown], [0.26, absorb], [0.6, I0]]));
  c.push(climbUp());
  const hop = lift(STRETCH(0.5), 0.0);
  c.push(once('JumpFw_IP', 0.9, [[0, I0], [0.22, CROUCH], [0.36, springF], [0.5, hop], [0.62, GATHER], [0.72, absorb], [0.9, I0]]));
  return c;
}

// The catch and pull-over: at 0.05 s every paw is on an upright plane ahead of her (the
// body pitched upright, origin at the hind paws), by the end she stands on the top.
export const CLING = { t: JUMP.cling, plane: 0.2 };
function climbUp() {
  const cling = (hind, front, pitch, drop = 0, dz = 0) => {
    const p = pose({ drop, dz, pitch, b: B(tailDown, { neck: [50, 0, 0], head: [24, 0, 0] }) });
    const on = (paw, h, d = 0) => { const c = P.claw[paw]; const f = paw[0] === 'f'; return { at: [c[0], h * S, (CLING.plane + d) * S], toe: true, pitch: f ? -115 : -95, pole: f ? [0, -1, -0.4] : [0, 0.3, 1] }; };
    p.ik.leg.fL = on('fL', front); p.ik.leg.fR = on('fR', front - 0.02);
    p.ik.leg.bL = on('bL', hind); p.ik.leg.bR = on('bR', hind + 0.02);
    return p;
  };
  const c0 = cling(0.02, 0.78, -78, 0.085, 0.24);
  const over = pose({ drop: 0.06, pitch: -25, dz: 0.12, b: B(tailDown, { neck: [10, 0, 0] }), paws: { fL: [0, 0, 0.06], fR: [0, 0, 0.06], bL: [0, 0.12, 0.2, 60], bR: [0, 0.1, 0.18, 60] } });
  return once('JumpUp3_end_IP', JUMP.climb, [[0, c0], [CLING.t, c0], [0.3, cling(0.14, 0.8, -70, 0.0, 0.27)], [0.45, mixPose(cling(0.26, 0.8, -55, -0.1, 0.3), over, 0.4)], [0.62, over], [0.8, pose({ drop: 0.02, b: tailRest, paws: { bL: [0, 0.03, 0.05, 30] } })], [JUMP.climb, I0]]);
}

export function allClips() {
  return [
    walk('Walk_F_IP'), walk('Walk_L_IP', 1), walk('Walk_R_IP', -1), trot(), run(), stalk(),
    ...idles(), ...rests(), ...strikes(), ...care(), ...jumps(),
  ];
}

export const LOOPS = ['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_low_F', 'JumpAir_high_F'];
void clamp; void smooth; void cos; void pawAt;
