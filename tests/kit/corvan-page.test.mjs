// Corvan's character module running on the hero engine in Node, driven as
// Jolter's is (page-harness.mjs, a stepped clock): his clip refusals, the
// Shadow Step up and down with its doorways, the Ink Drop and the Shadow
// Swap by their words, refusals on the floor with their texts, a word
// queued during a step, windows that move or close mid-step, falls out of
// which he steps, a drag he is dropped from, clicks, and a greeting even
// after a command.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { wordSecs } from '../../src/3d/hero-corvan/words-corvan.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const TOP = 48 + 3 * PX;
const errors = (logs) => logs.filter((l) => l.startsWith('error'));
const until = (c, ok, ms = 6000) => { for (let t = 0; t < ms && !ok(); t += 50) c.run(50); return ok(); };
const said = (c, re) => c.logs().find((l) => (typeof re === 'string' ? l === re : re.test(l)));
const tail = (c) => c.logs().filter((l) => !l.startsWith('perch')).slice(-8).join('\n');

async function corvan(seed = 5) {
  const c = await startPage(character, { seed });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  c.run(500);
  c.win.corvanCommand('idle 600'); // no life of his own between the words below
  c.run(100);
  return c;
}
const E = (c) => c.api.engine;
// Up onto window w by the menu's word, and the idle that keeps him there.
function stepUp(c, wins) {
  c.win.corvanWindows(wins);
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.support?.kind === 'win' && c.hero.mode === 'life' && !c.hero.stepNow), tail(c));
  c.win.corvanCommand('idle 600');
  c.run(100);
}

