// Her side of the stage's plays: the TimeOut seat (a window top reached by
// her own flight, or her own branch), her Chill report, and the chase as
// the runner (and the thief of the ball and the card). The pure parts take
// everything they read as arguments.
import { clamp, fin } from '../kit/rules.js';
import { NO_PAUSE, pauseUntil, chillPaused, endPause, pauseStartLine, pauseEndLine } from '../lib/chill-pause.js';
import { chillExtra, EDGE_ROOM } from './branchgrow.js';

export const SEP = 100;
export const FREE_MS = 4500;
export const HOP_MS = 5000;
export const NO_WAY_MS = 5000;
export const OPS = Object.freeze(['invite', 'go', 'leave', 'react', 'end']);
export const OBJECTS = Object.freeze(['jolter-ball', 'corvan-card']);
export const FLICKS = Object.freeze(['PipaM_f-blink', 'PipaM_f-ruffle', 'PipaM_f-tilt']);
export const OFF_PLAN = Object.freeze({ on: false, mode: 'win', win: null, x: 0, need: 0 });
const CAT = 'cat-toffee';
const f0 = (v) => Math.round(v).toString();

// The plan as the stage sent it: null (off) unless every field is sound.
export function sanitizeChillPlan(p) {
  if (!p || typeof p !== 'object' || p.on !== true) return null;
  if (p.mode !== 'win' && p.mode !== 'branch') return null;
  if (!(p.win === null || fin(p.win)) || !fin(p.x) || !fin(p.need) || p.need < 0) return null;
  return { on: true, mode: p.mode, win: p.mode === 'branch' ? null : p.win, x: p.x, need: p.need };
}
export const seatedPlan = (p) => !!p && p.on && ((p.mode === 'win' && p.win !== null) || p.mode === 'branch');

// Her Chill report from what the page knows now.
// s: {away, segs, support, x, full, home, busy}
export function chillReport(s) {
  const onWin = s.support && s.support.kind === 'win';
  return {
    w: SEP,
    ways: s.away ? [] : s.segs.map((g) => [g.id, Math.round(g.a), Math.round(g.b)]),
    at: onWin && s.standing !== false ? [s.support.id, Math.round(s.x)] : null,
    full: !!s.full,
    home: !!s.home,
    busy: !!s.busy,
  };
}

// What a chase order means for her, given the highest id seen:
// {act: 'ignore'} | {act: 'begin'} | {act: op} for the running one.
export function chaseOrderAct(o, high) {
  if (!o || typeof o !== 'object' || o.role !== 'runner' || !OPS.includes(o.op) || !Number.isInteger(o.id) || o.id < 1) return { act: 'ignore', why: 'not an order for her' };
  if (o.id < high) return { act: 'ignore', why: 'an older chase' };
  if (o.id > high) return o.op === 'invite' ? { act: 'begin' } : { act: 'ignore', why: 'a new chase must begin with an invite' };
  return { act: o.op };
}

// Why she is not free for a chase: what is false, in order.
// f: {loaded, away, lead, shown, mode, held, pressed, spooked, fleeing}
export function notFree(f) {
  return [
    !f.loaded && 'not loaded', f.away && 'away', !f.lead && 'no lead', !f.shown && 'hidden',
    f.mode !== 'ground' && `mode ${f.mode}`, f.held && 'held', f.pressed && 'pressed', f.spooked && 'spooked', f.fleeing && 'fleeing',
  ].filter(Boolean);
}

// The spots of a stretch from the point nearest x outward in 40 pt steps,
// kept 40 inside its ends.
export function stretchSpots(g, x) {
  const a = g.a + 40, b = g.b - 40;
  if (a > b) return [];
  const c = clamp(x, a, b);
  const out = [c];
  for (let d = 40; c - d >= a || c + d <= b; d += 40) {
    if (c - d >= a) out.push(c - d);
    if (c + d <= b) out.push(c + d);
  }
  return out;
}

