import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from '../pages/load.mjs';
import { fakeStage } from './fake-stage.mjs';

const { BrambleStage: S } = loadPage(['stage.js']);

test('castOf keeps roster ids in roster order, at most MAX', () => {
  const cases = [
    [['cat-toffee', 'hero-jolter', 'nobody', 7], ['hero-jolter', 'cat-toffee']],
    [['hero-corvan', 'bluebird', 'hero-corvan'], ['bluebird', 'hero-corvan']],
    ['hero-jolter', []],
    [null, []],
    [[], []],
  ];
  for (const [list, want] of cases) assert.deepEqual(plain(S.castOf(list)), want, JSON.stringify(list));
});

test('target: a held companion first, else the last one in order under the point', () => {
  const pets = {
    'hero-jolter': { rect: [0, 100, 0, 100] },
    'cat-toffee': { rect: [50, 150, 0, 100] },
    'hero-corvan': { rect: [500, 600, 0, 100] },
  };
  const order = ['hero-jolter', 'cat-toffee', 'hero-corvan'];
  assert.equal(S.target(order, pets, [60, 50]), 'cat-toffee');
  assert.equal(S.target(order, pets, [10, 50]), 'hero-jolter');
  assert.equal(S.target(order, pets, [100, 100]), 'cat-toffee'); // bounds included
  assert.equal(S.target(order, pets, [300, 50]), undefined);
  assert.equal(S.target(order, pets, undefined), undefined);
  pets['hero-corvan'].grab = true;
  assert.equal(S.target(order, pets, [60, 50]), 'hero-corvan');
  assert.equal(S.target(order, pets, undefined), 'hero-corvan');
});

test('stackOf: roster order, the guests above the bird with the plank out, the held one above all', () => {
  const order = ['hero-jolter', 'bluebird', 'cat-toffee', 'hero-corvan'];
  const pets = (held) => Object.fromEntries(order.map((id) => [id, { kind: S.ROSTER[id], grab: id === held }]));
  const top = (z) => Object.keys(z).reduce((a, b) => (z[b] > z[a] ? b : a));
  const cases = [
    // held, plank, the one drawn on top, the bird below the cat
    [null, false, 'hero-corvan', true],
    [null, true, 'hero-corvan', true],
    ['bluebird', false, 'bluebird', false],
    ['bluebird', true, 'bluebird', false],
    ['hero-jolter', true, 'hero-jolter', true],
  ];
  for (const [held, plank, want, under] of cases) {
    const z = plain(S.stackOf(order, pets(held), plank));
    const name = `${held} held, plank ${plank}`;
    assert.equal(top(z), want, name);
    assert.equal(z.bluebird < z['cat-toffee'], under, name);
    assert.equal(new Set(Object.values(z)).size, order.length, `${name}: no two frames on one level`);
  }
  assert.deepEqual(plain(S.stackOf(order, pets(null), false)), { 'hero-jolter': 1, bluebird: 2, 'cat-toffee': 3, 'hero-corvan': 4 });
});

test('the box, dance and door checks', () => {
  const box = [[[0, 1, 0, 1], true], [[1, 1, 2, 2], true], [[10, 5, 0, 20], false], [[0, 1, 0], false], [[0, 1, 0, NaN], false], ['0,1,0,1', false]];
  for (const [v, ok] of box) assert.equal(S.box4(v), ok, JSON.stringify(v));
  assert.equal(S.dance8([1, 1, 1, 0, 5, 100, 200, 0]), true);
  assert.equal(S.dance8([1, 1, 1, 0, 5, 100, 200]), false);
  const door = [1, 3, 0, -2, 0, 0, 5, 0, 0, 0];
  assert.equal(S.door10(door), true);
  for (const [i, v] of [[0, 2], [1, 6], [1, 1.5], [2, -1], [3, -3], [6, 0.5]]) {
    const d = door.slice();
    d[i] = v;
    assert.equal(S.door10(d), false, `[${i}] = ${v}`);
  }
});

