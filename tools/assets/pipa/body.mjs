// Pipa's body: a small round songbird, laid out on the 128-unit drawing sheet her page
// paints its feather, tail and eye cards on (a view of her right side, beak to the right,
// y down). Model space: +z her beak, +y up, +x her left; one sheet unit is 0.01.
import * as THREE from 'three';
import { Skeleton } from '../lib/rig.mjs';
import { ellipsoid, lathe, tube, mirror, Piece } from '../lib/geom.mjs';

export const GROUND = 112.5; // the sheet's y of the ground under her toes
export const Q = (X, Y, x = 0) => [x, (GROUND - Y) / 100, (X - 60) / 100];

// Card outlines of the sheet (the same numbers the page draws with).
export const PRIMARIES = [[62, 88, 15, 98.6], [60, 90, 20, 100.2], [58, 92, 25, 101.2], [56, 93.5, 31, 101.6], [54, 94.5, 37, 101.4]];
export const EYE = { c: [86.5, 43.5], r: 3.5 };
export const CARD_NODES = { eye: 'PipaAffA_PipaEyeCard', lid: 'PipaEyeShut', far: 'PipaAffA_PipaFarCard' };

export function skeleton() {
  const b = (name, parent, X, Y, x = 0, tip) => ({ name, parent, pos: Q(X, Y, x), ...(tip ? { tip: Q(...tip) } : {}) });
  const bones = [
    b('RigPelvis', null, 58, 80),
    b('RigSpine', 'RigPelvis', 66, 68), b('RigNeck', 'RigSpine', 76, 58), b('RigHead', 'RigNeck', 83, 48, 0, [96, 47]),
    b('RigJaw', 'RigHead', 91, 50, 0, [99, 50]),
    b('RigTail1', 'RigPelvis', 44, 88), b('RigTail2', 'RigTail1', 30, 95, 0, [8, 104]),
  ];
  for (const [S, k] of [['L', 1], ['R', -1]]) {
    bones.push(
      b(`Rig${S}Wing`, 'RigSpine', 66, 62, k * 0.1), b(`Rig${S}Wing2`, `Rig${S}Wing`, 50, 76, k * 0.115), b(`Rig${S}WingTip`, `Rig${S}Wing2`, 40, 86, k * 0.11, [15, 98, k * 0.1]),
      b(`Rig${S}LegHip`, 'RigPelvis', 58, 86, k * 0.05), b(`Rig${S}LegKnee`, `Rig${S}LegHip`, 62, 97, k * 0.05), b(`Rig${S}LegAnkle`, `Rig${S}LegKnee`, 59, 106, k * 0.045), b(`Rig${S}LegToe`, `Rig${S}LegAnkle`, 67, 112, k * 0.045, [70, 112.5, k * 0.045]),
    );
  }
  const sk = new Skeleton(bones);
  const rig = { leg: { L: ['RigLLegHip', 'RigLLegKnee', 'RigLLegAnkle', 'RigLLegToe'], R: ['RigRLegHip', 'RigRLegKnee', 'RigRLegAnkle', 'RigRLegToe'] }, arm: {} };
  return { sk, rig };
}

const swap = (n) => n.replace(/^Rig([LR])/, (_, s) => `Rig${s === 'L' ? 'R' : 'L'}`);
function mirrorBird(pc) {
  const m = mirror(pc);
  m.bones = pc.bones.map(swap);
  if (pc.weights) m.weights = Object.fromEntries(Object.entries(pc.weights).map(([k, v]) => [swap(k), v]));
  m.tex = pc.tex;
  return m;
}

