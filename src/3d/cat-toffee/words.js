// Toffee's words, taken in a fixed order: her coat, the stage's glance, the
// toy's stop and the toy, the quiet, then (held while quiet, deferred while
// she is mid-air) the menu's words. A word with nowhere to go answers with
// a look and a short sit.
import { CAT_PX } from './climb.js';
import { BUSY } from './life.js';
import { SKINS } from './fur.js';

export const DEFER_MS = 10000;
const fin = Number.isFinite;
const f0 = (v) => Math.round(v).toString();

// The first reason she has to turn the toy down, or null.
export function toyRefusal(E) {
  const { cat } = E;
  const l = (cat.task && cat.task.label) || '';
  if (cat.quiet) return 'quiet';
  if (cat.locked || cat.pose === 'air' || (E.climb && E.climb.inAir())) return 'mid-air';
  if (E.timeOut && E.timeOut()) return 'chill';
  if (cat.away.away) return 'away';
  if (cat.press) return 'pressed';
  if (cat.hovering) return 'pointer on her';
  if ([...BUSY, 'follow', 'away'].includes(l) || l.startsWith('cmd')) return `busy: ${l}`;
  if (cat.pose !== 'stand' && cat.pose !== 'sit') return `pose ${cat.pose}`;
  const m = cat.mouse;
  if (cat.support.kind === 'floor' ? !E.inZone() : Math.abs(m.y - cat.pos.y) >= 2.2 * CAT_PX) return 'wrong level';
  const dx = Math.abs(m.x - cat.pos.x);
  if (!(dx > 1.0 * CAT_PX && dx < 9 * CAT_PX)) return 'out of range';
  return null;
}

