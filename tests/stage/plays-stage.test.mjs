// The stage page's Chill and chase sections on the fake stage, run tick by
// tick on a stepped clock: what each page is told, when, and how often.
import test from 'node:test';
import assert from 'node:assert/strict';
import { memoryStore } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';

const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const PLANK = 900000001;
// 14:00 local time, so the daily rhythm is not late whatever the zone.
const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const XTERM = { id: 4194310, x0: 300, x1: 1100, top: 700, bottom: 200, app: 'xterm' };
const BRANCH = { v: 1, key: 'b', side: 1, edgeX: 1920, yb: 900, L: 100, a: 1700, b: 1800, growing: 0, line: [[1800, 900], [1700, 900]], th: [[1800, 14], [1700, 4]], held: [[1780, 1800]] };

function stage({ cast = [J, K], chill = false } = {}) {
  const store = memoryStore();
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store });
  const { ctx } = st;
  const S3 = ctx.BrambleSettings3d;
  if (chill) S3.startChill(store, 0, NOON);
  ctx.stageCast(cast);
  ctx.stageScreen(SCREEN);
  ctx.stageIdle(0);
  for (const id of cast) st.post(id, 'ready', 1);
  const run = (ms) => { for (let t = 0; t < ms; t += 250) { st.advance(250); st.tick(); } };
  const plans = (id) => st.calls(id, 'chillPlan').map((c) => c[0]);
  const words = (id) => st.calls(id, { [J]: 'jolterCommand', [K]: 'corvanCommand', [P]: 'catCommand', [T]: 'catCommand' }[id]).map((c) => c[0]);
  return { st, ctx, store, S3, run, plans, words };
}
const report = (w, ways, at = null, more = {}) => ({ w, ways, at, stuck: false, busy: false, ...more });

test('TimeOut on seats both heroes on the xterm\'s top, plans sent only on change; off sends each home', () => {
  const { st, ctx, store, S3, run, plans } = stage();
  ctx.stageWindows([XTERM]);
  st.post(J, 'chill', report(72, [[XTERM.id, 340, 1060]]));
  st.post(K, 'chill', report(132, [[XTERM.id, 300, 1100]]));
  run(2000);
  assert.deepEqual(plans(J), [], 'off, and never told anything: no off message');
  S3.startChill(store, 15, st.clock.t);
  run(1000);
  assert.deepEqual(plans(K), [{ on: true, mode: 'win', win: XTERM.id, x: 366, need: 0 }], 'the wider first, from the low end');
  assert.deepEqual(plans(J), [{ on: true, mode: 'win', win: XTERM.id, x: 366 + 1.1 * 102, need: 0 }]);
  assert.ok(st.logs().includes('stage: chill on'));
  // Ten minutes more with nothing changing: no more plans.
  run(10 * 60000);
  assert.equal(plans(J).length, 1);
  assert.equal(plans(K).length, 1);
  // Off: their first trips ran out meanwhile, so each goes to its home seat, two to the window.
  S3.stopChill(store);
  run(500);
  for (const id of [J, K]) {
    const p = plans(id).at(-1);
    assert.deepEqual([p.on, p.win, p.home], [true, XTERM.id, true], id);
  }
  assert.ok(st.logs().includes('stage: chill off'));
  // A page without a report gets the default TimeOut message; a bad report keeps the good one.
  st.post(J, 'chill', { w: 9000 });
  S3.startChill(store, 0, st.clock.t);
  run(500);
  assert.equal(plans(J).at(-1).win, XTERM.id);
});

test('a timed TimeOut ends by itself, and stays on while a companion is held', () => {
  const { st, ctx, store, S3, run } = stage();
  ctx.stageWindows([XTERM]);
  S3.startChill(store, 15, st.clock.t);
  run(500);
  st.post(J, 'grab', true);
  run(15 * 60000);
  assert.equal(S3.chillState(store, st.clock.t).expired, true);
  assert.ok(!st.logs().includes('stage: chill off'));
  st.post(J, 'grab', false);
  run(500);
  assert.equal(S3.read(store).chill, false, 'cleared once let go');
  assert.equal(st.logs().filter((l) => l === 'stage: chill off').length, 1);
});

