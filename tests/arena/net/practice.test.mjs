// Practice against the bots: seating, places, the clock and whole matches.
import test from "node:test";
import assert from "node:assert/strict";
import sim from "../../../src/arena/sim/index.js";
import bots from "../../../src/arena/bots/play.js";
import Practice from "../../../src/arena/net/practice.js";
import { loadPage, drillMode } from "../sim/fixture.mjs";

const KITS = Object.keys(sim.KITS);

test("line-ups", () => {
  const seat = (mode, kit) => Practice.lineUp(mode, kit, KITS).map((p) => [p.id, p.kit, p.team]);
  assert.deepEqual(seat("raid", "toffee"), [["you", "toffee", 0], ["bot1", "pipa", 1]]);
  assert.deepEqual(seat("hill", "pipa"), [["you", "pipa", 0], ["bot1", "toffee", 1], ["bot2", "jolter", 2], ["bot3", "corvan", 3]]);
  assert.deepEqual(seat("relay", "jolter"), [["you", "jolter", 0], ["bot1", "pipa", 1], ["bot2", "toffee", 1], ["bot3", "corvan", 0]]);
  assert.deepEqual(seat("dance", "corvan"), [["you", "corvan", 0], ["bot1", "pipa", 1]]);
  // More seats than other kits: the player's own kit, then from the start again.
  assert.deepEqual(Practice.lineUp("hill", "a", ["a", "b"]).map((p) => p.kit), ["a", "b", "a", "b"]);
  for (const mode of ["perchrun", "sandbox", "toString"]) {
    assert.throws(() => Practice.lineUp(mode, "pipa", KITS), { message: "no practice for mode " + mode });
  }
});

test("places", () => {
  const relay = { mode: "relay", players: Practice.lineUp("relay", "pipa", KITS) };
  const hill = { mode: "hill", players: Practice.lineUp("hill", "pipa", KITS) };
  const raid = { mode: "raid", players: Practice.lineUp("raid", "pipa", KITS) };
  const cases = [
    ["tied ranks", hill, { ranks: [["bot2", "you"], "bot1", "bot3"] }, { you: 1, bot2: 1, bot1: 2, bot3: 3 }],
    ["unranked players come last; other ids and repeats do not count", hill, { ranks: ["bot3", [7, "bot3"], "you"] },
      { bot3: 1, you: 3, bot1: 4, bot2: 4 }],
    ["Tag Relay: team 1 wins through the ranks", relay, { winner: 1, ranks: [["bot1", "bot2"], ["you", "bot3"]] },
      { bot1: 1, bot2: 1, you: 2, bot3: 2 }],
    ["a draw in one rank", relay, { winner: null, ranks: [["you", "bot1", "bot2", "bot3"]] }, { you: 1, bot1: 1, bot2: 1, bot3: 1 }],
    ["a time-out", raid, { winner: null, timeout: true }, { you: 1, bot1: 1 }],
    ["a winner by id", raid, { winner: "bot1" }, { you: 2, bot1: 1 }],
    ["a winner by id takes its team", relay, { winner: "bot3" }, { you: 1, bot3: 1, bot1: 2, bot2: 2 }],
    ["a winning team number", relay, { winner: 0 }, { you: 1, bot3: 1, bot1: 2, bot2: 2 }],
    ["a team number outside a team mode", hill, { winner: 1 }, { you: 1, bot1: 1, bot2: 1, bot3: 1 }],
    ["a forfeit record", raid, { forfeit: "bot1" }, { you: 1, bot1: 1 }],
  ];
  for (const [name, config, result, want] of cases) assert.deepEqual(Practice.places(config, result), want, name);
});

test("the clock: the first update starts it, at most 8 ticks an update, no input delay", () => {
  const s = Practice.createPracticeSession(sim, bots, "raid", "toffee", -1);
  assert.equal(s.config.seed, 4294967295);
  assert.equal(s.status, "starting");
  assert.deepEqual(s.update(500, () => 2), { steps: 0, alpha: 0 });
  assert.equal(s.status, "playing");
  const seen = [];
  const out = s.update(500 + (1000 / 60) * 3.25, (t) => (seen.push(t), { b: 2 }));
  assert.equal(out.steps, 3);
  assert.ok(Math.abs(out.alpha - 0.25) < 1e-9);
  assert.deepEqual(seen, [0, 1, 2]);
  assert.equal(s.update(500 + 60000, () => 0).steps, Practice.MAX_CATCHUP);
  assert.equal(s.state().tick, 11);
  assert.deepEqual(s.players, [{ id: "you", name: "You" }, { id: "bot1", name: "Bot" }]);
  assert.equal(s.matchId, null);
});

test("whole practice matches end with the server's result shape", async (t) => {
  for (const mode of ["raid", "dance"]) {
    await t.test(mode, () => {
      const s = Practice.createPracticeSession(sim, bots, mode, "pipa", 99);
      let now = 0;
      const frames = [];
      const sample = (tick) => (frames.push(tick), tick % 40 < 20 ? 2 : 1);
      while (s.status !== "done" && now < 10 * 60000) s.update((now += 50), sample);
      assert.equal(s.status, "done");
      const state = s.state();
      assert.deepEqual(s.result, { result: sim.result(state), places: Practice.places(s.config, sim.result(state)), practice: true });
      assert.equal(s.finalHash, sim.hash(state));
      assert.deepEqual(s.update(now + 1000, sample), { steps: 0, alpha: 1 });
      assert.equal(frames.length, state.tick);
    });
  }
});

test("a match the server would stop: a time-out with no winner", () => {
  const endless = loadPage({ "hill.js": drillMode({ id: "hill" }) });
  const idle = { botFor: () => () => ({ input: () => ({ b: 0 }) }) };
  const s = Practice.createPracticeSession(endless, idle, "hill", "pipa", 3);
  let now = 0;
  while (s.status !== "done") s.update((now += 1000), () => 0);
  assert.equal(s.state().tick, Practice.MAX_TICKS.hill);
  assert.deepEqual(s.result.result, { winner: null, timeout: true });
  assert.deepEqual(s.result.places, { you: 1, bot1: 1, bot2: 1, bot3: 1 });
});

test("forfeits", () => {
  const relay = Practice.createPracticeSession(sim, bots, "relay", "pipa", 5);
  relay.update(0);
  relay.update(100, () => 0);
  relay.forfeit();
  assert.equal(relay.status, "done");
  assert.deepEqual(relay.result, { result: { forfeit: "you" }, places: { you: 2, bot1: 1, bot2: 1, bot3: 2 }, practice: true });
  const hash = relay.finalHash;
  relay.forfeit();
  assert.equal(relay.finalHash, hash);
  const hill = Practice.createPracticeSession(sim, bots, "hill", "pipa", 5);
  hill.forfeit();
  assert.deepEqual(hill.result.places, { you: 2, bot1: 1, bot2: 1, bot3: 1 });
});
