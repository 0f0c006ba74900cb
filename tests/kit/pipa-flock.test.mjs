// Pipa's flock: the rules that keep several birds apart on their perches and
// in the air, and a flock of four flown on a stepped clock (the lead as a
// scripted record, the companions by the flock itself).
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  spotFree, narrowBounds, wantedLift, hardFloor, bodyGap, approachSide, homeClimb, hueTurn, HUE_TURNS,
  joinSpot, shortFlight, laneOf, makeFlock, flockSize, MIN_GAP, SEP, turnPalette,
} from '../../src/3d/bluebird/flock.js';
import { COLOURWAYS } from '../../src/3d/bluebird/pipalook.js';
import { makeBranch, slotX } from '../../src/3d/bluebird/branch.js';
import { perchedLift } from '../../src/3d/bluebird/birdflight.js';

const SCR = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };
const CEIL = SCR.h - SCR.menu - 95;
const LANE_TOP = SCR.h - SCR.menu - 40;
const W7 = { kind: 'win', id: 7 };
const bird = (index, more) => ({ index, shown: true, mode: 'ground', x: 0, y: 400, lift: 0, face: 1, support: W7, claim: null, ...more });
function seeded(s) { let x = s >>> 0; return () => { x = (x * 1664525 + 1013904223) >>> 0; return x / 2 ** 32; }; }

test('a spot is free only away from every spot another shown bird holds: its claim, where it stands, its home slot', () => {
  const cases = [
    ['nobody near', [bird(1, { x: 600 })], W7, 450, 400, true],
    ['another stands within SEP on the same top', [bird(1, { x: 540 })], W7, 450, 400, false],
    ['exactly SEP away is free', [bird(1, { x: 550 })], W7, 450, 400, true],
    ['another window within 60 in height counts as the same perch', [bird(1, { x: 520, y: 440, support: { kind: 'win', id: 8 } })], W7, 450, 400, false],
    ['another window 80 higher does not', [bird(1, { x: 520, y: 480, support: { kind: 'win', id: 8 } })], W7, 450, 400, true],
    ['a flying bird holds its claim, not where it flies', [bird(1, { mode: 'air', x: 450, y: 420, claim: { support: { kind: 'floor' }, x: 200, y: 40 } })], W7, 450, 400, true],
    ['its claim is held', [bird(1, { mode: 'air', x: 900, y: 600, claim: { support: W7, x: 470, y: 400 } })], W7, 450, 400, false],
    ['its home slot is always held', [bird(1, { mode: 'air', x: 100, y: 600, homeX: 752, homeY: 525 })], { kind: 'branch' }, 800, 525, false],
    ['a hidden bird holds nothing', [bird(1, { x: 450, shown: false })], W7, 450, 400, true],
  ];
  for (const [what, others, support, x, y, free] of cases) {
    assert.equal(spotFree([bird(0, { x: 100 }), ...others], 0, support, x, y), free, what);
  }
  assert.equal(spotFree([bird(0)], 0, W7, 450, 400, () => false), false, 'the page kit says another companion holds it');
});

test('her hop bounds keep SEP from the others on her perch and always hold where she stands', () => {
  const cases = [
    ['alone', [], [200, 700], [200, 700]],
    ['one to her right', [bird(1, { x: 520 })], [200, 700], [200, 420]],
    ['one on each side', [bird(1, { x: 520 }), bird(2, { x: 250 })], [200, 700], [350, 420]],
    ['crowded closer than SEP: where she stands', [bird(1, { x: 450 })], [200, 700], [200, 400]],
    ['on another perch far below', [bird(1, { x: 450, y: 40, support: { kind: 'floor' } })], [200, 700], [200, 700]],
  ];
  for (const [what, others, [lo, hi], want] of cases) {
    assert.deepEqual(narrowBounds([bird(0, { x: 400 }), ...others], 0, lo, hi), want, what);
  }
});

