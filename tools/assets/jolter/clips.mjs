// Jolter's clips, authored as functions of time. hu = his idle height in model units,
// so speeds given in points per second (at 120 pt tall) become units per second.
import * as THREE from 'three';
import { P } from './body.mjs';
import { stand, treadmill, keys, mixPose, addPose, smooth, loopBack, foot, shifted } from '../lib/humanoid.mjs';

export const SPEED = { walk: 96, run: 262, sprint: 331 }; // pt/s at 120 pt tall
export const JUMP = { crouch: 0.735, takeoff: 0.75, touchdown: 1.3, length: 1.9 };
export const WALL = { wall: 0.4501, lip: 0.6701, topf: 0.7501, down0: 0.2589, up: 2.1, down: 1.801, hipwall: 0.4606 };

const sin = Math.sin, cos = Math.cos, PI = Math.PI;
const I0 = stand(P, { arms: 8, elbows: 12, b: { L_Hand: [0, 0, 4], R_Hand: [0, 0, -4] } });
export const idlePose = I0;

const crouch = (d, b = {}, o = {}) => addPose(stand(P, { drop: d, arms: o.arms ?? 14, elbows: o.elbows ?? 25, dz: o.dz ?? 0 }), { rr: [d * 90, 0, 0], b: { Spine02: [d * 40, 0, 0], NeckTwist01: [-d * 100, 0, 0], ...b } });
const armsUp = (a = 155, el = 20) => ({ L_UpperArm: [0, 0, a], R_UpperArm: [0, 0, -a], L_Forearm: [0, 0, el], R_Forearm: [0, 0, -el] });
const withB = (pose, b) => addPose(pose, { b });
const lift = (pose, y) => {
  const out = addPose(pose, { root: [0, y, 0] });
  out.ik = { ...pose.ik, leg: { L: { ...pose.ik.leg.L, at: [pose.ik.leg.L.at[0], pose.ik.leg.L.at[1] + y, pose.ik.leg.L.at[2]] }, R: { ...pose.ik.leg.R, at: [pose.ik.leg.R.at[0], pose.ik.leg.R.at[1] + y, pose.ik.leg.R.at[2]] } } };
  return out;
};
const tuck = (pose, y, k = 0.06) => {
  const out = addPose(pose, { root: [0, y, 0] });
  out.ik = { ...pose.ik, leg: { L: { ...pose.ik.leg.L, at: [P.ankle[0], P.ankle[1] + y + k, 0.02], pitch: -20 }, R: { ...pose.ik.leg.R, at: [-P.ankle[0], P.ankle[1] + y + k * 0.7, -0.03], pitch: -10 } } };
  return out;
};

const once = (name, dur, list) => ({ name, dur, loop: false, fn: keys(list) });

function idle(name = 'idle', dur = 3) {
  return {
    name, dur, loop: true,
    fn: (t) => {
      const w = (2 * PI * t) / dur;
      return addPose(I0, { root: [0.002 * sin(w), -0.003 * (0.5 - 0.5 * cos(2 * w)), 0], b: {
        Spine02: [1.5 * sin(2 * w), 0, 0], NeckTwist01: [-1 * sin(2 * w), 2 * sin(w), 0],
        L_UpperArm: [1.5 * sin(2 * w), 0, 1.5 * (0.5 - 0.5 * cos(2 * w))], R_UpperArm: [1.5 * sin(2 * w), 0, -1.5 * (0.5 - 0.5 * cos(2 * w))],
      } });
    },
  };
}

function lookIdle(name, dur) {
  const base = idle('x', dur).fn;
  const turn = keys([[0, { b: {} }], [0.9, { b: {} }], [1.4, { b: { NeckTwist01: [0, 12, 0], Head: [-6, 26, 4] } }], [2.0, { b: { NeckTwist01: [0, 12, 0], Head: [-6, 26, 4] } }], [2.4, { b: {} }], [2.8, { b: { NeckTwist01: [0, -10, 0], Head: [4, -24, -3] } }], [3.4, { b: { NeckTwist01: [0, -10, 0], Head: [4, -24, -3] } }], [3.9, { b: {} }], [dur, { b: {} }]]);
  return { name, dur, loop: true, fn: (t) => addPose(base(t), turn(t)) };
}

function walk(name, hu, o = {}) {
  const period = o.period || 0.9;
  return { name, dur: period, loop: true, fn: treadmill(P, { period, speed: (SPEED.walk / 120) * hu, duty: 0.6, lift: 0.05, bounce: 0.012, sway: 0.008, arm: o.arm || 22, lean: 4, elbows: 18, drop: 0.012, armOut: 7, twist: 7 }) };
}

function run(name, hu, pts, o) {
  return { name, dur: o.period, loop: true, fn: treadmill(P, { period: o.period, speed: (pts / 120) * hu, duty: o.duty, lift: o.lift, bounce: 0.022, sway: 0.006, arm: o.arm, lean: o.lean, elbows: 75, pump: 10, drop: 0.04, armOut: 10, twist: 9, flight: true, zc: 0.03 }) };
}