test('Corvan\'s page: the Shadow Step up and back down, its doorways, riding, a fall he steps out of, a drag and clicks', async () => {
  const c = await corvan();
  const { win, hero, run, logs, fire, posts } = c;
  assert.deepEqual(posts.find((p) => p[0] === 'ready'), ['ready', 1]);
  assert.ok(logs().includes('started: screen 1920x1080 floor 48 menu 0'));
  c.api.play('Sleep_Loop');
  c.api.play('run');
  assert.ok(logs().includes('refused clip Sleep_Loop: nobody sleeps'));
  assert.ok(logs().includes('refused clip run: banned move'));

  // Refusals on the floor, each with its look and shake.
  for (const [word, line] of [
    ['flap', 'unknown command: flap'],
    ['step down', 'step down: already on the floor; he looks and shakes his head'],
    ['step beside', 'step beside: nowhere to step from here; he looks and shakes his head'],
    ['drop', 'drop: already on the floor; he looks and shakes his head'],
    ['swap', 'swap: no far top to swap to; he looks and shakes his head'],
    ['home', 'home: already on the floor; he looks and shakes his head'],
  ]) {
    win.corvanCommand(word);
    run(2500);
    assert.ok(logs().includes(line), `${word}: ${tail(c)}`);
  }

  // Up: doorway A on him, doorway B on the top, the step's frames.
  const wins = [{ id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: '' }];
  const doorsBefore = hero.doors.list.length;
  stepUp(c, wins);
  assert.ok(said(c, /^step up \(door\): to window 11 x \d+ top 408 \(command: step up\)$/), tail(c));
  assert.deepEqual([hero.support.kind, hero.support.id, Math.round(hero.pos.y)], ['win', 11, TOP]);
  const rec = hero.stepRecords.at(-1);
  assert.deepEqual([rec.ok, rec.route, rec.variant, rec.doors, rec.frames], [true, 'up', 'door', 2, 46]);
  assert.deepEqual(hero.doors.list.slice(doorsBefore).map((d) => [d.role, d.closeAt]), [['A', 20], ['B', 20]]);
  assert.ok(posts.some((p) => p[0] === 'poll' && p[1] === true));
  assert.equal(hero.visible, true);

  // The window moves a little: he rides; it jumps away: he steps out of the fall.
  const x = hero.pos.x;
  win.corvanWindows([{ ...wins[0], x0: 340, x1: 1140 }]);
  assert.equal(Math.round(hero.pos.x - x), 40);
  run(200);
  win.corvanWindows([{ ...wins[0], x0: 1300, x1: 1900 }]);
  assert.ok(until(c, () => hero.support?.kind === 'floor' && hero.mode === 'life'), tail(c));
  assert.ok(logs().includes('fall: the window jumped away'));
  assert.ok(said(c, /^step down \(door\): to the floor x \d+ top 48 \(out of a fall: the window jumped away\) \[emergency\]$/), tail(c));
  assert.equal(hero.stepRecords.at(-1).frames, 40, 'from the air: the short gather');

  // A drag: he hangs from the grip and, let go from under 0.5 H, drops plainly.
  win.corvanCommand('idle 60');
  run(300);
  const [x0, x1, y0, y1] = hero.click;
  const cx = (x0 + x1) / 2;
  const cy = (y0 + y1) / 2;
  fire('mousedown', cx, cy);
  for (let k = 1; k <= 3; k++) { c.clock.ms += 16; fire('mousemove', cx + 10 * k, cy + 15 * k); run(50); }
  assert.equal(hero.mode, 'drag');
  fire('mouseup', cx + 30, cy + 45);
  until(c, () => logs().includes('fall: landed on the floor'));
  assert.ok(logs().includes('fall: let go'));
  assert.ok(logs().includes('fall: landed on the floor'), `a drop under 0.5 H is a plain one: ${tail(c)}`);

  // Three quick clicks: he steps away to a top near him.
  win.corvanWindows([{ id: 12, x0: 200, x1: 1700, top: TOP, bottom: 48, app: '' }]);
  win.corvanCommand('idle 10');
  run(500);
  for (let i = 0; i < 3; i++) {
    const b = hero.click;
    fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    fire('mouseup', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    run(300);
  }
  assert.ok(until(c, () => said(c, /^step up \(door\): to window 12 .*\(poked three times: away\)$/)), tail(c));
  assert.deepEqual(errors(logs()), []);
});

test('a word during a step waits in the one slot, a second replaces it, and it runs when he stands', async () => {
  const c = await corvan();
  const { win, hero, logs } = c;
  win.corvanWindows([{ id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: '' }]);
  win.corvanCommand('step up');
  assert.ok(until(c, () => hero.stepNow), tail(c));
  win.corvanCommand('wave');
  win.corvanCommand('music');
  assert.ok(logs().includes('queued: wave (busy: Shadow Step)'));
  assert.ok(logs().includes('command wave: replaced by music'));
  assert.ok(logs().includes('queued: music (busy: Shadow Step)'));
  assert.ok(until(c, () => logs().includes('queued command now: music')));
  assert.equal(hero.support.kind, 'win', 'the word ran once he stood on the top');
  c.run(100);
  assert.equal(hero.clip, 'music');
  assert.deepEqual(hero.answered.filter((a) => a.line === 'wave').map((a) => a.what), ['queued (busy: Shadow Step)', 'replaced by music']);
  // the stage's toy is answered at once, busy or not
  win.corvanCommand('toy');
  assert.ok(logs().includes('toy: no top to swap to near the pointer') || hero.task && logs().at(-1) === 'command toy', logs().slice(-3).join(' | '));
  win.corvanWindows([{ id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: '' }, { id: 12, x0: 1300, x1: 1900, top: 48 + 6 * PX, bottom: 48 + 5 * PX, app: '' }]);
  c.run(100);
  win.corvanCommand('toy');
  assert.ok(until(c, () => hero.stepRecords.some((r) => r.why === 'toy')), tail(c));
  assert.deepEqual(errors(logs()), []);
});

test('windows that move or close mid-step: he lands where the top went, on a top below, or back where he went in', async () => {
  // The target moves while he is inside: he comes out on the moved top.
  let c = await corvan();
  const w = { id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: '' };
  c.win.corvanWindows([w]);
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.stepNow && c.hero.stepNow.frame >= 21));
  const land = c.hero.stepNow.q.landX;
  c.win.corvanWindows([{ ...w, x0: 400, x1: 1200, top: TOP + 30 }]);
  assert.ok(until(c, () => !c.hero.stepNow));
  assert.deepEqual([c.hero.support.id, Math.round(c.hero.pos.x - land), Math.round(c.hero.pos.y)], [11, 100, TOP + 30]);

  // The target closes while he is inside: the highest top below the landing.
  c = await corvan(7);
  const hi = { id: 21, x0: 300, x1: 1100, top: TOP + 3 * PX, bottom: TOP + 2 * PX, app: '' };
  const lo = { id: 22, x0: 200, x1: 1500, top: TOP, bottom: 48, app: '' };
  c.win.corvanWindows([hi, lo]);
  c.api.run(E(c).shadowStep({ kind: 'win', id: 21, x: 700, y: hi.top }, 'a test'));
  assert.ok(until(c, () => c.hero.stepNow && c.hero.stepNow.frame >= 21), tail(c));
  c.win.corvanWindows([lo]);
  assert.ok(until(c, () => !c.hero.stepNow));
  assert.ok(c.logs().includes('step: the target went away, lower top instead'), tail(c));
  assert.deepEqual([c.hero.support.kind, c.hero.support.id], ['win', 22]);
  assert.equal(c.hero.stepRecords.at(-1).retargets, 1);

  // The window he steps off closes at enter frame 10 of 20: he is gone by 17.
  c = await corvan(3);
  c.win.corvanWindows([lo]);
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.support?.kind === 'win' && !c.hero.stepNow));
  c.win.corvanCommand('idle 600');
  c.win.corvanWindows([lo, { id: 23, x0: 1300, x1: 1900, top: TOP + 2 * PX, bottom: TOP + PX, app: '' }]);
  c.run(100);
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.stepNow && c.hero.stepNow.frame >= 10), tail(c));
  const t0 = c.hero.clock;
  c.win.corvanWindows([{ id: 23, x0: 1300, x1: 1900, top: TOP + 2 * PX, bottom: TOP + PX, app: '' }]);
  until(c, () => c.hero.visible === false, 1000);
  assert.ok((c.hero.clock - t0) * 30 <= 8, `hidden after ${((c.hero.clock - t0) * 30).toFixed(1)} frames`);
  assert.ok(until(c, () => !c.hero.stepNow));
  assert.equal(c.hero.support.id, 23);
  assert.deepEqual(errors(c.logs()), []);
});

