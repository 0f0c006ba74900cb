import test from "node:test";
import assert from "node:assert/strict";
import { sim, match, stand, run } from "../helpers.mjs";
import { ANIMS, ANIM, POWER_STATES } from "../../../src/arena/sim/view.js";

test("animation names follow the state's codes", () => {
  assert.equal(ANIMS.length, 17);
  assert.deepEqual([ANIMS[0], ANIMS[10], ANIMS[16]], ["idle", "carry", "dance4"]);
  for (const [name, code] of Object.entries(ANIM)) assert.equal(ANIMS[code], name);
  assert.deepEqual(POWER_STATES.door, ["ready", "door", "fade"]);
});

test("a player is its body box in px, with its power and drag budget", () => {
  const s = match("raid", ["toffee", "corvan"], { seed: 3 });
  stand(s, 1, 16 * 500);
  s.players[1].vx = 62;
  const v = sim.view(s);
  const D = v.players[1];
  assert.deepEqual([D.x, D.y, D.w, D.h, D.vx], [500 - 22, 852 - 70, 44, 70, 62 / 16]);
  assert.deepEqual(D.power, { state: "ready", t: 0, cd: 0 });
  assert.deepEqual(v.players.map((p) => p.drag), [{ charges: 3, max: 3, cd: 0 }, { charges: 6, max: 6, cd: 0 }]);
  assert.deepEqual([D.grounded, D.done, D.anim], [true, false, "idle"]);
  assert.deepEqual(v.world, { w: 1600, h: 900, taskbarY: 852 });
  // The view reads the state and never writes into it.
  const before = sim.hash(s);
  sim.view(s);
  assert.equal(sim.hash(s), before);
});

test("a door rides with its window in the view; a glide shows as gliding", () => {
  const s = match("sandbox", ["corvan", "pipa"], { course: "tower" });
  const w = s.windows[1];
  stand(s, 0, w.x + 1600, 1);
  run(s, 1, [8, 0]);
  assert.deepEqual(sim.view(s).players[0].power, { state: "door", t: 360, cd: 0, door: { x: w.x / 16 + 100, y: w.y / 16 } });
  w.x += 320;
  w.y -= 160;
  s._seg = null;
  assert.deepEqual(sim.view(s).players[0].power.door, { x: w.x / 16 + 100, y: w.y / 16 });
  stand(s, 0, 4000);
  run(s, 2, [0, 0]);
  s.players[0].pw = { st: 1, t: 100, cd: 0, a: -2, b: 4000, c: 9000 };
  assert.deepEqual(sim.view(s).players[0].power.door, { x: 250, y: 562.5 });
  // Pipa jumps, then holds jump while falling.
  run(s, 1, [0, 4]);
  run(s, 30, [0, 4]);
  const P = sim.view(s).players[1];
  assert.equal(P.power.state, "glide");
  assert.ok(P.power.t < 150);
  assert.equal(P.anim, "glide");
});

test("mode extras come out in px with seats as ids; events name their player", () => {
  const s = match("raid", ["pipa", "jolter"], { seed: 5 });
  const raw = sim.MODES.raid.view(s);
  const v = sim.view(s);
  assert.deepEqual(v.item, { x: raw.item.x / 16, y: raw.item.y / 16, carrier: null });
  assert.deepEqual([v.round.attacker, v.round.defender], ["p0", "p1"]);
  run(s, 1, [{ b: 0, drag: { w: 0, x: 1, y: 1 } }, 0]);
  const e = sim.view(s).events.find((x) => x.type === "dragRefused");
  assert.deepEqual(e, { type: "dragRefused", p: 0, why: "fixed", player: "p0" });
  const t = match("hill", ["pipa", "toffee"]);
  run(t, 1080);
  assert.deepEqual(sim.view(t).events, [{ type: "dealSoon", hill: t.m.next.hill }], "no player without a seat");
});

test("time left: the mode's own, else the cap minus the tick", () => {
  const table = [
    ["perchrun", ["pipa"], 100, 5300],
    ["raid", ["pipa", "toffee"], 100, 2900],
    ["hill", ["pipa", "toffee"], 100, 10700],
    ["dance", ["pipa", "toffee"], 3779, 1],
  ];
  for (const [mode, kits, ticks, left] of table) {
    const s = match(mode, kits, { course: mode === "perchrun" ? "stairs" : undefined });
    run(s, ticks);
    assert.equal(sim.view(s).timeLeftTicks, left, mode);
  }
});
