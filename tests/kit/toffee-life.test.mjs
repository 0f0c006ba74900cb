// Toffee's day on the Node harness (a stepped clock, seeded dice): her words
// in their order, the toy's refusals, the quiet off the screen's side, words
// held mid-air, the life dice that never walk without a purpose, the pointer
// reactions (stroke, follow, stalk and pounce), the click and the away life.
import test from 'node:test';
import assert from 'node:assert/strict';
import { character } from '../../src/3d/cat-toffee/character.js';
import { pickAway, AWAY_ACTS } from '../../src/3d/cat-toffee/life.js';
import { startPage, seeded } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const since = (c, n) => c.logs().slice(n);
function* still() { for (;;) yield; }

async function toffee(seed = 4) {
  const c = await startPage(character, { seed });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  c.say = (line) => { const n = c.logs().length; c.win.catCommand(line); return n; };
  c.hold = () => { c.E.run(still(), 'test'); Object.assign(c.hero, { pose: 'stand', lieBelly: false, locked: false }); };
  // the pointer moved along a path, a sample every 50 ms
  c.move = (pts) => { for (const [x, y] of pts) { c.win.catMouse(x, y); c.run(50); } };
  return c;
}
const win = (id, x0, x1, top, bottom = 48) => ({ id, x0, x1, top, bottom, app: '' });
const clipsIn = (lines) => lines.filter((l) => l.startsWith('clip ')).map((l) => l.split(' ')[1]);

test('the toy is turned down with the first reason that holds, in its order, and a wiggle in range is a pounce', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const base = () => {
    c.hold();
    Object.assign(hero, { quiet: null, away: { away: false }, press: null, support: { kind: 'floor' }, pos: { x: 800, y: 48 } });
    E.climb.state = 'none';
    c.win.catMouse(1100, 60);
    // no follow or pounce of her own between the cases
    Object.assign(hero, { lastFollow: 1e9, lastPounce: 1e9 });
    c.run(40);
    hero.hovering = false;
  };
  const label = (l) => { E.run(still(), l); };
  const cases = [
    // [set-up, reason (null: a pounce)]
    [() => { hero.quiet = { phase: 'gone', side: 1 }; hero.locked = true; }, 'quiet'],
    [() => { hero.locked = true; hero.away.away = true; }, 'mid-air'],
    [() => { hero.away.away = true; hero.press = { x: 0, y: 0 }; }, 'away'],
    [() => { hero.press = { x: 0, y: 0 }; label('feed'); }, 'pressed'],
    [() => { label('feed'); hero.pose = 'lie'; }, 'busy: feed'],
    [() => { label('cmd clip'); }, 'busy: cmd clip'],
    [() => { label('follow'); }, 'busy: follow'],
    [() => { hero.pose = 'lie'; c.win.catMouse(1100, 900); }, 'pose lie'],
    [() => { c.win.catMouse(1100, 600); }, 'wrong level'],
    [() => { c.win.catMouse(850, 60); }, 'out of range'],
    [() => { c.win.catMouse(1800, 60); }, 'out of range'],
    [() => {}, null],
  ];
  for (const [set, why] of cases) {
    base();
    set();
    const n = c.say('toy');
    if (!why) c.run(50);
    const lines = since(c, n);
    if (why) assert.deepEqual(lines, ['command: toy', `toy refused: ${why}`], why);
    else {
      assert.deepEqual(lines.slice(0, 2), ['command: toy', 'pounce: a wiggle; pointer at 1100,60']);
      assert.equal(hero.task.label, 'pounce');
    }
  }
  // the pointer over her is a reason of its own, after the press
  base();
  hero.rect = [700, 900, 48, 150];
  c.win.catMouse(800, 100);
  E.react();
  assert.deepEqual(since(c, c.say('toy')).at(-1), 'toy refused: pointer on her');
});

