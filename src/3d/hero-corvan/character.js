// Corvan, the shadow walker: his files under their page names, the moves he
// never makes, and the traits he picks on the hero engine: the Shadow Step
// for every move between surfaces (and out of a fall), window life, his
// words with their one-slot queue, calm clicks. His page's module script
// starts him.
import { NO_PAUSE } from '../lib/chill-pause.js';
import { PX, LIFE_YAW, aliasClips } from '../kit/rules.js';
import { defineCharacter } from '../kit/character.js';
import { pageWords } from '../kit/words.js';
import { clickReactions } from '../kit/traits/clicks.js';
import { perchLog } from '../kit/traits/perch-log.js';
import { heroPlays } from '../kit/plays-hero.js';
import { shadowTravel } from './step-corvan.js';
import { corvanLife } from './life-corvan.js';
import { installSit, shadowFall } from './sit-corvan.js';
import { CORVAN_WORDS, installCorvanWords } from './words-corvan.js';
import { DoorFX } from './fx-ember-still.js';
import { stepFrame, travelCut, DOORSTEP } from './powers-corvan.js';
import { funLane } from './fun-corvan.js';
import { installLook } from './look-corvan.js';
import { installTurns } from './body-corvan.js';
import { installPin } from './pin-corvan.js';

// The rows he offers, posted once at load (the stage keeps its own menu).
const MENU = [['Shadow Step up', 'step up'], ['Shadow Step beside', 'step beside'], ['Shadow Step down', 'step down'], ['Ink Drop', 'drop'],
  ['Shadow Swap', 'swap'], ['Wave', 'wave'], ['Sit', 'sit'], ['Music', 'music'], ['Come back to the floor', 'home']];
const FUN_MENU = [['Juggle', 'juggle'], ['Shadow Animal', 'shadow animal'], ['Card Trick', 'card trick'], ['Spar', 'spar']];

// After the files are in: the fun lane (he lives without it when it cannot
// be built), his door signal on every apart report, Toffee's read from the
// peers list before the kit sees it, and his menu.
function afterReady(api) {
  const E = api.engine;
  const { win, log } = E;
  E.loadTurns();
  try {
    E.frameHooks.push(installLook(E));
  } catch (e) {
    log(`look: not set up (${e && e.message ? e.message : e})`);
  }
  try {
    E.fun = funLane(E);
  } catch (e) {
    E.fun = null;
    log(`fun: off (${e && e.message ? e.message : e})`);
  }
  if (E.fun) {
    if (!Array.isArray(win.apartExtraBefore)) win.apartExtraBefore = [];
    if (!win.apartExtra || typeof win.apartExtra !== 'object') win.apartExtra = {};
    win.apartExtraBefore.push(() => { win.apartExtra.door = E.fun.extra().door; });
    const peers = win.apartPeers;
    if (typeof peers === 'function') win.apartPeers = (list) => { E.fun.peers(list); return peers(list); };
  }
  E.post('menu', [...MENU, ...(E.fun ? FUN_MENU : [])].map(([label, word]) => ({ label, word })));
}

// The moves he never makes, from any file (his Play Tag run is the exception).
const BANNED = ['run', 'sprint', 'jog', 'sleep', 'lie', 'lying', 'wake', 'death', 'die', 'combat', 'attack', 'punch', 'kick'];
const BANNED_RE = new RegExp(`(?:^|[_0-9])(?:${BANNED.join('|')})(?=$|[_0-9])`, 'i');
export const isBannedName = (name) => BANNED_RE.test(String(name));

// His page names and the file clips behind them (the first file there wins).
export const CORVAN_ALIAS = Object.freeze({
  walk: ['mocap_walk'], idle: ['mocap_idle_look'], music: ['mocap_idle_music'], wave: ['mocap_wave'], land: ['mocap_power_land'],
  ledge_sit: ['ledge_sit'], ledge_sit_enter: ['ledge_sit_enter'], ledge_sit_exit: ['ledge_sit_exit4', 'ledge_sit_exit'],
  ledge_sit_exit_old: ['ledge_sit_exit'], ledge_sit_enter4: ['ledge_sit_enter4'],
});
export const CORVAN_OPTIONAL = Object.freeze(['ledge_sit_exit_old', 'ledge_sit_enter4']);

