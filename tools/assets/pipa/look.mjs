// Pipa's three colourings: the five textures of each, baked from her body, and the drawing
// sheet of her cards (primaries, tail pieces, open and shut eye) as her page draws it.
import sharp from 'sharp';
import { bake, noise2, encode, Sheet } from '../lib/bake.mjs';
import { PRIMARIES, EYE, TAIL_A, TAIL_B } from './body.mjs';

export const COLOURWAYS = {
  bluebird: { beak: 'Thin', leg: '#2f3036', wing1: '#2456b4', primary: '#1b3b80', edge: '#8cc0ff', tail: ['#2c5fbf', '#173a7e'], back: [58, 104, 206], breast: [222, 124, 58], belly: [244, 240, 232], bill: [47, 48, 54] },
  canary: { beak: 'Conical', leg: '#e6a898', wing1: '#c99c12', primary: '#a8810f', edge: '#fff0a0', tail: ['#d9ae1c', '#a8810f'], back: [232, 190, 30], breast: [250, 212, 52], belly: [252, 228, 120], bill: [232, 176, 140] },
  crow: { beak: 'Heavy', leg: '#1e1f25', wing1: '#16181e', primary: '#0e0f13', edge: '#5d6a9a', tail: ['#2a2f42', '#0f1014'], back: [30, 31, 38], breast: [36, 38, 48], belly: [40, 42, 54], bill: [30, 30, 34] },
};
const hex = (s) => [1, 3, 5].map((i) => parseInt(s.slice(i, i + 2), 16));
const mix = (a, b, u) => a.map((x, i) => x + (b[i] - x) * Math.min(1, Math.max(0, u)));
const ss = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };
const grain = (p, k = 10) => (noise2(p[1] * 300 + p[0] * 200, p[2] * 300) - 0.5) * k;
const out = (c, g = 0) => [...c.map((x) => Math.max(0, Math.min(255, Math.round(x + g)))), 255];

const PAINT = {
  body: (cw) => (pc, p, n) => {
    const front = ss(-0.15, 0.45, n[2] - 0.55 * n[1]);
    const under = ss(0.3, 0.8, -n[1]) * ss(-0.6, 0.2, n[2]);
    let c = mix(cw.back, cw.breast, front);
    c = mix(c, cw.belly, under);
    return out(c, grain(p));
  },
  head: (cw) => (pc, p, n) => {
    const throat = ss(0.0, 0.5, -n[1] + 0.4 * n[2] - 0.3);
    const c = mix(cw.back, cw.breast, throat * 0.9);
    return out(mix(c, [255, 255, 255], ss(0.75, 0.95, n[1]) * 0.08), grain(p, 8));
  },
  wing: (cw) => (pc, p) => {
    const w1 = hex(cw.wing1), edge = hex(cw.edge), pr = hex(cw.primary);
    const along = (p[2] + 0.3) * 28 + (p[1] - 0.3) * 16;
    const band = (along % 1 + 1) % 1;
    let c = mix(w1, pr, ss(-0.05, -0.2, p[2]));
    c = mix(c, edge, ss(0.86, 0.97, band) * 0.55);
    return out(c, grain(p, 6));
  },
  beak: (cw) => (pc, p, n) => out(mix(cw.bill, [255, 255, 255], ss(0.4, 1, n[1]) * 0.2), grain(p, 4)),
};
export const SIZES = { body: 256, head: 256, wing: 256, tail: 128, beak: 64 };

