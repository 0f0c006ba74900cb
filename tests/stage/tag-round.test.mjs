// The Play Tag round on a clock the test holds: its steps, ink, the bands a
// click can go to, what a click asks for, tags by overlap and pass-through,
// Ink Harvest's drops, the end lines and the bests.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from '../pages/load.mjs';

const { BrambleTagPlay: B } = loadPage(['stage-tag-round.js']);
const J = 'hero-jolter', T = 'cat-toffee', K = 'hero-corvan';
const H = 120;
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 30, left: 0, right: 1920, seamL: 0, seamR: 0 };

// A body H tall standing with its feet at y, centred at x.
const body = (x, y = 48, w = 60) => [x - w / 2, x + w / 2, y, y + H];

function round(game = 'tag', chasers = [J]) {
  const clock = { t: 100000 };
  const d = B.create(() => clock.t, () => 0);
  const id = d.start(chasers, { game });
  const bodies = { [K]: body(1000), [J]: body(200), [T]: body(1700) };
  const tick = (ms = 250, o = {}) => { clock.t += ms; return d.tick(bodies, o.grabbed || [], o.gone || [], { H, zones: B.zones(SCREEN, o.windows || [], H), windows: o.windows || [] }); };
  const to = (ms) => { while (clock.t < 100000 + ms) tick(); };
  return { d, id, clock, bodies, tick, to };
}

test('reports: [1, id, state, n] with the eleven states, n 0 unless a whole number up to 1e9', () => {
  const cases = [
    [[1, 4, 'walk', 7], [1, 4, 'walk', 7]], [[1, 4, 'breath', 55.5], [1, 4, 'breath', 0]], [[1, 4, 'ready'], [1, 4, 'ready', 0]],
    [[1, 4, 'fall', -1], [1, 4, 'fall', 0]], [[1, 4, 'refused', 1e9 + 1], [1, 4, 'refused', 0]],
    [[0, 4, 'walk', 1], null], [[1, 0, 'walk', 1], null], [[1, 2.5, 'walk', 1], null], [[1, 4, 'near', 0], null], [[1, 4], null], ['x', null],
  ];
  for (const [v, want] of cases) assert.deepEqual(plain(B.sanitizeReport(v)), want, JSON.stringify(v));
});

test('bands: the floor and each top in the work area, one height tall, cut by windows in front, slivers dropped, at most 48', () => {
  const front = { id: 1, x0: 500, x1: 900, top: 600, bottom: 100 };
  const back = { id: 2, x0: 300, x1: 1200, top: 500, bottom: 200 };
  const high = { id: 3, x0: 1300, x1: 1500, top: 1000, bottom: 700 };
  const over = { id: 4, x0: 1400, x1: 1600, top: 1070, bottom: 900 };
  const z = plain(B.zones(SCREEN, [front, back, over, high], H));
  assert.deepEqual(z, [
    { win: 0, box: [0, 500, 48, 168] }, { win: 0, box: [900, 1920, 48, 168] },
    { win: 1, box: [500, 900, 600, 720] },
    { win: 2, box: [300, 500, 500, 620] }, { win: 2, box: [900, 1200, 500, 620] },
    { win: 3, box: [1300, 1400, 1000, 1050] },
  ], 'cut at the roof and by the windows in front; the top above the roof has none');
  assert.deepEqual(plain(B.cut(0, 100, [[10, 20], [20.5, 99.5]])), [[0, 10]], 'pieces under a point go');
  const many = Array.from({ length: 80 }, (_, i) => ({ id: 10 + i, x0: i * 20, x1: i * 20 + 15, top: 300 + i, bottom: 250 + i }));
  assert.equal(B.zones(SCREEN, many, H).length, 48);
  assert.deepEqual(plain(B.zones(SCREEN, [], 0)), []);
  assert.deepEqual(plain(B.catchArea(SCREEN)), [0, 1920, 48, 1050]);
  assert.equal(B.catchArea({ ...SCREEN, menu: 1040 }), null);
});

