// The pointer wiggle on recorded pointer paths and a clock the test holds:
// the shape, the rest, the gates, the pick, the chance, the cooldowns and
// caps, the one refusal taken back; then the toy section on the fake stage.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, memoryStore } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';

const { BrambleWiggle: W } = loadPage(['stage-wiggle.js']);
const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 30 };

// A zig-zag of ±100 pt around (x, y) at 50 ms steps for 900 ms, from t.
function zigzag(d, x, y, t, axis = 'x') {
  for (let i = 0; i <= 18; i++) {
    const o = i % 2 ? 100 : -100;
    d.feed(axis === 'x' ? x + o : x, axis === 'y' ? y + o : y, t + i * 50, false);
  }
  return t + 900;
}
const body = (x, kind = 'cat', h = 100) => [x - 40, x + 40, 48, 48 + h];
const ctx = (t, more = {}) => ({ t, screen: SCREEN, pets: [{ id: T, kind: 'cat', rect: body(1000) }], typingS: 30, awayS: 1, chill: false, menu: false, grab: false, chase: false, ...more });
// Rest from `end` to `at`, polling each 250 ms, and hand back what came.
function rest(d, end, at, more) {
  let got = null;
  const gates = [];
  for (let t = end + 250; t <= at && !got; t += 250) {
    got = d.poll(ctx(t, more));
    const g = d.refusedBy();
    if (g) gates.push(g);
  }
  return { got, gates };
}

test('turns and shapes: a zig-zag counts, a drag, a flick and a slow drift do not', () => {
  assert.equal(W.turnsOf([0, 100, 0, 100, 0, 100]), 4);
  assert.equal(W.turnsOf([0, 89, 0, 89]), 0);
  assert.equal(W.turnsOf([0, 50, 100, 50, 10, 200]), 2);
  const zz = Array.from({ length: 19 }, (_, i) => ({ x: 500 + (i % 2 ? 100 : -100), y: 300, t: i * 50 }));
  assert.deepEqual({ ...W.shape(zz, 900) }, { cx: 500, cy: 300 });
  const drag = Array.from({ length: 19 }, (_, i) => ({ x: 100 + i * 60, y: 300, t: i * 50 }));
  assert.equal(W.shape(drag, 900), null, 'a drag never turns');
  const small = zz.map((p) => ({ ...p, x: 500 + (p.x - 500) * 0.4 }));
  assert.equal(W.shape(small, 900), null, 'too little path and no 90 pt swing');
  assert.equal(W.shape(zz.slice(0, 5), 200), null, 'fewer than six samples');
  assert.equal(W.shape(zz, 2000), null, 'older than 900 ms');
  const big = zz.map((p, i) => ({ ...p, y: 300 + i * 25 }));
  assert.equal(W.shape(big, 900), null, 'outside a 360 box');
});

test('a wiggle 300 pt from Toffee and level with her feet asks her once the pointer rests 1.6 s; 100 pt away is petting', () => {
  const d = W.create(() => 0);
  const end = zigzag(d, 700, 100, 0);
  assert.equal(d.active(), true);
  const r = rest(d, end, end + 2000);
  assert.equal(r.got, T);
  assert.ok(r.got && d.active() === false);
  const e = W.create(() => 0);
  const end2 = zigzag(e, 900, 100, 0);
  assert.deepEqual(rest(e, end2, end2 + 2000), { got: null, gates: ['pp-per-pet-or-range'] });
  // Too high above her feet: more than 2.2 body heights.
  const f = W.create(() => 0);
  const end3 = zigzag(f, 700, 300, 0);
  assert.deepEqual(rest(f, end3, end3 + 2000), { got: null, gates: ['pp-per-pet-or-range'] });
});

