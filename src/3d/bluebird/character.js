// Pipa, the bird: her page's settings and the traits she picks on the
// engine. Her body and colours are bird.js, her canvas birdview.js, her life
// birdlife.js, her branch birdbranch.js. Her words come with "bird " in front.
import { defineCharacter } from '../kit/character.js';
import { mergeScreen, fin } from '../kit/rules.js';
import { birdState, birdBody, isLoop } from './bird.js';
import { installView, birdBox } from './birdview.js';
import { installLife } from './birdlife.js';
import { installBranch } from './birdbranch.js';
import { installWords } from './birdwords.js';

const f0 = (v) => Math.round(v).toString();

// The menu's words and her developer's words, as the stage sends them.
const WORDS = Object.freeze({
  'bird floor': (E) => [E.visitAsked('floor'), 'visit'],
  'bird win': (E) => [E.visitAsked('win'), 'visit'],
  'bird leave': (E) => [E.leaveAsked(), 'home'],
  'bird spook': (E) => E.words.spook(),
  'bird toy': (E, arg) => E.words.toy(arg),
  'bird sit': (E) => E.words.sit(),
  'bird stalk': (E) => E.words.stalk('floor'),
  'bird watch': (E) => E.words.stalk('win'),
  'bird colour bluebird': null,
  'bird colour canary': null,
  'bird colour crow': null,
  'bird state': null,
  'bird perf': null,
  'bird quiet': null,
});

function command(E, line) {
  if (typeof line !== 'string') return;
  const b = E.hero;
  E.log(`command ${line}`);
  const words = line.trim().split(/\s+/);
  if (words[0] !== 'bird' || words.length < 2) { E.log(`command? ${line}`); return; }
  const [, word, arg, side] = words;
  if (word === 'colour') {
    if (words.length !== 3) { E.log(`command? ${line}`); return; }
    E.setColour(arg).catch(() => {});
    return;
  }
  if (word === 'quiet') { quiet(E, arg, side); return; }
  if (b.quiet && !['state', 'leave'].includes(word)) { E.log(`quiet: ${word} held`); return; }
  if (word === 'state') {
    const next = Number.isFinite(b.nextVisit) ? f0(b.nextVisit - b.clock) : '-';
    E.log(`bird state mode ${b.mode}, visible ${b.visible}, task ${(b.task && b.task.label) || '-'}, clip ${b.clip}, at ${f0(b.pos.x)},${f0(b.pos.y)}, support ${b.support.kind}${b.support.id !== undefined ? ` ${b.support.id}` : ''}, visit ${b.visits}, next visit in ${next} s, colour ${b.colour}`);
    return;
  }
  if (word === 'perf') { E.log(E.perfLine()); return; }
  const key = `bird ${word}`;
  const f = Object.hasOwn(WORDS, key) ? WORDS[key] : null;
  if (!f) { E.log(`command? ${line}`); return; }
  if (!E.model) { E.log('bird: not loaded yet'); return; }
  if (!b.shown || b.mode === 'away') { E.log('bird: not here yet'); return; }
  const [gen, label] = f(E, arg);
  if (gen) E.run(gen, label);
}

// The stage's quiet: out she goes home and stays there; in she is free again.
function quiet(E, phase, side) {
  const b = E.hero;
  if (!['out', 'in'].includes(phase) || !['left', 'right'].includes(side)) { E.log('quiet: say out or in, then left or right'); return; }
  const out = phase === 'out';
  b.quiet = out;
  if (out && b.shown && !(b.support.kind === 'branch' && b.mode === 'ground')) E.run(E.leaveAsked(), 'home');
  E.log(`quiet: ${out ? 'gone' : 'back'} (home on her branch)`);
  E.post('quiet', [out ? 'gone' : 'back', side]);
}

