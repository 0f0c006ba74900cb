// The hero page skeleton shared by Jolter's and Corvan's pages: model and
// clip loading, clip play with its refusals, walking, falling, riding
// windows, drag and clicks, words, life and the timer frame loop. A page
// passes its character (cfg) and three.js; the rules live in rules.js.
import {
  PX, LIFE_YAW, G, TILT, PLANK_ID, fin, clamp, isRunName, isSleepName, isBannedName, defaultScreen, mergeScreen,
  goodWindows, topSegments, floorBounds, segAt, landingOn, watch, windowEvents, groundSpeed, gaitUsable, canvasView,
  inside, awayStep,
} from './rules.js';
import { makeLook, lookPointer, lookStep, lookRig } from './look.js';
import { drawPacer, rendererPolicy, glRendererName } from './pacing.js';

const rnd = (a, b) => a + (b - a) * Math.random();
const pick = (xs) => xs[Math.floor(Math.random() * xs.length)];
const smooth = (u) => { const t = clamp(u, 0, 1); return t * t * (3 - 2 * t); };

export function startHero(cfg, deps) {
  const { THREE, GLTFLoader, MeshoptDecoder } = deps;
  const win = deps.window || window;
  const doc = win.document;
  const host = win.__deskHost;
  const apart = win.apart;
  const t0 = win.performance.now();
  const corvan = !!cfg.corvan;

  // ---- posts and log ----
  const post = (name, v) => { try { if (host) host.post(name, v); } catch (e) { /* no stage */ } };
  const log = (line) => {
    const text = `${((win.performance.now() - t0) / 1000).toFixed(2)} ${line}`;
    post('log', text);
    try { win.console.log(`[${cfg.id}] ${text}`); } catch (e) { /* no console */ }
  };
  win.addEventListener('error', (e) => log(`error: ${e.message} line ${e.lineno}`));
  if (apart) apart.name = cfg.apartName;

  // ---- state ----
  const H = () => hero.scr.h;
  const hero = {
    scr: defaultScreen(win.innerWidth, win.innerHeight),
    wins: [], prevWins: null, unread: false, segs: [],
    pos: { x: 0, y: 0 }, ride: { x: 0, y: 0 }, face: 1, yaw: LIFE_YAW, yawTo: LIFE_YAW, yawRate: 8,
    support: { kind: 'floor' }, mode: 'life', seated: false, task: null, footLock: null, roll: 0, rollKeep: false,
    clock: 0, frames: 0, started: false, away: { away: false }, greetDue: false, longAway: false, lastCmdT: -Infinity,
    lastWinReact: -Infinity, supportT: 0, supportKind: 'floor', clip: null, speed: {}, keyT: -Infinity,
    cat: null, upSince: 0, downAfter: rnd(25, 45), clicks: [], inRound: false, quiet: false, errors: 0, lastErr: -Infinity,
    press: null, held: false, lastPass: -1, spin: 0, pelvisV: { x: 0, y: 0 }, axis: 0, vy: 0,
  };
  win.__hero = hero;

  // ---- renderer and scene ----
  // The web view may composite a canvas again between two timer frames; a
  // kept buffer shows the last frame then instead of a cleared one.
  // The shell tells the renderer's real name; the page's own look sees a masked one.
  const gl = deps.renderer ? null : rendererPolicy(win.__glRenderer || glRendererName(doc));
  if (gl) log(`renderer: ${gl.name || 'unknown'}, antialias ${gl.antialias ? 'on' : 'off'}`);
  const renderer = deps.renderer || new THREE.WebGLRenderer({ alpha: true, antialias: gl.antialias, premultipliedAlpha: true, powerPreference: 'low-power', preserveDrawingBuffer: true });
  renderer.setPixelRatio(win.devicePixelRatio || 1);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.setClearColor(0x000000, 0);
  const canvas = renderer.domElement;
  canvas.style.position = 'fixed';
  canvas.style.left = '0';
  canvas.style.top = '0';
  canvas.style.pointerEvents = 'auto';
  doc.body.appendChild(canvas);
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -5000, 5000);
  camera.position.set(0, 0, 2000);
  const holder = new THREE.Group();
  const tilt = new THREE.Group();
  tilt.rotation.x = TILT;
  const yawG = new THREE.Group();
  holder.add(tilt);
  tilt.add(yawG);
  scene.add(holder);
  cfg.light(THREE, scene);
  let view = [0, 0, 1, 1];
  let bigFor = 0;

  // ---- model and clips ----
  const clips = new Map();
  let model = null;
  let mixer = null;
  const bones = {};
  let S = 1;
  let look = null;
  let rig = null;
  let action = null;

  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const load = async (file) => {
    try {
      return await loader.loadAsync(file);
    } catch (e) {
      log(`file not loaded: ${file} (${e && e.message ? e.message : e})`);
      return null;
    }
  };
  const ctx = {
    THREE, load, log, clips,
    add(name, clip, replace = false) {
      if (!replace && clips.has(name)) return false;
      const c = clip.clone();
      c.name = name;
      clips.set(name, c);
      return true;
    },
  };

  // ---- clip play ----
  const fades = [];
  const played = new Set();
  function resolve(name) {
    return cfg.pageName ? cfg.pageName(name) : name;
  }
  function isOneShot(name) {
    return cfg.oneShot(name);
  }
  function play(name, fade = 0.3, scale = 1) {
    let n = resolve(name);
    if (isSleepName(n)) { log(`refused clip ${name}: nobody sleeps`); n = 'idle'; }
    if (corvan && (isBannedName(n) || isBannedName(cfg.fileName(n))) && !(hero.inRound && n === 'run')) {
      log(`refused clip ${name}: banned move`);
      n = 'idle';
    } else if (!hero.inRound && isRunName(n)) {
      log(`refused clip ${name}: nobody runs`);
      n = 'walk';
    }
    if (hero.footLock && !cfg.keepsFootLock(n) && !hero.holdFeet) hero.footLock = null;
    const clip = clips.get(n);
    if (!clip || !mixer) { log(`missing clip ${n}`); return 0; }
    const a = mixer.clipAction(clip);
    if (hero.clip === n && !isOneShot(n) && a.isRunning()) return clip.duration / scale;
    a.reset();
    a.enabled = true;
    a.setEffectiveTimeScale(scale);
    a.setEffectiveWeight(1);
    a.setLoop(isOneShot(n) ? THREE.LoopOnce : THREE.LoopRepeat, Infinity);
    a.clampWhenFinished = isOneShot(n);
    a.play();
    // Page-driven cross-fade: every other clip with weight fades from its
    // share of the total to 0, the new one from its share to 1.
    fades.length = 0;
    played.add(a);
    const others = [...played].filter((o) => o !== a && o.isRunning() && o.getEffectiveWeight() > 0);
    if (fade <= 0 || !others.length) {
      for (const o of others) o.stop();
      a.setEffectiveWeight(1);
    } else {
      const total = others.reduce((sum, o) => sum + o.getEffectiveWeight(), 0);
      for (const o of others) fades.push({ a: o, from: o.getEffectiveWeight() / (total || 1), to: 0, t: 0, d: fade });
      fades.push({ a, from: 0, to: 1, t: 0, d: fade });
      a.setEffectiveWeight(0);
    }
    action = a;
    hero.clip = n;
    return clip.duration / scale;
  }
  function stepFades(dt) {
    for (let i = fades.length - 1; i >= 0; i--) {
      const f = fades[i];
      f.t += dt;
      const u = Math.min(1, f.t / f.d);
      f.a.setEffectiveWeight(f.from + (f.to - f.from) * u);
      if (u >= 1) {
        if (f.to === 0) f.a.stop();
        fades.splice(i, 1);
      }
    }
  }
  const has = (n) => clips.has(resolve(n));
  const clipLen = (n) => (clips.get(resolve(n)) || { duration: 0 }).duration;

  // ---- tasks ----
  function run(gen, why) {
    if (hero.task && hero.task.onEnd) { try { hero.task.onEnd(); } catch (e) { /* ignore */ } }
    hero.task = gen;
    hero.mode = hero.mode === 'dash' ? 'life' : hero.mode;
    hero.yawRate = 8;
    hero.flight = null;
    hero.rollKeep = false;
    if (apart) apart.release();
    const dp = win.dancePeer;
    if (dp && dp.dancing()) { dp.cancel(); log('dance: cancelled, another task took over'); }
    if (corvan) hero.footLock = null;
    postPoll();
    if (why) log(`task: ${why}`);
  }
  function taskFrame() {
    const t = hero.task;
    if (!t) return;
    let r;
    try {
      r = t.next();
    } catch (e) {
      // A task that failed is over: life goes on, and the frame logs the error.
      if (hero.task === t) run(life());
      throw e;
    }
    if (r.done && hero.task === t) run(life());
  }
  function* wait(t) {
    const end = hero.clock + t;
    while (hero.clock < end) yield;
  }
  function* waitG(t) {
    const end = hero.clock + t;
    while (hero.clock < end && !hero.greetDue) yield;
  }
  function* once(name, fade = 0.25, scale = 1) {
    // A wave is given to the viewer: turned well away, he faces out first.
    const turnBack = name === 'wave' && hero.mode === 'life' && Math.abs(hero.yaw) > 0.3 ? hero.yawTo : null;
    if (turnBack !== null) {
      hero.yawTo = 0;
      if (corvan) while (Math.abs(hero.yaw) > 0.05) yield;
    }
    const len = play(name, fade, scale);
    yield* wait(Math.max(0.05, len - 0.08));
    if (turnBack !== null) {
      if (corvan) { yield* wait(0.08); play('idle', 0.25); yield* wait(0.3); }
      hero.yawTo = turnBack;
    }
  }
  // A short look at a point (a window glance), standing in idle.
  function* lookAt(x, y, t) {
    if (look) look.glance = { kind: 'window', point: [x, y, 0.4 * PX], until: hero.clock + t + 0.3 };
    play('idle', 0.25);
    yield* waitG(t);
  }

  function postPoll() {
    const up = hero.support && (hero.support.kind === 'win' || hero.support.kind === 'edge');
    post('poll', !!(up || hero.support?.kind === 'air' || hero.mode === 'wall'));
  }

  // ---- surfaces ----
  function refreshSegs() {
    hero.segs = topSegments(hero.wins, hero.scr, { corners: !corvan });
  }
  const fb = () => floorBounds(hero.scr);
  function curSeg() {
    const s = hero.support;
    return s && s.kind === 'win' ? segAt(hero.segs, s.id, hero.pos.x) : null;
  }
  function bounds() {
    const s = hero.support;
    if (s && s.kind === 'floor') return fb();
    const seg = curSeg();
    if (seg) return [seg.a + 0.3 * PX, seg.b - 0.3 * PX];
    return [hero.pos.x, hero.pos.x];
  }
  const where = () => (hero.support && hero.support.kind === 'win' ? `window ${hero.support.id}` : 'the floor');
  function stand(support) {
    hero.support = support;
    hero.mode = 'life';
    postPoll();
  }
  function standOnSeg(seg) {
    stand({ kind: 'win', id: seg.id, x0: seg.w.x0, x1: seg.w.x1, top: seg.top });
    hero.pos.y = seg.top;
  }
  function standOnFloor() {
    stand({ kind: 'floor' });
    hero.pos.y = hero.scr.floor;
    hero.pos.x = clamp(hero.pos.x, ...fb());
  }

  // ---- turning and walking ----
  function* turnTo(f) {
    if (hero.face === f && Math.abs(hero.yaw - f * LIFE_YAW) < 0.05) return;
    hero.face = f;
    hero.yawTo = f * LIFE_YAW;
    hero.footLock = {};
    play('idle', 0.25);
    yield* wait(0.45);
  }
  function* goTo(x, gait = 'walk', why, range, stop) {
    const r = range || bounds();
    x = clamp(x, r[0], r[1]);
    if (Math.abs(x - hero.pos.x) <= 1) { hero.pos.x = x; return true; }
    log(`walk: to x ${x.toFixed(0)} on ${where()} (${why || 'NO REASON'})`);
    const f = x > hero.pos.x ? 1 : -1;
    yield* turnTo(f);
    play(gait, 0.25);
    for (;;) {
      yield;
      if (hero.greetDue && hero.mode === 'life') break;
      if (stop && stop()) break;
      if (look && look.stop > 0 && !hero.inRound) { play('idle', 0.25); continue; }
      if (hero.clip !== gait && hero.clip !== 'walk') play(gait, 0.25);
      const b = bounds();
      if ((f > 0 && hero.pos.x > b[1] + 1) || (f < 0 && hero.pos.x < b[0] - 1)) break;
      // The stride of the clip that plays: a refused run walks at the walk's speed.
      const speed = hero.speed[hero.clip] || hero.speed.walk || 0.6 * PX;
      const step = speed * (action ? action.getEffectiveTimeScale() : 1) * Math.abs(Math.sin(hero.yaw)) * hero.dt;
      const rest = (x - hero.pos.x) * f;
      if (rest <= step) { hero.pos.x = x; break; }
      hero.pos.x += f * step;
    }
    play('idle', 0.3);
    return Math.abs(hero.pos.x - x) <= 1;
  }

  // ---- falls ----
  function predictFall(x, y, vx, vy) {
    let t = 0;
    const h = 1 / 30;
    while (t < 10) {
      const ny = y + (vy - G * PX * h) * h;
      vy -= G * PX * h;
      x = clamp(x + vx * h, 0.4 * PX, hero.scr.w - 0.4 * PX);
      vx *= Math.pow(0.4, h);
      t += h;
      if (landingOn(hero.segs, x, y, ny) || ny <= hero.scr.floor) return t;
      y = ny;
    }
    return 1;
  }
  function fall(why, vx = 0, vy = 0) {
    hero.falls = (hero.falls || 0) + 1;
    run(corvan ? corvanFall(why) : jolterFall(why, vx, vy));
  }
  function* jolterFall(why, vx, vy) {
    log(`fall: ${why}`);
    const fright = !hero.seated && /closed|went away|nothing|jumped away|wall moved/.test(why);
    const wasSeated = hero.seated;
    hero.mode = 'fall';
    hero.support = null;
    hero.seated = false;
    hero.yawRate = 6;
    hero.yawTo = hero.face * LIFE_YAW;
    post('poll', false);
    const y0 = hero.pos.y;
    const Tp = predictFall(hero.pos.x, hero.pos.y, vx, vy);
    const feetFirst = () => {
      if (has('jump')) {
        const len = play('jump', 0.15);
        const take = cfg.jumpTakeoff || 0.75;
        const down = cfg.jumpTouchdown || 1.3;
        if (action) {
          action.time = take;
          action.setEffectiveTimeScale(Math.max(0.2, (down - take) / Math.max(0.1, Tp)));
        }
        return len;
      }
      return play('fall', 0.2);
    };
    if (fright) { play('surprised', 0.05); } else if (!wasSeated) feetFirst();
    const r0 = hero.roll;
    const rightT = Math.abs(r0) > 0.3 ? Math.min(Math.max(0.3, (1.5 * Math.abs(r0)) / 5.1), Math.max(0.3, 0.8 * Tp)) : 0;
    let tf = 0;
    for (;;) {
      yield;
      const dt = hero.dt;
      tf += dt;
      if (fright && tf >= 0.12 && tf - dt < 0.12) feetFirst();
      if (rightT > 0) hero.roll = clamp(r0 * (1 - smooth(tf / rightT)), hero.roll - 0.17, hero.roll + 0.17);
      vy -= G * PX * dt;
      const ny = hero.pos.y + vy * dt;
      hero.pos.x = clamp(hero.pos.x + vx * dt, 0.4 * PX, hero.scr.w - 0.4 * PX);
      vx *= Math.pow(0.4, dt);
      const seg = landingOn(hero.segs, hero.pos.x, hero.pos.y, ny);
      if (seg) { standOnSeg(seg); break; }
      if (ny <= hero.scr.floor) { standOnFloor(); break; }
      hero.pos.y = ny;
    }
    hero.roll = 0;
    const v = -vy;
    log(`land: ${Math.round(v)} pt/s`);
    hero.footLock = {};
    const land = v < 350 ? 'land_soft' : v < 650 ? 'land_squat' : 'land_hero';
    if (has(land)) yield* once(land, 0.12);
    else if (has('land_recover')) yield* once('land_recover', 0.12);
    if (y0 - hero.pos.y > 4 * PX && Math.random() < 0.4 && has('dizzy')) yield* once('dizzy');
    play('idle', 0.3);
    log(`fall: landed on ${where()}`);
  }
  function* corvanFall(why) {
    log(`fall: ${why}`);
    hero.seated = false;
    hero.mode = 'fall';
    hero.support = { kind: 'air' };
    hero.yawRate = 6;
    hero.yawTo = hero.face * LIFE_YAW;
    post('poll', false);
    play('idle', 0.2);
    let vy = 0;
    for (;;) {
      yield;
      vy -= G * PX * hero.dt;
      const ny = hero.pos.y + vy * hero.dt;
      const seg = landingOn(hero.segs, hero.pos.x, hero.pos.y, ny);
      if (seg) { standOnSeg(seg); break; }
      if (ny <= hero.scr.floor) { standOnFloor(); break; }
      hero.pos.y = ny;
    }
    hero.footLock = {};
    const len = play('land', 0.15);
    if (action && len > 0.6) action.time = 0.6;
    yield* wait(0.8);
    hero.mode = 'life';
    play('idle', 0.3);
    log(`fall: landed on ${where()}`);
  }

  // ---- flights: the jump up, across and down ----
  function* flyTo(target, why) {
    const x1 = target.x;
    const y1 = target.y;
    log(`jump: to ${target.kind === 'win' ? `window ${target.id}` : 'the floor'} x ${x1.toFixed(0)} y ${y1.toFixed(0)} (${why})`);
    yield* turnTo(x1 > hero.pos.x ? 1 : -1);
    hero.mode = 'dash';
    hero.yawRate = 12;
    const take = cfg.jumpTakeoff || 0.75;
    const down = cfg.jumpTouchdown || 1.3;
    const jump = has('jump');
    if (jump) { hero.footLock = {}; hero.holdFeet = true; play('jump', 0.15); yield* wait(take - 0.02); hero.holdFeet = false; hero.footLock = null; }
    const g = G * PX;
    const x0 = hero.pos.x;
    const y0 = hero.pos.y;
    const goingDown = y1 < y0 - 0.3 * PX;
    let V;
    if (goingDown) V = 230;
    else {
      const apex = Math.max(y0, y1) + 0.35 * PX;
      V = Math.sqrt(2 * g * Math.max(1, apex - y0));
    }
    const T = (V + Math.sqrt(Math.max(0, V * V - 2 * g * (y1 - y0)))) / g;
    if (jump && action) action.setEffectiveTimeScale(Math.max(0, (down - action.time) / T));
    hero.support = { kind: 'air' };
    post('poll', true);
    let el = 0;
    while (el < T) {
      yield;
      el = Math.min(T, el + hero.dt);
      hero.pos.x = x0 + ((x1 - x0) * el) / T;
      hero.pos.y = y0 + V * el - (g * el * el) / 2;
    }
    if (action) action.setEffectiveTimeScale(1);
    refreshSegs();
    if (target.kind === 'win') {
      const seg = segAt(hero.segs, target.id, x1);
      if (!seg) { fall('the window went away', (x1 - x0) / T, V - g * T); return; }
      standOnSeg(seg);
      hero.upSince = hero.clock;
      hero.downAfter = rnd(25, 45);
    } else standOnFloor();
    hero.footLock = {};
    if (jump) yield* wait(Math.max(0.1, clipLen('jump') - down - 0.15));
    else if (has('land_soft')) yield* once('land_soft', 0.2);
    hero.mode = 'life';
    hero.yawRate = 8;
    hero.yawTo = hero.face * LIFE_YAW;
    play('idle', 0.3);
    if (!curSeg() && hero.support.kind === 'win') fall('nothing under his feet');
  }
  function pickUp(id, x) {
    if (!hero.support || hero.support.kind !== 'floor') return null;
    const at = fin(x) ? x : hero.pos.x;
    let best = null;
    for (const s of hero.segs) {
      if (id !== undefined && String(s.id) !== String(id)) continue;
      if (s.top - hero.scr.floor > 7 * PX || s.b - s.a < 1.1 * PX) continue;
      const lx = clamp(at, s.a + 0.45 * PX, s.b - 0.45 * PX);
      if (!best || Math.abs(lx - at) < Math.abs(best.x - at)) best = { kind: 'win', id: s.id, x: lx, y: s.top };
    }
    return best;
  }
  function* goUp(target, why) {
    if (!target) { log('jump: no window top in reach'); yield* once('look_up'); play('idle'); return; }
    if (apart) {
      const seg = hero.segs.find((s) => s.id === target.id);
      const sx = seg ? apart.spot(target.x, target.y, seg.a + 0.45 * PX, seg.b - 0.45 * PX) : target.x;
      if (sx === null) { log('jump: no room beside another pet there'); return; }
      target.x = sx;
      apart.claim(target.x, target.y);
    }
    let off = hero.pos.x - target.x;
    const side = off >= 0 ? 1 : -1;
    off = side * clamp(Math.abs(off), 0.6 * PX, 2.5 * PX);
    const tx = target.x + off;
    yield* goTo(tx, 'walk', `to the take-off spot under window ${target.id}`);
    if (Math.abs(hero.pos.x - clamp(tx, ...fb())) > 0.5 * PX) { log('jump: abort before take-off, did not reach the take-off spot'); return; }
    if (!hero.wins.find((w) => w.id === target.id)) return;
    yield* flyTo(target, why);
  }
  function* comeDown(why) {
    const seg = curSeg();
    if (!seg) { fall('nothing under his feet'); return; }
    const f = hero.pos.x - seg.a < seg.b - hero.pos.x ? -1 : 1;
    const lip = f > 0 ? seg.b - 0.1 * PX - 2 : seg.a + 0.1 * PX + 2;
    yield* goTo(lip, 'walk', `to the edge to come down (${why})`, [seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1]);
    yield* turnTo(f);
    if (has('look_down')) yield* once('look_down');
    const g = G * PX;
    const Te = (230 + Math.sqrt(230 * 230 + 2 * g * (hero.pos.y - hero.scr.floor))) / g;
    const x = clamp(hero.pos.x + f * rnd(1.0, 1.3) * Te * PX, ...fb());
    yield* flyTo({ kind: 'floor', x, y: hero.scr.floor }, why);
  }

  // ---- Corvan's stand-in step up and down until his doorways come ----
  function* stepTo(target, why) {
    if (!target) { log('step: no window top in reach'); play('idle'); return; }
    if (apart) {
      const seg = target.kind === 'win' ? hero.segs.find((q) => q.id === target.id) : null;
      const r = seg ? [seg.a + 0.45 * PX, seg.b - 0.45 * PX] : fb();
      const x = apart.spot(target.x, target.y === undefined ? hero.scr.floor : target.y, r[0], r[1]);
      if (x === null) { log('step: no room beside another pet there'); return; }
      target = { ...target, x };
      apart.claim(x, seg ? seg.top : hero.scr.floor);
    }
    log(`step: to ${target.kind === 'win' ? `window ${target.id}` : 'the floor'} x ${target.x.toFixed(0)} (${why})`);
    play('idle', 0.2);
    yield* wait(0.3);
    hero.pos.x = target.x;
    if (target.kind === 'win') {
      const seg = segAt(hero.segs, target.id, target.x);
      if (!seg) return;
      standOnSeg(seg);
      hero.upSince = hero.clock;
      hero.downAfter = rnd(25, 45);
    } else standOnFloor();
    hero.footLock = {};
    if (has('land')) yield* once('land', 0.15);
    play('idle', 0.3);
  }

  // ---- sitting ----
  function* sit() {
    if (!hero.support || hero.support.kind !== 'win') {
      yield* once(pick(['wave', 'look_up', 'curious', 'cheer'].filter(has).concat(['idle'])));
      play('idle');
      return;
    }
    if (has('ledge_sit_enter') && has('ledge_sit')) {
      hero.yawTo = hero.face * 0.55;
      log('seat: clip ledge_sit_enter');
      yield* once('ledge_sit_enter', 0.3);
      hero.seated = true;
      play('ledge_sit', 0.12, rnd(0.9, 1.1));
      const end = hero.clock + (hero.away.away ? rnd(12, 30) : rnd(6, 14));
      while (hero.clock < end && !hero.greetDue && hero.support && hero.support.kind === 'win') yield;
      hero.seated = false;
      if (hero.support && hero.support.kind === 'win') {
        log('seat: clip ledge_sit_exit');
        yield* once('ledge_sit_exit', 0.2);
      }
      hero.yawTo = hero.face * LIFE_YAW;
    }
    play('idle');
  }

  // ---- life ----
  function* greet() {
    hero.greetDue = false;
    if (hero.seated) {
      hero.seated = false;
      if (has('ledge_sit_exit')) yield* once('ledge_sit_exit', 0.2);
      hero.yawTo = hero.face * LIFE_YAW;
    }
    const yawBack = hero.yawTo;
    if (!corvan) hero.yawTo = 0;
    if (corvan) {
      if (look) look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 0.6 };
      yield* wait(0.4);
      yield* once('wave');
    } else {
      yield* once('notice', 0.15);
      yield* once(hero.longAway && has('move_clap') ? 'move_clap' : 'wave');
    }
    hero.yawTo = yawBack;
    play('idle');
  }
  function* makeRoom(p) {
    const s = hero.support;
    if (!s || s.kind === 'air') { yield* wait(0.3); return; }
    const b = bounds();
    const x = apart.spot(hero.pos.x, hero.pos.y, b[0], b[1]);
    log(`apart: ${p.name} was here first, making room`);
    if (x !== null && Math.abs(x - hero.pos.x) > 1) {
      apart.claim(x, hero.pos.y);
      yield* goTo(x, 'walk', `makes room for ${p.name}`);
      yield* wait(0.3);
    } else if (x === null && s.kind === 'win') {
      if (corvan) yield* stepTo({ kind: 'floor', x: hero.pos.x }, `no room beside ${p.name} up here`);
      else yield* comeDown(`no room beside ${p.name} up here`);
    } else yield* wait(0.5);
  }
  function* windowLife() {
    const s = hero.support;
    if (s && s.kind === 'win') {
      if (hero.clock - hero.upSince > hero.downAfter && !hero.away.away) {
        if (corvan) yield* stepTo({ kind: 'floor', x: clamp(hero.pos.x, ...fb()) }, 'time to come down');
        else yield* comeDown('time to come down');
        return;
      }
      const r = Math.random();
      if (r < 0.3) {
        const b = bounds();
        let x = rnd(b[0], b[1]);
        if (apart) { const c = apart.spot(x, hero.pos.y, b[0], b[1]); if (c !== null) x = c; }
        yield* goTo(x, 'walk', 'a stroll along the window top');
      } else if (r < 0.45) yield* sit();
      else { play('idle'); yield* waitG(rnd(2, 5)); }
      return;
    }
    const r = Math.random();
    const up = pickUp(undefined, hero.pos.x + rnd(-3, 3) * PX);
    if (up && r < 0.45 && !hero.away.away) {
      if (corvan) yield* stepTo(up, 'up onto a window top');
      else yield* goUp(up, 'up onto a window top');
    } else if (r < 0.75) {
      const b = fb();
      let x = clamp(hero.pos.x + rnd(-4, 4) * PX, b[0], b[1]);
      if (apart) { const c = apart.spot(x, hero.pos.y, b[0], b[1]); if (c !== null) x = c; }
      if (apart) apart.claim(x, hero.pos.y);
      yield* goTo(x, 'walk', 'a stroll along the floor');
    } else {
      play('idle');
      yield* waitG(rnd(2, 5));
    }
  }
  function* life() {
    hero.mode = 'life';
    postPoll();
    play('idle', 0.4);
    if (!hero.support) standOnFloor();
    for (;;) {
      if (hero.lastPass === hero.frames) {
        hero.spin += 1;
        if (hero.spin >= 3) { hero.spin = 0; log('life: nothing could start, waiting a moment'); yield* wait(0.5); continue; }
      } else hero.spin = 0;
      hero.lastPass = hero.frames;
      const crowd = apart && apart.crowded();
      if (hero.greetDue) yield* greet();
      else if (crowd) yield* makeRoom(crowd);
      else if (hero.away.away) { play('idle'); yield* wait(rnd(3, 6)); }
      else yield* windowLife();
      if (hero.lastPass === hero.frames) yield;
    }
  }

  // ---- the window watcher ----
  function onWindows(list) {
    const ws = goodWindows(list);
    if (!ws) return;
    const prev = hero.wins;
    const front0 = prev[0] && prev[0].id;
    hero.wins = ws;
    refreshSegs();
    if (hero.prevWins !== null && look) {
      for (const e of windowEvents(prev, ws, hero.support && hero.support.id, hero.pos, hero.scr)) {
        look.events.push({ ...e, t: hero.clock });
        if (look.events.length > 4) look.events.shift();
      }
    }
    hero.prevWins = prev;
    if (!hero.started) return;
    if (!canWatch()) { hero.unread = true; return; }
    watchNow();
    if (ws[0] && ws[0].id !== front0 && hero.support && hero.support.kind === 'win' && ws[0].id === hero.support.id &&
        hero.mode === 'life' && !hero.seated && hero.clock - hero.lastWinReact > 1.5) {
      hero.lastWinReact = hero.clock;
      log('window: his window came to the front');
    }
  }
  const canWatch = () => hero.mode !== 'fall' && hero.mode !== 'drag' && hero.support && hero.support.kind === 'win';
  function watchNow() {
    hero.unread = false;
    const d = watch(hero.support, hero.pos, hero.wins, hero.scr, { corners: !corvan });
    if (d.act === 'none') return false;
    if (d.act === 'gone') {
      if (corvan || hero.seated) fall('the window closed');
      else fall('hopped clear as his window went', hero.face * 0.8 * PX, 0.6 * 230);
      return true;
    }
    if (d.act === 'fall') { fall(d.why); return true; }
    if (d.act === 'plank') {
      hero.support.x0 = d.x0;
      hero.support.top = d.top;
      hero.pos.y += d.dy;
      hero.ride.y -= d.dy;
      if (d.clampTo) { hero.pos.x = clamp(hero.pos.x, ...d.clampTo); hero.footLock = null; }
      return false;
    }
    hero.pos.x += d.dx;
    hero.pos.y += d.dy;
    hero.ride.x -= d.dx;
    hero.ride.y -= d.dy;
    hero.support.x0 = d.x0;
    hero.support.x1 = d.x1;
    hero.support.top = d.top;
    hero.footLock = null;
    if (d.off) { fall('nothing left under his feet'); return true; }
    if (Math.abs(d.dx) + Math.abs(d.dy) > 0.1 * PX && hero.mode === 'life' && hero.clock - hero.lastWinReact > 1.5) {
      hero.lastWinReact = hero.clock;
      if (hero.seated) lookAtPoint(hero.pos.x, hero.pos.y - 0.5 * PX, 1.2);
      else log('window: his window moved');
    }
    if (!curSeg()) { fall('nothing left under his feet'); return true; }
    return false;
  }
  function lookAtPoint(x, y, t) {
    if (look) look.glance = { kind: 'window', point: [x, y, 0.4 * PX], until: hero.clock + t + 0.3 };
  }

  // ---- pointer: press, drag, click ----
  const ptOf = (e) => ({ x: e.clientX, y: H() - e.clientY });
  doc.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !model || !hero.started) return;
    if (corvan && hero.mode === 'step') return;
    const p = ptOf(e);
    hero.press = { x: p.x, y: p.y, off: { x: p.x - hero.pos.x, y: p.y - hero.pos.y }, vx: 0, lastT: win.performance.now(), lastX: p.x, dragging: false, prevVx: 0 };
    post('grab', true);
  });
  doc.addEventListener('mousemove', (e) => {
    const pr = hero.press;
    if (!pr) return;
    const p = ptOf(e);
    const now = win.performance.now();
    const dts = Math.max(0.008, (now - pr.lastT) / 1000);
    pr.vx = 0.7 * pr.vx + 0.3 * ((p.x - pr.lastX) / dts);
    pr.lastT = now;
    pr.lastX = p.x;
    pr.cur = p;
    if (!pr.dragging && Math.hypot(p.x - pr.x, p.y - pr.y) > 5) {
      pr.dragging = true;
      log('drag');
      run(drag());
    }
  });
  const release = () => {
    const pr = hero.press;
    if (!pr) return;
    hero.press = null;
    post('grab', false);
    if (pr.dragging) fall('let go', corvan ? 0 : clamp(pr.vx, -6 * PX, 6 * PX));
    else if (hero.mode === 'life' && hero.support) run(click());
  };
  doc.addEventListener('mouseup', (e) => { if (e.button === 0) release(); });
  win[`${cfg.prefix}Release`] = release;

  function* drag() {
    hero.mode = 'drag';
    hero.support = null;
    hero.seated = false;
    hero.yawTo = hero.face * 0.35;
    hero.yawRate = 6;
    play(corvan ? 'idle' : 'fall', 0.2);
    post('poll', false);
    let a = 0;
    let w = 0;
    let lastVx = 0;
    for (;;) {
      const pr = hero.press;
      if (!pr) return;
      const dt = hero.dt;
      const L = Math.max(0.3 * PX, Math.hypot(pr.off.x, pr.off.y));
      const ax = (pr.vx - lastVx) / Math.max(dt, 1e-3);
      lastVx = pr.vx;
      w = clamp(w + (-(G * PX / L) * Math.sin(a) - 4 * w - (ax / L) * Math.cos(a)) * dt, -6, 6);
      a += w * dt;
      if (a > 0.26 || a < -0.26) { a = clamp(a, -0.26, 0.26); w = 0; }
      const cur = pr.cur || pr;
      const ox = pr.off.x * Math.cos(a) - pr.off.y * Math.sin(a);
      const oy = pr.off.x * Math.sin(a) + pr.off.y * Math.cos(a);
      hero.pos.x = cur.x - ox;
      hero.pos.y = cur.y - oy;
      hero.roll = a;
      hero.rollKeep = true;
      yield;
    }
  }

  function* click() {
    const c = hero.clock;
    hero.clicks = hero.clicks.filter((t) => c - t <= 2);
    hero.clicks.push(c);
    if (hero.seated) {
      hero.seated = false;
      if (has('ledge_sit_exit')) yield* once('ledge_sit_exit', 0.2);
      hero.yawTo = hero.face * LIFE_YAW;
    }
    if (hero.clicks.length >= 3) {
      hero.clicks = [];
      if (corvan) {
        const b = bounds();
        const x = clamp(hero.pos.x + pick([-1, 1]) * rnd(1.5, 3) * PX, b[0], b[1]);
        yield* stepTo(hero.support.kind === 'win' ? { kind: 'win', id: hero.support.id, x } : { kind: 'floor', x }, 'three clicks');
      } else yield* once('dizzy');
      play('idle');
      return;
    }
    if (corvan) {
      const r = Math.random();
      if (r < 0.45) yield* once('wave');
      else if (r < 0.7) {
        if (look) look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 1.2 };
        play('idle', 0.25);
        yield* wait(1.2);
      }
      else { play('music', 0.25); yield* wait(rnd(2, 3.5)); }
    } else {
      hero.yawTo = hero.face * 0.5;
      const r = Math.random();
      if (r < 0.3) yield* once('wave');
      else if (r < 0.5) yield* once('happy');
      else if (r < 0.65) yield* once('surprised');
      else if (r < 0.8) yield* once('cheer');
      else { yield* once('trick_windup'); yield* once('trick_hold'); yield* once('trick_return'); }
    }
    hero.yawTo = hero.face * LIFE_YAW;
    play('idle');
  }

  // ---- words ----
  function command(line) {
    if (typeof line !== 'string') return;
    log(`command ${line}`);
    const [word, arg] = line.trim().split(/\s+/);
    if (!word) return;
    const dev = ['state', 'perf', 'scarf', 'gap', 'toy', 'away'];
    if (!dev.includes(word)) {
      hero.lastCmdT = hero.clock;
      if (hero.greetDue) { hero.greetDue = false; log('greet skipped: the user picked a command'); }
    }
    if (word === 'state') { log(`state: mode ${hero.mode}, support ${hero.support ? hero.support.kind : 'none'}, clip ${hero.clip}, x ${hero.pos.x.toFixed(0)} y ${hero.pos.y.toFixed(0)}`); return; }
    if (word === 'perf') { log(perfLine()); return; }
    if (word === 'away') { hero.away.away = true; hero.away.awaySince = hero.clock; hero.away.maxIdle = fin(+arg) ? +arg : 91; log('user away (pretend)'); return; }
    if (hero.mode === 'fall' || hero.mode === 'drag' || hero.mode === 'wall' || hero.support?.kind === 'air') {
      if (word !== 'home') { log(`busy: ${hero.support?.kind === 'air' ? 'leaping' : hero.mode}`); return; }
    }
    const task = cfg.words ? cfg.words(word, arg, api) : null;
    const onWin = hero.support && hero.support.kind === 'win';
    const up = (id) => (corvan ? stepTo : goUp)(pickUp(id), 'asked');
    const down = (why) => (corvan ? stepTo({ kind: 'floor', x: clamp(hero.pos.x, ...fb()) }, why) : comeDown(why));
    let gen = task;
    if (!gen) {
      switch (word) {
        case 'climb': case 'step-up': case 'jump':
          if (word === 'jump' && arg === 'down') gen = onWin ? down('asked') : (function* () { log('jump down: already on the floor'); yield* once('wave'); })();
          else if (onWin) gen = word === 'jump' ? (function* () { yield* once('look_up'); })() : (function* () { yield* down('to climb'); })();
          else gen = up(arg);
          break;
        case 'down': case 'home': case 'step-down':
          gen = onWin ? down('asked') : (function* () { log(`${word}: already on the floor`); if (word === 'home') yield* once('wave'); })();
          break;
        case 'wave': case 'cheer': case 'happy':
          gen = (function* () { yield* once(word); play('idle'); })();
          break;
        case 'sit': case 'sleep':
          gen = sit();
          break;
        case 'idle':
          gen = (function* () { play('idle'); yield* waitG(fin(+arg) && +arg > 0 ? +arg : 20); })();
          break;
        case 'walk': case 'run': {
          const secs = fin(+arg) && +arg > 0 ? +arg : 20;
          gen = (function* () {
            const end = hero.clock + secs;
            while (hero.clock < end && !hero.greetDue) {
              const b = bounds();
              const x = hero.pos.x;
              yield* goTo(x - b[0] > b[1] - x ? b[0] : b[1], 'walk', 'asked to walk', b, () => hero.clock >= end);
              // No stretch to walk (a top that lost its room): wait a frame, never spin.
              if (Math.abs(hero.pos.x - x) <= 1) yield;
            }
          })();
          break;
        }
        default:
          log(corvan ? `unknown command: ${line}` : `command ${word}: not on this page yet`);
          return;
      }
    }
    run((function* () {
      if (hero.seated) { hero.seated = false; if (has('ledge_sit_exit')) yield* once('ledge_sit_exit', 0.2); }
      yield* gen;
    })());
  }

  // ---- listeners ----
  const P = cfg.prefix;
  win[`${P}Screen`] = (s) => {
    const before = hero.scr;
    hero.scr = mergeScreen(hero.scr, s);
    refreshSegs();
    if (!hero.started && model) begin();
    else if (hero.started && hero.support && hero.support.kind === 'floor' && before.floor !== hero.scr.floor) hero.pos.y = hero.scr.floor;
  };
  win[`${P}Windows`] = onWindows;
  win[`${P}Pointer`] = (x, y) => {
    if (!look || !fin(x) || !fin(y)) return;
    const hp = rig ? rig.headPoint() : null;
    const line = lookPointer(look, x, y, hero.clock, hp, hero.started, hero.clip === 'walk');
    if (line) log(line);
  };
  win[`${P}Idle`] = (s) => {
    hero.away.inRound = hero.inRound;
    const r = awayStep(hero.away, s, hero.clock);
    if (!r) return;
    if (r.away) { log(r.line); return; }
    const byCmd = hero.clock - hero.lastCmdT < 3;
    if (corvan || !byCmd) hero.greetDue = true;
    hero.longAway = r.gone >= 600;
    log(r.line + (!corvan && byCmd ? ' (by a command: no greet)' : ''));
  };
  if (!corvan) win.jolterKeys = (s) => { if (fin(s)) hero.keyT = hero.clock - s; };
  win[`${P}Command`] = command;
  if (corvan) win.corvanDark = (d) => { hero.dark = d === true; };
  win.peerState = (st) => {
    if (!st || st.app !== 'cat' || !st.actors || !st.actors.cat) return;
    const b = st.actors.cat.box;
    if (!Array.isArray(b) || b.length !== 4 || !b.every(fin)) return;
    hero.cat = { x: (b[0] + b[1]) / 2, y: b[2] + 0.6 * (b[3] - b[2]), t: hero.clock };
  };

  // ---- the frame ----
  const pts = ['Pelvis', 'Head', 'L_Hand', 'R_Hand', 'L_ToeBase', 'R_ToeBase'];
  const feet = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
  const tmpV = new THREE.Vector3();
  const wp = (b) => (bones[b] ? bones[b].getWorldPosition(tmpV).clone() : null);
  let rectT = 0;
  let lastSupportKind = 'floor';
  let lastPelvis = null;

  function placeHolder() {
    holder.position.set(hero.pos.x + hero.ride.x, hero.pos.y + hero.ride.y, 0);
    holder.rotation.z = hero.roll;
    yawG.rotation.y = hero.yaw;
    holder.updateMatrixWorld(true);
  }
  function footLock() {
    const fl = hero.footLock;
    if (!fl || hero.flight || hero.mode === 'wall' || !hero.support || hero.support.kind === 'air') return;
    const p = feet.map((n) => wp(n)).filter(Boolean);
    if (!p.length) return;
    const low = Math.min(...p.map((v) => v.y));
    let sum = 0;
    let n = 0;
    feet.forEach((name, i) => {
      const v = p[i];
      if (!v) return;
      if (v.y - low <= 3) {
        if (fl[name] !== undefined) { sum += fl[name] - v.x; n += 1; }
      } else delete fl[name];
    });
    const shift = n ? sum / n : 0;
    if (n) { hero.pos.x += shift; placeHolder(); }
    feet.forEach((name, i) => {
      const v = p[i];
      if (v && v.y - low <= 3 && fl[name] === undefined) fl[name] = v.x + shift;
    });
  }
  function fit() {
    const ps = pts.map(wp).filter(Boolean);
    if (!ps.length) return;
    const xs = ps.map((v) => v.x);
    const ys = ps.map((v) => v.y);
    const click = [Math.min(...xs) - 0.18 * PX, Math.max(...xs) + 0.18 * PX, Math.min(...ys) - 0.08 * PX, Math.max(...ys) + 0.26 * PX];
    hero.click = click;
    hero.bodyPts = ps;
    const draw = [click[0] - 0.25 * PX, click[1] + 0.25 * PX, click[2] - 0.2 * PX, click[3] + 0.2 * PX];
    const area = (draw[1] - draw[0]) * (draw[3] - draw[2]);
    bigFor = view[2] * view[3] > 3 * area ? bigFor + 1 : 0;
    if (!inside(draw, view) || bigFor > 45) {
      bigFor = 0;
      view = canvasView(draw, hero.scr);
    }
  }
  // The canvas takes a new view only when it is drawn: a resize clears it.
  let shown = [0, 0, 0, 0];
  function showView() {
    if (view[2] !== shown[2] || view[3] !== shown[3]) renderer.setSize(view[2], view[3]);
    if (view[0] !== shown[0] || view[1] !== shown[1] || view[3] !== shown[3] || hero.scr.h !== shown.h) {
      canvas.style.transform = `translate(${view[0]}px, ${hero.scr.h - view[1] - view[3]}px)`;
    }
    shown = view.slice();
    shown.h = hero.scr.h;
    camera.left = view[0];
    camera.right = view[0] + view[2];
    camera.bottom = view[1];
    camera.top = view[1] + view[3];
    camera.updateProjectionMatrix();
  }
  const viewerClip = (c) => /^wave/.test(c || '') || (!corvan && /^cheer/.test(c || ''));
  function lookAllowed() {
    if (hero.mode !== 'life' || !hero.support || hero.support.kind === 'air') return false;
    return !cfg.turnsHead(hero.clip || '');
  }
  function step(dt) {
    hero.dt = dt;
    hero.clock += dt;
    hero.frames += 1;
    const sk = hero.support ? hero.support.kind : 'none';
    if (sk !== lastSupportKind && (sk === 'floor' || sk === 'win')) hero.supportT = hero.clock;
    lastSupportKind = sk;
    taskFrame();
    if (hero.unread && canWatch()) {
      const before = hero.task;
      watchNow();
      if (hero.task !== before) taskFrame();
    }
    hero.yaw += (hero.yawTo - hero.yaw) * Math.min(1, dt * hero.yawRate);
    const k = Math.pow(0.002, dt);
    hero.ride.x *= k;
    hero.ride.y *= k;
    if (!hero.rollKeep) {
      hero.roll *= Math.pow(2.5e-6, dt);
      if (Math.abs(hero.roll) < 0.0001) hero.roll = 0;
    }
    placeHolder();
    stepFades(dt);
    mixer.update(dt);
    holder.updateMatrixWorld(true);
    footLock();
    const pel = wp('Pelvis');
    if (pel && lastPelvis) { hero.pelvisV = { x: (pel.x - lastPelvis.x) / dt, y: (pel.y - lastPelvis.y) / dt }; }
    lastPelvis = pel;
    const hd = wp('Head');
    if (pel && hd) hero.axis = Math.atan2(-(hd.x - pel.x), hd.y - pel.y);
    if (look) lookStep(look, rig, { clock: hero.clock, dt, allowed: lookAllowed(), cat: hero.cat, clip: hero.clip, viewerClip, px: PX });
    fit();
    if (corvan && hero.clock - (hero.perchT || 0) >= 5) {
      hero.perchT = hero.clock;
      const s0 = hero.support;
      const room = s0 && s0.kind === 'win' ? Math.round(hero.scr.h - hero.scr.menu - s0.top) : Math.round(hero.scr.h - hero.scr.menu - hero.pos.y);
      const covered = s0 && s0.kind === 'win' && !curSeg();
      const near = apart ? apart.touching() : [];
      log(`perch: ${s0 ? (s0.kind === 'win' ? `window ${s0.id}` : s0.kind) : 'none'}, mode ${hero.mode}, clip ${hero.clip}, head room ${room} pt, ${covered ? 'covered' : 'clear'}, touching ${near.length ? near.join(', ') : 'nobody'}, ${hero.falls || 0} falls, ${hero.errors} errors`);
    }
    rectT += dt;
    if (rectT >= 0.1 && hero.click) {
      // Keep the rest: three frames of 1/30 s add up to a hair under 0.1 s.
      rectT = Math.min(rectT - 0.1, 0.1);
      post('rect', hero.click);
      if (apart) apart.mine(hero.click, hero.pos.x, hero.pos.y);
    }
  }
  const perf = { step: 0, steps: 0, render: 0, draws: 0, told: false };
  const perfLine = () => `perf: ${perf.steps} frames, step ${(perf.step / Math.max(1, perf.steps)).toFixed(2)} ms, render ${(perf.render / Math.max(1, perf.draws)).toFixed(2)} ms per frame, ${perf.draws} drawn, ${hero.errors} errors`;
  // The behaviour steps on its timer; the picture is handed to the web view
  // on its own refresh, so it never composites a half-made canvas.
  let drawAsked = false;
  const pacer = drawPacer();
  function draw() {
    if (drawAsked) return;
    drawAsked = true;
    win.requestAnimationFrame(() => {
      drawAsked = false;
      try {
        const r0 = win.performance.now();
        showView();
        renderer.render(scene, camera);
        perf.render += win.performance.now() - r0;
        perf.draws += 1;
      } catch (e) {
        hero.errors += 1;
      } finally {
        if (rig) rig.undo();
      }
    });
  }
  let lastFrame = win.performance.now();
  let lastErrLog = -Infinity;
  function frame() {
    const begin0 = win.performance.now();
    const dt = Math.min(0.1, (begin0 - lastFrame) / 1000);
    lastFrame = begin0;
    try {
      if (rig) rig.undo(); // a frame that was never drawn
      step(dt);
      perf.step += win.performance.now() - begin0;
      perf.steps += 1;
      if (pacer.next(begin0, { pts: hero.bodyPts, held: hero.mode === 'drag', view: [...view, hero.scr.h] })) draw();
    } catch (e) {
      if (rig) rig.undo();
      hero.errors += 1;
      if (begin0 - lastErrLog >= 5000) {
        lastErrLog = begin0;
        const stack = String(e && e.stack ? e.stack : '').split('\n').slice(0, 2).join(' | ');
        log(`error in a frame (${hero.errors} so far): ${e && e.message ? e.message : e} ${stack}`);
      }
    }
    if (!perf.told && hero.clock >= 60) { perf.told = true; log(perfLine()); }
    const fps = hero.away.away ? 24 : 30;
    const took = win.performance.now() - begin0;
    win.setTimeout(frame, Math.max(1, 1000 / fps - took));
  }

  function begin() {
    if (hero.started) return;
    hero.started = true;
    const b = fb();
    if (corvan) {
      hero.pos = { x: clamp(0.62 * hero.scr.w, b[0], b[1]), y: hero.scr.floor };
      hero.support = { kind: 'floor' };
      run((function* () {
        const until = hero.clock + 1.5;
        while (hero.clock < until && apart && apart.live().length === 0) yield;
        if (apart) {
          apart.env = [0.35 * PX, 0.35 * PX, 0, 1.1 * PX];
          const x = apart.spot(hero.pos.x, hero.pos.y, b[0], b[1]);
          const names = apart.live().map((p) => p.name);
          if (x !== null) hero.pos.x = x;
          log(`start spot x ${hero.pos.x.toFixed(0)} (${names.length ? names.join(', ') : 'no other pets'})`);
        }
      })());
    } else {
      hero.pos = { x: clamp(0.35 * hero.scr.w, b[0], b[1]), y: hero.scr.floor };
      hero.support = { kind: 'floor' };
      run(life());
    }
    log(`started: screen ${hero.scr.w}x${hero.scr.h} floor ${hero.scr.floor} menu ${hero.scr.menu}`);
    lastFrame = win.performance.now();
    frame();
  }

  const api = { hero, log, post, play, run, once, wait, waitG, goTo, turnTo, fall, life, has, lookAt, bounds, curSeg };

  // ---- load ----
  (async () => {
    await MeshoptDecoder.ready;
    const main = await cfg.loadFiles(ctx);
    if (!main) { log(`model not loaded: ${cfg.mainFile}; the page waits without a body`); return; }
    model = main.scene;
    model.traverse((o) => {
      if (o.isMesh || o.isSkinnedMesh) o.frustumCulled = false;
      if (o.isBone || o.type === 'Bone') bones[o.name] = o;
    });
    for (const n of cfg.bones) if (!bones[n]) { const o = model.getObjectByName(n); if (o) bones[n] = o; }
    yawG.add(model);
    mixer = new THREE.AnimationMixer(model);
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
    S = hu > 0 ? PX / hu : 1;
    hero.hUnits = hu;
    measure(hu);
    mixer.stopAllAction();
    rig = lookRig(THREE, model, bones.NeckTwist01, bones.Head);
    look = makeLook(PX);
    model.scale.setScalar(S);
    tilt.rotation.x = TILT;
    log(`model: ${clips.size} clips, height ${hu.toFixed(3)} units, walk ${hero.speed.walk ? hero.speed.walk.toFixed(1) : '?'} pt/s`);
    post('ready', 1);
    if (cfg.afterReady) cfg.afterReady(api);
    win.setTimeout(() => { if (!hero.started) begin(); }, 3000);
  })().catch((e) => log(`error: load failed: ${e && e.message ? e.message : e}`));

  // Stride speeds from the clips themselves (model units scaled to points).
  function measure(hu) {
    const sample = (clip) => sampleFeet(THREE, mixer, model, bones, clip);
    const walk = clips.get('walk');
    let w = walk ? groundSpeed(sample(walk), 0.012 * hu) * (PX / hu) : NaN;
    if (corvan && !(w > 5)) { log(`walk speed ${fin(w) ? w.toFixed(1) : w} pt/s unusable: 0.6 H/s instead`); w = 0.6 * PX; }
    hero.speed.walk = fin(w) && w > 0 ? w : 0.6 * PX;
    for (const g of cfg.gaits) {
      const c = clips.get(g);
      if (!c) continue;
      const v = groundSpeed(sample(c), 0.012 * hu) * (PX / hu);
      if (gaitUsable(v, hero.speed.walk, corvan)) hero.speed[g] = v;
      else log(`${g} speed ${fin(v) ? v.toFixed(1) : v} unusable: no ${g}`);
    }
  }

  return api;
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
