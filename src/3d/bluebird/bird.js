// Pipa's body on the engine: her state, her model parsed and dressed, her
// clips mapped and the moments measured from them, the additive layer, the
// card rig that keeps her flat eye and far-wing cards whole, and each frame
// her place, turn and pitch. Her canvas is birdview.js, her life birdlife.js,
// her branch birdbranch.js.
import { defaultScreen, clamp, fin } from '../kit/rules.js';
import { clipTable, measureMoments, sampleTimes, LOOPS } from './pipaclips.js';
import { dress, isColour, DEFAULT_COLOUR } from './pipalook.js';

export const CAT_PX = 100;
export const BIRD_PX = 0.75 * CAT_PX;
export const TILT = (8 * Math.PI) / 180;
export const TURN_W = Math.PI / 0.28;
export const TURN_STEP = 0.5;
export const TOGGLED = Object.freeze(['PipaAffA_PipaFarCard', 'PipaEyeShut']);
export const SIDE_CARDS = Object.freeze(['PipaAffA_PipaEyeCard', 'PipaEyeShut', 'PipaAffA_PipaFarCard']);
export const STORE_KEY = 'pipaColour';
const FEET = ['RigLLegAnkle', 'RigRLegAnkle'];
const f0 = (v) => Math.round(v).toString();

// Her starting state: away until she arrives.
export function birdState(E) {
  const { win } = E;
  const b = {
    index: 0, scr: defaultScreen(win.innerWidth, win.innerHeight), wins: [], segs: [],
    pos: { x: 0, y: 0 }, ride: { x: 0, y: 0 }, face: -1, yaw: -Math.PI / 2, turn: null, pitch: 0, pitchTo: 0,
    mode: 'away', shown: false, visible: false, home: true, support: { kind: 'branch' }, claim: null, lift: 0, landH: 0,
    task: null, clock: 0, dt: 0, frames: 0, started: false, away: { away: false }, errors: 0, clip: null,
    visits: 0, nextVisit: Infinity, spook: null, nearCat: Infinity, idleSec: 0, inRound: false, click: null,
    mouse: { x: -1e4, y: -1e4, hist: [] }, colour: DEFAULT_COLOUR, loaded: false, quiet: false, calmUntil: 0, pts: null,
  };
  E.bird = b;
  return b;
}

export const birdTag = (b) => (b.index === 0 && b.visible ? 'bird' : `flock${b.index}`);

// The rest matrix of the bone a card hangs from, from the skin's bind.
function restOf(THREE, model, bone) {
  let R = null;
  model.traverse((o) => {
    if (R || !o.isSkinnedMesh) return;
    const i = o.skeleton.bones.indexOf(bone);
    if (i < 0) return;
    R = o.bindMatrix.clone().multiply(o.skeleton.boneInverses[i].clone().invert());
  });
  return R;
}

// The card rig: toggled cards shown whole or as a speck, never part-way;
// facing left the side cards are mirrored about their bone's rest frame.
export function cardRig(THREE, model) {
  const M = new THREE.Matrix4().makeScale(-1, 1, 1);
  const toggled = TOGGLED.map((n) => model.getObjectByName(n)).filter(Boolean);
  const sides = [];
  for (const n of SIDE_CARDS) {
    const o = model.getObjectByName(n);
    if (!o || !o.parent) continue;
    const R = restOf(THREE, model, o.parent);
    if (!R) continue;
    sides.push({ o, K: R.clone().invert().multiply(M).multiply(R) });
  }
  let mirrored = false;
  return {
    restore() {
      if (!mirrored) return;
      for (const s of sides) s.o.matrixAutoUpdate = true;
      mirrored = false;
    },
    show() {
      for (const o of toggled) {
        const s = o.scale;
        if (s.x > 500) s.set(1000, 1000, clamp((1000 * s.z) / s.x, 1, 1000));
        else s.set(1, 1, 1);
      }
    },
    side(left) {
      if (!left) return;
      for (const s of sides) {
        s.o.updateMatrix();
        s.o.matrix.premultiply(s.K);
        s.o.matrixAutoUpdate = false;
      }
      mirrored = true;
    },
    get mirrored() { return mirrored; },
  };
}

