// Toffee, the cat: her page's settings and the traits she picks on the
// engine. Her body, paw lock and start are cat.js; her planner and moves
// climb.js and moves.js. Her page's module script starts her on the engine.
import { defineCharacter } from '../kit/character.js';
import { catState, catBody, catBegin, LOOPS } from './cat.js';

// What she does by herself for now: she stands and looks about, and takes the
// planner's way up from the floor, a leap to a higher top, or her window's
// jump down when the dice say so.
function catLife(E) {
  const { cat } = E;
  const upSince = { t: 0, stay: E.rnd(60, 120) };
  function* life() {
    yield* E.halt();
    const r = E.random();
    const M = E.climb;
    const onWin = cat.support.kind === 'win';
    if (!onWin && cat.clock - cat.lastJump > 4 && r < 0.7) {
      const p = M.pickGap();
      if (p) { cat.lastJump = cat.clock; yield* M.up(p); upSince.t = cat.clock; upSince.stay = E.rnd(60, 120); return; }
    }
    if (onWin && cat.clock - cat.lastJump > 8 && r < 0.25) {
      const p = M.pickLeap();
      if (p) { cat.lastJump = cat.clock; yield* M.up(p); return; }
    }
    if (onWin && cat.clock - cat.ledgeSince > upSince.stay && r < 0.35) {
      const p = M.gapFor(cat.support.id);
      if (p) { yield* M.down(p); return; }
    }
    if (r < 0.65) { E.play('Idle_1', 0.35); yield* E.wait(E.rnd(2, 5)); } else yield* E.once('Idle_3');
  }
  return { life: () => { const g = life(); g.label = 'life'; return g; } };
}

// Her words for now: the way up and the way down.
function* climbAny(E) {
  const M = E.climb;
  if (E.cat.support.kind === 'win') {
    const up = M.leapTargets().filter((p) => p.H > 0).sort((a, b) => a.H - b.H);
    if (!up.length) { E.log('climb: no higher window in reach'); return; }
    yield* M.up(up[0]);
    return;
  }
  const p = M.pickGap();
  if (!p) { E.log('climb: no gap to climb'); return; }
  yield* M.up(p);
}
function* downWord(E) {
  if (E.cat.support.kind !== 'win') { E.log('down: already on the floor'); return; }
  yield* E.climb.comeDown('down');
}
const WORDS = Object.freeze({
  climb: (E) => [climbAny(E), 'climb'],
  jump: (E) => [climbAny(E), 'climb'],
  down: (E) => [downWord(E), 'down'],
});
function command(E, line) {
  if (typeof line !== 'string') return;
  E.log(`command ${line}`);
  const word = line.trim();
  if (word === 'perf') { E.log(E.perfLine()); return; }
  if (word === 'state') {
    const c = E.cat;
    E.log(`state: support ${c.support.kind}${c.support.id !== undefined ? ` ${c.support.id}` : ''}, pose ${c.pose}, clip ${c.clip}, climb ${E.climb ? E.climb.state : 'none'}, x ${Math.round(c.pos.x)} y ${Math.round(c.pos.y)}`);
    return;
  }
  const f = Object.hasOwn(WORDS, word) ? WORDS[word] : null;
  if (!f) { E.log(`unknown command: ${line}`); return; }
  if (E.cat.locked) { E.log(`busy: ${line} waits for her move`); return; }
  const [gen, label] = f(E);
  E.run(gen, label);
}

export const character = defineCharacter({
  id: 'cat-toffee',
  kind: 'cat',
  prefix: 'cat',
  apartName: 'cat',
  libs: ['apart'],
  mainFile: 'catsimple_fur.glb',
  listenerNames: { pointer: 'catMouse', letGo: 'catLetGo', peer: null },
  // She steps a little slower than the heroes while the user is away, and
  // her tasks carry labels for her clip lines rather than task lines.
  fps: { awake: 30, away: 20 },
  quietTasks: true,
  // Her clips blend by their own weights, a loop fading out taken back where
  // it is (her paw lock follows the paws the clip puts down). Her guard
  // refuses a clip the moment forbids without playing anything in its place.
  blend: 'resume',
  oneShot: (n) => !LOOPS.has(n),
  clipGuard(n, E) {
    if (E.climb && !E.climb.guard(n)) return 0.3;
    if (!E.clips.has(n)) { E.log(`missing clip ${n}`); return 0.5; }
    return null;
  },
  wordTables: [WORDS],
  command,
  light(T, scene) {
    scene.add(new T.HemisphereLight(0xffffff, 0x302020, 0.3));
    const d = new T.DirectionalLight(0xfff1e0, 4.2);
    d.position.set(0.4, 1, 0.8);
    scene.add(d);
  },
  // She starts 2.5 s after ready without a screen, at once when one came first.
  startDelay: 2.5,
  afterReady: (api) => { if (api.hero.screenSeen) api.engine.begin(); },
  state: catState,
  // Her own body (paw lock, no measured strides), start and words; no drag yet.
  traits: {
    body: catBody, begin: catBegin, life: catLife, pointer: null, words: (E) => { E.command = (line) => command(E, line); },
  },
});