// Her words' tasks: a visit she is asked for, and the way home.
function birdWords(E) {
  const b = E.hero;
  E.command = (line) => command(E, line);
  E.visitAsked = (kind) => (function* asked() {
    if (b.mode !== 'ground') yield* E.flyToLand(E.homeSpot());
    if (b.support.kind !== 'branch') yield* E.goHome('asked elsewhere');
    yield* E.visit(kind, null);
  })();
  E.leaveAsked = () => (function* leave() {
    if (b.support.kind === 'branch' && b.mode === 'ground') { E.log('bird: already on her branch'); return; }
    yield* E.goHome('asked home');
  })();
}

function birdTraits(E) {
  installLife(E);
  installWords(E);
  return { life: E.life };
}

function birdBegin(E) {
  const b = E.hero;
  if (b.started) return;
  b.started = true;
  E.branchFrame();
  b.mode = 'away';
  E.run((function* arriving() { yield* E.wait(0.4); yield* E.arrive(); })(), 'arrive');
  E.log(`started: screen ${b.scr.w}x${b.scr.h} floor ${b.scr.floor} menu ${b.scr.menu}`);
  E.startFrames();
}

function birdBodyAll(E) {
  birdBody(E);
  installBranch(E);
  const b = E.hero;
  E.postPoll = () => E.post('poll', b.support.kind === 'win');
  // Put away: her branch says goodbye, and she is out of sight for good.
  E.putAway = () => {
    if (b.putAway) return;
    b.putAway = true;
    E.branchAway();
    if (E.flock) E.flock.hide();
    E.run((function* gone() { for (;;) yield; })(), 'away');
    b.shown = false;
    b.visible = false;
    b.mode = 'away';
    b.click = null;
    E.log('bird: put away');
  };
  E.release = () => {};
  E.handlers = {
    screen(s) {
      b.scr = mergeScreen(b.scr, s);
      if (E.onWindows) E.onWindows(b.wins);
      if (!b.started && E.model) E.begin();
      b.screenSeen = true;
    },
    pointer(x, y) {
      if (!fin(x) || !fin(y)) return;
      const m = b.mouse;
      m.x = x; m.y = y;
      m.hist.push([b.clock, x, y]);
      while (m.hist.length && m.hist[0][0] < b.clock - 1.5) m.hist.shift();
    },
    idle(s) {
      if (!fin(s)) return;
      b.idleSec = s;
      b.away.away = s >= 90;
    },
  };
}

export const character = defineCharacter({
  id: 'bluebird',
  kind: 'bird',
  prefix: 'cat',
  apartName: 'bird',
  libs: ['apart'],
  mainFile: 'pipa.glb',
  // What her page posts besides the engine's: her branch and the quiet.
  posts: ['branch', 'quiet'],
  hears: ['putAway'],
  listenerNames: { pointer: 'catMouse', letGo: 'catLetGo', peer: null, putAway: 'pipaPutAway' },
  fps: { awake: 30, away: 20 },
  quietTasks: true,
  blend: 'resume',
  oneShot: (n) => !isLoop(n),
  // Every clip asked for is logged first, so a clip that must never play
  // shows in the log; one the model lacks costs 0.4 s.
  clipGuard(n, E) {
    E.clipLine(n);
    if (!E.clips.has(n)) { E.log(`${E.tag()}: missing clip ${n}`); return 0.4; }
    return null;
  },
  wordTables: [WORDS],
  light(T, scene) {
    scene.add(new T.HemisphereLight(0xffffff, 0xb8b0c0, 1.9));
    const d = new T.DirectionalLight(0xfff1e0, 2.6);
    d.position.set(0.4, 1, 0.8);
    scene.add(d);
  },
  startDelay: 2.5,
  afterReady: (api) => { if (api.hero.screenSeen) api.engine.begin(); },
  state: birdState,
  bodyBox: birdBox,
  traits: {
    canvas: installView, body: birdBodyAll, begin: birdBegin, life: birdTraits, pointer: null, words: birdWords,
  },
});
