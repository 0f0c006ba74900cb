import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run, lineUp } from "../helpers.mjs";
import Play from "../../../src/arena/bots/play.js";
import Nav from "../../../src/arena/bots/nav.js";
import { createDanceBot } from "../../../src/arena/bots/dance-bot.js";
import { clone } from "../../../src/arena/sim/world.js";
import Hill from "../../../src/arena/modes/hill.js";

test("bots exist for the live modes only", () => {
  assert.deepEqual([...Play.MODES_WITH_BOTS].sort(), ["dance", "hill", "raid", "relay"]);
  for (const mode of ["perchrun", "sandbox", "nope"]) {
    assert.throws(() => Play.botFor(mode), { message: "no bot for mode " + mode });
  }
});

test("a whole bot match of every live mode ends with a result and never drags", () => {
  const table = [
    ["raid", lineUp(["toffee", "corvan"])],
    ["hill", lineUp(["pipa", "toffee", "jolter", "corvan"])],
    ["relay", lineUp(["jolter", "pipa", "corvan", "toffee"], [0, 1, 1, 0])],
    ["dance", lineUp(["pipa", "corvan"])],
  ];
  for (const [mode, players] of table) {
    const r = Play.playMatch({ mode, seed: 17, players });
    assert.ok(r.result, mode);
    assert.ok(r.ticks <= sim.MODES[mode].timeCapTicks, mode);
    assert.equal(r.frames.length, r.ticks);
    assert.equal(r.hash, sim.hash(r.state));
    assert.ok(r.frames.every((f) => f.every((inp) => inp.drag === undefined && Number.isInteger(inp.b))), mode);
    // The recorded frames replay to the same end.
    const again = sim.replay(sim.encodeReplay({ mode, seed: 17, players }, r.frames));
    assert.deepEqual([again.finalHash, again.ticks], [r.hash, r.ticks], mode);
  }
});

test("raid bots carry the item home; hill bots hold the hill; relay bots tag", () => {
  const raid = Play.playMatch({ mode: "raid", seed: 2, players: lineUp(["pipa", "jolter"]) });
  assert.ok(raid.ticks < 3000, "rounds end before their time");
  const hill = Play.playMatch({ mode: "hill", seed: 2, players: lineUp(["corvan", "toffee"]) }, 3000);
  assert.ok(hill.state.m.pts.every((p) => p > 500), hill.state.m.pts.join());
  const relay = Play.playMatch({ mode: "relay", seed: 2, players: lineUp(["pipa", "toffee", "jolter", "corvan"], [0, 1, 1, 0]) }, 2700);
  assert.ok(relay.state.m.pts.every((p) => p > 0), "both teams held the feather");
});

test("two bots of one kit share one probed graph; a new layout or run gets its own", () => {
  const s = match("hill", ["pipa", "pipa"], { seed: 4 });
  const a = Nav.graphFor(s, "pipa", 0);
  assert.equal(Nav.graphFor(clone(s), "pipa", 0), a);
  assert.notEqual(Nav.graphFor(s, "pipa", 54), a);
  const navs = [Nav.createNav(s, 0), Nav.createNav(s, 1)];
  const goal = [{ w: s.m.hill, x: s.windows[s.m.hill].x + 1000, reach: 200 }];
  navs.forEach((n) => n.go(s, goal, null));
  assert.equal(Nav.graphFor(s, "pipa", 0), a);
  s.windows[3].x += 16;
  s._seg = null;
  assert.notEqual(Nav.graphFor(s, "pipa", 0), a);
});

test("the cache keeps 96 graphs and drops the oldest", () => {
  const s = match("relay", ["corvan", "corvan", "corvan", "corvan"], { teams: [0, 1, 1, 0] });
  const first = Nav.graphFor(s, "corvan", 54);
  for (let k = 1; k <= Nav.CACHE_MAX; k++) {
    const t = clone(s);
    t.windows[2].x += 16 * k;
    Nav.graphFor(t, "corvan", 54);
  }
  assert.notEqual(Nav.graphFor(s, "corvan", 54), first);
});

test("standing places and route costs", () => {
  const s = match("raid", ["toffee", "pipa"], { seed: 9 });
  const T2 = s.windows[7];
  const p = s.players[0];
  p.gnd = -2;
  p.x = T2.x + 800;
  p.y = T2.y - 500;
  assert.deepEqual(Nav.standOf(s, p), { w: 7, y: T2.y, a: T2.x, b: T2.x + T2.w, x: p.x });
  assert.equal(Nav.standOf(s, stand(s, 0, 20000)).w, -1);
  const nav = Nav.createNav(s, 0);
  assert.equal(nav.cost(s, [{ w: -1, x: 20000, reach: 100 }], null), 0);
  assert.equal(nav.cost(s, [{ w: -1, x: 21000, reach: 100 }], null), Math.ceil(900 / 60));
  const up = nav.cost(s, [{ w: 7, x: T2.x + 800, reach: 100 }], null);
  assert.ok(up > 0 && up < Nav.INF);
  assert.ok(nav.cost(s, [{ w: 7, x: T2.x + 800, reach: 100 }], [{ x: T2.x + 800, y: T2.y, r: 6000, cost: 90 }]) >= up + 90,
    "every landing on the top tier is near the avoided point");
  assert.equal(nav.cost(s, [{ w: 42, x: 0, reach: 10 }], null), Nav.INF);
  assert.equal(nav.busy(), false);
});

