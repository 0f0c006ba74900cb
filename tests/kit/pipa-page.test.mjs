// Pipa's page in Node on her generated model (page-harness.mjs, a stepped
// clock): her start and arrival on her branch, the branch's posts and a
// guest lengthening it, her colour words and the stored colour, visits and
// the landing choice, riding and leaving a window, her canvas fitted to her,
// her eye card facing left and a position that is not a number.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import * as THREE from 'three';
import { character } from '../../src/3d/bluebird/character.js';
import { startPage, renderer } from './page-harness.mjs';

const SCR = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };
const R = JSON.parse(fs.readFileSync(path.join(import.meta.dirname, '../../src/roster.json'), 'utf8'));
const win = (id, x0, x1, top, bottom = 100) => ({ id, x0, x1, top, bottom, app: '' });
const since = (c, n) => c.logs().slice(n);
const posts = (c, name) => c.posts.filter((p) => p[0] === name);
const settle = () => new Promise((r) => setTimeout(r, 300));
// The page kit's view of the others, as the stage's apartPeers would give it.
function peersOf(c, list) {
  c.E.apart = { live: () => list, mine() {}, claim() {}, release() {}, free: () => true, name: 'bird' };
}
function store(init = {}) {
  const m = new Map(Object.entries(init));
  return { m, getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => m.set(k, String(v)) };
}

async function pipa({ seed = 5, wins = [], idle = 10, more = {} } = {}) {
  const c = await startPage(character, { seed, canvas2d: true, ...more });
  c.E = c.api.engine;
  c.b = c.hero;
  peersOf(c, []);
  c.win.catWindows(wins);
  c.win.catScreen(SCR);
  c.win.catIdle(idle);
  // a user who is not typing: the pointer travels
  c.move = () => { for (let i = 0; i < 4; i++) c.win.catMouse(100 + 40 * (i % 2), 100); };
  c.move();
  return c;
}
const home = (c) => c.logs().some((l) => /^flock0: landed on the branch at 882,\d+ visit 0$/.test(l));

test('her start: ready once, her listeners, the branch posted twice 1.4 s apart, and she flies in to her slot', async () => {
  const c = await pipa();
  assert.deepEqual(posts(c, 'ready'), [['ready', 1]]);
  const names = R.kinds.bird.listeners;
  assert.deepEqual(c.defined.sort(), [names.screen, names.windows, names.pointer, names.idle, names.command, names.letGo, names.putAway, names.chill, names.chase].sort());
  assert.ok(c.logs().some((l) => /^bird: model \d+ clips, scale \d+\.\d, hop 0\.\d\d-0\.\d\d s at \d+\.\d pt\/s, lift 0\.\d\d s, touch 0\.\d\d s, pin \d+\.\d pt$/.test(l)), c.logs().join(' | '));
  assert.ok(c.logs().includes('bird: colour bluebird'));
  assert.ok(c.logs().includes('flock: branch on the right edge, perch 704-930 at 525 pt, 1 bird(s)'));
  const [first] = posts(c, 'branch');
  const v = first[1];
  assert.deepEqual([v.v, v.key, v.side, v.edgeX, v.yb, v.L, v.a, v.b, v.growing], [1, '1000x800x40x25#1', 1, 1000, 525, 330, 704, 930, 0]);
  assert.equal(v.line.length, 84);
  assert.deepEqual(v.line[0], [1000, 525]);
  assert.deepEqual(v.held, [[824.5, 939.5]]);
  c.run(1350);
  assert.equal(posts(c, 'branch').length, 1, 'not before 1.4 s');
  c.run(100);
  const second = posts(c, 'branch');
  assert.equal(second.length, 2);
  assert.deepEqual({ ...second[1][1], growing: 0 }, v, 'the same key and shape, now grown');
  assert.equal(second[1][1].growing, 1);
  c.run(6000);
  assert.ok(home(c), c.logs().slice(-5).join(' | '));
  assert.equal(c.b.mode, 'ground');
  assert.equal(c.b.support.kind, 'branch');
  assert.equal(posts(c, 'branch').length, 2, 'nothing more while nothing changes');
  // on the ground she moves only inside a hop's airborne window
  const hop = c.b.m;
  assert.ok(hop.tb > hop.ta && hop.v > 0);
  // her clips on the branch are from her life, logged with the task and place
  assert.ok(c.logs().some((l) => /^flock0 clip \S+ {2}\[life\] mode ground visit 0 at 882,\d+$/.test(l)));
  // the box she tells
  const r = posts(c, 'rect').at(-1)[1];
  assert.ok(r[0] < 882 && r[1] > 882 && r[2] < 532 && r[2] > 520 && r[3] > 560 && r[3] < 640, r.join());
});

