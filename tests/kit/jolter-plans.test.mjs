// Jolter's plain rules as tables: the flight solver, the landing tiers and
// their fallbacks, the dash, the pickers for the ways up, across and the
// wall, the run's end phase, the screen-edge plan and its refusals, the set
// list's choice, the dance deck and the clip metadata checked at load; and
// what the page measures from the generated clips.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX, G } from '../../src/3d/kit/rules.js';
import { planFlight, landingFor, dashPlan, pickZip, pickLeap, comeDownPlan, takeOffX, guardShift, turnBy, rollFor } from '../../src/3d/hero-jolter/life/flight.js';
import { pickClimb, climbPhase, cornerJump, cornerHop, edgeDue, edgePlan, edgeRunLine, dropSpot, wallSpeed, WALL, LIP, GATE_UP, GATE_DOWN, DROP_T } from '../../src/3d/hero-jolter/life/wall-plan.js';
import { MOVE_SET, REST_W, pickMove, moveSpot, danceDeck, checkMeta, badRecord, plantedAt, kickBall, dancesOf } from '../../src/3d/hero-jolter/life/move-set.js';
import { edgeLookPoint, easeLook } from '../../src/3d/hero-jolter/life/edge-look.js';
import { measureJolter } from '../../src/3d/hero-jolter/life/measure.js';
import { character } from '../../src/3d/hero-jolter/character.js';
import { startPage, seeded } from './page-harness.mjs';
import { readJson } from '../assets/helpers.mjs';

const g = G * PX;
const near = (a, b, tol, what) => assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`);

test('the flight solver ends exactly on the landing pelvis, starts at the pelvis speed and keeps the time floor', () => {
  const cases = [
    { what: 'up onto a top', o: { qx0: 100, qy0: 60, vstart: 0, apex: 60 + 3 * PX + 0.5 * PX + 0.35 * PX, qx1: 300, qy1: 60 + 3 * PX } },
    { what: 'a hop down', o: { qx0: 100, qy0: 400, vstart: 0, V: 230, qx1: 260, qy1: 60 } },
    { what: 'across, eased out', o: { qx0: 0, qy0: 300, vstart: 120, rise: 20, qx1: -200, qy1: 280, k: 2 } },
    { what: 'a pelvis speed out of range is clamped', o: { qx0: 0, qy0: 300, vstart: 9000, rise: 10, qx1: 50, qy1: 300 } },
  ];
  for (const { what, o } of cases) {
    const p = planFlight(o);
    near(p.y(p.T), o.qy1, 1e-6, `${what}: height at T`);
    near(p.x(p.T), o.qx1, 1e-6, `${what}: x at T`);
    near(p.y(0), o.qy0, 1e-9, `${what}: height at 0`);
    const v0 = (p.y(1e-5) - p.y(0)) / 1e-5 - p.corr / p.T;
    near(v0, Math.max(-400, Math.min(400, o.vstart)), 0.1, `${what}: starts at the pelvis speed`);
    assert.ok(p.T >= 0.12 + 0.08 - 1e-9, `${what}: time floor`);
    const h = 1e-4;
    near(p.result().vy, (p.y(p.T) - p.y(p.T - h)) / h, 0.5, `${what}: the result's vy`);
    if (o.k) for (let el = 0; el < p.T; el += 0.02) assert.ok(p.x(el + 0.02) <= p.x(el) + 1e-9, `${what}: eased x keeps going one way`);
  }
  // The apex over a jump: with the end correction small, the top of the arc is the one asked for.
  const apex = 60 + 3.85 * PX;
  const p = planFlight({ qx0: 0, qy0: 60, vstart: 0, apex, qx1: 0, qy1: 60 + 3 * PX });
  let top = -Infinity;
  for (let el = 0; el <= p.T; el += 0.001) top = Math.max(top, p.y(el) - (p.corr * el) / p.T);
  near(top, apex, 0.5, 'apex');
  // A given time: no correction, the plan's own end.
  const q = planFlight({ qx0: 0, qy0: 60, vstart: 0, V: 200, T: 0.42, qx1: 10, qy1: 0 });
  assert.equal(q.corr, 0);
  assert.equal(q.T, 0.42);
});

