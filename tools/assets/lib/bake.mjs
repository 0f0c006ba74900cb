// Textures baked from the model itself: every piece owns a rectangle of a sheet, and
// each texel of a triangle gets the colour that a paint function gives for the bind-pose
// point it shows. Patterns (stripes, bibs, socks) are then written in model space and
// follow the body across seams.
import sharp from 'sharp';

// A sheet of rectangles in UV space (glTF convention, v down), packed on shelves, or
// placed by hand where a page looks for a fixed island.
export class Sheet {
  constructor({ pad = 0.004 } = {}) {
    this.rects = new Map();
    this.pad = pad;
    this.x = pad; this.y = pad; this.row = 0;
    this.fixed = [];
  }
  place(name, u0, v0, u1, v1) {
    if (this.rects.has(name)) throw new Error(`rectangle ${name} twice`);
    this.rects.set(name, [u0, v0, u1, v1]);
    this.fixed.push([u0, v0, u1, v1]);
    return name;
  }
  add(name, w, h) {
    if (this.rects.has(name)) throw new Error(`rectangle ${name} twice`);
    for (let tries = 0; tries < 400; tries++) {
      if (this.x + w > 1 - this.pad) { this.x = this.pad; this.y += this.row + this.pad; this.row = 0; }
      if (this.y + h > 1 - this.pad) throw new Error(`sheet full at ${name}`);
      const r = [this.x, this.y, this.x + w, this.y + h];
      const hit = this.fixed.find((f) => r[0] < f[2] + this.pad && r[2] + this.pad > f[0] && r[1] < f[3] + this.pad && r[3] + this.pad > f[1]);
      if (!hit) {
        this.rects.set(name, r);
        this.x += w + this.pad; this.row = Math.max(this.row, h);
        return name;
      }
      this.x = hit[2] + this.pad;
    }
    throw new Error(`no room for ${name}`);
  }
  cell(name) {
    const r = this.rects.get(name);
    if (!r) throw new Error(`no rectangle ${name}`);
    return r;
  }
}

// pieces: [{cell, pos, nrm, uv, idx, tag?}] as built by geom.mjs (uv in 0..1 of the cell).
// paint(piece, p[3], n[3], u, v) -> [r, g, b, a] (0..255).
export function bake(pieces, sheet, size, paint, { bleed = 4, background = [128, 128, 128, 255] } = {}) {
  const rgba = new Uint8ClampedArray(size * size * 4);
  const filled = new Uint8Array(size * size);
  for (const pc of pieces) {
    const [u0, v0, u1, v1] = sheet.cell(pc.cell);
    const X = (k) => (u0 + (u1 - u0) * pc.uv[k * 2]) * size;
    const Y = (k) => (v0 + (v1 - v0) * (1 - pc.uv[k * 2 + 1])) * size;
    for (let t = 0; t < pc.idx.length; t += 3) {
      const a = pc.idx[t], b = pc.idx[t + 1], c = pc.idx[t + 2];
      const ax = X(a), ay = Y(a), bx = X(b), by = Y(b), cx = X(c), cy = Y(c);
      const den = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
      if (Math.abs(den) < 1e-9) continue;
      const x0 = Math.max(0, Math.floor(Math.min(ax, bx, cx))), x1 = Math.min(size - 1, Math.ceil(Math.max(ax, bx, cx)));
      const y0 = Math.max(0, Math.floor(Math.min(ay, by, cy))), y1 = Math.min(size - 1, Math.ceil(Math.max(ay, by, cy)));
      for (let y = y0; y <= y1; y++) for (let x = x0; x <= x1; x++) {
        const px = x + 0.5, py = y + 0.5;
        let wa = ((by - cy) * (px - cx) + (cx - bx) * (py - cy)) / den;
        let wb = ((cy - ay) * (px - cx) + (ax - cx) * (py - cy)) / den;
        let wc = 1 - wa - wb;
        const e = -0.02;
        if (wa < e || wb < e || wc < e) continue;
        wa = Math.max(0, wa); wb = Math.max(0, wb); wc = Math.max(0, wc);
        const s = wa + wb + wc; wa /= s; wb /= s; wc /= s;
        const I = (arr, k, d) => arr[a * d + k] * wa + arr[b * d + k] * wb + arr[c * d + k] * wc;
        const p = [I(pc.pos, 0, 3), I(pc.pos, 1, 3), I(pc.pos, 2, 3)];
        const n = [I(pc.nrm, 0, 3), I(pc.nrm, 1, 3), I(pc.nrm, 2, 3)];
        const col = paint(pc, p, n, I(pc.uv, 0, 2), I(pc.uv, 1, 2));
        const o = (y * size + x) * 4;
        rgba[o] = col[0]; rgba[o + 1] = col[1]; rgba[o + 2] = col[2]; rgba[o + 3] = col[3] ?? 255;
        filled[y * size + x] = 1;
      }
    }
  }
  // Spread colours into the gaps so filtering at rectangle edges never pulls in background.
  let ring = filled.slice();
  for (let k = 0; k < bleed; k++) {
    const next = ring.slice();
    for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) {
      if (ring[y * size + x]) continue;
      let n = 0, r = 0, g = 0, b = 0, al = 0;
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        const xx = x + dx, yy = y + dy;
        if (xx < 0 || yy < 0 || xx >= size || yy >= size || !ring[yy * size + xx]) continue;
        const o = (yy * size + xx) * 4;
        r += rgba[o]; g += rgba[o + 1]; b += rgba[o + 2]; al += rgba[o + 3]; n++;
      }
      if (!n) continue;
      const o = (y * size + x) * 4;
      rgba[o] = r / n; rgba[o + 1] = g / n; rgba[o + 2] = b / n; rgba[o + 3] = al / n;
      next[y * size + x] = 1;
    }
    ring = next;
  }
  for (let i = 0; i < size * size; i++) if (!ring[i]) rgba.set(background, i * 4);
  return rgba;
}

export const encode = {
  webp: (rgba, size, { alpha = true, quality = 0 } = {}) => {
    let img = sharp(Buffer.from(rgba.buffer, rgba.byteOffset, rgba.byteLength), { raw: { width: size, height: size, channels: 4 } });
    if (!alpha) img = img.removeAlpha();
    return (quality ? img.webp({ quality, alphaQuality: 100, effort: 4 }) : img.webp({ lossless: true, effort: 4 })).toBuffer();
  },
  png: (rgba, w, h = w) => sharp(Buffer.from(rgba.buffer, rgba.byteOffset, rgba.byteLength), { raw: { width: w, height: h, channels: 4 } }).png({ compressionLevel: 9 }).toBuffer(),
};

// Smooth value noise in [0, 1) from the toolkit's hash, for fur grain and tabby breaks.
import { hash2 } from './paint.mjs';
export function noise2(x, y) {
  const xi = Math.floor(x), yi = Math.floor(y), fx = x - xi, fy = y - yi;
  const s = (t) => t * t * (3 - 2 * t);
  const a = hash2(xi, yi), b = hash2(xi + 1, yi), c = hash2(xi, yi + 1), d = hash2(xi + 1, yi + 1);
  const u = s(fx), v = s(fy);
  return a + (b - a) * u + (c - a) * v + (a - b - c + d) * u * v;
}

// Bakes clips at the toolkit's rate and keeps each clip's own length: the last key sits at
// the clip's end, however the length falls between frames.
import { bakeAll } from './model.mjs';
export function bakeExact(sk, rig, clips) {
  const out = bakeAll(sk, rig, clips);
  return out.map((b, i) => ({ ...b, dur: clips[i].dur }));
}
