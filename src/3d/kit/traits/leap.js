// Travel by leaps: a walk to a take-off spot under a low top and a jump up
// onto it; down again by walking to the top's edge and jumping off.
import { PX, LIFE_YAW, G, clamp, segAt } from '../rules.js';

export function leapTravel(E) {
  const { cfg, hero, log, post } = E;

  function* flyTo(target, why) {
    const x1 = target.x;
    const y1 = target.y;
    log(`jump: to ${target.kind === 'win' ? `window ${target.id}` : 'the floor'} x ${x1.toFixed(0)} y ${y1.toFixed(0)} (${why})`);
    yield* E.turnTo(x1 > hero.pos.x ? 1 : -1);
    hero.mode = 'dash';
    hero.yawRate = 12;
    const take = cfg.jumpTakeoff || 0.75;
    const down = cfg.jumpTouchdown || 1.3;
    const jump = E.has('jump');
    if (jump) { hero.footLock = {}; hero.holdFeet = true; E.play('jump', 0.15); yield* E.wait(take - 0.02); hero.holdFeet = false; hero.footLock = null; }
    const g = G * PX;
    const x0 = hero.pos.x;
    const y0 = hero.pos.y;
    const goingDown = y1 < y0 - 0.3 * PX;
    let V;
    if (goingDown) V = 230;
    else {
      const apex = Math.max(y0, y1) + 0.35 * PX;
      V = Math.sqrt(2 * g * Math.max(1, apex - y0));
    }
    const T = (V + Math.sqrt(Math.max(0, V * V - 2 * g * (y1 - y0)))) / g;
    if (jump && E.action) E.action.setEffectiveTimeScale(Math.max(0, (down - E.action.time) / T));
    hero.support = { kind: 'air' };
    post('poll', true);
    let el = 0;
    while (el < T) {
      yield;
      el = Math.min(T, el + hero.dt);
      hero.pos.x = x0 + ((x1 - x0) * el) / T;
      hero.pos.y = y0 + V * el - (g * el * el) / 2;
    }
    if (E.action) E.action.setEffectiveTimeScale(1);
    E.refreshSegs();
    if (target.kind === 'win') {
      const seg = segAt(hero.segs, target.id, x1);
      if (!seg) { E.fall('the window went away', (x1 - x0) / T, V - g * T); return; }
      E.standOnSeg(seg);
      hero.upSince = hero.clock;
      hero.downAfter = E.rnd(25, 45);
    } else E.standOnFloor();
    hero.footLock = {};
    if (jump) yield* E.wait(Math.max(0.1, E.clipLen('jump') - down - 0.15));
    else if (E.has('land_soft')) yield* E.once('land_soft', 0.2);
    hero.mode = 'life';
    hero.yawRate = 8;
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', 0.3);
    if (!E.curSeg() && hero.support.kind === 'win') E.fall('nothing under his feet');
  }
  function* up(target, why) {
    const { apart } = E;
    if (!target) { log('jump: no window top in reach'); yield* E.once('look_up'); E.play('idle'); return; }
    if (apart) {
      const seg = hero.segs.find((s) => s.id === target.id);
      const sx = seg ? apart.spot(target.x, target.y, seg.a + 0.45 * PX, seg.b - 0.45 * PX) : target.x;
      if (sx === null) { log('jump: no room beside another pet there'); return; }
      target.x = sx;
      apart.claim(target.x, target.y);
    }
    let off = hero.pos.x - target.x;
    const side = off >= 0 ? 1 : -1;
    off = side * clamp(Math.abs(off), 0.6 * PX, 2.5 * PX);
    const tx = target.x + off;
    yield* E.goTo(tx, 'walk', `to the take-off spot under window ${target.id}`);
    if (Math.abs(hero.pos.x - clamp(tx, ...E.fb())) > 0.5 * PX) { log('jump: abort before take-off, did not reach the take-off spot'); return; }
    if (!hero.wins.find((w) => w.id === target.id)) return;
    yield* flyTo(target, why);
  }
  // Down from the top he stands on (the floor spot is his jump's to pick).
  function* down(why) {
    const seg = E.curSeg();
    if (!seg) { E.fall('nothing under his feet'); return; }
    const f = hero.pos.x - seg.a < seg.b - hero.pos.x ? -1 : 1;
    const lip = f > 0 ? seg.b - 0.1 * PX - 2 : seg.a + 0.1 * PX + 2;
    yield* E.goTo(lip, 'walk', `to the edge to come down (${why})`, [seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1]);
    yield* E.turnTo(f);
    if (E.has('look_down')) yield* E.once('look_down');
    const g = G * PX;
    const Te = (230 + Math.sqrt(230 * 230 + 2 * g * (hero.pos.y - hero.scr.floor))) / g;
    const x = clamp(hero.pos.x + f * E.rnd(1.0, 1.3) * Te * PX, ...E.fb());
    yield* flyTo({ kind: 'floor', x, y: hero.scr.floor }, why);
  }
  return { up, down: (why) => down(why), flyTo };
}