test('landing tiers by impact speed, with each tier\'s fallbacks and the exact log line', () => {
  const all = (n) => ['land_soft', 'land_squat', 'land_hero', 'land_roll', 'power_land', 'land_recover'].includes(n);
  const none = (n) => n === 'power_land' || n === 'land_recover';
  const room = 1.3 * PX;
  const vx = 0.5 * PX;
  const cases = [
    [349, {}, all, 'soft', 'land_soft'],
    [350, {}, all, 'squat', 'land_squat'],
    [649, {}, all, 'squat', 'land_squat'],
    [650, {}, all, 'hero', 'land_hero'],
    [650, { room, vx }, all, 'roll', 'land_roll'],
    [650, { room: room - 1, vx }, all, 'hero', 'land_hero'],
    [900, { room, vx: -vx + 1 }, all, 'hero', 'land_hero'],
    [200, { jumpPlaying: true }, none, 'soft', 'jump'],
    [200, {}, none, 'soft', 'land_recover'],
    [500, {}, none, 'squat', 'land_recover'],
    [700, {}, none, 'hero', 'power_land'],
    [700, { room, vx }, none, 'roll', 'power_land'],
    [700, { room, vx }, (n) => n === 'land_hero', 'roll', 'land_hero'],
    [700, {}, () => false, 'hero', 'land_recover'],
    [1000, { clip: 'power_land' }, all, 'hero', 'power_land'],
  ];
  for (const [v, o, has, tier, clip] of cases) {
    const r = landingFor(v, { ...o, has });
    assert.deepEqual([r.tier, r.clip], [tier, clip], `${v} ${JSON.stringify(o)}`);
    assert.equal(r.line, `land: ${v} pt/s, ${tier}, ${clip}`);
  }
  assert.equal(landingFor(412.6, { has: all }).line, 'land: 413 pt/s, squat, land_squat');
});

test('the dash needs 1.8 H of room and never goes past it', () => {
  const b = [100, 1800];
  const cases = [
    { x: 100 + 1.79 * PX, side: 'left', refused: true },
    { x: 1800 - 1.8 * PX, side: 'right', d: 1.8 * PX },
    { x: 900, side: undefined, f: 1 }, // more room to the right
    { x: 1500, side: undefined, f: -1 },
  ];
  for (const c of cases) {
    for (const r of [0, 0.5, 0.999]) {
      const p = dashPlan(c.x, b, c.side, () => r);
      if (c.refused) { assert.equal(p.refused, 'dash: no room'); continue; }
      const room = p.f > 0 ? b[1] - c.x : c.x - b[0];
      assert.ok(p.d <= room + 1e-9 && p.d <= 6 * PX);
      if (c.d) near(p.d, c.d, 1e-9, 'the whole room');
      if (c.f) assert.equal(p.f, c.f);
      assert.ok(p.T >= 0.42 && p.T <= 0.95);
      assert.ok(p.hop >= 0.1 * PX - 1e-9 && p.hop <= 0.28 * PX + 1e-9);
      assert.match(p.line, /^dash: (right|left) \d+\.\d H in \d\.\d\d s$/);
    }
  }
  assert.equal(dashPlan(900, b, undefined, () => 0).line, 'dash: right 3.5 H in 0.54 s');
});

const win = (id, x0, x1, top, extra = {}) => ({ id, x0, x1, top, bottom: 48, app: 'xterm', ...extra });
const seg = (w, a = w.x0, b = w.x1) => ({ id: w.id, a, b, top: w.top, w, leftCorner: a === w.x0, rightCorner: b === w.x1 });

test('across only between tops within 3 H of height and 0.4 to 5 H apart, the smallest gap first', () => {
  const mine = seg(win(1, 200, 600, 400));
  const cases = [
    [[seg(win(2, 700, 1100, 400 + 3 * PX))], 2],
    [[seg(win(2, 700, 1100, 400 + 3 * PX + 1))], null],
    [[seg(win(2, 600 + 5.2 * PX, 2000, 400))], null],
    [[seg(win(2, 900, 1300, 380)), seg(win(3, 700, 900, 420))], 3],
  ];
  // His x on the right end: take-off at 600 - 0.35 H.
  const x = 590;
  for (const [segs, id] of cases) {
    const z = pickZip([mine, ...segs], mine, x);
    assert.equal(z ? z.id : null, id, JSON.stringify(segs.map((s) => [s.id, s.a, s.top])));
    if (z) { assert.ok(z.gap >= 0.4 * PX && z.gap <= 5 * PX); assert.equal(z.from, 600 - 0.35 * PX); }
  }
  // A top whose landing is too near the take-off: gap under 0.4 H.
  const close = seg(win(2, 540, 1000, 400));
  assert.equal(pickZip([mine, close], mine, 540), null);
  assert.equal(pickZip([mine], mine, 400), null);
});