test('branchOf copies a good branch and refuses anything else', () => {
  const good = { v: 1, key: 'k', side: 1, edgeX: 10, yb: 300, L: 200, a: 0, b: 100, growing: 0, line: [[0, 0], [1, 1]], th: [[1, 1], [2, 2]], held: [[0, 5]], extra: 'dropped' };
  const copy = S.branchOf(good);
  assert.deepEqual(Object.keys(copy), ['v', 'key', 'side', 'edgeX', 'yb', 'L', 'a', 'b', 'growing', 'line', 'th', 'held']);
  assert.notEqual(copy.line, good.line);
  assert.equal(S.branchOf(null), null);
  const bad = [
    { a: 5, b: 1 }, { side: 0 }, { key: 'x'.repeat(201) }, { line: [[0, 0]] , th: [[0, 0]] }, { th: [[1, 1]] }, { held: [[5, 0]] },
    { twigs: [{ x0: 0, x1: 1, reach: 2, up: 1 }] }, { line: Array(201).fill([0, 0]), th: Array(201).fill([0, 0]) },
  ];
  for (const b of bad) assert.equal(S.branchOf({ ...good, ...b }), undefined, JSON.stringify(b).slice(0, 60));
  const loop = { ...good };
  loop.self = loop;
  assert.equal(S.branchOf(loop), undefined);
  assert.deepEqual(plain(S.branchOf({ ...good, twigs: [{ x0: 0, x1: 1, reach: 2, up: true, z: 1 }] }).twigs), [{ x0: 0, x1: 1, reach: 2, up: true }]);
});

test('startCheck: reload once after 20 s, then failed; nothing for a ready page', () => {
  const s = { born: 0, ready: false, reloaded: false, watched: false };
  assert.equal(S.startCheck(s, 19999), undefined);
  assert.equal(S.startCheck(s, 20000), 'reload');
  assert.equal(S.startCheck({ ...s, reloaded: true }, 20000), 'failed');
  assert.equal(S.startCheck({ ...s, ready: true }, 99999), undefined);
  assert.equal(S.startCheck({ ...s, watched: true }, 99999), undefined);
  assert.equal(S.startCheck(undefined, 99999), undefined);
});

test('take: a page message changes only what passes its check', () => {
  const pets = { 'hero-corvan': S.record('hero-corvan', {}, 0), 'cat-toffee': S.record('cat-toffee', {}, 0), bluebird: S.record('bluebird', {}, 0) };
  const c = pets['hero-corvan'];
  assert.equal(S.take(pets, 'hero-corvan', 'rect', [0, 10, 0, 20]), 'rects');
  assert.equal(S.take(pets, 'hero-corvan', 'rect', [10, 5, 0, 20]), 'rects');
  assert.deepEqual(plain(c.rect), [0, 10, 0, 20]);
  assert.equal(S.take(pets, 'hero-corvan', 'grab', 1), 'grab');
  assert.equal(c.grab, false);
  assert.equal(S.take(pets, 'hero-corvan', 'menu', ['rows']), undefined);
  assert.equal(S.take(pets, 'hero-corvan', 'menu', 1), 'menu');
  assert.equal(S.take(pets, 'hero-corvan', 'log', 42), undefined);
  assert.equal(S.take(pets, 'hero-corvan', 'quiet', ['gone', 'left']), 'log');
  assert.equal(c.line, 'hero-corvan: quiet gone (left)');
  assert.equal(S.take(pets, 'hero-corvan', 'quiet', ['away', 'left']), undefined);
  assert.equal(S.take(pets, 'hero-corvan', 'homeOff', true), undefined);
  assert.equal(c.homeOff, true);
  assert.equal(S.take(pets, 'nobody', 'rect', [0, 1, 0, 1]), undefined);
  // apart: the door rides only for the two door pages, the ask only for branch guests.
  const door = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9];
  S.take(pets, 'hero-corvan', 'apart', { rect: [0, 1, 0, 1], goal: [5, 1, 0, 1], since: 'x', door, guest: { want: 2 } });
  assert.deepEqual(plain(c.apart), { rect: [0, 1, 0, 1], goal: null, since: 0, claimT: 0 });
  assert.equal(c.door, null); // eleven numbers
  S.take(pets, 'hero-corvan', 'apart', { rect: [0, 1, 0, 1], door: door.slice(0, 10), guest: { want: 2 } });
  assert.deepEqual(plain(c.door), door.slice(0, 10));
  assert.deepEqual(plain(c.guest), { want: 2 });
  S.take(pets, 'hero-corvan', 'apart', { rect: 'bad' });
  assert.deepEqual(plain(c.apart.rect), [0, 1, 0, 1]);
  assert.equal(c.door, null);
  assert.equal(c.guest, null);
  S.take(pets, 'bluebird', 'apart', { rect: [0, 1, 0, 1], guest: { want: 1 }, door: door.slice(0, 10) });
  assert.equal(pets.bluebird.guest, null);
  assert.equal(pets.bluebird.door, null);
  // dance: the first 9 elements are looked at, kept only when exactly 8 numbers.
  S.take(pets, 'hero-corvan', 'dance', [1, 1, 1, 0, 5, 100, 200, 0]);
  assert.equal(c.dance.length, 8);
  S.take(pets, 'hero-corvan', 'dance', [1, 1, 1, 0, 5, 100, 200, 0, 1, 2]);
  assert.equal(c.dance, null);
  // branch: only from a bird page, and only when it changed.
  const br = { v: 1, key: 'k', side: 1, edgeX: 1, yb: 1, L: 1, a: 0, b: 1, growing: 0, line: [[0, 0], [1, 1]], th: [[1, 1], [1, 1]], held: [] };
  assert.equal(S.take(pets, 'cat-toffee', 'branch', br), undefined);
  assert.equal(S.take(pets, 'bluebird', 'branch', br), 'branch');
  assert.equal(S.take(pets, 'bluebird', 'branch', { ...br }), undefined);
  assert.equal(S.take(pets, 'bluebird', 'branch', { nope: 1 }), undefined);
  assert.equal(pets.bluebird.branch.key, 'k');
  assert.equal(S.take(pets, 'hero-corvan', 'ready', 1), 'ready');
  assert.equal(c.door, null);
  assert.equal(c.dance, null);
});

