// Her hands side: a press on her (a quick click flinches, a hold or a move
// picks her up), carried on the hand, let go (she flies, she never falls),
// the menu's asks answered by what she is doing, and her words.
import { clamp, fin } from '../kit/rules.js';
import { smooth, supportName } from './birdflight.js';
import { windowPoint } from '../kit/pointer.js';

export const HOLD_T = 0.3;
export const LIFT_T = 0.2;
export const MOVE_PT = 5;
export const ASK_WAIT_S = 6;
const f0 = (v) => Math.round(v).toString();

// The menu's ask, by her state: 'none' | 'refuse' | 'wait' | 'home' | 'ignore' | 'move'.
// s: {shown, held, pressed, startled, fleeing, mode, visiting, onBranch}
export function askAnswer(s, word) {
  if (!s.shown) return 'none';
  if (s.held || s.pressed || s.startled || s.fleeing) return 'refuse';
  if (s.mode === 'takeoff' || s.mode === 'land') return 'wait';
  if (word === 'leave') return s.visiting || !s.onBranch ? 'home' : 'ignore';
  return 'move';
}

// Where a let-go sends her: the nearest free window stretch at most 60
// above her feet and at least 100 long (x kept 50 inside it, within 700 of
// her), else null (home). Another pet on the point below her does not make
// the stretch full: its free spots are searched outward in 40 pt steps.
export function handSpot(segs, x, feet, free) {
  let best = null;
  for (const g of segs) {
    if (g.top > feet + 60 || g.b - g.a < 100) continue;
    const lo = g.a + 50, hi = g.b - 50;
    const c = clamp(x, lo, hi);
    let sx = null;
    for (let d = 0; sx === null && (c - d >= lo || c + d <= hi); d += 40) {
      for (const v of d ? [c - d, c + d] : [c]) if (sx === null && v >= lo && v <= hi && Math.abs(v - x) <= 700 && free(v, g.top)) sx = v;
    }
    if (sx === null) continue;
    const dist = Math.hypot(sx - x, g.top - feet);
    if (!best || dist < best.d) best = { d: dist, x: sx, y: g.top, g };
  }
  return best;
}

// A floor x as the menu sends it: a number, maybe with ":<side>" after it.
export function floorArg(arg) {
  if (typeof arg !== 'string') return null;
  const v = Number(arg.split(':')[0]);
  return arg !== '' && fin(v) ? v : null;
}

