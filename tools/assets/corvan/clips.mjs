// Corvan's clips, authored as functions of time. hu = his idle height in model units, so
// distances given in points (at 120 pt tall) become units: pt * hu / 120.
import { P } from './body.mjs';
import { stand, treadmill, keys, mixPose, addPose, smooth, clamp, foot } from '../lib/humanoid.mjs';
import { poseFrame } from '../lib/rig.mjs';

export const SPEED = { walk: 72, run: 210 }; // pt/s at 120 pt tall
export const IDLE_CALM = 1.7;
export const KNEE_T = 0.7;
export const BOW_AT = 0.57;
export const EXIT_RES = [0.19881, -0.1422];
export const TURN = { frames: 29, fps: 30, ts: 1.15, pos: 2.0275, neg: -2.02891, settle: 24 };

// [clip, reach pt, excursion pt]: how far a clip spreads, the room the page keeps for it.
export const PLAYS = [['mocap_play_stance', 44.2, 3.4], ['mocap_play_strange', 53.8, 14.6], ['mocap_play_summon', 47.4, 5.5], ['mocap_play_conjure', 41.9, 0.3]];
export const DANCES = [['mocap_dance_sway', 23.2, 9.4], ['mocap_dance_npcparty', 24.0, 5.0], ['mocap_dance_party01', 38.1, 0.8], ['mocap_dance_smear', 47.5, 5.2], ['mocap_dance_marching', 33.0, 9.1], ['mocap_dance_dancing01', 33.1, 4.7], ['mocap_dance_airguitar', 51.7, 6.8], ['mocap_dance_party02', 23.4, 1.9], ['mocap_dance_party03', 23.8, 3.2]];
export const REACTS = [['mocap_react_shrug_a', 44.7, 0.8], ['mocap_react_shrug_d', 44.7, 4.6], ['mocap_react_shrug_e', 44.1, 1.7], ['mocap_react_double_a', 37.6, 13.6], ['mocap_react_double_b', 40.1, 1.9], ['mocap_react_double_c', 32.1, 15.6], ['mocap_react_confused', 45.6, 12.0], ['mocap_react_confused_b', 27.5, 10.1]];
export const BOW = ['mocap_bow_free', 36.0, 9.0];
export const KATA = [['mocap_kata_boxing', 40.3, 20.8], ['mocap_kata_guard', 39.1, 3.8], ['mocap_kata_guard_w', 41.4, 1.9], ['mocap_kata_stance_a', 41.3, 2.6], ['mocap_kata_claw_flow', 42.1, 2.1]];

const sin = Math.sin, cos = Math.cos, PI = Math.PI;
const D2R = PI / 180;
export const idlePose = stand(P, { drop: 0.015, arms: 5, elbows: 10, b: { Head: [5, 0, 0], L_Hand: [0, 0, 3], R_Hand: [0, 0, -3] } });
const I0 = idlePose;
const withB = (pose, b) => addPose(pose, { b });
const settle = (fn) => (t) => ({ ...fn(t), autoDrop: true });
const crouch = (d, b = {}, o = {}) => addPose(stand(P, { drop: 0.015 + d, arms: o.arms ?? 8, elbows: o.elbows ?? 18 }), { rr: [d * 60, 0, 0], b: { Spine02: [d * 30, 0, 0], NeckTwist01: [-d * 60, 0, 0], Head: [5, 0, 0], ...b } });

// Scalar keys [[t, v], ...] with smoothstep between them.
function curve(list) {
  return (t) => {
    if (t <= list[0][0]) return list[0][1];
    for (let i = 0; i < list.length - 1; i++) {
      const [t0, a] = list[i], [t1, b] = list[i + 1];
      if (t <= t1) return a + (b - a) * smooth((t - t0) / Math.max(1e-9, t1 - t0));
    }
    return list[list.length - 1][1];
  };
}
const env = (t, dur, a = 0.35) => smooth(t / a) * smooth((dur - t) / a);

// World hand positions of the idle pose (arm targets start and end there).
function restHands(sk, rig) {
  const w = sk.fk(poseFrame(sk, I0, rig));
  return { L: w.wp[sk.index.get('L_Hand')].toArray(), R: w.wp[sk.index.get('R_Hand')].toArray() };
}

// ---- everyday clips ----------------------------------------------------------
function idleLook(name, dur) {
  // The head keeps still round IDLE_CALM, where the page restarts idle; then a look right and left.
  const still = IDLE_CALM + 0.7;
  const look = keys([[0, { b: {} }], [still, { b: {} }], [3.0, { b: { NeckTwist01: [0, 10, 0], Head: [-3, 24, 3] } }], [3.7, { b: { NeckTwist01: [0, 10, 0], Head: [-2, 26, 3] } }], [4.2, { b: {} }], [4.8, { b: { NeckTwist01: [0, -9, 0], Head: [2, -22, -3] } }], [5.4, { b: { NeckTwist01: [0, -9, 0], Head: [2, -22, -3] } }], [5.9, { b: {} }], [dur, { b: {} }]]);
  return {
    name, dur, loop: true,
    fn: (t) => {
      const w = (2 * PI * t) / (dur / 2);
      return addPose(addPose(I0, { root: [0, -0.004 * (0.5 - 0.5 * cos(w)), 0], b: {
        Spine02: [1.2 * sin(w), 0, 0], L_UpperArm: [1.2 * sin(w), 0, 1 * (0.5 - 0.5 * cos(w))], R_UpperArm: [1.2 * sin(w), 0, -1 * (0.5 - 0.5 * cos(w))],
      } }), look(t));
    },
  };
}