test('peersFor and peerFor build each page\'s relays', () => {
  const pets = {};
  const order = ['hero-jolter', 'bluebird', 'cat-toffee', 'hero-corvan'];
  for (const id of order) pets[id] = S.record(id, {}, 0);
  const door = [1, 0, 0, 0, 0, 0, 0, 0, 0, 0];
  S.take(pets, 'hero-jolter', 'apart', { rect: [0, 10, 0, 10], guest: { want: 1 }, since: 5, claimT: 6 });
  S.take(pets, 'hero-jolter', 'dance', [1, 1, 1, 0, 5, 100, 200, 0]);
  S.take(pets, 'cat-toffee', 'apart', { rect: [20, 30, 0, 10], door });
  S.take(pets, 'hero-corvan', 'apart', { rect: [40, 50, 0, 10], door });
  S.take(pets, 'cat-toffee', 'rect', [20, 30, 0, 10]);

  const forCorvan = plain(S.peersFor('hero-corvan', order, pets));
  assert.deepEqual(forCorvan.map((p) => p.name), ['hero-jolter', 'cat-toffee']); // the bird has no apart report
  assert.deepEqual(forCorvan[0], { name: 'hero-jolter', rect: [0, 10, 0, 10], goal: null, since: 5, claimT: 6, dance: [1, 1, 1, 0, 5, 100, 200, 0] });
  assert.deepEqual(forCorvan[1].door, door);
  assert.equal(plain(S.peersFor('hero-jolter', order, pets)).some((p) => 'door' in p), false);
  // The bird hears the asks only while she has a branch.
  assert.deepEqual(plain(S.peersFor('bluebird', order, pets)).map((p) => p.guest), [null, null, null]);
  pets.bluebird.branch = { key: 'b' };
  assert.deepEqual(plain(S.peersFor('bluebird', order, pets)).map((p) => p.guest), [{ want: 1 }, null, null]);

  assert.deepEqual(plain(S.peerFor('hero-jolter', order, pets)), { v: 1, app: 'cat', actors: { cat: { box: [20, 30, 0, 10] } } });
  assert.equal(S.peerFor('cat-toffee', order, pets), undefined);
  assert.equal(S.peerFor('hero-jolter', ['hero-jolter'], pets), undefined);
  assert.equal(S.branchFor(order, pets).key, 'b');
});

test('summary and letGo', () => {
  const pets = { a: { rect: [0, 1, 0, 1], grab: false, poll: true }, b: { rect: null, grab: true, poll: false } };
  assert.deepEqual(plain(S.summary(['a', 'b'], pets)), { rects: [[0, 1, 0, 1]], grab: true, poll: true });
  assert.deepEqual(plain(S.letGo(['a', 'b'], pets)), ['b']);
  assert.equal(pets.b.grab, false);
});

test('the page in frames: frames in roster order, stacked, added and removed by the cast', () => {
  const st = fakeStage({ transport: 'frames' });
  assert.deepEqual(st.sent('ready'), [1]);
  st.ctx.stageCast(['cat-toffee', 'hero-jolter', 'nobody', 7]);
  assert.deepEqual(st.stageEl.children.map((f) => f.title), ['hero-jolter', 'cat-toffee']);
  const [jolter, cat] = st.stageEl.children;
  assert.equal(jolter.src, '3d/hero-jolter/index.html');
  assert.equal(jolter.className, 'pet');
  assert.equal(jolter.style.zIndex, '1');
  assert.equal(cat.style.zIndex, '2');
  assert.deepEqual(st.logs(), ['stage: hero-jolter frame added', 'stage: cat-toffee frame added']);
  jolter.fire('load');
  assert.equal(st.logs().at(-1), 'stage: hero-jolter frame loaded');
  st.ctx.stageCast(['cat-toffee']);
  assert.equal(jolter.removed, true);
  assert.equal(st.logs().at(-1), 'stage: hero-jolter frame removed');
  assert.deepEqual(st.stageEl.children.map((f) => f.title), ['cat-toffee']);
});

