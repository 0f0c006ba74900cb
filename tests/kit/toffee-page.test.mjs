// Toffee's page in Node on her generated model (page-harness.mjs, a stepped
// clock): the start, the clip player, the paw lock and the walk's stop rule,
// the window watcher (ride, fall, bail), her moves flown from the plans, and
// a model with no height.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { character } from '../../src/3d/cat-toffee/character.js';
import { LIFE_YAW, SPEED } from '../../src/3d/cat-toffee/cat.js';
import { startHero } from '../../src/3d/kit/hero.js';
import { startPage, fakeWindow } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const R = JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../src/roster.json'), 'utf8'));
const win = (id, x0, x1, top, bottom = 48) => ({ id, x0, x1, top, bottom, app: '' });
const since = (c, n) => c.logs().slice(n);
// A task that holds her still, so her life does not move her between the checks.
function* still() { for (;;) yield; }

async function toffee({ screen = true, seed = 4 } = {}) {
  const c = await startPage(character, { seed });
  if (screen) c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  // held standing: her life may have left her sitting or lying
  c.hold = () => { c.E.run(still(), 'test'); Object.assign(c.hero, { pose: 'stand', lieBelly: false }); };
  return c;
}
// Puts her standing on a window (her support changes only by her moves; the
// test sets the scene).
function onWindow(c, w, x) {
  c.hold();
  // paws let go, or a walk still fading out would carry her back by its lock
  Object.assign(c.hero, { support: { kind: 'win', id: w.id, x0: w.x0, top: w.top }, pos: { x, y: w.top }, pose: 'stand', ride: { x: 0, y: 0 }, pawDown: [false, false, false, false] });
  c.win.catWindows([w]);
  c.run(100);
}

test('her start: ready once, 2.5 s after ready without a screen, 0.4 across the floor facing left; her listeners are the names the stage calls', async () => {
  const c = await toffee({ screen: false });
  assert.deepEqual(c.posts.filter((p) => p[0] === 'ready'), [['ready', 1]]);
  assert.equal(c.hero.started, false);
  c.run(2400);
  assert.equal(c.hero.started, true, 'started 2.5 s after ready');
  assert.ok(c.logs().some((l) => /^started: screen 1920x1080 floor 0 menu 25 scale \d+\.\d$/.test(l)), c.logs().slice(-3).join(' | '));
  assert.equal(c.hero.face, -1);
  assert.equal(Math.round(c.hero.pos.x), 768);
  assert.ok(c.logs().some((l) => /^ground fix -?\d+\.\d\d$/.test(l)));
  assert.ok(c.logs().some((l) => l.startsWith('paw floor Walk_F_IP ')));
  const names = R.kinds.cat.listeners;
  // every name but the branch's: she never sits on the bird's branch
  assert.deepEqual(c.defined.sort(), [names.screen, names.windows, names.pointer, names.idle, names.command, names.letGo, names.chill, names.chase, names.tagplay].sort());
  // the box ten times a second
  const n = c.posts.filter((p) => p[0] === 'rect').length;
  c.run(1000);
  const rects = c.posts.filter((p) => p[0] === 'rect').slice(n);
  assert.ok(rects.length >= 9 && rects.length <= 11, `${rects.length} rects in 1 s`);
  const [x0, x1, y0, y1] = rects.at(-1)[1];
  // standing, sitting or lying, the box holds her
  assert.ok(x0 < c.hero.pos.x && x1 > c.hero.pos.x && y0 < 5 && y1 > 55 && y1 < 140, rects.at(-1)[1].join());
});