function jump() {
  const stretch = withB(lift(stand(P, { arms: 30 }), 0), { L_UpperArm: [-150, 0, 10], R_UpperArm: [-150, 0, -10] });
  const air = withB(tuck(stand(P, { arms: 25 }), 0.02, 0.1), { L_UpperArm: [-80, 0, 30], R_UpperArm: [-80, 0, -30], L_Forearm: [-40, 0, 0], R_Forearm: [-40, 0, 0] });
  const reach = withB(lift(stand(P, { arms: 30 }), -0.015), { L_UpperArm: [-40, 0, 35], R_UpperArm: [-40, 0, -35] });
  const absorb = crouch(0.13, { L_UpperArm: [-35, 0, 25], R_UpperArm: [-35, 0, -25] });
  return once('mocap_jump', JUMP.length, [
    [0, I0], [0.2, I0],
    [JUMP.crouch, crouch(0.17, { L_UpperArm: [45, 0, 15], R_UpperArm: [45, 0, -15] })],
    [JUMP.takeoff, crouch(0.168, { L_UpperArm: [40, 0, 15], R_UpperArm: [40, 0, -15] })],
    [0.86, lift(stretch, 0.04)], [1.05, air], [1.22, air],
    [JUMP.touchdown, reach], [1.45, absorb], [1.75, withB(I0, {})], [JUMP.length, I0],
  ]);
}

