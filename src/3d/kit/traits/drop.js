// A plain drop: straight down from where he is, in idle, and a landing clip.
import { PX, LIFE_YAW, G, landingOn } from '../rules.js';

export function dropFall(E) {
  return function* fall(why) {
    E.log(`fall: ${why}`);
    yield* plainDrop(E);
  };
}

// The drop itself, for a character that first decides how it comes down;
// o.holdLanding: he counts as falling until the landing clip is over (a
// word waits for it).
export function* plainDrop(E, o = {}) {
  const { hero, log, post } = E;
  hero.seated = false;
  hero.mode = 'fall';
  hero.support = { kind: 'air' };
  hero.yawRate = 6;
  hero.yawTo = hero.face * LIFE_YAW;
  post('poll', false);
  E.play('idle', 0.2);
  let vy = 0;
  for (;;) {
    yield;
    vy -= G * PX * hero.dt;
    const ny = hero.pos.y + vy * hero.dt;
    const seg = landingOn(hero.segs, hero.pos.x, hero.pos.y, ny);
    if (seg) { E.standOnSeg(seg); break; }
    if (ny <= hero.scr.floor) { E.standOnFloor(); break; }
    hero.pos.y = ny;
  }
  if (o.holdLanding) hero.mode = 'fall';
  hero.footLock = {};
  const len = E.play('land', 0.15);
  if (E.action && len > 0.6) E.action.time = 0.6;
  yield* E.wait(0.8);
  hero.mode = 'life';
  E.play('idle', 0.3);
  log(`fall: landed on ${E.where()}`);
}
