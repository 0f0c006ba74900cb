// Pipa's pure rules for hands, plays and outings: the TimeOut plan check,
// her Chill report, the chase order filter and the reasons she is not free,
// the spots she hops or flees to, the menu's asks, where a hand lets her go,
// the deck, the pointer fit and where a gift goes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { sanitizeChillPlan, seatedPlan, chillReport, chaseOrderAct, notFree, stretchSpots, wayOut } from '../../src/3d/bluebird/pipalinks.js';
import { askAnswer, handSpot, floorArg } from '../../src/3d/bluebird/pipahands.js';
import { makeDeck, pointerFit, giftSpot, LIFT } from '../../src/3d/bluebird/pipafun.js';
import { seeded } from './page-harness.mjs';

const SCR = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };

test('a TimeOut plan is kept only when every field is sound; branch mode drops the window', () => {
  const ok = { on: true, mode: 'win', win: 5, x: 300, need: 0 };
  const cases = [
    [ok, ok],
    [{ ...ok, mode: 'branch' }, { ...ok, mode: 'branch', win: null }],
    [{ ...ok, win: null }, { ...ok, win: null }],
    [{ ...ok, on: 1 }, null],
    [{ ...ok, on: false }, null],
    [{ ...ok, mode: 'sofa' }, null],
    [{ ...ok, win: '5' }, null],
    [{ ...ok, win: NaN }, null],
    [{ ...ok, x: Infinity }, null],
    [{ ...ok, need: -1 }, null],
    [{ ...ok, need: undefined }, null],
    [null, null],
    ['on', null],
  ];
  for (const [plan, want] of cases) assert.deepEqual(sanitizeChillPlan(plan), want, JSON.stringify(plan));
  // seated: a window to sit on, or her branch
  assert.deepEqual([ok, { ...ok, win: null }, { ...ok, mode: 'branch', win: null }, null].map(seatedPlan), [true, false, true, false]);
});

test('her Chill report: one seat wide, her stretches rounded (none while away), where she stands on a window', () => {
  const segs = [{ id: 7, a: 200.4, b: 699.6, top: 400 }, { id: 9, a: 10, b: 260.5, top: 300 }];
  const base = { away: false, segs, support: { kind: 'win', id: 7 }, x: 351.6, full: false, home: false, busy: false };
  assert.deepEqual(chillReport(base), { w: 100, ways: [[7, 200, 700], [9, 10, 261]], at: [7, 352], full: false, home: false, busy: false });
  assert.deepEqual(chillReport({ ...base, away: true }).ways, []);
  assert.equal(chillReport({ ...base, support: { kind: 'branch' }, home: true }).at, null);
  assert.deepEqual(chillReport({ ...base, support: { kind: 'air' }, busy: 1, full: 'yes' }), { w: 100, ways: [[7, 200, 700], [9, 10, 261]], at: null, full: true, home: false, busy: true });
});

test('chase orders: only the runner\'s, one of the five ops and a whole id; older ids ignored; a newer one must be an invite', () => {
  const o = (op, id, role = 'runner') => ({ op, id, role, peer: 'cat-toffee', at: 0 });
  const cases = [
    [o('invite', 3), 2, 'begin'],
    [o('go', 3), 2, 'ignore'],
    [o('leave', 3), 3, 'leave'],
    [o('react', 3), 3, 'react'],
    [o('end', 3), 3, 'end'],
    [o('invite', 3), 3, 'invite'],
    [o('end', 2), 3, 'ignore'],
    [o('invite', 3, 'chaser'), 0, 'ignore'],
    [o('dance', 3), 0, 'ignore'],
    [o('invite', 0), 0, 'ignore'],
    [o('invite', 1.5), 0, 'ignore'],
    [o('invite', '4'), 0, 'ignore'],
    [null, 0, 'ignore'],
  ];
  for (const [order, high, act] of cases) assert.equal(chaseOrderAct(order, high).act, act, JSON.stringify([order, high]));
});

test('why she is not free lists every reason in order; free is an empty list', () => {
  const free = { loaded: true, away: false, lead: true, shown: true, mode: 'ground', held: false, pressed: false, spooked: false, fleeing: false };
  assert.deepEqual(notFree(free), []);
  assert.deepEqual(notFree({ ...free, mode: 'air', pressed: true }), ['mode air', 'pressed']);
  assert.deepEqual(notFree({ loaded: false, away: true, lead: false, shown: false, mode: 'away', held: true, pressed: true, spooked: true, fleeing: true }),
    ['not loaded', 'away', 'no lead', 'hidden', 'mode away', 'held', 'pressed', 'spooked', 'fleeing']);
});

