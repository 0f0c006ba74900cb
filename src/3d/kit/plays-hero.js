// The heroes' side of the stage's plays, filled into a character's `plays`:
// the TimeOut plan check and the seat he goes to, the report he posts, the
// home he gives up, the chase link with its phases and headway, and the
// quiet and glance words. Every play he cannot take part in is answered
// "failed", never with silence.
import { PX, clamp, fin } from './rules.js';

export const PLANK_ID = 900000001;
const MAX_WAYS = 64;
const HOME_GIVE_UP_S = 20;
const STUCK_S = 15;
const INVITE_WAIT_S = 4.5;
const HEAD_EVERY_S = 5;
const HEAD_STILL_S = 20;
const GO_TOTAL_S = 90;
const HOP_HEAD_EVERY_S = 2;
const HOP_STILL_S = 5;
const BACK_IN_HAND_S = 3;
const SIDES = ['left', 'right'];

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
export function heroWays(hero, reach) {
  const out = [];
  const segs = Array.isArray(hero.segs) ? hero.segs : [];
  if (reach === 'step') {
    for (const s of segs.slice(0, 60)) out.push([s.id, Math.round(s.a), Math.round(s.b)]);
    return out.slice(0, MAX_WAYS);
  }
  const floor = hero.scr ? hero.scr.floor : 0;
  for (const s of segs) {
    const lo = Math.round(s.a + 0.45 * PX);
    const hi = Math.round(s.b - 0.45 * PX);
    if (lo > hi) continue;
    const up = onWin(hero) || (s.top - floor <= 7 * PX && s.b - s.a >= 1.1 * PX);
    if (up) out.push([s.id, lo, hi]);
    if (out.length >= MAX_WAYS) break;
  }
  return out;
}

