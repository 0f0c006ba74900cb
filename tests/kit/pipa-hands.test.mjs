// Pipa's page in Node with a stepped clock: presses, pick-up and let-go, the
// menu's asks and refusals, her TimeOut seat and Chill report, her part in a
// chase, and her fun outings (the deal, the pointer ride, gifts and songs).
import test from 'node:test';
import assert from 'node:assert/strict';
import { character } from '../../src/3d/bluebird/character.js';
import { startPage } from './page-harness.mjs';
import { loadPage, plain } from '../pages/load.mjs';

const SCR = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };
const win = (id, x0, x1, top, bottom = 100) => ({ id, x0, x1, top, bottom, app: '' });
const since = (c, n) => c.logs().slice(n).filter((l) => !/ clip | add /.test(l));
const clipsSince = (c, n) => c.logs().slice(n).map((l) => (l.match(/ clip (\S+) /) || [])[1]).filter(Boolean);
const posts = (c, name) => c.posts.filter((p) => p[0] === name).map((p) => p[1]);
const has = (c, n, re) => since(c, n).some((l) => re.test(l));

async function pipa({ seed = 5, wins = [], idle = 10 } = {}) {
  const c = await startPage(character, { seed, canvas2d: true });
  c.E = c.api.engine;
  c.b = c.hero;
  c.peers = [];
  c.E.apart = { live: () => c.peers, mine() {}, claim() {}, release() {}, free: () => true, name: 'bird' };
  c.win.catWindows(wins);
  c.win.catScreen(SCR);
  c.win.catIdle(idle);
  for (let i = 0; i < 4; i++) c.win.catMouse(100 + 40 * (i % 2), 100);
  // The fake window's presses are in a 1080 high frame; hers is 800.
  c.mouse = (type, x, y) => c.fire(type, x, y + 1080 - SCR.h);
  c.run(8000);
  return c;
}
const onBranch = (c) => c.b.support.kind === 'branch' && c.b.mode === 'ground';

test('a press: a quick click flinches on its side; held 0.3 s or moved 5 pt she is picked up, carried, and let go she flies to a window top', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  assert.ok(onBranch(c));
  const { x } = c.b.pos;
  let n = c.logs().length;
  c.mouse('mousedown', x - 10, 560);
  c.run(200);
  c.mouse('mouseup', x - 10, 560);
  c.run(100);
  assert.deepEqual(since(c, n).slice(0, 2), [`flock0: pressed at ${Math.round(x - 10)},560, mode ground task life`, 'flock0: a quick click, she flinches']);
  assert.ok(c.logs().slice(n).includes('flock0 add Add_Hit_Body_Left'), 'the hit on the side of the press');
  assert.deepEqual(posts(c, 'grab'), [true, false]);
  assert.ok(onBranch(c), 'a click does not move her');

  // held: picked up at 0.3 s, grab stays true until the release
  c.run(1000);
  n = c.logs().length;
  c.mouse('mousedown', x, 560);
  c.run(250);
  assert.equal(c.b.mode, 'ground', 'not yet at 0.25 s');
  c.run(100);
  assert.equal(c.b.mode, 'held');
  assert.ok(has(c, n, /^flock0: picked up \(held\) at \d+,\d+, mode ground task life$/));
  for (let i = 1; i <= 20; i++) { c.mouse('mousemove', x - 14 * i, 560 - 6 * i); c.run(33); }
  assert.deepEqual(posts(c, 'grab').slice(2), [true], 'still held');
  assert.ok(Math.abs(c.b.pos.x - (x - 280)) < 2, `she follows the hand: ${c.b.pos.x}`);
  assert.equal(c.b.face, -1, 'facing the way the hand moves');
  c.mouse('mouseup', x - 280, 440);
  c.run(100);
  assert.deepEqual(posts(c, 'grab').slice(2), [true, false]);
  const lines = since(c, n);
  assert.ok(lines.includes('flock0: let go (the button came up)'), lines.join(' | '));
  assert.ok(lines.some((l) => /^flock0: flies from the hand to window 7 at \d+$/.test(l)), lines.join(' | '));
  assert.ok(lines.includes('bird: visit 1 (put down by hand) on window 7'));
  c.run(5000);
  assert.deepEqual([c.b.support.kind, c.b.support.id, c.b.mode], ['win', 7, 'ground'], 'she flew, she did not fall');

  // moved more than 5 pt picks her up at once; the host's let-go ends the press
  n = c.logs().length;
  const p = c.b.pos;
  c.mouse('mousedown', p.x, p.y + 20);
  c.mouse('mousemove', p.x + 6, p.y + 20);
  c.run(40);
  assert.ok(has(c, n, /^bird: picked up \(moved\)/), since(c, n).join(' | '));
  c.win.catLetGo();
  c.run(40);
  assert.ok(since(c, n).includes('bird: let go (the host saw no button held)'));
  assert.deepEqual(posts(c, 'grab').slice(-2), [true, false]);
});

