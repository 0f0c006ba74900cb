// The Chill rules in Node: seats, the branch mode, homes, the TimeOut switch,
// the daily rhythm, named moments, the quiet and the front-window glance,
// all on a clock the test holds.
import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, memoryStore, plain } from '../pages/load.mjs';

const { BrambleChill: C, BrambleSettings3d: S3 } = loadPage(['settings3d.js', 'stage-chill.js']);
const W = (id, x0, x1, top = 500) => ({ id, x0, x1, top, bottom: top - 300, app: 'term' });
const J = 'hero-jolter', P = 'bluebird', T = 'cat-toffee', K = 'hero-corvan';
const branch = (a, b, extra = {}) => ({ v: 1, key: 'k', side: 1, edgeX: 1920, yb: 900, L: b - a, a, b, growing: 0, line: [[a, 900], [b, 910]], th: [[0, 4], [1, 4]], held: [], ...extra });

test('sanitizeReport: a bad width or ways refuses the report, bad rows are skipped, a malformed place reads as none', () => {
  const good = { w: 72, ways: [[5, 0, 100]], at: [5, 50], full: 1, stuck: true, busy: 'yes', home: true };
  assert.deepEqual(plain(C.sanitizeReport(good)), { w: 72, ways: [[5, 0, 100]], at: [5, 50], full: false, stuck: true, busy: false, home: true });
  for (const bad of [{ ...good, w: 0 }, { ...good, w: 601 }, { ...good, w: NaN }, { ...good, w: '72' }, { ...good, ways: {} }, null, [], 'x']) {
    assert.equal(C.sanitizeReport(bad), null, JSON.stringify(bad));
  }
  const rows = [[1, 0, 10], [1, 10, 0], [1, 0], [1, 0, 10, 4], [1, 'a', 3], [2, -5, 5]];
  assert.deepEqual(plain(C.sanitizeReport({ w: 600, ways: rows }).ways), [[1, 0, 10], [2, -5, 5]]);
  assert.equal(C.sanitizeReport({ w: 1, ways: Array(100).fill([1, 0, 1]) }).ways.length, 64, 'only the first 64 rows');
  for (const at of [[1], [1, NaN], 'x', [1, 2, 3], { 0: 1, 1: 2 }]) assert.equal(C.sanitizeReport({ w: 10, at }).at, null, JSON.stringify(at));
  assert.deepEqual(plain(C.sanitizeReport({ w: 10 })).ways, []);
  const hostile = { get w() { throw new Error('no'); } };
  assert.equal(C.sanitizeReport(hostile), null);
});

test('plan packs one window from its low end, keeps sitters near their seat, and seats the widest first', () => {
  const wins = [W(1, 0, 400)];
  const way = [[1, 0, 400]];
  // Three companions of 100 need 110 between centres: 50, 160, 270; the fourth has no room.
  const four = [J, P, T, K].map((id) => ({ id, w: 100, ways: way, at: null }));
  const p = C.plan(four, wins);
  assert.deepEqual(plain(p.seats), { [J]: { win: 1, x: 50 }, [P]: { win: 1, x: 160 }, [T]: { win: 1, x: 270 } });
  assert.deepEqual(plain(p.left), [K]);
  // A sitter within 40 points outside its way keeps its x; the others pack around it.
  const s = C.plan([{ id: J, w: 60, ways: [[1, 100, 300]], at: [1, 95] }, { id: K, w: 130, ways: way, at: null }], wins);
  assert.deepEqual(plain(s.seats[J]), { win: 1, x: 95 });
  assert.ok(Math.abs(s.seats[K].x - (95 + 1.1 * 95)) < 1e-9, 'beside the sitter at the pitch');
  // One sitting on a window it lists no way on gets its own spot as a way.
  assert.deepEqual(plain(C.plan([{ id: J, w: 72, ways: [], at: [1, 200] }], wins).seats[J]), { win: 1, x: 200 });
  // Widest first: the wide one takes the front window's only room.
  const w2 = [W(1, 0, 150), W(2, 0, 150)];
  const both = C.plan([{ id: J, w: 72, ways: [[1, 0, 150], [2, 0, 150]], at: null }, { id: K, w: 132, ways: [[1, 0, 150]], at: null }], w2);
  assert.deepEqual(plain(both.seats), { [K]: { win: 1, x: 66 }, [J]: { win: 2, x: 36 } });
  // A cap of two per window.
  assert.equal(C.plan(four, wins, 2).left.length, 2);
});

