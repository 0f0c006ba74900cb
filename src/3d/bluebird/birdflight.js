// Her flights: the take-off (up first beside a taller body), a curve at
// constant speed that goes over or under the other companions, and the
// landing with its hover, its touch and its tries (after the fourth she goes
// home). Her life (birdlife.js) gives her senses: E.peers, E.cat, E.catGap.
import { clamp, fin } from '../kit/rules.js';
import { slotX } from './branch.js';
import { approachSide, qAt, qD, smooth } from './flock.js';

export const V_FLY = 300;
const f0 = (v) => Math.round(v).toString();
export const supportName = (s) => (s.kind === 'floor' ? 'the floor' : s.kind === 'branch' ? 'the branch' : s.kind === 'pointer' ? 'the pointer' : `window ${s.id}`);
export { smooth };

// The lift a flight takes at x, height y over the obstacles (boxes widened by
// 50): over one to its top + 50, or held under it when the path is in its
// lower half and there is room below; the highest lift wins.
export function obstacleLift(x, y, boxes, floorY, ceil) {
  let lift = 0, below = Infinity;
  for (const o of boxes) {
    const half = (o[1] - o[0]) / 2 + 50, cx = (o[0] + o[1]) / 2;
    const n = clamp(1 - (Math.abs(x - cx) - half) / 150, 0, 1);
    if (n <= 0) continue;
    const under = (y < (o[2] + o[3]) / 2 || o[3] + 50 > ceil) && o[2] - 50 - 75 > floorY + 10;
    if (under) below = Math.min(below, y + (o[2] - 125 - y) * smooth(n));
    else lift = Math.max(lift, (o[3] + 50 - y) * smooth(n));
  }
  return lift > 0 ? lift : below < y ? below - y : 0;
}


// Passing over a perched bird within 140 along x she rises to its feet + 75,
// more the nearer she is.
export function perchedLift(birds, i, x, y) {
  let lift = 0;
  for (const r of birds) {
    if (r.index === i || !r.shown || r.mode !== 'ground') continue;
    const dx = Math.abs(r.x - x);
    if (dx < 140) lift = Math.max(lift, (r.y + 75 - y) * smooth(1 - (dx - 40) / 100));
  }
  return lift;
}