test('branch mode: with no window to sit on, after 4 s the guests get the plank first in their window list, never Pipa', () => {
  const { st, ctx, run, plans } = stage({ cast: [J, P, K], chill: true });
  ctx.stageWindows([{ ...XTERM, id: PLANK }]);
  assert.equal(st.calls(J, 'jolterWindows').at(-1)[0].length, 0, 'a listed window with the plank\'s id is dropped');
  st.post(P, 'branch', BRANCH);
  st.post(P, 'chill', report(40, [], null, { full: true, home: true }));
  st.post(J, 'chill', report(72, []));
  st.post(K, 'chill', report(132, []));
  run(3750);
  assert.equal(plans(J).at(-1).mode, 'win');
  run(500);
  const need = Math.ceil(1.1 * (40 + 72 + 132) + 16);
  assert.deepEqual(plans(P).at(-1), { on: true, mode: 'branch', win: null, x: 0, need });
  const j = plans(J).at(-1);
  assert.deepEqual([j.mode, j.win, j.need], ['branch', PLANK, need]);
  assert.ok(j.x >= 1700 && j.x <= 1780, `Jolter beside the perch, at ${j.x}`);
  const plank = st.calls(J, 'jolterWindows').at(-1)[0][0];
  assert.deepEqual(plank, { id: PLANK, x0: 1700, x1: 1800, top: 900, bottom: 886, app: '' });
  assert.equal(st.calls(K, 'corvanWindows').at(-1)[0][0].id, PLANK);
  assert.ok(st.calls(P, 'catWindows').every((c) => c[0].every((w) => w.id !== PLANK)), 'Pipa never sees it');
  assert.ok(st.z(J) > st.z(P) && st.z(K) > st.z(P), 'guests drawn above Pipa');
});

test('homes: with TimeOut off each hero goes home after its first trip, and a window that closes under one holds its next seat for 3 s', () => {
  const { st, ctx, run, plans } = stage();
  ctx.stageWindows([XTERM]);
  st.post(J, 'chill', report(72, [[XTERM.id, 340, 1060]]));
  st.post(K, 'chill', report(132, [[XTERM.id, 300, 1100]]));
  run(91000);
  assert.deepEqual(st.logs().filter((l) => l.startsWith('stage: home ')).map((l) => l.split(' ').slice(2).join(' ')).sort(),
    [`${K} home`, `${K} trip`, `${J} home`, `${J} trip`]);
  assert.equal(plans(J).at(-1).home, true);
  assert.equal(plans(J).at(-1).win, XTERM.id);
  assert.equal(plans(K).at(-1).win, XTERM.id);
  // Given up: homeOff after a home seat drops that home.
  st.post(J, 'homeOff', true);
  run(250);
  assert.ok(st.logs().includes(`stage: home ${J} given up, none until its next home`));
  assert.deepEqual(plans(J).at(-1), { on: false, mode: 'win', win: null, x: 0, need: 0 });
  // Corvan sits on the xterm; it closes; the other window's home seat waits 3 s.
  const other = { ...XTERM, id: 77, x0: 1200, x1: 1800 };
  st.post(K, 'chill', report(132, [[XTERM.id, 300, 1100]], [XTERM.id, 366]));
  ctx.stageWindows([XTERM, other]);
  run(250);
  const before = plans(K).length;
  st.post(K, 'chill', report(132, [[77, 1200, 1800]], [XTERM.id, 366]));
  ctx.stageWindows([other]);
  run(2750);
  assert.equal(plans(K).length, before, 'held');
  run(500);
  assert.deepEqual(plans(K).at(-1), { on: true, mode: 'win', win: 77, x: 1266, need: 0, home: true });
});