export function mainClips(hu) {
  const c = [];
  c.push(idle());
  c.push(walk('walk', hu));
  c.push(once('cheer', 1.6, [[0, I0], [0.25, crouch(0.06, { L_UpperArm: [20, 0, 30], R_UpperArm: [20, 0, -30], L_Forearm: [-90, 0, 0], R_Forearm: [-90, 0, 0] })], [0.5, withB(tuck(I0, 0.07, 0.04), armsUp(150, 15))], [0.75, withB(I0, armsUp(145, 25))], [1.05, withB(I0, armsUp(150, 10))], [1.6, I0]]));
  const chin = { R: { at: [-0.03, 0.77, 0.1], pole: [-1, -0.5, -0.3] } };
  c.push(once('curious', 1.8, [[0, I0], [0.4, { ...withB(I0, { Spine02: [6, 0, 0], Head: [4, 8, 18], NeckTwist01: [0, 5, 6] }), ik: { ...I0.ik, arm: chin } }], [1.4, { ...withB(I0, { Spine02: [6, 0, 0], Head: [2, 12, 22], NeckTwist01: [0, 5, 6] }), ik: { ...I0.ik, arm: chin } }], [1.8, I0]]));
  c.push({ name: 'dizzy', dur: 2.4, loop: false, fn: (t) => {
    const e = smooth(t / 0.3) * (1 - smooth((t - 1.9) / 0.5));
    const w = 2 * PI * t * 1.6;
    return addPose(I0, { root: [0.02 * e * sin(w), -0.03 * e, 0.015 * e * cos(w)], b: {
      Spine01: [6 * e * cos(w), 0, 8 * e * sin(w)], Spine02: [4 * e, 0, 6 * e * sin(w + 0.6)], Head: [12 * e * cos(w + 1), 0, 16 * e * sin(w + 1)],
      L_UpperArm: [-20 * e, 0, 25 * e + 10 * e * sin(w)], R_UpperArm: [-20 * e, 0, -25 * e - 10 * e * cos(w)], L_Forearm: [-30 * e, 0, 0], R_Forearm: [-30 * e, 0, 0] } });
  } });
  c.push({ name: 'fall', dur: 0.8, loop: true, fn: (t) => {
    const w = 2 * PI * t / 0.8;
    return { root: [0, P.pelvis, 0], rr: [-10, 0, 0], b: { Spine02: [-8, 0, 0], Head: [-15, 0, 0],
      L_UpperArm: [-20 + 25 * sin(w), 0, 140 + 20 * cos(w)], R_UpperArm: [-20 - 25 * sin(w), 0, -140 + 20 * sin(w)],
      L_Forearm: [-30, 0, 20], R_Forearm: [-30, 0, -20],
      L_Thigh: [-35 - 25 * sin(w), 0, 8], R_Thigh: [-35 + 25 * sin(w), 0, -8], L_Calf: [60 + 20 * sin(w), 0, 0], R_Calf: [60 - 20 * sin(w), 0, 0], L_Foot: [20, 0, 0], R_Foot: [20, 0, 0] } };
  } });
  c.push(once('happy', 1.5, [[0, I0], [0.2, crouch(0.05, { L_UpperArm: [0, 0, 50], R_UpperArm: [0, 0, -50] })], [0.4, withB(tuck(I0, 0.05, 0.03), { L_UpperArm: [-20, 0, 80], R_UpperArm: [-20, 0, -80], Head: [-10, 0, 0] })], [0.6, crouch(0.05, { L_UpperArm: [0, 0, 60], R_UpperArm: [0, 0, -60] })], [0.8, withB(tuck(I0, 0.05, 0.03), { L_UpperArm: [-20, 0, 85], R_UpperArm: [-20, 0, -85], Head: [-10, 0, 0] })], [1.0, crouch(0.04)], [1.5, I0]]));
  c.push(once('hop', 0.8, [[0, I0], [0.2, crouch(0.08)], [0.38, withB(tuck(I0, 0.06, 0.04), { L_UpperArm: [-30, 0, 30], R_UpperArm: [-30, 0, -30] })], [0.52, lift(I0, 0)], [0.62, crouch(0.06)], [0.8, I0]]));
  c.push(once('land_recover', 1.0, [[0, lift(crouch(0.02), 0)], [0.18, crouch(0.15, { L_UpperArm: [-30, 0, 30], R_UpperArm: [-30, 0, -30] })], [0.5, crouch(0.06)], [1.0, I0]]));
  c.push(once('land_soft', 0.6, [[0, crouch(0.01)], [0.15, crouch(0.07)], [0.6, I0]]));
  c.push(once('land_squat', 0.9, [[0, crouch(0.02)], [0.24, crouch(0.16, { L_UpperArm: [-40, 0, 30], R_UpperArm: [-40, 0, -30] })], [0.55, crouch(0.07)], [0.9, I0]]));
  const hero = { ...crouch(0.24, { Spine02: [25, 0, 0], R_UpperArm: [-20, 0, -70], R_Forearm: [-20, 0, 0], Head: [-20, 0, 0] }, { dz: 0 }), ik: { leg: { L: foot(P, 'L', 0.01, 0, 0.12, 0), R: foot(P, 'R', 0.0, 0.0, -0.14, 40) }, arm: { L: { at: [0.06, 0.03, 0.12], pole: [1, 0, -1] } } } };
  c.push(once('land_hero', 1.3, [[0, crouch(0.03)], [0.3, hero], [0.55, hero], [0.95, crouch(0.08)], [1.3, I0]]));
  c.push(roll());
  c.push(ledgeSit());
  const seated = ledgeSeat(0);
  c.push(once('ledge_sit_enter', 1.2, [[0, I0], [0.45, crouch(0.16, {}, { dz: 0 })], [0.85, { ...seated, root: [0, 0.14, -0.04] }], [1.2, seated]]));
  c.push(once('ledge_sit_exit', 1.2, [[0, seated], [0.35, { ...seated, root: [0, 0.14, -0.04] }], [0.75, crouch(0.16)], [1.2, I0]]));
  c.push(once('look_down', 1.6, [[0, I0], [0.4, withB(crouch(0.03), { Spine02: [18, 0, 0], NeckTwist01: [15, 0, 0], Head: [25, 0, 0] })], [1.2, withB(crouch(0.03), { Spine02: [18, 0, 0], NeckTwist01: [15, 0, 0], Head: [28, 6, 0] })], [1.6, I0]]));
  const shade = { R: { at: [-0.03, 0.9, 0.13], pole: [-1, 0, -0.3] } };
  c.push(once('look_up', 1.6, [[0, I0], [0.4, { ...withB(I0, { Spine02: [-8, 0, 0], NeckTwist01: [-12, 0, 0], Head: [-28, 0, 0] }), ik: { ...I0.ik, arm: shade } }], [1.2, { ...withB(I0, { Spine02: [-8, 0, 0], NeckTwist01: [-12, 4, 0], Head: [-30, 6, 0] }), ik: { ...I0.ik, arm: shade } }], [1.6, I0]]));
  c.push(once('notice', 1.0, [[0, I0], [0.12, withB(lift(I0, 0.01), { Head: [-12, 0, 0], Spine02: [-5, 0, 0], L_UpperArm: [0, 0, 25], R_UpperArm: [0, 0, -25] })], [0.6, withB(I0, { Head: [-8, 0, 0], L_UpperArm: [0, 0, 18], R_UpperArm: [0, 0, -18] })], [1.0, I0]]));
  const charge = crouch(0.14, { Spine02: [18, 0, 0], L_UpperArm: [55, 0, 20], R_UpperArm: [55, 0, -20], L_Forearm: [-50, 0, 0], R_Forearm: [-50, 0, 0] });
  c.push(once('power_anticipate', 0.5, [[0, I0], [0.35, charge], [0.5, charge]]));
  c.push(powerTravel());
  const three = { ...crouch(0.22, { Spine02: [30, 0, 0], R_UpperArm: [30, 0, -60], Head: [-25, 0, 0] }), ik: { leg: { L: foot(P, 'L', 0.02, 0, 0.1, 0), R: foot(P, 'R', 0.02, 0.0, -0.12, 35) }, arm: { L: { at: [0.05, 0.03, 0.14], pole: [1, 0, -1] } } } };
  c.push(once('power_land', 0.9, [[0, crouch(0.05, { Spine02: [30, 0, 0] })], [0.2, three], [0.42, three], [0.9, I0]]));
  c.push(plainSit());
  const sat = plainSeat(0);
  c.push(once('sit_enter', 1.0, [[0, I0], [0.5, crouch(0.12)], [1.0, sat]]));
  c.push(once('sit_exit', 1.0, [[0, sat], [0.5, crouch(0.12)], [1.0, I0]]));
  c.push(once('surprised', 1.2, [[0, I0], [0.12, withB(tuck(I0, 0.04, 0.03), { Spine02: [-12, 0, 0], Head: [-15, 0, 0], ...armsUp(120, 40) })], [0.3, withB(crouch(0.05), { Spine02: [-8, 0, 0], Head: [-10, 0, 0], L_UpperArm: [-40, 0, 60], R_UpperArm: [-40, 0, -60], L_Forearm: [-60, 0, 0], R_Forearm: [-60, 0, 0] })], [0.8, withB(I0, { L_UpperArm: [-20, 0, 30], R_UpperArm: [-20, 0, -30] })], [1.2, I0]]));
  const wound = withB(crouch(0.08), { Spine01: [0, -25, 0], Spine02: [0, -20, 0], Head: [0, 35, 0], R_UpperArm: [20, 0, -70], R_Forearm: [-80, 0, 0], L_UpperArm: [-60, 0, 40] });
  const strike = { ...withB(lift(I0, 0.01), { Spine02: [-6, 10, 0], Head: [-15, 0, 0], R_UpperArm: [0, 0, -170], R_Forearm: [0, 0, -5], L_UpperArm: [0, 0, 35] }), ik: { leg: { L: foot(P, 'L', 0.0, 0.06, 0.04, -20), R: foot(P, 'R') } } };
  c.push(once('trick_windup', 0.6, [[0, I0], [0.5, wound], [0.6, wound]]));
  c.push(once('trick_hold', 0.8, [[0, wound], [0.18, strike], [0.8, withB(strike, { R_Forearm: [0, 0, -12] })]]));
  c.push(once('trick_return', 0.6, [[0, withB(strike, { R_Forearm: [0, 0, -12] })], [0.6, I0]]));
  c.push(wave('wave', 2.0));
  c.push(lookAround('look_around', 2.6));
  return c;
}