test('in-air spacing: a flier wants 95 over an earlier flier or a perched bird right below it, within 100 in height', () => {
  const air = (i, x, y, lift = 0, face = 1) => bird(i, { mode: 'air', x, y, lift, face });
  const cases = [
    ['an earlier flier beside it', [air(0, 500, 500), air(1, 560, 500)], 1, 95],
    ['over the earlier one\'s own lift', [air(0, 500, 500, 30), air(1, 560, 480)], 1, 125],
    ['a later flier gives way, not the earlier', [air(0, 500, 500), air(1, 560, 500)], 0, 0],
    ['80 ahead counts too', [air(0, 700, 500), air(1, 480, 500, 0, 1)], 1, 95],
    ['too far along x', [air(0, 800, 500), air(1, 480, 500, 0, -1)], 1, 0],
    ['too far in height', [air(0, 500, 620), air(1, 540, 500)], 1, 0],
    ['a perched bird within 75 below', [bird(0, { x: 520, y: 420 }), air(1, 560, 480)], 1, 95],
    ['a perched bird 90 along x', [bird(0, { x: 470, y: 420 }), air(1, 560, 480)], 1, 0],
  ];
  for (const [what, birds, i, want] of cases) assert.equal(wantedLift(birds, i), want, what);
});

test('the hard floor parts body lines closer than 16: up when higher, as far as the ceiling lets, the other flier taking the rest', () => {
  const air = (i, x, y) => bird(i, { mode: 'air', x, y });
  const cases = [
    ['over a perched bird: only the flier moves', [bird(0, { x: 500, y: 400 }), air(1, 505, 405)], [400, 'up']],
    ['under a flier that sits at the ceiling: the upper one cannot, the lower goes down', [air(0, 500, CEIL), air(1, 505, CEIL - 4)], [CEIL, 'down']],
    ['at the ceiling over a lower flier: the lower one takes it all', [air(0, 500, CEIL - 6), air(1, 505, CEIL)], [null, 'pushed']],
  ];
  for (const [what, birds, [y0, how]] of cases) {
    const before = birds.map((r) => r.y);
    assert.ok(bodyGap(birds[0], birds[1]) < MIN_GAP, what);
    hardFloor(birds, SCR.floor, CEIL);
    assert.ok(bodyGap(birds[0], birds[1]) >= MIN_GAP - 1e-9, `${what}: ${bodyGap(birds[0], birds[1])}`);
    for (const r of birds) assert.ok(r.y <= CEIL + 1e-9 && r.y >= SCR.floor + 20 - 1e-9, `${what}: ${r.y}`);
    if (how === 'up') { assert.equal(birds[0].y, y0); assert.ok(birds[1].y > before[1]); }
    if (how === 'down') { assert.equal(birds[0].y, y0); assert.ok(birds[1].y < before[1]); }
    if (how === 'pushed') { assert.equal(birds[1].y, CEIL); assert.ok(birds[0].y < before[0]); }
  }
  // a perched pair is never moved
  const still = [bird(0, { x: 500 }), bird(1, { x: 505 })];
  assert.deepEqual(hardFloor(still, SCR.floor, CEIL), []);
});

