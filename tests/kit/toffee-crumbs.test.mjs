// What falls from Toffee's mouth at the bowl: the throw that must clear the
// bowl's wall, crumbs and drips from a mouth held where a case puts it on a
// stepped clock, and whole meals on her page, with her generated eating pose,
// that throw crumbs which come to rest, where no bit ever ends inside the
// wall or the floor and none outlives the bowl.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { character } from '../../src/3d/cat-toffee/character.js';
import { bitThrow, solidTop, catBits, MAX_CRUMBS, MAX_DRIPS, BITS_G } from '../../src/3d/cat-toffee/crumbs.js';
import { PROFILE, BOWL_R, BOWL_IN, WATER_R, KIB_R } from '../../src/3d/cat-toffee/meal.js';
import { startPage, seeded } from './page-harness.mjs';

const U = 180;
const RIM = BOWL_R * U, WATER = WATER_R * U, INNER = BOWL_IN * U, K = KIB_R * U;
const rOf = (p) => Math.hypot(p[0] ?? p.x, p[2] ?? p.z);
const yOf = (p) => p[1] ?? p.y;

test('a throw lands where it was aimed and never passes through the bowl; one that cannot clear is not thrown', () => {
  const cases = [
    // [what, from, to, v, over, tries: 1 | 'more' | null]
    ['from high over the middle back into the bowl', [0, 40, 0], [12, solidTop(12, U) + 0.8 * K, 0], 60, 0.5 * K, 1],
    ['from low over the inner floor out onto the floor past the rim', [-20, 8, 0], [-(RIM + 6), 0.8 * K, 0], 20, 0.5 * K, 'more'],
    ['a slow drip from over the wall down to the floor outside', [-(INNER + 2), solidTop(INNER + 2, U) + 2, 3], [-(RIM + 4), 0.16 * K, 3], 0, 0, 'any'],
    ['from inside the wall', [-(RIM - 2), 5, 0], [-(RIM + 6), 0.8 * K, 0], 90, 0.5 * K, null],
  ];
  for (const [what, from, to, v, over, tries] of cases) {
    const t = bitThrow({ from, to, v, U, over });
    if (tries === null) { assert.equal(t, null, what); continue; }
    assert.ok(t, what);
    if (tries === 1) assert.equal(t.tries, 1, what);
    if (tries === 'more') assert.ok(t.tries > 1 && t.v > v, `${what}: thrown harder (${t.tries} tries)`);
    const end = t.at(t.T);
    for (let i = 0; i < 3; i++) assert.ok(Math.abs(end[i] - to[i]) < 1e-6, `${what}: lands at ${end}`);
    // a far finer look at the path than the throw takes
    for (let i = 1; i < 2000; i++) {
      const p = t.at((t.T * i) / 2000);
      assert.ok(p[1] >= solidTop(rOf(p), U) - 0.05, `${what}: through the bowl at ${p.map((q) => q.toFixed(1))}`);
    }
    // flight time from the upward speed and the drop, under her gravity
    const drop = Math.max(0, from[1] - to[1]);
    assert.ok(Math.abs(t.v * t.T - (BITS_G * t.T * t.T) / 2 + drop) < 1e-6, what);
  }
  assert.ok(solidTop(RIM + 0.01, U) === 0 && Math.abs(solidTop(RIM, U) - PROFILE[3][1] * U) < 1e-9, 'nothing stands outside the rim');
});