test('a guest on the branch lengthens it by 80 in two posts, and it shrinks back 3 s after the guest left', async () => {
  const c = await pipa();
  c.run(8000);
  const n = posts(c, 'branch').length;
  peersOf(c, [{ name: 'hero-jolter', rect: [300, 340, 40, 160], guest: { want: 1 } }]);
  c.run(100);
  c.run(1500);
  const grown = posts(c, 'branch').slice(n);
  assert.deepEqual(grown.map((p) => [p[1].key, p[1].growing, p[1].L]), [['1000x800x40x25#1+g80', 0, 410], ['1000x800x40x25#1+g80', 1, 410]]);
  assert.equal(grown[0][1].line.length, 104);
  assert.equal(c.E.branch.extra, 80);
  peersOf(c, []);
  c.run(2900);
  assert.equal(posts(c, 'branch').length, n + 2, 'still grown 2.9 s after');
  c.run(1600);
  const back = posts(c, 'branch').slice(n + 2);
  assert.deepEqual(back.map((p) => [p[1].key, p[1].growing, p[1].L]), [['1000x800x40x25#1', 0, 330], ['1000x800x40x25#1', 1, 330]]);
  // a screen change with a guest on the branch keeps the old one, posted once as it is
  peersOf(c, [{ name: 'hero-jolter', rect: [800, 840, 520, 640], guest: null }]);
  const m = posts(c, 'branch').length;
  c.win.catScreen({ ...SCR, w: 1200 });
  c.run(500);
  assert.ok(c.logs().includes('flock: the screen changed with a guest on the branch, it makes way first'));
  assert.deepEqual(posts(c, 'branch').slice(m).map((p) => [p[1].key, p[1].growing]), [['1000x800x40x25#1', 0]]);
  peersOf(c, []);
  c.run(200);
  assert.equal(posts(c, 'branch').at(-1)[1].key, '1200x800x40x25#1', 'rebuilt once nobody is on it');
  // put away: null once, nothing more
  c.win.pipaPutAway();
  c.run(5000);
  const last = posts(c, 'branch');
  assert.equal(last.at(-1)[1], null);
  assert.equal(last.filter((p) => p[1] === null).length, 1);
  assert.equal(c.b.shown, false);
  assert.deepEqual(posts(c, 'rect').at(-1)[1], [0, 0, 0, 0], 'no box where she was');
});

test('her colour words: a colouring is worn and stored only once the model wears it; an unknown word or stored value is not', async () => {
  const s = store({ pipaColour: 'pink' });
  const c = await pipa({ more: { store: s } });
  assert.equal(s.m.get('pipaColour'), 'bluebird', 'an unknown stored colour becomes bluebird');
  c.run(8000);
  const beaks = () => ['Thin', 'Conical', 'Heavy'].filter((k) => c.E.model.getObjectByName(`PipaBeak${k}`).visible && c.E.model.getObjectByName(`PipaBeakLower${k}`).visible);
  assert.deepEqual(beaks(), ['Thin']);
  const n = c.logs().length;
  c.win.catCommand('bird colour crow');
  assert.equal(s.m.get('pipaColour'), 'bluebird', 'not stored before the engine confirms it');
  await settle();
  c.win.catCommand('bird colour pink');
  c.win.catCommand('bird colour ../crow');
  await settle();
  assert.deepEqual(since(c, n), ['command bird colour crow', 'bird: colour crow', 'command bird colour pink', 'command? bird colour pink', 'command bird colour ../crow', 'command? bird colour ../crow']);
  assert.equal(s.m.get('pipaColour'), 'crow');
  assert.equal(c.b.colour, 'crow');
  assert.deepEqual(beaks(), ['Heavy']);
  c.win.catCommand('bird colour canary');
  await settle();
  assert.deepEqual(beaks(), ['Conical']);
  const leg = c.E.model.getObjectByName('PipaLegL').material.color.getHexString();
  assert.equal(leg, new THREE.Color('#e6a898').getHexString());
  // a stored colouring is worn at load
  const d = await pipa({ more: { store: store({ pipaColour: 'canary' }) } });
  assert.ok(d.logs().includes('bird: colour canary'));
});

