// The heroes' side of the stage's plays, filled into a character's `plays`:
// the TimeOut plan check and the seat he goes to, the report he posts, the
// home he gives up, the chase link with its phases and headway, and the
// quiet and glance words. Every play he cannot take part in is answered
// "failed", never with silence.
import { PX, LIFE_YAW, clamp, fin } from './rules.js';
import { NO_PAUSE, pauseUntil, chillPaused, endPause, pauseStartLine, pauseEndLine } from '../lib/chill-pause.js';
import { tagChaser, tagRunner } from './tag-hero.js';

export const PLANK_ID = 900000001;
const MAX_WAYS = 64;
const HOME_GIVE_UP_S = 20;
const NO_SEAT_S = 10;
const STEP_GAP_S = 4;
const STEP_RETRY_S = 30;
const STUCK_S = 15;
const INVITE_WAIT_S = 4.5;
const HEAD_EVERY_S = 5;
const HEAD_STILL_S = 20;
const GO_TOTAL_S = 90;
const HOP_HEAD_EVERY_S = 2;
const HOP_STILL_S = 5;
const BACK_IN_HAND_S = 3;
// A stepper's watch after his stolen object: how long, how far she must
// have gone, how long she must have sat.
const WATCH_S = 16;
const WATCH_MOVED = 60;
const WATCH_SETTLED_S = 0.8;
// Seen this long on no surface (her branch), she is met at her foot.
const FOOT_AFTER_S = 1.5;
const STILL_TRIES = 3;
const SIDES = ['left', 'right'];
const GLANCE_S = 1.4;

// The plan as the stage sent it, checked field by field.
export function checkPlan(v) {
  const o = v && typeof v === 'object' ? v : {};
  const on = o.on === true;
  const p = {
    on,
    mode: o.mode === 'branch' ? 'branch' : 'win',
    win: on && fin(o.win) ? o.win : null,
    x: fin(o.x) ? o.x : 0,
    need: fin(o.need) ? o.need : 0,
  };
  if (on && o.home === true) p.home = true;
  return p;
}

const onWin = (hero) => !!(hero.support && hero.support.kind === 'win');
const inAir = (hero) => !!(hero.support && hero.support.kind === 'air');

// The stretches of window tops his own way up can land in from where he is.
// reach 'step': the first 60 tops whole; else his leap's stretches.
// reach 'step' takes E's step checks (E.coolOk, E.tryPlan) when it has them.
export function heroWays(hero, reach, E) {
  const out = [];
  const segs = Array.isArray(hero.segs) ? hero.segs : [];
  if (reach === 'step') {
    const mine = onWin(hero) ? hero.support.id : null;
    for (const s of segs.slice(0, 60)) {
      if (s.id !== mine && E && !stepWay(E, s)) continue;
      out.push([s.id, Math.round(s.a), Math.round(s.b)]);
    }
    return out.slice(0, MAX_WAYS);
  }
  const floor = hero.scr ? hero.scr.floor : 0;
  for (const s of segs) {
    const lo = Math.round(s.a + 0.45 * PX);
    const hi = Math.round(s.b - 0.45 * PX);
    if (lo > hi) continue;
    const up = onWin(hero) || (s.top - floor <= 7 * PX && s.b - s.a >= 1.1 * PX) || wallWay(E, s);
    if (up) out.push([s.id, lo, hi]);
    if (out.length >= MAX_WAYS) break;
  }
  return out;
}

// A top his wall run lands on from the floor: the side it runs up is a
// corner of this stretch.
function wallWay(E, s) {
  const w = E && E.travel && E.travel.wall ? E.travel.wall(s.id) : null;
  return !!w && ((s.leftCorner && w.wallX === s.w.x0) || (s.rightCorner && w.wallX === s.w.x1));
}

// Another top as a step's end: not cooling after a refused step (the plank
// never cools), and, standing, a step there planned as possible (landing at
// his own x, 0.45 PX inside it).
function stepWay(E, s) {
  const { hero } = E;
  const t = { kind: 'win', id: s.id, x: clamp(hero.pos.x, s.a + 0.45 * PX, s.b - 0.45 * PX), y: s.top };
  if (s.id !== PLANK_ID && typeof E.coolOk === 'function' && !E.coolOk(t)) return false;
  if (inAir(hero) || typeof E.tryPlan !== 'function') return true;
  return !!E.tryPlan(t, t.x).ok;
}