test('the clip player refuses without putting anything in a clip\'s place, logs a missing clip, retimes a loop and restarts a one-shot', async () => {
  const c = await toffee();
  const { E, hero } = c;
  c.hold();
  E.play('Idle_1', 0);
  c.run(300);
  const n = c.logs().length;
  assert.equal(E.play('JumpAir_up'), 0.3);
  assert.equal(E.play('Run_F_IP'), 0.3);
  assert.equal(E.play('Nope'), 0.5);
  assert.deepEqual(since(c, n), ['guard: refused JumpAir_up outside a climb jump (state none, task test)', 'guard: refused Run_F_IP, no running', 'missing clip Nope']);
  assert.equal(hero.clip, 'Idle_1', 'nothing played in their place');
  // a loop already playing only takes the new speed
  const idle = E.act('Idle_1');
  const t = idle.time;
  assert.equal(E.play('Idle_1', 0.3, 2), idle.getClip().duration);
  assert.equal(idle.time, t);
  assert.equal(idle.getEffectiveTimeScale(), 2);
  assert.equal(c.logs().length, n + 3, 'no clip line for a retimed loop');
  // a one-shot asked again starts over
  E.play('Idle_3', 0.2);
  c.run(500);
  const a = E.act('Idle_3');
  assert.ok(a.time > 0.3);
  E.play('Idle_3', 0.2);
  assert.equal(a.time, 0);
  assert.match(c.logs().at(-1), /^clip Idle_3 {2}\[test\] climb none pose stand at \d+,48$/);
});

test('the paw lock carries her at her walk\'s speed and the stop rule ends her on the mark; a walk without headway ends', async () => {
  const c = await toffee();
  const { E, hero } = c;
  E.run(E.walkTo(1300), 'test');
  let t0 = null, x0 = null;
  const xs = [];
  for (let i = 0; i < 200 && hero.task && hero.task.label === 'test'; i++) {
    c.run(50);
    if (E.moving() && hero.clip === 'Walk_F_IP' && !hero.turning) { if (t0 === null) { t0 = hero.clock; x0 = hero.pos.x; } xs.push([hero.clock, hero.pos.x]); }
  }
  assert.ok(Math.abs(hero.pos.x - 1300) < 12, `ended at ${hero.pos.x.toFixed(1)} for a mark at 1300`);
  assert.equal(hero.face, 1);
  // over the steady part of the walk: the table's speed, her scale, her yaw
  const mid = xs.filter(([t]) => t > t0 + 0.6 && t < xs.at(-1)[0] - 0.6);
  const v = (mid.at(-1)[1] - mid[0][1]) / (mid.at(-1)[0] - mid[0][0]);
  const want = SPEED.Walk_F_IP * hero.U * Math.sin(LIFE_YAW);
  assert.ok(Math.abs(v - want) < 0.12 * want, `${v.toFixed(1)} pt/s against ${want.toFixed(1)}`);
  // the paws do not slide: no headway when the clips stand still
  const n = c.logs().length;
  E.run(E.walkTo(500), 'test');
  c.run(1200);
  E.mixer.timeScale = 0;
  c.run(3000);
  E.mixer.timeScale = 1;
  assert.ok(since(c, n).some((l) => /^walk: held at x \d+, \d+ short of 500; ends$/.test(l)), since(c, n).join('\n'));
});