test('the ways up and down: take-off spot, the lip and the jump down, the leap target', () => {
  assert.equal(takeOffX(500, 500), 500 + 0.6 * PX);
  assert.equal(takeOffX(100, 500), 500 - 2.5 * PX);
  assert.equal(takeOffX(450, 500), 500 - 0.6 * PX);
  const s = seg(win(1, 200, 800, 400));
  const fb = [48, 1872];
  const d = comeDownPlan({ seg: s, x: 700, toeReach: 10, height: 352, fb, random: () => 0 });
  assert.equal(d.f, 1);
  assert.equal(d.lip, 800 - (Math.max(12, 0.1 * PX + 2) + 26));
  const Te = (230 + Math.sqrt(230 * 230 + 2 * g * 352)) / g;
  near(d.Te, Te, 1e-9, 'fall time');
  assert.ok(d.out >= ((800 - d.lip + 15) / ((0.8 * 2 * 230) / g)) * Te - 1e-9, 'past the round corner');
  assert.equal(comeDownPlan({ seg: s, x: 700, toward: 250, toeReach: 10, height: 352, fb, random: () => 0 }).f, -1);
  // The leap: the floor on a 0.35 draw, past the roomier side.
  const other = seg(win(2, 1000, 1500, 500));
  const floor = pickLeap([s, other], s, fb, () => 0.1);
  assert.equal(floor.kind, 'floor');
  assert.ok(floor.x > 800 + 1.5 * PX - 1);
  const r = [0.9, 0, 0.5];
  const top = pickLeap([s, other], s, fb, () => r.shift());
  assert.equal(top.kind, 'win');
  assert.equal(top.id, 2);
  assert.equal(pickLeap([], null, fb, Math.random), null);
});

test('pickClimb skips a taken corner, a foot off the floor, a window in front, a raised bottom and a short side', () => {
  const S = PX / 1.074;
  const scr = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 };
  const ctx = (wins, o = {}) => ({
    segs: wins.map((w) => seg(w)).filter((s) => !o.onlyFront || s.id === wins[wins.length - 1].id), wins, scr, x: 900, fb: [48, 1872], free: o.free || (() => true), S, halfCycle: 47, id: o.id,
  });
  const xterm = win(7, 600, 1200, 600);
  const best = pickClimb(ctx([xterm]));
  assert.deepEqual([best.wallX, best.f], [600, 1]); // both corners 300 away: the first
  near(best.ax, 600 - WALL * S, 1e-9, 'the foot of the wall');
  const cases = [
    ['the left corner taken', [xterm], { free: (x) => x > 900 }, [1200, -1]],
    ['no corner clear', [xterm], { free: () => false }, null],
    ['the foot off the floor bounds', [win(7, 20, 700, 600)], {}, [700, -1]],
    ['a window in front over the left strip', [win(9, 480, 560, 300, { bottom: 100 }), xterm], {}, [1200, -1]],
    ['the bottom 1.6 H up', [win(7, 600, 1200, 600, { bottom: 48 + 1.6 * PX })], {}, null],
    ['the bottom 1.4 H up', [win(7, 600, 1200, 600, { bottom: 48 + 1.4 * PX })], {}, [600, 1]],
    ['too short a side', [win(7, 600, 1200, 48 + LIP * S + 40)], {}, null],
  ];
  for (const [what, wins, o, want] of cases) {
    const c = pickClimb(ctx(wins, o));
    assert.deepEqual(c ? [c.wallX, c.f] : null, want, what);
  }
  // Cost: a raised bottom costs twice its height.
  const low = win(3, 1400, 1800, 600, { bottom: 48 + 1.2 * PX });
  const c = pickClimb({ ...ctx([xterm, low]), x: 1380 });
  assert.equal(c.id, 7);
});

