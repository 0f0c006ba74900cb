// Jolter, the electric hero: his files and clips, how his clips are played,
// and what he picks on the hero engine: his own powers, wall runs, moves and
// life (life/), a fall with a flight and lively clicks. His page's module
// script starts him.
import { PX, isRunName, fin } from '../kit/rules.js';
import { defineCharacter } from '../kit/character.js';
import { HERO_WORDS, TRAVEL_WORDS } from '../kit/words.js';
import { tumbleFall } from '../kit/traits/tumble.js';
import { clickReactions } from '../kit/traits/clicks.js';
import { measureJolter } from './life/measure.js';
import { checkMeta, dancesOf } from './life/move-set.js';
import { installEffects } from './life/effects.js';
import { installPowers } from './life/powers.js';
import { installWall } from './life/wall.js';
import { installMoves } from './life/moves.js';
import { jolterLife } from './life/life.js';
import { installProps } from './life/props.js';
import { installChains } from './life/chains.js';
import './tennis-props.js';
import { heroPlays } from '../kit/plays-hero.js';

const ONE_SHOTS = new Set([
  'jump', 'land_soft', 'land_squat', 'land_hero', 'land_roll', 'jolter_up_anticipate', 'jolter_up_land', 'jolter_up_land_b',
  'power_anticipate', 'power_land', 'land_recover', 'hop', 'sit_enter', 'sit_exit', 'trick_windup', 'trick_hold', 'trick_return',
  'notice', 'ledge_sit_enter', 'ledge_sit_exit', 'surprised', 'cheer', 'wave', 'happy', 'dizzy', 'look_up', 'look_down', 'curious',
  'move_cheer_fist', 'move_cheer_point', 'move_clap', 'move_tennis_serve', 'move_tennis_backhand', 'move_tennis_twohand',
]);
const HEAD_CLIPS = ['jolter_', 'power_', 'trick_', 'look_', 'hop', 'fall', 'dizzy', 'land_', 'curious', 'notice', 'surprised',
  'sit_enter', 'sit_exit', 'ledge_sit_enter', 'ledge_sit_exit'];
const CALM_MOVES = ['move_stretch_', 'move_idle_', 'move_look_'];
const MOCAP = [['walk', 'mocap_walk_c'], ['idle', 'mocap_idle_look'], ['wave', 'mocap_wave'], ['jump', 'mocap_jump'], ['run', 'mocap_run_jog'], ['sprint', 'mocap_run']];

async function json(fetch, file) {
  try {
    const r = await fetch(file);
    if (!r.ok) return null;
    const j = await r.json();
    return j && typeof j.clips === 'object' && j.clips && !Array.isArray(j.clips) ? j.clips : {};
  } catch (e) {
    return {};
  }
}

async function loadFiles({ THREE, load, log, clips, add, fetch }) {
  const main = await load('jolter.glb');
  if (!main) return null;
  for (const c of main.animations) if (!isRunName(c.name)) add(c.name, c);
  let wall = 'none';
  for (const f of ['jolter-wallrun.glb', 'jolter.pre-newwalk.glb']) {
    const g = await load(f);
    if (!g) continue;
    for (const c of g.animations) if (c.name.startsWith('jolter_')) add(c.name, c);
    wall = f;
    if (clips.has('jolter_up_travel')) break;
  }
  log(`wall clips from ${wall}`);
  const meta = {};
  const moves = await load('jolter-moves.glb');
  if (moves) {
    let n = 0;
    for (const c of moves.animations) if (c.name.startsWith('move_') && add(c.name, c)) n += 1;
    Object.assign(meta, (await json(fetch, 'jolter-moves.json')) || {});
    log(`moves: ${n} clips from jolter-moves.glb`);
  }
  const dances = await load('jolter-dances.glb');
  if (dances) {
    const added = [];
    for (const c of dances.animations) if (c.name.startsWith('move_dance_') && add(c.name, c)) added.push(c.name);
    const dm = (await json(fetch, 'jolter-dances.json')) || {};
    for (const n of added) if (dm[n]) meta[n] = dm[n];
    log(`dances: ${added.length} clips from jolter-dances.glb`);
  }
  for (const f of ['jolter-mocap-jump.glb', 'jolter-mocap.glb']) {
    const g = await load(f);
    if (!g) continue;
    const names = [];
    for (const [page, file] of MOCAP) {
      const c = g.animations.find((a) => a.name === file);
      if (c) { add(page, c, true); names.push(page); }
    }
    log(`mocap clips for ${names.join(', ')} from ${f}`);
    break;
  }
  // A record that cannot be read would throw every frame of its move.
  clips.meta = checkMeta(meta, log);
  await richPicture(THREE, main.scene);
  return main;
}