export function installHands(E) {
  const { log, post, doc } = E;
  const b = E.hero;
  const tag = () => E.tag();
  const label = () => (b.task && b.task.label) || '-';
  b.press = null;
  b.carry = null;

  const winSupport = (g) => ({ kind: 'win', id: g.id, x0: (b.wins.find((w) => w.id === g.id) || {}).x0, top: g.top });
  const freeAt = (x, y) => !E.apart || !E.apart.free || E.apart.free(x, y);
  E.handSpot = () => {
    const h = handSpot(b.segs, b.pos.x, b.pos.y, freeAt);
    return h ? { x: h.x, y: h.y, support: winSupport(h.g) } : E.homeSpot();
  };

  // ---- the press ----
  E.pressAt = (x, y) => {
    if (!E.model || !b.shown || b.press || b.putAway || b.mode === 'away') return false;
    if (E.dropChase) E.dropChase('pressed');
    log(`${tag()}: pressed at ${f0(x)},${f0(y)}, mode ${b.mode} task ${label()}`);
    b.press = { down: true, held: false, x, y, start: { x, y }, t0: b.clock };
    return true;
  };
  E.pressMove = (x, y) => {
    const p = b.press;
    if (!p) return;
    p.x = x; p.y = y;
    if (!p.held && Math.hypot(x - p.start.x, y - p.start.y) > MOVE_PT) E.pickUp('moved');
  };
  E.pressEnd = (why) => {
    const p = b.press;
    if (!p) return;
    b.press = null;
    post('grab', false);
    if (p.held) { letGo(why); return; }
    log(`${tag()}: a quick click, she flinches`);
    if (b.mode !== 'away' && b.shown) E.addOn(p.start.x < b.pos.x ? 'Add_Hit_Body_Left' : 'Add_Hit_Body_Right', 0.55);
  };
  E.pickUp = (why) => {
    const p = b.press;
    if (!p || p.held) return;
    p.held = true;
    if (E.dropChase) E.dropChase('grabbed');
    log(`${tag()}: picked up (${why}) at ${f0(b.pos.x)},${f0(b.pos.y)}, mode ${b.mode} task ${label()}`);
    const box = b.click;
    const bodyY = box ? (box[2] + box[3]) / 2 - b.pos.y + 6 : 30;
    b.carry = { from: { x: p.x - b.pos.x, y: p.y - b.pos.y }, to: { x: 0, y: bodyY }, t0: b.clock, lastX: p.x, v: 0 };
    b.claim = null;
    b.spook = null;
    if (E.apart && E.apart.release) E.apart.release();
    E.run(held(), 'held');
    b.mode = 'held';
    b.support = { kind: 'air' };
    b.home = false;
  };
  function* held() {
    E.play('Flying_Hower', 0.15);
    for (;;) {
      yield;
      const p = b.press, c = b.carry;
      if (!p || !c) return;
      b.mode = 'held';
      const k = smooth((b.clock - c.t0) / LIFT_T);
      const ox = c.from.x + (c.to.x - c.from.x) * k, oy = c.from.y + (c.to.y - c.from.y) * k;
      b.pos.x = clamp(p.x - ox, 20, b.scr.w - 20);
      b.pos.y = clamp(p.y - oy, b.scr.floor, E.ceil());
      const inst = b.dt > 0 ? (p.x - c.lastX) / b.dt : 0;
      c.lastX = p.x;
      c.v += (inst - c.v) * Math.min(1, 8 * b.dt);
      if (Math.abs(c.v) > 120) b.face = c.v > 0 ? 1 : -1;
      b.pitchTo = clamp(-0.0006 * Math.abs(c.v), -0.3, 0.3);
    }
  }
  // Held 0.3 s picks her up, checked each frame.
  E.playSteps.push(() => {
    const p = b.press;
    if (p && !p.held && b.clock - p.t0 >= HOLD_T) E.pickUp('held');
  });
  function letGo(why) {
    log(`${tag()}: let go (${why})`);
    b.carry = null;
    b.mode = 'air';
    b.support = { kind: 'air' };
    E.play('Flying', 0.2);
    const T = E.handSpot();
    log(`${tag()}: flies from the hand to ${T.support.kind === 'branch' ? 'the branch' : `window ${T.support.id}`} at ${f0(T.x)}`);
    E.run((function* fromHand() {
      if (T.support.kind === 'branch') { yield* E.goHome('put down by hand'); return; }
      if (!b.visible) {
        b.visits += 1;
        b.visible = true;
        b.nearCat = Infinity;
        log(`bird: visit ${b.visits} (put down by hand) on window ${T.support.id}`);
      }
      const ok = yield* E.flyToLand(T, () => E.handSpot());
      if (ok && b.support.kind !== 'branch') yield* E.stay(E.rnd(15, 30));
      yield* E.goHome('the visit is over');
    })(), 'hand');
  }

  // Her view may sit anywhere on the stage: its place makes view points window points.
  const ptOf = (e) => windowPoint(E, e, b.scr.h);
  if (doc && doc.addEventListener) {
    doc.addEventListener('mousedown', (e) => {
      if (e.button !== 0 || e.ctrlKey) return;
      const p = ptOf(e);
      if (E.pressAt(p.x, p.y)) post('grab', true);
    });
    doc.addEventListener('mousemove', (e) => { if (b.press) { const p = ptOf(e); E.pressMove(p.x, p.y); } });
    doc.addEventListener('mouseup', (e) => { if (e.button === 0) E.pressEnd('the button came up'); });
  }
  E.release = () => E.pressEnd('the host saw no button held');

  // ---- the menu's asks ----
  const startled = () => label() === 'flee';
  const facts = () => ({
    shown: b.shown, held: b.mode === 'held', pressed: !!b.press, startled: startled(), fleeing: !!(E.chase && E.chase.fleeing),
    mode: b.mode, visiting: b.visible, onBranch: b.support.kind === 'branch' && b.mode === 'ground',
  });
  let waiting = null;
  E.ask = (word, place) => {
    const a = askAnswer(facts(), word);
    if (a === 'none') return;
    if (a === 'refuse') { log(`bird: ask ${word} refused, she is held or startled`); return; }
    if (a === 'wait') { if (!waiting) waiting = { word, place, t0: b.clock }; return; }
    waiting = null;
    if (a === 'ignore') { log('bird: already on the branch, leave ignored'); E.play('PipaM_f-ruffle', 0.1); return; }
    if (E.dropChase) E.dropChase('asked from the menu');
    if (E.chillWord) E.chillWord(word);
    if (a === 'home') { E.run((function* leave() { yield* E.goHome('asked to leave'); })(), 'home'); return; }
    const T = place();
    if (!T) { log(`bird: no place for ${word}`); return; }
    log(`bird: asked to go to ${supportName(T.support)} at ${f0(T.x)}`);
    E.run((function* move() {
      if (b.mode === 'ground') yield* E.takeoff(Math.sign(T.x - b.pos.x) || b.face);
      const ok = yield* E.flyToLand(T, () => place());
      if (ok && b.support.kind !== 'branch') yield* E.stay(E.rnd(25, 45));
      yield* E.goHome('the visit is over');
    })(), 'visit');
  };
  E.playSteps.push(() => {
    if (!waiting) return;
    if (b.clock - waiting.t0 > ASK_WAIT_S) { waiting = null; log('bird: ask dropped, still in take-off or landing'); return; }
    const w = waiting;
    waiting = null;
    E.ask(w.word, w.place);
    if (waiting) waiting.t0 = w.t0;
  });
}