test('the landing side, the climb home across a cat, the join spot, the short loop, the lanes and the hue turns', () => {
  const T = { x: 500, y: 400, support: W7 };
  const perch = (x, y = 470) => bird(1, { x, y, support: { kind: 'win', id: 8 } });
  const sides = [
    ['nobody: her own way', [], 1],
    ['a bird over the near side: from the far side', [perch(420)], -1],
    ['a bird over the far side only: her own way', [perch(590)], 1],
    ['birds over both sides: her own way', [perch(420), perch(590)], 1],
    ['one below the spot is no cover', [perch(420, 340)], 1],
  ];
  for (const [what, others, want] of sides) assert.equal(approachSide([bird(0, { mode: 'air', x: 100, y: 600 }), ...others], 0, T, 1), want, what);

  // flying over a perched bird she rises to its feet + 75, fully within 40 of it, not at all 140 away
  const lifts = [['right over it', 520, 0, 75], ['40 along', 540, 0, 75], ['90 along', 590, 0, 37.5], ['140 along', 640, 0, 0], ['already higher', 520, 500, 0]];
  for (const [what, x, y, want] of lifts) assert.equal(Math.max(0, perchedLift([bird(1, { x: 500, y: 400 })], 0, x, 400 + y)), want, what);

  const climbs = [
    ['the cat between her and home', [400, 40, 550, 882], { x: 250, y: 150 }],
    ['the cat behind her', [400, 40, 300, 882], null],
    ['the cat 300 away or more', [400, 40, 700, 882], null],
    ['no cat', [400, 40, null, 882], null],
    ['high up: never over the lane top', [400, 650, 550, 882], { x: 250, y: LANE_TOP }],
  ];
  for (const [what, [x, y, cx, hx], want] of climbs) {
    const c = homeClimb(x, y, cx, hx, LANE_TOP, SCR.w);
    assert.deepEqual(c && c.P1, want, what);
  }

  const seg = { a: 200, b: 800 };
  const joins = [
    ['beside her on the right first', { x: 500 }, () => true, null, 605],
    ['the right taken: her left', { x: 500 }, (x) => x < 550, null, 395],
    ['near the stretch end: the far side', { x: 700 }, () => true, null, 595],
    ['the cat near the nearer spots', { x: 500 }, () => true, { x: 560, y: 400 }, 290],
    ['no room at all', { x: 500 }, () => false, null, null],
  ];
  for (const [what, L, free, catAt, want] of joins) {
    const S = joinSpot({ ...L, y: 400, support: W7 }, seg, SCR, free, catAt);
    assert.equal(S && S.x, want, what);
  }
  assert.equal(joinSpot({ x: 930, y: 40, support: { kind: 'floor' } }, null, SCR, () => true).x, 825, 'the floor keeps its margins');

  for (const side of [1, -1]) {
    const br = makeBranch(SCR, 4, side, 0);
    for (const i of [1, 2, 3]) {
      const p = shortFlight(i, br, SCR);
      assert.equal(p.dir, -side, 'off the branch, away from its edge');
      assert.equal(p.out.x, side > 0 ? 700 : 300);
      assert.equal(p.out.y, Math.min(br.yb + 50 + 45 * i, SCR.h - SCR.menu - 60));
    }
  }
  assert.deepEqual([0, 1, 2, 3].map((i) => laneOf(i, 500, LANE_TOP)), [0, 40, 80, 120]);
  assert.deepEqual([0, 1, 2, 3].map((i) => laneOf(i, 680, LANE_TOP)), [0, 40, 0, 0], 'a lane only when the whole flight fits under the top');

  // turned about the grey axis: greys stay, a third of a turn moves red to green, every turn keeps the grey level
  assert.deepEqual(hueTurn([0.4, 0.4, 0.4], 2.9).map((v) => +v.toFixed(9)), [0.4, 0.4, 0.4]);
  assert.deepEqual(hueTurn([1, 0, 0], (2 * Math.PI) / 3).map((v) => +v.toFixed(9)), [0, 1, 0]);
  const blue = [0.14, 0.34, 0.71];
  for (const a of HUE_TURNS.slice(1)) {
    const t = hueTurn(blue, a);
    assert.ok(Math.abs(t[0] + t[1] + t[2] - (0.14 + 0.34 + 0.71)) < 0.02, `${a}: ${t}`);
    assert.ok(Math.hypot(t[0] - blue[0], t[1] - blue[1], t[2] - blue[2]) > 0.1, `${a} turns it`);
  }
  // a companion's palette: every colour turned, the beak word and greys kept; the lead's as it is
  const pal = COLOURWAYS.bluebird;
  assert.deepEqual(turnPalette(pal, 0), pal);
  for (const i of [1, 2, 3]) {
    const t = turnPalette(pal, i);
    assert.equal(t.beak, 'Thin');
    assert.equal(turnPalette({ g: '#808080' }, i).g, '#808080');
    for (const k of ['wing1', 'primary', 'edge']) assert.notEqual(t[k], pal[k], `${k} of companion ${i}`);
    assert.notEqual(t.tail[0], pal.tail[0]);
  }
  assert.notDeepEqual(turnPalette(pal, 1), turnPalette(pal, 2));
  assert.deepEqual(['0', 1, '3', 9, -2, 'x', 2.6].map(flockSize), [1, 1, 3, 4, 1, 1, 3]);
});

