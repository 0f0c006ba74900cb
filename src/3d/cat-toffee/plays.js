// Toffee's part in the stage's plays: her TimeOut and home seats, reached by
// her own moves only and reported one seat wide; the chase link, where she
// chases, owns the bowl Corvan steals or steals Jolter's spark; and Play Tag,
// where she hunts the user's Corvan. Every chase she joins ends with exactly
// one report. She never runs outside a round.
import { CAT_PX, PLANK_ID } from './climb.js';
import { SPEED } from './cat.js';
import { LUNGE, STALK_AT, STALK_FADE, STALK_CYCLE } from './life.js';
import { NO_PAUSE, pauseUntil, chillPaused, endPause, pauseStartLine, pauseEndLine } from '../lib/chill-pause.js';

export const CHILL_NEAR = 40;
export const STUCK_TRIES = 3;
export const HOME_GIVE_UP_MS = 20000;
export const REPORT_EVERY_S = 0.5;
export const MAX_WAYS = 64;
// A menu word that moves her pauses her re-seat (unless it says "off").
export const PAUSE_WORDS = Object.freeze(['feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'leap', 'down', 'goto', 'clip']);

export const CHASE = Object.freeze({
  FREE_MS: 4500, MOVE_MS: 5000, UNSEEN_S: 4, TRIES: 3, STALK_MAX: 200,
  NEAR_FLOOR: 1.5 * CAT_PX, NEAR_WIN: 3 * CAT_PX, TOL: 0.5 * CAT_PX, FOOT_AFTER_S: 1.5,
  STUCK_MS: 20000, ABS_MS: 90000, HEAD_EVERY_MS: 5000,
  SPARK_TOTAL_MS: 25000, SPARK_CEIL_MS: 44000, SPARK_KEEP_S: [1.2, 2.2], SPARK_GIVE_LEN: 2 * CAT_PX,
});
export const TAG = Object.freeze({
  HUNT_NEAR: 0.3 * CAT_PX, HUNT_LEG: 400, JOIN_MS: 16000,
  GAIT_PT: Object.freeze({ Trot_F_IP: 262, Run_F_IP: 331 }),
  DASH_S: 0.8, DASH_EVERY: 5, DASH_FROM: 2 * CAT_PX, BREATHER_AFTER: 10, BREATHER_S: 1.5, IDLE_AFTER_S: 0.12,
});
const CHASE_OPS = Object.freeze(['invite', 'go', 'leave', 'react', 'end']);
const BOWL = 'toffee-bowl';
const SPARK = 'jolter-spark';
const CORVAN = 'hero-corvan';
const SPARK_R = 0.07 * CAT_PX;
const SPARK_COLOUR = 0x24d9f2;

const fin = Number.isFinite;
const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const f0 = (v) => Math.round(v).toString();
const OFF = Object.freeze({ on: false, mode: 'win', win: null, x: 0, home: false });

// The plan as she keeps it: only an exact true switches it on.
export function chillPlanOf(v) {
  if (!v || typeof v !== 'object' || v.on !== true) return { ...OFF };
  const both = fin(v.win) && fin(v.x);
  return { on: true, mode: v.mode === 'branch' ? 'branch' : 'win', win: both ? v.win : null, x: both ? v.x : 0, home: v.home === true };
}

// The menu word that pauses her seat, or null.
export function pauseWord(line) {
  if (typeof line !== 'string') return null;
  const [w0 = '', w1] = line.trim().split(/\s+/);
  return PAUSE_WORDS.includes(w0) && w1 !== 'off' ? w0 : null;
}

// Her ways for the report: each move up or across that lands on a window,
// one seat wide around the landing (her move cannot aim anywhere else).
export function seatWays(plans, w) {
  const out = [];
  const seen = new Set();
  for (const p of plans || []) {
    if (!p || !fin(p.id) || !fin(p.lx) || (fin(p.H) && p.H < 0)) continue;
    const c = Math.round(p.lx);
    const way = [p.id, c - w / 2, c + w / 2];
    const key = way.join(' ');
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(way);
    if (out.length >= MAX_WAYS) break;
  }
  return out;
}

// Why she is not free for a chase, in the order the log gives them.
export function notFree(s) {
  return [
    !s.started && 'not started', s.locked && 'locked', s.carried && 'carried', s.pressed && 'pressed', s.inAir && 'in the air',
    s.quiet && `quiet ${s.quiet}`, ['climb', 'down', 'carried', 'feed'].includes(s.label) && `busy: ${s.label}`,
  ].filter(Boolean);
}

// What a chase order asks of her, given the chase she has {id, role, phase,
// round}: null (nothing), 'new' (a new chase starts) or the op for the
// present one.
export function chaseOrderAct(v, C) {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
  if (!(v.role === 'chaser' || (v.role === 'runner' && v.object === SPARK)) || !CHASE_OPS.includes(v.op)) return null;
  if (C.round || !Number.isInteger(v.id) || v.id < 1 || v.id < C.id) return null;
  if (v.id > C.id) return v.op === 'invite' ? 'new' : null;
  return v.op;
}

// The runner's surface from its body box: the highest visible stretch that
// holds the box's centre (with slack) and is no higher than its feet, else
// the floor when its feet are there, else none (in flight).
export function chaseSurfaceOf(box, segs, floor) {
  if (!Array.isArray(box) || box.length !== 4 || !box.every(fin)) return null;
  const cx = (box[0] + box[1]) / 2;
  const T = CHASE.TOL;
  let best = null;
  for (const s of segs) if (cx >= s.a - T && cx <= s.b + T && s.top <= box[2] + T && (!best || s.top > best.top)) best = s;
  if (best) return { kind: 'win', id: best.id, seg: best };
  if (Math.abs(box[2] - floor) <= T) return { kind: 'floor' };
  return null;
}
// The place to meet a runner on no surface: the floor when asked for, else
// the stretch nearest the box's centre sideways, else the floor.
export function chaseFootOf(box, segs, floorAsked) {
  if (floorAsked || !segs.length) return { kind: 'floor', meet: true };
  const cx = (box[0] + box[1]) / 2;
  const off = (s) => (cx < s.a ? s.a - cx : cx > s.b ? cx - s.b : 0);
  const s = segs.reduce((b, q) => (!b || off(q) < off(b) ? q : b), null);
  return { kind: 'win', id: s.id, seg: s, meet: true };
}

// The hunt's gait now; h {t0, breatherUntil, dashUntil, lastDash} is moved
// on. Gives {gait, breather: true when one started now}.
export function huntGait(h, now, dist, hasRun) {
  if (now < h.breatherUntil) return { gait: 'Walk_F_IP' };
  if (now - h.t0 >= TAG.BREATHER_AFTER) {
    h.breatherUntil = now + TAG.BREATHER_S;
    h.dashUntil = -Infinity;
    h.t0 = h.breatherUntil;
    return { gait: 'Walk_F_IP', breather: true };
  }
  if (now < h.dashUntil) return { gait: 'Run_F_IP' };
  if (hasRun && dist > TAG.DASH_FROM && now - h.lastDash >= TAG.DASH_EVERY) {
    h.dashUntil = now + TAG.DASH_S;
    h.lastDash = now;
    return { gait: 'Run_F_IP' };
  }
  return { gait: 'Trot_F_IP' };
}
// A hunt gait's time scale at her size, kept where the clip still reads as itself.
export function gaitScale(gait, U) {
  const pt = TAG.GAIT_PT[gait];
  return pt && SPEED[gait] && U > 0 ? clamp(pt / (SPEED[gait] * U), 0.75, 1.25) : 1;
}

export function catPlays(E) {
  const { cat } = E;
  const log = (l) => E.log(l);
  const M = () => E.climb;
  const label = () => (cat.task && cat.task.label) || '';
  const onWin = () => cat.support.kind === 'win';
  const inAir = () => cat.pose === 'air' || !!(E.climb && E.climb.inAir());
  const carried = () => label() === 'carried';
  const hidden = () => !!(E.doc && E.doc.visibilityState === 'hidden');
  const wall = () => (E.win.Date ? E.win.Date.now() : Date.now());
  // An epoch time from the stage as a time on her clock.
  const onClock = (at) => cat.clock + (fin(at) ? (at - wall()) / 1000 : 0);

  // ---- Chill ----
  const P = {
    plan: { ...OFF }, workedT: -Infinity, busy: null, ways: [], tries: 0, triesWin: null, homeT: 0, pause: NO_PAUSE, pauseTick: 0,
  };
  const paused = () => chillPaused(cat.clock, P.pause);
  // A home with no seat asks nothing of her: she lives as usual.
  const chillOn = () => P.plan.on && (P.plan.win !== null || !P.plan.home) && !paused();
  const timeOut = () => P.plan.on && !P.plan.home;
  E.chillOn = chillOn;
  E.timeOut = () => timeOut() && !paused();
  E.chillPlanNow = () => ({ ...P.plan });
  const endPauseFor = (why) => {
    if (P.pause === NO_PAUSE) return;
    P.pause = endPause();
    if (why) log(pauseEndLine('Toffee', why));
  };

  function chaseFree() {
    return cat.started && !cat.locked && !carried() && !cat.press && !inAir() && !cat.quiet && !['climb', 'down', 'carried', 'feed'].includes(label());
  }
  E.chaseFree = chaseFree;

  function chillPost() {
    if (!cat.started) return;
    const busy = !chaseFree();
    if (busy === P.busy && cat.clock - P.workedT < REPORT_EVERY_S) return;
    P.workedT = cat.clock;
    P.busy = busy;
    const w = Math.round(M() && M().CAT_W ? M().CAT_W : 1.2 * CAT_PX);
    if (!inAir()) {
      let plans = [];
      try { plans = onWin() ? M().leapTargets() : M().leapUpTargets(); } catch (e) { plans = []; }
      P.ways = seatWays(plans, w);
    }
    const r = { w, ways: P.ways, at: onWin() ? [cat.support.id, Math.round(cat.pos.x)] : null, stuck: P.tries >= STUCK_TRIES, busy };
    if (E.reports.chill(r)) log(`chill report ${JSON.stringify(r)} support ${cat.support.kind}${onWin() ? ` ${cat.support.id}` : ''} pose ${cat.pose} plan ${JSON.stringify(P.plan)}`);
  }
  E.chillPost = chillPost;

  function plan(v) {
    const was = P.plan;
    const p = chillPlanOf(v);
    P.plan = p;
    if (!p.on) P.pause = endPause();
    else if (!p.home && (!was.on || was.home)) endPauseFor('seat asked');
    if (p.on && p.home && (!was.on || !was.home || was.win !== p.win)) {
      P.homeT = cat.clock;
      if (p.win !== null) log(`home: seat on window ${p.win}`);
    }
    if (p.win !== P.triesWin) { P.triesWin = p.win; P.tries = 0; }
  }

  // One step of her life while Chill is on: a move to the seat, or the seat pose.
  E.chillStep = function* chillStep() {
    const p = P.plan;
    if (cat.pose !== 'lie') cat.lieBelly = false;
    const stayUp = p.mode === 'branch' && p.win !== null && onWin() && cat.support.id !== p.win;
    const there = onWin() && cat.support.id === p.win && Math.abs(cat.pos.x - p.x) <= CHILL_NEAR;
    // On her seat's window but short of the seat with no move along it, she
    // stays stuck: clearing the count there would flip her report each try.
    if (stayUp) P.tries = STUCK_TRIES;
    else if (there || (p.mode === 'branch' && onWin() && cat.support.id === p.win)) P.tries = 0;
    if (!stayUp && p.win !== null && !there && cat.clock - cat.lastJump > 2) {
      cat.lastJump = cat.clock;
      if (P.triesWin !== p.win) { P.triesWin = p.win; P.tries = 0; }
      const before = P.tries;
      const ok = yield* M().upTo(p.win, p.x);
      if (ok) { P.tries = 0; log(`chill: up on window ${p.win} at x ${f0(cat.pos.x)} for her seat`); return; }
      P.tries = M().noWay ? STUCK_TRIES : P.tries + 1;
      if (before < STUCK_TRIES && P.tries >= STUCK_TRIES) log(`chill: stuck, ${M().noWay ? 'no move of hers reaches' : `${P.tries} moves failed to`} her seat on window ${p.win}`);
      yield* E.wait(1.5);
      return;
    }
    // The seat pose, the awake belly lie, a step at a time.
    if (cat.pose === 'crouch') { yield* E.toStand(); return; }
    if (cat.pose === 'lie' && !cat.lieBelly) { yield* E.once('Trans_LieSide_Sit'); cat.pose = 'sit'; return; }
    if (cat.pose === 'stand') { yield* E.halt(); cat.pose = 'sit'; yield* E.once('Sit_start'); return; }
    if (cat.pose === 'sit') { cat.pose = 'lie'; cat.lieBelly = true; yield* E.once('Trans_Sit_LieBelly'); return; }
    if (cat.pose === 'lie') {
      E.play('Lie_belly_loop_1', 0.3);
      const end = cat.clock + E.rnd(4, 9);
      while (cat.clock < end && P.plan === p && chillOn()) yield;
      return;
    }
    yield;
  };

  // The home seat's clock runs only while she is away from it.
  function homeStep(dt) {
    const p = P.plan;
    if (!cat.started || !p.on || !p.home || p.win === null) return;
    if (onWin() && cat.support.id === p.win) { P.homeT = cat.clock; return; }
    if (inAir() || carried() || cat.press) { P.homeT += dt; return; }
    if ((cat.clock - P.homeT) * 1000 > HOME_GIVE_UP_MS) {
      log(`home: not on window ${p.win} after 20 s, she lives as usual until the next home`);
      E.reports.homeOff();
      plan(null);
    }
  }

  // A menu word while Chill is on pauses her re-seat.
  const command = E.command;
  E.command = function commandWithPause(line) {
    const w = pauseWord(line);
    if (w && P.plan.on) {
      P.pause = pauseUntil(cat.clock);
      log(pauseStartLine('Toffee', w));
    }
    command(line);
  };

  // ---- the spark she carries in Jolter's steal ----
  let spark = null;
  const sparkShow = () => {
    if (!spark && E.THREE && E.scene) {
      const T = E.THREE;
      spark = new T.Mesh(new T.SphereGeometry(SPARK_R, 16, 12), new T.MeshBasicMaterial({ color: SPARK_COLOUR }));
      E.scene.add(spark);
    }
    if (spark) spark.visible = true;
    C.spark = true;
  };
  const sparkHide = () => { if (spark) spark.visible = false; C.spark = false; };
  const sparkFollow = () => { if (spark && spark.visible) spark.position.set(cat.pos.x + cat.ride.x + cat.face * 0.45 * CAT_PX, cat.pos.y + cat.ride.y + 0.16 * CAT_PX, 0); };

  // ---- the chase ----
  const C = {
    id: 0, role: null, phase: 'none', peer: null, object: null, inviteT: 0, goT: 0, startT: 0, endState: null,
    round: 0, lastRound: 0, roundGo: 0, stageEnded: false, spark: false, gone: false, key: null, stillT: 0, movedT: -Infinity, headT: -Infinity,
    legEndT: null, hunt: null,
  };
  E.chaseState = C;
  const live = (id, round) => C.id === id && C.round === round && C.phase !== 'none' && C.phase !== 'ending';
  const name = () => (C.round ? `chase ${C.round}` : `chase ${C.id}`);
  const syncRound = () => { cat.inRound = C.round !== 0; };
  E.chaseWaits = () => C.phase === 'inviting';
  E.hunting = () => C.round !== 0;

  function report(state) {
    if (C.round) {
      E.reports.tag(C.round, state);
      if (state !== 'ready') { C.round = 0; syncRound(); }
    } else E.reports.chase(C.id, state);
  }
  const endState = (failed, given) => {
    if (C.round) return C.stageEnded ? 'done' : 'failed';
    return given || (failed ? 'failed' : 'done');
  };
  function bowlBack(mine) {
    if (C.object !== BOWL) return;
    if (mine) { if (E.stealBowlBack) E.stealBowlBack(); } else if (E.stealBowlHide) E.stealBowlHide();
  }

  function drop(why, failed = false, given = null) {
    if (C.phase === 'none' || C.phase === 'ending') return;
    const state = endState(failed, given);
    sparkHide();
    const mine = label() === 'chase';
    if (mine && inAir()) {
      C.phase = 'ending';
      C.endState = state;
      log(`${name()}: ${why}; she lands first`);
      return;
    }
    C.phase = 'none';
    bowlBack(mine);
    log(`${name()}: dropped (${why})${failed ? ', failed' : ''}`);
    report(state);
    if (mine) E.run(E.life());
  }
  E.dropChase = (why = 'a word', failed = false, given = null) => drop(why, failed, given);
  E.chaseDrop = E.dropChase;

  function begin(role, peer, object, round) {
    Object.assign(C, {
      role, peer, object, phase: 'inviting', inviteT: cat.clock, goT: cat.clock, startT: cat.clock, endState: null, gone: false,
      key: null, stillT: cat.clock, movedT: -Infinity, headT: -Infinity, legEndT: null, hunt: null, stageEnded: false,
    });
  }

  // The live peer the order names, or the bird by her apart name.
  function peerBox(names) {
    const list = E.apart && typeof E.apart.live === 'function' ? E.apart.live() : [];
    const p = list.find((q) => names.includes(q.name));
    return p ? p.rect : null;
  }
  const runnerBox = () => peerBox([C.peer, 'pipa']);
  const ownerBox = () => peerBox([C.peer, 'jolter', 'hero-jolter']);
  const mid = (b) => (b[0] + b[1]) / 2;
  const surfaceOf = (b) => chaseSurfaceOf(b, E.topSegments(), cat.scr.floor);
  const sameSurface = (s) => (s.kind === 'floor' ? !onWin() : onWin() && cat.support.id === s.id);
  const faceTo = function* faceTo(x) { const f = Math.sign(x - cat.pos.x); if (f && f !== cat.face) yield* E.turnTo(f); };
  const standHalt = function* standHalt() { yield* E.toStand(); yield* E.halt(); };
  const innerBounds = () => { const [a, b] = E.bounds(); const [c, d] = E.moveBounds(); return [Math.max(a, c), Math.min(b, d)]; };

  function* hold(id, round) {
    if (cat.pose !== 'crouch') { yield* standHalt(); yield* E.crouchIn(); }
    E.play('CrouchIdle_loop_2', 0.35);
    while (live(id, round) && C.phase === 'near') yield;
  }
  function toNear(id, round) {
    C.phase = 'near';
    report('near');
    return hold(id, round);
  }

  // Ready for the go; in a round crouched, facing Corvan, through the count.
  function* readyTask(id, round) {
    yield* standHalt();
    if (round) {
      const b = runnerBox();
      if (b) { yield* faceTo(mid(b)); yield* E.halt(); }
      if (live(id, round) && (C.phase === 'ready' || C.phase === 'go-wait')) { yield* E.crouchIn(); E.play('CrouchIdle_loop_2', 0.35); }
    }
    while (live(id, round) && (C.phase === 'ready' || C.phase === 'go-wait' || C.phase === 'held')) yield;
  }

  // The low stalk toward x from a crouch, crouching at its end.
  function* stalk(x, id, round) {
    const [lo, hi] = innerBounds();
    const mark = clamp(x, lo, hi);
    if (Math.abs(mark - cat.pos.x) < 12) return;
    yield* standHalt();
    yield* faceTo(mark);
    yield* E.crouchIn();
    const a = E.act('Crouch_F_IP');
    E.play('Crouch_F_IP', STALK_FADE);
    if (a) a.time = STALK_AT;
    const limit = CHASE.STALK_MAX + STALK_CYCLE * cat.U;
    const x0 = cat.pos.x;
    let best = Math.abs(mark - cat.pos.x), bestT = cat.clock;
    while (live(id, round) && C.phase === 'going') {
      yield;
      const rem = (mark - cat.pos.x) * cat.face;
      if (rem <= 2 || Math.abs(cat.pos.x - x0) >= limit) break;
      if (rem < best - 0.5) { best = rem; bestT = cat.clock; } else if (cat.clock - bestT > 1) break;
    }
    E.play('CrouchIdle_loop_2', STALK_FADE);
    yield* E.footHeld(STALK_FADE);
  }

  // One hunt leg toward x at the hunt's gait, run through without a halt;
  // it ends when Corvan moves a body length from where he stood, or lands
  // on another surface.
  function* huntLeg(x, box0, surf0, meet, id, round) {
    const [lo, hi] = innerBounds();
    const mark = clamp(x, lo, hi);
    if (Math.abs(mark - cat.pos.x) <= 6) return;
    yield* E.toStand();
    yield* faceTo(mark);
    const h = C.hunt;
    const dist = () => { const b = runnerBox(); return b ? Math.abs(mid(b) - cat.pos.x) : 0; };
    const pick = () => {
      const g = huntGait(h, cat.clock, dist(), E.clips.has('Run_F_IP'));
      if (g.breather) log(`the hunt: catching breath for ${TAG.BREATHER_S} s`);
      return g.gait;
    };
    let gait = pick();
    const inBreather = gait === 'Walk_F_IP';
    E.play(gait, 0.25, gaitScale(gait, cat.U));
    C.legEndT = null;
    const cx0 = mid(box0);
    let best = Math.abs(mark - cat.pos.x), bestT = cat.clock;
    while (live(id, round) && C.phase === 'going') {
      yield;
      const g = pick();
      if (inBreather && g !== 'Walk_F_IP') break;
      if (g !== gait) { gait = g; E.play(gait, 0.25, gaitScale(gait, cat.U)); }
      const a = E.act(gait);
      const v = (SPEED[gait] || 0) * cat.U * (a ? a.getEffectiveTimeScale() : 1);
      const rem = (mark - cat.pos.x) * cat.face;
      if (rem <= (v * 0.3) / 2 + 1) break;
      if (rem < best - 0.5) { best = rem; bestT = cat.clock; } else if (cat.clock - bestT > 1) break;
      const b = runnerBox();
      if (b) {
        if (Math.abs(mid(b) - cx0) > (M().CAT_W || CAT_PX)) break;
        const s = meet ? null : surfaceOf(b);
        if (s && (s.kind !== surf0.kind || s.id !== surf0.id)) break;
      }
    }
    C.legEndT = cat.clock;
  }

  // Her climb toward a runner on a window: three landing spots in turn.
  // Gives 'up', 'flew' (a flight that did not arrive) or 'none' (no move at all).
  function* climbToward(id, seg, tx) {
    const s = Math.sign(tx - cat.pos.x) || cat.face;
    cat.lastJump = cat.clock;
    let flew = false;
    for (const spot of [tx - s * 1.5 * CAT_PX, tx + s * 1.5 * CAT_PX, tx]) {
      const where = `${cat.support.kind}${cat.support.id}:${f0(cat.pos.x)}`;
      if (yield* M().huntClimb(seg.id, tx)) { if (onWin() && cat.support.id === seg.id) return 'up'; }
      if (`${cat.support.kind}${cat.support.id}:${f0(cat.pos.x)}` !== where && M().state === 'none') { flew = true; break; }
      if (C.id !== id) return 'none';
      const ok = yield* M().upTo(seg.id, clamp(spot, seg.a + 0.8 * CAT_PX, seg.b - 0.8 * CAT_PX), { down: true });
      if (ok) return 'up';
      if (!M().noWay) { flew = true; break; }
    }
    return flew ? 'flew' : 'none';
  }

  // The chaser's go.
  function* goTask(id, round) {
    yield* standHalt();
    let b = runnerBox();
    if (b) { yield* faceTo(mid(b)); yield* E.halt(); }
    if (!round) yield* E.once('Idle_3', 0.3);
    else C.hunt = { t0: cat.clock, breatherUntil: -Infinity, dashUntil: -Infinity, lastDash: -Infinity };
    let unseen = 0, airT = 0, fails = 0, footStalked = false, detour = null;
    while (live(id, round) && C.phase === 'going') {
      b = runnerBox();
      let surf = b ? surfaceOf(b) : null;
      if (b && !surf) {
        airT += 0.5;
        if (airT >= CHASE.FOOT_AFTER_S) surf = chaseFootOf(b, E.topSegments(), false);
      } else airT = 0;
      if (detour) {
        const over = (surf && surf.kind === 'win' && surf.id !== detour.win) || (onWin() && cat.support.id === detour.win) || (detour.fromWin && !onWin());
        if (over) detour = null;
      }
      if (!b || !surf) {
        unseen += 0.5;
        if (unseen > CHASE.UNSEEN_S && !round) { drop('no surface to reach Pipa on', true); return; }
        yield* E.wait(0.5);
        continue;
      }
      if (!surf.meet) unseen = 0;
      const target = detour ? { kind: 'floor', meet: true } : surf;
      let tx = mid(b);
      if (target.kind === 'win' && target.meet) tx = clamp(tx, target.seg.a, target.seg.b);
      else if (target.kind === 'floor' && target.meet) tx = clamp(tx, ...E.floorBounds());
      if (sameSurface(target)) {
        const near = round ? TAG.HUNT_NEAR : target.kind === 'floor' ? CHASE.NEAR_FLOOR : CHASE.NEAR_WIN;
        const d = Math.abs(tx - cat.pos.x);
        if (d <= near) {
          if (round) { yield* E.wait(0.25); continue; }
          yield* toNear(id, round);
          return;
        }
        const f = Math.sign(tx - cat.pos.x);
        const [lo, hi] = innerBounds();
        const maxLeg = round ? TAG.HUNT_LEG : CHASE.STALK_MAX;
        let end = clamp(tx - f * 0.8 * near, lo, hi);
        end = cat.pos.x + clamp(end - cat.pos.x, -maxLeg, maxLeg);
        if (Math.abs(end - cat.pos.x) < 12) {
          if (round) yield* E.wait(0.25);
          else if (target.meet) { yield* toNear(id, round); return; } else yield* E.wait(0.5);
          continue;
        }
        if (round) yield* huntLeg(end, b, target, !!target.meet, id, round);
        else if (detour) yield* E.walkTo(end);
        else yield* stalk(end, id, round);
        continue;
      }
      if (target.kind === 'floor') {
        yield* E.toStand();
        yield* M().comeDown('the chase', round ? () => { const r = runnerBox(); return r ? mid(r) : null; } : null);
        if (onWin() && live(id, round)) {
          if (round) { yield* E.wait(1); continue; }
          drop('no way down to Pipa', true);
          return;
        }
        continue;
      }
      // The runner on a window.
      if (!onWin() && !round && !footStalked) {
        footStalked = true;
        const foot = clamp(tx, target.seg.a, target.seg.b);
        if (Math.abs(foot - cat.pos.x) >= 12) { yield* stalk(foot, id, round); continue; }
      }
      yield* E.toStand();
      const got = yield* climbToward(id, target.seg, tx);
      if (!live(id, round)) return;
      if (got === 'up') continue;
      if (got === 'none') { detour = { win: target.id, fromWin: onWin() }; log(`${name()}: no way up to her window; she meets her from the floor below`); continue; }
      fails += 1;
      if (!round && fails >= CHASE.TRIES) { drop(`no way up to Pipa (tried ${fails} times)`, true); return; }
      yield* E.wait(1);
    }
  }

  // A react while near: the runner played a gag at her.
  function* reactTask(id) {
    const b = runnerBox();
    if (b) { yield* E.toStand(); yield* faceTo(mid(b)); }
    if (C.peer === CORVAN) {
      yield* standHalt();
      cat.pose = 'sit';
      yield* E.once('Sit_start');
      E.play('Sit_loop_1', 0.3);
      yield* E.wait(0.8);
      yield* E.once('Lick', 0.3);
      E.play('Sit_loop_1', 0.3);
      yield* E.wait(1.2);
      if (C.id === id && C.phase === 'reacting') C.phase = 'watching';
      while (C.id === id && C.phase === 'watching') yield;
      return;
    }
    if (C.peer === 'bluebird') {
      yield* standHalt();
      const r = runnerBox();
      const gap = r ? (cat.face > 0 ? r[0] - cat.rect[1] : cat.rect[0] - r[1]) : -Infinity;
      if (E.roomAhead() >= LUNGE && gap >= LUNGE + 0.3 * CAT_PX) {
        yield* E.crouchIn();
        cat.locked = true;
        yield* E.once('Attack_Crouch_IP', 0.2);
        cat.locked = false;
        cat.pose = 'stand';
      }
      E.play('Idle_3', 0.3);
      yield* E.wait(1.2);
    } else {
      yield* E.once('Hit_F', 0.1);
      E.play('CrouchIdle_loop_2', 0.3);
      cat.pose = 'crouch';
      yield* E.wait(1.2);
    }
    if (C.id === id && C.phase === 'reacting') { C.phase = 'near'; yield* hold(id, 0); }
  }

  // A leave while near: she watches the runner go and stays.
  function* watchTask(id) {
    const b = runnerBox();
    if (b) { yield* E.toStand(); yield* faceTo(mid(b)); }
    if (cat.pose !== 'crouch') { yield* E.halt(); yield* E.crouchIn(); }
    E.play('CrouchIdle_loop_2', 0.35);
    yield* E.wait(2);
    yield* standHalt();
    while (C.id === id && C.phase === 'watching') yield;
  }

  // The thief's run with Jolter's spark, and back to him.
  function* thiefTask(id) {
    const alive = () => live(id, 0) && C.phase === 'leaving';
    yield* standHalt();
    let b = ownerBox();
    if (b) { yield* faceTo(mid(b)); yield* E.halt(); }
    yield* E.once('Idle_3', 0.3);
    if (!alive()) return;
    if (!C.gone) { C.gone = true; report('gone'); }
    const from = `${cat.support.kind}${cat.support.id}`;
    const mine = onWin() ? cat.support.id : null;
    const tops = E.topSegments().filter((s) => s.id !== mine && s.id !== PLANK_ID)
      .sort((p, q) => Math.abs((p.a + p.b) / 2 - cat.pos.x) - Math.abs((q.a + q.b) / 2 - cat.pos.x)).slice(0, 3);
    let moved = false;
    for (const s of tops) {
      if (yield* M().upTo(s.id, clamp(cat.pos.x, s.a + 0.5 * CAT_PX, s.b - 0.5 * CAT_PX))) { moved = true; break; }
      if (!alive()) return;
    }
    if (!moved && onWin()) { yield* M().comeDown('the chase'); moved = `${cat.support.kind}${cat.support.id}` !== from; }
    if (!alive()) return;
    if (!moved) {
      b = ownerBox();
      const away = b ? -Math.sign(mid(b) - cat.pos.x) || cat.face : cat.face;
      yield* E.walkTo(cat.pos.x + away * 3 * CAT_PX);
    }
    yield* standHalt();
    yield* E.once('Idle_3', 0.3);
    yield* E.wait(E.rnd(...CHASE.SPARK_KEEP_S));
    let fails = 0;
    while (alive()) {
      b = ownerBox();
      const s = b ? surfaceOf(b) : null;
      if (!s) {
        fails += 1;
        if (fails > 20) { drop('cannot see him', true); return; }
        yield* E.wait(0.5);
        continue;
      }
      const hx = mid(b);
      if (sameSurface(s)) {
        if (Math.abs(hx - cat.pos.x) <= CHASE.SPARK_GIVE_LEN) {
          yield* faceTo(hx);
          yield* E.halt();
          yield* E.wait(0.6);
          if (!alive()) return;
          drop('she gave the spark back', false, 'gave');
          return;
        }
        const x0 = cat.pos.x;
        yield* E.walkTo(hx - Math.sign(hx - cat.pos.x) * 1.5 * CAT_PX);
        if (Math.abs(cat.pos.x - x0) < 1) {
          fails += 1;
          if (fails > 20) { drop('cannot get beside him', true); return; }
          yield* E.wait(0.5);
        }
        continue;
      }
      if (s.kind === 'floor') {
        yield* M().comeDown('the chase');
        if (onWin() && alive()) { drop('no way down to him', true); return; }
        continue;
      }
      const ok = yield* M().upTo(s.id, clamp(hx, s.seg.a + 0.5 * CAT_PX, s.seg.b - 0.5 * CAT_PX));
      if (!alive()) return;
      if (!ok) {
        fails += 1;
        if (M().noWay || fails > 2) { drop('no way back to him', true); return; }
      }
    }
  }

  // Her place, for the headway: the still clock restarts when it changes.
  function headway() {
    const k = `${onWin() ? cat.support.id : 'floor'}:${Math.round(cat.pos.x / (0.5 * CAT_PX))}:${Math.round(cat.pos.y / (0.5 * CAT_PX))}`;
    if (C.key === null) { C.key = k; return; }
    if (k !== C.key) { C.key = k; C.stillT = cat.clock; C.movedT = cat.clock; }
  }

  function chaseStep() {
    sparkFollow();
    if (C.phase === 'none') return;
    const t = cat.clock;
    if (C.phase === 'ending') {
      if (label() !== 'chase' || !inAir()) {
        C.phase = 'none';
        const mine = label() === 'chase';
        bowlBack(mine);
        report(C.endState);
        if (mine) E.run(E.life());
      }
      return;
    }
    if (C.phase === 'inviting') {
      if (timeOut() || hidden()) {
        C.phase = 'none';
        log(`${name()}: invite refused, ${timeOut() ? 'TimeOut is on' : 'the page is hidden'}`);
        report('failed');
        return;
      }
      const id = C.id, round = C.round;
      if (chaseFree()) {
        cat.away.away = false;
        C.phase = C.role === 'runner' ? 'held' : 'ready';
        E.run(readyTask(id, round), 'chase');
        if (C.object === BOWL && E.stealBowlShow) E.stealBowlShow();
        report('ready');
        return;
      }
      const own = cat.started && !carried() && !cat.press && label() !== 'feed' && (cat.locked || inAir() || label() === 'climb' || label() === 'down');
      let until = C.inviteT + CHASE.FREE_MS / 1000;
      if (own) until = round ? Math.max(C.inviteT + CHASE.MOVE_MS / 1000, C.roundGo + TAG.JOIN_MS / 1000) : C.inviteT + CHASE.MOVE_MS / 1000;
      if (t >= until) {
        const why = notFree({ started: cat.started, locked: cat.locked, carried: carried(), pressed: !!cat.press, inAir: inAir(), quiet: cat.quiet && cat.quiet.phase, label: label() });
        C.phase = 'none';
        log(`${name()}: invite timed out, not free: ${why.join(', ')}`);
        report('failed');
      }
      return;
    }
    if (hidden()) { drop('the page was hidden'); return; }
    if (timeOut()) { drop('chill is on'); return; }
    if (cat.press || carried()) { drop('grabbed'); return; }
    if (label() !== 'chase') { drop('something else has her'); return; }
    if (C.phase === 'leaving') {
      headway();
      if ((t - C.stillT) * 1000 > CHASE.SPARK_TOTAL_MS || (t - C.startT) * 1000 > CHASE.SPARK_CEIL_MS) drop('the spark ran late; she hands it back where she is', false, 'gave');
      return;
    }
    if (C.round && C.phase === 'ready') { C.phase = 'go-wait'; C.goT = C.roundGo; }
    if (C.phase === 'go-wait' && t >= C.goT) {
      C.phase = 'going';
      C.startT = t;
      C.key = null;
      C.stillT = t;
      C.movedT = -Infinity;
      C.headT = t;
      E.run(goTask(C.id, C.round), 'chase');
      return;
    }
    if (C.phase === 'going') {
      headway();
      if (C.round) {
        // A leg that no next leg follows: she stands, never a gait on the spot.
        if (C.legEndT !== null && t - C.legEndT >= TAG.IDLE_AFTER_S && E.moving()) { E.play('Idle_1', 0.3); C.legEndT = null; }
        return;
      }
      if (C.movedT > C.startT && t - C.movedT <= 5 && (t - C.headT) * 1000 >= CHASE.HEAD_EVERY_MS) { C.headT = t; report('head'); }
      if ((t - C.stillT) * 1000 > CHASE.STUCK_MS || (t - C.startT) * 1000 > CHASE.ABS_MS) drop('20 s without moving and she has not arrived', true);
    }
  }
  E.chaseStep = chaseStep;

  function chaseOrder(v) {
    const act = chaseOrderAct(v, C);
    if (!act) return;
    if (act === 'new') {
      if (C.phase !== 'none') drop('a newer chase', true);
      C.id = v.id;
      const role = v.role;
      begin(role, typeof v.peer === 'string' ? v.peer : null, role === 'runner' ? SPARK : v.object === BOWL ? BOWL : null, 0);
      return;
    }
    if (act === 'end' && v.object === BOWL && E.stealBowlBack) E.stealBowlBack();
    if (C.phase === 'none' || C.phase === 'ending') return;
    if (C.role === 'runner') {
      if (act === 'leave' && C.phase === 'held') {
        C.phase = 'leaving';
        C.startT = cat.clock;
        C.stillT = cat.clock;
        C.key = null;
        report('took');
        sparkShow();
        E.run(thiefTask(C.id), 'chase');
      } else if (act === 'end') drop('the stage ended it');
      return;
    }
    if (act === 'go' && C.phase === 'ready') {
      C.goT = Math.max(onClock(v.at), cat.clock);
      C.phase = 'go-wait';
    } else if ((act === 'leave' || act === 'react') && C.phase === 'near') {
      if (E.stealBowlGone) E.stealBowlGone();
      C.phase = act === 'leave' ? 'watching' : 'reacting';
      E.run(act === 'leave' ? watchTask(C.id) : reactTask(C.id), 'chase');
    } else if (act === 'end') drop('the stage ended it');
  }

  // ---- Play Tag ----
  function tagOrder(v) {
    if (!v || typeof v !== 'object' || v.role !== 'chaser' || !Number.isInteger(v.id) || v.id < 1) return;
    if (v.op === 'end') {
      if (C.round === v.id && C.phase !== 'none') {
        C.stageEnded = true;
        if (C.phase === 'ending') { C.endState = 'done'; return; }
        drop('the round is over');
        return;
      }
      if (C.round === v.id) { C.round = 0; syncRound(); }
      E.reports.tag(v.id, 'done');
      return;
    }
    if (v.op !== 'hunt' || v.peer !== CORVAN || v.id <= C.lastRound) return;
    if (C.phase !== 'none') drop('Play Tag starts');
    C.lastRound = v.id;
    C.round = v.id;
    C.roundGo = fin(v.at) ? onClock(v.at) : cat.clock;
    begin('chaser', CORVAN, null, v.id);
    syncRound();
    chaseStep();
  }

  // ---- each frame ----
  let lastT = 0;
  E.frameHooks.push(() => {
    const dt = cat.clock - lastT;
    lastT = cat.clock;
    homeStep(dt);
    if (P.pause !== NO_PAUSE && cat.clock - P.pauseTick >= 0.5) {
      P.pauseTick = cat.clock;
      if (!paused()) endPauseFor('timeout');
    }
    chillPost();
  });
  const onWindows = E.onWindows;
  E.onWindows = (list) => { onWindows(list); chillPost(); };
  if (E.doc && typeof E.doc.addEventListener === 'function') {
    E.doc.addEventListener('visibilitychange', () => chaseStep());
  }
  if (E.win && typeof E.win.addEventListener === 'function') E.win.addEventListener('pagehide', () => drop('the page went'));

  return { plan, chaseOrder, tagOrder, chaseStep };
}

// Her sections of the stage's plays; each page keeps its own state
// (E.catPlays). The chase step runs once a frame, before the pointer's.
export const plays = Object.freeze({
  chill: Object.freeze({ plan: (v, E) => E.catPlays.plan(v) }),
  chase: Object.freeze({ order: (v, E) => E.catPlays.chaseOrder(v), step: (E) => E.catPlays.chaseStep() }),
  tag: Object.freeze({ order: (v, E) => E.catPlays.tagOrder(v) }),
});