test('the quiet: out by a trot off the side with its posts, every word held while gone, in again; the odd quiet words', async () => {
  const c = await toffee();
  const { hero } = c;
  const quiets = () => c.posts.filter((p) => p[0] === 'quiet').map((p) => p[1]);
  let n = c.say('quiet in left');
  assert.deepEqual(since(c, n), ['command: quiet in left', 'quiet: not out']);
  assert.deepEqual(quiets(), [['back', -1]], 'answered at once');
  n = c.say('quiet sideways right');
  assert.equal(since(c, n).at(-1), 'quiet: say out or in, then left or right');
  n = c.say('quiet out up');
  assert.equal(since(c, n).at(-1), 'quiet: say out or in, then left or right');
  // from a window: down first, then out to the right
  c.hold();
  Object.assign(hero, { support: { kind: 'win', id: 5, x0: 600, top: 500 }, pos: { x: 900, y: 500 }, ride: { x: 0, y: 0 }, pawDown: [false, false, false, false] });
  c.win.catWindows([win(5, 600, 1300, 500)]);
  c.run(100);
  n = c.say('quiet out right');
  for (let t = 0; t < 40000 && !quiets().some((q) => q[0] === 'gone'); t += 100) c.run(100);
  let lines = since(c, n);
  assert.ok(lines.some((l) => l.startsWith('quiet: down, jump')), lines.join('\n'));
  assert.ok(lines.includes('quiet: out to the right (trot)'), lines.join('\n'));
  assert.deepEqual(quiets().at(-1), ['gone', 1]);
  assert.ok(hero.pos.x > 1920 + 100, `gone at ${hero.pos.x}`);
  assert.ok(clipsIn(lines).includes('Trot_F_IP'));
  n = c.say('quiet out left');
  assert.equal(since(c, n).at(-1), 'quiet: already out');
  for (const w of ['climb', 'pounce', 'feed']) { n = c.say(w); assert.equal(since(c, n).at(-1), `quiet: ${w} held`); }
  c.run(3000);
  assert.ok(hero.pos.x > 1920 + 100, 'nothing walks her back by itself');
  n = c.say('quiet in right');
  for (let t = 0; t < 20000 && quiets().at(-1)[0] !== 'back'; t += 100) c.run(100);
  lines = since(c, n);
  assert.deepEqual(quiets().at(-1), ['back', 1]);
  assert.ok(lines.some((l) => /^quiet: back at x \d+$/.test(l)), lines.join('\n'));
  assert.ok(hero.pos.x < 1920 && hero.quiet === null, `back at ${hero.pos.x}`);
});

test('a word mid-air waits for the landing, the newest replacing an older one, and is dropped after 10 s', async () => {
  const c = await toffee();
  const { hero } = c;
  c.hold();
  hero.locked = true;
  let n = c.say('climb');
  assert.equal(since(c, n).at(-1), 'command deferred: mid-air, runs on landing: climb');
  n = c.say('down');
  assert.deepEqual(since(c, n).slice(1), ['command replaced: climb by down', 'command deferred: mid-air, runs on landing: down']);
  c.run(2000);
  n = c.logs().length;
  hero.locked = false;
  c.run(200);
  assert.equal(hero.task.label, 'down');
  c.run(6000);
  assert.ok(since(c, n).includes('down: already on the floor'));
  assert.ok(since(c, n).includes('down: answered with a look and a short sit'), since(c, n).join('\n'));
  // held too long
  c.hold();
  hero.locked = true;
  n = c.say('follow');
  c.run(10100);
  assert.ok(since(c, n).includes('command dropped: mid-air too long: follow'), since(c, n).join('\n'));
  hero.locked = false;
  c.run(500);
  assert.equal(hero.task.label, 'test', 'nothing ran');
});

test('the clip word plays a clip once, never a sleeping one; glance checks its numbers; the coat word without coats', async () => {
  const c = await toffee();
  const { hero } = c;
  c.hold();
  let n = c.say('clip Lie_belly_sleep');
  c.run(500);
  assert.deepEqual(since(c, n), ['command: clip Lie_belly_sleep', 'clip: no sleeping (the owner\'s rule)']);
  for (const name of ['Lie_side_loop_2_SLEEP', 'Lie_side_loop_2']) {
    n = c.say(`clip ${name}`);
    c.run(300);
    assert.equal(since(c, n).at(-1), 'clip: no sleeping (the owner\'s rule)', name);
  }
  n = c.say('clip Idle_3');
  c.run(300);
  assert.equal(hero.task.label, 'cmd clip');
  assert.ok(clipsIn(since(c, n)).includes('Idle_3'));
  for (const [line, want] of [['glance', 'glance: say glance x y'], ['glance 3', 'glance: say glance x y'], ['glance a 4', 'glance: say glance x y'], ['glance 400.4 300.6', 'glance: at 400,301']]) {
    n = c.say(line);
    assert.equal(since(c, n).at(-1), want, line);
  }
  assert.deepEqual(hero.glance.x, 400.4);
  n = c.say('toy off');
  assert.equal(since(c, n).at(-1), 'toy: a press or a key, she stops');
  assert.equal(hero.toyStop, true);
});