// A bowl and a mouth held in place by the case, on a stepped clock.
function fixture({ kind = 'food', seed = 3 } = {}) {
  const group = new THREE.Group();
  const scene = new THREE.Scene();
  scene.add(group);
  const mouth = new THREE.Object3D(), head = new THREE.Object3D();
  scene.add(mouth, head);
  const random = seeded(seed);
  const task = { label: 'feed' };
  const cat = { U, clip: kind === 'food' ? 'Eating' : 'Drinking', task, dt: 1 / 30 };
  const bowl = { shown: true, kind, fill: 1, pop: 1, fade: 1, leaving: false, meal: task, group, pileEdge: 0.15 * U };
  const E = { cat, THREE, bowl, bones: { mouth, head }, random, rnd: (a, b) => a + (b - a) * random(), frameHooks: [] };
  catBits(E);
  E.bitsReset();
  const all = new Set();
  const step = (s, each = () => {}) => {
    for (let t = 0; t < s; t += cat.dt) {
      E.bitsStep(cat.dt);
      for (const b of E.bits.list) { all.add(b); each(b); }
    }
  };
  // the mouth at r points from the centre toward her (-x), y over the base
  const put = (r, y, a = Math.PI) => { mouth.position.set(Math.cos(a) * r, y, Math.sin(a) * r); head.position.set(Math.cos(a) * (r + 10), y + 10, Math.sin(a) * (r + 10)); scene.updateMatrixWorld(true); };
  return { E, cat, bowl, put, step, all };
}
// every point of a bit over the bowl's solid top (a splat lies on the floor)
const above = (b) => yOf(b.mesh.position) >= solidTop(rOf(b.mesh.position), U) - 1e-6 && yOf(b.mesh.position) >= 0;

test('crumbs while she eats: at most seven a meal, into the bowl or onto the floor past the rim, one bounce, then resting on the food as it sinks', () => {
  // [what, mouth r, mouth y]: over the middle, and out past the rim (the
  // floor's crumbs then fly back toward the rim)
  for (const [what, r, y] of [['over the middle', 6, 30], ['past the rim', RIM + 10, 30]]) {
    const f = fixture({ kind: 'food', seed: 5 });
    f.put(r, y);
    const rests = new Map(), aims = new Map();
    f.step(40, (b) => {
      assert.ok(above(b), `${what}: a crumb in the bowl at ${b.mesh.position.toArray().map((v) => v.toFixed(1))}`);
      if (b.fly && !aims.has(b)) aims.set(b, b.fly);
      if (b.rest && !rests.has(b)) rests.set(b, yOf(b.mesh.position));
    });
    // it bounced on a little way, along its flight
    for (const [b, fly] of aims) {
      const p = b.mesh.position, d = [p.x - fly.to[0], p.z - fly.to[2]];
      assert.ok(d[0] * fly.vx + d[1] * fly.vz > 0, `${what}: no bounce on from ${fly.to.map((v) => v.toFixed(1))}`);
    }
    assert.equal(f.E.bits.crumbs, MAX_CRUMBS, what);
    const crumbs = [...f.all];
    assert.equal(crumbs.length, MAX_CRUMBS, what);
    assert.ok(crumbs.every((b) => b.rest && b.bounced && b.kind === 'crumb'), what);
    const inside = crumbs.filter((b) => rOf(b.mesh.position) <= 0.88 * INNER + 1e-6);
    const outside = crumbs.filter((b) => rOf(b.mesh.position) >= RIM + 3 - 1e-6);
    assert.equal(inside.length + outside.length, MAX_CRUMBS, `${what}: each crumb rests in the bowl or clear of the rim`);
    assert.ok(inside.length && outside.length, `${what}: ${inside.length} in the bowl, ${outside.length} out`);
    for (const b of outside) assert.ok(Math.abs(yOf(b.mesh.position) - 0.8 * K) < 1e-6, `${what}: on the floor`);
    if (r > RIM) continue;
    // the food goes down and a crumb lying on it goes with it, falling
    // when the food drops away at once rather than jumping down
    const rest = (b) => solidTop(rOf(b.mesh.position), U) + 0.8 * K;
    const onFood = inside.filter((b) => rests.get(b) > rest(b) + 3);
    assert.ok(onFood.length, 'a crumb on the pile');
    f.bowl.fill = 0.5;
    f.step(1 / 30);
    for (const b of onFood) assert.ok(yOf(b.mesh.position) > rests.get(b) - 3, 'it falls, it does not jump down');
    f.step(0.5);
    for (let i = 0; i < 15; i++) { f.bowl.fill = Math.max(0, f.bowl.fill - 0.04); f.step(0.1, (b) => assert.ok(above(b))); }
    for (const b of onFood) assert.ok(yOf(b.mesh.position) < rests.get(b) - 1, 'it sank with the food');
    f.bowl.fill = 0;
    f.step(0.5);
    for (const b of inside) assert.ok(Math.abs(yOf(b.mesh.position) - rest(b)) < 1e-6, 'at rest on the bowl\'s floor');
    // the bowl fades and they fade with it; a new meal starts with none
    f.bowl.fade = 0.5;
    f.step(0.05);
    assert.ok(f.E.bits.list.every((b) => Math.abs(b.mesh.material.opacity - 0.5) < 1e-9));
    f.E.bitsReset();
    assert.equal(f.E.bits.list.length, 0);
    assert.equal(f.E.bits.crumbs, 0);
  }
});

