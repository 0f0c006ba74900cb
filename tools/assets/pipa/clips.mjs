// Pipa's clips: her rig's base moves, her own (PipaM_, PipaR_), the additive looks against
// Add_Neutral and the arena's. meta.cards keys the card nodes' scale over a clip: the far
// wing and the shut eye are shown at 1000 and hidden at 1 (they are authored at 1/1000).
import { keys, addPose, mixPose } from '../lib/rig.mjs';

const sin = Math.sin, cos = Math.cos, PI = Math.PI;
let SK = null;
const rest = (n) => SK.bone(n).pos;

export const TIMES = { hop: 0.6, hopUp: 0.18, hopDown: 0.42, takeoff: 0.6, lift: 0.24, landing: 0.6, touch: 0.2, singing: 4.0, sing: 1.58, call: 1.0 };

// Feet: toe targets relative to rest; w 0 lets the legs hang free (flight).
function feet(l = [0, 0, 0], r = l, w = 1) {
  const f = (S, d) => { const p = rest(`Rig${S}LegToe`); return { at: [p[0] + d[0], p[1] + d[1], p[2] + d[2]], toe: true, pitch: d[3] || 0, pole: [0, 0, 1], w }; };
  return { L: f('L', l), R: f('R', r) };
}
function pose({ dy = 0, dz = 0, pitch = 0, yaw = 0, roll = 0, b = {}, l, r, free = false } = {}) {
  const R = rest('RigPelvis');
  return { root: [R[0], R[1] + dy, R[2] + dz], rr: [pitch, yaw, roll], b: { ...b }, order: { RigLWing: 'ZYX', RigRWing: 'ZYX' }, ik: { leg: feet(l, r, free ? 0 : 1) } };
}
// Wings spread out sideways and raised by `up` degrees (negative: down stroke).
const spread = (up, k = 1, bend = 0) => ({ RigRWing: [(60 + up) * k, 25 * k, 0], RigLWing: [(60 + up) * k, -25 * k, 0], RigRWing2: [-bend * k, 0, 0], RigLWing2: [-bend * k, 0, 0] });
const tuck = { RigLLegHip: [70, 0, 0], RigRLegHip: [70, 0, 0], RigLLegKnee: [-60, 0, 0], RigRLegKnee: [-60, 0, 0] };
const head = (x = 0, y = 0, z = 0) => ({ RigNeck: [x * 0.4, y * 0.4, z * 0.3], RigHead: [x * 0.6, y * 0.6, z * 0.7] });
const B = (...parts) => Object.assign({}, ...parts);
const withB = (p, b) => addPose(p, { b });

const ST = () => pose();
const once = (name, dur, list, meta) => ({ name, dur, loop: false, fn: keys(list), meta });
const loop = (name, dur, fn, meta) => ({ name, dur, loop: true, fn, meta });
const breathe = (p, w, a = 1) => withB(p, { RigSpine: [a * sin(w), 0, 0], RigNeck: [-a * 0.6 * sin(w), 0, 0] });
const FLY = { cards: { far: [[0, 1000]] } };

