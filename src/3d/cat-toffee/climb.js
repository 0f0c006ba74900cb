// Toffee's way between surfaces: the clip guard, her body's measures, the
// flight times that keep her fur on screen, the clearance tests against the
// windows and the other pets, the plans of every move and the choosers, and
// the moves that fly those plans (moves.js). The page gives an accessor
// object S over its state; the planner keeps nothing between calls but
// `noWay` and the pitch per facing.
import { flyMoves } from './moves.js';
import { inRestPose } from './fit.js';

export const CAT_PX = 100;
export const G = 2600;
export const SKIN = 6;
export const LIP = 0.15 * CAT_PX;
export const LIPS = [0.15, 0.5, 1, 2].map((k) => k * CAT_PX);
export const RUNUP = [1.2, 1.5, 1.8, 2.2, 2.6, 3.0, 3.4, 4, 5, 6, 7, 8, 10, 12];
export const TOP_RUNUP = [0.85, 1.25, 1.65, 2.05, 2.45];
export const DRIFT = 16;
export const DRIFT_STEP = 2;
export const PET_CLEAR = 15;
export const FRONT_IN = 0.9 * CAT_PX;
export const FRONT_FWD = 0.3 * CAT_PX;
export const CATCH_H = 3 * CAT_PX;
export const CATCH_PULL = 0.35 * CAT_PX;
export const LEAP_F = 0.92 * CAT_PX;
export const LEAP_HF = 1.08 * CAT_PX;
export const HF_DT = 0.02;
export const EDGE_IN = 0.52 * CAT_PX;
export const HOP = 0.3 * CAT_PX;
export const JUMP_VX = 800;
export const KS = [1.0, 1.3, 1.6, 1.9, 2.2, 2.6, 3.0];
for (let k = 3.5; k <= 20.0001; k += 0.5) KS.push(Math.round(k * 10) / 10);
export const CLEAR = 15;
export const OVER_STEP = 0.2 * CAT_PX;
export const PLANK_ID = 900000001;
export const JUMP_STATES = ['leap', 'front', 'jumpdown', 'over'];

// Her reach in flight, [y, up behind, up ahead, down behind, down ahead], in
// 10 pt bands above her origin, facing the way she flies.
export const LEAP_REACH = [
  [-10, -52, 37, -29, -21], [0, -52, 42, -36, -19], [10, -52, 58, -39, 60], [20, -50, 58, -41, 60],
  [30, -47, 70, -41, 60], [40, -44, 72, -41, 73], [50, -41, 72, -38, 73], [60, -34, 72, -24, 73],
  [70, -24, 73, -24, 73], [80, -24, 89, -24, 89], [90, -12, 89, -12, 89], [100, -2, 89, -2, 89],
  [110, 3, 84, 3, 84], [120, 3, 57, 3, 38], [130, 9, 52, 3, 40], [140, 14, 49, 14, 40],
];
export const JREACH = [
  [-20, -47, -36, 42, 56], [-10, -47, 47, 42, 76], [0, -47, 51, 33, 82], [10, -47, 51, -26, 84],
  [20, -47, 51, -26, 84], [30, -39, 39, -29, 84], [40, -34, 73, -29, 80], [50, -24, 73, -29, 76],
  [60, -24, 73, -25, 71], [70, -23, 73, -22, 65], [80, -22, 69, -22, 50], [90, -20, -18, -22, 21],
];
// Head room per air clip before her own clips are measured: the highest reach.
export const HF_FLAT = { JumpAir_horiz: [83.8], JumpAir_up_F: [105.1], JumpAir_up: [146], JumpAir_low_F: [146], JumpDown: [92.1] };
export const AIR_CLIPS = ['JumpAir_horiz', 'JumpAir_up_F', 'JumpAir_up', 'JumpAir_low_F'];

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
export const smooth = (k) => { const u = clamp(k, 0, 1); return u * u * (3 - 2 * u); };

// ---- flight times -------------------------------------------------------------
export const leapT = (dx, dy) => Math.min(0.62, Math.max(0.38, 0.3 + Math.abs(dx) / 900 + Math.max(0, dy) / 1200));
export function tApex(y0, y1, ya) {
  const v = Math.sqrt(2 * G * Math.max(0, ya - y0));
  return (v + Math.sqrt(Math.max(0, v * v - 2 * G * (y1 - y0)))) / G;
}
export function apexOf(y0, y1, T) {
  const v = (y1 - y0 + (G * T * T) / 2) / T;
  return v > 0 ? y0 + (v * v) / (2 * G) : y0;
}
export const frontT = (dy) => Math.max(0.3, Math.sqrt(Math.max(dy, 20) / (0.3 * G)));
export function leapClip(dy, front) {
  if (front) return 'JumpAir_up';
  if (dy > 0.6 * CAT_PX) return 'JumpAir_up_F';
  if (dy < -0.6 * CAT_PX) return 'JumpAir_low_F';
  return 'JumpAir_horiz';
}