test('the page in frames: posts only from the current frame; the bird fades in her old frame', () => {
  const st = fakeStage({ transport: 'frames' });
  st.ctx.stageCast(['bluebird']);
  const old = st.win('bluebird');
  st.ctx.stageCast([]);
  assert.deepEqual(old.calls.map((c) => c[0]), ['pipaPutAway']);
  const oldFrame = old.frame;
  assert.equal(oldFrame.removed, false);
  assert.equal(oldFrame.style.zIndex, '0');
  st.ctx.stageCast(['bluebird']);
  const fresh = st.win('bluebird');
  assert.notEqual(fresh, old);
  st.post('bluebird', 'rect', [0, 10, 0, 10], old);
  st.ctx.__stage.post('bluebird', 'rect', [0, 10, 0, 10]);
  assert.deepEqual(st.sent('rects'), [[]]);
  st.post('bluebird', 'rect', [0, 10, 0, 10], fresh);
  assert.deepEqual(st.sent('rects'), [[], [[0, 10, 0, 10]]]);
  st.advance(2899);
  assert.equal(oldFrame.removed, false);
  st.advance(1);
  assert.equal(oldFrame.removed, true);
});

test('the page in frames: tellApp sends rects, grab and poll only on change; route follows the pointer', () => {
  const st = fakeStage({ transport: 'frames' });
  st.ctx.stageCast(['hero-jolter', 'hero-corvan']);
  st.post('hero-jolter', 'rect', [0, 100, 0, 100]);
  st.post('hero-corvan', 'rect', [50, 150, 0, 100]);
  st.post('hero-corvan', 'rect', [10, 5, 0, 20]); // bad: the old box stays, nothing new to send
  assert.deepEqual(st.sent('rects'), [[], [[0, 100, 0, 100]], [[0, 100, 0, 100], [50, 150, 0, 100]]]);
  assert.deepEqual(st.sent('grab'), [false]);
  assert.deepEqual(st.sent('poll'), [false]);
  const [jf, cf] = st.stageEl.children;
  st.ctx.stagePointer(60, 50, 0);
  assert.deepEqual([jf.style.pointerEvents, cf.style.pointerEvents], ['none', 'auto']);
  st.ctx.stagePointer(10, 50, 0);
  assert.deepEqual([jf.style.pointerEvents, cf.style.pointerEvents], ['auto', 'none']);
  st.post('hero-corvan', 'grab', true);
  assert.deepEqual([jf.style.pointerEvents, cf.style.pointerEvents], ['none', 'auto']);
  st.post('hero-corvan', 'poll', true);
  st.post('hero-corvan', 'poll', true);
  assert.deepEqual(st.sent('grab'), [false, true]);
  assert.deepEqual(st.sent('poll'), [false, true]);
  st.ctx.stageLetGo();
  assert.deepEqual(st.calls('hero-corvan', 'corvanRelease'), [[]]);
  assert.deepEqual(st.sent('grab'), [false, true, false]);
  st.ctx.stagePointer(300, 50, 0);
  assert.deepEqual([jf.style.pointerEvents, cf.style.pointerEvents], ['none', 'none']);
});