// TimeOut and homes. o: {w, reach ('leap' or 'step'), atStep (his x is
// reported to a multiple of it), throttle (at most a report every 500 ms),
// pauses (his name: a menu word pauses his TimeOut seat, the shared pause
// rule)}.
export function heroChill(o) {
  const step = o.atStep > 0 ? o.atStep : 1;
  const round = (x) => Math.round(x / step) * step;
  const S = { plan: checkPlan(null), seatT: 0, homeT: 0, tick: 0, last: null, text: '', postT: -Infinity, due: false, wins: null, noWay: 0, target: null, said: new Set(), seatTask: null };
  const timeOutOn = () => S.plan.on && !S.plan.home;
  S.pause = NO_PAUSE;
  const paused = (hero) => chillPaused(hero.clock, S.pause);
  // His life and moves read chillOn: TimeOut proper, not a home seat, and
  // not paused by a menu word.
  const sync = (hero) => { hero.chillOn = timeOutOn() && !paused(hero); };
  const endIf = (E, why) => {
    if (S.pause === NO_PAUSE) return;
    if (why === 'timeout' && paused(E.hero)) return;
    S.pause = endPause();
    if (why) E.log(pauseEndLine(o.pauses, why));
    sync(E.hero);
  };

  function stuckNow(hero, ways) {
    const p = S.plan;
    if (!p.on || p.mode !== 'branch' || p.win === null || (onWin(hero) && hero.support.id === p.win)) { S.noWay = 0; S.target = null; return false; }
    S.noWay = ways.some((w) => w[0] === p.win) ? 0 : S.noWay + 1;
    const x = hero.pos.x;
    if (!S.target || S.target.win !== p.win || Math.abs(Math.abs(x - p.x) - S.target.d) > 0.1 * PX) S.target = { win: p.win, d: Math.abs(x - p.x), t: hero.clock };
    return S.noWay >= 2 || hero.clock - S.target.t >= STUCK_S;
  }

  // A line said once until TimeOut goes off (which clears the set).
  const sayOnce = (log, k, line) => { if (!S.said.has(k)) { S.said.add(k); log(line); } };

  // Sat down on the top he stands on, held without a timer while the plan
  // stands and no greeting is due.
  function* sitHeld(E, held) {
    const { hero } = E;
    if (E.has('ledge_sit_enter') && !hero.seated) { yield* E.once('ledge_sit_enter', 0.3); hero.seated = true; E.play(E.has('ledge_sit') ? 'ledge_sit' : 'idle', 0.12); }
    while (held() && onWin(hero) && !hero.greetDue) yield;
    if (hero.seated) { hero.seated = false; if (E.has('ledge_sit_exit') && onWin(hero)) yield* E.once('ledge_sit_exit', 0.2); }
  }

  // TimeOut with no seat for him: he sits where he is on a top, or waits on
  // the floor; he never paces.
  function* noSeat(E, p) {
    const { hero, log } = E;
    const same = () => S.plan === p;
    while (same() && !hero.greetDue) {
      if (onWin(hero) && E.curSeg && E.curSeg()) { yield* sitHeld(E, same); continue; }
      if (hero.support && hero.support.kind === 'floor' && hero.clock - S.seatT >= NO_SEAT_S) sayOnce(log, 'no seat', 'chill: no seat for him on any window or the branch; he waits on the floor');
      E.play('idle');
      yield* E.wait(0.5);
    }
  }

  function* seat(E, p) {
    const { hero, log } = E;
    const same = () => S.plan === p && !hero.greetDue;
    const seg = () => hero.segs.filter((s) => String(s.id) === String(p.win)).sort((a, b) => Math.abs(clamp(p.x, a.a, a.b) - p.x) - Math.abs(clamp(p.x, b.a, b.b) - p.x))[0];
    while (same()) {
      const s = seg();
      if (!s) {
        sayOnce(log, `covered ${p.win}`, `chill: his seat on window ${p.win} is covered by another window; he waits`);
        E.play('idle');
        yield* E.wait(0.5);
        continue;
      }
      const x = clamp(p.x, s.a + 0.45 * PX, s.b - 0.45 * PX);
      const there = onWin(hero) && String(hero.support.id) === String(p.win) && Math.abs(hero.pos.x - x) <= 40;
      if (there || S.blocked === `${p.win}:${p.x}`) {
        // Off the window (fallen, carried off) the spot he stood on is his
        // seat no more: he goes up again, and the loop never spins in place.
        if (!onWin(hero)) { S.blocked = null; continue; }
        // On the seat: sat down and held, without a timer, while the plan stands.
        yield* sitHeld(E, same);
        continue;
      }
      if (o.reach === 'step') {
        // His own step, at most every 4 s; twice refused for this seat, a
        // try only every 30 s.
        const key = `${p.win}:${p.x}`;
        if (!S.tries || S.tries.key !== key) S.tries = { key, n: 0, next: 0 };
        if (inAir(hero) || hero.clock < S.tries.next) { E.play('idle'); yield* E.wait(E.rnd ? E.rnd(1, 2) : 1); continue; }
        log(`chill: to the seat on window ${p.win} at x ${Math.round(x)} by his own step`);
        const ok = yield* E.travel.up({ kind: 'win', id: s.id, x, y: s.top }, 'chill seat');
        if (ok && onWin(hero) && String(hero.support.id) === String(p.win)) { S.tries.n = 0; continue; }
        if (!same()) return;
        S.tries.n += 1;
        S.tries.next = hero.clock + (S.tries.n >= 2 ? STEP_RETRY_S : STEP_GAP_S);
        if (S.tries.n >= 2) sayOnce(log, `step ${key}`, `chill: no seat he can reach on window ${p.win} (his step has no room there); he waits on the floor`);
        continue;
      }
      const from = hero.support ? hero.support.kind : 'none';
      if (from === 'floor') {
        const up = E.pickUp(p.win, x);
        const wall = up || !E.travel.wall ? null : E.travel.wall(p.win);
        const noReach = () => sayOnce(log, `reach ${p.win}`, `chill: no jump or wall run of his reaches window ${p.win} from here; he waits on the floor`);
        if (!up && !wall) {
          noReach();
          E.play('idle');
          yield* E.wait(0.5);
          continue;
        }
        // A way up that comes to nothing is tried again after 4 s, and after
        // two such tries only every 30 s: the loop never spins on it.
        const key = `up ${p.win}:${p.x}`;
        if (!S.tries || S.tries.key !== key) S.tries = { key, n: 0, next: 0 };
        if (hero.clock < S.tries.next) { E.play('idle'); yield* E.wait(E.rnd ? E.rnd(1, 2) : 1); continue; }
        if (wall) {
          // Too high to jump: up the side, then a hop along the top to the seat.
          log(`wall run onto window ${p.win} to chill`);
          yield* E.travel.wallRun(wall);
        } else {
          log(`up onto window ${p.win} to chill`);
          yield* E.travel.up({ ...up, x }, 'to chill');
        }
        if (onWin(hero) && String(hero.support.id) === String(p.win)) { S.tries.n = 0; continue; }
        if (!same()) return;
        S.tries.n += 1;
        S.tries.next = hero.clock + (S.tries.n >= 2 ? STEP_RETRY_S : STEP_GAP_S);
        if (S.tries.n >= 2) noReach();
      } else if (from === 'win') {
        const hop = String(hero.support.id) === String(p.win);
        if (hop) log('a hop to the seat to chill');
        log(`${hop ? 'hop' : 'leap'}: chill seat shared with another pet`);
        const before = hero.pos.x;
        yield* (E.travel.flyTo ? E.travel.flyTo({ kind: 'win', id: s.id, x, y: s.top }, 'to chill') : E.travel.up({ kind: 'win', id: s.id, x, y: s.top }, 'to chill'));
        // A hop that did not happen makes the spot he stands on his seat.
        if (hop && Math.abs(hero.pos.x - before) < 1) S.blocked = `${p.win}:${p.x}`;
      } else yield* E.wait(0.5);
    }
  }

  return {
    plan(v, E) {
      const { hero, log } = E;
      const was = S.plan;
      const p = checkPlan(v);
      S.plan = p;
      // Off clears a pause silently; on again asks for the seat.
      if (!p.on) endIf(E, null);
      else if (!was.on || was.home) endIf(E, 'seat asked');
      else endIf(E, 'timeout');
      sync(hero);
      if (!p.on) { S.blocked = null; S.said.clear(); }
      if (p.win !== null || !was.on) S.seatT = hero.clock;
      if (p.home && (!was.home || was.win !== p.win)) { S.homeT = hero.clock; if (p.win !== null) log(`home: seat on window ${p.win}`); }
      if (p.on && p.win !== null && !inAir(hero) && !hero.held && hero.mode === 'life' && !paused(hero)) {
        const t = seat(E, p);
        S.seatTask = t;
        E.run(t, p.home ? 'home seat' : 'chill seat');
      }
    },
    report(E) {
      const { hero } = E;
      // In the air the first report repeats the last one as busy; the first
      // after landing goes out whatever it says.
      if (inAir(hero)) return S.last ? { ...S.last, busy: true } : null;
      const ways = heroWays(hero, o.reach, E);
      const r = {
        w: o.w, ways,
        at: onWin(hero) ? [hero.support.id, round(hero.pos.x)] : null,
        stuck: stuckNow(hero, ways),
        busy: hero.mode === 'wall' || hero.mode !== 'life' || hero.held || !!(hero.away && hero.away.away),
      };
      S.last = r;
      const text = JSON.stringify(r);
      if (text !== S.text) { S.text = text; S.postT = hero.clock; }
      return r;
    },
    step(E) {
      const { hero, log } = E;
      // A new window list is reported at once, or, with a throttle, 505 ms
      // after the last report went out.
      if (hero.wins !== S.wins) { S.wins = hero.wins; S.due = true; }
      if (S.due && E.tellChill && (!o.throttle || hero.clock - S.postT >= 0.505)) { S.due = false; E.tellChill(); }
      if (hero.clock - S.tick < 0.5) return;
      const dt = hero.clock - S.tick;
      S.tick = hero.clock;
      endIf(E, 'timeout');
      const p = S.plan;
      if (!p.home || p.win === null) return;
      if (onWin(hero) && String(hero.support.id) === String(p.win)) S.homeT = hero.clock;
      else if (inAir(hero) || hero.held) S.homeT += dt;
      else if (hero.clock - S.homeT > HOME_GIVE_UP_S) {
        log(`home: not on window ${p.win} after ${HOME_GIVE_UP_S} s, he lives as usual until the next home`);
        E.reports.homeOff();
        S.plan = checkPlan(null);
        if (hero.task === S.seatTask) E.run(E.life());
      }
    },
    timeOutOn,
    // TimeOut as it holds him now: a menu word's pause lifts it.
    holds: (hero) => timeOutOn() && !paused(hero),
    // A menu word while TimeOut is on: his sit asks for the seat again, any
    // other word (the toy aside) pauses it.
    word(E, key) {
      if (!o.pauses || !timeOutOn()) return;
      if (key === 'sit') { endIf(E, 'seat asked'); return; }
      if (key === 'toy') return;
      S.pause = pauseUntil(E.hero.clock);
      E.log(pauseStartLine(o.pauses, key));
      sync(E.hero);
    },
    // The TimeOut pass of his life: true when the plan is his to follow now
    // (a seat, or TimeOut without one); pass(E) then runs it until the plan
    // changes or a greeting is due.
    // Paused, he idles on the floor and lives as usual elsewhere.
    wants: (E) => S.plan.on && (S.plan.win !== null || !S.plan.home) && (!E || !paused(E.hero) || (!!E.hero.support && E.hero.support.kind === 'floor')),
    *pass(E) {
      const p = S.plan;
      if (!p.on) return;
      endIf(E, 'timeout');
      if (paused(E.hero)) { E.play('idle', 0.25); yield* E.wait(E.rnd ? E.rnd(1.5, 3.5) : 2); return; }
      if (p.win === null) yield* noSeat(E, p);
      else yield* seat(E, p);
      if (E.hero.mode === 'life' && S.plan === p && !E.hero.greetDue) yield* E.wait(0.1);
    },
    get planNow() { return S.plan; },
  };
}