function ground() {
  const c = [];
  const I = ST();
  const idle = (name, dur, looks) => c.push(once(name, dur, looks.map(([t, h]) => [t, withB(breathe(I, (2 * PI * t) / dur), h)])));
  idle('Idle_01_Short', 2.0, [[0, {}], [0.6, head(0, 20, 0)], [1.2, head(-6, 18, 6)], [2.0, {}]]);
  idle('Idle_02_Short', 2.0, [[0, {}], [0.5, head(0, 0, 24)], [1.3, head(4, -10, 20)], [2.0, {}]]);
  idle('Idle_03_Long', 4.0, [[0, {}], [0.7, head(-10, 35, 0)], [1.6, head(-10, 38, 4)], [2.3, head(-4, -30, -4)], [3.2, B(head(-4, -32, 0), { RigTail1: [18, 0, 0] })], [4.0, {}]]);
  idle('Idle_04_Long', 4.0, [[0, {}], [0.8, head(12, 10, 0)], [1.6, head(20, -6, 10)], [2.6, B(head(-8, 0, 0), { RigTail1: [-10, 10, 0] })], [4.0, {}]]);
  c.push(once('Stand_00', 1.0, [[0, I], [1.0, I]]));
  idle('Stand_01_Short', 2.0, [[0, {}], [1.0, head(-4, 8, 0)], [2.0, {}]]);
  idle('Stand_02_Short', 2.0, [[0, {}], [1.0, head(4, -8, 4)], [2.0, {}]]);
  idle('Stand_03_Long', 4.0, [[0, {}], [1.3, head(-6, 14, 0)], [2.7, head(2, -14, 0)], [4.0, {}]]);
  idle('Stand_04_Long', 4.0, [[0, {}], [1.2, B(head(0, 0, 14), { RigTail1: [10, 0, 0] })], [2.8, head(6, 10, -10)], [4.0, {}]]);
  const peck = (k) => pose({ pitch: 18 * k, dy: -0.01 * k, b: head(50 * k, 0, 0) });
  c.push(once('Eating_01', 2.4, [[0, I], [0.3, peck(1)], [0.5, peck(0.3)], [0.8, peck(1)], [1.0, peck(0.3)], [1.3, peck(1)], [1.7, withB(I, head(-6, 10, 0))], [2.4, I]]));
  c.push(once('Eating_02', 2.4, [[0, I], [0.4, peck(1)], [0.7, withB(peck(0.4), { RigJaw: [14, 0, 0] })], [0.9, peck(0.4)], [1.1, withB(peck(0.4), { RigJaw: [14, 0, 0] })], [1.4, peck(1)], [2.4, I]]));
  c.push(once('Drinking', 2.4, [[0, I], [0.4, peck(1.1)], [0.8, withB(I, head(-35, 0, 0))], [1.2, peck(1.1)], [1.6, withB(I, head(-35, 0, 0))], [2.4, I]]));
  const bath = (k) => pose({ dy: -0.04, pitch: 10, roll: 8 * k, b: B(spread(10 * k, 0.5), head(10, 0, 0), { RigTail1: [20, 0, 0] }) });
  const bathing = [[0, I], [0.3, bath(0)]];
  for (let i = 0; i < 10; i++) bathing.push([0.45 + i * 0.2, bath(i % 2 ? 1 : -1)]);
  bathing.push([2.6, bath(0)], [3.0, I]);
  c.push(once('Bathing', 3.0, bathing));
  const sing = (dur, name, beats) => {
    const list = [[0, I]];
    for (let i = 0; i < beats; i++) {
      const t = 0.15 + (i * (dur - 0.4)) / beats;
      list.push([t, withB(I, B(head(-22, 4 * sin(i), 0), { RigJaw: [24, 0, 0], RigSpine: [-4, 0, 0] }))], [t + (dur - 0.4) / beats / 2, withB(I, B(head(-18, 0, 0), { RigJaw: [4, 0, 0] }))]);
    }
    list.push([dur, I]);
    c.push(once(name, dur, list));
  };
  sing(TIMES.singing, 'Singing', 8);
  sing(TIMES.sing, 'PipaM_sing', 4);
  c.push(once('PipaM_call', TIMES.call, [[0, I], [0.2, withB(I, B(head(-28, 0, 0), { RigJaw: [30, 0, 0] }))], [0.45, withB(I, B(head(-24, 0, 0), { RigJaw: [6, 0, 0] }))], [0.6, withB(I, B(head(-28, 0, 0), { RigJaw: [28, 0, 0] }))], [1.0, I]]));
  const preen = (side, k) => pose({ roll: side * 6, b: B(head(60, side * 70, side * 24 * k), side > 0 ? { RigLWing: [0, 0, 12 * k] } : { RigRWing: [0, 0, -12 * k] }) });
  for (const [name, side] of [['Cleaning_L', 1], ['Cleaning_R', -1], ['PipaM_f-preen', 1], ['PipaR_f-preenwing', -1]]) {
    const list = [[0, I], [0.4, preen(side, 0)]];
    for (let i = 0; i < 5; i++) list.push([0.6 + i * 0.3, preen(side, i % 2)]);
    list.push([2.4, I]);
    c.push(once(name, 2.4, list));
  }
  const crouch = pose({ dy: -0.045, pitch: 8, l: [0, 0, 0], b: { RigTail1: [10, 0, 0] } });
  const up = (h) => pose({ dy: h, pitch: -6, l: [0, h, 0.01, -20], b: { RigTail1: [-8, 0, 0] } });
  c.push(once('Jump_Single', TIMES.hop, [[0, I], [0.12, crouch], [TIMES.hopUp, up(0.02)], [0.3, up(0.09)], [TIMES.hopDown, up(0.01)], [0.48, crouch], [TIMES.hop, I]]));
  c.push(loop('Jump_Loop', 0.5, keys([[0, crouch], [0.1, up(0.03)], [0.25, up(0.09)], [0.4, up(0.02)], [0.5, crouch]])));
  for (const [name, k] of [['Turn_L90_OnSpot', 1], ['Turn_R90_OnSpot', -1]]) c.push(once(name, 0.6, [[0, I], [0.15, crouch], [0.3, withB(up(0.04), head(0, k * 30, 0))], [0.45, crouch], [0.6, I]]));
  c.push(loop('PipaM_sit', 1.0, () => pose({ dy: -0.06, pitch: 4, l: [0, 0, -0.01, 0], b: { RigTail1: [8, 0, 0], RigNeck: [10, 0, 0], RigHead: [-8, 0, 0] } })));
  c.push(once('PipaM_f-blink', 0.3, [[0, I], [0.3, I]], { cards: { eye: [[0, 1], [0.06, 0.001], [0.22, 1]], lid: [[0, 1], [0.06, 1000], [0.22, 1]] } }));
  const ruff = (k) => pose({ roll: 10 * k, dy: 0.01, b: B(spread(-20, 0.25), { RigSpine: [0, 0, 8 * k], RigTail1: [0, 14 * k, 0] }) });
  c.push(once('PipaM_f-ruffle', 1.0, [[0, I], [0.15, ruff(1)], [0.3, ruff(-1)], [0.45, ruff(1)], [0.6, ruff(-1)], [0.75, ruff(0)], [1.0, I]]));
  c.push(once('PipaM_f-tilt', 1.2, [[0, I], [0.35, withB(I, head(0, 6, 32))], [0.85, withB(I, head(0, 8, 34))], [1.2, I]]));
  return c;
}