test('in a view of its own her page reads the press in the view and adds the view\'s place on the stage, also while the view moves', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const { x } = c.b.pos;
  // The view's top-left corner in window points, moved by the test.
  let o = { x: 600, y: 150 };
  c.win.__deskHost.origin = () => ({ ...o });
  const inView = (type, px, py) => c.mouse(type, px - o.x, py + o.y);
  inView('mousedown', x, 560);
  c.run(350);
  assert.equal(c.b.mode, 'held', 'the press found her');
  for (let i = 1; i <= 20; i++) { inView('mousemove', x - 14 * i, 560 - 6 * i); c.run(33); }
  assert.ok(Math.abs(c.b.pos.x - (x - 280)) < 2, `she follows the hand: ${c.b.pos.x}`);
  // The view moves on under a hand that stays: so does she.
  o = { x: 420, y: 260 };
  inView('mousemove', x - 280, 440);
  c.run(200);
  assert.ok(Math.abs(c.b.pos.x - (x - 280)) < 2, `still under the hand: ${c.b.pos.x}`);
  inView('mouseup', x - 280, 440);
  c.run(100);
  assert.deepEqual(posts(c, 'grab'), [true, false]);
});

test('the menu\'s asks and her words answered by what she is doing, with their texts', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const say = (line, ms = 100) => { const n = c.logs().length; c.win.catCommand(line); c.run(ms); return since(c, n).slice(1); };
  assert.deepEqual(say('bird leave'), ['bird: already on the branch, leave ignored']);
  assert.deepEqual(say('bird spook'), ['bird: spook ignored, she is at home on the branch']);
  assert.deepEqual(say('bird toy off'), ['bird: toy off, nothing to stop, she is at home']);
  assert.deepEqual(say('bird toy off'), [], 'at most once in 5 s');
  assert.deepEqual(say('bird sit'), ['bird: sit: she is already on her seat']);
  assert.deepEqual(say('bird jump'), ['command? bird jump']);
  say('bird win', 9000);
  // out on a visit: the fun words are refused, a spook startles her
  assert.equal(c.b.visible, true);
  assert.deepEqual(say('bird song'), ['bird: already visiting']);
  assert.deepEqual(say('bird toy'), ['bird: toy refused']);
  assert.deepEqual(say('bird stalk'), ['bird: the cat will notice it now']);
  const floor = say('bird floor 300:left', 100);
  assert.deepEqual(floor.slice(0, 1), ['bird: asked to go to the floor at 300']);
  c.run(6000);
  assert.deepEqual([c.b.support.kind, Math.round(c.b.pos.x)], ['floor', 300]);
  // an ask during a take-off waits for the flight, then goes
  say('bird win', 100);
  assert.equal(c.b.mode, 'takeoff');
  assert.deepEqual(say('bird floor 500', 50), []);
  c.run(1000);
  assert.ok(c.logs().includes('bird: asked to go to the floor at 500'), since(c, 0).slice(-6).join(' | '));
  c.run(8000);
  assert.ok(say('bird spook', 50).some((l) => /^bird spook visit 1: asked from the menu/.test(l)));
});

test('the menu ask refused while she is held', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const { x } = c.b.pos;
  c.mouse('mousedown', x, 560);
  c.run(400);
  const n = c.logs().length;
  c.win.catCommand('bird leave');
  c.run(50);
  assert.deepEqual(since(c, n), ['command bird leave', 'bird: ask leave refused, she is held or startled']);
});