function music(name, dur) {
  // Head nods on the beat, shoulders roll, a hand taps his thigh; feet stay put.
  return {
    name, dur, loop: true,
    fn: (t) => {
      const e = env(t, dur, 0.4), b = (2 * PI * t) / 0.5, s = (2 * PI * t) / 2;
      return addPose(I0, { root: [0.006 * sin(s) * e, -0.01 * e * (0.5 - 0.5 * cos(b)), 0], b: {
        Spine01: [0, 4 * sin(s) * e, 2 * sin(s) * e], Spine02: [2 * e, 3 * sin(s) * e, 0],
        NeckTwist01: [4 * e * (0.5 - 0.5 * cos(b)), 0, 0], Head: [6 * e * (0.5 - 0.5 * cos(b)), 10 * sin(s) * e, 4 * sin(s) * e],
        R_UpperArm: [-8 * e, 0, 0], R_Forearm: [-25 * e - 10 * e * Math.max(0, sin(b)), 0, 0],
        L_UpperArm: [0, 0, 3 * e * sin(s)], L_Forearm: [-12 * e, 0, 0],
      } });
    },
  };
}

function walk(name, hu) {
  const period = 0.95;
  return { name, dur: period, loop: true, fn: settle(addFn(treadmill(P, { period, speed: (SPEED.walk / 120) * hu, duty: 0.6, lift: 0.075, bounce: 0.012, sway: 0.012, arm: 14, lean: 3, elbows: 12, drop: 0.02, armOut: 5, twist: 5 }), { b: { Head: [6, 0, 0] } })) };
}
function run(name, hu) {
  const period = 0.66;
  return { name, dur: period, loop: true, fn: settle(treadmill(P, { period, speed: (SPEED.run / 120) * hu, duty: 0.36, lift: 0.16, bounce: 0.03, sway: 0.008, arm: 40, lean: 9, elbows: 70, pump: 10, drop: 0.06, armOut: 8, twist: 8, flight: true, zc: 0.04 })) };
}
const addFn = (fn, d) => (t) => addPose(fn(t), d);

function wave(name, dur) {
  return { name, dur, loop: false, fn: (t) => {
    const e = smooth(t / 0.4) * (1 - smooth((t - (dur - 0.45)) / 0.45));
    const w = sin(2 * PI * (t - 0.4) * 1.6);
    return addPose(I0, { b: { R_UpperArm: [-15 * e, 0, -135 * e], R_Forearm: [-10 * e, 0, (-25 + 22 * w) * e], R_Hand: [0, 0, 8 * w * e], Spine02: [0, 0, 3 * e], Head: [-4 * e, -8 * e, -4 * e], L_UpperArm: [0, 0, 2 * e] } });
  } };
}

// The landing after a Shadow Step: he stands, gives at the knees, rises again.
function powerLand(name) {
  const give = crouch(0.13, { Spine02: [10, 0, 0], L_UpperArm: [-12, 0, 22], R_UpperArm: [-12, 0, -22], L_Forearm: [-25, 0, 0], R_Forearm: [-25, 0, 0], Head: [12, 0, 0] });
  const touch = withB(crouch(0.01), { L_UpperArm: [-8, 0, 14], R_UpperArm: [-8, 0, -14] });
  return { name, dur: 1.6, loop: false, fn: settle(keys([[0, touch], [0.3, crouch(0.04)], [KNEE_T, give], [1.1, crouch(0.04)], [1.6, I0]])) };
}

// ---- the ledge sit ------------------------------------------------------------
// The clip's origin is the top's front edge; he sits on it, legs down in front (+z).
export function seat(s = 0, h = 0) {
  return {
    root: [0, 0.105, -0.07], rr: [-3, 0, 0],
    b: { Spine01: [4, 0, 0], Spine02: [6, h * 0.3, 0], NeckTwist01: [0, h * 0.4, 0], Head: [8, h, 0] },
    ik: {
      leg: { L: { at: [0.115, -0.31 + 0.02 * s, 0.38 + 0.05 * s], pitch: 18 + 12 * s, pole: [0, 0.3, 1] }, R: { at: [-0.115, -0.31 - 0.02 * s, 0.38 - 0.05 * s], pitch: 18 - 12 * s, pole: [0, 0.3, 1] } },
      arm: { L: { at: [0.26, 0.035, -0.07], pole: [1, 0, -1] }, R: { at: [-0.26, 0.035, -0.07], pole: [-1, 0, -1] } },
    },
  };
}
function ledgeSit() {
  return { name: 'ledge_sit', dur: 4.0, loop: true, fn: (t) => seat(sin((2 * PI * t) / 2), 10 * sin((2 * PI * t) / 4)) };
}

