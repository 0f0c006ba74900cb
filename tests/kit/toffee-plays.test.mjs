// Toffee's part in the stage's plays on the Node harness (a stepped clock):
// the rules as tables (plan, pause words, order filter, runner's surface,
// hunt gaits), then her page: the Chill report, her seat and home, the
// pause, and the chase and Play Tag ends, each reported exactly once.
import test from 'node:test';
import assert from 'node:assert/strict';
import { character } from '../../src/3d/cat-toffee/character.js';
import {
  chillPlanOf, pauseWord, seatWays, notFree, chaseOrderAct, chaseSurfaceOf, chaseFootOf, huntGait, gaitScale, STUCK_TRIES, TAG,
} from '../../src/3d/cat-toffee/plays.js';
import { CAT_PX } from '../../src/3d/cat-toffee/climb.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const win = (id, x0, x1, top, bottom = 48) => ({ id, x0, x1, top, bottom, app: '' });
const since = (c, n) => c.logs().slice(n);
function* still() { for (;;) yield; }
const ENDS = ['done', 'failed', 'gave'];
const EPOCH = 1.8e12;

async function toffee(seed = 4) {
  const c = await startPage(character, { seed, apart: true });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  // the peers' staleness and the stage's epoch times on the page's own clock
  c.win.apart.now = () => c.clock.ms;
  c.win.Date = { now: () => EPOCH + c.clock.ms };
  c.now = () => c.win.Date.now();
  c.peers = [];
  c.step = (ms) => { for (let t = 0; t < ms; t += 100) { c.win.apartPeers(c.peers); c.run(Math.min(100, ms - t)); } };
  c.hold = () => { c.E.run(still(), 'test'); Object.assign(c.hero, { pose: 'stand', lieBelly: false }); };
  c.chase = (id) => c.posts.filter((p) => p[0] === 'chase' && p[1][1] === id).map((p) => p[1][2]);
  c.tag = (id) => c.posts.filter((p) => p[0] === 'tagplay' && p[1][1] === id).map((p) => p[1][2]);
  c.chills = () => c.posts.filter((p) => p[0] === 'chill').map((p) => p[1]);
  return c;
}
function onWindow(c, wins, id, x) {
  c.hold();
  const w = wins.find((v) => v.id === id);
  Object.assign(c.hero, { support: { kind: 'win', id, x0: w.x0, top: w.top }, pos: { x, y: w.top }, pose: 'stand', ride: { x: 0, y: 0 }, pawDown: [false, false, false, false] });
  c.win.catWindows(wins);
  c.run(100);
}
const ends = (states) => states.filter((s) => ENDS.includes(s));
// Her page held still on the floor at x of a desk, with the other pets about.
async function onFloor(x, wins = [], peers = []) {
  const c = await toffee();
  c.win.catWindows(wins);
  c.run(300);
  c.hold();
  Object.assign(c.hero, { support: { kind: 'floor' }, pos: { x, y: SCREEN.floor } });
  c.peers = peers;
  return c;
}

// ---- the rules ----

test('her plan: only an exact true switches it on; seat fields kept only when both are numbers; need is not kept', () => {
  const off = { on: false, mode: 'win', win: null, x: 0, home: false };
  for (const [v, want] of [
    [null, off], ['on', off], [{ on: 1, win: 5, x: 9 }, off], [{ on: 'true' }, off],
    [{ on: true, mode: 'branch', win: 5, x: 300, need: 200 }, { on: true, mode: 'branch', win: 5, x: 300, home: false }],
    [{ on: true, mode: 'tree', win: 5, x: 300 }, { on: true, mode: 'win', win: 5, x: 300, home: false }],
    [{ on: true, win: 5 }, { on: true, mode: 'win', win: null, x: 0, home: false }],
    [{ on: true, win: '5', x: 300 }, { on: true, mode: 'win', win: null, x: 0, home: false }],
    [{ on: true, win: 5, x: NaN }, { on: true, mode: 'win', win: null, x: 0, home: false }],
    [{ on: true, win: 5, x: 300, home: 1 }, { on: true, mode: 'win', win: 5, x: 300, home: false }],
    [{ on: true, win: 5, x: 300, home: true }, { on: true, mode: 'win', win: 5, x: 300, home: true }],
  ]) assert.deepEqual(chillPlanOf(v), want, JSON.stringify(v));
});

test('the words that pause her seat: the moving menu words, not with "off", and none of the others', () => {
  for (const [line, word] of [
    ['feed', 'feed'], ['water', 'water'], ['pounce', 'pounce'], ['follow', 'follow'], ['climb', 'climb'], ['jump', 'jump'], ['leap 5', 'leap'],
    ['down', 'down'], ['goto 300', 'goto'], ['clip Idle_3', 'clip'], ['  climb  ', 'climb'],
    ['feed off', null], ['toy', null], ['toy off', null], ['coat live', null], ['quiet out left', null], ['glance 3 4', null], ['', null], [null, null], ['feeding', null],
  ]) assert.equal(pauseWord(line), word, String(line));
});

