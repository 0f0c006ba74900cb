// The ember-still doorway's particles: every billow's and ember's place,
// size and alpha as a formula of its index and the doorway's age. Nothing
// rises or drifts; only alphas (and an ember's flicker) change, so any frame
// can be drawn again exactly and every frame costs the same.
import { h, smooth, burnIn, burnOut, frontR, baseAlpha, emberAlpha } from './ember-common.js';

const TAU = 2 * Math.PI;

// Scales each billow's underside light by where it sits against the
// alpha-weighted middle of the layer: lit from below.
function massLight(billows, H) {
  let w = 0;
  let sy = 0;
  for (const b of billows) { w += b.a; sy += b.a * b.y; }
  if (!(w > 0)) return billows;
  const yc = sy / w;
  for (const b of billows) b.lit *= 1 - smooth(-0.14 * H, 0.1 * H, b.y - yc);
  return billows;
}

function roleA(d, f, c, dark) {
  const { x, top, H } = d;
  const base = baseAlpha(dark);
  const heart = top + 0.55 * H;
  const under = [];
  const over = [];
  if (!d.air) {
    const a = 0.4 * smooth(24, 40, f) * (1 - smooth(52, 74, f));
    if (a > 0) under.push({ kind: 'ash', x, y: top, rx: 0.26 * H, ry: 0.018 * H, a });
  }
  const billows = [];
  for (let i = 0; i < 12; i++) {
    const born = 10 + 0.6 * i;
    const life = 40 + 14 * h(i, 4);
    const age = f - born;
    if (age < 0 || age >= life) { billows.push(null); continue; }
    const ang = TAU * h(i, 5);
    const r0 = frontR(H, burnIn(born));
    billows.push({
      kind: 'billow', i, age, seed: h(i, 9),
      x: x + Math.cos(ang) * (0.12 * H + 0.32 * r0),
      y: Math.max(top + 0.12 * H, heart + Math.sin(ang) * (0.2 * H + 0.6 * r0)),
      r: (0.15 + 0.07 * h(i, 8)) * H,
      a: base * smooth(0, 4, age) * (1 - smooth(0.25, 1, age / life)),
      lit: 0.35 + 0.65 * Math.exp(-age / 16),
    });
  }
  under.push(...massLight(billows.filter(Boolean), H));
  const hEmber = heartA(f, c);
  if (hEmber) over.push({ kind: 'heart', x, y: heart, ...hEmber });
  for (let i = 0; i < 8; i++) {
    const b = billows[(7 * i) % 12];
    if (!b) continue;
    const life = 26 + 14 * h(i, 12);
    if (b.age >= life) continue;
    const ang = TAU * h(i, 13);
    const dist = (0.25 + 0.3 * h(i, 14)) * b.r;
    const a = (0.55 + 0.45 * Math.sin(1.7 * b.age + 2.1 * i) ** 2) * smooth(0, 2, b.age) * (1 - smooth(0.6, 1, b.age / life));
    over.push({ kind: 'ember', i, x: b.x + Math.cos(ang) * dist, y: b.y + 0.8 * Math.sin(ang) * dist, r: 0.8 + 0.5 * h(i, 15), a: emberAlpha(a, dark) });
  }
  return { under, over };
}
function heartA(f, c) {
  if (c >= 0) {
    if (c >= 2) return null;
    const k = c / 2;
    return { a: 1 - k, r: 1.6 - 0.8 * k };
  }
  if (f < 4) return null;
  if (f < 8) return { a: (0.9 * (f - 4)) / 4, r: 1 };
  return { a: 0.9, r: burnIn(f) > 0.85 ? 1.6 : 1 };
}

function roleB(d, f, c, dark) {
  const { x, top, H } = d;
  const base = baseAlpha(dark);
  const billows = [];
  for (let i = 0; i < 10; i++) {
    const v = (i + 0.5) / 10;
    const age = f - 0.15 * i;
    const a = base * smooth(0, 4, age) * (1 - smooth(9, 17, age));
    billows.push({
      kind: 'billow', i, age, seed: h(i, 23),
      x: x + (h(i, 21) - 0.5) * 0.22 * H, y: top + (0.08 + 0.84 * v) * H, r: (0.1 + 0.04 * h(i, 22)) * H, a, lit: 0.4 + 0.6 * smooth(2, 15, age),
    });
  }
  const live = billows.filter((b) => b.a > 0);
  const over = [];
  const g = burnOut(f);
  if (f >= 1 && f < 5) over.push({ kind: 'heart', x, y: top + 0.55 * H, a: Math.min(1, (f - 1) / 2), r: 1.6 });
  else if (f >= 5 && f < 17) over.push({ kind: 'heart', x, y: top + 0.55 * H, a: 0.9 * Math.min(1, 1.5 * g), r: 1.6 - 0.6 * (1 - g) });
  for (let i = 0; i < 6; i++) {
    const b = billows[(3 * i) % 10];
    const ang = TAU * h(i, 25);
    const a = (0.7 + 0.3 * Math.sin(1.8 * b.age + i) ** 2) * smooth(0, 3, b.age) * (1 - smooth(10, 16, b.age));
    if (!(a > 0)) continue;
    over.push({ kind: 'ember', i, x: b.x + Math.cos(ang) * 0.4 * b.r, y: b.y + Math.sin(ang) * 0.3 * b.r, r: 0.9, a: emberAlpha(a, dark) });
  }
  return { under: massLight(live, H), over };
}

function roleP(d, f, c, dark) {
  const { x, top, H } = d;
  const open = c < 0;
  const pool = smooth(0, 2, f) * (open ? 1 : 1 - smooth(0, 8, c));
  const rim = dark ? 0.7 : 0.5;
  const under = [];
  if (pool > 0) under.push({ kind: 'pool', x, y: top, rx: 0.3 * H, ry: 0.025 * H, a: 0.85 * pool });
  const billows = [];
  for (let i = 0; i < 6; i++) {
    const u = (i + 0.5) / 6;
    const side = i % 2 ? 1 : -1;
    const a = pool * rim * smooth(1, 4, f) * (open ? 1 : 1 - smooth(0, 6, c));
    billows.push({
      kind: 'billow', i, age: f, seed: h(i, 33),
      x: x + side * (0.12 + 0.2 * u) * H, y: top + (0.03 + 0.05 * h(i, 31)) * H, r: (0.07 + 0.03 * h(i, 32)) * H, a, lit: 0.5,
    });
  }
  const over = [];
  for (let i = 0; i < 4; i++) {
    const b = billows[i];
    const ang = TAU * h(i, 35);
    const a = (0.6 + 0.4 * Math.sin(1.6 * f + 2.3 * i) ** 2) * (b.a / rim);
    if (!(a > 0)) continue;
    over.push({ kind: 'ember', i, x: b.x + Math.cos(ang) * 0.35 * b.r, y: b.y + Math.abs(Math.sin(ang)) * 0.3 * b.r, r: 0.8, a: emberAlpha(a, dark) });
  }
  under.push(...billows.filter((b) => b.a > 0));
  return { under, over };
}

// Every live particle of a doorway at its frame f (frames since it opened)
// and c (frames since it closed, -1 while open): {under, over} layers.
export function particles(d, f, c = -1, dark = true) {
  if (d.role === 'P') return roleP(d, f, c, dark);
  if (d.role === 'B') return roleB(d, f, c, dark);
  return roleA(d, d.air ? f + 6 : f, c, dark);
}
