// Toffee's day: the life loop that rolls her next thing by her pose, walks
// that always go to something, the hop over a resting pet, room made on a
// pet that was there first, stroking, following and stalking the pointer,
// the click, the away life (she never sleeps), the quiet off the screen's
// side, and the visible answer to a word with nowhere to go.
import { CAT_PX } from './climb.js';
import { EDGE, LIFE_YAW } from './cat.js';

export const AWAY_AFTER = 90;
export const STRIKE = 0.75 * CAT_PX;
export const LUNGE = 0.55 * CAT_PX;
export const STALK_AT = 0.414;
export const STALK_FADE = 0.12;
export const STALK_CYCLE = 0.394 * 1.208;
export const EDGE_OUT = 1.6 * CAT_PX;
export const FOLLOW_GAP = 0.95 * CAT_PX;
// Labels of tasks the pointer leaves alone.
export const BUSY = Object.freeze(['pet', 'feed', 'pounce', 'chase', 'climb', 'down']);
const isCmd = (l) => typeof l === 'string' && l.startsWith('cmd');

// The away acts by weight: [on a window, on the floor].
export const AWAY_ACTS = Object.freeze({
  explore: [2, 2.5], trot: [0, 1.5], climb: [2, 5], groom: [1.5, 1.5], claws: [0, 1.5], bat: [1, 1.5], perch: [4, 1], look: [1.5, 1],
});
// A weighted pick that never repeats one of the last three acts.
export function pickAway(onWin, last, r) {
  const acts = Object.entries(AWAY_ACTS).map(([n, w]) => [n, w[onWin ? 0 : 1]]).filter(([n, w]) => w > 0 && !last.includes(n));
  const sum = acts.reduce((s, a) => s + a[1], 0);
  let v = r * sum;
  for (const [n, w] of acts) { if (v < w) return n; v -= w; }
  return acts.at(-1)[0];
}

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const f0 = (v) => Math.round(v).toString();