test('her ways are one seat wide around each landing on a window, never downward, each once', () => {
  const plans = [
    { id: 5, lx: 700.4, H: 300 }, { id: 5, lx: 700.2, H: 300 }, { id: 6, lx: 1200.6 }, { id: 7, lx: 400, H: -100 },
    { id: null, lx: 500, H: 0 }, { id: 8, lx: NaN, H: 10 }, { id: 9, lx: 90, H: 0 },
  ];
  assert.deepEqual(seatWays(plans, 110), [[5, 645, 755], [6, 1146, 1256], [9, 35, 145]]);
  assert.deepEqual(seatWays(null, 110), []);
  assert.equal(seatWays(Array.from({ length: 80 }, (_, i) => ({ id: i, lx: i * 10, H: 1 })), 100).length, 64);
});

test('why she is not free: every reason, in order, joined as the log gives them', () => {
  assert.deepEqual(notFree({ started: true, label: 'life' }), []);
  assert.deepEqual(
    notFree({ started: false, locked: true, carried: true, pressed: true, inAir: true, quiet: 'out', label: 'carried' }),
    ['not started', 'locked', 'carried', 'pressed', 'in the air', 'quiet out', 'busy: carried'],
  );
  for (const l of ['climb', 'down', 'feed']) assert.deepEqual(notFree({ started: true, label: l }), [`busy: ${l}`]);
  for (const l of ['pet', 'pounce', 'chase', 'follow']) assert.deepEqual(notFree({ started: true, label: l }), []);
});

test('chase orders: only a chaser\'s, or a runner\'s in the spark steal, with a known op and a good id; a new id only by invite; none in a round', () => {
  const none = { id: 0, round: 0 };
  const at5 = { id: 5, round: 0 };
  const o = (x) => ({ id: 5, role: 'chaser', op: 'invite', ...x });
  for (const [what, v, C, want] of [
    ['a chaser\'s invite', o({}), none, 'new'],
    ['the spark thief\'s invite', o({ role: 'runner', object: 'jolter-spark' }), none, 'new'],
    ['a runner in any other steal', o({ role: 'runner', object: 'toffee-bowl' }), none, null],
    ['a plain runner', o({ role: 'runner' }), none, null],
    ['an unknown role', o({ role: 'owner' }), none, null],
    ['an unknown op', o({ op: 'dance' }), none, null],
    ['id 0', o({ id: 0 }), none, null],
    ['a fraction', o({ id: 1.5 }), none, null],
    ['a string id', o({ id: '6' }), none, null],
    ['a go for a new id', o({ op: 'go' }), none, null],
    ['an end for a new id', o({ op: 'end' }), none, null],
    ['an older id', o({ id: 4 }), at5, null],
    ['the same id\'s go', o({ op: 'go' }), at5, 'go'],
    ['the same id\'s end', o({ op: 'end' }), at5, 'end'],
    ['the same id\'s invite again', o({}), at5, 'invite'],
    ['a newer invite', o({ id: 6 }), at5, 'new'],
    ['in a Play Tag round', o({ id: 6 }), { id: 5, round: 2 }, null],
    ['not an object', 'invite', none, null],
    ['an array', [5, 'chaser'], none, null],
    ['null', null, none, null],
  ]) assert.equal(chaseOrderAct(v, C), want, what);
});

test('the runner\'s surface and the place to meet', () => {
  const segs = [{ id: 1, a: 100, b: 500, top: 600 }, { id: 2, a: 300, b: 900, top: 400 }, { id: 3, a: 1200, b: 1500, top: 300 }];
  const T = 0.5 * CAT_PX;
  for (const [what, box, want] of [
    ['on the higher of two tops under it', [350, 450, 600, 700], { kind: 'win', id: 1 }],
    ['its feet a little below the top', [350, 450, 600 - T + 1, 700], { kind: 'win', id: 1 }],
    ['on the lower top when above the higher one\'s span', [700, 800, 400, 500], { kind: 'win', id: 2 }],
    ['its centre just past the side, within the slack', [900 + T - 41, 900 + T + 39, 400, 500], { kind: 'win', id: 2 }],
    ['its centre past the slack', [900 + T - 39, 900 + T + 41, 400, 500], null],
    ['on the floor', [1000, 1100, 48 + T - 1, 200], { kind: 'floor' }],
    ['in flight', [1000, 1100, 200, 300], null],
    ['a bad box', [1, 2, 3], null],
  ]) {
    const s = chaseSurfaceOf(box, segs, 48);
    assert.deepEqual(s && { kind: s.kind, ...(s.id !== undefined ? { id: s.id } : {}) }, want, what);
  }
  assert.equal(chaseFootOf([1100, 1180, 200, 300], segs, false).id, 3, 'the nearest stretch sideways');
  assert.equal(chaseFootOf([940, 1000, 200, 300], segs, false).id, 2);
  assert.equal(chaseFootOf([400, 420, 200, 300], segs, false).id, 1, 'inside a stretch counts 0');
  assert.equal(chaseFootOf([1000, 1100, 200, 300], segs, true).kind, 'floor');
  assert.equal(chaseFootOf([1000, 1100, 200, 300], [], false).kind, 'floor');
});

