// Arena simulation costs: microseconds per step, clone and hash with 4 players on 16 windows,
// the worst display frame of a live match (a 12-tick rollback plus 8 new ticks: 20 clones and
// steps) against the 16.7 ms frame budget, and replay() of 36 000 ticks.
//
//   node bench/arena-sim.mjs
//
// Every mode file present is measured; while none is, a stand-in mode without rules is.
import { performance } from "node:perf_hooks";
import sim from "../src/arena/sim/index.js";
import { loadPage, drillMode, bigDesk, scriptedFrames, FOUR } from "../tests/arena/sim/fixture.mjs";

const FRAME_MS = 1000 / 60;
const frames = scriptedFrames(4, 36000, 17);

function setups() {
  const out = [];
  for (const id of [...Object.keys(sim.MODES), "sandbox"]) {
    for (const n of [4, 2]) {
      const config = { mode: id, seed: 5, course: bigDesk(), players: FOUR.slice(0, n).map((p) => ({ ...p })) };
      try {
        sim.createMatch(config);
        out.push({ label: `${id}, ${n} players`, S: sim, config, endless: id === "sandbox" });
        break;
      } catch {
        // This mode takes another line-up or desk; try the next.
      }
    }
  }
  if (out.length === 0) {
    const S = loadPage({ "perchrun.js": drillMode() });
    out.push({
      label: "stand-in mode (no mode files yet), 4 players",
      S,
      config: { mode: "perchrun", seed: 5, course: bigDesk(), players: FOUR.map((p) => ({ ...p })) },
      endless: true,
    });
  }
  return out;
}

const input = (t, n) => frames[t % frames.length].slice(0, n);

function timeIt(count, fn) {
  const t0 = performance.now();
  for (let k = 0; k < count; k++) fn(k);
  return ((performance.now() - t0) * 1000) / count;
}

function measure({ label, S, config, endless }) {
  const n = config.players.length;
  let s = S.createMatch(config);
  let t = 0;
  const advance = () => {
    if (S.result(s) !== null) {
      s = S.createMatch(config);
    }
    S.step(s, input(t++, n));
  };
  for (let k = 0; k < 3000; k++) advance();

  const stepUs = timeIt(30000, advance);
  const snap = S.clone(s);
  const cloneUs = timeIt(30000, () => S.clone(snap));
  const hashUs = timeIt(30000, () => S.hash(snap));

  // Live play: every display frame rolls back 12 ticks and re-simulates them, then runs 8 new
  // ones, cloning before each tick as the rollback client does.
  let kept = S.createMatch(config);
  for (let k = 0; k < 600; k++) S.step(kept, input(k, n));
  let tick = 600;
  let worst = 0;
  let total = 0;
  const FRAMES = 1500;
  for (let f = 0; f < FRAMES; f++) {
    const t0 = performance.now();
    let live = S.clone(kept);
    for (let k = 0; k < 20; k++) {
      const next = S.clone(live);
      S.step(next, input(tick - 12 + k, n));
      live = next;
      if (k === 7) kept = S.clone(live);
    }
    const ms = performance.now() - t0;
    tick += 8;
    if (S.result(kept) !== null) {
      kept = S.createMatch(config);
      tick = 600;
      for (let k = 0; k < 600; k++) S.step(kept, input(k, n));
    }
    total += ms;
    if (ms > worst) worst = ms;
  }

  console.log(`\n${label}`);
  console.log(`  step   ${stepUs.toFixed(2)} us`);
  console.log(`  clone  ${cloneUs.toFixed(2)} us`);
  console.log(`  hash   ${hashUs.toFixed(2)} us`);
  console.log(`  live frame (20 clones + steps): mean ${(total / FRAMES).toFixed(3)} ms, worst ${worst.toFixed(3)} ms` +
    ` = ${((worst / FRAME_MS) * 100).toFixed(1)} % of the ${FRAME_MS.toFixed(1)} ms budget`);

  if (endless) {
    const replay = S.encodeReplay(config, frames.map((f) => f.slice(0, n)));
    const text = JSON.stringify(replay);
    const t0 = performance.now();
    const decoded = S.decodeReplay(JSON.parse(text));
    const t1 = performance.now();
    const out = S.replay(JSON.parse(text));
    const t2 = performance.now();
    console.log(`  replay of ${out.ticks} ticks: ${(t2 - t1).toFixed(1)} ms` +
      ` (decode ${(t1 - t0).toFixed(1)} ms, ${decoded.frames.length} frames, ${(text.length / 1024).toFixed(0)} KiB of JSON)`);
  }
}

console.log(`node ${process.version}`);
for (const setup of setups()) measure(setup);
