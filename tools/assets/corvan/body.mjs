// Corvan's body: a tall, dark hooded walker, about 1.8 units tall. A long ink cloak and
// mantle, a pointed hood with a crimson brim round a shadowed face with ember eyes,
// leather straps and boots, cobalt trims.
import * as THREE from 'three';
import { humanoid } from '../lib/humanoid.mjs';
import { Atlas } from '../lib/paint.mjs';
import { lathe, ellipsoid, capsule, tube, mirror, Piece } from '../lib/geom.mjs';

export const P = {
  height: 1.8,
  pelvis: 0.95, spine1: 1.07, spine2: 1.24, neck1: 1.44, neck2: null, head: 1.52,
  clav: [0.04, 1.4, -0.01], shoulder: [0.19, 1.39, -0.015], elbow: [0.215, 1.1, -0.03], wrist: [0.225, 0.845, -0.01], handLen: 0.09,
  hip: [0.095, 0.92, 0], knee: [0.1, 0.5, 0.015], ankle: [0.105, 0.085, -0.01], toe: [0.105, 0.025, 0.12],
};

export function skeleton() { return humanoid(P); }

// Colours are chosen for the page's ember masks (judged in linear light).
export const COLOURS = { cloak: '#15121a', leather: '#3a2016', brim: '#b3123a', cobalt: '#1f3fbf' };

export function atlas() {
  const a = new Atlas(512, 8);
  a.add('cloak', { top: '#1b1722', bottom: '#121017', grain: 4, sheen: 4 });
  a.add('cloakIn', { top: '#100d13', flat: true });
  a.add('leather', { top: COLOURS.leather, flat: true });
  a.add('brim', { top: COLOURS.brim, flat: true });
  a.add('cobalt', { top: COLOURS.cobalt, flat: true });
  a.add('face', { top: '#2a2026', bottom: '#1a1418', flat: true });
  a.add('eye', { top: '#ff7a3a', bottom: '#ff3c2a', flat: true });
  a.add('cloth', { top: '#241e29', bottom: '#19151d', grain: 4, sheen: 4 });
  a.add('glove', { top: '#2e2226', bottom: '#1f171a', flat: true });
  return a;
}

// The hood: a shell whose front is cut open into a face opening, with a peak behind.
function hood() {
  const out = [];
  const c = new THREE.Vector3(0, 1.655, -0.01);
  const r = [0.135, 0.152, 0.15];
  const fwd = new THREE.Vector3(0, -0.18, 1).normalize();
  const q = new THREE.Quaternion().setFromUnitVectors(new THREE.Vector3(0, 1, 0), fwd);
  const open = 0.62; // cos of the opening's half angle
  const piece = new Piece('cloak', ['Head']);
  const segs = 22, rings = 14;
  const pts = [];
  const maxLat = Math.asin(open);
  for (let i = 0; i <= rings; i++) {
    const lat = -Math.PI / 2 + (i / rings) * (maxLat + Math.PI / 2);
    const row = [];
    for (let j = 0; j <= segs; j++) {
      const lon = (j / segs) * Math.PI * 2;
      const local = new THREE.Vector3(Math.cos(lat) * Math.cos(lon) * r[0], Math.sin(lat) * r[2], Math.cos(lat) * Math.sin(lon) * r[1]);
      const p = local.applyQuaternion(q).add(c);
      const n = new THREE.Vector3(Math.cos(lat) * Math.cos(lon) / r[0], Math.sin(lat) / r[2], Math.cos(lat) * Math.sin(lon) / r[1]).applyQuaternion(q).normalize();
      row.push(piece.vert(p, n, j / segs, i / rings));
    }
    pts.push(row);
  }
  for (let i = 0; i < rings; i++) for (let j = 0; j < segs; j++) {
    const a = pts[i][j], b = pts[i][j + 1], d = pts[i + 1][j], e = pts[i + 1][j + 1];
    piece.idx.push(a, d, b, b, d, e); // wound to face out, as the normals do
  }
  out.push(piece.rigid({ Head: 0.85, NeckTwist01: 0.15 }));
  // the brim follows the opening's edge
  const ring = [];
  for (let j = 0; j < 28; j++) {
    const lon = (j / 28) * Math.PI * 2;
    ring.push(new THREE.Vector3(Math.cos(maxLat) * Math.cos(lon) * r[0], Math.sin(maxLat) * r[2], Math.cos(maxLat) * Math.sin(lon) * r[1]).applyQuaternion(q).add(c).toArray());
  }
  out.push(tube('brim', ['Head'], { path: ring, radii: 0.013, closed: true, segs: 6 }).rigid({ Head: 0.85, NeckTwist01: 0.15 }));
  // the peak, drooping behind
  out.push(lathe('cloak', ['Head'], { origin: [0, 1.74, -0.1], axis: [0, 0.25, -1], profile: [[0.085, -0.03], [0.06, 0.06], [0.03, 0.12], [0.004, 0.17]], segs: 10, sx: 1, sz: 0.8 }).rigid('Head'));
  return out;
}

