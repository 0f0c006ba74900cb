// Corvan's words: every word is answered within a second. It happens, or it
// waits in his one slot while he is busy (a later word replaces it) and runs
// the moment he stands again, or he refuses it visibly (a look and a shake
// of the head) with the reason in the log.
import { PX, LIFE_YAW, fin } from '../kit/rules.js';
import { funWord } from './fun-corvan.js';
import { perfLoad } from './perf-corvan.js';
import { walkSecs } from '../kit/words.js';

export const BOW_AT = 0.57;
export const BOW_HOLD = 0.4;
const ANSWERED = 100;
const H = PX;

// A word's number of seconds: finite and positive, else the default; capped.
export function wordSecs(arg, def, cap = Infinity) {
  const v = typeof arg === 'string' && arg.trim() !== '' ? Number(arg) : NaN;
  return fin(v) && v > 0 ? Math.min(v, cap) : def;
}

// Words answered at once, busy or not.
const AT_ONCE = new Set(['state', 'away', 'toy']);
// The stage's own words: while out, they are what brings him back, so they
// never wait behind anything.
const QUIET_WORDS = new Set(['quiet', 'glance']);

// What each word does, as the engine's word tables are: (E, arg) -> a task.
const sit = (E) => (function* () { E.cw.begun(); yield* E.sitSpell(true); })();
export const CORVAN_WORDS = Object.freeze({
  step: (E) => E.cw.commandedStep(null),
  'step up': (E) => E.cw.commandedStep('up'),
  up: (E) => E.cw.commandedStep('up'),
  'step down': (E) => E.cw.commandedStep('down'),
  down: (E) => E.cw.commandedStep('down'),
  'step beside': (E) => E.cw.commandedStep('beside'),
  home: (E) => E.cw.home(),
  swap: (E) => E.cw.swap('swap'),
  'shadow swap': (E) => E.cw.swap('shadow swap'),
  drop: (E) => E.cw.drop('drop'),
  'ink drop': (E) => E.cw.drop('ink drop'),
  bow: (E, arg) => (function* () { E.cw.begun(); yield* E.bowBeat(wordSecs(arg, BOW_HOLD, 10)); })(),
  wave: (E) => E.cw.wave(),
  sit,
  sleep: sit,
  music: (E) => E.cw.music(E.rnd(4, 9)),
  idle: (E, arg) => E.cw.idle(wordSecs(arg, 20, 600)),
  walk: (E, arg) => E.cw.walk(wordSecs(arg, 20, 600)),
  run: (E, arg) => E.cw.walk(wordSecs(arg, 20, 600)),
  state: null, away: null, perf: null,
  ...Object.fromEntries(['juggle', 'animal', 'animals', 'shadow animal', 'shadow animals', 'bird', 'cat', 'wolf', 'card', 'card trick', 'spar', 'door']
    .map((w) => [w, (E, arg, c) => E.cw.fun(c.line)])),
});

