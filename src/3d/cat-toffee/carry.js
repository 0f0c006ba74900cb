// Picking Toffee up: a press held still or moved picks her up, a quick one
// is a click. Held, she hangs long from the hand under her front legs, swings
// as the hand moves and looks round; let go, she falls, rights herself feet
// first onto the highest surface that holds her whole body, and shakes her
// head off. The model has no held clip: the pose is aimed bones laid over the
// clips after each frame and put back before the next.
import { windowPoint } from '../kit/pointer.js';
import { CAT_PX, G, smooth } from './climb.js';
import { EDGE, LIFE_YAW, inRestPose } from './cat.js';

export const HOLD_T = 0.35;
export const MOVE_PT = 5;
export const LIFT_T = 0.28;
export const RIGHT_T = 0.26;
export const SHAKE_T = 0.75;
export const HANG = (80 * Math.PI) / 180;
export const HELD_YAW = 0.3;
export const SWING_MAX = 0.3;
export const PEND_L = 0.45 * CAT_PX;
export const FALL_MAX = 10;
export const CARRY_BONES = Object.freeze([
  ...['fL', 'fR', 'bL', 'bR'].flatMap((p) => ['hip', 'leg', 'foot', 'claw'].map((b) => `${b}_${p}`)),
  'tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05', 'spine_04', 'neck', 'head', 'ear_1L', 'ear_1R',
]);
const CHILD = { hip: 'leg', leg: 'foot', foot: 'claw' };

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const f0 = (v) => Math.round(v).toString();

// The thrown speed from the hand's: never up, never faster than 3 heights a second.
export const throwOf = (vx, vy) => ({ x: clamp(0.6 * vx, -3 * CAT_PX, 3 * CAT_PX), y: clamp(0.5 * vy, -3 * CAT_PX, 0) });

// The surface under her: the floor, or the highest visible stretch at most
// 1 pt over her lowest paw that holds her whole body.
export function surfaceUnder(segs, scr, x, low) {
  let best = null;
  for (const s of segs) {
    if (s.top > low + 1 || s.top >= scr.h - scr.menu || x < s.a + 0.5 * CAT_PX || x > s.b - 0.5 * CAT_PX) continue;
    if (!best || s.top > best.top) best = s;
  }
  return best ? { kind: 'win', id: best.id, top: best.top } : { kind: 'floor', top: scr.floor };
}
const same = (a, b) => a.kind === b.kind && a.id === b.id && a.top === b.top;

