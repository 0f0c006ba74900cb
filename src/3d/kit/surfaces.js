// Surfaces and riding: the floor and the window tops he can stand on, where
// he stands, the window watcher that carries him along with a window that
// moves a little and drops him when it jumps or goes, and the tops in reach.
import {
  PX, fin, clamp, goodWindows, topSegments, floorBounds, segAt, watch, windowEvents,
} from './rules.js';

export function installSurfaces(E) {
  const { cfg, hero, log, post } = E;
  const corners = { corners: !!cfg.corners };

  E.postPoll = () => {
    const up = hero.support && (hero.support.kind === 'win' || hero.support.kind === 'edge');
    post('poll', !!(up || hero.support?.kind === 'air' || hero.mode === 'wall'));
  };
  E.refreshSegs = () => {
    hero.segs = topSegments(hero.wins, hero.scr, corners);
  };
  const fb = () => floorBounds(hero.scr);
  E.fb = fb;
  E.curSeg = () => {
    const s = hero.support;
    return s && s.kind === 'win' ? segAt(hero.segs, s.id, hero.pos.x) : null;
  };
  E.bounds = () => {
    const s = hero.support;
    if (s && s.kind === 'floor') return fb();
    const seg = E.curSeg();
    if (seg) return [seg.a + 0.3 * PX, seg.b - 0.3 * PX];
    return [hero.pos.x, hero.pos.x];
  };
  E.where = () => (hero.support && hero.support.kind === 'win' ? `window ${hero.support.id}` : 'the floor');
  function stand(support) {
    hero.support = support;
    hero.mode = 'life';
    E.postPoll();
  }
  E.standOnSeg = (seg) => {
    stand({ kind: 'win', id: seg.id, x0: seg.w.x0, x1: seg.w.x1, top: seg.top });
    hero.pos.y = seg.top;
  };
  E.standOnFloor = () => {
    stand({ kind: 'floor' });
    hero.pos.y = hero.scr.floor;
    hero.pos.x = clamp(hero.pos.x, ...fb());
  };
  // The nearest low top he can get up onto from the floor (or the one asked for).
  E.pickUp = (id, x) => {
    if (!hero.support || hero.support.kind !== 'floor') return null;
    const at = fin(x) ? x : hero.pos.x;
    let best = null;
    for (const s of hero.segs) {
      if (id !== undefined && String(s.id) !== String(id)) continue;
      if (s.top - hero.scr.floor > 7 * PX || s.b - s.a < 1.1 * PX) continue;
      const lx = clamp(at, s.a + 0.45 * PX, s.b - 0.45 * PX);
      if (!best || Math.abs(lx - at) < Math.abs(best.x - at)) best = { kind: 'win', id: s.id, x: lx, y: s.top };
    }
    return best;
  };

  // ---- the window watcher ----
  E.onWindows = (list) => {
    const ws = goodWindows(list);
    if (!ws) return;
    const prev = hero.wins;
    const front0 = prev[0] && prev[0].id;
    hero.wins = ws;
    E.refreshSegs();
    if (hero.prevWins !== null && E.look) {
      for (const e of windowEvents(prev, ws, hero.support && hero.support.id, hero.pos, hero.scr)) {
        E.look.events.push({ ...e, t: hero.clock });
        if (E.look.events.length > 4) E.look.events.shift();
      }
    }
    hero.prevWins = prev;
    if (!hero.started) return;
    if (E.wallWatch && hero.mode === 'wall') { E.wallWatch(ws); return; }
    if (!E.canWatch()) { hero.unread = true; return; }
    E.watchNow();
    if (ws[0] && ws[0].id !== front0 && hero.support && hero.support.kind === 'win' && ws[0].id === hero.support.id &&
        hero.mode === 'life' && !hero.seated && hero.clock - hero.lastWinReact > 1.5) {
      hero.lastWinReact = hero.clock;
      log('window: his window came to the front');
      if (E.winReact) E.winReact('active');
    }
  };
  E.canWatch = () => hero.mode !== 'fall' && hero.mode !== 'drag' && hero.support && hero.support.kind === 'win';
  E.watchNow = () => {
    hero.unread = false;
    const d = watch(hero.support, hero.pos, hero.wins, hero.scr, corners);
    if (d.act === 'none') return false;
    if (d.act === 'gone') {
      if (!cfg.hopsClear || hero.seated) E.fall('the window closed');
      else E.fall('hopped clear as his window went', hero.face * 0.8 * PX, 0.6 * 230);
      return true;
    }
    if (d.act === 'fall') { E.fall(d.why); return true; }
    if (d.act === 'plank') {
      hero.support.x0 = d.x0;
      hero.support.top = d.top;
      hero.pos.y += d.dy;
      hero.ride.y -= d.dy;
      if (d.clampTo) { hero.pos.x = clamp(hero.pos.x, ...d.clampTo); hero.footLock = null; }
      return false;
    }
    hero.pos.x += d.dx;
    hero.pos.y += d.dy;
    hero.ride.x -= d.dx;
    hero.ride.y -= d.dy;
    hero.support.x0 = d.x0;
    hero.support.x1 = d.x1;
    hero.support.top = d.top;
    hero.footLock = null;
    if (d.off) { E.fall('nothing left under his feet'); return true; }
    if (Math.abs(d.dx) + Math.abs(d.dy) > 0.1 * PX && hero.mode === 'life' && hero.clock - hero.lastWinReact > 1.5) {
      hero.lastWinReact = hero.clock;
      if (hero.seated) E.lookAtPoint(hero.pos.x, hero.pos.y - 0.5 * PX, 1.2);
      else { log('window: his window moved'); if (E.winReact) E.winReact('moved'); }
    }
    if (!E.curSeg()) { E.fall('nothing left under his feet'); return true; }
    return false;
  };
  E.lookAtPoint = (x, y, t) => {
    if (E.look) E.look.glance = { kind: 'window', point: [x, y, 0.4 * PX], until: hero.clock + t + 0.3 };
  };
}