test('the hunt\'s gaits: a trot, a dash far off now and then, a breather after 10 s that ends any dash; scales kept within 0.75 to 1.25', () => {
  const h = { t0: 0, breatherUntil: -Infinity, dashUntil: -Infinity, lastDash: -Infinity };
  const far = 3 * CAT_PX;
  const seq = [];
  for (let t = 0; t <= 13; t += 0.1) {
    const g = huntGait(h, Math.round(t * 10) / 10, far, true);
    seq.push([Math.round(t * 10) / 10, g.gait, !!g.breather]);
  }
  const at = (t) => seq.find((s) => s[0] === t);
  assert.equal(at(0)[1], 'Run_F_IP', 'a dash at once when far');
  assert.equal(at(0.7)[1], 'Run_F_IP');
  assert.equal(at(0.8)[1], 'Trot_F_IP', 'the dash lasts 0.8 s');
  assert.equal(at(4.9)[1], 'Trot_F_IP');
  assert.equal(at(5)[1], 'Run_F_IP', 'the next dash 5 s later');
  assert.deepEqual(at(10), [10, 'Walk_F_IP', true], 'the breather starts after 10 s');
  assert.equal(seq.filter((s) => s[2]).length, 1, 'one breather');
  assert.equal(at(11.4)[1], 'Walk_F_IP');
  assert.equal(at(11.5)[1], 'Run_F_IP', 'the breather lasts 1.5 s; the last dash was long ago');
  assert.equal(h.t0, 11.5, 'the hunting count starts again after the breather');
  // near him, or without a run clip, never a dash
  const h2 = { t0: 0, breatherUntil: -Infinity, dashUntil: -Infinity, lastDash: -Infinity };
  assert.equal(huntGait(h2, 0, 1.5 * CAT_PX, true).gait, 'Trot_F_IP');
  assert.equal(huntGait(h2, 0, far, false).gait, 'Trot_F_IP');
  for (const [g, U, want] of [['Trot_F_IP', 262 / 1.18, 1], ['Trot_F_IP', 100, 1.25], ['Run_F_IP', 1000, 0.75], ['Walk_F_IP', 180, 1]]) {
    assert.ok(Math.abs(gaitScale(g, U) - want) < 1e-9, `${g} at U ${U}: ${gaitScale(g, U)}`);
  }
});

// ---- her page ----

test('her Chill report: one seat wide around each landing, posted only on a change, at most every 500 ms, a busy flip within the frame', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const times = [];
  const post = c.win.__deskHost.post;
  c.win.__deskHost.post = (n, v) => { if (n === 'chill') times.push([c.clock.ms, v]); post(n, v); };
  c.hold();
  const wins = [win(5, 600, 1300, 400), win(6, 1400, 1800, 300)];
  c.win.catWindows(wins);
  c.run(3000);
  const r = c.chills().at(-1);
  assert.equal(r.w, Math.round(E.climb.CAT_W));
  assert.equal(r.at, null, 'on the floor');
  assert.equal(r.busy, false);
  assert.ok(r.ways.length >= 2, JSON.stringify(r));
  for (const [id, lo, hi] of r.ways) {
    assert.equal(hi - lo, r.w, 'one seat wide');
    const w = wins.find((v) => v.id === id);
    assert.ok(w && lo + r.w / 2 >= w.x0 && hi - r.w / 2 <= w.x1, `a landing on window ${id}`);
  }
  const texts = times.map((t) => JSON.stringify(t[1]));
  assert.ok(texts.every((t, i) => i === 0 || t !== texts[i - 1]), 'never the same report twice in a row');
  // a new list is reported with its ways, but not sooner than 500 ms after the last
  const n = times.length;
  for (let i = 0; i < 10; i++) { c.win.catWindows(i % 2 ? wins.slice(0, 1) : wins); c.run(60); }
  c.run(1000);
  const later = times.slice(n - 1);
  assert.ok(later.length >= 2, 'the changes were reported');
  for (let i = 1; i < later.length; i++) assert.ok(later[i][0] - later[i - 1][0] >= 500, `${later[i][0] - later[i - 1][0]} ms apart`);
  // a busy flip goes out at once, even 100 ms after the last report
  const m = times.length;
  c.win.catWindows(wins);
  for (let i = 0; i < 40 && times.length === m; i++) c.run(20);
  assert.equal(times.length, m + 1);
  const t0 = times.at(-1)[0];
  c.run(100);
  c.win.catCommand('feed');
  c.run(40);
  assert.equal(times.at(-1)[1].busy, true, 'busy while she eats');
  assert.equal(times.length, m + 2);
  assert.ok(times.at(-1)[0] - t0 <= 140, `${times.at(-1)[0] - t0} ms after the last`);
  // on a window: her place, rounded
  onWindow(c, wins, 5, 900.4);
  c.run(600);
  assert.deepEqual(c.chills().at(-1).at, [5, 900]);
  assert.equal(hero.support.id, 5);
});

