// The chase timeline and its pickers on a clock the test holds: every step,
// deadline and cap, the gags' reacts, the steals' way back, and the checks.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from '../pages/load.mjs';

const { BrambleChase: B } = loadPage(['stage-chase.js']);
const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';

function director() {
  const clock = { t: 10000 };
  const d = B.create(() => clock.t);
  const rep = (pet, state, id = d.active() ? d.active().id : 1) => d.report(pet, [1, id, state, clock.t]);
  const at = (ms) => { clock.t = 10000 + ms; return d.tick(); };
  return { d, clock, rep, at };
}

test('sanitizeReport takes [1, id, state, t] only, a bad time reading 0', () => {
  const cases = [
    [[1, 3, 'ready', 5], [1, 3, 'ready', 5]], [[1, 3, 'head', NaN, 'x'], [1, 3, 'head', 0]], [[1, 1e9, 'gave', 0], [1, 1e9, 'gave', 0]],
    [[1, 3, 'ready'], null], [[2, 3, 'ready', 0], null], [[1, 0, 'ready', 0], null], [[1, 1e9 + 1, 'ready', 0], null], [[1, 1.5, 'ready', 0], null],
    [[1, 3, 'wave', 0], null], [{ 0: 1, 1: 3, 2: 'ready', 3: 0, length: 4 }, null],
  ];
  for (const [v, want] of cases) assert.deepEqual(plain(B.sanitizeReport(v)), want, JSON.stringify(v));
});

test('a plain chase: invites 700 ms ahead, go at the later invite time, leave 350 ms after near, closed when both are done', () => {
  const { d, rep, at } = director();
  assert.equal(d.start(J, P, J), 1);
  assert.equal(d.start(T, K, K), null, 'one chase at a time');
  assert.deepEqual(plain(d.orderFor(J)), { id: 1, role: 'chaser', peer: P, op: 'invite', at: 10700 });
  assert.deepEqual(plain(d.orderFor(P)), { id: 1, role: 'runner', peer: J, op: 'invite', at: 10700 });
  assert.equal(rep(T, 'ready'), false, 'a third companion');
  assert.equal(rep(J, 'ready', 2), false, 'another chase');
  at(100);
  rep(J, 'ready');
  assert.equal(d.orderFor(J).op, 'invite');
  rep(P, 'ready');
  assert.deepEqual(plain(d.orderFor(J)), { id: 1, role: 'chaser', peer: P, op: 'go', at: 10700 });
  assert.equal(d.orderFor(P).op, 'invite', 'the runner keeps its invite');
  at(3000);
  rep(J, 'zap');
  assert.deepEqual(plain(d.orderFor(P)), { id: 1, role: 'runner', peer: J, op: 'react', at: 13000 }, 'Jolter\'s gag is his, the runner reacts');
  rep(J, 'near');
  assert.deepEqual([d.active().step, plain(d.orderFor(P)).op, d.orderFor(P).at], ['leave', 'leave', 13350]);
  rep(P, 'gone');
  assert.equal(d.active().step, 'end');
  assert.deepEqual(plain(d.orderFor(J)), { id: 1, role: 'chaser', peer: P, op: 'end', at: 13000 }, 'end orders are never delayed');
  rep(J, 'done');
  assert.ok(d.active());
  rep(P, 'done');
  assert.equal(d.active(), null);
  assert.deepEqual(plain(d.lastEnded()), { id: 1, chaser: J, runner: P, why: 'caught-up-and-gone', at: 13000 });
  assert.equal(d.start(T, K, K), 2);
});