// A flock of four on a 1000 x 800 screen with its branch on the right: the
// lead is a record the test moves; the companions are the flock's.
function flockOf({ seed = 3, cat = null } = {}) {
  const logs = [];
  const br = makeBranch(SCR, 4, 1, 0);
  const lead = bird(0, { x: slotX(br, 0), y: br.y(slotX(br, 0)), support: { kind: 'branch' }, face: -1 });
  const F = makeFlock({
    size: 4, lead, log: (l) => logs.push(l), random: seeded(seed), branch: () => br, slotX, scr: () => SCR,
    ceil: () => CEIL, laneTop: () => LANE_TOP, free: () => true,
    catGap: cat ? (r) => (!cat.on ? Infinity : Math.hypot(Math.max(0, cat.x0 - r.x - 35, r.x - 35 - cat.x1), Math.max(0, cat.y0 - r.y - 60, r.y - cat.y1))) : null,
  });
  const track = { minGap: Infinity, maxY: -Infinity, minY: Infinity, minX: Infinity, maxX: -Infinity };
  const run = (s) => {
    for (let t = 0; t < s; t += 1 / 30) {
      F.frame(1 / 30);
      const bs = F.birds;
      for (const r of bs.slice(1)) {
        if (!r.shown) continue;
        if (r.mode === 'air') {
          const f = r.y + r.lift;
          track.maxY = Math.max(track.maxY, r.y); track.minY = Math.min(track.minY, f);
          track.minX = Math.min(track.minX, r.x); track.maxX = Math.max(track.maxX, r.x);
          for (const o of bs) if (o !== r && o.shown && (o.mode === 'ground' || (o.mode === 'air' && o.index < r.index))) track.minGap = Math.min(track.minGap, bodyGap(r, o));
        }
      }
    }
  };
  return { F, br, lead, logs, run, track };
}

test('a flock of four: the companions fly in after the lead, land on their slots and keep apart all the way', () => {
  const { F, br, logs, run, track } = flockOf();
  F.arrive(0);
  run(1);
  assert.deepEqual(F.birds.slice(1).map((r) => r.shown), [false, false, false], 'bird k comes 0.4 + 0.7 k s in, less the lead\'s 0.4');
  run(1);
  assert.deepEqual(F.birds.slice(1).map((r) => r.shown), [true, true, false]);
  run(11);
  for (const r of F.birds.slice(1)) {
    assert.deepEqual([r.mode, r.support.kind, Math.round(r.x)], ['ground', 'branch', Math.round(slotX(br, r.index))], `flock${r.index}`);
  }
  assert.deepEqual(logs.filter((l) => l.includes('landed')).map((l) => l.split(':')[0]).sort(), ['flock1', 'flock2', 'flock3']);
  assert.ok(track.minGap >= MIN_GAP - 0.5, `closest ${track.minGap}`);
  assert.ok(track.maxY <= CEIL, `highest feet ${track.maxY}`);
});

test('on a visit the companions come to free spots beside the lead, and go home when she calls them', () => {
  const { F, br, lead, run, track } = flockOf({ seed: 11 });
  F.arrive(0);
  run(12);
  // the lead flies off and lands on window 7 at 500
  Object.assign(lead, { mode: 'air', x: 700, y: 500, support: { kind: 'air' }, claim: { support: W7, x: 500, y: 400 } });
  F.join({ x: 500, y: 400, support: W7 }, { id: 7, a: 150, b: 850, top: 400 }, null);
  const going = F.birds.slice(1).filter((r) => r.task).map((r) => r.index);
  assert.ok(going.length >= 1, 'with seven in ten each, some come along');
  Object.assign(lead, { mode: 'ground', x: 500, y: 400, support: W7 });
  run(12);
  const there = F.birds.filter((r) => r.support.kind === 'win');
  assert.equal(there.length, going.length + 1);
  const xs = there.map((r) => r.x).sort((a, b) => a - b);
  for (let i = 1; i < xs.length; i++) assert.ok(xs[i] - xs[i - 1] >= SEP, `${xs}: apart on the top`);
  for (const r of there.slice(1)) assert.ok([105, 210].includes(Math.abs(Math.round(r.x - 500))), `${r.x}: beside her`);
  assert.ok(track.minGap >= MIN_GAP - 0.5, `closest ${track.minGap}`);
  F.recall(false);
  run(15);
  for (const r of F.birds.slice(1)) assert.deepEqual([r.mode, r.support.kind, Math.round(r.x)], ['ground', 'branch', Math.round(slotX(br, r.index))], `flock${r.index} home`);
  assert.ok(track.maxY <= CEIL);
});