// The zap's aim: a point 0.7 PX to 320 points from his right hand that no
// window but his own stands in front of (the line sampled from 0.08 to 0.95
// of the way), or null.
export const ZAP = Object.freeze({ near: 0.7 * PX, far: 320, bolt: 0.32, after: 0.4 });
export function zapAim(E, x, y) {
  const { hero } = E;
  if (!fin(x) || !fin(y)) return null;
  const h = (E.wp && E.wp('R_Hand')) || { x: hero.pos.x + hero.face * 0.3 * PX, y: hero.pos.y + 0.75 * PX };
  const d = Math.hypot(x - h.x, y - h.y);
  if (d < ZAP.near || d > ZAP.far) return null;
  const mine = onWin(hero) ? hero.support.id : null;
  for (let i = 0; i <= 14; i++) {
    const k = 0.08 + 0.06 * i;
    const px = h.x + k * (x - h.x);
    const py = h.y + k * (y - h.y);
    if ((hero.wins || []).some((w) => w.id !== mine && px >= w.x0 && px <= w.x1 && py >= w.bottom && py <= w.top)) return null;
  }
  return { x, y };
}
// The zap gag: he turns to the point, winds up and, while the chase still
// stands (same()), throws the bolt at it with sparks there and posts "zap".
// True when it was thrown.
function* zapGag(E, aim, same, post) {
  const { hero, log } = E;
  const f = aim.x >= hero.pos.x ? 1 : -1;
  hero.face = f;
  hero.yawTo = f * (Math.PI / 2 - 0.25);
  hero.yawRate = 12;
  const back = () => { hero.yawTo = f * LIFE_YAW; hero.yawRate = 8; E.play('idle', 0.25); };
  if (E.has('trick_windup')) yield* E.once('trick_windup', 0.15);
  if (!same()) { back(); return false; }
  if (E.has('trick_hold')) E.play('trick_hold', 0.1);
  if (E.zap) E.zap(aim.x, aim.y, ZAP.bolt);
  if (E.burst) E.burst(aim.x, aim.y);
  log(`the chase: zap at x ${Math.round(aim.x)} y ${Math.round(aim.y)}`);
  post('zap');
  yield* E.wait(ZAP.bolt + ZAP.after);
  if (E.has('trick_return')) yield* E.once('trick_return', 0.15);
  back();
  return true;
}

