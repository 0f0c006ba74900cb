// A humanoid skeleton with the bone names both heroes share, and motion builders on it:
// standing poses, treadmill walks and runs with planted feet, in-place steps.
import { Skeleton, keys, mixPose, addPose, smooth, clamp, lerp } from './rig.mjs';

// p: proportions (model units). Returns {sk, rig, p}.
export function humanoid(p, extra = []) {
  const s = (v) => v;
  const bones = [
    { name: 'Pelvis', parent: null, pos: [0, p.pelvis, 0] },
    { name: 'Spine01', parent: 'Pelvis', pos: [0, p.spine1, 0] },
    { name: 'Spine02', parent: 'Spine01', pos: [0, p.spine2, 0] },
    { name: 'NeckTwist01', parent: 'Spine02', pos: [0, p.neck1, 0] },
  ];
  if (p.neck2) bones.push({ name: 'NeckTwist02', parent: 'NeckTwist01', pos: [0, p.neck2, 0] });
  bones.push({ name: 'Head', parent: p.neck2 ? 'NeckTwist02' : 'NeckTwist01', pos: [0, p.head, 0], tip: [0, p.head + 0.2 * p.height, 0] });
  for (const [S, k] of [['L', 1], ['R', -1]]) {
    bones.push(
      { name: `${S}_Clavicle`, parent: 'Spine02', pos: [k * p.clav[0], p.clav[1], p.clav[2]] },
      { name: `${S}_UpperArm`, parent: `${S}_Clavicle`, pos: [k * p.shoulder[0], p.shoulder[1], p.shoulder[2]] },
      { name: `${S}_Forearm`, parent: `${S}_UpperArm`, pos: [k * p.elbow[0], p.elbow[1], p.elbow[2]] },
      { name: `${S}_Hand`, parent: `${S}_Forearm`, pos: [k * p.wrist[0], p.wrist[1], p.wrist[2]], rest: S === 'R' ? p.rHandRest : undefined, tip: [k * p.wrist[0], p.wrist[1] - p.handLen, p.wrist[2] + 0.01] },
    );
  }
  for (const [S, k] of [['L', 1], ['R', -1]]) {
    bones.push(
      { name: `${S}_Thigh`, parent: 'Pelvis', pos: [k * p.hip[0], p.hip[1], p.hip[2]] },
      { name: `${S}_Calf`, parent: `${S}_Thigh`, pos: [k * p.knee[0], p.knee[1], p.knee[2]] },
      { name: `${S}_Foot`, parent: `${S}_Calf`, pos: [k * p.ankle[0], p.ankle[1], p.ankle[2]] },
      { name: `${S}_ToeBase`, parent: `${S}_Foot`, pos: [k * p.toe[0], p.toe[1], p.toe[2]], tip: [k * p.toe[0], p.toe[1], p.toe[2] + 0.05 * p.height] },
    );
  }
  bones.push(...extra);
  const sk = new Skeleton(bones);
  const rig = {
    leg: { L: ['L_Thigh', 'L_Calf', 'L_Foot', 'L_ToeBase'], R: ['R_Thigh', 'R_Calf', 'R_Foot', 'R_ToeBase'] },
    arm: { L: ['L_UpperArm', 'L_Forearm', 'L_Hand'], R: ['R_UpperArm', 'R_Forearm', 'R_Hand'] },
  };
  void s;
  return { sk, rig, p };
}

// The bones a clip moves, for measuring (chains that only springs drive are left out).
export const bodyBones = (sk) => sk.bones.map((b) => b.name).filter((n) => !/^(Scarf|Hair)/.test(n));

// ---- pose helpers ---------------------------------------------------------
export const foot = (p, side, dx = 0, dy = 0, dz = 0, pitch = 0, extra = {}) => {
  const k = side === 'L' ? 1 : -1;
  return { at: [k * p.ankle[0] + k * dx, p.ankle[1] + dy, p.ankle[2] + dz], pitch, ...extra };
};
export const feetAt = (p, l = [0, 0, 0], r = [0, 0, 0], lp = 0, rp = 0) => ({
  L: foot(p, 'L', l[0], l[1], l[2], lp), R: foot(p, 'R', r[0], r[1], r[2], rp),
});