test('a stretch\'s spots go outward from the point nearest her in 40 pt steps, 40 inside its ends', () => {
  assert.deepEqual(stretchSpots({ a: 100, b: 400 }, 250), [250, 210, 290, 170, 330]);
  assert.deepEqual(stretchSpots({ a: 100, b: 400 }, 900), [360, 320, 280, 240, 200, 160]);
  assert.deepEqual(stretchSpots({ a: 100, b: 170 }, 100), []);
});

test('her way out: far from the foe and off his surface first, then his surface, then any free spot', () => {
  const spots = [
    { x: 150, y: 40, surface: 'floor' }, { x: 900, y: 40, surface: 'floor' },
    { x: 700, y: 400, surface: 'win 7' }, { x: 420, y: 400, surface: 'win 7' },
  ];
  const all = () => true;
  assert.deepEqual(wayOut(spots, { x: 300, surface: 'floor' }, all), spots[2], 'another surface first, though the floor spot is farther');
  assert.deepEqual(wayOut(spots, { x: 300, surface: 'floor' }, (x) => x !== 700), spots[1], 'his surface when no other is far enough');
  assert.deepEqual(wayOut(spots, { x: 300, surface: 'floor' }, (x) => x === 420 || x === 150), spots[0], 'any free spot, the farthest');
  assert.equal(wayOut(spots, { x: 300, surface: 'floor' }, () => false), null);
});

test('the menu\'s asks are answered by what she is doing', () => {
  const s = { shown: true, held: false, pressed: false, startled: false, fleeing: false, mode: 'ground', visiting: true, onBranch: false };
  const cases = [
    [{ ...s, shown: false }, 'win', 'none'],
    [{ ...s, held: true }, 'win', 'refuse'],
    [{ ...s, pressed: true }, 'leave', 'refuse'],
    [{ ...s, startled: true }, 'floor', 'refuse'],
    [{ ...s, fleeing: true }, 'floor', 'refuse'],
    [{ ...s, mode: 'takeoff' }, 'win', 'wait'],
    [{ ...s, mode: 'land' }, 'leave', 'wait'],
    [s, 'leave', 'home'],
    [{ ...s, visiting: false, onBranch: false }, 'leave', 'home'],
    [{ ...s, visiting: false, onBranch: true }, 'leave', 'ignore'],
    [{ ...s, mode: 'air' }, 'floor', 'move'],
    [s, 'win', 'move'],
  ];
  for (const [st, word, want] of cases) assert.equal(askAnswer(st, word), want, JSON.stringify([st, word]));
});

test('let go, she flies to the nearest free stretch at most 60 above her and 100 long, 50 inside it and within 700', () => {
  const segs = [
    { id: 1, a: 100, b: 180, top: 300 }, // too short
    { id: 2, a: 400, b: 900, top: 350 }, // 50 above
    { id: 3, a: 0, b: 1000, top: 380 }, // 80 above: too high
    { id: 4, a: 0, b: 300, top: 100 },
  ];
  const all = () => true;
  assert.equal(handSpot(segs, 420, 300, all).g.id, 2);
  assert.equal(handSpot(segs, 420, 300, all).x, 450, 'kept 50 inside');
  assert.equal(handSpot(segs, 420, 300, (x, y) => y !== 350).g.id, 4);
  assert.equal(handSpot(segs, 420, 300, (x) => x !== 450).x, 490, 'another pet under her: the next free spot on that top');
  assert.equal(handSpot([segs[1]], 1000 + 700, 300, all), null, 'more than 700 away');
  assert.equal(handSpot([segs[2]], 500, 300, all), null);
  // a floor x from the menu, maybe with a side
  assert.deepEqual(['300', '300:left', 'x', '', undefined].map(floorArg), [300, 300, null, null, null]);
});