test('the cat at the branch sends each companion round a short loop, one after the other, and back to its slot', () => {
  const cat = { on: false, x0: 700, x1: 800, y0: 525, y1: 610 };
  const { F, br, logs, run, track } = flockOf({ cat });
  F.arrive(0);
  run(12);
  assert.ok(F.birds.every((r) => r.mode === 'ground'));
  Object.assign(track, { minX: Infinity, maxX: -Infinity, maxY: -Infinity, minY: Infinity });
  const n = logs.length;
  cat.on = true;
  run(0.2);
  const flying = () => F.birds.slice(1).filter((r) => r.mode !== 'ground').length;
  assert.equal(flying(), 0, 'calm first: they wait a clear sky');
  run(2);
  cat.on = false;
  run(23);
  const lifts = logs.slice(n).filter((l) => l.includes('liftoff'));
  assert.deepEqual(lifts.map((l) => l.split(' ')[0]), ['flock1', 'flock2', 'flock3'], 'one after the other');
  for (const r of F.birds.slice(1)) assert.deepEqual([r.mode, Math.round(r.x)], ['ground', Math.round(slotX(br, r.index))]);
  assert.ok(track.minX >= 120 - 1 && track.maxX <= SCR.w - 25 && track.maxX > 700, `${track.minX}..${track.maxX}`);
  assert.ok(track.maxY <= CEIL && track.minY >= SCR.floor + 20);
  // with the cat staying, each is calm for 5 s back on its slot before it loops again
  cat.on = true;
  const r = F.birds[1];
  let landed = null, again = null, was = r.mode;
  for (let i = 0; i < 30 * 30 && again === null; i++) {
    run(1 / 30);
    if (was !== 'ground' && r.mode === 'ground' && landed === null && F.clock > 1) landed = F.clock;
    if (landed !== null && r.mode === 'takeoff') again = F.clock;
    was = r.mode;
  }
  assert.ok(landed !== null && again !== null, 'it looped and came back');
  assert.ok(again - landed >= 5 && again - landed < 12, `${(again - landed).toFixed(2)} s calm`);
});

// ---- on her page, on the generated model ----
const { character } = await import('../../src/3d/bluebird/character.js');
const { startPage } = await import('./page-harness.mjs');
const win = (id, x0, x1, top, bottom = 100) => ({ id, x0, x1, top, bottom, app: '' });
const since = (c, n) => c.logs().slice(n);
async function pipa({ seed = 5, wins = [], flock = 1 } = {}) {
  const c = await startPage(character, { seed, canvas2d: true, deps: { flock } });
  c.E = c.api.engine;
  c.b = c.hero;
  c.peers = (list) => { c.E.apart = { live: () => list, mine() {}, claim() {}, release() {}, free: () => true, name: 'bird' }; };
  c.peers([]);
  c.win.catWindows(wins);
  c.win.catScreen(SCR);
  c.win.catIdle(10);
  c.move = () => { for (let i = 0; i < 4; i++) c.win.catMouse(100 + 40 * (i % 2), 100); };
  c.move();
  // steps of 100 ms until pred holds; the seconds it took, or null
  c.until = (pred, ms) => { for (let t = 0; t <= ms; t += 100) { if (pred()) return t / 1000; c.run(100); } return null; };
  return c;
}

test('her page with a flock of three: a slot for each on a longer branch, and the companions fly in after her', async () => {
  const c = await pipa({ flock: 3 });
  assert.ok(c.logs().some((l) => /^flock: branch on the right edge, perch \d+-\d+ at 525 pt, 3 bird\(s\)$/.test(l)), c.logs().filter((l) => l.startsWith('flock:')).join(' | '));
  assert.equal(c.E.branch.n, 3);
  c.run(10000);
  const birds = c.E.flock.birds;
  assert.equal(birds.length, 3);
  for (const r of birds) assert.deepEqual([r.mode, r.support.kind, Math.round(r.x)], ['ground', 'branch', Math.round(slotX(c.E.branch, r.index))], `bird ${r.index}`);
  assert.ok(c.logs().includes('flock1: landed on the branch at 752,525') || c.logs().some((l) => /^flock1: landed on the branch at 752,\d+$/.test(l)));
  c.win.pipaPutAway();
  c.run(200);
  assert.ok(birds.every((r) => !r.shown), 'put away hides every bird');
});

