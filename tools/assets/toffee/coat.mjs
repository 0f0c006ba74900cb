// Toffee's coats, painted from the bind-pose point each texel shows: a ginger tabby
// (the model's own and "live"), the ginger-and-white tuxedo and a black-and-white coat.
import { bake, noise2, encode } from '../lib/bake.mjs';
import { hash2 } from '../lib/paint.mjs';
import { P } from './body.mjs';

const C = {
  ginger: [224, 134, 58], gingerDark: [176, 86, 30], cream: [244, 206, 150],
  white: [246, 242, 236], black: [30, 27, 29], blackStripe: [20, 18, 20],
  nose: [214, 128, 130], noseDark: [86, 62, 64], earIn: [232, 168, 152],
};
const mix = (a, b, u) => a.map((x, i) => x + (b[i] - x) * Math.min(1, Math.max(0, u)));
const sstep = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };

// How white a spot is in the bicolour coats (0 coloured .. 1 white).
function whiteness(tag, q, n) {
  const ax = Math.abs(q[0]);
  switch (tag) {
    case 'torso': return Math.max(sstep(0.3, 0.255, q[1]) , sstep(0.33, 0.29, q[1]) * sstep(0.07, 0.16, q[2]) * sstep(0.075, 0.03, ax));
    case 'neck': return sstep(0.1, -0.35, n[1]) * sstep(-0.2, 0.35, n[2]);
    case 'chin': return 1;
    case 'muzzle': return sstep(0.43, 0.405, q[1]) + sstep(0.405, 0.42, q[2]) * sstep(0.02, 0.0, ax);
    case 'cheek': return sstep(0.42, 0.4, q[1]) * sstep(0.35, 0.385, q[2] + 0.01);
    case 'head': return sstep(0.41, 0.395, q[1]) * sstep(0.33, 0.37, q[2]) + sstep(0.44, 0.43, q[1]) * sstep(0.4, 0.41, q[2]) * sstep(0.02, 0.005, ax);
    case 'shoulder': return sstep(0.26, 0.23, q[1]) * sstep(0.15, 0.2, q[2]);
    case 'legF': return sstep(0.1, 0.075, q[1]);
    case 'legB': return sstep(0.11, 0.085, q[1]);
    case 'paw': return 1;
    case 'thigh': return 0;
    default: return 0;
  }
}

// Tabby marks: 1 on a dark stripe.
function stripe(tag, q) {
  const j = (noise2(q[0] * 40 + 3, q[2] * 40) - 0.5) * 1.6;
  const band = (x, w = 0.55) => sstep(w, w + 0.25, 0.5 + 0.5 * Math.sin(x + j));
  switch (tag) {
    case 'torso': return band(q[2] * 62 + Math.abs(q[0]) * 10) * sstep(0.29, 0.35, q[1]) + sstep(0.4, 0.415, q[1]) * 0.6;
    case 'neck': return band(q[1] * 70) * 0.6;
    case 'head': return sstep(0.485, 0.5, q[1]) * band(Math.abs(q[0]) * 160, 0.35) * sstep(0.39, 0.34, q[2]);
    case 'cheek': return band(q[1] * 130 + q[2] * 30, 0.62) * sstep(0.39, 0.35, q[2]) * 0.8;
    case 'tail': return band(q[2] * 70 - q[1] * 40, 0.45);
    case 'thigh': return band(q[1] * 55 + q[2] * 25, 0.5);
    case 'legF': case 'legB': return band(q[1] * 75, 0.55) * sstep(0.08, 0.14, q[1]);
    case 'shoulder': return band(q[1] * 60, 0.55) * 0.7;
    case 'ear': return 0.5;
    default: return 0;
  }
}