function wave(name, dur, big = 1) {
  return { name, dur, loop: false, fn: (t) => {
    const e = smooth(t / 0.35) * (1 - smooth((t - (dur - 0.4)) / 0.4));
    const w = sin(2 * PI * (t - 0.35) * 2.2);
    return addPose(I0, { b: { R_UpperArm: [-10 * e, 0, -150 * e], R_Forearm: [-10 * e, 0, (-20 + 28 * w * big) * e], R_Hand: [0, 0, 10 * w * e], Spine02: [0, 0, 4 * e], Head: [0, -6 * e, -5 * e], L_UpperArm: [0, 0, 4 * e] } });
  } };
}

function lookAround(name, dur) {
  return once(name, dur, [[0, I0], [0.5, withB(I0, { NeckTwist01: [0, 15, 0], Head: [-4, 30, 0], Spine02: [0, 8, 0] })], [1.1, withB(I0, { NeckTwist01: [0, 15, 0], Head: [-4, 32, 0], Spine02: [0, 8, 0] })], [1.6, withB(I0, { NeckTwist01: [0, -15, 0], Head: [-4, -30, 0], Spine02: [0, -8, 0] })], [2.1, withB(I0, { NeckTwist01: [0, -15, 0], Head: [-2, -32, 0], Spine02: [0, -8, 0] })], [dur, I0]]);
}

function roll() {
  const tuckB = { Spine01: [30, 0, 0], Spine02: [30, 0, 0], Head: [40, 0, 0], L_Thigh: [-130, 0, 5], R_Thigh: [-130, 0, -5], L_Calf: [140, 0, 0], R_Calf: [140, 0, 0], L_UpperArm: [-60, 0, 20], R_UpperArm: [-60, 0, -20], L_Forearm: [-60, 0, 0], R_Forearm: [-60, 0, 0] };
  const start = crouch(0.18, { Spine02: [25, 0, 0] });
  return { name: 'land_roll', dur: 1.1, loop: false, fn: (t) => {
    if (t < 0.2) return mixPose(crouch(0.02), start, smooth(t / 0.2));
    if (t < 0.75) {
      const u = (t - 0.2) / 0.55;
      const k = smooth(Math.min(1, u * 4)) * smooth(Math.min(1, (1 - u) * 4));
      const pose = mixPose(start, { root: [0, 0.2, 0], b: tuckB }, k);
      pose.rr = [start.rr[0] + 360 * smooth(u), 0, 0];
      pose.root = [0, start.root[1] * (1 - k) + (0.2 + 0.14 * Math.sin(PI * u)) * k, 0];
      return pose;
    }
    return mixPose(start, I0, smooth((t - 0.75) / 0.35));
  } };
}

export function ledgeSeat(s) {
  return {
    root: [0, 0.045, -0.025], rr: [-4, 0, 0],
    b: { Spine02: [8, 0, 0], Head: [-4, 0, 0] },
    ik: {
      leg: { L: { at: [0.075, -0.11 + 0.015 * s, 0.19 + 0.05 * s], pitch: 15 + 20 * s, pole: [0, 0.4, 1] }, R: { at: [-0.075, -0.11 - 0.015 * s, 0.19 - 0.05 * s], pitch: 15 - 20 * s, pole: [0, 0.4, 1] } },
      arm: { L: { at: [0.135, 0.06, -0.01], pole: [1, 0, -1] }, R: { at: [-0.135, 0.06, -0.01], pole: [-1, 0, -1] } },
    },
  };
}
function ledgeSit() {
  return { name: 'ledge_sit', dur: 3.0, loop: true, fn: (t) => addPose(ledgeSeat(sin((2 * PI * t) / 1.5)), { b: { Head: [0, 6 * sin((2 * PI * t) / 3), 0] } }) };
}
function plainSeat(s) {
  return {
    root: [0, 0.17 + 0.045, -0.02], rr: [-4, 0, 0], b: { Spine02: [8, 0, 0] },
    ik: { leg: { L: { at: [0.08, 0.06 + 0.01 * s, 0.2], pitch: 10, pole: [0, 0.4, 1] }, R: { at: [-0.08, 0.06 - 0.01 * s, 0.2], pitch: 10, pole: [0, 0.4, 1] } },
      arm: { L: { at: [0.13, 0.23, 0.04], pole: [1, 0, -1] }, R: { at: [-0.13, 0.23, 0.04], pole: [-1, 0, -1] } } },
  };
}
function plainSit() {
  return { name: 'sit', dur: 3.0, loop: true, fn: (t) => plainSeat(sin((2 * PI * t) / 3)) };
}
function powerTravel() {
  return { name: 'power_travel', dur: 0.4, loop: true, fn: (t) => {
    const w = (2 * PI * t) / 0.4;
    return { root: [0, P.pelvis + 0.01 * sin(w), 0], rr: [38, 0, 0], b: {
      Spine02: [6, 0, 0], NeckTwist01: [-25, 0, 0], Head: [-20, 0, 0],
      R_UpperArm: [-165, 0, -8], R_Forearm: [0, 0, 0],
      L_UpperArm: [40, 0, 25 + 4 * sin(w)], L_Forearm: [-20, 0, 0],
      L_Thigh: [-10 + 6 * sin(w), 0, 6], R_Thigh: [25 - 6 * sin(w), 0, -6], L_Calf: [40, 0, 0], R_Calf: [70, 0, 0], L_Foot: [30, 0, 0], R_Foot: [35, 0, 0] } };
  } };
}

