// The heroes' side of the plays on Jolter's page in Node: the plan check,
// the seat he goes to and the report he posts, the home he gives up, the
// chase link's answers and drops, and the quiet and glance words.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX } from '../../src/3d/kit/rules.js';
import { defineCharacter } from '../../src/3d/kit/character.js';
import { checkPlan, heroWays, heroPlays, zapAim } from '../../src/3d/kit/plays-hero.js';
import { character as jolter } from '../../src/3d/hero-jolter/character.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const TOP = 48 + 3 * PX;
const A = { id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: 'xterm' };
const B = { id: 12, x0: 1300, x1: 1800, top: TOP + 40, bottom: 48, app: 'xterm' };

// The characters' own plays options, for a page whose plays start afresh.
const JOLTER_PLAYS = { w: 72, reach: 'leap', atStep: 5, px: 1.5, how: 'zip', holdWords: true, zap: true, noZapWith: ['jolter-spark'], looks: { 'jolter-ball': 'ball', 'jolter-spark': 'orb' } };
const CORVAN_PLAYS = { w: 132, reach: 'step', atStep: 1, throttle: true, px: 2, inPx: 1, how: 'door', pauses: 'Corvan', looks: { 'corvan-card': 'card', 'toffee-bowl': 'bowl' }, chaserOnly: (o) => o.object === 'corvan-card' };
async function corvanPage(seed, apart = false) {
  const { character: corvan } = await import('../../src/3d/hero-corvan/character.js');
  const { DOORSTEP } = await import('../../src/3d/hero-corvan/powers-corvan.js');
  const c = await startPage(defineCharacter({ ...corvan, plays: heroPlays({ ...CORVAN_PLAYS, swapFar: DOORSTEP.swap.far }) }), { seed, apart });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  c.run(500);
  return c;
}

async function page() {
  const ch = defineCharacter({ ...jolter, plays: heroPlays(JOLTER_PLAYS) });
  const p = await startPage(ch, { seed: 5 });
  p.win.jolterScreen(SCREEN);
  p.win.jolterIdle(0);
  p.run(500);
  const last = (name) => p.posts.filter((x) => x[0] === name).map((x) => x[1]);
  return { ...p, last };
}

test('checkPlan keeps only what is well formed', () => {
  const cases = [
    [{ on: true, mode: 'branch', win: 7, x: 40, need: 300, home: true }, { on: true, mode: 'branch', win: 7, x: 40, need: 300, home: true }],
    [{ on: 1, mode: 'win', win: 7, x: 40, need: 0 }, { on: false, mode: 'win', win: null, x: 40, need: 0 }],
    [{ on: true, mode: 'sky', win: '7', x: NaN, need: 'a', home: 1 }, { on: true, mode: 'win', win: null, x: 0, need: 0 }],
    [null, { on: false, mode: 'win', win: null, x: 0, need: 0 }],
  ];
  for (const [v, want] of cases) assert.deepEqual(checkPlan(v), want, JSON.stringify(v));
  const hero = { scr: SCREEN, support: { kind: 'floor' }, segs: [{ id: 1, a: 0, b: 400, top: TOP }, { id: 2, a: 0, b: 100, top: TOP }, { id: 3, a: 0, b: 400, top: 48 + 8 * PX }] };
  assert.deepEqual(heroWays(hero, 'leap'), [[1, 54, 346]], 'from the floor: low and long enough tops only');
  assert.deepEqual(heroWays({ ...hero, support: { kind: 'win', id: 1 } }, 'leap'), [[1, 54, 346], [3, 54, 346]]);
});