export function birdBody(E) {
  const { THREE, cfg, log, win } = E;
  const b = E.hero;
  const { holder, tilt, yawG } = E;
  const pitchG = new THREE.Group();
  yawG.add(pitchG);
  E.pitchG = pitchG;
  E.bones = {};
  E.model = null;
  E.mixer = null;
  const v3 = new THREE.Vector3();
  E.wp = (n) => (E.bones[n] ? E.bones[n].getWorldPosition(v3).clone() : null);
  const label = () => (b.task && b.task.label) || '';
  E.tag = () => birdTag(b);

  // ---- clips: the engine's player; her lines and her own once ----
  E.clipLine = (n) => log(`${E.tag()} clip ${n}  [${label()}] mode ${b.mode} visit ${b.visits} at ${f0(b.pos.x)},${f0(b.pos.y)}`);
  E.once = function* once(n, fade = 0.2) {
    const d = E.play(n, fade);
    yield* E.wait(Math.max(0.05, d - Math.min(fade, 0.15)));
  };
  E.actionOf = (n) => (E.clips.has(n) && E.mixer ? E.mixer.existingAction(E.clips.get(n)) : null);
  E.clipTime = () => { const a = E.action; return a ? a.time : 0; };

  // Her timings (the last 1800 frames' step and drawing) and her canvas's
  // area per drawn frame, in the perf line.
  const took = { step: [], render: [] };
  const area = { frames: 0, px: 0 };
  E.drawnArea = area;
  const keep = (xs, v) => { xs.push(v); if (xs.length > 1800) xs.shift(); };
  const pct = (xs, q) => { if (!xs.length) return 0; const v = [...xs].sort((x, y) => x - y); return v[Math.min(v.length - 1, Math.floor(q * v.length))]; };
  E.perfHooks.push((ms) => keep(took.step, ms));
  E.perfRender = (ms) => {
    keep(took.render, ms);
    const c = E.camera;
    area.frames += 1;
    area.px += (c.right - c.left) * (c.top - c.bottom);
  };
  E.perfLine = () => {
    const v = area;
    return `perf: ${E.perf.steps} frames, step p50 ${pct(took.step, 0.5).toFixed(2)} p95 ${pct(took.step, 0.95).toFixed(2)} ms, render p50 ${pct(took.render, 0.5).toFixed(2)} p95 ${pct(took.render, 0.95).toFixed(2)} ms per frame, ${E.perf.draws} drawn, canvas ${v.frames ? f0(v.px / v.frames) : 0} px per drawn frame, ${b.errors} errors`;
  };

  // ---- the additive layer ----
  let layer = null;
  E.addOn = (name, seconds, peak = 1) => {
    log(`${E.tag()} add ${name}`);
    const clip = E.clips.get(name);
    if (!clip || !E.mixer) { log(`${E.tag()}: missing additive ${name}`); return 0.4; }
    if (layer) layer.a.stop();
    const a = E.mixer.clipAction(clip);
    const hit = name.startsWith('Add_Hit');
    a.reset();
    a.setLoop(hit ? THREE.LoopOnce : THREE.LoopRepeat, Infinity);
    a.clampWhenFinished = hit;
    a.setEffectiveWeight(0);
    a.play();
    layer = { a, t: 0, seconds, peak, rise: hit ? 0.04 : 0.25, fall: hit ? 0.2 : 0.35 };
    return seconds;
  };
  function stepLayer(dt) {
    if (!layer) return;
    layer.t += dt;
    const { t, seconds, rise, fall, peak } = layer;
    if (t >= seconds) { layer.a.stop(); layer = null; return; }
    layer.a.setEffectiveWeight(peak * clamp(Math.min(t / rise, (seconds - t) / fall), 0, 1));
  }

  // ---- surfaces ----
  E.surfaceY = (s = b.support, x = b.pos.x) => {
    if (!s) return b.scr.floor;
    if (s.kind === 'branch') return E.branch ? E.branch.y(x) : b.scr.floor;
    if (s.kind === 'win') { const w = b.wins.find((v) => v.id === s.id); return w ? w.top : s.top; }
    if (s.kind === 'pointer' && E.fun) return E.fun.tipY();
    return b.scr.floor;
  };
  E.ceil = () => b.scr.h - b.scr.menu - 95;
  E.laneTop = () => b.scr.h - b.scr.menu - 40;

  // ---- the frame ----
  E.placeHolder = () => {
    holder.position.set(b.pos.x, b.feet + 1, 0);
    yawG.rotation.y = b.yaw;
    pitchG.rotation.x = -b.pitch;
    holder.updateMatrixWorld(true);
  };
  E.feetNow = () => {
    if (b.mode === 'air') return b.pos.y + b.lift;
    if (b.mode === 'takeoff' || b.mode === 'land') return b.pos.y + (b.pin || 0) + (b.mode === 'land' ? b.landH + (b.lift || 0) : 0);
    if (b.mode === 'held') return b.pos.y;
    return E.surfaceY();
  };
  E.bonesOk = () => Object.values(E.bones).every((o) => fin(o.matrixWorld.elements[12]) && fin(o.matrixWorld.elements[13]));
  E.stepBody = (dt) => {
    if (E.branchFrame) E.branchFrame(dt);
    if (!b.shown || !E.model) { holder.visible = false; return; }
    holder.visible = true;
    E.cards.restore();
    E.stepFades(dt);
    stepLayer(dt);
    E.mixer.update(dt);
    E.cards.show();
    b.feet = E.feetNow();
    if (b.mode === 'ground') b.pos.y = b.feet;
    if (b.turn) b.yaw = b.turn();
    else {
      const to = (b.face * Math.PI) / 2;
      const m = Math.min(TURN_W * dt, TURN_STEP);
      b.yaw += clamp(to - b.yaw, -m, m);
    }
    if (b.mode === 'ground') { b.pitch = 0; b.pitchTo = 0; } else b.pitch += (b.pitchTo - b.pitch) * Math.min(1, 5 * dt);
    E.placeHolder();
    E.cards.side(b.yaw < 0);
    holder.updateMatrixWorld(true);
    // her body lines, for a flock's spacing
    if (E.flock && E.flock.birds.length > 1) b.pts = { tail: E.wp('RigTail2'), body: E.wp('RigPelvis'), head: E.wp('RigHead') };
    E.monitor();
  };
  // A position or bone that is not a number never reaches the picture: she is
  // hidden for the frame and put back on her slot.
  const said = new Map();
  const once1 = (key, line) => { const t = said.get(key); if (t !== undefined && b.clock - t < 1) return; said.set(key, b.clock); log(line); };
  E.monitor = () => {
    if (!fin(b.pos.x) || !fin(b.pos.y) || !fin(b.feet) || !fin(b.yaw) || !fin(b.pitch) || !E.bonesOk()) {
      once1('nan', `monitor: NaN in bird ${b.index} ${fin(b.pos.x) && fin(b.pos.y) && fin(b.feet) ? 'bone' : 'position'}`);
      holder.visible = false;
      b.click = null;
      if (E.toSlot) E.toSlot();
      return;
    }
    const c = b.clip || '';
    if (/Death|Attack|Sitting_Nest/.test(c)) once1(`clip ${c}`, `monitor: bird ${b.index} is playing ${c}`);
  };

  // ---- load: false when it failed (the line told why) ----
  E.texture = (path) => new Promise((res, rej) => {
    const L = E.deps.TextureLoader || THREE.TextureLoader;
    new L().load(path, res, undefined, () => rej(new Error(`texture ${path} not loaded`)));
  });
  E.lookCtx = { THREE, texture: (p) => E.texture(p), canvas: () => E.doc.createElement('canvas') };
  E.loadBody = async () => {
    const { deps } = E;
    await deps.MeshoptDecoder.ready;
    let stored = null;
    try { stored = win.localStorage ? win.localStorage.getItem(STORE_KEY) : null; } catch (e) { /* no store */ }
    const want = isColour(stored) ? stored : DEFAULT_COLOUR;
    if (stored !== null && stored !== want) { try { win.localStorage.setItem(STORE_KEY, want); } catch (e) { /* no store */ } }
    let gltf;
    try {
      const loader = new deps.GLTFLoader();
      loader.setMeshoptDecoder(deps.MeshoptDecoder);
      gltf = await loader.loadAsync(cfg.mainFile);
      await dress(gltf, want, E.lookCtx);
    } catch (e) {
      log(`bird: could not load pipa.glb ${e && e.message ? e.message : e}`);
      return false;
    }
    E.gltf = gltf;
    b.colour = want;
    setUp(gltf);
    log(`bird: colour ${want}`);
    if (E.warmUp) E.warmUp();
    return gltf;
  };

  function setUp(gltf) {
    const model = gltf.scene;
    model.traverse((o) => {
      if (o.isMesh) o.frustumCulled = false;
      if (o.isBone) E.bones[o.name] = o;
    });
    E.model = model;
    pitchG.add(model);
    for (const [n, c] of clipTable(THREE, gltf.animations, log, E.tag())) E.clips.set(n, c);
    E.mixer = new THREE.AnimationMixer(model);
    // Sizes from the first pose of the idle, everything unturned.
    holder.position.set(0, 0, 0);
    tilt.rotation.x = 0;
    yawG.rotation.y = 0;
    pitchG.rotation.x = 0;
    const idle = E.clips.get('Idle_01_Short');
    if (idle) { E.mixer.clipAction(idle).play(); E.mixer.setTime(0); }
    holder.updateMatrixWorld(true);
    const box = new THREE.Box3().setFromObject(model, true);
    const size = box.getSize(new THREE.Vector3());
    const UB = BIRD_PX / Math.max(size.x, size.z);
    b.UB = UB;
    const inv = new THREE.Matrix4();
    const local = (n) => { inv.copy(model.matrixWorld).invert(); return v3.setFromMatrixPosition(E.bones[n].matrixWorld).applyMatrix4(inv).clone(); };
    const foot = () => Math.min(...FEET.map((n) => local(n).y));
    b.rest = foot();
    const mid = local(FEET[0]).add(local(FEET[1])).multiplyScalar(0.5);
    model.scale.setScalar(UB);
    model.position.set(-mid.x * UB, -box.min.y * UB, -mid.z * UB);
    model.updateMatrixWorld(true);
    // Her moments, from 91 samples of each clip.
    const samples = (n) => {
      const c = E.clips.get(n);
      if (!c) return [];
      E.mixer.stopAllAction();
      const a = E.mixer.clipAction(c);
      a.reset();
      a.play();
      return sampleTimes(c.duration).map((t) => { E.mixer.setTime(t); model.updateMatrixWorld(true); return { t, y: foot() }; });
    };
    const land = E.clips.get('Trans_Landing');
    b.m = measureMoments({ jump: samples('Jump_Single'), takeoff: samples('Trans_TakeOff'), landing: samples('Trans_Landing'), landingLen: land ? land.duration : 0 }, b.rest, UB);
    E.mixer.stopAllAction();
    tilt.rotation.x = TILT;
    E.cards = cardRig(THREE, model);
    b.loaded = true;
    const m = b.m;
    log(`bird: model ${E.clips.size} clips, scale ${UB.toFixed(1)}, hop ${m.ta.toFixed(2)}-${m.tb.toFixed(2)} s at ${m.v.toFixed(1)} pt/s, lift ${m.tLift.toFixed(2)} s, touch ${m.tTouch.toFixed(2)} s, pin ${m.pin0.toFixed(1)} pt`);
  }

  // ---- colour: kept only once the model wears it ----
  E.setColour = async (id) => {
    if (!isColour(id)) { log(`bird: no colour ${id}`); return b.colour; }
    if (!E.gltf) { log('bird: not loaded yet'); return b.colour; }
    try {
      await dress(E.gltf, id, E.lookCtx);
    } catch (e) {
      log(`bird: colour ${id} not worn: ${e && e.message ? e.message : e}`);
      return b.colour;
    }
    b.colour = id;
    try { if (win.localStorage) win.localStorage.setItem(STORE_KEY, id); } catch (e) { /* no store */ }
    log(`bird: colour ${id}`);
    return id;
  };

  // ---- the box the stage takes clicks in: every bone, 8 round, 2 below the feet ----
  E.bodyBox = () => {
    let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
    for (const o of Object.values(E.bones)) {
      const p = o.getWorldPosition(v3);
      if (p.x < x0) x0 = p.x; if (p.x > x1) x1 = p.x;
      if (p.y < y0) y0 = p.y; if (p.y > y1) y1 = p.y;
    }
    if (!(x1 >= x0)) return null;
    return [x0 - 8, x1 + 8, Math.min(y0, b.feet) - 2, y1 + 8];
  };
}

export const isLoop = (n) => LOOPS.has(n);