test('drips by where her chin is: straight into the water, onto its edge, or onto the floor as a splat that soaks away; ripples of her lapping', () => {
  const cases = [
    // [what, mouth r, mouth y, what the drips become, where they land]
    ['over the middle of the water', 10, 20, 'ripple', (r) => r >= 9 - 1e-6 && r <= 10 + 1e-6],
    ['over the water near its edge', WATER + 3, 20, 'ripple', (r) => r >= 0.8 * WATER - 1e-6 && r <= 0.9 * WATER + 1e-6],
    ['over the rim', RIM + 2, 24, 'splat', (r) => r >= RIM + 3 - 1e-6 && r <= RIM + 6 + 1e-6],
  ];
  for (const [what, r, y, becomes, where] of cases) {
    const f = fixture({ kind: 'water', seed: 8 });
    f.put(r, y);
    const aims = new Map();
    const ripples = new Set();
    let splats = 0;
    f.step(12, (b) => {
      assert.ok(above(b), `${what}: a drip in the bowl at ${b.mesh.position.toArray().map((v) => v.toFixed(1))}`);
      if (b.kind === 'drip' && b.fly && !aims.has(b)) aims.set(b, b.fly.to);
      if (b.kind === 'ripple') { ripples.add(b); assert.ok(rOf(b.mesh.position) + b.mesh.scale.x <= WATER + 1e-6, `${what}: a ripple past the water`); }
      if (b.kind === 'splat' && !b.counted) { b.counted = true; splats += 1; }
    });
    assert.ok(aims.size >= 3 && aims.size === f.E.bits.drips, `${what}: ${f.E.bits.drips} drips`);
    for (const to of aims.values()) assert.ok(where(rOf(to)), `${what}: a drip aimed at ${rOf(to).toFixed(1)}`);
    assert.equal(splats, becomes === 'splat' ? aims.size : 0, `${what}: splats`);
    if (becomes === 'splat') assert.equal(ripples.size, 0, `${what}: no lapping over the rim`);
    if (r < WATER) assert.ok(ripples.size > aims.size, `${what}: she laps too`);
    // a splat soaks away in 1.2 s, a ripple is gone within a second
    f.cat.clip = 'Sit_loop_1';
    f.step(1.3);
    assert.equal(f.E.bits.list.length, 0, `${what}: all soaked away`);
  }
});

test('drips held for when her head comes up, the caps, and no bit unless the meal has the bowl with her mouth over it', () => {
  // 1 to 3 drips come after a bout of drinking, in the frames that follow it
  for (const seed of [1, 2, 3, 4]) {
    const f = fixture({ kind: 'water', seed });
    f.put(10, 20);
    f.step(0.5);
    const n0 = f.E.bits.drips;
    f.cat.clip = 'EatDrink_end';
    f.step(3);
    assert.ok(f.E.bits.drips - n0 >= 1 && f.E.bits.drips - n0 <= 3, `seed ${seed}: ${f.E.bits.drips - n0} after the bout`);
    f.step(3);
    assert.equal(f.E.bits.drips - n0 <= 3, true);
  }
  // a long drink stops at twelve drips
  const long = fixture({ kind: 'water', seed: 9 });
  long.put(10, 20);
  long.step(40);
  assert.equal(long.E.bits.drips, MAX_DRIPS);
  // nothing falls: the mouth off the bowl, under its top, the bowl popping,
  // leaving or another task's
  const none = [
    ['mouth off the bowl', (f) => f.put(RIM + 13, 30)],
    ['mouth below the rim\'s top', (f) => f.put(RIM - 1, solidTop(RIM - 1, U) + 0.5)],
    ['bowl still popping in', (f) => { f.put(6, 30); f.bowl.pop = 0.9; }],
    ['bowl leaving', (f) => { f.put(6, 30); f.bowl.leaving = true; }],
    ['another task has her', (f) => { f.put(6, 30); f.cat.task = { label: 'carried' }; }],
    ['not eating yet', (f) => { f.put(6, 30); f.cat.clip = 'EatDrink_start'; }],
  ];
  for (const [what, set] of none) {
    for (const kind of ['food', 'water']) {
      const f = fixture({ kind });
      set(f);
      f.step(8);
      assert.equal(f.all.size - [...f.all].filter((b) => b.kind === 'ripple').length, 0, `${what}, ${kind}`);
    }
  }
  // the bowl hidden: every bit goes with it
  const f = fixture({ kind: 'food' });
  f.put(6, 30);
  f.step(6);
  assert.ok(f.E.bits.list.length > 0);
  f.bowl.shown = false;
  f.step(0.05);
  assert.equal(f.E.bits.list.length, 0);
  assert.equal(f.bowl.group.children.length, 0, 'no mesh left in the bowl\'s group');
});