// The chase link. o: {chill (his heroChill), chaserOnly (the chaser orders
// he takes, all when absent), zap (his gag is the zap), noZapWith (the steal
// objects he throws no bolt while carrying), looks (his steal objects' looks,
// steal-props.js), reach 'step' and swapFar (in PX: a way out that far goes
// by a Shadow Swap)}.
export function heroChase(o) {
  const C = { high: 0, id: null, role: null, peer: null, phase: 'none', invAt: 0, inviteT: 0, goT: null, leaveT: null, object: null, headT: 0, movedT: 0, moveKey: '', task: null, gone: false, hopT: null, inHand: null };
  const chill = o.chill;

  function post(E, state) { E.reports.chase(C.id, state); }
  function drop(E, why, failed) {
    const id = C.id;
    const object = C.object;
    C.phase = 'none';
    C.took = false;
    if (object && C.role === 'chaser') C.inHand = { object, until: E.hero.clock + BACK_IN_HAND_S };
    E.log(`chase ${id}: dropped (${why})${failed ? ', failed' : ''}`);
    E.reports.chase(id, failed ? 'failed' : 'done');
    if (C.task && E.hero.task === C.task) E.run(E.life());
    C.task = null;
  }
  const free = (hero, floorOk) => hero.started && !hero.held && !hero.greetDue && hero.mode === 'life' && !hero.quiet &&
    !(hero.away && hero.away.away) && (onWin(hero) || (floorOk && hero.support && hero.support.kind === 'floor'));
  const reasons = (hero) => [
    !hero.started && 'not started', hero.quiet && `quiet ${hero.quiet.phase || 'on'}`, hero.away && hero.away.away && 'away',
    hero.mode !== 'life' && `mode ${hero.mode}`, hero.held && 'mouse down', hero.greetDue && 'greeting due',
  ].filter(Boolean);

  // Where the chaser is: the cat heard within 3 s, else the peer's body,
  // else his own spot.
  function chaserAt(E) {
    const { hero } = E;
    if (hero.cat && hero.clock - hero.cat.t <= 3) return hero.cat.x;
    const peer = peerRect(E);
    return peer ? (peer[0] + peer[1]) / 2 : hero.pos.x;
  }
  // The tops he can leave to, farthest from the chaser first. A step is
  // cooled and door-checked, the top he used last only while there is no
  // other; a far one goes by a Shadow Swap.
  function waysOut(E) {
    const { hero } = E;
    const here = onWin(hero) ? hero.support.id : null;
    const from = chaserAt(E);
    const far = (t) => -Math.abs(t.x - from);
    let list;
    if (o.reach === 'step' && typeof E.lifePick === 'function') {
      list = E.lifePick().filter((t) => t.kind === 'win' && t.id !== here && t.id !== PLANK_ID && (!E.stepWayOk || E.stepWayOk(t)));
      if (o.swapFar) list = list.map((t) => (Math.hypot(t.x - hero.pos.x, t.y - hero.pos.y) >= o.swapFar * PX ? { ...t, swap: true } : t));
    } else {
      list = [];
      for (const s of hero.segs) {
        if (s.id === here || s.id === PLANK_ID) continue;
        const lo = s.a + 0.45 * PX;
        const hi = s.b - 0.45 * PX;
        if (lo > hi) continue;
        list.push({ kind: 'win', id: s.id, x: Math.abs(lo - from) > Math.abs(hi - from) ? lo : hi, y: s.top });
      }
    }
    list.sort((a, b) => far(a) - far(b));
    const others = list.filter((t) => t.id !== C.lastTop);
    return others.length ? [...others, ...list.filter((t) => t.id === C.lastTop)] : list;
  }
  const wayOut = (E) => waysOut(E)[0] || null;
  function peerRect(E) {
    const list = E.apart && typeof E.apart.live === 'function' ? E.apart.live() : [];
    const p = list.find((q) => q.name === C.peer);
    return p ? p.rect : null;
  }

  // The runner's leave: the thief takes the object; with the zap for his
  // gag, it goes at the cat first when it is his to play; else his parting
  // gag goes as his step starts, and a refused step is tried on up to two
  // other tops.
  function* leave(E, target) {
    const { hero, log } = E;
    const id = C.id;
    if (C.object) { post(E, 'took'); C.took = true; }
    if (o.zap) {
      const cat = hero.cat && hero.clock - hero.cat.t <= 3 ? hero.cat : null;
      const aim = cat && !C.lastLeaveZap ? zapAim(E, cat.x, cat.feet) : null;
      // Never a zap in two chases' leaves in a row.
      C.lastLeaveZap = !!aim;
      if (aim) {
        const ok = yield* zapGag(E, aim, () => C.id === id && C.phase === 'leaving', (st) => post(E, st));
        if (!ok || C.id !== id || C.phase !== 'leaving') return;
      }
      C.lastTop = here(hero);
      yield* E.travel.flyTo(target, 'the chase: away');
      return;
    }
    post(E, 'zap');
    const tries = [target, ...waysOut(E).filter((t) => t.id !== target.id)].slice(0, 3);
    for (const t of tries) {
      C.lastTop = here(hero);
      const ok = yield* E.travel.up(t, 'the chase: away');
      if (ok || C.id !== id || C.phase !== 'leaving' || hero.mode !== 'life') return;
      log(`the chase: step to window ${t.id} refused`);
    }
    C.why = 'the step was refused';
  }
  const here = (hero) => (onWin(hero) ? hero.support.id : null);

  // Standing by for the chase's next order, facing the peer.
  function* holdTask(E, id) {
    const { hero } = E;
    const r = peerRect(E);
    if (r && E.turnTo) yield* E.turnTo((r[0] + r[1]) / 2 >= hero.pos.x ? 1 : -1);
    E.play('idle', 0.3);
    while (C.id === id && ['ready', 'go-wait', 'going', 'near'].includes(C.phase)) yield;
    if (C.id === id && C.phase === 'watching') {
      // She lifted off: his hand is empty, he looks after her and holds.
      if (E.has('look_up')) yield* E.once('look_up', 0.2);
      E.play('idle', 0.3);
      while (C.id === id && C.phase === 'watching') yield;
    }
  }
  // The runner ready on his top: sat on its edge (no timer), standing again
  // in time to be up at the leave time.
  function* heldTask(E, id) {
    const { hero } = E;
    const sits = o.zap && E.has('ledge_sit_enter') && E.has('ledge_sit') && onWin(hero);
    if (sits) { yield* E.once('ledge_sit_enter', 0.3); hero.seated = true; E.play('ledge_sit', 0.12); }
    else E.play('idle', 0.3);
    const exit = sits && E.has('ledge_sit_exit') && E.clipLen ? E.clipLen('ledge_sit_exit') + 0.2 : 0;
    while (C.id === id && (C.phase === 'held' || (C.phase === 'leave-wait' && hero.clock < C.leaveT - exit))) yield;
    if (hero.seated) { hero.seated = false; if (onWin(hero) && E.has('ledge_sit_exit')) yield* E.once('ledge_sit_exit', 0.2); }
    E.play('idle', 0.2);
    while (C.id === id && C.phase === 'leave-wait') yield;
  }

  // A thief back on his new top: the object at his feet, then he steps back
  // beside its owner and puts it down there.
  function* giveBack(E) {
    const { hero, log } = E;
    const id = C.id;
    C.carry = true;
    if (E.bowBeat) yield* E.bowBeat(0.4);
    yield* E.wait(E.rnd(1, 2));
    if (C.id !== id || C.phase !== 'landed') return;
    const r = peerRect(E);
    const her = r && surfaceOf(E, r);
    const t = her && besideHer(E, r, her);
    if (!t) { C.why = 'no way back to her'; return; }
    const spot = t.x;
    C.carry = false;
    log(`the chase: back to her with the ${C.object}`);
    const ok = yield* (her.kind === 'win' ? E.travel.up(t, 'the chase: back to her') : E.travel.down('the chase: back to her', spot));
    if (C.id !== id || C.phase !== 'landed') return;
    if (!ok) { C.why = 'no way back to her'; return; }
    C.carry = true;
    yield* E.wait(E.rnd(0.8, 1.4));
    if (C.id !== id || C.phase !== 'landed') return;
    C.carry = false;
    C.took = false;
    post(E, 'gave');
    C.gave = true;
  }
  // A free spot beside her on her surface, 0.8 PX beyond her body's half
  // width, his own side first; null when neither side has one.
  function besideHer(E, r, her) {
    const { hero } = E;
    const half = (r[1] - r[0]) / 2 + 0.8 * PX;
    const cx = (r[0] + r[1]) / 2;
    const side = hero.pos.x < cx ? -1 : 1;
    const lo = her.kind === 'win' ? her.seg.a + 0.45 * PX : E.fb()[0];
    const hi = her.kind === 'win' ? her.seg.b - 0.45 * PX : E.fb()[1];
    const y = her.kind === 'win' ? her.seg.top : hero.scr.floor;
    const x = [cx + side * half, cx - side * half].find((v) => v >= lo && v <= hi && (!E.apart || !E.apart.free || E.apart.free(v, y)));
    if (x === undefined) return null;
    return her.kind === 'win' ? { kind: 'win', id: her.id, x, y } : { kind: 'floor', x, y };
  }
  // Where she has settled, to a stepper's eye: her feet within 12 points of
  // the floor, or of a top whose stretch widened by 30 points holds her
  // centre; else null (she flies, or sits where no top is).
  function settledOn(E, r) {
    const { hero } = E;
    const cx = (r[0] + r[1]) / 2;
    const seg = hero.segs.filter((s) => cx >= s.a - 30 && cx <= s.b + 30 && Math.abs(s.top - r[2]) <= 12).sort((x, y) => y.top - x.top)[0];
    if (seg) return { kind: 'win', id: seg.id, seg };
    return Math.abs(r[2] - hero.scr.floor) <= 12 ? { kind: 'floor' } : null;
  }
  const onHers = (hero, her) => !!hero.support && hero.support.kind === her.kind && (her.kind === 'floor' || String(hero.support.id) === String(her.id));
  const faceHer = function* (E, r) { if (E.turnTo) yield* E.turnTo((r[0] + r[1]) / 2 >= E.hero.pos.x ? 1 : -1); E.play('idle', 0.3); };

  // A stepper's way to her (reach 'step'): he waits while she has not settled, then goes
  // beside her on her surface, by a walk along it when he is on it, else by
  // his own step there. True once he stands within 3 PX of her, facing her.
  function* stepGo(E) {
    const { hero, log } = E;
    let none = 0;
    let still = 0;
    for (;;) {
      const r = peerRect(E);
      const her = r && settledOn(E, r);
      if (!her) { yield* E.wait(0.4); continue; }
      const t = besideHer(E, r, her);
      if (!t) {
        none += 1;
        if (none >= 4) { C.why = 'no way to her'; return false; }
        yield* E.wait(0.4);
        continue;
      }
      none = 0;
      if (onHers(hero, her)) {
        if (Math.abs((r[0] + r[1]) / 2 - hero.pos.x) <= 3 * PX) { yield* faceHer(E, r); return true; }
        const x0 = hero.pos.x;
        yield* E.goTo(t.x, 'walk', 'the chase: toward her', E.bounds());
        if (Math.abs(hero.pos.x - x0) < 2) { still += 1; if (still >= 3) { C.why = 'cannot get any closer'; return false; } }
        continue;
      }
      log(`the chase: a step to her on ${t.kind === 'win' ? `window ${t.id}` : 'the floor'}`);
      const ok = yield* (t.kind === 'win' ? E.travel.up(t, 'the chase: to her') : E.travel.down('the chase: to her', t.x));
      if (!ok) { C.why = 'the step was refused'; return false; }
    }
  }

  // A stepper's watch once she lifted off with his object: up to 16 s for her to
  // leave her old spot and settle for 0.8 s, then his step to her side; he
  // holds there, or where he is when she never comes down. A failure is
  // left in C.why for the chase step to drop.
  function* stepWatch(E, id) {
    const { hero, log } = E;
    const same = () => C.id === id && C.phase === 'watching';
    const r0 = peerRect(E);
    const from = r0 ? [(r0[0] + r0[1]) / 2, r0[2]] : null;
    const t0 = hero.clock;
    let since = null;
    let key = '';
    E.play('idle', 0.3);
    while (same() && hero.clock - t0 < WATCH_S) {
      const r = peerRect(E);
      const her = r && settledOn(E, r);
      const moved = r && (!from || Math.hypot((r[0] + r[1]) / 2 - from[0], r[2] - from[1]) > WATCH_MOVED);
      const k = her && moved ? `${her.kind}:${her.id || ''}` : '';
      if (k !== key) { key = k; since = k ? hero.clock : null; }
      if (since !== null && hero.clock - since >= WATCH_SETTLED_S) {
        const t = besideHer(E, r, her);
        if (!t) { C.why = 'no way to her landing'; C.failed = true; return; }
        if (onHers(hero, her)) yield* E.goTo(t.x, 'walk', 'the chase: after her', E.bounds());
        else {
          log(`the chase: a step after her to ${t.kind === 'win' ? `window ${t.id}` : 'the floor'}`);
          const ok = yield* (t.kind === 'win' ? E.travel.up(t, 'the chase: after her') : E.travel.down('the chase: after her', t.x));
          if (!same()) return;
          if (!ok) { C.why = 'the step after her was refused'; C.failed = true; return; }
        }
        const r2 = peerRect(E);
        if (r2) yield* faceHer(E, r2);
        break;
      }
      yield;
    }
    while (same()) yield;
  }

  // The runner's surface: the top under its feet, the floor, or none (in flight).
  function surfaceOf(E, r) {
    const { hero } = E;
    const cx = (r[0] + r[1]) / 2;
    const seg = hero.segs.filter((s) => cx >= s.a - 0.5 * PX && cx <= s.b + 0.5 * PX && Math.abs(s.top - r[2]) <= 0.5 * PX).sort((x, y) => y.top - x.top)[0];
    if (seg) return { kind: 'win', id: seg.id, seg };
    return Math.abs(r[2] - hero.scr.floor) <= 0.5 * PX ? { kind: 'floor' } : null;
  }
  // Where to meet her when she sits on no surface (her branch has no top
  // under it): the top nearest her sideways, else the floor.
  function footOf(E, r) {
    const { hero } = E;
    const cx = (r[0] + r[1]) / 2;
    const off = (s) => Math.max(s.a - cx, cx - s.b, 0);
    const seg = [...hero.segs].sort((x, y) => off(x) - off(y) || Math.abs(x.top - r[2]) - Math.abs(y.top - r[2]))[0];
    return seg ? { kind: 'win', id: seg.id, seg } : { kind: 'floor' };
  }
  function* go(E) {
    const { hero, log } = E;
    let ups = 0;
    let waits = 0;
    let still = 0;
    let across = true;
    let offT = null;
    let fromFloor = false;
    let footKey = '';
    while (waits <= 20) {
      const r = peerRect(E);
      let her = r && surfaceOf(E, r);
      let foot = false;
      if (her) { offT = null; fromFloor = false; footKey = ''; } else if (r) {
        if (offT === null) offT = hero.clock;
        if (hero.clock - offT >= FOOT_AFTER_S) {
          foot = true;
          her = fromFloor ? { kind: 'floor' } : footOf(E, r);
          const k = her.kind === 'win' ? `window ${her.id}` : 'the floor';
          if (k !== footKey) { footKey = k; log(`the chase: she is on no top, her foot is ${k}`); }
        }
      }
      if (!her) { waits += 1; yield* E.wait(0.5); continue; }
      const cx = (r[0] + r[1]) / 2;
      const mine = hero.support ? hero.support.kind : 'none';
      const same = mine === her.kind && (mine === 'floor' || String(hero.support.id) === String(her.id));
      if (same) {
        if (Math.abs(cx - hero.pos.x) <= (mine === 'win' ? 3 : 1.5) * PX) return true;
        const b = E.bounds();
        const x0 = hero.pos.x;
        yield* E.goTo(clamp(hero.pos.x + 0.8 * (cx - hero.pos.x), b[0], b[1]), 'walk', 'the chase: toward her', b);
        if (Math.abs(hero.pos.x - x0) < 2) {
          // Her foot is as close as he gets; elsewhere she may still move his way.
          if (foot) return true;
          if (++still >= STILL_TRIES) { C.why = 'cannot get any closer'; return false; }
          yield* E.wait(0.5);
        }
      } else if (mine === 'floor' && her.kind === 'win') {
        const up = E.pickUp(her.id, cx);
        const wall = E.travel.wall ? E.travel.wall(her.id) : null;
        if (!up && !wall) {
          if (!foot) { C.why = 'no way up to her'; return false; }
          fromFloor = true;
          log('the chase: no way up to her foot, he meets her from the floor');
          continue;
        }
        if (ups++ >= 3) { C.why = 'did not get up'; return false; }
        log('the chase: up');
        // With both ways up to her top, either at an even chance.
        if (wall && (!up || E.random() < 0.5)) yield* E.travel.wallRun(wall);
        else yield* E.travel.up(up, 'the chase: up');
      } else if (mine === 'win' && her.kind === 'win' && E.travel.flyTo && across) {
        log('the chase: across');
        const s = her.seg;
        const from = String(hero.support.id);
        yield* E.travel.flyTo({ kind: 'win', id: s.id, x: clamp(cx, s.a + 0.45 * PX, s.b - 0.45 * PX), y: s.top }, 'the chase: across');
        // A jump refused at once (no room beside her there) is no way across:
        // he goes down instead of asking again at every frame.
        if (onWin(hero) && String(hero.support.id) === from) across = false;
      } else if (mine === 'win') {
        log('the chase: down to reach her');
        yield* E.travel.down('the chase: down', clamp(hero.pos.x, ...E.fb()));
        if (onWin(hero)) { C.why = 'no way down'; return false; }
      } else { waits += 1; yield* E.wait(0.3); }
    }
    C.why = 'no route';
    return false;
  }

  function start(E, v) {
    C.id = v.id; C.role = v.role; C.peer = v.peer; C.phase = 'inviting'; C.invAt = fin(v.at) ? v.at : Date.now();
    C.inviteT = E.hero.clock; C.goT = null; C.leaveT = null; C.object = typeof v.object === 'string' ? v.object : null; C.gone = false; C.hopT = null;
    C.zapped = false; C.took = false; C.gave = false; C.carry = false; C.failed = false;
    C.headT = E.hero.clock; C.movedT = E.hero.clock; C.moveKey = ''; C.task = null;
  }

  return {
    order(v, E) {
      const { hero } = E;
      if (!v || typeof v !== 'object' || (v.role !== 'runner' && v.role !== 'chaser') || !Number.isInteger(v.id) || v.id < 1 || v.id < C.high) return;
      if (hero.inRound) return;
      const wall = E.win.Date ? E.win.Date.now() : Date.now();
      if (v.id > C.high || C.phase === 'none') {
        if (v.op !== 'invite' || v.id === C.id) {
          // The stage's end after a close: the owner's object is back in hand.
          if (v.op === 'end' && v.object && v.role === 'chaser') C.inHand = { object: v.object, until: hero.clock + BACK_IN_HAND_S };
          return;
        }
        if (C.phase !== 'none') drop(E, 'a newer chase', true);
        C.high = v.id;
        start(E, v);
        if (o.chaserOnly && v.role === 'chaser' && !o.chaserOnly(v)) drop(E, 'not a chase he chases in', true);
        return;
      }
      if (v.id !== C.id) return;
      if (v.role !== C.role) return;
      const later = (at) => hero.clock + Math.max(0, ((fin(at) ? at : wall) - wall) / 1000);
      if (v.op === 'leave' && C.role === 'runner' && C.phase === 'held') { C.leaveT = later(v.at); C.phase = 'leave-wait'; }
      else if (v.op === 'go' && C.role === 'chaser' && C.phase === 'ready') { C.goT = later(v.at); C.phase = 'go-wait'; }
      else if (v.op === 'leave' && C.role === 'chaser' && C.object && (C.phase === 'near' || C.phase === 'going')) {
        C.phase = 'watching';
        if (o.reach === 'step') { C.failed = false; C.task = stepWatch(E, C.id); E.run(C.task, 'the chase: watch'); }
      }
      else if (v.op === 'end') {
        if (C.phase === 'ending') return;
        if (inAir(hero) && (C.phase === 'leaving' || C.phase === 'going')) C.phase = 'ending';
        else drop(E, 'the stage ended it', false);
      }
    },
    step(E) {
      const { hero } = E;
      if (C.inHand && hero.clock >= C.inHand.until) C.inHand = null;
      if (C.phase === 'none') return;
      if (chill && chill.holds(hero)) { drop(E, 'TimeOut', true); return; }
      if (hero.quiet) { drop(E, 'quiet', true); return; }
      const t = hero.clock;
      switch (C.phase) {
        case 'inviting': {
          if (C.role === 'runner' && hero.support && hero.support.kind === 'floor' && free(hero, true) && C.hopT === null) {
            const tops = hero.segs.filter((s) => s.id !== PLANK_ID);
            const up = E.pickUp();
            if (!up || tops.length < 2) {
              E.log(`chase ${C.id} invite refused: on the floor and ${!up ? 'no window top in reach' : 'only one window top to use'}`);
              drop(E, 'invite refused', true);
              return;
            }
            C.hopT = t;
            C.task = E.travel.up(up, 'the chase: up to run');
            E.run(C.task);
            return;
          }
          if (free(hero, C.role === 'chaser')) {
            C.phase = C.role === 'runner' ? 'held' : 'ready';
            C.task = C.role === 'runner' ? heldTask(E, C.id) : holdTask(E, C.id);
            E.run(C.task, 'the chase: ready');
            post(E, 'ready');
            return;
          }
          if (C.hopT !== null) {
            if (inAir(hero)) return;
            if (t - C.hopT > HOP_STILL_S) { E.log(`chase ${C.id} invite refused: not free`); drop(E, 'invite refused', true); }
            return;
          }
          if (t - C.inviteT >= INVITE_WAIT_S) {
            if (C.role === 'runner') E.log(`chase ${C.id} invite refused: ${onWin(hero) ? 'not free' : 'no way out'}`);
            else E.log(`chase ${C.id}: invite timed out, not free: ${reasons(hero).join(', ') || 'climbing'}`);
            drop(E, 'invite refused', true);
          }
          return;
        }
        case 'held':
        case 'ready':
          if (hero.held) drop(E, 'grabbed', true);
          else if (hero.task !== C.task && !inAir(hero)) drop(E, 'something took him', true);
          return;
        case 'near':
        case 'watching':
          if (hero.held) drop(E, 'grabbed', true);
          else if (C.phase === 'watching' && C.failed) drop(E, C.why, true);
          return;
        case 'landed':
          if (C.object && C.took && !C.task) { C.task = giveBack(E); E.run(C.task, 'the chase: back'); return; }
          if (C.task && hero.task !== C.task && !inAir(hero) && !C.gave) drop(E, C.why || 'something took him', true);
          return;
        case 'leave-wait': {
          if (hero.held) { drop(E, 'grabbed', true); return; }
          if (hero.task !== C.task && !inAir(hero)) { drop(E, 'something took him', true); return; }
          if (t < C.leaveT) return;
          const target = wayOut(E);
          C.why = null;
          if (!target) { drop(E, 'no way out', true); return; }
          C.fromWin = onWin(hero) ? hero.support.id : null;
          C.task = leave(E, target);
          E.run(C.task, 'the chase: leave');
          C.phase = 'leaving';
          return;
        }
        case 'leaving':
        case 'ending':
          // Gone once in the air, or (a step has no flight) on another top.
          if (!C.gone && (inAir(hero) || (onWin(hero) && hero.support.id !== C.fromWin))) { C.gone = true; if (C.phase === 'leaving') post(E, 'gone'); }
          if (C.phase === 'ending' && !inAir(hero)) { drop(E, 'the stage ended it', false); return; }
          if (C.phase === 'leaving' && hero.task !== C.task && !inAir(hero)) {
            if (C.gone && onWin(hero)) { C.phase = 'landed'; C.task = null; return; }
            drop(E, C.why || (C.gone ? (o.reach === 'step' ? 'the step did not land' : 'the leap did not land') : 'something took him'), true);
          }
          return;
        case 'go-wait':
          if (t < C.goT) return;
          if (E.has('notice')) E.play('notice', 0.2);
          C.task = (function* () { const id = C.id; const ok = yield* (o.reach === 'step' ? stepGo(E) : go(E)); C.arrived = ok; if (ok) yield* holdTask(E, id); })();
          C.arrived = null;
          C.why = null;
          E.run(C.task, 'the chase: go');
          C.phase = 'going';
          C.goStart = t;
          C.movedT = t;
          C.headT = t;
          return;
        case 'going': {
          const key = `${hero.support ? hero.support.kind + (hero.support.id || '') : ''}:${Math.round(hero.pos.x / (0.5 * PX))}:${Math.round(hero.pos.y / (0.5 * PX))}`;
          if (key !== C.moveKey) {
            C.moveKey = key;
            C.movedT = t;
            if (t - C.headT >= HEAD_EVERY_S) { C.headT = t; post(E, 'head'); }
          }
          if (C.arrived === true) {
            const r = o.zap && !C.zapped && !(o.noZapWith || []).includes(C.object) ? peerRect(E) : null;
            const aim = r && zapAim(E, hero.pos.x < (r[0] + r[1]) / 2 ? r[0] : r[1], r[2] + 4);
            if (!aim) { C.phase = 'near'; post(E, 'near'); return; }
            const id = C.id;
            C.arrived = null;
            C.task = (function* () {
              C.arrived = (yield* zapGag(E, aim, () => C.id === id && C.phase === 'going', (st) => post(E, st))) ? true : false;
              if (C.arrived) yield* holdTask(E, id);
            })();
            C.why = 'the zap was cut';
            E.run(C.task, 'the chase: zap');
            C.zapped = true;
            return;
          }
          if (C.arrived === false || (hero.task !== C.task && !inAir(hero))) { drop(E, C.why || 'no route', true); return; }
          if (t - C.movedT >= HEAD_STILL_S || t - C.goStart >= GO_TOTAL_S) drop(E, '20 s without moving and he has not arrived', true);
          return;
        }
        default:
      }
    },
    // A Play Tag round takes over: the chase under way is dropped.
    abort(E, why) { if (C.phase !== 'none') drop(E, why, true); },
    get phase() { return C.phase; },
    get inHand() { return C.inHand; },
    looks: o.looks || null,
    // The steal object his page draws now: the owner's in his hand from the
    // invite until she lifts off with it, and for a while after every end;
    // the thief's bowl at his feet while he has it.
    prop(E) {
      const { hero } = E;
      if (C.phase !== 'none' && C.object && C.role === 'chaser' && ['inviting', 'ready', 'go-wait', 'going', 'near'].includes(C.phase)) return { object: C.object, at: 'hand' };
      if (C.phase !== 'none' && C.object && C.role === 'runner' && C.carry) return { object: C.object, at: 'feet' };
      if (C.inHand && hero.clock < C.inHand.until) return { object: C.inHand.object, at: 'hand' };
      return null;
    },
  };
}

