// Play together: the burst clock and the meeting record on a clock the test
// holds, then the stage's section on the fake stage: bursts, meeting play and
// Playtime with its call-in, chases, set piece and final pose.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, memoryStore, plain } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';

const { BrambleTogether: B } = loadPage(['settings3d.js', 'stage-together.js']);
const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const MIN = 60000;

test('gaps by the setting, rounded down to a millisecond; a bad draw counts as the middle, draws stay below 1', () => {
  const cases = [
    ['sometimes', 0, 8 * MIN], ['sometimes', 0.5, Math.floor(16.5 * MIN)], ['often', 0.9999999999, Math.floor(12 * MIN - 1e-4)],
    ['often', NaN, 8 * MIN], ['often', () => { throw new Error('x'); }, 8 * MIN], ['often', 7, Math.floor((4 + 8 * (1 - Number.EPSILON)) * MIN)],
    ['off', 0.5, null], ['toString', 0.5, null], [undefined, 0.5, null],
  ];
  for (const [mode, r, want] of cases) assert.equal(B.gapFor(mode, r), want, `${mode} ${r}`);
  assert.deepEqual([B.playMs(1), B.playMs(2), B.playMs(3), B.canPlay(2), B.canPlay(1), B.canPlay(2.5)], [90000, 90000, 120000, true, false, false]);
  assert.equal(B.readTogether(null), 'sometimes');
  assert.equal(B.readTogether(memoryStore({ 'bramble.settings.3d': '{"together":"often"}' })), 'often');
  assert.equal(B.readTogether(memoryStore({ 'bramble.settings.3d': '{"together":"never"}' })), 'sometimes');
});

test('the burst clock: scheduled, due, waiting while busy, dropped when late, quiet one in ten; Playtime and its quiet after', () => {
  const o = (now, more = {}) => ({ now, count: 2, mode: 'often', chill: false, busy: false, rand: 0, ...more });
  let r = B.tick(B.fresh(), o(0));
  assert.equal(r.state.nextAt, 4 * MIN, 'first call schedules');
  r = B.tick(r.state, o(4 * MIN - 1));
  assert.equal(r.event, null);
  for (const why of [{ busy: true }, { chill: true }, { count: 1 }]) assert.equal(B.tick(r.state, o(4 * MIN, why)).event, null, JSON.stringify(why));
  const due = B.tick(r.state, o(4 * MIN + 60000, { rand: 0.05 }));
  assert.deepEqual([due.event, due.quiet, due.state.nextAt], ['burst', true, 4 * MIN + 60000 + Math.floor(4.4 * MIN)]);
  assert.equal(B.tick(r.state, o(4 * MIN, { rand: 0.1 })).quiet, false);
  // The computer slept two minutes: dropped and scheduled again, no event.
  const late = B.tick(r.state, o(6 * MIN, { rand: 0 }));
  assert.deepEqual([late.event, late.state.nextAt], [null, 10 * MIN]);
  // Off: nothing scheduled.
  assert.equal(B.tick(r.state, o(4 * MIN, { mode: 'off' })).state.nextAt, null);
  // Playtime from the menu runs even under "off"; its end keeps bursts away 90 s.
  let p = B.toggle(B.fresh(), 1, 0);
  assert.equal(p.event, null, 'one companion');
  p = B.toggle(B.fresh(), 3, 0);
  assert.deepEqual([p.event, p.state.endsAt], ['start', 120000]);
  assert.equal(B.tick(p.state, o(119999, { count: 3, mode: 'off' })).event, null);
  const end = B.tick(p.state, o(120000, { count: 3 }));
  assert.deepEqual([end.event, end.state.running, end.state.quietUntil], ['end', false, 210000]);
  assert.equal(B.tick(p.state, o(1000, { count: 1 })).event, 'end', 'the cast shrank');
  const stop = B.toggle(p.state, 3, 5000);
  assert.deepEqual([stop.event, stop.state.quietUntil], ['stop', 95000]);
  const waiting = B.tick({ ...end.state, nextAt: 150000 }, o(200000));
  assert.equal(waiting.event, null, 'before quietUntil');
});