export function catCarry(E) {
  const { cat, THREE } = E;
  const log = (l) => E.log(l);
  const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
  const C = { ready: false, on: false, task: null, mode: 'off', k: 0, h: 0, target: V(), off: V(), hand: V(), v: V(), acc: 0, yaw0: 0, a: 0, w: 0, look: { now: 0, to: 0, next: 0 }, shake: 0, low: 0, lowest: 0, took: false, surf: null, saved: null };
  E.carry = C;
  cat.press = null;
  const label = () => (cat.task && cat.task.label) || '';
  let B = null, pivot = null, leftSign = 1, headF = null, headU = null;

  // ---- measured once, with the holder at the origin ----
  E.carrySetup = () => {
    const missing = CARRY_BONES.filter((n) => !E.bones[n]);
    if (missing.length) { log(`pick up: missing bones ${missing.join(', ')}`); return; }
    B = Object.fromEntries(CARRY_BONES.map((n) => [n, E.bones[n]]));
    inRestPose(E, () => {
      const wp = (n) => B[n].getWorldPosition(V());
      const p = wp('hip_fL').add(wp('hip_fR')).multiplyScalar(0.5);
      p.lerp(wp('spine_04'), 0.3);
      pivot = E.model.worldToLocal(p.clone());
      leftSign = Math.sign(wp('hip_bL').x - wp('hip_bR').x) || 1;
      const hq = B.head.getWorldQuaternion(new THREE.Quaternion()).invert();
      headF = V(0, 0, 1).applyQuaternion(hq).normalize();
      headU = V(0, 1, 0).applyQuaternion(hq).normalize();
    });
    C.ready = true;
  };
  const chest = () => E.model.localToWorld(pivot.clone());
  const lowestClaw = () => Math.min(...['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'].map((n) => B[n].getWorldPosition(V()).y));

  // ---- the press ----
  const ptOf = (e) => windowPoint(E, e, cat.scr.h);
  E.doc.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.ctrlKey || !E.model || !cat.started || cat.press) return;
    const p = ptOf(e);
    cat.press = { down: true, drag: false, x: p.x, y: p.y, x0: p.x, y0: p.y, t: cat.clock };
    E.post('grab', true);
    log(`press on the cat at ${f0(p.x)},${f0(p.y)}, pose ${cat.pose}`);
  });
  E.doc.addEventListener('mousemove', (e) => {
    const pr = cat.press;
    if (!pr) return;
    const p = ptOf(e);
    pr.x = p.x;
    pr.y = p.y;
    if (!pr.drag && Math.hypot(p.x - pr.x0, p.y - pr.y0) > MOVE_PT) E.pickUp('moved');
  });
  E.doc.addEventListener('mouseup', (e) => { if (e.button === 0) endPress(); });
  E.doc.addEventListener('contextmenu', (e) => { if (e && e.preventDefault) e.preventDefault(); });
  function endPress() {
    const pr = cat.press;
    if (!pr) return;
    cat.press = null;
    E.post('grab', false);
    if (pr.drag) log('pick up: let go');
    else E.clickCat();
  }
  E.release = () => {
    if (!cat.press) return;
    log('pick up: the host saw no button held, let go');
    endPress();
  };
  // Each frame before the other reactions: a press held still picks her up;
  // any press down holds them off.
  E.pressReact = () => {
    const pr = cat.press;
    if (!pr) return false;
    if (!pr.drag && cat.clock - pr.t >= HOLD_T) E.pickUp('held still');
    return true;
  };

  // ---- the pick-up ----
  E.pickUp = (why) => {
    const pr = cat.press;
    if (!C.ready) { if (pr) pr.drag = true; log('pick up: not set up, ignored'); return; }
    if (E.dropChase) E.dropChase('picked up');
    pr.drag = true;
    cat.away.away = false;
    if (E.endNeckLift) E.endNeckLift();
    log(`pick up: ${why}; task ${label()} pose ${cat.pose} at ${f0(cat.pos.x)},${f0(cat.pos.y)}`);
    const task = carried();
    E.run(task, 'carried');
    C.task = task;
    const c = chest();
    Object.assign(C, { on: true, mode: 'lift', k: 0, h: 0, acc: 0, a: 0, w: 0, took: false, surf: null, yaw0: cat.yaw, low: cat.scr.floor + 2 });
    C.target.copy(c);
    C.off.set(pr.x - c.x, pr.y - c.y, 0);
    C.hand.set(pr.x, pr.y, 0);
    C.v.set(0, 0, 0);
    C.look = { now: 0, to: 0, next: cat.clock + 0.6 };
    Object.assign(cat, { locked: true, holdFeet: false, turning: false, ride: { x: 0, y: 0 }, pose: 'air', lieBelly: false, support: { kind: 'floor' } });
    E.post('poll', false);
  };

  function* carried() {
    // held: the pose follows the hand each frame
    while (cat.press && cat.press.drag) yield;
    const [air, land] = E.climb.fallClips();
    const t = throwOf(C.v.x, C.v.y);
    C.v.set(t.x, t.y, 0);
    log(`pick up: dropped from ${f0(cat.pos.x)},${f0(cat.pos.y)} (lowest paw ${f0(C.lowest)}), hand ${f0(C.v.x)},${f0(C.v.y)} pt/s`);
    E.play(air, 0.2);
    C.mode = 'fall';
    const t0 = cat.clock, y0 = cat.pos.y;
    let surf = surfaceUnder(E.topSegments(), cat.scr, cat.pos.x, C.lowest);
    for (;;) {
      const dt = cat.dt;
      C.surf = surf = surfaceUnder(E.topSegments(), cat.scr, cat.pos.x, C.lowest);
      C.low = surf.top + 2;
      C.v.y -= G * dt;
      C.target.x += C.v.x * dt;
      C.target.y += C.v.y * dt;
      C.v.x *= Math.pow(0.4, dt);
      C.h = Math.max(0, C.h - dt / RIGHT_T);
      C.a *= Math.pow(0.01, dt);
      C.w = 0;
      yield;
      // after the frame's pose
      if (C.took) { C.v.y = Math.max(C.v.y, 0); C.v.x *= 0.5; }
      if (C.h === 0 && (C.took || C.lowest <= surf.top + 0.5) && same(surfaceUnder(E.topSegments(), cat.scr, cat.pos.x, Math.max(C.lowest, surf.top)), surf)) break;
      if (cat.clock - t0 > FALL_MAX) {
        surf = surfaceUnder(E.topSegments(), cat.scr, cat.pos.x, Math.max(C.lowest, cat.scr.floor));
        log(`pick up: still falling after ${FALL_MAX} s; set down on ${surf.kind === 'win' ? `window ${surf.id}` : 'the floor'}`);
        break;
      }
    }
    off();
    E.holder.rotation.z = 0;
    cat.pos.y = surf.top;
    cat.pose = 'stand';
    cat.yaw = cat.face * LIFE_YAW;
    const w = surf.kind === 'win' ? E.winById(surf.id) : null;
    if (surf.kind === 'win') {
      cat.support = { kind: 'win', id: surf.id, x0: w ? w.x0 : 0, top: surf.top };
      cat.ledgeSince = cat.clock;
    } else cat.support = { kind: 'floor' };
    E.postPoll();
    log(`pick up: landed ${surf.kind === 'win' ? `on window ${surf.id} (${(w && w.app) || ''})` : 'on the floor'} at x ${f0(cat.pos.x)}, a fall of ${f0(Math.max(0, y0 - surf.top))} pt`);
    yield* E.once(land, 0.1);
    E.play('Idle_1', 0.25);
    Object.assign(C, { on: true, mode: 'shake', shake: 0 });
    C.task = cat.task;
    while (C.shake < SHAKE_T) yield;
    off();
    cat.locked = false;
    log('pick up: shook off');
  }
  function off() { C.on = false; C.mode = 'off'; }

  // ---- the frame: the put-back before the clips, the pose after them ----
  E.carryBack = () => {
    if (!C.saved) return;
    C.saved.forEach(([b, q]) => b.quaternion.copy(q));
    C.saved = null;
  };
  const qA = new THREE.Quaternion(), qB = new THREE.Quaternion(), qI = new THREE.Quaternion();
  function setWorld(b, qw) {
    b.parent.getWorldQuaternion(qB).normalize();
    b.quaternion.copy(qB.invert().multiply(qw)).normalize();
    b.updateMatrixWorld(true);
  }
  // Turns a bone so its direction to its child goes toward dir, by weight.
  function aim(name, dir, wgt, child) {
    const b = B[name], c = B[child || `${CHILD[name.split('_')[0]]}_${name.split('_')[1]}`];
    if (!b || !c || wgt <= 0) return;
    const from = c.getWorldPosition(V()).sub(b.getWorldPosition(V())).normalize();
    const to = dir.clone().normalize();
    qA.setFromUnitVectors(from, to);
    qI.identity().slerp(qA, Math.min(1, wgt));
    setWorld(b, qI.multiply(b.getWorldQuaternion(new THREE.Quaternion()).normalize()));
  }
  function faceHead(dir, up, wgt) {
    const b = B.head;
    const F = dir.clone().normalize();
    const R = V().crossVectors(up, F).normalize();
    const U = V().crossVectors(F, R);
    const mw = new THREE.Matrix4().makeBasis(R, U, F);
    const lR = V().crossVectors(headU, headF).normalize();
    const lU = V().crossVectors(headF, lR);
    const ml = new THREE.Matrix4().makeBasis(lR, lU, headF.clone());
    const qt = new THREE.Quaternion().setFromRotationMatrix(mw.multiply(ml.invert()));
    const qw = b.getWorldQuaternion(new THREE.Quaternion()).normalize();
    setWorld(b, qw.slerp(qt, Math.min(1, wgt)));
  }
  function turnAbout(name, axis, ang) {
    const b = B[name];
    const qw = b.getWorldQuaternion(new THREE.Quaternion()).normalize();
    setWorld(b, new THREE.Quaternion().setFromAxisAngle(axis, ang).multiply(qw));
  }
  E.carryPose = (dt) => {
    if (!C.on) return;
    if (cat.task !== C.task) { off(); E.holder.rotation.z = 0; return; }
    C.saved = CARRY_BONES.map((n) => [B[n], B[n].quaternion.clone()]);
    if (C.mode === 'shake') {
      C.shake += dt;
      const t = C.shake, env = Math.sin(Math.PI * Math.min(1, t / SHAKE_T)), s = Math.sin(2 * Math.PI * 7.5 * t) * env;
      const F = headF.clone().applyQuaternion(B.head.getWorldQuaternion(new THREE.Quaternion())).normalize();
      turnAbout('neck', F, 0.18 * s);
      turnAbout('head', F, 0.3 * s);
      const e = 0.35 * Math.sin(2 * Math.PI * 7.5 * t - 1.2) * env;
      turnAbout('ear_1L', F, e);
      turnAbout('ear_1R', F, e);
      return;
    }
    const pr = cat.press;
    if (C.mode !== 'fall' && pr) {
      const vx = (pr.x - C.hand.x) / Math.max(dt, 1e-3), vy = (pr.y - C.hand.y) / Math.max(dt, 1e-3);
      const old = C.v.x;
      C.v.set(0.5 * C.v.x + 0.5 * vx, 0.5 * C.v.y + 0.5 * vy, 0);
      C.acc = (C.v.x - old) / Math.max(dt, 1e-3);
      C.hand.set(pr.x, pr.y, 0);
      C.k = Math.min(1, C.k + dt / LIFT_T);
      C.h = C.k;
      C.mode = C.k < 1 ? 'lift' : 'held';
      const s = smooth(C.k);
      C.target.set(pr.x - C.off.x * (1 - s), pr.y - C.off.y * (1 - s), 0);
      C.w = clamp(C.w + (-(G / PEND_L) * Math.sin(C.a) - 5 * C.w - (C.acc / PEND_L) * Math.cos(C.a) * s) * dt, -6, 6);
      C.a += C.w * dt;
      if (Math.abs(C.a) > SWING_MAX) { C.a = clamp(C.a, -SWING_MAX, SWING_MAX); C.w = 0; }
      C.low = cat.scr.floor + 2;
    }
    const hp = smooth(C.h);
    const base = C.mode === 'fall' ? cat.face * LIFE_YAW : C.yaw0;
    const yaw = base + (cat.face * HELD_YAW - base) * hp;
    cat.yaw = yaw;
    const { holder, yawG } = E;
    holder.rotation.z = C.a * hp;
    yawG.rotation.y = yaw;
    if (E.climb.pitchG) E.climb.pitchG.rotation.x = -HANG * hp;
    holder.updateMatrixWorld(true);
    const c = chest();
    holder.position.x += C.target.x - c.x;
    holder.position.y += C.target.y - c.y;
    holder.updateMatrixWorld(true);
    if (hp > 0.001) {
      const q = yawG.getWorldQuaternion(new THREE.Quaternion());
      const qm = E.climb.pitchG ? E.climb.pitchG.getWorldQuaternion(new THREE.Quaternion()) : q;
      const fwd = V(0, 0, 1).applyQuaternion(qm), belly = V(0, -1, 0).applyQuaternion(qm), left = V(leftSign, 0, 0).applyQuaternion(qm);
      const grav = V(0, -1, 0), view = V(0, 0, 1), sw = -0.12 * C.w, sway = 0.12 * Math.sin(1.9 * cat.clock);
      const lag = V(sw, 0, 0);
      for (const [p, side] of [['bL', 1], ['bR', -1]]) {
        const out = left.clone().multiplyScalar(0.14 * side);
        aim(`hip_${p}`, grav.clone().addScaledVector(view, 0.22).add(out).add(lag), 0.5 * hp);
        aim(`leg_${p}`, grav.clone().addScaledVector(view, 0.08).add(out).add(lag), hp);
        aim(`foot_${p}`, grav.clone().addScaledVector(view, 0.5).add(lag), hp);
      }
      for (const [p, side] of [['fL', 1], ['fR', -1]]) {
        const fout = left.clone().multiplyScalar(side);
        aim(`hip_${p}`, fwd.clone().multiplyScalar(0.3).addScaledVector(belly, 0.8).addScaledVector(fout, 0.5), 0.5 * hp);
        aim(`leg_${p}`, fwd.clone().multiplyScalar(-0.1).addScaledVector(belly, 0.9).addScaledVector(fout, 0.3), hp);
        aim(`foot_${p}`, fwd.clone().multiplyScalar(-0.75).addScaledVector(belly, 0.5), hp);
      }
      for (let i = 0; i < 4; i++) {
        const s = (sw + sway) * (1 + 0.6 * i);
        aim(`tail_0${i + 1}`, V(Math.sin(s), -Math.cos(s), 0.15 + 0.18 * i), hp * (0.85 + 0.05 * i), `tail_0${i + 2}`);
      }
      if (cat.clock >= C.look.next) {
        C.look.next = cat.clock + E.rnd(0.8, 2.2);
        C.look.to = Math.abs(C.v.x) > 250 ? 0.6 * Math.sign(C.v.x) : E.rnd(-0.8, 0.8);
      }
      C.look.now += (C.look.to - C.look.now) * Math.min(1, 4 * dt);
      aim('neck', V(0, 1, 0).addScaledVector(belly, 0.35), 0.85 * hp, 'head');
      faceHead(V(Math.sin(C.look.now), 0.12 + 0.08 * Math.sin(0.8 * cat.clock), Math.cos(C.look.now)), V(0, 1, 0), hp);
    }
    // the paws never go through the support
    holder.updateMatrixWorld(true);
    C.lowest = lowestClaw();
    C.took = false;
    if (C.lowest < C.low) {
      const d = C.low - C.lowest;
      holder.position.y += d;
      C.target.y += d;
      C.lowest = C.low;
      C.took = true;
      holder.updateMatrixWorld(true);
    }
    // falling, she stays on the screen
    if (C.mode === 'fall') {
      const x = clamp(holder.position.x, cat.scr.left + EDGE, cat.scr.right - EDGE), d = x - holder.position.x;
      if (d) { holder.position.x = x; C.target.x += d; holder.updateMatrixWorld(true); }
    }
    cat.pos.x = holder.position.x;
    cat.pos.y = holder.position.y - 2;
  };
}
