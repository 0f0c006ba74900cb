// Skeletons, forward kinematics, two-bone IK and clip baking.
// Bones are bound with (almost) identity rest rotations, so a pose is a set of
// small rotations in model-aligned axes: +x is the character's left, +y up, +z his front.
import * as THREE from 'three';

const D2R = Math.PI / 180;
const _q = new THREE.Quaternion();
const _e = new THREE.Euler();

export function quatDeg(r, order = 'XYZ') {
  if (!r) return new THREE.Quaternion();
  _e.set(r[0] * D2R, r[1] * D2R, r[2] * D2R, order);
  return new THREE.Quaternion().setFromEuler(_e);
}

// def.bones: [{name, parent, pos: model-space bind position, rest?: euler degrees}]
export class Skeleton {
  constructor(bones) {
    this.bones = bones.map((b) => ({ ...b }));
    this.index = new Map(this.bones.map((b, i) => [b.name, i]));
    for (const b of this.bones) {
      if (b.parent && !this.index.has(b.parent)) throw new Error(`bone ${b.name}: unknown parent ${b.parent}`);
      b.pi = b.parent ? this.index.get(b.parent) : -1;
      b.restQ = quatDeg(b.rest);
      b.children = [];
    }
    for (let i = 0; i < this.bones.length; i++) {
      const b = this.bones[i];
      if (b.pi >= 0 && b.pi >= i) throw new Error(`bone ${b.name} listed before its parent`);
      if (b.pi >= 0) this.bones[b.pi].children.push(i);
    }
    // World rest rotations and local offsets.
    for (const b of this.bones) {
      const p = b.pi >= 0 ? this.bones[b.pi] : null;
      b.worldRestQ = p ? p.worldRestQ.clone().multiply(b.restQ) : b.restQ.clone();
      const d = new THREE.Vector3().fromArray(b.pos);
      if (p) d.sub(new THREE.Vector3().fromArray(p.pos)).applyQuaternion(p.worldRestQ.clone().invert());
      b.offset = d;
    }
  }
  has(name) { return this.index.has(name); }
  bone(name) {
    const i = this.index.get(name);
    if (i === undefined) throw new Error(`no bone ${name}`);
    return this.bones[i];
  }
  // Length from a bone to its child.
  len(a, b) {
    return new THREE.Vector3().fromArray(this.bone(a).pos).distanceTo(new THREE.Vector3().fromArray(this.bone(b).pos));
  }
  bindMatrices() {
    return this.bones.map((b) => new THREE.Matrix4().compose(new THREE.Vector3().fromArray(b.pos), b.worldRestQ, new THREE.Vector3(1, 1, 1)));
  }
  // Forward kinematics: local quats (deltas applied on top of rest) + root position.
  fk(frame) {
    const n = this.bones.length;
    const wq = new Array(n), wp = new Array(n);
    for (let i = 0; i < n; i++) {
      const b = this.bones[i];
      const lq = frame.q[i];
      if (b.pi < 0) {
        wq[i] = lq.clone();
        wp[i] = frame.root.clone();
      } else {
        wq[i] = wq[b.pi].clone().multiply(lq);
        wp[i] = b.offset.clone().applyQuaternion(wq[b.pi]).add(wp[b.pi]);
      }
    }
    return { wq, wp };
  }
}

// ---- poses ----------------------------------------------------------------
// A pose: {root:[x,y,z], rr: root euler deg, b:{bone: euler deg}, order:{bone:'YXZ'},
//          ik:{leg: {L:{at:[x,y,z], pitch, yaw, toe?:true}}, arm: {R:{at, pole}}}}

export function mixPose(a, b, u) {
  const out = { root: lerp3(a.root || [0, 0, 0], b.root || [0, 0, 0], u), rr: lerp3(a.rr || [0, 0, 0], b.rr || [0, 0, 0], u), b: {} };
  const names = new Set([...Object.keys(a.b || {}), ...Object.keys(b.b || {})]);
  for (const n of names) out.b[n] = lerp3((a.b || {})[n] || [0, 0, 0], (b.b || {})[n] || [0, 0, 0], u);
  out.ik = mixIk(a.ik, b.ik, u);
  out.order = { ...(a.order || {}), ...(b.order || {}) };
  return out;
}

