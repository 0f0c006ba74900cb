// Jolter's character module running on the hero engine in Node (see
// page-harness.mjs). Words, clicks, a drag and window lists drive it; the
// page must keep its frames going and log what it does.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-jolter/character.js';
import { startPage, renderer } from './page-harness.mjs';

// A frame that throws comes from the head-turn rule, when the test says so.
async function jolter(opt = {}) {
  const ch = opt.boom ? { ...character, turnsHead: (n) => { if (opt.boom()) throw new Error('boom'); return character.turnsHead(n); } } : character;
  return startPage(ch, { seed: opt.seed ?? 17 });
}

test('Jolter\'s page: start, floor, words, a window top, riding, falling, a drag and clicks', async () => {
  const j = await jolter();
  const { win, hero, run, logs, fire, posts } = j;
  assert.deepEqual(posts.find((p) => p[0] === 'ready'), ['ready', 1]);
  win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 });
  win.jolterIdle(0);
  run(500);
  win.jolterCommand('idle 60'); // no life of his own between the words below
  assert.ok(logs().includes('started: screen 1920x1080 floor 48 menu 0'));
  assert.equal(hero.support.kind, 'floor');
  assert.equal(hero.pos.y, 48);
  assert.ok(posts.some((p) => p[0] === 'rect' && Array.isArray(p[1]) && p[1][3] - p[1][2] > 0.7 * PX));

  // Words: the refusals and the plain ones.
  win.jolterCommand('sleep');
  run(100);
  win.jolterCommand('run 1');
  run(1500);
  win.jolterCommand('flap');
  run(100);
  assert.ok(logs().includes('unknown command: flap'));
  j.api.play('Sleep_Loop');
  j.api.play('run');
  assert.ok(logs().includes('refused clip Sleep_Loop: nobody sleeps'));
  assert.ok(logs().includes('refused clip run: nobody runs'));

  // Up onto a window top he can reach, by word.
  const top = 48 + 3 * PX;
  const wins = [{ id: 11, x0: 300, x1: 1100, top, bottom: 48, app: '' }];
  win.jolterWindows(wins);
  win.jolterCommand('jump 11');
  run(9000);
  assert.ok(logs().some((l) => /^jump: to window 11 /.test(l)), logs().slice(-8).join('\n'));
  assert.deepEqual([hero.support.kind, hero.support.id, Math.round(hero.pos.y)], ['win', 11, Math.round(top)]);

  // The window moves a little: he rides; it jumps away: he falls to the floor.
  const x = hero.pos.x;
  win.jolterWindows([{ ...wins[0], x0: 340, x1: 1140 }]);
  assert.equal(Math.round(hero.pos.x - x), 40);
  run(200);
  win.jolterWindows([{ ...wins[0], x0: 1300, x1: 1900 }]);
  run(50);
  win.jolterWindows([]);
  run(3000);
  assert.ok(logs().includes('fall: the window jumped away'));
  assert.ok(logs().includes('fall: landed on the floor'));
  assert.equal(hero.support.kind, 'floor');
  win.jolterCommand('idle 60');
  run(100);

  // A drag: press on him, move, let go; then three quick clicks make him dizzy.
  const [x0, x1, y0, y1] = hero.click;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  fire('mousedown', cx, cy);
  for (let k = 1; k <= 5; k++) { j.clock.ms += 16; fire('mousemove', cx + 10 * k, cy + 30 * k); run(50); }
  assert.equal(hero.mode, 'drag');
  assert.ok(hero.pos.y > 48 + 100);
  fire('mouseup', cx + 50, cy + 150);
  run(3000);
  assert.ok(logs().includes('fall: let go'));
  assert.equal(hero.support.kind, 'floor');
  assert.deepEqual(posts.filter((p) => p[0] === 'grab').map((p) => p[1]), [true, false]);
  win.jolterCommand('idle 10');
  run(500);
  for (let i = 0; i < 3; i++) {
    const b = hero.click;
    fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    fire('mouseup', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    run(300);
  }
  assert.equal(hero.clip, 'dizzy');
  assert.equal(logs().filter((l) => l.startsWith('error')).length, 0, logs().filter((l) => l.startsWith('error')).join('\n'));
});