test('where a click goes: the window clicked, else the highest band at or below in its column, else the nearest; x kept in the band', () => {
  const w = { id: 2, x0: 300, x1: 1200, top: 500, bottom: 200 };
  const zs = B.zones(SCREEN, [w], H);
  const cases = [
    [[700, 300], 2, 700, 'on the window: its band'],
    [[700, 900], 2, 700, 'above the window: the top below it'],
    [[100, 900], 0, 100, 'beside it: the floor'],
    [[1500, 20], 0, 1500, 'below the floor line: the nearest in the column'],
    [[2500, 100], 0, 1920, 'off the right: the nearest band, x clamped'],
  ];
  for (const [[x, y], win, cx, why] of cases) {
    const p = B.pickZone(zs, x, y, [w]);
    assert.deepEqual([p.zone.win, p.x], [win, cx], why);
  }
  assert.equal(B.pickZone([], 1, 1, []), null);
});

test('what a click asks: walk or run on his own surface, a step along with Shift, a step or swap elsewhere, down below his feet, the sprint pair', () => {
  const floor = { win: 0, box: [0, 1920, 48, 168] };
  const top = { win: 2, box: [300, 1200, 500, 620] };
  const cases = [
    [floor, 1100, false, 0, { move: 'walk', gait: 'walk', own: true, down: false }],
    [floor, 1240, false, 0, { move: 'walk', gait: 'run', own: true, down: false }],
    [floor, 1170, true, 0, { move: 'walk', gait: 'walk', own: true, down: false }],
    [floor, 1180, true, 0, { move: 'step', gait: 'walk', own: true, down: false }],
    [top, 1000, false, 0, { move: 'step', gait: 'walk', own: false, down: false }],
    [top, 1000, true, 0, { move: 'step', gait: 'walk', own: false, down: false }],
    [top, 1500, true, 0, { move: 'swap', gait: 'run', own: false, down: false }],
    [floor, 1000, false, 2, { move: 'step', gait: 'walk', own: false, down: true }],
    [floor, 1000, false, null, { move: 'step', gait: 'walk', own: false, down: false }],
  ];
  for (const [z, x, shift, on, want] of cases) {
    const feet = on === 2 ? 500 : 48;
    const a = plain(B.ask(z, x, shift, on, 1000, H, feet));
    delete a.win;
    assert.deepEqual(a, want, `${z.win} ${x} ${shift} on ${on}`);
  }
  const first = { t: 0, x: 1100, win: 0 };
  assert.equal(B.sprintOf(first, { t: 300, x: 1150, win: 0, own: true, move: 'walk' }, H), true);
  assert.equal(B.sprintOf(first, { t: 351, x: 1150, win: 0, own: true, move: 'walk' }, H), false);
  assert.equal(B.sprintOf(first, { t: 300, x: 1230, win: 0, own: true, move: 'walk' }, H), false);
  assert.equal(B.sprintOf(first, { t: 300, x: 1100, win: 2, own: true, move: 'walk' }, H), false);
});

test('the steps: 3 s count, play, a tag only after the 3 s head start and once the chaser was a height away after saying ready', () => {
  const { d, id, bodies, tick, to, clock } = round();
  assert.equal(id, 1);
  assert.equal(d.start([J]), null, 'one round at a time');
  assert.deepEqual(plain(d.orderFor(K)), { id: 1, role: 'runner', peer: null, op: 'play', at: 103000 });
  assert.deepEqual(plain(d.orderFor(J)), { id: 1, role: 'chaser', peer: K, op: 'hunt', at: 106000 });
  assert.equal(d.orderFor(T), null);
  assert.equal(d.orderFor('bluebird'), null);
  // Jolter starts beside Corvan, says ready there: not armed.
  bodies[J] = body(1010);
  d.report(J, [1, 1, 'ready', 0]);
  to(6500);
  assert.equal(d.active().step, 'play');
  assert.equal(d.active().why, null, 'on him but never armed');
  bodies[J] = body(1200);
  tick();
  bodies[J] = body(1020);
  tick();
  assert.deepEqual([d.active().step, d.active().why, d.active().winner, d.active().secs], ['end', 'tagged', J, 4]);
  assert.deepEqual(plain(d.orderFor(K)), { id: 1, role: 'runner', peer: null, op: 'end', at: clock.t });
  assert.equal(d.report(J, [1, 1, 'done', 0]), true);
  assert.ok(d.active());
  d.report(K, [1, 1, 'done', 0]);
  assert.equal(d.active(), null, 'closed at once when everyone is done');
  assert.deepEqual(plain(d.lastEnded()), { id: 1, game: 'tag', score: 0, why: 'tagged', winner: J, secs: 4, scored: true, at: clock.t });
  assert.equal(d.start([J]), 2);
});

