// Play Tag on the hero pages: the chaser who hunts the runner the user plays, by his
// own ways (legs, leaps, breathers and sprint bursts), and the runner who
// carries out the moves the user's clicks make, with his gaits and breath.
// Only inside a round do the heroes run. The stage alone judges a tag.
import { PX, G, clamp, fin, floorBounds } from './rules.js';

export const TAG_MOVES = Object.freeze(['walk', 'step', 'drop', 'swap', 'fall']);
export const TAG_GAITS = Object.freeze(['walk', 'run', 'sprint']);

// The chaser's constants, in heights (PX) and seconds unless named otherwise.
export const HUNT = Object.freeze({
  LAND_OFF: 2.5, JOIN_MS: 16000, JOIN_MIN_S: 4.5, LEAP_MAX: 5, LEAP_GAP: 6, LEAP_T: 2.0, REACT: 1.5, RUNNER_H: 0.75,
  NEAR: 0.3, LEG_PT: 220, BURST_S: 2, BURST_EVERY: 6, BURST_FROM: 1.5, BURST_TO: 4, BURST_GRACE: 3,
  PACE: Object.freeze({ run: 262, sprint: 331 }), BREATHER_AFTER: 10, BREATHER_S: 1.5, WALK_END: 0.35, STILL_S: 0.12,
});
// The runner's: the sprint is the run clip faster; the end of a run leg is walked.
export const RUN = Object.freeze({ SPRINT: 1.3, WALK_END: 0.6, DRAIN_S: 2.5, FILL_RUN_S: 10, FILL_S: 5, TIRED_UNTIL: 0.4, FALL_HOLD_S: 3, PAST_END: 0.3, TURN_S: 0.3 });

const onWin = (hero) => !!(hero.support && hero.support.kind === 'win');
const inAir = (hero) => !!(hero.support && hero.support.kind === 'air');
const wholeId = (v) => Number.isInteger(v) && v >= 1;

// ---- pure rules ----

// The hunt's gait for one leg. s: {start, breatherEnd, lastRest, burstEnd,
// nextBurst} (hero clock seconds), o: {t, d (PX to the runner), away (he ran
// away since the last look), hasRun, hasSprint}. Gives {gait, s, log}.
export function huntGait(st, o) {
  const s = { ...st };
  const { t, d, away, hasRun, hasSprint } = o;
  if (!hasRun) return { gait: 'walk', s };
  if (t < s.breatherEnd) return { gait: 'walk', s };
  if (t - Math.max(s.start, s.lastRest) >= HUNT.BREATHER_AFTER) {
    s.breatherEnd = t + HUNT.BREATHER_S;
    s.lastRest = t;
    s.burstEnd = 0;
    return { gait: 'walk', s, log: `the hunt: catching breath for ${HUNT.BREATHER_S} s` };
  }
  if (t < s.burstEnd) {
    if (away) return { gait: 'sprint', s };
    s.burstEnd = 0;
  }
  if (hasSprint && away && d >= HUNT.BURST_FROM && d <= HUNT.BURST_TO && t >= s.nextBurst && t - s.start >= HUNT.BURST_GRACE) {
    s.burstEnd = t + HUNT.BURST_S;
    s.nextBurst = t + HUNT.BURST_EVERY;
    return { gait: 'sprint', s };
  }
  return { gait: 'run', s };
}

// Where a hunt leap lands: on the runner's surface, led by his pace, never
// nearer to him than the gap a player needs to turn away. o: {from (the chaser's
// x), cx, v (pt/s), floor [a, b] or seg [a, b]}. null when nothing fits.
export function huntLeapTo(o) {
  const V = HUNT.RUNNER_H * PX;
  const v = Math.abs(o.v) < 0.5 * V ? 0 : o.v;
  const span = o.seg || o.floor;
  const lead = clamp(o.cx + v * HUNT.LEAP_T, span[0], span[1]);
  const f = o.from < lead ? -1 : 1; // the side of the runner the chaser is on
  const gapOn = (side) => HUNT.LAND_OFF * PX + (v === 0 ? V * (HUNT.LEAP_T + HUNT.REACT) : Math.sign(v) === side ? Math.max(Math.abs(v), V) * HUNT.REACT : 0);
  if (!o.seg) {
    const g = gapOn(f);
    let x = lead + f * g;
    x = clamp(x, o.from - HUNT.LEAP_MAX * PX, o.from + HUNT.LEAP_MAX * PX);
    x = clamp(x, span[0], span[1]);
    return Math.abs(x - lead) >= g - 0.25 * PX ? x : null;
  }
  const lo = span[0] + 0.45 * PX, hi = span[1] - 0.45 * PX;
  const near = lead + f * gapOn(f);
  if (near >= lo && near <= hi) return near;
  const far = lead - f * gapOn(-f);
  if (far >= lo && far <= hi) return far;
  return null;
}

