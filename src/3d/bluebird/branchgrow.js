// The branch's growing and shrinking, pure: the stepper that grows the stem
// for a guest or for what Chill needs and shrinks it back 3 s after nobody
// asks and nobody is on it, with exactly two posts per change; the ease of
// the tween; and the extra that a Chill need asks for.

export const GROW_MS = 1400;
export const SHRINK_DELAY = 3000;
export const EDGE_ROOM = 120;
export const GROW_G = Object.freeze({ 1: 80, 2: 205 });
export const growFor = (n) => GROW_G[n] || 0;

const fin = (v) => typeof v === 'number' && Number.isFinite(v);

// The progress of cubic-bezier(0.2, 0.8, 0.2, 1) at time fraction k.
export function ease(k) {
  if (!(k > 0)) return 0;
  if (k >= 1) return 1;
  const bx = (t) => 3 * (1 - t) * (1 - t) * t * 0.2 + 3 * (1 - t) * t * t * 0.2 + t * t * t;
  let lo = 0, hi = 1;
  for (let i = 0; i < 40; i++) {
    const m = (lo + hi) / 2;
    if (bx(m) < k) lo = m; else hi = m;
  }
  const t = (lo + hi) / 2;
  return 3 * (1 - t) * (1 - t) * t * 0.8 + 3 * (1 - t) * t * t + t * t * t;
}

export function chillExtra(need, span0, L0, screenW, edgeRoom = EDGE_ROOM) {
  const max = Math.max(0, screenW - edgeRoom - L0);
  if (!fin(need) || !(need > 0) || !fin(span0)) return { extra: 0, max };
  return { extra: Math.min(Math.max(0, need - span0), max), max };
}

export function makeGrower(G) {
  const g = { extra: 0, target: 0, tweening: false, from: 0, t0: 0, calmSince: null };
  g.step = (now, want, onBand, chillG) => {
    const chill = fin(chillG) && chillG > 0 ? chillG : 0;
    const posts = [];
    if (G === 0 && chill === 0 && g.target === 0 && !g.tweening) return { extra: 0, posts };
    const guest = fin(want) && want > 0;
    const asked = guest || chill > 0;
    if (asked || onBand) g.calmSince = null;
    else if (g.calmSince === null) g.calmSince = now;
    let goal = g.target;
    if (asked) goal = Math.max(guest ? G : 0, chill);
    else if (g.target > 0 && g.calmSince !== null && now - g.calmSince >= SHRINK_DELAY) goal = 0;
    if (goal !== g.target) {
      g.from = g.extra;
      g.target = goal;
      g.t0 = now;
      g.tweening = true;
      posts.push({ grown: goal > 0, growing: 0 });
    }
    if (g.tweening) {
      const k = Math.min(1, (now - g.t0) / GROW_MS);
      g.extra = g.from + (g.target - g.from) * ease(k);
      if (k >= 1) {
        g.extra = g.target;
        g.tweening = false;
        posts.push({ grown: g.target > 0, growing: 1 });
      }
    }
    return { extra: g.extra, posts };
  };
  return g;
}