test('the window watcher: 250 pt sideways or 150 pt up she rides, one more point she falls, a closed window she jumps down from', async () => {
  const c = await toffee();
  const cases = [
    // [dx, dy, what]
    [250, 0, 'ride'], [-250, 0, 'ride'], [0, 150, 'ride'], [0, -150, 'ride'],
    [251, 0, 'fall: the window jumped away'], [0, -151, 'fall: the window jumped away'], [null, null, 'fall: the window closed'],
  ];
  for (const [dx, dy, what] of cases) {
    const w = win(7, 600, 1400, 500);
    onWindow(c, w, 1000);
    const n = c.logs().length;
    c.win.catWindows(dx === null ? [] : [{ ...w, x0: w.x0 + dx, x1: w.x1 + dx, top: w.top + dy }]);
    if (what === 'ride') {
      assert.deepEqual([c.hero.pos.x, c.hero.pos.y, c.hero.support.x0, c.hero.support.top], [1000 + dx, 500 + dy, 600 + dx, 500 + dy]);
      assert.deepEqual([c.hero.ride.x + 0, c.hero.ride.y + 0], [-dx + 0, -dy + 0], 'drawn where she was, easing over');
      c.run(1000);
      assert.ok(Math.abs(c.hero.ride.x) < 0.01 * Math.max(1, Math.abs(dx)) + 0.01 && c.hero.support.kind === 'win', `${dx},${dy}`);
      continue;
    }
    c.run(3000);
    const lines = since(c, n);
    assert.equal(lines[0], what);
    assert.equal(c.hero.support.kind, 'floor');
    assert.equal(Math.round(c.hero.pos.y), 48);
    assert.ok(lines.some((l) => /^down: landed on the floor at x \d+$|^jump: landed on the floor at x \d+/.test(l)), lines.join('\n'));
    if (dx === null) {
      // her own jump down, not a tumble
      assert.ok(lines.some((l) => l.startsWith('clip JumpAir_low_F ')), 'bails with the jump');
      assert.ok(!lines.some((l) => l.startsWith('clip CrouchIdle_loop_1 ')));
    } else {
      assert.ok(lines.some((l) => l.startsWith('clip CrouchIdle_loop_1 ')), 'the tucked drop');
      assert.ok(lines.some((l) => l.startsWith('drop: from 1000,500 to the floor') || l.startsWith(`drop: from ${1000},`)));
    }
  }
});

test('a model whose height is 0 stops the page before ready, with a log line and no scale', async () => {
  const w = fakeWindow('cat-toffee');
  const flat = new THREE.Group();
  flat.add(new THREE.Mesh(new THREE.PlaneGeometry(1, 0), new THREE.MeshBasicMaterial()));
  class Loader { setMeshoptDecoder() {} async loadAsync() { return { scene: flat, animations: [] }; } }
  const renderer = { domElement: { style: {} }, setPixelRatio() {}, setClearColor() {}, setSize() {}, render() {}, outputColorSpace: '' };
  startHero(character, { THREE, GLTFLoader: Loader, MeshoptDecoder: { ready: Promise.resolve() }, window: w.win, renderer });
  for (let i = 0; i < 50 && !w.logs().length; i++) await new Promise((r) => setTimeout(r, 10));
  w.win.catScreen(SCREEN);
  w.run(5000);
  assert.deepEqual(w.posts.filter((p) => p[0] === 'ready'), []);
  assert.deepEqual(w.logs(), ['model not loaded: catsimple_fur.glb has no height; the page stops before ready']);
});

// Runs until the task with this label is over (at most ms).
function until(c, label, ms = 15000) {
  for (let t = 0; t < ms && c.hero.task && c.hero.task.label === label; t += 50) c.run(50);
}
const clipsIn = (lines) => lines.filter((l) => l.startsWith('clip ')).map((l) => l.split(' ')[1]);