function mixIk(a, b, u) {
  if (!a && !b) return undefined;
  const out = {};
  for (const kind of ['leg', 'arm']) {
    const A = (a && a[kind]) || {}, B = (b && b[kind]) || {};
    const sides = new Set([...Object.keys(A), ...Object.keys(B)]);
    if (!sides.size) continue;
    out[kind] = {};
    for (const s of sides) {
      const x = A[s], y = B[s];
      if (x && y) {
        out[kind][s] = { ...x, w: lerp(x.w ?? 1, y.w ?? 1, u), at: lerp3(x.at, y.at, u), pitch: lerp(x.pitch || 0, y.pitch || 0, u), yaw: lerp(x.yaw || 0, y.yaw || 0, u), roll: lerp(x.roll || 0, y.roll || 0, u), pole: x.pole && y.pole ? lerp3(x.pole, y.pole, u) : (x.pole || y.pole) };
      } else if (x) {
        out[kind][s] = { ...x, w: (x.w ?? 1) * (1 - u) };
      } else {
        out[kind][s] = { ...y, w: (y.w ?? 1) * u };
      }
    }
  }
  return out;
}

// Sum of a base pose and offsets (offset rotations add in euler space, fine for small moves).
export function addPose(a, d) {
  const out = { ...a, root: add3(a.root || [0, 0, 0], d.root || [0, 0, 0]), rr: add3(a.rr || [0, 0, 0], d.rr || [0, 0, 0]), b: { ...(a.b || {}) } };
  for (const [n, r] of Object.entries(d.b || {})) out.b[n] = add3(out.b[n] || [0, 0, 0], r);
  if (d.ik) {
    out.ik = { leg: { ...((a.ik && a.ik.leg) || {}) }, arm: { ...((a.ik && a.ik.arm) || {}) } };
    for (const kind of ['leg', 'arm']) for (const [s, v] of Object.entries(d.ik[kind] || {})) out.ik[kind][s] = v;
  }
  return out;
}

export const lerp = (a, b, u) => a + (b - a) * u;
export const lerp3 = (a, b, u) => [lerp(a[0], b[0], u), lerp(a[1], b[1], u), lerp(a[2], b[2], u)];
export const add3 = (a, b) => [a[0] + b[0], a[1] + b[1], a[2] + b[2]];
export const smooth = (u) => { const x = Math.min(1, Math.max(0, u)); return x * x * (3 - 2 * x); };
export const clamp = (x, a, b) => Math.min(b, Math.max(a, x));

// Keyframed pose function: keys [[t, pose], ...], smoothstep between keys.
export function keys(list, { ease = smooth } = {}) {
  return (t) => {
    if (t <= list[0][0]) return list[0][1];
    for (let i = 0; i < list.length - 1; i++) {
      const [t0, p0] = list[i], [t1, p1] = list[i + 1];
      if (t <= t1) return mixPose(p0, p1, ease((t - t0) / Math.max(1e-9, t1 - t0)));
    }
    return list[list.length - 1][1];
  };
}

// ---- IK -------------------------------------------------------------------
const X = new THREE.Vector3(1, 0, 0), Y = new THREE.Vector3(0, 1, 0), Z = new THREE.Vector3(0, 0, 1);

// Rotation taking rest direction dRest (with rest pole pRest) onto d (with pole p).
function aimQuat(dRest, pRest, d, p) {
  const a1 = dRest.clone().normalize(), b1 = pRest.clone().sub(a1.clone().multiplyScalar(pRest.dot(a1))).normalize();
  const a2 = d.clone().normalize(), b2 = p.clone().sub(a2.clone().multiplyScalar(p.dot(a2))).normalize();
  const m1 = new THREE.Matrix4().makeBasis(a1, b1, a1.clone().cross(b1));
  const m2 = new THREE.Matrix4().makeBasis(a2, b2, a2.clone().cross(b2));
  const q1 = new THREE.Quaternion().setFromRotationMatrix(m1), q2 = new THREE.Quaternion().setFromRotationMatrix(m2);
  return q2.multiply(q1.invert());
}