test('TimeOut on her branch: she sits with small flicks, never the same twice, reports home and full, and a chase invite fails at once', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'branch', win: 3, x: 0, need: 300 });
  c.run(60000);
  assert.ok(since(c, n).includes('bird: chill, sitting on the branch'));
  const clips = clipsSince(c, n);
  const seated = clips.slice(clips.indexOf('PipaM_sit'));
  assert.ok(seated.every((k) => k === 'PipaM_sit' || k.startsWith('PipaM_f-')), seated.join());
  const flicks = seated.filter((k) => k !== 'PipaM_sit');
  assert.ok(flicks.length >= 3, flicks.join());
  for (let i = 1; i < flicks.length; i++) assert.notEqual(flicks[i], flicks[i - 1]);
  const r = posts(c, 'chill').at(-1);
  assert.deepEqual([r.w, r.home, r.full, r.busy, r.at], [100, true, true, false, null], JSON.stringify(r));
  assert.ok(c.E.branch.extra > 0, 'her branch grew by the need');
  // nothing more while nothing changed
  const k = posts(c, 'chill').length;
  c.run(3000);
  assert.equal(posts(c, 'chill').length, k);
  // an invite while seated
  const m = c.logs().length;
  c.win.chaseOrder({ id: 1, role: 'runner', peer: 'cat-toffee', op: 'invite', at: 0 });
  assert.deepEqual(posts(c, 'chase').map((p) => p.slice(0, 3)), [[1, 1, 'failed']]);
  assert.ok(since(c, m).includes('chase 1: declined, TimeOut is on'));
  // a menu word pauses the seat; the sit word ends the pause
  c.win.catCommand('bird win');
  c.run(100);
  assert.ok(c.logs().includes('chill: paused for Pipa by menu word win (90 s)'));
  c.run(8000);
  assert.equal(c.b.support.kind, 'win', 'the visit went ahead');
  c.win.catCommand('bird sit');
  c.run(50);
  assert.equal(c.logs().filter((l) => l === 'chill: pause ended for Pipa (seat asked)').length, 1);
});

test('TimeOut on a window: she flies to the seat and sits; a window that is gone leaves her be; off she rises and flies home', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  let n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'win', win: 5, x: 300, need: 0 });
  c.run(8000);
  assert.ok(onBranch(c), 'window 5 is not there');
  assert.ok(!has(c, n, /chill, flying/));
  c.win.chillPlan({ on: true, mode: 'win', win: 7, x: 690, need: 0 });
  c.run(10000);
  assert.ok(since(c, n).includes('bird: chill, flying to window 7 at 676'), since(c, n).join(' | '));
  assert.deepEqual([c.b.support.kind, Math.round(c.b.pos.x), c.b.clip], ['win', 676, 'PipaM_sit']);
  assert.deepEqual(posts(c, 'chill').at(-1).at, [7, 676]);
  // the cat beside her seat does not drive her off
  c.peers = [{ name: 'cat-toffee', rect: [560, 640, 400, 470] }];
  c.run(3000);
  assert.equal(c.b.task.label, 'chill');
  c.peers = [];
  n = c.logs().length;
  c.win.chillPlan({ on: false });
  c.run(40000);
  const risen = clipsSince(c, n)[0];
  assert.ok(['Idle_01_Short', 'Stand_01_Short'].includes(risen), risen);
  assert.ok(has(c, n, /^flock0: landed on the branch/), since(c, n).join(' | '));
  // a plan with a field that is not sound is off
  n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'win', win: 7, x: 'left', need: 0 });
  c.run(5000);
  assert.ok(!has(c, n, /chill/));
});