test('her seat: up by her own move, then the awake belly lie and never the head-down one; off, her life brings her up', async () => {
  const c = await toffee();
  const { hero } = c;
  const wins = [win(5, 600, 1300, 400)];
  c.win.catWindows(wins);
  c.run(500);
  const n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 900, need: 120 });
  const up = () => since(c, n).some((l) => l.startsWith('chill: up on window 5 at x '));
  for (let t = 0; t < 40000 && !up(); t += 200) c.run(200);
  assert.ok(up(), 'by her own move');
  assert.equal(hero.support.id, 5, 'up on her seat\'s window');
  // the stage keeps the seat of a pet that sits within 40 pt of it
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: Math.round(hero.pos.x) + 30, need: 120 });
  for (let t = 0; t < 20000 && !(hero.pose === 'lie' && hero.clip === 'Lie_belly_loop_1'); t += 200) c.run(200);
  assert.equal(hero.lieBelly, true);
  c.run(10000);
  const clips = since(c, n).filter((l) => l.startsWith('clip '));
  assert.ok(clips.some((l) => l.startsWith('clip Trans_Sit_LieBelly')));
  assert.ok(!clips.some((l) => /^clip (Lie_side_loop_2|Lie_belly_sleep|Lie_side_start|Trans_Sit_LieSide)/.test(l)), clips.join('\n'));
  assert.equal(c.chills().at(-1).stuck, false);
  c.win.chillPlan(null);
  for (let t = 0; t < 5000 && hero.lieBelly; t += 100) c.run(100);
  assert.equal(hero.lieBelly, false);
  assert.ok(since(c, n).some((l) => l.startsWith('clip Trans_LieBelly_Sit')));
});

test('her seat under TimeOut: a window put in front of it keeps her up there; her own window shrinking from under her lets her fall', async () => {
  const c = await toffee();
  const wins = [win(5, 600, 1300, 400)];
  const cases = [
    // [what changes, the new list (front first), her line, her surface after]
    ['covered', [win(9, 800, 1100, 600, 300), ...wins], 'chill: her seat on window 5 is covered by another window; she stays up', 'win'],
    ['shrunk to her left', [win(5, 600, 800, 400)], 'fall: nothing left under its paws', 'floor'],
    ['shrunk to end under her paws', [win(5, 600, 1010, 400)], 'fall: nothing left under its paws', 'floor'],
  ];
  for (const [what, after, line, kind] of cases) {
    onWindow(c, wins, 5, 1000);
    c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 1000 });
    c.run(500);
    const n = c.logs().length;
    c.win.catWindows(after);
    c.run(3000);
    const lines = since(c, n);
    assert.ok(lines.includes(line), `${what}: ${lines.join('\n')}`);
    assert.equal(c.hero.support.kind, kind, what);
    c.win.chillPlan(null);
    c.run(500);
  }
});

