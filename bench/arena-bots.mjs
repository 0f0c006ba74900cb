// Arena bot costs: the graph build per kit and desk (free and held back), the bots' think
// time per tick, and a whole bot-against-bot match of each mode in simulated ticks per second.
//
//   node bench/arena-bots.mjs
import { performance } from "node:perf_hooks";
import sim from "../src/arena/sim/index.js";
import Bot from "../src/arena/bots/perchrun-bot.js";
import Play from "../src/arena/bots/play.js";
import { KITS } from "../src/arena/sim/kits.js";

const KIT_IDS = Object.keys(KITS);
const lineUp = (kits, teams) => kits.map((kit, i) => ({ id: "p" + i, kit, team: teams ? teams[i] : i }));
const ms = (t) => t.toFixed(1).padStart(7) + " ms";

console.log("graph build (ms), per kit:", KIT_IDS.join(", "));
const desks = [
  ...sim.COURSES.HAND_IDS.map((course) => ["course " + course, { mode: "sandbox", course }]),
  ["seeded course 7", { mode: "sandbox", course: sim.COURSES.generate(7) }],
  ["arena 7", { mode: "hill", seed: 7 }],
];
for (const [label, o] of desks) {
  const s = sim.createMatch({ seed: 7, ...o, players: lineUp(["pipa", "toffee"]) });
  const row = [];
  for (const held of [0, 54]) {
    for (const kit of KIT_IDS) {
      const t0 = performance.now();
      Bot.buildGraph(s, kit, { held, blinks: true, goalBox: null });
      row.push(performance.now() - t0);
    }
  }
  console.log(`  ${label.padEnd(18)} free ${row.slice(0, 4).map(ms).join("")}   held ${row.slice(4).map(ms).join("")}`);
}

console.log("\nwhole matches, bots in every seat (graphs built once per layout and kit, then cached):");
const matches = [
  ["raid", lineUp(["toffee", "corvan"])],
  ["hill", lineUp(KIT_IDS)],
  ["relay", lineUp(["jolter", "pipa", "corvan", "toffee"], [0, 1, 1, 0])],
  ["dance", lineUp(["pipa", "corvan"])],
];
for (const [mode, players] of matches) {
  const state = sim.createMatch({ mode, seed: 23, players });
  const bots = state.players.map((_, i) => Play.botFor(mode)(state, i));
  let think = 0;
  let worst = 0;
  let stepping = 0;
  const t0 = performance.now();
  while (sim.result(state) === null) {
    const a = performance.now();
    const frame = bots.map((b) => b.input(state));
    const b = performance.now();
    sim.step(state, frame);
    stepping += performance.now() - b;
    think += b - a;
    worst = Math.max(worst, b - a);
  }
  const total = performance.now() - t0;
  const n = state.tick * bots.length;
  console.log(`  ${mode.padEnd(6)} ${String(state.tick).padStart(6)} ticks  ${Math.round(state.tick / (total / 1000)).toString().padStart(7)} ticks/s` +
    `  think ${((think / n) * 1000).toFixed(1).padStart(7)} us per bot per tick (worst tick ${worst.toFixed(1)} ms)` +
    `  step ${((stepping / state.tick) * 1000).toFixed(1)} us`);
}

console.log("\nPerch Run bot, every hand-made course:");
for (const kit of KIT_IDS) {
  let ticks = 0;
  const t0 = performance.now();
  for (const course of sim.COURSES.HAND_IDS) ticks += Bot.runPerchBot({ mode: "perchrun", seed: 1, course, players: [{ id: "a", kit }] }).ticks;
  const t = performance.now() - t0;
  console.log(`  ${kit.padEnd(7)} ${ticks} ticks in ${ms(t)}: ${((t / ticks) * 1000).toFixed(0)} us per tick (graph included)`);
}
