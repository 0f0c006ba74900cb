// A fall with a flight: thrown along or dropped, feet first (or a fright
// first), landing by the speed he lands with, now and then dizzy after a
// long one.
import { PX, LIFE_YAW, G, clamp, landingOn } from '../rules.js';

const smooth = (u) => { const t = clamp(u, 0, 1); return t * t * (3 - 2 * t); };

export function tumbleFall(E) {
  const { cfg, hero, log, post } = E;
  // The time a fall from here takes, for the jump clip's pace.
  function predictFall(x, y, vx, vy) {
    let t = 0;
    const h = 1 / 30;
    while (t < 10) {
      const ny = y + (vy - G * PX * h) * h;
      vy -= G * PX * h;
      x = clamp(x + vx * h, 0.4 * PX, hero.scr.w - 0.4 * PX);
      vx *= Math.pow(0.4, h);
      t += h;
      if (landingOn(hero.segs, x, y, ny) || ny <= hero.scr.floor) return t;
      y = ny;
    }
    return 1;
  }
  return function* fall(why, vx, vy) {
    log(`fall: ${why}`);
    const fright = !hero.seated && /closed|went away|nothing|jumped away|wall moved/.test(why);
    const wasSeated = hero.seated;
    hero.mode = 'fall';
    hero.support = null;
    hero.seated = false;
    hero.yawRate = 6;
    hero.yawTo = hero.face * LIFE_YAW;
    post('poll', false);
    const y0 = hero.pos.y;
    const Tp = predictFall(hero.pos.x, hero.pos.y, vx, vy);
    const feetFirst = () => {
      if (E.has('jump')) {
        const len = E.play('jump', 0.15);
        const take = cfg.jumpTakeoff || 0.75;
        const down = cfg.jumpTouchdown || 1.3;
        if (E.action) {
          E.action.time = take;
          E.action.setEffectiveTimeScale(Math.max(0.2, (down - take) / Math.max(0.1, Tp)));
        }
        return len;
      }
      return E.play('fall', 0.2);
    };
    if (fright) { E.play('surprised', 0.05); } else if (!wasSeated) feetFirst();
    const r0 = hero.roll;
    const rightT = Math.abs(r0) > 0.3 ? Math.min(Math.max(0.3, (1.5 * Math.abs(r0)) / 5.1), Math.max(0.3, 0.8 * Tp)) : 0;
    let tf = 0;
    for (;;) {
      yield;
      const dt = hero.dt;
      tf += dt;
      if (fright && tf >= 0.12 && tf - dt < 0.12) feetFirst();
      if (rightT > 0) hero.roll = clamp(r0 * (1 - smooth(tf / rightT)), hero.roll - 0.17, hero.roll + 0.17);
      vy -= G * PX * dt;
      const ny = hero.pos.y + vy * dt;
      hero.pos.x = clamp(hero.pos.x + vx * dt, 0.4 * PX, hero.scr.w - 0.4 * PX);
      vx *= Math.pow(0.4, dt);
      const seg = landingOn(hero.segs, hero.pos.x, hero.pos.y, ny);
      if (seg) { E.standOnSeg(seg); break; }
      if (ny <= hero.scr.floor) { E.standOnFloor(); break; }
      hero.pos.y = ny;
    }
    hero.roll = 0;
    const v = -vy;
    if (E.landBy) {
      post('poll', hero.support.kind === 'win');
      if (E.burst) E.burst(hero.pos.x, hero.pos.y);
      yield* E.landBy(v, { vx });
    } else {
      log(`land: ${Math.round(v)} pt/s`);
      hero.footLock = {};
      const land = v < 350 ? 'land_soft' : v < 650 ? 'land_squat' : 'land_hero';
      if (E.has(land)) yield* E.once(land, 0.12);
      else if (E.has('land_recover')) yield* E.once('land_recover', 0.12);
    }
    if (y0 - hero.pos.y > 4 * PX && E.random() < 0.4 && E.has('dizzy')) yield* E.once('dizzy');
    E.play('idle', 0.3);
    log(`fall: landed on ${E.where()}`);
  };
}