// Solves a chain upper -> lower -> end so that `end` lands at target (model space).
// poleW: world direction the middle joint bends toward. Returns world quats for upper/lower.
function solveTwo(sk, world, names, target, poleW) {
  const [ua, la, ea] = names.map((n) => sk.index.get(n));
  const U = sk.bones[ua], L = sk.bones[la], E = sk.bones[ea];
  const parentQ = world.wq[U.pi];
  const hip = world.wp[ua];
  const l1 = L.offset.length(), l2 = E.offset.length();
  const D = target.clone().sub(hip);
  let d = D.length();
  const dmax = (l1 + l2) * 0.9995, dmin = Math.abs(l1 - l2) * 1.01 + 1e-4;
  d = clamp(d, dmin, dmax);
  const dn = D.clone().normalize();
  const pole = poleW.clone().sub(dn.clone().multiplyScalar(poleW.dot(dn)));
  if (pole.lengthSq() < 1e-10) pole.copy(new THREE.Vector3(0, 0, 1).applyQuaternion(parentQ));
  pole.normalize();
  const ca = clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1, 1);
  const a = Math.acos(ca);
  const knee = hip.clone().add(dn.clone().multiplyScalar(Math.cos(a) * l1)).add(pole.clone().multiplyScalar(Math.sin(a) * l1));
  const end = hip.clone().add(dn.clone().multiplyScalar(d));
  // Rest directions in world (with the parent's current rotation and rest rotations).
  const upperRestW = parentQ.clone().multiply(U.restQ);
  const dirU = L.offset.clone().applyQuaternion(upperRestW);
  const poleRestU = new THREE.Vector3(0, 0, 1).applyQuaternion(parentQ);
  const qU = aimQuat(dirU, poleRestU, knee.clone().sub(hip), pole).multiply(upperRestW);
  const lowerRestW = qU.clone().multiply(L.restQ);
  const dirL = E.offset.clone().applyQuaternion(lowerRestW);
  const qL = aimQuat(dirL, pole.clone(), end.clone().sub(knee), pole).multiply(lowerRestW);
  return { qU, qL };
}

// ---- baking ---------------------------------------------------------------
// Turns a pose into local quats (delta * rest) and root position, solving IK.
export function poseFrame(sk, pose, rig) {
  const n = sk.bones.length;
  const q = new Array(n);
  for (let i = 0; i < n; i++) {
    const b = sk.bones[i];
    const r = pose.b && pose.b[b.name];
    const ord = (pose.order && pose.order[b.name]) || 'XYZ';
    q[i] = b.restQ.clone().multiply(r ? quatDeg(r, ord) : new THREE.Quaternion());
  }
  const root = sk.bones[0];
  q[0] = quatDeg(pose.rr || [0, 0, 0], 'YXZ').multiply(root.restQ.clone().multiply(pose.b && pose.b[root.name] ? quatDeg(pose.b[root.name]) : new THREE.Quaternion()));
  const frame = { q, root: new THREE.Vector3().fromArray(pose.root || root.pos) };
  const ik = pose.ik || {};
  if (pose.autoDrop) dropToReach(sk, frame, rig, ik.leg || {});
  for (const [side, spec] of Object.entries(ik.leg || {})) legIK(sk, frame, rig.leg[side], spec);
  for (const [side, spec] of Object.entries(ik.arm || {})) armIK(sk, frame, rig.arm[side], spec);
  return frame;
}

// Lowers the hips just enough that both legs reach their ankle targets.
function dropToReach(sk, frame, rig, legs) {
  let drop = 0;
  const world = sk.fk(frame);
  for (const [side, spec] of Object.entries(legs)) {
    const [thigh, calf, foot] = rig.leg[side];
    const hip = world.wp[sk.index.get(thigh)];
    const L = (sk.bone(calf).offset.length() + sk.bone(foot).offset.length()) * 0.985;
    const h = Math.hypot(hip.x - spec.at[0], hip.z - spec.at[2]);
    if (h >= L) continue;
    const maxY = spec.at[1] + Math.sqrt(L * L - h * h);
    drop = Math.max(drop, hip.y - maxY);
  }
  frame.root.y -= drop;
}

function setWorldQ(sk, frame, world, name, qW, w = 1) {
  const i = sk.index.get(name);
  const pq = world.wq[sk.bones[i].pi];
  const q = pq.clone().invert().multiply(qW);
  if (w >= 1) frame.q[i] = q;
  else {
    if (q.dot(frame.q[i]) < 0) q.set(-q.x, -q.y, -q.z, -q.w);
    frame.q[i] = frame.q[i].clone().slerp(q, Math.max(0, w));
  }
}