test('meeting play: one roll per meeting after 1.5 s near, one offer per pair per two minutes, armed again only within 15 s', () => {
  const near = (dx) => [{ id: J, rect: [0, 40, 0, 100] }, { id: K, rect: [40 + dx, 100 + dx, 0, 100] }];
  const o = (now, more = {}) => ({ now, mode: 'sometimes', chill: false, busy: false, running: false, pets: near(200), rand: 0.2, ...more });
  let m = B.freshMeet();
  assert.equal(B.meetTick(m, o(0)).offer, null);
  assert.equal(B.meetTick(m, o(1499)).offer, null);
  const r = B.meetTick(m, o(1500));
  assert.deepEqual(plain(r.offer), { pair: `${K}+${J}`, a: J, b: K });
  assert.equal(B.meetTick(m, o(1750)).offer, null, 'yes is spent');
  assert.equal(B.meetRefused(m, r.offer.pair, 16500), true, 'refused within 15 s of the roll');
  assert.equal(B.meetTick(m, o(16750)).offer.pair, r.offer.pair, 'offered again');
  assert.equal(B.meetRefused(m, r.offer.pair, 16501 + 15000), false, 'past the wait the meeting is spent');
  assert.equal(B.meetTick(m, o(200000)).offer, null, 'still the same meeting: no second roll');
  // They part and meet again: a new roll, but the pair's last offer is under two minutes old.
  m = B.freshMeet();
  B.meetTick(m, o(0));
  assert.ok(B.meetTick(m, o(1500)).offer);
  B.meetTick(m, o(2000, { pets: near(221) }));
  B.meetTick(m, o(3000));
  assert.equal(B.meetTick(m, o(4500)).offer, null, 'two minutes between offers to one pair');
  B.meetTick(m, o(130000, { pets: near(300) }));
  B.meetTick(m, o(130250));
  assert.ok(B.meetTick(m, o(131750)).offer);
  // A "no" roll: nothing until they part.
  m = B.freshMeet();
  B.meetTick(m, o(0, { rand: 0.7 }));
  assert.equal(B.meetTick(m, o(1500, { rand: 0.7 })).offer, null);
  assert.equal(B.meetTick(m, o(3000, { rand: 0 })).offer, null);
  // Gated: no roll while gated, the near time kept.
  for (const g of [{ mode: 'off' }, { chill: true }, { busy: true }, { running: true }]) {
    m = B.freshMeet();
    B.meetTick(m, o(0, g));
    assert.equal(B.meetTick(m, o(1500, g)).offer, null, JSON.stringify(g));
    assert.ok(B.meetTick(m, o(1750)).offer, `after ${JSON.stringify(g)} lifts`);
  }
});

test('the live clock the menu shares: item hidden with one companion, "Stop playing" while running even when the cast shrank', () => {
  const L = B.live;
  L.reset();
  L.setCount(1);
  assert.deepEqual(plain(L.item()), { show: false, on: false });
  assert.equal(L.toggle(0), null);
  L.setCount(2);
  assert.equal(L.toggle(0), 'start');
  L.setCount(1);
  assert.deepEqual(plain(L.item()), { show: true, on: true });
  assert.deepEqual(plain(L.tick({ now: 250, mode: 'off' })), { event: 'end', quiet: false });
  L.setCount(-3);
  assert.equal(L.count(), 0);
  L.reset();
});

// ---- the section on the fake stage ----

const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const WORD = { [J]: 'jolterCommand', [K]: 'corvanCommand', [P]: 'catCommand', [T]: 'catCommand' };

function stage({ cast = [J, P, K], together = 'sometimes', seed = 1 } = {}) {
  const store = memoryStore({ 'bramble.settings.3d': JSON.stringify({ together }) });
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store, seed });
  const { ctx } = st;
  ctx.BrambleTogether.live.reset();
  ctx.stageCast(cast);
  ctx.stageScreen(SCREEN);
  ctx.stageIdle(0);
  ctx.stageKeys(100);
  for (const id of cast) st.post(id, 'ready', 1);
  const run = (ms) => { for (let t = 0; t < ms; t += 250) { st.advance(250); st.tick(); } };
  const words = (id) => st.calls(id, WORD[id]).map((c) => c[0]);
  const orders = (id) => st.calls(id, 'chaseOrder').map((c) => c[0]);
  // Each party answers its chase orders at once, so chases run to their ends.
  const answer = () => {
    for (const id of cast) {
      for (const o of orders(id)) {
        const said = (st.win(id).said ||= new Set());
        const key = `${o.id}:${o.op}:${o.at}`;
        if (said.has(key)) continue;
        said.add(key);
        if (o.op === 'invite') st.post(id, 'chase', [1, o.id, 'ready', 0]);
        if (o.op === 'go') st.post(id, 'chase', [1, o.id, 'near', 0]);
        if (o.op === 'leave' && o.role === 'runner') st.post(id, 'chase', [1, o.id, 'gone', 0]);
        if (o.op === 'end') st.post(id, 'chase', [1, o.id, 'done', 0]);
      }
    }
  };
  const play = (ms) => { for (let t = 0; t < ms; t += 250) { st.advance(250); st.tick(); answer(); } };
  run(250);
  return { st, ctx, store, run, play, words, orders };
}

