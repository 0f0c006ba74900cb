// Corvan's fun moments: where a shadow animal, the card's return and his
// sparring double go (or why nowhere), the door handshake against a fake
// Toffee walking through its states and failing each way, and the fun
// words as the stage sends them.
import test from 'node:test';
import assert from 'node:assert/strict';
import {
  pickPatch, pickCardSource, pickSpar, onFace, animalAlpha, doorTick, decodeDoor, DOOR_IDLE, ST, nextSeq, funWord, cardSourceLine,
} from '../../src/3d/hero-corvan/fun-corvan.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { startPage } from '../kit/page-harness.mjs';

const H = 120;
const screen = { left: 0, right: 1920, floor: 48, top: 1055 };
const win = (id, x0, x1, top, bottom) => ({ id, x0, x1, top, bottom });
const all = () => true;

test('the shadow animal\'s patch: his own window\'s face, his facing side first, else the floor beside him', () => {
  const w = win(1, 200, 1400, 700, 100);
  const p = pickPatch({ x: 800, y: 700, face: 1, H, wins: [w], standId: 1, screen, free: all });
  // cy = min(700 - 24 - 42, 700 - 66) = 634; cx = 800 + 120
  assert.deepEqual([p.place, p.box], ['window 1', [920 - 54, 920 + 54, 634 - 42, 634 + 42]]);
  // his facing side taken by a pet: the other side
  const q = pickPatch({ x: 800, y: 700, face: 1, H, wins: [w], standId: 1, screen, free: (b) => b[0] < 800 });
  assert.equal(q.box[0], 680 - 54);
  // a window in front over his own window's face: the floor beside him
  const front = win(2, 100, 1500, 900, 400);
  const f = pickPatch({ x: 800, y: 700, face: 1, H, wins: [front, w], standId: 1, screen, free: all });
  assert.deepEqual([f.place, f.box], ['the floor', [932 - 54, 932 + 54, 108 - 42, 108 + 42]]);
  const none = pickPatch({ x: 800, y: 48, face: -1, H, wins: [], standId: undefined, screen, free: all });
  assert.deepEqual([none.place, none.box], ['the floor', [668 - 54, 668 + 54, 108 - 42, 108 + 42]]);
  assert.equal(pickPatch({ x: 800, y: 48, face: 1, H, wins: [], screen, free: () => false }), null);
  assert.equal(onFace([front, w], 1, [700, 800, 300, 380], screen), true);
  assert.equal(onFace([front, w], 1, [700, 800, 350, 450], screen), false);
  assert.deepEqual([animalAlpha('cat', 0), animalAlpha('cat', 0.225), animalAlpha('cat', 2), animalAlpha('cat', 4)], [0, 0.5, 1, 0]);
});

test('the card comes back from the nearest clear window edge, else a pool at his feet, else his hand', () => {
  const hand = [800, 150];
  const ahead = [860, 48];
  const wins = [win(1, 1000, 1400, 600, 100), win(2, 100, 500, 500, 100)];
  const e = pickCardSource({ hand, ahead, H, wins, screen, free: all });
  assert.deepEqual([e.kind, e.id, e.x, e.y], ['edge', 1, 1000, 150]);
  assert.equal(cardSourceLine(e), 'card: comes back from the edge of window 1');
  // a pet just outside window 1's near edge: window 2's edge instead
  const blocked = (b) => b[0] !== 1000 && b[1] !== 1000;
  assert.equal(pickCardSource({ hand, ahead, H, wins, screen, free: blocked }).id, 2);
  const pool = pickCardSource({ hand, ahead, H, wins: [], screen, free: all });
  assert.equal(cardSourceLine(pool), 'card: comes back from an ink pool at his feet');
  const puff = pickCardSource({ hand, ahead, H, wins: [], screen, free: () => false });
  assert.equal(cardSourceLine(puff), 'card: comes back from a puff at his hand (nowhere clear)');
});

test('sparring: the double\'s spot on his stretch; a pet in either one\'s look moves it or refuses it', () => {
  const seg = { a: 100, b: 1800, top: 400 };
  const s = pickSpar({ x: 900, seg, H, screen, free: all, side: 1 });
  assert.deepEqual([s.x, s.side], [900 + 168, 1]);
  // a pet 2 H to his right is in his look that way: the double goes left
  const pet = [1140, 1200, 400, 500];
  const free = (b) => !(b[0] < pet[1] && pet[0] < b[1] && b[2] < pet[3] && pet[2] < b[3]);
  assert.deepEqual(pickSpar({ x: 900, seg, H, screen, free, side: 1 }).side, -1);
  assert.equal(pickSpar({ x: 900, seg: { a: 700, b: 1100, top: 400 }, H, screen, free: all, side: 1 }), null);
});