test('a window closing under him makes him hop clear; a list skipped in a fall is read on landing', async () => {
  const j = await jolter();
  const { win, hero, run, logs } = j;
  win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  win.jolterIdle(0);
  run(300);
  win.jolterCommand('idle 60');
  const wins = [{ id: 5, x0: 300, x1: 1100, top: 48 + 3 * PX, bottom: 48, app: '' }];
  win.jolterWindows(wins);
  win.jolterCommand('jump 5');
  run(9000);
  assert.equal(hero.support.id, 5);
  const seated = hero.seated;
  win.jolterWindows([]);
  run(3000);
  // Standing he hops clear; sitting he drops where he sits.
  assert.ok(logs().includes(seated ? 'fall: the window closed' : 'fall: hopped clear as his window went'));
  assert.equal(hero.support.kind, 'floor');
  win.jolterCommand('idle 60');
  run(100);
  // Up on a window again; while he falls from it the next list (a lower top
  // under him, then that one gone) comes in and is read when he lands.
  win.jolterWindows(wins);
  win.jolterCommand('jump 5');
  run(9000);
  const lower = { id: 6, x0: 0, x1: 1900, top: 48 + 1.5 * PX, bottom: 48, app: '' };
  win.jolterWindows([lower]);
  run(50);
  assert.equal(hero.mode, 'fall');
  win.jolterWindows([]);
  run(3000);
  // Never counted standing on the window that went while he fell.
  assert.equal(hero.support.kind, 'floor');
  assert.ok(!logs().includes('fall: landed on window 6'));
  assert.equal(logs().filter((l) => l.startsWith('error')).length, 0);
});

test('no screen within 3 s: he starts with the frame\'s size; a frame that throws every time is logged once per 5 s', async () => {
  let boom = false;
  const j = await jolter({ boom: () => boom });
  j.run(2900);
  assert.equal(j.hero.started, false);
  j.run(200);
  assert.ok(j.logs().includes('started: screen 1920x1080 floor 0 menu 25'));
  j.win.jolterCommand('idle 60');
  // The click box and the apart report go out ten times a second at 30 frames a second.
  const rects = () => j.posts.filter((p) => p[0] === 'rect').length;
  const r0 = rects();
  j.run(10000);
  assert.ok(Math.abs(rects() - r0 - 100) <= 2, `${rects() - r0} rect posts in 10 s`);
  boom = true;
  const frames = j.hero.frames;
  j.run(12000);
  const errs = j.logs().filter((l) => l.startsWith('error in a frame'));
  assert.equal(errs.length, 3);
  assert.match(errs[0], /^error in a frame \(1 so far\): boom /);
  assert.ok(j.hero.frames - frames > 300, 'the frames go on');
  boom = false;
  j.run(1000);
  assert.equal(j.logs().filter((l) => l.startsWith('error in a frame')).length, 3);
});

test('a walk moves at the speed of the clip that plays: a refused run walks at the walk\'s speed', async () => {
  const j = await jolter();
  const { win, hero, run, logs, api } = j;
  win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  win.jolterIdle(0);
  run(300);
  win.jolterCommand('idle 60');
  run(100);
  assert.ok(hero.speed.run > 1.4 * hero.speed.walk, 'the model has a usable run');
  const far = hero.pos.x < 960 ? 1800 : 100;
  api.run(api.goTo(far, 'run', 'a test'));
  run(1500); // the turn and the start of the walk
  assert.ok(logs().includes('refused clip run: nobody runs'));
  assert.equal(hero.clip, 'walk');
  const x = hero.pos.x;
  run(1000);
  const moved = Math.abs(hero.pos.x - x);
  const walk = hero.speed.walk * Math.abs(Math.sin(hero.yaw));
  assert.ok(Math.abs(moved - walk) < 0.1 * walk, `moved ${moved.toFixed(1)} pt in 1 s, the walk gives ${walk.toFixed(1)}`);
});

test('the walk word on a top that lost its room under a new screen keeps the frames going', async () => {
  const j = await jolter();
  const { win, hero, run } = j;
  const screen = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 };
  win.jolterScreen(screen);
  win.jolterIdle(0);
  run(300);
  win.jolterCommand('idle 60');
  const top = 1080 - 2 * PX;
  win.jolterWindows([{ id: 7, x0: 300, x1: 1100, top, bottom: 48, app: '' }]);
  win.jolterCommand('jump 7');
  run(9000);
  assert.equal(hero.support.id, 7);
  // A taller top strip leaves no head room over his window: it is no surface now.
  win.jolterScreen({ ...screen, menu: 1.5 * PX });
  win.jolterCommand('walk 2');
  const frames = hero.frames;
  run(1000);
  assert.ok(hero.frames - frames > 20, 'the frames go on');
});