test('Playtime: call-in with its skips, chase, steal, chase, a set piece, then on until the clock ends it, and the final pose', () => {
  const { st, ctx, play, words } = stage();
  st.post(P, 'grab', true);
  assert.equal(ctx.BrambleTogether.live.toggle(st.clock.t), 'start');
  play(250);
  assert.ok(st.logs().includes('stage: playtime sequence begins'));
  assert.ok(st.logs().includes(`playtime call: ${P} skipped (grabbed)`));
  assert.ok(st.logs().includes('stage: playtime call in: 2 pets'));
  assert.deepEqual([words(J), words(K)], [['wave'], ['wave']]);
  st.post(P, 'grab', false);
  play(4500);
  assert.ok(!st.logs().some((l) => l.startsWith('stage: playtime chase')), 'no chase in the first 5 s');
  play(120000);
  const lines = st.logs();
  const chases = lines.filter((l) => l.startsWith('stage: playtime chase'));
  assert.ok(chases.length >= 4, lines.slice(-20).join('\n'));
  assert.match(chases[0], /started \(1\)$/);
  assert.match(chases[1], /started \(2, steal wanted\)$/);
  const piece = lines.findIndex((l) => l.startsWith('stage: playtime set piece'));
  assert.ok(piece > lines.indexOf(chases[2]) && piece < lines.indexOf(chases[3]), 'the set piece after the third chase');
  assert.equal(lines.filter((l) => l.startsWith('stage: playtime set piece')).length, 1, 'once per Playtime');
  assert.ok(lines.includes('stage: play end'));
  const ended = lines.find((l) => l.startsWith('stage: playtime sequence ended after'));
  assert.ok(ended, lines.slice(-10).join('\n'));
  assert.ok(lines.includes(`stage: playtime final pose ${J} sit, ${K} bow 5`));
  assert.equal(words(J).at(-1), 'sit');
  assert.equal(words(K).at(-1), 'bow 5');
  // The Chill section saw Playtime: TimeOut was paused throughout.
  assert.equal(ctx.BrambleTogether.live.running(), false);
});

test('the final pose owed while the last chase closes comes before any meeting play, with all four close together', () => {
  for (const seed of [1, 2, 3, 4, 5, 6]) {
    const { st, ctx, play, run } = stage({ cast: [J, P, T, K], seed });
    for (const [id, x] of [[J, 100], [P, 180], [T, 260], [K, 340]]) st.post(id, 'rect', [x, x + 60, 48, 168]);
    ctx.BrambleTogether.live.toggle(st.clock.t);
    play(110000);
    // Nobody answers from here: the chase running at the end closes by its own timeouts.
    let n = 0;
    while (!st.logs().some((l) => l.startsWith('stage: playtime final pose')) && n++ < 1200) run(250);
    const lines = st.logs();
    const ended = lines.findIndex((l) => l.startsWith('stage: playtime sequence ended'));
    const pose = lines.findIndex((l) => l.startsWith('stage: playtime final pose'));
    assert.ok(ended >= 0 && pose > ended, `seed ${seed}: ${lines.slice(-12).join('\n')}`);
    const between = lines.slice(ended, pose).filter((l) => /^stage: (meeting play|timed burst|waiting burst) started/.test(l));
    assert.deepEqual(between, [], `seed ${seed}: ${lines.slice(ended, pose + 1).join('\n')}`);
  }
});

test('the set piece given last in one Playtime is never the first of the next', () => {
  const { st, ctx, play } = stage({ cast: [J, T, K] });
  const pieces = [];
  for (let i = 0; i < 4; i++) {
    const from = st.logs().length;
    ctx.BrambleTogether.live.toggle(st.clock.t);
    play(125000);
    const l = st.logs().slice(from).filter((x) => x.startsWith('stage: playtime set piece'));
    assert.equal(l.length, 1, st.logs().slice(from).join('\n'));
    pieces.push(l[0]);
  }
  for (let i = 1; i < pieces.length; i++) assert.notEqual(pieces[i], pieces[i - 1], pieces.join('\n'));
});