test('with no pointer and no pet about she never walks: her dice sit her down, lie her down, groom, and take the way up when there is one', async () => {
  const c = await toffee(9);
  const { hero } = c;
  const n = c.logs().length;
  c.run(240000);
  let lines = since(c, n);
  assert.ok(!lines.some((l) => l.startsWith('walk: ')), lines.filter((l) => l.startsWith('walk')).join('\n'));
  const used = new Set(clipsIn(lines));
  assert.ok(!used.has('Walk_F_IP') && !used.has('Trot_F_IP'), [...used].join());
  for (const k of ['Sit_start', 'Idle_1']) assert.ok(used.has(k), `${k} in ${[...used].join()}`);
  assert.ok(!used.has('Lie_side_loop_2'), 'never the head-down lie');
  // a window in reach: up she goes, sooner or later
  c.win.catWindows([win(8, 1000, 1500, 300)]);
  const m = c.logs().length;
  for (let t = 0; t < 120000 && hero.support.kind !== 'win'; t += 500) c.run(500);
  lines = since(c, m);
  assert.equal(hero.support.kind, 'win', lines.slice(-10).join('\n'));
});

test('the pointer: a stroke over her, a follow along the floor, a resting pointer stalked and pounced, a pounce given up when it moves', async () => {
  const c = await toffee();
  const { E, hero } = c;
  // a stroke
  c.hold();
  c.run(500);
  E.run(E.life());
  c.run(100);
  const r = hero.rect;
  const cx = (r[0] + r[1]) / 2, cy = (r[2] + r[3]) / 2;
  let n = c.logs().length;
  c.move([[cx - 20, cy], [cx + 20, cy], [cx - 20, cy], [cx + 20, cy]]);
  assert.equal(hero.task.label, 'pet', since(c, n).join('\n'));
  c.run(1500);
  assert.equal(hero.task.label, 'pet', 'a hand resting on her keeps the stroke');
  c.win.catMouse(cx + 600, cy + 400);
  c.run(1500);
  assert.ok(since(c, n).includes('pet: the pointer is stroking the cat'));
  assert.ok(since(c, n).includes('pet: the hand left'));
  assert.ok(clipsIn(since(c, n)).some((k) => k.startsWith('Caress_')));
  c.run(4000);
  // a follow: the pointer sweeps along the floor away from her
  hero.lastFollow = -60;
  n = c.logs().length;
  const x0 = hero.pos.x;
  c.move([[x0 + 300, 80], [x0 + 340, 80], [x0 + 380, 80], [x0 + 420, 80], [x0 + 460, 80]]);
  assert.equal(hero.task.label, 'follow', since(c, n).join('\n'));
  c.run(6000);
  assert.ok(hero.pos.x > x0 + 250, `followed to ${hero.pos.x.toFixed(0)} for a pointer at ${x0 + 460}`);
  // a pointer at rest: she stalks and pounces (the follow itself may pounce)
  for (let t = 0; t < 20000 && !since(c, n).some((l) => l.startsWith('pounce: ')); t += 200) c.run(200);
  const struck = () => since(c, n).some((l) => l === 'pounce: landed a strike from the crouch' || l === 'pounce: no room to lunge, a swat instead');
  for (let t = 0; t < 20000 && !struck(); t += 200) c.run(200);
  const lines = since(c, n);
  assert.ok(lines.some((l) => /^pounce: (the pointer settled|the pointer is resting near the floor); pointer at \d+,80$/.test(l)), lines.join('\n'));
  assert.ok(lines.includes('pounce: landed a strike from the crouch') || lines.includes('pounce: no room to lunge, a swat instead'), lines.join('\n'));
  // spooked: the pointer jumps 100 pt while she crouches
  c.hold();
  Object.assign(hero, { pos: { x: 700, y: 48 }, pawDown: [false, false, false, false] });
  c.win.catMouse(1100, 70);
  c.run(100);
  n = c.logs().length;
  E.run(E.pounce('test'), 'pounce');
  c.run(1200);
  c.win.catMouse(1200, 70);
  c.run(5000);
  assert.ok(since(c, n).includes('pounce: the pointer moved, the cat gives up'), since(c, n).join('\n'));
});