test('the run up ends on the end phase needing the smaller speed change, exactly at the lip', () => {
  const step = 0.2;
  for (const need of [0.05, 0.31, 0.5, 0.73, 1.9, 2.25]) {
    for (const p0 of [0, 0.13, 0.4]) {
      const c = climbPhase(need, p0, step);
      const n = Math.max(Math.floor(p0 / step) + 1, Math.floor((p0 + need) / step));
      const slips = [n, n + 1].map((m) => Math.abs(Math.log(need / (m * step - p0))));
      near(c.slip, Math.min(...slips), 1e-12, `${need} from ${p0}`);
      near(c.phase / step, Math.round(c.phase / step), 1e-9, 'a step boundary');
      // Body at run x k for T, clip at ts for T: both arrive together.
      const run = 235;
      const D = need * run;
      const T = D / (c.k * run);
      near(T * c.ts, c.adv, 1e-9, 'the clip reaches the end phase');
      near(c.k * run * T, D, 1e-9, 'the body reaches the lip');
    }
  }
  const j = cornerJump({ x: 600, f: 1, top: 600, pelvisY: 600 - 0.3 * PX, vstart: 235, S: PX / 1.074, cornerX: 0 });
  near(j.TF, j.V / g + Math.sqrt((2 * 0.25 * PX) / g), 1e-9, 'time aloft');
  near(j.scale, (1.3 - 0.67) / j.TF, 1e-12, 'clip scale');
  near(j.nx, 600 + 0.7501 * (PX / 1.074), 1e-9, 'lands TOPF forward');
});

test('wall speeds: the measured one only within 10 % of the built-for speed', () => {
  const S = 111.77;
  assert.equal(wallSpeed(GATE_UP * S * 1.09, GATE_UP, S), GATE_UP * S * 1.09);
  assert.equal(wallSpeed(GATE_UP * S * 1.11, GATE_UP, S), GATE_UP * S);
  assert.equal(wallSpeed(NaN, GATE_DOWN, S), GATE_DOWN * S);
  assert.equal(wallSpeed(GATE_DOWN * S * 0.95, GATE_DOWN, S), GATE_DOWN * S * 0.95);
});

const SCR = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920, seamL: 0, seamR: 0 };
function plan(o = {}) {
  return edgePlan({
    hasWall: true, onFloor: true, typing: false, user: false, scr: SCR, wins: [], segs: [], x: 1500, fb: [48, 1872], S: PX / 1.074,
    highUp: 64, pelvisY: 54, stripClear: () => true, free: () => true, random: () => 0.2, ...o,
  });
}

test('edgePlan refuses in order, with both sides\' reasons joined', () => {
  const full = [{ id: 1, x0: 0, x1: 1920, top: 1055, bottom: 48 }];
  const cases = [
    [{ hasWall: false, onFloor: false }, 'no wall clips'],
    [{ onFloor: false, wins: full }, 'not on the floor'],
    [{ wins: full, typing: true }, 'a full-screen window is up'],
    [{ typing: true, scr: { ...SCR, h: 300 } }, 'typing'],
    [{ typing: true, user: true, scr: { ...SCR, h: 48 + 25 + 3 * PX + 50 } }, 'the screen is too short'],
    [{ scr: { ...SCR, right: 2 * PX + 130 }, x: 100 }, 'the ceiling is too short'],
    [{ scr: { ...SCR, seamR: 1 } }, null],
    [{ scr: { ...SCR, seamR: 1, seamL: 1 } }, 'the right edge touches another screen; the left edge touches another screen'],
  ];
  for (const [o, why] of cases) {
    const p = plan(o);
    if (why) assert.equal(p.refused, why, JSON.stringify(o));
    else assert.ok(!p.refused, `${JSON.stringify(o)}: ${p.refused}`);
  }
  // A seamed right edge: the left side is run, and the plan says why.
  const p = plan({ scr: { ...SCR, seamR: 1 }, side: 'right' });
  assert.equal(p.name, 'left');
  assert.equal(p.otherWhy, 'the right edge touches another screen');
  assert.equal(edgeRunLine(p), `edge: up the left screen edge, along the ceiling, then ${p.exit === 'down' ? 'down the other edge' : 'a drop'} (asked for the other edge: the right edge touches another screen)`);
  // No way off: the other edge taken and the fall too short to drop anywhere.
  const stuck = plan({ stripClear: () => false, pelvisY: 1000 });
  const noWay = (n) => `no way off the ceiling from the ${n} edge (the other edge is taken and there is no room to drop)`;
  assert.equal(stuck.refused, `${noWay('right')}; ${noWay('left')}`);
  // One side seamed, the other with no way off: the seam first.
  assert.equal(plan({ scr: { ...SCR, seamL: 1 }, stripClear: () => false, pelvisY: 1000, x: 100 }).refused, `the left edge touches another screen; ${noWay('right')}`);
  // Asked to drop with nowhere to drop: down, noted.
  const d = plan({ exit: 'drop', pelvisY: 1000 });
  assert.equal(d.exit, 'down');
  assert.match(edgeRunLine(d), /\(asked to drop: not possible\)$/);
  // Asked to drop: a drop spot, clear, on a top or the floor.
  const e = plan({ exit: 'drop', segs: [seg(win(4, 700, 1300, 500))] });
  assert.equal(e.exit, 'drop');
  assert.ok(e.drop && (e.drop.kind === 'win' || e.drop.kind === 'floor'));
});

