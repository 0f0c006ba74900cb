// A line every 5 s on where he stands and how he fares: what a long run on
// a real desk is read by.
export function perchLog(E) {
  const { hero, log } = E;
  return () => {
    if (hero.clock - (hero.perchT || 0) < 5) return;
    hero.perchT = hero.clock;
    const s0 = hero.support;
    const room = s0 && s0.kind === 'win' ? Math.round(hero.scr.h - hero.scr.menu - s0.top) : Math.round(hero.scr.h - hero.scr.menu - hero.pos.y);
    const covered = s0 && s0.kind === 'win' && !E.curSeg();
    const near = E.apart ? E.apart.touching() : [];
    log(`perch: ${s0 ? (s0.kind === 'win' ? `window ${s0.id}` : s0.kind) : 'none'}, mode ${hero.mode}, clip ${hero.clip}, head room ${room} pt, ${covered ? 'covered' : 'clear'}, touching ${near.length ? near.join(', ') : 'nobody'}, ${hero.falls || 0} falls, ${hero.errors} errors`);
  };
}
