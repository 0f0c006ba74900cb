// Corvan's move planner and step tables as plain functions: refusals in
// their order with their numbers, the doorway rules, doorway B's scan, the
// three kinds of move, and where he and his double are at each frame.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  planStep, doorOk, placeB, planDoorStep, planDropStep, planSwapStep, doorStepAt, twinAt, massBox, doorSpace,
  fEmber, fEmberAir, fDrop, stepFrame, twinPre,
} from '../../src/3d/hero-corvan/powers-corvan.js';

const H = 120;
const FLOOR = 48;
const screen = { left: 0, right: 1920, top: 1055 };
const win = (id, x0, x1, top, bottom = FLOOR) => ({ id, x0, x1, top, bottom });
const floorWin = { id: 'floor', x0: 0, x1: 1920, top: FLOOR, bottom: -1 };
const close = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('planStep refuses by the first rule that fails, with its numbers at two decimals', () => {
  const far = win(1, 300, 1100, FLOOR + 8.5 * H);
  const tall = { left: 0, right: 1920, top: 2135 };
  const cases = [
    ['no window', { x: 500, y: FLOOR, win: null }, 'no window'],
    ['8.5 H up', { x: 500, y: FLOOR, win: far, screen: tall }, 'target too far (8.50 H)'],
    ['8.5 H down', { x: 500, y: FLOOR + 8.5 * H, win: floorWin, screen: tall }, 'target too far (-8.50 H)'],
    ['8.5 H up as an emergency', { x: 500, y: FLOOR, win: far, screen: tall, emergency: true }, null],
    ['the emergency still needs head room', { x: 500, y: FLOOR, win: far, emergency: true }, 'too near the menu bar'],
    ['a short top', { x: 500, y: FLOOR, win: win(2, 300, 400, 300) }, 'window top too short to land on'],
    ['beside on his own top', { x: 500, y: 400, from: 3, win: win(3, 100, 1800, 400), toX: 1200 }, 'same top: walk there'],
    ['1.2 H across, 0.3 H up', { x: 400, y: FLOOR, from: 'floor', win: win(4, 490, 1100, FLOOR + 0.3 * H) }, 'target too close (0.30 H up, 1.20 H across): walk'],
    ['too close, re-checked on the way', { x: 400, y: FLOOR, from: 'floor', win: win(4, 490, 1100, FLOOR + 0.3 * H), recheck: true }, null],
    ['his own top in Play Tag is too close, not the same top', { x: 500, y: 400, from: 3, win: win(3, 100, 1800, 400), along: true }, 'target too close (0.00 H up, 0.00 H across): walk'],
    ['head room under the menu bar', { x: 500, y: FLOOR, win: win(5, 300, 1100, 1055 - 1.05 * H + 1) }, 'too near the menu bar'],
    ['a window in front over the landing', { x: 700, y: FLOOR, win: win(6, 300, 1100, 400, 100), wins: [win(7, 600, 900, 700, 300), win(6, 300, 1100, 400, 100)] }, 'landing spot covered by another window'],
    ['a window behind is no cover', { x: 700, y: FLOOR, win: win(6, 300, 1100, 400, 100), wins: [win(6, 300, 1100, 400, 100), win(7, 600, 900, 700, 300)] }, null],
    ['not listed: every window is in front', { x: 700, y: FLOOR, win: win(6, 300, 1100, 400, 100), wins: [win(7, 600, 900, 700, 300)] }, 'landing spot covered by another window'],
    ['only touching the point is no cover', { x: 700, y: FLOOR, win: win(6, 300, 1100, 400, 100), wins: [win(7, 700, 900, 700, 300)] }, null],
  ];
  for (const [name, s, why] of cases) {
    const r = planStep({ H, screen, wins: [], ...s });
    if (why === null) assert.equal(r.ok, true, `${name}: ${r.why}`);
    else assert.deepEqual(r, { ok: false, why }, name);
  }
});

