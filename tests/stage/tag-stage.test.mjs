// The stage page's Play Tag section on the fake stage: starting from the
// menu, the orders, the user's clicks turned into Corvan's moves, the click
// catch lease counted message by message, the end lines and the bests.
import test from 'node:test';
import assert from 'node:assert/strict';
import { memoryStore } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';

const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 30, left: 0, right: 1920, seamL: 0, seamR: 0 };
const XTERM = { id: 4194310, x0: 300, x1: 1100, top: 700, bottom: 200, app: '' };
const H = 120;
const body = (x, y = 48) => [x - 66, x + 66, y, y + H];

function stage({ cast = [J, P, K], store = memoryStore() } = {}) {
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store });
  const { ctx } = st;
  ctx.stageCast(cast);
  ctx.stageScreen(SCREEN);
  ctx.stageWindows([XTERM]);
  ctx.stageIdle(0);
  ctx.stageKeys(100);
  for (const id of cast) st.post(id, 'ready', 1);
  const at = { [J]: 200, [K]: 1400, [P]: 1700, [T]: 1800 };
  // Corvan's page posts his body every half second unless told to be silent.
  let silent = false;
  const beat = () => { if (!silent && cast.includes(K)) st.post(K, 'rect', body(at[K])); };
  for (const id of cast) st.post(id, 'rect', body(at[id]));
  if (cast.includes(K)) st.post(K, 'chill', { w: 132, ways: [], at: null, stuck: false, busy: false });
  const run = (ms) => {
    for (let t = 0; t < ms; t += 250) {
      st.advance(250);
      if (st.clock.t % 500 === 0) beat();
      st.tick();
    }
  };
  const orders = (id) => st.calls(id, 'tagOrder').map((c) => c[0]);
  const moves = () => st.calls(K, 'tagMove').map((c) => c[0]);
  // A page point to the CSS pixel the stage document sees.
  const press = (x, y, o) => st.press(x, SCREEN.h - y, o);
  return { st, ctx, store, run, orders, moves, press, at, hush: (v) => { silent = v; }, move: (id, x) => { at[id] = x; st.post(id, 'rect', body(x)); } };
}

test('a round from the menu: the orders, clicks become Corvan\'s moves, the chasers let clicks through, a right click stops it', () => {
  const { st, ctx, run, orders, moves, press } = stage();
  ctx.stageTagToggle();
  assert.ok(st.logs().includes(`stage: tagplay 1 starts, ${J} after Corvan`));
  assert.deepEqual(orders(K), [{ id: 1, role: 'runner', peer: null, op: 'play', at: NOON + 3000 }]);
  assert.deepEqual(orders(J), [{ id: 1, role: 'chaser', peer: K, op: 'hunt', at: NOON + 6000 }]);
  assert.deepEqual(orders(P), [], 'Pipa has no part');
  assert.equal(ctx.stageTagItem(K).on, true);
  assert.equal(ctx.stageTagItem(J), null);
  assert.equal(ctx.__stage && ctx.BrambleStagePlays.tag.refusesPointer(J), true);
  assert.equal(ctx.BrambleStagePlays.tag.refusesPointer(P), true);
  assert.equal(ctx.BrambleStagePlays.tag.refusesPointer(K), false);
  // A click in the count step is kept and made at play.
  press(1500, 100);
  assert.deepEqual(moves(), []);
  run(3250);
  assert.deepEqual(moves(), [{ n: 1, move: 'walk', win: 'floor', x: 1500, y: 48, shift: false, gait: 'walk' }]);
  assert.ok(st.logs().includes('stage: tagplay click 1500,100: walk 1 to the floor'));
  // On the xterm: a Shadow Step, one ink, to its top.
  press(700, 400);
  assert.deepEqual(moves().at(-1), { n: 2, move: 'step', win: XTERM.id, x: 700, y: 700, shift: false, gait: 'walk' });
  // Far along the floor: a run; a second click soon after and near: a sprint.
  press(1800, 60);
  run(250);
  press(1820, 60);
  assert.deepEqual(moves().slice(-2).map((m) => m.gait), ['run', 'sprint']);
  st.post(K, 'tagplay', [1, 1, 'refused', 4]);
  assert.ok(st.logs().includes('stage: tagplay 1 refused move 4'));
  assert.equal(st.shown('tp-miss').length, 1, 'the miss mark at the refused click');
  press(600, 600, { button: 2 });
  assert.ok(st.logs().some((l) => l.startsWith('stage: tagplay 1 over (right-click) ')), st.logs().slice(-4).join('\n'));
  assert.deepEqual(orders(K).at(-1).op, 'end');
  assert.equal(st.shown('tp-hud').length, 1);
  assert.equal(st.shown('tp-hud')[0].children.find((c) => c.className === 'tp-main').textContent, 'Stopped');
  st.post(K, 'tagplay', [1, 1, 'done', 0]);
  st.post(J, 'tagplay', [1, 1, 'done', 0]);
  run(3250);
  assert.equal(st.shown('tp-hud').length, 0, 'the end line goes after 3 s');
  assert.equal(ctx.BrambleStagePlays.tag.refusesPointer(J), false);
});

