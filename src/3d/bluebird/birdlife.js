// Her everyday life: acts on her branch and out on a visit, hops (on the
// ground she moves only while a hop has her in the air), visits to window
// tops and the floor, startles and flights home, the cat and the heroes near
// her branch, and the window she stands on moving or going away. Her
// flights and landings are birdflight.js.
import { clamp, fin, PLANK_ID } from '../kit/rules.js';
import { slotX, SHUF } from './branch.js';
import { LOOKS } from './pipaclips.js';
import { installFlight, supportName, smooth } from './birdflight.js';
import { makeFlock, leadRecord, flockSize, spotFree, narrowBounds, homeClimb, bodyGap } from './flock.js';

export const NEAR = 48;
export const HOME_NEAR = 86.4;
export const SEP = 100;
export const CAT_ID = 'cat-toffee';
const f0 = (v) => Math.round(v).toString();

// Acts with their weights: out on a visit, at home, at home while the user types.
export const ACTS = Object.freeze([
  ['peck', 3, 1, 0], ['look', 3, 3, 3], ['hop', 2.5, 2, 0], ['preen', 1.5, 2, 2], ['sing', 1.2, 1.4, 0],
  ['stand', 1, 1.5, 2.5], ['turn', 0.8, 1, 0], ['sip', 0.3, 0, 0], ['bathe', 0.3, 0, 0], ['turn90', 0.4, 0.4, 0.3],
]);
// A weighted act at random, never the one before.
export function pickAct(column, last, r) {
  const rows = ACTS.filter((a) => a[column] > 0 && a[0] !== last);
  const total = rows.reduce((s, a) => s + a[column], 0);
  let x = r * total;
  for (const a of rows) { x -= a[column]; if (x < 0) return a[0]; }
  return rows[rows.length - 1][0];
}

// The window tops she can stand on: high enough over the floor, low enough
// under the menu, cut where a window in front covers the band over the top.
export function perchStretches(wins, scr) {
  const out = [];
  for (let i = 0; i < wins.length; i++) {
    const w = wins[i];
    if (w.top < scr.floor + 150 || w.top > scr.h - scr.menu - 130) continue;
    let pieces = [[Math.max(0, w.x0), Math.min(scr.w, w.x1)]];
    for (let j = 0; j < i; j++) {
      const f = wins[j];
      if (f.id === PLANK_ID || !(f.bottom < w.top + 115 && f.top > w.top - 4)) continue;
      const c0 = f.x0 - 33, c1 = f.x1 + 33;
      pieces = pieces.flatMap(([a, b]) => (c1 <= a || c0 >= b ? [[a, b]] : [...(c0 > a ? [[a, c0]] : []), ...(c1 < b ? [[c1, b]] : [])]));
    }
    for (const [a, b] of pieces) if (b - a >= 200) out.push({ id: w.id, a, b, top: w.top });
  }
  return out;
}

// What a new window list means for a bird standing on a window.
export function rideCheck(support, wins, scr) {
  if (!support || support.kind !== 'win') return { act: 'none' };
  const w = wins.find((v) => v.id === support.id);
  if (!w) return { act: 'spook', why: 'the window closed' };
  const dx = w.x0 - support.x0, dy = w.top - support.top;
  if (Math.abs(dx) > 200 || Math.abs(dy) > 150) return { act: 'spook', why: 'the window jumped away' };
  if (w.top > scr.h - scr.menu - 130) return { act: 'spook', why: 'the window went up under the menu bar' };
  return { act: 'ride', dx, dy, w };
}

