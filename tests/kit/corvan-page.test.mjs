// Corvan's character module running on the hero engine in Node, driven as
// Jolter's is (page-harness.mjs): his words with the menu's own, his clip
// refusals, the stand-in step up and down, riding and falling, a drag he is
// dropped from, clicks, and a greeting even after a command.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const errors = (logs) => logs.filter((l) => l.startsWith('error'));
// Runs until he stands on the floor (at most 3 s): his life goes on after.
function untilFloor(c) {
  for (let t = 0; t < 3000 && c.hero.support?.kind !== 'floor'; t += 50) c.run(50);
}

async function corvan(seed = 5) {
  const c = await startPage(character, { seed });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  c.run(500);
  c.win.corvanCommand('idle 60'); // no life of his own between the words below
  c.run(100);
  return c;
}

test('Corvan\'s page: start, words, the menu\'s steps, a window top, riding, falling, a drag and clicks', async () => {
  const c = await corvan();
  const { win, hero, run, logs, fire, posts } = c;
  assert.deepEqual(posts.find((p) => p[0] === 'ready'), ['ready', 1]);
  assert.ok(logs().includes('started: screen 1920x1080 floor 48 menu 0'));
  assert.deepEqual([hero.support.kind, hero.pos.y], ['floor', 48]);

  // His refusals: nobody sleeps, and a run is a banned move for him.
  c.api.play('Sleep_Loop');
  c.api.play('run');
  assert.ok(logs().includes('refused clip Sleep_Loop: nobody sleeps'));
  assert.ok(logs().includes('refused clip run: banned move'));
  for (const [word, line] of [['flap', 'unknown command: flap'], ['step beside', 'unknown command: step beside'], ['step down', 'step down: already on the floor']]) {
    win.corvanCommand(word);
    run(200);
    assert.ok(logs().includes(line), `${word}: ${logs().slice(-3).join(' | ')}`);
  }

  // The menu's "step up" takes him onto the top in reach.
  const top = 48 + 3 * PX;
  const wins = [{ id: 11, x0: 300, x1: 1100, top, bottom: 48, app: '' }];
  win.corvanWindows(wins);
  win.corvanCommand('step up');
  run(3000);
  assert.ok(logs().some((l) => /^step: to window 11 x \d+ \(asked\)$/.test(l)), logs().slice(-5).join('\n'));
  assert.deepEqual([hero.support.kind, hero.support.id, Math.round(hero.pos.y)], ['win', 11, Math.round(top)]);
  win.corvanCommand('idle 60');

  // The window moves a little: he rides; it jumps away: he drops to the floor.
  const x = hero.pos.x;
  win.corvanWindows([{ ...wins[0], x0: 340, x1: 1140 }]);
  assert.equal(Math.round(hero.pos.x - x), 40);
  run(200);
  win.corvanWindows([{ ...wins[0], x0: 1300, x1: 1900 }]);
  run(3000);
  assert.ok(logs().includes('fall: the window jumped away'));
  assert.ok(logs().includes('fall: landed on the floor'));
  assert.equal(hero.support.kind, 'floor');

  // Up again, and "step down" brings him back to the floor.
  win.corvanWindows(wins);
  win.corvanCommand('step up');
  run(3000);
  assert.equal(hero.support.kind, 'win');
  win.corvanCommand('step down');
  untilFloor(c);
  assert.ok(logs().some((l) => /^step: to the floor x \d+ \(asked\)$/.test(l)));
  assert.equal(hero.support.kind, 'floor');
  win.corvanCommand('idle 60');
  run(100);

  // A drag: he hangs from the grip and, let go, drops straight down.
  const [x0, x1, y0, y1] = hero.click;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  fire('mousedown', cx, cy);
  for (let k = 1; k <= 5; k++) { c.clock.ms += 16; fire('mousemove', cx + 10 * k, cy + 30 * k); run(50); }
  assert.equal(hero.mode, 'drag');
  assert.equal(hero.clip, 'idle');
  const heldX = hero.pos.x;
  fire('mouseup', cx + 50, cy + 150);
  untilFloor(c);
  assert.ok(logs().includes('fall: let go'));
  assert.equal(hero.support.kind, 'floor');
  assert.ok(Math.abs(hero.pos.x - heldX) < 1, 'no throw: he lands under the grip');
  run(1000);
  assert.deepEqual(posts.filter((p) => p[0] === 'grab').map((p) => p[1]), [true, false]);

  // Three quick clicks: he steps aside.
  win.corvanCommand('idle 10');
  run(500);
  for (let i = 0; i < 3; i++) {
    const b = hero.click;
    fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    fire('mouseup', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    run(300);
  }
  run(1500);
  assert.ok(logs().some((l) => /^step: to the floor x \d+ \(three clicks\)$/.test(l)), logs().slice(-6).join('\n'));
  assert.ok(logs().some((l) => /^perch: the floor|^perch: floor, mode /.test(l)), 'his perch line every 5 s');
  assert.deepEqual(errors(logs()), []);
});

test('a window closing under him drops him where he stands; back from away he greets even after a command', async () => {
  const c = await corvan(9);
  const { win, hero, run, logs } = c;
  win.corvanWindows([{ id: 5, x0: 300, x1: 1100, top: 48 + 3 * PX, bottom: 48, app: '' }]);
  win.corvanCommand('step up');
  run(3000);
  assert.equal(hero.support.id, 5);
  const x = hero.pos.x;
  win.corvanWindows([]);
  untilFloor(c);
  assert.ok(logs().includes('fall: the window closed'));
  assert.ok(!logs().includes('fall: hopped clear as his window went'));
  assert.equal(hero.support.kind, 'floor');
  assert.ok(Math.abs(hero.pos.x - x) < 1, 'he drops where he stood');
  run(1000);
  assert.ok(logs().includes('fall: landed on the floor'));

  // Away, then back by a command: Corvan greets all the same.
  win.corvanIdle(200);
  run(200);
  assert.equal(hero.away.away, true);
  win.corvanCommand('wave');
  win.corvanIdle(0);
  run(100);
  const back = logs().filter((l) => /back/.test(l)).at(-1);
  assert.ok(back && !back.includes('(by a command: no greet)'), back);
  assert.equal(hero.greetDue, true, 'a greeting is due');
  run(5000);
  assert.equal(hero.greetDue, false, 'he greeted after his wave');
  assert.deepEqual(errors(logs()), []);
});

test('his walk and his one gait come from his own clips; a frame that throws is logged once per 5 s', async () => {
  const c = await corvan();
  const { hero, run, logs, api } = c;
  assert.ok(hero.speed.walk > 5, `walk ${hero.speed.walk}`);
  const far = hero.pos.x < 960 ? 1800 : 100;
  api.run(api.goTo(far, 'walk', 'a test'));
  run(1500);
  const x = hero.pos.x;
  run(1000);
  const moved = Math.abs(hero.pos.x - x);
  const walk = hero.speed.walk * Math.abs(Math.sin(hero.yaw));
  assert.ok(Math.abs(moved - walk) < 0.1 * walk, `moved ${moved.toFixed(1)} pt in 1 s, the walk gives ${walk.toFixed(1)}`);
  api.run((function* () { for (;;) { yield; throw new Error('boom'); } })());
  run(200);
  assert.ok(logs().some((l) => /^error in a frame \(1 so far\): boom /.test(l)));
  assert.equal(hero.frames > 0 && hero.task !== null, true, 'life took over');
});