test('the Ink Drop and the Shadow Swap by their words; a plain drop under 0.5 H, a step over it', async () => {
  const c = await corvan();
  const hi = { id: 31, x0: 300, x1: 1400, top: TOP + 3 * PX, bottom: TOP + 2 * PX, app: '' };
  const lo = { id: 32, x0: 200, x1: 1500, top: TOP, bottom: 48, app: '' };
  c.win.corvanWindows([hi, lo]);
  c.api.run(E(c).shadowStep({ kind: 'win', id: 31, x: 800, y: hi.top }, 'a test'));
  assert.ok(until(c, () => c.hero.support?.id === 31 && !c.hero.stepNow), tail(c));
  c.win.corvanCommand('idle 600');
  c.run(100);
  c.win.corvanCommand('drop');
  assert.ok(until(c, () => c.hero.support?.id === 32 && !c.hero.stepNow && c.hero.mode === 'life'), tail(c));
  assert.ok(said(c, /^step down \(drop\): to window 32 x \d+ top 408 \(command: ink drop\)$/), tail(c));
  assert.ok([31, 32].includes(c.hero.stepRecords.at(-1).frames));

  // A swap to a far top: the double rises there first, and where he stood after.
  const far = { id: 33, x0: 1500, x1: 1900, top: 48 + 6 * PX, bottom: 48 + 5 * PX, app: '' };
  c.win.corvanWindows([hi, lo, far]);
  c.win.corvanCommand('idle 600');
  c.run(100);
  const shownGone = [];
  const wheres = new Set();
  E(c).frameHooks.push(() => {
    const tw = c.hero.twinNow;
    if (!tw || !tw.state) return;
    wheres.add(tw.state.where);
    if (tw.state.where === 'gone' && E(c).twin.boxes().length) shownGone.push(tw.f);
  });
  c.win.corvanCommand('swap');
  assert.ok(until(c, () => c.hero.support?.id === 33 && !c.hero.stepNow, 12000), tail(c));
  assert.ok(said(c, /^shadow swap: the double rises at x \d+ top 768$/), tail(c));
  assert.ok(said(c, /^step up \(door, swap\): to window 33/), tail(c));
  assert.ok(c.hero.twinNow, 'the double lingers where he stood');
  assert.ok(until(c, () => !c.hero.twinNow, 3000));
  assert.deepEqual([...wheres].sort(), ['at', 'gone', 'home']);
  assert.deepEqual(shownGone, [], 'the double is hidden between its two pools');
  assert.equal(E(c).twin.built, true);

  // Falls: 0.4 H onto a top below is a plain drop; 0.6 H is a step.
  for (const [drop, how] of [[0.4, 'plain'], [0.6, 'step']]) {
    const a = { id: 41, x0: 300, x1: 1400, top: TOP + 2 * PX, bottom: TOP + PX, app: '' };
    const b = { id: 42, x0: 200, x1: 1500, top: TOP + (2 - drop) * PX, bottom: 48, app: '' };
    c.win.corvanWindows([a, b]);
    c.win.corvanCommand('step');
    assert.ok(until(c, () => c.hero.support?.id === 41 && !c.hero.stepNow && c.hero.mode === 'life', 12000), `${drop}: ${tail(c)}`);
    c.win.corvanCommand('idle 600');
    c.run(100);
    c.win.corvanWindows([b]);
    assert.ok(until(c, () => c.hero.support?.id === 42 && c.hero.mode === 'life'), tail(c));
    if (how === 'plain') assert.ok(c.logs().includes('fall: landed on window 42'), tail(c));
    else assert.ok(said(c, /^step down \(door\): to window 42 .*\(out of a fall: the window closed\) \[emergency\]$/), tail(c));
    const n = c.hero.stepRecords.length;
    c.win.corvanCommand('home');
    assert.ok(until(c, () => c.hero.stepRecords.slice(n).some((r) => r.ok && r.why === 'command: back to the floor')), tail(c));
    c.win.corvanCommand('idle 600');
    c.run(100);
  }
  assert.deepEqual(errors(c.logs()), []);
});