// A fake Toffee answering his offer.
function handshake(script) {
  const s = { phase: 'offer', seq: 7, t0: 0 };
  const acts = [];
  for (const [t, st, at = t] of script) {
    const peer = st === null ? null : { sig: { st, seq: 7 }, at };
    const r = doorTick(s, peer, t);
    acts.push(r.why ? `${r.act}: ${r.why}` : r.act);
    if (r.act === 'open') { s.phase = 'open'; s.openT = t; }
    if (r.act === 'close' || r.act === 'withdraw') break;
  }
  return acts;
}
test('the door handshake: offer, accept, through, done; and each way it ends early', () => {
  assert.deepEqual(handshake([[0.5, ST.idle], [1, ST.accept], [2, ST.accept], [3, ST.through], [5, ST.through], [6, ST.done]]), ['wait', 'open', 'hold', 'hold', 'hold', 'close: she is through']);
  assert.deepEqual(handshake([[1, ST.decline]]), ['withdraw: she declined']);
  assert.deepEqual(handshake([[1, null], [3.1, null]]), ['wait', 'withdraw: no answer in 3 s']);
  assert.deepEqual(handshake([[1, ST.accept], [2, ST.accept, 2], [4.6, ST.accept, 2]]), ['open', 'hold', 'close: she went quiet']);
  assert.deepEqual(handshake([[1, ST.accept], [3, ST.accept], [5.1, ST.accept]]), ['open', 'hold', 'close: she did not come in 4 s']);
  assert.deepEqual(handshake([[1, ST.accept], [2, ST.through], [6, ST.through], [10.1, ST.through]]), ['open', 'hold', 'hold', 'close: held 8 s']);
  assert.deepEqual(handshake([[1, ST.accept], [2, ST.decline]]), ['open', 'close: she changed her mind']);
  assert.deepEqual(decodeDoor(DOOR_IDLE), { st: 0, seq: 0, from: -2, ax: 0, atop: 0, to: -2, bx: 0, btop: 0, t: 0 });
  assert.equal(decodeDoor([2, ...DOOR_IDLE.slice(1)]), null);
  assert.equal(decodeDoor([...DOOR_IDLE.slice(0, 9), NaN]), null);
  assert.deepEqual([nextSeq(1), nextSeq(9999)], [2, 1]);
});

test('the fun words as the stage sends them', () => {
  const rows = [
    ['juggle', ['juggle']], ['animal', ['animal']], ['shadow animals', ['animal']], ['shadow animal wolf', ['animal', 'wolf']],
    ['cat', ['animal', 'cat']], ['bird shadow', ['animal', 'bird']], ['card', ['card']], ['card trick', ['card']], ['spar', ['spar']],
    ['door', ['door']], ['shadow animal fox', null], ['shadow', null], ['card tricks', null], ['  Spar  ', ['spar']],
  ];
  for (const [line, want] of rows) assert.deepEqual(funWord(line), want, line);
});

test('on his page: juggle is always refused, Toffee takes no doors, no sparring on the floor; his door signal is idle', async () => {
  const c = await startPage(character, { seed: 3 });
  c.win.corvanScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  c.win.corvanIdle(0);
  c.run(500);
  for (const [w, line] of [['juggle', 'juggle: no juggle clip'], ['door', 'door: Toffee is not taking doors'], ['spar', 'spar: sparring is only on a window top']]) {
    c.win.corvanCommand(w);
    c.run(3000);
    assert.ok(c.logs().includes(`${line}; he looks and shakes his head`), w);
  }
  // a fresh idle signal from Toffee is still not a door she takes
  c.api.engine.fun.peers([{ name: 'cat-toffee', door: DOOR_IDLE.slice() }]);
  assert.equal(c.api.engine.fun.plan('door').why, 'Toffee is not here');
  assert.deepEqual(c.api.engine.fun.extra().door, DOOR_IDLE);
  c.win.corvanCommand('shadow animal cat');
  assert.ok((() => { for (let i = 0; i < 100 && !c.logs().some((l) => l.startsWith('fun: shadow animal: a cat')); i++) c.run(100); return true; })());
  assert.ok(c.logs().includes('fun: shadow animal: a cat on the floor'));
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});

test('the fun lane\'s cast and guard: from his loaded files at once, else from the kata file in the background, or passed over when it does not load', async () => {
  const c = await startPage(character, { seed: 3 });
  const E = c.api.engine;
  const { funLane } = await import('../../src/3d/hero-corvan/fun-corvan.js');
  const { loadGlb } = await import('../assets/helpers.mjs');
  assert.ok(c.logs().includes('fun: clips: fun_cast, fun_guard'));
  const drop = () => { for (const n of ['fun_cast', 'fun_guard', 'mocap_play_strange', 'mocap_kata_guard']) E.clips.delete(n); };
  const load = E.loadCtx.load;
  for (const [file, line] of [[null, 'fun: corvan-kata.glb not loaded: mocap_play_strange, mocap_kata_guard passed over'], ['corvan-kata.glb', 'fun: clips: fun_cast, fun_guard']]) {
    drop();
    let asked = null;
    let give;
    E.loadCtx.load = (f) => { asked = f; return new Promise((r) => { give = () => r(file && loadGlb('hero-corvan', file)); }); };
    const before = c.logs().length;
    const lane = funLane(E);
    assert.equal(asked, 'corvan-kata.glb');
    assert.ok(lane.state.loading, 'still loading: no moment yet');
    assert.equal(c.logs().length, before, 'nothing said before it is in');
    give();
    for (let i = 0; i < 200 && lane.state.loading; i++) await new Promise((r) => setTimeout(r, 10));
    assert.equal(lane.state.loading, null);
    assert.ok(c.logs().includes(line), c.logs().slice(before).join('|'));
    assert.equal(E.clips.has('fun_cast'), !!file);
  }
  E.loadCtx.load = load;
});