test('whole meals on her page: crumbs from the food that come to rest, no crumb or drip inside the bowl\'s wall or the floor, none left once the bowl clears, none after a cut-short meal fades', async () => {
  const c = await startPage(character, { seed: 4 });
  c.win.catScreen({ w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 });
  c.win.catIdle(0);
  c.run(200);
  const E = c.api.engine, hero = c.api.hero;
  const u = hero.U;
  for (const word of ['feed', 'water']) {
    c.win.catCommand(word);
    const seen = new Set();
    const rested = new Map();
    let eating = 0, low = 0;
    for (let t = 0; t < 45000 && (t < 100 || hero.task.label === 'feed'); t += 50) {
      c.run(50);
      if (hero.clip === 'Eating' || hero.clip === 'Drinking') {
        // where the bits are thrown from: the mouth over the bowl and above its top
        eating += 1;
        const m = E.bowl.group.worldToLocal(E.bones.mouth.getWorldPosition(new THREE.Vector3()));
        const r = Math.hypot(m.x, m.z);
        if (r > BOWL_R * u + 12 || m.y < solidTop(r, u) + 1) low += 1;
      }
      for (const b of E.bits.list) {
        seen.add(b);
        const p = b.mesh.position;
        if (b.kind === 'crumb' && b.rest) rested.set(b, rOf(p));
        assert.ok(p.y >= solidTop(rOf(p), u) - 1e-6 && p.y >= 0, `${word}: a ${b.kind} at ${p.toArray().map((v) => v.toFixed(1))}`);
        assert.ok(b.mesh.parent === E.bowl.group);
      }
      assert.ok(E.bits.crumbs <= MAX_CRUMBS && E.bits.drips <= MAX_DRIPS);
    }
    assert.equal(E.bowl.shown, false, `${word}: the meal ended`);
    assert.equal(E.bits.list.length, 0, `${word}: bits left`);
    assert.ok(eating > 100 && low === 0, `${word}: the mouth off the bowl or under its top in ${low} of ${eating} frames at the bowl`);
    if (word === 'water') assert.ok(seen.size > 0, 'she drips');
    // her eating pose must bring the mouth over the food, above the bowl's
    // top, or no crumb is ever thrown
    if (word === 'feed') {
      const rs = [...rested.values()];
      assert.ok(rs.length > 0, `feed: no crumb came to rest (${seen.size} thrown)`);
      for (const r of rs) assert.ok(r <= 0.88 * BOWL_IN * u + 1e-6 || r >= BOWL_R * u + 3 - 1e-6, `feed: a crumb at rest ${r.toFixed(1)} pt from the centre, on the bowl's wall`);
    }
    c.run(2000);
  }
  // a meal cut short: the bowl fades over 0.8 s and its bits with it
  c.win.catCommand('water');
  for (let t = 0; t < 40000 && !(E.bits.list.length && hero.clip === 'Drinking'); t += 50) c.run(50);
  assert.ok(E.bits.list.length, 'drips while she drinks');
  c.win.catCommand('climb');
  c.run(100);
  assert.ok(E.bowl.leaving);
  c.run(1000);
  assert.equal(E.bowl.shown, false);
  assert.equal(E.bits.list.length, 0);
});