export function pieces() {
  const body = [], glow = [];
  const H = ['Head'];
  body.push(...hood());
  body.push(ellipsoid('face', H, { c: [0, 1.622, 0.012], r: [0.088, 0.11, 0.092], segs: 18, rings: 12 }).rigid('Head'));
  for (const k of [1, -1]) {
    glow.push(ellipsoid('eye', H, { c: [k * 0.033, 1.638, 0.094], r: [0.02, 0.011, 0.007], rot: [0, k * 14, k * 8] }).rigid('Head'));
  }
  // neck and mantle
  body.push(capsule('cloak', ['NeckTwist01', 'Head', 'Spine02'], { a: [0, 1.4, -0.01], b: [0, 1.56, 0], ra: 0.06, segs: 12 }));
  body.push(lathe('cloak', ['Spine02', 'NeckTwist01', 'L_Clavicle', 'R_Clavicle', 'L_UpperArm', 'R_UpperArm'], { origin: [0, 0, -0.01], profile: [[0.07, 1.49], [0.14, 1.455], [0.225, 1.4], [0.27, 1.31], [0.275, 1.22]], segs: 24, sx: 1, sz: 0.75 }));
  body.push(tube('brim', ['Spine02', 'L_UpperArm', 'R_UpperArm'], { path: ellipse(1.22, 0.275, 0.206, 28), radii: 0.009, closed: true, segs: 5 }));
  // torso and the long cloak
  body.push(lathe('cloth', ['Pelvis', 'Spine01', 'Spine02'], { origin: [0, 0, -0.01], profile: [[0.15, 0.9], [0.165, 1.0], [0.17, 1.12], [0.18, 1.26], [0.16, 1.38], [0.08, 1.44]], segs: 20, sx: 1, sz: 0.72 }));
  const coatBones = ['Pelvis', 'Spine01', 'L_Thigh', 'R_Thigh', 'L_Calf', 'R_Calf'];
  body.push(lathe('cloak', coatBones, { origin: [0, 0, -0.015], profile: [[0.3, 0.34], [0.27, 0.52], [0.235, 0.72], [0.2, 0.92], [0.185, 1.06], [0.19, 1.2]], segs: 28, sx: 1, sz: 0.78 }));
  body.push(tube('brim', coatBones, { path: ellipse(0.345, 0.302, 0.237, 32), radii: 0.01, closed: true, segs: 5 }));
  body.push(tube('cobalt', ['Spine01', 'Pelvis', 'L_Thigh', 'R_Thigh'], { path: [[0.0, 1.2, 0.142], [0.0, 1.06, 0.148], [0.0, 0.92, 0.158], [0.0, 0.72, 0.186], [0.0, 0.52, 0.213], [0.0, 0.36, 0.236]], radii: 0.008, segs: 5 }));
  // belt and a strap across the chest
  body.push(tube('leather', ['Pelvis', 'Spine01'], { path: ellipse(0.99, 0.19, 0.148, 24), radii: 0.018, closed: true, segs: 6, sz: 0.6 }));
  body.push(ellipsoid('cobalt', ['Pelvis'], { c: [0, 0.99, 0.155], r: [0.03, 0.028, 0.012] }).rigid('Pelvis'));
  body.push(tube('leather', ['Spine02', 'Spine01'], { path: [[0.17, 1.36, 0.09], [0.1, 1.26, 0.135], [0.0, 1.16, 0.14], [-0.1, 1.06, 0.132], [-0.17, 1.0, 0.1]], radii: 0.014, segs: 6, sz: 0.6 }));
  // arms (left, mirrored)
  const arm = [
    capsule('cloak', ['L_UpperArm', 'L_Forearm'], { a: [0.19, 1.39, -0.015], b: [0.215, 1.1, -0.03], ra: 0.055, rb: 0.048, segs: 12 }),
    capsule('cloak', ['L_UpperArm', 'L_Forearm', 'L_Hand'], { a: [0.215, 1.1, -0.03], b: [0.225, 0.87, -0.01], ra: 0.047, rb: 0.05, segs: 12 }),
    tube('cobalt', ['L_Forearm'], { path: ringAt([0.222, 0.93, -0.015], 0.052, 14), radii: 0.009, closed: true, segs: 5 }).rigid('L_Forearm'),
    tube('leather', ['L_Forearm'], { path: ringAt([0.22, 0.99, -0.02], 0.05, 14), radii: 0.011, closed: true, segs: 5 }).rigid('L_Forearm'),
    ellipsoid('glove', ['L_Hand'], { c: [0.228, 0.8, 0.0], r: [0.036, 0.055, 0.045] }).rigid('L_Hand'),
  ];
  const leg = [
    capsule('cloth', ['Pelvis', 'L_Thigh', 'L_Calf'], { a: [0.095, 0.92, 0], b: [0.1, 0.5, 0.015], ra: 0.075, rb: 0.058, segs: 12 }),
    capsule('cloth', ['L_Thigh', 'L_Calf', 'L_Foot'], { a: [0.1, 0.5, 0.015], b: [0.103, 0.3, 0.0], ra: 0.056, rb: 0.05, segs: 12 }),
    capsule('leather', ['L_Calf', 'L_Foot'], { a: [0.103, 0.32, 0.0], b: [0.105, 0.085, -0.01], ra: 0.058, rb: 0.052, segs: 12 }),
    tube('cobalt', ['L_Calf'], { path: ringAt([0.103, 0.31, 0.0], 0.06, 14), radii: 0.008, closed: true, segs: 5 }).rigid('L_Calf'),
    ellipsoid('leather', ['L_Foot', 'L_ToeBase'], { c: [0.105, 0.05, 0.045], r: [0.05, 0.05, 0.11], segs: 14, rings: 10 }),
  ];
  for (const pc of [...arm, ...leg]) { body.push(pc); body.push(mirror(pc)); }
  return [
    { name: 'CorvanBody', material: 'CorvanCloak', pieces: body },
    { name: 'CorvanEyes', material: 'CorvanEmber', pieces: glow },
  ];
}

export const materials = {
  CorvanCloak: { rough: 0.9, metal: 0.0, doubleSided: true },
  CorvanEmber: { rough: 0.5, metal: 0.0, emissive: [1.0, 0.3, 0.15] },
};

function ellipse(y, rx, rz, n) {
  const pts = [];
  for (let i = 0; i < n; i++) { const a = (i / n) * Math.PI * 2; pts.push([Math.cos(a) * rx, y, Math.sin(a) * rz - 0.015]); }
  return pts;
}
function ringAt(c, r, n) {
  const pts = [];
  for (let i = 0; i < n; i++) { const a = (i / n) * Math.PI * 2; pts.push([c[0] + Math.cos(a) * r, c[1], c[2] + Math.sin(a) * r]); }
  return pts;
}