test('plan takes the second plan when the sitters\' own places leave someone out', () => {
  // Sitting in the middle, Jolter leaves room for neither other; packed from the low end two fit.
  const wins = [W(1, 0, 300)];
  const way = [[1, 0, 300]];
  const pets = [{ id: J, w: 100, ways: way, at: [1, 150] }, { id: K, w: 100, ways: way, at: null }, { id: T, w: 100, ways: way, at: null }];
  const p = C.plan(pets, wins);
  assert.equal(p.left.length, 1, 'two seated instead of one');
  assert.deepEqual(plain(p.seats[J]), { win: 1, x: 50 });
  assert.equal(p.seats[K].x, 160);
});

test('step: win to branch after 4000 ms without room, back after 8000 ms with room', () => {
  const run = (mode, script) => {
    let st = { mode, since: null };
    return script.map(([t, fits]) => { st = C.step(st, fits, t); return st.mode; });
  };
  assert.deepEqual(run('win', [[0, false], [3999, false], [4000, false]]), ['win', 'win', 'branch']);
  assert.deepEqual(run('win', [[0, false], [3000, true], [3500, false], [7000, false], [7500, false]]), ['win', 'win', 'win', 'win', 'branch']);
  assert.deepEqual(run('branch', [[0, true], [7999, true], [8000, true]]), ['branch', 'branch', 'win']);
});

test('decide: no windows for four seats all but Toffee on the branch, the plank offered once Pipa is full', () => {
  const members = [
    { id: J, kind: 'jolter', w: 72, ways: [], at: null }, { id: P, kind: 'bird', w: 40, ways: [], at: null, full: false },
    { id: T, kind: 'cat', w: 90, ways: [], at: null }, { id: K, kind: 'corvan', w: 132, ways: [], at: null },
  ];
  const br = branch(1700, 1800);
  let st = null;
  let d;
  for (const t of [0, 2000, 3999]) { d = C.decide(members, [], br, 1920, st, t); st = d.state; }
  assert.equal(st.mode, 'win');
  assert.deepEqual(plain(d.msgs[J]), plain(C.WAIT));
  d = C.decide(members, [], br, 1920, st, 4000);
  st = d.state;
  assert.equal(st.mode, 'branch');
  const need = Math.ceil(1.1 * (72 + 40 + 132) + 16);
  assert.deepEqual(plain(d.msgs[J]), { on: true, mode: 'branch', win: null, x: 0, need }, 'not offered yet: the branch is short');
  assert.deepEqual(plain(d.msgs[T]), plain(C.WAIT), 'Toffee kept off, with no window seat');
  assert.deepEqual(plain(d.out), [T]);
  assert.equal(d.plank, null);
  d = C.decide(members.map((m) => (m.id === P ? { ...m, full: true } : m)), [], br, 1920, st, 4250);
  st = d.state;
  assert.deepEqual(plain(d.plank), { id: 900000001, x0: 1700, x1: 1800, top: 905, bottom: 891, app: '' });
  assert.equal(d.msgs[J].win, 900000001);
  assert.deepEqual(plain(d.msgs[P]), { on: true, mode: 'branch', win: null, x: 0, need });
  d = C.decide(members, [], br, 1920, st, 4500);
  assert.ok(d.plank, 'once offered it stays offered');
  // Seats along the squeezed branch: Pipa first, then Jolter, then Corvan, inside [a, b].
  const xs = [J, K].map((id) => d.msgs[id].x);
  assert.ok(xs[0] < xs[1] && xs.every((x) => x >= 1700 && x <= 1800), JSON.stringify(xs));
});

test('decide: back to the windows only after 8 s of room, and never from under a companion on the plank', () => {
  const m = (at) => [{ id: J, kind: 'jolter', w: 72, ways: [[1, 0, 400]], at }, { id: P, kind: 'bird', w: 40, ways: [[1, 0, 400]], at: null, full: true }];
  const br = branch(1500, 1800);
  let st = { mode: 'branch', since: null, out: [], outAt: {}, tried: {}, offered: true };
  let d;
  for (const t of [0, 7999]) { d = C.decide(m(null), [W(1, 0, 400)], br, 1920, st, t); st = d.state; }
  assert.equal(st.mode, 'branch');
  d = C.decide(m([900000001, 1600]), [W(1, 0, 400)], br, 1920, st, 9000);
  st = d.state;
  assert.equal(st.mode, 'branch', 'someone stands on the plank');
  d = C.decide(m(null), [W(1, 0, 400)], br, 1920, st, 9250);
  assert.equal(d.state.mode, 'win');
  assert.equal(d.plank, null);
  assert.deepEqual(plain(d.msgs[J]), { on: true, mode: 'win', win: 1, x: 36, need: 0 });
  // Toffee never stands on the plank: her claim to holds no branch mode.
  const withCat = (at) => [...m(null), { id: T, kind: 'cat', w: 109, ways: [[1, 250, 359]], at }];
  let sc = { mode: 'branch', since: null, out: [], outAt: {}, tried: {}, offered: true };
  for (const t of [0, 7999]) sc = C.decide(withCat(null), [W(1, 0, 400)], br, 1920, sc, t).state;
  assert.equal(sc.mode, 'branch');
  assert.equal(C.decide(withCat([900000001, 1600]), [W(1, 0, 400)], br, 1920, sc, 9000).state.mode, 'win');
  // No Pipa, or no branch: branch mode cannot start.
  const alone = [{ id: J, kind: 'jolter', w: 72, ways: [], at: null }];
  assert.equal(C.decide(alone, [], br, 1920, { mode: 'win', since: 0 }, 5000).state.mode, 'win');
  assert.equal(C.decide(m(null), [], null, 1920, { mode: 'win', since: 0 }, 5000).state.mode, 'win');
});