test('TimeOut with the cat sitting at her seat: her flight is cut short, then she flies at the seat again and sits beside the cat', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.peers = [{ name: 'cat-toffee', rect: [600, 720, 400, 470] }];
  const n = c.logs().length;
  c.win.chillPlan({ on: true, mode: 'win', win: 7, x: 690, need: 0 });
  c.run(20000);
  const lines = since(c, n);
  assert.ok(lines.some((l) => /the cat is at the landing spot, lands at 676 instead/.test(l)), lines.join(' | '));
  assert.equal(lines.filter((l) => l.startsWith('bird: chill, flying to window')).length, 1, lines.join(' | '));
  assert.deepEqual([c.b.support.kind, Math.round(c.b.pos.x), c.b.clip], ['win', 676, 'PipaM_sit']);
});

test('a chase: she hops off her branch to a window and is ready; in a steal she takes the ball; ended in the air it goes at once and done comes after landing', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.peers = [{ name: 'hero-jolter', rect: [100, 160, 40, 160] }];
  const o = (op) => ({ id: 4, role: 'runner', peer: 'hero-jolter', op, at: 0, object: 'jolter-ball' });
  c.win.chaseOrder(o('invite'));
  c.run(100);
  assert.equal(posts(c, 'chase').length, 0, 'not ready while she hops');
  c.run(5000);
  assert.deepEqual(posts(c, 'chase').map((p) => p.slice(0, 3)), [[1, 4, 'ready']]);
  assert.equal(c.b.support.kind, 'win');
  c.win.chaseOrder(o('go'));
  c.win.chaseOrder(o('leave'));
  assert.deepEqual(posts(c, 'chase').map((p) => p[2]), ['ready', 'took']);
  assert.equal(c.E.chaseObject(), 'jolter-ball');
  c.run(1200);
  assert.notEqual(c.b.mode, 'ground');
  c.win.chaseOrder(o('end'));
  assert.equal(c.E.chaseObject(), null, 'gone from her beak at once');
  assert.ok(!posts(c, 'chase').some((p) => p[2] === 'done'));
  c.run(8000);
  assert.equal(c.b.mode, 'ground');
  assert.deepEqual(posts(c, 'chase').map((p) => p[2]), ['ready', 'took', 'zap', 'gone', 'done']);
  // an old id and a non-invite for a new id are ignored
  c.win.chaseOrder({ ...o('invite'), id: 3 });
  c.win.chaseOrder({ ...o('leave'), id: 9 });
  assert.equal(posts(c, 'chase').length, 5);
});

test('a chase invite she cannot answer in time fails with the reasons', async () => {
  const c = await pipa({ idle: 100 });
  const n = c.logs().length;
  c.win.chaseOrder({ id: 1, role: 'runner', peer: 'cat-toffee', op: 'invite', at: 0 });
  c.run(4400);
  assert.equal(posts(c, 'chase').length, 0);
  c.run(200);
  assert.deepEqual(posts(c, 'chase').map((p) => p.slice(0, 3)), [[1, 1, 'failed']]);
  assert.ok(since(c, n).includes('chase 1: invite timed out, not free: away'), since(c, n).join(' | '));
});

test('her outings: an ordinary visit, then a fun card, in turn; a pointer resting 1 s is not playable, 2 s is', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const F = c.E.fun;
  const deal = [];
  for (let i = 0; i < 6; i++) deal.push(F.nextOuting());
  assert.deepEqual(deal.map((d) => d === null), [true, false, true, false, true, false], deal.join());
  for (let i = 3; i < 6; i += 2) assert.notEqual(deal[i], deal[i - 2]);
  c.win.catMouse(400, 300);
  c.run(1000);
  assert.equal(F.pointerPlayable(), false);
  c.run(1000);
  assert.equal(F.pointerPlayable(), true);
  c.win.catMouse(985, 300);
  c.run(2000);
  assert.equal(F.pointerPlayable(), false, 'she does not fit there');
});