test('planStep: the landing spot, the route and the face', () => {
  const w = win(8, 600, 1400, FLOOR + 3 * H);
  const up = planStep({ x: 300, y: FLOOR, H, win: w, wins: [w], screen });
  assert.deepEqual(up, { ok: true, kind: 'shadowstep', route: 'up', x0: 300, y0: FLOOR, landX: 654, top: FLOOR + 3 * H, H, winId: 8, face: 1 });
  const at = planStep({ x: 300, y: FLOOR, H, win: w, wins: [w], screen, toX: 2000 });
  assert.equal(at.landX, 1346);
  const down = planStep({ x: 1000, y: FLOOR + 3 * H, from: 8, H, win: floorWin, wins: [w], screen, toX: 700 });
  assert.deepEqual([down.route, down.landX, down.face], ['down', 700, -1]);
  const beside = planStep({ x: 200, y: FLOOR + 3.2 * H, from: 9, H, win: w, wins: [w], screen });
  assert.deepEqual([beside.route, beside.landX], ['beside', 654]);
  // the route's bounds: exactly 0.5 H is up
  assert.equal(planStep({ x: 200, y: w.top - 0.5 * H, H, win: w, wins: [w], screen }).route, 'up');
});

// A top 3 H up, the stretch visible from 300 to 1100.
const TOP = FLOOR + 3 * H;
const door = (more) => ({ H, top: TOP, seg: [300, 1100], wins: [], k: 0, screen, ...more });

test('doorOk: the five rules in order, a window in front judged by the role\'s mass box', () => {
  const front = (x0, x1, top, bottom) => ({ wins: [win(1, x0, x1, top, bottom), win(2, 300, 1100, TOP, FLOOR)], k: 1 });
  const cases = [
    ['no stretch', door({ seg: null }), 700, 'off the visible top'],
    ['the doorway box 0.1 H inside the stretch', door(), 300 + 0.35 * H, null],
    ['a point short of that', door(), 300 + 0.35 * H - 0.01, 'off the visible top'],
    ['a window in front over the doorway', door(front(650, 900, 700, TOP + 50)), 700, 'a window in front covers it'],
    ['in front, clear of the doorway box but in role A\'s mass', door({ ...front(770, 900, 700, TOP + 50), role: 'A' }), 700, 'a window in front covers it'],
    ['the same window, no role', door(front(770, 900, 700, TOP + 50)), 700, null],
    ['role B\'s narrower mass', door({ ...front(770, 900, 700, TOP + 50), role: 'B' }), 700, null],
    ['the floor has nothing in front', door({ ...front(650, 900, 700, TOP + 50), k: -1 }), 700, null],
    ['the doorway\'s top 4 pt under the menu bar', door({ top: 1055 - 4 - 1.18 * H + 0.5 }), 700, 'too near the menu bar'],
    ['the splash off the screen', door({ seg: [-200, 1100] }), 30, 'off the screen'],
    ['a pet there (box test)', door({ freeBox: () => false, free: () => true }), 700, 'another pet is there'],
    ['a pet there (spot test)', door({ free: (x, y) => !(x === 700 && y === TOP) }), 700, 'another pet is there'],
  ];
  for (const [name, c, x, why] of cases) assert.deepEqual(doorOk(c, x), why === null ? { ok: true } : { ok: false, why }, name);
  massBox(100, 50, H, 'A').forEach((v, i) => assert.ok(close(v, [28, 172, 34.4, 216.8][i], 1e-9), `${v}`));
  assert.deepEqual(massBox(100, 50, H, 'x'), massBox(100, 50, H, 'A'));
  assert.deepEqual(doorSpace(100, 50, H), [70, 130, 50, 50 + 141.6]);
});