test('visits: asked for a window she lands on its top and rides it; closed under her she flies home; with no window top an ordinary visit does not happen', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.run(8000);
  c.move();
  c.win.catCommand('bird win');
  c.run(8000);
  const landed = c.logs().find((l) => l.startsWith('bird: landed on window 7 at '));
  assert.ok(landed, c.logs().filter((l) => !/ clip | add /.test(l)).slice(-6).join(' | '));
  assert.match(landed, /^bird: landed on window 7 at (\d+),400 visit 1$/);
  const x = +landed.match(/at (\d+),/)[1];
  assert.ok(x >= 260 && x <= 640, `${x} within the top less 60`);
  assert.deepEqual([c.b.support.kind, c.b.mode, c.b.visible], ['win', 'ground', true]);
  // the window moves 30 pt: she rides it
  const x0 = c.b.pos.x;
  c.win.catWindows([win(7, 230, 730, 400)]);
  c.run(200);
  assert.ok(Math.abs(c.b.pos.x - (x0 + 30)) < 21, `${c.b.pos.x} from ${x0}`);
  assert.equal(c.b.support.kind, 'win');
  // it closes: a spook, down to the floor line near by (the only other
  // perch), a short stay and home to the branch
  const n = c.logs().length;
  c.win.catWindows([]);
  c.run(30000);
  const lines = since(c, n).filter((l) => !/ clip | add /.test(l));
  assert.match(lines[0], /^bird spook visit 1: the window closed; gap -$/);
  assert.ok(lines.some((l) => /^bird: flees to the floor at \d+$/.test(l)), lines.join(' | '));
  assert.ok(lines.some((l) => /^bird: landed on the branch at 882,\d+ visit 1$/.test(l)), lines.join(' | '));
  assert.ok(lines.some((l) => /^bird: visit 1 done \(the visit is over\); nearest cat - pt; stalked no; back in \d+ s$/.test(l)));
  // her visit comes due with no window top: she stays home and looks again in 60 to 120 s
  c.b.nextVisit = c.b.clock;
  c.move();
  c.run(300);
  const stay = c.logs().find((l) => l.startsWith('bird: no free window top to watch from'));
  assert.match(stay, /^bird: no free window top to watch from, she stays on her branch \(next look in (\d+) s\)$/);
  const wait = +stay.match(/in (\d+) s/)[1];
  assert.ok(wait >= 60 && wait <= 120);
  assert.equal(c.b.support.kind, 'branch');
  // asked for the floor, she goes there all the same
  c.win.catCommand('bird floor');
  c.run(8000);
  assert.ok(c.logs().some((l) => /^bird: landed on the floor at \d+,40 visit 2$/.test(l)));
});

test('a window moved far or up under the menu bar sends her off it', async () => {
  const cases = [[400, win(7, 450, 950, 400), 'the window jumped away'], [400, win(7, 200, 700, 600), 'the window jumped away'], [600, win(7, 200, 700, 660, 300), 'the window went up under the menu bar']];
  for (const [top, moved, why] of cases) {
    const c = await pipa({ wins: [win(7, 200, 700, top)] });
    c.run(8000);
    c.move();
    c.win.catCommand('bird win');
    c.run(8000);
    assert.equal(c.b.support.kind, 'win');
    const n = c.logs().length;
    c.win.catWindows([moved]);
    c.run(300);
    assert.ok(since(c, n).some((l) => l.startsWith(`bird spook visit 1: ${why}`)), since(c, n).join(' | '));
  }
});