test('her landing: she keeps off the spots the others hold and comes in from the side a perched bird leaves open', async () => {
  // way: the way from her branch to the spot at 400; she touches down
  // coming from the side her way starts (-way), or from the other
  const cases = [
    ['nobody near the spot: from her own side', false, -1],
    ['a bird over the near side: from the far side', true, 1],
  ];
  for (const [what, perch, want] of cases) {
    const c = await pipa({ wins: [win(7, 150, 700, 400), win(8, 250, 550, 460, 300)], flock: 2 });
    c.run(8000);
    const way = Math.sign(400 - c.b.pos.x);
    const r = c.E.flock.birds[1];
    if (perch) Object.assign(r, { task: null, mode: 'ground', x: 400 - way * 80, y: 460, support: { kind: 'win', id: 8 }, claim: null });
    else Object.assign(r, { task: null, shown: false });
    // where her own pick would go with that bird there: never within 100 of it on a perch 60 in height
    if (perch) {
      for (let i = 0; i < 20; i++) {
        const T = c.E.target('win');
        assert.ok(Math.abs(T.x - r.x) >= 100, `${what}: window ${T.support.id} at ${T.x}, the other bird at ${r.x}`);
      }
    }
    c.E.target = () => ({ x: 400, y: 400, support: { kind: 'win', id: 7, x0: 150, top: 400 } });
    c.move();
    c.win.catCommand('bird win');
    let at = null;
    c.until(() => { if (at === null && c.b.mode === 'land') at = c.b.pos.x; return c.b.mode === 'ground' && c.b.support.kind === 'win'; }, 9000);
    assert.ok(at !== null && Math.sign(at - 400) === want * way, `${what}: touched down from ${at}, her way ${way}`);
  }
});

test('home across the cat she climbs away from it first; with the cat behind her she does not', async () => {
  const cases = [
    ['the cat between her and her branch', [520, 600], (xs) => Math.min(...xs) < 290],
    ['the cat behind her', [220, 300], (xs) => Math.min(...xs) > 385],
  ];
  for (const [what, [c0, c1], ok] of cases) {
    const c = await pipa();
    c.run(8000);
    c.E.target = () => ({ x: 400, y: 40, support: { kind: 'floor' } });
    c.move();
    c.win.catCommand('bird floor');
    c.until(() => c.b.mode === 'ground' && c.b.support.kind === 'floor', 9000);
    assert.equal(c.b.support.kind, 'floor', what);
    c.peers([{ name: 'cat-toffee', rect: [c0, c1, 40, 125] }]);
    c.run(300);
    c.win.catCommand('bird leave');
    const xs = [], over = [];
    c.until(() => { xs.push(c.b.pos.x); if (c.b.pos.x > c0 && c.b.pos.x < c1 && c.b.mode === 'air') over.push(c.b.pos.y); return c.b.support.kind === 'branch' && c.b.mode === 'ground'; }, 12000);
    assert.equal(c.b.support.kind, 'branch', what);
    assert.ok(ok(xs), `${what}: from ${Math.round(Math.min(...xs))} to ${Math.round(Math.max(...xs))}`);
    assert.ok(over.every((y) => y > 125 + 50), `${what}: over the cat at ${over.map(Math.round)}`);
    assert.ok(Math.max(...xs) <= SCR.w - 25 && Math.min(...xs) >= 25);
  }
});

test('home from a visit the cat pushed, she is calm for 5 s before the cat at her branch can send her out again', async () => {
  const c = await pipa();
  c.run(8000);
  c.peers([{ name: 'cat-toffee', rect: [732, 832, 525, 610] }]);
  const pushed = (n) => c.logs().some((l) => l.startsWith(`bird: visit ${n} (now and then)`));
  assert.notEqual(c.until(() => pushed(1), 2000), null, 'the cat sends her out');
  c.until(() => c.logs().some((l) => l.startsWith('bird: visit 1 done')), 40000);
  assert.ok(c.logs().some((l) => l.startsWith('bird: visit 1 done')), c.logs().filter((l) => !/ clip | add /.test(l)).slice(-6).join(' | '));
  const calm = c.until(() => pushed(2), 8000);
  assert.ok(calm !== null && calm >= 4.9, `sent out again after ${calm} s`);
});