test('a pointer that keeps moving for 6 s asks nobody; one that rests 300 pt away asks nobody; the gates are named together', () => {
  const d = W.create(() => 0);
  let t = zigzag(d, 700, 100, 0);
  const seen = [];
  for (let i = 0; i < 30; i++) { t += 200; d.feed(700 + (i % 2) * 50, 100, t, false); d.poll(ctx(t)); seen.push(d.refusedBy()); }
  assert.deepEqual(seen.filter(Boolean), ['pp-pending-expired']);
  const e = W.create(() => 0);
  t = zigzag(e, 700, 100, 0);
  e.feed(700, 100 + 300, t + 50, false);
  assert.deepEqual(rest(e, t + 50, t + 3000).gates, ['pp-leaves']);
  const g = W.create(() => 0);
  t = zigzag(g, 700, 100, 0);
  assert.deepEqual(rest(g, t, t + 2000, { typingS: undefined, chill: true, grab: true, awayS: 120 }).gates, ['pp-gates:typing+chill+grab+away']);
  const h = W.create(() => 0);
  t = zigzag(h, 60, 100, 0);
  assert.deepEqual(rest(h, t, t + 2000, { pets: [{ id: T, kind: 'cat', rect: body(400) }] }).gates, ['pp-edges']);
  const k = W.create(() => 0);
  t = zigzag(k, 700, 100, 0);
  k.feed(700, 100, t + 10, true);
  assert.equal(k.active(), false, 'a held button drops it');
});

test('Pipa needs 4.3 s of rest: held at 2 s, asked at 4.3 s; a move meanwhile drops the ask and spends nothing', () => {
  const pipa = [{ id: P, kind: 'bird', rect: [1060, 1140, 300, 360] }];
  const d = W.create(() => 0);
  let t = zigzag(d, 700, 300, 0);
  assert.deepEqual(rest(d, t, t + 2000, { pets: pipa }), { got: null, gates: [] });
  assert.equal(d.active(), true, 'held');
  assert.equal(rest(d, t + 2000, t + 4250, { pets: pipa }).got, null, 'not yet');
  assert.equal(rest(d, t + 4250, t + 4500, { pets: pipa }).got, P);
  const e = W.create(() => 0);
  t = zigzag(e, 700, 300, 0);
  rest(e, t, t + 2000, { pets: pipa });
  e.feed(720, 300, t + 2100, false);
  assert.deepEqual(rest(e, t + 2100, t + 2400, { pets: pipa }).gates, ['pp-hold-moves']);
  // Nothing was spent: the next wiggle can ask at once (no refractory, no cooldown).
  t = zigzag(e, 700, 300, t + 3000);
  assert.equal(rest(e, t, t + 4500, { pets: pipa }).got, P);
});

test('the chance (0.4, then 0.25), the 20 s look-back after a roll, a minute between plays, 4 min per companion, caps per hour and day', () => {
  const draws = [0.39, 0.3, 0.24];
  const d = W.create(() => draws.shift() ?? 0);
  let t = zigzag(d, 700, 100, 0);
  assert.equal(rest(d, t, t + 2000).got, T, '0.39 < 0.4');
  t = zigzag(d, 700, 100, t + 5000);
  assert.equal(d.active(), false, 'within 20 s of the roll, not looked at');
  t = zigzag(d, 700, 100, 25000);
  assert.deepEqual(rest(d, t, t + 2000).gates, ['pp-limits'], 'a minute between plays');
  t = zigzag(d, 700, 100, 70000);
  assert.deepEqual(rest(d, t, t + 2000).gates, ['pp-per-pet-or-range'], 'four minutes for Toffee');
  t = zigzag(d, 700, 100, 100000);
  const two = [{ id: T, kind: 'cat', rect: body(1000) }, { id: J, kind: 'jolter', rect: body(300, 'jolter', 120) }];
  assert.deepEqual(rest(d, t, t + 2000, { pets: two }).gates, ['pp-chance'], '0.3 >= 0.25 after the first roll');
  // Hourly cap: six plays.
  const c = W.create(() => 0);
  const got = [];
  for (let i = 0; i < 8; i++) {
    const e2 = zigzag(c, 700, 100, i * 250000);
    const r = rest(c, e2, e2 + 2000);
    got.push(r.got || r.gates[0]);
  }
  assert.deepEqual(got, [T, T, T, T, T, T, 'pp-limits', 'pp-limits'], 'six in the hour');
  const e3 = zigzag(c, 700, 100, 3600000 + 1000);
  assert.equal(rest(c, e3, e3 + 2000).got, T, 'the first has left the hour');
});

