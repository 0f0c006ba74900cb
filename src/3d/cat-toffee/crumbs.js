// What falls from her mouth at the bowl: crumbs that drop back in or onto
// the floor beside it and bounce once, drips into the water (a ripple) or
// onto the floor (a splat that soaks away), and the ripples of her lapping.
// Every bit lives in the bowl's group, in points from the bowl's centre at
// its base, and goes with the bowl.
import { bowlTop, BOWL_R, BOWL_IN, WATER_R, KIB_R } from './meal.js';

export const BITS_G = 2600;
export const MAX_CRUMBS = 7;
export const MAX_DRIPS = 12;
export const MAX_HARDER = 6;
const PATH_POINTS = 95;

// The bowl's solid top at r points from its centre, for a bowl of U points
// a unit.
export const solidTop = (r, U) => bowlTop(r / U) * U;

// A throw from `from` to `to` ([x, y, z], y up) leaving at v upward: its
// flight time, and horizontal speed over that time. The path, sampled after
// it leaves, must stay `over` above the bowl's solid top; one that hits is
// thrown again harder. Null when no try clears.
export function bitThrow({ from, to, v, U, over = 0, G = BITS_G }) {
  const dx = to[0] - from[0], dz = to[2] - from[2];
  const drop = Math.max(0, from[1] - to[1]);
  for (let k = 0; k <= MAX_HARDER; k++, v = 1.35 * v + 20) {
    const T = (v + Math.sqrt(v * v + 2 * G * drop)) / G;
    const at = (t) => [from[0] + (dx * t) / T, from[1] + v * t - (G * t * t) / 2, from[2] + (dz * t) / T];
    let clear = true;
    for (let i = 1; i <= PATH_POINTS && clear; i++) {
      const p = at((T * i) / PATH_POINTS);
      // the last point is the landing itself, which lies on its rest
      const need = solidTop(Math.hypot(p[0], p[2]), U) + (i < PATH_POINTS ? over : 0);
      if (p[1] < need - 1e-6) clear = false;
    }
    if (clear) return { v, T, vx: dx / T, vz: dz / T, at, tries: k + 1 };
  }
  return null;
}

