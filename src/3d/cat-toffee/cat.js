// Toffee's body on the engine (kit/hero.js with her traits): her state, her
// model at her height, the window tops she can stand on and the bounds of
// her motion, the basic moves, the window watcher and her body's frame with
// its paw lock, and her start. The canvas, clip player, frame loop and task
// runner and listener binding are the engine's; her planner and moves are
// climb.js and moves.js.
import { mergeScreen, goodWindows, defaultScreen } from '../kit/rules.js';
import { installClimb, topSegments, CAT_PX, G } from './climb.js';
import { clipTable, boneTable, scaleModel, groundFix, inRestPose, PAWS, BOX_BONES } from './fit.js';

export { CAT_PX, G, inRestPose };
export const LIFE_YAW = Math.PI / 2 - 0.35;
export const TILT = (8 * Math.PI) / 180;
export const TURN_RATE = 1.6;
export const EDGE = 0.7 * CAT_PX;
export const PLANT = 1.5;
export const SPEED = Object.freeze({ Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 });
export const MOVERS = Object.freeze(Object.keys(SPEED));
export const GRIP = Object.freeze(['Attack_Crouch_IP', 'Attack_down', 'Attack_F']);
export const LOOPS = new Set(['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Sit_loop_1',
  'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_low_F', 'JumpAir_high_F']);

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); const n = s.length; return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2; };
const f0 = (v) => Math.round(v).toString();

// The window watcher's answer for a list: none, ride {dx, dy}, or fall {why}.
export function watchWindows(support, wins) {
  if (!support || support.kind !== 'win') return { act: 'none' };
  const w = wins.find((v) => v.id === support.id);
  if (!w) return { act: 'fall', why: 'the window closed' };
  const dx = w.x0 - support.x0, dy = w.top - support.top;
  if (Math.abs(dx) > 2.5 * CAT_PX || Math.abs(dy) > 1.5 * CAT_PX) return { act: 'fall', why: 'the window jumped away' };
  return { act: 'ride', dx, dy, w };
}

// Her starting state.
export function catState(E) {
  const { win } = E;
  const cat = {
    scr: defaultScreen(win.innerWidth, win.innerHeight), wins: [],
    pos: { x: 0, y: 0 }, ride: { x: 0, y: 0 }, face: -1, yaw: -LIFE_YAW, yawTo: -LIFE_YAW, turning: false, turnScale: 1,
    pose: 'stand', lieBelly: false, support: { kind: 'floor' }, task: null, locked: false, dt: 0, clock: 0,
    holdFeet: false, edgeOpen: null, pawFloor: [0, 0, 0, 0], pawX: [0, 0, 0, 0], pawY: [0, 0, 0, 0], pawDown: [false, false, false, false],
    rect: null, mouse: { x: -10000, y: -10000, t: 0, hist: [] }, idleSec: 0, started: false, errors: 0, clip: null,
    away: { away: false }, ledgeSince: 0, lastJump: -Infinity, falls: 0, inRound: false, U: 1,
  };
  E.cat = cat;
  return cat;
}