test('decide: a stuck companion is kept off, offered again after 30 s with its stuck word ignored for 4 s', () => {
  const br = branch(1500, 1800);
  const mem = (stuck) => [{ id: J, kind: 'jolter', w: 72, ways: [], at: null, stuck }, { id: P, kind: 'bird', w: 40, ways: [], at: null, full: true }];
  let st = { mode: 'branch', since: null, out: [], outAt: {}, tried: {}, offered: true };
  let d = C.decide(mem(true), [], br, 1920, st, 1000);
  st = d.state;
  assert.deepEqual(plain(d.out), [J]);
  assert.deepEqual(plain(d.msgs[J]), plain(C.WAIT));
  d = C.decide(mem(true), [], br, 1920, st, 30999);
  st = d.state;
  assert.deepEqual(plain(d.out), [J]);
  d = C.decide(mem(true), [], br, 1920, st, 31000);
  st = d.state;
  assert.deepEqual(plain(d.out), [], 'offered again');
  assert.equal(d.msgs[J].win, 900000001);
  d = C.decide(mem(true), [], br, 1920, st, 34999);
  st = d.state;
  assert.deepEqual(plain(d.out), [], 'inside the grace');
  d = C.decide(mem(true), [], br, 1920, st, 35000);
  assert.deepEqual(plain(d.out), [J]);
});

test('branchNeed, branchTarget, branchSeats and branchOrder', () => {
  assert.equal(C.branchNeed([]), 0);
  assert.equal(C.branchNeed([72, 132]), Math.ceil(1.1 * 204 + 16));
  assert.equal(C.branchTarget([1000, 1000], 1920), 1920 - 240);
  assert.equal(C.branchRoom(200), 0);
  // Room to spare: the row is centred, 8 from its start.
  const roomy = plain(C.branchSeats([{ id: 'a', w: 100 }, { id: 'b', w: 100 }], 0, 1000));
  const need = Math.ceil(220 + 16);
  assert.deepEqual(roomy, { a: (1000 - need) / 2 + 8 + 55, b: (1000 - need) / 2 + 8 + 165 });
  // Squeezed: shares shrink with the span and stay inside it.
  const tight = C.branchSeats([{ id: 'a', w: 100 }, { id: 'b', w: 100 }], 0, 118);
  const k = 118 / need;
  assert.ok(Math.abs(tight.a - (8 * k + 55 * k)) < 1e-9 && tight.b <= 118 - 50 * k + 1e-9);
  const mem = [{ id: P, kind: 'bird', w: 40 }, { id: J, kind: 'jolter', w: 72 }, { id: T, kind: 'cat', w: 90 }, { id: K, kind: 'corvan', w: 132 }];
  const ids = (o) => o.order.map((m) => m.id);
  // Enough floor outside: Pipa first, then cast order.
  assert.deepEqual(ids(C.branchOrder([mem[1], mem[2], mem[0], mem[3]], P, branch(1700, 1800), 1920, 200)), [P, J, T, K]);
  // Short floor: the cat takes the end with more floor beside it (here the left, a = 300 > 1920 - 1800).
  assert.deepEqual(ids(C.branchOrder(mem, P, branch(300, 1800), 1920, 600)), [T, P, J, K]);
  assert.deepEqual(ids(C.branchOrder(mem, P, branch(100, 1600), 1920, 600)), [P, J, K, T]);
  // Perches held: Pipa leaves the row, and the guests sit on the free side of them.
  const h = C.branchOrder(mem, P, branch(1500, 1900, { side: 1, held: [[1800, 1850], [1700, 1720]] }), 1920, 100);
  assert.deepEqual([ids(h), h.lo, h.hi], [[J, T, K], 1500, 1700]);
  const l = C.branchOrder(mem, P, branch(0, 400, { side: -1, held: [[20, 60], [80, 100]] }), 1920, 100);
  assert.deepEqual([l.lo, l.hi], [100, 400]);
});