test('the lease: tagzones once, tag [1, n] at most once a second and only while Corvan posts, released once at the end', () => {
  const { st, ctx, run, hush, press } = stage();
  ctx.stageTagToggle();
  const renewals = () => st.sent('tag').filter((v) => v[0] === 1);
  for (let i = 0; i < 30; i++) { run(1000); press(1400 + (i % 2) * 10, 60); }
  assert.deepEqual(st.sent('tagzones'), [[[0, 1920, 48, 1050]]]);
  const n = renewals().length;
  assert.ok(n >= 28 && n <= 31, `${n} renewals in 30 s`);
  assert.deepEqual(renewals().map((v) => v[1]), Array.from({ length: n }, (_, i) => i + 1), 'counting up');
  hush(true);
  run(5000);
  assert.ok(renewals().length <= n + 2, 'none after 2 s of silence');
  const before = renewals().length;
  run(5000);
  assert.equal(renewals().length, before);
  // The native side lets go: the round ends, the lease is released once.
  ctx.stageTagEnd('lapse');
  assert.ok(st.logs().includes('stage: tagplay bands dropped by the app (lapse)'));
  assert.ok(st.logs().some((l) => l.startsWith('stage: tagplay 1 over (app-lapse)')));
  run(6000);
  assert.deepEqual(st.sent('tag').filter((v) => v[0] === 0), [[0]]);
  assert.deepEqual(st.sent('tagzones').at(-1), []);
  assert.equal(st.sent('tagzones').length, 2);
});

test('end lines by cause: another app in front says so, the native cap and a lapse read neutral', () => {
  for (const [why, line] of [['app', 'Stopped: another app came to the front'], ['cap', 'Round over'], ['lapse', 'Round over']]) {
    const { st, ctx, run } = stage();
    ctx.stageTagToggle();
    run(4000);
    ctx.stageTagEnd(why);
    assert.equal(st.shown('tp-hud')[0].children.find((c) => c.className === 'tp-main').textContent, line, why);
  }
});

test('a scored round stores its best as text, a stopped one does not; Ink Harvest keeps its own', () => {
  const store = memoryStore({ 'bramble.tagplay-best': '30' });
  const { st, ctx, run, press } = stage({ store });
  ctx.stageTagToggle();
  for (let i = 0; i < 12; i++) { run(10000); press(1400, 60); }
  run(3250);
  assert.ok(st.logs().includes('stage: tagplay 1 over (free) 120 s'), st.logs().filter((l) => l.includes('over')).join('\n'));
  assert.equal(store.data.get('bramble.tagplay-best'), '120');
  assert.equal(st.shown('tp-hud')[0].children.find((c) => c.className === 'tp-main').textContent, 'You got away · 120 s · best 120 s');
  run(8000);
  ctx.stageHarvestToggle();
  assert.ok(st.logs().includes(`stage: tagplay 2 starts (Ink Harvest), ${J} after Corvan`));
  run(4000);
  assert.equal(st.shown('tp-drop').length, 3, 'three drops up');
  ctx.stageHarvestToggle();
  assert.ok(st.logs().some((l) => l.startsWith('stage: tagplay 2 over (menu) 1 s, Ink Harvest 0 ink')));
  assert.equal(store.data.get('bramble.inkharvest-best'), undefined);
  run(500);
  assert.equal(st.shown('tp-drop').length, 0, 'the drops fade at the end');
});

test('not started: Corvan not up, TimeOut on, no one to chase him; Playtime gives way and a menu command stops the round', () => {
  const a = stage({ cast: [J, P] });
  a.ctx.stageTagToggle();
  assert.ok(a.st.logs().includes('stage: tagplay not started (Corvan is not up)'));
  const b = stage({ cast: [P, K] });
  b.ctx.stageTagToggle();
  assert.ok(b.st.logs().includes('stage: tagplay not started (no one to chase him)'));
  assert.equal(b.ctx.stageTagItem(K).can, false);
  const c = stage();
  c.ctx.BrambleSettings3d.startChill(c.store, 0, c.st.clock.t);
  c.run(500);
  c.ctx.stageTagToggle();
  assert.ok(c.st.logs().includes('stage: tagplay not started (TimeOut is on)'));
  const d = stage();
  d.run(250);
  d.ctx.BrambleTogether.live.reset();
  d.run(250);
  assert.equal(d.ctx.BrambleTogether.live.toggle(d.st.clock.t), 'start');
  d.ctx.stageTagToggle();
  assert.equal(d.ctx.BrambleTogether.live.running(), false, 'Playtime gave way');
  d.run(500);
  d.ctx.stageCommand(J, 'wave');
  assert.ok(d.st.logs().some((l) => l.startsWith('stage: tagplay 1 over (command)')));
  assert.equal(d.st.shown('tp-hud')[0].children.find((x) => x.className === 'tp-main').textContent, 'Stopped by a menu pick');
});

test('a chaser tags Corvan after the head start: the catcher\'s line and best', () => {
  const { st, ctx, run, move, press } = stage();
  ctx.stageTagToggle();
  st.post(J, 'tagplay', [1, 1, 'ready', 0]);
  run(4000);
  press(1400, 60);
  run(2500);
  move(J, 1420);
  run(250);
  assert.ok(st.logs().some((l) => l.startsWith(`stage: tagplay 1 over (tagged, ${J}) 3 s`)), st.logs().slice(-5).join('\n'));
  assert.match(st.shown('tp-hud')[0].children.find((c) => c.className === 'tp-main').textContent, /^Jolter got you · 3 s · best 3 s$/);
});
