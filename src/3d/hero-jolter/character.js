// Jolter, the electric hero: his files and clips, how his clips are played,
// and the traits he picks on the hero engine (leaps up and down, falls with
// a flight, window life, lively clicks). His page's module script starts him.
import { isRunName } from '../kit/rules.js';
import { defineCharacter } from '../kit/character.js';
import { HERO_WORDS, TRAVEL_WORDS } from '../kit/words.js';
import { leapTravel } from '../kit/traits/leap.js';
import { tumbleFall } from '../kit/traits/tumble.js';
import { windowLife } from '../kit/traits/life.js';
import { clickReactions } from '../kit/traits/clicks.js';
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
  clips.meta = meta;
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
  yield* E.once('dizzy');
}
function* lively(E) {
  const { hero } = E;
  hero.yawTo = hero.face * 0.5;
  const r = E.random();
  if (r < 0.3) yield* E.once('wave');
  else if (r < 0.5) yield* E.once('happy');
  else if (r < 0.65) yield* E.once('surprised');
  else if (r < 0.8) yield* E.once('cheer');
  else { yield* E.once('trick_windup'); yield* E.once('trick_hold'); yield* E.once('trick_return'); }
}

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
  unknownWord: (line, word) => `command ${word}: not on this page yet`,
  wordTables: [HERO_WORDS, TRAVEL_WORDS],
  traits: {
    travel: leapTravel,
    falls: tumbleFall,
    life: windowLife,
    clicks: (E) => clickReactions(E, { single: lively, triple: dizzy }),
  },
  plays: heroPlays({ w: 72, reach: 'leap', atStep: 5, px: 1.5, how: 'zip', holdWords: true }),
});