test('homes: the phase clock, home seats two to a window, and the homes on Pipa\'s branch', () => {
  const r = () => 0.5;
  let st = C.homePhase(null, 0, r);
  assert.deepEqual(plain(st), { phase: 'trip', until: 55000, dropped: false });
  assert.equal(C.homePhase(st, 54999, r), st);
  st = C.homePhase(st, 55000, r);
  assert.deepEqual(plain(st), { phase: 'home', until: 55000 + 210000, dropped: false });
  assert.equal(C.homePhase(st, 300000, r, { hold: true }), st, 'a home stays while the user types');
  assert.deepEqual(plain(C.homePhase(st, 300000, r, { tripS: C.LATE_TRIP_S })), { phase: 'trip', until: 345000, dropped: false });
  const way = [[1, 0, 800]];
  const h = C.homeMsgs([J, T, K].map((id) => ({ id, w: 80, ways: way, at: null })), [W(1, 0, 800)], [P]);
  assert.deepEqual(plain(h.msgs[J]), { on: true, mode: 'win', win: 1, x: 40, need: 0, home: true });
  assert.deepEqual(plain(h.msgs[K]), plain(C.OFF), 'a third is not seated on a window with two');
  assert.deepEqual(plain(h.msgs[P]), plain(C.OFF));
  // The branch [1500, 1900] from the right, a perch held at [1800, 1850]: free [1508, 1800] and [1850, 1892].
  const br = branch(1500, 1900, { held: [[1800, 1850]] });
  const g = [{ id: J, kind: 'jolter', w: 72 }, { id: T, kind: 'cat', w: 90 }, { id: K, kind: 'corvan', w: 132 }];
  const hb = C.homeBranch(g, br, P, {});
  const near = (o) => Object.fromEntries(Object.entries(o).map(([k, v]) => [k, Math.round(v * 100) / 100]));
  assert.deepEqual(near(hb.seats), { [J]: 1760.4, [K]: 1648.2 }, 'packed from the end beside the perch, no cat');
  assert.equal(hb.plank.id, 900000001);
  const kept = C.homeBranch(g, br, P, { [K]: 1600 });
  assert.deepEqual(plain(kept.seats), { [K]: 1600, [J]: 1800 - 39.6 }, 'a guest keeps its old spot');
  assert.deepEqual(plain(C.homeBranch(g, branch(1500, 1900), P, {})), { seats: {}, plank: null }, 'no perches, no guests');
});

test('floorDirector: still floor companions but the first to settle are cut', () => {
  const body = (id, x, bottom = 48) => ({ id, rect: [x - 30, x + 30, bottom, bottom + 100], at: null, busy: false });
  let track = {};
  const run = (t, bodies) => { const r = C.floorDirector(track, bodies, 48, t); track = r.track; return r; };
  run(0, [body(J, 100), body(K, 500)]);
  run(1000, [body(J, 100), body(K, 500), body(T, 900)]);
  let r = run(6000, [body(J, 110), body(K, 500), body(T, 900)]);
  assert.deepEqual(plain(r.still), [J, K]);
  assert.deepEqual(plain(r.cut), [K]);
  r = run(7000, [body(J, 200), body(K, 500), body(T, 900)]);
  assert.deepEqual(plain(r.cut), [T], 'Jolter moved more than a quarter of his height');
  r = run(8000, [body(J, 200), { ...body(K, 500), busy: true }, body(T, 900, 70)]);
  assert.deepEqual(plain(r.still), [], 'busy, or 22 above the floor with a height of 100');
});

test('the TimeOut switch: read, start, stop, and Playtime\'s pause moves a timed end by at most 5 minutes', () => {
  const store = memoryStore();
  assert.equal(C.readOn(null, 0), false);
  assert.equal(C.readOn(store, 0), false);
  assert.ok(C.startFor(store, 15, 1000));
  assert.equal(C.readOn(store, 1000), true);
  const end = C.chillState(store, 1000).until;
  assert.equal(end, 1000 + 15 * 60000);
  assert.ok(C.extendBy(store, end, 120000));
  assert.equal(C.chillState(store, 2000).until, end + 120000);
  assert.equal(C.extendBy(store, end, 120000), false, 'the end changed: a TimeOut started meanwhile is not moved');
  assert.ok(C.extendBy(store, end + 120000, 3600000));
  assert.equal(C.chillState(store, 2000).until, end + 120000 + 300000);
  assert.ok(C.stop(store));
  assert.equal(C.readOn(store, 2000), false);
  assert.equal(S3.read(store).chill, false);
});