test('a word\'s number of seconds: finite and positive or the default, capped', async () => {
  for (const [arg, want] of [['5', 5], ['NaN', 20], ['Infinity', 20], ['-3', 20], ['0', 20], ['', 20], [undefined, 20], ['1e9', 600], ['0x10', 16]]) {
    assert.equal(wordSecs(arg, 20, 600), want, String(arg));
  }
  assert.equal(wordSecs('99', 0.4, 10), 10);
  // On the page an idle of Infinity seconds ends after the default 20 s.
  const c = await corvan();
  c.win.corvanCommand('idle Infinity');
  c.run(100);
  const task = c.hero.task;
  c.run(19500);
  assert.equal(c.hero.task, task);
  c.run(1000);
  assert.notEqual(c.hero.task, task);
});

test('back from away he greets even after a command; the state word says where he is', async () => {
  const c = await corvan(9);
  const { win, hero, run, logs } = c;
  win.corvanIdle(200);
  run(200);
  assert.equal(hero.away.away, true);
  win.corvanCommand('state');
  assert.ok(said(c, /^state life support floor pos \d+,48 clip idle windows 0 segments 0 quiet none$/), tail(c));
  win.corvanCommand('wave');
  assert.ok(logs().includes('greet: skipped, the user is here (command wave)'));
  assert.deepEqual(errors(logs()), []);
});

test('his walk and his one gait come from his own clips; a frame that throws is logged once per 5 s', async () => {
  const c = await corvan();
  const { hero, run, logs, api } = c;
  assert.ok(hero.speed.walk > 5, `walk ${hero.speed.walk}`);
  const far = hero.pos.x < 960 ? 1800 : 100;
  api.run(api.goTo(far, 'walk', 'a test'));
  // his turn and its settle first
  assert.ok(until(c, () => hero.clip === 'walk', 4000));
  run(500);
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

test('a model with no height stops the page before ready, with a log line', async () => {
  const { fakeWindow } = await import('./page-harness.mjs');
  const { startHero } = await import('../../src/3d/kit/hero.js');
  const { loadGlb, THREE } = await import('../assets/helpers.mjs');
  const w = fakeWindow(character.id);
  class Loader {
    setMeshoptDecoder() {}
    async loadAsync(file) {
      const g = await loadGlb(character.id, file);
      const scene = g.scene.clone(true);
      const meshes = [];
      scene.traverse((o) => { if (o.isMesh) meshes.push(o); });
      for (const m of meshes) m.removeFromParent();
      return { ...g, scene };
    }
  }
  const renderer = { domElement: { style: {} }, setPixelRatio() {}, setClearColor() {}, setSize() {}, render() {}, outputColorSpace: '' };
  startHero(character, { THREE, GLTFLoader: Loader, MeshoptDecoder: { ready: Promise.resolve() }, window: w.win, renderer, random: () => 0.5 });
  for (let i = 0; i < 1500 && !w.logs().some((l) => l.startsWith('model height')); i++) await new Promise((r) => setTimeout(r, 20));
  w.win.corvanScreen(SCREEN);
  w.run(4000);
  assert.ok(w.logs().some((l) => /^model height -?Infinity units: the page cannot size him and stops$/.test(l)), w.logs().join('\n'));
  assert.ok(!w.posts.some((p) => p[0] === 'ready'));
  assert.ok(!w.logs().some((l) => l.startsWith('started')));
});

test('he arrives through a doorway at his start spot: hidden for 5 frames, then there; a word cutting it leaves him shown', async () => {
  const c = await startPage(character, { seed: 8 });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  const seen = [];
  c.api.engine.playSteps.push(() => seen.push(c.hero.visible));
  c.run(2500);
  assert.ok(c.logs().includes('arrival: through a doorway at his spot'), tail(c));
  assert.ok(seen.includes(false) && seen.at(-1) === true);
  const door = c.hero.doors.list.find((d) => d.role === 'B');
  assert.ok(door && door.closeAt === 20, JSON.stringify(door && door.closeAt));
  const c2 = await startPage(character, { seed: 8 });
  c2.win.corvanScreen(SCREEN);
  c2.win.corvanIdle(0);
  c2.run(40);
  c2.win.corvanCommand('wave');
  c2.run(300);
  assert.equal(c2.hero.visible, true);
});

test('the doorways count the step\'s own frames: doorway A\'s frame is the step\'s, B\'s the step\'s less its opening frame', async () => {
  const c = await corvan(12);
  c.win.corvanWindows([{ id: 11, x0: 300, x1: 1100, top: TOP, bottom: 48, app: '' }]);
  const E = c.api.engine;
  const off = [];
  let frames = 0;
  E.frameHooks.push(() => {
    const st = c.hero.stepNow;
    if (!st) return;
    frames += 1;
    if (st.open.A) off.push(c.hero.doors.frameOf(st.open.A, c.hero.clock) - st.frame);
    if (st.open.B) off.push(c.hero.doors.frameOf(st.open.B, c.hero.clock) - (st.frame - st.q.tl.bOpen));
  });
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.support?.kind === 'win' && !c.hero.stepNow), tail(c));
  assert.ok(frames > 40);
  assert.deepEqual([...new Set(off)], [0]);
});

