// The look-at layer: neck and head turn toward the pointer, windows, the cat
// and the viewer on top of whatever the clip does, and are put back after
// each drawn frame so the mixer always starts from the clip's own pose.
import { clamp, wrap, fin } from './rules.js';

export const LOOK = Object.freeze({
  near: 2.6, jump: 1.4, rate: 2.6, rateFast: 4.0, om: 10, omFast: 14, wRate: 3,
  yawMax: 1.15, pitchDn: -0.35, pitchUp: 0.5, neck: 0.4,
});

const rnd = (a, b, r = Math.random) => a + (b - a) * r();

// The spring toward the wanted turn, in sub-steps of at most 1/60 s so that
// long frames do not ring.
export function spring(o, v, want, h, fast) {
  const om = fast ? LOOK.omFast : LOOK.om;
  const cap = fast ? LOOK.rateFast : LOOK.rate;
  const n = Math.max(1, Math.ceil(h * 60));
  const s = h / n;
  for (let i = 0; i < n; i++) {
    v = clamp(v + (om * om * (want - o) - 2 * om * v) * s, -cap, cap);
    o += v * s;
  }
  return [o, v, n];
}

// Yaw and pitch of a direction given in the model's frame.
export const angles = (d) => [Math.atan2(d.x, d.z), Math.atan2(d.y, Math.hypot(d.x, d.z))];

// The wanted extra turn toward a direction (ty, tp) from the head's own
// (ay, ap); never more than 1.9 rad round: he does not wrench round.
export function wanted(ty, tp, ay, ap) {
  const dy = wrap(ty - ay);
  if (Math.abs(dy) > 1.9) return null;
  return [clamp(dy, -LOOK.yawMax, LOOK.yawMax), clamp(tp - ap, LOOK.pitchDn, LOOK.pitchUp)];
}

export function makeLook(px, random = Math.random) {
  return {
    w: 0, oy: 0, op: 0, vy: 0, vp: 0, kind: 'none', glance: null,
    viewT: rnd(5, 10, random), catT: rnd(3, 7, random), react: null, lastReact: -Infinity, stop: 0,
    changes: [], pointer: null, trail: [], events: [], px, random,
  };
}

// A pointer reading; returns a log line when it starts a double-take.
export function lookPointer(L, x, y, clock, head, started, walking) {
  if (!fin(x) || !fin(y)) return null;
  const px = L.px;
  L.trail = L.trail.filter((p) => clock - p.t <= 0.3);
  L.trail.push({ x, y, t: clock });
  const o = L.trail[0];
  let line = null;
  if (head && started) {
    const d = Math.hypot(x - head.x, y - head.y);
    const d0 = Math.hypot(o.x - head.x, o.y - head.y);
    const moved = Math.hypot(x - o.x, y - o.y);
    if (moved > LOOK.jump * px && d < LOOK.near * px && d0 > d + 0.5 * px && clock - L.lastReact > 4) {
      const stop = walking && L.random() < 0.5;
      L.react = { t0: clock, stop };
      L.lastReact = clock;
      if (stop) L.stop = 1.7;
      line = `look: pointer jumped near, ${stop ? 'stop and look' : 'double-take'}`;
    }
  }
  L.pointer = { x, y, t: clock };
  return line;
}

