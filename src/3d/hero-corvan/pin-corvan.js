// Corvan's feet on his bones: a pin holds each ankle where it stands (in the
// tilted frame, so the feet stay put while the body turns above them), steps
// one foot at a time along a lifted arc to idle's stance when a walk stops,
// a turn runs or a stance changes, lowers his hips just enough for a leg to
// reach, and hands the legs back to the clip when it lets go. The rules are
// turn-corvan.js's; this file applies them after the clips are mixed.
import { PX } from '../kit/rules.js';
import { limbSolver } from '../kit/legs.js';
import {
  STEPS, STEP_T, DOWN_T, AIR_T, LIFT, BLEND_T, HAND_T, LEAD_T,
  smoothstep, footOff, stopOrder, stopLine, footArc, neededDrop, dropStep,
} from './turn-corvan.js';

const H = PX;
const SIDES = ['L', 'R'];
const LEG = { L: ['L_Thigh', 'L_Calf', 'L_Foot', 'L_ToeBase'], R: ['R_Thigh', 'R_Calf', 'R_Foot', 'R_ToeBase'] };
const STANCE = /^(idle|wave|music)$|^(play_|dance_|react_|kata_|mocap_play_|mocap_dance_|mocap_react_|mocap_kata_)/;
const KEEPS = /^(idle|wave|music)$/;
const lerp = (a, b, u) => a + (b - a) * u;

