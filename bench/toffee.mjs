// Toffee's planner and frame: milliseconds per call of leapUpTargets,
// leapTargets and jumpPlan on scripted desks of 20 and 40 windows (the goal is
// well under 10 ms a call), and the page's step per frame in Node (p50, p95)
// beside Jolter's page measured the same way in the same run, with the
// pictures each draws a second. Drawing needs a GL context: the render time
// per frame is the page's own "perf" line on the real stage
// (bench/stage-cost.sh prints it with her share of the program's CPU).
//
//   node bench/toffee.mjs
import { performance } from 'node:perf_hooks';
import { planner, desk, SCREEN } from '../tests/kit/toffee-body.mjs';
import { topSegments } from '../src/3d/cat-toffee/climb.js';
import { startPage } from '../tests/kit/page-harness.mjs';
import { character as toffee } from '../src/3d/cat-toffee/character.js';
import { character as jolter } from '../src/3d/hero-jolter/character.js';

const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))]; };
const fmt = (xs) => `p50 ${pct(xs, 50).toFixed(2)} ms, p95 ${pct(xs, 95).toFixed(2)} ms, max ${Math.max(...xs).toFixed(2)} ms`;
function timeIt(f, n) {
  const out = [];
  for (let i = 0; i < n; i++) { const t = performance.now(); f(); out.push(performance.now() - t); }
  return out;
}

const { M, st } = await planner();
console.log('planner, per call (goal: well under 10 ms)');
for (const n of [20, 40]) {
  for (const seed of [11, 12, 13]) {
    st.wins = desk(n, seed);
    st.support = { kind: 'floor' };
    st.pos = { x: 700, y: SCREEN.floor };
    const up = timeIt(() => M.leapUpTargets(), 30);
    const segs = topSegments(st.wins, SCREEN);
    const top = segs.reduce((b, s) => (!b || s.b - s.a > b.b - b.a ? s : b), null);
    st.support = { kind: 'win', id: top.id, x0: st.wins.find((w) => w.id === top.id).x0, top: top.top };
    st.pos = { x: (top.a + top.b) / 2, y: top.top };
    const leaps = timeIt(() => M.leapTargets(), 30);
    const jumps = timeIt(() => M.jumpPlan({ all: true }), 30);
    console.log(`  ${n} windows (desk ${seed}, ${segs.length} stretches): leapUpTargets ${fmt(up)}; leapTargets ${fmt(leaps)}; jumpPlan ${fmt(jumps)}`);
  }
}

// One frame at a time on the stepped clock, after 5 s of life; and the
// pictures handed to the web view a second, each of which the stage
// composites again (on software GL that costs more than the drawing).
async function frames(character, screen) {
  const c = await startPage(character, { seed: 3 });
  c.win[`${character.prefix}Screen`](screen);
  c.run(5000);
  const E = c.api.engine;
  const d0 = E.perf.draws, s0 = E.perf.steps;
  const took = timeIt(() => c.run(1000 / 30), 600);
  return { took, drawn: (E.perf.draws - d0) / 20, steps: (E.perf.steps - s0) / 20 };
}
const scr = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
console.log('page step per frame in Node (renderer left out) and pictures drawn a second, 20 s of life');
for (const [name, ch] of [['Toffee', toffee], ['Jolter (peer)', jolter]]) {
  const f = await frames(ch, scr);
  console.log(`  ${name}: ${fmt(f.took)}; ${f.drawn.toFixed(1)} drawn of ${f.steps.toFixed(1)} frames a second`);
}
