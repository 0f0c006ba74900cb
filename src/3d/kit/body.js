// His body: the model and its clips loaded, sized to his standing height,
// his strides measured from the clips, and each frame his place, turn and
// roll, the clips advanced, his feet kept where they stand and the look.
import { PX, TILT, fin, groundSpeed, gaitUsable } from './rules.js';
import { makeLook, lookStep, lookRig } from './look.js';

const FEET = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];

export function installBody(E) {
  const { THREE, cfg, hero, log } = E;
  E.model = null;
  E.mixer = null;
  E.bones = {};
  E.look = null;
  E.rig = null;
  // A character's own steps in the body's frame: before the mixer (colours),
  // the placement after it (a flight puts the body itself), after the look.
  E.beforeMixer = [];
  E.placements = [];
  E.afterLook = [];
  E.footMask = null;
  const bones = E.bones;
  const tmpV = new THREE.Vector3();
  E.wp = (b) => (bones[b] ? bones[b].getWorldPosition(tmpV).clone() : null);
  let lastPelvis = null;

  const loader = new E.deps.GLTFLoader();
  loader.setMeshoptDecoder(E.deps.MeshoptDecoder);
  const load = async (file) => {
    try {
      return await loader.loadAsync(file);
    } catch (e) {
      log(`file not loaded: ${file} (${e && e.message ? e.message : e})`);
      return null;
    }
  };
  // What a character's loadFiles gets.
  E.loadCtx = { THREE, load, log, clips: E.clips, add: E.addClip, fetch: (file) => E.win.fetch(file) };

  E.placeHolder = () => {
    const { holder, yawG } = E;
    holder.position.set(hero.pos.x + hero.ride.x, hero.pos.y + hero.ride.y, 0);
    holder.rotation.z = hero.roll;
    yawG.rotation.y = hero.yaw;
    holder.updateMatrixWorld(true);
  };
  // Feet on the ground stay where they were put down: the body shifts under them.
  function footLock() {
    const fl = hero.footLock;
    if (!fl || hero.flight || hero.mode === 'wall' || !hero.support || hero.support.kind === 'air') return;
    const p = FEET.map((n) => E.wp(n)).filter(Boolean);
    if (!p.length) return;
    const low = Math.min(...p.map((v) => v.y));
    // A clip may say which feet it plants (left, right); else the lowest ones are.
    const mask = E.footMask ? E.footMask() : null;
    const planted = (name, v) => v.y - low <= 3 && (!mask || mask[name[0] === 'L' ? 0 : 1]);
    let sum = 0;
    let n = 0;
    FEET.forEach((name, i) => {
      const v = p[i];
      if (!v) return;
      if (planted(name, v)) {
        if (fl[name] !== undefined) { sum += fl[name] - v.x; n += 1; }
      } else delete fl[name];
    });
    let shift = n ? sum / n : 0;
    if (mask) shift = Math.max(-1, Math.min(1, shift));
    if (n) { hero.pos.x += shift; E.placeHolder(); }
    FEET.forEach((name, i) => {
      const v = p[i];
      if (v && planted(name, v) && fl[name] === undefined) fl[name] = v.x + shift;
    });
  }
  const viewerClip = (c) => cfg.viewerClip.test(c || '');
  function lookAllowed() {
    if (hero.mode !== 'life' || !hero.support || hero.support.kind === 'air') return false;
    return !cfg.turnsHead(hero.clip || '');
  }
  E.stepBody = (dt) => {
    hero.yaw += (hero.yawTo - hero.yaw) * Math.min(1, dt * hero.yawRate);
    const k = Math.pow(0.002, dt);
    hero.ride.x *= k;
    hero.ride.y *= k;
    if (!hero.rollKeep) {
      hero.roll *= Math.pow(2.5e-6, dt);
      if (Math.abs(hero.roll) < 0.0001) hero.roll = 0;
    }
    E.placeHolder();
    for (const f of E.beforeMixer) f(dt);
    E.stepFades(dt);
    E.mixer.update(dt);
    E.holder.updateMatrixWorld(true);
    if (!E.placements.some((f) => f(dt))) footLock();
    const pel = E.wp('Pelvis');
    if (pel && lastPelvis) { hero.pelvisV = { x: (pel.x - lastPelvis.x) / dt, y: (pel.y - lastPelvis.y) / dt }; }
    lastPelvis = pel;
    const hd = E.wp('Head');
    if (pel && hd) hero.axis = Math.atan2(-(hd.x - pel.x), hd.y - pel.y);
    if (E.look) lookStep(E.look, E.rig, { clock: hero.clock, dt, allowed: lookAllowed(), cat: hero.cat, clip: hero.clip, viewerClip, px: PX });
    for (const f of E.afterLook) f(dt);
  };

  // The character's files, then the body set up; null when the main file is missing.
  E.loadBody = async () => {
    await E.deps.MeshoptDecoder.ready;
    const main = await cfg.loadFiles(E.loadCtx, E);
    if (!main) return null;
    const { holder, tilt, yawG, clips } = E;
    const model = main.scene;
    E.model = model;
    model.traverse((o) => {
      if (o.isMesh || o.isSkinnedMesh) o.frustumCulled = false;
      if (o.isBone || o.type === 'Bone') bones[o.name] = o;
    });
    for (const n of cfg.bones) if (!bones[n]) { const o = model.getObjectByName(n); if (o) bones[n] = o; }
    yawG.add(model);
    const mixer = new THREE.AnimationMixer(model);
    E.mixer = mixer;
    // Size: the idle pose at 0 gives the model's height in its own units.
    model.scale.setScalar(1);
    yawG.rotation.y = 0;
    holder.position.set(0, 0, 0);
    tilt.rotation.x = 0;
    const idle = clips.get('idle');
    if (idle) { const a = mixer.clipAction(idle); a.play(); mixer.setTime(0); }
    model.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(model, true);
    const hu = box.max.y - box.min.y;
    // A model with no height would be drawn infinitely large: the page stops
    // here, before it says it is ready.
    if (!(hu > 0)) {
      mixer.stopAllAction();
      E.model = null;
      E.stopped = 'no height';
      log(`model height ${fin(hu) ? hu.toFixed(3) : hu} units: the page cannot size him and stops`);
      return null;
    }
    const S = PX / hu;
    hero.hUnits = hu;
    measure(hu);
    mixer.stopAllAction();
    E.rig = lookRig(THREE, model, bones.NeckTwist01, bones.Head);
    E.look = makeLook(PX, E.random);
    model.scale.setScalar(S);
    tilt.rotation.x = TILT;
    log(`model: ${clips.size} clips, height ${hu.toFixed(3)} units, walk ${hero.speed.walk ? hero.speed.walk.toFixed(1) : '?'} pt/s`);
    return main;
  };

  // Stride speeds from the clips themselves (model units scaled to points).
  function measure(hu) {
    const { clips, mixer, model } = E;
    const sample = (clip) => sampleFeet(THREE, mixer, model, bones, clip);
    const walk = clips.get('walk');
    let w = walk ? groundSpeed(sample(walk), 0.012 * hu) * (PX / hu) : NaN;
    if (fin(cfg.minWalkSpeed) && !(w > cfg.minWalkSpeed)) { log(`walk speed ${fin(w) ? w.toFixed(1) : w} pt/s unusable: 0.6 H/s instead`); w = 0.6 * PX; }
    hero.speed.walk = fin(w) && w > 0 ? w : 0.6 * PX;
    for (const g of cfg.gaits) {
      const c = clips.get(g);
      if (!c) continue;
      const v = groundSpeed(sample(c), 0.012 * hu) * (PX / hu);
      if (gaitUsable(v, hero.speed.walk, !!cfg.gaitInclusive)) hero.speed[g] = v;
      else log(`${g} speed ${fin(v) ? v.toFixed(1) : v} unusable: no ${g}`);
    }
  }
}

// Feet samples at 60 Hz in the model's own frame: the page's stride measure.
export function sampleFeet(THREE, mixer, model, bones, clip) {
  mixer.stopAllAction();
  const a = mixer.clipAction(clip);
  a.reset();
  a.setLoop(THREE.LoopRepeat, Infinity);
  a.play();
  const n = Math.round(clip.duration * 60);
  const out = [];
  const v = new THREE.Vector3();
  const inv = new THREE.Matrix4();
  for (let i = 0; i < n; i++) {
    mixer.setTime(i / 60);
    model.updateMatrixWorld(true);
    inv.copy(model.matrixWorld).invert();
    const at = (name) => { v.setFromMatrixPosition(bones[name].matrixWorld).applyMatrix4(inv); return { y: v.y, z: v.z }; };
    out.push({ L: at('L_Foot'), R: at('R_Foot') });
  }
  mixer.stopAllAction();
  return out;
}