test('the away life keeps her busy, never the same act within four, never trots or sharpens on a window; the user back ends it', async () => {
  // the picks as a table
  const rnd = seeded(3);
  for (const onWin of [true, false]) {
    const last = [];
    const seen = new Set();
    for (let i = 0; i < 400; i++) {
      const a = pickAway(onWin, last, rnd());
      assert.ok(!last.includes(a), `${a} again after ${last.join()}`);
      seen.add(a);
      last.unshift(a);
      last.length = Math.min(3, last.length);
    }
    const want = Object.keys(AWAY_ACTS).filter((k) => AWAY_ACTS[k][onWin ? 0 : 1] > 0);
    assert.deepEqual([...seen].sort(), want.sort(), onWin ? 'on a window' : 'on the floor');
  }
  // on the page
  const c = await toffee();
  const { hero } = c;
  let n = c.logs().length;
  c.win.catIdle(95);
  c.run(200);
  assert.equal(hero.task.label, 'away');
  assert.equal(hero.away.away, true);
  c.run(60000);
  let lines = since(c, n);
  assert.ok(lines[0].startsWith('away: no input for 95 s, the cat keeps busy'), lines[0]);
  const acts = lines.filter((l) => /^away: [a-z]+$/.test(l)).map((l) => l.slice(6));
  assert.ok(acts.length >= 5, acts.join());
  for (let i = 1; i < acts.length; i++) assert.ok(!acts.slice(Math.max(0, i - 3), i).includes(acts[i]), acts.join());
  assert.ok(!clipsIn(lines).some((k) => /sleep|Lie_side_loop_2/.test(k)), 'she never sleeps');
  n = c.logs().length;
  c.win.catIdle(0);
  c.run(3000);
  lines = since(c, n);
  assert.ok(lines.includes('away: the user is back'), lines.join('\n'));
  assert.equal(hero.away.away, false);
});

test('her look: the weight by what she does, and the head turned toward the viewer at rest and toward a glance\'s point', async () => {
  const { lookWeight } = await import('../../src/3d/cat-toffee/look.js');
  const base = { moving: false, glancing: false, lying: false, away: false, target: null, air: false, crouch: false, clip: 'Idle_1' };
  const cases = [
    [{}, 1], [{ moving: true }, 0], [{ moving: true, glancing: true }, 0.8], [{ lying: true }, 0.7], [{ away: true }, 0.15],
    [{ away: true, moving: true, glancing: true }, 0.8], [{ target: { x: 0 } }, 1], [{ moving: true, target: { x: 0 } }, 0.9],
    [{ air: true, target: { x: 0 } }, 0], [{ crouch: true }, 0], [{ clip: 'Lick' }, 0], [{ clip: 'EatDrink_start' }, 0], [{ clip: 'Caress_sit' }, 0], [{ clip: 'JumpLand' }, 0],
  ];
  for (const [over, w] of cases) assert.equal(lookWeight({ ...base, ...over }), w, JSON.stringify(over));
  const c = await toffee();
  const { E, hero } = c;
  c.hold();
  E.play('Idle_1', 0);
  E.look.awayAt = Infinity;
  const V = () => new E.THREE.Vector3();
  const noseX = () => E.look.fwd.head.clone().applyQuaternion(E.bones.head.getWorldQuaternion(new E.THREE.Quaternion())).x;
  c.run(3000);
  const toViewer = Math.abs(noseX());
  assert.ok(E.look.w > 0.9 && Math.abs(E.look.head) > 0.05, `weight ${E.look.w}, head ${E.look.head}`);
  // a glance far to her right turns the head that way
  const hx = E.bones.head.getWorldPosition(V()).x;
  c.win.catCommand(`glance ${Math.round(hx + 2000)} 500`);
  c.run(800);
  assert.ok(noseX() > toViewer - 1e-6 && noseX() > 0.2, `nose x ${noseX()} toward the glance`);
  c.run(2000);
  assert.equal(hero.glance, null, 'the glance expired');
});