export function installFlight(E) {
  const { log } = E;
  const b = E.hero;
  const m = () => b.m;
  const tag = () => E.tag();
  const peers = () => E.peers();
  const cat = () => E.cat();
  const catGap = () => E.catGap();
  // ---- take-off and flight ----
  E.takeoff = function* takeoff(dir, flinch = false) {
    b.mode = 'takeoff';
    b.face = dir;
    b.pin = 0;
    if (flinch) E.addOn(dir > 0 ? 'Add_Hit_Body_Left' : 'Add_Hit_Body_Right', 0.55);
    const len = E.play('Trans_TakeOff', 0.1);
    const y0 = E.surfaceY();
    b.pos.y = y0;
    yield* E.wait(m().tLift);
    b.mode = 'air';
    b.support = { kind: 'air' };
    b.home = false;
    b.lift = 0;
    log(`${tag()} liftoff visit ${b.visits} at ${f0(b.pos.x)},${f0(b.pos.y)} gap ${fin(catGap()) ? f0(catGap()) : '-'}`);
    // A peer's body on that side within 220 that rises above her: up first.
    const feet = b.pos.y;
    const ahead = (x) => (dir > 0 ? x > b.pos.x - 10 && x - b.pos.x < 220 : x < b.pos.x + 10 && b.pos.x - x < 220);
    const up = obstacles().some((r) => ahead(dir > 0 ? r[0] : r[1]) && r[3] > feet - 10 && r[2] < feet + 250)
      || E.flock.birds.some((r) => r.index !== b.index && r.shown && r.mode === 'ground' && ahead(r.x) && Math.abs(r.y - feet) < 90);
    let vy = flinch ? 140 : 70, vx = up ? 0 : flinch ? 160 * dir : 0;
    b.pitchTo = 0.25;
    const end = b.clock + Math.max(0, len - m().tLift);
    while (b.clock < end) {
      yield;
      const dt = b.dt;
      vy = Math.min(up ? 330 : 230, vy + 520 * dt);
      vx += (up ? 40 : 420) * dir * dt;
      b.pos.x = clamp(b.pos.x + vx * dt, 25, b.scr.w - 25);
      b.pos.y = clamp(b.pos.y + vy * dt, y0, E.ceil());
    }
  };
  const obstacles = () => peers().filter((p) => Array.isArray(p.rect)).map((p) => p.rect);
  E.curve = function* curve(P0, Q, P1, stop = null) {
    let s = 0, off = 0, clipT = -1;
    const floorY = b.scr.floor;
    b.mode = 'air';
    while (s < 1) {
      yield;
      if (stop && stop()) return false;
      const d = qD(P0, Q, P1, s);
      s = Math.min(1, s + (V_FLY * b.dt) / Math.max(1e-3, Math.hypot(d.x, d.y)));
      const p = qAt(P0, Q, P1, s);
      const ob = s < 1 ? obstacleLift(p.x, p.y, obstacles(), floorY, E.ceil()) : 0;
      const want = s < 1 && ob >= 0 ? Math.max(ob, perchedLift(E.flock.birds, b.index, p.x, p.y)) : ob;
      off += (want - off) * Math.min(1, 8 * b.dt);
      const prevY = b.pos.y;
      b.pos.x = clamp(p.x, 25, b.scr.w - 25);
      b.pos.y = Math.min(E.ceil(), p.y + off * Math.sin(Math.PI * s) ** 0.2);
      if (Math.abs(d.x) > 1) b.face = d.x > 0 ? 1 : -1;
      b.pitchTo = clamp(Math.atan2(d.y, Math.abs(d.x)) * 0.6, -0.35, 0.35);
      const vy = (b.pos.y - prevY) / Math.max(1e-3, b.dt);
      const clip = vy < -0.35 * V_FLY ? 'Glide' : 'Flying';
      if (clip !== b.clip && b.clock - clipT >= 0.35) { E.play(clip, 0.25); clipT = b.clock; }
    }
    return true;
  };

  // ---- landing ----
  const spotGone = (T) => T.support.kind === 'win' && !b.segs.some((g) => g.id === T.support.id && T.x >= g.a - 10 && T.x <= g.b + 10 && Math.abs(g.top - T.y) <= 2);
  const catAt = (T) => { const c = cat(); if (!c) return false; const cx = (c.rect[0] + c.rect[1]) / 2; return Math.abs(cx - T.x) < 160 && Math.abs(c.rect[2] - T.y) < 80; };
  E.flyToLand = function* flyToLand(T0, pick) {
    let T = T0;
    for (let tries = 1; ; tries++) {
      const home = T.support.kind === 'branch';
      b.claim = { support: T.support, x: T.x, y: T.y };
      if (b.index === 0 && E.apart) E.apart.claim(T.x, T.y);
      const way = Math.sign(T.x - b.pos.x) || b.face;
      const dir = home ? way : approachSide(E.flock.birds, b.index, T, way);
      const A = home ? { x: T.x - dir * 18, y: T.y + 100 + m().pin0 } : { x: T.x - dir * 115, y: T.y + 56 };
      const H = { x: T.x - dir * (home ? 8 : 16), y: T.y + 12 };
      const Q = { x: (b.pos.x + A.x) / 2, y: Math.min(Math.max(b.pos.y, A.y) + 80, b.scr.h - b.scr.menu - 30) };
      // A moving target (the pointer) says when it has gone from its spot.
      const cut = () => tries < 4 && (catAt(T) || spotGone(T) || (!!T.reaim && T.reaim()));
      const ok = yield* E.curve({ x: b.pos.x, y: b.pos.y }, Q, A, cut);
      const bad = !ok || (!home && spotGone(T));
      if (!bad) {
        // hover to the hover point, then the landing clip onto the spot
        E.play('Flying_Hower', 0.25);
        const h0 = { x: b.pos.x, y: b.pos.y };
        for (let t = 0; t < 0.55; t += b.dt) {
          yield;
          const k = smooth(t / 0.55);
          b.pos.x = h0.x + (H.x - h0.x) * k;
          b.pos.y = h0.y + (H.y - h0.y) * k;
        }
        const len = E.play('Trans_Landing', 0.15);
        b.mode = 'land';
        b.support = T.support;
        b.pos.y = T.y;
        b.pin = m().pin0;
        const x0 = b.pos.x, H0 = H.y - T.y;
        let aborted = false;
        const a = E.actionOf('Trans_Landing');
        while ((a ? a.time : 0) < m().tTouch && a && a.isRunning()) {
          yield;
          if (!home && (spotGone(T) || (tries < 4 && catGap() < 50))) { aborted = true; break; }
          const k = clamp(a.time / m().tTouch, 0, 1);
          b.pos.x = x0 + (T.x - x0) * smooth(k);
          b.landH = H0 * (1 - k);
        }
        if (!aborted) {
          b.landH = 0;
          b.pos.x = T.x;
          yield* E.wait(Math.max(0, len - m().tTouch - 0.1));
          b.mode = 'ground';
          b.pin = 0;
          b.support = T.support;
          b.home = home;
          if (T.support.kind === 'win') { const w = b.wins.find((v) => v.id === T.support.id); if (w) b.support = { kind: 'win', id: w.id, x0: w.x0, top: w.top }; }
          log(`${tag()}: landed on ${supportName(T.support)} at ${f0(b.pos.x)},${f0(b.pos.y)} visit ${b.visits}`);
          E.play(E.random() < 0.5 ? 'Idle_01_Short' : 'Stand_01_Short', 0.2);
          return true;
        }
        b.mode = 'air';
        b.support = { kind: 'air' };
        b.landH = 0;
        b.pin = 0;
        if (tries >= 4) { log(`${tag()}: no safe spot, goes home to the branch`); T = homeSpot(); continue; }
        const N = pick ? pick(T) : homeSpot();
        log(`${tag()}: the cat came to the landing spot, goes round to ${f0(N.x)}`);
        T = N;
        continue;
      }
      if (tries >= 8) yield* E.wait(1);
      const why = catAt(T) ? 'the cat is at the landing spot' : T.reaim ? 'the pointer moved' : 'the window is gone';
      T = T.support.kind === 'branch' || !pick ? homeSpot() : pick(T) || homeSpot();
      log(`${tag()}: ${why}, lands at ${f0(T.x)} instead`);
    }
  };
  const homeSpot = () => { const x = slotX(E.branch, b.index); return { x, y: E.branch.y(x), support: { kind: 'branch' } }; };
  E.homeSpot = homeSpot;
}
