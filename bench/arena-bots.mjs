// Arena bot costs: the graph build per kit and desk (free and held back), the bots' think
// time per tick, a whole bot-against-bot match of each mode in simulated ticks per second, and
// Perch Hill with windows dragged under the bots: each bot's think step while windows move and
// on the deals, beside a full graph build of each moved layout (what every bot paid on each such
// tick when a moved layout meant a new graph at once).
//
//   node bench/arena-bots.mjs
import { performance } from "node:perf_hooks";
import sim from "../src/arena/sim/index.js";
import Bot from "../src/arena/bots/perchrun-bot.js";
import Play from "../src/arena/bots/play.js";
import { KITS } from "../src/arena/sim/kits.js";
import W from "../src/arena/sim/world.js";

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

console.log("\nPerch Hill, four bots, a window dragged every 150 ticks (think step per bot, ms):");
{
  const FRAME_MS = 1000 / 60;
  const players = lineUp(KIT_IDS);
  const state = sim.createMatch({ mode: "hill", seed: 29, players });
  const bots = state.players.map((_, i) => Play.botFor("hill")(state, i));
  const from = state.windows.map((w) => w.x);
  const moving = [];
  const deal = [];
  const other = [];
  const layouts = [];
  let k = 0;
  let dealTick = false;
  while (sim.result(state) === null && state.tick < 6000) {
    const inMotion = state.windows.some((w) => w.dragBy >= 0);
    const frame = bots.map((b) => {
      const c = process.cpuUsage();
      const a = performance.now();
      const inp = b.input(state);
      const wall = performance.now() - a;
      (inMotion ? moving : dealTick ? deal : other).push([wall, process.cpuUsage(c).user / 1000]);
      return inp;
    });
    if (inMotion && layouts.length < 48 && state.tick % 3 === 0) layouts.push(W.clone(state.windows));
    if (state.tick % 150 === 75) {
      const seat = k % 4;
      const w = [2, 3, 0, 1][k % 4];
      const dx = k % 8 < 4 ? 400 : 0;
      frame[seat] = { ...frame[seat], drag: { w, x: Math.round(from[w] / 16) + dx, y: Math.round(state.windows[w].y / 16) } };
      k += 1;
    }
    const announced = !!state.m.next;
    sim.step(state, frame);
    dealTick = announced && !state.m.next;
  }
  const line = (label, xs) => {
    xs.sort((a, b) => a - b);
    const q = (f) => xs[Math.min(xs.length - 1, Math.floor(xs.length * f))];
    console.log(`  ${label.padEnd(40)} ${String(xs.length).padStart(6)} steps  median ${q(0.5).toFixed(3)}  99th ${q(0.99).toFixed(3)}` +
      `  worst ${xs[xs.length - 1].toFixed(3)} (${((xs[xs.length - 1] / FRAME_MS) * 100).toFixed(1)} % of a frame)  over 2 ms: ${xs.filter((x) => x > 2).length}`);
  };
  // Wall time counts the other processes of a loaded machine too; user CPU time does not.
  const row = (label, xs) => {
    line(label + ", wall", xs.map((x) => x[0]));
    line(label + ", CPU", xs.map((x) => x[1]));
  };
  console.log("  (the first tick builds every graph at once; it is counted in the other ticks)");
  row("think, windows in motion", moving);
  row("think, first tick after a deal", deal);
  row("think, other ticks", other);
  const builds = [];
  for (const windows of layouts) for (const kit of KIT_IDS) {
    const a = performance.now();
    Bot.buildGraph({ windows }, kit, { held: 0, blinks: true, goalBox: null });
    builds.push(performance.now() - a);
  }
  line("peer: full build of a moved layout, wall", builds);
}
