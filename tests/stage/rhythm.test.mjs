// The daily rhythm, named moments, the quiet and the front-window glance as
// timelines on a clock the test holds.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from '../pages/load.mjs';

const { BrambleChill: C } = loadPage(['settings3d.js', 'stage-chill.js']);
const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const S = 1000;

test('dayTick: away after 300 s idle, back restarts the homes except late, typing calm, the hourly stretch, sleep and a clock run back', () => {
  let st = null;
  const at = (t, sig) => { const r = C.dayTick(st, sig, t); st = r.st; return r; };
  let r = at(0, { idleS: 0, keysS: 100, hour: 14 });
  assert.deepEqual([r.late, plain(r.homeS), r.hold, r.restart, r.stretchDue], [false, [120, 300], false, false, false]);
  at(300 * S, { idleS: 300, keysS: 300, hour: 14 });
  assert.equal(st.away, true);
  r = at(301 * S, { idleS: 1.9, keysS: 1.9, hour: 14 });
  assert.deepEqual([st.away, r.restart], [false, true]);
  st = C.dayRestarted(st);
  assert.equal(C.dayTick(st, { idleS: 0, keysS: 5, hour: 14 }, 302 * S).restart, false);
  // Late at night the return restarts nothing, and the spans are the late ones.
  let late = C.dayTick(null, { idleS: 0, hour: 23 }, 0).st;
  late = C.dayTick(late, { idleS: 400, hour: 23 }, 30 * S).st;
  const back = C.dayTick(late, { idleS: 0, hour: 23 }, 40 * S);
  assert.deepEqual([back.late, back.restart, plain(back.homeS), plain(back.tripS)], [true, false, [300, 600], [30, 60]]);
  assert.equal(C.dayTick(null, { idleS: 0, hour: 4 }, 0).late, true);
  assert.equal(C.dayTick(null, { idleS: 0, hour: 5 }, 0).late, false);
  assert.equal(C.dayTick(null, { idleS: 0, hour: 'x' }, 0).late, false, 'no hour: not late');
  // No idle reading: never away.
  assert.equal(C.dayTick({ ...st, away: true }, { keysS: 100, hour: 14 }, 303 * S).st.away, false);
  // Typing: calm after 60 s of keys under 10 s, over once keys reach 30 s, reporting its length.
  st = null;
  for (let t = 0; t <= 60; t += 1) r = at(t * S, { idleS: 0, keysS: 1, hour: 10 });
  assert.equal(r.hold, true);
  r = at(80 * S, { idleS: 0, keysS: 20, hour: 10 });
  assert.equal(r.hold, true, 'keys at 20 s: still calm');
  r = at(90 * S, { idleS: 0, keysS: 30, hour: 10 });
  assert.deepEqual([r.hold, r.calmS], [false, 30]);
  // A gap of 60 s (sleep) starts typing over.
  st = null;
  at(0, { idleS: 0, keysS: 1, hour: 10 });
  at(59 * S, { idleS: 0, keysS: 1, hour: 10 });
  r = at(119 * S, { idleS: 0, keysS: 1, hour: 10 });
  assert.equal(r.hold, false);
  // The stretch: an hour present, no key for 10 s, not late; the turn survives a clock run back.
  st = null;
  at(0, { idleS: 0, keysS: 50, hour: 10 });
  assert.equal(at(3599 * S, { idleS: 0, keysS: 50, hour: 10 }).stretchDue, false);
  assert.equal(at(3600 * S, { idleS: 0, keysS: 5, hour: 10 }).stretchDue, false, 'a key 5 s ago');
  assert.equal(at(3601 * S, { idleS: 0, keysS: 50, hour: 10 }).stretchDue, true);
  assert.equal(C.dayStretcher(st, [J, K, P]), J);
  st = C.dayStretched(st, 3601 * S);
  assert.equal(C.dayStretcher(st, [J, K, P]), K);
  assert.equal(at(3602 * S, { idleS: 0, keysS: 50, hour: 10 }).stretchDue, false);
  r = at(10 * S, { idleS: 0, keysS: 50, hour: 10 });
  assert.deepEqual([r.st.presentSince, r.st.turn], [10 * S, 1], 'a clock run back: a fresh record, the turn kept');
});

