// One scripted life of Jolter's in the Node page with the page clock stepped
// by the test: up a window side by a wall run, a dance he leads (heard by
// the dance peer), a power leap, a dash, a screen-edge run; and a jump whose
// window closes in flight.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PX } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-jolter/character.js';
import { startPage } from './page-harness.mjs';

const LIB = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', '3d', 'lib');
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920, seamL: 0, seamR: 0 };
const XTERM = { id: 7, x0: 600, x1: 1300, top: 48 + 3.5 * PX, bottom: 48, app: 'xterm' };
const OTHER = { id: 8, x0: 1500, x1: 1900, top: 48 + 3 * PX, bottom: 48, app: 'xterm' };

// The page with the served dance peer on its window, on the page's clock.
async function jolter(seed) {
  const p = await startPage(character, { seed });
  new Function('window', 'setTimeout', 'setInterval', fs.readFileSync(path.join(LIB, 'dance-peer.js'), 'utf8'))(p.win, p.win.setTimeout, p.win.setInterval);
  p.win.dancePeer.now = () => p.clock.ms;
  p.win.jolterScreen(SCREEN);
  p.win.jolterIdle(0);
  p.win.jolterWindows([XTERM, OTHER]);
  p.run(500);
  return p;
}
const after = (logs, from, re) => logs.slice(from).find((l) => re.test(l));

test('a scripted life: a wall run, a dance he leads, a leap, a dash and a screen-edge run', async () => {
  const p = await jolter(5);
  const { win, hero, run, logs, posts } = p;
  const mark = () => logs().length;

  let m = mark();
  win.jolterCommand('climb 7');
  run(12000);
  assert.ok(after(logs(), m, /^climb: xterm window 7, left side x 600, top 468$/), logs().slice(m).join('\n'));
  assert.ok(after(logs(), m, /^climb: travel [\d.]+ cycles from phase 0\.00, speed x[\d.]+, time scale [\d.]+, then the corner jump$/));
  assert.ok(after(logs(), m, /^climb: on top of window 7 at x \d+ y 468$/));
  assert.deepEqual([hero.support.kind, hero.support.id], ['win', 7]);

  m = mark();
  win.jolterCommand('dance');
  run(6000);
  const lead = after(logs(), m, /^dance: leads the \w+ dance$/);
  assert.ok(lead, logs().slice(m).join('\n'));
  const told = posts.filter((x) => x[0] === 'dance' && Array.isArray(x[1])).map((x) => win.dancePeer.decode(x[1]));
  assert.ok(told.some((d) => d && d.st === 1 && d.role === 0), 'the others hear him lead a dance');
  run(15000);

  m = mark();
  win.jolterCommand('leap');
  run(6000);
  assert.ok(after(logs(), m, /^leap: to (the floor|window \d+) x \d+ y \d+$/), logs().slice(m).join('\n'));
  assert.ok(after(logs(), m, /^land: \d+ pt\/s, (soft|squat|hero|roll), power_land$/));

  m = mark();
  win.jolterCommand('dash');
  run(4000);
  assert.ok(after(logs(), m, /^dash: (left|right) \d\.\d H in \d\.\d\d s$/) || after(logs(), m, /^dash: no room$/), logs().slice(m).join('\n'));

  // The edge word while he is busy waits; then the run, off by the far edge.
  m = mark();
  win.jolterCommand('home');
  run(50);
  win.jolterCommand('edge');
  run(30000);
  assert.ok(after(logs(), m, /^edge: up the (left|right) screen edge, along the ceiling, then (down the other edge|a drop)/), logs().slice(m).join('\n'));
  assert.equal(hero.mode, 'life');
  assert.ok(['floor', 'win'].includes(hero.support.kind));
  assert.equal(hero.roll, 0);
  // His frame times are kept apart for the dance and the edge run.
  win.jolterCommand('perf');
  const perf = logs().filter((l) => l.startsWith('perf: ')).pop();
  assert.match(perf, /; dance: step p50 [\d.]+ p95 [\d.]+ ms, render p50 [\d.]+ p95 [\d.]+ ms \(\d+ frames\)/);
  assert.match(perf, /; edge run: step p50 /);
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
  assert.equal(hero.errors, 0);
});