export function installCorvanWords(E, table) {
  const { hero, log } = E;
  hero.queued = null;
  hero.cmdNow = null;
  hero.answering = null;
  hero.answered = [];
  const note = (line, what) => {
    hero.answered.push({ t: hero.clock, line, what });
    if (hero.answered.length > ANSWERED) hero.answered.shift();
  };
  const onWin = () => !!(hero.support && hero.support.kind === 'win');
  const where = (t) => (t.kind === 'floor' ? 'the floor' : `window ${t.id}`);
  const below = () => [hero.pos.x, hero.pos.y - 0.3 * H];

  E.busyWhy = () => {
    if (hero.quiet || (hero.arriving && hero.task === hero.arriving)) return 'quiet';
    if (hero.stepNow || hero.mode === 'step' || hero.turningForStep) return 'Shadow Step';
    if (hero.mode === 'fall') return 'fall';
    if (hero.mode === 'drag') return 'drag';
    if (hero.press) return 'held';
    if (hero.support && hero.support.kind === 'air') return 'Shadow Step';
    return null;
  };

  // A look at the place (when there is one) and four fast glances: no.
  function* refuse(word, why, at) {
    log(`${word}: ${why}; he looks and shakes his head`);
    note(word, `refused: ${why}`);
    if (hero.cmdNow) hero.cmdNow = null;
    E.play('idle', 0.3);
    const lookAt = (p, t) => { if (E.look) E.look.glance = { kind: 'window', point: [p[0], p[1], 0.4 * H], until: hero.clock + t }; };
    if (at) { lookAt(at, 0.6); yield* E.wait(0.5); }
    const f = Math.sin(hero.yaw) >= 0 ? 1 : -1;
    for (const side of [-1, 1, -1, 0]) {
      lookAt([hero.pos.x + f * 3 * H * Math.sin(Math.abs(hero.yaw)) + side * H * Math.cos(hero.yaw), hero.pos.y + 0.9 * H], 0.28);
      yield* E.wait(0.28);
    }
    if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 0.5 };
    yield* E.wait(0.4);
  }
  E.refuse = refuse;
  // The word counts as visibly begun (a step word when its step begins).
  const begun = () => { if (hero.cmdNow) { note(hero.cmdNow.c, 'begun'); hero.cmdNow = null; } };
  E.stepBegun = begun;
  const lastStepWhy = () => { const r = hero.stepRecords && hero.stepRecords.at(-1); return r && !r.ok ? r.why : null; };

  // ---- the commanded step ----
  function* commandedStep(asked) {
    const name = `step${asked ? ` ${asked}` : ''}`;
    if (asked === 'down' && !onWin()) { yield* refuse(name, 'already on the floor', below()); return; }
    const routes = asked === 'up' ? ['up', ...(onWin() ? ['beside'] : [])] : asked === 'beside' ? ['beside', 'up', 'down'] : asked === 'down' ? ['down'] : [null];
    let lastWhy = null;
    let first = null;
    for (let i = 0; i < routes.length; i++) {
      const r = routes[i];
      let cands = E.pickStep(r);
      if (i > 0 && r === 'down') cands = cands.filter((c) => c.kind !== 'floor');
      if (!first && cands[0]) first = cands[0];
      const good = [];
      for (const c of cands) {
        const why = E.stepWayWhy(c);
        if (why) lastWhy = why; else good.push(c);
      }
      if (!good.length) continue;
      if (i > 0) log(`${name}: nothing ${asked} with room${lastWhy ? ` (${lastWhy})` : ''}; ${r} to ${where(good[0])} instead`);
      const list = r === 'down' ? [good.find((c) => c.kind === 'floor') || good[0]] : good.slice(0, 3);
      for (const c of list) {
        yield* E.lookAt(c.x, c.y + 0.3 * H, 0.4);
        if (hero.mode !== 'life') return;
        const ok = yield* E.shadowStep(c, `command: step ${r || 'anywhere'}${i > 0 ? ` (${r} instead)` : ''}`);
        if (ok || hero.mode !== 'life') return;
        lastWhy = lastStepWhy() || lastWhy;
      }
    }
    const whereTo = asked === 'down' ? 'below' : asked ? 'to step to' : 'anywhere';
    const at = first ? [first.x, first.y + 0.3 * H] : [hero.pos.x, hero.pos.y + (asked === 'down' ? -0.3 : 1.6) * H];
    yield* refuse(name, lastWhy ? `no top with room ${whereTo} (${lastWhy})` : 'nowhere to step from here', at);
  }
  function* home() {
    if (!onWin()) { yield* refuse('home', 'already on the floor', below()); return; }
    const downs = E.pickStep('down');
    let lastWhy = null;
    const good = downs.filter((c) => { const w = E.stepWayWhy(c); if (w) lastWhy = w; return !w; });
    const t = good.find((c) => c.kind === 'floor') || good[0];
    if (!t) { yield* refuse('home', `no room on the floor below${lastWhy ? ` (${lastWhy})` : ''}`, [hero.pos.x, hero.scr.floor]); return; }
    yield* E.lookAt(t.x, t.y + 0.3 * H, 0.4);
    if (hero.mode !== 'life') return;
    const ok = yield* E.shadowStep(t, `command: back to the floor${t.kind === 'floor' ? '' : ' (a lower top instead)'}`);
    if (!ok && hero.mode === 'life') yield* refuse('home', `the step was refused (${lastStepWhy() || 'no reason given'})`, [t.x, t.y]);
  }
  function* swap(word) {
    const t = E.swapTarget();
    if (!t) { yield* refuse(word, 'no far top to swap to'); return; }
    const ok = yield* E.shadowStep(t, 'command: shadow swap');
    if (!ok && hero.mode === 'life') yield* refuse(word, `the step was refused (${lastStepWhy() || 'no reason given'})`, [t.x, t.y]);
  }
  function* drop(word) {
    const t = E.dropTarget();
    if (!t) { yield* refuse(word, onWin() ? 'nothing below him to drop to' : 'already on the floor', below()); return; }
    const ok = yield* E.shadowStep(t, 'command: ink drop');
    if (!ok && hero.mode === 'life') yield* refuse(word, `the step was refused (${lastStepWhy() || 'no reason given'})`, [t.x, t.y]);
  }
  function* music(secs) {
    begun();
    E.play('music', 0.4);
    yield* E.waitG(secs);
    E.play('idle', 0.3);
  }
  function* walk(secs) {
    begun();
    yield* walkSecs(E, secs);
  }
  function* idle(secs) {
    begun();
    E.play('idle', 0.25);
    yield* E.waitG(secs);
  }
  function* wave() {
    begun();
    yield* E.once('wave', 0.25);
    E.play('idle', 0.25);
  }

  function* fun(line) {
    const w = funWord(line);
    if (!w) { log(`unknown command: ${line}`); return; }
    begun();
    if (!E.fun) { yield* refuse(w[0], 'the fun lane is off'); return; }
    yield* E.fun.command(w[0], w[1]);
  }
  // The stage's toy: at once, busy or not, a Shadow Swap to the top nearest
  // the pointer, or a logged refusal.
  function toy(line) {
    if (/^toy\s+off$/.test(line.trim().toLowerCase())) { log('toy: off'); return; }
    const p = E.look && E.look.pointer;
    const at = p ? p : { x: hero.pos.x, y: hero.pos.y };
    const t = E.lifePick().sort((a, b) => Math.hypot(a.x - at.x, a.y - at.y) - Math.hypot(b.x - at.x, b.y - at.y))[0];
    if (!t) { log('toy: no top to swap to near the pointer'); note(line, 'refused: no top'); return; }
    note(line, 'begun');
    E.run(E.shadowStep({ ...t, swap: true }, 'toy'));
  }
  // The stage's quiet through his doorways: out, he vanishes where he
  // stands before the word puts him beyond the side; in, he arrives through
  // a doorway where the word puts him, facing into the screen.
  const quietWord = table.quiet;
  function quiet(e, arg, c) {
    const [, phase, side] = c.line.trim().split(/\s+/);
    const q = hero.quiet;
    const ok = (side === 'left' || side === 'right') && (phase === 'out' ? !q || q.phase === 'in' : phase === 'in' && !!q);
    if (!ok || !E.vanish) return quietWord(e, arg, c);
    if (phase === 'out') {
      const g = quietWord(e, arg, c);
      if (!hero.visible || q) return g;
      // in the quiet from the doorway's first frame on
      hero.quiet = { phase: 'out', side, greet: hero.greetDue };
      return (function* () { yield* E.vanish(); yield* g; })();
    }
    // a word waiting in the slot waits for the arrival too
    return (function* () {
      hero.arriving = hero.task;
      E.setVisible(false);
      const g = quietWord(e, arg, c);
      // it places him and says he is back; his own arrival and wave follow
      g.next();
      hero.face = side === 'left' ? 1 : -1;
      yield* E.arrival();
      hero.arriving = null;
      if (E.has('wave')) yield* E.once('wave');
    })();
  }
  E.cw = { commandedStep, home, swap, drop, music, walk, idle, wave, begun, fun };
  const words = quietWord ? { ...table, quiet } : table;
  const STEP_WORDS = new Set(['step', 'step up', 'up', 'step down', 'down', 'step beside', 'home', 'swap', 'shadow swap', 'drop', 'ink drop']);

  function answer(line) {
    const parts = line.trim().toLowerCase().split(/\s+/);
    const two = parts.length > 1 ? `${parts[0]} ${parts[1]}` : null;
    const key = two && words[two] ? two : parts[0];
    const arg = key === two ? parts[2] : parts[1];
    const f = words[key];
    if (typeof f !== 'function') { log(`unknown command: ${line}`); note(line, 'unknown'); return; }
    if (hero.answering && hero.task === hero.answering.task) log(`command ${hero.answering.line}: replaced by ${line}`);
    if (E.chillWord) E.chillWord(key === 'sleep' ? 'sit' : key);
    hero.cmdNow = { c: line, t: hero.clock };
    const body = f(E, arg, { line, key, word: parts[0] });
    const seated = hero.seated;
    const task = (function* () {
      if (seated) {
        log(`command ${line}: he stands up first`);
        if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 6 };
        if (E.standUp) yield* E.standUp();
        hero.yawTo = hero.face * LIFE_YAW;
      }
      if (!STEP_WORDS.has(key)) begun();
      if (body) yield* body;
      if (hero.answering && hero.answering.task === task) hero.answering = null;
    })();
    hero.answering = { line, task };
    E.run(task);
  }

  E.command = function command(line) {
    if (typeof line !== 'string') return;
    log(`command ${line}`);
    const word = line.trim().toLowerCase().split(/\s+/)[0];
    if (!word) return;
    if (word === 'state') {
      const s = hero.support;
      log(`state ${hero.mode} support ${s ? s.kind : 'none'} pos ${hero.pos.x.toFixed(0)},${hero.pos.y.toFixed(0)} clip ${hero.clip} windows ${hero.wins.length} segments ${hero.segs.length} quiet ${hero.quietPhase || 'none'}`);
      return;
    }
    if (word === 'perf') {
      const [, what, secs] = line.trim().toLowerCase().split(/\s+/);
      if (what === 'load') E.run(perfLoad(E, wordSecs(secs, 20, 120)));
      else log(E.perfLine());
      return;
    }
    if (word === 'toy') { toy(line); return; }
    if (word === 'away') {
      const s = wordSecs(line.trim().split(/\s+/)[1], 91);
      hero.away.away = true; hero.away.awaySince = hero.clock; hero.away.maxIdle = s;
      log(`user away (pretend ${s} s)`);
      return;
    }
    // The stage's words come before anything: neither the user's command
    // nor a queued one, and a glance is only a look.
    if (QUIET_WORDS.has(word)) {
      const f = words[word];
      const task = typeof f === 'function' ? f(E, undefined, { line, key: word, word }) : null;
      if (task) E.run(task);
      return;
    }
    if (!AT_ONCE.has(word)) {
      hero.lastCmdT = hero.clock;
      if (hero.greetDue || hero.away.away) {
        hero.greetDue = false;
        hero.away.away = false;
        log(`greet: skipped, the user is here (command ${line})`);
      }
    }
    const why = E.busyWhy();
    if (why && !AT_ONCE.has(word)) {
      if (hero.queued) { log(`command ${hero.queued}: replaced by ${line}`); note(hero.queued, `replaced by ${line}`); }
      hero.queued = line;
      log(`queued: ${line} (busy: ${why})`);
      note(line, `queued (busy: ${why})`);
      return;
    }
    answer(line);
  };

  // Once a frame after the task step: a waiting word runs when he stands
  // again; a word cut off by something else is dropped or waits again.
  return () => {
    const a = hero.answering;
    if (a && hero.task !== a.task) {
      hero.answering = null;
      if (hero.mode === 'drag') log(`command ${a.line}: dropped, you picked him up`);
      else if (hero.clickT === hero.frames) log(`command ${a.line}: dropped, you clicked him`);
      else if (hero.mode === 'fall') {
        log(`command ${a.line}: something cut in (a fall or a window change); it runs next`);
        if (!hero.queued) hero.queued = a.line;
      }
      hero.cmdNow = null;
    }
    if (hero.queued && !E.busyWhy() && hero.support && (hero.support.kind === 'floor' || hero.support.kind === 'win')) {
      const line = hero.queued;
      hero.queued = null;
      log(`queued command now: ${line}`);
      answer(line);
    }
  };
}