// Her body, surfaces and moves, on the engine's canvas, clip player, loop
// and listener binding.
export function catBody(E) {
  const { cfg, THREE, win, log, post, random } = E;
  const cat = E.hero;
  const { holder, yawG, tilt } = E;
  // Her own timings, told once after 60 s of frames: step and render per frame.
  const took = { step: [], render: [] };
  const keep = (xs, v) => { xs.push(v); if (xs.length > 1800) xs.shift(); };
  const render = E.renderer.render.bind(E.renderer);
  E.renderer.render = (scene, camera) => { const r0 = win.performance.now(); render(scene, camera); keep(took.render, win.performance.now() - r0); };
  const pct = (xs, p) => { if (!xs.length) return 0; const v = [...xs].sort((a, b) => a - b); return v[Math.min(v.length - 1, Math.floor(p * v.length))]; };
  E.perfHooks.push((ms) => keep(took.step, ms));
  E.perfLine = () => `perf: ${E.perf.steps} frames, step p50 ${pct(took.step, 0.5).toFixed(2)} p95 ${pct(took.step, 0.95).toFixed(2)} ms, render p50 ${pct(took.render, 0.5).toFixed(2)} p95 ${pct(took.render, 0.95).toFixed(2)} ms per frame, ${E.perf.draws} drawn, ${cat.errors} errors`;

  // The engine's canvas takes its box from these points of a body.
  const BOX_AS = { Pelvis: 'Spine_base', Head: 'head', L_Hand: 'claw_fL', R_Hand: 'claw_fR', L_ToeBase: 'claw_bL', R_ToeBase: 'claw_bR' };
  const tmpV = new THREE.Vector3();
  const wpos = (n) => (E.bones && E.bones[n] ? E.bones[n].getWorldPosition(tmpV).clone() : null);
  E.wp = (n) => wpos(BOX_AS[n] || n);

  // ---- clips: the engine's player, her clips blended by their own weights ----
  E.act = (n) => (E.clips.has(n) ? E.mixer.clipAction(E.clips.get(n)) : null);
  const actionOf = (n) => (E.clips.has(n) ? E.mixer.existingAction(E.clips.get(n)) : null);
  const weight = (a) => (a.enabled && (a.isRunning() || a.paused) ? a.getEffectiveWeight() : 0);
  const label = () => (cat.task && cat.task.label) || '';
  E.clipHooks.push((n) => log(`clip ${n}  [${label()}] climb ${E.climb ? E.climb.state : 'none'} pose ${cat.pose} at ${f0(cat.pos.x)},${f0(cat.pos.y)}`));
  const running = (names) => names.some((n) => { const a = actionOf(n); return a && a.isRunning() && a.getEffectiveWeight() > 0.05; });
  E.moving = () => running(MOVERS);
  E.gripping = () => running(GRIP);

  // ---- tasks: the engine's runner; a new task ends her move's hold ----
  E.footHeld = function* footHeld(t) {
    cat.holdFeet = true;
    yield* E.wait(t);
    yield;
    cat.holdFeet = false;
  };
  E.once = function* once(n, fade = 0.3) {
    const d = E.play(n, fade);
    yield* E.wait(Math.max(0.05, d - Math.min(fade, 0.25)));
  };
  E.postPoll = () => post('poll', cat.support.kind === 'win' || (E.climb && E.climb.state !== 'none'));
  E.runHooks.push(() => {
    if (E.climb) E.climb.cleanup();
    cat.locked = false;
    cat.turning = false;
    cat.holdFeet = false;
  });

  // ---- surfaces and bounds ----
  E.topSegments = () => topSegments(cat.wins, cat.scr);
  E.winById = (id) => cat.wins.find((w) => w.id === id) || null;
  E.floorBounds = () => [cat.scr.left + 0.95 * CAT_PX, cat.scr.right - 0.95 * CAT_PX];
  E.curSeg = () => {
    if (cat.support.kind !== 'win') return null;
    const x = cat.pos.x;
    return E.topSegments().find((s) => s.id === cat.support.id && x >= s.a + 0.2 * CAT_PX && x <= s.b - 0.2 * CAT_PX) || null;
  };
  E.rawBounds = () => {
    if (cat.support.kind !== 'win') return E.floorBounds();
    const s = E.curSeg();
    return s ? [s.a + 0.8 * CAT_PX, s.b - 0.8 * CAT_PX] : [cat.pos.x, cat.pos.x];
  };
  E.bounds = () => (E.climb && E.climb.bounds ? E.climb.bounds.slice() : E.rawBounds());
  E.moveBounds = () => {
    if (cat.support.kind !== 'win') {
      const b = [cat.scr.left + EDGE, cat.scr.right - EDGE];
      const eo = cat.edgeOpen;
      if (eo && eo.task === cat.task) { if (eo.side < 0) b[0] -= 3 * CAT_PX; else b[1] += 3 * CAT_PX; }
      return b;
    }
    const s = E.curSeg();
    return s ? [s.a + 0.5 * CAT_PX, s.b - 0.5 * CAT_PX] : [cat.pos.x, cat.pos.x];
  };
  E.groundY = () => {
    if (cat.support.kind !== 'win') return cat.scr.floor;
    const w = E.winById(cat.support.id);
    return w ? w.top : cat.pos.y;
  };
  E.roomAhead = () => { const b = E.moveBounds(); return cat.face > 0 ? b[1] - cat.pos.x : cat.pos.x - b[0]; };

  // ---- basic moves ----
  const startingUp = () => ['Sit_start', 'Lie_side_start'].some((n) => cat.clip === n && actionOf(n) && actionOf(n).time < 0.2);
  E.toStand = function* toStand() {
    if ((cat.pose === 'sit' || (cat.pose === 'lie' && !cat.lieBelly)) && startingUp()) {
      cat.pose = 'stand';
      E.play('Idle_1', 0.2);
      yield* E.wait(0.2);
      return;
    }
    if (cat.pose === 'lie' && cat.lieBelly) { yield* E.once('Trans_LieBelly_Sit'); cat.pose = 'sit'; cat.lieBelly = false; }
    if (cat.pose === 'lie') { yield* E.once('Lie_side_end'); cat.pose = 'stand'; }
    if (cat.pose === 'sit') { yield* E.once('Sit_end'); cat.pose = 'stand'; }
    if (cat.pose === 'crouch') { yield* E.once('CrouchIdle_end'); cat.pose = 'stand'; }
  };
  const settled = () => {
    const i = actionOf('Idle_1');
    if (cat.clip !== 'Idle_1' || !i || E.fading(i)) return false;
    for (const n of E.clips.keys()) { const a = n !== 'Idle_1' && actionOf(n); if (a && weight(a) >= 0.02) return false; }
    return true;
  };
  E.crouchIn = function* crouchIn() {
    if (cat.pose === 'stand' && !settled()) {
      if (cat.clip !== 'Idle_1') E.play('Idle_1', 0.3);
      let t = 0;
      while (t < 0.6 && !settled()) { yield; t += cat.dt; }
    }
    const calm = settled();
    cat.pose = 'crouch';
    yield* E.once('CrouchIdle_start', calm ? 0.08 : 0.3);
  };
  E.halt = function* halt(n = 'Idle_1') {
    if (E.moving()) { E.play(n, 0.3); yield* E.wait(0.3); } else if (cat.pose === 'stand' && cat.clip !== n) E.play(n, 0.3);
  };
  E.turnTo = function* turnTo(f) {
    if (cat.face === f) return;
    yield* E.toStand();
    const to = f * LIFE_YAW;
    const ts = cat.inRound ? 2 : 1;
    cat.turnScale = ts;
    E.play(to < cat.yaw ? 'Walk_R_IP' : 'Walk_L_IP', ts === 2 ? 0.25 : 0.45, ts);
    cat.turning = true;
    cat.yawTo = to;
    while (Math.abs(cat.yaw - to) > 0.01) yield;
    cat.turning = false;
    cat.face = f;
    log(`turned to face ${f > 0 ? 'right' : 'left'} at x ${f0(cat.pos.x)}`);
  };
  E.walkTo = function* walkTo(tx, gait = 'Walk_F_IP', until = null) {
    const [lo0, hi0] = E.bounds();
    const [mlo, mhi] = E.moveBounds();
    let mark;
    if (cat.pos.x < mlo - 8 || cat.pos.x > mhi + 8) mark = clamp(cat.pos.x, mlo, mhi);
    else {
      const lo = Math.max(lo0, mlo), hi = Math.min(hi0, mhi);
      mark = lo <= hi ? clamp(tx, lo, hi) : cat.pos.x;
    }
    if (Math.abs(mark - cat.pos.x) <= 6) return;
    yield* E.toStand();
    const side = Math.sign(mark - cat.pos.x) || cat.face;
    const wasTurning = cat.face !== side;
    yield* E.turnTo(side);
    E.play(gait, wasTurning ? 0.5 : 0.3);
    let best = (mark - cat.pos.x) * cat.face, bestT = cat.clock;
    for (;;) {
      yield;
      if (until && until()) break;
      const remaining = (mark - cat.pos.x) * cat.face;
      const a = actionOf(cat.clip);
      const v = SPEED[cat.clip] ? SPEED[cat.clip] * cat.U * Math.abs(Math.sin(cat.yaw)) * (a ? a.getEffectiveTimeScale() : 1) : 0;
      if (remaining <= (v * 0.3) / 2 + 1) break;
      if (remaining < best - 0.5) { best = remaining; bestT = cat.clock; }
      else if (cat.clock - bestT > 1) {
        log(`walk: held at x ${f0(cat.pos.x)}, ${f0(remaining)} short of ${f0(mark)}; ends`);
        break;
      }
    }
    yield* E.halt();
  };
  E.goTo = E.walkTo;

  // ---- drop and fall ----
  E.drop = function* drop(D) {
    const h = Math.max(0, cat.pos.y - cat.scr.floor);
    const T = Math.sqrt((2 * h) / G);
    const [air, land] = E.climb.fallClips();
    log(`drop: from ${f0(cat.pos.x)},${f0(cat.pos.y)} to the floor`);
    cat.support = { kind: 'floor' };
    cat.pose = 'air';
    cat.lieBelly = false;
    post('poll', false);
    E.play(air, 0.2);
    const x0 = cat.pos.x, y0 = cat.pos.y;
    const [lo, hi] = E.floorBounds();
    let t = 0;
    while (t < T) {
      yield;
      t = Math.min(T, t + cat.dt);
      cat.pos.x = clamp(x0 + (cat.face * D * cat.U * t) / T, lo, hi);
      cat.pos.y = Math.max(cat.scr.floor, y0 - (G * t * t) / 2);
    }
    cat.pos.y = cat.scr.floor;
    cat.pose = 'stand';
    yield* E.once(land, 0.08);
    cat.locked = false;
    log(`down: landed on the floor at x ${f0(cat.pos.x)}`);
  };
  E.fall = function fall(why) {
    cat.falls += 1;
    E.run((function* falling() {
      log(`fall: ${why}`);
      cat.locked = true;
      if (why === 'the window closed' && E.climb.bail) {
        cat.lieBelly = false;
        yield* E.climb.bail(cat.face);
      } else yield* E.drop(0.3);
      E.play('Idle_3', 0.3);
    })(), 'fall');
  };

  // ---- the window watcher ----
  let coveredSaid = false;
  E.onWindows = (list) => {
    const ws = goodWindows(list);
    if (!ws) return;
    cat.wins = ws;
    if (!cat.started || cat.pose === 'air' || (E.climb && E.climb.inAir())) return;
    const r = watchWindows(cat.support, ws);
    if (r.act === 'fall') { E.fall(r.why); return; }
    if (r.act !== 'ride') return;
    cat.pos.x += r.dx;
    cat.pos.y += r.dy;
    cat.ride.x -= r.dx;
    cat.ride.y -= r.dy;
    cat.support = { ...cat.support, x0: r.w.x0, top: r.w.top };
    if (!E.curSeg()) {
      // Under Chill a seat that a window in front covers is kept; a top that
      // no longer reaches under her (it shrank, or she is past its end) is none.
      const under = cat.pos.x >= r.w.x0 + 0.2 * CAT_PX && cat.pos.x <= r.w.x1 - 0.2 * CAT_PX;
      if (under && E.chillOn && E.chillOn()) {
        if (!coveredSaid) log(`chill: her seat on window ${cat.support.id} is covered by another window; she stays up`);
        coveredSaid = true;
      } else E.fall('nothing left under its paws');
    } else coveredSaid = false;
  };
  E.refreshSegs = () => {};

  // ---- the frame ----
  const v3 = new THREE.Vector3();
  const holderLocal = (b) => yawG.worldToLocal(b.getWorldPosition(v3));
  E.placeHolder = () => {
    holder.position.set(cat.pos.x + cat.ride.x, cat.pos.y + cat.ride.y + 2, 0);
    holder.updateMatrixWorld(true);
  };
  function pawLock(dt) {
    const bones = E.bones;
    if (cat.pose === 'air' || E.climb.inAir()) { cat.pawDown = [false, false, false, false]; return; }
    const lock = cat.turning || E.moving() || cat.holdFeet;
    const grip = !lock && E.gripping();
    let sum = 0, n = 0, lift = 0;
    const slides = [];
    PAWS.forEach((p, i) => {
      const b = bones[p];
      if (!b) return;
      const wx = b.getWorldPosition(v3).x - cat.ride.x;
      const y = holderLocal(b).y;
      const down = y < cat.pawFloor[i] + PLANT;
      if (down && cat.pawDown[i]) {
        if (lock) { sum += wx - cat.pawX[i]; n += 1; } else if (grip) slides.push(wx - cat.pawX[i]);
      }
      if (grip) lift = Math.max(lift, cat.pawFloor[i] - y);
      cat.pawX[i] = wx;
      cat.pawY[i] = y;
      cat.pawDown[i] = down;
    });
    const xb = cat.pos.x;
    if (grip && slides.length) cat.pos.x -= median(slides);
    if (lock) {
      if (n) cat.pos.x -= sum / n;
      else {
        let v = 0;
        for (const m of MOVERS) { const a = actionOf(m); if (a && a.isRunning()) v += SPEED[m] * a.getEffectiveWeight() * a.getEffectiveTimeScale(); }
        cat.pos.x += Math.sin(cat.yaw) * v * cat.U * dt;
      }
    }
    if (lock || grip) {
      const [lo, hi] = E.moveBounds();
      cat.pos.x = clamp(cat.pos.x, Math.min(lo, xb), Math.max(hi, xb));
    }
    const moved = cat.pos.x - xb;
    for (let i = 0; i < 4; i++) cat.pawX[i] += moved;
    cat.pos.y = E.groundY();
    E.placeHolder();
    if (lift > 0) {
      holder.position.y += lift * Math.cos(TILT);
      holder.position.z += lift * Math.sin(TILT);
      holder.updateMatrixWorld(true);
    }
  }
  E.pawLock = pawLock;
  function bodyBox() {
    const xs = [], ys = [];
    for (const n of BOX_BONES) { const p = wpos(n); if (p) { xs.push(p.x); ys.push(p.y); } }
    if (!xs.length) return;
    cat.rect = [Math.min(...xs) - 0.12 * CAT_PX, Math.max(...xs) + 0.12 * CAT_PX, Math.min(...ys) - 0.05 * CAT_PX, Math.max(...ys) + 0.2 * CAT_PX];
  }
  // Her body's frame, after the engine's task step: her turn, the climb's
  // hold on her body, the clips, her paw lock, the bowl, her look and her
  // neck over the bowl, and the carried pose.
  E.stepBody = (dt) => {
    if (cat.turning) {
      const d = cat.yawTo - cat.yaw, m = TURN_RATE * cat.turnScale * dt;
      cat.yaw += clamp(d, -m, m);
    } else {
      cat.yawTo = cat.face * LIFE_YAW;
      cat.yaw += (cat.yawTo - cat.yaw) * Math.min(1, 6 * dt);
    }
    yawG.rotation.y = E.climb.yawFor(cat.yaw);
    E.climb.applyBody();
    const k = Math.pow(0.002, dt);
    cat.ride.x *= k;
    cat.ride.y *= k;
    E.placeHolder();
    E.stepFades(dt);
    if (E.carryBack) E.carryBack();
    if (E.dipBack) E.dipBack();
    if (E.lookBack) E.lookBack();
    E.mixer.update(dt);
    holder.updateMatrixWorld(true);
    pawLock(dt);
    E.climb.afterFrame();
    if (E.bowlStep) E.bowlStep(dt);
    if (E.lookTurn) E.lookTurn(dt);
    if (E.dipLift) E.dipLift(dt);
    if (E.carryPose) E.carryPose(dt);
    holder.updateMatrixWorld(true);
    bodyBox();
  };
  // The click box the engine tells is her coat's, not the canvas's.
  E.frameHooks.push(() => { if (cat.rect) cat.click = cat.rect; });


  // ---- start ----
  function pawFloors() {
    const per = [];
    const low = [Infinity, Infinity, Infinity, Infinity];
    inRestPose(E, () => {
      for (const m of MOVERS) {
        const clip = E.clips.get(m);
        if (!clip) continue;
        E.mixer.stopAllAction();
        const a = E.act(m);
        a.reset();
        a.setLoop(THREE.LoopRepeat, Infinity);
        a.setEffectiveWeight(1);
        a.setEffectiveTimeScale(1);
        a.play();
        const h = [Infinity, Infinity, Infinity, Infinity];
        for (let i = 0; i < 48; i++) {
          E.mixer.setTime((clip.duration * i) / 48);
          holder.updateMatrixWorld(true);
          PAWS.forEach((p, j) => { if (E.bones[p]) h[j] = Math.min(h[j], holderLocal(E.bones[p]).y); });
        }
        h.forEach((v, j) => { low[j] = Math.min(low[j], v); });
        per.push(`${m} ${h.map((v) => v.toFixed(1)).join(' ')}`);
      }
    });
    cat.pawFloor = low.map((v) => (Number.isFinite(v) ? v : 0));
    log(`paw floor ${per.join(', ')}`);
  }
  // Her body fitted to her clips at the start.
  E.fitBody = () => {
    // her holder is the engine's three groups: the fix is made with all of them unturned
    const low = groundFix(THREE, { model: E.model, holder, tilt, yawG, mixer: E.mixer, clips: E.clips, bones: E.bones });
    log(`ground fix ${low.toFixed(2)}`);
    E.climb.setup();
    pawFloors();
    if (E.carrySetup) E.carrySetup();
    if (E.lookSetup) E.lookSetup();
  };

  // ---- listeners ----
  E.release = () => {};
  E.handlers = {
    screen(s) {
      const before = cat.scr;
      cat.scr = mergeScreen(cat.scr, s);
      if (!cat.started && E.model && E.ready) E.begin();
      else if (cat.started && cat.support.kind === 'floor' && before.floor !== cat.scr.floor) cat.pos.y = cat.scr.floor;
      cat.screenSeen = true;
    },
    pointer(x, y) {
      if (!Number.isFinite(x) || !Number.isFinite(y)) return;
      const m = cat.mouse;
      if (Math.abs(x - m.x) + Math.abs(y - m.y) > 2) m.t = cat.clock;
      m.x = x; m.y = y;
      m.hist.push([cat.clock, x, y]);
      while (m.hist.length && m.hist[0][0] < cat.clock - 1.5) m.hist.shift();
    },
    idle(s) { if (Number.isFinite(s)) cat.idleSec = s; },
  };

  // ---- load: false when it failed (the line told why) ----
  E.loadBody = async () => {
    const { deps } = E;
    await deps.MeshoptDecoder.ready;
    const loader = new deps.GLTFLoader();
    loader.setMeshoptDecoder(deps.MeshoptDecoder);
    let gltf;
    try { gltf = await loader.loadAsync(cfg.mainFile); } catch (e) {
      log(`model not loaded: ${cfg.mainFile} (${e && e.message ? e.message : e}); the page waits without a body`);
      return false;
    }
    const model = gltf.scene;
    const sized = scaleModel(THREE, model);
    if (!sized) { log(`model not loaded: ${cfg.mainFile} has no height; the page stops before ready`); return false; }
    cat.U = sized.U;
    E.model = model;
    E.bones = boneTable(model);
    for (const [n, c] of clipTable(gltf.animations)) E.clips.set(n, c);
    yawG.add(model);
    E.mixer = new THREE.AnimationMixer(model);
    const S = {
      THREE, CAT_PX, G, LIFE_YAW, TILT, U: cat.U, log, post, model, holder, tilt, yawG, mixer: E.mixer, bones: E.bones, random,
      clip: (n) => E.clips.get(n), act: E.act, apart: E.apart,
      play: E.play, once: E.once, wait: E.wait, walkTo: E.walkTo, turnTo: E.turnTo, halt: E.halt, toStand: E.toStand, drop: E.drop,
      floorBounds: E.floorBounds, topSegments: E.topSegments, winById: E.winById, rawBounds: E.rawBounds, curSeg: E.curSeg,
      wins: () => cat.wins, scr: () => cat.scr, pos: () => cat.pos, face: () => cat.face, pose: () => cat.pose, support: () => cat.support,
      task: () => cat.task, rect: () => cat.rect, clock: () => cat.clock, dt: () => cat.dt, cat, E,
      setFace: (f) => { cat.face = f; }, setPose: (p) => { cat.pose = p; }, setSupport: (s) => { cat.support = s; },
      setLocked: (v) => { cat.locked = v; }, setLedge: (t) => { cat.ledgeSince = t; },
    };
    E.climb = installClimb(S);
    E.climb.runOk = () => cat.inRound;
    // her coat is on before the first frame
    if (E.dressBody) await E.dressBody(model);
    E.ready = true;
    return gltf;
  };
}

// Her start: on the floor 0.4 across, her body fitted, then her life.
export function catBegin(E) {
  const cat = E.hero;
  if (cat.started) return;
  cat.started = true;
  const [lo, hi] = E.floorBounds();
  cat.pos = { x: clamp(0.4 * cat.scr.w, lo, hi), y: cat.scr.floor };
  cat.support = { kind: 'floor' };
  E.fitBody();
  cat.clip = null;
  E.play('Idle_1', 0);
  E.run(E.life());
  E.log(`started: screen ${cat.scr.w}x${cat.scr.h} floor ${cat.scr.floor} menu ${cat.scr.menu} scale ${cat.U.toFixed(1)}`);
  E.startFrames();
}