// The target for this frame: {kind, point: [x, y, zOut] | null, fast}.
export function chooseTarget(L, ctx) {
  const { clock, dt, head, cat, clip, viewerClip, px } = ctx;
  const P = L.pointer;
  for (let guard = 0; guard < 4; guard++) {
    if (L.react) {
      const age = clock - L.react.t0;
      if (age > 2.1 || !P || clock - P.t > 2.5) L.react = null;
      else if (L.react.stop || age < 0.3 || age > 0.6) return { kind: 'pointer', point: [P.x, P.y, 0.8 * px], fast: true };
      else return { kind: 'ahead', point: null, fast: true };
    }
    if (P && head && clock - P.t <= 2 && Math.hypot(P.x - head.x, P.y - head.y) <= LOOK.near * px) {
      return { kind: 'pointer', point: [P.x, P.y, 0.8 * px], fast: false };
    }
    if (L.glance && clock < L.glance.until) return { kind: L.glance.kind, point: L.glance.point, fast: !!L.glance.fast };
    L.glance = null;
    const ev = L.events.length ? L.events[L.events.length - 1] : null;
    if (ev && clock - ev.t < 0.5) {
      L.events.pop();
      L.glance = { kind: 'window', point: [ev.x, ev.y, 0.4 * px], until: clock + rnd(1.1, 1.6, L.random) };
      continue;
    }
    if (cat && clock - cat.t <= 3) {
      L.catT -= dt;
      if (L.catT <= 0) {
        const near = head && Math.abs(cat.x - head.x) <= 3 * px;
        L.catT = near ? rnd(2.5, 5, L.random) : rnd(5, 10, L.random);
        L.glance = { kind: 'cat', point: [cat.x, cat.y, 0], until: clock + rnd(1, 2, L.random) };
        continue;
      }
    }
    if (viewerClip(clip)) return { kind: 'viewer', point: 'viewer', fast: false };
    L.viewT -= dt;
    if (L.viewT <= 0) {
      L.viewT = rnd(6, 14, L.random);
      L.glance = { kind: 'viewer', point: 'viewer', until: clock + rnd(0.8, 1.7, L.random) };
      continue;
    }
    return { kind: 'none', point: null, fast: false };
  }
  return { kind: 'none', point: null, fast: false };
}

// The three.js side: measuring the head and turning neck and head.
export function lookRig(THREE, model, neck, head) {
  if (!neck || !head) return null;
  const q = new THREE.Quaternion();
  const mq = new THREE.Quaternion();
  const v = new THREE.Vector3();
  model.updateMatrixWorld(true);
  model.getWorldQuaternion(mq);
  head.getWorldQuaternion(q);
  const fwd = new THREE.Vector3(0, 0, 1).applyQuaternion(mq).applyQuaternion(q.clone().invert()).normalize();
  const saved = { neck: new THREE.Quaternion(), head: new THREE.Quaternion(), set: false };
  const tmp = { a: new THREE.Quaternion(), b: new THREE.Quaternion(), c: new THREE.Quaternion(), p: new THREE.Quaternion() };

  // The head's forward direction in the model's frame.
  function headAngles() {
    head.getWorldQuaternion(q);
    model.getWorldQuaternion(mq);
    v.copy(fwd).applyQuaternion(q).applyQuaternion(mq.invert());
    return angles(v);
  }
  function headPoint() {
    return head.getWorldPosition(new THREE.Vector3());
  }
  // A world point as a direction from the head in the model's frame.
  function dirTo(p) {
    const h = headPoint();
    model.getWorldQuaternion(mq);
    v.set(p.x - h.x, p.y - h.y, p.z - h.z).applyQuaternion(mq.invert());
    return angles(v);
  }
  // Turn a bone by yaw then pitch about the model's axes.
  function turn(bone, dy, dp, a) {
    model.getWorldQuaternion(mq);
    const side = new THREE.Vector3(-Math.cos(a), 0, Math.sin(a));
    tmp.a.setFromAxisAngle(new THREE.Vector3(0, 1, 0), dy);
    tmp.b.setFromAxisAngle(side, dp);
    tmp.a.multiply(tmp.b); // yaw after pitch
    const rw = tmp.c.copy(mq).multiply(tmp.a).multiply(mq.clone().invert());
    bone.getWorldQuaternion(q);
    const nw = rw.multiply(q);
    bone.parent.getWorldQuaternion(tmp.p);
    bone.quaternion.copy(tmp.p.invert().multiply(nw));
    bone.updateMatrixWorld(true);
  }
  // The clip's pose is kept once a frame, whichever turn comes first.
  function save() {
    if (saved.set) return;
    saved.neck.copy(neck.quaternion);
    saved.head.copy(head.quaternion);
    saved.set = true;
  }
  const axis = new THREE.Vector3();
  const wq = new THREE.Quaternion();
  // Turn a bone by an angle about an axis in world space.
  function turnWorld(bone, ax, a) {
    wq.setFromAxisAngle(ax, a);
    bone.getWorldQuaternion(q);
    bone.parent.getWorldQuaternion(tmp.p);
    bone.quaternion.copy(tmp.p.invert().multiply(wq.multiply(q)));
    bone.updateMatrixWorld(true);
  }
  return {
    headAngles, headPoint, dirTo,
    // Neck and head turned in world space so the head's forward goes toward
    // a world point, by at most max radians times w, the neck taking its
    // share; undone with the rest. Returns the angle turned.
    toward(p, max, w, share = LOOK.neck) {
      head.getWorldQuaternion(q);
      const f = v.copy(fwd).applyQuaternion(q).normalize().clone();
      const d = new THREE.Vector3(p.x, p.y, p.z).sub(headPoint());
      if (!(d.lengthSq() > 0)) return 0;
      d.normalize();
      const a = Math.min(f.angleTo(d), max) * clamp(w, 0, 1);
      axis.crossVectors(f, d);
      if (!(a > 1e-4) || !(axis.lengthSq() > 1e-12)) return 0;
      axis.normalize();
      save();
      turnWorld(neck, axis, share * a);
      turnWorld(head, axis, (1 - share) * a);
      return a;
    },
    apply(dy, dp) {
      save();
      const [ay, ap] = headAngles();
      turn(neck, LOOK.neck * dy, LOOK.neck * dp, ay);
      const [by, bp] = headAngles();
      turn(head, wrap(ay + dy - by), ap + dp - bp, by);
    },
    undo() {
      if (!saved.set) return;
      neck.quaternion.copy(saved.neck);
      head.quaternion.copy(saved.head);
      saved.set = false;
    },
  };
}