// A flat card from a sheet outline: vertices placed on the sheet at depth x, UVs the sheet
// coordinates over 128 (v down, as the page draws them).
export function sheetCard(name, outline, x, bones, { normal = -1, shift = [0, 0, 0], scale = 1, origin = [0, 0, 0] } = {}) {
  const pc = new Piece(name, bones);
  const pts = outline.map(([X, Y]) => new THREE.Vector2(X, Y));
  const tris = THREE.ShapeUtils.triangulateShape(pts, []);
  const n = new THREE.Vector3(normal, 0, 0);
  for (const [X, Y] of outline) {
    const p = new THREE.Vector3(...Q(X, Y, x)).add(new THREE.Vector3(...shift)).sub(new THREE.Vector3(...origin)).multiplyScalar(scale);
    pc.vert(p, n, X / 128, 1 - Y / 128);
  }
  for (const [a, b, c] of tris) pc.idx.push(a, b, c);
  return pc;
}

// Quadratic curve points.
function quad(a, c, b, n = 8) {
  const out = [];
  for (let i = 0; i <= n; i++) {
    const t = i / n, u = 1 - t;
    out.push([u * u * a[0] + 2 * u * t * c[0] + t * t * b[0], u * u * a[1] + 2 * u * t * c[1] + t * t * b[1]]);
  }
  return out;
}
export function primaryOutline(i) {
  const [bx, by, tx, ty] = PRIMARIES[i];
  const mx = (bx + tx) / 2, my = (by + ty) / 2;
  return [...quad([bx, by - 3], [mx, my - 3.4], [tx, ty]), ...quad([tx, ty], [mx + 2, my + 2.6], [bx, by + 2.6]).slice(1, -1)];
}
function cubic(a, c1, c2, b, n = 6) {
  const out = [];
  for (let i = 0; i <= n; i++) {
    const t = i / n, u = 1 - t;
    out.push([0, 1].map((k) => u * u * u * a[k] + 3 * u * u * t * c1[k] + 3 * u * t * t * c2[k] + t * t * t * b[k]));
  }
  return out;
}
export const TAIL_A = [[44, 88], [9, 101], ...cubic([9, 101], [6, 102.5], [6.5, 106], [10, 106]).slice(1), [46, 98]];
export const TAIL_B = [[44, 90], [12, 106.5], ...cubic([12, 106.5], [9.5, 108], [10.5, 111], [13.5, 110]).slice(1), [47, 99]];
const disc = (c, r, n = 16) => Array.from({ length: n }, (_, i) => [c[0] + r * Math.cos((i / n) * 2 * Math.PI), c[1] - r * Math.sin((i / n) * 2 * Math.PI)]);