test('momentTick: scenes in their priority with their beats, a gap between scenes, beats cut short', () => {
  const home = (ids, win = 7) => ids.map((id) => ({ id, kind: { [J]: 'jolter', [K]: 'corvan', [P]: 'bird', [T]: 'cat' }[id], home: true, win }));
  const base = { free: true, wait: false, late: false, lateFlip: false, calmS: 0, keysS: 100, away: false };
  let m = null;
  const all = [];
  const run = (t, ctx) => { const r = C.momentTick(m, { ...base, ...ctx }, t, () => 0); m = r.m; all.push(...r.logs); return r; };
  run(0, { pets: home([J, K]) });
  assert.equal(m.next, 480 * S, 'the first call only sets the gap');
  run(1 * S, { pets: home([J, K]) });
  assert.equal(run(479 * S, { pets: home([J, K]) }).words.length, 0, 'the gap is not over');
  let r = run(480 * S, { pets: home([J, K]) });
  assert.deepEqual(plain(r.words), [[J, 'wave', 0]]);
  assert.deepEqual(all.splice(0), ['stage: moment: neighbours', `stage: moment: ${J} wave`]);
  r = run(482 * S, { pets: home([J, K]) });
  assert.deepEqual(plain(r.words), [[K, 'bow', 6000]]);
  // Cut short: a beat pending when the stage stops being free.
  m = { ...m, next: 0, pair: null };
  run(483 * S, { pets: home([J, K]) });
  r = run(484 * S, { pets: home([J, K]), free: false });
  assert.deepEqual([r.words.length, all.at(-1)], [0, 'stage: moment: cut short']);
  // Lights low: armed at the flip to late, no gap needed, Corvan then Jolter 4 s later.
  m = { ...m, beats: [] };
  all.length = 0;
  run(500 * S, { pets: home([J, K]), late: true, lateFlip: true });
  assert.deepEqual(all.splice(0), ['stage: moment: lights low', `stage: moment: ${K} bow`], 'bow at once');
  r = run(504 * S, { pets: home([J, K]), late: true });
  assert.deepEqual(plain(r.words), [[J, 'wave', 0]]);
  // Armed for 120 s only.
  m = null;
  run(0, { pets: home([J]) });
  run(1 * S, { pets: home([J]), late: true, lateFlip: true });
  assert.equal(run(122 * S, { pets: home([J]), late: true }).words.length, 0, 'armed lapsed (settled only at 21 s, here past 121 s)');
  // Song: Pipa and Corvan, keys between 10 and 300 s; long haul after a long calm, before neighbours.
  m = null;
  run(0, { pets: home([P, K]) });
  run(1 * S, { pets: home([P, K]) });
  r = run(600 * S, { pets: home([P, K]), keysS: 5 });
  assert.equal(r.words.length, 0, 'typing a moment ago');
  r = run(601 * S, { pets: home([P, K]), keysS: 20 });
  assert.deepEqual(plain(r.words), [[P, 'song', 0]]);
  m = null;
  run(0, { pets: home([J, K]) });
  run(1 * S, { pets: home([J, K]) });
  r = run(600 * S, { pets: home([J, K]), calmS: 1500 });
  assert.deepEqual(plain(r.words), [[J, 'cheer', 0]]);
  // Nothing while a stretch or its sit is owed, or the user is away, or late.
  m = null;
  run(0, { pets: home([J, K]) });
  run(1 * S, { pets: home([J, K]) });
  for (const ctx of [{ wait: true }, { away: true }, { late: true }]) assert.equal(C.momentTick(m, { ...base, pets: home([J, K]), ...ctx }, 600 * S, () => 0).words.length, 0, JSON.stringify(ctx));
  assert.equal(C.momentTick(m, { ...base, pets: home([J]).concat(home([K], 8)) }, 600 * S, () => 0).words.length, 0, 'neighbours share one window');
});

test('quietSide: the nearer open side of the work area, a seam or the taskbar shutting one', () => {
  const sc = { w: 1920, h: 1080, left: 0, right: 1920, seamL: 0, seamR: 0 };
  const near = [100, 160, 48, 150];
  const far = [1700, 1760, 48, 150];
  const cases = [
    [near, sc, -1], [far, sc, 1], [near, { ...sc, left: 60 }, 1], [near, { ...sc, seamL: 1 }, 1],
    [far, { ...sc, right: 1800 }, -1], [near, { ...sc, seamL: 1, seamR: 1 }, 0], [near, { ...sc, seamL: 1, right: 1900 }, 0],
  ];
  for (const [rect, screen, want] of cases) assert.equal(C.quietSide(rect, screen), want, JSON.stringify([rect[0], screen]));
});

