import test from "node:test";
import assert from "node:assert/strict";
import { sim, KIT_IDS } from "../helpers.mjs";
import Bot from "../../../src/arena/bots/perchrun-bot.js";
import { KITS } from "../../../src/arena/sim/kits.js";

const config = (course, kit, seed = 1) => ({ mode: "perchrun", seed, course, players: [{ id: "a", kit }] });

test("each kit's patterns: the shared jumps and walk-offs, then its power's own", () => {
  const table = [
    ["pipa", 29, { jump: 23, off: 6 }],
    ["toffee", 20, { jump: 13, off: 6, climb: 1 }],
    ["jolter", 24, { jump: 13, off: 6, blink: 5 }],
    ["corvan", 19, { jump: 13, off: 6 }],
  ];
  for (const [kit, n, kinds] of table) {
    const list = Bot.patternsFor(kit);
    assert.equal(list.length, n, kit);
    const count = {};
    list.forEach((p, i) => {
      assert.equal(p.i, i);
      count[p.kind] = (count[p.kind] || 0) + 1;
    });
    assert.deepEqual(count, kinds, kit);
  }
  // A blink: press, hold the aim for the 18-tick charge, then nothing.
  const blink = Bot.patternsFor("jolter").find((p) => p.kind === "blink");
  assert.deepEqual([0, 1, 18, 19].map((t) => Bot.bitsAt(blink, t)), [8, 2, 2, 0]);
  const off = Bot.patternsFor("corvan").filter((p) => p.kind === "off");
  assert.deepEqual(off.map((p) => [p.d, Bot.bitsAt(p, 3), Bot.bitsAt(p, 5)]),
    [[1, 1, 1], [1, 1, 0], [1, 1, 1], [2, 2, 2], [2, 2, 0], [2, 2, 2]]);
});

test("sample points every 32 px across a platform, window sides for the climber", () => {
  const windows = [{ x: 8000, y: 8000, w: 1600, h: 2000 }];
  const plat = { w: 5, y: 9000, a: 4000, b: 5200 };
  const xs = (kit) => Bot.samplesOf(plat, windows, KITS[kit]).map((s) => s.x);
  // lo = a - 128 + 32, hi = b + 128 - 32
  assert.deepEqual(xs("corvan"), [3904, 4416, 4928, 5296]);
  const wide = { ...plat, b: 8800 };
  assert.deepEqual(Bot.samplesOf(wide, windows, KITS.toffee).filter((s) => s.edge).map((s) => s.x), [8000]);
  // Near the desk's left edge the body's half-width bounds the samples; too narrow there gives none.
  assert.deepEqual(Bot.samplesOf({ ...plat, a: 0, b: 400 }, windows, KITS.jolter).map((s) => s.x), [352, 496]);
  assert.deepEqual(Bot.samplesOf({ ...plat, a: 0, b: 10 }, windows, KITS.jolter), []);
});

test("the bot finishes every hand-made course with every kit, the same way every time", () => {
  for (const course of sim.COURSES.HAND_IDS) {
    for (const kit of KIT_IDS) {
      const a = Bot.runPerchBot(config(course, kit));
      assert.ok(a.finished, `${course} ${kit}`);
      assert.ok(a.ticks < 1200, `${course} ${kit}: ${a.ticks} ticks`);
      assert.equal(a.result.winner, "a");
      assert.ok(a.frames.every((f) => f[0].drag === undefined), "a bot never drags");
      const b = Bot.runPerchBot(config(course, kit));
      assert.deepEqual([b.ticks, b.hash], [a.ticks, a.hash], `${course} ${kit} again`);
    }
  }
});

test("the cap stops a run that cannot finish", () => {
  const r = Bot.runPerchBot(config("tower", "corvan"), 100);
  assert.deepEqual([r.finished, r.ticks, r.frames.length, r.result], [false, 100, 100, null]);
});

test("a banned pattern is never planned from that point again", () => {
  const s = sim.createMatch(config("stairs", "toffee"));
  const bot = Bot.createBot(s, 0);
  // Walk onto window 0 first, so the plan starts from the graph's sample points.
  for (let t = 0; t < 400 && s.players[0].gnd !== 0; t++) sim.step(s, [bot.input(s)]);
  assert.equal(s.players[0].gnd, 0);
  const seen = [];
  for (let k = 0; k < 4; k++) {
    const act = bot.plan(s);
    if (!act || act.node === undefined || act.node < 0) break;
    seen.push(act.node + ":" + act.pat);
    bot.bans.add(act.node + ":" + act.pat);
  }
  assert.ok(seen.length >= 2, seen.join());
  assert.equal(new Set(seen).size, seen.length);
});

test("a bot that lands elsewhere than its plan expected bans that pattern from that point", () => {
  const s = sim.createMatch(config("stairs", "corvan"));
  const bot = Bot.createBot(s, 0);
  bot.plan(s);
  // Make every landing look as if it reached the flag's platform: the plans now expect
  // landings that the real jumps do not make.
  const G = bot.graph;
  const flagW = s.m.flag.w;
  const F = G.plats.findIndex((p) => p.w === flagW);
  const fx = s.windows[flagW].x + s.m.flag.ox;
  for (const list of G.edges) for (const e of list) if (!e.goal && e.to !== F) Object.assign(e, { to: F, x: fx });
  let t = 0;
  while (bot.bans.size === 0 && t++ < 1500) sim.step(s, [bot.input(s)]);
  assert.ok(bot.bans.size > 0, "a ban after the first wrong landing");
  for (let k = 0; k < 200; k++) {
    const act = bot.plan(s);
    if (act && act.node >= 0) assert.equal(bot.bans.has(act.node + ":" + act.pat), false);
    sim.step(s, [bot.input(s)]);
  }
});

test("a graph built in slices is the graph built at once, however it is sliced", () => {
  const s = sim.createMatch({ mode: "hill", seed: 5, players: KIT_IDS.map((kit, i) => ({ id: "p" + i, kit, team: i })) });
  const shape = (g) => ({ key: g.key, plats: g.plats, samples: g.samples, base: g.base, nodeX: g.nodeX, edges: g.edges });
  const table = [
    ["jolter", { held: 0, blinks: true, goalBox: null }, 1],
    ["toffee", { held: 0, blinks: true, goalBox: null }, 700],
    ["pipa", { held: 54, blinks: true, goalBox: null }, 3000],
    ["corvan", { held: 0, blinks: false, goalBox: { l: 20000, r: 21000, t: 0, b: 40000 } }, 250],
  ];
  for (const [kit, opts, budget] of table) {
    const whole = Bot.buildGraph(s, kit, opts);
    const job = Bot.graphJob({ windows: s.windows }, kit, opts);
    let slices = 1;
    while (!job.work(budget)) slices += 1;
    assert.ok(budget > 1000 || slices > 20, `${kit}: ${slices} slices`);
    assert.equal(job.done, true);
    assert.deepEqual(shape(job.graph), shape(whole), kit);
  }
});
