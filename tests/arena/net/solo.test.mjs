// Solo Perch Runs with ghosts, and a run sent to the server double.
import test from "node:test";
import assert from "node:assert/strict";
import sim from "../../../src/arena/sim/index.js";
import Solo from "../../../src/arena/net/solo.js";
import Api from "../../../src/arena/net/api.js";
import { startDouble } from "../double/server.mjs";
import { memoryStore } from "./rig.mjs";

// One low window beside the start, the flag on it: right and a hop reach it.
const COURSE = { id: "hop", windows: [{ x: 200, y: 780, w: 400, h: 72, z: 1, fixed: 1, skin: "notes" }], start: { x: 80 }, flag: { w: 0, ox: 300 } };
const DAY = { day: "2026-12-26", seed: 77, course: COURSE, endsAt: 0 };
const hop = (every) => (t) => ({ b: 2 | (t % every < 3 ? 4 : 0) });

function runTo(run, input, limit = 6000) {
  for (let t = 0; t < limit; t++) if (run.step(input(t))) return true;
  return false;
}

function ghostOf(kit, every, { id = "ghost-" + kit, seed = DAY.seed, course = COURSE, ticks } = {}) {
  const config = { mode: "perchrun", seed, course, players: [{ id, kit, team: 0 }] };
  const run = Solo.createSoloRun(sim, config, []);
  if (ticks) for (let t = 0; t < ticks; t++) run.step(hop(every)(t));
  else assert.equal(runTo(run, hop(every)), true, "the ghost reaches the flag");
  return { runId: 1, name: id, kit, ticks: run.tick, replay: JSON.stringify(run.replay()) };
}

test("ghosts: at most three, same course only, unusable replays left out", () => {
  const config = Solo.dailyConfig(DAY, "g1", "pipa");
  assert.deepEqual(config, { mode: "perchrun", seed: 77, course: COURSE, players: [{ id: "g1", kit: "pipa", team: 0 }] });
  const good = [ghostOf("toffee", 20), ghostOf("jolter", 25), ghostOf("corvan", 20)];
  const yesterday = ghostOf("pipa", 20, { seed: 76 });
  const moved = ghostOf("pipa", 20, { course: { ...COURSE, flag: { w: 0, ox: 310 } } });
  const notJson = { replay: "{nope" };
  const badRun = { replay: { v: 1, config, inputs: [[[0, 1]]] } };
  const unknownKit = { replay: JSON.stringify({ ...JSON.parse(good[0].replay), config: { ...config, players: [{ id: "x", kit: "owl", team: 0 }] } }) };
  const twoPlayers = { replay: sim.encodeReplay({ ...config, players: [config.players[0], { id: "b", kit: "pipa", team: 1 }] }, [[0, 0]]) };
  const run = Solo.createSoloRun(sim, config, [yesterday, notJson, good[0], badRun, unknownKit, good[1], moved, twoPlayers, good[2], ghostOf("pipa", 30)]);
  assert.deepEqual(run.ghosts(), good);
  assert.deepEqual(run.skipped.map((s) => s.reason), ["other_course", "bad_replay", "bad_replay", "bad_replay", "other_course", "other_course", "too_many"]);
  assert.equal(run.skipped[0].ghost, yesterday);
  assert.throws(() => Solo.createSoloRun(sim, { ...config, mode: "raid" }, []), { message: "solo run: Perch Run only" });
  assert.equal(Solo.sameCourse({ mode: "perchrun", seed: 1 }, { mode: "perchrun", seed: 1, course: null }), true);
  assert.equal(Solo.sameCourse({ mode: "perchrun", seed: 1, course: "a" }, { mode: "perchrun", seed: 1, course: "b" }), false);
});

test("the run steps its ghosts beside it; a finished ghost waits on the flag", () => {
  const fast = ghostOf("pipa", 20, { id: "fast" });
  const run = Solo.createSoloRun(sim, Solo.dailyConfig(DAY, "g1", "pipa"), [fast]);
  const ghost = run.ghostStates()[0];
  let t = 0;
  while (ghost.tick < fast.ticks) run.step(0), t++;
  assert.equal(sim.result(ghost).winner, "fast");
  const at = JSON.stringify(ghost.players[0]);
  for (let k = 0; k < 50; k++) run.step({ b: 2 });
  assert.equal(ghost.tick, fast.ticks);
  assert.equal(JSON.stringify(ghost.players[0]), at);
  assert.equal(run.tick, t + 50);
  assert.equal(run.ghosts().length, 1);
  const [seen] = run.ghostViews();
  assert.equal(seen.id, "fast");
  assert.equal(run.view().players.length, 1);
});

test("which runs may be sent", () => {
  const daily = Solo.dailyConfig(DAY, "g1", "toffee");
  const finished = Solo.createSoloRun(sim, daily, []);
  assert.equal(Solo.submittable(finished, DAY, "g1"), false, "not over yet");
  assert.equal(runTo(finished, hop(20)), true);
  const ticks = finished.tick;
  assert.equal(finished.step({ b: 1 }), true, "a step after the end does nothing");
  assert.equal(finished.tick, ticks);
  assert.equal(sim.replay(finished.replay()).finalHash, finished.hash);

  const other = Solo.createSoloRun(sim, Solo.dailyConfig(DAY, "g2", "toffee"), []);
  runTo(other, hop(20));
  const elsewhere = Solo.createSoloRun(sim, Solo.dailyConfig({ ...DAY, seed: 78 }, "g1", "toffee"), []);
  runTo(elsewhere, hop(20));
  const idle = Solo.createSoloRun(sim, daily, []);
  assert.equal(runTo(idle, () => 0), true);
  assert.equal(idle.tick, 5400);
  const cases = [
    ["the day's course, the guest's id", finished, "g1", true],
    ["another player's run", other, "g1", false],
    ["another seed", elsewhere, "g1", false],
    ["out of time", idle, "g1", false],
  ];
  for (const [name, run, id, want] of cases) assert.equal(Solo.submittable(run, DAY, id), want, name);
});

test("a run sent to the double is ranked; its ghost is locked until the day ends", async () => {
  const double = await startDouble({ manual: true });
  double.setDaily(DAY);
  try {
    const mine = Api.createApi({ base: double.base, storage: memoryStore() });
    const pass = await mine.guest();
    const daily = await mine.daily();
    const run = Solo.createSoloRun(sim, Solo.dailyConfig(daily, pass.id, "pipa"), []);
    runTo(run, hop(20));
    assert.equal(Solo.submittable(run, daily, pass.id), true);
    const receipt = await mine.submitRun(daily.day, run.replay());
    assert.deepEqual(receipt, { stored: true, rank: 1, kit: "pipa", best: run.tick });
    const board = await mine.board(daily.day, "pipa");
    assert.equal(board.runs[0].playerId, pass.id);

    const own = await mine.ghost(board.runs[0].runId);
    const again = Solo.createSoloRun(sim, Solo.dailyConfig(daily, pass.id, "pipa"), [own]);
    assert.equal(again.ghosts().length, 1);
    const theirs = Api.createApi({ base: double.base, storage: memoryStore() });
    await theirs.guest();
    await assert.rejects(theirs.ghost(board.runs[0].runId), { code: "ghost_locked_until_day_ends", status: 403 });

    const slow = Solo.createSoloRun(sim, Solo.dailyConfig(daily, pass.id, "pipa"), []);
    assert.equal(runTo(slow, () => 0), true);
    await assert.rejects(mine.submitRun(daily.day, slow.replay()), { code: "flag_not_reached" });
  } finally {
    await double.close();
  }
});
