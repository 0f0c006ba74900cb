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
import { startPage, renderer } from './page-harness.mjs';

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
  // His record of walks holds each logged walk with its reason.
  const walks = win.__jolter.records.walks;
  assert.equal(walks.length, logs().filter((l) => l.startsWith('walk: ')).length);
  assert.ok(walks.length > 3 && walks.every((w) => w.why && !/NO REASON/.test(w.why)), JSON.stringify(walks.slice(0, 5)));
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
  // In the flights over the lip and off the wall: no sole or toe inside the
  // window's side below its top, and the body turns the short way round.
  const E = p.api.engine;
  const feet = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
  let inside = 0;
  let rolled = 0; // the shown long axis, from upright
  let axisOnWall = null;
  for (let i = 0; i < 300; i++) {
    run(33);
    if (hero.mode === 'wall') { sawWall = true; lowest = Math.min(lowest, hero.pos.y); }
    const c = hero.climbing;
    if (c && hero.flight) {
      const out = -c.f;
      for (const n of feet) {
        const q = E.wp(n);
        if (q.y >= XTERM.bottom && q.y <= XTERM.top - 1) inside = Math.max(inside, out * (c.wallX - q.x));
      }
      rolled = Math.max(rolled, Math.abs(hero.axis));
    }
    if (c && !hero.flight && axisOnWall === null && hero.clip === 'jolter_down') axisOnWall = hero.axis;
  }
  assert.ok(inside <= 0.5, `a foot ${inside.toFixed(1)} pt inside the window's side`);
  assert.ok(rolled < 2.4, `turned to ${rolled.toFixed(2)} rad from upright: the short way round`);
  assert.ok(Math.abs(axisOnWall) > 1, `head first on the wall: axis ${axisOnWall}`);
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