// ---- the mocap set ---------------------------------------------------------
export function mocapClips(hu, withJump = true) {
  const c = [
    walk('mocap_walk_c', hu, { period: 0.86, arm: 26 }),
    lookIdle('mocap_idle_look', 4.4),
    wave('mocap_wave', 2.2, 1.2),
    run('mocap_run_jog', hu, SPEED.run, { period: 0.62, duty: 0.36, lift: 0.11, arm: 42, lean: 10 }),
    run('mocap_run', hu, SPEED.sprint, { period: 0.54, duty: 0.32, lift: 0.14, arm: 55, lean: 16 }),
  ];
  if (withJump) c.splice(3, 0, jump());
  return c;
}

// ---- wall runs -------------------------------------------------------------
// Running up: the wall is the ground, his head points away from it (-z), he runs +y.
const UPCYCLE = 0.4;
function wallFeet(phase, { speed, dir, pelvisY, duty = 0.28, lift = 0.08 }) {
  const A = (speed * UPCYCLE * duty) / 2;
  const f = (ph) => {
    const x = ((ph % 1) + 1) % 1;
    if (x < duty) { const s = x / duty; return { a: A - 2 * A * s, off: 0 }; }
    const s = (x - duty) / (1 - duty);
    return { a: -A + 2 * A * smooth((s - 0.12) / 0.88), off: lift * Math.pow(sin(PI * s), 0.6) };
  };
  const L = f(phase), R = f(phase + 0.5);
  // Targets are given for the toe on the wall; the ankle sits a foot's length back along the sole.
  const pitch = dir > 0 ? -90 : 90, yaw = dir > 0 ? 0 : 180;
  const toeOff = new THREE.Vector3(0, P.toe[1] - P.ankle[1], P.toe[2] - P.ankle[2]).applyEuler(new THREE.Euler(pitch * PI / 180, yaw * PI / 180, 0, 'YXZ'));
  const toe = (side, g) => ({ at: [side * 0.07 - toeOff.x, pelvisY + dir * g.a - toeOff.y, WALL.wall - g.off - toeOff.z], pitch, yaw });
  return { L: toe(1, L), R: toe(-1, R) };
}
function upTravelPose(t) {
  const ph = t / UPCYCLE, w = 2 * PI * ph;
  const pelvisY = 0.3 + 0.008 * cos(2 * w);
  return {
    root: [0, pelvisY, WALL.wall - WALL.hipwall], rr: [-90 + 12, 0, 0],
    b: { Spine02: [8, 0, 0], NeckTwist01: [-14, 0, 0], Head: [-18, 0, 0],
      L_UpperArm: [-45 * cos(w + PI), 0, 14], R_UpperArm: [-45 * cos(w), 0, -14], L_Forearm: [-70, 0, 0], R_Forearm: [-70, 0, 0] },
    ik: { leg: wallFeet(ph, { speed: WALL.up, dir: 1, pelvisY: 0.3 }) },
  };
}
function downPose(t) {
  const ph = t / UPCYCLE, w = 2 * PI * ph;
  const pelvisY = 0.02 + 0.006 * cos(2 * w);
  return {
    root: [0, pelvisY, WALL.wall - WALL.hipwall], rr: [90 + 14, 180, 0],
    b: { Spine02: [10, 0, 0], NeckTwist01: [-18, 0, 0], Head: [-22, 0, 0],
      L_UpperArm: [-45 - 22 * cos(w + PI), 0, 22], R_UpperArm: [-45 - 22 * cos(w), 0, -22], L_Forearm: [-50, 0, 0], R_Forearm: [-50, 0, 0] },
    ik: { leg: wallFeet(ph, { speed: WALL.down, dir: -1, pelvisY: 0.02 }) },
  };
}
export function wallClips() {
  const top = (dz, dy) => shifted(I0, P, [0, WALL.lip + dy, WALL.topf + dz]);
  const vault = (name, p0) => {
    const s0 = upTravelPose(p0 * UPCYCLE);
    const grab = { ...crouch(0.18, { Spine02: [30, 0, 0] }), root: [0, WALL.lip + 0.02, 0.36], rr: [35, 0, 0] };
    grab.ik = { leg: { L: { at: [0.07, WALL.lip + 0.1, WALL.wall + 0.02], pitch: -40 }, R: { at: [-0.07, WALL.lip - 0.02, WALL.wall - 0.02], pitch: -70 } }, arm: { L: { at: [0.13, WALL.lip + 0.01, WALL.wall + 0.05] }, R: { at: [-0.13, WALL.lip + 0.01, WALL.wall + 0.05] } } };
    const land = shifted(crouch(0.12), P, [0, WALL.lip, WALL.topf]);
    return once(name, 0.7, [[0, s0], [0.25, grab], [0.45, land], [0.7, top(0, 0)]]);
  };
  return [
    once('jolter_up_anticipate', 0.45, [[0, I0], [0.22, crouch(0.14, { L_UpperArm: [40, 0, 15], R_UpperArm: [40, 0, -15] })], [0.45, upTravelPose(0)]]),
    { name: 'jolter_up_travel', dur: UPCYCLE, loop: true, fn: upTravelPose },
    vault('jolter_up_land', 0),
    vault('jolter_up_land_b', 0.5),
    { name: 'jolter_down', dur: UPCYCLE, loop: true, fn: downPose },
  ];
}

