// Live-play soak: 4 windows play Tag Relay through the server double in real time with jitter
// and some late inputs, match after match, for 3 minutes. Prints per window the rollbacks,
// re-simulated ticks, stalls, desyncs and resyncs, and the worst display frame's simulation
// time (the window's update plus the frames it took in since the last one) against 16.7 ms:
// the mean, the 99th percentile and the worst, and the worst of the frames no garbage collection
// fell into (all windows and the server share one process, so a collection is everyone's).
// The same figures in the main thread's own time follow: the wall time less the time the thread
// waited for a core (the kernel's schedstat counts that exactly; its run time lags by up to a
// scheduler tick, and the process's CPU time would count V8's compiler and collector threads
// too). A loaded machine's other processes count in the wall time of a frame, not in its own.
// Then the slowest frames one by one, with what the window did in them and the collection time
// that fell into them. `--every-tick` makes every seat press something new on every tick, so
// nearly every arriving frame is mispredicted. `--warm N` first plays N ticks of a throwaway
// match (step, clone, hash and view, as a window does) before the windows join, to tell what
// the first match pays for code not yet optimised from the rest.
//
//   node bench/arena-live-soak.mjs [--seconds 180] [--mode relay] [--jitter 40] [--every-tick] [--warm 0]
import { openSync, readSync } from "node:fs";
import { performance, PerformanceObserver } from "node:perf_hooks";
import { startRig, scriptedSampler, realSim } from "../tests/arena/net/rig.mjs";

const arg = (name, fallback) => {
  const i = process.argv.indexOf("--" + name);
  return i > 0 ? process.argv[i + 1] : fallback;
};
const SECONDS = Number(arg("seconds", 180));
const MODE = arg("mode", "relay");
const JITTER = Number(arg("jitter", 40));
const SEATS = { raid: 2, hill: 4, relay: 4, dance: 2 }[MODE] || 4;
const FRAME_MS = 1000 / 60;
const KITS = ["pipa", "toffee", "jolter", "corvan"];
const EVERY_TICK = process.argv.includes("--every-tick");

// New keys on every tick, the same for the same seat, tick and round.
const everyTick = (round) => (seat) => (t) => ({ b: (Math.imul(t + 1, 2654435761) ^ Math.imul(seat + 7 * round, 40503)) >>> 27 });

// How long the main thread has waited for a core so far, in ms (0 where there is no schedstat).
// Read into one buffer: a new string and buffer on each of the thousands of reads were garbage
// that fed the very collections measured here.
const STAT = `/proc/self/task/${process.pid}/schedstat`;
const statBuf = Buffer.alloc(96);
let statFd = -1;
try {
  statFd = openSync(STAT, "r");
} catch {
  statFd = -1;
}
const waited = () => {
  if (statFd < 0) return 0;
  try {
    const n = readSync(statFd, statBuf, 0, statBuf.length, 0);
    // "<run ns> <wait ns> <slices>": the second field.
    let i = 0;
    while (i < n && statBuf[i] !== 32) i++;
    let v = 0;
    for (i++; i < n && statBuf[i] >= 48 && statBuf[i] <= 57; i++) v = v * 10 + (statBuf[i] - 48);
    return v / 1e6;
  } catch {
    return 0;
  }
};

const WARM = Number(arg("warm", 0));
if (WARM > 0) {
  const t0 = performance.now();
  const players = KITS.slice(0, SEATS).map((kit, i) => ({ id: 900 + i, kit, team: i % 2 }));
  let state = realSim.createMatch({ mode: MODE, seed: 77, players });
  const keys = everyTick(99);
  for (let t = 0; t < WARM; t++) {
    if (realSim.result(state) !== null) state = realSim.createMatch({ mode: MODE, seed: 77 + t, players });
    const back = realSim.clone(state);
    realSim.step(state, players.map((p, i) => keys(i)(t)));
    if (t % 3 === 0) state = back;
    if (t % 30 === 0) realSim.hash(state);
    realSim.view(state);
  }
  console.log(`warmed on ${WARM} ticks in ${(performance.now() - t0).toFixed(0)} ms`);
}