test("the dance bot presses the same for the same seed and seat, whatever else happens", () => {
  const a = match("dance", ["pipa", "toffee"], { seed: 31 });
  const b = match("dance", ["corvan", "jolter"], { seed: 31 });
  assert.deepEqual(createDanceBot(a, 0).presses, createDanceBot(b, 0).presses);
  assert.notDeepEqual(createDanceBot(a, 0).presses, createDanceBot(a, 1).presses);
  const bot = createDanceBot(a, 0);
  const mine = [];
  for (let t = 0; t < 3780; t++) {
    const inp = bot.input(a);
    mine.push(inp.b);
    sim.step(a, [inp, (t * 7) % 23]);
  }
  const again = createDanceBot(b, 0);
  const other = [];
  for (let t = 0; t < 3780; t++) {
    other.push(again.input(b).b);
    sim.step(b, [other[t], 0]);
  }
  assert.deepEqual(other, mine);
  // Mostly on the beat: about seven presses in ten are planned within 3 ticks.
  const m = a.m;
  assert.ok(m.perfect[0] > m.bt.length * 0.55 && m.perfect[0] < m.bt.length * 0.85, `${m.perfect[0]} of ${m.bt.length}`);
});

test("hill bots probe an announced deal during its warning: ready by the deal, and the match plays as before", () => {
  const kits = ["pipa", "toffee", "jolter", "corvan"];
  const config = { mode: "hill", seed: 17, players: lineUp(kits) };
  const state = sim.createMatch(config);
  const bots = state.players.map((_, i) => Play.botFor("hill")(state, i));
  const deals = [];
  let after = null;
  while (sim.result(state) === null) {
    const frame = bots.map((b) => b.input(state));
    const next = state.m.next;
    if (next && !after) {
      after = clone(state.windows);
      Hill.TOP.forEach((w, k) => (after[w].z = next.z[k]));
    }
    sim.step(state, frame);
    if (after && !state.m.next) {
      // The deal took place in this step; the graphs were in before it.
      deals.push(kits.map((kit) => Nav.cached(after, kit, 0) !== null));
      after = null;
    }
  }
  assert.equal(deals.length, 8);
  assert.ok(deals.every((d) => d.every(Boolean)), JSON.stringify(deals));
  // The final hash of this match before graphs were prepared ahead.
  assert.deepEqual([sim.hash(state), state.tick], [431060402, 10800]);
});

test("while a window moves, bots keep their graph; once it stops they take the new layout's a slice a tick", () => {
  const state = sim.createMatch({ mode: "hill", seed: 3, players: lineUp(["pipa", "corvan"]) });
  const bots = state.players.map((_, i) => Play.botFor("hill")(state, i));
  const win = state.windows[2];
  const kept = [];
  let before = null;
  let stopped = -1;
  let taken = -1;
  const pts0 = [];
  for (let t = 0; t < 1100; t++) {
    const moving = state.windows.some((w) => w.dragBy >= 0);
    const frame = bots.map((b) => b.input(state));
    const graphs = bots.map((b) => b.nav.graph);
    if (t === 60) {
      before = graphs;
      frame[0] = { ...frame[0], drag: { w: 2, x: Math.round(win.x / 16) + 500, y: Math.round(win.y / 16) } };
    }
    if (moving) kept.push(graphs.every((g, i) => g === before[i]) && bots.every((_, i) => Nav.cached(state.windows, state.players[i].kit, 0) === null));
    if (!moving && kept.length && stopped < 0) stopped = t;
    if (stopped >= 0 && taken < 0 && bots.every((b, i) => b.nav.graph === Nav.cached(state.windows, state.players[i].kit, 0))) {
      taken = t;
      state.m.pts.forEach((p) => pts0.push(p));
    }
    sim.step(state, frame);
  }
  assert.ok(kept.length > 20, `moved for ${kept.length} ticks`);
  assert.ok(kept.every(Boolean));
  assert.ok(taken > stopped + 10 && taken < stopped + 400, `stopped ${stopped}, new graphs from ${taken}`);
  assert.ok(state.m.pts.some((p, i) => p > pts0[i] + 100), "a bot holds the hill on the new layout");
});