test('her seat\'s tries: 40 pt off is there, 41 pt is a try; stuck after three failed moves, at once when no move reaches it or the branch seat is another window', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const wins = [win(5, 600, 1300, 400), win(6, 1400, 1800, 300)];
  onWindow(c, wins, 5, 900);
  const M = E.climb;
  let tries = 0, noWay = false;
  M.upTo = function* upTo() { tries += 1; M.noWay = noWay; yield* E.wait(0.2); return false; };
  const stuck = () => c.chills().at(-1).stuck;
  const plan = (x, o = {}) => { c.win.chillPlan({ on: true, mode: 'win', win: 5, x, ...o }); E.run(E.life()); };
  plan(940);
  c.run(6000);
  assert.equal(tries, 0, '40 pt off counts as there');
  plan(941);
  c.run(2500);
  assert.equal(tries, 1, '41 pt off: a move');
  assert.equal(stuck(), false);
  // a try takes 0.2 s here and the report is worked out every 500 ms
  for (let t = 0; t < 10000 && tries < 2; t += 100) c.run(100);
  c.run(1000);
  assert.equal(stuck(), false, 'two failed moves');
  for (let t = 0; t < 10000 && tries < 3; t += 100) c.run(100);
  c.run(1000);
  assert.equal(stuck(), true, 'three failed moves in a row');
  // a new seat window starts the count again; no move at all to it: stuck at once
  c.win.chillPlan({ on: true, mode: 'win', win: 6, x: 1500 });
  c.run(1000);
  assert.equal(stuck(), false, 'a new seat');
  noWay = true;
  const t0 = tries;
  for (let t = 0; t < 10000 && tries === t0; t += 100) c.run(100);
  c.run(1000);
  assert.equal(stuck(), true, 'no move of hers reaches it');
  // the branch's seat on another window than hers: she stays up and says so at once
  noWay = false;
  c.win.chillPlan(null);
  c.run(1000);
  assert.equal(stuck(), false);
  const t1 = tries;
  c.win.chillPlan({ on: true, mode: 'branch', win: 6, x: 1500 });
  c.run(3000);
  assert.equal(stuck(), true);
  assert.equal(tries, t1, 'no move while she stays up');
  assert.equal(hero.support.id, 5);
});

test('her home seat: given up after 20 s away with one homeOff, the clock waiting while she is carried; a moving word pauses her seat for 90 s', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const wins = [win(5, 600, 1300, 400)];
  c.win.catWindows(wins);
  c.run(300);
  c.hold();
  // no move of hers gets her there
  E.climb.upTo = function* upTo() { E.climb.noWay = true; yield; return false; };
  const homeOffs = () => c.posts.filter((p) => p[0] === 'homeOff');
  let n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 900, home: true });
  assert.ok(since(c, n).includes('home: seat on window 5'));
  E.run(E.life());
  c.run(19500);
  assert.equal(homeOffs().length, 0);
  c.run(1000);
  assert.deepEqual(homeOffs(), [['homeOff', true]]);
  assert.ok(since(c, n).includes('home: not on window 5 after 20 s, she lives as usual until the next home'));
  assert.equal(E.chillPlanNow().on, false, 'dropped as if the stage had sent none');
  c.run(25000);
  assert.equal(homeOffs().length, 1);
  // carried off: the clock waits while she is held (held still on the floor, away from her home)
  c.hold();
  Object.assign(hero, { support: { kind: 'floor' }, pos: { x: 1500, y: SCREEN.floor } });
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 900, home: true });
  c.run(5000);
  const r = hero.rect;
  c.fire('mousedown', (r[0] + r[1]) / 2, (r[2] + r[3]) / 2);
  c.run(25000);
  assert.equal(hero.task.label, 'carried');
  assert.equal(homeOffs().length, 1, 'not while she is held');
  c.fire('mouseup', 0, 0);
  c.win.catLetGo();
  for (let t = 0; t < 10000 && hero.task.label === 'carried'; t += 50) c.run(50);
  c.hold();
  assert.equal(hero.support.kind, 'floor');
  c.run(14000);
  assert.equal(homeOffs().length, 1, '5 s before and 14 s since are not 20 s');
  c.run(2000);
  assert.equal(homeOffs().length, 2);

  // the pause: TimeOut on, a moving word; it ends after 90 s; off clears it silently; TimeOut after a home asks for the seat
  c.win.chillPlan({ on: true, mode: 'win', win: null, x: 0 });
  n = c.logs().length;
  c.win.catCommand('toy');
  c.win.catCommand('feed off');
  assert.equal(E.chillOn(), true, 'those do not pause');
  c.win.catCommand('climb');
  assert.ok(since(c, n).includes('chill: paused for Toffee by menu word climb (90 s)'));
  assert.equal(E.chillOn(), false);
  c.run(89000);
  assert.ok(!since(c, n).some((l) => l.startsWith('chill: pause ended')));
  c.run(1600);
  assert.ok(since(c, n).includes('chill: pause ended for Toffee (timeout)'));
  assert.equal(E.chillOn(), true);
  c.win.catCommand('down');
  c.win.chillPlan(null);
  c.win.chillPlan({ on: true, mode: 'win', win: null, x: 0 });
  c.run(1000);
  assert.equal(since(c, n).filter((l) => l.startsWith('chill: pause ended')).length, 1, 'off clears it without a line');
  assert.equal(E.chillOn(), true);
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 900, home: true });
  c.win.catCommand('pounce');
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 900 });
  assert.ok(since(c, n).includes('chill: pause ended for Toffee (seat asked)'));
});