test('the quiet: a window over the whole screen sends all but the keeper out, the Arena in front hides the stage', () => {
  const { st, ctx, run, words } = stage({ cast: [J, P, K] });
  for (const [id, x] of [[J, 100], [P, 1800], [K, 300]]) st.post(id, 'rect', [x - 20, x + 20, 48, 140]);
  ctx.stageWindows([{ id: 9, x0: 0, x1: 1920, top: 1080, bottom: 0, app: 'mpv' }]);
  run(12500);
  assert.ok(st.logs().includes(`stage: quiet: an app fills the screen; ${P} stays`));
  assert.deepEqual([words(J), words(K), words(P)], [['quiet out left'], ['quiet out left'], []]);
  st.post(J, 'quiet', ['gone', 'left']);
  assert.ok(st.logs().includes(`${J}: quiet gone (left)`));
  ctx.stageWindows([]);
  ctx.stageArena(true);
  run(12000);
  assert.ok(st.logs().includes('stage: hidden while the Arena is in front'));
  assert.equal(st.stageEl.style.visibility, 'hidden');
  // The views wait just off the stage's left edge and take no pointer.
  assert.ok(st.views().length === 3 && st.views().every((v) => v.x + v.w < 0 && !v.input), JSON.stringify(st.views()));
  assert.ok(st.overlayView().x + st.overlayView().w < 0 && !st.overlayView().input, 'the overlay\'s view too');
  ctx.stageArena(false);
  run(9000);
  assert.ok(st.logs().includes('stage: shown again'));
  assert.equal(st.stageEl.style.visibility, '');
  assert.ok(st.views().every((v) => v.x >= 0), 'back on the stage');
});

test('a chase through the stage: orders to both pages, reports only from the party\'s own frame, the closing end once more', () => {
  const { st, ctx, run } = stage({ cast: [J, T] });
  ctx.stageKeys(60);
  const orders = (id) => st.calls(id, 'chaseOrder').map((c) => c[0]);
  const id = ctx.__stage.chaseStart(T, J);
  assert.equal(id, 1);
  assert.ok(st.logs().includes(`stage: chase 1 ${T} after ${J}`));
  assert.equal(orders(J).at(-1).op, 'invite');
  assert.equal(orders(T).at(-1).op, 'invite');
  assert.equal(ctx.__stage.chaseStart(T, J), null, 'one at a time');
  st.post(J, 'chase', [1, 1, 'ready', 0]);
  st.post(T, 'chase', [1, 1, 'ready', 0], null);
  st.post(T, 'chase', [1, 1, 'ready', 0], st.win(J));
  assert.equal(orders(T).at(-1).op, 'invite', 'a report without its own frame is not taken');
  st.post(T, 'chase', [1, 1, 'ready', 0]);
  assert.equal(orders(T).at(-1).op, 'go');
  st.post(T, 'chase', [1, 1, 'near', 0]);
  st.post(J, 'chase', [1, 1, 'zap', 0]);
  assert.equal(orders(T).at(-1).op, 'react');
  st.post(J, 'chase', [1, 1, 'gone', 0]);
  assert.deepEqual(orders(J).at(-1), { id: 1, role: 'runner', peer: T, op: 'end', at: st.clock.t });
  st.post(J, 'chase', [1, 1, 'done', 0]);
  st.post(T, 'chase', [1, 1, 'done', 0]);
  assert.ok(st.logs().includes(`stage: chase 1 closed (caught-up-and-gone) ${T} after ${J}`));
  assert.deepEqual(orders(J).at(-1), { id: 1, role: 'runner', peer: null, op: 'end', at: st.clock.t });
  const n = orders(J).length;
  run(5000);
  assert.equal(orders(J).length, n, 'orders only on change');
});