test('drop spots need the shortest fall and room on the top', () => {
  const S = PX / 1.074;
  const yC = 1055 - WALL * S;
  const ctx = (segs, pelvisY = 54) => ({ segs, fb: [48, 1872], yC, f: 1, pelvisY, scr: SCR });
  const low = seg(win(4, 700, 1300, 500));
  assert.deepEqual(dropSpot(ctx([low]), 1000 + 0.35 * PX), { kind: 'win', id: 4, x: 1000, y: 500 });
  assert.equal(dropSpot(ctx([low]), 700 + 0.3 * PX + 0.35 * PX), null); // 0.3 H from its end: too near
  const min = (g * DROP_T * DROP_T) / 2;
  const high = seg(win(5, 700, 1300, yC - 54 - min + 1));
  assert.equal(dropSpot(ctx([high]), 1000), null);
  assert.equal(dropSpot(ctx([]), 1000).kind, 'floor');
});

const HAS = new Set(['move_kickups', 'move_tennis_ready', 'move_tennis_serve', 'move_stretch_1', 'move_stretch_4', 'move_idle_02', 'move_idle_03', 'move_look_around']);
const long = seg(win(1, 0, 1200, 400));
function pick(o = {}, r = 0.5) {
  return pickMove({
    family: undefined, user: false, has: (n) => HAS.has(n), dances: ['move_dance_happy', 'move_dance_robot'], last: null, lastFamily: null,
    coolUntil: {}, clock: 100, lastDanceT: 50, x: 600, timeOut: false, random: () => r,
    spot: (e) => moveSpot(e, { seg: long, x: 600, zip: { id: 2 }, free: () => true }), ...o,
  });
}

test('the set list: weights with the rest, never the last entry or family, dances due, cooldowns and room', () => {
  const total = MOVE_SET.reduce((s, e) => s + e.weight, 0);
  // Walking the random number through the whole range gives each entry its weight and the rest 32.
  const counts = {};
  const N = 2000;
  for (let i = 0; i < N; i++) { const p = pick({}, (i + 0.5) / N); const k = p ? p.e.entry : 'rest'; counts[k] = (counts[k] || 0) + 1; }
  for (const e of MOVE_SET) near(counts[e.entry] / N, e.weight / (total + REST_W), 1.5 / N, e.entry);
  near(counts.rest / N, REST_W / (total + REST_W), 1.5 / N, 'rest');
  // A dance due triples the dance's weight.
  const due = {};
  for (let i = 0; i < N; i++) { const p = pick({ lastDanceT: 100 - 90 }, (i + 0.5) / N); due[p ? p.e.entry : 'rest'] = (due[p ? p.e.entry : 'rest'] || 0) + 1; }
  near(due.dance / N, 48 / (total + 32 + REST_W), 1.5 / N, 'a dance due');
  const entries = (o) => { const s = new Set(); for (let i = 0; i < 400; i++) { const p = pick(o, (i + 0.5) / 400); if (p) s.add(p.e.entry); } return s; };
  assert.ok(!entries({ last: 'sit' }).has('sit'), 'never the last entry');
  assert.ok(![...entries({ lastFamily: 'chill' })].some((n) => n.startsWith('move_stretch') || n.startsWith('move_idle')), 'never the last family');
  assert.ok(!entries({ coolUntil: { dance: 140 } }).has('dance'), 'cooling down');
  assert.ok(entries({ coolUntil: { dance: 140 }, user: true, family: 'dance' }).has('dance'), 'the user\'s pick has no cooldown');
  // With one family on offer it repeats.
  const only = entries({ family: 'chill', lastFamily: 'chill' });
  assert.ok(only.has('move_stretch_1'));
  // A segment shorter than 1.6 H: only the sit and the jump across.
  const short = seg(win(1, 0, 1.59 * PX, 400));
  assert.deepEqual([...entries({ spot: (e) => moveSpot(e, { seg: short, x: 90, zip: { id: 2 }, free: () => true }) })].sort(), ['sit', 'zip']);
  // In TimeOut only what needs no walk.
  assert.ok(!entries({ timeOut: true, spot: (e) => moveSpot(e, { seg: long, x: 100, zip: { id: 2 }, free: () => true }), x: 100 }).has('tennis'));
  // Asked for a family: no rest, the first of it at 0.
  assert.equal(pick({ family: 'tennis' }, 0.99).e.entry, 'tennis');
  assert.equal(pick({ family: 'tennis', has: () => false }, 0.5), null);
});