// Along the floor to x, past the screen's sides if need be (a walk keeps
// inside them).
function* zip(E, x, gait = 'run') {
  const { hero } = E;
  const f = x > hero.pos.x ? 1 : -1;
  yield* E.turnTo(f);
  E.play(E.has(gait) ? gait : 'walk', 0.25);
  while ((x - hero.pos.x) * f > 0.5) {
    yield;
    const speed = 2 * (hero.speed[gait] || hero.speed.walk || 0.6 * PX);
    hero.pos.x += f * Math.min(speed * hero.dt, (x - hero.pos.x) * f);
  }
  hero.pos.x = x;
  E.play('idle', 0.3);
}

// The quiet words, "quiet out <side>" and "quiet in <side>". o: {px (how far
// past the side he goes, in PX)}.
// While out, a page that holds words answers every other word with
// "quiet: <word> held".
const QUIET_PASS = Object.freeze(['quiet', 'state', 'perf', 'scarf', 'gap', 'toy', 'away']);
function holdWhileOut(E) {
  if (E.quietHolds) return;
  E.quietHolds = true;
  const command = E.command;
  E.command = (line) => {
    const word = typeof line === 'string' ? line.trim().split(/\s+/)[0] : '';
    if (E.hero.quiet && word && !QUIET_PASS.includes(word)) { E.log(`quiet: ${word} held`); return; }
    command(line);
  };
}