test('reactions: his window moved or to the front, the cat up on his top, another\'s dance joined or clapped', async () => {
  const p = await jolter(31);
  const { win, hero, run, logs } = p;
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  win.jolterCommand('idle 60');
  run(2000);
  win.jolterWindows([{ ...XTERM, x0: XTERM.x0 + 20, x1: XTERM.x1 + 20 }, OTHER]);
  run(3000);
  assert.ok(logs().includes('window reaction: moved'), logs().slice(-6).join('\n'));
  win.jolterCommand('idle 60');
  run(2000);
  win.jolterWindows([OTHER, { ...XTERM, x0: XTERM.x0 + 20, x1: XTERM.x1 + 20 }]);
  win.jolterWindows([{ ...XTERM, x0: XTERM.x0 + 20, x1: XTERM.x1 + 20 }, OTHER]);
  run(5000);
  assert.ok(logs().includes('window reaction: active'));
  assert.ok(logs().some((l) => /^cheer: move_cheer_(fist|point) \(his window came to the front\)$/.test(l)));

  // The cat lands on his top: a cheer waits and plays when life finds him standing there.
  const top = XTERM.top;
  win.peerState({ v: 1, app: 'cat', actors: { cat: { box: [900, 980, top + 2, top + 70] } } });
  win.jolterCommand('idle 1');
  run(6000);
  assert.ok(logs().some((l) => /^cheer: move_cheer_\w+ \(the cat is up here\)$/.test(l)), logs().slice(-10).join('\n'));

  // Another companion leads a dance beside him: a join on its loop start, or a clap or cheer.
  const dp = win.dancePeer;
  const t0 = p.clock.ms;
  const peer = () => win.apartPeers([{ name: 'corvan', rect: [hero.pos.x + 150, hero.pos.x + 230, top, top + 120], since: 0, dance: [1, 1, 3, 0, t0, 2000, t0 + 20000, 0] }]);
  win.jolterCommand('idle 1');
  for (let i = 0; i < 24; i++) { peer(); run(500); }
  const react = logs().find((l) => /^dance: (joins corvan with the \w+ dance, on its loop start in \d+ ms|claps for corvan|cheers for corvan)$/.test(l));
  assert.ok(react, logs().slice(-15).join('\n'));
  if (react.startsWith('dance: joins')) {
    const mine = p.posts.filter((x) => x[0] === 'dance' && Array.isArray(x[1])).map((x) => dp.decode(x[1])).find((d) => d && d.role === 1);
    assert.ok(mine && (mine.t0 - t0) % 2000 === 0, 'he joins on the dancer\'s loop start');
  }
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('the edge word waits while he is busy and goes stale after 15 s; three clicks on the ceiling let go', async () => {
  const p = await jolter(41);
  const { win, hero, run, logs, fire } = p;
  win.jolterCommand('jump 7');
  for (let i = 0; i < 200 && !(hero.support && hero.support.kind === 'air'); i++) run(50);
  win.jolterCommand('edge left');
  assert.ok(logs().includes('edge: queued until he is free (busy: dash)'));
  run(40000);
  assert.ok(logs().some((l) => /^edge: up the left screen edge/.test(l)) || logs().includes('edge: the command waited too long (he was busy)'), logs().slice(-12).join('\n'));
  // Onto the ceiling by word, then three clicks on him.
  win.jolterCommand('home');
  run(8000);
  win.jolterCommand('edge drop');
  let on = false;
  for (let i = 0; i < 900 && !on; i++) { run(33); on = !!(hero.climbing && hero.climbing.phase === 'ceiling'); }
  assert.ok(on, logs().slice(-10).join('\n'));
  for (let k = 0; k < 3; k++) {
    const b = hero.click;
    fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    fire('mouseup', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    run(100);
  }
  run(4000);
  assert.ok(logs().includes('edge: three clicks, he lets go'));
  assert.ok(logs().some((l) => /^edge: drop from the ceiling \(three clicks\) onto (window \d+|the floor) at x \d+$/.test(l)), logs().slice(-8).join('\n'));
  assert.equal(hero.mode, 'life');
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('a dance beside him where his own could start: he joins on its next loop start, or claps when no loop of his fits', async () => {
  const p = await jolter(51);
  const { win, hero, run, logs, api } = p;
  const J = win.__jolter;
  win.jolterCommand('jump 7');
  run(9000);
  J.powerGap = 1e9;
  const dp = win.dancePeer;
  const dance = (seq, t0, dur, end) => [1, 1, seq, 0, t0, dur, end, 0];
  const react = (seq, dur, endIn) => {
    const t0 = p.clock.ms;
    const seg = api.curSeg();
    const spot = seg.a + (seg.b - seg.a) / 3 + 10; // in the middle third of his top
    const feed = () => win.apartPeers([{ name: 'toffee', rect: [spot + 200, spot + 280, XTERM.top, XTERM.top + 90], since: 0, dance: dance(seq, t0, dur, t0 + endIn) }]);
    feed();
    api.run(api.goTo(spot, 'walk', 'a test'));
    for (let i = 0; i < 30; i++) { feed(); run(300); }
    return { t0, line: logs().filter((l) => /^dance: (joins|claps|cheers)/.test(l)).pop() };
  };
  // Cards come from a no-repeat deck: within three dances a join card is dealt.
  let joined = null;
  for (let seq = 1; seq <= 3 && !joined; seq++) {
    const r = react(seq, 2000, 30000);
    if (r.line && r.line.startsWith('dance: joins toffee')) joined = r;
  }
  assert.ok(joined, logs().filter((l) => l.startsWith('dance')).join('\n'));
  assert.match(joined.line, /^dance: joins toffee with the \w+ dance, on its loop start in \d+ ms$/);
  const mine = p.posts.filter((x) => x[0] === 'dance' && Array.isArray(x[1])).map((x) => dp.decode(x[1])).filter((d) => d && d.role === 1).pop();
  assert.ok(mine, 'he announces a joined dance');
  assert.equal((mine.t0 - joined.t0) % 2000, 0, 'on the dancer\'s loop start');
  // A dance that ends before one of his loops could fit: a clap (or a cheer after a clap), never a join.
  const before = logs().filter((l) => l.startsWith('dance: joins')).length;
  for (let seq = 10; seq <= 13; seq++) react(seq, 100, 700);
  assert.equal(logs().filter((l) => l.startsWith('dance: joins')).length, before);
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('on the way up a screen edge, a window top by the edge near his feet is leapt onto', async () => {
  const p = await jolter(61);
  const { win, hero, run, logs } = p;
  const byEdge = { id: 9, x0: 1300, x1: 1915, top: 48 + 2.5 * PX, bottom: 48 + 1.5 * PX, app: 'xterm' };
  win.jolterWindows([byEdge]);
  run(300);
  win.jolterCommand('edge right');
  run(25000);
  assert.ok(logs().some((l) => /^edge: leap onto window 9 at x \d+ y 348$/.test(l)), logs().filter((l) => l.startsWith('edge') || l.startsWith('fall')).join('\n'));
  assert.ok(logs().some((l) => /^edge: up the right screen edge/.test(l)));
  assert.ok(logs().some((l) => /^land: \d+ pt\/s/.test(l)));
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('on a screen edge no sole or toe goes past the edge or above the ceiling', async () => {
  const p = await jolter(71);
  const { win, hero, run, logs, api } = p;
  win.jolterWindows([]);
  run(300);
  win.jolterCommand('edge left down');
  const feet = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
  const phases = new Set();
  let worst = 0;
  for (let i = 0; i < 900; i++) {
    run(33);
    const c = hero.climbing;
    if (!c || !c.edge || !['up', 'corner', 'ceiling', 'corner2', 'down'].includes(c.phase)) continue;
    phases.add(c.phase);
    for (const n of feet) {
      const q = api.engine.wp(n);
      worst = Math.max(worst, SCREEN.left - q.x, q.x - SCREEN.right, q.y - (SCREEN.h - SCREEN.menu));
    }
  }
  assert.deepEqual([...phases].sort(), ['ceiling', 'corner', 'corner2', 'down', 'up'], logs().filter((l) => l.startsWith('edge')).join('\n'));
  assert.ok(worst <= 0.5, `a foot ${worst.toFixed(1)} pt past the screen`);
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('on a screen edge his head turns toward the pointer near it, then a clicked point, at most 0.6 rad, and is put back after each drawn frame', async () => {
  const p = await jolter(81);
  const { win, hero, run, logs, api, fire } = p;
  const E = api.engine;
  win.jolterWindows([]);
  run(300);
  win.jolterCommand('edge left down');
  let on = false;
  for (let i = 0; i < 900 && !on; i++) { run(33); on = !!(hero.climbing && hero.climbing.phase === 'ceiling'); }
  assert.ok(on, logs().slice(-10).join('\n'));
  const L = win.__jolter.edgeLook;
  // What the head is at render time, and the turn applied.
  const seen = [];
  const render0 = renderer.render;
  renderer.render = () => { seen.push({ head: E.bones.Head.quaternion.clone(), w: L.w, turned: L.turned }); };
  try {
    const at = () => { const h = E.rig.headPoint(); return [h.x - 2 * PX, h.y - 1.2 * PX]; };
    for (let i = 0; i < 30; i++) { win.jolterPointer(...at()); run(33); }
    assert.ok(L.w > 0.99, `the weight eases in: ${L.w}`);
    assert.ok(seen.some((s) => Math.abs(s.turned - 0.6) < 1e-6), 'the head turns toward the pointer, as far as 0.6 rad');
    assert.ok(seen.every((s) => s.turned <= 0.6 + 1e-9), 'never more than 0.6 rad');
    const drawn = seen[seen.length - 1].head;
    assert.ok(drawn.angleTo(E.bones.Head.quaternion) > 1e-3, 'the turn is undone after the frame');
    // The pointer goes quiet: the weight eases out at 3 per second.
    run(2100);
    const w0 = L.w;
    run(100);
    assert.ok(L.w < w0 || L.w === 0, `the weight eases out: ${w0} then ${L.w}`);
    run(400);
    assert.equal(L.w, 0);
    // A click on him: he looks at the point clicked for 1.2 s.
    const b = hero.click;
    fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2 - 30);
    fire('mouseup', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2 - 30);
    run(400);
    assert.ok(L.w > 0.9 && L.point, 'a click is looked at');
    run(1200);
    assert.ok(L.w < 0.5, 'and no longer after 1.2 s');
  } finally {
    renderer.render = render0;
  }
  run(15000);
  assert.equal(L.w, 0);
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('the screen changes while he squares up to its edge: he walks back onto it and the run is refused', async () => {
  const p = await jolter(91);
  const { win, hero, run, logs } = p;
  win.jolterWindows([]);
  run(300);
  win.jolterCommand('edge right');
  let squared = false;
  for (let i = 0; i < 600 && !squared; i++) { run(33); squared = hero.yawRate === 14 && hero.mode === 'life' && hero.pos.x > 1800; }
  assert.ok(squared, logs().slice(-8).join('\n'));
  const small = { ...SCREEN, w: 1600, right: 1600 };
  win.jolterScreen(small);
  run(8000);
  const said = logs();
  assert.ok(said.some((l) => /^walk: to x \d+ on the floor \(back onto the screen after it changed\)$/.test(l)), said.slice(-8).join('\n'));
  assert.ok(said.includes('edge: the screen changed'));
  assert.ok(hero.pos.x <= 1600 - (0.4501 * win.__jolter.m.S) / 2 + 1, `he stands on the screen: x ${hero.pos.x}`);
  assert.equal(hero.climbing, null);
  assert.deepEqual(said.filter((l) => l.startsWith('error')), []);
});

test('without the ledge clips he sits facing out on the edge itself, the seat lowered 0.17 H, and a cut puts it back', async () => {
  const ch = { ...character, loadFiles: async (ctx, e) => { const m = await character.loadFiles(ctx, e); ctx.clips.delete('ledge_sit_enter'); ctx.clips.delete('ledge_sit'); return m; } };
  const p = await startPage(ch, { seed: 101 });
  const { win, hero, run, logs } = p;
  win.jolterScreen(SCREEN);
  win.jolterIdle(0);
  win.jolterWindows([XTERM]);
  run(500);
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  win.jolterCommand('idle 2');
  run(2500);
  win.jolterCommand('sit');
  let low = Infinity;
  for (let i = 0; i < 60; i++) { run(50); if (hero.seated) low = Math.min(low, hero.pos.y); }
  assert.ok(hero.seated, logs().slice(-5).join('\n'));
  near(low, XTERM.top - 0.17 * PX, 0.5, 'the seat is lowered onto the edge');
  assert.equal(hero.yawTo, 0, 'facing out');
  assert.ok(!logs().includes('seat: clip ledge_sit_enter'));
  win.jolterCommand('dash');
  run(50);
  near(hero.pos.y, XTERM.top, 1e-6, 'a cut sit puts the seat back at once');
  run(3000);
  win.jolterCommand('sit');
  run(16000);
  assert.ok(!hero.seated);
  near(hero.pos.y, hero.support.top, 1e-6, 'after the sit he stands on the top again');
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('a window that moves under a dance carries him and the dance\'s planted feet take hold again', async () => {
  const p = await jolter(111);
  const { win, hero, run, logs } = p;
  const J = win.__jolter;
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  J.powerGap = 1e9;
  win.jolterCommand('dance');
  let on = false;
  for (let i = 0; i < 200 && !on; i++) { run(33); on = !!(J.moves.move && !J.moves.move.free && hero.footLock && Object.keys(hero.footLock).length); }
  assert.ok(on, logs().slice(-6).join('\n'));
  const x0 = hero.pos.x;
  win.jolterWindows([{ ...XTERM, x0: XTERM.x0 + 20, x1: XTERM.x1 + 20 }, OTHER]);
  run(100);
  assert.ok(J.moves.move, 'the dance goes on');
  assert.ok(hero.footLock && Object.keys(hero.footLock).length > 0, 'the foot lock holds again');
  near(hero.pos.x - x0, 20, 3, 'he rode the window');
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('back from away he stands up from his seat, notices the user and waves; after ten minutes or more he claps', async () => {
  const p = await jolter(121);
  const { win, hero, run, logs, api } = p;
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  const clips = [];
  const play0 = api.engine.play;
  api.engine.play = (name, ...rest) => { clips.push(name); return play0(name, ...rest); };
  for (const [gone, last] of [[200, 'wave'], [700, 'move_clap']]) {
    win.jolterIdle(gone);
    run(100);
    api.run(api.engine.sit());
    for (let i = 0; i < 40 && !hero.seated; i++) run(50);
    assert.ok(hero.seated, logs().slice(-5).join('\n'));
    clips.length = 0;
    win.jolterIdle(0);
    run(6000);
    assert.ok(logs().some((l) => /^user back after \d+ s$/.test(l)));
    assert.ok(!hero.seated);
    const greet = clips.filter((c) => ['ledge_sit_exit', 'notice', 'wave', 'move_clap'].includes(c));
    assert.deepEqual(greet.slice(0, 3), ['ledge_sit_exit', 'notice', last], clips.join(' '));
  }
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});

test('he never sits on the floor: a sit there is one of his one-shots, then idle', async () => {
  const p = await jolter(131);
  const { win, hero, run, logs, api } = p;
  win.jolterWindows([]);
  win.__jolter.powerGap = 1e9;
  run(300);
  const clips = [];
  const play0 = api.engine.play;
  api.engine.play = (name, ...rest) => { clips.push(name); return play0(name, ...rest); };
  for (let k = 0; k < 12; k++) {
    assert.equal(hero.support.kind, 'floor');
    clips.length = 0;
    api.run(api.engine.sit());
    for (let i = 0; i < 60; i++) { run(50); assert.ok(!hero.seated, 'never seated on the floor'); }
    assert.ok(['wave', 'look_up', 'curious', 'cheer'].includes(clips[0]), clips.join(' '));
    assert.equal(clips[1], 'idle', clips.join(' '));
  }
  assert.deepEqual(logs().filter((l) => l.startsWith('error')), []);
});
