// Pipa, the bird: her page's settings and the traits she picks on the
// engine. Her body and colours are bird.js, her canvas birdview.js, her life
// birdlife.js, her branch birdbranch.js, presses and words pipahands.js,
// TimeOut and chases pipalinks.js, her outings pipafun.js. Her words come
// with "bird " in front.
import { defineCharacter } from '../kit/character.js';
import { mergeScreen, fin } from '../kit/rules.js';
import { birdState, birdBody, isLoop } from './bird.js';
import { installView, birdBox } from './birdview.js';
import { installLife } from './birdlife.js';
import { installBranch } from './birdbranch.js';
import { isColour } from './pipalook.js';
import { installHands, installWords } from './pipahands.js';
import { installLinks } from './pipalinks.js';
import { installFun } from './pipafun.js';

// The menu's words, the stage's and her developer's, as the stage sends them
// (pipahands.js answers them).
const WORDS = Object.freeze(Object.fromEntries([
  'floor', 'win', 'leave', 'colour bluebird', 'colour canary', 'colour crow', 'state', 'perf', 'quiet',
  'spook', 'toy', 'toy off', 'pointer', 'gift', 'gift twig', 'gift note', 'song', 'sit', 'stalk', 'watch',
].map((w) => [`bird ${w}`, null])));

// The stage's quiet: out she goes home and stays there; in she is free again.
function quiet(E, phase, side) {
  const b = E.hero;
  if (!['out', 'in'].includes(phase) || !['left', 'right'].includes(side)) { E.log('quiet: say out or in, then left or right'); return; }
  const out = phase === 'out';
  b.quiet = out;
  if (out && b.shown && !(b.support.kind === 'branch' && b.mode === 'ground')) E.run((function* leave() { yield* E.goHome('leave'); })(), 'home');
  E.log(`quiet: ${out ? 'gone' : 'back'} (home on her branch)`);
  E.post('quiet', [out ? 'gone' : 'back', side]);
}

function birdWords(E) {
  E.quietWord = (phase, side) => quiet(E, phase, side);
  E.command = installWords(E, { isColour });
}

function birdTraits(E) {
  installLife(E);
  installHands(E);
  E.links = installLinks(E);
  installFun(E);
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
  const { win } = E;
  E.postPoll = () => E.post('poll', b.support.kind === 'win');
  // Put away: her branch says goodbye, and she is out of sight for good.
  E.putAway = (why = 'put away by the host') => {
    if (b.putAway) return;
    if (E.dropChase) E.dropChase('put away');
    if (b.press) { b.press = null; E.post('grab', false); }
    b.putAway = true;
    E.log(`flock: put away (${why}), the branch goes in 2.5 s`);
    E.branchAway();
    if (E.flock) E.flock.hide();
    if (E.fun) E.fun.hide();
    E.run((function* gone() { for (;;) yield; })(), 'away');
    b.shown = false;
    b.visible = false;
    b.mode = 'away';
    b.click = null;
  };
  win.addEventListener('pagehide', () => E.putAway('the page went'));
  // The page kit keeps only the peers' boxes: the guest asks that come with
  // them (who wants room on her branch) are noted first, by name.
  E.guestAsks = new Map();
  const inner = win.apartPeers;
  if (typeof inner === 'function') {
    win.apartPeers = (list) => {
      E.guestAsks = new Map();
      for (const p of Array.isArray(list) ? list : []) {
        const w = p && p.guest && p.guest.want;
        if (typeof p.name === 'string' && fin(w) && w > 0) E.guestAsks.set(p.name, w);
      }
      return inner(list);
    };
  }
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
      if (x !== m.x || y !== m.y) m.movedT = b.clock;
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
  // Her part in TimeOut and the chases (pipalinks.js); no Play Tag.
  plays: {
    chill: { plan: (v, E) => E.links.chill.plan(v), report: (E) => E.links.chill.report(), step: (E) => E.links.chill.step() },
    chase: { order: (v, E) => E.links.chase.order(v) },
  },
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