// The painted picture replaces every base-colour picture of exactly its size.
async function richPicture(THREE, scene) {
  let tex;
  try {
    tex = await new THREE.TextureLoader().loadAsync('jolter-rich.webp');
  } catch (e) {
    return;
  }
  const { width, height } = tex.image;
  scene.traverse((o) => {
    for (const m of o.material ? [].concat(o.material) : []) {
      const old = m.map;
      if (!old || !old.image || old.image.width !== width || old.image.height !== height) continue;
      const t = tex.clone();
      t.flipY = old.flipY;
      t.colorSpace = old.colorSpace;
      t.channel = old.channel;
      t.offset.copy(old.offset);
      t.repeat.copy(old.repeat);
      t.rotation = old.rotation;
      t.center.copy(old.center);
      t.wrapS = old.wrapS;
      t.wrapT = old.wrapT;
      t.needsUpdate = true;
      m.map = t;
      m.needsUpdate = true;
    }
  });
}

// Back from away: he notices the user and waves (claps after a long time away).
function* greet(E) {
  E.hero.yawTo = 0;
  yield* E.once('notice', 0.15);
  yield* E.once(E.hero.longAway && E.has('move_clap') ? 'move_clap' : 'wave');
}

function* dizzy(E) {
  yield* E.settle();
  yield* E.once('dizzy');
}
function* lively(E) {
  const { hero } = E;
  yield* E.settle();
  hero.yawTo = hero.face * 0.5;
  const r = E.random();
  if (r < 0.3) yield* E.once('wave');
  else if (r < 0.5) yield* E.once('happy');
  else if (r < 0.65) yield* E.once('surprised');
  else if (r < 0.8) yield* E.once('cheer');
  else { yield* E.once('trick_windup'); yield* E.once('trick_hold'); yield* E.once('trick_return'); }
}

// Until the clips are measured: the values his clips are built around.
const UNMEASURED = {
  S: PX, toeReach: [0, 0], touchdown: [{ x: 0, y: 0.5 * PX }, { x: 0, y: 0.5 * PX }], travel: [{ x: 0, y: 0.5 * PX }, { x: 0, y: 0.5 * PX }],
  upAxis: [0, 0], deepest: {}, wall: false, upSpeed: 0, downSpeed: 0, upCycle: 0, halfCycle: Infinity, highUp: 0.5 * PX, lowDown: -0.25 * PX,
  idlePhases: [], hit: {},
};
function setup(E) {
  E.jolter = { m: UNMEASURED, meta: {}, dances: [], records: { jumps: [], landings: [], reactions: [], ups: [], moves: [], walks: [] } };
  E.win.__jolter = E.jolter;
}
function afterReady(api) {
  const E = api.engine;
  const J = E.jolter;
  J.m = measureJolter(E);
  J.meta = E.clips.meta || {};
  J.dances = dancesOf(E.clips.keys());
  // The chains' spheres are bound in the idle's first pose.
  const idle = E.clips.get('idle');
  if (idle) { const a = E.mixer.clipAction(idle); a.reset(); a.play(); E.mixer.setTime(0); }
  E.holder.updateMatrixWorld(true);
  installChains(E);
  E.mixer.stopAllAction();
  const m = J.m;
  E.log(`measured: toe reach ${m.toeReach[1].toFixed(1)} pt, touchdown pelvis ${m.touchdown[1].y.toFixed(1)} pt, wall ${m.wall ? `up ${m.upSpeed.toFixed(0)} down ${m.downSpeed.toFixed(0)} pt/s` : 'none'}, ${J.dances.length} dances`);
}
// His powers, wall runs and moves on the engine; his travel up and down.
function travel(E) {
  const { hero } = E;
  installEffects(E);
  installPowers(E);
  installWall(E);
  installMoves(E);
  installProps(E, globalThis.tennisProps);
  // Frame times apart for a dance, a move with a prop and an edge run.
  E.perfPhase = () => {
    const m = E.jolter.moves.move;
    if (hero.climbing && hero.climbing.edge) return 'edge run';
    if (m && m.clip && m.clip.startsWith('move_dance_')) return 'dance';
    if (m && E.jolter.prop) return 'move with props';
    return null;
  };
  return {
    up: (t, why) => E.goUp(t, why), down: (why, x) => E.comeDown(why, x), flyTo: (t, why) => E.jump(t, why),
    wall: (id) => E.pickClimb(id), wallRun: (w) => E.climb(w),
  };
}