test('the pointer ride: she flaps at 400 pt/s, her box stays clear of the tip, and a 250 pt jump makes her let go', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.win.catMouse(400, 300);
  c.run(2000);
  const n = c.logs().length;
  c.win.catCommand('bird toy');
  c.run(7000);
  assert.deepEqual([c.b.support.kind, c.b.pos.x, c.b.pos.y], ['pointer', 400, 303], since(c, n).join(' | '));
  for (let i = 1; i <= 12; i++) { c.win.catMouse(400 + (400 / 30) * i, 300); c.run(1000 / 30); }
  assert.equal(c.b.clip, 'Flying_Hower');
  const r = posts(c, 'rect').at(-1);
  assert.ok(r[2] > 303 + 24, `the box bottom is raised: ${r}`);
  const k = c.logs().length;
  c.run(500);
  assert.equal(clipsSince(c, k)[0], 'Stand_00', 'standing again once the pointer slows');
  const m = c.logs().length;
  c.win.catMouse(c.b.pos.x - 250, 300);
  c.run(100);
  assert.ok(since(c, m).includes('fun: lets go of the pointer, the pointer jumped'), since(c, m).join(' | '));
  c.run(8000);
  assert.notEqual(c.b.support.kind, 'pointer');
});

test('gifts: one lying at a time, a window that closes takes its gift away; a song with no window top is sung on the branch', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.win.catMouse(300, 600);
  let n = c.logs().length;
  c.win.catCommand('bird gift note');
  c.run(40000);
  let lines = since(c, n);
  assert.ok(lines.some((l) => /^fun: gift \(note\), foraging at \d+$/.test(l)), lines.join(' | '));
  assert.ok(lines.some((l) => /^fun: taking it to window 7 at 340 \(under the pointer\)$/.test(l)), lines.join(' | '));
  assert.ok(lines.some((l) => /^fun: set the note down on window 7 at \d+$/.test(l)), lines.join(' | '));
  const first = c.E.fun.state.lying;
  assert.equal(first.kind, 'note');
  // the window moves: the note rides it
  c.win.catWindows([win(7, 250, 750, 400)]);
  c.run(100);
  assert.equal(c.E.fun.state.lying.x0, 250);
  n = c.logs().length;
  c.win.catCommand('bird gift twig');
  c.run(40000);
  lines = since(c, n);
  assert.ok(lines.includes('fun: the note fades (a new gift)'), lines.join(' | '));
  const lying = c.E.fun.state.lying;
  assert.equal(lying.kind, 'twig');
  if (lying.support.kind === 'win') {
    n = c.logs().length;
    c.win.catWindows([]);
    c.run(200);
    assert.ok(since(c, n).includes('fun: the twig fades (the window closed)'));
  }
  c.win.catWindows([]);
  c.run(30000);
  n = c.logs().length;
  c.win.catCommand('bird song');
  c.run(30000);
  lines = since(c, n);
  assert.ok(lines.includes('fun: song, no free window top: she sings on the branch'), lines.join(' | '));
  assert.ok(lines.some((l) => /^fun: song of [345]: /.test(l)));
  assert.ok(lines.includes('fun: the song is over'));
  assert.ok(lines.some((l) => /^bird: visit \d+ done \(the song is over\)/.test(l)));
  assert.ok(onBranch(c));
});

test('put away while pressed: the press ends with grab false, the chase is dropped, her props go', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.win.catMouse(300, 600);
  c.win.catCommand('bird gift note');
  c.run(40000);
  assert.ok(c.E.fun.state.lying, 'a note lies out');
  c.run(20000);
  const { x } = c.b.pos;
  c.mouse('mousedown', x, c.b.pos.y + 20);
  c.run(100);
  assert.equal(posts(c, 'grab').at(-1), true);
  const n = c.logs().length;
  c.win.pipaPutAway();
  c.run(100);
  assert.equal(posts(c, 'grab').at(-1), false);
  const lines = since(c, n);
  assert.ok(lines.includes('flock: put away (put away by the host), the branch goes in 2.5 s'), lines.join(' | '));
  assert.ok(lines.includes('fun: the note fades (put away)'), lines.join(' | '));
  c.mouse('mouseup', x, 600);
  c.win.pipaPutAway();
  c.run(1000);
  assert.equal(since(c, n).filter((l) => l.startsWith('flock: put away')).length, 1, 'once');
});