test('quietTick: hold 4 s, one out every 4 s with a keeper, back one at a time after 8 s clear', () => {
  const screen = { w: 1920, h: 1080, left: 0, right: 1920, seamL: 0, seamR: 0 };
  const pets = [[J, 100], [P, 1800], [T, 1700], [K, 300]].map(([id, x]) => ({ id, ready: true, rect: [x - 20, x + 20, 48, 100] }));
  let q = null;
  const logs = [];
  const words = [];
  const run = (t, full, extra = {}) => { const r = C.quietTick(q, { full, arena: false, pets, screen, ...extra }, t, () => 0); q = r.q; logs.push(...r.logs); words.push(...r.words.map((w) => `${t / S} ${w[0]} ${w[1]}`)); };
  run(0, true);
  run(3999, true);
  assert.deepEqual([q.phase, words], ['hold', []]);
  run(4000, true);
  for (let t = 5; t <= 20; t++) run(t * S, true);
  assert.deepEqual(logs.splice(0), [`stage: quiet: an app fills the screen; ${P} stays`]);
  assert.deepEqual(words.splice(0), [`4 ${J} quiet out left`, `8 ${T} quiet out right`, `12 ${K} quiet out left`]);
  run(21 * S, false);
  run(28999, false);
  assert.equal(q.phase, 'out');
  run(29 * S, false);
  assert.deepEqual([q.phase, logs.splice(0)], ['in', ['stage: quiet: the screen is clear; they come back']]);
  for (let t = 30; t <= 50; t++) run(t * S, false);
  assert.deepEqual(words.splice(0), [`33 ${J} quiet in left`, `37 ${T} quiet in right`, `41 ${K} quiet in left`]);
  assert.deepEqual([q, logs.splice(0)], [null, ['stage: quiet over']]);
  // Filled again while coming in: the rest stay out. The arena in front: no keeper.
  q = { phase: 'in', keeper: null, out: { [J]: -1 }, next: 1e12 };
  run(60 * S, true);
  assert.deepEqual([q.phase, logs.splice(0)], ['out', ['stage: quiet: the screen is filled again; the rest stay out']]);
  q = null;
  run(0, true, { arena: true });
  run(4000, true, { arena: true });
  assert.deepEqual([q.keeper, logs.splice(0)], [null, ['stage: quiet: the Arena is in front; everyone leaves']]);
  assert.equal(words.splice(0).length, 1);
  // Nobody ready to keep; a companion put away while out is forgotten.
  q = null;
  const none = pets.map((p) => ({ ...p, ready: false }));
  C.quietTick(null, { full: true, pets: none, screen }, 0, () => 0);
  const r = C.quietTick({ phase: 'hold', since: 0 }, { full: true, pets: none, screen }, 4000, () => 0);
  assert.deepEqual(plain(r.logs), ['stage: quiet: an app fills the screen; nobody up to stay']);
  assert.deepEqual(plain(C.quietTick({ phase: 'out', keeper: null, out: { [J]: -1 }, next: 0, clear: null }, { full: true, pets: [], screen }, 1, () => 0).q.out), {});
  assert.equal(C.covers({ x0: 0, x1: 1920, top: 1080, bottom: 0 }, screen), true);
  assert.equal(C.covers({ x0: 0, x1: 1920, top: 1032, bottom: 0 }, screen), false, 'a maximised window is not the whole screen');
});

test('frontSeen and frontTick: a raise gives one glance 1.5 s later, caps of 20 s and 60 s, never Pipa', () => {
  const a = { id: 1, x0: 0, x1: 600, top: 700, bottom: 100 };
  const b = { id: 2, x0: 800, x1: 1200, top: 900, bottom: 200 };
  const pets = [{ id: P, kind: 'bird', x: 900 }, { id: J, kind: 'jolter', x: 1300 }, { id: K, kind: 'corvan', x: 1500 }];
  let st = C.frontSeen(null, [a, b], [b, a], 0);
  assert.deepEqual(plain(st.due), { id: 2, at: 1500, from: 1 });
  assert.equal(C.frontSeen(null, [a, b], [b], 0).due, null, 'a close is not a raise');
  assert.equal(C.frontSeen(st, [b, a], [a, b], 1000).due, null, 'back to the first window within 1.5 s');
  let r = C.frontTick(st, { free: true, front: b, pets }, 1499);
  assert.equal(r.word, null);
  r = C.frontTick(st, { free: true, front: b, pets }, 1500);
  assert.deepEqual(plain(r.word), [J, 'glance 1000 900']);
  assert.deepEqual(plain(r.logs), [`stage: front: window 2 came to the front, ${J} looks over`]);
  st = r.st;
  const again = (t, s = st) => C.frontTick(C.frontSeen(s, [b, a], [a, b], t - 1500), { free: true, front: a, pets: [{ id: J, kind: 'jolter', x: 500 }, { id: K, kind: 'corvan', x: 650 }] }, t);
  assert.equal(again(21000).word, null, 'within 20 s of the last glance');
  assert.deepEqual(plain(again(21501).word), [K, 'glance 300 700'], 'Jolter glanced within 60 s');
  const busy = C.frontTick(C.frontSeen(null, [a, b], [b, a], 0), { free: false, front: b, pets }, 1500);
  assert.deepEqual([busy.word, plain(busy.logs)], [null, ['stage: front: not now']]);
});