test('Playtime stopped with no chase started skips the final pose; a key within 10 s holds the next chase', () => {
  const { st, ctx, play } = stage();
  ctx.BrambleTogether.live.toggle(st.clock.t);
  play(1000);
  ctx.stageKeys(0);
  play(6000);
  assert.ok(!st.logs().some((l) => l.startsWith('stage: playtime chase')));
  ctx.BrambleTogether.live.toggle(st.clock.t);
  play(250);
  assert.ok(st.logs().includes('stage: playtime sequence ended after 0 chases started'));
  assert.ok(st.logs().includes('stage: playtime final pose skipped'));
});

test('timed bursts: under "often" one starts within 12 minutes; under "off" none and no meeting play, in 30 minutes', () => {
  const a = stage({ together: 'often' });
  a.play(12 * MIN + 1000);
  assert.ok(a.st.logs().some((l) => /^stage: timed burst started chase \d+$/.test(l) || l === 'stage: play burst (quiet)'), a.st.logs().filter((l) => l.startsWith('stage: play')).join('\n'));
  const b = stage({ together: 'off' });
  for (const [id, x] of [[J, 100], [K, 200]]) b.st.post(id, 'rect', [x, x + 40, 48, 168]);
  b.play(30 * MIN);
  assert.deepEqual(b.st.logs().filter((l) => /burst|meeting|stage: chase \d/.test(l)), []);
});

test('a burst that finds a chaser busy waits up to 15 s and starts once it is free', () => {
  const { st, ctx, run } = stage({ cast: [J, P] });
  st.post(J, 'chill', { w: 72, ways: [], at: null, stuck: false, busy: true });
  assert.equal(ctx.__stage.burstTry(), null);
  run(2000);
  assert.ok(!st.logs().some((l) => l.startsWith('stage: waiting burst')));
  st.post(J, 'chill', { w: 72, ways: [], at: null, stuck: false, busy: false });
  run(250);
  assert.ok(st.logs().some((l) => /^stage: waiting burst started chase 1$/.test(l)), st.logs().slice(-5).join('\n'));
  // Busy for good: given up after 15 s.
  const s2 = stage({ cast: [J, P] });
  s2.st.post(J, 'chill', { w: 72, ways: [], at: null, stuck: false, busy: true });
  s2.ctx.__stage.burstTry();
  s2.run(16000);
  assert.ok(s2.st.logs().includes('stage: chase wait over, a pet stayed busy 15 s'));
});

test('meeting play: two that stay near start their chase; Jolter and Corvan, who have no pair, are refused once in the log', () => {
  const { st, play } = stage({ cast: [T, K] });
  for (const [id, x] of [[T, 100], [K, 250]]) st.post(id, 'rect', [x, x + 60, 48, 168]);
  // The seeded draws decide the roll; within a few meetings one says yes.
  let started = null;
  for (let i = 0; i < 40 && !started; i++) {
    play(2000);
    started = st.logs().find((l) => l.startsWith('stage: meeting play started'));
    if (!started) {
      for (const [id, x] of [[T, 100], [K, 800]]) st.post(id, 'rect', [x, x + 60, 48, 168]);
      play(500);
      for (const [id, x] of [[T, 100], [K, 250]]) st.post(id, 'rect', [x, x + 60, 48, 168]);
    }
  }
  assert.match(started || '', new RegExp(`^stage: meeting play started chase \\d+ \\(${T} and ${K}\\)$`));
  const b = stage({ cast: [J, K] });
  for (const [id, x] of [[J, 100], [K, 250]]) b.st.post(id, 'rect', [x, x + 60, 48, 168]);
  for (let i = 0; i < 40; i++) {
    b.play(2000);
    for (const [id, x] of [[J, 100], [K, 800]]) b.st.post(id, 'rect', [x, x + 60, 48, 168]);
    b.play(500);
    for (const [id, x] of [[J, 100], [K, 250]]) b.st.post(id, 'rect', [x, x + 60, 48, 168]);
  }
  const refused = b.st.logs().filter((l) => l.startsWith('stage: meeting play not started'));
  assert.deepEqual(refused, [`stage: meeting play not started (${J} and ${K}: same pair twice)`]);
});
