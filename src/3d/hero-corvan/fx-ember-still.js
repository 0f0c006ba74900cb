// The ember-still doorways: each open doorway or ink pool gets two fixed
// canvases (under his WebGL canvas and over it), sized to its role's mass
// box in device pixels and cut at its ceiling; each frame they are cleared
// and its particles drawn. A doorway lives 62 frames past its close.
import { massBox } from './powers-corvan.js';
import { particles } from './travel-base.js';
import { drawBillow, makeSprites } from './travel-smoke.js';
import { INK, ASH_DARK, EDGE_DARK, EDGE_LIGHT, emberAlpha } from './ember-common.js';
import { stepFrame } from './powers-corvan.js';

export const DOOR_LIFE = 62;
// Canvas pairs kept for the next doorways (a swap shows four at once).
const POOL = 4;

// The box a doorway draws into: its role's mass box, its top cut to the
// ceiling (never below its bottom + 1 pt).
export function drawBox(d) {
  const b = massBox(d.x, d.top, d.H, d.role);
  if (Number.isFinite(d.ceil)) b[3] = Math.max(b[2] + 1, Math.min(b[3], d.ceil));
  return b;
}

export class DoorFX {
  constructor(doc, screen, layers = [1, 3]) {
    this.doc = doc && typeof doc.createElement === 'function' ? doc : null;
    this.screen = screen;
    this.layers = layers;
    this.list = [];
    this.pool = [];
    this.sprites = null;
  }
  // f0 is kept as a clock and a frame offset so a step's doorways count the
  // step's own frames.
  open(x, top, H, role, clock, o = {}) {
    const d = { x, top, H, role, face: o.face || 1, air: !!o.air, ceil: o.ceil, t0: o.t0 ?? clock, off: o.off ?? 0, closeAt: undefined, canvases: null };
    this.list.push(d);
    return d;
  }
  frameOf(d, clock) { return stepFrame(clock - d.t0) - d.off; }
  close(d, clock) { if (d && d.closeAt === undefined) d.closeAt = this.frameOf(d, clock); }
  clear() {
    for (const d of this.list) this.drop(d);
    this.list = [];
  }
  // A doorway's canvases go back hidden and shrunk to a pool the next
  // doorway takes from: a new canvas a doorway was memory the page
  // gave back only when it collected its garbage.
  drop(d) {
    if (!d.canvases) return;
    for (const c of d.canvases) {
      c.width = 1;
      c.height = 1;
      c.style.display = 'none';
    }
    if (this.pool.length < POOL) this.pool.push(d.canvases);
    else for (const c of d.canvases) if (c.parentNode) c.parentNode.removeChild(c);
    d.canvases = null;
  }
  canvasPair() {
    const kept = this.pool.pop();
    if (kept) {
      for (const c of kept) c.style.display = '';
      return kept;
    }
    return this.layers.map((z) => {
      const c = this.doc.createElement('canvas');
      c.style.position = 'fixed';
      c.style.left = '0';
      c.style.top = '0';
      c.style.pointerEvents = 'none';
      c.style.zIndex = String(z);
      this.doc.body.appendChild(c);
      return c;
    });
  }
  frame(clock, dark, dpr = 1) {
    for (let i = this.list.length - 1; i >= 0; i--) {
      const d = this.list[i];
      const f = this.frameOf(d, clock);
      const c = d.closeAt === undefined ? -1 : f - d.closeAt;
      if (c >= DOOR_LIFE) { this.drop(d); this.list.splice(i, 1); continue; }
      if (!this.doc || f < 0) continue;
      if (!this.sprites) this.sprites = makeSprites(this.doc);
      if (!d.canvases) d.canvases = this.canvasPair();
      this.paint(d, f, c, dark, dpr);
    }
  }
  paint(d, f, c, dark, dpr) {
    const b = drawBox(d);
    const p = particles(d, f, c, dark);
    const w = Math.max(1, Math.ceil((b[1] - b[0]) * dpr));
    const h = Math.max(1, Math.ceil((b[3] - b[2]) * dpr));
    const sh = this.screen().h;
    const layer = [p.under, p.over];
    d.canvases.forEach((cv, k) => {
      if (cv.width !== w) cv.width = w;
      if (cv.height !== h) cv.height = h;
      cv.style.width = `${w / dpr}px`;
      cv.style.height = `${h / dpr}px`;
      cv.style.transform = `translate(${b[0]}px, ${sh - b[3]}px)`;
      const g = cv.getContext('2d');
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, w, h);
      // points, y up, origin at the box's bottom left
      g.setTransform(dpr, 0, 0, -dpr, -b[0] * dpr, b[3] * dpr);
      for (const q of layer[k]) drawParticle(g, this.sprites, q, dark);
    });
  }
}

export function drawParticle(g, sprites, q, dark) {
  const edge = dark ? EDGE_DARK : EDGE_LIGHT;
  if (q.kind === 'billow') { drawBillow(g, sprites, q, dark, 'door'); return; }
  if (q.kind === 'ash' || q.kind === 'pool') {
    g.globalAlpha = Math.min(1, q.a);
    g.fillStyle = q.kind === 'ash' && dark ? ASH_DARK : INK;
    g.beginPath();
    g.ellipse(q.x, q.y, q.rx, q.ry, 0, 0, 2 * Math.PI);
    g.fill();
    g.globalAlpha = 1;
    return;
  }
  const a = q.kind === 'heart' ? emberAlpha(q.a, dark) : q.a;
  if (!(a > 0)) return;
  g.globalAlpha = Math.min(1, a);
  g.fillStyle = INK;
  g.beginPath();
  g.arc(q.x, q.y, q.r + 0.35, 0, 2 * Math.PI);
  g.fill();
  g.fillStyle = `rgb(${edge[0]},${edge[1]},${edge[2]})`;
  g.beginPath();
  g.arc(q.x, q.y, q.r, 0, 2 * Math.PI);
  g.fill();
  g.globalAlpha = 1;
}