const clock = { now: () => performance.now(), advance() {} };
const rig = await startRig({
  sim: realSim,
  manual: false,
  clock,
  knobs: { jitterMs: [0, JITTER], lateInputs: { p: 0.01, ms: 80 } },
});
const lobbies = await rig.join(SEATS);
const totals = lobbies.map(() => ({ matches: 0, rollbacks: 0, resimTicks: 0, stalls: 0, desyncs: 0, resyncs: 0, snapshots: 0, lateOwn: 0, agreed: 0, outOfSync: 0 }));
const frameCost = lobbies.map(() => 0);
const frameWait = lobbies.map(() => 0);
const cpus = [];
let worst = 0;
let worstAt = "";
let frames = 0;
let sum = 0;
const costs = [];
// Per frame: its cost and the spans it was made of, to tell afterwards which held a collection.
const spans = lobbies.map(() => []);
const made = [];
const gcs = [];
const gcWatch = new PerformanceObserver((list) => {
  for (const e of list.getEntries()) gcs.push([e.startTime, e.startTime + e.duration]);
});
gcWatch.observe({ entryTypes: ["gc"] });

const end = performance.now() + SECONDS * 1000;
let round = 0;
while (performance.now() < end) {
  round += 1;
  const sessions = await rig.matchUp(lobbies, MODE, KITS);
  sessions.forEach((s, i) => {
    const take = s.onMessage;
    s.onMessage = (m) => {
      const w0 = waited();
      const t0 = performance.now();
      take(m);
      const t1 = performance.now();
      frameWait[i] += waited() - w0;
      frameCost[i] += t1 - t0;
      spans[i].push(t0, t1);
    };
  });
  const sampler = EVERY_TICK ? everyTick(round) : scriptedSampler(SEATS, 100 + round);
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      const now = performance.now();
      sessions.forEach((s, i) => {
        const before = [s.confirmed, s.rollbacks, s.resimTicks];
        const w0 = waited();
        const t0 = performance.now();
        const { steps } = s.update(now, sampler(i));
        const t1 = performance.now();
        const wait = waited() - w0 + frameWait[i];
        frameWait[i] = 0;
        const ms = t1 - t0 + frameCost[i];
        frameCost[i] = 0;
        const cpu = Math.max(0, ms - wait);
        spans[i].push(t0, t1);
        const parts = spans[i];
        spans[i] = [];
        if (rig.live(s) || ms > 0) {
          frames += 1;
          sum += ms;
          costs.push(ms);
          // The first two seconds of the first match run on code not yet optimised.
          made.push([ms, parts, round > 1 || s.confirmed >= 120, cpu, wait, i, round, s.confirmed, steps,
            s.rollbacks - before[1], s.resimTicks - before[2]]);
          cpus.push(cpu);
          if (ms > worst) {
            worst = ms;
            worstAt = `window ${i}, match ${round}, tick ${s.confirmed}`;
          }
        }
      });
      const over = performance.now() >= end;
      if (over) sessions.forEach((s) => rig.live(s) && s.forfeit());
      if (sessions.every((s) => !rig.live(s))) {
        clearInterval(timer);
        resolve();
      }
    }, FRAME_MS);
  });
  sessions.forEach((s, i) => {
    const t = totals[i];
    t.matches += 1;
    for (const k of ["rollbacks", "resimTicks", "stalls", "desyncs", "resyncs", "snapshots", "lateOwn"]) t[k] += s[k];
    if (s.hashAgrees === true) t.agreed += 1;
    if (s.status === "out_of_sync") t.outOfSync += 1;
  });
}

console.log(`node ${process.version}; ${SEATS} windows, ${MODE}, ${SECONDS} s, jitter 0-${JITTER} ms one way, 1 % of inputs 80 ms late` +
  (EVERY_TICK ? ", new keys on every tick" : ""));