export function catBits(E) {
  const { cat, THREE } = E;
  const B = E.bowl;
  const U = () => cat.U;
  const rnd = (a, b) => E.rnd(a, b);
  const K = () => KIB_R * U();
  const S = { list: [], crumbs: 0, drips: 0, crumbT: 0, dripT: 0, due: 0, dueT: 0, lapT: 0, drinking: false, geo: null, mats: null };
  E.bits = S;

  function build() {
    if (S.geo) return;
    const u = U();
    S.geo = {
      crumb: new THREE.DodecahedronGeometry(KIB_R * u),
      drip: new THREE.SphereGeometry(0.35 * KIB_R * u, 8, 6),
      ripple: new THREE.RingGeometry(0.8, 1, 24),
    };
    S.geo.ripple.rotateX(-Math.PI / 2);
    S.mats = {
      crumb: new THREE.MeshStandardMaterial({ color: 0xe8a032, roughness: 0.7, transparent: true }),
      drip: new THREE.MeshStandardMaterial({ color: 0x19b4f0, emissive: 0x06507a, emissiveIntensity: 0.5, roughness: 0.06, metalness: 0.15, transparent: true }),
      ripple: new THREE.MeshBasicMaterial({ color: 0xcff4ff, transparent: true, depthWrite: false, side: THREE.DoubleSide }),
    };
  }
  function clear() {
    for (const b of S.list) { if (b.mesh.parent) b.mesh.parent.remove(b.mesh); b.mesh.material.dispose(); }
    S.list = [];
  }
  // A new meal's bowl starts with no bits and fresh counts and timers.
  E.bitsReset = () => {
    clear();
    Object.assign(S, { crumbs: 0, drips: 0, crumbT: rnd(0.8, 1.6), dripT: rnd(0.6, 1.2), due: 0, dueT: rnd(0.25, 0.6), lapT: rnd(0.35, 0.6), drinking: false });
  };
  E.bitsClear = clear;

  // ---- heights in the bowl's frame ----
  const waterY = () => (0.022 + 0.023 * B.fill) * 1.35 * U();
  // the pile's top: it shrinks toward the centre and sinks as the bowl empties
  const foodTop = (r) => {
    if (B.kind !== 'food') return -Infinity;
    const s = Math.max(0.01, 0.3 + 0.7 * B.fill);
    if (r > (B.pileEdge || 0) * s) return -Infinity;
    return (0.05 * 1.35 * U() + K()) * s - (1 - B.fill) * 0.025 * U();
  };
  const inBowl = (r) => r <= BOWL_R * U();
  const crumbRest = (r) => (inBowl(r) ? Math.max(foodTop(r), solidTop(r, U()) + 0.8 * K()) : 0.8 * K());
  const dripRest = (r) => (r <= WATER_R * U() ? waterY() : 0.16 * K());

  function add(kind, p) {
    build();
    const mesh = new THREE.Mesh(S.geo[kind], S.mats[kind].clone());
    mesh.position.set(p[0], p[1], p[2]);
    B.group.add(mesh);
    const b = { kind, mesh, rest: false, life: 0, alpha: kind === 'ripple' ? 0.8 : 1, fly: null, bounced: false };
    S.list.push(b);
    return b;
  }
  const polar = (r, a, y) => [Math.cos(a) * r, y, Math.sin(a) * r];

  // ---- throws from the mouth ----
  const mouthAt = () => {
    const m = E.bones && E.bones.mouth;
    if (!m || !B.group) return null;
    B.group.updateMatrixWorld(true);
    return B.group.worldToLocal(m.getWorldPosition(new THREE.Vector3()));
  };
  const headAngle = () => {
    const h = E.bones && E.bones.head;
    if (!h) return null;
    const p = B.group.worldToLocal(h.getWorldPosition(new THREE.Vector3()));
    return Math.atan2(p.z, p.x);
  };
  // The mouth over the bowl and above its top there, or null.
  function mouthOver() {
    const m = mouthAt();
    if (!m) return null;
    const r = Math.hypot(m.x, m.z);
    if (r > BOWL_R * U() + 12 || m.y < solidTop(r, U()) + 1) return null;
    return { p: [m.x, m.y, m.z], r, a: Math.atan2(m.z, m.x) };
  }
  function throwBit(kind) {
    const m = mouthOver();
    if (!m) return false;
    const u = U();
    const side = () => (E.random() < 0.5 ? -1 : 1);
    let r, a, v, y;
    if (kind === 'crumb') {
      if (E.random() < 0.67) { r = rnd(0.45, 0.85) * Math.min(m.r, BOWL_IN * u); a = m.a + rnd(-0.5, 0.5); v = rnd(40, 110); } else {
        r = BOWL_R * u + rnd(3, 9); a = (headAngle() ?? m.a) + side() * rnd(0.35, 0.6); v = rnd(90, 160);
      }
      y = crumbRest(r);
    } else {
      v = rnd(0, 25);
      a = m.a + rnd(-0.08, 0.08);
      if (m.r <= 0.92 * WATER_R * u) r = rnd(0.9, 1) * m.r;
      else if (m.r <= WATER_R * u + 6) r = rnd(0.8, 0.9) * WATER_R * u;
      else r = BOWL_R * u + rnd(3, 6);
      y = dripRest(r);
    }
    const to = polar(r, a, y);
    const fly = bitThrow({ from: m.p, to, v, U: u, over: kind === 'crumb' ? 0.5 * K() : 0 });
    if (!fly) return false;
    const b = add(kind, m.p);
    b.fly = { ...fly, t: 0, to };
    if (kind === 'crumb') S.crumbs += 1; else S.drips += 1;
    return true;
  }
  function ripple(x, z) {
    const room = WATER_R * U() - Math.hypot(x, z) - 1;
    if (room < 3) return;
    const b = add('ripple', [x, waterY() + 0.05, z]);
    Object.assign(b, { from: 1.5, to: Math.min(12, room), span: rnd(0.7, 1) });
    b.mesh.scale.setScalar(1.5);
  }

  // ---- what makes them, each frame of the meal ----
  function make(dt) {
    const clip = cat.clip;
    if (B.kind === 'food') {
      if (clip !== 'Eating') return;
      S.crumbT -= dt;
      if (S.crumbT > 0) return;
      S.crumbT = rnd(1.4, 3);
      if (S.crumbs < MAX_CRUMBS) throwBit('crumb');
      return;
    }
    const drinking = clip === 'Drinking';
    if (drinking && !S.drinking) S.due = 1 + Math.floor(E.random() * 3);
    S.drinking = drinking;
    if (drinking) {
      S.dripT -= dt;
      if (S.dripT <= 0) { S.dripT = rnd(0.8, 1.8); if (S.drips < MAX_DRIPS) throwBit('drip'); }
      S.lapT -= dt;
      if (S.lapT <= 0) {
        S.lapT = rnd(0.35, 0.6);
        const m = mouthAt();
        if (m && Math.hypot(m.x, m.z) < WATER_R * U()) ripple(m.x, m.z);
      }
    } else if (S.due > 0 && /^(EatDrink_end|Idle_1|Idle_3)$/.test(clip || '')) {
      S.dueT -= dt;
      if (S.dueT <= 0) {
        S.dueT = rnd(0.25, 0.6);
        S.due -= 1;
        if (S.drips < MAX_DRIPS) throwBit('drip');
      }
    }
  }

  // ---- how they move ----
  function land(b) {
    const p = b.mesh.position;
    const r = Math.hypot(p.x, p.z);
    if (b.kind === 'drip') {
      if (r <= WATER_R * U()) { ripple(p.x, p.z); b.gone = true; return; }
      Object.assign(b, { kind: 'splat', rest: true, life: 0, alpha: 0.9 });
      b.mesh.scale.set(1.6, 0.25, 1.6);
      return;
    }
    if (b.bounced) { b.rest = true; p.y = crumbRest(r); b.vy = 0; return; }
    // one bounce a little further along, kept on the side it fell
    b.bounced = true;
    const a = Math.atan2(p.z, p.x);
    const hx = b.fly.vx, hz = b.fly.vz;
    let nx = p.x + hx * 0.05, nz = p.z + hz * 0.05;
    let nr = Math.hypot(nx, nz);
    const inside = inBowl(r);
    const keep = inside ? Math.min(nr, 0.88 * BOWL_IN * U()) : Math.max(nr, BOWL_R * U() + 3);
    if (nr < 1e-6) { nx = Math.cos(a) * keep; nz = Math.sin(a) * keep; } else { nx *= keep / nr; nz *= keep / nr; }
    nr = keep;
    const to = [nx, crumbRest(nr), nz];
    const v = rnd(50, 80);
    const drop = Math.max(0, p.y - to[1]);
    const T = (v + Math.sqrt(v * v + 2 * BITS_G * drop)) / BITS_G;
    const from = [p.x, p.y, p.z];
    const dx = to[0] - from[0], dz = to[2] - from[2];
    b.fly = { T, t: 0, to, vx: dx / T, vz: dz / T, at: (t) => [from[0] + (dx * t) / T, from[1] + v * t - (BITS_G * t * t) / 2, from[2] + (dz * t) / T] };
  }
  function move(b, dt) {
    const p = b.mesh.position;
    if (b.fly) {
      b.fly.t = Math.min(b.fly.T, b.fly.t + dt);
      const q = b.fly.t < b.fly.T ? b.fly.at(b.fly.t) : b.fly.to;
      p.set(q[0], q[1], q[2]);
      if (b.fly.t >= b.fly.T) { const f = b.fly; land(b); if (b.fly === f) b.fly = null; }
      return;
    }
    b.life += dt;
    if (b.kind === 'splat') { b.alpha = 0.9 * Math.max(0, 1 - b.life / 1.2); if (b.life >= 1.2) b.gone = true; return; }
    if (b.kind === 'ripple') {
      const k = Math.min(1, b.life / b.span);
      b.mesh.scale.setScalar(b.from + (b.to - b.from) * k);
      p.y = waterY() + 0.05;
      b.alpha = 0.8 * (1 - k);
      if (k >= 1) b.gone = true;
      return;
    }
    // a resting crumb goes down with the food
    const rest = crumbRest(Math.hypot(p.x, p.z));
    if (p.y > rest + 0.5) { b.vy = (b.vy || 0) - BITS_G * dt; p.y = Math.max(rest, p.y + b.vy * dt); } else { p.y = rest; b.vy = 0; }
  }

  E.bitsStep = (dt) => {
    if (!B.shown) { if (S.list.length) clear(); return; }
    if (B.meal && B.meal === cat.task && B.pop >= 1 && !B.leaving) make(dt);
    for (const b of S.list) move(b, dt);
    const keep = [];
    for (const b of S.list) {
      if (b.gone) { if (b.mesh.parent) b.mesh.parent.remove(b.mesh); b.mesh.material.dispose(); continue; }
      b.mesh.material.opacity = b.alpha * B.fade;
      keep.push(b);
    }
    S.list = keep;
  };
  E.frameHooks.push((dt) => E.bitsStep(dt));
}