export function catLife(E) {
  const { cat } = E;
  const log = (l) => E.log(l);
  const M = () => E.climb;
  Object.assign(cat, {
    lastPounce: -60, lastFollow: -60, followUntil: 0, hoverLast: -10, hovering: false, toyStop: false, quiet: null,
    hop: { next: 0, rolled: new Map() }, awayLast: [],
  });
  if (cat.lastJump === -Infinity) cat.lastJump = -60;
  const mouse = () => cat.mouse;
  const label = () => (cat.task && cat.task.label) || '';
  const onWin = () => cat.support.kind === 'win';
  const inAir = () => cat.pose === 'air' || (E.climb && E.climb.inAir());
  const once = (n, fade = 0.3) => E.once(n, fade);
  const travel = (s) => {
    let d = 0;
    const h = mouse().hist;
    for (let i = 1; i < h.length; i++) if (h[i][0] >= cat.clock - s) d += Math.hypot(h[i][1] - h[i - 1][1], h[i][2] - h[i - 1][2]);
    return d;
  };
  const stillFor = () => cat.clock - mouse().t;

  // ---- poses ----
  function* sit() {
    if (cat.pose === 'sit') return;
    yield* E.toStand();
    yield* E.halt();
    cat.pose = 'sit';
    yield* once('Sit_start');
    E.play('Sit_loop_1', 0.3);
  }
  function* lie() {
    if (cat.pose === 'sit') { cat.pose = 'lie'; yield* once('Trans_Sit_LieSide'); } else {
      yield* E.toStand();
      yield* E.halt();
      cat.pose = 'lie';
      yield* once('Lie_side_start');
    }
    cat.lieBelly = false;
    E.play('Lie_side_loop_1', 0.3);
  }
  const standHalt = function* standHalt() { yield* E.toStand(); yield* E.halt(); };
  E.sitDown = sit;

  // ---- walks with a purpose ----
  function purpose() {
    const [lo, hi] = E.rawBounds();
    if (!(hi > lo)) return null;
    const y = E.groundY(), x = cat.pos.x, m = mouse();
    if (cat.clock - m.t < 3 && Math.abs(m.y - y) <= 2 * CAT_PX && m.x > lo && m.x < hi && Math.abs(m.x - x) > 1.5 * CAT_PX) {
      return { x: clamp(m.x - Math.sign(m.x - x) * 0.8 * CAT_PX, lo, hi), why: 'to see the pointer' };
    }
    for (const p of E.apart ? E.apart.live() : []) {
      const cx = (p.rect[0] + p.rect[1]) / 2;
      if (Math.abs(p.rect[2] - y) <= 0.6 * CAT_PX && cx > lo && cx < hi && Math.abs(cx - x) > 2.5 * CAT_PX) {
        return { x: clamp(cx - Math.sign(cx - x) * 1.4 * CAT_PX, lo, hi), why: `to sniff ${p.name}` };
      }
    }
    return null;
  }
  // The hop's dice, each frame of a walk: a resting pet just ahead, one roll
  // per pet per 8 s, one in six, and none within 45 s of the last hop.
  function hopDue() {
    if (cat.clock < cat.hop.next || cat.pose !== 'stand' || M().state !== 'none' || !E.apart) return null;
    for (const p of E.apart.live()) {
      const cx = (p.rect[0] + p.rect[1]) / 2;
      if ((cx - cat.pos.x) * cat.face <= 0) continue;
      const near = cat.face > 0 ? p.rect[0] - cat.pos.x : cat.pos.x - p.rect[1];
      if (near < 0.6 * CAT_PX || near > 2.2 * CAT_PX || E.apart.now() - p.since < E.apart.QUIET) continue;
      const t = cat.hop.rolled.get(p.name);
      if (t !== undefined && cat.clock - t < 8) continue;
      cat.hop.rolled.set(p.name, cat.clock);
      if (E.random() >= 1 / 6) continue;
      const plan = M().hopPlan(p);
      if (plan) { cat.hop.next = cat.clock + 45; return { ...plan, names: plan.names || p.name }; }
    }
    return null;
  }
  E.purposeWalk = function* purposeWalk(gait = 'Walk_F_IP') {
    const p = purpose();
    if (!p) return false;
    log(`walk: ${p.why}`);
    let hop = null;
    for (let i = 0; i < 4; i++) {
      hop = null;
      yield* E.walkTo(p.x, gait, () => { hop = hopDue(); return !!hop; });
      if (!hop) break;
      if ((yield* M().over(hop)) !== 'passed') break;
      E.play(gait, 0.3);
    }
    return true;
  };

  // ---- room on a pet that was there first ----
  E.apartRoom = function* apartRoom() {
    const p = E.apart && E.apart.crowded();
    if (!p) return;
    const [lo, hi] = E.bounds();
    let x = E.apart.spot(cat.pos.x, E.groundY(), lo, hi);
    const r = cat.rect;
    const on = r && E.apart.overlaps(r, p.rect) && cat.pos.x >= p.rect[0] && cat.pos.x <= p.rect[1];
    if (on) {
      const [LO, HI] = E.rawBounds();
      const env = E.apart.env;
      const h = Math.max(env[0], env[1], 20);
      const past = cat.face > 0 ? Math.max(p.rect[1] + E.apart.M + h, cat.pos.x) : Math.min(p.rect[0] - E.apart.M - h, cat.pos.x);
      const s = cat.face > 0 ? E.apart.spot(past, E.groundY(), past, HI) : E.apart.spot(past, E.groundY(), LO, past);
      if (s !== null && s !== undefined) x = s;
    }
    log(`apart: ${p.name} was here first, the cat makes room${on ? ' (off him)' : ''}`);
    if (x !== null && x !== undefined && Math.abs(x - cat.pos.x) > 6) {
      yield* E.walkTo(x, on && !onWin() ? 'Trot_F_IP' : 'Walk_F_IP');
      yield* E.wait(0.3);
    } else if (onWin() && M().gapFor(cat.support.id)) yield* M().down(M().gapFor(cat.support.id));
    else yield* E.wait(0.5);
  };

  // ---- the visible answer ----
  E.deadEnd = function* deadEnd(why) {
    yield* standHalt();
    const segs = E.topSegments();
    if (segs.length) {
      const near = segs.map((s) => (s.a + s.b) / 2).sort((a, b) => Math.abs(a - cat.pos.x) - Math.abs(b - cat.pos.x))[0];
      const f = Math.sign(near - cat.pos.x);
      if (f && f !== cat.face) { yield* E.turnTo(f); yield* E.halt(); }
    }
    yield* once('Idle_3', 0.3);
    cat.pose = 'sit';
    yield* once('Sit_start');
    yield* E.wait(0.8);
    yield* E.toStand();
    log(`${why}: answered with a look and a short sit`);
  };

  // ---- stroking ----
  E.pet = function* pet() {
    log('pet: the pointer is stroking the cat');
    if (cat.pose === 'crouch') yield* E.toStand();
    if (cat.pose === 'stand') yield* E.halt();
    E.play(cat.pose === 'sit' ? 'Caress_sit' : cat.pose === 'lie' ? 'Caress_lie' : 'Caress_idle', 0.4);
    while (cat.clock - cat.hoverLast < 1.0) yield;
    log('pet: the hand left');
    E.play(cat.pose === 'sit' ? 'Sit_loop_1' : cat.pose === 'lie' ? (cat.lieBelly ? 'Lie_belly_loop_1' : 'Lie_side_loop_1') : 'Idle_1', 0.5);
    yield* E.wait(E.rnd(1.5, 3));
  };

  // ---- following ----
  const inZone = () => {
    const m = mouse(), f = cat.scr.floor;
    return cat.support.kind === 'floor' && m.y > f - 90 && m.y < f + 2.2 * CAT_PX && m.x >= cat.scr.left && m.x <= cat.scr.right;
  };
  E.inZone = inZone;
  E.follow = function* follow() {
    const m = mouse();
    log(`follow: pointer at ${f0(m.x)},${f0(m.y)}`);
    cat.lastFollow = cat.clock;
    const until = cat.clock + 15;
    cat.followUntil = until;
    for (;;) {
      if (cat.clock > until || !inZone()) { log('follow: lost interest'); yield* E.halt(); return; }
      const dx = m.x - cat.pos.x;
      if (Math.abs(dx) > FOLLOW_GAP + 20) {
        const side = Math.sign(dx);
        if (side !== cat.face) { yield* E.halt(); yield* E.turnTo(side); }
        const trot = Math.abs(dx) > 3.2 * CAT_PX;
        yield* E.walkTo(m.x - side * FOLLOW_GAP, trot ? 'Trot_F_IP' : 'Walk_F_IP', () => {
          const d = m.x - cat.pos.x;
          return Math.sign(d) !== side || Math.abs(d) < FOLLOW_GAP || (!trot && Math.abs(d) > 4.5 * CAT_PX) || !inZone();
        });
        continue;
      }
      yield* E.halt();
      if (stillFor() > 1.4 && cat.clock - cat.lastPounce > 8) { yield* E.pounce('the pointer settled'); return; }
      yield;
    }
  };

  // ---- the pounce ----
  E.pounce = function* pounce(why) {
    const m = mouse();
    log(`pounce: ${why}; pointer at ${f0(m.x)},${f0(m.y)}`);
    cat.lastPounce = cat.clock;
    cat.toyStop = false;
    const aim = () => clamp(m.x, ...E.bounds());
    yield* standHalt();
    const f = Math.sign(aim() - cat.pos.x) || cat.face;
    if (f !== cat.face) { yield* E.turnTo(f); yield* E.halt(); }
    yield* E.crouchIn();
    const spot = { x: m.x, y: m.y };
    const spooked = () => cat.toyStop || Math.hypot(m.x - spot.x, m.y - spot.y) > 80;
    const ahead = () => (aim() - cat.pos.x) * cat.face;
    const reach = STRIKE + 0.5 * STALK_CYCLE * cat.U;
    if (ahead() > reach) {
      const a = E.act('Crouch_F_IP');
      E.play('Crouch_F_IP', STALK_FADE);
      if (a) { a.time = STALK_AT; a.paused = true; }
      yield* E.footHeld(STALK_FADE);
      if (a) a.paused = false;
      let heldT = 0, lastX = cat.pos.x;
      while (ahead() > reach && !spooked() && heldT < 1.5) {
        yield;
        if (Math.abs(cat.pos.x - lastX) < 0.05) heldT += cat.dt;
        lastX = cat.pos.x;
      }
      if (a && heldT < 1.5) {
        const dur = a.getClip().duration;
        let t = 0;
        const left = () => ((STALK_AT - a.time + dur) % dur);
        while (left() > 1.5 * cat.dt && t < dur + 0.1) { yield; t += cat.dt; }
        a.time = STALK_AT;
      }
      if (a) a.paused = true;
      E.play('CrouchIdle_loop_2', STALK_FADE);
      yield* E.footHeld(STALK_FADE);
      if (a) a.paused = false;
    } else E.play('CrouchIdle_loop_2', 0.35);
    const giveUp = function* giveUp() { log('pounce: the pointer moved, the cat gives up'); yield* E.toStand(); };
    if (spooked()) { yield* giveUp(); return; }
    const end = cat.clock + E.rnd(1.0, 1.8);
    while (cat.clock < end && !cat.toyStop) yield;
    if (spooked() || ahead() < 0) { yield* giveUp(); return; }
    if (E.roomAhead() < LUNGE) {
      log('pounce: no room to lunge, a swat instead');
      yield* E.toStand();
      yield* once('Attack_F', 0.25);
      yield* once('Idle_3');
      return;
    }
    cat.locked = true;
    yield* once('Attack_Crouch_IP', 0.2);
    cat.locked = false;
    log('pounce: landed a strike from the crouch');
    cat.pose = 'stand';
    if (!cat.toyStop && Math.hypot(m.x - spot.x, m.y - spot.y) <= 60) yield* once('Attack_F', 0.25);
    yield* once('Idle_3');
  };

  // ---- the click ----
  E.clickCat = () => {
    log(`click on the cat, pose ${cat.pose}`);
    if (cat.locked || (E.timeOut && E.timeOut())) return;
    cat.away.away = false;
    E.run((function* click() {
      if (cat.pose === 'lie') { yield* E.toStand(); yield* once('Idle_3'); return; }
      yield* standHalt();
      yield* once(E.random() < 0.5 ? 'Idle_3' : 'Attack_F', 0.25);
    })(), 'cmd click');
  };

  // ---- the away life ----
  function* awayAct(name) {
    const w = onWin();
    switch (name) {
      case 'trot': if (!w) { if (!(yield* E.purposeWalk('Trot_F_IP'))) yield* awayAct('look'); return; } // fall through to explore on a window
      // eslint-disable-next-line no-fallthrough
      case 'explore': if (!(yield* E.purposeWalk())) yield* awayAct('look'); return;
      case 'climb': {
        if (cat.clock - cat.lastJump > 8) {
          const p = w ? (E.random() < 0.6 ? M().pickLeap() : null) : M().pickGap();
          if (p) { cat.lastJump = cat.clock; yield* M().up(p); return; }
        }
        if (w && cat.clock - cat.ledgeSince > 60) { const p = M().gapFor(cat.support.id); if (p) { yield* M().down(p); return; } }
        yield* awayAct('explore');
        return;
      }
      case 'claws': if (!w) { yield* standHalt(); yield* once('SharpenClaws_Horiz'); return; } // on a window: groom
      // eslint-disable-next-line no-fallthrough
      case 'groom': yield* standHalt(); yield* once('Lick'); return;
      case 'bat':
        yield* standHalt();
        if (E.roomAhead() < LUNGE) { yield* E.turnTo(-cat.face); yield* E.halt(); }
        if (E.roomAhead() >= LUNGE) { yield* E.crouchIn(); yield* once('Attack_Crouch_IP', 0.2); cat.pose = 'stand'; }
        yield* once(E.random() < 0.5 ? 'Attack_down' : 'Attack_F', 0.25);
        return;
      case 'perch':
        if (w) {
          yield* E.halt();
          yield* sit();
          log('perch: sitting on the edge, looking around');
          yield* once(E.random() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3');
        } else { yield* standHalt(); yield* once(E.pick(['Idle_2', 'Idle_4', 'Idle_5'])); }
        return;
      default: yield* standHalt(); yield* once(E.pick(['Idle_3', 'Idle_6', 'Idle_7']));
    }
  }
  E.awayLife = function* awayLife() {
    log(`away: no input for ${f0(cat.idleSec)} s, the cat keeps busy`);
    cat.away.away = true;
    while (cat.away.away) {
      if (E.chillOn && E.chillOn() && E.chillStep) { yield* E.chillStep(); continue; }
      if (E.apart && E.apart.crowded()) { yield* E.apartRoom(); continue; }
      const name = pickAway(onWin(), cat.awayLast, E.random());
      cat.awayLast = [name, ...cat.awayLast].slice(0, 3);
      log(`away: ${name}`);
      yield* awayAct(name);
      if (!cat.away.away) break;
      if (cat.pose === 'stand') E.play('Idle_1', 0.3);
      yield* E.wait(E.rnd(0.4, 1.6));
    }
  };
  E.back = function* back() {
    log('away: the user is back');
    cat.away.away = false;
    yield* standHalt();
    yield* once('Idle_3', 0.3);
  };

  // ---- the quiet: out of sight off a side of the screen ----
  function* edgeWalk(mark, gait = 'Trot_F_IP') {
    yield* E.toStand();
    const side = Math.sign(mark - cat.pos.x) || cat.face;
    const turning = side !== cat.face;
    yield* E.turnTo(side);
    E.play(gait, turning ? 0.5 : 0.3);
    let best = Math.abs(mark - cat.pos.x), bestT = cat.clock;
    for (;;) {
      yield;
      const rem = (mark - cat.pos.x) * side;
      if (rem <= 1 || !cat.quiet) break;
      if (rem < best - 0.5) { best = rem; bestT = cat.clock; } else if (cat.clock - bestT > 2) {
        log(`edge: held at x ${f0(cat.pos.x)}, ${f0(rem)} short of ${f0(mark)}; ends`);
        break;
      }
    }
  }
  const open = (side) => { cat.edgeOpen = { side, task: cat.task }; };
  const offX = (side) => (side < 0 ? cat.scr.left - EDGE_OUT : cat.scr.right + EDGE_OUT);
  const sideName = (s) => (s < 0 ? 'left' : 'right');
  function* quietStep() {
    const q = cat.quiet;
    if (q.phase === 'gone') { yield; return; }
    if (q.phase === 'out') {
      if (onWin()) {
        const task = cat.task;
        yield* M().comeDown('quiet');
        if (cat.task !== task) return;
        if (onWin()) { yield* E.wait(0.5); return; }
      }
      const off = offX(q.side);
      log(`quiet: out to the ${sideName(q.side)} (trot)`);
      open(q.side);
      yield* edgeWalk(off);
      cat.edgeOpen = null;
      if (Math.abs(cat.pos.x - off) > 0.6 * CAT_PX) { yield* E.wait(0.5); return; }
      yield* E.halt();
      q.phase = 'gone';
      log(`quiet: gone at x ${f0(cat.pos.x)}`);
      E.post('quiet', ['gone', q.side]);
      return;
    }
    // in
    const inside = q.side < 0 ? cat.scr.left + EDGE + 0.5 * CAT_PX : cat.scr.right - EDGE - 0.5 * CAT_PX;
    if (!onWin()) {
      if (cat.pos.x < cat.scr.left || cat.pos.x > cat.scr.right) {
        Object.assign(cat, { pos: { x: offX(q.side), y: cat.scr.floor }, pose: 'stand', face: -q.side, yaw: -q.side * LIFE_YAW, support: { kind: 'floor' } });
        log(`quiet: in from the ${sideName(q.side)}`);
      }
      if ((cat.pos.x - inside) * q.side > 0) { open(q.side); yield* edgeWalk(inside); cat.edgeOpen = null; }
      yield* E.halt();
    }
    cat.quiet = null;
    log(`quiet: back at x ${f0(cat.pos.x)}`);
    E.post('quiet', ['back', q.side]);
  }

  // ---- life ----
  function* rest() {
    const r = E.random();
    const M0 = M();
    if (cat.pose === 'stand') {
      if (!onWin() && cat.clock - cat.lastJump > 4 && r < 0.7) {
        const p = M0.pickGap();
        if (p) { cat.lastJump = cat.clock; yield* M0.up(p); return; }
      }
      if (onWin() && cat.clock - cat.lastJump > 8 && r < 0.25) {
        const p = M0.pickLeap();
        if (p) { cat.lastJump = cat.clock; yield* M0.up(p); return; }
      }
      if (onWin() && cat.clock - cat.ledgeSince > E.rnd(60, 120) && r < 0.35) {
        const p = M0.gapFor(cat.support.id);
        if (p) { yield* M0.down(p); return; }
      }
      if (r < 0.42) {
        const gait = !onWin() && E.random() < 0.2 ? 'Trot_F_IP' : 'Walk_F_IP';
        if (!(yield* E.purposeWalk(gait))) yield* sit();
      } else if (r < 0.58) { E.play('Idle_1', 0.35); yield* E.wait(E.rnd(2, 5)); } else if (r < 0.65) yield* once('Idle_3');
      else if (r < 0.71) yield* once('Lick');
      else if (r < 0.75) yield* once('Scratching');
      else if (r < 0.9) yield* sit();
      else yield* lie();
      return;
    }
    if ((cat.pose === 'sit' || cat.pose === 'lie') && !onWin() && cat.clock - cat.lastJump > 4 && r < 0.5 && M0.pickGap()) { yield* E.toStand(); return; }
    if (cat.pose === 'sit') {
      if (r < 0.5) { E.play('Sit_loop_1', 0.3); yield* E.wait(E.rnd(4, 9)); } else if (r < 0.65) { yield* once(E.random() < 0.5 ? 'Sit_loop_2' : 'Sit_loop_3'); E.play('Sit_loop_1', 0.3); } else if (r < 0.82) yield* lie();
      else yield* E.toStand();
      return;
    }
    if (cat.pose === 'lie') {
      if (r < 0.65) { E.play(cat.lieBelly ? 'Lie_belly_loop_1' : 'Lie_side_loop_1', 0.3); yield* E.wait(E.rnd(3, 6)); } else yield* E.toStand();
      return;
    }
    yield* E.toStand();
  }
  function* life() {
    for (;;) {
      const frames = cat.clock;
      if (cat.quiet) yield* quietStep();
      else if (E.chaseWaits && E.chaseWaits()) yield;
      else if (inAir()) yield;
      else if (E.chillOn && E.chillOn() && E.chillStep) yield* E.chillStep();
      else if (E.apart && E.apart.crowded()) yield* E.apartRoom();
      else if (!onWin() && M().state === 'none' && outside()) {
        const [lo, hi] = E.moveBounds();
        log(`corner: at x ${f0(cat.pos.x)}, outside ${f0(lo)}..${f0(hi)}; walks back in`);
        yield* E.walkTo(clamp(cat.pos.x, lo, hi));
        yield;
      } else if (cat.pose === 'lie' && cat.lieBelly) yield* E.toStand();
      else yield* rest();
      if (cat.clock === frames) yield;
    }
  }
  const outside = () => { const [lo, hi] = E.moveBounds(); return cat.pos.x < lo - 8 || cat.pos.x > hi + 8; };

  // ---- the pointer, each frame ----
  E.react = () => {
    if (!cat.started) return;
    const m = mouse(), r = cat.rect;
    const over = !!r && m.x >= r[0] && m.x <= r[1] && m.y >= r[2] && m.y <= r[3];
    cat.hovering = over;
    if (over) cat.hoverLast = cat.clock;
    if (E.pressReact && E.pressReact()) return;
    if (cat.locked || inAir() || cat.quiet) return;
    const l = label();
    if (cat.away.away) { if (cat.idleSec < 2 && l === 'away') E.run(E.back(), 'back'); return; }
    if (cat.idleSec >= AWAY_AFTER && l !== 'feed' && l !== 'chase' && !isCmd(l)) { E.run(E.awayLife(), 'away'); return; }
    if (over && travel(0.8) > 30 && l !== 'pet' && l !== 'feed' && !(E.hunting && E.hunting())) { E.run(E.pet(), 'pet'); return; }
    if (BUSY.includes(l) || isCmd(l)) return;
    const timeOut = E.timeOut && E.timeOut();
    if (timeOut || l === 'follow' || !inZone() || over) return;
    const dx = Math.abs(m.x - cat.pos.x);
    if (travel(0.5) > 60 && cat.clock - cat.lastFollow > 20 && dx > 1.3 * CAT_PX) { E.run(E.follow(), 'follow'); return; }
    const s = stillFor();
    if (s > 1.6 && s < 6 && cat.clock - cat.lastPounce > 25 && dx >= 1.4 * CAT_PX && dx <= 7 * CAT_PX && (cat.pose === 'stand' || cat.pose === 'sit')) {
      E.run(E.pounce('the pointer is resting near the floor'), 'pounce');
    }
  };
  E.frameHooks.push(() => E.react());

  return { life: () => { const g = life(); g.label = 'life'; return g; }, sit };
}