// A quiet word that comes while he flies, falls, is dragged or held waits
// until he stands in his life again.
const standing = (hero) => hero.mode === 'life' && !hero.held && !!hero.support && (hero.support.kind === 'floor' || hero.support.kind === 'win');
function later(E, quiet) {
  const { hero } = E;
  if (E.quietLater) return;
  E.quietLater = true;
  E.playSteps.push(() => {
    if (!hero.quietDue || !standing(hero)) return;
    const line = hero.quietDue;
    hero.quietDue = null;
    const t = quiet(E, null, { line });
    if (t) E.run(t, 'the quiet');
  });
}

export function quietWords(o) {
  const quiet = (E, arg, c) => {
    const { hero, log } = E;
    if (o.holdWords) holdWhileOut(E);
    if (!standing(hero)) {
      later(E, quiet);
      hero.quietDue = c.line;
      log(`quiet: after he lands (${hero.mode !== 'life' ? hero.mode : hero.held ? 'held' : 'in the air'})`);
      return null;
    }
    const parts = c.line.trim().split(/\s+/);
    const phase = parts[1];
    const side = parts[2];
    // A word that changes nothing leaves what he was doing running.
    const prev = hero.task;
    const answer = (line) => (function* () { log(line); if (prev) yield* prev; })();
    if ((phase !== 'out' && phase !== 'in') || !SIDES.includes(side) || parts.length !== 3) return answer('quiet: say out or in, then left or right');
    const q = hero.quiet;
    if (phase === 'out' && q && q.phase !== 'in') return answer('quiet: already out');
    return (function* () {
      if (phase === 'out') {
        hero.quiet = { phase: 'out', side, greet: q ? q.greet : hero.greetDue };
        hero.greetDue = false;
        const w = hero.scr;
        const x = side === 'left' ? (w.left || 0) - o.px * PX : (fin(w.right) ? w.right : w.w) + o.px * PX;
        log(`quiet: out to the ${side} (${o.how})`);
        if (onWin(hero) && E.travel) yield* E.travel.down('quiet out', clamp(hero.pos.x, ...E.fb()));
        // Through a doorway he is gone where he stands, and placed beyond the side.
        if (o.how === 'door') { hero.footLock = null; hero.pos.x = x; } else yield* zip(E, x, o.gait);
        hero.quiet.phase = 'gone';
        E.play('idle');
        log(`quiet: gone at x ${Math.round(hero.pos.x)}`);
        E.reports.quiet('gone', side);
        while (hero.quiet && hero.quiet.phase === 'gone') yield;
        return;
      }
      if (!q) { log('quiet: not out'); E.reports.quiet('back', side); return; }
      const greet = q.greet;
      hero.quiet = { phase: 'in', side, greet };
      const b = E.fb();
      const inside = (o.inPx || 1.5) * PX;
      const x = clamp(side === 'left' ? b[0] + inside : b[1] - inside, b[0], b[1]);
      log(`quiet: in from the ${side}`);
      hero.pos.y = hero.scr.floor;
      hero.support = { kind: 'floor' };
      if (o.how === 'door') { hero.footLock = null; hero.pos.x = x; } else yield* zip(E, x, o.gait);
      hero.quiet = false;
      if (greet) hero.greetDue = true;
      log(`quiet: back at x ${Math.round(hero.pos.x)}`);
      E.reports.quiet('back', side);
      if (E.has('wave')) yield* E.once('wave');
    })();
  };
  return { quiet };
}