// Jumping down in a round: a landing nearer the runner on the floor than
// the gap he needs to turn away moves to that gap short of him; when that
// spot is hardly out from the lip, the chaser waits at the edge instead.
// o: {lip, land, f (the jump's way), height (pt), cx, onFloor}.
export function roundDrop(o) {
  if (!o.onFloor) return null;
  const fallT = Math.sqrt((2 * Math.max(0, o.height)) / (G * PX));
  const gap = HUNT.LAND_OFF * PX + HUNT.RUNNER_H * PX * (fallT + HUNT.REACT);
  if (Math.abs(o.land - o.cx) >= gap) return null;
  const land = o.cx + Math.sign(o.lip - o.cx || -o.f) * gap;
  if ((land - o.lip) * o.f < 15) return { wait: true };
  return { land };
}

// One frame of the runner's breath: 0 to 1, tired until it is back at 0.4.
export function breathStep(b, mode, dt) {
  let v = b.v;
  if (mode === 'sprint') v -= dt / RUN.DRAIN_S;
  else if (mode === 'run') v += dt / RUN.FILL_RUN_S;
  else v += dt / RUN.FILL_S;
  v = clamp(v, 0, 1);
  const tired = v <= 0 ? true : b.tired && v < RUN.TIRED_UNTIL;
  return { v, tired };
}

export function checkMove(m) {
  if (!m || typeof m !== 'object' || !wholeId(m.n)) return null;
  const ok = TAG_MOVES.includes(m.move) && fin(m.x) && (m.win === 'floor' || fin(m.win));
  return { n: m.n, ok, move: m.move, win: m.win, x: m.x, shift: m.shift === true, gait: TAG_GAITS.includes(m.gait) ? m.gait : 'walk' };
}

// ---- legs: a walk, run or sprint at a pace, ending walked or running on ----

// o: {gait, scale (the clip's time scale), walkEnd (PX walked at the end, 0
// to run through), stop()}.
function* leg(E, x, why, o) {
  const { hero } = E;
  const b = E.bounds();
  x = clamp(x, b[0], b[1]);
  if (Math.abs(x - hero.pos.x) <= 1) return true;
  E.log(`walk: to x ${x.toFixed(0)} on ${E.where()} (${why})`);
  const f = x > hero.pos.x ? 1 : -1;
  yield* E.turnTo(f);
  const clipOf = (rest) => (o.gait !== 'walk' && rest > (o.walkEnd || 0) * PX && E.has('run') ? (o.gait === 'sprint' && E.has('sprint') ? 'sprint' : 'run') : 'walk');
  let clip = null;
  for (;;) {
    const rest = (x - hero.pos.x) * f;
    const want = clipOf(rest);
    const scale = want === 'walk' ? 1 : o.scale || 1;
    if (want !== clip) { E.play(want, 0.25, scale); clip = want; }
    if (E.action && typeof E.action.setEffectiveTimeScale === 'function' && want !== 'walk') E.action.setEffectiveTimeScale(scale);
    if (o.frame) o.frame(clip, f);
    yield;
    if (o.stop && o.stop()) break;
    const nb = E.bounds();
    if ((f > 0 && hero.pos.x > nb[1] + 1) || (f < 0 && hero.pos.x < nb[0] - 1)) break;
    const speed = (hero.speed[clip] || hero.speed.walk || 0.6 * PX) * scale;
    const step = speed * Math.abs(Math.sin(hero.yaw)) * hero.dt;
    const r = (x - hero.pos.x) * f;
    if (r <= step) { hero.pos.x = x; break; }
    hero.pos.x += f * step;
  }
  if (!o.runOn) E.play('idle', 0.3);
  return Math.abs(hero.pos.x - x) <= 1;
}