export function installLife(E) {
  const { log } = E;
  const b = E.hero;
  const m = () => b.m;
  const tag = () => E.tag();
  const peers = () => (E.apart && E.apart.live ? E.apart.live() : []);
  const cat = () => peers().find((p) => p.name === CAT_ID) || null;
  E.peers = peers;
  E.cat = cat;
  const catGap = () => {
    const c = cat();
    if (!c || !b.click) return Infinity;
    const r = c.rect, k = b.click;
    const dx = Math.max(0, r[0] - k[1], k[0] - r[1]), dy = Math.max(0, r[2] - k[3], k[2] - r[3]);
    return Math.hypot(dx, dy);
  };
  const typing = () => {
    if (b.away.away || !(b.idleSec < 3)) return false;
    const h = b.mouse.hist;
    let d = 0;
    for (let i = 1; i < h.length; i++) d += Math.hypot(h[i][1] - h[i - 1][1], h[i][2] - h[i - 1][2]);
    return d < 10;
  };
  E.typing = typing;
  E.catGap = catGap;
  installFlight(E);
  const homeSpot = E.homeSpot;
  // The flock: this bird and its companions (none on the stage).
  const catAt = () => { const c = cat(); return c ? { x: (c.rect[0] + c.rect[1]) / 2, y: c.rect[2] } : null; };
  E.flock = makeFlock({
    size: flockSize(E.deps && E.deps.flock !== undefined ? E.deps.flock : 1),
    lead: leadRecord(b, () => (E.branch ? homeSpot() : null)),
    log,
    random: () => E.random(),
    branch: () => E.branch,
    slotX,
    scr: () => b.scr,
    ceil: () => E.ceil(),
    laneTop: () => E.laneTop(),
    free: (x, y) => !E.apart || E.apart.free(x, y),
    catGap: (r) => { const c = cat(); if (!c) return Infinity; const q = c.rect; return Math.hypot(Math.max(0, q[0] - r.x - 35, r.x - 35 - q[1]), Math.max(0, q[2] - r.y - 60, r.y - q[3])); },
  });
  // A spot free of the page kit's others and of the other birds.
  E.spotFree = (support, x, y) => spotFree(E.flock.birds, b.index, support, x, y, E.apart ? (u, v) => E.apart.free(u, v) : null);
  E.playSteps.push((dt) => E.flock.frame(dt));

  E.toSlot = () => {
    if (!E.branch) return;
    b.support = { kind: 'branch' };
    b.home = true;
    b.mode = 'ground';
    b.pos.x = slotX(E.branch, b.index);
    b.pos.y = E.branch.y(b.pos.x);
    b.lift = 0; b.landH = 0; b.pin = 0; b.pitch = 0; b.pitchTo = 0;
    b.yaw = (b.face * Math.PI) / 2;
  };

  // ---- hops ----
  E.hopBounds = () => narrowBounds(E.flock.birds, b.index, ...ownBounds());
  const ownBounds = () => {
    const s = b.support;
    if (s.kind === 'branch' && E.branch) { const x = slotX(E.branch, b.index); return [Math.max(E.branch.a + 12, x - SHUF), Math.min(E.branch.b - 12, x + SHUF)]; }
    if (s.kind === 'win') { const g = b.segs.find((v) => v.id === s.id && b.pos.x >= v.a - 10 && b.pos.x <= v.b + 10); if (g) return [g.a + 24, g.b - 24]; return [b.pos.x, b.pos.x]; }
    return [b.scr.left + 40, b.scr.right - 40];
  };
  E.hop = function* hop(turn = false) {
    const [lo0, hi0] = E.hopBounds();
    const lo = Math.min(lo0, b.pos.x), hi = Math.max(hi0, b.pos.x);
    if (!turn && (b.pos.x + b.face * 20 > hi || b.pos.x + b.face * 20 < lo)) turn = true;
    const len = E.play('Jump_Single', 0.12);
    const { ta, tb, v } = m();
    const a = E.actionOf('Jump_Single');
    const from = (b.face * Math.PI) / 2, to = -from;
    if (turn) b.turn = () => { const t = a ? a.time : 0; return from + (to - from) * smooth((t - (ta - 0.1)) / (tb + 0.05 - (ta - 0.1))); };
    const end = b.clock + Math.max(0.05, len - 0.1);
    while (b.clock < end) {
      yield;
      const t = a ? a.time : 0;
      if (!turn && t >= ta && t <= tb) b.pos.x = clamp(b.pos.x + b.face * v * b.dt, lo, hi);
    }
    if (turn) { b.face = -b.face; b.turn = null; b.yaw = (b.face * Math.PI) / 2; }
  };

  // ---- acts ----
  let lastAct = null;
  function* act(column) {
    const a = pickAct(column, lastAct, E.random());
    lastAct = a;
    const r = E.random();
    if (a === 'peck') { for (let i = 0, n = r < 0.5 ? 1 : 2; i < n; i++) yield* E.once(E.pick(['Eating_01', 'Eating_02'])); } else if (a === 'look') {
      const n = E.pick(['Idle_01_Short', 'Idle_02_Short', 'Stand_01_Short', 'Stand_02_Short', 'Idle_04_Long']);
      const len = E.clipLen(n);
      E.addOn(E.pick(LOOKS), Math.min(len, 1.6), E.rnd(0.6, 1));
      yield* E.once(n);
    } else if (a === 'hop') { for (let i = 0, n = 1 + Math.floor(r * 3); i < n; i++) yield* E.hop(false); } else if (a === 'preen') yield* E.once(r < 0.5 ? 'Cleaning_L' : 'Cleaning_R');
    else if (a === 'sing') yield* E.once('Singing');
    else if (a === 'stand') yield* E.once(E.pick(['Stand_00', 'Idle_03_Long', 'Stand_03_Long', 'Stand_04_Long']));
    else if (a === 'turn') yield* E.hop(true);
    else if (a === 'sip') yield* E.once('Drinking');
    else if (a === 'bathe') yield* E.once(b.support.kind === 'floor' ? 'Bathing' : 'Cleaning_L');
    else { const [p, q] = r < 0.5 ? ['Turn_L90_OnSpot', 'Turn_R90_OnSpot'] : ['Turn_R90_OnSpot', 'Turn_L90_OnSpot']; yield* E.once(p); yield* E.once(q); }
  }
  E.homeLife = function* homeLife() { for (;;) yield* act(typing() ? 3 : 2); };
  E.stay = function* stay(secs) { const end = b.clock + secs; while (b.clock < end) yield* act(1); };


  // ---- arriving, visits, going home ----
  E.arrive = function* arrive() {
    const br = E.branch;
    b.visible = false;
    b.face = -br.side;
    b.pos = { x: br.side > 0 ? b.scr.w + 90 : -90, y: Math.min(E.ceil(), br.yb + E.rnd(90, 170)) };
    b.mode = 'air';
    b.support = { kind: 'air' };
    b.shown = true;
    E.play('Flying', 0);
    E.flock.arrive(0.4);
    yield* E.flyToLand(homeSpot());
    b.nextVisit = b.clock + E.rnd(45, 120);
  };
  // A spot of the kind: window tops first (8 random x per stretch, free and
  // away from the cat), else the floor line.
  E.target = (kind) => {
    const c = cat();
    const cx = c ? (c.rect[0] + c.rect[1]) / 2 : null;
    const cy = c ? (c.rect[2] + c.rect[3]) / 2 : null;
    const far = (x, y, d) => cx === null || Math.hypot(x - cx, y - cy) > d;
    if (kind !== 'floor') {
      const spots = [];
      for (const g of b.segs) {
        for (let i = 0; i < 8; i++) {
          const x = E.rnd(g.a + 60, g.b - 60);
          if (g.b - g.a < 120) continue;
          if (E.spotFree({ kind: 'win', id: g.id }, x, g.top) && (kind === 'win' || far(x, g.top, 200))) spots.push({ x, y: g.top, support: { kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top } });
        }
      }
      if (spots.length) return E.pick(spots);
      if (kind === 'win') return null;
    }
    let best = null, bestS = -Infinity;
    for (let i = 0; i < 40; i++) {
      const x = E.rnd(b.scr.left + 80, b.scr.right - 80);
      if (!E.spotFree({ kind: 'floor' }, x, b.scr.floor)) continue;
      const d = cx === null ? 450 : Math.hypot(x - cx, b.scr.floor - cy);
      const s = d >= 300 && d <= 600 ? 1000 - d : d - 2000;
      if (s > bestS) { bestS = s; best = x; }
    }
    return { x: best ?? b.scr.left + 80, y: b.scr.floor, support: { kind: 'floor' } };
  };
  // A visit: asked for a kind (or a floor x), pushed out by the cat, or one
  // that came due now and then.
  E.visit = function* visit(kind = null, floorX = null, pushed = false) {
    const T = floorX !== null ? { x: clamp(floorX, b.scr.left + 40, b.scr.right - 40), y: b.scr.floor, support: { kind: 'floor' } } : E.target(kind);
    if (!T) { log(`bird: no free window top to visit (next look in 60 s)`); b.nextVisit = b.clock + 60; return; }
    if (!kind && !pushed && T.support.kind === 'floor') {
      const n = E.rnd(60, 120);
      b.nextVisit = b.clock + n;
      log(`bird: no free window top to watch from, she stays on her branch (next look in ${f0(n)} s)`);
      return;
    }
    b.visits += 1;
    b.visible = true;
    b.nearCat = Infinity;
    log(`bird: visit ${b.visits} (${kind || 'now and then'}), flying down from the branch to ${supportName(T.support)} at ${f0(T.x)}`);
    yield* E.takeoff(Math.sign(T.x - b.pos.x) || -E.branch.side);
    if (!kind) E.flock.join(T, T.support.kind === 'win' ? b.segs.find((g) => g.id === T.support.id && T.x >= g.a && T.x <= g.b) : null, catAt());
    const landed = yield* E.flyToLand(T, () => E.target(T.support.kind === 'floor' ? 'floor' : kind));
    if (landed && b.support.kind !== 'branch') {
      b.visitWhy = 'the visit is over';
      yield* E.stay(T.support.kind === 'floor' && pushed ? E.rnd(8, 16) : E.rnd(25, 45));
      yield* E.goHome(b.visitWhy);
    } else endVisit('no safe spot');
  };
  E.endVisit = (why) => endVisit(why);
  function endVisit(why) {
    if (!b.visible) return;
    const back = E.rnd(120, 300) * (b.away.away ? 0.5 : 1) * (why.startsWith('spook') ? 0.5 : 1);
    log(`bird: visit ${b.visits} done (${why}); nearest cat ${fin(b.nearCat) ? f0(b.nearCat) : '-'} pt; stalked no; back in ${f0(back)} s`);
    b.visible = false;
    b.nextVisit = b.clock + back;
    // home again she gives the cat a moment before it can send her out
    b.calmUntil = b.clock + 5;
  }
  E.goHome = function* goHome(why) {
    if (b.visible) { log(`bird: leaving, ${why}`); E.flock.recall(false); }
    if (b.mode === 'ground') {
      const c = catAt();
      const x = b.pos.x, y = b.pos.y, hx = homeSpot().x;
      const dir = c && Math.abs(c.x - x) < 300 ? Math.sign(x - c.x) || 1 : Math.sign(hx - x) || 1;
      yield* E.takeoff(dir);
      // the way home is across the cat: up and away from it first
      const climb = homeClimb(x, y, c ? c.x : null, hx, E.laneTop(), b.scr.w);
      if (climb) yield* E.curve({ x: b.pos.x, y: b.pos.y }, climb.Q, climb.P1);
    }
    yield* E.flyToLand(homeSpot());
    endVisit(why);
  };
  // A near perch away from the cat: spots on the other stretches and (not
  // from the floor) on the floor line, free, on the away side within 900;
  // one of the 3 nearest, or none.
  E.nearPerch = (away, cx, cy) => {
    const spots = [];
    const from = b.support;
    const dist = (x, y) => (cx === null ? Infinity : Math.hypot(x - cx, y - cy));
    for (const g of b.segs) {
      if (from.kind === 'win' && g.id === from.id) continue;
      for (let i = 0; i < 6; i++) {
        const x = E.rnd(g.a + 60, g.b - 60);
        if (g.b - g.a >= 120 && dist(x, g.top) > 300) spots.push({ x, y: g.top, support: { kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top }, d: 0 });
      }
    }
    if (from.kind !== 'floor') {
      for (let i = 0; i < 8; i++) {
        const x = E.rnd(b.scr.left + 80, b.scr.right - 80);
        if (dist(x, b.scr.floor) > 350) spots.push({ x, y: b.scr.floor, support: { kind: 'floor' }, d: 150 });
      }
    }
    const near = spots
      .filter((p) => E.spotFree(p.support, p.x, p.y) && Math.sign(p.x - b.pos.x) === away && Math.abs(p.x - b.pos.x) <= 900)
      .map((p) => ({ ...p, d: p.d + Math.hypot(p.x - b.pos.x, p.y - b.pos.y) }))
      .sort((p, q) => p.d - q.d)
      .slice(0, 3);
    return near.length ? E.pick(near) : null;
  };
  E.flee = function* flee(why) {
    log(`${tag()} spook visit ${b.visits}: ${why}; gap ${fin(catGap()) ? f0(catGap()) : '-'}`);
    const c = cat();
    const cx = c ? (c.rect[0] + c.rect[1]) / 2 : null, cy = c ? (c.rect[2] + c.rect[3]) / 2 : null;
    const away = cx === null ? -b.face || 1 : Math.sign(b.pos.x - cx) || 1;
    const P = b.visible ? E.nearPerch(away, cx, cy) : null;
    if (b.visible) E.flock.recall(true, (r) => r.support.kind === 'win' && !b.segs.some((g) => g.id === r.support.id && r.x >= g.a - 10 && r.x <= g.b + 10));
    if (b.mode === 'ground') yield* E.takeoff(away, true);
    if (!P) {
      log('bird: flees home to the branch');
      yield* E.flyToLand(homeSpot());
      endVisit('spooked');
      return;
    }
    log(`bird: flees to ${supportName(P.support)} at ${f0(P.x)}`);
    const landed = yield* E.flyToLand(P, () => E.nearPerch(away, cx, cy) || homeSpot());
    if (landed && b.support.kind !== 'branch') {
      yield* E.stay(E.rnd(8, 16));
      yield* E.goHome('the visit is over');
    } else endVisit('spooked');
  };

  // ---- her life when no task runs ----
  E.life = () => {
    const g = (function* life() {
      if (!b.shown) { yield* E.arrive(); return; }
      if (b.mode !== 'ground') { yield* E.flyToLand(homeSpot()); return; }
      if (b.support.kind !== 'branch') { yield* E.goHome('the visit is over'); return; }
      yield* E.homeLife();
    })();
    g.label = 'life';
    return g;
  };
  // The calm shuffle: a hero beside her on the branch; she hops toward her
  // slot's far side, away from him.
  function* shuffle(hx) {
    log(`${tag()}: a hero is near the branch, she shuffles over`);
    const away = Math.sign(b.pos.x - hx) || 1;
    if (b.face !== away) yield* E.hop(true);
    for (let i = 0; i < 3; i++) {
      const [lo, hi] = E.hopBounds();
      if ((away > 0 && b.pos.x + 20 > hi) || (away < 0 && b.pos.x - 20 < lo)) break;
      yield* E.hop(false);
    }
  }
  // Each frame after the task step: the cat's gap and closing speed, the
  // visit that is due, spooks and the hero beside her branch.
  let lastGap = Infinity, closing = 0;
  E.playSteps.push((dt) => {
    if (!b.started || !b.shown) return;
    const gap = catGap();
    if (fin(gap) && fin(lastGap) && dt > 0) closing += (clamp((lastGap - gap) / dt, -300, 300) - closing) * Math.min(1, 8 * dt);
    else closing = 0;
    lastGap = gap;
    const ahead = gap - 0.5 * closing;
    if (b.visible && gap < b.nearCat) b.nearCat = gap;
    const atHome = b.mode === 'ground' && b.support.kind === 'branch';
    if (b.mode === 'ground' && !atHome && ahead < NEAR && !(E.keepCalm && E.keepCalm('the cat came too close'))) b.spook = 'the cat came too close';
    if (b.spook && b.mode === 'ground') { const why = b.spook; b.spook = null; if (b.visible || !atHome) E.run(E.flee(why), 'flee'); return; }
    b.spook = null;
    if (!atHome) return;
    const label = b.task && b.task.label;
    if (ahead < HOME_NEAR && (label === 'life' || label === 'shuffle') && b.clock >= b.calmUntil && !b.quiet) { E.run(E.visit(null, null, true), 'visit'); return; }
    const hero = peers().find((p) => /^hero-/.test(p.name) && Array.isArray(p.rect) && b.click);
    const hd = hero ? Math.max(0, hero.rect[0] - b.click[1], b.click[0] - hero.rect[1], hero.rect[2] - b.click[3], b.click[2] - hero.rect[3]) : Infinity;
    if (hd > 140) b.shuffled = false;
    if (hero && hd < 100 && !b.shuffled && label === 'life') { b.shuffled = true; E.run(shuffle((hero.rect[0] + hero.rect[1]) / 2), 'shuffle'); return; }
    if (b.clock >= b.nextVisit && !b.quiet && !typing() && label === 'life') { b.nextVisit = Infinity; const g = E.dueVisit ? E.dueVisit() : E.visit(null); E.run(g, g.label || 'visit'); }
  });
  // A window list: the stretches, and the window she stands on.
  E.onWindows = (list) => {
    if (!Array.isArray(list)) return;
    b.wins = list.filter((w) => w && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom));
    b.segs = perchStretches(b.wins, b.scr);
    E.flock.windows((r) => rideCheck(r.support, b.wins, b.scr));
    if (!b.started || b.mode !== 'ground' || b.support.kind !== 'win') return;
    const r = rideCheck(b.support, b.wins, b.scr);
    if (r.act === 'spook') { b.spook = r.why; return; }
    if (r.act === 'ride') {
      const there = { index: b.index, mode: 'ground', shown: true, x: b.pos.x + r.dx, y: b.pos.y + r.dy, face: b.face };
      if (E.flock.birds.some((o) => o.index !== b.index && o.shown && o.mode === 'ground' && bodyGap(there, o) < 32)) { b.spook = 'carried into another bird'; return; }
      b.pos.x += r.dx;
      b.support = { ...b.support, x0: r.w.x0, top: r.w.top };
      if (!b.segs.some((g) => g.id === r.w.id && b.pos.x >= g.a - 10 && b.pos.x <= g.b + 10)) b.spook = 'the ledge is covered';
    }
  };
}