test('move spots: the middle third for dances and play, the nearer end for tennis, a taken spot is no room', () => {
  const e = (n) => MOVE_SET.find((m) => m.entry === n);
  const ctx = { seg: long, x: 50, free: () => true };
  assert.equal(moveSpot(e('dance'), ctx), 400);
  assert.equal(moveSpot(e('move_kickups'), { ...ctx, x: 1150 }), 800);
  assert.equal(moveSpot(e('tennis'), ctx), 0.8 * PX);
  assert.equal(moveSpot(e('tennis'), { ...ctx, x: 1000 }), 1200 - 0.8 * PX);
  assert.equal(moveSpot(e('move_stretch_1'), { ...ctx, x: 600 }), 600);
  assert.equal(moveSpot(e('move_stretch_1'), { ...ctx, x: 600, free: () => false }), null);
  assert.equal(moveSpot(e('zip'), { ...ctx, zip: null }), null);
});

test('the dance deck deals every dance before a repeat and never the one just played first', () => {
  const dances = ['a', 'b', 'c'];
  for (let s = 1; s < 40; s++) {
    const deck = danceDeck(dances, seeded(s));
    const first = [deck.next(), deck.next(), deck.next()];
    assert.deepEqual([...first].sort(), dances);
    deck.last = first[2];
    assert.notEqual(deck.next(), first[2]);
  }
  const deck = danceDeck(dances, seeded(3));
  const c = deck.next();
  deck.back(c);
  assert.equal(deck.next(), c, 'a card that never started comes next');
  assert.deepEqual(dancesOf(['move_dance_twist', 'move_dance_cricket', 'move_clap', 'move_dance_party']), ['move_dance_party', 'move_dance_twist']);
});