test('placeB scans 0.05 H steps toward the stretch\'s middle, then away, and joins the reasons', () => {
  // free at the asked spot
  assert.deepEqual(placeB(door(), 800), { ok: true, x: 800, top: TOP, face: -1, landX: 800 });
  // a pet on the asked spot: the next step toward the middle
  const r = placeB(door({ free: (x) => x < 790 || x > 810 }), 800);
  assert.equal(r.face, -1);
  assert.ok(close(r.x, 800 - 2 * 6), `${r.x}`);
  // the way to the middle all taken by a pet, the other way covered by a window in front
  const c = door({ free: (x) => x >= 1000, wins: [win(1, 1020, 1400, 700, TOP + 20), win(2, 300, 1100, TOP)], k: 1 });
  assert.deepEqual(placeB(c, 1000), { ok: false, why: 'another pet is on the landing spot; the other way: a window in front covers it' });
  // one reason both ways is said once; a stretch too short tries nothing
  assert.deepEqual(placeB(door({ free: () => false }), 700), { ok: false, why: 'another pet is on the landing spot' });
  assert.deepEqual(placeB(door({ seg: [300, 380] }), 340), { ok: false, why: 'no room on the top' });
  assert.deepEqual(placeB(door({ seg: null }), 340), { ok: false, why: 'no top' });
});

const floorStretch = { seg: [0, 1920], k: -1 };
const ctx = (more) => ({ from: floorStretch, to: { seg: [300, 1100], k: 0 }, wins: [win(2, 300, 1100, TOP)], screen, face: 1, ...more });
const upPlan = (x = 1500, more = {}) => planStep({ x, y: FLOOR, H, win: win(2, 300, 1100, TOP), wins: [win(2, 300, 1100, TOP)], screen, from: 'floor', ...more });

test('the door step: fEmber from a surface, fEmberAir from the air or with no doorway A', () => {
  const p = upPlan();
  const q = planDoorStep(p, ctx());
  assert.deepEqual([q.variant, q.tl, q.face, q.landX, q.A, q.B], ['door', fEmber, -1, 1046, { x: 1500, top: FLOOR, face: -1 }, { x: 1046, top: TOP, face: -1, landX: 1046 }]);
  // straight up (within half a doorway across) he keeps the way he faces
  const up = planStep({ x: 700, y: FLOOR, H, win: win(2, 300, 1100, TOP), wins: [win(2, 300, 1100, TOP)], screen, from: 'floor', toX: 710 });
  assert.deepEqual([planDoorStep(up, ctx({ face: -1 })).A.face, planDoorStep(up, ctx({ face: 1 })).A.face], [-1, 1]);
  const air = planDoorStep(p, ctx({ from: null }));
  assert.deepEqual([air.tl, air.A], [fEmberAir, { x: 1500, top: FLOOR, face: -1, air: true }]);
  assert.deepEqual(planDoorStep(upPlan(20), ctx()), { ok: false, why: 'doorway A: off the visible top' });
  assert.deepEqual(planDoorStep(upPlan(20), ctx({ from: { seg: [-100, 1920], k: -1 } })), { ok: false, why: 'doorway A: off the screen' });
  assert.deepEqual(planDoorStep(p, ctx({ to: null })), { ok: false, why: 'doorway B: no top' });
});

test('the Ink Drop: a pool under him, the nearest spot straight below, or why not', () => {
  const hi = FLOOR + 5 * H; // his top's underside clear of the landing's 1.18 H
  const from = { seg: [400, 1400], k: 0 };
  const wins = [win(1, 400, 1400, hi, hi - 50), win(2, 300, 1100, TOP)];
  const down = (x) => planStep({ x, y: hi, H, win: wins[1], wins, screen, from: 1 });
  const c = (more) => ({ from, to: { seg: [300, 1100], k: 1 }, wins, screen, face: -1, ...more });
  const q = planDropStep(down(800), c());
  assert.deepEqual([q.variant, q.tl, q.A, q.pool, q.B], ['drop', fDrop, null, { x: 800, y: hi }, { x: 800, top: TOP, face: -1, landX: 800, pool: true }]);
  // a pet right below: the nearest spot either side, 0.025 H steps, right first
  const q2 = planDropStep(down(800), c({ free: (x) => Math.abs(x - 800) > 5 }));
  assert.ok(close(q2.landX, 806), `${q2.landX}`);
  // his x 0.3 H past the top below's landing span is still in reach; 0.6 H is not
  assert.ok(close(planDropStep(down(1046 + 0.3 * H), c()).landX, 1046));
  assert.deepEqual(planDropStep(down(1046 + 0.6 * H), c()), { ok: false, why: 'ink drop: no room straight below' });
  assert.deepEqual(planDropStep(down(800), c({ free: () => false })), { ok: false, why: 'ink drop: another pet is there' });
  assert.deepEqual(planDropStep(upPlan(), ctx()), { ok: false, why: 'ink drop: only down' });
  assert.deepEqual(planDropStep(down(800), c({ from: null })), { ok: false, why: 'ink drop: nothing under him' });
  assert.deepEqual(planDropStep(down(420), c()), { ok: false, why: 'ink drop: no room for the pool under him' });
});