test('her moves: a leap up from the floor and top to top by its air clip, a squash on a hard landing, the jump down the menu asks for', async () => {
  const c = await toffee();
  const { E, hero } = c;
  c.win.catWindows([win(11, 1000, 1600, 500)]);
  let n = c.logs().length;
  c.win.catCommand('climb');
  until(c, 'climb');
  let lines = since(c, n);
  assert.deepEqual([hero.support.kind, hero.support.id, hero.pos.y, hero.pose], ['win', 11, 500, 'stand'], lines.join('\n'));
  assert.ok(lines.some((l) => /^leap: landed on window 11 at x \d+: air 0\.\d\d s, apex \d+, impact \d+ pt\/s$/.test(l)));
  const used = clipsIn(lines);
  assert.ok(used.includes('JumpStart_F_IP') && used.includes('JumpAir_up_F') && used.includes('JumpLand_Place'), used.join());
  assert.equal(E.climb.state, 'none');
  assert.equal(hero.locked, false);
  assert.deepEqual(c.posts.filter((p) => p[0] === 'poll').at(-1), ['poll', true]);
  // top to top: a rise of 0.6 of her height is a level leap, one more point is a rising one
  for (const [rise, clip] of [[60, 'JumpAir_horiz'], [61, 'JumpAir_up_F']]) {
    const from = win(21, 300, 900, 400), to = win(22, 1100, 1700, 400 + rise);
    onWindow(c, from, 600);
    c.win.catWindows([from, to]);
    const plan = E.climb.leapTargets().find((p) => p.id === 22);
    assert.ok(plan, `a leap to a top ${rise} pt higher`);
    n = c.logs().length;
    E.run(E.climb.up(plan), 'test');
    until(c, 'test');
    assert.ok(clipsIn(since(c, n)).includes(clip), `${rise}: ${clipsIn(since(c, n)).join()}`);
    assert.equal(hero.support.id, 22);
  }
  // a hard landing on a lower top squashes her, never past the cap
  const high = win(31, 200, 800, 900), low = win(32, 1100, 1800, 200);
  onWindow(c, high, 500);
  c.win.catWindows([high, low]);
  const down = E.climb.leapTargets().find((p) => p.id === 32) || E.climb.jumpPlan();
  assert.ok(down, 'a way onto the low top');
  let sq = 1;
  E.run(down.kind === 'jump' ? E.climb.down(down) : E.climb.up(down), 'test');
  for (let t = 0; t < 15000 && hero.task.label === 'test'; t += 20) { c.run(20); sq = Math.min(sq, E.climb.sqz); }
  assert.equal(hero.support.id, 32);
  assert.ok(sq < 1 && sq >= 1 - 0.12 * 1.75 - 1e-9, `squash ${sq}`);
  // the menu's way down: a jump to the floor, front paws first
  n = c.logs().length;
  c.win.catCommand('down');
  until(c, 'down');
  lines = since(c, n);
  assert.deepEqual([hero.support.kind, Math.round(hero.pos.y)], ['floor', 48], lines.join('\n'));
  assert.ok(lines.some((l) => /^down: down, jump direct to the floor$/.test(l)), lines.join('\n'));
  assert.ok(clipsIn(lines).includes('JumpLand_F_IP'));
});

test('before the spring a failed check ends the move where she stands; on the lip it drops her, a small move of the window she follows', async () => {
  const c = await toffee();
  const { E, hero } = c;
  // the target closes while she walks to the take-off
  const w = win(11, 1200, 1700, 500);
  c.win.catWindows([w]);
  const plan = E.climb.pickGap();
  let n = c.logs().length;
  E.run(E.climb.up(plan), 'test');
  c.run(300);
  c.win.catWindows([]);
  until(c, 'test');
  let lines = since(c, n);
  assert.ok(lines.includes('climb: leap ended: gone before take-off: a window closed'), lines.join('\n'));
  assert.ok(!clipsIn(lines).some((k) => k.startsWith('Jump')), 'no spring');
  assert.deepEqual([hero.support.kind, hero.pose], ['floor', 'stand']);
  // a window over the whole floor: the catch on its lip
  const wall = win(12, 0, 1920, 600);
  for (const [move, ok] of [[30, true], [41, false], [null, false]]) {
    c.hold();
    Object.assign(hero, { support: { kind: 'floor' }, pos: { x: 900, y: 48 }, pose: 'stand' });
    c.win.catWindows([wall]);
    const p = E.climb.pickGap();
    assert.equal(p.kind, 'front');
    n = c.logs().length;
    E.run(E.climb.up(p), 'test');
    for (let t = 0; t < 15000 && !E.climb.clinging; t += 20) c.run(20);
    assert.ok(E.climb.clinging, 'hangs on the lip');
    c.run(200);
    c.win.catWindows(move === null ? [] : [{ ...wall, top: wall.top + move }]);
    until(c, 'test');
    lines = since(c, n);
    if (ok) {
      assert.ok(lines.some((l) => /^catch: pulled over onto window 12/.test(l)), lines.join('\n'));
      assert.deepEqual([hero.support.kind, hero.pos.y], ['win', 630]);
    } else {
      const why = move === null ? 'the window closed' : 'the window moved away';
      assert.ok(lines.includes(`climb: front ended: dropped: ${why}`), lines.join('\n'));
      assert.ok(clipsIn(lines).includes('JumpAir_high_F'), 'the drop with the jump clips');
      assert.deepEqual([hero.support.kind, Math.round(hero.pos.y)], ['floor', 48]);
    }
  }
});