test('clip metadata: each record checked at load, a bad one dropped with its line; the mask and the ball', async () => {
  const moves = (await readJson('hero-jolter', 'jolter-moves.json')).clips;
  const dances = (await readJson('hero-jolter', 'jolter-dances.json')).clips;
  const lines = [];
  const kept = checkMeta({ ...moves, ...dances }, (l) => lines.push(l));
  assert.deepEqual(lines, [], 'the generated records all pass');
  assert.equal(Object.keys(kept).length, Object.keys(moves).length + Object.keys(dances).length);
  const k = moves.move_kickups;
  const bad = {
    short_planted: { rec: { ...k, planted: k.planted.slice(1) }, why: `planted has ${k.frames - 1} frames of ${k.frames}` },
    bad_foot: { rec: { ...k, planted: [[1, 0], ...k.planted.slice(1)] }, why: 'a planted frame is not [left, right]' },
    short_pos: { rec: { ...k, contacts: { ...k.contacts, pos: k.contacts.pos.slice(2) } }, why: `contacts have ${k.frames - 2} frames of ${k.frames}` },
    short_frame: { rec: { ...k, contacts: { ...k.contacts, pos: [k.contacts.pos[0].slice(1), ...k.contacts.pos.slice(1)] } }, why: 'a contacts frame is short' },
    lost_part: { rec: { ...k, kicks: [...k.kicks, { frame: 1, part: 'Tail', height: 0 }] }, why: 'kick part Tail has no contacts' },
    kick_past: { rec: { ...k, kicks: [{ ...k.kicks[0], frame: k.frames }] }, why: 'a kick frame is out of the clip' },
    no_fps: { rec: { ...k, fps: 0 }, why: 'no fps' },
    move_kickups: { rec: { ...k, kicks: undefined }, why: 'kick-ups without kicks' },
    move_dance_still: { rec: { ...dances.move_dance_party, planted: dances.move_dance_party.planted.map(() => [false, false]) }, why: 'a dance without a planted frame' },
    junk: { rec: 7, why: 'not a record' },
  };
  for (const [name, { rec, why }] of Object.entries(bad)) {
    assert.equal(badRecord(name, rec), why, name);
    const out = [];
    assert.deepEqual(checkMeta({ [name]: rec, move_clap: moves.move_clap }, (l) => out.push(l)), { move_clap: moves.move_clap });
    assert.deepEqual(out, [`moves: metadata for ${name} dropped (${why})`]);
  }
  // The mask: frame min(count - 1, floor(t fps)); a loop wraps, a one-shot holds its last frame.
  const r = { fps: 10, frames: 3, planted: [[true, false], [false, true], [true, true]] };
  const len = 0.2;
  assert.deepEqual([0, 0.09, 0.1, 0.2, 0.25, 5].map((t) => plantedAt(r, t, len, false)), [[true, false], [true, false], [false, true], [true, true], [true, true], [true, true]]);
  assert.deepEqual([0.21, 0.35].map((t) => plantedAt(r, t, len, true)), [[true, false], [false, true]]);
  // The ball follows the touches across the loop's wrap with no jump.
  const H = 1.074;
  const L = k.seconds;
  let prev = kickBall(k, 0, L, H, 0.126 * H);
  for (let t = 1 / 240; t <= 2 * L; t += 1 / 240) {
    const p = kickBall(k, t, L, H, 0.126 * H);
    assert.ok(Math.hypot(p[0] - prev[0], p[1] - prev[1], p[2] - prev[2]) < 0.08 * H, `no jump at ${t.toFixed(3)}`);
    prev = p;
  }
  const touch = k.kicks[0];
  const at = kickBall(k, touch.frame / k.fps, L, H, 0.126 * H);
  const c = k.contacts.pos[touch.frame][k.contacts.names.indexOf(touch.part)];
  near(at[1], c[1] + 0.063 * H, 1e-9, 'on the touch');
});

test('measured at load from the generated clips: jump, landings, wall speeds, reach, idle phases, hits', async () => {
  const p = await startPage(character, { seed: 4 });
  const m = measureJolter(p.api.engine);
  const S = m.S;
  assert.ok(m.toeReach[0] > 0 && m.toeReach[1] > 0, 'toes ahead at take-off');
  for (const t of m.touchdown) near(t.y, 0.5 * PX, 0.1 * PX, 'touchdown pelvis about 0.5 H up');
  for (const t of m.travel) assert.ok(t.y > 0.3 * PX && t.y < 0.7 * PX);
  for (const [n, t] of Object.entries(m.deepest)) assert.ok(t > 0.05 && t < 0.8 * p.api.engine.clipLen(n), `${n} at ${t}`);
  near(m.upMeasured, GATE_UP * S, 0.1 * GATE_UP * S, 'run-up speed');
  near(m.downMeasured, GATE_DOWN * S, 0.1 * GATE_DOWN * S, 'run-down speed');
  assert.equal(m.upSpeed, m.upMeasured);
  assert.ok(m.lowDown < 0 && m.highUp > 0.3 * PX && m.highUp < PX);
  assert.ok(m.idlePhases.length > 4 && m.idlePhases[0]);
  near(m.hit.move_tennis_serve, 1.2, 0.05, 'serve hit');
  near(m.hit.move_tennis_backhand, 0.72, 0.05, 'backhand hit');
  near(m.hit.move_tennis_twohand, 0.74, 0.05, 'two-hand hit');
});

test('the corner hop: out past the round corner by arc length, slow at both ends, in at least 0.42 s', () => {
  for (const [R, run] of [[66, 235], [200, 235], [10, 400]]) {
    const h = cornerHop(R, run);
    assert.ok(h.T >= 0.42 - 1e-12);
    near(h.dist(h.T), h.L, 1e-6, 'the whole arc in T');
    near(h.speed(0), Math.min(0.55 * run, h.L / h.T), 1e-9, 'slow at the start');
    if (h.T > 0.42) assert.ok(h.speed(h.T / 2) > h.speed(0), 'fastest mid-hop');
    assert.deepEqual(h.at(0).map(Math.round), [0, R]);
    assert.deepEqual(h.at(h.L).map(Math.round), [R, 0]);
    const mid = h.at(h.L / 2);
    near(mid[0], mid[1], 1e-6, 'symmetric');
    assert.ok(mid[0] > R / 4, 'the feet arc out past the corner');
    for (let el = 0; el < h.T; el += 0.01) assert.ok(h.speed(el) >= 0 && h.dist(el + 0.01) >= h.dist(el), `never back at ${el}`);
  }
});

