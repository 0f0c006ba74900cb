// Jolter's flights and landings as plain numbers: the one gravity solver
// every jump, leap and zip uses, the landing picked by impact speed, the
// dash's length and the pickers for the ways up, across and down. No page.
import { PX, G, clamp, fin, wrap } from '../../kit/rules.js';

export const JUMP = Object.freeze({ takeoff: 0.75, touchdown: 1.3, maxUp: 7, zipX: 5, zipY: 3 });
export const FLY = Object.freeze({ tau: 0.12, clearUp: 0.35, clearZip: 0.3, hopDown: 230, outDown: [1.0, 1.3], hand: 0.6 });
export const LAND = Object.freeze({ soft: 350, hard: 650, roll: 1.3 });
export const DOWN_AFTER = Object.freeze([25, 45]);
export const POWER_GAP = Object.freeze([40, 90]);
export const CYAN = 0x24d9f2;
export const CORNER_R = 26;

export const smooth = (u) => { const t = clamp(u, 0, 1); return t * t * (3 - 2 * t); };

// The upward speed that puts the apex at the given height, after a push of
// tau that ramps from vstart.
export function apexSpeed(g, tau, qy0, vstart, apex) {
  const c = apex - qy0 - (vstart * tau) / 3;
  return g * (tau / 3 + Math.sqrt((tau / 3) ** 2 + (2 * Math.max(0, c)) / g));
}

// A flight's plan from the pelvis now (q0, vstart) to the landing pelvis
// (qx1, qy1). o: {V} or {apex} or {rise}; {T} fixes the time (no end
// correction); {k} eases the horizontal out; {tau}.
export function planFlight(o) {
  const g = o.g ?? G * PX;
  const tau = o.tau ?? FLY.tau;
  const qx0 = o.qx0;
  const qy0 = o.qy0;
  const vstart = fin(o.vstart) ? clamp(o.vstart, -400, 400) : 0;
  let V = o.V;
  if (!fin(V)) V = apexSpeed(g, tau, qy0, vstart, fin(o.apex) ? o.apex : qy0 + (o.rise || 0));
  const push = (el) => (((vstart - V) * tau) / 3) * (1 - Math.max(0, 1 - el / tau) ** 3);
  const free = (el) => qy0 + V * el - (g * el * el) / 2 + push(el);
  const b = ((vstart - V) * tau) / 3;
  const given = fin(o.T);
  const T = given ? o.T : Math.max(tau + 0.08, (V + Math.sqrt(Math.max(0, V * V - 2 * g * (o.qy1 - qy0 - b)))) / g);
  const corr = given ? 0 : o.qy1 - free(T);
  const span = o.qx1 - qx0;
  const vx = span / (T - tau / 2);
  const covered = (el) => (el < tau ? (vx * el * el) / (2 * tau) : vx * (el - tau / 2));
  const k = o.k;
  return {
    V, T, corr, vx, g, tau,
    y: (el) => free(el) + (corr * el) / T,
    x: (el) => {
      if (!fin(k)) return qx0 + covered(el);
      const share = span === 0 ? 1 : clamp(covered(el) / span, 0, 1);
      return qx0 + span * (1 - (1 - share) ** k);
    },
    result: () => ({ vx, vy: V - g * T + corr / T, T }),
  };
}

// The hand-over weight: 1 flies the plan, 0 is the clip's own landing.
export const handWeight = (u, hand) => (hand > 0 ? 1 - smooth((u - (1 - hand)) / hand) : 1);

// A flight's guard: any sole or toe between its bottom and its top - 1 on
// the wrong side of its wall x (`out` the side to stay on: +1 at or right of
// x) and any above its ceiling: the shift of the body that undoes the worst.
export function guardShift(pts, g) {
  let ox = 0;
  let oy = 0;
  for (const q of pts) {
    if (fin(g.x) && q.y >= (g.y0 ?? -Infinity) && q.y <= (g.y1 ?? Infinity) - 1) ox = Math.max(ox, g.out * (g.x - q.x));
    if (fin(g.ceil)) oy = Math.max(oy, q.y - g.ceil);
  }
  return { dx: fin(g.x) ? g.out * ox : 0, dy: -oy };
}

// The turn of the shown long axis from a0 to `to` the given way round
// (+1 counter-clockwise, -1 clockwise, else the shorter).
export function turnBy(a0, to, dir) {
  let d = wrap(to - a0);
  if (dir > 0 && d < 0) d += 2 * Math.PI;
  if (dir < 0 && d > 0) d -= 2 * Math.PI;
  return d;
}
// The roll that shows the axis `shown` over a clip whose own axis is `own`,
// kept next to the roll before (no jump by a whole turn).
export const rollFor = (shown, own, prev) => prev + wrap(shown - own - prev);