test('her canvas: only as large as the box around her, it follows her in flight and on a window, holds all of her, and is cleared once and hidden when she goes', async () => {
  const sizes = [];
  const drawn = [];
  let c = null;
  const box = new THREE.Box3();
  const rec = {
    ...renderer,
    domElement: { style: {} },
    setSize: (w, h) => sizes.push([w, h]),
    // what the camera sees against her whole skinned mesh on the screen,
    // every fifth picture
    render: (scene, cam) => {
      const n = drawn.length;
      const seen = [cam.left, cam.right, cam.bottom, cam.top];
      const her = c && c.b.shown && c.E.holder.visible && n % 5 === 0 ? box.setFromObject(c.E.model, true) : null;
      // what of her is on the screen
      const on = her && [Math.max(0, her.min.x), Math.min(SCR.w, her.max.x), Math.max(0, her.min.y), Math.min(SCR.h, her.max.y)];
      drawn.push({ seen, her: on && on[1] > on[0] && on[3] > on[2] ? on : null, mode: c && c.b.mode, shown: c && c.b.shown, display: rec.domElement.style.display });
    },
  };
  c = await pipa({ wins: [win(7, 200, 700, 500)], more: { renderer: rec } });
  // not shown at the page's corner before it has a place over her
  assert.equal(rec.domElement.style.display, 'none');
  c.run(8000);
  c.move();
  c.win.catCommand('bird win');
  c.run(8000);
  assert.equal(c.b.support.kind, 'win');
  c.win.catCommand('bird leave');
  c.run(8000);
  assert.ok(sizes.length > 1, 'the canvas was fitted again as she flew');
  for (const [w, h] of sizes) assert.ok(w <= 600 && h <= 600, `a canvas of ${w} x ${h} on a 1000 x 800 screen`);
  const checked = drawn.filter((d) => d.her);
  assert.ok(checked.some((d) => d.mode === 'air') && checked.some((d) => d.mode === 'ground'), 'drawn both in flight and standing');
  for (const { seen, her, mode, display } of checked) {
    assert.ok(her[0] >= seen[0] && her[1] <= seen[1] && her[2] >= seen[2] && her[3] <= seen[3], `${mode}: her ${her.map(Math.round)} outside the canvas ${seen}`);
    assert.equal(display, '', `${mode}: drawn in a hidden canvas`);
  }
  const lefts = new Set(drawn.map((d) => Math.round(d.seen[0])));
  assert.ok(lefts.size > 3, 'the canvas moved with her');
  // her frame rate at rest: a still pose is drawn less often than stepped
  assert.ok(c.E.perf.draws < c.E.perf.steps);
  assert.match(c.E.perfLine(), /, canvas \d+ px per drawn frame, 0 errors$/);
  // put away: one cleared picture, then none
  c.win.pipaPutAway();
  c.run(300);
  const n = drawn.length;
  c.run(2000);
  assert.equal(drawn.length, n, 'nothing drawn out of sight');
  assert.equal(drawn.at(-1).shown, false);
  assert.equal(rec.domElement.style.display, 'none', 'an empty canvas left shown where she went');
});

test('facing left her eye card sits on the side toward the viewer, and a toggled card is never half grown', async () => {
  const c = await pipa();
  c.run(8000);
  const eye = c.E.model.getObjectByName('PipaEye');
  const head = c.E.bones.RigHead;
  const v = new THREE.Vector3(), h = new THREE.Vector3();
  const side = (face) => {
    c.b.face = face;
    c.b.yaw = (face * Math.PI) / 2;
    c.run(100);
    eye.getWorldPosition(v);
    head.getWorldPosition(h);
    return v.z - h.z;
  };
  assert.ok(side(1) > 0, 'facing right');
  assert.ok(side(-1) > 0, 'facing left, mirrored to the near side');
  assert.equal(c.E.cards.mirrored, true);
  // through a cross-fade from her blink the shut eye is whole or a speck
  const lid = c.E.model.getObjectByName('PipaEyeShut');
  c.E.play('PipaM_f-blink', 0);
  for (let i = 0; i < 30; i++) {
    c.run(33);
    if (i === 8) c.E.play('Idle_01_Short', 0.3);
    assert.ok(lid.scale.x === 1 || lid.scale.x === 1000, `${lid.scale.x}`);
  }
});

test('a position that is not a number hides her for the frame and puts her back on her slot', async () => {
  const c = await pipa();
  c.run(8000);
  const n = c.logs().length;
  c.b.pos.x = NaN;
  c.run(100);
  assert.ok(since(c, n).includes('monitor: NaN in bird 0 position'), since(c, n).join(' | '));
  assert.equal(c.b.pos.x, 882);
  assert.ok(posts(c, 'rect').every((p) => p[1].every(Number.isFinite)));
  c.run(500);
  assert.equal(c.E.holder.visible, true, 'shown again from her slot');
});

