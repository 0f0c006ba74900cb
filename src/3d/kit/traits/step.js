// Travel by a stand-in step: a short idle, then he stands at the spot, on a
// top or the floor, and lands.
import { PX, segAt } from '../rules.js';

export function stepTravel(E) {
  const { hero, log } = E;
  function* stepTo(target, why) {
    const { apart } = E;
    if (!target) { log('step: no window top in reach'); E.play('idle'); return; }
    if (apart) {
      const seg = target.kind === 'win' ? hero.segs.find((q) => q.id === target.id) : null;
      const r = seg ? [seg.a + 0.45 * PX, seg.b - 0.45 * PX] : E.fb();
      const x = apart.spot(target.x, target.y === undefined ? hero.scr.floor : target.y, r[0], r[1]);
      if (x === null) { log('step: no room beside another pet there'); return; }
      target = { ...target, x };
      apart.claim(x, seg ? seg.top : hero.scr.floor);
    }
    log(`step: to ${target.kind === 'win' ? `window ${target.id}` : 'the floor'} x ${target.x.toFixed(0)} (${why})`);
    E.play('idle', 0.2);
    yield* E.wait(0.3);
    hero.pos.x = target.x;
    if (target.kind === 'win') {
      const seg = segAt(hero.segs, target.id, target.x);
      if (!seg) return;
      E.standOnSeg(seg);
      hero.upSince = hero.clock;
      hero.downAfter = E.rnd(25, 45);
    } else E.standOnFloor();
    hero.footLock = {};
    if (E.has('land')) yield* E.once('land', 0.15);
    E.play('idle', 0.3);
  }
  return { up: stepTo, down: (why, x) => stepTo({ kind: 'floor', x }, why), stepTo };
}
