// Turning and walking along the surface he stands on, at the stride of the
// clip that plays, and a short look at a point while standing.
import { PX, LIFE_YAW, clamp } from './rules.js';

export function installWalk(E) {
  const { hero, log } = E;
  // A character that keeps its own record of walks hears each one.
  E.walkHooks = [];

  E.turnTo = function* turnTo(f) {
    if (hero.face === f && Math.abs(hero.yaw - f * LIFE_YAW) < 0.05) return;
    hero.face = f;
    hero.yawTo = f * LIFE_YAW;
    hero.footLock = {};
    E.play('idle', 0.25);
    yield* E.wait(0.45);
  };
  E.goTo = function* goTo(x, gait = 'walk', why, range, stop) {
    const r = range || E.bounds();
    x = clamp(x, r[0], r[1]);
    if (Math.abs(x - hero.pos.x) <= 1) { hero.pos.x = x; return true; }
    log(`walk: to x ${x.toFixed(0)} on ${E.where()} (${why || 'NO REASON'})`);
    for (const h of E.walkHooks) h({ x, from: hero.pos.x, on: E.where(), why: why || null });
    const f = x > hero.pos.x ? 1 : -1;
    yield* E.turnTo(f);
    E.play(gait, 0.25);
    for (;;) {
      yield;
      if (hero.greetDue && hero.mode === 'life') break;
      if (stop && stop()) break;
      if (E.look && E.look.stop > 0 && !hero.inRound) { E.play('idle', 0.25); continue; }
      if (hero.clip !== gait && hero.clip !== 'walk') E.play(gait, 0.25);
      const b = E.bounds();
      if ((f > 0 && hero.pos.x > b[1] + 1) || (f < 0 && hero.pos.x < b[0] - 1)) break;
      // The stride of the clip that plays: a refused run walks at the walk's speed.
      const speed = hero.speed[hero.clip] || hero.speed.walk || 0.6 * PX;
      const step = speed * (E.action ? E.action.getEffectiveTimeScale() : 1) * Math.abs(Math.sin(hero.yaw)) * hero.dt;
      const rest = (x - hero.pos.x) * f;
      if (rest <= step) { hero.pos.x = x; break; }
      hero.pos.x += f * step;
    }
    E.play('idle', 0.3);
    return Math.abs(hero.pos.x - x) <= 1;
  };
  // A short look at a point (a window glance), standing in idle.
  E.lookAt = function* lookAt(x, y, t) {
    if (E.look) E.look.glance = { kind: 'window', point: [x, y, 0.4 * PX], until: hero.clock + t + 0.3 };
    E.play('idle', 0.25);
    yield* E.waitG(t);
  };
}