// Standing at the edge, then down onto it. Stand-ups are the same clips run backwards,
// so the seat and the standing spot line up frame for frame.
function squatAt(z) {
  return { ...crouch(0.42, { Spine01: [12, 0, 0], Spine02: [14, 0, 0], Head: [10, 0, 0] }, { arms: 10, elbows: 20 }),
    root: [0, 0.5, z - 0.12], rr: [22, 0, 0],
    ik: { leg: { L: foot(P, 'L', 0.01, 0, z + 0.01), R: foot(P, 'R', 0.01, 0, z + 0.01) }, arm: { L: { at: [0.25, 0.05, z - 0.16], pole: [1, 0, -1] }, R: { at: [-0.25, 0.05, z - 0.16], pole: [-1, 0, -1] } } } };
}
function fourSteps(dur) {
  // Each foot steps twice, right first, halfway each time, from the exit spot to the edge.
  const [ox, oz] = EXIT_RES;
  const spot = (k) => [ox * (1 - k / 2), oz * (1 - k / 2)];
  const times = [0.1, 0.55, 1.0, 1.45, 1.9];
  const sq = squatAt(0.0), sat = seat(0), squatT = 2.45;
  const feet = (t) => {
    const at = { L: spot(0), R: spot(0), lift: { L: 0, R: 0 }, side: 0 };
    for (let i = 0; i < 4; i++) {
      const s = i % 2 === 0 ? 'R' : 'L', n = Math.floor(i / 2);
      const u = clamp((t - times[i]) / (times[i + 1] - times[i]), 0, 1);
      if (u <= 0) continue;
      const a = spot(n), b = spot(n + 1), e = smooth(u);
      at[s] = [a[0] + (b[0] - a[0]) * e, a[1] + (b[1] - a[1]) * e];
      at.lift[s] = Math.max(at.lift[s], 0.06 * sin(PI * u));
      if (u > 0 && u < 1) at.side = s === 'R' ? 1 : -1;
    }
    return at;
  };
  return { name: 'ledge_sit_enter4', dur, loop: false, fn: settle((t) => {
    if (t < times[4]) {
      const f = feet(t);
      const px = (f.L[0] + f.R[0]) / 2, pz = (f.L[1] + f.R[1]) / 2;
      const sway = f.side * 0.012 * Math.max(f.lift.L, f.lift.R) / 0.06;
      const pose = addPose(I0, { root: [px + sway, 0, pz], b: { Spine02: [0, 0, -sway * 80] } });
      pose.ik = { leg: { L: foot(P, 'L', f.L[0], f.lift.L, f.L[1]), R: foot(P, 'R', -f.R[0], f.lift.R, f.R[1]) } };
      return pose;
    }
    if (t < squatT) return mixPose(I0, sq, smooth((t - times[4]) / (squatT - times[4])));
    return mixPose(sq, sat, smooth((t - squatT) / (dur - squatT)));
  }) };
}
const reverse = (clip, name) => ({ ...clip, name, fn: (t) => clip.fn(clip.dur - t) });
function oldEnter() {
  const sq = squatAt(0.0);
  return { name: 'ledge_sit_enter', dur: 1.6, loop: false, fn: settle(keys([[0, I0], [0.7, sq], [1.6, seat(0)]])) };
}

// ---- the stepping turn --------------------------------------------------------
// The heading the turn adds at each frame: the page drives his yaw from it, so in the
// clip the body stays facing +z while the feet step round under him.
export function turnCurve(total) {
  return Array.from({ length: TURN.frames }, (_, f) => (f === TURN.frames - 1 ? total : +(total * smooth(Math.min(1, f / TURN.settle))).toFixed(5)));
}
function turnClip(name, total) {
  const cv = turnCurve(total);
  const dur = (TURN.frames - 1) / TURN.fps;
  const heading = (t) => { const x = clamp(t * TURN.fps, 0, TURN.frames - 1), i = Math.min(TURN.frames - 2, Math.floor(x)); return cv[i] + (cv[i + 1] - cv[i]) * (x - i); };
  const sgn = Math.sign(total);
  const lead = sgn > 0 ? 'L' : 'R', other = lead === 'L' ? 'R' : 'L';
  const fr = TURN.settle;
  const win = { [lead]: [0.08 * fr, 0.48 * fr], [other]: [0.52 * fr, 0.92 * fr] };
  const rest = { L: [P.ankle[0], P.ankle[2]], R: [-P.ankle[0], P.ankle[2]] };
  const rot = ([x, z], a) => [x * cos(a) + z * sin(a), -x * sin(a) + z * cos(a)];
  return { name, dur, loop: false, fn: settle((t) => {
    const h = heading(t), f = t * TURN.fps;
    const legs = {};
    for (const s of ['L', 'R']) {
      const [a, b] = win[s];
      const e = clamp((f - a) / (b - a), 0, 1);
      const across = smooth((e - 0.2) / 0.6);
      // world spot: rest, then rest turned by the whole turn; the body frame turns by h
      const wa = total * across;
      const w = rot(rest[s], wa);
      const [x, z] = rot(w, -h);
      legs[s] = { at: [x, P.ankle[1] + 0.07 * sin(PI * e), z], pitch: -8 * sin(PI * e), yaw: (wa - h) / D2R };
    }
    // the head and chest lean into the turn and settle at its end
    const k = sin(PI * clamp(f / fr, 0, 1));
    const pose = addPose(I0, { root: [0, -0.012 * k, 0], b: { Spine01: [0, 4 * sgn * k, 0], Spine02: [0, 5 * sgn * k, 0], NeckTwist01: [0, 8 * sgn * k, 0], Head: [0, 12 * sgn * k, 0], L_UpperArm: [0, 0, 4 * k], R_UpperArm: [0, 0, -4 * k] } });
    pose.ik = { leg: legs };
    return pose;
  }) };
}