test('the quiet words: out she stays home and holds her words but state, colour and leave; in she is free; a word she lacks is asked back', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.run(8000);
  const cases = [
    ['bird quiet out left', ['quiet: gone (home on her branch)'], ['gone', 'left']],
    ['bird win', ['quiet: win held']],
    ['bird floor 300', ['quiet: floor held']],
    ['bird leave', ['bird: already on the branch, leave ignored']],
    ['bird quiet sideways up', ['quiet: say out or in, then left or right']],
    ['bird quiet in right', ['quiet: back (home on her branch)'], ['back', 'right']],
    ['bird nonsense', ['command? bird nonsense']],
    ['hello', ['command? hello']],
    ['bird colour', ['command? bird colour']],
  ];
  for (const [line, want, quiet] of cases) {
    const n = c.logs().length, q = posts(c, 'quiet').length;
    c.win.catCommand(line);
    c.run(100);
    assert.deepEqual(since(c, n).filter((l) => !/ clip | add /.test(l)), [`command ${line}`, ...want], line);
    assert.deepEqual(posts(c, 'quiet').slice(q).map((p) => p[1]), quiet ? [quiet] : [], line);
  }
  assert.equal(c.b.support.kind, 'branch', 'no visit while quiet');
  // quiet while out on a visit: she flies home first
  c.move();
  c.win.catCommand('bird win');
  c.run(8000);
  assert.equal(c.b.support.kind, 'win');
  c.win.catCommand('bird quiet out right');
  c.run(8000);
  assert.deepEqual([c.b.support.kind, c.b.mode], ['branch', 'ground']);
});

test('the cat at her branch sends her out even to the floor, a hero beside it makes her shuffle once, the cat near her on a visit startles her', async () => {
  const c = await pipa();
  c.run(8000);
  const slot = 882;
  const x0 = c.b.pos.x;
  // a hero beside her: one shuffle, not again until he has been 140 away
  peersOf(c, [{ name: 'hero-jolter', rect: [slot - 120, slot - 60, 520, 640] }]);
  c.run(100);
  assert.equal(c.b.task.label, 'shuffle');
  for (let i = 0; i < 40 && c.b.task.label === 'shuffle'; i++) c.run(100);
  assert.ok(c.b.pos.x > x0 + 10 && c.b.pos.x <= slot + 20.5, `${c.b.pos.x} from ${x0}, toward her slot's far side`);
  c.run(5500);
  const shuffles = () => c.logs().filter((l) => l === 'flock0: a hero is near the branch, she shuffles over').length;
  assert.equal(shuffles(), 1);
  // the cat on the branch, no window top anywhere: she goes out to the floor, far from it
  const n = c.logs().length;
  peersOf(c, [{ name: 'cat-toffee', rect: [slot - 150, slot - 50, 525, 610] }]);
  c.run(9000);
  const lines = since(c, n).filter((l) => !/ clip | add /.test(l));
  assert.match(lines.find((l) => l.startsWith('bird: visit 1')), /^bird: visit 1 \(now and then\), flying down from the branch to the floor at (\d+)$/);
  const landed = lines.find((l) => l.startsWith('bird: landed on the floor'));
  assert.ok(landed, lines.join(' | '));
  const x = +landed.match(/at (\d+),/)[1];
  const d = Math.hypot(x - (slot - 100), 40 - 567.5);
  assert.ok(d >= 300 && d <= 600, `${x}: ${d} pt from the cat`);
  // the cat comes up to her on the floor: startled, home
  const m = c.logs().length;
  peersOf(c, [{ name: 'cat-toffee', rect: [x + 30, x + 130, 40, 125] }]);
  c.run(300);
  assert.ok(since(c, m).some((l) => /^bird spook visit 1: the cat came too close; gap \d+$/.test(l)), since(c, m).join(' | '));
});

