// The hero pages' pure rules: clip names, surfaces, the window watcher's
// decisions, stride measurement. No page, no three.js.

export const PX = 120;
export const LIFE_YAW = Math.PI / 2 - 0.42;
export const G = 7.0;
export const AWAY_S = 90;
export const PLANK_ID = 900000001;
export const TILT = (8 * Math.PI) / 180;

export const fin = (v) => typeof v === 'number' && Number.isFinite(v);
export const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
export const wrap = (a) => {
  let r = (a + Math.PI) % (2 * Math.PI);
  if (r < 0) r += 2 * Math.PI;
  return r - Math.PI;
};

// camelCase parts become words: "RunFast_F_IP" reads "Run_Fast_F_IP".
const RUN_WORDS = new Set(['run', 'running', 'sprint', 'jog', 'dash']);
export function isRunName(name) {
  const s = String(name).replace(/([a-z])([A-Z])/g, '$1_$2').toLowerCase();
  return s.split(/[^a-z]+/).some((w) => RUN_WORDS.has(w));
}

export const isSleepName = (name) => /sleep/i.test(String(name));

// Which file clip each page name plays, and the way back from a file name.
// A page name always means itself: "ledge_sit_exit" is also the old exit's
// file, and asked for by the page it is still the four-step exit.
export function aliasClips(alias, optional, has) {
  const fileOf = new Map();
  const pageOf = new Map();
  const missing = [];
  for (const [page, names] of Object.entries(alias)) {
    const f = names.find((n) => has(n));
    if (!f) { if (!optional.includes(page)) missing.push(page); continue; }
    fileOf.set(page, f);
    if (!pageOf.has(f)) pageOf.set(f, page);
  }
  return {
    fileOf, pageOf, missing,
    pageName: (n) => (fileOf.has(n) ? n : pageOf.get(n) || n),
    fileName: (n) => fileOf.get(n) || n,
  };
}

export function defaultScreen(w, h) {
  return { w, h, floor: 0, menu: 25, left: 0, right: w };
}

export function mergeScreen(scr, s) {
  if (!s || typeof s !== 'object') return scr;
  const out = { ...scr };
  for (const k of ['w', 'h', 'floor', 'menu', 'left', 'right', 'seamL', 'seamR']) if (fin(s[k])) out[k] = s[k];
  return out;
}

export function goodWindows(list) {
  if (!Array.isArray(list)) return null;
  return list.filter((w) => w && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom) && w.id !== undefined);
}

// The visible stretches of window tops he can stand on, front to back.
export function topSegments(wins, scr, opt = {}) {
  const px = opt.PX || PX;
  const corners = opt.corners !== false;
  const out = [];
  if (!Array.isArray(wins)) return out;
  for (let i = 0; i < wins.length; i++) {
    const w = wins[i];
    const top = w.top;
    if (top > scr.h - scr.menu - 1.05 * px || top < scr.floor + 1.3 * px) continue;
    let pieces = [[Math.max(w.x0, 0), Math.min(w.x1, scr.w)]];
    for (let j = 0; j < i; j++) {
      const f = wins[j];
      if (f.id === PLANK_ID) continue;
      if (!(f.bottom < top + 1.05 * px && f.top > top - 4)) continue;
      const c0 = f.x0 - 0.25 * px;
      const c1 = f.x1 + 0.25 * px;
      const next = [];
      for (const [a, b] of pieces) {
        if (c1 <= a || c0 >= b) { next.push([a, b]); continue; }
        if (c0 > a) next.push([a, c0]);
        if (c1 < b) next.push([c1, b]);
      }
      pieces = next;
    }
    for (const [a, b] of pieces) {
      if (b - a < 1.3 * px) continue;
      const seg = { id: w.id, a, b, top, w };
      if (corners) {
        seg.leftCorner = Math.abs(a - w.x0) <= 0.5 && w.x0 >= 0;
        seg.rightCorner = Math.abs(b - w.x1) <= 0.5 && w.x1 <= scr.w;
      }
      out.push(seg);
    }
  }
  return out;
}

export const floorBounds = (scr, px = PX) => [scr.left + 0.4 * px, scr.right - 0.4 * px];

export function segAt(segs, id, x, px = PX) {
  return segs.find((s) => s.id === id && x >= s.a + 0.1 * px && x <= s.b - 0.1 * px) || null;
}

// Where he lands when falling from y0 to y1 at x: the highest top crossed.
export function landingOn(segs, x, y0, y1, px = PX) {
  let best = null;
  for (const s of segs) {
    if (s.top <= y0 && s.top >= y1 && x >= s.a + 0.2 * px && x <= s.b - 0.2 * px && (!best || s.top > best.top)) best = s;
  }
  return best;
}