test('a page that answers inside its order call hears each order once: the invite, the end, the end after the close', () => {
  const { st, ctx, run } = stage({ cast: [J, T, K] });
  ctx.stageKeys(60);
  run(250);
  // Corvan's page turns a chaser's invite down at once, as his page does
  // for any chase but his card's steal, and its post comes back into the
  // stage while the stage is still telling the orders.
  const w = st.win(K);
  const heard = [];
  w.chaseOrder = (o) => { heard.push(JSON.parse(JSON.stringify(o))); if (o.op === 'invite') st.post(K, 'chase', [1, o.id, 'failed', 0]); };
  assert.equal(ctx.__stage.chaseStart(K, T), 1);
  run(6000);
  assert.ok(st.logs().includes(`stage: chase 1 closed (failed:${K}) ${K} after ${T}`), st.logs().slice(-4).join('\n'));
  assert.deepEqual(heard.map((o) => [o.op, o.peer]), [['invite', T], ['end', T], ['end', null]]);
  assert.deepEqual(st.calls(T, 'chaseOrder').map((c) => [c[0].op, c[0].peer]), [['invite', K], ['end', K], ['end', null]]);
});

test('chase stops and starts: TimeOut, a held party, a key; a failed answer at once tries another pair', () => {
  const { st, ctx, store, S3, run } = stage({ cast: [J, P, T, K] });
  ctx.stageKeys(60);
  run(250);
  // A key pressed 0.3 s before the chase began stops it when its age arrives.
  const t0 = st.clock.t;
  ctx.__stage.chaseStart(T, K);
  st.advance(400);
  ctx.stageKeys(0.7);
  assert.equal(st.calls(K, 'chaseOrder').at(-1)[0].op, 'end');
  run(4250);
  assert.ok(st.logs().includes(`stage: chase 1 closed (key) ${T} after ${K}`), st.logs().join('\n'));
  ctx.stageKeys(60);
  // A key 0.6 s before a start does not stop it.
  assert.equal(ctx.__stage.chaseStart(T, K), 2);
  ctx.stageKeys(0.6);
  run(250);
  assert.equal(st.calls(K, 'chaseOrder').at(-1)[0].op, 'invite');
  st.post(K, 'chase', [1, 2, 'failed', 0]);
  run(4250);
  assert.ok(st.clock.t > t0);
  // Held: the chase ends with "grab".
  ctx.stageKeys(60);
  assert.equal(ctx.__stage.chaseStart(T, J), 3);
  st.post(J, 'grab', true);
  run(4500);
  assert.ok(st.logs().includes(`stage: chase 3 closed (grab) ${T} after ${J}`));
  assert.equal(ctx.__stage.chaseStart(T, J), null, 'not while held');
  st.post(J, 'grab', false);
  // A failed answer 2 s after the start: another pair is tried.
  const first = ctx.__stage.chaseNext(() => 0);
  assert.equal(first, 4);
  const pair = st.logs().at(-1);
  run(2000);
  const [c, r] = pair.split(' ').filter((w) => w.includes('-') || w === P);
  st.post(c, 'chase', [1, 4, 'failed', 0]);
  run(4250);
  assert.ok(st.logs().includes('stage: chase 4 failed at once, chase 5 tried instead'), st.logs().slice(-5).join('\n'));
  const again = st.logs().find((l) => l.startsWith('stage: chase 5 '));
  assert.ok(again && !again.includes(`${c} after ${r}`), again);
  // TimeOut on ends a running chase.
  S3.startChill(store, 0, st.clock.t);
  run(4500);
  assert.ok(st.logs().some((l) => /^stage: chase 5 closed \(chill\)/.test(l)), st.logs().slice(-6).join('\n'));
  assert.equal(ctx.__stage.chaseNext(() => 0), null, 'none under TimeOut');
});

