// Live-play soak: 4 windows play Tag Relay through the server double in real time with jitter
// and some late inputs, match after match, for 3 minutes. Prints per window the rollbacks,
// re-simulated ticks, stalls, desyncs and resyncs, and the worst display frame's simulation
// time (the window's update plus the frames it took in since the last one) against 16.7 ms:
// the mean, the 99th percentile and the worst. `--every-tick` makes every seat press something
// new on every tick, so nearly every arriving frame is mispredicted.
//
//   node bench/arena-live-soak.mjs [--seconds 180] [--mode relay] [--jitter 40] [--every-tick]
import { performance } from "node:perf_hooks";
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
let worst = 0;
let worstAt = "";
let frames = 0;
let sum = 0;
const costs = [];

const end = performance.now() + SECONDS * 1000;
let round = 0;
while (performance.now() < end) {
  round += 1;
  const sessions = await rig.matchUp(lobbies, MODE, KITS);
  sessions.forEach((s, i) => {
    const take = s.onMessage;
    s.onMessage = (m) => {
      const t0 = performance.now();
      take(m);
      frameCost[i] += performance.now() - t0;
    };
  });
  const sampler = EVERY_TICK ? everyTick(round) : scriptedSampler(SEATS, 100 + round);
  await new Promise((resolve) => {
    const timer = setInterval(() => {
      const now = performance.now();
      sessions.forEach((s, i) => {
        const t0 = performance.now();
        s.update(now, sampler(i));
        const ms = performance.now() - t0 + frameCost[i];
        frameCost[i] = 0;
        if (rig.live(s) || ms > 0) {
          frames += 1;
          sum += ms;
          costs.push(ms);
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
costs.sort((a, b) => a - b);
const pct = (ms) => `${ms.toFixed(3)} ms = ${((ms / FRAME_MS) * 100).toFixed(1)} % of ${FRAME_MS.toFixed(1)} ms`;
const p99 = costs.length ? costs[Math.min(costs.length - 1, Math.floor(costs.length * 0.99))] : 0;
console.log(`  frames ${frames}: mean ${pct(sum / Math.max(frames, 1))}`);
console.log(`  99th percentile ${pct(p99)}`);
console.log(`  worst frame ${pct(worst)} (${worstAt})`);
await rig.close();