const onFloorOnly = (E, c, word) => (function* () { E.log(`${word}: already on the floor`); yield* E.once('wave'); })();
const edge = (E, arg, c) => E.edgeWord(arg, c.line);
// His own words, over the hero's and the travel words.
const JOLTER_WORDS = Object.freeze({
  climb: (E, arg, c) => (function* () {
    if (c.onWin) { yield* E.runDown('to climb'); if (!E.hero.support || E.hero.support.kind !== 'floor') return; }
    const w = E.pickClimb(arg);
    if (!w) { E.log('climb: no window to climb'); yield* E.once('look_up'); E.play('idle'); return; }
    yield* E.climb(w);
  })(),
  jump: (E, arg, c) => (c.onWin ? E.zipOrLook('asked', arg) : E.goUp(E.pickUp(arg), 'asked')),
  'jump down': (E, arg, c) => (c.onWin ? E.comeDown('asked') : onFloorOnly(E, c, 'jump down')),
  down: (E, arg, c) => (c.onWin ? E.runDown('asked') : (function* () { E.log('down: already on the floor'); })()),
  home: (E, arg, c) => (c.onWin ? E.runDown('asked') : onFloorOnly(E, c, 'home')),
  dash: (E, arg) => E.dash(arg),
  leap: (E) => E.leap(E.pickLeap()),
  dance: (E) => E.moveCmd('dance'),
  play: (E) => E.moveCmd('play'),
  tennis: (E) => E.moveCmd('tennis'),
  stretch: (E) => E.moveCmd('stretch'),
  edge, 'edge left': edge, 'edge right': edge, 'edge down': edge, 'edge drop': edge,
  scarf: (E, arg) => {
    if (E.scarf) E.scarf(arg !== 'off');
    E.log(`scarf: chains ${arg === 'off' ? 'off' : 'on'}`);
    return null;
  },
  gap: (E, arg) => {
    const s = fin(+arg) && +arg >= 1 ? +arg : 40;
    E.jolter.gapRange = [s, 1.5 * s];
    E.log(`gap: ${s} to ${1.5 * s} s between dashes`);
    return null;
  },
});

export const character = defineCharacter({
  id: 'hero-jolter',
  kind: 'jolter',
  prefix: 'jolter',
  apartName: 'jolter',
  libs: ['apart', 'dance-peer'],
  mainFile: 'jolter.glb',
  bones: ['Pelvis', 'Head', 'NeckTwist01', 'NeckTwist02', 'Spine02', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase'],
  gaits: ['run', 'sprint'],
  jumpTakeoff: 0.75,
  jumpTouchdown: 1.3,
  loadFiles,
  oneShot: (n) => ONE_SHOTS.has(n),
  keepsFootLock: (n) => n === 'idle' || n === 'jump' || n.startsWith('land_') || n === 'power_land' || n === 'land_recover' || n === 'power_anticipate' || n.startsWith('move_'),
  turnsHead: (n) => HEAD_CLIPS.some((p) => n.startsWith(p)) || (n.startsWith('move_') && !CALM_MOVES.some((p) => n.startsWith(p))),
  viewerClip: /^(?:wave|cheer)/,
  light(T, scene) {
    scene.add(new T.HemisphereLight(0xffffff, 0x283040, 2.1));
    const d = new T.DirectionalLight(0xffffff, 2.0);
    d.position.set(0.4, 1, 0.9);
    scene.add(d);
  },
  // Window tops end in corners he can use; a window going under him while he
  // stands makes him hop clear; let go, he flies on with the drag's speed.
  corners: true,
  hopsClear: true,
  throwOnLetGo: true,
  dragClip: 'fall',
  hears: ['keys'],
  start: { x: 0.35 },
  greet,
  setup,
  afterReady,
  busyWords: ['edge'],
  unknownWord: (line) => `unknown command: ${line}`,
  wordTables: [HERO_WORDS, TRAVEL_WORDS, JOLTER_WORDS],
  traits: {
    travel,
    falls: tumbleFall,
    life: jolterLife,
    clicks: (E) => clickReactions(E, { single: lively, triple: dizzy }),
  },
  plays: heroPlays({ w: 72, reach: 'leap', atStep: 5, px: 1.5, how: 'zip', holdWords: true, zap: true, noZapWith: ['jolter-spark'], looks: { 'jolter-ball': 'ball', 'jolter-spark': 'orb' }, tag: 'chaser', tagName: 'Corvan' }),
});