test('a companion out beside the lead rides its window, and goes home when the window closes or jumps or the cat comes close', async () => {
  const { rideCheck } = await import('../../src/3d/bluebird/birdlife.js');
  const top = { kind: 'win', id: 7, x0: 150, top: 400 };
  const cases = [
    ['the window moves 30', (F, wins) => F.windows((r) => rideCheck(r.support, wins([{ id: 7, x0: 180, x1: 880, top: 410, bottom: 100 }]), SCR)), 'rides'],
    ['the window closes', (F, wins) => F.windows((r) => rideCheck(r.support, wins([]), SCR)), 'the window closed'],
    ['the window jumps', (F, wins) => F.windows((r) => rideCheck(r.support, wins([{ id: 7, x0: 450, x1: 1150, top: 400, bottom: 100 }]), SCR)), 'the window jumped away'],
    ['the cat comes close', (F, wins, cat) => { cat.on = true; }, 'the cat came too close'],
  ];
  for (const [what, act, want] of cases) {
    const cat = { on: false, x0: 0, x1: 0, y0: 400, y1: 485 };
    const { F, br, lead, logs, run } = flockOf({ seed: 11, cat });
    F.arrive(0);
    run(12);
    Object.assign(lead, { mode: 'ground', x: 500, y: 400, support: top });
    // the first companion always comes along here
    const r = F.birds[1];
    F.birds.slice(2).forEach((o) => { o.shown = false; });
    for (let k = 0; k < 10 && !r.task; k++) F.join({ x: 500, y: 400, support: top }, { id: 7, a: 150, b: 850, top: 400 }, null);
    run(10);
    assert.deepEqual([r.mode, r.support.kind], ['ground', 'win'], what);
    const x0 = r.x;
    Object.assign(cat, { x0: x0 + 30, x1: x0 + 130 });
    act(F, (l) => l, cat);
    run(0.1);
    if (want === 'rides') {
      assert.deepEqual([r.mode, Math.round(r.x - x0), r.y], ['ground', 30, 410], what);
      continue;
    }
    assert.ok(logs.includes(`flock1 spook: ${want}`), `${what}: ${logs.slice(-3).join(' | ')}`);
    cat.on = false;
    run(10);
    assert.deepEqual([r.mode, r.support.kind, Math.round(r.x)], ['ground', 'branch', Math.round(slotX(br, 1))], what);
  }
});

test('a window that would carry her into a bird perched beside it sends her off; one that moves clear of it she rides', async () => {
  const cases = [['moved 200 toward the other bird', 200, 'carried into another bird'], ['moved 120 away from it', -120, null]];
  for (const [what, dx, why] of cases) {
    const c = await pipa({ wins: [win(7, 150, 600, 400), win(8, 620, 900, 400)], flock: 2 });
    c.run(8000);
    c.E.target = () => ({ x: 400, y: 400, support: { kind: 'win', id: 7, x0: 150, top: 400 } });
    c.move();
    c.win.catCommand('bird win');
    c.until(() => c.b.mode === 'ground' && c.b.support.kind === 'win', 9000);
    Object.assign(c.E.flock.birds[1], { task: null, mode: 'ground', x: 660, y: 400, support: { kind: 'win', id: 8, x0: 620, top: 400 }, claim: null });
    const n = c.logs().length, x0 = c.b.pos.x;
    c.win.catWindows([win(7, 150 + dx, 600 + dx, 400), win(8, 620, 900, 400)]);
    c.run(300);
    const spooked = since(c, n).find((l) => l.startsWith('bird spook visit 1: '));
    if (why) assert.match(spooked || '', new RegExp(`^bird spook visit 1: ${why}; gap -$`), what);
    else { assert.equal(spooked, undefined, what); assert.ok(Math.abs(c.b.pos.x - (x0 + dx)) < 21, `${what}: ${c.b.pos.x} from ${x0}`); }
  }
});
