// The gather of a power play: smoke and embers drawn into him at his feet
// for 16 frames, every particle a formula of its index, the event's seed
// and its age. Canvas pairs come from a pool made up front, so no gather
// pays for making canvases on its first frame.
import { disHash, smooth, emberAlpha, INK, EDGE_DARK, EDGE_LIGHT } from './ember-common.js';
import { drawGatherBillow, makeSprites } from './smoke.js';
import { stepFrame } from './powers-corvan.js';

export const GATHER_FRAMES = 16;
const TAU = 2 * Math.PI;
const hs = (i, k, s) => disHash(7919 * i + 13 + 31 * s, 104729 * k + 7);

// Every particle of a gather at frame f.
export function gatherParticles(ev, f, dark = true) {
  const { x, top, H, seed: s } = ev;
  const base = dark ? 0.92 : 0.6;
  const under = [];
  for (let i = 0; i < 10; i++) {
    const age = f - 0.3 * i;
    const p = smooth(0, 13, age);
    const ang = TAU * hs(i, 1, s) + 1.2 * p;
    const d = (0.42 - 0.36 * p) * H;
    const a = base * smooth(0, 3, age) * (1 - smooth(10, 15, age));
    if (!(a > 0)) continue;
    under.push({
      kind: 'billow', i, age, x: x + Math.cos(ang) * d,
      y: top + (0.03 + 0.05 * hs(i, 2, s)) * H + Math.max(0, Math.sin(ang)) * 0.05 * H * (1 - p),
      r: (0.095 - 0.05 * p) * H, a, seed: hs(i, 3, s), lit: 0.3 + 0.6 * p, roll: 0.07,
    });
  }
  const over = [];
  for (let i = 0; i < 10; i++) {
    const age = f - 0.7 * i;
    if (age < 0 || age > 7) continue;
    const u = age / 7;
    const ang = TAU * hs(i, 1, s);
    const d = (0.35 + 0.2 * hs(i, 2, s)) * H;
    const k = Math.pow(1 - u, 1.3);
    const cx = x;
    const cy = top + (0.08 + 0.4 * hs(i, 3, s)) * H;
    over.push({ kind: 'ember', i, x: cx + Math.cos(ang) * d * k, y: cy + Math.sin(ang) * d * k * 0.4, r: 0.85, a: emberAlpha(Math.pow(Math.sin(Math.PI * u), 0.6), dark) });
  }
  return { under, over };
}
export const gatherBox = (ev) => [ev.x - 0.75 * ev.H, ev.x + 0.75 * ev.H, ev.top - 0.005 * ev.H, ev.top + 1.1 * ev.H];

export class PowerFX {
  constructor(doc, screen, layers = [1, 3], dpr = 1) {
    this.doc = doc && typeof doc.createElement === 'function' ? doc : null;
    this.screen = screen;
    this.layers = layers;
    this.dpr = dpr;
    this.list = [];
    this.seed = 0;
    this.pool = [];
    this.made = 0;
    this.sprites = null;
    if (this.doc) for (let i = 0; i < 4; i++) this.pool.push(this.pair());
  }
  pair() {
    this.made += 1;
    return this.layers.map((z) => {
      const c = this.doc.createElement('canvas');
      Object.assign(c.style, { position: 'fixed', left: '0', top: '0', pointerEvents: 'none', zIndex: String(z), display: 'none' });
      // Its drawing context and a gather's size now, not on a gather's first frame.
      c.width = Math.ceil(1.5 * 120 * this.dpr);
      c.height = Math.ceil(1.105 * 120 * this.dpr);
      c.getContext('2d');
      this.doc.body.appendChild(c);
      return c;
    });
  }
  gather(x, top, H, clock) {
    this.seed += 1;
    const ev = { kind: 'gather', x, top, H, t0: clock, seed: this.seed, canvases: null };
    this.list.push(ev);
    return ev;
  }
  handBack(ev) {
    if (!ev.canvases) return;
    for (const c of ev.canvases) { c.style.display = 'none'; c.getContext('2d').clearRect(0, 0, c.width, c.height); }
    this.pool.push(ev.canvases);
    ev.canvases = null;
  }
  clear() { for (const ev of this.list) this.handBack(ev); this.list = []; }
  frame(clock, dark, dpr = 1) {
    for (let i = this.list.length - 1; i >= 0; i--) {
      const ev = this.list[i];
      const f = stepFrame(clock - ev.t0);
      if (f >= GATHER_FRAMES) { this.handBack(ev); this.list.splice(i, 1); continue; }
      if (!this.doc) continue;
      if (!this.sprites) this.sprites = makeSprites(this.doc);
      if (!ev.canvases) ev.canvases = this.pool.pop() || this.pair();
      const b = gatherBox(ev);
      const p = gatherParticles(ev, f, dark);
      const w = Math.max(1, Math.ceil((b[1] - b[0]) * dpr));
      const h = Math.max(1, Math.ceil((b[3] - b[2]) * dpr));
      const sh = this.screen().h;
      const edge = dark ? EDGE_DARK : EDGE_LIGHT;
      ev.canvases.forEach((cv, k) => {
        if (cv.width !== w) cv.width = w;
        if (cv.height !== h) cv.height = h;
        cv.style.display = '';
        cv.style.width = `${w / dpr}px`;
        cv.style.height = `${h / dpr}px`;
        cv.style.transform = `translate(${b[0]}px, ${sh - b[3]}px)`;
        const g = cv.getContext('2d');
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.clearRect(0, 0, w, h);
        g.setTransform(dpr, 0, 0, -dpr, -b[0] * dpr, b[3] * dpr);
        if (k === 0) for (const q of p.under) drawGatherBillow(g, this.sprites, q, dark);
        else for (const q of p.over) {
          if (!(q.a > 0)) continue;
          g.globalAlpha = Math.min(1, q.a);
          g.fillStyle = INK;
          g.beginPath(); g.arc(q.x, q.y, q.r + 0.35, 0, TAU); g.fill();
          g.fillStyle = `rgb(${edge[0]},${edge[1]},${edge[2]})`;
          g.beginPath(); g.arc(q.x, q.y, q.r, 0, TAU); g.fill();
          g.globalAlpha = 1;
        }
      });
    }
  }
}