test('no tag in the head start; a feet level apart is no tag; a pass-through on his level is', () => {
  const a = round();
  a.d.report(J, [1, 1, 'ready', 0]);
  a.to(5000);
  a.bodies[J] = body(1000);
  a.tick();
  assert.equal(a.d.active().why, null, 'inside the first 3 s of play');
  a.bodies[J] = body(1000, 48 + 0.4 * H);
  a.to(7000);
  assert.equal(a.d.active().why, null, 'feet more than 0.35 H apart');
  // Through him between two ticks: from 60 left of his centre to 60 right (no overlap at either tick).
  a.bodies[J] = body(930);
  a.tick();
  a.bodies[J] = body(1070);
  a.tick();
  assert.deepEqual([a.d.active().why, a.d.active().winner], ['tagged', J]);
  // A jump far across him is no pass-through.
  const b = round();
  b.d.report(J, [1, 1, 'ready', 0]);
  b.to(7000);
  b.bodies[J] = body(200);
  b.tick();
  b.bodies[J] = body(1900);
  b.tick();
  assert.equal(b.d.active().why, null);
});

test('holding Corvan pauses the clock, the seconds survived and the idle clock; 20 s without a click ends it; 120 s survived wins', () => {
  const a = round();
  a.to(3000);
  a.to(13000);
  for (let i = 0; i < 120; i++) a.tick(250, { grabbed: [K] });
  assert.equal(a.d.active().paused, true);
  assert.equal(a.d.active().secs, 10);
  a.tick();
  assert.equal(a.d.active().paused, false);
  a.d.input();
  const t0 = a.clock.t;
  while (a.d.active().step !== 'end') a.tick();
  assert.equal(a.clock.t - t0, 20000);
  assert.equal(a.d.active().why, 'idle');
  const b = round();
  for (let i = 0; b.d.active().step !== 'end'; i++) { b.tick(); if (i % 40 === 0) b.d.input(); }
  assert.equal(b.d.active().why, 'free');
  assert.equal(b.d.active().secs, 120);
  const c = round('harvest');
  for (let i = 0; c.d.active().step !== 'end'; i++) { c.tick(); if (i % 40 === 0) c.d.input(); }
  assert.deepEqual([c.d.active().why, c.d.active().secs], ['free', 90]);
});

test('ends: the runner gone or failed, the chasers gone, held or failed, a stop; an end ignores further ends', () => {
  const cases = [
    [(r) => r.tick(250, { gone: [K] }), 'runner-gone'],
    [(r) => r.d.report(K, [1, 1, 'failed', 0]), 'runner-failed'],
    [(r) => r.tick(250, { grabbed: [J] }), 'no-chasers'],
    [(r) => r.d.report(J, [1, 1, 'failed', 0]), 'no-chasers'],
    [(r) => r.d.stop('right-click'), 'right-click'],
    [(r) => r.d.stop(), 'stop'],
  ];
  for (const [act, why] of cases) {
    const r = round();
    r.to(1000);
    act(r);
    r.d.stop('menu');
    assert.deepEqual([r.d.active().step, r.d.active().why, r.d.active().secs], ['end', why, 0], why);
  }
  // A chaser who fails sits out and gets its end; the other hunts on.
  const r = round('tag', [T, J]);
  r.d.report(T, [1, 1, 'failed', 0]);
  assert.deepEqual(plain(r.d.active().chasers), [J]);
  assert.equal(r.d.orderFor(T).op, 'end');
  assert.equal(r.d.orderFor(J).op, 'hunt');
  // Closed 4 s after the end without the pages' done.
  r.d.stop('menu');
  for (let i = 0; i < 15; i++) assert.equal(r.tick(), null);
  assert.equal(r.tick(), 'menu');
  assert.equal(r.d.lastEnded().scored, false);
});