// Standing pose: pelvis drop d (bends the knees), arms hanging with a little spread.
export function stand(p, { drop = 0, arms = 8, elbows = 10, dx = 0, dz = 0, b = {} } = {}) {
  return {
    root: [dx, p.pelvis - drop, dz],
    b: {
      L_UpperArm: [0, 0, arms], R_UpperArm: [0, 0, -arms],
      L_Forearm: [-elbows, 0, 0], R_Forearm: [-elbows, 0, 0],
      ...b,
    },
    ik: { leg: { L: foot(p, 'L', 0, 0, 0 + dz), R: foot(p, 'R', 0, 0, 0 + dz) } },
  };
}

// Moves the planted feet with the whole body (for poses offset on the ground).
export function shifted(pose, p, [x, y, z]) {
  const out = addPose(pose, { root: [x, y, z] });
  if (pose.ik && pose.ik.leg) {
    out.ik = { ...pose.ik, leg: {} };
    for (const [s, f] of Object.entries(pose.ik.leg)) out.ik.leg[s] = { ...f, at: [f.at[0] + x, f.at[1] + y, f.at[2] + z] };
  }
  if (pose.ik && pose.ik.arm) {
    out.ik.arm = {};
    for (const [s, f] of Object.entries(pose.ik.arm)) out.ik.arm[s] = f.rel ? f : { ...f, at: [f.at[0] + x, f.at[1] + y, f.at[2] + z] };
  }
  return out;
}

// Phase of a foot along a treadmill: planted for `duty` of the cycle sliding -z.
function treadFoot(phase, { A, duty, lift, zc }) {
  const ph = ((phase % 1) + 1) % 1;
  if (ph < duty) {
    const s = ph / duty;
    return { z: zc + A - 2 * A * s, y: 0, pitch: 0, planted: true };
  }
  const s = (ph - duty) / (1 - duty);
  const z = zc - A + 2 * A * (s < 0.15 ? 0 : smooth((s - 0.15) / 0.85));
  const y = lift * Math.pow(Math.sin(Math.PI * s), 0.6);
  const pitch = -25 * Math.sin(Math.PI * s) * (1 - s) + 12 * Math.sin(Math.PI * s) * s;
  return { z, y, pitch, planted: false };
}

// In-place walk or run: the planted foot slides -z at `speed` units/s.
export function treadmill(p, o) {
  const { period: P, speed, duty, lift, bounce = 0.01, sway = 0.01, arm = 20, lean = 4, elbows = 20, drop = 0.01, zc = 0.01, armOut = 6, twist = 6 } = o;
  const A = (speed * P * duty) / 2;
  return (t) => {
    const ph = t / P;
    const fl = treadFoot(ph, { A, duty, lift, zc });
    const fr = treadFoot(ph + 0.5, { A, duty, lift, zc });
    const w = 2 * Math.PI * ph;
    const y = p.pelvis - drop - bounce * (0.5 + 0.5 * Math.cos(2 * w)) + (o.flight ? bounce * 0.8 * Math.max(0, -Math.cos(2 * w)) : 0);
    const sw = Math.sin(w);
    const pose = {
      root: [sway * Math.sin(w), y, 0],
      rr: [lean, twist * 0.5 * sw, 0],
      b: {
        Spine01: [lean * 0.3, -twist * sw, 0],
        Spine02: [lean * 0.3, -twist * 0.6 * sw, 0],
        NeckTwist01: [-lean * 0.8, twist * 0.8 * sw, 0],
        L_UpperArm: [-arm * Math.cos(w + Math.PI), 0, armOut], R_UpperArm: [-arm * Math.cos(w), 0, -armOut],
        L_Forearm: [-elbows - (o.pump || 0) * (0.5 + 0.5 * Math.cos(w + Math.PI)), 0, 0],
        R_Forearm: [-elbows - (o.pump || 0) * (0.5 + 0.5 * Math.cos(w)), 0, 0],
        ...(o.b || {}),
      },
      ik: { leg: {
        L: foot(p, 'L', 0, fl.y, fl.z, fl.pitch),
        R: foot(p, 'R', 0, fr.y, fr.z, fr.pitch),
      } },
      planted: [fl.planted, fr.planted],
    };
    return pose;
  };
}

// Periodic offsets on top of a pose function.
export const over = (baseFn, deltaFn) => (t) => addPose(baseFn(t), deltaFn(t));
export const at = (pose) => () => pose;
export { keys, mixPose, addPose, smooth, clamp, lerp };

// Loop helper: blends the end of a motion back into its start pose over `tail` seconds.
export function loopBack(fn, dur, tail = 0.3) {
  const start = fn(0);
  return (t) => {
    const pz = fn(t);
    if (t <= dur - tail) return pz;
    return mixPose(pz, start, smooth((t - (dur - tail)) / tail));
  };
}