test('ten minutes of homes and trips with four out: a page hears a plan only when its plan changed', () => {
  const { st, ctx, run, plans } = stage({ cast: [J, P, T, K] });
  ctx.stageWindows([XTERM, { ...XTERM, id: 77, x0: 1200, x1: 1800 }]);
  st.post(P, 'branch', BRANCH);
  st.post(P, 'chill', report(40, [], null, { home: true }));
  st.post(J, 'chill', report(72, [[XTERM.id, 340, 1060], [77, 1240, 1760]]));
  st.post(T, 'chill', report(90, [[XTERM.id, 300, 1100], [77, 1200, 1800]]));
  st.post(K, 'chill', report(132, [[XTERM.id, 300, 1100], [77, 1200, 1800]]));
  run(10 * 60000);
  // Pages that never say where they sit have no seat to keep: anyone's new
  // phase may move the others' seats, and nothing else may.
  const phases = st.logs().filter((l) => l.startsWith('stage: home ')).length;
  for (const id of [J, T, K]) {
    const sent = plans(id);
    assert.ok(sent.length >= 2 && sent.length <= phases, `${id}: ${sent.length} plans for ${phases} phase changes`);
    for (let i = 1; i < sent.length; i++) assert.notDeepEqual(sent[i], sent[i - 1], `${id}: plan ${i} repeats the one before`);
    assert.ok(sent.every((p) => !p.home || [XTERM.id, 77, PLANK].includes(p.win)));
  }
  assert.deepEqual(plans(P), [], 'Pipa has no home of the stage\'s');
  const onXterm = (t) => [J, T, K].filter((id) => { const p = plans(id).at(-1); return p && p.on && p.win === t; }).length;
  assert.ok(onXterm(XTERM.id) <= 2 && onXterm(77) <= 2);
});

test('an hour at the desk: one companion stretches with its own word, Pipa\'s with "bird " in front, and the hour starts again', () => {
  const { st, ctx, run, words } = stage({ cast: [J, P, K] });
  ctx.stageWindows([XTERM]);
  st.post(P, 'chill', report(40, [], null, { home: true }));
  st.post(J, 'chill', report(72, [[XTERM.id, 340, 1060]]));
  st.post(K, 'chill', report(132, [[XTERM.id, 300, 1100]]));
  ctx.stageKeys(100);
  run(3601 * 1000);
  const line = st.logs().find((l) => l.startsWith('stage: day: an hour in, '));
  assert.ok(line, 'a stretch after an hour present');
  const who = line.split(' ')[5];
  const want = { [J]: 'stretch', [K]: 'wave', [P]: 'bird win' }[who];
  assert.ok(words(who).includes(want), `${who} was told ${want}: ${words(who)}`);
  assert.equal(st.logs().filter((l) => l.startsWith('stage: day: an hour in, ')).length, 1);
});

test('branch mode with Toffee out: she keeps to the windows, never sees the plank nor counts as its guest, whatever her posts claim', () => {
  const { st, ctx, run, plans } = stage({ cast: [J, P, T, K], chill: true });
  ctx.stageWindows([]);
  st.post(P, 'branch', BRANCH);
  st.post(P, 'chill', report(40, [], null, { full: true, home: true }));
  st.post(J, 'chill', report(72, []));
  st.post(K, 'chill', report(132, []));
  // a report that claims the plank, and an apart post that asks for a seat on the branch
  st.post(T, 'chill', report(109, [[PLANK, 1700, 1809]], [PLANK, 1750]));
  st.post(T, 'apart', { rect: [1000, 1110, 48, 150], goal: null, since: 0, claimT: 0, guest: { want: 1 } });
  run(5000);
  assert.equal(plans(J).at(-1).win, PLANK, 'the heroes are the plank\'s guests');
  const t = plans(T).at(-1);
  assert.notEqual(t.win, PLANK);
  assert.notEqual(t.mode, 'branch');
  assert.ok(st.calls(T, 'catWindows').every((c) => c[0].every((w) => w.id !== PLANK)), 'she never sees it');
  assert.deepEqual(st.calls(T, 'catBranch'), [], 'nor hears the branch');
  const seen = st.calls(P, 'apartPeers').at(-1)[0].find((e) => e.name === T);
  assert.ok(seen, 'Pipa hears where she is');
  assert.equal(seen.guest, null, 'but not as a guest');
});
