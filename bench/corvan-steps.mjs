// Corvan's step planning and doorway bookkeeping in Node:
//  - planStep with its doorway B over a desk of 40 windows (the page plans
//    one per candidate top), p50 and p95, beside the kit's topSegments over
//    the same windows (what every window list already costs the page);
//  - 100 Shadow Steps on the page harness with a document that counts
//    canvases: live canvases, doorways and heap before and after.
// Usage: node --expose-gc bench/corvan-steps.mjs
import { performance } from 'node:perf_hooks';
import { planStep, planDoorStep } from '../src/3d/hero-corvan/powers-corvan.js';
import { topSegments } from '../src/3d/kit/rules.js';
import { character } from '../src/3d/hero-corvan/character.js';
import { startPage, seeded } from '../tests/kit/page-harness.mjs';

const H = 120;
const rnd = seeded(42);
const scr = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const screen = { left: 0, right: 1920, top: 1055 };
const wins = Array.from({ length: 40 }, (_, i) => {
  const x0 = Math.floor(rnd() * 1500);
  const top = 250 + Math.floor(rnd() * 700);
  return { id: i + 1, x0, x1: x0 + 300 + Math.floor(rnd() * 600), top, bottom: top - 200 - Math.floor(rnd() * 300) };
});
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
function time(label, n, f) {
  const t = [];
  for (let i = 0; i < 50; i++) f(i);
  for (let i = 0; i < n; i++) { const a = performance.now(); f(i); t.push(performance.now() - a); }
  console.log(`${label.padEnd(44)} p50 ${(pct(t, 0.5) * 1000).toFixed(1).padStart(7)} us   p95 ${(pct(t, 0.95) * 1000).toFixed(1).padStart(7)} us`);
}
const segs = topSegments(wins, scr);
time('planStep + doorway B, all 40 tops (one pick)', 2000, () => {
  for (const s of segs) {
    const w = wins.find((v) => v.id === s.id);
    const p = planStep({ x: 900, y: 48, H, from: 'floor', win: w, wins, screen });
    if (p.ok) planDoorStep(p, { from: { seg: [0, 1920], k: -1 }, to: { seg: [s.a, s.b], k: wins.indexOf(w) }, wins, screen, face: 1 });
  }
});
time('peer: topSegments of the same 40 windows', 2000, () => topSegments(wins, scr));

// 100 steps between the floor and a top, counting canvases.
const c = await startPage(character, { seed: 7 });
let live = 0;
let made = 0;
const el = () => {
  const e = { style: {}, width: 0, height: 0, parentNode: null, getContext: () => ctx2d };
  return e;
};
const ctx2d = new Proxy({}, { get: (o, k) => (k in o ? o[k] : () => ({ addColorStop() {} })), set: (o, k, v) => { o[k] = v; return true; } });
c.win.document.createElement = () => { made += 1; return el(); };
c.win.document.body.appendChild = (e) => { live += 1; e.parentNode = { removeChild: () => { live -= 1; e.parentNode = null; } }; };
const doors = c.api.engine.hero.doors;
doors.doc = c.win.document;
c.win.corvanScreen({ ...scr, seamL: 0, seamR: 0 });
c.win.corvanIdle(0);
c.win.corvanWindows([{ id: 1, x0: 200, x1: 1700, top: 48 + 3 * H, bottom: 48, app: '' }]);
c.run(1000);
c.win.corvanCommand('idle 6000');
c.run(3000);
global.gc?.();
const heap0 = process.memoryUsage().heapUsed;
const live0 = live;
const t0 = performance.now();
for (let i = 0; i < 100; i++) {
  c.win.corvanCommand(c.hero.support.kind === 'floor' ? 'step up' : 'step down');
  for (let k = 0; k < 80 && !(c.hero.stepNow); k++) c.run(50);
  for (let k = 0; k < 80 && (c.hero.stepNow || c.hero.mode !== 'life'); k++) c.run(50);
  c.win.corvanCommand('idle 6000');
}
c.run(4000);
const took = performance.now() - t0;
global.gc?.();
const heap1 = process.memoryUsage().heapUsed;
const ok = c.hero.stepRecords.filter((r) => r.ok).length;
console.log(`100 step words: ${ok} steps arrived in ${(took / 1000).toFixed(1)} s of Node time`);
console.log(`canvases live before ${live0}, after ${live} (${made} made); doorways listed after ${doors.list.length}`);
console.log(`heap before ${(heap0 / 1e6).toFixed(1)} MB, after ${(heap1 / 1e6).toFixed(1)} MB${global.gc ? '' : ' (run with --expose-gc for a settled figure)'}`);