test('every chase she is invited to ends with exactly one report: refused, timed out, dropped, ended by the stage or by a newer chase', async () => {
  const c = await toffee();
  const { E, hero } = c;
  c.win.catWindows([]);
  c.run(300);
  let id = 0;
  const invite = (o = {}) => c.win.chaseOrder({ id, role: 'chaser', peer: 'bluebird', op: 'invite', ...o });
  const order = (op, o = {}) => c.win.chaseOrder({ id, role: 'chaser', peer: 'bluebird', op, ...o });
  const free = () => {
    c.win.chillPlan(null);
    c.win.document.visibilityState = 'visible';
    c.hold();
    Object.assign(hero, { support: { kind: 'floor' }, pos: { x: 700, y: SCREEN.floor } });
    c.run(500);
  };
  const cases = [
    ['TimeOut on refuses at once', 'failed', 'invite refused, TimeOut is on', () => {
      c.win.chillPlan({ on: true, mode: 'win', win: null, x: 0 });
      invite();
      assert.deepEqual(c.chase(id), ['failed'], 'in the same call');
    }],
    ['a hidden page refuses at once', 'failed', 'invite refused, the page is hidden', () => {
      c.win.document.visibilityState = 'hidden';
      invite();
      assert.deepEqual(c.chase(id), ['failed']);
    }],
    ['not free for 4.5 s: timed out with the reasons', 'failed', 'invite timed out, not free: busy: feed', () => {
      c.win.catCommand('feed');
      c.run(100);
      invite();
      c.run(4300);
      assert.deepEqual(c.chase(id), [], 'still waiting');
      c.run(300);
    }],
    ['ready, then picked up', 'done', 'dropped (grabbed)', () => {
      invite();
      assert.deepEqual(c.chase(id), ['ready']);
      assert.equal(hero.task.label, 'chase');
      const r = hero.rect;
      c.fire('mousedown', (r[0] + r[1]) / 2, (r[2] + r[3]) / 2);
      c.run(600);
      c.fire('mouseup', 0, 0);
      c.win.catLetGo();
    }],
    ['ready, then the stage ends it', 'done', 'dropped (the stage ended it)', () => {
      invite();
      order('end');
    }],
    ['a go with the bird nowhere to be seen', 'failed', 'dropped (no surface to reach Pipa on), failed', () => {
      invite();
      order('go');
      c.run(3000);
      assert.deepEqual(c.chase(id), ['ready'], 'she looks for 4 s');
      c.run(4000);
    }],
    ['TimeOut switched on during the chase', 'done', 'dropped (chill is on)', () => {
      invite();
      order('go');
      c.run(500);
      c.win.chillPlan({ on: true, mode: 'win', win: null, x: 0 });
    }],
    ['a menu word during the go', 'done', 'dropped (a word)', () => {
      invite();
      order('go');
      c.run(500);
      c.win.catCommand('climb');
    }],
    ['the quiet', 'done', 'dropped (a word)', () => {
      invite();
      c.win.catCommand('quiet out left');
      c.run(100);
      c.win.catCommand('quiet in left');
      c.run(6000);
    }],
  ];
  for (const [what, end, line, play] of cases) {
    id += 1;
    free();
    const n = c.logs().length;
    play();
    c.run(1000);
    // the stage's late orders change nothing
    order('end');
    order('go');
    c.run(2000);
    const states = c.chase(id);
    assert.deepEqual(ends(states), [end], `${what}: ${states}`);
    assert.equal(states.at(-1), end, `${what}: the end is the last report`);
    assert.ok(since(c, n).includes(`chase ${id}: ${line}`), `${what}:\n${since(c, n).filter((l) => l.startsWith('chase')).join('\n')}`);
    assert.equal(E.chaseState.phase, 'none', what);
  }
  // a newer chase drops the one under way as failed, and the old id's orders are ignored
  free();
  id += 1;
  invite();
  id += 1;
  invite();
  assert.deepEqual(c.chase(id - 1), ['ready', 'failed']);
  assert.deepEqual(c.chase(id), ['ready']);
  c.win.chaseOrder({ id: id - 1, role: 'chaser', peer: 'bluebird', op: 'end' });
  assert.equal(E.chaseState.phase, 'ready');
  // malformed orders and a runner's order outside the spark steal change nothing
  for (const v of [null, 'go', { id, role: 'chaser', op: 'dance' }, { id: id + 1, role: 'chaser', op: 'go' }, { id: id + 1, role: 'runner', op: 'invite', object: 'toffee-bowl' }]) c.win.chaseOrder(v);
  assert.equal(E.chaseState.id, id);
  assert.equal(E.chaseState.phase, 'ready');
  order('end');
  assert.deepEqual(c.chase(id), ['ready', 'done']);
});

