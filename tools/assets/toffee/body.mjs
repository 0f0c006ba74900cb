// Toffee's body: a ginger cat, her standing height (ears' tips) fixed by the page's gait
// limits, her origin between the paws, +z her nose, +x her left. Bones carry the file's
// dotted names (the loader drops the dots: claw_f.L is claw_fL on the page).
import * as THREE from 'three';
import { Skeleton } from '../lib/rig.mjs';
import { lathe, ellipsoid, capsule, tube, mirror, Piece } from '../lib/geom.mjs';
import { pawRig } from '../lib/quadruped.mjs';
import { Sheet } from '../lib/bake.mjs';

// The page scales her to 100 points by her bind-pose height; her trot (262 pt/s at 1.18
// units/s) and her dash (331 pt/s at 2.406 units/s) must both play at 0.75 to 1.25 times,
// which holds for a height of 0.5453 to 0.5631 units.
export const HEIGHT = 0.554;
export const SPEED = { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 };
export const MOUTH = 'mouth';

// Design units; scaled once so the bind pose is HEIGHT tall.
const D = {
  Spine_base: [0, 0.335, -0.19], spine_01: [0, 0.345, -0.1], spine_02: [0, 0.35, -0.01], spine_03: [0, 0.352, 0.08], spine_04: [0, 0.35, 0.16],
  neck: [0, 0.37, 0.225], head: [0, 0.43, 0.295], headTip: [0, 0.425, 0.44],
  mouth: [0, 0.392, 0.392], eye: [0.031, 0.452, 0.391], ear1: [0.04, 0.487, 0.318], ear2: [0.058, 0.548, 0.306],
  tail: [[0, 0.35, -0.265], [0, 0.366, -0.33], [0, 0.396, -0.376], [0, 0.436, -0.404], [0, 0.48, -0.418], [0, 0.522, -0.422]],
  hipF: [0.055, 0.315, 0.18], legF: [0.06, 0.18, 0.125], footF: [0.06, 0.05, 0.185], clawF: [0.06, 0.012, 0.222],
  hipB: [0.06, 0.31, -0.2], legB: [0.065, 0.19, -0.125], footB: [0.065, 0.085, -0.255], clawB: [0.065, 0.012, -0.19],
};
const S = HEIGHT / 0.5536; // the design's bind height, measured once (checked by the tests)
const sc = (v) => v.map((x) => x * S);
const mx = (v) => [-v[0], v[1], v[2]];

export const P = {
  S,
  root: sc(D.Spine_base),
  claw: { fL: sc(D.clawF), fR: mx(sc(D.clawF)), bL: sc(D.clawB), bR: mx(sc(D.clawB)) },
  mouth: sc(D.mouth), eye: sc(D.eye),
};

export function skeleton() {
  const B = (name, parent, pos, tip) => ({ name, parent, pos: sc(pos), ...(tip ? { tip: sc(tip) } : {}) });
  const bones = [
    B('Spine_base', null, D.Spine_base),
    B('spine_01', 'Spine_base', D.spine_01), B('spine_02', 'spine_01', D.spine_02), B('spine_03', 'spine_02', D.spine_03), B('spine_04', 'spine_03', D.spine_04),
    B('neck', 'spine_04', D.neck), B('head', 'neck', D.head, D.headTip), B('mouth', 'head', D.mouth, [0, 0.39, 0.42]),
  ];
  for (const [s, k] of [['L', 1], ['R', -1]]) {
    const m = (v) => [k * v[0], v[1], v[2]];
    bones.push(B(`eye.${s}`, 'head', m(D.eye), m([D.eye[0], D.eye[1], D.eye[2] + 0.02])));
    bones.push(B(`ear_1.${s}`, 'head', m(D.ear1)), B(`ear_2.${s}`, `ear_1.${s}`, m(D.ear2), m([0.062, 0.57, 0.303])));
  }
  D.tail.slice(0, 5).forEach((p, i) => bones.push(B(`tail_0${i + 1}`, i ? `tail_0${i}` : 'Spine_base', p, i === 4 ? D.tail[5] : undefined)));
  for (const [s, k] of [['L', 1], ['R', -1]]) {
    const m = (v) => [k * v[0], v[1], v[2]];
    bones.push(B(`hip_f.${s}`, 'spine_04', m(D.hipF)), B(`leg_f.${s}`, `hip_f.${s}`, m(D.legF)), B(`foot_f.${s}`, `leg_f.${s}`, m(D.footF)), B(`claw_f.${s}`, `foot_f.${s}`, m(D.clawF), m([D.clawF[0], 0.012, D.clawF[2] + 0.03])));
    bones.push(B(`hip_b.${s}`, 'Spine_base', m(D.hipB)), B(`leg_b.${s}`, `hip_b.${s}`, m(D.legB)), B(`foot_b.${s}`, `leg_b.${s}`, m(D.footB)), B(`claw_b.${s}`, `foot_b.${s}`, m(D.clawB), m([D.clawB[0], 0.012, D.clawB[2] + 0.03])));
  }
  return { sk: new Skeleton(bones), rig: pawRig() };
}