// ---- clips that hold a reach ----------------------------------------------------
// A hand (IK) goes from its idle spot out to the peak; its horizontal distance from the
// standing axis is reach exactly there. The pelvis drifts by the excursion along pelTh.
// spec: {name, dur, loop, reach, exc, hand, th (deg from his side toward +z), dy, g, both,
//        pelTh, pel, body(t, e) -> pose offsets, legs(t) -> leg ik}
function reachClip(hu, spec, rest) {
  const U = hu / 120;
  const R = spec.reach * U, E = spec.exc * U;
  const g = curve(spec.g), pel = curve(spec.pel || [[0, 0], [spec.dur, 0]]);
  const sx = spec.hand === 'L' ? 1 : -1;
  const th = (spec.th ?? 0) * D2R, pt = (spec.pelTh ?? 90) * D2R;
  return (k) => ({
    name: spec.name, dur: spec.dur, loop: !!spec.loop,
    fn: settle((t) => {
      const e = env(t, spec.dur, spec.ease ?? 0.3);
      const s = [sx * cos(pt) * E * pel(t), 0, sin(pt) * E * pel(t)];
      const extra = spec.body ? spec.body(t, e) : {};
      const pose = addPose(addPose(I0, { root: s }), extra);
      if (spec.legs) pose.ik = { ...pose.ik, leg: spec.legs(t, s) };
      else pose.ik = { ...pose.ik, leg: { L: foot(P, 'L'), R: foot(P, 'R') } };
      const peak = [sx * cos(th) * R * k, P.shoulder[1] + (spec.dy ?? 0), sin(th) * R * k];
      const u = g(t);
      const h0 = rest[spec.hand].map((v, i) => v + s[i]);
      const at = h0.map((v, i) => v + (peak[i] - v) * u);
      // a pole of its own turns in with the reach, so the arm leaves idle as idle holds it
      const pole0 = [sx * 0.15, -1, -0.5], pole = spec.pole ? pole0.map((v, i) => v + (spec.pole[i] - v) * u) : pole0;
      const arm = { [spec.hand]: { at, pole } };
      if (spec.both) {
        const o = spec.hand === 'L' ? 'R' : 'L';
        const q = [-peak[0] * spec.both, peak[1] + (spec.dyOther ?? 0), peak[2] * spec.both];
        const r0 = rest[o].map((v, i) => v + s[i]);
        const ub = curve(spec.gOther || spec.g)(t);
        arm[o] = { at: r0.map((v, i) => v + (q[i] - v) * ub), pole: [-sx * 0.1, -1, -0.6] };
      }
      pose.ik.arm = { ...(pose.ik.arm || {}), ...arm };
      return pose;
    }),
  });
}

// Beats: keys that rise to lo/hi on alternate beats and to 1 once, at `peak`.
function beats(dur, beat, peak, lo, hi, { start = beat, tail = 0.4 } = {}) {
  const out = [[0, 0]];
  let i = 0;
  for (let t = start; t <= dur - tail + 1e-9; t += beat, i++) out.push([+t.toFixed(4), Math.abs(t - peak) < 1e-6 ? 1 : i % 2 ? lo : hi]);
  out.push([dur, 0]);
  if (!out.some(([, v]) => v === 1)) throw new Error(`no peak at ${peak}`);
  return out;
}
const dance = (d, beat, amp) => (t, e) => {
  const w = (2 * PI * t) / beat;
  return { root: [0, -amp.bob * e * (0.5 - 0.5 * cos(2 * w)), 0], b: {
    Spine01: [0, amp.twist * e * sin(w), amp.tilt * e * sin(w)], Spine02: [amp.lean * e, amp.twist * 0.5 * e * sin(w), 0],
    NeckTwist01: [amp.nod * e * (0.5 - 0.5 * cos(2 * w)), 0, 0], Head: [amp.nod * e * (0.5 - 0.5 * cos(2 * w)), amp.look * e * sin(w), 0],
    ...(amp.other ? amp.other(t, e, w) : {}),
  } };
};