test('the page in views: one view per companion, opened by the stage, stacked in roster order, a point until its page places it', () => {
  const st = fakeStage();
  st.ctx.stageCast(['cat-toffee', 'hero-jolter', 'nobody', 7]);
  assert.deepEqual(st.opened.map((r) => r.url), ['3d/hero-jolter/index.html?view=hero-jolter.1', '3d/cat-toffee/index.html?view=cat-toffee.2']);
  assert.deepEqual(st.stageEl.children, [], 'no frames in the stage page');
  assert.deepEqual(st.views(), [
    { name: 'hero-jolter.1', x: 0, y: 0, w: 1, h: 1, input: false },
    { name: 'cat-toffee.2', x: 0, y: 0, w: 1, h: 1, input: false },
  ]);
  assert.deepEqual(st.logs(), ['stage: hero-jolter frame added', 'stage: cat-toffee frame added']);
  st.tick();
  st.tick();
  assert.deepEqual(st.logs().slice(2), ['stage: hero-jolter frame loaded', 'stage: cat-toffee frame loaded'], 'once each, when the document is complete');

  // A page places its own view, in whole points; only its own window may.
  const jw = st.win('hero-jolter');
  const place = (box, from = jw) => st.ctx.__stage.place('hero-jolter', box, from);
  assert.equal(place([100.4, 700, 240, 300.6]), true);
  assert.deepEqual(st.view('hero-jolter'), { name: 'hero-jolter.1', x: 100, y: 700, w: 240, h: 301, input: false });
  const sent = st.placed.length;
  assert.equal(place([100, 700, 240, 301]), true);
  assert.equal(st.placed.length, sent, 'an unchanged place is not sent again');
  for (const bad of [[0, 0, 0, 10], [0, 0, 10], [0, 0, 10, NaN], [0, 0, 10, 1e6], 'x', null]) assert.equal(place(bad), false, JSON.stringify(bad));
  assert.equal(place([0, 0, 10, 10], st.win('cat-toffee')), false);
  assert.equal(place([0, 0, 10, 10], null), false);
  assert.equal(st.ctx.__stage.place('hero-corvan', [0, 0, 10, 10], jw), false, 'nobody out by that id');
  assert.deepEqual(st.view('hero-jolter').x, 100);

  // The pointer goes to the view of the companion under it, or the one held.
  st.post('hero-jolter', 'rect', [100, 300, 0, 300]);
  st.post('cat-toffee', 'rect', [250, 400, 0, 100]);
  const input = () => ['hero-jolter', 'cat-toffee'].map((id) => st.view(id).input);
  st.ctx.stagePointer(260, 50, 0);
  assert.deepEqual(input(), [false, true], 'the cat is drawn over him');
  st.ctx.stagePointer(150, 50, 0);
  assert.deepEqual(input(), [true, false]);
  // Over the open menu's capsule no companion's view takes the pointer
  // (the capsule's view over them does), beside it the companion's does.
  st.ctx.BrambleMenu = { live: { id: 'cat-toffee', box: [240, 420, 30, 70] } };
  st.ctx.stagePointer(260, 50, 0);
  assert.deepEqual(input(), [false, false], 'over the capsule');
  st.ctx.stagePointer(150, 50, 0);
  assert.deepEqual(input(), [true, false], 'beside the capsule');
  st.ctx.BrambleMenu = { live: { id: null, box: [240, 420, 30, 70] } };
  st.ctx.stagePointer(260, 50, 0);
  assert.deepEqual(input(), [false, true], 'a closed menu keeps nothing');
  st.ctx.BrambleMenu = { live: { id: 'cat-toffee', box: [0, 1920, 0, 1080] } };
  st.post('hero-jolter', 'grab', true);
  st.ctx.stagePointer(900, 900, 1);
  assert.deepEqual(input(), [true, false], 'held, he keeps it anywhere');
  st.ctx.stageLetGo();
  assert.deepEqual(input(), [false, false]);
  delete st.ctx.BrambleMenu;

  st.ctx.stageCast(['cat-toffee']);
  assert.equal(st.opened[0].removed, true, 'put away: his view closed');
  assert.equal(st.logs().at(-1), 'stage: hero-jolter frame removed');
  assert.deepEqual(st.views().map((v) => v.name), ['cat-toffee.2']);
});

test('the page in views: what the stage draws over the companions goes in a view over theirs, kept on the capsule', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter', 'cat-toffee']);
  assert.equal(st.overlayWin().url, 'stage-overlay.html?view=overlay');
  const names = () => (st.placed.at(-1) || []).map((v) => v.name);
  assert.deepEqual(names(), ['hero-jolter.1', 'cat-toffee.2', 'overlay'], 'on top of them all');
  assert.deepEqual(st.overlayView(), { name: 'overlay', x: -2, y: 0, w: 1, h: 1, input: false }, 'a point off the stage');

  // The menu script gets the overlay's document and its hooks once, at
  // the first menu it opens.
  const hooked = [];
  const live = {
    id: null, box: null, opened: 0,
    open(id) { this.id = id; this.opened += 1; },
    drawIn(d, hooks) { hooked.push([d, hooks]); return true; },
  };
  st.ctx.BrambleMenu = { live };
  st.post('cat-toffee', 'rect', [250, 400, 0, 100]);
  st.post('cat-toffee', 'menu', 1);
  st.post('cat-toffee', 'menu', 1);
  assert.equal(live.opened, 2);
  assert.equal(hooked.length, 1);
  const [d, hooks] = hooked[0];
  assert.equal(d, st.overlayWin().document);
  assert.deepEqual({ ...hooks.origin() }, { x: 0, y: 0 });

  // The view holds the capsule with room for a label over or under it,
  // in steps, and the overlay page is moved by the view's place.
  hooks.moved({ left: 260, top: 900, w: 158, h: 28 });
  const v = st.overlayView();
  assert.ok(v.x <= 260 - 60 && v.x + v.w >= 260 + 158 + 60 && v.y <= 900 - 20 && v.y + v.h >= 928 + 20, JSON.stringify(v));
  assert.deepEqual([v.w % 64, v.h % 64], [0, 0]);
  assert.deepEqual({ ...hooks.origin() }, { x: v.x, y: v.y });
  assert.equal(d.body.style.transform, `translate(${-v.x}px, ${-v.y}px)`);
  assert.deepEqual([d.body.style.width, d.body.style.height], ['1920px', '1080px']);
  // A capsule stepping after its companion within the view leaves it where
  // it is; one that would leave it, or of another size, moves it.
  const sent = st.placed.length;
  hooks.moved({ left: 300, top: 860, w: 158, h: 28 });
  assert.equal(st.placed.length, sent);
  hooks.moved({ left: 700, top: 860, w: 158, h: 28 });
  assert.ok(st.overlayView().x > v.x, 'moved after it');
  hooks.moved({ left: 700, top: 860, w: 300, h: 28 });
  assert.ok(st.overlayView().w >= 300 + 120, 'grown');
  hooks.moved({ left: 260, top: 900, w: 158, h: 28 });
  assert.deepEqual(st.overlayView(), v, 'back as it was');

  // It takes the pointer over the capsule only (the box is y up).
  live.box = [260, 418, 152, 180];
  const input = () => [...st.views().map((x) => x.input), st.overlayView().input];
  st.ctx.stagePointer(300, 160, 0);
  assert.deepEqual(input(), [false, false, true]);
  st.ctx.stagePointer(300, 60, 0);
  assert.deepEqual(input(), [false, true, false]);

  // Off the stage again once the capsule is gone, at its size; back on it
  // where the next capsule is.
  hooks.moved(null);
  assert.deepEqual(st.overlayView(), { ...v, x: -v.w - 1, input: false });
  hooks.moved({ left: 260, top: 900, w: 158, h: 28 });
  st.ctx.stagePointer(300, 160, 0);
  assert.deepEqual(st.overlayView(), { ...v, input: true });
  delete st.ctx.BrambleMenu;
});

