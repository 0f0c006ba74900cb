// What Corvan's effects share: the lattice hash and value noise (the same
// bits as his dissolve shader's), each particle's seeded number, the burn
// curves of a doorway and the palettes of both desks.

export const INK = '#0a0610';
export const ASH_DARK = 'rgb(120,122,130)';
export const EDGE_DARK = [255, 60, 90];
export const EDGE_LIGHT = [125, 10, 31];

// A 32-bit integer hash of a lattice point, as a number in [0, 1). The
// shader computes the same in uint arithmetic; Math.imul and >>> 0 give the
// wrap-around here.
export function disHash(i, j) {
  let h = (Math.imul(i >>> 0, 374761393) + Math.imul(j >>> 0, 668265263)) >>> 0;
  h = Math.imul((h ^ (h >>> 13)) >>> 0, 1274126177) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

const sstep = (t) => t * t * (3 - 2 * t);
// Bilinear value noise over the integer lattice with smoothstep weights.
export function disN(x, y) {
  const i = Math.floor(x);
  const j = Math.floor(y);
  const u = sstep(x - i);
  const v = sstep(y - j);
  const a = disHash(i, j);
  const b = disHash(i + 1, j);
  const c = disHash(i, j + 1);
  const d = disHash(i + 1, j + 1);
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}
// The dissolve's two octaves at lattice point (x, y) = world xy / cell.
export const disNoise = (x, y) => 0.65 * disN(x, y) + 0.35 * disN(2.3 * x + 17, 2.3 * y + 5);

export function smooth(a, b, x) {
  const t = Math.min(1, Math.max(0, (x - a) / (b - a)));
  return t * t * (3 - 2 * t);
}
// Particle i's k-th seeded number.
export const h = (i, k) => disHash(7919 * i + 13, 104729 * k + 7);

const span = (f, a, b) => Math.min(1, Math.max(0, (f - a) / (b - a)));
// How much of him is gone going in (frames 8-20) and still gone coming out
// (local frames 5-17).
export const burnIn = (f) => Math.pow(span(f, 8, 20), 2.2);
export const burnOut = (f) => 1 - Math.pow(span(f, 5, 17), 1.5);
export const frontR = (H, gone) => 0.75 * H * (1 - gone);

// On a light desk an ember is all or nothing: half-alpha oxblood over paper
// reads pink.
export const emberAlpha = (a, dark) => (dark ? a : a < 0.35 ? 0 : 1);
export const baseAlpha = (dark) => (dark ? 0.8 : 0.55);

export const SMOKE = Object.freeze({
  dark: Object.freeze({ shade: [4, 3, 5], body: [78, 72, 74], top: [146, 138, 138], litDoor: [118, 6, 24], litGather: [128, 14, 30] }),
  light: Object.freeze({ shade: [12, 10, 18], body: [40, 36, 48], top: [92, 90, 102], litDoor: null, litGather: null }),
});