function reachSpecs() {
  const s = {};
  // power plays
  s.mocap_play_stance = { dur: 3.0, hand: 'R', th: 15, dy: -0.05, g: [[0, 0], [0.8, 0.55], [1.5, 1], [2.3, 0.6], [3.0, 0]], pel: [[0, 0], [1.5, 1], [3.0, 0]], pelTh: 0,
    body: (t, e) => ({ rr: [4 * e, -8 * e, 0], b: { Spine02: [6 * e, -10 * e, 0], Head: [4 * e, -25 * e, 0], L_UpperArm: [-25 * e, 0, 20 * e], L_Forearm: [-70 * e, 0, 0] } }),
    legs: (t) => { const w = curve([[0, 0], [0.6, 1], [2.4, 1], [3.0, 0]])(t); return { L: foot(P, 'L', 0.08 * w, 0, 0.02 * w), R: foot(P, 'R', 0.08 * w, 0, -0.02 * w) }; } };
  s.mocap_play_strange = { dur: 3.2, hand: 'R', th: 5, dy: -0.02, g: [[0, 0], [0.9, 0.35], [1.6, 1], [2.4, 0.4], [3.2, 0]], pel: [[0, 0], [1.6, 1], [3.2, 0]], pelTh: 0,
    body: (t, e) => { const sweep = curve([[0, 0], [0.9, -1], [1.6, 1], [2.4, 0.3], [3.2, 0]])(t); return { b: { Spine01: [0, 0, -8 * sweep], Spine02: [4 * e, -15 * sweep, -6 * sweep], Head: [0, -30 * sweep, 0], L_UpperArm: [-40 * e, 0, 30 * e], L_Forearm: [-80 * e, 0, 0] } }; } };
  s.mocap_play_summon = { dur: 3.0, hand: 'L', th: 10, dy: 0.12, both: 0.93, dyOther: 0.05, g: [[0, 0], [1.2, 0.6], [1.8, 1], [2.4, 0.5], [3.0, 0]], pel: [[0, 0], [1.8, 1], [3.0, 0]], pelTh: 0,
    body: (t, e) => ({ b: { Spine01: [-6 * e, 0, 0], Spine02: [-8 * e, 0, 0], Head: [-18 * e, 0, 0] } }) };
  s.mocap_play_conjure = { dur: 3.0, hand: 'L', th: 30, dy: -0.22, g: [[0, 0], [0.8, 0.4], [1.3, 0.5], [1.8, 1], [2.4, 0.4], [3.0, 0]], pel: [[0, 0], [1.8, 1], [3.0, 0]], pelTh: 90,
    body: (t, e) => { const w = 2 * PI * t / 1.0; return { b: { Spine02: [8 * e, 6 * e * sin(w), 0], Head: [14 * e, 10 * e * sin(w), 0], R_UpperArm: [-50 * e, 0, -10 * e], R_Forearm: [-70 * e - 15 * e * sin(w), 0, 0] } }; } };
  // dances (loops, 0.5 s beat)
  const other = (ua, fa, z = 0) => (t, e, w) => ({ [`${ua[0]}_UpperArm`]: [ua[1] * e * (0.6 + 0.4 * sin(w)), 0, ua[2] * e], [`${fa[0]}_Forearm`]: [fa[1] * e, 0, z] });
  s.mocap_dance_sway = { dur: 4.0, loop: true, hand: 'R', th: 55, dy: -0.25, dyOther: 0, g: beats(4.0, 1.0, 2.0, 0.6, 0.8), both: 0.9, gOther: beats(4.0, 1.0, 3.0, 0.5, 0.75, { start: 1.0 }), pel: [[0, 0], [1.0, 0.7], [2.0, 1], [3.0, 0.7], [4.0, 0]], pelTh: -90,
    body: dance('sway', 2.0, { bob: 0.02, twist: 8, tilt: 6, lean: 2, nod: 4, look: 10 }) };
  s.mocap_dance_npcparty = { dur: 4.0, loop: true, hand: 'L', th: 60, dy: -0.38, g: beats(4.0, 0.5, 2.5, 0.5, 0.85), both: 0.9, gOther: beats(4.0, 0.5, 1.0, 0.5, 0.75, { start: 0.5 }), pel: [[0, 0], [1.5, 1], [4.0, 0]], pelTh: -90,
    body: dance('npc', 0.5, { bob: 0.03, twist: 4, tilt: 2, lean: 3, nod: 8, look: 4 }) };
  s.mocap_dance_party01 = { dur: 4.0, loop: true, hand: 'R', th: 10, dy: 0.25, g: beats(4.0, 0.5, 2.0, 0.6, 0.85), pel: [[0, 0], [2.0, 1], [4.0, 0]], pelTh: 90,
    body: dance('party', 0.5, { bob: 0.035, twist: 6, tilt: 4, lean: 0, nod: 8, look: 6, other: other(['L', -30, 15], ['L', -60]) }) };
  s.mocap_dance_smear = { dur: 4.0, loop: true, hand: 'L', th: 0, dy: -0.05, g: [[0, 0], [1.0, 0.5], [1.5, 0.7], [2.0, 1], [3.0, 0.5], [4.0, 0]], pel: [[0, 0], [2.0, 1], [4.0, 0]], pelTh: 0,
    body: dance('smear', 1.0, { bob: 0.04, twist: 12, tilt: 8, lean: 4, nod: 5, look: 20, other: other(['R', -30, -10], ['R', -50]) }) };
  s.mocap_dance_marching = { dur: 4.0, loop: true, hand: 'R', th: 75, dy: -0.18, g: beats(4.0, 0.5, 2.0, 0.7, 0.85), both: 0.9, gOther: beats(4.0, 0.5, 3.0, 0.5, 0.75, { start: 0.5 }), pel: [[0, 0], [1.0, 0.6], [2.0, 1], [3.0, 0.6], [4.0, 0]], pelTh: 90,
    body: dance('march', 1.0, { bob: 0.02, twist: 3, tilt: 0, lean: 0, nod: 3, look: 0 }),
    legs: (t) => { const w = 2 * PI * t / 1.0, e = env(t, 4.0, 0.4); return { L: foot(P, 'L', 0, 0.07 * e * Math.max(0, sin(w)), 0.02 * e * Math.max(0, sin(w)), -10 * e * Math.max(0, sin(w))), R: foot(P, 'R', 0, 0.07 * e * Math.max(0, -sin(w)), 0.02 * e * Math.max(0, -sin(w)), -10 * e * Math.max(0, -sin(w))) }; } };
  s.mocap_dance_dancing01 = { dur: 4.0, loop: true, hand: 'L', th: 35, dy: 0.05, g: beats(4.0, 0.5, 1.5, 0.55, 0.8), both: 0.9, gOther: beats(4.0, 0.5, 3.0, 0.5, 0.75, { start: 0.5 }), pel: [[0, 0], [1.5, 1], [4.0, 0]], pelTh: 90,
    body: dance('dancing', 0.5, { bob: 0.03, twist: 10, tilt: 5, lean: 2, nod: 6, look: 12 }) };
  s.mocap_dance_airguitar = { dur: 4.0, loop: true, hand: 'L', th: 8, dy: -0.08, g: [[0, 0], [1.0, 0.75], [1.5, 0.8], [2.0, 1], [3.0, 0.8], [4.0, 0]], pel: [[0, 0], [2.0, 1], [4.0, 0]], pelTh: 0,
    body: (t, e) => { const w = 2 * PI * t / 0.25; return { rr: [8 * e, 0, 0], b: { Spine02: [6 * e, -10 * e, 0], Head: [10 * e + 8 * e * sin(w / 4), 15 * e, 0], R_UpperArm: [-30 * e, 0, -10 * e], R_Forearm: [-85 * e - 12 * e * sin(w), 0, 0] } }; } };
  s.mocap_dance_party02 = { dur: 4.0, loop: true, hand: 'R', th: 80, dy: -0.35, g: beats(4.0, 0.5, 3.0, 0.6, 0.8), both: 0.9, gOther: beats(4.0, 0.5, 1.5, 0.5, 0.75, { start: 0.5 }), pel: [[0, 0], [3.0, 1], [4.0, 0]], pelTh: -90,
    body: dance('party2', 0.5, { bob: 0.04, twist: 5, tilt: 3, lean: 0, nod: 10, look: 5 }) };
  s.mocap_dance_party03 = { dur: 4.0, loop: true, hand: 'L', th: 80, dy: -0.35, g: beats(4.0, 0.5, 1.0, 0.55, 0.8), both: 0.9, gOther: beats(4.0, 0.5, 2.5, 0.5, 0.75, { start: 0.5 }), pel: [[0, 0], [1.0, 1], [2.5, 0.4], [4.0, 0]], pelTh: 90,
    body: dance('party3', 1.0, { bob: 0.03, twist: 8, tilt: 3, lean: 2, nod: 6, look: 8 }) };
  // reactions (play once)
  const shrug = (up) => (t, e) => { const k = curve([[0, 0], [0.5, 1], [1.4, 1], [2.2, 0]])(t); return { rr: [0, 0, 0], b: { L_Clavicle: [0, 0, up * k], R_Clavicle: [0, 0, -up * k], Head: [-4 * k, 0, 10 * k], NeckTwist01: [0, 0, 4 * k] } }; };
  s.mocap_react_shrug_a = { dur: 2.2, hand: 'R', th: 20, dy: -0.18, both: 0.96, g: [[0, 0], [0.6, 1], [1.4, 0.9], [2.2, 0]], pel: [[0, 0], [0.6, 1], [2.2, 0]], pelTh: -90, body: shrug(10) };
  s.mocap_react_shrug_d = { dur: 2.4, hand: 'L', th: 10, dy: -0.12, both: 0.9, g: [[0, 0], [0.7, 1], [1.5, 0.85], [2.4, 0]], pel: [[0, 0], [0.7, 1], [2.4, 0]], pelTh: -90, body: shrug(14) };
  s.mocap_react_shrug_e = { dur: 2.0, hand: 'R', th: 10, dy: -0.12, both: 0.85, g: [[0, 0], [0.5, 1], [1.2, 0.8], [2.0, 0]], pel: [[0, 0], [0.5, 1], [2.0, 0]], pelTh: 0, body: shrug(8) };
  const startle = (k0) => (t, e) => { const k = curve([[0, 0], [0.3, 1], [1.0, 0.7], [2.2, 0]])(t); return { rr: [-10 * k * k0, 0, 0], b: { Spine02: [-8 * k, 0, 0], Head: [-14 * k, 0, 0], L_UpperArm: [-30 * k, 0, 25 * k] , L_Forearm: [-60 * k, 0, 0] } }; };
  s.mocap_react_double_a = { dur: 2.2, hand: 'R', th: -30, dy: 0.35, pole: [0, -1, 0.4], g: [[0, 0], [0.3, 1], [1.0, 0.6], [2.2, 0]], pel: [[0, 0], [0.3, 1], [1.2, 0.6], [2.2, 0]], pelTh: -90, body: startle(1) };
  s.mocap_react_double_b = { dur: 2.0, hand: 'L', th: 20, dy: 0.0, g: [[0, 0], [0.3, 1], [1.0, 0.5], [2.0, 0]], pel: [[0, 0], [0.3, 1], [2.0, 0]], pelTh: -90, body: startle(0.5) };
  s.mocap_react_double_c = { dur: 2.4, hand: 'R', th: -30, dy: 0.4, pole: [0, -1, 0.4], g: [[0, 0], [0.4, 1], [1.2, 0.6], [2.4, 0]], pel: [[0, 0], [0.4, 1], [1.4, 0.7], [2.4, 0]], pelTh: -90, body: startle(1.2) };
  const puzzled = (t, e) => { const k = curve([[0, 0], [0.6, 1], [1.8, 1], [2.6, 0]])(t); return { b: { Head: [-6 * k, 18 * k, -14 * k], NeckTwist01: [0, 6 * k, -4 * k], Spine02: [0, 0, -4 * k] } }; };
  s.mocap_react_confused = { dur: 2.6, hand: 'L', th: 15, dy: -0.15, g: [[0, 0], [0.7, 0.8], [1.2, 1], [1.8, 0.85], [2.6, 0]], pel: [[0, 0], [1.2, 1], [2.6, 0]], pelTh: 0,
    body: (t, e) => ({ ...puzzled(t, e), b: { ...puzzled(t, e).b, R_UpperArm: [-60 * e, 0, -35 * e], R_Forearm: [-120 * e, 0, 0] } }) };
  s.mocap_react_confused_b = { dur: 2.6, hand: 'R', th: 60, dy: -0.45, g: [[0, 0], [0.8, 1], [1.8, 0.8], [2.6, 0]], pel: [[0, 0], [0.8, 1], [2.6, 0]], pelTh: 90, body: puzzled };
  // kata forms
  s.mocap_kata_boxing = { dur: 3.0, hand: 'R', th: 65, dy: -0.1, g: [[0, 0], [0.6, 0.3], [0.9, 0.85], [1.2, 0.35], [1.5, 1], [1.9, 0.4], [2.3, 0.7], [3.0, 0]], pel: [[0, 0], [0.6, 1], [1.2, 0.25], [1.5, 0.1], [2.2, 0.3], [3.0, 0]], pelTh: -90,
    body: (t, e) => ({ rr: [6 * e, 10 * e * sin(2 * PI * t / 0.6), 0], b: { Spine02: [6 * e, 0, 0], Head: [4 * e, 0, 0], L_UpperArm: [-60 * e, 0, 12 * e], L_Forearm: [-120 * e, 0, 0] } }),
    legs: (t) => { const w = curve([[0, 0], [0.5, 1], [2.5, 1], [3.0, 0]])(t); return { L: foot(P, 'L', 0.02 * w, 0, 0.05 * w), R: foot(P, 'R', 0.02 * w, 0, -0.22 * w) }; } };
  const guard = (t, e) => { const w = 2 * PI * t / 1.0; return { root: [0, -0.06 * e - 0.01 * e * sin(2 * w), 0], b: { Spine02: [5 * e, 6 * e * sin(w), 0], Head: [6 * e, 0, 0], L_UpperArm: [-55 * e, 0, 14 * e], L_Forearm: [-115 * e, 0, 0] } }; };
  s.mocap_kata_guard = { dur: 3.0, loop: true, hand: 'R', th: 70, dy: -0.1, g: [[0, 0], [0.8, 0.5], [1.5, 1], [2.2, 0.5], [3.0, 0]], pel: [[0, 0], [1.5, 1], [3.0, 0]], pelTh: 90, body: guard,
    legs: (t) => { const w = env(t, 3.0, 0.5); return { L: foot(P, 'L', 0.03 * w, 0, 0.1 * w), R: foot(P, 'R', 0.03 * w, 0, -0.1 * w) }; } };
  s.mocap_kata_guard_w = { dur: 3.0, loop: true, hand: 'L', th: 45, dy: -0.12, g: [[0, 0], [0.9, 0.6], [1.5, 1], [2.1, 0.6], [3.0, 0]], pel: [[0, 0], [1.5, 1], [3.0, 0]], pelTh: 90,
    body: (t, e) => { const g2 = guard(t, e); return { ...g2, b: { ...g2.b, L_UpperArm: [0, 0, 0], L_Forearm: [0, 0, 0], R_UpperArm: [-55 * e, 0, -14 * e], R_Forearm: [-115 * e, 0, 0] } }; },
    legs: (t) => { const w = env(t, 3.0, 0.5); return { L: foot(P, 'L', 0.1 * w, 0, 0), R: foot(P, 'R', 0.1 * w, 0, 0) }; } };
  s.mocap_kata_stance_a = { dur: 3.6, loop: true, hand: 'R', th: 0, dy: -0.05, g: [[0, 0], [1.2, 0.7], [1.8, 1], [2.4, 0.7], [3.6, 0]], pel: [[0, 0], [1.8, 1], [3.6, 0]], pelTh: 90,
    body: (t, e) => ({ root: [0, -0.08 * e, 0], b: { Spine02: [4 * e, -12 * e, 0], Head: [4 * e, -35 * e, 0], L_UpperArm: [-40 * e, 0, 10 * e], L_Forearm: [-100 * e, 0, 0] } }),
    legs: (t) => { const w = env(t, 3.6, 0.6); return { L: foot(P, 'L', 0.12 * w, 0, 0), R: foot(P, 'R', 0.12 * w, 0, 0) }; } };
  s.mocap_kata_claw_flow = { dur: 3.4, hand: 'L', th: 40, dy: -0.05, both: 0.8, gOther: [[0, 0], [0.9, 0.8], [1.5, 0.3], [2.3, 0.9], [3.4, 0]], g: [[0, 0], [0.7, 0.4], [1.5, 1], [2.3, 0.5], [3.4, 0]], pel: [[0, 0], [1.5, 1], [3.4, 0]], pelTh: 90,
    body: (t, e) => { const w = 2 * PI * t / 1.7; return { root: [0, -0.05 * e, 0], b: { Spine01: [0, 12 * e * sin(w), 0], Spine02: [6 * e, 8 * e * sin(w), 0], Head: [6 * e, -10 * e * sin(w), 0] } }; } };
  // the bow: hips back, a flourish of the hand, deepest at BOW_AT
  s.mocap_bow_free = { dur: 2.4, hand: 'L', th: 0, dy: -0.35, g: [[0, 0], [0.3, 0.5], [BOW_AT, 1], [1.3, 0.6], [2.4, 0]], pel: [[0, 0], [BOW_AT, 1], [1.5, 0.4], [2.4, 0]], pelTh: -90, ease: 0.2,
    body: (t) => { const k = curve([[0, 0], [BOW_AT, 1], [1.0, 0.85], [1.9, 0], [2.4, 0]])(t); return { rr: [28 * k, 0, 0], b: { Spine01: [12 * k, 0, 0], Spine02: [12 * k, 0, 0], NeckTwist01: [6 * k, 0, 0], Head: [10 * k, 0, 0], R_UpperArm: [-45 * k, 0, 8 * k], R_Forearm: [-95 * k, 0, 0] } }; } };
  return s;
}