// The flight maths over a head-room profile and a screen height: `hf` maps
// an air clip to its bins (past the last bin its highest value holds).
export function flightMaths(hf, screenH) {
  const room = (clip, t) => {
    const p = hf[clip] || hf.JumpAir_horiz;
    const k = Math.floor(t / HF_DT);
    return k < p.length ? p[k] : p.high ?? Math.max(...p);
  };
  const high = (clip) => { const p = hf[clip] || hf.JumpAir_horiz; return p.high ?? Math.max(...p); };
  function furTop(y0, y1, T, clip) {
    const v = (y1 - y0 + (G * T * T) / 2) / T;
    let top = -Infinity;
    const n = Math.ceil(T * 240);
    for (let i = 0; i <= n; i++) {
      const t = Math.min(T, i / 240);
      top = Math.max(top, y0 + v * t - (G * t * t) / 2 + room(clip, t));
    }
    return top + SKIN;
  }
  // furTop(...) <= screenH, stopping at the first sample over it
  function fits(y0, y1, T, clip) {
    if (apexOf(y0, y1, T) + high(clip) + SKIN <= screenH) return true;
    const v = (y1 - y0 + (G * T * T) / 2) / T;
    // only samples where the arc is within the clip's highest head room of the top can be over it
    const c = screenH - high(clip) - SKIN - y0;
    const disc = v * v - 2 * G * c;
    if (disc < 0) return true;
    const r = Math.sqrt(disc);
    const n = Math.ceil(T * 240);
    const i0 = Math.max(0, Math.floor(((v - r) / G) * 240)), i1 = Math.min(n, Math.ceil(((v + r) / G) * 240));
    for (let i = i0; i <= i1; i++) {
      const t = Math.min(T, i / 240);
      if (y0 + v * t - (G * t * t) / 2 + room(clip, t) + SKIN > screenH) return false;
    }
    return true;
  }
  function ceilFit(y0, y1, T, clip) {
    const lo = tApex(y0, y1, Math.max(y0, y1));
    if (fits(y0, y1, T, clip)) return T;
    if (T <= lo || !fits(y0, y1, lo, clip)) return Math.min(T, lo);
    let a = lo, b = T;
    for (let i = 0; i < 30 && b - a >= 0.0001; i++) {
      const m = (a + b) / 2;
      if (fits(y0, y1, m, clip)) a = m; else b = m;
    }
    return a;
  }
  function leapTime(x0, y0, x1, y1, lip = LIP, front = false) {
    const dx = x1 - x0, dy = y1 - y0;
    let T = Math.max(leapT(dx, dy), Math.sqrt((2 * Math.abs(dx)) / G));
    if (dy > 0) T = Math.max(T, tApex(y0, y1, y1 + lip));
    return ceilFit(y0, y1, T, leapClip(dy, front));
  }
  function flightPath(x0, y0, x1, y1) {
    const u = Math.sqrt(2 * G * HOP);
    const T0 = (u + Math.sqrt(u * u + 2 * G * Math.max(0, y0 - y1))) / G;
    const T = ceilFit(y0, y1, Math.max(T0, Math.abs(x1 - x0) / JUMP_VX), 'JumpDown');
    const vy = T === T0 ? u : (y1 - y0 + (G * T * T) / 2) / T;
    return { x0, y0, x1, y1, T, vy, vImp: G * T - vy };
  }
  return { furTop, ceilFit, leapTime, flightPath, room, high };
}

// ---- window clearance ---------------------------------------------------------
const OUTSIDE = 'outside';
export const insideWin = (w, x, y) => x > w.x0 + SKIN && x < w.x1 - SKIN && y > w.bottom && y < w.top - SKIN;

// The outlines of a band table for one direction: rising, then falling.
export function outlines(table, dir) {
  const up = [], down = [];
  for (const [y, ub, ua, db, da] of table) {
    for (const [o, b, a] of [[up, ub, ua], [down, db, da]]) {
      o.push([dir * (a + SKIN), y], [dir * (a + SKIN), y + 10], [dir * (b - SKIN), y], [dir * (b - SKIN), y + 10]);
    }
  }
  const bx = (pts) => pts.reduce((b, [dx, dy]) => [Math.min(b[0], dx), Math.max(b[1], dx), Math.min(b[2], dy), Math.max(b[3], dy)], [Infinity, -Infinity, Infinity, -Infinity]);
  return { up, down, boxes: [bx(up), bx(down)], top: table[table.length - 1][0] + 10 + SKIN, ext: table.reduce((e, r) => [Math.min(e[0], r[1] - SKIN), Math.max(e[1], r[2] + SKIN)], [Infinity, -Infinity]) };
}
const OUT = new Map();
const outlineOf = (table, dir) => {
  const k = `${table === JREACH ? 'j' : 'l'}${dir}`;
  if (!OUT.has(k)) OUT.set(k, outlines(table, dir));
  return OUT.get(k);
};

// No take-off across a window's side: the window whose side stands inside
// her standing outline, or null.
function sideAt(x0, y0, dir, wins, o, head, skip) {
  const sx0 = x0 + (dir > 0 ? o.ext[0] : -o.ext[1]), sx1 = x0 + (dir > 0 ? o.ext[1] : -o.ext[0]);
  for (const w of wins) {
    if (w.id === skip || w.id === PLANK_ID) continue;
    if (!(w.bottom < y0 + head && w.top > y0 + SKIN)) continue;
    if ((w.x0 + SKIN > sx0 && w.x0 + SKIN < sx1) || (w.x1 - SKIN > sx0 && w.x1 - SKIN < sx1)) return w.id;
  }
  return null;
}
// The side test of one window list, kept per take-off (it does not depend on
// where the flight lands).
export function sideTest(wins, table, head, skip) {
  const o1 = outlineOf(table, 1), o2 = outlineOf(table, -1);
  const memo = new Map();
  return (x0, y0, dir) => {
    const k = `${x0}|${y0}|${dir}`;
    if (!memo.has(k)) memo.set(k, sideAt(x0, y0, dir, wins, dir > 0 ? o1 : o2, head, skip));
    return memo.get(k);
  };
}