// Flight: wings out, legs tucked, the far wing card shown.
function air() {
  const c = [];
  const flap = (period, amp, o = {}) => (t) => {
    const w = (2 * PI * t) / period;
    return pose({ free: true, dy: o.dy ?? 0.02, pitch: o.pitch ?? 0, b: B(spread(amp * cos(w) + (o.bias ?? 10), 1, 10 * sin(w)), tuck, { RigTail1: [o.tail ?? 4, 0, 0] }, head(o.head ?? -10, 0, 0), { RigSpine: [2 * sin(w), 0, 0] }) });
  };
  c.push(loop('Flying', 0.36, flap(0.36, 55), FLY));
  c.push(loop('PipaM_fly', 0.4, flap(0.4, 50, { pitch: 6 }), FLY));
  c.push(loop('Glide', 1.0, (t) => pose({ free: true, dy: 0.02, pitch: 4, b: B(spread(6 + 3 * sin(2 * PI * t), 1), tuck, head(-8, 0, 0)) }), FLY));
  c.push(loop('Flying_Hower', 0.28, flap(0.28, 60, { pitch: -30, bias: 20, tail: 20, head: 20 }), FLY));
  c.push(loop('PipaM_aloft', 0.32, flap(0.32, 55, { pitch: -20, bias: 18, tail: 16, head: 12 }), FLY));
  const I = ST();
  const crouch = pose({ dy: -0.05, pitch: 12, b: B(spread(-10, 0.3), { RigTail1: [10, 0, 0] }) });
  // The push: legs stretch and the feet go below where they stood (the engine lifts her then).
  const push = (k, up) => pose({ dy: 0, pitch: -4, l: [0, -0.009 * k, 0], b: B(spread(up, 1), { RigTail1: [-6, 0, 0] }) });
  c.push(once('Trans_TakeOff', TIMES.takeoff, [[0, I], [0.14, crouch], [TIMES.lift - 0.04, push(0, 40)], [TIMES.lift + 0.02, push(1, -30)], [0.42, push(1, 60)], [TIMES.takeoff, flap(0.36, 55)(0)]], { cards: { far: [[0, 1], [0.2, 1000]] } }));
  const reach = (k, up) => pose({ dy: 0.0, pitch: -12 * k, l: [0, -0.005 - 0.004 * k, 0.0], b: B(spread(up, 1), { RigTail1: [20, 0, 0] }, head(14, 0, 0)) });
  const absorb = pose({ dy: -0.04, pitch: 10, b: B(spread(-10, 0.3), { RigTail1: [14, 0, 0] }) });
  c.push(once('Trans_Landing', TIMES.landing, [[0, reach(0, 50)], [TIMES.touch, reach(1, -20)], [0.3, absorb], [0.45, withB(absorb, spread(0, 0.1))], [TIMES.landing, I]], { cards: { far: [[0, 1000], [0.3, 1]] } }));
  return c;
}