test('the bowl steal: her bowl beside her from ready, gone when Corvan takes it, she sits and watches; back beside her for 3 s at the end, one done', async () => {
  const c = await onFloor(700, [], [{ name: 'hero-corvan', rect: [1150, 1230, 48, 200], since: 0 }]);
  const { E, hero } = c;
  const o = (op, x = {}) => c.win.chaseOrder({ id: 1, role: 'chaser', peer: 'hero-corvan', op, ...x });
  o('invite', { object: 'toffee-bowl' });
  c.step(300);
  assert.ok(E.bowl.shown && E.bowl.steal, 'her bowl beside her');
  o('go');
  for (let t = 0; t < 30000 && E.chaseState.phase !== 'near'; t += 500) c.step(500);
  assert.equal(E.chaseState.phase, 'near');
  assert.ok(Math.abs(hero.pos.x - 1190) <= 1.5 * CAT_PX + 1, `near him at ${hero.pos.x}`);
  assert.equal(hero.pose, 'crouch', 'she holds crouched');
  o('react');
  c.step(100);
  assert.equal(E.bowl.shown, false, 'he took it');
  c.step(8000);
  assert.equal(E.chaseState.phase, 'watching');
  assert.equal(hero.pose, 'sit', 'he is gone into the shadows: she sits');
  o('end', { peer: null, object: 'toffee-bowl' });
  c.step(200);
  assert.equal(E.bowl.shown, true, 'back beside her');
  c.step(2500);
  assert.equal(E.bowl.shown, true, 'kept 3 s');
  c.step(2000);
  assert.equal(E.bowl.shown, false, 'then it fades');
  const states = c.chase(1);
  assert.deepEqual(states.filter((s) => s !== 'head'), ['ready', 'near', 'done']);
  // a late end of the closed chase still brings the bowl back
  o('end', { peer: null, object: 'toffee-bowl' });
  c.step(200);
  assert.equal(E.bowl.shown, true);
  assert.deepEqual(ends(c.chase(1)), ['done']);
});

test('the spark steal: she takes it at the leave, shows it at her paws, runs off by her own way, and gives it back beside Jolter', async () => {
  const c = await onFloor(700, [], [{ name: 'hero-jolter', rect: [1150, 1230, 48, 200], since: 0 }]);
  const { E, hero } = c;
  const o = (op) => c.win.chaseOrder({ id: 2, role: 'runner', peer: 'hero-jolter', op, object: 'jolter-spark' });
  o('invite');
  c.step(300);
  assert.deepEqual(c.chase(2), ['ready']);
  // held where she stands until the leave
  c.step(3000);
  assert.equal(E.chaseState.phase, 'held');
  assert.ok(Math.abs(hero.pos.x - 700) < 40);
  o('leave');
  assert.deepEqual(c.chase(2), ['ready', 'took']);
  assert.equal(E.chaseState.spark, true);
  const spark = E.scene.children.find((m) => m.geometry && m.geometry.type === 'SphereGeometry');
  c.step(200);
  assert.ok(spark && spark.visible);
  const paws = [hero.pos.x + hero.ride.x + hero.face * 0.45 * CAT_PX, hero.pos.y + hero.ride.y + 0.16 * CAT_PX];
  assert.ok(Math.abs(spark.position.x - paws[0]) < 5 && Math.abs(spark.position.y - paws[1]) < 5, `at her paws: ${spark.position.x},${spark.position.y} for ${paws}`);
  assert.equal(spark.material.color.getHex(), 0x24d9f2);
  let far = 0, runs = 0;
  for (let t = 0; t < 60000 && E.chaseState.phase !== 'none'; t += 100) {
    c.step(100);
    far = Math.max(far, Math.abs(hero.pos.x - 1190));
    if (hero.clip === 'Run_F_IP') runs += 1;
  }
  assert.deepEqual(c.chase(2), ['ready', 'took', 'gone', 'gave']);
  assert.ok(far >= 1190 - 700 + 2.5 * CAT_PX, `she went off (${far} pt from him)`);
  assert.ok(Math.abs(hero.pos.x - 1190) <= 2 * CAT_PX, 'given back beside him');
  assert.equal(runs, 0, 'never a run');
  assert.equal(spark.visible, false);
  o('end');
  c.step(500);
  assert.deepEqual(ends(c.chase(2)), ['gave']);
});