const ONE_SHOTS = new Set(['wave', 'land', 'ledge_sit_enter', 'ledge_sit_enter4', 'ledge_sit_exit', 'ledge_sit_exit_old']);

// His page's own state (window.__corvan): the clip names found, his TimeOut
// pause and his turn clips' table.
function setup(E) {
  E.corvan = { pause: NO_PAUSE, turns: null };
  E.names = aliasClips(CORVAN_ALIAS, CORVAN_OPTIONAL, () => false);
  E.win.__corvan = E.corvan;
  const { hero } = E;
  hero.dark = true;
  hero.doors = new DoorFX(E.doc, () => hero.scr);
  // One owner of the burning edge: a moment sets it on every frame it burns
  // him; a frame nobody set it shows him whole.
  hero.edge = null;
  E.edgeX = (edge, H) => { hero.edge = { ...edge, H, frame: hero.frames }; };
  E.vanish = () => vanish(E);
  E.arrival = () => arrival(E);
}

// Each frame's cost (behaviour step and render, the frame before this one)
// with what was drawn in it, from 10 s on; at 60 s one line of percentiles, split by
// frames with and without effects and by the first and second half, so a
// cost that grows shows.
export function frameStats(samples) {
  const pct = (xs, p) => { if (!xs.length) return NaN; const q = [...xs].sort((a, b) => a - b); return q[Math.min(q.length - 1, Math.floor(p * q.length))]; };
  const f = (xs) => `p50 ${pct(xs, 0.5).toFixed(2)} p95 ${pct(xs, 0.95).toFixed(2)} ms (${xs.length})`;
  const busy = samples.filter((x) => x.load > 0).map((x) => x.ms);
  const calm = samples.filter((x) => x.load === 0).map((x) => x.ms);
  const half = Math.floor(samples.length / 2);
  return `perf frames (10-60 s): all ${f(samples.map((x) => x.ms))}; with effects ${f(busy)}; without ${f(calm)}; ` +
    `first half ${f(samples.slice(0, half).map((x) => x.ms))}, second half ${f(samples.slice(half).map((x) => x.ms))}; most effects at once ${Math.max(0, ...samples.map((x) => x.load))}`;
}

// Once a frame after the task step: the edge goes when nobody set it, the
// doorways are drawn.
function corvanFrame(E) {
  const { hero } = E;
  const costs = [];
  let last = null;
  let told = false;
  return () => {
    const p = E.perf;
    if (p && !told) {
      // The first 10 s compile shaders and build the studio: left out.
      if (last && hero.clock >= 10) costs.push({ ms: p.step - last.step + (p.render - last.render), load: hero.doors.list.length + (hero.power ? hero.power.list.length : 0) + (hero.twinNow ? 1 : 0) });
      last = { step: p.step, render: p.render };
      if (hero.clock >= 60) { told = true; E.log(frameStats(costs)); costs.length = 0; }
    }
    if (hero.moment && hero.moment.mark !== hero.frames) { hero.moment.end(); hero.moment = null; }
    // Hidden only inside a step or a doorway moment.
    if (!hero.visible && !hero.stepNow && !hero.moment) E.setVisible(true);
    if (hero.edge && hero.edge.frame !== hero.frames) hero.edge = null;
    hero.frameNo = stepFrame(hero.clock);
    hero.doors.frame(hero.clock, hero.dark !== false, E.win.devicePixelRatio || 1);
    if (E.fun) { E.fun.tick(); E.fun.frame(); }
  };
}

