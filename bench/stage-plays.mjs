// The stage's plays: one stage tick with every play section, four companions
// and 100 windows (goal under 5 ms), beside the same tick of the stage
// without its play sections; then the seat decision for 4 companions with
// 64 ways each over 100 windows, the second plan included.
//
//   node bench/stage-plays.mjs
import { performance } from 'node:perf_hooks';
import { loadPage, memoryStore } from '../tests/pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from '../tests/stage/fake-stage.mjs';

const CAST = ['hero-jolter', 'bluebird', 'cat-toffee', 'hero-corvan'];
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const WINS = Array.from({ length: 100 }, (_, i) => ({ id: 1000 + i, x0: (i * 37) % 1500, x1: ((i * 37) % 1500) + 300 + (i % 5) * 20, top: 300 + ((i * 53) % 600), bottom: 100, app: 'term' }));
const BRANCH = { v: 1, key: 'b', side: 1, edgeX: 1920, yb: 900, L: 300, a: 1500, b: 1800, growing: 0, line: [[1800, 900], [1500, 900]], th: [[1800, 14], [1500, 4]], held: [[1780, 1800]] };
const WAYS = (w) => Array.from({ length: 64 }, (_, i) => [WINS[(i * 7) % 100].id, WINS[(i * 7) % 100].x0, WINS[(i * 7) % 100].x0 + w * 1.05]);

function stageWith(scripts, chill) {
  const store = memoryStore();
  const st = fakeStage({ scripts, store });
  const { ctx } = st;
  if (chill && ctx.BrambleSettings3d) ctx.BrambleSettings3d.startChill(store, 0, st.clock.t);
  ctx.stageCast(CAST);
  ctx.stageScreen(SCREEN);
  ctx.stageIdle(0);
  ctx.stageKeys(60);
  ctx.stageWindows(WINS);
  const widths = { 'hero-jolter': 72, bluebird: 40, 'cat-toffee': 90, 'hero-corvan': 132 };
  CAST.forEach((id, i) => {
    st.post(id, 'ready', 1);
    st.post(id, 'rect', [200 + i * 300, 260 + i * 300, 48, 160]);
    st.post(id, 'chill', { w: widths[id], ways: WAYS(widths[id]), at: null, stuck: false, busy: false, full: id === 'bluebird' });
  });
  st.post('bluebird', 'branch', BRANCH);
  return st;
}

function perTick(st, n) {
  for (let i = 0; i < 40; i++) { st.advance(250); st.tick(); }
  const t0 = performance.now();
  for (let i = 0; i < n; i++) { st.advance(250); st.tick(); }
  return (performance.now() - t0) / n;
}

const rows = [
  ['stage tick, plays, TimeOut on', perTick(stageWith(STAGE_SCRIPTS, true), 400)],
  ['stage tick, plays, homes', perTick(stageWith(STAGE_SCRIPTS, false), 400)],
  ['stage tick, no play sections (peer)', perTick(stageWith(['stage.js'], false), 400)],
];
const { BrambleChill: C } = loadPage(['settings3d.js', 'stage-chill.js']);
const members = CAST.map((id, i) => ({ id, kind: ['jolter', 'bird', 'cat', 'corvan'][i], w: [72, 40, 90, 132][i], ways: WAYS([72, 40, 90, 132][i]), at: i === 0 ? [WINS[0].id, WINS[0].x0 + 500] : null }));
let t0 = performance.now();
const N = 2000;
for (let i = 0; i < N; i++) C.decide(members, WINS, BRANCH, 1920, null, i);
rows.push(['decide, 4 x 64 ways x 100 windows', (performance.now() - t0) / N]);
t0 = performance.now();
for (let i = 0; i < N; i++) C.plan(members, WINS);
rows.push(['plan, 4 x 64 ways x 100 windows', (performance.now() - t0) / N]);

for (const [label, ms] of rows) console.log(`${label.padEnd(40)} ${ms.toFixed(3)} ms${label.startsWith('stage tick, plays') ? `  (goal < 5 ms)` : ''}`);