// ---- moves and dances ------------------------------------------------------
const dz = (b) => withB(I0, b);
export function moveClips() {
  const c = [];
  c.push(kickups());
  c.push(loopOf('move_stretch_1', 3.0, [[0.6, dz({ ...armsUp(165, 5), Spine02: [-6, 0, 0], Head: [-10, 0, 0] })], [1.6, dz({ ...armsUp(170, 5), Spine01: [0, 0, 12], Spine02: [0, 0, 10] })], [2.3, dz({ ...armsUp(170, 5), Spine01: [0, 0, -12], Spine02: [0, 0, -10] })]]));
  c.push(loopOf('move_stretch_4', 3.2, [[0.8, withB(crouch(0.06), { Spine01: [25, 0, 0], Spine02: [25, 0, 0], L_UpperArm: [-70, 0, 5], R_UpperArm: [-70, 0, -5], Head: [10, 0, 0] })], [1.8, withB(crouch(0.02), { Spine01: [0, 30, 0], Spine02: [0, 25, 0], L_UpperArm: [-10, 0, 80], R_UpperArm: [-10, 0, -80] })], [2.5, withB(crouch(0.02), { Spine01: [0, -30, 0], Spine02: [0, -25, 0], L_UpperArm: [-10, 0, 80], R_UpperArm: [-10, 0, -80] })]]));
  c.push(loopOf('move_idle_02', 2.6, [[0.8, dz({ Spine02: [-4, 0, 4], Head: [-6, 10, 6], L_UpperArm: [0, 0, 12], R_Forearm: [-30, 0, 0] })], [1.8, dz({ Spine02: [2, 0, -3], Head: [2, -8, -4] })]]));
  c.push(loopOf('move_idle_03', 2.8, [[0.7, dz({ R_UpperArm: [-30, 0, -20], R_Forearm: [-100, 0, 0], Head: [0, -10, 0] })], [1.8, dz({ R_UpperArm: [-30, 0, -20], R_Forearm: [-110, 0, 0], Head: [-5, 12, 0], Spine02: [0, 6, 0] })]]));
  c.push(loopOf('move_look_around', 3.0, [[0.7, dz({ NeckTwist01: [0, 18, 0], Head: [-4, 30, 0], Spine02: [0, 10, 0] })], [1.4, dz({ NeckTwist01: [0, 18, 0], Head: [-8, 32, 0], Spine02: [0, 10, 0] })], [2.1, dz({ NeckTwist01: [0, -18, 0], Head: [-4, -30, 0], Spine02: [0, -10, 0] })]]));
  const fistUp = withB(tuck(I0, 0.05, 0.03), { R_UpperArm: [-160, 0, -10], R_Forearm: [-15, 0, 0], L_UpperArm: [0, 0, 20], L_Forearm: [-60, 0, 0], Head: [-12, 0, 0] });
  c.push(once('move_cheer_fist', 1.5, [[0, I0], [0.25, withB(crouch(0.07), { R_UpperArm: [30, 0, -20], R_Forearm: [-110, 0, 0] })], [0.5, fistUp], [0.8, withB(I0, { R_UpperArm: [-150, 0, -10], R_Forearm: [-40, 0, 0] })], [1.0, withB(I0, { R_UpperArm: [-160, 0, -10], R_Forearm: [-10, 0, 0] })], [1.5, I0]]));
  const point = dz({ R_UpperArm: [-95, 20, -10], R_Forearm: [-5, 0, 0], Spine02: [0, -10, 0], Head: [-5, -10, 0], L_UpperArm: [0, 0, 20], L_Forearm: [-90, 0, 0] });
  c.push(once('move_cheer_point', 1.4, [[0, I0], [0.3, point], [0.5, withB(point, { R_UpperArm: [-15, 0, 0] })], [0.7, point], [1.4, I0]]));
  c.push(clap());
  c.push(loopOf('move_tennis_ready', 1.6, [[0.5, withB(crouch(0.06), tennisReady)], [1.1, withB(crouch(0.05), { ...tennisReady, Spine01: [0, 4, 0] })]], { first: withB(crouch(0.06), tennisReady) }));
  c.push(swing('move_tennis_serve', 2.0, 1.2, 'serve'));
  c.push(swing('move_tennis_backhand', 1.5, 0.72, 'back'));
  c.push(swing('move_tennis_twohand', 1.5, 0.74, 'two'));
  c.push(...dances(['robot', 'twist', 'happy']));
  return c;
}
export function danceClips() {
  return dances(['party', 'shuffle', 'zap']);
}