// Her way out of a chase: the farthest free spot from the foe at least 200
// along x from it, on another surface than the foe's first, else on the
// foe's; with none, any free spot; null when nothing is free.
// spots: [{x, y, surface}], foe: {x, surface}
export function wayOut(spots, foe, free) {
  const ok = spots.filter((p) => free(p.x, p.y));
  if (!ok.length) return null;
  const far = (p) => Math.abs(p.x - foe.x);
  const best = (xs) => xs.reduce((m, p) => (!m || far(p) > far(m) ? p : m), null);
  const wide = ok.filter((p) => far(p) >= 200);
  return best(wide.filter((p) => p.surface !== foe.surface)) || best(wide) || best(ok);
}

// The ball and the card she carries, held at her head on the beak side.
const PROPS = Object.freeze({
  'jolter-ball': (T) => new T.Mesh(new T.SphereGeometry(10, 16, 12), new T.MeshLambertMaterial({ color: 0xc9d400 })),
  'corvan-card': (T) => {
    const face = new T.MeshLambertMaterial({ color: 0xe8e8e2 });
    return new T.Mesh(new T.BoxGeometry(20, 14, 1.2), [face, face, face, face, new T.MeshLambertMaterial({ color: 0xf4f4f0 }), new T.MeshLambertMaterial({ color: 0x8a1226 })]);
  },
});
function showProp(E, id) {
  const P = (E.props ||= new Map());
  for (const [k, m] of P) m.visible = k === id && E.hero.shown;
  if (!id || !E.hero.shown || !E.scene || !E.THREE || !PROPS[id]) return;
  if (!P.has(id)) {
    const m = PROPS[id](E.THREE);
    m.frustumCulled = false;
    E.scene.add(m);
    P.set(id, m);
  }
  const b = E.hero;
  const h = (E.wp && E.wp('RigHead')) || { x: b.pos.x, y: b.pos.y + 30, z: 0 };
  const m = P.get(id);
  m.visible = true;
  m.position.set(h.x + 14 * b.face, h.y + 7, (h.z || 0) + 10);
}