// ---- mesh ------------------------------------------------------------------
const swapSide = (n) => n.replace(/\.L$/, '.@').replace(/\.R$/, '.L').replace(/\.@$/, '.R');
function mirrorCat(pc) {
  const m = mirror(pc);
  m.bones = pc.bones.map(swapSide);
  if (pc.weights) m.weights = Object.fromEntries(Object.entries(pc.weights).map(([k, v]) => [swapSide(k), v]));
  m.tag = pc.tag; m.furw = pc.furw; m.side = -(pc.side || 0);
  m.flowFn = pc.flowFn ? (p) => { const f = pc.flowFn([-p[0], p[1], p[2]]); return [-f[0], f[1], f[2]]; } : null;
  return m;
}

const V = (a) => new THREE.Vector3().fromArray(a);
const T = (pc, tag, furw = 1, flowFn = null) => { pc.tag = tag; pc.furw = furw; pc.flowFn = flowFn; return pc; };
const back = () => [0, -0.25, -1];
const down = () => [0, -1, 0.15];

// Whiskers: thin cards, u along the hair, in the island the page looks for.
export const WHISKER_ISLAND = [0.006, 0.106, 0.084, 0.129];
function whisker(root, dir, len, droop) {
  const pc = new Piece('whisker', ['head']);
  const d = V(dir).normalize(), side = new THREE.Vector3(0, 1, 0).cross(d).normalize();
  const up = d.clone().cross(side).normalize();
  const w = 0.0022 * S;
  for (let i = 0; i <= 4; i++) {
    const s = i / 4;
    const c = V(root).add(d.clone().multiplyScalar(len * s)).add(new THREE.Vector3(0, -droop * s * s, 0));
    for (const j of [0, 1]) pc.vert(c.clone().add(up.clone().multiplyScalar((j - 0.5) * w)), side, s, j);
  }
  for (let i = 0; i < 4; i++) { const a = i * 2; pc.idx.push(a, a + 2, a + 1, a + 1, a + 2, a + 3); }
  return T(pc.rigid('head'), 'whisker', 0);
}

// A fur card: a tuft leaving the surface at `base` along `dir`, its own little rectangle.
let cards = 0;
function card(base, dir, len, width, bones, normal) {
  const name = `card${cards++}`;
  const pc = new Piece(name, bones);
  const d = V(dir).normalize(), n = V(normal).normalize();
  const side = d.clone().cross(n).normalize();
  const b = V(base);
  for (let i = 0; i <= 2; i++) {
    const s = i / 2;
    const c = b.clone().add(d.clone().multiplyScalar(len * s)).add(n.clone().multiplyScalar(0.004 * S * s));
    const w = width * (1 - 0.35 * s);
    for (const j of [0, 1]) pc.vert(c.clone().add(side.clone().multiplyScalar((j - 0.5) * w)), n, j, 1 - s);
  }
  for (let i = 0; i < 2; i++) { const a = i * 2; pc.idx.push(a, a + 2, a + 1, a + 1, a + 2, a + 3); }
  return T(pc, 'card', 0.5, () => d.toArray());
}