test('the page in views: the bird fades in her old view under the others, a page loaded again starts as a point', () => {
  const st = fakeStage();
  st.ctx.stageCast(['bluebird', 'hero-corvan']);
  const old = st.win('bluebird');
  assert.equal(st.ctx.__stage.place('bluebird', [10, 20, 30, 40], old), true);
  st.ctx.stageCast(['hero-corvan']);
  assert.deepEqual(old.calls.map((c) => c[0]), ['pipaPutAway']);
  st.ctx.stageCast(['bluebird', 'hero-corvan']);
  const fresh = st.win('bluebird');
  assert.notEqual(fresh, old);
  assert.deepEqual(st.views().map((v) => [v.name, v.input]), [['bluebird.1', false], ['bluebird.3', false], ['hero-corvan.2', false]]);
  st.post('bluebird', 'rect', [0, 10, 0, 10], old);
  assert.deepEqual(st.sent('rects'), [[]], 'the fading page writes nothing');
  assert.equal(st.ctx.__stage.place('bluebird', [0, 0, 5, 5], old), false);
  st.advance(2899);
  assert.equal(old.closed, false);
  st.advance(1);
  assert.equal(old.closed, true);
  assert.deepEqual(st.views().map((v) => v.name), ['bluebird.3', 'hero-corvan.2']);

  st.ctx.__stage.place('hero-corvan', [500, 600, 200, 300], st.win('hero-corvan'));
  st.post('hero-corvan', 'rect', [500, 700, 0, 300]);
  st.ctx.stagePointer(600, 100, 0);
  assert.deepEqual(st.view('hero-corvan'), { name: 'hero-corvan.2', x: 500, y: 600, w: 200, h: 300, input: true });

  // Not started after 20 s: loaded again, in a view as small as a point.
  const k = st.win('hero-corvan');
  st.clock.t += 20_000;
  st.tick();
  assert.equal(k.reloads, 1);
  assert.deepEqual([st.view('hero-corvan').w, st.view('hero-corvan').h], [1, 1]);
  assert.ok(st.logs().includes('stage: hero-corvan not started after 20 s, its page is loaded again'));
});

test('the page: a held companion is drawn above the others until it is let go', () => {
  const st = fakeStage();
  st.ctx.stageCast(['bluebird', 'cat-toffee']);
  // The views are listed bottom to top.
  const z = (id) => st.views().findIndex((v) => v.name.startsWith(id));
  const above = () => z('bluebird') > z('cat-toffee');
  assert.equal(above(), false);
  st.post('bluebird', 'grab', true);
  assert.equal(above(), true, 'held');
  st.post('bluebird', 'grab', false);
  assert.equal(above(), false, 'put down');
  st.post('bluebird', 'grab', true);
  st.ctx.stageLetGo();
  assert.equal(above(), false, 'the host let go');
});