const V3 = () => new THREE.Vector3();
const at = (c, n) => c.E.bones[n].getWorldPosition(V3());

test('up the face paw over paw: every paw on the window\'s plane, knees kept out of it, the body never sinks, a hind step after a stroke, all four paws over the top', async () => {
  const c = await toffee();
  const { E, hero } = c;
  for (const [x, top] of [[900, 600], [1300, 760]]) {
    c.hold();
    Object.assign(hero, { support: { kind: 'floor' }, pos: { x, y: 48 }, pose: 'stand' });
    const wall = win(12, 0, 1920, top);
    c.win.catWindows([wall]);
    const p = E.climb.pickGap();
    assert.equal(p.kind, 'front');
    const n = c.logs().length;
    E.run(E.climb.up(p), 'test');
    let last = null, sank = 0, off = 0, knee = -Infinity, frames = 0, stepping = 0, clung = false, over = null;
    for (let t = 0; t < 30000 && hero.task && hero.task.label === 'test'; t += 20) {
      c.run(20);
      if (E.climb.clinging) clung = true;
      else if (clung && !over) over = ['fL', 'fR', 'bL', 'bR'].map((q) => [q, at(c, `claw_${q}`).y]);
      if (!E.climb.clinging || hero.clip !== 'SharpenClaws_Vert' || E.climb.gripHold) { last = null; continue; }
      if (last !== null) sank = Math.max(sank, last - hero.pos.y);
      last = hero.pos.y;
      frames += 1;
      for (const q of ['fL', 'fR', 'bL', 'bR']) {
        off = Math.max(off, Math.abs(at(c, `claw_${q}`).x - p.edgeX));
        knee = Math.max(knee, (at(c, `leg_${q}`).x - p.edgeX) * p.f);
      }
      // one hind paw steps at a time: the other three stay on the plane
      const outs = ['bL', 'bR'].filter((q) => Math.abs(at(c, `claw_${q}`).x - p.edgeX) > 0.6);
      assert.ok(outs.length <= 1, `both hind paws off the face at ${hero.clock.toFixed(2)}`);
      if (outs.length) stepping += 1;
    }
    const lines = since(c, n);
    assert.ok(frames > 20, `${frames} frames on the face`);
    assert.ok(off <= 2.5 + 0.6, `a paw ${off.toFixed(1)} pt off the face (the step lifts 2.5)`);
    assert.ok(knee <= 6 + 2 + 0.5, `a knee ${knee.toFixed(1)} pt inside the window`);
    assert.equal(sank, 0, 'the ratchet never lets her sink');
    assert.ok(stepping > 0, 'a hind paw stepped');
    const up = lines.find((l) => /^catch: up the face of window 12: \d+ strokes, \d+ hind steps$/.test(l));
    assert.ok(up, lines.join('\n'));
    const [, strokes, steps] = up.match(/(\d+) strokes, (\d+) hind/).map(Number);
    assert.ok(strokes >= 1 && steps >= 1 && steps <= strokes, up);
    assert.ok(lines.includes('climb: front ended: climbed'), lines.join('\n'));
    assert.deepEqual([hero.support.id, hero.pos.y], [12, top]);
    // the pull-over ends with all four paws on the top
    for (const [q, y] of over) assert.ok(y > top - 2 && y < top + 8, `${q} at ${y.toFixed(1)} after the pull-over onto ${top}`);
  }
});