// spec: {at: ankle target, or toe target when spec.toe; pitch/yaw/roll: foot world euler (deg); pole}
function legIK(sk, frame, names, spec) {
  const [thigh, calf, foot, toe] = names;
  let world = sk.fk(frame);
  const body = world.wq[sk.index.get(sk.bone(thigh).parent)];
  // Feet are oriented in model space (flat on the floor unless told), or with the body.
  const footQ = quatDeg([spec.pitch || 0, spec.yaw || 0, spec.roll || 0], 'YXZ');
  if (spec.bodyFrame === true) footQ.premultiply(body);
  let target = new THREE.Vector3().fromArray(spec.at);
  if (spec.toe) target.sub(sk.bone(toe).offset.clone().applyQuaternion(footQ));
  const pole = new THREE.Vector3().fromArray(spec.pole || [0, 0, 1]);
  if (!spec.pole || spec.poleBody !== false) pole.applyQuaternion(body);
  const w = spec.w ?? 1;
  if (w <= 0) return;
  const { qU, qL } = solveTwo(sk, world, [thigh, calf, foot], target, pole);
  setWorldQ(sk, frame, world, thigh, qU, w);
  world = sk.fk(frame);
  setWorldQ(sk, frame, world, calf, qL.clone().premultiply(qU.clone().invert()).premultiply(world.wq[sk.index.get(thigh)]), w);
  world = sk.fk(frame);
  setWorldQ(sk, frame, world, foot, footQ.clone().multiply(sk.bone(foot).restQ), w);
}

// spec: {at: wrist target, pole: elbow direction in body frame (default back/down), hand: euler deg (local)}
function armIK(sk, frame, names, spec) {
  const [upper, fore, hand] = names;
  let world = sk.fk(frame);
  const body = world.wq[sk.index.get(sk.bone(upper).parent)];
  const pole = new THREE.Vector3().fromArray(spec.pole || [0, -0.5, -1]).applyQuaternion(body);
  const target = new THREE.Vector3().fromArray(spec.at);
  if (spec.rel) target.add(world.wp[sk.index.get(upper)]);
  const w = spec.w ?? 1;
  if (w <= 0) return;
  const { qU, qL } = solveTwo(sk, world, [upper, fore, hand], target, pole);
  setWorldQ(sk, frame, world, upper, qU, w);
  world = sk.fk(frame);
  setWorldQ(sk, frame, world, fore, qL.clone().premultiply(qU.clone().invert()).premultiply(world.wq[sk.index.get(upper)]), w);
}

// A clip: {name, dur, loop, fn(t) -> pose}. Baked at fps into frames.
export function bake(sk, rig, clip, fps = 30) {
  const n = Math.round(clip.dur * fps) + 1;
  const frames = [];
  for (let i = 0; i < n; i++) {
    const t = i === n - 1 ? clip.dur : i / fps;
    frames.push(poseFrame(sk, clip.fn(t, clip), rig));
  }
  // Keep quaternion signs continuous so slerp takes the short way.
  for (let i = 1; i < n; i++) for (let b = 0; b < sk.bones.length; b++) if (frames[i].q[b].dot(frames[i - 1].q[b]) < 0) {
    const q = frames[i].q[b]; q.set(-q.x, -q.y, -q.z, -q.w);
  }
  return { name: clip.name, loop: !!clip.loop, fps, dur: (n - 1) / fps, frames, meta: clip.meta || {} };
}

// Evaluates a baked clip at time t the way an animation mixer does (linear / slerp between keys).
export function evalBaked(sk, baked, t) {
  const fr = baked.frames;
  const x = clamp(t * baked.fps, 0, fr.length - 1);
  const i = Math.min(fr.length - 2, Math.floor(x)), u = x - i;
  if (fr.length === 1) return sk.fk(fr[0]);
  const a = fr[i], b = fr[i + 1];
  const q = a.q.map((qa, k) => qa.clone().slerp(b.q[k], u));
  return sk.fk({ q, root: a.root.clone().lerp(b.root, u) });
}

export { THREE, X, Y, Z };
