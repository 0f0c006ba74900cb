// Corvan's look on his page, set up once his files are in: the studio light,
// the material chain on every mesh (saturation lift, matte cloth, ember
// accents, then the dissolve), the edge moments set each frame, the
// crackles, the gather, and his ink double (built at the first swap).
import { PX, LIFE_YAW, TILT } from '../kit/rules.js';
import { installStudio } from './studio.js';
import { liftSaturation, matteCloth, lightsAnchorOk, chain } from './matte.js';
import { emberMesh } from './ember.js';
import { makeDissolve, handCrackleEdge, landCrackleEdge } from './dissolve.js';
import { PowerFX } from './fx-family.js';
import { makeSprites } from './travel-smoke.js';

const H = PX;
export const TWIN_INK = 0x0a0610;

export function installLook(E) {
  const { THREE, hero, log } = E;
  if (E.canvas && E.canvas.style) E.canvas.style.zIndex = '2';
  const st = installStudio(THREE, E.renderer, E.scene);
  log(`studio: ${st.env ? 'environment and lights' : 'lights only (no environment)'} in ${st.ms.toFixed(0)} ms`);
  const D = makeDissolve(THREE, H);
  E.dissolve = D;
  // The matte step writes after the lights; a three.js without that anchor
  // is found here, once, and the step left out.
  const matte = lightsAnchorOk(THREE);
  if (!matte) log('matte: the shader has no lights anchor; the matte step is skipped');
  let meshes = 0;
  const seen = new Set();
  E.model.traverse((o) => {
    if (!o.isMesh) return;
    o.frustumCulled = false;
    meshes += 1;
    for (const m of Array.isArray(o.material) ? o.material : [o.material]) {
      if (!m || seen.has(m)) continue;
      seen.add(m);
      liftSaturation(m, 1.25);
      if (matte) matteCloth(THREE, m);
    }
    emberMesh(THREE, o);
    for (const m of Array.isArray(o.material) ? o.material : [o.material]) if (m) D.apply(m);
  });
  log(`look: ${meshes} meshes, ${seen.size} materials through the chain`);

  // ---- crackles and the gather ----
  const power = new PowerFX(E.doc, () => hero.scr, [1, 3], E.win.devicePixelRatio || 1);
  hero.power = power;
  // One set of smoke sprites for the page, made now.
  const sprites = makeSprites(E.doc);
  const made = sprites.prebuild();
  if (sprites.failed) log('smoke: no sprites (no canvas), gradient lobes instead');
  else log(`smoke: ${made} sprites`);
  power.sprites = sprites;
  hero.doors.sprites = sprites;
  E.gather = () => power.gather(hero.pos.x, hero.pos.y, H, hero.clock);
  let crackle = null;
  E.handCrackle = () => { crackle = { k: 0, task: hero.task }; };
  E.landCrackle = (k) => {
    const l = E.wp('L_ToeBase');
    const r = E.wp('R_ToeBase');
    const sole = l && r ? [(l.x + r.x) / 2, Math.min(l.y, r.y)] : [hero.pos.x, hero.pos.y];
    E.edgeX(landCrackleEdge(k, sole), H);
  };
  const hand = () => {
    const p = E.wp('Pelvis');
    const a = E.wp('L_Hand');
    const b = E.wp('R_Hand');
    if (!p || !a || !b) return [hero.pos.x, hero.pos.y + 0.9 * H];
    const far = a.distanceTo(p) > b.distanceTo(p) ? a : b;
    return [far.x, far.y];
  };

  // ---- the double ----
  let twin = null;
  const twinApi = {
    build() {
      if (twin) return;
      const root = E.model.clone(true);
      const byName = {};
      root.traverse((o) => { if (o.isBone) byName[o.name] = o; });
      const cut = { value: -1e9 };
      const mat = new THREE.MeshBasicMaterial({ color: TWIN_INK });
      chain(mat, 'twin-cut', (s) => {
        s.uniforms.uTwinCut = cut;
        s.vertexShader = s.vertexShader.replace('#include <common>', '#include <common>\nvarying float vTwinY;')
          .replace('#include <project_vertex>', '#include <project_vertex>\n  vTwinY = (modelMatrix * vec4(transformed, 1.0)).y;');
        s.fragmentShader = s.fragmentShader.replace('#include <common>', '#include <common>\nuniform float uTwinCut;\nvarying float vTwinY;')
          .replace('#include <clipping_planes_fragment>', '#include <clipping_planes_fragment>\n  if (vTwinY < uTwinCut) discard;');
      });
      root.traverse((o) => {
        if (!o.isMesh) return;
        o.material = mat;
        o.frustumCulled = false;
        if (o.isSkinnedMesh) {
          const src = o.skeleton;
          o.bind(new THREE.Skeleton(src.bones.map((b) => byName[b.name] || b), src.boneInverses.map((m) => m.clone())), o.bindMatrix);
        }
      });
      const holder = new THREE.Group();
      const tilt = new THREE.Group();
      tilt.rotation.x = TILT;
      const yaw = new THREE.Group();
      holder.add(tilt);
      tilt.add(yaw);
      yaw.add(root);
      holder.visible = false;
      E.scene.add(holder);
      const mixer = new THREE.AnimationMixer(root);
      twin = { root, holder, yaw, mixer, cut, clip: null, action: null, yawNow: 0, bones: byName };
      log('shadow swap: the double is built');
    },
    play(name, fade = 0.25) {
      if (!twin || twin.clip === name) return;
      const c = E.clips.get(name);
      if (!c) return;
      const a = twin.mixer.clipAction(c);
      a.reset();
      a.setLoop(name === 'wave' ? THREE.LoopOnce : THREE.LoopRepeat, Infinity);
      a.clampWhenFinished = name === 'wave';
      if (name === 'idle') a.time = 1.3;
      if (name === 'fun_guard') a.time = (c.duration || 3.7) / 2;
      if (twin.action) twin.action.crossFadeTo(a, fade, false);
      a.play();
      twin.action = a;
      twin.clip = name;
    },
    show(s) {
      if (!twin) return;
      twin.holder.visible = true;
      twin.holder.position.set(s.x, s.y, 0);
      const want = s.clip === 'wave' ? 0.35 * s.face : s.face * LIFE_YAW;
      twin.yawNow += (want - twin.yawNow) * Math.min(1, hero.dt * 8);
      twin.yaw.rotation.y = twin.yawNow;
      twin.cut.value = typeof s.cut === 'number' ? s.cut : -1e9;
      if (s.clip === 'wave' && twin.waved) this.play('idle');
      else this.play(s.clip || 'idle');
      if (s.clip === 'wave') twin.waved = true;
      twin.mixer.update(hero.dt);
      twin.holder.updateMatrixWorld(true);
      twin.shown = true;
    },
    hide() {
      if (!twin) return;
      twin.holder.visible = false;
      twin.shown = false;
      twin.waved = false;
    },
    // The double's bones in the drawn area of his canvas while it shows.
    boxes() {
      if (!twin || !twin.shown) return [];
      const v = new THREE.Vector3();
      return ['Pelvis', 'Head', 'L_Hand', 'R_Hand', 'L_ToeBase', 'R_ToeBase'].filter((n) => twin.bones[n]).map((n) => {
        twin.bones[n].getWorldPosition(v);
        return [v.x - 0.43 * H, v.x + 0.43 * H, v.y - 0.28 * H, v.y + 0.46 * H];
      });
    },
    get built() { return !!twin; },
  };
  E.twin = twinApi;

  // Once a frame after the task step: the moment's edge (or none), a
  // crackle's next frame unless a new task ended it, the gather drawn.
  return () => {
    if (crackle) {
      if (crackle.task !== hero.task || crackle.k > 2) crackle = null;
      else { E.edgeX(handCrackleEdge(crackle.k, hand()), H); crackle.k += 1; }
    }
    if (hero.edge && hero.edge.frame === hero.frames) D.edge(hero.edge, hero.frames);
    else D.set(0);
    power.frame(hero.clock, hero.dark !== false, E.win.devicePixelRatio || 1);
  };
}