export function pieces() {
  cards = 0;
  const s = (v) => sc(v);
  const out = [];
  const spine = ['Spine_base', 'spine_01', 'spine_02', 'spine_03', 'spine_04'];
  const torsoPath = [[0, 0.33, -0.29], [0, 0.336, -0.245], [0, 0.332, -0.16], [0, 0.322, -0.06], [0, 0.322, 0.04], [0, 0.33, 0.125], [0, 0.34, 0.19], [0, 0.352, 0.232]];
  out.push(T(tube('torso', spine, { path: torsoPath.map(s), radii: [0.03, 0.078, 0.09, 0.09, 0.089, 0.088, 0.08, 0.055].map((r) => r * S), segs: 22, sx: 0.74 }), 'torso', 1, back));
  // a deep chest and a round rump over the straight barrel
  out.push(T(ellipsoid('chest', ['spine_03', 'spine_04'], { c: s([0, 0.3, 0.15]), r: sc([0.066, 0.098, 0.085]), rot: [12, 0, 0], segs: 20, rings: 12 }), 'torso', 1, back));
  out.push(T(ellipsoid('rump', ['Spine_base', 'spine_01'], { c: s([0, 0.328, -0.205]), r: sc([0.07, 0.082, 0.085]), segs: 20, rings: 12 }), 'torso', 1, back));
  out.push(T(capsule('neck', ['spine_04', 'neck', 'head'], { a: s([0, 0.345, 0.19]), b: s([0, 0.418, 0.3]), ra: 0.062 * S, rb: 0.052 * S, segs: 16, sx: 0.85 }), 'neck', 1, back));
  out.push(T(ellipsoid('head', ['head'], { c: s([0, 0.438, 0.332]), r: sc([0.07, 0.064, 0.07]), segs: 24, rings: 16 }).rigid('head'), 'head', 1, back));
  out.push(T(ellipsoid('muzzle', ['head'], { c: s([0, 0.404, 0.388]), r: sc([0.036, 0.028, 0.032]), segs: 16, rings: 10 }).rigid('head'), 'muzzle', 0.6, back));
  out.push(T(ellipsoid('chin', ['head', 'mouth'], { c: s([0, 0.386, 0.378]), r: sc([0.023, 0.016, 0.022]), segs: 12, rings: 8 }).rigid({ head: 0.5, mouth: 0.5 }), 'chin', 0.6, back));
  out.push(T(ellipsoid('nose', ['head'], { c: s([0, 0.425, 0.417]), r: sc([0.011, 0.0075, 0.007]), segs: 10, rings: 6 }).rigid('head'), 'nose', 0));
  const sided = [];
  sided.push(T(ellipsoid('cheek', ['head'], { c: s([0.038, 0.414, 0.352]), r: sc([0.042, 0.036, 0.044]), segs: 16, rings: 10 }).rigid('head'), 'cheek', 1, back));
  sided.push(T(ellipsoid('eye', ['eye.L'], { c: P.eye, r: sc([0.018, 0.02, 0.012]), rot: [0, 28, 0], segs: 16, rings: 10 }).rigid('eye.L'), 'eye', 0));
  const ear = lathe('ear', ['ear_1.L', 'ear_2.L'], { origin: s([0.04, 0.482, 0.32]), axis: V(D.ear2).sub(V([0.04, 0.482, 0.32])).toArray(), profile: [[0.034 * S, 0], [0.024 * S, 0.03 * S], [0.012 * S, 0.055 * S], [0.002 * S, 0.072 * S]], side: [1, 0, 0.25], sz: 0.55, segs: 12, capStart: true });
  sided.push(T(ear.rigid({ 'ear_1.L': 0.6, 'ear_2.L': 0.4 }), 'ear', 0.4, () => [0, 1, 0]));
  // front leg
  sided.push(T(ellipsoid('shoulder', ['spine_04', 'hip_f.L'], { c: s([0.05, 0.285, 0.165]), r: sc([0.045, 0.07, 0.06]) }), 'shoulder', 1, down));
  sided.push(T(capsule('armF', ['hip_f.L', 'leg_f.L'], { a: s(D.hipF), b: s(D.legF), ra: 0.048 * S, rb: 0.035 * S, segs: 12 }), 'legF', 1, down));
  sided.push(T(capsule('foreF', ['leg_f.L', 'foot_f.L'], { a: s(D.legF), b: s(D.footF), ra: 0.033 * S, rb: 0.026 * S, segs: 12 }), 'legF', 1, down));
  sided.push(T(ellipsoid('pawF', ['foot_f.L', 'claw_f.L'], { c: s([0.06, 0.024, 0.204]), r: sc([0.03, 0.023, 0.04]), segs: 14, rings: 8 }), 'paw', 0.5, () => [0, 0, 1]));
  // hind leg
  sided.push(T(ellipsoid('thigh', ['Spine_base', 'hip_b.L', 'leg_b.L'], { c: s([0.056, 0.255, -0.17]), r: sc([0.056, 0.095, 0.085]), rot: [-20, 0, 0], segs: 16, rings: 10 }), 'thigh', 1, down));
  sided.push(T(capsule('shin', ['leg_b.L', 'foot_b.L'], { a: s(D.legB), b: s(D.footB), ra: 0.04 * S, rb: 0.025 * S, segs: 12 }), 'legB', 1, down));
  sided.push(T(capsule('hock', ['foot_b.L', 'claw_b.L'], { a: s(D.footB), b: s([0.065, 0.02, -0.2]), ra: 0.025 * S, rb: 0.024 * S, segs: 10 }), 'legB', 1, down));
  sided.push(T(ellipsoid('pawB', ['foot_b.L', 'claw_b.L'], { c: s([0.065, 0.022, -0.19]), r: sc([0.029, 0.022, 0.04]), segs: 14, rings: 8 }), 'paw', 0.5, () => [0, 0, 1]));
  // whiskers, four to a side, fanned back and a little down
  [[0.03, 0.0], [0.1, 0.004], [-0.06, -0.004], [0.18, 0.008]].forEach(([spread, dy], i) => {
    sided.push(whisker(s([0.026, 0.404 + dy - i * 0.002, 0.402]), [1, spread * 0.6 - 0.08, -0.25 - spread], (0.11 - i * 0.008) * S, 0.012 * S));
  });
  // tufts: the cheek ruff and the haunches
  const n = (x, y, z) => [x, y, z];
  for (let i = 0; i < 4; i++) sided.push(card(s([0.06, 0.425 - i * 0.012, 0.345 - i * 0.008]), [1, -0.35 - i * 0.15, -0.5], 0.035 * S, 0.028 * S, ['head'], n(0.6, 0.2, 0.3)));
  for (let i = 0; i < 3; i++) sided.push(card(s([0.07, 0.3 - i * 0.02, -0.2 - i * 0.02]), [0.4, -0.4, -1], 0.035 * S, 0.03 * S, ['Spine_base', 'hip_b.L'], n(1, 0, 0)));
  for (const pc of sided) { out.push(pc); out.push(mirrorCat(pc)); }
  // tail and its tip tuft
  const tailBones = ['tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05'];
  const tailPath = [[0, 0.345, -0.25], ...D.tail, [0, 0.54, -0.423]];
  out.push(T(tube('tail', tailBones, { path: tailPath.map(s), radii: [0.036, 0.032, 0.03, 0.028, 0.026, 0.023, 0.018, 0.004].map((r) => r * S), segs: 12 }), 'tail', 1, (p) => {
    const k = Math.min(5, Math.max(0, Math.round(-(p[2] / S + 0.265) / 0.045)));
    const a = D.tail[Math.max(0, k - 1)], b = D.tail[Math.min(5, k + 1)];
    return [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
  }));
  return out;
}

export function sheet(list) {
  const sh = new Sheet();
  sh.place('whisker', ...WHISKER_ISLAND);
  const big = { torso: [0.5, 0.3], chest: [0.18, 0.14], rump: [0.16, 0.12], head: [0.3, 0.22], neck: [0.22, 0.16], tail: [0.3, 0.12], thigh: [0.16, 0.14], cheek: [0.12, 0.1], shoulder: [0.1, 0.1] };
  const seen = new Set();
  for (const pc of list) {
    if (seen.has(pc.cell) || pc.cell === 'whisker') continue;
    seen.add(pc.cell);
    // Mirrored pieces keep their cell (the coat is symmetric where they meet).
    const [w, h] = big[pc.cell] || (pc.tag === 'card' ? [0.03, 0.04] : [0.085, 0.075]);
    sh.add(pc.cell, w, h);
  }
  return sh;
}