test('a jump down lands front paws first: the lower front claw put on the landing and held there with the paws\' x while the hind paws come down', async () => {
  const c = await toffee();
  const { E, hero } = c;
  // [her top, the lower top or null for the floor]
  for (const [from, to] of [[500, null], [900, null], [640, 300]]) {
    const w = win(7, 600, 1300, from);
    const low = to === null ? null : win(8, 1250, 1900, to);
    onWindow(c, w, 1000);
    c.win.catWindows(low ? [w, low] : [w]);
    const plan = to === null ? E.climb.jumpPlan({ floor: true }) : E.climb.jumpPlan();
    assert.ok(plan && plan.on === (to === null ? 'floor' : 'win'), `${from}: ${plan && plan.on}`);
    const ly = to === null ? 48 : to;
    const n = c.logs().length;
    E.run(E.climb.down(plan), 'test');
    const held = [];
    let hindLow = Infinity;
    for (let t = 0; t < 15000 && hero.task && hero.task.label === 'test'; t += 10) {
      c.run(10);
      if (hero.clip !== 'JumpLand_F_IP' || hero.pose !== 'air' || !E.climb.hook) continue;
      const fr = ['claw_fL', 'claw_fR'].map((k) => at(c, k));
      held.push([Math.min(fr[0].y, fr[1].y), (fr[0].x + fr[1].x) / 2]);
      hindLow = Math.min(hindLow, at(c, 'claw_bL').y, at(c, 'claw_bR').y);
    }
    assert.ok(held.length > 3, `${held.length} pinned frames`);
    for (const [y, x] of held) {
      assert.ok(Math.abs(y - ly) < 0.6, `the lower front claw at ${y.toFixed(1)} for a landing at ${ly}`);
      assert.ok(Math.abs(x - held[0][1]) < 0.6, `the front claws moved ${(x - held[0][1]).toFixed(1)} pt`);
    }
    assert.ok(hindLow <= ly + 4, `${from}: the hind paws came down while pinned (lowest ${hindLow.toFixed(1)})`);
    const line = since(c, n).find((l) => l.startsWith('jump: landed on '));
    assert.match(line, /, hind paws down (\d+ frames after the pin|late)$/);
    assert.deepEqual([hero.pose, Math.round(hero.pos.y)], ['stand', ly]);
  }
});

test('her way down with a runner to keep clear of: a landing the gap away, judged again after a walk, and none clear is a short wait', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const gap = E.climb.TAG_GAP;
  assert.equal(Math.round(gap), 429);
  const cases = [
    // [what, her window's ends, her x, runner (a scripted function), want]
    ['runner to the right: she goes down on the left', [600, 1400], 1000, () => 1700, 'left'],
    ['runner to the left: she goes down on the right', [600, 1400], 1000, () => 250, 'right'],
    ['the runner crosses while she walks: judged again', [600, 1400], 760, null, 'right'],
    ['the runner under both ends: she waits', [800, 1200], 1000, () => 1000, 'wait'],
  ];
  for (const [what, [x0, x1], x, toward0, want] of cases) {
    const w = win(7, x0, x1, 500);
    onWindow(c, w, x);
    let toward = toward0;
    if (!toward) {
      // far right at first, so the left end looks clear; once she walks there it comes over it
      let crossed = false;
      toward = () => { if (hero.pos.x < 700) crossed = true; return crossed ? 500 : 1800; };
    }
    const n = c.logs().length;
    let ok = null;
    E.run((function* t() { ok = yield* E.climb.comeDown('tag', toward); })(), 'test');
    until(c, 'test', 30000);
    const lines = since(c, n);
    if (want === 'wait') {
      assert.equal(ok, false, what);
      assert.ok(lines.includes('tag: no landing clear of the runner'), `${what}\n${lines.join('\n')}`);
      assert.equal(hero.support.kind, 'win', what);
      continue;
    }
    assert.equal(ok, true, `${what}\n${lines.join('\n')}`);
    assert.equal(hero.support.kind, 'floor', what);
    assert.ok(Math.abs(hero.pos.x - toward()) >= gap - 60, `${what}: landed at ${Math.round(hero.pos.x)}`);
    assert.ok(want === 'left' ? hero.pos.x < 600 : hero.pos.x > 1400, `${what}: landed at ${Math.round(hero.pos.x)}`);
  }
});