// "glance <x> <y>": a look at a window the user brought to the front.
export function glanceWords() {
  return {
    glance: (E, arg, c) => {
      const { hero, log } = E;
      const parts = c.line.trim().split(/\s+/);
      const x = Number(parts[1]);
      const y = Number(parts[2]);
      // Only his look turns: whatever he does goes on.
      if (parts.length !== 3 || !fin(x) || !fin(y)) { log('glance: say glance x y'); return null; }
      if (hero.quiet || hero.quietDue || !hero.started) { log('glance: not now'); return null; }
      if (E.look) E.look.glance = { kind: 'window', point: [x, y, 0.4 * PX], until: hero.clock + GLANCE_S };
      hero.glanceT = hero.clock;
      log(`glance: at ${Math.round(x)},${Math.round(y)}`);
      return null;
    },
  };
}

// A hero's whole plays: o {w, reach, atStep, throttle, px, inPx, how ('door'
// or a zip along the floor) and holdWords (the quiet), chaserOnly, tag (his
// part in Play Tag: 'chaser' or 'runner'; tagName the runner's name)}.
export function heroPlays(o) {
  const chill = heroChill(o);
  const chase = heroChase({ ...o, chill });
  const plays = {
    chill,
    chase,
    quiet: { words: quietWords(o) },
    words: glanceWords(),
  };
  if (o.tag === 'chaser' || o.tag === 'runner') {
    const part = o.tag === 'chaser' ? tagChaser({ chill, name: o.tagName }) : tagRunner({ chill, name: o.tagName });
    const withChase = (fn) => (v, E) => { E.dropChase = (why) => chase.abort(E, why); return fn(v, E); };
    plays.tag = { order: withChase(part.order), step: part.step, part };
    if (part.move) plays.tag.move = part.move;
  }
  return plays;
}