test('the deck: never the same card twice running, a refused card waits in the pile, nothing playable gives null', () => {
  const d = makeDeck(['pointer', 'gift', 'song'], seeded(3));
  const seen = [];
  for (let i = 0; i < 60; i++) seen.push(d.draw());
  for (let i = 1; i < seen.length; i++) assert.notEqual(seen[i], seen[i - 1], seen.join());
  assert.deepEqual(new Set(seen), new Set(['pointer', 'gift', 'song']));
  const e = makeDeck(['pointer', 'gift', 'song'], seeded(4));
  const first = e.draw((c) => c !== 'pointer');
  assert.ok(e.pile.includes('pointer'), 'the refused pointer stays in the pile');
  assert.notEqual(first, 'pointer');
  assert.equal(e.draw(() => false), null);
  assert.ok(e.pile.includes('pointer'));
  assert.equal(e.draw(), 'pointer', 'it is the first playable card once allowed');
  // one card only: it may come again
  const one = makeDeck(['twig'], seeded(1));
  assert.deepEqual([one.draw(), one.draw()], ['twig', 'twig']);
  // two cards: they alternate
  const two = makeDeck(['twig', 'note'], seeded(2));
  const t = [two.draw(), two.draw(), two.draw(), two.draw()];
  assert.ok(t[0] !== t[1] && t[1] !== t[2] && t[2] !== t[3], t.join());
});

test('the pointer fit: each refusal by its text, her feet 3 above the tip', () => {
  const branch = { a: 700, b: 930, y: () => 525 };
  const E = { scr: SCR, yCeil: SCR.h - SCR.menu - 95, branch, free: () => true, catNear: () => false };
  const cases = [
    [null, E, 'no pointer'],
    [{ x: 20, y: 300 }, E, 'off her screen'],
    [{ x: 975, y: 300 }, E, 'off her screen'],
    [{ x: 500, y: 30 }, E, 'off her screen'],
    [{ x: 500, y: 799 }, E, 'off her screen'],
    [{ x: 500, y: 690 }, E, 'under the menu bar'],
    [{ x: 650, y: 500 }, E, 'at her branch'],
    [{ x: 980 - 31, y: 560 }, E, 'at her branch'],
    [{ x: 500, y: 300 }, { ...E, free: () => false }, 'another pet is there'],
    [{ x: 500, y: 300 }, { ...E, catNear: () => true }, 'the cat is near'],
  ];
  for (const [p, env, why] of cases) {
    const f = pointerFit(p, env);
    assert.deepEqual([f.ok, f.why], [false, why], JSON.stringify(p));
  }
  assert.deepEqual(pointerFit({ x: 500, y: 300 }, E), { ok: true, why: null, x: 500, y: 300 + LIFT });
  assert.equal(pointerFit({ x: 600, y: 500 }, E).ok, true, '100 from her branch is fine');
  assert.equal(pointerFit({ x: 800, y: 400 }, E).ok, true, 'well under her branch is fine');
});

test('a gift goes under a fresh pointer on the highest free top, else the floor below it, else any top', () => {
  const segs = [{ id: 1, a: 100, b: 600, top: 300, x0: 100 }, { id: 2, a: 100, b: 700, top: 500, x0: 100 }, { id: 3, a: 450, b: 520, top: 450, x0: 450 }];
  const all = () => true;
  const P = { x: 500, y: 620, fresh: true };
  const top = giftSpot(P, segs, 1, all, SCR);
  assert.deepEqual([top.support.id, top.x, top.y, top.under], [2, 540, 500, true], 'the highest top at least 80 long, 40 to her side');
  assert.deepEqual([giftSpot(P, segs, -1, (x, y) => y !== 500, SCR).support.id, giftSpot(P, segs, -1, (x, y) => y !== 500, SCR).x], [1, 460]);
  assert.equal(giftSpot({ ...P, x: 590 }, [segs[0]], 1, all, SCR).x, 570, 'kept 30 inside');
  const stale = giftSpot({ ...P, fresh: false }, segs, 1, all, SCR);
  assert.deepEqual([stale.support.kind, stale.x, stale.under], ['floor', 500, false]);
  assert.equal(giftSpot({ x: 10, y: 620, fresh: false }, segs, 1, all, SCR).x, 40, 'the floor 40 inside the work area');
  const none = giftSpot({ ...P, fresh: false }, segs, 1, (x, y) => y !== SCR.floor, SCR);
  assert.equal(none.support.id, 1, 'any top when the floor there is taken');
  assert.equal(giftSpot(null, [], 1, () => false, SCR).support.kind, 'floor');
});
