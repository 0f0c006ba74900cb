// Pipa's page in Node over one hour of her own life on a stepped clock (a
// 1920x1080 desk with two windows to visit): the stage.log lines per hour
// her clip changes make beside all of her lines, her canvas's area per
// drawn frame beside the whole screen's, the frames drawn per frame stepped,
// her step per frame (p50, p95 of each simulated second's mean), and her
// canvas buffer's bytes at that area at device pixel ratios 1 and 2. Drawing needs a GL
// context: her render time per frame is her "perf" line on the real stage
// (bench/stage-cost.sh prints it).
//
//   node bench/pipa.mjs [simulated minutes, default 60]
import { performance } from 'node:perf_hooks';
import { startPage, renderer } from '../tests/kit/page-harness.mjs';
import { character } from '../src/3d/bluebird/character.js';

const minutes = Number(process.argv[2]) || 60;
const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]; };
const c = await startPage(character, { seed: 7, canvas2d: true, renderer });
const E = c.api.engine;
E.apart = { live: () => [], mine() {}, claim() {}, release() {}, free: () => true };
c.win.catWindows([{ id: 1, x0: 300, x1: 1100, top: 700, bottom: 200, app: '' }, { id: 2, x0: 1200, x1: 1700, top: 520, bottom: 100, app: '' }]);
c.win.catScreen({ w: 1920, h: 1080, floor: 40, menu: 25, left: 0, right: 1920 });
c.win.catIdle(10);
const steps = [];
const n0 = c.logs().length;
const t0 = performance.now();
for (let s = 0; s < minutes * 60; s++) {
  // a user at the desk, not typing: the pointer travels now and then
  for (let i = 0; i < 3; i++) c.win.catMouse(400 + 60 * (i % 2), 300);
  const f0 = E.perf.steps, w0 = performance.now();
  c.run(1000);
  steps.push((performance.now() - w0) / Math.max(1, E.perf.steps - f0));
}
const wall = (performance.now() - t0) / 1000;
const lines = c.logs().slice(n0);
const perHour = (n) => Math.round((n * 60) / minutes);
const clips = lines.filter((l) => / (clip|add) /.test(l)).length;
const v = E.drawnArea;
const mean = v.px / Math.max(1, v.frames);
console.log(`pipa over ${minutes} simulated min (${wall.toFixed(0)} s of Node)`);
console.log(`  stage.log lines per hour: ${perHour(clips)} from clip and layer changes, ${perHour(lines.length)} in all; visits ${c.hero.visits}`);
console.log(`  canvas area per drawn frame: ${Math.round(mean)} px, beside the whole screen's ${1920 * 1080} px (${((100 * mean) / (1920 * 1080)).toFixed(1)} %)`);
console.log(`  frames drawn per frame stepped: ${(E.perf.draws / Math.max(1, E.perf.steps)).toFixed(2)} (${E.perf.draws} of ${E.perf.steps})`);
console.log(`  step per frame in Node: p50 ${pct(steps, 50).toFixed(3)} ms, p95 ${pct(steps, 95).toFixed(3)} ms`);
for (const d of [1, 2]) {
  console.log(`  canvas buffer at pixel ratio ${d}: ${((mean * d * d * 4) / 2 ** 20).toFixed(2)} MiB of colour (about as much again for depth, more with multisampling)`);
}