test('the page: readings reach only ready pages, and a page saying ready is brought up to date', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter', 'hero-corvan']);
  const screen = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
  st.ctx.stageScreen(screen);
  st.ctx.stageWindows([{ id: 5, x0: 1, x1: 300, top: 500, bottom: 100, app: '' }]);
  st.ctx.stagePointer(5, 6, 1);
  st.ctx.stageIdle(3);
  st.ctx.stageKeys(4);
  st.ctx.stageDark(true);
  assert.deepEqual(st.win('hero-jolter').calls, []);
  st.clock.t += 2000;
  st.post('hero-jolter', 'ready', 1);
  const calls = st.win('hero-jolter').calls;
  assert.deepEqual(calls.map((c) => c[0]), ['jolterScreen', 'jolterWindows', 'jolterPointer', 'jolterIdle', 'jolterKeys']);
  assert.deepEqual(calls[4], ['jolterKeys', 6]);
  st.post('hero-corvan', 'ready', 1);
  assert.deepEqual(st.calls('hero-corvan', 'corvanDark'), [[true]]);
  st.clearCalls();
  st.ctx.stagePointer(7, 8, 0);
  assert.deepEqual(st.calls('hero-jolter', 'jolterPointer'), [[7, 8]]);
  assert.deepEqual(st.calls('hero-corvan', 'corvanPointer'), [[7, 8]]);
  st.ctx.stageKeys(1);
  assert.deepEqual(st.calls('hero-corvan', 'corvanKeys'), []);
  st.ctx.stageCommand('hero-corvan', 'wave');
  st.ctx.stageCommand('cat-toffee', 'wave');
  st.ctx.stageCommand('hero-jolter', 7);
  assert.deepEqual(st.calls('hero-corvan', 'corvanCommand'), [['wave']]);
  assert.deepEqual(st.calls('hero-jolter', 'jolterCommand'), []);
});

test('the page: the start watch reloads once, logs how it went, and the tick relays peers', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter', 'cat-toffee']);
  st.post('cat-toffee', 'rect', [20, 30, 0, 10]);
  st.post('cat-toffee', 'apart', { rect: [20, 30, 0, 10] });
  st.post('cat-toffee', 'ready', 1);
  st.clock.t += 20000;
  st.tick();
  const w = st.win('hero-jolter');
  assert.equal(w.reloads, 1);
  assert.ok(st.logs().includes('stage: hero-jolter not started after 20 s, its page is loaded again'));
  // Peers and the cat's spot go to every page, ready or not.
  assert.deepEqual(st.calls('hero-jolter', 'apartPeers').at(-1)[0].map((p) => p.name), ['cat-toffee']);
  assert.deepEqual(st.calls('hero-jolter', 'peerState').at(-1), [{ v: 1, app: 'cat', actors: { cat: { box: [20, 30, 0, 10] } } }]);
  st.clock.t += 800;
  st.post('hero-jolter', 'ready', 1);
  assert.equal(st.logs().at(-1), 'stage: hero-jolter started after its page was loaded again (0.8 s)');
  st.clock.t += 40000;
  st.tick();
  assert.equal(st.logs().filter((l) => l.includes('still not started')).length, 0);
});

test('the page: a second reload is not tried; heartbeat lines once a minute', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-corvan']);
  st.clock.t += 20000;
  st.tick();
  st.clock.t += 20000;
  st.tick();
  st.tick();
  assert.equal(st.win('hero-corvan').reloads, 1);
  assert.equal(st.logs().filter((l) => l === 'stage: hero-corvan still not started 20 s after its page was loaded again').length, 1);
  st.clock.t += 20000;
  st.tick();
  assert.deepEqual(st.logs().filter((l) => l.includes('alive')), ['stage: hero-corvan alive, not ready, quiet 60 s']);
});

test('the page: log lines, quiet lines, the arena line once, and the menu glue without a menu script', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter']);
  st.post('hero-jolter', 'log', '1.00 started');
  st.post('hero-jolter', 'quiet', ['back', 'right']);
  st.post('hero-jolter', 'menu', 1);
  st.ctx.stageArena(true);
  st.ctx.stageArena(true);
  st.ctx.stageArena(false);
  assert.deepEqual(st.logs().slice(1), [
    'hero-jolter: 1.00 started',
    'hero-jolter: quiet back (right)',
    'stage: menu hero-jolter has no menu script, no body rect, no screen',
    'stage: the Arena is in front',
    'stage: the Arena went to the back',
  ]);
});