// A flight (x linear in time, y ballistic from vy) against the windows.
// opt: {table, head (reach over her origin), skip (id), noBackdrop, scr}.
export function flightClear(p, wins, opt) {
  const { x0, y0, x1, y1, T, vy } = p;
  const table = opt.table || LEAP_REACH;
  const dir = x1 >= x0 ? 1 : -1;
  const o = outlineOf(table, dir);
  const apexY = vy > 0 ? y0 + (vy * vy) / (2 * G) : y0;
  const lo = Math.min(y0, y1), xa = Math.min(x0, x1) - CAT_PX, xb = Math.max(x0, x1) + CAT_PX;
  const scrW = opt.scr ? opt.scr.w : Infinity;
  const head = opt.head ?? LEAP_HF;
  const side = opt.sides ? opt.sides(x0, y0, dir) : sideAt(x0, y0, dir, wins, o, head, opt.skip);
  if (side !== null) return { ok: false, why: 'side', id: side };
  const near = wins.filter((w) => w.id !== opt.skip && w.id !== PLANK_ID
    && !(opt.noBackdrop && w.x0 <= 1 && w.x1 >= scrW - 1)
    && w.x1 > xa && w.x0 < xb && w.top > lo && w.bottom < apexY + o.top);
  if (!near.length) return { ok: true };
  const inAt = (w, x, y) => insideWin(w, x, y) || insideWin(w, x, y + 1);
  // each point's inside mark, from take-off; made only when a window is first near the outline
  const takeOff = (w) => [o.up.map(([dx, dy]) => inAt(w, x0 + dx, y0 + Math.max(0, dy))), o.down.map(([dx, dy]) => inAt(w, x0 + dx, y0 + Math.max(0, dy)))];
  const marks = near.map(() => null);
  const times = [];
  for (let t = 1 / 60; t < T; t += 1 / 60) times.push(t);
  times.push(T);
  const ta = vy / G;
  for (let k = 1; k <= 4; k++) if (ta + k / 240 > 0 && ta + k / 240 < T) times.push(ta + k / 240);
  times.sort((a, b) => a - b);
  const boxes = o.boxes;
  for (const t of times) {
    const cx = x0 + ((x1 - x0) * t) / T;
    const cy = y0 + vy * t - (G * t * t) / 2;
    const rising = vy - G * t > 0;
    const pts = rising ? o.up : o.down;
    const ob = boxes[rising ? 0 : 1];
    for (let i = 0; i < near.length; i++) {
      const w = near[i];
      // the whole outline clear of the window's inside: every point is outside
      if (cx + ob[1] <= w.x0 + SKIN || cx + ob[0] >= w.x1 - SKIN || Math.max(cy + ob[3], rising ? y0 : y1) <= w.bottom || Math.max(cy + ob[2], rising ? y0 : y1) >= w.top - SKIN) {
        marks[i] = OUTSIDE;
        continue;
      }
      if (marks[i] === null) marks[i] = takeOff(w);
      else if (marks[i] === OUTSIDE) marks[i] = [o.up.map(() => false), o.down.map(() => false)];
      const m = marks[i][rising ? 0 : 1];
      for (let j = 0; j < pts.length; j++) {
        let y = cy + pts[j][1];
        if (rising && y < y0) y = y0;
        if (!rising && y < y1) y = y1;
        const now = insideWin(w, cx + pts[j][0], y);
        if (now && !m[j]) return { ok: false, why: 'hit', id: w.id, t };
        m[j] = now;
      }
    }
  }
  return { ok: true };
}

// ---- her visible stretches --------------------------------------------------------
// The window-top stretches she can stand on, front to back.
export function topSegments(wins, scr) {
  const out = [];
  if (!Array.isArray(wins)) return out;
  for (let i = 0; i < wins.length; i++) {
    const w = wins[i];
    if (w.top > scr.h - scr.menu - 1.05 * CAT_PX || w.top < scr.floor + 1.3 * CAT_PX) continue;
    let parts = [[Math.max(w.x0, 0), Math.min(w.x1, scr.w)]];
    for (let j = 0; j < i; j++) {
      const f = wins[j];
      if (f.id === PLANK_ID) continue;
      if (!(f.bottom < w.top + 1.05 * CAT_PX && f.top > w.top - 4)) continue;
      const c0 = f.x0 - 0.3 * CAT_PX, c1 = f.x1 + 0.3 * CAT_PX;
      const next = [];
      for (const [a, b] of parts) {
        if (c1 <= a || c0 >= b) { next.push([a, b]); continue; }
        if (c0 > a) next.push([a, c0]);
        if (c1 < b) next.push([c1, b]);
      }
      parts = next;
    }
    for (const [a, b] of parts) if (b - a >= 2.6 * CAT_PX) out.push({ id: w.id, a, b, top: w.top, app: '' });
  }
  return out;
}