test('a jump whose window closes in flight falls with the flight\'s speed; one that moves carries the landing', async () => {
  const p = await jolter(9);
  const { win, hero, run, logs } = p;
  win.jolterCommand('jump 7');
  for (let i = 0; i < 200 && !(hero.support && hero.support.kind === 'air'); i++) run(50);
  assert.equal(hero.support.kind, 'air');
  win.jolterWindows([OTHER]);
  run(4000);
  assert.ok(logs().includes('fall: the window went away'), logs().slice(-10).join('\n'));
  assert.equal(hero.support.kind, 'floor');
  win.jolterWindows([XTERM, OTHER]);
  win.jolterCommand('idle 30');
  run(500);
  win.jolterCommand('jump 7');
  for (let i = 0; i < 200 && !(hero.support && hero.support.kind === 'air'); i++) run(50);
  const moved = { ...XTERM, top: XTERM.top + 30 };
  win.jolterWindows([moved, OTHER]);
  run(4000);
  assert.deepEqual([hero.support.kind, hero.support.id, Math.round(hero.pos.y)], ['win', 7, Math.round(moved.top)]);
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('props: the racket through tennis practice, the ball only around a swing\'s hit, the football over the kick-ups', async () => {
  const p = await jolter(3);
  const { win, hero, run, logs } = p;
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  const seen = { stance: 0, swingBall: 0, farBall: 0, racket: 0, football: 0 };
  const J = win.__jolter;
  const watch = (ms) => {
    for (let t = 0; t < ms; t += 33) {
      run(33);
      const pr = J.props;
      if (!pr) continue;
      const m = J.moves.move;
      if (pr.racket.visible) seen.racket += 1;
      if (pr.football.visible) seen.football += 1;
      if (!pr.ball.visible) continue;
      if (!m || !m.swing) seen.stance += 1;
      else {
        const d = p.api.engine.action.time - J.m.hit[m.clip];
        if (d > -1.05 && d < 0.55) seen.swingBall += 1; else seen.farBall += 1;
      }
    }
  };
  win.jolterCommand('tennis');
  watch(20000);
  assert.ok(logs().some((l) => l === 'move: tennis practice on window 7'), logs().slice(-20).join('\n'));
  assert.ok(seen.racket > 30 && seen.swingBall > 5, JSON.stringify(seen));
  assert.equal(seen.stance, 0, 'never during the stance');
  assert.equal(seen.farBall, 0, 'only around the hit');
  assert.ok(!J.props.racket.visible, 'the racket goes after the move');
  win.jolterCommand('play');
  watch(15000);
  assert.ok(logs().some((l) => /^move: kick-ups on window \d+$/.test(l)), logs().slice(-15).join('\n'));
  assert.ok(seen.football > 30, JSON.stringify(seen));
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('spring chains: the scarf swings in a dash with its lengths kept, a missing bone drops only its chain, scarf off stops them', async () => {
  const p = await jolter(11);
  const { win, run, logs, api } = p;
  const E = api.engine;
  const bone = (n) => E.bones[n].getWorldPosition(new E.THREE.Vector3());
  const names = ['ScarfA1', 'ScarfA2', 'ScarfA3', 'ScarfA4', 'ScarfA5', 'ScarfATip'];
  win.jolterCommand('idle 5');
  run(1000);
  const rest = names.slice(1).map((n, i) => bone(n).distanceTo(bone(names[i])));
  win.jolterCommand('dash');
  let swung = 0;
  for (let i = 0; i < 60; i++) {
    run(33);
    names.slice(1).forEach((n, k) => near(bone(n).distanceTo(bone(names[k])), rest[k], 1e-3 * 120, `${n} keeps its length`));
    const q = E.bones.ScarfA2.quaternion;
    swung = Math.max(swung, 1 - Math.abs(q.w));
  }
  assert.ok(swung > 1e-3, 'the scarf turns off its rest');
  win.jolterCommand('scarf off');
  run(100);
  assert.ok(logs().includes('scarf: chains off'));
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);

  // A model without HairTop: that chain is left out, the others run.
  const ch = { ...character, loadFiles: async (ctx, e) => { const m = await character.loadFiles(ctx, e); m.scene.getObjectByName('HairTop').name = 'HairTopGone'; return m; } };
  const q = await startPage(ch, { seed: 2 });
  q.win.jolterScreen(SCREEN);
  q.run(3000);
  assert.ok(q.logs().includes('chains: hair top left out (a bone is missing)'));
  q.win.jolterCommand('dash');
  q.run(3000);
  assert.deepEqual(q.logs().filter((l) => l.startsWith('error')), []);
});

function near(a, b, tol, what) { assert.ok(Math.abs(a - b) <= tol, `${what}: ${a} vs ${b}`); }

test('down from a top: over the edge, head first down the side, a push off onto the floor', async () => {
  const p = await jolter(21);
  const { win, hero, run, logs } = p;
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  const m = logs().length;
  win.jolterCommand('down');
  let lowest = Infinity;
  let sawWall = false;
  for (let i = 0; i < 300; i++) {
    run(33);
    if (hero.mode === 'wall') { sawWall = true; lowest = Math.min(lowest, hero.pos.y); }
  }
  const said = logs().slice(m);
  for (const l of ['down: over the edge', 'down: wall run', 'down: push off the wall']) assert.ok(said.includes(l), `${l}\n${said.join('\n')}`);
  assert.ok(sawWall && lowest < XTERM.top - PX, 'he ran down the side');
  assert.equal(hero.support.kind, 'floor');
  assert.ok(hero.pos.x < XTERM.x0 || hero.pos.x > XTERM.x1, 'landed outside the window');
  win.jolterCommand('down');
  run(100);
  assert.ok(logs().includes('down: already on the floor'));
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});