// ---- her words ("bird <word> [<arg>]" from the stage) ----
export const VISIT_WORDS = Object.freeze(['floor', 'win', 'stalk', 'watch']);
export const FUN_WORDS = Object.freeze(['pointer', 'gift', 'song']);

export function installWords(E, { isColour }) {
  const { log } = E;
  const b = E.hero;
  let toyOffT = -Infinity;
  const atHome = () => !b.visible;
  const stateLine = () => {
    const next = Number.isFinite(b.nextVisit) ? f0(b.nextVisit - b.clock) : '-';
    const body = b.click ? b.click.map(f0).join(',') : '-';
    const gap = E.catGap && Number.isFinite(E.catGap()) ? f0(E.catGap()) : '-';
    return `bird state mode ${b.mode}, visible ${b.visible}, task ${(b.task && b.task.label) || '-'}, clip ${b.clip}, at ${f0(b.pos.x)},${f0(b.pos.y)}, body ${body}, support ${b.support.kind}${b.support.id !== undefined ? ` ${b.support.id}` : ''}, visit ${b.visits}, gap ${gap}, next visit in ${next} s, colour ${b.colour}`;
  };
  // A visit from home: a TimeOut seat pauses first and the visit is due now.
  const visitNow = (word, gen) => {
    if (E.chillWord) E.chillWord(word || 'visit');
    b.nextVisit = b.clock;
    E.run(gen, gen.label || 'visit');
  };
  const floorSpot = (x) => (x === null ? E.target('floor') : { x: clamp(x, b.scr.left + 40, b.scr.right - 40), y: b.scr.floor, support: { kind: 'floor' } });

  function word(w, arg, line) {
    if (w === 'state') { log(stateLine()); return; }
    if (w === 'perf') { log(E.perfLine()); return; }
    if (!E.model) { log('bird: not loaded yet'); return; }
    if (w === 'leave') { E.ask('leave', E.homeSpot); return; }
    if (w === 'sit') { E.sitWord(); return; }
    if (w === 'spook') {
      if (atHome()) { log('bird: spook ignored, she is at home on the branch'); if (b.mode === 'ground') E.play('PipaM_f-ruffle', 0.1); return; }
      if (b.mode === 'ground') E.run(E.flee('asked from the menu'), 'flee');
      return;
    }
    if (w === 'toy' && arg === 'off') {
      if (!atHome() && b.mode === 'ground') { E.run((function* over() { yield* E.goHome('the toy is over'); })(), 'home'); return; }
      if (atHome() && b.clock - toyOffT >= 5) { toyOffT = b.clock; log('bird: toy off, nothing to stop, she is at home'); }
      return;
    }
    if (w === 'toy') {
      if (!atHome() || !E.fun || !E.fun.pointerPlayable()) { log('bird: toy refused'); return; }
      visitNow('toy', E.fun.trip('pointer'));
      return;
    }
    if (FUN_WORDS.includes(w)) {
      if (!atHome()) { log('bird: already visiting'); return; }
      if (!E.fun) { log(`command? ${line}`); return; }
      E.fun.asked(w, arg);
      visitNow(w, E.fun.trip(w));
      return;
    }
    if (VISIT_WORDS.includes(w)) {
      const kind = w === 'win' ? 'win' : w === 'floor' ? 'floor' : null;
      if (!atHome()) {
        if (kind) E.ask(w, () => (kind === 'floor' ? floorSpot(floorArg(arg)) : E.target('win')));
        else log('bird: the cat will notice it now');
        return;
      }
      const fx = kind === 'floor' ? floorArg(arg) : null;
      // stalk goes where the cat walks, watch up where she looks down on it
      visitNow(w, E.visit(kind || (w === 'stalk' ? 'floor' : 'win'), fx));
      return;
    }
    log(`command? ${line}`);
  }

  return function command(line) {
    if (typeof line !== 'string') return;
    log(`command ${line}`);
    const words = line.trim().split(/\s+/);
    if (words.length === 1 && words[0] === 'state') { log(stateLine()); return; }
    if (words[0] !== 'bird' || words.length < 2) { log(`command? ${line}`); return; }
    const [, w, arg, side] = words;
    if (w === 'colour') {
      if (words.length !== 3 || !isColour(arg)) { log(`command? ${line}`); return; }
      E.setColour(arg).catch(() => {});
      return;
    }
    if (w === 'quiet') { E.quietWord(arg, side); return; }
    if (b.quiet && !['state', 'leave'].includes(w)) { log(`quiet: ${w} held`); return; }
    word(w, arg, line);
  };
}