test('the Shadow Swap: at least 4 H, room for the double at both ends, its frames for pre 114 and pre 0', () => {
  assert.equal(twinPre(undefined), 114);
  assert.equal(twinPre(2.5), 12 + 117);
  const swap = (x, pre, more) => planSwapStep(planDoorStep(upPlan(x), ctx(more)), ctx(more), pre);
  const q = swap(1700, 114);
  assert.deepEqual(q.swap.tl, { pre: 114, rise: [-114, -102], sink: [-1, 8], homeOpen: 22, home: [25, 34], stay: 56, end: 65 });
  assert.deepEqual([q.swap.at, q.swap.home, q.swap.faceAt, q.swap.faceHome], [{ x: 1046, top: TOP }, { x: 1700, top: FLOOR }, 1, -1]);
  assert.deepEqual(swap(1700, 0).swap.tl, { pre: 18, rise: [-18, -6], sink: [-1, 8], homeOpen: 22, home: [25, 34], stay: 56, end: 65 });
  // 3.9 H away, feet to feet
  const near = Math.sqrt((3.9 * H) ** 2 - (3 * H) ** 2);
  assert.deepEqual(swap(1046 + near, 0), { ok: false, why: 'shadow swap: the top is too near' });
  assert.ok(swap(1046 + Math.sqrt((4 * H) ** 2 - (3 * H) ** 2) + 0.01, 0).swap, '4 H away');
  const air = planDoorStep(upPlan(1700), ctx({ from: null }));
  assert.deepEqual(planSwapStep(air, ctx({ from: null }), 0), { ok: false, why: 'shadow swap: only a two-doorway step' });
  const q3 = planDoorStep(upPlan(1700), ctx());
  assert.deepEqual(planSwapStep(q3, ctx({ freeBox: (b) => b[2] !== TOP }), 0), { ok: false, why: 'shadow swap: no room for the double there: another pet is there' });
  assert.deepEqual(planSwapStep(q3, { ...ctx(), from: { seg: [1690, 1900], k: -1 } }, 0), { ok: false, why: 'shadow swap: no room for the double here: off the visible top' });
});