// meshes: [{name, tex, pieces}] from body.mjs. Gives {body, head, wing, tail, beak} PNGs.
export async function textures(meshList, id) {
  const cw = COLOURWAYS[id];
  const sheet = new Sheet(); sheet.place('all', 0, 0, 1, 1);
  const res = {};
  for (const kind of Object.keys(SIZES)) {
    const size = SIZES[kind];
    if (kind === 'tail') {
      // Her tail is the drawn pair of pieces; this is the picture a single tail mesh would wear.
      const rgba = new Uint8ClampedArray(size * size * 4);
      for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) rgba.set(out(mix(hex(cw.tail[0]), hex(cw.tail[1]), y / (size - 1))), (y * size + x) * 4);
      res[kind] = await encode.png(rgba, size);
      continue;
    }
    const pieces = meshList.filter((m) => m.tex === kind && (kind !== 'beak' || m.name.endsWith(cw.beak))).flatMap((m) => m.pieces);
    res[kind] = await encode.png(bake(pieces, sheet, size, PAINT[kind](cw), { bleed: 3 }), size);
  }
  return res;
}

// The card sheet as the page draws it (8 pixels per unit on 1024); `part` picks the layer.
export function sheetSvg(id, part, px = 1024) {
  const cw = COLOURWAYS[id];
  const s = px / 128;
  const q = (i) => {
    const [bx, by, tx, ty] = PRIMARIES[i];
    const mx = (bx + tx) / 2, my = (by + ty) / 2;
    return { d: `M${bx} ${by - 3} Q${mx} ${my - 3.4} ${tx} ${ty} Q${mx + 2} ${my + 2.6} ${bx} ${by + 2.6} Z`, edge: `M${bx} ${by - 3} Q${mx} ${my - 3.4} ${tx} ${ty}`, fill: i % 2 ? cw.primary : cw.wing1 };
  };
  let body = '';
  if (part === 'feathers') {
    body += `<defs><linearGradient id="t" gradientUnits="userSpaceOnUse" x1="46" y1="88" x2="6.5" y2="106"><stop offset="0" stop-color="${cw.tail[0]}"/><stop offset="1" stop-color="${cw.tail[1]}"/></linearGradient></defs>`;
    const tb = 'M44 90 L12 106.5 C9.5 108 10.5 111 13.5 110 L47 99 Z', ta = 'M44 88 L9 101 C6 102.5 6.5 106 10 106 L46 98 Z';
    body += `<path d="${tb}" fill="${cw.tail[1]}" stroke="${cw.tail[1]}" stroke-width="3"/><path d="${tb}" fill="${cw.tail[1]}"/>`;
    body += `<path d="${ta}" fill="url(#t)" stroke="url(#t)" stroke-width="3"/><path d="${ta}" fill="url(#t)"/><path d="M44 88 L9 101" stroke="${cw.edge}" stroke-opacity="0.45" stroke-width="0.7" fill="none"/>`;
    for (let i = 0; i < 5; i++) { const f = q(i); body += `<path d="${f.d}" fill="${f.fill}" stroke="${f.fill}" stroke-width="3"/><path d="${f.d}" fill="${f.fill}"/><path d="${f.edge}" stroke="${cw.edge}" stroke-opacity="0.5" stroke-width="0.55" fill="none"/>`; }
  } else if (part === 'eye') {
    const r = id === 'crow' ? 3.2 : EYE.r;
    body += `<circle cx="${EYE.c[0]}" cy="${EYE.c[1]}" r="${r}" fill="#120f0d" stroke="#000" stroke-opacity="0.5" stroke-width="0.6"/><circle cx="87.7" cy="42.2" r="1.15" fill="#fff"/><circle cx="85.4" cy="45" r="0.45" fill="#fff" fill-opacity="0.6"/>`;
  } else {
    body += `<path d="M83 43.6 C85 45.4 88 45.4 90 43.6" stroke="#120f0d" stroke-width="1.6" stroke-linecap="round" fill="none"/>`;
  }
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${px}" height="${px}" viewBox="0 0 128 128"><g>${body}</g></svg>`.replace('<g>', `<g transform="scale(1)">`) + (s ? '' : '');
}

export async function sheetWebp(id, part, px = 512) {
  return sharp(Buffer.from(sheetSvg(id, part, px))).webp({ lossless: true }).toBuffer();
}
void TAIL_A; void TAIL_B;