const tennisReady = { Spine02: [14, 0, 0], R_UpperArm: [-40, 0, -20], R_Forearm: [-60, 0, 0], L_UpperArm: [-40, 0, 20], L_Forearm: [-70, 0, 0] };

// A loop that starts and ends on idle's first pose, moving through keys.
function loopOf(name, dur, mid, o = {}) {
  const list = [[0, I0], ...(o.first ? [[0.35, o.first]] : []), ...mid, [dur, I0]];
  return { name, dur, loop: true, fn: keys(list) };
}

function clap() {
  return { name: 'move_clap', dur: 1.8, loop: false, fn: (t) => {
    const e = smooth(t / 0.3) * (1 - smooth((t - 1.4) / 0.4));
    const k = 0.5 - 0.5 * cos(2 * PI * Math.max(0, t - 0.3) * 2.6);
    const apart = 0.07 * k + 0.012;
    const pose = addPose(I0, { b: { Head: [-6 * e, 0, 0] } });
    if (e < 0.02) return pose;
    pose.ik = { ...I0.ik, arm: { L: { at: [apart, 0.56, 0.14], pole: [1, -1, -0.5], w: e }, R: { at: [-apart, 0.56, 0.14], pole: [-1, -1, -0.5], w: e } } };
    return pose;
  } };
}

function swing(name, dur, hit, kind) {
  const ready = withB(crouch(0.06), tennisReady);
  let back, follow;
  if (kind === 'serve') {
    back = withB(lift(I0, 0.0), { Spine02: [-15, 20, 0], R_UpperArm: [40, 0, -150], R_Forearm: [-110, 0, 0], L_UpperArm: [-170, 0, 10], Head: [-25, 0, 0] });
    follow = withB(crouch(0.05), { Spine02: [30, -30, 0], R_UpperArm: [-20, 0, 40], R_Forearm: [-30, 0, 0], L_UpperArm: [0, 0, 30] });
  } else if (kind === 'back') {
    back = withB(crouch(0.06), { Spine01: [0, 40, 0], Spine02: [10, 30, 0], R_UpperArm: [-60, 0, 40], R_Forearm: [-80, 0, 0], L_UpperArm: [-50, 0, -10], L_Forearm: [-80, 0, 0] });
    follow = withB(crouch(0.04), { Spine01: [0, -30, 0], Spine02: [6, -25, 0], R_UpperArm: [-140, 0, -80], R_Forearm: [-20, 0, 0], L_UpperArm: [0, 0, 50] });
  } else {
    back = withB(crouch(0.06), { Spine01: [0, -40, 0], Spine02: [10, -30, 0], R_UpperArm: [-30, 0, -60], R_Forearm: [-70, 0, 0], L_UpperArm: [-50, 0, -20], L_Forearm: [-90, 0, 0] });
    follow = withB(crouch(0.04), { Spine01: [0, 35, 0], Spine02: [6, 30, 0], R_UpperArm: [-130, 0, 60], R_Forearm: [-40, 0, 0], L_UpperArm: [-120, 0, -30], L_Forearm: [-50, 0, 0] });
  }
  // The stroke follows a tanh ramp, so the racket hand is fastest exactly at the hit.
  const a = hit - 0.35, b = hit + 0.4, sig = 0.06;
  const S = (t) => Math.tanh((t - hit) / sig);
  const S0 = S(a), S1 = S(b);
  return { name, dur, loop: false, meta: { hit }, fn: (t) => {
    if (t < a) return mixPose(I0, back, smooth(t / a));
    if (t < b) return mixPose(back, follow, (S(t) - S0) / (S1 - S0));
    return mixPose(follow, ready, smooth((t - b) / (dur - b)));
  } };
}

function kickups() {
  // Four touches a loop: right foot, left foot, right foot, left knee.
  const dur = 2.4;
  const kicks = [[0.3, 'R_Foot'], [0.9, 'L_Foot'], [1.5, 'R_Foot'], [2.1, 'L_Calf']];
  const base = withB(crouch(0.03), { L_UpperArm: [-20, 0, 30], R_UpperArm: [-20, 0, -30], L_Forearm: [-40, 0, 0], R_Forearm: [-40, 0, 0], Head: [18, 0, 0], Spine02: [6, 0, 0] });
  const fn = (t) => {
    const ramp = smooth(t / 0.2) * (1 - smooth((t - (dur - 0.2)) / 0.2));
    let pose = mixPose(I0, base, ramp);
    pose = { ...pose, ik: { leg: { L: foot(P, 'L'), R: foot(P, 'R') } } };
    for (const [tk, part] of kicks) {
      const u = (t - tk) / 0.22;
      if (Math.abs(u) >= 1) continue;
      const e = 0.5 + 0.5 * cos(PI * u);
      const side = part[0];
      if (part.endsWith('Foot')) pose.ik.leg[side] = foot(P, side, -0.02, 0.11 * e, 0.1 * e, -12 * e);
      else pose.ik.leg[side] = foot(P, side, -0.01, 0.16 * e, 0.06 * e, 30 * e, { pole: [0, 0.2, 1] });
    }
    return pose;
  };
  return { name: 'move_kickups', dur, loop: true, fn, meta: { kicks } };
}