// One frame of the layer. ctx: clock, dt, allowed, head (page point), cat,
// clip, viewerClip(name), px. Returns the kind looked at.
export function lookStep(L, rig, ctx) {
  L.stop = Math.max(0, L.stop - ctx.dt);
  if (!rig) return 'none';
  const t = ctx.allowed ? chooseTarget(L, { ...ctx, head: ctx.head || rig.headPoint() }) : { kind: 'none', point: null, fast: false };
  if (t.kind !== L.kind) {
    L.kind = t.kind;
    L.changes.push([ctx.clock, t.kind]);
    if (L.changes.length > 64) L.changes.shift();
  }
  const [ay, ap] = rig.headAngles();
  let wy = 0;
  let wp = 0;
  let tw = t.kind === 'ahead' ? 1 : 0;
  if (t.point) {
    const h = rig.headPoint();
    const p = t.point === 'viewer'
      ? { x: h.x, y: h.y + 0.05 * ctx.px, z: h.z + 10 * ctx.px }
      : { x: t.point[0], y: t.point[1], z: h.z + t.point[2] };
    const [ty, tp] = rig.dirTo(p);
    const w = wanted(ty, tp, ay, ap);
    if (w) { [wy, wp] = w; tw = 1; }
  }
  [L.oy, L.vy] = spring(L.oy, L.vy, wy, ctx.dt, t.fast);
  [L.op, L.vp] = spring(L.op, L.vp, wp, ctx.dt, t.fast);
  L.w += clamp(tw - L.w, -LOOK.wRate * ctx.dt, LOOK.wRate * ctx.dt);
  const dy = clamp(L.oy, -LOOK.yawMax, LOOK.yawMax);
  const dp = clamp(L.op, LOOK.pitchDn, LOOK.pitchUp);
  if (Math.abs(dy) < 0.001 && Math.abs(dp) < 0.001) return t.kind;
  rig.apply(dy, dp);
  return t.kind;
}