// What a new window list means for a hero standing on a window. The support
// is {kind "win", id, x0, top}; pos his feet. Returns
// {act: 'none'} | {act: 'gone'} | {act: 'fall', why} | {act: 'ride', dx, dy, off} | {act: 'plank', dy, clampTo}.
export function watch(support, pos, wins, scr, opt = {}) {
  const px = opt.PX || PX;
  if (!support || support.kind !== 'win') return { act: 'none' };
  const w = wins.find((v) => v.id === support.id);
  if (!w) return { act: 'gone' };
  const segs = topSegments(wins, scr, opt);
  if (w.id === PLANK_ID) {
    const dy = w.top - support.top;
    const mine = segs.filter((s) => s.id === w.id);
    const on = segAt(mine, w.id, pos.x, px);
    if (on) return { act: 'plank', dy, x0: w.x0, x1: w.x1, top: w.top };
    if (!mine.length) return { act: 'fall', why: 'nothing left under his feet', dy };
    let best = mine[0];
    for (const s of mine) if (Math.abs((s.a + s.b) / 2 - pos.x) < Math.abs((best.a + best.b) / 2 - pos.x)) best = s;
    return { act: 'plank', dy, x0: w.x0, x1: w.x1, top: w.top, clampTo: [best.a + 0.3 * px, best.b - 0.3 * px] };
  }
  const dx = w.x0 - support.x0;
  const dy = w.top - support.top;
  if (Math.abs(dx) > 2.5 * px || Math.abs(dy) > 1.5 * px) return { act: 'fall', why: 'the window jumped away' };
  const off = !segAt(segs, w.id, pos.x + dx, px);
  return { act: 'ride', dx, dy, x0: w.x0, top: w.top, x1: w.x1, off };
}

// The window events the look layer turns to: windows new since the last list
// ("opened") or moved by more than 12 points, both axes summed ("moved"), so a
// diagonal drag whose x0 and top change by opposite amounts still counts.
export function windowEvents(prev, wins, mine, pos, scr) {
  const out = [];
  if (!prev) return out;
  const old = new Map(prev.map((w) => [w.id, w]));
  for (const w of wins) {
    if (w.id === mine) continue;
    const o = old.get(w.id);
    const kind = !o ? 'opened' : Math.abs(w.x0 - o.x0) + Math.abs(w.top - o.top) > 12 ? 'moved' : null;
    if (!kind) continue;
    const x = w.x1 - w.x0 > 60 ? clamp(pos.x, w.x0 + 30, w.x1 - 30) : (w.x0 + w.x1) / 2;
    out.push({ kind, id: w.id, x, y: Math.min(w.top - 14, scr.h - scr.menu) });
  }
  return out;
}

export function median(xs) {
  if (!xs.length) return NaN;
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// Ground speed from foot samples [{L: {y, z}, R: {y, z}}] at 60 Hz: the
// speed of each foot while it stays near its lowest point.
export function groundSpeed(samples, tol) {
  const v = [];
  for (const f of ['L', 'R']) {
    let m = Infinity;
    for (const s of samples) if (s[f].y < m) m = s[f].y;
    for (let i = 0; i + 1 < samples.length; i++) {
      if (samples[i][f].y - m <= tol && samples[i + 1][f].y - m <= tol) v.push(-(samples[i + 1][f].z - samples[i][f].z) * 60);
    }
  }
  return median(v);
}

// A run or sprint is usable only well above the walk; a character may take
// the bounds as inclusive.
export function gaitUsable(speed, walk, inclusive = false) {
  if (!fin(speed) || !fin(walk) || walk <= 0) return false;
  const r = speed / walk;
  return inclusive ? r >= 1.4 && r <= 6 : r > 1.4 && r < 6;
}

export function canvasView(drawBox, scr, px = PX) {
  const x0 = clamp(Math.floor(drawBox[0] - 0.6 * px), 0, scr.w);
  const x1 = clamp(Math.ceil(drawBox[1] + 0.6 * px), 0, scr.w);
  const y0 = clamp(Math.floor(drawBox[2] - 0.6 * px), 0, scr.h);
  const y1 = clamp(Math.ceil(drawBox[3] + 0.6 * px), 0, scr.h);
  return [x0, y0, Math.max(1, x1 - x0), Math.max(1, y1 - y0)];
}

export const inside = (box, view) =>
  box[0] >= view[0] && box[1] <= view[0] + view[2] && box[2] >= view[1] && box[3] <= view[1] + view[3];

// Away and back from the idle seconds the stage sends.
export function awayStep(st, s, clock) {
  if (!fin(s)) return null;
  if (!st.away && s >= AWAY_S && !st.inRound) {
    st.away = true;
    st.awaySince = clock;
    st.maxIdle = s;
    return { away: true, line: `user away (${Math.round(s)} s without input)` };
  }
  if (st.away) {
    st.maxIdle = Math.max(st.maxIdle || 0, s);
    if (s < 2) {
      st.away = false;
      const gone = Math.max(clock - st.awaySince + AWAY_S, st.maxIdle);
      return { away: false, gone, line: `user back after ${Math.round(gone)} s` };
    }
  }
  return null;
}