test('deadlines and caps: invite 6 s, go 25 s, leave 8 s, 30 s in all, 90 s once the chaser made headway, 4 s to say done', () => {
  const cases = [
    ['invite', [], [[5999, null], [6000, 'end']], 'timeout:invite'],
    ['go', [[0, J, 'ready'], [0, T, 'ready']], [[24999, null], [25000, 'end']], 'timeout:go'],
    ['leave', [[0, J, 'ready'], [0, T, 'ready'], [1000, J, 'near']], [[8999, null], [9000, 'end']], 'timeout:leave'],
    ['runner head in leave', [[0, J, 'ready'], [0, T, 'ready'], [1000, J, 'near'], [8000, T, 'head']], [[15999, null], [16000, 'end']], 'timeout:leave'],
    ['cap', [[0, J, 'ready'], [0, T, 'ready'], [20000, J, 'near'], [27000, T, 'head']], [[29999, null], [30000, 'end']], 'cap'],
    ['head cap', [[0, J, 'ready'], [0, T, 'ready'], [20000, J, 'head'], [40000, J, 'head'], [60000, J, 'head'], [80000, J, 'head']], [[89999, null], [90000, 'end']], 'cap'],
  ];
  for (const [name, script, checks, why] of cases) {
    const { d, clock, at } = director();
    d.start(J, T, J);
    for (const [ms, pet, st] of script) { at(ms); d.report(pet, [1, 1, st, clock.t]); }
    for (const [ms, step] of checks) {
      at(ms);
      assert.equal(step === 'end' ? d.active().step : null, step === 'end' ? 'end' : null, `${name} at ${ms}`);
      if (step === null) assert.notEqual(d.active().step, 'end', `${name} at ${ms}`);
    }
    assert.equal(at(checks.at(-1)[0] + 3999), null, `${name}: still ending`);
    assert.equal(at(checks.at(-1)[0] + 4000), why, `${name}: closed`);
    assert.equal(d.active(), null);
  }
});

test('failed ends for both at once; a runner\'s gag makes the chaser react while leaving, once', () => {
  const { d, rep, at } = director();
  d.start(T, K, K);
  rep(T, 'ready');
  rep(K, 'ready');
  rep(K, 'zap');
  assert.equal(d.orderFor(T).op, 'go', 'no react before the leave step');
  rep(T, 'near');
  at(500);
  assert.equal(rep(K, 'zap'), true);
  assert.deepEqual(plain(d.orderFor(T)), { id: 1, role: 'chaser', peer: K, op: 'react', at: 10500 });
  assert.equal(rep(K, 'zap'), false, 'once per chase');
  rep(K, 'failed');
  assert.equal(d.lastEnded(), null);
  assert.deepEqual([d.active().step, d.orderFor(K).op], ['end', 'end']);
  assert.equal(rep(T, 'failed'), false, 'already ending');
  assert.equal(at(4500), `failed:${K}`);
});