export function installLinks(E) {
  const { log } = E;
  const b = E.hero;
  const label = () => (b.task && b.task.label) || '';
  const S = { plan: OFF_PLAN, pause: NO_PAUSE, seatT: -Infinity, lastFlick: null, said: new Set() };
  E.chillS = S;
  const paused = () => chillPaused(b.clock, S.pause);
  const endIf = (why) => {
    if (S.pause === NO_PAUSE) return;
    if (why === 'timeout' && paused()) return;
    S.pause = endPause();
    if (why) log(pauseEndLine('Pipa', why));
  };
  E.chillNeed = () => (S.plan.on && S.plan.mode === 'branch' ? S.plan.need : 0);
  E.timeOutOn = () => S.plan.on;
  // Seated and not paused: nobody drives her off and she makes no visit.
  E.seatedNow = () => seatedPlan(S.plan) && !paused() && label() === 'chill' && b.mode === 'ground';
  // A menu word while seated pauses the re-seat (the sit word ends a pause).
  E.chillWord = (word) => {
    if (!S.plan.on) return;
    if (word === 'sit') return;
    S.pause = pauseUntil(b.clock);
    log(pauseStartLine('Pipa', word || 'visit'));
  };
  E.sitWord = () => {
    if (S.plan.on && paused()) { endIf('seat asked'); return; }
    log('bird: sit: she is already on her seat');
    if (b.mode === 'ground') E.play('PipaM_f-ruffle', 0.1);
  };

  const onGround = () => b.mode === 'ground';
  const pressed = () => !!b.press;
  const startled = () => label() === 'flee';
  const ownFlight = () => ['air', 'takeoff', 'land'].includes(b.mode);

  function* sit() {
    E.play('PipaM_sit', 0.3);
    for (;;) {
      yield* E.wait(E.rnd(4, 12));
      const f = E.pick(FLICKS.filter((n) => n !== S.lastFlick));
      S.lastFlick = f;
      const len = E.play(f, 0.08);
      yield* E.wait(Math.max(0.05, len - 0.15));
      E.play('PipaM_sit', 0.15);
    }
  }
  // The seat on window id for x, kept 24 inside the stretch holding x; null when none holds it.
  function seatOn(id, x0) {
    const g = b.segs.find((s) => s.id === id && x0 >= s.a && x0 <= s.b);
    if (!g) return null;
    const w = b.wins.find((v) => v.id === g.id) || {};
    return { x: clamp(x0, g.a + 24, g.b - 24), y: g.top, support: { kind: 'win', id: g.id, x0: w.x0, top: g.top } };
  }
  function* toSeat(T) {
    if (onGround()) yield* E.takeoff(Math.sign(T.x - b.pos.x) || b.face);
    // A flight cut short (the cat near the seat) aims at the seat again: the
    // later tries are not cut, so she sits beside the cat. Home instead, she
    // came back for the same seat every few seconds and never sat.
    const ok = yield* E.flyToLand(T, () => seatOn(T.support.id, T.x));
    if (!ok || b.support.kind !== 'win') return;
    yield* sit();
  }
  function* rise() {
    yield* E.once(E.random() < 0.5 ? 'Idle_01_Short' : 'Stand_01_Short', 0.3);
    if (b.support.kind === 'branch') return;
    yield* E.stay(E.rnd(8, 18));
    yield* E.goHome('chill is off');
  }
  E.chillSit = sit;

  function seatStep() {
    if (!b.started || !E.model || C.phase !== 'none' || paused()) return;
    const p = S.plan;
    const l = label();
    if (!p.on) {
      if (l === 'chill' && onGround()) E.run(rise(), 'rise');
      return;
    }
    if (!b.shown || b.mode === 'away' || pressed() || b.mode === 'held' || startled() || b.clock - S.seatT < 3) return;
    const fromLife = l === 'life' && onGround() && b.support.kind === 'branch';
    if (!fromLife && !(l === 'chill' && onGround())) return;
    if (p.mode === 'branch') {
      if (b.support.kind === 'branch') {
        if (fromLife) { S.seatT = b.clock; log('bird: chill, sitting on the branch'); E.run(sit(), 'chill'); }
        return;
      }
      S.seatT = b.clock;
      log('chill: the branch is the seat');
      E.run((function* back() { yield* E.goHome('chill: the branch is the seat'); })(), 'home');
      return;
    }
    if (p.win === null) return;
    const here = b.support.kind === 'win' && b.support.id === p.win && Math.abs(b.pos.x - p.x) <= 40;
    if (here) {
      if (fromLife) { S.seatT = b.clock; E.run(sit(), 'chill'); }
      return;
    }
    const T = seatOn(p.win, p.x);
    if (!T) return;
    S.seatT = b.clock;
    log(`bird: chill, flying to window ${T.support.id} at ${f0(T.x)}`);
    E.run(toSeat(T), 'chill');
  }

  function full() {
    const st = E.branchState;
    if (!E.branch || !st || st.away || st.makingWay || S.plan.mode !== 'branch' || !S.plan.on) return false;
    if (st.grower && st.grower.tweening) return false;
    const want = chillExtra(S.plan.need, E.branch.span0, E.branch.L0, b.scr.w, EDGE_ROOM).extra;
    return E.branch.extra >= want - 0.5;
  }
  const report = () => (!b.started ? null : chillReport({
    away: b.away.away, segs: b.segs, support: b.support, x: b.pos.x, standing: onGround(), full: full(),
    home: b.shown && b.mode === 'ground' && b.support.kind === 'branch',
    busy: ownFlight() || startled() || b.mode === 'held' || pressed() || C.fleeing,
  }));

  // ---- the chase ----
  const C = { high: 0, id: null, phase: 'none', since: 0, leaveAt: 0, gone: false, startling: false, object: null, peer: null, hop: false, noWayT: null, shown: null, said: new Set(), fleeing: false };
  E.chase = C;
  const post = (state) => E.reports.chase(C.id, state);
  const peerBox = (name) => { const p = (E.peers ? E.peers() : []).find((q) => q.name === name); return p && Array.isArray(p.rect) ? p.rect : null; };
  const freeFacts = () => ({
    loaded: !!E.model, away: b.away.away, lead: true, shown: b.shown, mode: b.mode, held: b.mode === 'held', pressed: pressed(), spooked: startled() || !!b.spook, fleeing: C.fleeing,
  });
  const whyNot = () => notFree(freeFacts());
  const isFree = () => whyNot().length === 0;
  function life() {
    // her own life again: on the branch home life; elsewhere a stay and home
    if (b.support.kind === 'branch' && onGround()) { E.run(E.life()); return; }
    E.run((function* after() { if (onGround()) yield* E.stay(E.rnd(8, 18)); yield* E.goHome('the chase is over'); })(), 'home');
  }
  // own: her own flight is on (a startle), and it goes on.
  function drop(why, failed, own = false) {
    const id = C.id;
    C.phase = 'none';
    C.shown = null;
    C.fleeing = false;
    log(`chase ${id}: dropped (${why})${failed ? ', failed' : ''}`);
    E.reports.chase(id, failed ? 'failed' : 'done');
    if (!own) life();
  }
  E.dropChase = (why) => { if (C.phase !== 'none') drop(why, false); };
  E.chaseObject = () => C.shown;
  // While held for a chase the cat's closeness is no spook when the cat is
  // the chaser of a chase that is no steal.
  E.keepCalm = (why) => {
    if (E.seatedNow()) return true;
    if (C.phase === 'held' || C.phase === 'leave-wait' || C.phase === 'inviting') {
      if (!C.object && C.peer === CAT) {
        if (!C.said.has('spook')) { C.said.add('spook'); log(`chase ${C.id}: spook skipped (${why}), the cat is the chaser`); }
        return true;
      }
    }
    return false;
  };
  function* quiet() {
    for (;;) yield* E.once(E.pick(['Idle_01_Short', 'Stand_01_Short', 'Stand_00', 'Idle_02_Short']), 0.2);
  }
  function* hop(T) {
    yield* E.takeoff(Math.sign(T.x - b.pos.x) || b.face);
    yield* E.flyToLand(T);
    yield* quiet();
  }
  function* startle() {
    C.startling = true;
    E.addOn('Add_Look_Down', 1.2, 0.8);
    yield* E.once('PipaM_f-ruffle', 0.1);
    C.startling = false;
    yield* quiet();
  }
  // Window spots near her, as the invite hops to them.
  const nearSpot = () => {
    let best = null;
    for (const g of b.segs) {
      for (const x of stretchSpots(g, b.pos.x)) {
        if (E.apart && E.apart.free && !E.apart.free(x, g.top)) continue;
        const d = Math.hypot(x - b.pos.x, g.top - b.pos.y);
        if (!best || d < best.d) best = { d, x, y: g.top, support: { kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top } };
        break;
      }
    }
    return best;
  };
  const surfaceOf = (r) => {
    const g = b.segs.find((s) => Math.abs(s.top - r[2]) <= 12 && (r[0] + r[1]) / 2 >= s.a && (r[0] + r[1]) / 2 <= s.b);
    return g ? `win ${g.id}` : 'floor';
  };
  const mySurface = () => (b.support.kind === 'win' ? `win ${b.support.id}` : b.support.kind);
  function exits() {
    const out = [];
    for (const g of b.segs) {
      const sup = { kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top };
      for (const x of [g.a + 40, g.b - 40]) if (g.b - g.a >= 80) out.push({ x, y: g.top, surface: `win ${g.id}`, support: sup });
    }
    for (const x of [b.scr.left + 40, b.scr.right - 40]) out.push({ x, y: b.scr.floor, surface: 'floor', support: { kind: 'floor' } });
    if (E.branch) { const h = E.homeSpot(); out.push({ ...h, surface: 'branch' }); }
    return out;
  }
  const foe = () => peerBox(C.peer);
  function* leaveRun() {
    const id = C.id;
    const P = C.way;
    if (onGround()) { post('zap'); yield* E.takeoff(Math.sign(P.x - b.pos.x) || b.face); }
    const ok = yield* E.flyToLand({ x: P.x, y: P.y, support: P.support });
    if (C.id !== id) return;
    if (!C.gone) { C.gone = true; post('gone'); }
    C.fleeing = false;
    if (!C.object) {
      if (ok && b.support.kind !== 'branch') yield* E.stay(E.rnd(8, 18));
      yield* E.goHome('the chase is over');
      return;
    }
    yield* E.stay(E.rnd(1, 2));
    const r = peerBox(C.peer);
    const spot = r ? besideHim(r) : null;
    if (!spot) { drop('no way back to him', true); return; }
    if (onGround()) yield* E.takeoff(Math.sign(spot.x - b.pos.x) || b.face);
    const back = yield* E.flyToLand(spot);
    if (!back || b.support.kind !== spot.support.kind) { drop('no landing beside him', true); return; }
    if (C.object === 'corvan-card') {
      let came = false;
      for (let i = 0; i < 34 && !came; i++) {
        yield* E.wait(0.3);
        const q = peerBox(C.peer);
        came = !!q && Math.abs(q[2] - E.surfaceY()) <= 12;
      }
      if (!came) { drop('he did not come', true); return; }
    }
    yield* E.wait(E.rnd(0.8, 1.4));
    C.shown = null;
    post('gave');
    yield* E.stay(E.rnd(8, 18));
    yield* E.goHome('the chase is over');
  }
  // Beside him on his surface: his half width + 70 from his middle, her side first.
  function besideHim(r) {
    const mid = (r[0] + r[1]) / 2, d = (r[1] - r[0]) / 2 + 70;
    const side = Math.sign(b.pos.x - mid) || 1;
    const s = surfaceOf(r);
    const g = s === 'floor' ? null : b.segs.find((v) => `win ${v.id}` === s);
    const lo = g ? g.a + 24 : b.scr.left + 40, hi = g ? g.b - 24 : b.scr.right - 40;
    const y = g ? g.top : b.scr.floor;
    const support = g ? { kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top } : { kind: 'floor' };
    for (const x of [mid + side * d, mid - side * d]) if (x >= lo && x <= hi && (!E.apart || !E.apart.free || E.apart.free(x, y))) return { x, y, support };
    return null;
  }
  function begin(o) {
    if (C.phase !== 'none') drop('a newer chase', false);
    Object.assign(C, { id: o.id, phase: 'inviting', since: b.clock, leaveAt: 0, gone: false, startling: false, object: OBJECTS.includes(o.object) ? o.object : null, peer: o.peer || null, hop: false, noWayT: null, shown: null, fleeing: false });
    C.said.clear();
    if (S.plan.on) { C.phase = 'none'; log(`chase ${o.id}: declined, TimeOut is on`); post('failed'); }
  }
  const clockAt = (at) => {
    const now = E.win.Date ? E.win.Date.now() : Date.now();
    return b.clock + (fin(at) ? Math.max(0, (at - now) / 1000) : 0);
  };
  function order(o) {
    const r = chaseOrderAct(o, C.high);
    if (r.act === 'ignore') return;
    if (r.act === 'begin') { C.high = o.id; begin(o); chaseStep(); return; }
    if (C.phase === 'none') return;
    if (r.act === 'react' && C.phase === 'held' && onGround()) E.run(startle(), 'chase');
    else if (r.act === 'leave' && C.phase === 'held') {
      C.phase = 'leave-wait';
      C.leaveAt = clockAt(o.at);
      if (C.object) { C.shown = C.object; post('took'); }
    } else if (r.act === 'end') end();
    chaseStep();
  }
  function end() {
    if (C.phase === 'ending') return;
    if (C.phase === 'leaving' && !onGround()) {
      // in the air: the object goes at once, the report once she is down
      C.phase = 'ending';
      C.shown = null;
      const id = C.id;
      E.run((function* down() {
        if (b.mode !== 'ground') yield* E.flyToLand(b.claim && b.claim.support && b.claim.support.kind !== 'air' ? { x: b.claim.x, y: E.surfaceY(b.claim.support, b.claim.x), support: b.claim.support } : E.homeSpot());
        if (C.id === id && C.phase === 'ending') { C.phase = 'none'; log(`chase ${id}: over, she landed`); E.reports.chase(id, 'done'); }
        if (b.support.kind !== 'branch') { yield* E.stay(E.rnd(8, 18)); yield* E.goHome('the chase is over'); }
      })(), 'chase');
      return;
    }
    drop('end', false);
  }
  function chaseStep() {
    if (C.phase === 'none' || C.phase === 'ending') return;
    const ms = (b.clock - C.since) * 1000;
    if (C.phase === 'inviting') {
      if (b.support.kind === 'branch' && onGround() && !C.hop) {
        const P = nearSpot();
        if (P && !isFree()) { C.phase = 'none'; log(`chase ${C.id}: declined, she is on her branch and not free: ${whyNot().join(', ')}`); post('failed'); return; }
        if (P) { C.hop = true; E.run(hop(P), 'chase'); return; }
      }
      if (isFree() && !(C.hop && label() === 'chase' && b.support.kind === 'branch')) {
        C.phase = 'held';
        post('ready');
        if (!(label() === 'chase')) E.run(quiet(), 'chase');
        return;
      }
      const limit = C.hop || ownFlight() ? HOP_MS : FREE_MS;
      if (ms > limit) { C.phase = 'none'; log(`chase ${C.id}: invite timed out, not free: ${whyNot().join(', ') || 'still hopping'}`); post('failed'); life(); }
      return;
    }
    if (C.phase === 'held' || C.phase === 'leave-wait') {
      if (!onGround() || C.fleeing || startled()) { drop('spooked', true, true); return; }
    }
    if (C.phase === 'leave-wait' && b.clock >= C.leaveAt && !C.startling && isFree()) {
      const r = foe();
      const F = r ? { x: (r[0] + r[1]) / 2, surface: surfaceOf(r) } : { x: b.pos.x, surface: mySurface() };
      const P = wayOut(exits(), F, (x, y) => !E.apart || !E.apart.free || E.apart.free(x, y));
      if (!P) {
        if (C.noWayT === null) C.noWayT = b.clock;
        if ((b.clock - C.noWayT) * 1000 >= NO_WAY_MS) drop('no way out', true);
        return;
      }
      C.way = P;
      C.phase = 'leaving';
      C.fleeing = true;
      log(`chase ${C.id}: leaving for ${P.surface} at ${f0(P.x)}`);
      E.run(leaveRun(), 'chase');
      return;
    }
    if (C.phase === 'leaving' && !C.gone && b.mode === 'air') {
      const r = foe();
      const body = { x: b.pos.x, y: b.pos.y + 15 };
      const pts = r ? [[r[0], r[2]], [r[1], r[2]], [r[0], r[3]], [r[1], r[3]]] : [];
      if (pts.every(([x, y]) => Math.hypot(x - body.x, y - body.y) >= 120)) { C.gone = true; post('gone'); }
    }
  }

  E.playSteps.push(() => { chaseStep(); seatStep(); });
  E.frameHooks.push(() => showProp(E, C.shown));
  return {
    chill: {
      plan(v) {
        const was = S.plan;
        const p = sanitizeChillPlan(v) || OFF_PLAN;
        S.plan = p;
        if (!p.on) { endIf(null); S.pause = NO_PAUSE; } else if (!was.on) endIf('seat asked');
        if (p.on && C.phase !== 'none') drop('TimeOut on', true);
      },
      report,
      step: () => endIf('timeout'),
    },
    chase: { order: (o) => order(o), step: () => {} },
  };
}