// ---- the files' clip lists ------------------------------------------------------
export function mainClips(hu) {
  const enter4 = fourSteps(3.2);
  const enterOld = oldEnter();
  return [
    idleLook('mocap_idle_look', 6.4),
    music('mocap_idle_music', 4.0),
    walk('mocap_walk', hu),
    wave('mocap_wave', 2.4),
    powerLand('mocap_power_land'),
    ledgeSit(),
    enterOld,
    reverse(enterOld, 'ledge_sit_exit'),
    enter4,
    reverse(enter4, 'ledge_sit_exit4'),
    turnClip('t123_l', TURN.pos),
    turnClip('t123_r', TURN.neg),
  ];
}
export const runClips = (hu) => [run('mocap_run_jog', hu)];

// Clips fitted to their reach: [{make(k), reach (units), row}] per file.
export function reachClips(hu, sk, rig) {
  const specs = reachSpecs();
  const rest = restHands(sk, rig);
  const group = (rows) => rows.map(([name, reach, exc]) => ({ make: reachClip(hu, { name, reach, exc, ...specs[name] }, rest), reach: (reach * hu) / 120, exc: (exc * hu) / 120, name }));
  return { kata: group([...PLAYS, ...KATA]), dances: group(DANCES), react: group(REACTS), bow: group([BOW]) };
}