test('the quiet: he burns away through a doorway where he stands, is placed beyond the side, and comes back through the arrival facing in', async () => {
  const c = await corvan();
  const { win, hero, posts } = c;
  const x = hero.pos.x;
  const n = hero.doors.list.length;
  win.corvanCommand('quiet out right');
  c.run(100);
  const a = hero.doors.list[n];
  assert.deepEqual([a.role, Math.round(a.x)], ['A', Math.round(x)]);
  assert.equal(hero.mode, 'step', 'a press is ignored while he burns away');
  assert.ok(hero.visible && hero.pos.x === x);
  c.run(1000);
  assert.ok(c.logs().includes('quiet: through a doorway'), tail(c));
  assert.deepEqual(posts.filter((p) => p[0] === 'quiet').at(-1)[1], ['gone', 'right']);
  assert.ok(hero.pos.x >= 1920 + 2 * PX - 1 && hero.pos.y === 48);
  win.corvanCommand('wave');
  c.run(100);
  assert.ok(c.logs().includes('queued: wave (busy: quiet)'));

  win.corvanCommand('quiet in right');
  c.run(34);
  const b = hero.doors.list.at(-1);
  assert.equal(b.role, 'B');
  assert.equal(hero.visible, false, 'hidden for the doorway\'s first frames');
  assert.deepEqual(posts.filter((p) => p[0] === 'quiet').at(-1)[1], ['back', 'right']);
  c.run(400);
  assert.equal(hero.visible, true);
  assert.equal(hero.face, -1, 'facing into the screen');
  assert.ok(Math.abs(hero.pos.x - (1920 - PX)) < 2 * PX && Math.round(b.x) === Math.round(hero.pos.x));
  c.run(600);
  assert.ok(c.logs().includes('arrival: through a doorway at his spot'));
  assert.deepEqual(errors(c.logs()), []);
});

test('the benchmark\'s word "perf load": idle, then three doorways, a gather and the double kept showing together, and one line of figures', async () => {
  const c = await corvan();
  const { hero } = c;
  const E = c.api.engine;
  const frame = hero.doors.frame;
  c.win.corvanCommand('perf load 2');
  c.run(2100);
  const seen = [];
  for (let i = 0; i < 50; i++) {
    c.run(34);
    seen.push([hero.doors.list.filter((d) => d.closeAt === undefined || hero.doors.frameOf(d, hero.clock) < 62).length, hero.power.list.length > 0, E.twin.boxes().length > 0]);
  }
  assert.ok(seen.every(([n, g, d]) => n >= 3 && g && d), JSON.stringify(seen));
  c.run(1000);
  const line = c.logs().find((l) => l.startsWith('perf load: idle '));
  assert.match(line, /^perf load: idle p50 \d+\.\d\d p95 \d+\.\d\d ms \(\d+\); three doorways, a gather and the double p50 \d+\.\d\d p95 \d+\.\d\d ms \(\d+\); the doorways' drawing first half .* second half .*$/);
  assert.equal(hero.doors.frame, frame, 'the doorways\' drawing is no longer timed');
  assert.deepEqual(E.twin.boxes(), [], 'the double is gone');
  c.win.corvanCommand('perf load x');
  c.run(100);
  assert.ok(c.logs().includes('perf load: 20 s in idle, then 20 s with three doorways, a gather and the double'), 'a number that is not one takes the default');
  assert.deepEqual(errors(c.logs()), []);
});