// TimeOut and homes. o: {w, reach ('leap' or 'step'), atStep (his x is
// reported to a multiple of it), throttle (at most a report every 500 ms)}.
export function heroChill(o) {
  const step = o.atStep > 0 ? o.atStep : 1;
  const round = (x) => Math.round(x / step) * step;
  const S = { plan: checkPlan(null), homeT: 0, tick: 0, last: null, text: '', postT: -Infinity, due: false, wins: null, noWay: 0, target: null, said: new Set(), seatTask: null };
  const timeOutOn = () => S.plan.on && !S.plan.home;

  function stuckNow(hero, ways) {
    const p = S.plan;
    if (!p.on || p.mode !== 'branch' || p.win === null || (onWin(hero) && hero.support.id === p.win)) { S.noWay = 0; S.target = null; return false; }
    S.noWay = ways.some((w) => w[0] === p.win) ? 0 : S.noWay + 1;
    const x = hero.pos.x;
    if (!S.target || S.target.win !== p.win || Math.abs(Math.abs(x - p.x) - S.target.d) > 0.1 * PX) S.target = { win: p.win, d: Math.abs(x - p.x), t: hero.clock };
    return S.noWay >= 2 || hero.clock - S.target.t >= STUCK_S;
  }

  function* seat(E, p) {
    const { hero, log } = E;
    const same = () => S.plan === p;
    const seg = () => hero.segs.filter((s) => String(s.id) === String(p.win)).sort((a, b) => Math.abs(clamp(p.x, a.a, a.b) - p.x) - Math.abs(clamp(p.x, b.a, b.b) - p.x))[0];
    while (same()) {
      const s = seg();
      if (!s) {
        const k = `covered ${p.win}`;
        if (!S.said.has(k)) { S.said.add(k); log(`chill: his seat on window ${p.win} is covered by another window; he waits`); }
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
        if (E.has('ledge_sit_enter') && !hero.seated) { yield* E.once('ledge_sit_enter', 0.3); hero.seated = true; E.play(E.has('ledge_sit') ? 'ledge_sit' : 'idle', 0.12); }
        while (same() && onWin(hero)) yield;
        if (hero.seated) { hero.seated = false; if (E.has('ledge_sit_exit') && onWin(hero)) yield* E.once('ledge_sit_exit', 0.2); }
        continue;
      }
      const from = hero.support ? hero.support.kind : 'none';
      if (from === 'floor') {
        const up = E.pickUp(p.win, x);
        if (!up) {
          const k = `reach ${p.win}`;
          if (!S.said.has(k)) { S.said.add(k); log(`chill: no jump or wall run of his reaches window ${p.win} from here; he waits on the floor`); }
          E.play('idle');
          yield* E.wait(0.5);
          continue;
        }
        log(`up onto window ${p.win} to chill`);
        yield* E.travel.up({ ...up, x }, 'to chill');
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
      if (!p.on) { S.blocked = null; S.said.clear(); }
      if (p.home && (!was.home || was.win !== p.win)) { S.homeT = hero.clock; if (p.win !== null) log(`home: seat on window ${p.win}`); }
      if (p.on && p.win !== null && !inAir(hero) && !hero.held && hero.mode === 'life') {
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
      const ways = heroWays(hero, o.reach);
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
    get planNow() { return S.plan; },
  };
}

// The chase link. o: {chill (his heroChill), chaserOnly (the chaser orders
// he takes, all when absent)}.
export function heroChase(o) {
  const C = { high: 0, id: null, role: null, peer: null, phase: 'none', invAt: 0, inviteT: 0, goT: null, leaveT: null, object: null, headT: 0, movedT: 0, moveKey: '', task: null, gone: false, hopT: null, inHand: null };
  const chill = o.chill;

  function post(E, state) { E.reports.chase(C.id, state); }
  function drop(E, why, failed) {
    const id = C.id;
    const object = C.object;
    C.phase = 'none';
    if (object) C.inHand = { object, until: E.hero.clock + BACK_IN_HAND_S };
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

  function wayOut(E) {
    const { hero } = E;
    const here = onWin(hero) ? hero.support.id : null;
    const peer = peerRect(E);
    const from = peer ? (peer[0] + peer[1]) / 2 : hero.pos.x;
    let best = null;
    for (const s of hero.segs) {
      if (s.id === here || s.id === PLANK_ID) continue;
      const lo = s.a + 0.45 * PX;
      const hi = s.b - 0.45 * PX;
      if (lo > hi) continue;
      const x = Math.abs(lo - from) > Math.abs(hi - from) ? lo : hi;
      if (!best || Math.abs(x - from) > Math.abs(best.x - from)) best = { kind: 'win', id: s.id, x, y: s.top };
    }
    return best;
  }
  function peerRect(E) {
    const list = E.apart && typeof E.apart.live === 'function' ? E.apart.live() : [];
    const p = list.find((q) => q.name === C.peer);
    return p ? p.rect : null;
  }

  function* leave(E, target) {
    const { hero } = E;
    if (C.object) post(E, 'took');
    yield* (E.travel.flyTo ? E.travel.flyTo(target, 'the chase: away') : E.travel.up(target, 'the chase: away'));
  }
  // The runner's surface: the top under its feet, the floor, or none (in flight).
  function surfaceOf(E, r) {
    const { hero } = E;
    const cx = (r[0] + r[1]) / 2;
    const seg = hero.segs.filter((s) => cx >= s.a - 0.5 * PX && cx <= s.b + 0.5 * PX && Math.abs(s.top - r[2]) <= 0.5 * PX).sort((x, y) => y.top - x.top)[0];
    if (seg) return { kind: 'win', id: seg.id, seg };
    return Math.abs(r[2] - hero.scr.floor) <= 0.5 * PX ? { kind: 'floor' } : null;
  }
  function* go(E) {
    const { hero, log } = E;
    let ups = 0;
    let waits = 0;
    while (waits <= 20) {
      const r = peerRect(E);
      const her = r && surfaceOf(E, r);
      if (!her) { waits += 1; yield* E.wait(0.5); continue; }
      const cx = (r[0] + r[1]) / 2;
      const mine = hero.support ? hero.support.kind : 'none';
      const same = mine === her.kind && (mine === 'floor' || String(hero.support.id) === String(her.id));
      if (same) {
        if (Math.abs(cx - hero.pos.x) <= (mine === 'win' ? 3 : 1.5) * PX) return true;
        const b = E.bounds();
        const x0 = hero.pos.x;
        yield* E.goTo(clamp(hero.pos.x + 0.8 * (cx - hero.pos.x), b[0], b[1]), 'walk', 'the chase: toward her', b);
        if (Math.abs(hero.pos.x - x0) < 2) { C.why = 'cannot get any closer'; return false; }
      } else if (mine === 'floor' && her.kind === 'win') {
        const up = E.pickUp(her.id, cx);
        if (!up) { C.why = 'no way up to her'; return false; }
        if (ups++ >= 3) { C.why = 'did not get up'; return false; }
        log('the chase: up');
        yield* E.travel.up(up, 'the chase: up');
      } else if (mine === 'win' && her.kind === 'win' && E.travel.flyTo) {
        log('the chase: across');
        const s = her.seg;
        yield* E.travel.flyTo({ kind: 'win', id: s.id, x: clamp(cx, s.a + 0.45 * PX, s.b - 0.45 * PX), y: s.top }, 'the chase: across');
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
      if (chill && chill.timeOutOn()) { drop(E, 'TimeOut', true); return; }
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
            if (C.role === 'runner' && E.has('ledge_sit')) E.play('ledge_sit', 0.2);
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
          return;
        case 'leave-wait': {
          if (hero.held) { drop(E, 'grabbed', true); return; }
          if (t < C.leaveT) return;
          const target = wayOut(E);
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
            drop(E, C.gone ? 'the leap did not land' : 'something took him', true);
          }
          return;
        case 'go-wait':
          if (t < C.goT) return;
          if (E.has('notice')) E.play('notice', 0.2);
          C.task = (function* () { const ok = yield* go(E); C.arrived = ok; })();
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
          if (C.arrived === true) { C.phase = 'near'; post(E, 'near'); return; }
          if (C.arrived === false || (hero.task !== C.task && !inAir(hero))) { drop(E, C.why || 'no route', true); return; }
          if (t - C.movedT >= HEAD_STILL_S || t - C.goStart >= GO_TOTAL_S) drop(E, '20 s without moving and he has not arrived', true);
          return;
        }
        default:
      }
    },
    get phase() { return C.phase; },
    get inHand() { return C.inHand; },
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

export function quietWords(o) {
  const quiet = (E, arg, c) => {
    const { hero, log } = E;
    if (o.holdWords) holdWhileOut(E);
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
      const prev = hero.task;
      const answer = (line) => (function* () { log(line); if (prev) yield* prev; })();
      if (parts.length !== 3 || !fin(x) || !fin(y)) return answer('glance: say glance x y');
      if (hero.quiet || !hero.started) return answer('glance: not now');
      return (function* () {
        log(`glance: at ${Math.round(x)},${Math.round(y)}`);
        yield* E.lookAt(x, y, 1.4);
      })();
    },
  };
}

// A hero's whole plays: o {w, reach, atStep, throttle, px, inPx, how ('door'
// or a zip along the floor) and holdWords (the quiet), chaserOnly}.
export function heroPlays(o) {
  const chill = heroChill(o);
  return {
    chill,
    chase: heroChase({ ...o, chill }),
    quiet: { words: quietWords(o) },
    words: glanceWords(),
  };
}