function eye(q) {
  const c = P.eye.map((x) => x / P.S), side = Math.sign(q[0]) || 1;
  const a = 28 * Math.PI / 180;
  const fx = side * Math.sin(a), fz = Math.cos(a);
  const d = [Math.abs(q[0]) - c[0], q[1] - c[1], q[2] - c[2]];
  const along = d[0] * fx * side + d[2] * fz;
  const sx = d[0] * fz - d[2] * fx * side, sy = d[1];
  const r = Math.hypot(sx, sy);
  if (along < 0.003) return [24, 20, 18];
  if (Math.abs(sx) < 0.0035 * (1 - (sy / 0.015) ** 2) && Math.abs(sy) < 0.014) return [10, 8, 8];
  if (r > 0.0165) return [40, 32, 20];
  return mix([214, 170, 52], [132, 160, 58], r / 0.0165);
}

export function painter(coat) {
  return (pc, p, n, u, v) => {
    const q = p.map((x) => x / P.S);
    const grain = (hash2(Math.round(q[0] * 3000) + 7, Math.round(q[1] * 3000 + q[2] * 1700)) - 0.5) * 14 + (noise2(q[1] * 260, q[2] * 260 + q[0] * 200) - 0.5) * 18;
    const tag = pc.tag;
    if (tag === 'whisker') return [236, 236, 232, 255];
    if (tag === 'eye') return [...eye(q), 255];
    if (tag === 'nose') return [...(coat === 'bw_photo' ? C.noseDark : C.nose), 255];
    const looks = coat === 'bw_photo' ? { base: C.black, dark: C.blackStripe, light: C.white } : { base: C.ginger, dark: C.gingerDark, light: coat === 'live' ? C.cream : C.white };
    let col = mix(looks.base, looks.dark, stripe(tag === 'card' ? (pc.bones[0] === 'head' ? 'cheek' : 'torso') : tag, q) * (coat === 'bw_photo' ? 0.4 : 0.85));
    let w = whiteness(tag === 'card' ? (pc.bones[0] === 'head' ? 'cheek' : pc.bones[0] === 'spine_04' ? 'torso' : 'thigh') : tag, q, n);
    if (coat === 'live') w *= /^(paw|legF|legB)$/.test(tag) ? 0.15 : 0.8;
    col = mix(col, looks.light, w);
    if (tag === 'ear' && n[2] > 0.25) col = mix(col, coat === 'bw_photo' ? C.noseDark : C.earIn, sstep(0.25, 0.7, n[2]) * 0.85);
    col = col.map((x) => Math.max(0, Math.min(255, Math.round(x + grain))));
    let alpha = 255;
    if (tag === 'card') {
      // hairs across the card, thinning to their tips (v 1 at the root)
      let s = 0;
      const seed = Number(pc.cell.slice(4)) || 0;
      for (let k = 0; k < 9; k++) {
        const cx = 0.08 + 0.84 * hash2(k + 17 * seed, 3), len = 0.45 + 0.55 * hash2(k + 17 * seed, 5);
        s = Math.max(s, Math.exp(-(((u - cx) / 0.05) ** 2)) * sstep(1 - len, 1 - len + 0.3, v));
      }
      alpha = Math.round(255 * Math.min(1, s * 1.3));
    }
    return [...col, alpha];
  };
}

export function coatTexture(pieces, sheet, coat, size) {
  return bake(pieces, sheet, size, painter(coat), { bleed: 6 });
}

// Tangent-space normal map: fine strands along the sheet's v, the same for every coat.
export function normalMap(size) {
  const out = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
    const a = noise2(x * 0.9, y * 0.08) - 0.5, b = noise2(x * 0.9 + 50, y * 0.08 + 9) - 0.5;
    const nx = a * 0.55, ny = b * 0.2, nz = Math.sqrt(Math.max(0, 1 - nx * nx - ny * ny));
    const o = (y * size + x) * 4;
    out[o] = 128 + nx * 127; out[o + 1] = 128 + ny * 127; out[o + 2] = 128 + nz * 127; out[o + 3] = 255;
  }
  return out;
}

export { encode };