// ---- the chaser ----

// o: {name (the runner's, for the log)}; the runner is the order's peer.
export function tagChaser(o = {}) {
  const name = o.name || 'the runner';
  const T = { peer: null, high: 0, id: 0, at: 0, phase: 'none', endHeard: false, task: null, joinT: 0, hunt: null, seen: null };
  const post = (E, state) => E.reports.tag(T.id, state, 0);
  function clear(E) {
    T.id = 0; T.phase = 'none'; T.endHeard = false; T.hunt = null; T.seen = null;
    E.hero.inRound = false;
    E.roundDrop = null;
    if (T.task && E.hero.task === T.task) E.run(E.life());
    T.task = null;
  }
  function finish(E, why) {
    const early = !T.endHeard;
    E.log(`tagplay ${T.id}: dropped (${why})${early ? ', failed' : ''}`);
    post(E, early ? 'failed' : 'done');
    clear(E);
  }
  const free = (hero) => hero.started && !hero.held && hero.mode === 'life' && !hero.climbing && !inAir(hero) && !!hero.support;
  function runnerRect(E) {
    const list = E.apart && typeof E.apart.live === 'function' ? E.apart.live() : [];
    const p = list.find((q) => q.name === T.peer);
    return p ? p.rect : null;
  }
  function surfaceOf(E, r) {
    const { hero } = E;
    const cx = (r[0] + r[1]) / 2;
    const seg = hero.segs.filter((s) => cx >= s.a - 0.5 * PX && cx <= s.b + 0.5 * PX && Math.abs(s.top - r[2]) <= 0.5 * PX).sort((a, b) => b.top - a.top)[0];
    if (seg) return { kind: 'win', id: seg.id, seg };
    return Math.abs(r[2] - hero.scr.floor) <= PX ? { kind: 'floor' } : null;
  }
  function* hunt(E) {
    const { hero, log } = E;
    const H = T.hunt;
    // A run never plays on the spot: a look that waits stands in idle.
    const pause = (s) => { if (hero.clip === 'run' || hero.clip === 'sprint') E.play('idle', 0.12); return E.wait(s); };
    for (;;) {
      const r = runnerRect(E);
      const his = r && surfaceOf(E, r);
      if (!his || inAir(hero)) { yield* pause(0.3); continue; }
      const cx = (r[0] + r[1]) / 2;
      const mine = hero.support.kind;
      const same = mine === his.kind && (mine === 'floor' || String(hero.support.id) === String(his.id));
      const t = hero.clock;
      const prev = T.seen;
      T.seen = { x: cx, t, surface: his.kind === 'floor' ? 'floor' : his.id };
      if (same) {
        const d = Math.abs(cx - hero.pos.x);
        if (d <= HUNT.NEAR * PX) { yield* pause(0.25); continue; }
        const away = !!prev && Math.abs(cx - hero.pos.x) > Math.abs(prev.x - hero.pos.x) + 0.1 * PX;
        const g = huntGait(H, { t, d: d / PX, away, hasRun: E.has('run') && !!hero.speed.run, hasSprint: E.has('sprint') });
        Object.assign(H, g.s);
        if (g.log) log(g.log);
        const f = cx > hero.pos.x ? 1 : -1;
        const goal = hero.pos.x + f * Math.min(Math.max(0, d - HUNT.NEAR * PX) * 0.8 + 0.2 * Math.max(0, d - HUNT.NEAR * PX), HUNT.LEG_PT);
        const from = hero.pos.x;
        const long = Math.abs(goal - from) > PX;
        const gait = g.gait === 'walk' && long && t >= H.breatherEnd && E.has('run') && hero.speed.run ? 'run' : g.gait;
        const pace = gait === 'walk' ? 0 : HUNT.PACE[gait] || HUNT.PACE.run;
        const measured = hero.speed[gait === 'sprint' && E.has('sprint') ? 'sprint' : 'run'] || hero.speed.run || 1;
        const scale = gait === 'walk' ? 1 : clamp(pace / measured, 0.8, 1.35);
        const inBreather = t < H.breatherEnd;
        const stop = () => {
          const q = runnerRect(E);
          if (!q) return true;
          const s2 = surfaceOf(E, q);
          if (!s2 || s2.kind !== his.kind || (s2.kind === 'win' && s2.id !== his.id)) return true;
          if (Math.abs((q[0] + q[1]) / 2 - cx) > PX) return true;
          return !inBreather && hero.clock < H.breatherEnd;
        };
        yield* leg(E, goal, `the hunt: after ${name} (${gait})`, { gait, scale, walkEnd: HUNT.WALK_END, stop, runOn: true });
        if (Math.abs(hero.pos.x - from) < 2) { E.play('idle', 0.3); yield* pause(0.5); }
        continue;
      }
      const across = onWin(hero) && his.kind === 'win' && E.travel && E.travel.flyTo;
      if (!across && t - (H.lastLeap ?? -Infinity) >= HUNT.LEAP_GAP && E.travel && E.travel.flyTo) {
        if (!prev || prev.surface !== T.seen.surface || t - prev.t < 0.1 || t - prev.t > 0.6) { yield* pause(0.2); continue; }
        const v = (cx - prev.x) / (t - prev.t);
        const fb = floorBounds(hero.scr);
        const x = huntLeapTo({ from: hero.pos.x, cx, v, floor: his.kind === 'floor' ? fb : null, seg: his.kind === 'win' ? [his.seg.a, his.seg.b] : null });
        if (x !== null) {
          H.lastLeap = t;
          log(`the hunt: power leap to ${his.kind === 'floor' ? 'the floor' : `window ${his.id}`} x ${Math.round(x)} (${name} x ${Math.round(cx)}, pace ${Math.round(v)} pt/s)`);
          const to = his.kind === 'floor' ? { kind: 'floor', x, y: hero.scr.floor, shared: true } : { kind: 'win', id: his.id, x, y: his.seg.top, shared: true };
          // His power leap where he has one, else his jump.
          yield* (E.leap ? E.leap(to) : E.travel.flyTo(to, 'the hunt: leap'));
          continue;
        }
      }
      if (across) {
        const s = his.seg;
        const lo = s.a + 0.45 * PX, hi = s.b - 0.45 * PX;
        const side = hero.pos.x < cx ? -1 : 1;
        const x = clamp(cx + side * HUNT.LAND_OFF * PX, lo, hi);
        if (Math.abs(x - cx) >= HUNT.LAND_OFF * PX - 0.25 * PX) {
          yield* E.travel.flyTo({ kind: 'win', id: s.id, x, y: s.top }, 'the hunt: across');
          continue;
        }
      }
      if (onWin(hero)) {
        const seg = E.curSeg();
        const x = seg ? (cx < hero.pos.x ? seg.a : seg.b) : hero.pos.x;
        yield* E.travel.down(`the hunt: down toward ${name}`, clamp(x, ...E.fb()));
        if (onWin(hero)) yield* pause(0.1);
        continue;
      }
      if (hero.support.kind === 'floor' && his.kind === 'win') {
        const up = E.pickUp(his.id, cx) || E.pickUp(undefined, cx);
        if (up && E.travel) { yield* E.travel.up(up, 'the hunt: up'); continue; }
        yield* pause(1);
        continue;
      }
      yield* pause(0.3);
    }
  }
  return {
    order(v, E) {
      const { hero } = E;
      if (!v || typeof v !== 'object' || v.role !== 'chaser' || !wholeId(v.id)) return;
      if (v.op === 'end') {
        if (v.id === T.id && T.phase !== 'none') {
          T.endHeard = true;
          if (inAir(hero) && T.phase === 'hunting') { T.phase = 'landing'; return; }
          finish(E, 'the round is over');
          return;
        }
        // A late end for another round: answered, and the round under way goes on.
        E.reports.tag(v.id, 'done', 0);
        return;
      }
      if (v.op !== 'hunt' || typeof v.peer !== 'string' || !v.peer || v.id <= T.high) return;
      T.high = v.id;
      if (T.phase !== 'none') finish(E, 'a newer round');
      if (E.dropChase) E.dropChase('Play Tag starts');
      hero.greetDue = false;
      if (hero.away) hero.away.away = false;
      E.log('Play Tag: the user is playing, no away, no greet');
      T.id = v.id;
      T.peer = v.peer;
      T.at = fin(v.at) ? v.at : Date.now();
      T.phase = 'inviting';
      T.joinT = hero.clock;
      hero.inRound = true;
    },
    step(E) {
      const { hero } = E;
      if (T.phase === 'none') return;
      const wall = E.win.Date ? E.win.Date.now() : Date.now();
      if (T.phase === 'inviting') {
        if (free(hero)) {
          T.phase = 'go-wait';
          const f = runnerRect(E);
          if (f) hero.face = (f[0] + f[1]) / 2 > hero.pos.x ? 1 : -1;
          T.task = (function* () { E.play('idle', 0.3); for (;;) yield; })();
          E.run(T.task, 'Play Tag: waiting for the go');
          post(E, 'ready');
          return;
        }
        // His own move under way is waited out, up to 16 s after the round's start.
        const waited = hero.clock - T.joinT;
        if (!hero.held && waited >= HUNT.JOIN_MIN_S && wall >= T.at + HUNT.JOIN_MS) finish(E, 'never free to join');
        return;
      }
      if (T.phase === 'go-wait') {
        if (wall < T.at) return;
        T.phase = 'hunting';
        T.hunt = { start: hero.clock, breatherEnd: 0, lastRest: hero.clock, burstEnd: 0, nextBurst: hero.clock + HUNT.BURST_GRACE, lastLeap: -Infinity };
        T.task = hunt(E);
        E.roundDrop = (p) => {
          const r = runnerRect(E);
          if (!r) return null;
          return roundDrop({ lip: p.lip, land: p.land, f: p.f, height: hero.pos.y - hero.scr.floor, cx: (r[0] + r[1]) / 2, onFloor: Math.abs(r[2] - hero.scr.floor) <= PX });
        };
        E.run(T.task, 'Play Tag: the hunt');
        return;
      }
      if (T.phase === 'landing') { if (!inAir(hero)) finish(E, 'the round is over'); return; }
      if (T.phase === 'hunting' && hero.task !== T.task && !inAir(hero)) {
        // Something took him (a grab or a fall): the hunt goes on from where he is.
        if (hero.mode === 'life' && !hero.held) { T.task = hunt(E); E.run(T.task, 'Play Tag: the hunt again'); }
      }
    },
    get round() { return T.id; },
  };
}