// The landing by impact speed: tier and clip, and its log line.
export function landingFor(v, { vx = 0, room = 0, clip = null, has = () => false, jumpPlaying = false } = {}) {
  let tier;
  if (v < LAND.soft) tier = 'soft';
  else if (v < LAND.hard) tier = 'squat';
  else tier = room >= LAND.roll * PX && Math.abs(vx) >= 0.5 * PX ? 'roll' : 'hero';
  let name = clip;
  if (!name) {
    const slots = {
      soft: ['land_soft', jumpPlaying ? 'jump' : 'land_recover'],
      squat: ['land_squat', 'land_recover'],
      hero: ['land_hero', 'power_land'],
      roll: ['land_roll', 'land_hero', 'power_land'],
    }[tier];
    name = slots.find((n) => (n === 'jump' ? jumpPlaying : has(n))) || 'land_recover';
  }
  return { tier, clip: name, line: `land: ${Math.round(v)} pt/s, ${tier}, ${name}` };
}

// The dash: its side, length, time and hop, or its refusal.
export function dashPlan(x, bounds, side, random) {
  const room = { left: x - bounds[0], right: bounds[1] - x };
  const s = side === 'left' || side === 'right' ? side : room.right >= room.left ? 'right' : 'left';
  if (room[s] < 1.8 * PX) return { refused: 'dash: no room' };
  const d = Math.min(room[s], (3.5 + 2.5 * random()) * PX);
  const T = clamp(d / (6.5 * PX), 0.42, 0.95);
  const hop = clamp(0.05 * d, 0.1 * PX, 0.28 * PX);
  const f = s === 'right' ? 1 : -1;
  return { f, d, T, hop, line: `dash: ${s} ${(d / PX).toFixed(1)} H in ${T.toFixed(2)} s` };
}

// Across to another top near his own height.
export function pickZip(segs, cur, x, id) {
  if (!cur) return null;
  let best = null;
  for (const s of segs) {
    if (s === cur || (s.id === cur.id && s.a === cur.a)) continue;
    if (id !== undefined && String(s.id) !== String(id)) continue;
    if (Math.abs(s.top - cur.top) > JUMP.zipY * PX) continue;
    const lx = clamp(x, s.a + 0.45 * PX, s.b - 0.45 * PX);
    const tx = clamp(lx, cur.a + 0.35 * PX, cur.b - 0.35 * PX);
    const gap = Math.abs(lx - tx);
    if (gap < 0.4 * PX || gap > JUMP.zipX * PX) continue;
    if (!best || gap < best.gap) best = { kind: 'win', id: s.id, x: lx, y: s.top, from: tx, gap };
  }
  return best;
}

// A power leap's target: the floor past his window's roomier side, or a
// random other top.
export function pickLeap(segs, cur, fb, random) {
  const others = segs.filter((s) => !cur || s.id !== cur.id || s.a !== cur.a);
  if (cur && (random() < 0.35 || !others.length)) {
    const w = cur.w;
    const left = w.x0 - fb[0];
    const right = fb[1] - w.x1;
    const out = (1.5 + 1.5 * random()) * PX;
    const x = clamp(right >= left ? w.x1 + out : w.x0 - out, fb[0], fb[1]);
    return { kind: 'floor', x };
  }
  if (!others.length) return null;
  const s = others[Math.floor(random() * others.length)];
  const a = s.a + 0.45 * PX;
  const b = s.b - 0.45 * PX;
  return { kind: 'win', id: s.id, x: a + (b - a) * random(), y: s.top };
}

// A window's corner radius and the part of it beyond the usual round.
export const radiusOf = (w) => (w && fin(w.r) && w.r >= 0 ? w.r : CORNER_R);
export const cornerXOf = (w) => Math.max(0, radiusOf(w) - CORNER_R);

// Down from his top toward the end nearer x: the lip he walks to and the
// floor spot of the jump down.
export function comeDownPlan({ seg, x, toward, toeReach, height, fb, random, g = G * PX }) {
  const mid = fin(toward) ? toward : x;
  const f = mid - seg.a < seg.b - mid ? -1 : 1;
  const own = f > 0 ? seg.rightCorner : seg.leftCorner;
  const end = f > 0 ? seg.b : seg.a;
  const back = Math.max(toeReach + 2, 0.1 * PX + 2) + (own ? radiusOf(seg.w) : 0);
  const lip = clamp(end - f * back, seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1);
  const Te = (FLY.hopDown + Math.sqrt(FLY.hopDown ** 2 + 2 * g * height)) / g;
  let out = (FLY.outDown[0] + (FLY.outDown[1] - FLY.outDown[0]) * random()) * PX * Te;
  if (own) out = Math.max(out, ((Math.abs(end - lip) + 15) / ((0.8 * 2 * FLY.hopDown) / g)) * Te);
  return { f, lip, Te, out, land: clamp(lip + f * out, fb[0], fb[1]) };
}

// The take-off spot under a top: mostly up, on his side.
export function takeOffX(x, landX) {
  const off = x - landX;
  const side = off >= 0 ? 1 : -1;
  return landX + side * clamp(Math.abs(off), 0.6 * PX, 2.5 * PX);
}