test('steals: the owner leaves too unless it is Toffee, headway is ignored, gone with the object goes back, and every way out ends it', () => {
  const steal = (owner, thief, object, script) => {
    const { d, rep, at } = director();
    assert.equal(d.start(owner, thief, B.gagOwner(owner), object), 1);
    assert.equal(d.orderFor(owner).object, object);
    rep(owner, 'ready');
    rep(thief, 'ready');
    return script({ d, rep, at });
  };
  steal(J, P, 'jolter-ball', ({ d, rep, at }) => {
    at(1000);
    assert.equal(rep(J, 'head'), false, 'head is ignored in a steal');
    rep(J, 'near');
    assert.deepEqual([d.orderFor(J).op, d.orderFor(J).at, d.orderFor(P).op], ['leave', 11350, 'leave']);
    rep(P, 'took');
    rep(P, 'gone');
    assert.deepEqual(plain(d.active()), { id: 1, chaser: J, runner: P, step: 'back', object: 'jolter-ball', took: true });
    at(1000 + 14999);
    assert.equal(d.active().step, 'back');
    rep(P, 'gave');
    assert.equal(at(20000), 'handed-back');
    assert.deepEqual(plain(d.lastEnded()), { id: 1, chaser: J, runner: P, why: 'handed-back', at: 30000, object: 'jolter-ball', took: true, gave: true });
  });
  steal(T, K, 'toffee-bowl', ({ d, rep }) => {
    rep(T, 'near');
    assert.equal(d.orderFor(T).op, 'go', 'Toffee as the owner does not leave');
    rep(K, 'took');
    rep(K, 'done');
    assert.deepEqual([d.active().step, d.orderFor(T).op, d.orderFor(T).object], ['end', 'end', 'toffee-bowl']);
  });
  for (const [object, owner, back] of [['jolter-spark', J, 26000], ['corvan-card', K, 32000], ['jolter-ball', J, 15000]]) {
    const thief = { 'jolter-spark': T, 'corvan-card': P, 'jolter-ball': P }[object];
    steal(owner, thief, object, ({ d, rep, at }) => {
      rep(owner, 'near');
      rep(thief, 'took');
      at(1000);
      rep(thief, 'gone');
      at(1000 + back - 1);
      assert.equal(d.active().step, 'back', object);
      at(Math.min(1000 + back, 50000));
      assert.equal(d.active().step, 'end', object);
      at(Math.min(1000 + back, 50000) + 4000);
      assert.equal(d.lastEnded().why, 1000 + back >= 50000 ? 'cap' : 'timeout:back', object);
    });
  }
  // Gone without the object taken ends it plainly; a steal that is not listed is refused.
  steal(K, P, 'corvan-card', ({ d, rep }) => { rep(K, 'near'); rep(P, 'gone'); assert.equal(d.active().step, 'end'); });
  const { d } = director();
  assert.equal(d.start(J, P, J, 'toffee-bowl'), null);
  assert.equal(d.start(P, J, J, 'jolter-ball'), null, 'owner and thief the other way round');
  assert.equal(d.start(J, J, J), null);
  assert.equal(d.abort(), false, 'nothing to abort');
});

test('abort ends a running chase with its reason once', () => {
  const { d, at } = director();
  d.start(T, J, J);
  assert.equal(d.abort('key'), true);
  assert.equal(d.abort('grab'), false);
  assert.equal(at(4000), 'key');
  d.start(T, J, J);
  d.abort();
  assert.equal(at(8000), 'abort');
});

test('pickPair and pickSteal: ready pairs only, not the last gag or pair, not the skipped, none under TimeOut', () => {
  const all = [J, P, T, K];
  const keys = (o) => (o ? o.key : null);
  assert.equal(keys(B.pickPair({ ready: all, rnd: () => 0 })), `${P}+${T}`);
  assert.equal(keys(B.pickPair({ ready: all, rnd: () => 0.99 })), `${T}+${K}`);
  assert.equal(keys(B.pickPair({ ready: all, rnd: () => NaN })), `${P}+${T}`, 'a bad draw counts as 0');
  assert.equal(keys(B.pickPair({ ready: all, rnd: () => 1 })), `${T}+${K}`, 'at most the last');
  assert.equal(keys(B.pickPair({ ready: [T, P], rnd: () => 0, last: { pair: `${P}+${T}`, gag: 'pipa-liftoff' } })), null, 'only the last pair is left');
  assert.equal(keys(B.pickPair({ ready: all, rnd: () => 0, last: { gag: 'pipa-liftoff' }, skip: [`${P}+${J}`] })), `${T}+${J}`);
  assert.equal(B.pickPair({ ready: all, rnd: () => 0, chill: true }), null);
  assert.equal(B.pickPair({ rnd: () => 0 }), null);
  const s = B.pickSteal({ ready: all, rnd: () => 0, last: { object: 'jolter-ball' } });
  assert.deepEqual([s.object, s.chaser, s.runner], ['toffee-bowl', T, K]);
  assert.equal(B.pickSteal({ ready: [J, P], rnd: () => 0, last: { pair: `${P}+${J}` } }), null);
  assert.equal(B.gagOwner(J), 'chaser');
  assert.equal(B.gagOwner(T), 'runner');
});
