// Toffee, the cat: her page's settings and the traits she picks on the
// engine. Her body, paw lock and start are cat.js; her planner and moves
// climb.js and moves.js; her day life.js, her words words.js. Her page's
// module script starts her on the engine; carry.js is her pick-up, meal.js
// her bowl, crumbs.js what falls from it, fur.js her coat, plays.js her part
// in the stage's plays.
import { defineCharacter } from '../kit/character.js';
import { catState, catBody, catBegin, LOOPS } from './cat.js';
import { catLife } from './life.js';
import { catWords, WORDS } from './words.js';
import { catCarry } from './carry.js';
import { catMeal } from './meal.js';
import { catBits } from './crumbs.js';
import { catCoat } from './fur.js';
import { catLook } from './look.js';
import { catPlays, plays } from './plays.js';

const PACE_BONES = ['tail_05', 'ear_1L', 'ear_1R'];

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
  plays,
  light(T, scene) {
    scene.add(new T.HemisphereLight(0xffffff, 0x302020, 0.3));
    const d = new T.DirectionalLight(0xfff1e0, 4.2);
    d.position.set(0.4, 1, 0.8);
    scene.add(d);
  },
  // Her bowl shows in her canvas.
  drawBoxes: (E) => (E.bowlBoxes ? E.bowlBoxes() : []),
  // She sits and lies still for long spells. Her tail tip and ears are
  // watched beside her box's points, so a pose that shows no change is drawn
  // again only once a second; while her bowl is out its crumbs and drips
  // move on their own, and the shared slow rate holds.
  pacePoints: (E) => {
    if (!E.hero.bodyPts) return null;
    const ps = E.hero.bodyPts.slice();
    for (const n of PACE_BONES) { const p = E.wp(n); if (p) ps.push(p); }
    return ps;
  },
  drawSlowMs: (E) => (E.bowlBoxes && E.bowlBoxes().length ? undefined : 1000),
  // Her canvas: the margin around her draw box, whose paddings already hold
  // her tail, ears and whiskers; each picture costs the stage by its area.
  canvasPx: 40,
  // She starts 2.5 s after ready without a screen, at once when one came first.
  startDelay: 2.5,
  afterReady: (api) => { if (api.hero.screenSeen) api.engine.begin(); },
  state: catState,
  // Her own body (paw lock, no measured strides), start, life, words and
  // pick-up in place of the heroes' drag.
  traits: {
    body: catBody, begin: catBegin, life: catLife, pointer: catCarry, words: (E) => { catMeal(E); catBits(E); catCoat(E); catLook(E); catWords(E); E.catPlays = catPlays(E); },
  },
});