function additive() {
  const I = ST();
  const c = [once('Add_Neutral', 0.5, [[0, I], [0.5, I]])];
  const L = { Left: [0, 40], Right: [0, -40], Up: [-30, 0], Down: [30, 0], LeftUp: [-25, 32], RightUp: [-25, -32], LeftDown: [25, 32], RightDown: [25, -32] };
  for (const [k, [x, y]] of Object.entries(L)) c.push(once(`Add_Look_${k}`, 0.5, [[0, withB(I, head(x, y, 0))], [0.5, withB(I, head(x, y, 0))]]));
  for (const [k, s] of [['Left', -1], ['Right', 1]]) c.push(once(`Add_Hit_Body_${k}`, 0.3, [[0, I], [0.08, pose({ roll: 14 * s, dy: -0.01, b: B(head(-10, 0, -10 * s), spread(-30, 0.3)) })], [0.3, I]]));
  return c;
}

function arena() {
  const c = [];
  const I = ST();
  c.push(loop('PipaM_fall', 0.6, (t) => pose({ free: true, pitch: -10, b: B(spread(60 + 25 * sin((2 * PI * t) / 0.6), 1, 20), tuck, head(-20, 0, 0)) }), FLY));
  c.push(loop('PipaM_cling', 1.0, (t) => pose({ free: true, pitch: -60, b: B(spread(-20 + 8 * sin(2 * PI * t), 0.4), head(-30, 0, 0), { RigLLegHip: [-50, 0, 0], RigRLegHip: [-50, 0, 0], RigTail1: [-30, 0, 0] }) })));
  c.push(once('PipaM_hide', 0.8, [[0, I], [0.8, pose({ dy: -0.07, pitch: 14, b: B(head(40, 0, 0), { RigTail1: [-10, 0, 0] }) })]]));
  c.push(loop('PipaM_dizzy', 1.2, (t) => { const w = (2 * PI * t) / 1.2; return pose({ roll: 8 * sin(w), b: head(14 * cos(w), 0, 22 * sin(w)) }); }));
  c.push(loop('PipaM_cheer', 1.0, keys([[0, I], [0.15, pose({ dy: -0.03, b: spread(20, 0.6) })], [0.35, pose({ dy: 0.05, l: [0, 0.05, 0], b: B(spread(70, 1), head(-20, 0, 0)) })], [0.55, pose({ dy: 0.0, b: spread(-10, 0.8) })], [0.75, pose({ dy: 0.04, l: [0, 0.04, 0], b: B(spread(65, 1), head(-20, 0, 0)) })], [1.0, I]])));
  c.push(once('PipaM_sulk', 1.5, [[0, I], [0.8, pose({ dy: -0.03, b: B(head(35, 12, 8), { RigTail1: [-14, 0, 0] }) })], [1.5, pose({ dy: -0.03, b: B(head(38, 14, 8), { RigTail1: [-16, 0, 0] }) })]]));
  c.push(loop('PipaM_bob', 0.8, (t) => { const w = (2 * PI * t) / 0.8; return pose({ dy: -0.02 * (0.5 - 0.5 * cos(2 * w)), b: B(head(16 * sin(2 * w), 10 * sin(w), 0), { RigTail1: [10 * sin(2 * w), 0, 0] }) }); }));
  c.push(loop('PipaM_spin', 1.0, (t) => pose({ yaw: 360 * t, dy: 0.02 * sin(PI * t), b: spread(10, 0.4) })));
  c.push(loop('PipaM_wave', 1.0, (t) => { const w = 2 * PI * t; return pose({ b: B({ RigRWing: [120 + 25 * sin(2 * w), 30, 0], RigRWing2: [-20 * sin(2 * w), 0, 0] }, head(-8, -14, 0)) }); }));
  return c;
}

export function allClips(sk) {
  SK = sk;
  const out = [...ground(), ...air(), ...additive(), ...arena()];
  for (const c of out) if (!c.meta) c.meta = {};
  return out;
}
export const LOOPING = ['Flying', 'Flying_Hower', 'Glide', 'Jump_Loop', 'PipaM_sit'];
void mixPose;