export function catWords(E) {
  const { cat } = E;
  const log = (l) => E.log(l);
  const nowMs = () => E.win.performance.now();
  let deferred = null;
  const M = () => E.climb;
  const stand = function* stand() { yield* E.toStand(); yield* E.halt(); };

  function* climbAny() {
    if (cat.support.kind === 'win') {
      const up = M().leapTargets().filter((p) => p.H > 0).sort((a, b) => a.H - b.H);
      if (!up.length) { log('climb: no higher window in reach'); yield* E.deadEnd('climb'); return; }
      yield* M().up(up[0]);
      return;
    }
    let p = M().pickGap();
    if (!p) {
      yield* stand();
      const [lo, hi] = E.floorBounds();
      const spots = [];
      for (let x = lo + 0.5 * CAT_PX; x <= hi - 0.5 * CAT_PX; x += 2.2 * CAT_PX) if (Math.abs(x - cat.pos.x) > CAT_PX) spots.push(x);
      spots.sort((a, b) => Math.abs(a - cat.pos.x) - Math.abs(b - cat.pos.x));
      for (const x of spots.slice(0, 8)) {
        yield* E.walkTo(x);
        p = M().pickGap();
        if (p) break;
      }
    }
    if (!p) { log('climb: no gap to climb'); yield* E.deadEnd('climb'); return; }
    yield* M().up(p);
  }
  function* pounceAsked() {
    yield* stand();
    const m = cat.mouse;
    const noted = { x: m.x, y: m.y };
    let moved = false, restT = 0;
    for (let t = 0; t < 1.5; t += cat.dt) {
      yield;
      if (Math.hypot(m.x - noted.x, m.y - noted.y) > 60) moved = true;
      restT = moved && cat.clock - m.t > 0.5 ? restT + cat.dt : 0;
      if (moved && cat.clock - m.t > 0.5) break;
    }
    if (!moved) { m.x = noted.x; m.y = noted.y; }
    if (Math.abs(m.y - E.groundY()) > 1.5 * CAT_PX) {
      const s = m.y > E.groundY() ? E.topSegments().find((v) => m.x >= v.a && m.x <= v.b && Math.abs(v.top - m.y) <= 1.5 * CAT_PX) : null;
      if (!s) { log('pounce: the pointer is not on a level she can reach'); yield* E.deadEnd('pounce'); return; }
      const x = Math.min(s.b - 0.5 * CAT_PX, Math.max(s.a + 0.5 * CAT_PX, m.x));
      const ok = (yield* M().upToGen(s.id, x));
      if (!ok || cat.support.kind !== 'win' || cat.support.id !== s.id) { log('pounce: no way up to the pointer'); yield* E.deadEnd('pounce'); return; }
    }
    yield* E.pounce('asked from the menu');
  }

  // The menu's words, after the quiet and mid-air checks.
  const TABLE = {
    feed: () => (E.meal ? [E.meal('food'), 'feed'] : null),
    water: () => (E.meal ? [E.meal('water'), 'feed'] : null),
    pounce: () => { cat.lastPounce = -60; return [pounceAsked(), 'pounce']; },
    follow: () => (E.inZone() ? [E.follow(), 'follow'] : [(function* () { log('follow: not on the floor near the pointer'); yield* E.deadEnd('follow'); })(), 'follow']),
    climb: () => [climbAny(), 'climb'],
    jump: () => [climbAny(), 'climb'],
    down: () => (cat.support.kind !== 'win'
      ? [(function* () { log('down: already on the floor'); yield* E.deadEnd('down'); })(), 'down']
      : [(function* () { if (!(yield* M().comeDown('down'))) yield* E.deadEnd('down'); })(), 'down']),
  };

  function run(line, key, args) {
    cat.away.away = false;
    if (E.dropChase) E.dropChase();
    if (key === 'clip') {
      const n = args[0] || '';
      // the head-down lie shuts her eyes: it is a sleep too
      if (/sleep/i.test(n) || n === 'Lie_side_loop_2') { log('clip: no sleeping (the owner\'s rule)'); return; }
      E.run((function* () { yield* E.toStand(); yield* E.once(n); })(), 'cmd clip');
      return;
    }
    const f = Object.hasOwn(TABLE, key) ? TABLE[key] : null;
    const r = f && f(args);
    if (!r) return;
    E.run(r[0], r[1]);
  }
  // A word kept while she was mid-air runs once she is down, within 10 s.
  E.frameHooks.push(() => {
    if (!deferred) return;
    if (nowMs() > deferred.until) { log(`command dropped: mid-air too long: ${deferred.line}`); deferred = null; return; }
    if (cat.locked || cat.pose === 'air' || (E.climb && E.climb.inAir())) return;
    const d = deferred;
    deferred = null;
    run(d.line, d.key, d.args);
  });

  E.command = function command(line) {
    if (typeof line !== 'string') return;
    log(`command: ${line}`);
    const [key = '', ...args] = line.trim().split(' ');
    if (key === 'perf') { log(E.perfLine()); return; }
    if (key === 'state') {
      const c = cat;
      log(`state: support ${c.support.kind}${c.support.id !== undefined ? ` ${c.support.id}` : ''}, pose ${c.pose}, clip ${c.clip}, climb ${E.climb ? E.climb.state : 'none'}, x ${f0(c.pos.x)} y ${f0(c.pos.y)}`);
      return;
    }
    if (key === 'coat') {
      const id = args[0] || '';
      if (E.coat && E.coat.current() === id) {
        log(`coat: already ${id}`);
        if (!cat.locked && cat.pose !== 'air' && cat.task && cat.task.label === 'life') E.run(E.deadEnd(`coat ${id}`), 'cmd coat');
      } else if (E.coat) E.coat.set(id);
      else log(`coat: no coats on this page`);
      return;
    }
    if (key === 'hd') { if (E.hd) E.hd(args[0]); return; }
    if (key === 'glance') {
      const x = Number(args[0]), y = Number(args[1]);
      if (args.length < 2 || !fin(x) || !fin(y)) { log('glance: say glance x y'); return; }
      if (cat.quiet || !cat.started) { log('glance: not now'); return; }
      cat.glance = { x, y, until: cat.clock + 1.6 };
      log(`glance: at ${f0(x)},${f0(y)}`);
      return;
    }
    if (key === 'toy' && args[0] === 'off') { cat.toyStop = true; log('toy: a press or a key, she stops'); return; }
    if (key === 'toy') {
      const why = toyRefusal(E);
      if (why) { log(`toy refused: ${why}`); return; }
      E.run(E.pounce('a wiggle'), 'pounce');
      return;
    }
    if (key === 'quiet') {
      const [verb, sideW] = args;
      const side = sideW === 'left' ? -1 : sideW === 'right' ? 1 : 0;
      if (!side || (verb !== 'out' && verb !== 'in')) { log('quiet: say out or in, then left or right'); return; }
      if (verb === 'out') {
        if (cat.quiet && cat.quiet.phase !== 'in') { log('quiet: already out'); return; }
        cat.quiet = { phase: 'out', side };
      } else if (!cat.quiet) { log('quiet: not out'); E.post('quiet', ['back', side]); return; } else cat.quiet = { phase: 'in', side };
      cat.away.away = false;
      if (E.dropChase) E.dropChase();
      cat.edgeOpen = null;
      if (!(cat.locked || cat.pose === 'air' || (E.climb && E.climb.inAir()))) E.run(E.life());
      return;
    }
    if (cat.quiet) { log(`quiet: ${key} held`); return; }
    if (cat.locked || cat.pose === 'air' || (E.climb && E.climb.inAir())) {
      if (deferred) log(`command replaced: ${deferred.line} by ${line}`);
      deferred = { line, key, args, until: nowMs() + DEFER_MS };
      log(`command deferred: mid-air, runs on landing: ${line}`);
      return;
    }
    if (key !== 'clip' && !Object.hasOwn(TABLE, key)) return;
    run(line, key, args);
  };
}

// Every word she takes, as the stage and the menu send it.
export const WORDS = Object.freeze(Object.fromEntries([...SKINS.map((id) => `coat ${id}`), 'glance', 'toy', 'toy off', 'quiet', 'feed', 'water', 'pounce', 'follow', 'climb', 'jump', 'down', 'clip'].map((w) => [w, true])));