// ---- the runner ----

export function tagRunner(o = {}) {
  const T = { lastRun: null, high: 0, id: 0, on: false, lastN: 0, waiting: null, current: null, ending: false, overEnd: 0, breath: { v: 1, tired: false }, posted: 100, task: null, waitLogged: 0, life: null };
  const post = (E, state, n = 0) => E.reports.tag(T.id, state, n);
  const say = (E, m, state) => { if (m && !m.said) { m.said = state; post(E, state, m.n); } };
  function holdLife(E) {
    if (T.life) return;
    const life = E.life;
    T.life = life;
    E.life = () => (T.on ? hold(E) : life());
  }
  function* hold(E) {
    const { hero } = E;
    if (hero.seated && E.standUp) yield* E.standUp();
    E.play('idle', 0.3);
    while (T.on) { hero.greetDue = false; yield; }
  }
  const busyWhy = (hero) => (hero.clock < T.overEnd ? 'going over an end' : hero.mode === 'step' ? 'a step' : hero.mode === 'fall' ? 'a fall' : hero.held ? 'held' : inAir(hero) ? 'in the air' : null);
  function surface(hero) { return onWin(hero) ? hero.support.id : hero.support && hero.support.kind === 'floor' ? 'floor' : null; }
  function* walkTo(E, x, gait, why) {
    const { hero } = E;
    // A run cut by a click behind him carries on forward a moment before he turns.
    const r = T.lastRun;
    if (r && hero.clock - r.t <= 0.15 && Math.sign(x - hero.pos.x) === -r.f) {
      const b = E.bounds();
      const end = hero.clock + RUN.TURN_S;
      E.play('walk', 0.2);
      while (hero.clock < end) {
        yield;
        hero.pos.x = clamp(hero.pos.x + r.f * (hero.speed.walk || 0.6 * PX) * hero.dt, b[0], b[1]);
      }
    }
    T.lastRun = null;
    const sprint = gait === 'sprint' && !T.breath.tired;
    const g = gait === 'sprint' ? 'run' : gait;
    const frame = (clip, f) => { T.lastRun = clip === 'walk' ? null : { f, t: hero.clock }; };
    yield* leg(E, x, why, { gait: g === 'run' && hero.speed.run ? 'run' : 'walk', scale: sprint ? RUN.SPRINT : 1, walkEnd: RUN.WALK_END, frame });
  }
  function* moveTask(E, m) {
    const { hero, log } = E;
    const here = surface(hero);
    const own = here !== null && String(here) === String(m.win);
    if (hero.seated && E.standUp) yield* E.standUp();
    if (own && m.move !== 'fall') {
      if (m.shift && m.move !== 'walk' && E.shadowStep) {
        const t = here === 'floor' ? { kind: 'floor', x: m.x, y: hero.scr.floor, along: true } : { kind: 'win', id: here, x: m.x, y: hero.support.top, along: true };
        if (yield* E.shadowStep(t, `tagplay: move ${m.n} along`)) { say(E, m, 'step'); return; }
      }
      say(E, m, 'walk');
      yield* walkTo(E, m.x, m.gait, `tagplay: move ${m.n}`);
      return;
    }
    if (m.move === 'fall') {
      const seg = E.curSeg();
      const sc = hero.scr;
      const usable = (x) => x > (sc.left || 0) + PX && x < (fin(sc.right) ? sc.right : sc.w) - PX;
      if (!seg || !onWin(hero) || (!usable(seg.a) && !usable(seg.b))) { log(`tagplay: move ${m.n} refused (no end to fall from)`); say(E, m, 'refused'); return; }
      const right = usable(seg.b) && (m.x > (seg.a + seg.b) / 2 || !usable(seg.a));
      say(E, m, 'fall');
      const b = E.bounds();
      yield* walkTo(E, right ? b[1] : b[0], m.gait, `tagplay: move ${m.n} to the end`);
      if (!onWin(hero)) return;
      T.overEnd = hero.clock + RUN.FALL_HOLD_S;
      log('Play Tag: off the end');
      const f = right ? 1 : -1;
      const end = right ? seg.b : seg.a;
      E.play('walk', 0.2);
      while (hero.clock < T.overEnd && (end - hero.pos.x) * f > -RUN.PAST_END * PX) {
        yield;
        hero.pos.x += f * (hero.speed.walk || 0.6 * PX) * hero.dt;
      }
      T.overEnd = 0;
      if (E.fall) E.fall('Play Tag: off the end', f * (hero.speed.walk || 0.6 * PX), 0);
      return;
    }
    let t;
    if (m.win === 'floor') t = { kind: 'floor', x: clamp(m.x, ...floorBounds(hero.scr)), y: hero.scr.floor };
    else {
      const segs = hero.segs.filter((s) => String(s.id) === String(m.win) && m.x >= s.a - PX && m.x <= s.b + PX)
        .sort((a, b) => Math.abs(clamp(m.x, a.a, a.b) - m.x) - Math.abs(clamp(m.x, b.a, b.b) - m.x));
      const s = segs[0];
      if (s) t = { kind: 'win', id: s.id, x: clamp(m.x, s.a + 0.45 * PX, s.b - 0.45 * PX), y: s.top };
    }
    if (!t) { log(`tagplay: move ${m.n} refused (no top there he can see)`); say(E, m, 'refused'); return; }
    if (m.move === 'swap') t.swap = true;
    const ok = E.shadowStep ? yield* E.shadowStep(t, `tagplay: move ${m.n}`) : false;
    say(E, m, ok ? (m.move === 'swap' || m.move === 'drop' ? m.move : 'step') : 'refused');
  }
  function breathFrame(E) {
    const { hero } = E;
    const a = E.action;
    const scale = a && typeof a.getEffectiveTimeScale === 'function' ? a.getEffectiveTimeScale() : 1;
    const mode = hero.clip === 'run' ? (scale > 1.01 ? 'sprint' : 'run') : 'walk';
    T.breath = breathStep(T.breath, mode, hero.dt || 0);
    const pct = Math.round(T.breath.v * 20) * 5;
    if (pct !== T.posted) { T.posted = pct; post(E, 'breath', pct); }
  }
  return {
    order(v, E) {
      const { hero, log } = E;
      if (!v || typeof v !== 'object' || v.role !== 'runner' || !wholeId(v.id)) return;
      if (v.op === 'end') {
        if (v.id === T.id && T.on) {
          T.on = false;
          T.ending = true;
          if (T.waiting) say(E, T.waiting, 'refused');
          T.waiting = null;
          return;
        }
        if (!T.ending) E.reports.tag(v.id, 'done', 0);
        return;
      }
      if (v.op !== 'play' || v.id <= T.high) return;
      T.high = v.id;
      const chill = o.chill;
      const why = !hero.started ? 'not started' : hero.quiet ? 'quiet' : chill && chill.timeOutOn() ? 'TimeOut is on' : null;
      if (why) { log(`tagplay ${v.id}: cannot play (${why})`); E.reports.tag(v.id, 'failed', 0); return; }
      if (E.dropChase) E.dropChase('Play Tag starts');
      holdLife(E);
      Object.assign(T, { id: v.id, on: true, lastN: 0, waiting: null, current: null, ending: false, overEnd: 0, breath: { v: 1, tired: false }, posted: 100 });
      hero.inRound = true;
      hero.greetDue = false;
      if (hero.away) hero.away.away = false;
      hero.queued = null;
      const busy = busyWhy(hero);
      if (!busy && hero.mode === 'life') E.run(E.life(), `tagplay ${v.id}: he holds for the player`);
      else log(`tagplay ${v.id}: holds once he stands (${busy || `mode ${hero.mode}`})`);
      log(`tagplay ${v.id}: the player is ${o.name || 'the runner'}`);
      post(E, 'ready');
    },
    move(v, E) {
      const { hero } = E;
      if (!T.on || !v || typeof v !== 'object' || !wholeId(v.n) || v.n <= T.lastN) return;
      const m = checkMove(v);
      T.lastN = m.n;
      if (!m.ok) { post(E, 'refused', m.n); return; }
      hero.greetDue = false;
      if (hero.away) hero.away.away = false;
      hero.queued = null;
      if (T.waiting) say(E, T.waiting, 'refused');
      T.waiting = m;
    },
    step(E) {
      const { hero, log } = E;
      if (T.ending) {
        if (!busyWhy(hero) && hero.mode !== 'step') {
          T.ending = false;
          hero.inRound = false;
          post(E, 'done');
          if (T.current) say(E, T.current, 'refused');
          T.current = null;
          if (hero.mode === 'life' && E.bowBeat) E.run(E.bowBeat(1), 'tagplay: a bow to end');
          else if (hero.mode === 'life') E.run(E.life());
        }
        return;
      }
      if (!T.on) return;
      breathFrame(E);
      if (hero.task && T.current && hero.task !== T.task && !T.current.said) say(E, T.current, 'refused');
      if (!T.waiting) return;
      const why = busyWhy(hero);
      if (why) {
        if (T.waitLogged !== T.waiting.n) { T.waitLogged = T.waiting.n; log(`tagplay: move ${T.waiting.n} waits (${why}; mode ${hero.mode})`); }
        return;
      }
      if (T.current && !T.current.said) say(E, T.current, 'refused');
      const m = T.waiting;
      T.waiting = null;
      T.current = m;
      const support = surface(hero) === 'floor' ? 'the floor' : `window ${surface(hero)}`;
      log(`tagplay: move ${m.n} runs (${m.move} to ${m.win} x ${Math.round(m.x)}; on ${support}${hero.seated ? ', seated' : ''})${m.shift ? ' shift' : ''}`);
      T.task = moveTask(E, m);
      E.run(T.task, `tagplay: move ${m.n}`);
    },
    get on() { return T.on; },
    get breath() { return T.breath.v; },
  };
}