test('a refusal within 4 s asks one other companion at once; a refusal from that one asks nobody and spends nothing; a late one stays spent', () => {
  const two = [{ id: T, kind: 'cat', rect: body(1000) }, { id: K, kind: 'corvan', rect: body(450, 'corvan', 120) }];
  const d = W.create(() => 0);
  let t = zigzag(d, 700, 100, 0);
  const first = rest(d, t, t + 2000, { pets: two }).got;
  assert.equal(first, K, 'the nearer');
  assert.equal(d.refused(T, t + 2100, two), null, 'not the one asked');
  assert.equal(d.refused(K, t + 2100, two), T);
  assert.equal(d.refused(T, t + 2200, two), null);
  assert.equal(d.refusedLate(), false);
  // Nothing spent: a new wiggle after the look-back asks at once.
  t = zigzag(d, 700, 100, t + 21000);
  assert.equal(rest(d, t, t + 2000, { pets: two }).got, K);
  assert.equal(d.refused(K, t + 2000 + 4500, two), null);
  assert.equal(d.refusedLate(), true);
});

// ---- the toy section on the fake stage ----

const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();

function stage(cast = [J, P, T, K]) {
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store: memoryStore(), seed: 7 });
  const { ctx } = st;
  ctx.Math.random = () => 0;
  ctx.stageCast(cast);
  ctx.stageScreen({ ...SCREEN, left: 0, right: 1920, seamL: 0, seamR: 0 });
  ctx.stageIdle(1);
  ctx.stageKeys(100);
  for (const id of cast) st.post(id, 'ready', 1);
  const at = { [J]: 200, [P]: 1800, [T]: 1000, [K]: 1500 };
  for (const id of cast) st.post(id, 'rect', body(at[id], 'x', id === T ? 100 : 120));
  const wiggle = (x, y) => {
    for (let i = 0; i <= 18; i++) { st.advance(50); ctx.stagePointer(x + (i % 2 ? 100 : -100), y, 0); if (i % 5 === 0) st.tick(); }
  };
  const run = (ms) => { for (let t = 0; t < ms; t += 250) { st.advance(250); st.tick(); } };
  const words = (id) => st.calls(id, { [J]: 'jolterCommand', [K]: 'corvanCommand', [P]: 'catCommand', [T]: 'catCommand' }[id]).map((c) => c[0]);
  return { st, ctx, wiggle, run, words };
}

test('the toy: asked after the wiggle and rest, taken back and asked of another on "toy refused", called off by a press or a key within 20 s', () => {
  const { st, ctx, wiggle, run, words } = stage();
  wiggle(700, 100);
  run(2000);
  assert.ok(st.logs().includes(`stage: wiggle, ${T} is asked to play`), st.logs().slice(-4).join('\n'));
  assert.deepEqual(words(T), ['toy']);
  st.post(T, 'log', '12.00 toy refused: eating');
  const again = st.logs().find((l) => l.startsWith(`stage: ${T} refused the toy, `));
  assert.match(again, new RegExp(`^stage: ${T} refused the toy, (${J}|${K}) is asked instead$`));
  const other = again.includes(J) ? J : K;
  assert.deepEqual(words(other), ['toy']);
  ctx.stagePointer(700, 100, 1);
  assert.ok(st.logs().includes(`stage: toy of ${other} stopped (mouse press)`));
  assert.deepEqual(words(other), ['toy', 'toy off']);
  // A later wiggle for Pipa, then a key after 25 s: too old to call off.
  const b = stage([P, T]);
  b.st.post(P, 'rect', [1040, 1120, 300, 360]);
  b.st.post(T, 'rect', body(200));
  b.wiggle(700, 300);
  b.run(4500);
  assert.deepEqual(b.words(P), ['bird toy'], b.st.logs().slice(-4).join('\n'));
  b.run(25000);
  b.ctx.stageKeys(0.5);
  assert.ok(!b.st.logs().some((l) => l.startsWith('stage: toy of')));
});

test('a Play Tag start calls the toy off; a refusal that comes too late says the play stays spent', () => {
  const { st, ctx, wiggle, run, words } = stage();
  wiggle(700, 100);
  run(2000);
  assert.deepEqual(words(T), ['toy']);
  ctx.stageTagToggle();
  run(250);
  assert.ok(st.logs().includes(`stage: toy of ${T} stopped (tagplay)`), st.logs().slice(-5).join('\n'));
  const b = stage([T, J]);
  b.wiggle(700, 100);
  b.run(2000);
  b.run(5000);
  b.st.post(T, 'log', '12.00 toy refused: busy');
  assert.ok(b.st.logs().includes(`stage: ${T} refused the toy, nobody else to ask (too late to take back: the play stays spent)`), b.st.logs().slice(-3).join('\n'));
});