test('doorStepAt: the burn away and back and the Ink Drop, frame by frame', () => {
  const q = planDoorStep(upPlan(), ctx());
  const at = (fr) => doorStepAt(q, fr);
  const row = (s) => [s.phase, s.where, s.x, s.y, s.clip, s.done, s.cut && +s.cut.c.toFixed(2)];
  const table = [
    [0, ['gather', 'start', 1500, FLOOR, 'idle', false, null]],
    [7, ['gather', 'start', 1500, FLOOR, 'idle', false, null]],
    [8, ['enter', 'start', 1500, FLOOR, 'idle', false, 90]],
    // u 0.5: g = 0.5^2.2 = 0.21764, c = 90 (1 - g) = 70.41
    [14, ['enter', 'start', 1500, FLOOR, 'idle', false, 70.41]],
    [20, ['inside', 'inside', 1500, FLOOR, 'idle', false, null]],
    [25, ['exit', 'land', 1046, TOP, 'idle', false, 0]],
    // u 0.5: g = 1 - 0.5^1.5 = 0.64645, c = 31.82
    [31, ['exit', 'land', 1046, TOP, 'idle', false, 31.82]],
    [37, ['land', 'land', 1046, TOP, 'land', false, null]],
    [40, ['settle', 'land', 1046, TOP, 'idle', false, null]],
    [46, ['done', 'land', 1046, TOP, 'idle', true, null]],
  ];
  for (const [fr, want] of table) assert.deepEqual(row(at(fr)), want, `frame ${fr}`);
  assert.deepEqual({ ...at(14).cut, c: 0 }, { moment: 'travel', kind: 'ember-still', out: false, face: -1, mode: 5, n: [1500, FLOOR + 66], c: 0, tall: 0.15 });

  const hi = FLOOR + 5 * H; // his top's underside clear of the landing's 1.18 H
  const wins = [win(1, 400, 1400, hi, hi - 50), win(2, 300, 1100, TOP)];
  const d = planDropStep(planStep({ x: 800, y: hi, H, win: wins[1], wins, screen, from: 1 }), { from: { seg: [400, 1400], k: 0 }, to: { seg: [300, 1100], k: 1 }, wins, screen, face: 1 });
  const drow = (fr) => { const s = doorStepAt(d, fr); return [s.phase, +s.y.toFixed(2), s.cut && s.cut.moment, s.cut && s.cut.c]; };
  // enter u = 3/9: easeIn = 1/3 (0.4 + 0.2) = 0.2, 1.2 H x 0.2 = 28.8 pt down
  assert.deepEqual(drow(6), ['enter', hi - 28.8, 'pool', -hi]);
  assert.deepEqual(drow(12), ['inside', hi, null, null]);
  // exit u = 0: he starts 1.2 H under the top; u = 6/9: 1 - easeOut = easeIn(1/3) = 0.2
  assert.deepEqual(drow(14), ['exit', TOP - 144, 'pool-out', -TOP]);
  assert.deepEqual(drow(20), ['exit', TOP - 28.8, 'pool-out', -TOP]);
  assert.deepEqual(drow(23), ['land', TOP, null, null]);
  assert.equal(doorStepAt(d, 31).done, true);
});

test('twinAt: the double rises on the far top, waves, sinks, and rises where he stood', () => {
  const q = planSwapStep(planDoorStep(upPlan(1700), ctx()), ctx(), 0);
  const row = (fr) => { const s = twinAt(q, fr); return [s.where, +s.y.toFixed(2), s.face, s.clip, s.cut, s.done]; };
  const table = [
    [-19, ['gone', 0, 1, 'idle', null, false]],
    [-18, ['at', TOP - 144, 1, 'idle', TOP, false]],
    // u 0.5: 1 - easeOut(0.5) = easeIn(0.5) = 0.35, 144 x 0.35 = 50.4
    [-12, ['at', TOP - 50.4, 1, 'idle', TOP, false]],
    [-3, ['at', TOP, 1, 'wave', null, false]],
    [-1, ['at', TOP, 1, 'idle', TOP, false]],
    [8, ['gone', 0, 1, 'idle', null, false]],
    [25, ['home', FLOOR - 144, -1, 'idle', FLOOR, false]],
    [40, ['home', FLOOR, -1, 'idle', null, false]],
    [56, ['home', FLOOR, -1, 'idle', FLOOR, false]],
    [65, ['gone', 0, 1, 'idle', null, true]],
  ];
  for (const [fr, want] of table) assert.deepEqual(row(fr), want, `frame ${fr}`);
});

test('one frame number for the step and its doorways: 1/30 s steps never fall a frame short', () => {
  let t = 0;
  for (let i = 0; i < 200; i++) { assert.equal(stepFrame(t), i); t += 1 / 30; }
  assert.equal(stepFrame(0.0333), 0);
});