async function loadFiles({ load, log, clips, add, fetch }, E) {
  const files = {};
  const refused = [];
  const take = (g) => {
    for (const c of g.animations) {
      if (isBannedName(c.name)) { refused.push(c.name); continue; }
      if (!files[c.name]) files[c.name] = c;
    }
  };
  const main = await load('corvan.glb');
  if (!main) return null;
  take(main);
  for (const f of ['corvan-kata.glb', 'corvan-dances.glb', 'corvan-react.glb', 'corvan-bow.glb']) {
    const g = await load(f);
    if (g) take(g);
  }
  const run = await load('corvan-run.glb');
  const jog = run && run.animations.find((c) => c.name === 'mocap_run_jog');
  if (refused.length) log(`refused clips (banned moves): ${refused.join(', ')}`);
  const names = aliasClips(CORVAN_ALIAS, CORVAN_OPTIONAL, (n) => !!files[n]);
  E.names = names;
  for (const [page, f] of names.fileOf) add(page, files[f]);
  for (const [n, c] of Object.entries(files)) if (!names.pageOf.has(n) && !clips.has(n)) add(n, c);
  if (jog) { add('run', jog); names.fileOf.set('run', 'mocap_run_jog'); names.pageOf.set('mocap_run_jog', 'run'); }
  if (names.missing.length) log(`missing clips: ${names.missing.join(', ')}`);
  try {
    const r = await fetch('turns.json');
    if (r.ok) E.corvan.turns = await r.json();
  } catch (e) { /* he turns without his turn clips */ }
  return main;
}

// His page starts him at 0.62 of the screen, then gives the other pets 1.5 s
// to show up and takes the clear spot nearest.
function* startSpot(E, b) {
  const { hero, apart, log } = E;
  E.setVisible(false);
  const until = hero.clock + 1.5;
  const own = { mark: hero.frames, end: () => E.setVisible(true) };
  hero.moment = own;
  while (hero.clock < until && apart && apart.live().length === 0) { own.mark = hero.frames; yield; }
  hero.moment = null;
  if (apart) {
    apart.env = [0.35 * PX, 0.35 * PX, 0, 1.1 * PX];
    const x = apart.spot(hero.pos.x, hero.pos.y, b[0], b[1]);
    const names = apart.live().map((p) => p.name);
    if (x !== null) hero.pos.x = x;
    log(`start spot x ${hero.pos.x.toFixed(0)} (${names.length ? names.join(', ') : 'no other pets'})`);
  }
  yield* arrival(E);
}

// A doorway moment where he stands (with the ceiling): each of its frames
// up to 20 given to at(f); the doorway closes at its end, or when a word
// or a press cuts it short (then end() runs too).
function* doorMoment(E, role, at, end) {
  const { hero } = E;
  const d = hero.doors.open(hero.pos.x, hero.pos.y, PX, role, hero.clock, { face: hero.face, ceil: hero.scr.h - hero.scr.menu - 4 });
  const t0 = hero.clock;
  const own = { mark: hero.frames, end: () => { hero.doors.close(d, hero.clock); if (end) end(); } };
  hero.moment = own;
  for (let f = 0; f < 20; f = stepFrame(hero.clock - t0)) {
    own.mark = hero.frames;
    at(f);
    yield;
  }
  hero.moment = null;
  own.end();
}

// He arrives through a doorway at his spot: hidden for 5 frames, then he
// burns outward from his heart point; the doorway closes at frame 20.
// Cut off by a word or a press, he is simply there.
function* arrival(E) {
  const { hero } = E;
  const { x, y } = hero.pos;
  E.setVisible(false);
  let shown = false;
  yield* doorMoment(E, 'B', (f) => {
    if (f >= 5 && !shown) {
      shown = true;
      E.setVisible(true);
      hero.yaw = hero.yawTo = hero.face * LIFE_YAW;
      E.play('idle', 0);
    }
    if (f >= 5 && f < 17) E.edgeX(travelCut('ember-still', x, y, PX, 1 - Math.pow((f - 5) / 12, 1.5), true, hero.face), PX);
  }, () => E.setVisible(true));
  E.log('arrival: through a doorway at his spot');
}

// The quiet's way out: a doorway on him, he burns inward over frames 8-20
// and is gone when it closes, standing on the floor (the stage's word then
// puts him beyond the side). A press is ignored meanwhile.
function* vanish(E) {
  const { hero } = E;
  const { x, y } = hero.pos;
  hero.mode = 'step';
  E.play('idle', 0.2);
  yield* doorMoment(E, 'A', (f) => {
    if (f >= 8) E.edgeX(travelCut('ember-still', x, y, PX, Math.pow((f - 8) / 12, 1.5), false, hero.face), PX);
  }, () => { if (hero.mode === 'step') hero.mode = 'life'; });
  E.setVisible(false);
  hero.seated = false;
  hero.support = { kind: 'floor' };
  hero.pos.y = hero.scr.floor;
  E.log('quiet: through a doorway');
}