test('his own edge runs: due from 135 s, never right after another, not while he types or a greeting is due', () => {
  const base = { hasWall: true, clock: 135, nextEdge: 135, lastBig: 'other', typing: false, greetDue: false };
  const cases = [
    [{}, true],
    [{ clock: 134.9 }, false],
    [{ lastBig: 'edge' }, false],
    [{ lastBig: null }, true],
    [{ typing: true }, false],
    [{ greetDue: true }, false],
    [{ hasWall: false }, false],
  ];
  for (const [o, want] of cases) assert.equal(edgeDue({ ...base, ...o }), want, JSON.stringify(o));
});

test('the look on a screen edge: the pointer heard within 2 s and 2.6 H of his head, else a click for 1.2 s; eased at 3 per second', () => {
  const head = { x: 500, y: 900 };
  const click = { x: 100, y: 200, until: 11.2 };
  const cases = [
    ['the pointer near and fresh', { clock: 10, pointer: { x: 500 + 2.6 * PX, y: 900, t: 8 }, click, head }, [500 + 2.6 * PX, 900, 0.8 * PX]],
    ['the pointer too far: the click', { clock: 10, pointer: { x: 500 + 2.61 * PX, y: 900, t: 10 }, click, head }, [100, 200, 0.4 * PX]],
    ['the pointer stale: the click', { clock: 10.1, pointer: { x: 510, y: 900, t: 8 }, click, head }, [100, 200, 0.4 * PX]],
    ['the click over', { clock: 11.2, pointer: null, click, head }, null],
    ['nothing', { clock: 1, pointer: null, click: null, head }, null],
  ];
  for (const [what, o, want] of cases) assert.deepEqual(edgeLookPoint(o), want, what);
  near(easeLook(0, true, 0.1), 0.3, 1e-12, 'in');
  near(easeLook(0.95, true, 0.1), 1, 1e-12, 'never past 1');
  near(easeLook(0.2, false, 0.1), 0, 1e-12, 'never under 0');
});

test('a flight\'s guard moves him out by the worst sole or toe past its wall within its band, and down from its ceiling; rolls go the way asked', () => {
  const pts = [{ x: 590, y: 300 }, { x: 610, y: 300 }, { x: 640, y: 200 }, { x: 620, y: 500 }];
  const cases = [
    ['outside on the right of x 600 within 250..400', { x: 600, out: 1, y0: 250, y1: 400 }, { dx: 10, dy: -0 }],
    ['outside on the left: the worst counts', { x: 600, out: -1, y0: 150, y1: 400 }, { dx: -40, dy: -0 }],
    ['a point at the band\'s top - 1 counts, above it not', { x: 600, out: -1, y0: 0, y1: 301 }, { dx: -40, dy: -0 }],
    ['the band ends 1 under its top', { x: 600, out: -1, y0: 250, y1: 300.5 }, { dx: -0, dy: -0 }],
    ['only a ceiling', { ceil: 450 }, { dx: 0, dy: -50 }],
    ['nothing past', { x: 500, out: 1, ceil: 600 }, { dx: 0, dy: -0 }],
  ];
  for (const [what, g, want] of cases) {
    const s = guardShift(pts, g);
    assert.deepEqual([s.dx + 0, s.dy + 0], [want.dx + 0, want.dy + 0], what);
  }
  const P = Math.PI;
  const turns = [
    ['the shorter way', 0, 1.8, 0, 1.8], ['the shorter way back', 0, -1.8, 0, -1.8],
    ['counter-clockwise asked', 0, -1.8, 1, 2 * P - 1.8], ['clockwise asked', 0, 1.8, -1, 1.8 - 2 * P],
    ['from upside down, clockwise', P, 0, -1, -P], ['already there', 1, 1, 1, 0],
  ];
  for (const [what, a0, to, dir, want] of turns) near(turnBy(a0, to, dir), want, 1e-9, what);
  near(rollFor(3, -3, 0.2), 6 - 2 * P, 1e-9, 'the roll nearest the one before');
  near(rollFor(3, -3, 6), 6, 1e-9, 'a roll a whole turn round stays there');
});
