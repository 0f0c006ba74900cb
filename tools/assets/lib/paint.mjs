// Textures painted in code: an atlas of square cells, each a swatch with an optional
// vertical gradient and pattern. Mesh pieces map their UVs into one cell.
import sharp from 'sharp';

export function hex(c) {
  if (Array.isArray(c)) return c;
  const s = c.replace('#', '');
  return [parseInt(s.slice(0, 2), 16), parseInt(s.slice(2, 4), 16), parseInt(s.slice(4, 6), 16)];
}
const mix = (a, b, u) => a.map((x, i) => Math.round(x + (b[i] - x) * u));

// Small deterministic hash noise in [0, 1).
export function hash2(i, j) {
  let h = (Math.imul(i, 374761393) + Math.imul(j, 668265263)) >>> 0;
  h = Math.imul(h ^ (h >>> 13), 1274126177) >>> 0;
  h = (h ^ (h >>> 16)) >>> 0;
  return h / 4294967296;
}

export class Atlas {
  constructor(size = 512, grid = 8) {
    this.size = size; this.grid = grid; this.cellPx = size / grid;
    this.cells = new Map();
    this.rgba = new Uint8Array(size * size * 4).fill(255);
  }
  // Registers a cell: spec {top, bottom?, pattern?, fn?}; returns its name.
  add(name, spec) {
    if (this.cells.has(name)) throw new Error(`cell ${name} twice`);
    const k = this.cells.size;
    if (k >= this.grid * this.grid) throw new Error('atlas full');
    this.cells.set(name, { k, spec });
    return name;
  }
  // UV rectangle of a cell (glTF convention, v down), inset to keep filtering inside.
  cell(name) {
    const c = this.cells.get(name);
    if (!c) throw new Error(`no cell ${name}`);
    const gx = c.k % this.grid, gy = Math.floor(c.k / this.grid);
    const inset = 6 / this.size, w = 1 / this.grid;
    return [gx * w + inset, gy * w + inset, (gx + 1) * w - inset, (gy + 1) * w - inset];
  }
  // Paints every cell; rich adds shading grain and highlights on the same layout.
  paint({ rich = false } = {}) {
    const N = this.size, cp = this.cellPx;
    for (const [, { k, spec }] of this.cells) {
      const gx = (k % this.grid) * cp, gy = Math.floor(k / this.grid) * cp;
      const top = hex(spec.top), bottom = hex(spec.bottom || spec.top);
      for (let y = 0; y < cp; y++) for (let x = 0; x < cp; x++) {
        const u = x / (cp - 1), v = y / (cp - 1);
        let c = mix(top, bottom, v);
        if (spec.pattern === 'stripes') {
          const band = Math.floor(u * (spec.count || 4) * 2) % 2;
          if (band) c = hex(spec.alt);
        } else if (spec.pattern === 'bands') {
          const band = Math.floor(v * (spec.count || 4) * 2) % 2;
          if (band) c = hex(spec.alt);
        }
        if (spec.fn) c = spec.fn(u, v, c) || c;
        if (rich && !spec.flat) {
          const g = (hash2(gx + x, gy + y) - 0.5) * (spec.grain ?? 10);
          const sheen = Math.pow(Math.max(0, Math.sin(u * Math.PI)), 6) * (spec.sheen ?? 14);
          c = c.map((ch) => Math.max(0, Math.min(255, Math.round(ch + g + sheen))));
        }
        const o = ((gy + y) * N + gx + x) * 4;
        this.rgba[o] = c[0]; this.rgba[o + 1] = c[1]; this.rgba[o + 2] = c[2]; this.rgba[o + 3] = 255;
      }
    }
    return this.rgba;
  }
  async webp(opts = {}) {
    const rgba = this.paint(opts);
    return sharp(Buffer.from(rgba), { raw: { width: this.size, height: this.size, channels: 4 } })
      .removeAlpha().webp({ lossless: true, effort: 4 }).toBuffer();
  }
}