test('ink: refilled one per 8 s, downgraded when short, refused with no ink; the page\'s answer sets the real cost within 4 s', () => {
  const { d, to, clock } = round();
  const ask = (move, own = false, down = false) => plain(d.move({ move, gait: 'run', own, down }));
  assert.deepEqual(ask('step'), { why: 'not-playing' }, 'in the count step');
  to(3000);
  assert.deepEqual(ask('walk', true), { n: 1, move: 'walk', cost: 0, gait: 'run' });
  assert.deepEqual(ask('swap'), { n: 2, move: 'swap', cost: 2, gait: 'walk' });
  assert.deepEqual(ask('swap'), { n: 3, move: 'step', cost: 1, gait: 'walk' }, 'a swap with ink for a step');
  assert.deepEqual(ask('step'), { why: 'no-ink' });
  assert.deepEqual(ask('step', false, true), { n: 4, move: 'fall', cost: 0, gait: 'walk' });
  assert.deepEqual(ask('step', true), { n: 5, move: 'walk', cost: 0, gait: 'run' });
  assert.deepEqual(ask('jump'), { why: 'not-playing' });
  // Move 2 refused by his page: its two charges come back.
  d.report(K, [1, 1, 'refused', 2]);
  assert.equal(d.active().charges, 2);
  d.report(K, [1, 1, 'swap', 2]);
  assert.equal(d.active().charges, 2, 'a move is settled once');
  // Move 3 answered after 4 s: its ink stays spent.
  clock.t += 4001;
  d.report(K, [1, 1, 'refused', 3]);
  assert.equal(d.active().charges, 2);
  // Refill: 8 s after the first spend from full, one charge.
  clock.t = 103000 + 8000;
  assert.equal(d.active().charges, 3);
  d.report(J, [1, 1, 'breath', 250]);
  assert.equal(d.active().breath, 1, 'breath is the runner\'s');
  d.report(K, [1, 1, 'breath', 35]);
  assert.equal(d.active().breath, 0.35);
});

test('Ink Harvest: three drops, floor first, each taken adds a point and ink, drops judged before the tag; a drop leaves with its window', () => {
  const w = { id: 7, x0: 200, x1: 800, top: 500, bottom: 100 };
  const r = round('harvest');
  r.d.report(J, [1, 1, 'ready', 0]);
  r.tick(250, { windows: [w] });
  const m = r.d.active().motes;
  assert.equal(m.length, 3);
  assert.equal(m.filter((x) => x.win === 0).length >= 1, true);
  for (const x of m) {
    for (const id of [K, J]) assert.ok(Math.hypot(x.x - (r.bodies[id][0] + 30), x.y - r.bodies[id][2]) >= 3 * H, `${x.x} away from ${id}`);
  }
  r.to(6500);
  // Corvan steps onto a floor drop; Jolter arrives on him in the same tick.
  const drop = r.d.active().motes.find((x) => x.win === 0);
  r.bodies[J] = body(1800);
  r.tick(250, { windows: [w] });
  r.bodies[K] = body(drop.x);
  r.bodies[J] = body(drop.x + 10);
  r.tick(250, { windows: [w] });
  const a = r.d.active();
  assert.deepEqual([a.why, a.score, a.taken.includes(drop.k)], ['tagged', 1, true]);
  assert.equal(r.d.active().motes.length, 0, 'no drops in the end step');
  // A window that goes takes its drop; a new one is placed.
  const s = round('harvest');
  const many = Array.from({ length: 6 }, () => s.tick(250, { windows: [w] }));
  void many;
  const before = s.d.active().motes;
  s.tick(250, { windows: [] });
  const after = s.d.active().motes;
  assert.equal(after.length, 3);
  assert.ok(after.every((x) => x.win !== 7));
  assert.equal(before.filter((x) => x.win === 7).length, 3 - before.filter((x) => x.win === 0).length);
});