// Skinned meshes, one per named part, each with its own texture (tex: which picture).
export function meshes() {
  const W = ['RigSpine', 'RigPelvis'];
  const out = [];
  const add = (name, tex, pieces) => { for (const p of pieces) p.tex = tex; out.push({ name, tex, pieces }); };
  add('PipaBody', 'body', [ellipsoid('all', ['RigPelvis', 'RigSpine', 'RigNeck', 'RigTail1'], { c: Q(60, 74), r: [0.2, 0.24, 0.27], rot: [-28, 0, 0], segs: 24, rings: 16 })]);
  add('PipaHead', 'head', [ellipsoid('all', ['RigHead'], { c: Q(83, 49), r: [0.118, 0.125, 0.13], segs: 22, rings: 14 }).rigid('RigHead')]);
  // beaks: upper on the head, lower on the jaw; one pair shows per colouring
  const beak = (len, w, h, yUp, jaw) => lathe('all', [jaw ? 'RigJaw' : 'RigHead'], { origin: Q(93, yUp), axis: [0, -0.08, 1], profile: [[w, 0], [w * 0.8, len * 0.35], [w * 0.45, len * 0.75], [0.002, len]], segs: 10, sz: h / w, capStart: true }).rigid(jaw ? 'RigJaw' : 'RigHead');
  const BEAKS = { Thin: [0.1, 0.026, 0.018], Conical: [0.085, 0.04, 0.034], Heavy: [0.14, 0.046, 0.042] };
  for (const [k, [len, w, h]] of Object.entries(BEAKS)) {
    add(`PipaBeak${k}`, 'beak', [beak(len, w, h, 48.2, false)]);
    add(`PipaBeakLower${k}`, 'beak', [beak(len * 0.92, w * 0.9, h * 0.8, 50.8, true)]);
  }
  // the folded wings on her sides
  const wing = ellipsoid('all', ['RigRWing', 'RigRWing2', 'RigRWingTip'], { c: Q(53, 76, -0.165), r: [0.045, 0.2, 0.1], rot: [-55, 0, 8], segs: 18, rings: 12 });
  add('PipaWingR', 'wing', [wing]);
  add('PipaWingL', 'wing', [mirrorBird(wing)]);
  // primaries and tail pieces, flat cards on the sheet's outlines
  for (let i = 0; i < 5; i++) {
    const pc = sheetCard('sheet', primaryOutline(i), -0.17 + i * 0.004, ['RigRWingTip', 'RigRWing2']);
    add(`PipaWingPR${i}`, 'sheet', [pc]);
    add(`PipaWingPL${i}`, 'sheet', [mirrorBird(pc)]);
  }
  for (const [name, outline, x] of [['PipaTailA', TAIL_A, -0.012], ['PipaTailB', TAIL_B, 0.012]]) {
    const pc = sheetCard('sheet', outline, x, ['RigTail2', 'RigTail1']);
    // a second face on the far side so the solid tail reads from both sides
    add(name, 'sheet', [pc]);
  }
  // legs: tarsus and three toes, untextured (the page colours them)
  for (const [S, k] of [['L', 1], ['R', -1]]) {
    const x = k * 0.045;
    const pieces = [
      tube('all', [`Rig${S}LegKnee`, `Rig${S}LegAnkle`], { path: [Q(62, 96, k * 0.05), Q(59, 106, x)], radii: 0.014, segs: 8 }),
      tube('all', [`Rig${S}LegAnkle`, `Rig${S}LegToe`], { path: [Q(59, 106, x), Q(61, 111, x), Q(69, 112.2, x)], radii: [0.012, 0.01, 0.006], segs: 6 }),
      tube('all', [`Rig${S}LegAnkle`, `Rig${S}LegToe`], { path: [Q(60, 110, x), Q(66, 112, x + k * 0.03)], radii: [0.009, 0.005], segs: 6 }),
      tube('all', [`Rig${S}LegAnkle`], { path: [Q(60, 110, x), Q(54, 112.2, x)], radii: [0.009, 0.005], segs: 6 }).rigid(`Rig${S}LegAnkle`),
    ];
    add(`PipaLeg${S}`, 'leg', pieces);
  }
  void W;
  return out;
}

// The cards that hang from bones as plain nodes: bone, node, mesh, outline, depth, toggled.
export function cards() {
  const eyeQuad = [[EYE.c[0] - 4.6, EYE.c[1] - 4.6], [EYE.c[0] + 4.6, EYE.c[1] - 4.6], [EYE.c[0] + 4.6, EYE.c[1] + 4.6], [EYE.c[0] - 4.6, EYE.c[1] + 4.6]];
  const farWing = [[66, 60], [58, 40], [44, 22], [30, 14], [24, 18], [30, 32], [40, 52], [50, 68]];
  return [
    { bone: 'RigHead', node: CARD_NODES.eye, mesh: 'PipaEye', outline: eyeQuad, x: -0.108, toggled: false, tex: 'eye' },
    { bone: 'RigHead', node: CARD_NODES.lid, mesh: 'PipaEyeLid', outline: eyeQuad, x: -0.11, toggled: true, tex: 'eye' },
    { bone: 'RigSpine', node: CARD_NODES.far, mesh: 'PipaFarWing', outline: farWing, x: 0.06, toggled: true, tex: 'far', normal: 1 },
  ];
}

export function cardPiece(card, sk) {
  const origin = sk.bone(card.bone).pos;
  return sheetCard(card.mesh, card.outline, card.x, [card.bone], { normal: card.normal || -1, origin, scale: card.toggled ? 1 / 1000 : 1 });
}

export { disc };