test('his picture is drawn every frame while he walks or is dragged, a few times a second while he stands', async () => {
  const j = await jolter();
  const { win, hero, run, fire, api } = j;
  let drawn = 0;
  const render = renderer.render;
  renderer.render = () => { drawn += 1; };
  try {
    win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
    win.jolterIdle(0);
    run(300);
    const count = (ms) => { const f0 = hero.frames; drawn = 0; run(ms); return [drawn, hero.frames - f0]; };
    win.jolterCommand('idle 60');
    run(1000);
    const [still, stillSteps] = count(3000);
    assert.ok(stillSteps >= 85, `${stillSteps} steps in 3 s`);
    assert.ok(still >= 10 && still < stillSteps / 2, `standing: ${still} of ${stillSteps} frames drawn`);
    api.run(api.goTo(hero.pos.x < 960 ? 1800 : 100, 'walk', 'a test'));
    run(1000);
    const [walking, walkSteps] = count(2000);
    assert.ok(walking >= walkSteps - 1, `walking: ${walking} of ${walkSteps} frames drawn`);
    win.jolterCommand('idle 60');
    run(3000);
    const [x0, x1, y0, y1] = hero.click;
    fire('mousedown', (x0 + x1) / 2, (y0 + y1) / 2);
    j.clock.ms += 16;
    fire('mousemove', (x0 + x1) / 2 + 40, (y0 + y1) / 2 + 120);
    run(100);
    assert.equal(hero.mode, 'drag');
    const [dragged, dragSteps] = count(1000); // the pointer rests; he sways in the hand
    assert.equal(dragged, dragSteps, `dragged: ${dragged} of ${dragSteps} frames drawn`);
  } finally {
    renderer.render = render;
  }
});

// The canvas's view is clamped to the screen: on a floor at the screen's
// bottom edge his draw box reaches below it, which the view can never hold.
test('walking on a floor at the screen\'s edge or above a panel, his canvas is refitted only when he leaves it', async () => {
  for (const floor of [0, 48]) {
    const j = await jolter();
    const { win, hero, run, api } = j;
    let sized = 0;
    const setSize = renderer.setSize;
    renderer.setSize = () => { sized += 1; };
    try {
      win.jolterScreen({ w: 1920, h: 1080, floor, menu: 0, left: 0, right: 1920 });
      win.jolterIdle(0);
      run(300);
      win.jolterCommand('idle 60');
      run(1000);
      api.run(api.goTo(hero.pos.x < 960 ? 1800 : 100, 'walk', 'a test'));
      run(1000);
      const f0 = hero.frames;
      sized = 0;
      run(2000);
      const steps = hero.frames - f0;
      assert.ok(steps >= 50 && sized <= steps / 6, `floor ${floor}: resized ${sized} times in ${steps} frames`);
    } finally {
      renderer.setSize = setSize;
    }
  }
});

test('in a view of its own his page reads the pointer in the view and adds the view\'s place on the stage, also while the view moves', async () => {
  const j = await jolter();
  const { win, hero, run, fire } = j;
  win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  win.jolterIdle(0);
  run(300);
  win.jolterCommand('idle 60');
  run(100);
  // The view's top-left corner at (400, 500) in window points.
  win.__deskHost.origin = () => ({ x: 400, y: 500 });
  const inView = (type, x, y) => fire(type, x - 400, y + 500);
  const [x0, x1, y0, y1] = hero.click;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  const x = hero.pos.x;
  inView('mousedown', cx, cy);
  for (let k = 1; k <= 5; k++) { j.clock.ms += 16; inView('mousemove', cx + 10 * k, cy + 30 * k); run(50); }
  assert.equal(hero.mode, 'drag');
  assert.ok(Math.abs(hero.pos.x - (x + 50)) < 30, `held under the pointer: ${hero.pos.x} for ${x + 50}`);
  assert.ok(hero.pos.y > 48 + 100);
  // The view moves on under a pointer that stays: so does he.
  run(500);
  const held = hero.pos.x;
  win.__deskHost.origin = () => ({ x: 520, y: 500 });
  for (let k = 0; k < 5; k++) { j.clock.ms += 16; fire('mousemove', cx + 50 - 520, cy + 150 + 500); run(50); }
  assert.ok(Math.abs(hero.pos.x - held) < 10, `he stays under the pointer: ${hero.pos.x} for ${held}`);
  fire('mouseup', cx + 50 - 520, cy + 150 + 500);
  run(3000);
  assert.equal(hero.support.kind, 'floor');
});

test('a one-shot that ends while it still fades in leaves the mix when the next clip comes', async () => {
  const j = await jolter({ seed: 23 });
  const { win, run, api } = j;
  win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 });
  win.jolterIdle(0);
  run(500);
  win.jolterCommand('idle 60');
  run(100);
  const E = api.engine;
  // A fade longer than the clip: it holds its last frame partway in.
  E.play('idle', 0);
  run(100);
  const len = E.clipLen('land_soft');
  E.play('land_soft', len + 0.5);
  run(Math.round(len * 1000) + 200);
  const actions = () => [...E.clips.values()].map((c) => E.mixer.existingAction(c)).filter(Boolean);
  const held = E.mixer.existingAction(E.clips.get('land_soft'));
  assert.ok(!held.isRunning() && held.getEffectiveWeight() > 0.05 && held.getEffectiveWeight() < 1, `held at ${held.getEffectiveWeight()}`);
  E.play('idle', 0.2);
  run(400);
  const others = actions().filter((a) => a !== E.action && a.isScheduled() && a.getEffectiveWeight() > 0);
  assert.deepEqual(others.map((a) => a.getClip().name), [], 'only the clip that plays counts');
});