export function installPin(E) {
  const { THREE, hero, log } = E;
  const reach = limbSolver(THREE);
  const v = new THREE.Vector3();
  const w = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const yq = new THREE.Quaternion();
  const tq = new THREE.Quaternion();
  const Y = new THREE.Vector3(0, 1, 0);
  hero.pin = null;
  let rest = null; // idle's stance, in the body's frame: {L: {p, q}, R}
  let hand = null; // the legs' hand-off back to the clip: {t, pose}
  let drop = { drop: 0, dv: 0 };
  let lastClip = null;
  let lastFade = 0.3;
  let legLen = null;
  const bone = (n) => E.bones[n] || (E.model && E.model.getObjectByName(n)) || null;
  const legBones = (k) => LEG[k].map(bone);
  const legsThere = () => SIDES.every((k) => legBones(k).slice(0, 3).every(Boolean));

  const play = E.play;
  E.play = (n, fade = 0.3, scale = 1) => { lastFade = fade; return play(n, fade, scale); };

  // A point of the tilted frame and back; a bone's place and orientation there.
  const toTilt = (p) => E.tilt.worldToLocal(p);
  const toWorld = (p) => E.tilt.localToWorld(p);
  const at = (b) => toTilt(b.getWorldPosition(new THREE.Vector3()));
  const rot = (p, y) => p.clone().applyAxisAngle(Y, y);
  // A foot's orientation relative to the body turned to heading y.
  const relQ = (b, y) => {
    E.tilt.getWorldQuaternion(tq).multiply(yq.setFromAxisAngle(Y, y));
    return tq.clone().invert().multiply(b.getWorldQuaternion(new THREE.Quaternion()));
  };
  const worldQ = (rq, y) => E.tilt.getWorldQuaternion(new THREE.Quaternion()).multiply(yq.setFromAxisAngle(Y, y)).multiply(rq);
  const weightOf = (n) => {
    const c = E.clips.get(n);
    const a = c && E.mixer ? E.mixer.existingAction(c) : null;
    return a && a.isRunning() ? a.getEffectiveWeight() : 0;
  };
  const onSurface = () => !!(hero.support && (hero.support.kind === 'floor' || hero.support.kind === 'win'));
  const standing = () => hero.mode === 'life' && onSurface() && !hero.seated;
  // Where each foot of this frame's clip pose stands.
  const clipFeet = () => {
    const out = {};
    for (const k of SIDES) {
      const [th, , ft] = legBones(k);
      out[k] = { A: at(ft), q: relQ(ft, hero.yaw), hip: at(th) };
    }
    return out;
  };

  // ---- pin start: both feet caught as they stand ----
  E.pinStart = (d, o = {}) => {
    if (!E.model || !legsThere()) return null;
    const feet = {};
    for (const k of SIDES) {
      const ft = bone(LEG[k][2]);
      const A = at(ft);
      const r = rest ? rest[k] : { p: rot(A, -hero.yaw), q: relQ(ft, hero.yaw) };
      feet[k] = { A, A0: A.clone(), h: hero.yaw, h0: hero.yaw, rq: relQ(ft, hero.yaw), rest: r, y0: A.y, done: false };
    }
    let lead;
    if (Math.abs(feet.L.A.y - feet.R.A.y) > 3) lead = feet.L.A.y > feet.R.A.y ? 'L' : 'R';
    else {
      const leftOut = rot(feet.L.rest.p, hero.yaw).x > rot(feet.R.rest.p, hero.yaw).x;
      lead = leftOut === d > 0 ? 'L' : 'R';
    }
    const other = lead === 'L' ? 'R' : 'L';
    hero.pin = {
      phase: o.phase || 'hold', feet, lead, other, dir: Math.sign(d), yTo: o.yTo ?? hero.yaw, gy: o.gy ?? null, k0: o.k0 ?? 0,
      t: 0, order: null, told: false, settle: null, keep: false, stop: o.phase === 'stop',
    };
    hero.footLock = null;
    return hero.pin;
  };
  const release = () => {
    if (!hero.pin) return;
    hero.pin = null;
    const pose = new Map();
    for (const k of SIDES) for (const b of legBones(k)) if (b) pose.set(b, b.quaternion.clone());
    hand = { t: 0, pose };
    hero.footLock = null;
  };
  E.pinRelease = release;
  // A re-angle in idle steps the feet round to the new heading.
  E.pinReangle = (to, k0 = LEAD_T) => {
    const p = hero.pin;
    if (p && !(p.stop || (p.dir === 0 && !hero.turnDrive))) return;
    E.pinStart(0, { phase: 'stop', gy: to, k0 });
  };
  // A new task ends a pin that is not a walk stop, unless a settle in life.
  E.onRun.push(() => {
    const p = hero.pin;
    if (!p || p.stop) return;
    if (p.phase === 'settle' && hero.mode === 'life') { p.keep = true; return; }
    release();
  });

  // ---- the goal of each foot, this frame ----
  const goalAt = (f, y) => ({ p: rot(f.rest.p, y), h: y });
  function stepTo(f, e, goal, fromAir) {
    const arc = fromAir ? footArc(e, true, f.y0, goal.p.y) : null;
    const u = fromAir ? arc.across : smoothstep((e - 0.2) / 0.6);
    f.A.x = lerp(f.A0.x, goal.p.x, u);
    f.A.z = lerp(f.A0.z, goal.p.z, u);
    f.A.y = fromAir ? arc.y : lerp(f.y0, goal.p.y, u) + LIFT * Math.sin(Math.PI * Math.min(1, Math.max(0, e)));
    f.h = lerp(f.h0, goal.h, u);
    if (e >= 1) { f.A.copy(goal.p); f.h = goal.h; f.done = true; }
  }
  // A held foot comes straight down to idle's height.
  function comeDown(f, t) {
    const up = f.y0 - f.rest.p.y;
    const u = smoothstep(t / (up > 1 ? AIR_T : DOWN_T));
    f.A.y = lerp(f.y0, f.rest.p.y, u);
  }
  const offOf = (f, goal) => ({ up: f.A.y - f.rest.p.y, off: footOff(Math.hypot(f.A.x - goal.p.x, f.A.z - goal.p.z), f.h - goal.h, H) });
  const restart = (f) => { f.A0 = f.A.clone(); f.y0 = f.A.y; f.h0 = f.h; f.done = false; };

  function footPin(dt, own) {
    const p = hero.pin;
    p.t += dt;
    const dr = hero.turnDrive;
    if (p.phase !== 'stop' && p.phase !== 'settle') {
      if (dr && p.dir !== 0) p.phase = 'turn';
      else if (p.phase === 'turn') startSettle(p, 0.2);
    }
    if (p.phase === 'hold') for (const k of SIDES) comeDown(p.feet[k], p.t);
    else if (p.phase === 'turn') {
      const u = dr ? Math.min(dr.t, dr.end) / dr.end : 1;
      [[p.lead, STEPS[0]], [p.other, STEPS[1]]].forEach(([k, [a, b]]) => {
        const f = p.feet[k];
        if (f.done) return;
        const e = (u - a) / (b - a);
        if (e <= 0) { comeDown(f, p.t); return; }
        if (!f.moving) { f.moving = true; restart(f); }
        stepTo(f, e, goalAt(f, p.yTo), false);
      });
    } else if (p.phase === 'stop') stopFrame(p, dt);
    else settleFrame(p, dt, own);
  }
  function stopFrame(p) {
    const gy = p.gy ?? hero.yaw;
    if (!p.order) {
      const feet = {};
      for (const k of SIDES) { const f = p.feet[k]; feet[k] = offOf(f, goalAt(f, gy)); f.up = feet[k].up; }
      p.order = stopOrder(feet);
      if (!p.told) { p.told = true; log(stopLine('stop', p.order, feet)); }
      for (const k of SIDES) restart(p.feet[k]);
    }
    p.order.forEach((k, i) => {
      const f = p.feet[k];
      const e = (p.t - p.k0 - i * STEP_T) / STEP_T;
      if (e > 0 && !f.done) stepTo(f, e, goalAt(f, gy), f.up > 1);
    });
    for (const k of SIDES) if (!p.order.includes(k)) comeDown(p.feet[k], p.t);
    const stepped = p.order.every((k) => p.feet[k].done);
    const eased = Math.abs(hero.yawTo - hero.yaw) < 1e-3 && (p.gy === null || Math.abs(hero.yaw - p.gy) < 1e-3);
    if (stepped && p.t >= DOWN_T && eased && weightOf('walk') <= 0.02) startSettle(p, 0.2);
  }
  function startSettle(p, hold) {
    p.phase = 'settle';
    p.stop = false;
    p.dir = 0;
    p.settle = { w: hold, t: 0, order: null, told: false };
    for (const k of SIDES) restart(p.feet[k]);
  }
  // Held while the hips come back up, then each foot that is off steps to
  // the clip's own foot, farthest first, and the rest blend into it.
  function settleFrame(p, dt, own) {
    const s = p.settle;
    s.t += dt;
    if (s.t < s.w) return;
    const goal = (k) => ({ p: own[k].A, h: hero.yaw });
    if (!s.order) {
      const feet = {};
      for (const k of SIDES) { const f = p.feet[k]; f.rest = { p: rot(own[k].A, -hero.yaw), q: own[k].q }; feet[k] = offOf(f, goal(k)); }
      s.order = SIDES.filter((k) => feet[k].off > 0.5).sort((a, b) => feet[b].off - feet[a].off);
      if (!s.told) { s.told = true; log(stopLine('turn settle', s.order, feet)); }
      for (const k of SIDES) restart(p.feet[k]);
      s.t0 = s.t;
    }
    const t = s.t - s.t0;
    s.order.forEach((k, i) => {
      const f = p.feet[k];
      const e = (t - i * STEP_T) / STEP_T;
      if (f.done) { f.A.copy(own[k].A); f.rq = own[k].q; f.h = hero.yaw; } else if (e > 0) stepTo(f, e, goal(k), false);
    });
    const b = smoothstep(t / BLEND_T);
    for (const k of SIDES) {
      if (s.order.includes(k)) continue;
      const f = p.feet[k];
      f.A.lerpVectors(f.A0, own[k].A, b);
      f.h = lerp(f.h0, hero.yaw, b);
      f.rq = f.rq.clone().slerp(own[k].q, b);
    }
    if (s.order.every((k) => p.feet[k].done) && b >= 1) {
      release();
      s.over = true;
    }
  }

  // ---- placing the feet: the hips' drop, then each leg reaches ----
  function place(dt, p, own) {
    if (!legLen) legLen = Object.fromEntries(SIDES.map((k) => { const [th, ca, ft] = legBones(k); return [k, at(th).distanceTo(at(ca)) + at(ca).distanceTo(at(ft))]; }));
    const feet = [];
    const hardFeet = [];
    for (const k of SIDES) {
      const f = p.feet[k];
      const hip = own[k].hip;
      const clipD = hip.distanceTo(own[k].A);
      const horiz = Math.hypot(f.A.x - hip.x, f.A.z - hip.z);
      feet.push({ horiz, hipH: hip.y - f.A.y, r: Math.max(0.985 * legLen[k], clipD) });
      hardFeet.push({ horiz, hipH: hip.y - f.A.y, r: Math.max(0.999 * legLen[k], clipD) });
    }
    const need = p.phase === 'settle' ? 0 : neededDrop(feet, (f) => f.r);
    const hard = Math.max(0, neededDrop(hardFeet, (f) => f.r));
    drop = dropStep(drop, need, hard, dt);
    lower();
    for (const k of SIDES) {
      const f = p.feet[k];
      const [th, ca, ft] = legBones(k);
      reach(th, ca, ft, toWorld(w.copy(f.A)), worldQ(f.rq, f.h));
    }
  }
  const lower = () => {
    E.model.position.y = -drop.drop;
    E.model.updateMatrixWorld(true);
  };

  // Once a frame after the clips: true while the pin or the hand-off holds
  // his legs (the engine's foot lock then waits).
  E.placements.push((dt) => {
    if (!E.model || !legsThere()) return false;
    if (E.model.position.y !== 0) { E.model.position.y = 0; E.model.updateMatrixWorld(true); }
    const clip = hero.clip;
    const changed = clip !== lastClip;
    const prev = lastClip;
    lastClip = clip;
    beginPins(changed, prev, clip);
    const p = hero.pin;
    if (p && standing() && !hero.flight) {
      const own = clipFeet();
      footPin(dt, own);
      if (hero.pin) {
        place(dt, p, own);
        for (const k of SIDES) for (const b of legBones(k)) if (b) b.userData.pinQ = b.quaternion.clone();
        return true;
      }
      // let go this frame: from the pose just placed
      place(dt, p, own);
      release();
    } else if (!p && standing() && weightOf('idle') > 0.99) {
      const own = clipFeet();
      rest = Object.fromEntries(SIDES.map((k) => [k, { p: rot(own[k].A, -hero.yaw), q: own[k].q }]));
    }
    if (drop.drop !== 0 || drop.dv !== 0) { drop = dropStep(drop, 0, 0, dt); lower(); }
    if (hand) {
      hand.t += dt;
      const u = smoothstep(hand.t / HAND_T);
      for (const [b, pq] of hand.pose) b.quaternion.copy(q.copy(pq).slerp(b.quaternion, u));
      E.model.updateMatrixWorld(true);
      if (hand.t >= HAND_T) {
        hand = null;
        // the engine's foot lock starts empty, under a clip that keeps it
        if (E.cfg.keepsFootLock(hero.clip || '')) hero.footLock = {};
      }
      return true;
    }
    return !!p;
  });

  // Pins that begin by what plays, and those that end by it.
  function beginPins(changed, prev, clip) {
    const p = hero.pin;
    if (p && p.stop && clip !== 'idle') { release(); return; }
    if (p && p.keep && (hero.mode !== 'life' || !KEEPS.test(clip || ''))) { release(); return; }
    if (!changed || !standing()) return;
    if (!p && (prev === 'walk' || prev === 'run') && clip === 'idle') { E.pinStart(0, { phase: 'stop', k0: 0 }); return; }
    const stance = (n) => STANCE.test(n || '');
    if (!hero.turnDrive && (!p || p.dir === 0) && stance(prev) && stance(clip) && (prev === 'idle') !== (clip === 'idle')) {
      const np = E.pinStart(0, { phase: 'settle' });
      if (np) startSettle(np, lastFade > 0 ? lastFade : 0.2);
    }
  }
}
