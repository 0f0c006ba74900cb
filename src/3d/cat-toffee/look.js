// Her look toward the viewer: neck and head turned about the world's up over
// the clips, fully while she rests, now and then a glance while she walks,
// a short look away, and the stage's glance at a point; put back before the
// next frame's clips.
import { CAT_PX } from './climb.js';
import { MOVERS, inRestPose } from './cat.js';

export const NO_LOOK = /^(Lick|Scratching|SharpenClaws|Attack|Eat|Drink|EatDrink|Caress|Crouch|Jump)/;
const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);

// The weight she wants to look with.
export function lookWeight({ moving, glancing, lying, away, target, air, crouch, clip }) {
  if (air || crouch || NO_LOOK.test(clip || '')) return 0;
  let w = moving ? (glancing ? 0.8 : 0) : lying ? 0.7 : 1;
  if (away && !moving) w = 0.15;
  if (target) w = Math.max(w, 0.9);
  return w;
}

export function catLook(E) {
  const { cat, THREE } = E;
  const L = { w: 0, neck: 0, head: 0, fwd: {}, saved: null, glanceAt: 0, glanceUntil: 0, awayAt: 0, awayUntil: 0, ready: false };
  E.look = L;
  const up = new THREE.Vector3(0, 1, 0);
  // each bone's nose direction in its own frame, measured at the start
  E.lookSetup = () => {
    const bs = ['neck', 'head'].map((n) => E.bones[n]);
    if (bs.some((b) => !b)) return;
    inRestPose(E, () => {
      for (const n of ['neck', 'head']) L.fwd[n] = new THREE.Vector3(0, 0, 1).applyQuaternion(E.bones[n].getWorldQuaternion(new THREE.Quaternion()).invert());
    });
    L.glanceAt = cat.clock + E.rnd(2, 5);
    L.awayAt = cat.clock + E.rnd(6, 14);
    L.ready = true;
  };
  // a bone's turn from the viewer: its nose in the world's x-z plane against +z
  const turnOf = (n) => {
    const f = L.fwd[n].clone().applyQuaternion(E.bones[n].getWorldQuaternion(new THREE.Quaternion()));
    return Math.atan2(f.x, f.z);
  };
  const turn = (b, a) => {
    const qw = b.getWorldQuaternion(new THREE.Quaternion());
    const pq = b.parent.getWorldQuaternion(new THREE.Quaternion()).normalize();
    b.quaternion.copy(pq.invert().multiply(new THREE.Quaternion().setFromAxisAngle(up, a).multiply(qw))).normalize();
    b.updateMatrixWorld(true);
  };
  E.lookBack = () => {
    if (!L.saved) return;
    for (const [b, q] of L.saved) b.quaternion.copy(q);
    L.saved = null;
  };
  E.lookTurn = (dt) => {
    if (!L.ready || (E.carry && E.carry.on)) return;
    const t = cat.clock;
    const moving = cat.turning || MOVERS.some((k) => { const a = E.act(k); return a && a.isRunning() && a.getEffectiveWeight() > 0.05; });
    if (t >= L.glanceAt) { if (moving) L.glanceUntil = t + E.rnd(1, 2); L.glanceAt = t + E.rnd(3, 7); }
    if (t >= L.awayAt) { L.awayUntil = t + E.rnd(1, 2.5); L.awayAt = t + E.rnd(8, 16); }
    if (cat.glance && t > cat.glance.until) cat.glance = null;
    const want = lookWeight({
      moving, glancing: t < L.glanceUntil, lying: cat.pose === 'lie', away: t < L.awayUntil, target: cat.glance,
      air: cat.pose === 'air' || (E.climb && E.climb.inAir()), crouch: cat.pose === 'crouch', clip: cat.clip,
    });
    L.w += (want - L.w) * Math.min(1, 3 * dt);
    if (L.w < 0.01) { L.neck = 0; L.head = 0; return; }
    const head = E.bones.head, neck = E.bones.neck;
    const aim = cat.glance ? Math.atan2(cat.glance.x - head.getWorldPosition(new THREE.Vector3()).x, 3 * CAT_PX) : 0;
    L.saved = [[neck, neck.quaternion.clone()], [head, head.quaternion.clone()]];
    const toN = clamp(aim - turnOf('neck'), -1.3, 1.3) * 0.45 * L.w;
    L.neck += clamp(toN - L.neck, -2.5 * dt, 2.5 * dt);
    turn(neck, L.neck);
    const toH = clamp(aim - turnOf('head'), -0.9, 0.9) * L.w;
    L.head += clamp(toH - L.head, -4 * dt, 4 * dt);
    turn(head, L.head);
  };
}
