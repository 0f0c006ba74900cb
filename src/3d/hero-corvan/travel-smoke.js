// Billows of smoke: four lobes round a centre, each from one of three soft
// sprite shapes tinted to the desk's palette, drawn shade, body, paler
// tops, then (on a dark desk) the lit underside. Plain source-over, no glow.
// Without a document for the sprites each lobe is a radial gradient.
import { disHash, SMOKE } from './ember-common.js';

const rgba = (c, a) => `rgba(${c[0]},${c[1]},${c[2]},${a})`;

// The sprites, built once per page: 3 shapes of 13 soft discs each, a
// canvas per shape and colour.
export function makeSprites(doc) {
  const cache = new Map();
  let failed = !doc || typeof doc.createElement !== 'function';
  const shape = (v, col) => {
    const key = `${v}:${col}`;
    if (cache.has(key)) return cache.get(key);
    if (failed) return null;
    try {
      const cv = doc.createElement('canvas');
      cv.width = 128;
      cv.height = 128;
      const g = cv.getContext('2d');
      const c = col.split(',').map(Number);
      for (let k = 0; k < 13; k++) {
        const ang = 2 * Math.PI * disHash(31 * v + k, 5);
        const d = (k === 0 ? 0 : 0.12 + 0.2 * disHash(31 * v + k, 6)) * 128;
        const r = (0.2 + 0.14 * disHash(31 * v + k, 7)) * 128;
        const x = 64 + Math.cos(ang) * d;
        const y = 64 + Math.sin(ang) * d;
        const gr = g.createRadialGradient(x, y, 0, x, y, r);
        gr.addColorStop(0, rgba(c, 0.45));
        gr.addColorStop(0.5, rgba(c, 0.22));
        gr.addColorStop(1, rgba(c, 0));
        g.fillStyle = gr;
        g.fillRect(0, 0, 128, 128);
      }
      cache.set(key, cv);
      return cv;
    } catch (e) {
      failed = true;
      return null;
    }
  };
  // Every shape in every colour of both desks' palettes, made at once (at
  // load), so no doorway's first frame pays for them.
  const prebuild = () => {
    for (const pal of [SMOKE.dark, SMOKE.light]) {
      for (const c of Object.values(pal)) if (c) for (let v = 0; v < 3; v++) shape(v, c.join(','));
    }
    return cache.size;
  };
  return { shape, prebuild, get failed() { return failed; } };
}

function lobe(g, sprites, v, col, x, y, R, a) {
  if (a <= 0.004 || R <= 0.3) return;
  const sp = sprites && sprites.shape(v, col.join(','));
  if (sp) {
    g.globalAlpha = Math.min(1, a);
    g.drawImage(sp, x - R, y - R, 2 * R, 2 * R);
    g.globalAlpha = 1;
    return;
  }
  const gr = g.createRadialGradient(x, y, 0, x, y, R);
  gr.addColorStop(0, rgba(col, Math.min(1, 0.5 * a)));
  gr.addColorStop(1, rgba(col, 0));
  g.fillStyle = gr;
  g.beginPath();
  g.arc(x, y, R, 0, 2 * Math.PI);
  g.fill();
}

// One billow at (x, y) of radius r, alpha a, age t, seed s; kind 'door' or 'gather'.
export function drawBillow(g, sprites, b, dark, kind = 'door') {
  const { x, y, r, a, lit = 0, roll = 0 } = b;
  const t = b.age || 0;
  const s = b.seed || 0;
  if (a <= 0.005 || r <= 0.4) return;
  const pal = dark ? SMOKE.dark : SMOKE.light;
  const n = Math.floor(10000 * s);
  const lobes = [];
  for (let k = 0; k < 4; k++) {
    const ang = 2 * Math.PI * s + t * roll + (k * Math.PI) / 2 + 0.5 * (disHash(n, k) - 0.5);
    const d = r * (0.3 + 0.18 * disHash(n, k + 9));
    lobes.push({ x: x + Math.cos(ang) * d, y: y + 0.8 * Math.sin(ang) * d, R: r * (0.62 + 0.2 * disHash(n, k + 19)), sin: Math.sin(ang), v: (k + Math.floor(3 * s)) % 3 });
  }
  for (const l of lobes) lobe(g, sprites, l.v, pal.shade, l.x, l.y - 0.16 * r, 1.05 * l.R, a * (dark ? 0.6 : 0.75));
  for (const l of lobes) lobe(g, sprites, l.v, pal.body, l.x, l.y, l.R, a);
  for (const l of lobes) if (l.sin > -0.2) lobe(g, sprites, l.v, pal.top, l.x, l.y + 0.14 * r, 0.68 * l.R, 0.3 * a * Math.min(1, Math.max(0, l.sin + 0.2)));
  if (dark && lit > 0.02) {
    const gather = kind === 'gather';
    const col = gather ? pal.litGather : pal.litDoor;
    for (const l of lobes) {
      if (gather ? l.sin >= 0.28 : l.sin >= 0.1) continue;
      const la = gather ? 0.9 * a * lit * Math.min(1, Math.max(0, (0.28 - l.sin) / 0.28)) : a * lit * Math.min(1, Math.max(0, (0.1 - l.sin) / 0.3));
      lobe(g, sprites, l.v, col, l.x, l.y - 0.12 * r, (gather ? 0.62 : 0.7) * l.R, la);
    }
  }
}
