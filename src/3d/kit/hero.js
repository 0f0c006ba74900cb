// The hero engine: one companion's character (its configuration and the
// traits it picks) on the shared modules: frame loop and tasks (loop.js),
// clips (clips.js), body (body.js), surfaces and riding (surfaces.js),
// walking (walk.js), pointer and drag (pointer.js), words (words.js),
// listeners (listeners.js), canvas and renderer (canvas.js) and the plays
// (plays.js). startHero(character, { THREE, GLTFLoader, MeshoptDecoder })
// starts a page; tests also pass window, renderer and random.
//
// A character whose body is not a walker's picks its own: cfg.state (its
// starting state), traits.body (its body, surfaces and moves in place of
// body.js, surfaces.js and walk.js), traits.words (its words in place of
// words.js), traits.begin (its start) and traits.pointer null (no press or
// drag); travel, falls and clicks are then optional. cfg.startDelay: the
// seconds after ready when it starts without a screen. traits.canvas: a
// drawing surface of its own in place of canvas.js (it gives E.fit,
// E.drawPaced, E.draw and E.tellRect).
import { LIFE_YAW, clamp, defaultScreen } from './rules.js';
import { installCanvas } from './canvas.js';
import { installClips } from './clips.js';
import { installBody } from './body.js';
import { installLoop } from './loop.js';
import { installSurfaces } from './surfaces.js';
import { installWalk } from './walk.js';
import { installPointer } from './pointer.js';
import { installWords, pageWords } from './words.js';
import { installPlays } from './plays.js';
import { installListeners } from './listeners.js';

export { sampleFeet } from './body.js';

// A walker's body: the model sized and its strides measured, the surfaces
// it stands on and its walk.
function walkerBody(E) {
  installBody(E);
  installSurfaces(E);
  installWalk(E);
}

export function startHero(cfg, deps) {
  const win = deps.window || window;
  const random = deps.random || Math.random;
  const E = {
    cfg, deps, THREE: deps.THREE, win, doc: win.document, host: win.__deskHost, apart: win.apart, random,
    rnd: (a, b) => a + (b - a) * random(),
    pick: (xs) => xs[Math.floor(random() * xs.length)],
  };
  const t0 = win.performance.now();

  // ---- posts and log ----
  const post = (name, v) => { try { if (E.host) E.host.post(name, v); } catch (e) { /* no stage */ } };
  const log = (line) => {
    const text = `${((win.performance.now() - t0) / 1000).toFixed(2)} ${line}`;
    post('log', text);
    try { win.console.log(`[${cfg.id}] ${text}`); } catch (e) { /* no console */ }
  };
  E.post = post;
  E.log = log;
  win.addEventListener('error', (e) => log(`error: ${e.message} line ${e.lineno}`));
  if (E.apart) E.apart.name = cfg.apartName;

  // ---- state ----
  const hero = cfg.state ? cfg.state(E) : {
    scr: defaultScreen(win.innerWidth, win.innerHeight),
    wins: [], prevWins: null, unread: false, segs: [],
    pos: { x: 0, y: 0 }, ride: { x: 0, y: 0 }, face: 1, yaw: LIFE_YAW, yawTo: LIFE_YAW, yawRate: 8,
    support: { kind: 'floor' }, mode: 'life', seated: false, task: null, footLock: null, roll: 0, rollKeep: false,
    clock: 0, frames: 0, started: false, away: { away: false }, greetDue: false, longAway: false, lastCmdT: -Infinity,
    lastWinReact: -Infinity, supportT: 0, supportKind: 'floor', clip: null, speed: {}, keyT: -Infinity,
    cat: null, upSince: 0, downAfter: E.rnd(25, 45), clicks: [], inRound: false, quiet: false, errors: 0, lastErr: -Infinity,
    press: null, held: false, lastPass: -1, spin: 0, pelvisV: { x: 0, y: 0 }, axis: 0, vy: 0,
  };
  E.hero = hero;
  win.__hero = hero;
  if (cfg.setup) cfg.setup(E);

  // ---- the shared modules, then the character's traits ----
  (cfg.traits.canvas || installCanvas)(E, deps.renderer);
  installClips(E);
  installLoop(E);
  const {
    travel, falls, life, clicks, body = walkerBody, words = (e) => installWords(e, pageWords(cfg)), pointer = installPointer,
  } = cfg.traits;
  body(E);
  if (travel) E.travel = travel(E);
  if (falls) {
    const fall = falls(E);
    E.fall = (why, vx = 0, vy = 0) => {
      hero.falls = (hero.falls || 0) + 1;
      E.run(fall(why, vx, vy));
    };
  }
  const lived = life(E);
  E.life = lived.life;
  E.sit = lived.sit;
  if (clicks) E.click = clicks(E);
  if (pointer) pointer(E);
  words(E);
  installPlays(E, cfg.plays);
  for (const hook of cfg.frameHooks || []) E.frameHooks.push(hook(E));
  installListeners(E);

  // ---- start: on the floor at his spot, then his life ----
  E.begin = cfg.traits.begin ? () => cfg.traits.begin(E) : () => {
    if (hero.started) return;
    hero.started = true;
    const b = E.fb();
    const start = cfg.start || {};
    hero.pos = { x: clamp((start.x ?? 0.5) * hero.scr.w, b[0], b[1]), y: hero.scr.floor };
    hero.support = { kind: 'floor' };
    E.run(start.settle ? start.settle(E, b) : E.life());
    log(`started: screen ${hero.scr.w}x${hero.scr.h} floor ${hero.scr.floor} menu ${hero.scr.menu}`);
    E.startFrames();
  };

  const api = {
    hero, log, post, play: E.play, run: E.run, once: E.once, wait: E.wait, waitG: E.waitG, goTo: E.goTo, turnTo: E.turnTo,
    fall: E.fall, life: E.life, has: E.has, lookAt: E.lookAt, bounds: E.bounds, curSeg: E.curSeg, engine: E,
  };

  // ---- load ----
  (async () => {
    const main = await E.loadBody();
    // false: the body has told why itself
    if (!main) { if (main !== false && !E.stopped) log(`model not loaded: ${cfg.mainFile}; the page waits without a body`); return; }
    post('ready', 1);
    if (cfg.afterReady) cfg.afterReady(api);
    win.setTimeout(() => { if (!hero.started) E.begin(); }, 1000 * (cfg.startDelay ?? 3));
  })().catch((e) => log(`error: load failed: ${e && e.message ? e.message : e}`));

  return api;
}