test('the page: each page hears its own copy of the screen and the windows, so one page cannot change them for another', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter', 'hero-corvan']);
  st.post('hero-jolter', 'ready', 1);
  st.post('hero-corvan', 'ready', 1);
  // Jolter's page spoils what it is given.
  const spoil = (v) => { if (Array.isArray(v)) { v.length = 0; v.push({ id: 666 }); } else if (v) v.w = -1; };
  st.win('hero-jolter').jolterScreen = spoil;
  st.win('hero-jolter').jolterWindows = spoil;
  const screen = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 };
  const list = [{ id: 5, x0: 1, x1: 300, top: 500, bottom: 100, app: '' }];
  st.ctx.stageScreen(JSON.parse(JSON.stringify(screen)));
  st.ctx.stageWindows(JSON.parse(JSON.stringify(list)));
  assert.deepEqual(st.calls('hero-corvan', 'corvanScreen'), [[screen]]);
  assert.deepEqual(st.calls('hero-corvan', 'corvanWindows'), [[list]]);
  // What the stage kept is untouched too: a page saying ready later hears the real ones.
  st.clearCalls();
  st.post('hero-corvan', 'ready', 1);
  assert.deepEqual(st.calls('hero-corvan', 'corvanScreen'), [[screen]]);
  assert.deepEqual(st.calls('hero-corvan', 'corvanWindows'), [[list]]);
});

// A value that reads right the first `k` times and wrong after: the stage must
// check what it keeps, not what it looked at before copying.
function turncoat(good, bad, k = 2) {
  let n = 0;
  const a = good.slice();
  Object.defineProperty(a, 0, { get: () => (n++ < k ? good[0] : bad), enumerable: true });
  return a;
}

test('the page: what a page posts is copied once and the copy checked, before it reaches another page', () => {
  const st = fakeStage();
  st.ctx.stageCast(['hero-jolter', 'bluebird', 'cat-toffee']);
  for (const id of ['hero-jolter', 'bluebird', 'cat-toffee']) st.post(id, 'ready', 1);
  const br = { v: 1, key: 'k', side: 1, edgeX: 1, yb: 1, L: 1, a: 0, b: 1, growing: 0, line: [[0, 0], [1, 1]], th: [[1, 1], [1, 1]], held: [] };
  st.post('bluebird', 'branch', br);
  st.post('bluebird', 'apart', { rect: [500, 520, 0, 40] });
  let reads = 0;
  const guest = { get want() { reads += 1; return reads === 1 ? 1 : 'evil'; } };
  st.post('cat-toffee', 'rect', turncoat([20, 30, 0, 10], 'evil'));
  st.post('cat-toffee', 'apart', { rect: turncoat([20, 30, 0, 10], 'evil'), goal: turncoat([40, 50, 0, 10], 'evil'), guest: { want: 1 } });
  // a seat on the branch is asked by a hero: the cat never sits there
  st.post('hero-jolter', 'apart', { rect: [200, 260, 0, 90], guest });
  st.post('cat-toffee', 'dance', turncoat([1, 1, 1, 0, 5, 100, 200, 0], 'evil', 1));
  st.post('cat-toffee', 'quiet', turncoat(['gone', 'left'], 'evil\nstage: forged', 1));
  st.tick();
  const finite = (b) => Array.isArray(b) && b.every((x) => typeof x === 'number' && Number.isFinite(x));
  // Read once, each value was good: the cat is kept, with the values read then.
  const spot = st.calls('hero-jolter', 'peerState').at(-1);
  assert.deepEqual(spot, [{ v: 1, app: 'cat', actors: { cat: { box: [20, 30, 0, 10] } } }]);
  const seen = st.calls('bluebird', 'apartPeers').at(-1)[0].find((p) => p.name === 'cat-toffee');
  assert.deepEqual(seen, { name: 'cat-toffee', rect: [20, 30, 0, 10], goal: [40, 50, 0, 10], since: 0, claimT: 0, dance: [1, 1, 1, 0, 5, 100, 200, 0], guest: null });
  assert.deepEqual(st.calls('bluebird', 'apartPeers').at(-1)[0].find((p) => p.name === 'hero-jolter').guest, { want: 1 }, 'the guest read once');
  for (const who of ['hero-jolter', 'bluebird']) {
    for (const p of st.calls(who, 'apartPeers').at(-1)[0]) {
      assert.ok(finite(p.rect) && (p.goal === null || finite(p.goal)), `${who} hears ${JSON.stringify(p)}`);
      assert.ok(p.dance === undefined || finite(p.dance), `${who} hears ${JSON.stringify(p)}`);
      assert.ok(!p.guest || p.guest.want === 1 || p.guest.want === 2, `${who} hears ${JSON.stringify(p)}`);
    }
  }
  assert.ok(finite(JSON.parse(JSON.stringify(st.sent('rects').at(-1))).flat()));
  assert.ok(!st.logs().some((l) => l.includes('evil')), st.logs().join('\n'));
});