totals.forEach((t, i) => {
  console.log(
    `  window ${i}: ${t.matches} matches (${t.agreed} final hashes agreed, ${t.outOfSync} out of sync), ` +
      `rollbacks ${t.rollbacks}, re-simulated ticks ${t.resimTicks}, stalls ${t.stalls}, late own inputs ${t.lateOwn}, ` +
      `desyncs ${t.desyncs}, resyncs ${t.resyncs}, server states ${t.snapshots}`,
  );
});
await new Promise((resolve) => setTimeout(resolve, 50));
gcWatch.disconnect();
gcs.sort((a, b) => a[0] - b[0]);
// How much collection time overlaps [a, b] (-1 for none).
const gcIn = (a, b) => {
  let lo = 0;
  let hi = gcs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (gcs[mid][0] <= b) lo = mid + 1;
    else hi = mid;
  }
  let ms = -1;
  for (let k = lo - 1; k >= 0 && k >= lo - 8; k--) {
    if (gcs[k][1] >= a) ms = Math.max(ms, 0) + Math.min(b, gcs[k][1]) - Math.max(a, gcs[k][0]);
  }
  return ms;
};
let clean = 0;
let warmWorst = 0;
let warmClean = 0;
let warmCpu = 0;
let withGc = 0;
for (const f of made) {
  const [ms, parts, warm, cpu] = f;
  let gcMs = -1;
  for (let k = 0; k < parts.length; k += 2) {
    const o = gcIn(parts[k], parts[k + 1]);
    if (o >= 0) gcMs = Math.max(gcMs, 0) + o;
  }
  const hit = gcMs >= 0;
  f.push(gcMs);
  if (hit) withGc += 1;
  else if (ms > clean) clean = ms;
  if (warm) {
    warmWorst = Math.max(warmWorst, ms);
    warmCpu = Math.max(warmCpu, cpu);
    if (!hit) warmClean = Math.max(warmClean, ms);
  }
}
costs.sort((a, b) => a - b);
const pct = (ms) => `${ms.toFixed(3)} ms = ${((ms / FRAME_MS) * 100).toFixed(1)} % of ${FRAME_MS.toFixed(1)} ms`;
const p99 = costs.length ? costs[Math.min(costs.length - 1, Math.floor(costs.length * 0.99))] : 0;
console.log(`  frames ${frames}: mean ${pct(sum / Math.max(frames, 1))}`);
console.log(`  99th percentile ${pct(p99)}`);
console.log(`  worst frame ${pct(worst)} (${worstAt})`);
cpus.sort((a, b) => a - b);
console.log(`  main thread's own time: 99th percentile ${pct(cpus[Math.min(cpus.length - 1, Math.floor(cpus.length * 0.99))] || 0)}, worst ${pct(cpus[cpus.length - 1] || 0)}`);
console.log(`  worst frame without a collection in it ${pct(clean)}; ${withGc} frames held one of the ${gcs.length} collections`);
console.log(`  after the first match's first 2 s: worst frame ${pct(warmWorst)}, without a collection ${pct(warmClean)}, ` +
  `in own time ${pct(warmCpu)}`);
const show = (title, list) => {
  console.log(title);
  for (const [ms, , , cpu, wait, i, r, tick, steps, rollbacks, resim, hit] of list) {
    console.log(`    ${ms.toFixed(2)} / ${cpu.toFixed(2)} / ${wait.toFixed(2)} ms: window ${i}, match ${r}, tick ${tick}, ` +
      `${steps} ticks ahead, ${rollbacks} rollbacks, ${resim} re-simulated` + (hit >= 0 ? `, ${hit.toFixed(2)} ms collecting` : ""));
  }
};
show("  slowest frames (wall / own / waiting for a core):", made.slice().sort((a, b) => b[0] - a[0]).slice(0, 6));
show("  slowest frames in own time:", made.slice().sort((a, b) => b[3] - a[3]).slice(0, 6));
await rig.close();