// Back from away: a look at the user, then a wave.
function* greet(E) {
  const { hero } = E;
  if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 0.6 };
  yield* E.wait(0.4);
  yield* E.once('wave');
}

// Poked three times: a Shadow Step away to one of the three nearest tops;
// refused, the ordinary click.
function* stepAway(E) {
  const c = E.pickStep().slice(0, 3);
  if (c.length && (yield* E.shadowStep(E.pick(c), 'poked three times: away'))) return;
  if (E.hero.mode === 'life') yield* calm(E);
}
function* calm(E) {
  const { hero } = E;
  hero.yawTo = hero.face * 0.5;
  const r = E.random();
  if (r < 0.45) yield* E.once('wave');
  else if (r < 0.7) {
    if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 1.4 };
    E.play('idle', 0.25);
    yield* E.wait(1.2);
  }
  else { E.play('music', 0.25); yield* E.wait(E.rnd(2, 3.5)); }
}

export const character = defineCharacter({
  id: 'hero-corvan',
  kind: 'corvan',
  prefix: 'corvan',
  apartName: 'corvan',
  libs: ['apart', 'apart-extra'],
  mainFile: 'corvan.glb',
  bones: ['Pelvis', 'Head', 'NeckTwist01', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase'],
  gaits: ['run'],
  setup,
  loadFiles,
  pageName: (n, E) => E.names.pageName(n),
  // Banned moves, from any file (his Play Tag run is the exception).
  refusedClip: (n, E) => ((isBannedName(n) || isBannedName(E.names.fileName(n))) && !(E.hero.inRound && n === 'run') ? 'banned move' : null),
  oneShot: (n) => ONE_SHOTS.has(n) || n.startsWith('react_') || n.startsWith('turn_'),
  keepsFootLock: (n) => n === 'idle' || n === 'land' || n.startsWith('turn_'),
  turnsHead: (n) => n.startsWith('land') || n.startsWith('ledge_sit_enter') || n.startsWith('ledge_sit_exit'),
  viewerClip: /^wave/,
  // The studio light comes with his look, once his files are in.
  light() {},
  drawBoxes: (E) => (E.twin ? E.twin.boxes() : []),
  // He waits to face out for a wave and settles before turning back; a new
  // task lets his feet go; a walk slower than 5 pt/s is no walk; a run as
  // fast as 1.4 walks counts; no press while he steps; he greets even when
  // the user came back by a command.
  waveTurn: { wait: true, settle: true },
  taskDropsFootLock: true,
  minWalkSpeed: 5,
  gaitInclusive: true,
  pressRefusedModes: ['step'],
  dragClip: 'idle',
  greetAfterCommand: true,
  hears: ['dark'],
  start: { x: 0.62, settle: startSpot },
  greet,
  unknownWord: (line) => `unknown command: ${line}`,
  wordTables: [CORVAN_WORDS],
  traits: {
    travel: shadowTravel,
    falls: shadowFall,
    life: (E) => { installTurns(E, isBannedName); installPin(E); installSit(E); return corvanLife(E); },
    clicks: (E) => clickReactions(E, { single: calm, triple: stepAway }),
  },
  frameHooks: [perchLog, (E) => installCorvanWords(E, pageWords(E.cfg)), corvanFrame],
  // He chases only as the owner of his card.
  plays: heroPlays({ w: 132, reach: 'step', atStep: 1, throttle: true, px: 2, inPx: 1, how: 'door', pauses: 'Corvan', swapFar: DOORSTEP.swap.far, looks: { 'corvan-card': 'card', 'toffee-bowl': 'bowl' }, chaserOnly: (o) => o.object === 'corvan-card', tag: 'runner', tagName: 'Corvan' }),
  afterReady,
});