// ---- the planner ------------------------------------------------------------------
export function installClimb(S) {
  const M = { state: 'none', CAT_W: 0.6 * CAT_PX, noWay: false, runOk: () => false, refusals: [], hf: HF_FLAT, bounds: null };
  const log = (l) => S.log(l);
  const segs = () => S.topSegments();
  const wins = () => S.wins();
  const scr = () => S.scr();
  const fb = () => S.floorBounds();
  let mathsOf = null;
  const maths = () => {
    const h = scr().h;
    if (!mathsOf || mathsOf.hf !== M.hf || mathsOf.h !== h) mathsOf = { hf: M.hf, h, m: flightMaths(M.hf, h) };
    return mathsOf.m;
  };
  let poses = null;
  const pitchOf = new Map();

  // ---- the clip guard ----
  M.guard = (n) => {
    const name = String(n);
    if (/^Run/.test(name) || /^JumpRun/.test(name)) {
      if (!M.runOk() || /^JumpRun/.test(name)) {
        const line = `guard: refused ${name}, no running`;
        M.refusals.push(line);
        log(line);
        return false;
      }
      return true;
    }
    if (/^Jump/.test(name) && !JUMP_STATES.includes(M.state)) {
      const t = S.task();
      const line = `guard: refused ${name} outside a climb jump (state ${M.state}, task ${(t && t.label) || ''})`;
      M.refusals.push(line);
      log(line);
      return false;
    }
    return true;
  };
  M.fallClips = () => (JUMP_STATES.includes(M.state) ? ['JumpAir_high_F', 'JumpLand'] : ['CrouchIdle_loop_1', 'CrouchIdle_end']);

  // ---- set-up: her measures from her own clips ----
  function sample(name, t) {
    const { mixer, THREE } = S;
    const clip = S.clip(name);
    if (!clip) return null;
    mixer.stopAllAction();
    const a = mixer.clipAction(clip);
    a.reset();
    a.setLoop(THREE.LoopOnce, 1);
    a.clampWhenFinished = true;
    a.enabled = true;
    a.setEffectiveWeight(1);
    a.setEffectiveTimeScale(1);
    a.play();
    mixer.setTime(Math.min(t, clip.duration));
    S.holder.updateMatrixWorld(true);
    const inv = S.holder.matrixWorld.clone().invert();
    const out = {};
    for (const [n, b] of Object.entries(S.bones)) out[n] = b.getWorldPosition(new THREE.Vector3()).applyMatrix4(inv);
    return out;
  }
  const PAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
  const mean = (ps) => ({ x: ps.reduce((s, p) => s + p.x, 0) / ps.length, y: ps.reduce((s, p) => s + p.y, 0) / ps.length, z: ps.reduce((s, p) => s + p.z, 0) / ps.length });
  // Her head room per air clip: the highest bone over her origin per bin,
  // each bin the most of itself and its neighbours.
  function headRoom(name) {
    const clip = S.clip(name);
    if (!clip) return null;
    const n = Math.max(1, Math.round(clip.duration / HF_DT));
    const raw = [];
    for (let k = 0; k < n; k++) {
      let hi = -Infinity;
      for (const t of [k * HF_DT, (k + 0.5) * HF_DT, (k + 1) * HF_DT]) {
        const p = sample(name, t);
        for (const v of Object.values(p)) hi = Math.max(hi, v.y);
      }
      raw.push(hi);
    }
    const out = raw.map((v, k) => Math.max(v, raw[k - 1] ?? v, raw[k + 1] ?? v));
    out.high = Math.max(...out);
    return out;
  }
  M.setup = () => {
    const { THREE } = S;
    const model = S.model;
    // pitch about her origin, squash about the cling paws, and the offset back
    const pitch = new THREE.Group(), squash = new THREE.Group(), offset = new THREE.Group();
    const parent = model.parent;
    parent.remove(model);
    parent.add(pitch);
    pitch.add(squash);
    squash.add(offset);
    offset.add(model);
    Object.assign(M, { pitchG: pitch, squashG: squash, offsetG: offset });
    inRestPose(S, () => {
      const idle = sample('Idle_1', 0);
      const cling = sample('JumpUp3_end_IP', 0.05);
      const clingEnd = S.clip('JumpUp3_end_IP') ? sample('JumpUp3_end_IP', S.clip('JumpUp3_end_IP').duration) : null;
      const brace = sample('SharpenClaws_Vert', 1.2);
      const hf = { ...HF_FLAT };
      for (const n of AIR_CLIPS) { const p = headRoom(n); if (p) hf[n] = p; }
      if (hf.JumpAir_low_F !== HF_FLAT.JumpAir_low_F) hf.JumpDown = hf.JumpAir_low_F;
      M.hf = hf;
      poses = { idle, cling, clingEnd, brace };
      if (cling) {
        const piv = mean(PAWS.map((p) => cling[p]).filter(Boolean));
        squash.position.set(piv.x, piv.y, piv.z);
        offset.position.set(-piv.x, -piv.y, -piv.z);
      }
      if (idle) {
        const xs = ['head', 'Spine_base', ...PAWS].filter((n) => idle[n]).map((n) => proj(idle[n], 1, 0).x);
        M.CAT_W = Math.max(...xs) - Math.min(...xs) + 0.24 * CAT_PX;
      }
    });
    const bf = braceF(1, scalePitch(1));
    log(`climb setup: CAT_W ${M.CAT_W.toFixed(1)} pt, pitch ${scalePitch(1).toFixed(3)}, brace ${bf.x.toFixed(1)},${bf.y.toFixed(1)}, head room ${AIR_CLIPS.map((n) => `${n} ${(M.hf[n].high ?? Math.max(...M.hf[n])).toFixed(1)}`).join(', ')}`);
  };
  // A point of a sampled pose as the screen sees it, turned by pitch q about
  // x, then by (TILT, f LIFE_YAW, 0).
  function proj(p, f, q) {
    const { THREE } = S;
    const v = new THREE.Vector3(p.x, p.y, p.z);
    v.applyAxisAngle(new THREE.Vector3(1, 0, 0), q);
    v.applyEuler(new THREE.Euler(S.TILT, f * S.LIFE_YAW, 0, 'XYZ'));
    return v;
  }
  M.proj = proj;
  function braceF(f, q) {
    if (!poses || !poses.brace) return { x: f * 0.4 * CAT_PX, y: 0.9 * CAT_PX };
    return proj(mean(['claw_fL', 'claw_fR'].map((n) => poses.brace[n])), f, q);
  }
  function braceB(f, q) {
    if (!poses || !poses.brace) return { x: 0, y: 0 };
    return proj(mean(['claw_bL', 'claw_bR'].map((n) => poses.brace[n])), f, q);
  }
  function scalePitch(f) {
    if (pitchOf.has(f)) return pitchOf.get(f);
    let best = 0, bestD = Infinity;
    if (poses && poses.brace) {
      for (let q = -1.2; q <= 1.2 + 1e-9; q += 0.005) {
        const a = braceF(f, q), b = braceB(f, q);
        if (a.y - b.y <= 0.5 * CAT_PX) continue;
        const d = Math.abs(a.x - b.x);
        if (d < bestD) { bestD = d; best = q; }
      }
    }
    pitchOf.set(f, best);
    return best;
  }
  Object.assign(M, { braceF, braceB, scalePitch, poses: () => poses });

  // ---- pets ----
  const live = () => (S.apart ? S.apart.live() : []);
  const free = (x, y) => (S.apart ? S.apart.free(x, y) : true);
  function seatFits(x, top) {
    const hw = M.CAT_W ? M.CAT_W / 2 : 0.6 * CAT_PX;
    const r = S.rect(), y0 = S.pos().y;
    const h = Math.max(r ? r[3] - y0 : 0, 40);
    const box = [x - hw, x + hw, top, top + h];
    const m = (S.apart ? S.apart.M : 16) / 4;
    const ov = (a, b) => a[0] < b[1] + m && a[1] > b[0] - m && a[2] < b[3] + m && a[3] > b[2] - m;
    return live().every((p) => !ov(box, p.rect) && !(p.goal && ov(box, p.goal)));
  }
  // The flight's samples against every live pet's box.
  function petsClearAt(p, seat = false) {
    const pets = live();
    if (!pets.length) return true;
    const L = M.CAT_W * (seat ? 0.5 : 0.4);
    const m = (S.apart ? S.apart.M : 16) * (seat ? 0.25 : 1);
    const at = (t) => ({ x: p.x0 + ((p.x1 - p.x0) * t) / p.T, y: p.y0 + p.vy * t - (G * t * t) / 2 });
    for (const pet of pets) {
      const [bx0, bx1, by0, by1] = pet.rect;
      const inX = (x) => x + L > bx0 - m && x - L < bx1 + m;
      const hit = (q) => inX(q.x) && q.y < by1 + PET_CLEAR && q.y > by0 - CAT_PX;
      let prevT = 0, prevIn = inX(p.x0);
      if (hit(at(0))) return false;
      for (let t = 1 / 60; ; t += 1 / 60) {
        const tt = Math.min(t, p.T);
        const q = at(tt);
        if (hit(q)) return false;
        const nowIn = inX(q.x);
        if (nowIn !== prevIn) {
          let a = prevT, b = tt;
          for (let i = 0; i < 14; i++) { const mm = (a + b) / 2; if (inX(at(mm).x) === prevIn) a = mm; else b = mm; }
          if (hit(at(prevIn ? a : b))) return false;
        }
        prevT = tt; prevIn = nowIn;
        if (tt >= p.T) break;
      }
    }
    return true;
  }
  M.petsClearAt = petsClearAt;

  // ---- flights ----
  const leapPath = (x0, y0, x1, y1, lip, front) => {
    const T = maths().leapTime(x0, y0, x1, y1, lip, front);
    return { x0, y0, x1, y1, T, vy: (y1 - y0 + (G * T * T) / 2) / T };
  };
  // one side test per window list and skipped window
  let sidesFor = { wins: null, by: new Map() };
  const sides = (skip) => {
    const ws = wins();
    if (sidesFor.wins !== ws) sidesFor = { wins: ws, by: new Map() };
    const k = skip ?? 'none';
    if (!sidesFor.by.has(k)) sidesFor.by.set(k, sideTest(ws, LEAP_REACH, LEAP_HF, skip));
    return sidesFor.by.get(k);
  };
  const arcClear = (p, skip, noBackdrop = false) => flightClear(p, wins(), { table: LEAP_REACH, head: LEAP_HF, skip, noBackdrop, scr: scr(), sides: sides(skip) }).ok;
  const pathClear = (p) => flightClear(p, wins(), { table: JREACH, head: JREACH[JREACH.length - 1][0] + 10, scr: scr() }).ok;
  // The planned spot first: most arcs that fail, fail from there.
  const DRIFTS = [0];
  for (let d = DRIFT_STEP; d <= DRIFT; d += DRIFT_STEP) DRIFTS.push(d, -d);
  function clearAround(ox, y0, lx, y1, lip, skip, front = false) {
    const side = sides(skip), dir = lx >= ox ? 1 : -1;
    for (const d of DRIFTS) if (side(ox + d, y0, dir) !== null) return false;
    for (const d of DRIFTS) if (!arcClear(leapPath(ox + d, y0, lx, y1, lip, front), skip)) return false;
    return true;
  }
  function besideSide(ox, y0, dir) {
    const a = ox - 18 + Math.min(-dir * 0.5 * M.CAT_W, dir * LEAP_F);
    const b = ox + 18 + Math.max(-dir * 0.5 * M.CAT_W, dir * LEAP_F);
    return wins().some((w) => w.id !== PLANK_ID && w.top > y0 + SKIN && w.bottom < scr().h && [w.x0, w.x1].some((s) => s > a && s < b));
  }
  Object.assign(M, { leapPath, arcClear, pathClear, clearAround, besideSide, maths, seatFits });

  const onWin = () => S.support().kind === 'win';
  const mySeg = (tol = 1) => {
    const sup = S.support(), x = S.pos().x;
    if (sup.kind !== 'win') return null;
    return segs().find((s) => s.id === sup.id && x >= s.a - tol && x <= s.b + tol) || null;
  };
  const inRange = (x, s, m) => x >= s.a + m && x <= s.b - m;
  const target = (id) => (id === null ? { kind: 'floor' } : { kind: 'win', id });
  const landFree = (x, top, aimed) => (aimed ? seatFits(x, top) : free(x, top));

  // ---- springs from in front of a window ----
  M.frontTargets = function frontTargets(aim = null) {
    const x = S.pos().x, face = S.face();
    const mine = onWin() ? mySeg() : null;
    if (onWin() && !mine) return [];
    const y0 = mine ? mine.top : scr().floor;
    const [low, high] = mine ? [mine.a + 0.8 * CAT_PX, mine.b - 0.8 * CAT_PX] : fb();
    const out = [];
    const list = wins();
    for (const s of segs()) {
      if (mine && s === mine) continue;
      if (mine && s.id === mine.id && s.a === mine.a) continue;
      if (aim && s.id !== aim.id) continue;
      const w = list.find((v) => v.id === s.id);
      if (!w || s.top - y0 < 0.6 * CAT_PX) continue;
      const lo = Math.max(low, s.a + FRONT_IN), hi = Math.min(high, s.b - FRONT_IN);
      if (lo > hi) continue;
      const spots = [clamp(x, lo, hi)];
      for (let v = lo; v <= hi; v += CAT_PX) spots.push(v);
      let plan = null;
      for (const ox of spots) {
        for (const f of [face, -face]) {
          if (besideSide(ox, y0, f)) continue;
          plan = catchPlan(s, w, ox, y0, f, mine) || cleanSpring(s, w, ox, y0, f, mine);
          if (plan) break;
        }
        if (plan) break;
      }
      if (plan) out.push(plan);
    }
    return out;
  };
  function catchPlan(s, w, ox, y0, f, mine) {
    if (s.top - y0 <= CATCH_H) return null;
    const q = scalePitch(f);
    const bf = braceF(f, q), bb = braceB(f, q);
    const hx = ox + f * FRONT_FWD;
    const edgeX = hx + bf.x;
    const landX = edgeX + f * 0.45 * M.CAT_W;
    const grabY = s.top - CATCH_PULL;
    const hy = grabY - bf.y;
    const drop = bf.y - bb.y;
    const T = frontT(hy - y0);
    if (grabY - drop < w.bottom + 8) return null;
    for (let d = -DRIFT; d <= DRIFT; d += DRIFT_STEP) {
      if (!inRange(edgeX + d, s, 0.2 * CAT_PX) || !inRange(landX + d, s, 0.2 * CAT_PX)) return null;
    }
    if (stripCovered(w, edgeX, f, grabY - drop, s.top)) return null;
    for (let d = -DRIFT; d <= DRIFT; d += DRIFT_STEP) {
      const vy = (hy - y0 + (G * T * T) / 2) / T;
      if (!arcClear({ x0: ox + d, y0, x1: hx + d, y1: hy, T, vy }, s.id)) return null;
    }
    return {
      kind: 'front', front: true, id: s.id, from: mine ? mine.id : null, dir: f, f, ox, standX: ox, lx: landX, landX, ly: s.top,
      top: s.top, fromTop: y0, H: s.top - y0, W: Math.abs(landX - ox), hx, hy, edgeX, grabY, drop, bottom: w.bottom, wx0: w.x0, T, q,
      mid: ox, target: target(s.id),
    };
  }
  // The strip of face she hangs on, covered by a window in front of hers?
  function stripCovered(w, edgeX, f, lowY, top) {
    const a = Math.min(edgeX, edgeX - f * 0.6 * M.CAT_W) - 2, b = Math.max(edgeX, edgeX - f * 0.6 * M.CAT_W) + 2;
    const y0 = Math.max(scr().floor, lowY - 10);
    if (!(a > scr().left + 4 && b < scr().right - 4)) return true;
    const list = wins();
    const i = list.indexOf(w);
    for (let j = 0; j < (i < 0 ? list.length : i); j++) {
      const v = list[j];
      if (v.id === PLANK_ID || v.id === w.id) continue;
      if (v.x0 < b && v.x1 > a && v.bottom < top && v.top > y0) return true;
    }
    return false;
  }
  M.stripCovered = stripCovered;
  function cleanSpring(s, w, ox, y0, f, mine) {
    const lx = ox + f * FRONT_FWD;
    if (!inRange(lx, s, 0.8 * CAT_PX)) return null;
    for (const lip of LIPS) {
      if (!clearAround(ox, y0, lx, s.top, lip, s.id, true)) continue;
      return leapPlan(s, ox, y0, lx, lip, f, mine, true);
    }
    return null;
  }
  function leapPlan(s, ox, y0, lx, lip, dir, mine, front = false) {
    return {
      kind: 'leap', front, id: s.id, from: mine ? mine.id : null, dir, f: dir, ox, lx, ly: s.top, top: s.top, fromTop: y0,
      H: s.top - y0, W: Math.abs(lx - ox), lip, mid: lx, target: target(s.id),
    };
  }
  // A spring from beside whose take-off is under its own target window gives
  // way to a spring from in front of it.
  function giveWay(beside, fronts) {
    const byId = new Map(wins().map((w) => [w.id, w]));
    const kept = beside.filter((p) => {
      const w = byId.get(p.id);
      return !(w && p.ox > w.x0 && p.ox < w.x1 && fronts.some((q) => q.id === p.id));
    });
    return [...kept, ...fronts];
  }

  // ---- ways up from the floor ----
  M.leapUpTargets = function leapUpTargets(aim = null) {
    if (onWin()) return [];
    const y0 = scr().floor;
    const [f0, f1] = fb();
    const out = [];
    for (const s of segs()) {
      if (aim && s.id !== aim.id) continue;
      if (s.top - y0 < 0.6 * CAT_PX) continue;
      for (const dir of [1, -1]) {
        let found = null;
        for (const lip of LIPS) {
          for (const k of RUNUP) {
            const lx = aim ? clamp(aim.x, s.a + 0.8 * CAT_PX, s.b - 0.8 * CAT_PX) : dir > 0 ? s.a + 0.9 * CAT_PX : s.b - 0.9 * CAT_PX;
            const ox = lx - dir * k * CAT_PX;
            if (!inRange(lx, s, 0.8 * CAT_PX) || ox < f0 || ox > f1) continue;
            if (!free(ox, y0) || !landFree(lx, s.top, !!aim)) continue;
            if (!clearAround(ox, y0, lx, s.top, lip, null)) continue;
            if (!petsClearAt(leapPath(ox, y0, lx, s.top, lip), !!aim)) continue;
            found = leapPlan(s, ox, y0, lx, lip, dir, null);
            break;
          }
          if (found) break;
        }
        if (found) out.push(found);
      }
    }
    return giveWay(out, M.frontTargets(aim));
  };

  // ---- leaps from her window top ----
  M.leapTargets = function leapTargets(aim = null) {
    const mine = mySeg();
    if (!mine) return [];
    const out = [];
    for (const s of segs()) {
      if (s === mine || (s.id === mine.id && s.a === mine.a)) continue;
      if (aim && s.id !== aim.id) continue;
      for (const dir of [1, -1]) {
        let found = null;
        for (const back of TOP_RUNUP) {
          const ox = dir > 0 ? mine.b - back * CAT_PX : mine.a + back * CAT_PX;
          if (ox < mine.a + 0.8 * CAT_PX || ox > mine.b - 0.8 * CAT_PX) continue;
          if (!free(ox, mine.top)) continue;
          for (const lip of LIPS) {
            const nmax = aim ? 1 : Math.max(4, Math.ceil((s.b - s.a) / (0.4 * CAT_PX)));
            for (let n = 0; n < nmax; n++) {
              let lx = aim ? clamp(aim.x, s.a + 0.8 * CAT_PX, s.b - 0.8 * CAT_PX) : dir > 0 ? Math.max(s.a + 0.9 * CAT_PX, ox + 0.8 * CAT_PX) : Math.min(s.b - 0.9 * CAT_PX, ox - 0.8 * CAT_PX);
              lx += dir * n * 0.4 * CAT_PX;
              if (aim && (lx - ox) * dir < 0.8 * CAT_PX) continue;
              if (!inRange(lx, s, 0.8 * CAT_PX)) continue;
              if (!landFree(lx, s.top, !!aim)) continue;
              if (!clearAround(ox, mine.top, lx, s.top, lip, null)) continue;
              if (!petsClearAt(leapPath(ox, mine.top, lx, s.top, lip), !!aim)) continue;
              found = leapPlan(s, ox, mine.top, lx, lip, dir, mine);
              break;
            }
            if (found) break;
          }
          if (found) break;
        }
        if (found) out.push(found);
      }
    }
    return giveWay(out, M.frontTargets(aim));
  };

  // ---- choosers ----
  const x = () => S.pos().x;
  const nearest = (list, key, to) => list.reduce((b, p) => (!b || Math.abs(p[key] - to) < Math.abs(b[key] - to) ? p : b), null);
  M.pickGap = function pickGap() {
    if (onWin()) return null;
    const all = M.leapUpTargets();
    const best = nearest(all, 'mid', x());
    if (!best || best.kind !== 'front') return best;
    const tall = segs().find((s) => s.id === best.id && best.edgeX >= s.a && best.edgeX <= s.b);
    const lower = tall ? all.filter((p) => p !== best && p.top < best.top && p.lx > tall.a + FRONT_IN && p.lx < tall.b - FRONT_IN) : [];
    return nearest(lower, 'mid', x()) || best;
  };
  M.pickLeap = function pickLeap() {
    const up = M.leapTargets().filter((p) => p.H > 0);
    return up.length ? up[Math.floor(S.random() * up.length)] : null;
  };

  // ---- jumps down ----
  function jumpTo(ox, y0, lx, y1, dir, on, id, score, from) {
    const p = maths().flightPath(ox, y0, lx, y1);
    return { kind: 'jump', mode: 'direct', on, id, from, dir, f: dir, ox, lx, ly: y1, top: y1, fromTop: y0, drop: y0 - y1, score, mid: ox, target: target(id), path: p };
  }
  M.jumpPlan = function jumpPlan(opt = {}) {
    const mine = mySeg();
    if (!mine) return opt.all ? [] : null;
    const all = [];
    const floor = scr().floor;
    const [f0, f1] = fb();
    for (const dir of [1, -1]) {
      const ox = dir > 0 ? mine.b - EDGE_IN : mine.a + EDGE_IN;
      if (!free(ox, mine.top)) continue;
      for (const s of segs()) {
        if (s.id === mine.id || s.top > mine.top - 0.4 * CAT_PX) continue;
        for (const k of KS) {
          const lx = ox + dir * k * CAT_PX;
          if (!inRange(lx, s, 0.8 * CAT_PX)) continue;
          const p = maths().flightPath(ox, mine.top, lx, s.top);
          if (!pathClear(p) || !free(lx, s.top) || !petsClearAt(p)) continue;
          all.push(jumpTo(ox, mine.top, lx, s.top, dir, 'win', s.id, k, mine.id));
          break;
        }
      }
      for (const k of KS) {
        const lx = ox + dir * k * CAT_PX;
        if (lx < f0 || lx > f1) continue;
        const p = maths().flightPath(ox, mine.top, lx, floor);
        if (!pathClear(p) || !free(lx, floor) || !petsClearAt(p)) continue;
        all.push(jumpTo(ox, mine.top, lx, floor, dir, 'floor', null, 10 + Math.abs(lx - ox) / CAT_PX, mine.id));
        break;
      }
    }
    all.sort((a, b) => a.score - b.score || Math.abs(a.ox - x()) - Math.abs(b.ox - x()));
    if (opt.all) return all;
    if (opt.floor) return all.find((p) => p.on === 'floor') || null;
    return all[0] || null;
  };
  M.gapFor = (id, opt = {}) => (onWin() && S.support().id === id ? M.jumpPlan(opt) : null);
  M.forcedFloorJump = function forcedFloorJump() {
    const sup = S.support();
    if (sup.kind !== 'win') return null;
    const w = S.winById(sup.id);
    const mine = mySeg() || (w ? { a: Math.max(0, w.x0), b: Math.min(scr().w, w.x1), top: w.top, id: w.id } : null);
    if (!mine) return null;
    const [f0, f1] = fb();
    const ends = [[mine.b, 1], [mine.a, -1]].sort((p, q) => Math.abs(p[0] - x()) - Math.abs(q[0] - x()));
    for (const [end, dir] of ends) {
      const ox = end - dir * EDGE_IN;
      const k = KS.find((v) => { const lx = ox + dir * v * CAT_PX; return lx >= f0 && lx <= f1; });
      if (k !== undefined) return { ...jumpTo(ox, mine.top, ox + dir * k * CAT_PX, scr().floor, dir, 'floor', null, 99, mine.id), mode: 'forced' };
    }
    // wider than the floor: back in, off the window's front
    const [end, dir] = ends[0];
    const ox = end - dir * EDGE_IN;
    const lx = clamp(ox - dir * 1.2 * CAT_PX, f0, f1);
    return { ...jumpTo(ox, mine.top, lx, scr().floor, -dir, 'floor', null, 99, mine.id), mode: 'forced' };
  };

  // ---- the hop over a pet ----
  M.hopPlan = function hopPlan(pet) {
    const sup = S.support();
    if (S.pose() === 'air' || M.state !== 'none' || !pet || !pet.rect) return null;
    if (sup.kind === 'win' && !S.winById(sup.id)) return null;
    const { y: y0, x: ox } = S.pos();
    const dir = S.face();
    const [lo, hi] = S.rawBounds();
    const L = 0.4 * M.CAT_W;
    const env = S.apart ? S.apart.env : [0, 0, 0, 0];
    const h = Math.max(env[0], env[1], 20);
    const m = S.apart ? S.apart.M : 16;
    const [px0, px1, py0, py1] = pet.rect;
    if (py0 > y0 + CAT_PX || py1 <= y0 - CLEAR) return null;
    const A = py1 + CLEAR;
    const bx0 = px0 - m, bx1 = px1 + m;
    const cx = (px0 + px1) / 2, half = (px1 - px0) / 2;
    if ((cx - ox) * dir < half + m + L) return null;
    const ceil = scr().h - scr().menu - 0.6 * CAT_PX;
    let best = null;
    for (let D = half + m + h + 0.3 * CAT_PX; D < half + m + h + 3 * CAT_PX; D += OVER_STEP) {
      const lx = cx + dir * D;
      if (lx < lo || lx > hi) break;
      let o = overT(ox, lx, y0, A, bx0, bx1, L);
      if (!o) continue;
      let out = false;
      for (const q of live()) {
        if (q === pet || (q.name && q.name === pet.name)) continue;
        const [qx0, qx1, qy0, qy1] = q.rect;
        if (qy0 > y0 + CAT_PX || qy1 <= y0 - CLEAR) continue;
        const a = qx0 - m, b = qx1 + m;
        if ((ox + L > a && ox - L < b) || (lx + L > a && lx - L < b)) { out = true; break; }
        if (Math.min(ox, lx) < b && Math.max(ox, lx) > a) {
          const o2 = overT(ox, lx, y0, qy1 + CLEAR, a, b, L);
          if (o2 && o2.T > o.T) o = o2;
        }
      }
      if (out || !o) continue;
      if (o.apex > ceil) continue;
      const vy = (G * o.T) / 2;
      const path = { x0: ox, y0, x1: lx, y1: y0, T: o.T, vy };
      let dips = false;
      for (let t = 0; t <= o.T; t += 1 / 120) {
        const px = ox + ((lx - ox) * t) / o.T;
        if (px + L > bx0 && px - L < bx1 && y0 + vy * t - (G * t * t) / 2 < A) { dips = true; break; }
      }
      if (dips || !flightClear(path, wins(), { table: LEAP_REACH, head: LEAP_HF, noBackdrop: true, scr: scr() }).ok) continue;
      if (!petsClearOthers(path, pet) || !free(lx, y0)) continue;
      if (!best || o.apex < best.apex - 0.5) {
        best = { kind: 'over', names: pet.name || '?', dir, f: dir, ox, lx, ly: y0, x0: px0, x1: px1, y0, T: o.T, A, apex: o.apex, D, mid: ox, target: { ...sup } };
      }
    }
    return best;
  };
  function petsClearOthers(path, pet) {
    const keep = S.apart;
    if (!keep) return true;
    const saved = keep.live;
    keep.live = () => saved.call(keep).filter((q) => q !== pet && q.name !== pet.name);
    try { return petsClearAt(path); } finally { keep.live = saved; }
  }
  function overT(ox, lx, y0, A, bx0, bx1, L) {
    const dx = Math.abs(lx - ox);
    if (!(dx > 0)) return null;
    const fr = (xx) => (xx - ox) / (lx - ox);
    const e1 = lx > ox ? fr(bx0 - L) : fr(bx1 + L), e2 = lx > ox ? fr(bx1 + L) : fr(bx0 - L);
    const f1 = Math.min(e1, e2), f2 = Math.max(e1, e2);
    if (!(f1 > 0 && f2 < 1)) return null;
    const need = (A - y0) / Math.min(4 * f1 * (1 - f1), 4 * f2 * (1 - f2));
    const T = Math.max(leapT(dx, 0), 2 * Math.sqrt((2 * Math.max(0, A - y0)) / G), Math.sqrt((2 * dx) / G), Math.sqrt((8 * Math.max(0, need)) / G));
    return { T, apex: y0 + (G * T * T) / 8 };
  }
  M.overT = overT;

  // ---- her own ways to a seat ----
  M.upTo = function* upTo(id, tx, opt = {}) {
    const on = onWin();
    const pool = on ? M.leapTargets({ id, x: tx }) : M.leapUpTargets({ id, x: tx });
    const sup = S.support();
    const here = on && sup.id === id ? Math.abs(x() - tx) : Infinity;
    let plans = pool.filter((p) => p.id === id && p.H >= 0 && (here === Infinity || Math.abs(p.lx - tx) < here - 40));
    let plan = nearest(plans, 'lx', tx);
    if (!plan && opt.down) plan = nearest(pool.filter((p) => p.id === id && p.H < 0), 'lx', tx);
    if (!plan && !(on && sup.id === id) && segs().some((s) => s.id === id)) {
      const first = segs().find((s) => s.id === id);
      const y = S.pos().y;
      const stones = (on ? M.leapTargets() : M.leapUpTargets()).filter((p) => p.id !== id && p.top > y + 1 && p.top <= first.top + 1);
      stones.sort((a, b) => b.top - a.top || Math.abs(a.lx - tx) - Math.abs(b.lx - tx));
      plan = stones[0] || null;
    }
    M.noWay = !plan;
    if (!plan) return false;
    yield* M.up(plan, 'chill');
    const s = S.support();
    return s.kind === 'win' && s.id === id;
  };
  M.huntClimb = function* huntClimb(id, bx) {
    const sup = S.support();
    if (sup.kind === 'win' && sup.id === id) return false;
    const far = (p) => Math.abs(p.lx - bx) >= 1.5 * CAT_PX;
    let plan;
    if (sup.kind === 'win') plan = M.leapTargets().find((p) => p.id === id && far(p));
    else plan = M.leapUpTargets().filter((p) => p.id === id && far(p)).sort((a, b) => Math.abs(a.mid - x()) - Math.abs(b.mid - x()))[0];
    if (!plan) return false;
    yield* M.up(plan, 'hunt');
    return S.support().kind === 'win';
  };

  flyMoves(S, M);
  return M;
}