test('drops: a run through one sweeps it, a Shadow Step does not; spots keep away from feet and drops, else the roomiest', () => {
  const drops = [{ k: 1, win: 0, x: 500, y: 48 }];
  assert.deepEqual(plain(B.moteTaken(drops, body(600), body(400), H, 0.5)), [1], 'run through');
  assert.deepEqual(plain(B.moteTaken(drops, body(1500), body(400), H, 0.5)), [], 'a step across');
  assert.deepEqual(plain(B.moteTaken(drops, body(510), null, H, 0.25)), [1]);
  assert.deepEqual(plain(B.moteTaken(drops, body(540), null, H, 0.25)), [], 'outside the middle half');
  assert.deepEqual(plain(B.moteTaken(drops, [500, 500, 48, 48], null, H, 0.25)), [], 'a point body takes nothing');
  const band = [{ win: 0, box: [0, 400, 48, 168] }];
  const s = B.moteSpot([{ win: 0, box: [0, 500, 48, 168] }], [{ x: 0, y: 48 }], [], H, 0);
  assert.deepEqual(plain(s), { win: 0, x: 360, y: 48 }, 'the first spot 3 H away');
  const crowded = B.moteSpot(band, [{ x: 200, y: 48 }], [], H, 0);
  assert.equal(crowded.x, 60, 'no room anywhere: the roomiest, first on ties');
  assert.equal(B.moteBands([{ win: 0, box: [0, 179, 48, 168] }, { win: 1, box: [0, 180, 500, 619.5] }], H).length, 1);
});

test('the lease is renewed at most every second and only while Corvan posted within 2 s', () => {
  const cases = [[true, 5000, null, 4000, true], [true, 5000, 4000, 4000, true], [true, 5000, 4001, 4000, false], [true, 5000, 1000, 2999, false], [false, 5000, null, 5000, false]];
  for (const [on, now, last, beat, want] of cases) assert.equal(B.renewDue(on, now, last, beat), want, JSON.stringify([on, now, last, beat]));
});

test('end lines and bests: only scored rounds count, a stored best that cannot be read is 0; the lease lapse and cap read neutral', () => {
  const e = (why, more = {}) => ({ game: 'tag', why, winner: null, secs: 42, score: 0, scored: why === 'tagged' || why === 'free', ...more });
  const cases = [
    [e('free', { secs: 120 }), '30', 'You got away · 120 s · best 120 s', 120],
    [e('tagged', { winner: J }), '50', 'Jolter got you · 42 s · best 50 s', 50],
    [e('tagged', { winner: T }), 'junk', 'Toffee got you · 42 s · best 42 s', 42],
    [e('tagged', { winner: 'x' }), null, 'Caught got you · 42 s · best 42 s', 42],
    [e('free', { game: 'harvest', score: 5 }), '3', 'Time! · 5 ink · best 5', 5],
    [e('tagged', { game: 'harvest', score: 2, winner: J }), '3', 'Jolter got you · 2 ink · best 3', 3],
    [e('right-click'), '30', 'Stopped', 30], [e('menu'), '30', 'Stopped', 30], [e('idle'), '9', 'Over: no clicks for a while', 9],
    [e('command'), '', 'Stopped by a menu pick', 0], [e('chill'), '', 'Stopped for TimeOut', 0], [e('full-screen'), '', 'Stopped: a full-screen app', 0],
    [e('playtime'), '', 'Stopped for Playtime', 0], [e('runner-failed'), '', 'Corvan could not play', 0], [e('runner-gone'), '', 'Corvan went away', 0],
    [e('no-chasers'), '', 'No one could chase you', 0], [e('app-app'), '', 'Stopped: another app came to the front', 0],
    [e('app-cap'), '', 'Round over', 0], [e('app-lapse'), '', 'Round over', 0], [e('stop'), '', 'Round over', 0],
  ];
  for (const [ended, stored, line, top] of cases) {
    const got = ended.game === 'harvest' ? B.bestScore(stored, ended) : B.best(stored, ended);
    assert.equal(got, top, `${ended.why} best`);
    assert.equal(B.endLine(ended, got), line, ended.why);
  }
});
