// Jolter's powers on the page: every flight on one solver that hands over
// to the clip's own landing, the jump, the power leap, the dash and the
// settle after a cut one, the landing by impact speed, and the ways up,
// across and down. The trail, glow and sparks are only switched here.
import { PX, LIFE_YAW, G, clamp, segAt, fin, wrap } from '../../kit/rules.js';
import { planFlight, handWeight, landingFor, dashPlan, pickZip, pickLeap, comeDownPlan, takeOffX, guardShift, turnBy, rollFor, smooth, FLY, JUMP, POWER_GAP } from './flight.js';
import { byFace } from './measure.js';

const FEET = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
const keep = (list, item, n) => { list.push(item); if (list.length > n) list.shift(); };

export function installPowers(E) {
  const { hero, log, post } = E;
  const J = E.jolter;
  const g = G * PX;
  const M = () => J.m;

  // ---- the flight placement, after the mixer ----
  E.placements.push(() => {
    const f = hero.flight;
    if (!f || !f.now) return false;
    // The roll, from the clip's own axis in this frame's pose.
    if (f.roll && fin(f.now.u)) {
      const p0 = E.wp('Pelvis');
      const hd = E.wp('Head');
      if (p0 && hd) {
        const own = wrap(Math.atan2(-(hd.x - p0.x), hd.y - p0.y) - hero.roll);
        const r = f.roll;
        hero.roll = rollFor(r.a0 + r.turn * smooth((f.now.u - r.t0) / (r.t1 - r.t0)), own, hero.roll);
        E.placeHolder();
      }
    }
    const pel = E.wp('Pelvis');
    if (!pel) return false;
    const hp = E.holder.position;
    const w = f.now.w;
    const ox = w * (pel.x - hp.x) + (1 - w) * f.off.x;
    const oy = w * (pel.y - hp.y) + (1 - w) * f.off.y;
    hero.pos.x = f.now.px - ox - hero.ride.x;
    hero.pos.y = f.now.py - oy - hero.ride.y;
    E.placeHolder();
    if (f.guard) {
      const s = guardShift(FEET.map((n) => E.wp(n)).filter(Boolean), f.guard);
      if (s.dx || s.dy) { hero.pos.x += s.dx; hero.pos.y += s.dy; E.placeHolder(); }
    }
    return true;
  });
  E.onRun.push(() => {
    J.trail = false;
    J.glowTo = 0;
    // A dash cut in its hop leaves him in the air: the next task settles.
    if (J.hop > 0.5) J.cut = J.hop;
    J.hop = 0;
  });

  const ground = () => (hero.support && hero.support.kind === 'win' ? hero.support.top : hero.scr.floor);
  const tname = (t) => (t.kind === 'win' ? `window ${t.id}` : 'the floor');
  const restartPower = () => { J.lastPower = hero.clock; };

  // A flight to a landing at (x1, y1): o {V, apex, rise, T, k, off, track,
  // touch, hand, guard, roll: {to, dir, t0, t1}}. The roll turns the shown
  // long axis to `to`; the clip's own axis is measured unrolled each frame
  // and the roll makes up the rest.
  E.fly = function* fly(x1, y1, o = {}) {
    const pel = E.wp('Pelvis') || { x: hero.pos.x, y: hero.pos.y + 0.5 * PX };
    const off = o.off || { x: 0, y: 0.5 * PX };
    const plan = planFlight({ qx0: pel.x, qy0: pel.y, vstart: fin(hero.pelvisV.y) ? hero.pelvisV.y : 0, V: o.V, apex: o.apex, rise: o.rise, T: o.T, k: o.k, qx1: x1 + off.x, qy1: y1 + off.y });
    if (o.touch && E.action && hero.clip === 'jump') E.action.setEffectiveTimeScale(Math.max(0, (JUMP.touchdown - E.action.time) / plan.T));
    const trackW = () => (o.track !== undefined ? hero.wins.find((w) => w.id === o.track) : null);
    const top0 = trackW() ? trackW().top : 0;
    const a0 = hero.roll + wrap(hero.axis - hero.roll);
    const roll = o.roll ? { a0, turn: turnBy(a0, o.roll.to, o.roll.dir), t0: o.roll.t0, t1: o.roll.t1 } : null;
    const fl = { off, T: plan.T, guard: o.guard || null, roll, now: { px: plan.x(0), py: plan.y(0), w: 1, u: 0 } };
    hero.flight = fl;
    if (o.roll) hero.rollKeep = true;
    let el = 0;
    while (el < plan.T) {
      yield;
      if (hero.flight !== fl) return null;
      el = Math.min(plan.T, el + hero.dt);
      const u = el / plan.T;
      const tw = trackW();
      const dy = tw ? (tw.top - top0) * u : 0;
      fl.now = { px: plan.x(el), py: plan.y(el) + dy, w: handWeight(u, o.hand ?? FLY.hand), u };
    }
    yield; // the last frame drawn at T
    hero.flight = null;
    hero.rollKeep = false;
    if (E.action && o.touch) E.action.setEffectiveTimeScale(1);
    return plan.result();
  };

  // The landing by impact speed.
  E.landBy = function* land(v, o = {}) {
    let room = 0;
    if (hero.support && hero.support.kind === 'win') {
      const s = E.curSeg();
      room = s ? Math.max(0, (hero.face > 0 ? s.b - hero.pos.x : hero.pos.x - s.a) - 0.3 * PX) : 0;
    } else {
      const b = E.fb();
      room = hero.face > 0 ? b[1] - hero.pos.x : hero.pos.x - b[0];
    }
    const pick = landingFor(v, { vx: o.vx || 0, room, clip: o.clip, has: E.has, jumpPlaying: hero.clip === 'jump' });
    log(pick.line);
    keep(J.records.landings, { t: hero.clock, v: Math.round(v), tier: pick.tier, clip: pick.clip }, 200);
    hero.footLock = {};
    if (pick.clip === 'jump') {
      if (E.action) E.action.setEffectiveTimeScale(1);
      yield* E.wait(Math.max(0.1, E.clipLen('jump') - JUMP.touchdown - 0.15));
      return pick;
    }
    const len = E.play(pick.clip, hero.clip === pick.clip ? 0.08 : 0.2);
    const deep = M().deepest[pick.clip] || 0;
    if ((pick.tier === 'hero' || pick.tier === 'roll') && deep > 0.05) {
      yield* E.wait(deep);
      const a = E.action;
      if (a) a.setEffectiveTimeScale(0);
      yield* E.wait(0.3);
      if (a) a.setEffectiveTimeScale(1);
      yield* E.wait(Math.max(0.05, len - deep));
    } else yield* E.wait(Math.max(0.05, len - 0.02));
    return pick;
  };

  // The landing spot made clear: the spot or null.
  function clearSpot(target, what) {
    const { apart } = E;
    // A shared landing (a Play Tag hunt leap) keeps its spot.
    if (!apart || target.shared) return target;
    const seg = target.kind === 'win' ? hero.segs.find((s) => s.id === target.id && target.x >= s.a && target.x <= s.b) : null;
    const r = seg ? [seg.a + 0.45 * PX, seg.b - 0.45 * PX] : E.fb();
    const y = target.kind === 'win' ? target.y : hero.scr.floor;
    const x = apart.spot(target.x, y, r[0], r[1]);
    if (x === null) { log(`${what}: no room beside another pet there`); return null; }
    apart.claim(x, y);
    return { ...target, x, y };
  }

  function* arrive(target, r, o) {
    E.refreshSegs();
    if (target.kind === 'win') {
      const seg = segAt(hero.segs, target.id, hero.pos.x);
      if (!seg) {
        hero.mode = 'life';
        J.glowTo = 0;
        E.fall('the window went away', r ? r.vx : 0, r ? r.vy : 0);
        return false;
      }
      E.standOnSeg(seg);
      hero.upSince = hero.clock;
    } else E.standOnFloor();
    E.burst(hero.pos.x, hero.pos.y);
    E.postPoll();
    yield* E.landBy(r ? -r.vy : 0, { vx: r ? r.vx : 0, clip: o.clip });
    return true;
  }
  function* afterLanding(fade = 0.3) {
    J.glowTo = 0;
    hero.mode = 'life';
    hero.yawRate = 8;
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', fade);
    restartPower();
    if (hero.support && hero.support.kind === 'win' && !E.curSeg()) E.fall('nothing under his feet');
  }

  // The jump to a target {kind, id, x, y}.
  E.jump = function* jump(target, why) {
    if (!target || !E.has('jump')) return false;
    const t = clearSpot(target, 'jump');
    if (!t) return false;
    if (hero.greetDue) return false;
    if (Math.abs(t.x - hero.pos.x) + Math.abs(t.y - hero.pos.y) < 0.3 * PX) return false;
    keep(J.records.jumps, { t: hero.clock, to: tname(t), why }, 200);
    J.lastBig = 'other';
    log(`jump: to ${tname(t)} x ${t.x.toFixed(0)} y ${t.y.toFixed(0)} (${why})`);
    const f = t.x >= hero.pos.x ? 1 : -1;
    hero.face = f;
    hero.yawTo = f * (Math.PI / 2 - 0.3);
    hero.yawRate = 12;
    hero.mode = 'dash';
    J.glowTo = 0.5;
    yield* E.crouch();
    const start = hero.pos.y;
    const td = byFace(M().touchdown, f);
    const o = { off: td, track: t.kind === 'win' ? t.id : undefined, touch: true };
    if (t.y < start - 0.3 * PX) o.V = FLY.hopDown;
    else o.apex = Math.max(start, t.y) + td.y + (t.y > start + 0.3 * PX ? FLY.clearUp : FLY.clearZip) * PX;
    J.trail = true;
    J.glowTo = 1;
    hero.support = { kind: 'air' };
    post('poll', true);
    const r = yield* E.fly(t.x, t.y, o);
    if (!r) return false;
    J.trail = false;
    if (!(yield* arrive(t, r, {}))) return false;
    yield* afterLanding();
    return hero.support && hero.support.kind === t.kind;
  };

  // Up onto a top from the floor.
  E.goUp = function* goUp(target, why) {
    if (!target) { log('jump: no window top in reach'); yield* E.once('look_up'); E.play('idle'); return false; }
    const tx = takeOffX(hero.pos.x, target.x);
    yield* E.goTo(tx, 'walk', `to the take-off spot under window ${target.id}`);
    if (Math.abs(hero.pos.x - clamp(tx, ...E.fb())) > 0.5 * PX) { log('jump: abort before take-off, did not reach the take-off spot'); return false; }
    if (hero.mode !== 'life' || !hero.support || hero.support.kind !== 'floor' || !hero.wins.find((w) => w.id === target.id)) return false;
    yield* E.lookAt(target.x, target.y + 0.3 * PX, 0.45);
    const ok = yield* E.jump(target, why);
    if (ok) { hero.yawTo = hero.face * LIFE_YAW; E.play('idle'); yield* E.landingCheer(); }
    return ok;
  };

  E.pickZip = (id) => {
    const cur = E.curSeg();
    return cur ? pickZip(hero.segs, cur, hero.pos.x, id) : null;
  };
  E.zipOrLook = function* zipOrLook(why, id) {
    const z = E.pickZip(id);
    if (!z) { yield* E.once(E.has('look_around') ? 'look_around' : 'curious', 0.35); E.play('idle', 0.4); return false; }
    yield* E.goTo(z.from, 'walk', `to the edge facing window ${z.id}`);
    const ok = yield* E.jump(z, why);
    if (ok) yield* E.landingCheer();
    return ok;
  };

  // Down from his top toward the end nearer x.
  E.comeDown = function* comeDown(why, toward) {
    const seg = E.curSeg();
    if (!seg) { E.fall('nothing under his feet'); return false; }
    const p = comeDownPlan({ seg, x: hero.pos.x, toward, toeReach: byFace(M().toeReach, hero.face), height: hero.pos.y - hero.scr.floor, fb: E.fb(), random: E.random });
    yield* E.goTo(p.lip, 'walk', `to the edge to come down (${why})`, [seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1]);
    yield* E.turnTo(p.f);
    // In a Play Tag round the landing keeps off the runner (E.roundDrop).
    const adj = E.roundDrop ? E.roundDrop(p) : null;
    if (adj && adj.wait) { yield* E.wait(0.5); return false; }
    if (E.has('look_down')) yield* E.once('look_down');
    return yield* E.jump({ kind: 'floor', x: adj && fin(adj.land) ? adj.land : p.land, y: hero.scr.floor }, why);
  };

  E.pickLeap = () => pickLeap(hero.segs, E.curSeg(), E.fb(), E.random);

  // Into a leap or dash: turned toward f with the feet held, the power
  // gathered, then the trail on and the travel clip.
  function* powerUp(f) {
    hero.face = f;
    hero.yawTo = f * (Math.PI / 2 - 0.18);
    hero.yawRate = 12;
    hero.footLock = {};
    E.play('idle', 0.2);
    yield* E.wait(0.18);
    hero.mode = 'dash';
    J.glowTo = 1;
    const len = E.play('power_anticipate', 0.1);
    yield* E.wait(Math.max(0.05, len - 0.02));
    J.trail = true;
    E.play('power_travel', 0.06);
  }

  // The jump clip's crouch with the feet held where they stand, then let go.
  E.crouch = function* crouch() {
    hero.footLock = {};
    hero.holdFeet = true;
    E.play('jump', 0.15);
    yield* E.wait(0.73);
    hero.holdFeet = false;
    hero.footLock = null;
  };

  // The power leap.
  E.leap = function* leap(target0) {
    if (!target0) return false;
    const target = target0.kind === 'floor' ? { ...target0, y: hero.scr.floor } : target0;
    const t = clearSpot(target, 'leap');
    if (!t) return false;
    if (Math.abs(t.x - hero.pos.x) + Math.abs(t.y - hero.pos.y) < 0.5 * PX) return false;
    log(`leap: to ${tname(t)} x ${t.x.toFixed(0)} y ${t.y.toFixed(0)}`);
    const f = t.x >= hero.pos.x ? 1 : -1;
    yield* powerUp(f);
    hero.support = { kind: 'air' };
    post('poll', true);
    const tp = byFace(M().travel, f);
    const start = hero.pos.y;
    const r = yield* E.fly(t.x, t.y, { apex: Math.max(start, t.y) + tp.y + (t.y > start + 0.3 * PX ? FLY.clearUp : FLY.clearZip) * PX, off: tp, track: t.kind === 'win' ? t.id : undefined });
    if (!r) return false;
    J.trail = false;
    if (!(yield* arrive(t, r, { clip: 'power_land' }))) return false;
    yield* afterLanding(0.25);
    return true;
  };

  // The electric dash along what he stands on.
  E.dash = function* dash(side) {
    const p = dashPlan(hero.pos.x, E.bounds(), side, E.random);
    if (p.refused) { log(p.refused); return false; }
    log(p.line);
    J.lastBig = 'other';
    yield* powerUp(p.f);
    log('dash: travel');
    const x0 = hero.pos.x;
    const y0 = ground();
    let el = 0;
    while (el < p.T) {
      yield;
      el = Math.min(p.T, el + hero.dt);
      const u = el / p.T;
      hero.footLock = null;
      hero.pos.x = x0 + p.f * p.d * u;
      J.hop = p.hop * Math.sin(Math.PI * u);
      hero.pos.y = ground() + J.hop;
    }
    J.hop = 0;
    hero.pos.y = ground();
    J.trail = false;
    E.burst(hero.pos.x, hero.pos.y);
    log('dash: land');
    hero.footLock = {};
    const l2 = E.play('power_land', 0.05);
    yield* E.wait(Math.max(0.05, l2 - 0.02));
    J.glowTo = 0;
    hero.mode = 'life';
    hero.yawTo = p.f * LIFE_YAW;
    E.play('idle', 0.3);
    restartPower();
    return true;
  };

  // Down to the ground from a dash cut in its hop.
  E.settle = function* settle() {
    const d = J.cut || 0;
    J.cut = 0;
    if (!(d > 0.5) || !hero.support || hero.support.kind === 'air') return;
    log(`settle: down ${Math.round(d)} pt from a cut dash`);
    const T = clamp(d / (1.2 * PX), 0.12, 0.3);
    let el = 0;
    while (el < T) {
      yield;
      el = Math.min(T, el + hero.dt);
      hero.pos.y = ground() + d * Math.cos((el / T) * (Math.PI / 2));
    }
    hero.pos.y = ground();
    E.burst(hero.pos.x, hero.pos.y);
    hero.footLock = {};
    const len = E.play('power_land', 0.05);
    yield* E.wait(Math.max(0.05, len - 0.02));
    E.play('idle', 0.3);
  };

  E.powerDue = () => hero.clock - J.lastPower > J.powerGap;
  E.nextPowerGap = () => { J.powerGap = E.rnd(J.gapRange[0], J.gapRange[1]); };
  J.lastPower = 0;
  J.powerGap = 25;
  J.gapRange = POWER_GAP.slice();
}