test('TimeOut: a seat on a window top, his report with his way and place, posted on change only', async () => {
  const { win, hero, run, logs, last } = await page();
  win.jolterWindows([A]);
  run(1000);
  const r0 = last('chill').at(-1);
  assert.deepEqual(r0, { w: 72, ways: [[11, 354, 1046]], at: null, stuck: false, busy: false });
  win.chillPlan({ on: true, mode: 'win', win: 11, x: 700, need: 0 });
  run(8000);
  assert.ok(logs().includes('up onto window 11 to chill'), logs().slice(-6).join('\n'));
  assert.deepEqual([hero.support.kind, hero.support.id], ['win', 11]);
  assert.ok(Math.abs(hero.pos.x - 700) <= 40);
  const r = last('chill').at(-1);
  assert.equal(r.at[0], 11);
  assert.equal(r.at[1] % 5, 0, 'his x to a multiple of 5');
  const n = last('chill').length;
  run(5000);
  assert.equal(last('chill').length, n, 'sitting still: nothing new to post');
  assert.ok(last('chill').some((x) => x.busy === true), 'the leap up went out as busy once');
  // A chase invite while TimeOut is on is answered failed.
  win.chaseOrder({ id: 1, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
  run(100);
  assert.deepEqual(last('chase').at(-1).slice(0, 3), [1, 1, 'failed']);
  assert.ok(logs().includes('chase 1: dropped (TimeOut), failed'));
});

test('TimeOut: a seat too high for his jump is his by the wall run, when a side of it stands on the floor', async () => {
  const tall = { id: 13, x0: 300, x1: 1100, top: 48 + 7.5 * PX, bottom: 48, app: 'xterm' };
  const cases = [
    { name: 'a side on the floor', win: tall, ways: [[13, 354, 1046]], up: true },
    { name: 'hung 2 heights above the floor', win: { ...tall, bottom: 48 + 2 * PX }, ways: [], up: false },
  ];
  for (const c of cases) {
    const { win, hero, run, logs, last } = await page();
    win.jolterWindows([c.win]);
    run(1000);
    assert.deepEqual(last('chill').at(-1).ways, c.ways, c.name);
    win.chillPlan({ on: true, mode: 'win', win: 13, x: 800, need: 0 });
    run(15000);
    if (c.up) {
      for (const l of ['wall run onto window 13 to chill', 'climb: anticipate', 'a hop to the seat to chill']) assert.ok(logs().includes(l), `${c.name}: ${l}\n${logs().slice(-8).join('\n')}`);
      assert.deepEqual([hero.support.kind, hero.support.id], ['win', 13], c.name);
      assert.ok(Math.abs(hero.pos.x - 800) <= 40, `${c.name}: at x ${hero.pos.x}`);
    } else {
      assert.ok(logs().includes('chill: no jump or wall run of his reaches window 13 from here; he waits on the floor'), c.name);
      assert.equal(hero.support.kind, 'floor', c.name);
    }
  }
});

test('a seat he could not hop to is his spot only while he stands on the window: off it, the seat task goes on instead of spinning', () => {
  const plays = heroPlays({ w: 72, reach: 'leap', atStep: 5, px: 1.5, how: 'zip', holdWords: true });
  let reads = 0;
  const segs = [{ id: 11, a: 300, b: 1100, top: TOP }];
  // Each pass of the seat loop reads his stretches: a pass that never yields reads them without end.
  const hero = { support: { kind: 'win', id: 11 }, pos: { x: 700, y: TOP }, mode: 'life', clock: 0, get segs() { reads += 1; if (reads > 1000) throw new Error('the seat loop spins'); return segs; } };
  let task = null;
  const lines = [];
  const E = {
    hero, log: (l) => lines.push(l), play() {}, has: () => false, run: (t) => { task = t; }, wait: function* () { yield; },
    pickUp: () => null, travel: { flyTo: function* () { yield; } },
  };
  plays.chill.plan({ on: true, mode: 'win', win: 11, x: 900, need: 0 }, E);
  for (let i = 0; i < 5; i++) task.next();
  assert.ok(lines.includes('hop: chill seat shared with another pet'), lines.join(' | '));
  hero.support = { kind: 'floor' };
  for (let i = 0; i < 5; i++) task.next();
  assert.ok(lines.includes('chill: no jump or wall run of his reaches window 11 from here; he waits on the floor'), lines.join(' | '));
});

test('a way up to his seat that comes to nothing, his jump or his wall run, is tried again after 4 s, then only every 30 s, said once', () => {
  // Either way up is taken, yet he ends where he stood.
  const cases = [
    { name: 'the jump', pickUp: () => ({ kind: 'win', id: 11, y: TOP }), wall: () => null, line: 'up onto window 11 to chill' },
    { name: 'the wall run', pickUp: () => null, wall: (id) => ({ id, wallX: 300, f: 1, top: TOP }), line: 'wall run onto window 11 to chill' },
  ];
  for (const c of cases) {
    const plays = heroPlays({ w: 72, reach: 'leap', atStep: 5, px: 1.5, how: 'zip', holdWords: true });
    const segs = [{ id: 11, a: 300, b: 1100, top: TOP }];
    const hero = { support: { kind: 'floor' }, pos: { x: 200, y: 48 }, mode: 'life', clock: 0, segs };
    let task = null;
    const lines = [];
    const tries = [];
    const way = function* () { tries.push(hero.clock); yield; return false; };
    const E = {
      hero, log: (l) => lines.push(l), play() {}, has: () => false, run: (t) => { task = t; },
      wait: function* wait(s) { const end = hero.clock + s; while (hero.clock < end) yield; },
      pickUp: c.pickUp,
      travel: { up: way, wall: c.wall, wallRun: way },
    };
    plays.chill.plan({ on: true, mode: 'win', win: 11, x: 900, need: 0 }, E);
    for (let t = 0; t < 70; t += 0.1) { hero.clock = t; task.next(); }
    const gaps = tries.slice(1).map((t, i) => Math.round(t - tries[i]));
    assert.ok(tries.length >= 3 && tries.length <= 5, `${c.name}: tries at ${tries.map((t) => t.toFixed(1)).join(', ')}`);
    assert.ok(gaps[0] >= 4 && gaps.slice(1).every((g) => g >= 30), `${c.name}: ${gaps.join(', ')}`);
    assert.equal(lines.filter((l) => l === c.line).length, tries.length, `${c.name}: ${lines.join(' | ')}`);
    assert.equal(lines.filter((l) => l === 'chill: no jump or wall run of his reaches window 11 from here; he waits on the floor').length, 1, `${c.name}: ${lines.join(' | ')}`);
  }
});

test('a home seat he never reaches is given up after 20 s, once; one he stands on never is', async () => {
  const { win, run, logs, last } = await page();
  win.jolterWindows([{ ...A, top: 48 + 9 * PX }]);
  run(300);
  win.chillPlan({ on: true, mode: 'win', win: 11, x: 700, need: 0, home: true });
  assert.ok(logs().includes('home: seat on window 11'));
  run(19000);
  assert.equal(last('homeOff').length, 0);
  run(2000);
  assert.deepEqual(last('homeOff'), [true]);
  assert.ok(logs().includes('home: not on window 11 after 20 s, he lives as usual until the next home'));
  run(30000);
  assert.equal(last('homeOff').length, 1);
});

test('the chase link: ready from a window top, leave to the other top with gone, an end after landing is done; bad orders are ignored', async () => {
  const { win, hero, run, logs, last } = await page();
  win.jolterWindows([A, B]);
  win.jolterCommand('jump 11');
  run(8000);
  assert.equal(hero.support.id, 11);
  const states = () => last('chase').map((c) => `${c[1]} ${c[2]}`);
  for (const bad of [{ id: 0, role: 'runner', op: 'invite' }, { id: 2, role: 'judge', op: 'invite' }, { id: 2, role: 'runner', op: 'go' }, null]) win.chaseOrder(bad);
  assert.deepEqual(states(), []);
  win.chaseOrder({ id: 2, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
  run(200);
  assert.deepEqual(states(), ['2 ready']);
  win.chaseOrder({ id: 1, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
  win.chaseOrder({ id: 2, role: 'runner', peer: 'cat-toffee', op: 'leave', at: Date.now() });
  let gone = false;
  for (let i = 0; i < 100 && !gone; i++) { run(50); gone = states().includes('2 gone'); }
  assert.ok(gone, logs().slice(-8).join('\n'));
  win.chaseOrder({ id: 2, role: 'runner', peer: 'cat-toffee', op: 'end', at: Date.now() });
  run(5000);
  assert.deepEqual(states(), ['2 ready', '2 gone', '2 done'], 'lands first, then done');
  assert.equal(hero.support.id, 12);
  win.chaseOrder({ id: 2, role: 'runner', peer: 'cat-toffee', op: 'end', at: Date.now() });
  run(200);
  assert.equal(states().length, 3, 'a second end is ignored');
  // A newer invite drops a running chase first.
  win.chaseOrder({ id: 3, role: 'chaser', peer: 'bluebird', op: 'invite', at: Date.now() });
  run(200);
  win.chaseOrder({ id: 4, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
  run(200);
  assert.ok(logs().includes('chase 3: dropped (a newer chase), failed'));
  assert.ok(states().includes('3 failed'));
});

test('a runner on the floor with only one window top refuses the invite', async () => {
  const { win, run, logs, last } = await page();
  win.jolterWindows([A]);
  run(300);
  win.chaseOrder({ id: 5, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
  run(200);
  assert.ok(logs().includes('chase 5 invite refused: on the floor and only one window top to use'));
  assert.deepEqual(last('chase').at(-1).slice(1, 3), [5, 'failed']);
});

test('the quiet and glance words', async () => {
  const { win, hero, run, logs, last } = await page();
  win.jolterCommand('quiet in left');
  run(100);
  assert.ok(logs().includes('quiet: not out'));
  assert.deepEqual(last('quiet'), [['back', 'left']], '"in" without "out" posts back at once');
  win.jolterCommand('quiet sideways left');
  run(100);
  assert.ok(logs().includes('quiet: say out or in, then left or right'));
  win.jolterCommand('quiet out left');
  run(100);
  win.jolterCommand('quiet out left');
  run(100);
  assert.ok(logs().includes('quiet: already out'));
  run(10000);
  assert.ok(logs().includes('quiet: out to the left (zip)'));
  assert.deepEqual(last('quiet').at(-1), ['gone', 'left']);
  assert.ok(hero.pos.x <= -1.4 * PX, `gone past the side, at ${hero.pos.x}`);
  win.jolterCommand('glance 400 500');
  run(100);
  assert.ok(logs().includes('quiet: glance held'), 'out, he holds the glance like any word');
  win.jolterCommand('wave');
  win.jolterCommand('state');
  run(100);
  assert.ok(logs().includes('quiet: wave held'));
  assert.ok(logs().some((l) => l.startsWith('state: ')), 'state still answers');
  assert.deepEqual(last('quiet').at(-1), ['gone', 'left'], 'still out');
  win.jolterCommand('quiet in left');
  run(10000);
  assert.deepEqual(last('quiet').at(-1), ['back', 'left']);
  assert.ok(hero.pos.x > 0);
  win.jolterCommand('glance 400 five');
  run(100);
  assert.ok(logs().includes('glance: say glance x y'));
  win.jolterCommand('glance 400.4 500.6');
  run(100);
  assert.ok(logs().includes('glance: at 400,501'));
});

test('Corvan\'s page: his seat by his own step, his x to a whole point, and a chaser order that is not his card\'s steal answered failed', async () => {
  const { character: corvan } = await import('../../src/3d/hero-corvan/character.js');
  const c = await startPage(corvan, { seed: 5 });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  c.run(500);
  c.win.corvanWindows([A]);
  c.run(600);
  const chills = () => c.posts.filter((x) => x[0] === 'chill').map((x) => x[1]);
  assert.deepEqual(chills().at(-1).ways, [[11, 300, 1100]]);
  c.win.chillPlan({ on: true, mode: 'win', win: 11, x: 655.5, need: 0 });
  c.run(8000);
  assert.deepEqual([c.hero.support.kind, c.hero.support.id], ['win', 11], c.logs().slice(-6).join('\n'));
  const at = chills().at(-1).at;
  assert.equal(at[1], Math.round(at[1]));
  c.win.chillPlan({ on: false });
  c.run(200);
  c.win.chaseOrder({ id: 1, role: 'chaser', peer: 'bluebird', op: 'invite', at: Date.now() });
  c.run(200);
  assert.deepEqual(c.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]), ['failed']);
  c.win.chaseOrder({ id: 2, role: 'chaser', peer: 'bluebird', op: 'invite', at: Date.now(), object: 'corvan-card' });
  c.run(200);
  assert.equal(c.posts.filter((x) => x[0] === 'chase').at(-1)[1][2], 'ready');
  // A glance is the stage's, not the user's: no greeting skipped, nothing cut.
  const task = c.hero.task;
  c.hero.greetDue = true;
  c.win.corvanCommand('glance 500 600');
  assert.ok(c.logs().includes('glance: at 500,600'));
  assert.equal(c.hero.greetDue, true);
  assert.equal(c.hero.task, task);
  c.hero.greetDue = false;
  // Out in the quiet he takes no glance.
  c.win.corvanCommand('quiet out right');
  c.run(100);
  c.win.corvanCommand('glance 500 600');
  c.run(100);
  assert.ok(c.logs().includes('glance: not now'));
  c.run(8000);
  assert.deepEqual(c.posts.filter((x) => x[0] === 'quiet').at(-1)[1], ['gone', 'right'], 'the glance left his way out running');
  assert.ok(c.hero.pos.x >= 1920 + 2 * PX - 1, `through a doorway, placed beyond the side at ${c.hero.pos.x}`);
  assert.ok(c.logs().includes('chase 2: dropped (quiet), failed'));
});

test('TimeOut on: his life goes back to his seat after a word and never dashes, makes room or runs an edge; TimeOut without a seat, he sits where he is', async () => {
  const { win, hero, run, logs } = await page();
  win.jolterWindows([A, B]);
  run(300);
  win.chillPlan({ on: true, mode: 'win', win: 11, x: 700, need: 0 });
  run(8000);
  assert.equal(hero.support.id, 11, logs().slice(-6).join('\n'));
  assert.equal(hero.chillOn, true);
  const from = logs().length;
  win.jolterCommand('wave');
  run(6000);
  assert.equal(hero.support.id, 11);
  assert.ok(hero.seated, `back on his seat after the wave: ${logs().slice(-4).join(' | ')}`);
  run(60000);
  const since = logs().slice(from);
  for (const banned of ['auto power: dash', 'apart:', 'edge:']) assert.ok(!since.some((l) => l.startsWith(banned)), `${banned} under TimeOut`);
  // A move he is asked for under TimeOut walks to no spot.
  win.jolterCommand('stretch');
  run(8000);
  assert.ok(!logs().slice(from).some((l) => /^walk .*for a stretch|to the (end|middle) of the top/.test(l)), logs().slice(-6).join('\n'));
  // TimeOut with no seat for him: sat down on the top he is on.
  win.chillPlan({ on: true, mode: 'win', win: null, x: 0, need: 0 });
  for (let i = 0; i < 40 && !hero.seated; i++) run(250);
  assert.ok(hero.seated && hero.support.id === 11, `${hero.clip} ${hero.mode} ${hero.support.kind} ${hero.seated} ${logs().slice(-5).join('\n')}`);
  win.chillPlan({ on: false });
  run(3000);
  assert.equal(hero.chillOn, false);
  assert.ok(!hero.seated, 'off: up and back to his own life');
});

test('the stage\'s words are not the user\'s: a glance leaves a due greeting and his task alone, a quiet word waits while he is held', async () => {
  const { win, hero, run, logs, last, fire, clock } = await page();
  win.jolterCommand('idle 60');
  run(200);
  const task = hero.task;
  hero.greetDue = true;
  const cmdT = hero.lastCmdT;
  win.jolterCommand('glance 400 500');
  assert.ok(logs().includes('glance: at 400,500'));
  assert.equal(hero.task, task, 'a glance is only a look');
  assert.equal(hero.greetDue, true);
  assert.equal(hero.lastCmdT, cmdT);
  assert.ok(!logs().includes('greet skipped: the user picked a command'));
  run(3000);
  assert.equal(hero.greetDue, false, 'the greeting came');
  // Held in the hand, "quiet out" waits for him to be let go and land.
  const [x0, x1, y0, y1] = hero.click;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  fire('mousedown', cx, cy);
  for (let k = 1; k <= 5; k++) { clock.ms += 16; fire('mousemove', cx + 10 * k, cy + 30 * k); run(50); }
  assert.equal(hero.mode, 'drag');
  win.jolterCommand('quiet out left');
  run(500);
  assert.ok(logs().includes('quiet: after he lands (drag)'), logs().slice(-4).join('\n'));
  assert.deepEqual(last('quiet'), []);
  fire('mouseup', cx + 50, cy + 150);
  run(12000);
  assert.ok(logs().includes('quiet: out to the left (zip)'), logs().slice(-6).join('\n'));
  assert.deepEqual(last('quiet').at(-1), ['gone', 'left']);
});

test('the zap\'s aim: within reach of his hand and clear of every window but his own', () => {
  const hand = { x: 500, y: 300 };
  const mk = (wins, own = 11) => ({ hero: { pos: { x: 480, y: 210 }, face: 1, support: { kind: 'win', id: own }, wins }, wp: () => hand });
  const own = { id: 11, x0: 300, x1: 700, top: 320, bottom: 100 };
  const wall = { id: 12, x0: 590, x1: 610, top: 400, bottom: 100 };
  const cases = [
    ['in reach, his own window behind the line', [own], [700, 250], true],
    ['closer than 0.7 PX', [own], [550, 300], false],
    ['beyond 320 points', [own], [830, 300], false],
    ['another window in the way', [own, wall], [700, 250], false],
    ['the window beside the line, not on it', [own, { ...wall, x0: 900, x1: 950 }], [700, 250], true],
    ['no finite point', [own], [NaN, 250], false],
  ];
  for (const [name, wins, [x, y], ok] of cases) assert.equal(!!zapAim(mk(wins), x, y), ok, name);
});

test('his ball steal: the ball in his hand from the invite, the zap before near, an empty hand once she lifts off, back in hand after the end', async () => {
  const ch = defineCharacter({ ...jolter, plays: heroPlays(JOLTER_PLAYS) });
  const p = await startPage(ch, { seed: 5, apart: true });
  const { win, hero, run, logs } = p;
  const E = p.api.engine;
  win.jolterScreen(SCREEN);
  win.jolterIdle(0);
  win.jolterWindows([A, B]);
  win.jolterCommand('jump 11');
  run(8000);
  assert.equal(hero.support.id, 11);
  const bird = () => [{ name: 'bluebird', rect: [hero.pos.x + 170, hero.pos.x + 230, TOP, TOP + 50], goal: null, since: 0, claimT: 0 }];
  win.apartPeers(bird());
  const states = () => p.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
  const order = (op) => win.chaseOrder({ id: 7, role: 'chaser', peer: 'bluebird', op, at: Date.now(), object: 'jolter-ball' });
  order('invite');
  run(300);
  assert.deepEqual(states(), ['ready']);
  assert.deepEqual(E.stealShown, { object: 'jolter-ball', at: 'hand' });
  order('go');
  for (let i = 0; i < 80 && !states().includes('near'); i++) { win.apartPeers(bird()); run(100); }
  assert.deepEqual(states(), ['ready', 'zap', 'near'], logs().slice(-8).join('\n'));
  assert.ok(logs().some((l) => /^the chase: zap at x \d+ y \d+$/.test(l)));
  order('leave');
  run(500);
  assert.equal(E.stealShown, null, 'she lifted off with it');
  win.chaseOrder({ id: 7, role: 'chaser', peer: null, op: 'end', at: Date.now(), object: 'jolter-ball' });
  run(300);
  assert.deepEqual(E.stealShown, { object: 'jolter-ball', at: 'hand' }, 'back with its owner');
  assert.equal(states().at(-1), 'done');
  run(3500);
  assert.equal(E.stealShown, null, 'put away after a while');
});

test('running from the cat, he zaps at her feet before his leap, and not again in the next chase\'s leave', async () => {
  const { win, hero, run, logs, last } = await page();
  win.jolterWindows([A, B]);
  win.jolterCommand('jump 11');
  run(8000);
  assert.equal(hero.support.id, 11);
  const chase = (id) => {
    win.chaseOrder({ id, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
    run(3000);
    hero.cat = { x: hero.pos.x - 200, y: hero.pos.y + 30, feet: hero.pos.y, t: hero.clock };
    win.chaseOrder({ id, role: 'runner', peer: 'cat-toffee', op: 'leave', at: Date.now() });
    for (let i = 0; i < 100 && !last('chase').some((c) => c[1] === id && c[2] === 'gone'); i++) run(100);
    win.chaseOrder({ id, role: 'runner', peer: 'cat-toffee', op: 'end', at: Date.now() });
    run(3000);
    return last('chase').filter((c) => c[1] === id).map((c) => c[2]);
  };
  assert.deepEqual(chase(1), ['ready', 'zap', 'gone', 'done'], logs().slice(-8).join('\n'));
  assert.equal(hero.support.id, 12);
  assert.deepEqual(chase(2), ['ready', 'gone', 'done'], logs().slice(-8).join('\n'));
  assert.deepEqual(chase(3), ['ready', 'zap', 'gone', 'done'], 'a leave without one before it zaps again');
});

test('Corvan steals her bowl: took and his parting zap as he steps away, the bowl at his feet over there, then back beside her to put it down', async () => {
  const c = await corvanPage(7, true);
  const E = c.api.engine;
  const wide = { ...A, x0: 200, x1: 1150 };
  c.win.corvanWindows([wide, B]);
  c.win.corvanCommand('step up 11');
  c.run(8000);
  assert.equal(c.hero.support.id, 11, c.logs().slice(-6).join('\n'));
  // A cooling top is no way of his until it has cooled.
  c.hero.stepCool.set(12, { until: c.hero.clock + 30, key: `${B.x0},${B.x1},${B.top}` });
  c.run(1100);
  const ways = () => c.posts.filter((x) => x[0] === 'chill').at(-1)[1].ways.map((w) => w[0]);
  assert.deepEqual(ways(), [11]);
  c.hero.stepCool.clear();
  c.run(1100);
  assert.deepEqual(ways(), [11, 12]);
  const cat = () => [{ name: 'cat-toffee', rect: [250, 330, TOP, TOP + 60], goal: null, since: 0, claimT: 0 }];
  c.win.apartPeers(cat());
  const states = () => c.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
  const order = (op) => c.win.chaseOrder({ id: 3, role: 'runner', peer: 'cat-toffee', op, at: Date.now(), object: 'toffee-bowl' });
  order('invite');
  c.run(300);
  assert.deepEqual(states(), ['ready'], c.logs().slice(-6).join('\n'));
  order('leave');
  let atFeet = false;
  for (let i = 0; i < 300 && !states().includes('gave'); i++) {
    c.win.apartPeers(cat());
    c.run(100);
    atFeet ||= !!(E.stealShown && E.stealShown.at === 'feet' && E.stealShown.object === 'toffee-bowl');
  }
  assert.deepEqual(states(), ['ready', 'took', 'zap', 'gone', 'gave'], c.logs().slice(-10).join('\n'));
  assert.ok(atFeet, 'the bowl was drawn at his feet');
  assert.equal(c.hero.support.id, 11, 'back on her top');
  assert.ok(Math.abs(c.hero.pos.x - 290) <= 0.8 * PX + 40 + 70, `beside her at ${c.hero.pos.x}`);
  assert.equal(E.stealShown, null, 'put down');
  c.win.chaseOrder({ id: 3, role: 'runner', peer: null, op: 'end', at: Date.now(), object: 'toffee-bowl' });
  c.run(300);
  assert.equal(states().at(-1), 'done');
});

test('Corvan under TimeOut: a menu word pauses his seat and he stays where it took him; his sit asks for the seat again', async () => {
  const c = await corvanPage(9);
  c.win.corvanWindows([A]);
  c.run(600);
  c.win.chillPlan({ on: true, mode: 'win', win: 11, x: 655, need: 0 });
  c.run(8000);
  assert.equal(c.hero.support.id, 11, c.logs().slice(-6).join('\n'));
  c.win.corvanCommand('step down');
  assert.ok(c.logs().includes('chill: paused for Corvan by menu word step down (90 s)'));
  assert.equal(c.hero.chillOn, false, 'paused, TimeOut keeps him from nothing');
  c.run(30000);
  assert.equal(c.hero.support.kind, 'floor', `the pause keeps him off his seat: ${c.logs().slice(-4).join(' | ')}`);
  c.win.corvanCommand('sit');
  assert.ok(c.logs().includes('chill: pause ended for Corvan (seat asked)'));
  assert.equal(c.hero.chillOn, true);
  for (let i = 0; i < 40 && c.hero.support.kind !== 'win'; i++) c.run(500);
  assert.equal(c.hero.support.id, 11, 'back to his seat');
  // A pause runs out by itself after 90 s.
  c.win.corvanCommand('step down');
  c.run(95000);
  assert.ok(c.logs().includes('chill: pause ended for Corvan (timeout)'));
  assert.equal(c.hero.support.id, 11, c.logs().slice(-5).join('\n'));
});

test('Corvan under TimeOut: a chase is dropped on his seat, but taken while a menu word has paused his TimeOut', async () => {
  // [menu word before the invite, his answers, the drop line or null]
  const cases = [
    [null, ['failed'], 'chase 1: dropped (TimeOut), failed'],
    ['wave', ['ready'], null],
  ];
  for (const [word, want, line] of cases) {
    const c = await corvanPage(9, true);
    c.win.corvanWindows([A, B]);
    c.run(600);
    c.win.chillPlan({ on: true, mode: 'win', win: 11, x: 655, need: 0 });
    c.run(8000);
    assert.equal(c.hero.support.id, 11, c.logs().slice(-6).join('\n'));
    if (word) { c.win.corvanCommand(word); c.run(4000); }
    c.win.apartPeers([{ name: 'cat-toffee', rect: [1400, 1480, B.top, B.top + 60], goal: null, since: 0, claimT: 0 }]);
    c.win.chaseOrder({ id: 1, role: 'runner', peer: 'cat-toffee', op: 'invite', at: Date.now() });
    c.run(1000);
    const states = c.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
    assert.deepEqual(states, want, `${word}: ${c.logs().slice(-6).join(' | ')}`);
    assert.equal(c.logs().some((l) => l.includes('dropped (TimeOut)')), !!line, word);
    if (line) assert.ok(c.logs().includes(line), word);
  }
});

test('Corvan after his card: he steps beside her, near; once she lifts off he watches, steps after her landing and holds; the card is back in hand after the end', async () => {
  const c = await corvanPage(11, true);
  const E = c.api.engine;
  c.win.corvanWindows([A, B]);
  c.run(1000);
  let pipa = [1480, 1520, B.top, B.top + 40];
  const tick = (ms) => { for (let t = 0; t < ms; t += 100) { c.win.apartPeers([{ name: 'bluebird', rect: pipa, goal: null, since: 0, claimT: 0 }]); c.run(100); } };
  const states = () => c.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
  const order = (op, more = {}) => c.win.chaseOrder({ id: 4, role: 'chaser', peer: 'bluebird', op, at: Date.now(), object: 'corvan-card', ...more });
  order('invite');
  tick(300);
  assert.deepEqual(states(), ['ready'], c.logs().slice(-6).join('\n'));
  assert.equal(E.stealShown && E.stealShown.object, 'corvan-card', 'the card in his hand from the invite');
  order('go');
  for (let i = 0; i < 150 && !states().includes('near'); i++) tick(100);
  assert.deepEqual(states(), ['ready', 'near'], c.logs().slice(-8).join('\n'));
  assert.equal(c.hero.support.id, B.id, 'by his own step onto her top');
  assert.ok(Math.abs(c.hero.pos.x - 1500) <= 3 * PX, `beside her at ${c.hero.pos.x}`);
  assert.ok(c.logs().includes(`the chase: a step to her on window ${B.id}`));
  order('leave');
  tick(300);
  assert.equal(E.stealShown, null, 'she lifted off with it');
  // In the air for a while, then down on the other top.
  pipa = [1100, 1140, TOP + 300, TOP + 340];
  tick(3000);
  assert.equal(c.hero.support.id, B.id, 'no step while she flies');
  pipa = [580, 620, TOP, TOP + 40];
  for (let i = 0; i < 100 && c.hero.support.id !== A.id; i++) tick(100);
  assert.equal(c.hero.support.id, A.id, c.logs().slice(-6).join('\n'));
  assert.ok(c.logs().includes(`the chase: a step after her to window ${A.id}`));
  assert.ok(Math.abs(c.hero.pos.x - 600) <= 3 * PX, `beside her landing at ${c.hero.pos.x}`);
  tick(5000);
  assert.deepEqual([states(), c.hero.support.id], [['ready', 'near'], A.id], 'he holds there');
  order('end');
  tick(300);
  assert.deepEqual(states(), ['ready', 'near', 'done']);
  assert.equal(E.stealShown && E.stealShown.object, 'corvan-card', 'back in his hand after the end');
  tick(3500);
  assert.equal(E.stealShown, null, 'put away after 3 s');
});

test('Corvan after his card, when she gives him no place: each way ends with its line, failed, or he holds for the stage\'s deadline', async () => {
  const NARROW = { id: 13, x0: 100, x1: 260, top: TOP + 80, bottom: 48, app: 'xterm' };
  const onB = [1480, 1520, B.top, B.top + 40];
  const aloft = [1100, 1140, TOP + 300, TOP + 340];
  const onNarrow = [160, 200, NARROW.top, NARROW.top + 40];
  // [case, where she is for the go, where she goes after the leave (none:
  // no leave), seconds after the go, his answers, the drop line or null]
  const cases = [
    ['no spot beside her', onNarrow, null, 4, ['ready', 'failed'], 'chase 5: dropped (no way to her), failed'],
    ['she never settles', aloft, null, 22, ['ready', 'failed'], 'chase 5: dropped (20 s without moving and he has not arrived), failed'],
    ['no spot beside her landing', onB, onNarrow, 8, ['ready', 'near', 'failed'], 'chase 5: dropped (no way to her landing), failed'],
    ['she never comes down', onB, aloft, 30, ['ready', 'near'], null],
  ];
  for (const [name, first, then, secs, want, line] of cases) {
    const c = await corvanPage(13, true);
    c.win.corvanWindows([A, B, NARROW]);
    c.run(1000);
    let pipa = first;
    const tick = (ms) => { for (let t = 0; t < ms; t += 100) { c.win.apartPeers([{ name: 'bluebird', rect: pipa, goal: null, since: 0, claimT: 0 }]); c.run(100); } };
    const states = () => c.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
    const order = (op) => c.win.chaseOrder({ id: 5, role: 'chaser', peer: 'bluebird', op, at: Date.now(), object: 'corvan-card' });
    order('invite');
    tick(300);
    order('go');
    if (then) {
      for (let i = 0; i < 150 && !states().includes('near'); i++) tick(100);
      assert.ok(states().includes('near'), `${name}: ${c.logs().slice(-6).join(' | ')}`);
      order('leave');
      tick(300);
      pipa = then;
    }
    tick(secs * 1000);
    assert.deepEqual(states(), want, `${name}: ${c.logs().slice(-6).join(' | ')}`);
    if (line) assert.ok(c.logs().includes(line), `${name}: ${c.logs().slice(-6).join(' | ')}`);
    else assert.equal(c.api.engine.hero.support.id, B.id, `${name}: he holds where he was`);
  }
});

test('chasing her to another top with no room beside her there, he goes down and up instead of asking for the jump at every frame', async () => {
  const ch = defineCharacter({ ...jolter, plays: heroPlays(JOLTER_PLAYS) });
  const p = await startPage(ch, { seed: 5, apart: true });
  const { win, hero, run, logs } = p;
  win.jolterScreen(SCREEN);
  win.jolterIdle(0);
  // She takes up the whole of her top: nobody lands beside her.
  const NARROW = { id: 12, x0: 1400, x1: 1400 + 3 * PX, top: TOP + 40, bottom: 48, app: 'xterm' };
  win.jolterWindows([A, NARROW]);
  win.jolterCommand('jump 11');
  run(8000);
  assert.equal(hero.support.id, 11);
  const bird = () => [{ name: 'bluebird', rect: [NARROW.x0, NARROW.x1, NARROW.top, NARROW.top + 50], goal: null, since: 0, claimT: 0 }];
  win.apartPeers(bird());
  const order = (op) => win.chaseOrder({ id: 7, role: 'chaser', peer: 'bluebird', op, at: Date.now(), object: 'jolter-ball' });
  order('invite');
  run(300);
  order('go');
  for (let i = 0; i < 300; i++) { win.apartPeers(bird()); run(100); }
  const across = logs().filter((l) => l === 'the chase: across').length;
  assert.ok(across >= 1 && across <= 2, `asked to jump across ${across} times:\n${logs().slice(-40).join("\n")}`);
  assert.ok(logs().includes('the chase: down to reach her'), logs().slice(-12).join('\n'));
});

test('chasing her up from the floor, he takes his jump or his wall run at an even chance when both reach her top, else the one that does', async () => {
  const cases = [
    { name: 'both ways', top: 5, bottom: 0, chases: 16, ways: ['jump', 'wall run'] },
    { name: 'too high for his jump', top: 7.5, bottom: 0, chases: 4, ways: ['wall run'] },
    { name: 'hung above the floor, no side to run up', top: 5, bottom: 2, chases: 4, ways: ['jump'] },
  ];
  for (const c of cases) {
    const W = { id: 11, x0: 700, x1: 1300, top: 48 + c.top * PX, bottom: 48 + c.bottom * PX, app: 'xterm' };
    const p = await startPage(defineCharacter({ ...jolter, plays: heroPlays(JOLTER_PLAYS) }), { seed: 5, apart: true });
    const { win, hero, run, logs } = p;
    win.jolterScreen(SCREEN);
    win.jolterIdle(0);
    run(500);
    win.jolterWindows([W]);
    run(1000);
    const bird = () => win.apartPeers([{ name: 'bluebird', rect: [980, 1020, W.top, W.top + 50], goal: null, since: 0, claimT: 0 }]);
    const states = (id) => p.posts.filter((x) => x[0] === 'chase' && x[1][1] === id).map((x) => x[1][2]);
    const taken = new Set();
    for (let id = 1; id <= c.chases; id++) {
      assert.equal(hero.support.kind, 'floor', `${c.name}, chase ${id}: he starts on the floor`);
      const from = logs().length;
      bird();
      const order = (op) => win.chaseOrder({ id, role: 'chaser', peer: 'bluebird', op, at: Date.now() });
      order('invite');
      run(300);
      order('go');
      for (let i = 0; i < 200 && !states(id).includes('near'); i++) { bird(); run(100); }
      const l = logs().slice(from);
      assert.ok(states(id).includes('near'), `${c.name}, chase ${id}: ${l.slice(-8).join(' | ')}`);
      assert.equal(l.filter((x) => x === 'the chase: up').length, 1, `${c.name}, chase ${id}: ${l.join(' | ')}`);
      const wall = l.includes('climb: anticipate');
      const jump = l.some((x) => /^jump: to window 11 .*\(the chase: up\)$/.test(x));
      assert.notEqual(wall, jump, `${c.name}, chase ${id}: one way up: ${l.join(' | ')}`);
      taken.add(wall ? 'wall run' : 'jump');
      order('end');
      run(500);
      win.jolterCommand('down');
      for (let i = 0; i < 100 && !(hero.support && hero.support.kind === 'floor' && hero.mode === 'life'); i++) run(100);
      run(200);
    }
    assert.deepEqual([...taken].sort(), c.ways, c.name);
  }
});

test('chasing her where a walk or a way up gains nothing: at her foot he arrives or meets her from the floor, elsewhere three tries or none', async () => {
  const HIGH = 48 + 7.5 * PX;
  const LONG = { id: 11, x0: 300, x1: 1500, top: TOP, bottom: 48, app: 'xterm' };
  // A tall window in front cuts his top in two: his walk ends at the cut.
  const FRONT = { id: 20, x0: 800, x1: 860, top: 48 + 9 * PX, bottom: 48, app: 'xterm' };
  const HUNG = { id: 13, x0: 700, x1: 1300, top: HIGH, bottom: 48 + 2 * PX, app: 'xterm' };
  const at = (cx, feet) => [cx - 20, cx + 20, feet, feet + 50];
  const cases = [
    { name: 'on a branch past the end of his top', wins: [A], start: 'jump 11', rect: at(1600, TOP + PX), want: 'near', on: 'win' },
    { name: 'on a branch beside a top he cannot get up to', wins: [HUNG], rect: at(1500, 48 + 6 * PX), want: 'near', on: 'floor', says: 'the chase: no way up to her foot, he meets her from the floor' },
    { name: 'on the top he cannot get up to', wins: [HUNG], rect: at(1000, HIGH), want: 'failed', why: 'no way up to her' },
    { name: 'past the cut in his top, staying there', wins: [FRONT, LONG], start: 'jump 11', rect: at(1400, TOP), want: 'failed', why: 'cannot get any closer' },
    { name: 'past the cut in his top, then over to his side of it', wins: [FRONT, LONG], start: 'jump 11', rect: at(1400, TOP), later: at(500, TOP), want: 'near', on: 'win' },
  ];
  for (const c of cases) {
    const p = await startPage(defineCharacter({ ...jolter, plays: heroPlays(JOLTER_PLAYS) }), { seed: 5, apart: true });
    const { win, hero, run, logs } = p;
    win.jolterScreen(SCREEN);
    win.jolterIdle(0);
    run(500);
    win.jolterWindows(c.wins);
    run(1000);
    if (c.start) { win.jolterCommand(c.start); run(8000); }
    let rect = c.rect;
    const bird = () => win.apartPeers([{ name: 'bluebird', rect, goal: null, since: 0, claimT: 0 }]);
    const states = () => p.posts.filter((x) => x[0] === 'chase' && x[1][1] === 7).map((x) => x[1][2]);
    const from = logs().length;
    const x0 = hero.pos.x;
    bird();
    const order = (op) => win.chaseOrder({ id: 7, role: 'chaser', peer: 'bluebird', op, at: Date.now() });
    order('invite');
    run(300);
    order('go');
    let still = 0;
    for (let i = 0; i < 300 && !states().some((s) => s === 'near' || s === 'failed'); i++) {
      const prev = hero.pos.x;
      bird();
      run(100);
      // She comes over once he has walked to the cut and stood there a moment.
      still = hero.pos.x === prev && prev !== x0 ? still + 1 : 0;
      if (c.later && still >= 2) rect = c.later;
    }
    const l = logs().slice(from);
    assert.equal(states().at(-1), c.want, `${c.name}: ${l.slice(-10).join(' | ')}`);
    if (c.why) assert.ok(l.includes(`chase 7: dropped (${c.why}), failed`), `${c.name}: ${l.slice(-10).join(' | ')}`);
    if (c.on) assert.equal(hero.support.kind, c.on, c.name);
    if (c.says) assert.ok(l.includes(c.says), `${c.name}: ${l.join(' | ')}`);
    if (c.want === 'near') {
      const cx = (rect[0] + rect[1]) / 2;
      // As near her as his own stretch lets him.
      const seg = c.on === 'win' ? hero.segs.find((s) => s.id === hero.support.id && hero.pos.x >= s.a && hero.pos.x <= s.b) : { a: 0, b: SCREEN.w };
      assert.ok(Math.abs(hero.pos.x - Math.min(Math.max(cx, seg.a), seg.b)) <= 3 * PX, `${c.name}: he stopped at x ${hero.pos.x.toFixed(0)}, she is at ${cx}`);
    }
  }
});