function dances(names) {
  const make = {
    robot: (t) => {
      const beat = Math.floor(t / 0.5) % 4, u = smooth(((t % 0.5) / 0.5) * 3);
      const poses = [
        { L_UpperArm: [-90, 0, 10], L_Forearm: [0, 0, 90], R_UpperArm: [0, 0, -80], R_Forearm: [0, 0, -90], Head: [0, 25, 0] },
        { L_UpperArm: [0, 0, 80], L_Forearm: [0, 0, 90], R_UpperArm: [-90, 0, -10], R_Forearm: [0, 0, -90], Head: [0, -25, 0] },
        { L_UpperArm: [-90, 0, 10], L_Forearm: [-90, 0, 0], R_UpperArm: [-90, 0, -10], R_Forearm: [-90, 0, 0], Spine02: [0, 20, 0] },
        { L_UpperArm: [0, 0, 60], L_Forearm: [0, 0, 60], R_UpperArm: [0, 0, -60], R_Forearm: [0, 0, -60], Spine02: [0, -20, 0] },
      ];
      const a = poses[(beat + 3) % 4], b = poses[beat];
      return mixPose(withB(crouch(0.03), a), withB(crouch(0.03), b), u);
    },
    twist: (t) => {
      const w = 2 * PI * t / 0.5;
      const pose = withB(crouch(0.06 + 0.02 * sin(2 * w)), { Pelvis: [0, 25 * sin(w), 0], Spine01: [0, -30 * sin(w), 0], Spine02: [0, -15 * sin(w), 0], L_UpperArm: [-60, 0, 40], R_UpperArm: [-60, 0, -40], L_Forearm: [-70, 0, 0], R_Forearm: [-70, 0, 0] });
      pose.ik = { leg: { L: foot(P, 'L', 0.01, 0, 0, 0, { yaw: 25 * sin(w) }), R: foot(P, 'R', 0.01, 0, 0, 0, { yaw: 25 * sin(w) }) } };
      return pose;
    },
    happy: (t) => {
      const w = 2 * PI * t / 0.6;
      const hopL = Math.max(0, sin(w)), hopR = Math.max(0, -sin(w));
      const pose = withB(crouch(0.03 + 0.02 * (0.5 - 0.5 * cos(2 * w))), { L_UpperArm: [-30, 0, 100 + 40 * hopR], R_UpperArm: [-30, 0, -100 - 40 * hopL], L_Forearm: [0, 0, 30], R_Forearm: [0, 0, -30], Head: [0, 0, 10 * sin(w)], Spine02: [0, 0, 6 * sin(w)] });
      pose.ik = { leg: { L: foot(P, 'L', 0, 0.05 * hopL, 0.02 * hopL, -10 * hopL), R: foot(P, 'R', 0, 0.05 * hopR, 0.02 * hopR, -10 * hopR) } };
      return pose;
    },
    party: (t) => {
      const w = 2 * PI * t / 0.55;
      const pose = withB(crouch(0.04 + 0.03 * (0.5 - 0.5 * cos(2 * w))), { R_UpperArm: [-20 + 10 * sin(2 * w), 0, -150], R_Forearm: [0, 0, -20], L_UpperArm: [0, 0, 30 + 20 * sin(w)], L_Forearm: [-70, 0, 0], Spine02: [0, 10 * sin(w), 5 * sin(w)], Head: [-10 * sin(2 * w), 0, 0] });
      const side = 0.03 * sin(w);
      pose.root = [side, pose.root[1], 0];
      return pose;
    },
    shuffle: (t) => {
      const w = 2 * PI * t / 0.8;
      const a = Math.max(0, sin(w)), b = Math.max(0, -sin(w));
      const pose = withB(crouch(0.05), { L_UpperArm: [-50, 0, 30], R_UpperArm: [-50, 0, -30], L_Forearm: [-80 + 30 * a, 0, 0], R_Forearm: [-80 + 30 * b, 0, 0], Spine02: [0, 0, 8 * sin(w)] });
      pose.ik = { leg: { L: foot(P, 'L', 0.03 * a, 0.04 * a, 0.06 * sin(w), -15 * a), R: foot(P, 'R', 0.03 * b, 0.04 * b, -0.06 * sin(w), -15 * b) } };
      return pose;
    },
    zap: (t) => {
      const w = 2 * PI * t / 1.0, k = 0.5 - 0.5 * cos(w);
      const pose = withB(crouch(0.03 + 0.05 * k), { R_UpperArm: [-90 - 70 * k, 0, -20], R_Forearm: [-10, 0, 0], L_UpperArm: [-90 + 70 * k, 0, 20], L_Forearm: [-10, 0, 0], Spine02: [0, 25 * sin(w), 0], Head: [0, -15 * sin(w), 0] });
      return pose;
    },
  };
  const lens = { robot: 2.0, twist: 2.0, happy: 2.4, party: 2.2, shuffle: 2.4, zap: 2.0 };
  return names.map((n) => {
    const dur = lens[n];
    // Enter from idle's first pose and return to it, so each loop starts like the moves do.
    return { name: `move_dance_${n}`, dur, loop: true, fn: loopBack((t) => mixPose(I0, make[n](t), smooth(t / 0.3)), dur, 0.3) };
  });
}