test('held for the cat\'s chase she is not spooked by the cat beside her, once logged; a react startles her', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const o = (op) => ({ id: 2, role: 'runner', peer: 'cat-toffee', op, at: 0 });
  c.win.chaseOrder(o('invite'));
  c.run(6000);
  assert.deepEqual(posts(c, 'chase').map((p) => p[2]), ['ready']);
  assert.equal(c.b.support.kind, 'win');
  const n = c.logs().length;
  const x = c.b.pos.x;
  c.peers = [{ name: 'cat-toffee', rect: [x + 20, x + 100, 400, 470] }];
  c.run(2000);
  assert.equal(c.b.support.kind, 'win', 'not spooked');
  assert.deepEqual(since(c, n).filter((l) => l.startsWith('chase 2: spook skipped')), ['chase 2: spook skipped (the cat came too close), the cat is the chaser']);
  c.win.chaseOrder(o('react'));
  c.run(100);
  assert.ok(c.logs().slice(n).includes('flock0 add Add_Look_Down') || c.logs().slice(n).includes('bird add Add_Look_Down'));
  // the stage ends it: dropped, done, and her own life goes on
  c.win.chaseOrder(o('end'));
  assert.deepEqual(posts(c, 'chase').map((p) => p[2]), ['ready', 'done']);
  assert.ok(c.logs().includes('chase 2: dropped (end)'));
});

test('her props layer: a lying note in her wing colour and rising notes in hers while she sings', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  const layer = { style: {}, innerHTML: '' };
  const shown = [];
  c.win.document.createElementNS = (ns, tag) => { assert.equal(tag, 'svg'); return layer; };
  const grab = () => shown.push(layer.innerHTML);
  c.win.catMouse(300, 600);
  c.win.catCommand('bird gift note');
  for (let i = 0; i < 400; i++) { c.run(100); grab(); }
  assert.deepEqual([layer.style.position, layer.style.pointerEvents, layer.style.overflow], ['fixed', 'none', 'visible']);
  assert.ok(shown.some((s) => s.includes('fill="#2456b4"')), 'the note in the bluebird wing colour');
  const lying = c.E.fun.state.lying;
  assert.ok(layer.innerHTML.includes(`translate(${lying.x.toFixed(1)} ${(800 - lying.y - 1.5).toFixed(1)}) rotate(${-6 * lying.face}) scale(0.9)`), layer.innerHTML);
  c.win.catWindows([]);
  c.run(30000);
  shown.length = 0;
  c.win.catCommand('bird song');
  for (let i = 0; i < 200; i++) { c.run(100); grab(); }
  const notes = shown.map((s) => (s.match(/<ellipse/g) || []).length);
  assert.ok(Math.max(...notes) >= 4, `notes rise while she sings: ${Math.max(...notes)} heads at most`);
  assert.ok(shown.some((s) => s.includes('fill="#0c2257"') && s.includes('fill="#5aa6ff"')), 'each note in her edge and fill colours');
  c.run(5000);
  assert.equal(c.E.fun.state.notes.length, 0, 'the notes are gone once the song is over');
});

test('steals: the ball goes back beside Jolter on his surface; the card waits for Corvan and fails when he does not come', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.peers = [{ name: 'hero-jolter', rect: [100, 160, 40, 160] }];
  const o = (op, id, peer, object) => ({ id, role: 'runner', peer, op, at: 0, object });
  c.win.chaseOrder(o('invite', 1, 'hero-jolter', 'jolter-ball'));
  c.run(6000);
  c.win.chaseOrder(o('leave', 1, 'hero-jolter', 'jolter-ball'));
  c.run(30000);
  assert.deepEqual(posts(c, 'chase').map((p) => p[2]), ['ready', 'took', 'zap', 'gone', 'gave']);
  assert.ok(c.logs().some((l) => /landed on the floor at 230,/.test(l)), 'his half width + 70 from his middle, on her side');
  assert.equal(c.E.chaseObject(), null, 'handed over');
  c.win.chaseOrder(o('end', 1, 'hero-jolter', 'jolter-ball'));
  assert.equal(posts(c, 'chase').at(-1)[2], 'done');
  c.run(30000);
  // Corvan on the floor who never comes to her surface
  c.peers = [{ name: 'hero-corvan', rect: [100, 160, 40, 180] }];
  const n = posts(c, 'chase').length;
  c.win.chaseOrder(o('invite', 2, 'hero-corvan', 'corvan-card'));
  c.run(6000);
  c.win.chaseOrder(o('leave', 2, 'hero-corvan', 'corvan-card'));
  c.run(8000);
  // he stands away on a window she did not land on: he does not come
  c.peers = [{ name: 'hero-corvan', rect: [400, 460, 400, 540] }];
  c.run(40000);
  const states = posts(c, 'chase').slice(n).map((p) => p[2]);
  assert.equal(states[0], 'ready');
  assert.ok(states.includes('took'));
  assert.equal(states.at(-1), 'failed', states.join());
  assert.ok(c.logs().includes('chase 2: dropped (he did not come), failed'), c.logs().filter((l) => l.startsWith('chase 2')).join(' | '));
});

