// Shared by the arena simulation tests and bench/arena-sim.mjs: loading the simulation the
// way a page does, stand-in modes, small desks and scripted inputs.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

export const SIM_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../src/arena/sim");
export const SIM_FILES = ["world.js", "kits.js", "courses.js", "index.js"];

function runScript(file) {
  const code = fs.readFileSync(path.join(SIM_DIR, file), "utf8");
  vm.runInThisContext(code, { filename: file });
}

// Runs the files as plain scripts in this realm (no `module`, no `require`), with the given
// mode records registered first under their script names, e.g. { "sandbox.js": mode }.
export function loadPage(modes = {}) {
  globalThis.BrambleArenaParts = {};
  delete globalThis.BrambleArena;
  for (const f of SIM_FILES.slice(0, 3)) runScript(f);
  for (const [file, mode] of Object.entries(modes)) globalThis.BrambleArenaParts[file] = { MODE: mode };
  runScript("index.js");
  return globalThis.BrambleArena;
}

// A mode with no rules of its own: hooks come from `o`; it ends at `o.endAt` ticks if given.
export function drillMode(o = {}) {
  const mode = {
    id: o.id ?? "perchrun",
    name: "Drill",
    timeCapTicks: o.endAt ?? 0,
    drag: o.drag ?? { charges: 3, recharge: 300, cooldown: 20, speed: 192 },
    setup: o.setup ?? (() => {}),
    tick: o.tick ?? (() => {}),
    result: (s) => (o.endAt !== undefined && s.tick >= o.endAt ? { winner: null, ranks: [], scores: {} } : null),
    view: () => ({}),
    score: () => 0,
  };
  for (const k of ["players", "arena", "dragFor", "frozen", "timeLeft", "won", "inputs", "dragTop", "checkPlayers"]) {
    if (o[k] !== undefined) mode[k] = o[k];
  }
  return Object.freeze(mode);
}

export const SANDBOX = Object.freeze({
  id: "sandbox",
  name: "Sandbox",
  timeCapTicks: 0,
  players: { min: 1, max: 4 },
  drag: { charges: 0, recharge: 1, cooldown: 0, speed: 192 },
  setup() {},
  tick() {},
  result: () => null,
  view: () => ({}),
  score: () => 0,
});

// A plain desk: window 0 a low box on the taskbar, window 1 a shelf in the air.
export const DESK = Object.freeze({
  id: "drill",
  windows: [
    { x: 400, y: 700, w: 300, h: 152, z: 5, fixed: 0, skin: "notes" },
    { x: 900, y: 500, w: 300, h: 120, z: 6, fixed: 0, skin: "mail" },
    { x: 1300, y: 300, w: 200, h: 100, z: 7, fixed: 1, skin: "code" },
  ],
  start: { x: 80 },
  flag: { w: 1, ox: 150 },
});

// Sixteen windows, overlapping in places, for the determinism runs and the bench.
export function bigDesk() {
  const windows = [];
  for (let k = 0; k < 16; k++) {
    const w = 160 + ((k * 37) % 140);
    const x = (k * 97) % (1600 - w);
    const y = 200 + ((k * 53) % 500);
    windows.push({ x, y, w, h: Math.min(852 - y, 90 + ((k * 29) % 120)), z: 20 - k, fixed: k % 5 === 0 ? 1 : 0, skin: "notes" });
  }
  return { id: "big", windows, start: { x: 700 }, flag: { w: 3, ox: 10 } };
}

// A reproducible stream of inputs: held buttons that change now and then, and a drag every so
// often, for `seats` players; each call gives the next tick's frame.
export function scriptedStream(seats, seed = 7, windows = 16) {
  let s = seed >>> 0;
  const next = () => ((s = (Math.imul(s, 1664525) + 1013904223) >>> 0) >>> 8);
  const held = new Array(seats).fill(0);
  return () => {
    const frame = [];
    for (let i = 0; i < seats; i++) {
      if (next() % 9 === 0) held[i] = next() % 32;
      const inp = { b: held[i] };
      if (next() % 97 === 0) inp.drag = { w: next() % windows, x: next() % 1500, y: 100 + (next() % 700) };
      frame.push(inp);
    }
    return frame;
  };
}

// The same stream's first `ticks` frames.
export function scriptedFrames(seats, ticks, seed = 7, windows = 16) {
  const next = scriptedStream(seats, seed, windows);
  const frames = [];
  for (let t = 0; t < ticks; t++) frames.push(next());
  return frames;
}

export const FOUR = [
  { id: "a", kit: "pipa", team: 0 },
  { id: "b", kit: "toffee", team: 1 },
  { id: "c", kit: "jolter", team: 0 },
  { id: 4, kit: "corvan", team: 1 },
];

export function eventsOf(state, type) {
  return state.events.filter((e) => e.type === type);
}
