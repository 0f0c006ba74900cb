// Play Tag and the pointer wiggle: one stage tick during a Tag round with
// four companions and 100 windows (goal under 5 ms), beside the same tick
// with no round running; then the bands over 100 windows and the wiggle's
// shape test over 18 pointer samples.
//
//   node bench/stage-tag.mjs
import { performance } from 'node:perf_hooks';
import { loadPage, memoryStore } from '../tests/pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from '../tests/stage/fake-stage.mjs';

const CAST = ['hero-jolter', 'bluebird', 'cat-toffee', 'hero-corvan'];
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 30, left: 0, right: 1920, seamL: 0, seamR: 0 };
const WINS = Array.from({ length: 100 }, (_, i) => ({ id: 1000 + i, x0: (i * 37) % 1500, x1: ((i * 37) % 1500) + 300 + (i % 5) * 20, top: 300 + ((i * 53) % 600), bottom: 100, app: '' }));

function stage(round) {
  const st = fakeStage({ scripts: STAGE_SCRIPTS, store: memoryStore() });
  const { ctx } = st;
  ctx.stageCast(CAST);
  ctx.stageScreen(SCREEN);
  ctx.stageIdle(0);
  ctx.stageKeys(60);
  ctx.stageWindows(WINS);
  CAST.forEach((id, i) => {
    st.post(id, 'ready', 1);
    st.post(id, 'rect', [200 + i * 400, 320 + i * 400, 48, 168]);
  });
  st.post('hero-corvan', 'chill', { w: 132, ways: [], at: null, stuck: false, busy: false });
  if (round === 'harvest') ctx.stageHarvestToggle();
  else if (round) ctx.stageTagToggle();
  return st;
}

function perTick(st, n) {
  const beat = () => st.post('hero-corvan', 'rect', [1400, 1520, 48, 168]);
  for (let i = 0; i < 20; i++) { st.advance(250); beat(); st.tick(); }
  const t0 = performance.now();
  for (let i = 0; i < n; i++) {
    st.advance(250);
    if (i % 2 === 0) beat();
    if (i % 8 === 0) st.press(600 + (i % 3) * 300, 1000);
    st.tick();
  }
  return (performance.now() - t0) / n;
}

const rows = [
  ['stage tick, Tag round', perTick(stage('tag'), 300), ' (goal < 5 ms)'],
  ['stage tick, Ink Harvest round', perTick(stage('harvest'), 300), ' (goal < 5 ms)'],
  ['stage tick, no round (peer)', perTick(stage(null), 300), ''],
];
const { BrambleTagPlay: T } = loadPage(['stage-tag-round.js']);
const { BrambleWiggle: W } = loadPage(['stage-wiggle.js']);
const N = 5000;
let t0 = performance.now();
let n = 0;
for (let i = 0; i < N; i++) n += T.zones(SCREEN, WINS, 120).length;
rows.push([`zones over 100 windows (${n / N} bands)`, (performance.now() - t0) / N, '']);
const samples = Array.from({ length: 18 }, (_, i) => ({ x: 700 + (i % 2 ? 100 : -100), y: 300 + (i % 3) * 5, t: i * 50 }));
t0 = performance.now();
for (let i = 0; i < N * 4; i++) W.shape(samples, 850);
rows.push(['shape over 18 samples', (performance.now() - t0) / (N * 4), '']);
t0 = performance.now();
for (let i = 0; i < N * 4; i++) W.turnsOf(samples.map((s) => s.x));
rows.push(['turnsOf over 18 values (peer)', (performance.now() - t0) / (N * 4), '']);

for (const [label, ms, goal] of rows) console.log(`${label.padEnd(40)} ${ms.toFixed(4)} ms${goal}`);