test('a guest ask that comes with the stage\'s peers grows her branch, though the page kit keeps only the boxes', async () => {
  const c = await startPage(character, { seed: 5, canvas2d: true, apart: true });
  c.win.catWindows([]);
  c.win.catScreen(SCR);
  c.win.catIdle(10);
  c.run(8000);
  const before = posts(c, 'branch').length;
  const peers = (want) => [{ name: 'hero-jolter', rect: [300, 340, 40, 160], guest: want ? { want } : null }];
  for (let i = 0; i < 20; i++) { c.win.apartPeers(peers(1)); c.run(100); }
  assert.deepEqual(posts(c, 'branch').slice(before).map((p) => [p.key, p.growing]), [['1000x800x40x25#1+g80', 0], ['1000x800x40x25#1+g80', 1]]);
  for (let i = 0; i < 50; i++) { c.win.apartPeers(peers(0)); c.run(100); }
  assert.equal(posts(c, 'branch').at(-1).key, '1000x800x40x25#1', 'back once nobody asks');
});

test('held for Jolter\'s chase, the cat coming close startles her: the chase fails and her flight goes on', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.peers = [{ name: 'hero-jolter', rect: [100, 160, 40, 160] }];
  c.win.chaseOrder({ id: 5, role: 'runner', peer: 'hero-jolter', op: 'invite', at: 0 });
  c.run(6000);
  assert.equal(posts(c, 'chase').at(-1)[2], 'ready');
  const x = c.b.pos.x;
  c.peers = [...c.peers, { name: 'cat-toffee', rect: [x + 20, x + 100, 400, 470] }];
  c.run(300);
  assert.equal(posts(c, 'chase').at(-1)[2], 'failed');
  assert.ok(c.logs().includes('chase 5: dropped (spooked), failed'));
  assert.equal(c.b.task.label, 'flee', 'still fleeing');
});

test('what she posts for TimeOut and chases reads back the same through the stage\'s own checks', async () => {
  const { BrambleChill, BrambleChase } = loadPage(['settings3d.js', 'stage-chill.js', 'stage-chase.js']);
  const c = await pipa({ wins: [win(7, 200, 700, 400), win(8, 100, 500, 250)] });
  c.win.chillPlan({ on: true, mode: 'win', win: 7, x: 300, need: 0 });
  c.run(20000);
  c.win.chillPlan({ on: true, mode: 'branch', win: null, x: 0, need: 300 });
  c.run(30000);
  c.win.chillPlan({ on: false });
  c.run(5000);
  c.peers = [{ name: 'hero-jolter', rect: [100, 160, 40, 160] }];
  const o = (op, id) => ({ id, role: 'runner', peer: 'hero-jolter', op, at: 0, object: 'jolter-ball' });
  c.win.chaseOrder(o('invite', 1));
  c.run(6000);
  c.win.chaseOrder(o('leave', 1));
  c.run(30000);
  c.win.chaseOrder(o('end', 1));
  const chill = posts(c, 'chill');
  assert.ok(chill.length >= 4 && chill.some((r) => r.at) && chill.some((r) => r.full) && chill.some((r) => r.home));
  for (const r of chill) assert.deepEqual(plain(BrambleChill.sanitizeReport(r)), { ...r, stuck: false }, JSON.stringify(r));
  const chase = posts(c, 'chase');
  assert.ok(chase.length >= 5);
  for (const r of chase) assert.deepEqual(plain(BrambleChase.sanitizeReport(r)), r, JSON.stringify(r));
});