test('Play Tag: she hunts Corvan once per round, crouched through the count, at the hunt gaits, answers the stage\'s end with done and her own drop with failed', async () => {
  const c = await onFloor(500, [], [{ name: 'hero-corvan', rect: [1550, 1630, 48, 200], since: 0 }]);
  const { E, hero } = c;
  const t = (op, id, x = {}) => c.win.tagOrder({ id, role: 'chaser', peer: 'hero-corvan', op, ...x });
  // the count: the go 4 s from now
  t('hunt', 3, { at: c.now() + 4000 });
  t('hunt', 3);
  assert.deepEqual(c.tag(3), ['ready'], 'a second hunt for the round is ignored');
  assert.equal(hero.inRound, true);
  c.win.chaseOrder({ id: 50, role: 'chaser', peer: 'bluebird', op: 'invite' });
  c.step(2500);
  assert.equal(hero.pose, 'crouch', 'crouched through the count');
  assert.equal(E.chaseState.phase, 'go-wait');
  assert.deepEqual(c.chase(50), [], 'no chase in a round');
  const gaits = new Map();
  for (let k = 0; k < 100; k++) {
    c.step(100);
    const a = E.act(hero.clip);
    if (/^(Trot|Run)_F_IP$/.test(hero.clip)) gaits.set(hero.clip, a.getEffectiveTimeScale());
  }
  assert.ok(gaits.has('Trot_F_IP') && gaits.has('Run_F_IP'), [...gaits.keys()].join());
  for (const [g, s] of gaits) assert.ok(s >= 0.75 && s <= 1.25, `${g} at ${s}`);
  assert.ok(Math.abs(hero.pos.x - 1590) < 2 * CAT_PX, `she reached him: ${hero.pos.x}`);
  assert.deepEqual(c.tag(3), ['ready'], 'no near, no head');
  t('end', 3);
  assert.deepEqual(c.tag(3), ['ready', 'done']);
  assert.equal(hero.inRound, false);
  c.step(500);
  // her own drop in a round is a failure
  t('hunt', 4);
  c.step(300);
  const r = hero.rect;
  c.fire('mousedown', (r[0] + r[1]) / 2, (r[2] + r[3]) / 2);
  c.step(600);
  c.fire('mouseup', 0, 0);
  c.win.catLetGo();
  c.step(2000);
  assert.deepEqual(c.tag(4), ['ready', 'failed']);
  t('hunt', 4);
  c.step(300);
  assert.deepEqual(c.tag(4), ['ready', 'failed'], 'the round is over for her');
  // an end for a round she never joined still answers
  t('end', 7);
  assert.deepEqual(c.tag(7), ['done']);
  // an older round's hunt never starts one
  t('hunt', 2);
  assert.deepEqual(c.tag(2), []);
  assert.equal(hero.inRound, false);
});

test('an end that comes while she is in the air of her climb toward the bird is reported once she has landed', async () => {
  const c = await onFloor(500, [win(5, 900, 1500, 300)], [{ name: 'pipa', rect: [1180, 1230, 300, 360], since: 0 }]);
  const { E, hero } = c;
  const o = (op) => c.win.chaseOrder({ id: 1, role: 'chaser', peer: 'bluebird', op });
  o('invite');
  o('go');
  for (let t = 0; t < 30000 && !E.climb.inAir(); t += 50) c.step(50);
  assert.ok(E.climb.inAir(), 'she sprang');
  const n = c.logs().length;
  o('end');
  assert.deepEqual(ends(c.chase(1)), [], 'not in the air');
  assert.ok(since(c, n).includes('chase 1: the stage ended it; she lands first'));
  let landed = null;
  for (let t = 0; t < 5000 && E.chaseState.phase !== 'none'; t += 50) {
    c.step(50);
    if (landed === null && !E.climb.inAir() && hero.pose !== 'air') landed = ends(c.chase(1)).length;
  }
  assert.equal(landed <= 1, true);
  assert.equal(E.climb.inAir(), false);
  c.step(2000);
  assert.deepEqual(ends(c.chase(1)), ['done']);
  assert.equal(hero.support.id, 5, 'she landed where she was going');
});

test('the spark steal with Jolter out of sight: she waits for a sight of him, then gives up with one failed and the spark hidden', async () => {
  const c = await onFloor(700, [], [{ name: 'hero-jolter', rect: [1150, 1230, 48, 200], since: 0 }]);
  const { E } = c;
  const o = (op) => c.win.chaseOrder({ id: 4, role: 'runner', peer: 'hero-jolter', op, object: 'jolter-spark' });
  o('invite');
  c.step(300);
  o('leave');
  c.peers = [];
  const n = c.logs().length;
  for (let t = 0; t < 60000 && E.chaseState.phase !== 'none'; t += 100) c.step(100);
  assert.deepEqual(c.chase(4), ['ready', 'took', 'gone', 'failed']);
  assert.ok(since(c, n).includes('chase 4: dropped (cannot see him), failed'));
  assert.equal(E.chaseState.spark, false);
  o('end');
  c.step(500);
  assert.deepEqual(ends(c.chase(4)), ['failed']);
});