test('startled on a visit she flees to a near perch away from the cat, stays and flies home', async () => {
  const c = await pipa({ wins: [win(7, 100, 450, 400), win(8, 520, 900, 300)] });
  c.run(8000);
  c.move();
  c.E.target = () => ({ x: 380, y: 400, support: { kind: 'win', id: 7, x0: 100, top: 400 } });
  c.win.catCommand('bird win');
  c.run(8000);
  assert.equal(c.b.support.id, 7);
  const n = c.logs().length;
  // the cat climbs onto her window from the left
  peersOf(c, [{ name: 'cat-toffee', rect: [c.b.pos.x - 120, c.b.pos.x - 30, 400, 485] }]);
  c.run(300);
  peersOf(c, []);
  c.run(9000);
  const lines = since(c, n).filter((l) => !/ clip | add /.test(l));
  assert.match(lines[0], /^bird spook visit 1: the cat came too close; gap \d+$/);
  const to = lines.find((l) => l.startsWith('bird: flees to '));
  assert.ok(to, lines.join(' | '));
  const m = to.match(/^bird: flees to (window 8|the floor) at (\d+)$/);
  assert.ok(m && +m[2] > 380, `${to}: on the side away from the cat`);
  assert.ok(lines.some((l) => l.startsWith(`bird: landed on ${m[1]} at `)), lines.join(' | '));
  c.run(20000);
  assert.ok(c.logs().some((l) => /^bird: visit 1 done \(the visit is over\)/.test(l)));
  assert.equal(c.b.support.kind, 'branch');
});

test('her spook, toy, sit, stalk and watch words, at home and out on a visit', async () => {
  const c = await pipa({ wins: [win(7, 200, 700, 400)] });
  c.run(8000);
  const say = (line, ms = 100) => {
    const n = c.logs().length;
    c.move();
    c.win.catCommand(line);
    c.run(ms);
    return since(c, n);
  };
  const plain = (ls) => ls.filter((l) => !/ clip | add /.test(l));
  const home = [
    ['bird spook', ['bird: spook ignored, she is at home on the branch'], 'PipaM_f-ruffle'],
    ['bird toy', ['bird: toy refused']],
    ['bird toy off', ['bird: toy off, nothing to stop, she is at home']],
    ['bird toy off', [], null, 'at most once in 5 s'],
    ['bird sit', ['bird: sit: she is already on her seat'], 'PipaM_f-ruffle'],
  ];
  for (const [line, want, clip, why] of home) {
    const ls = say(line, 400);
    assert.deepEqual(plain(ls), [`command ${line}`, ...want], why || line);
    if (clip) assert.ok(ls.some((l) => l.startsWith(`flock0 clip ${clip} `)), `${line}: ${ls.join(' | ')}`);
  }
  assert.deepEqual([c.b.support.kind, c.b.visits], ['branch', 0], 'none of them sent her out');
  c.run(5000);
  assert.deepEqual(plain(say('bird toy off')), ['command bird toy off', 'bird: toy off, nothing to stop, she is at home'], 'said again after 5 s');

  // watch sends her to a window top; out there the test words only note the cat
  assert.match(plain(say('bird watch'))[1] || '', /^bird: visit 1 \(win\), flying down from the branch to window 7 at \d+$/);
  c.run(8000);
  assert.deepEqual([c.b.support.kind, c.b.visible], ['win', true]);
  const out = [
    ['bird stalk', ['bird: the cat will notice it now']],
    ['bird watch', ['bird: the cat will notice it now']],
    ['bird toy', ['bird: toy refused']],
  ];
  for (const [line, want] of out) assert.deepEqual(plain(say(line)), [`command ${line}`, ...want], line);
  assert.deepEqual(plain(say('bird toy off')).slice(0, 2), ['command bird toy off', 'bird: leaving, the toy is over']);
  c.run(8000);
  assert.deepEqual([c.b.support.kind, c.b.mode, c.b.visible], ['branch', 'ground', false]);
  assert.ok(c.logs().some((l) => /^bird: visit 1 done \(the toy is over\)/.test(l)));

  // stalk sends her down to the floor; spook out there startles her
  assert.match(plain(say('bird stalk'))[1] || '', /^bird: visit 2 \(floor\), flying down from the branch to the floor at \d+$/);
  c.run(8000);
  assert.equal(c.b.support.kind, 'floor');
  const ls = plain(say('bird spook', 300));
  assert.match(ls[1], /^bird spook visit 2: asked from the menu; gap -$/);
  assert.equal(c.b.mode === 'ground', false, 'off at once');
});
