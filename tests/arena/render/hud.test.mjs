// The window's words and numbers, and the clock and keys the match screen runs on.
import test from "node:test";
import assert from "node:assert/strict";
import Hud from "../../../src/arena/render/hud.js";
import { createLoop } from "../../../src/arena/render/loop.js";
import { createKeys } from "../../../src/arena/render/input.js";
import Sim from "../../../src/arena/sim/index.js";

test("the menu's modes, in order, each a mode of the simulation", () => {
  assert.deepEqual(Hud.MODES.map((m) => m.id), ["perch", "raid", "hill", "relay", "dance"]);
  for (const m of Hud.MODES) assert.ok(Sim.MODES[m.sim], m.id);
  assert.equal(Hud.modeInfo("perchrun").name, "Perch Run");
  assert.equal(Hud.modeInfo("dance").kind, "either");
  assert.equal(Hud.modeInfo("sandbox"), null);
});

test("run times, clocks and scores read as the results show them", () => {
  const table = [
    [Hud.formatRun(3000), "50.00"], [Hud.formatRun(61), "1.02"], [Hud.formatRun(-5), "0.00"],
    [Hud.formatClock(61), "0:02"], [Hud.formatClock(0), "0:00"], [Hud.formatClock(3600), "1:00"], [Hud.formatClock(3601), "1:01"],
    [Hud.scoreText("raid", 1), "1 round"], [Hud.scoreText("raid", 2), "2 rounds"],
    [Hud.scoreText("hill", 1260), "21 s on the hill"], [Hud.scoreText("hill", 1319), "21 s on the hill"],
    [Hud.scoreText("relay", 1), "1 point"], [Hud.scoreText("relay", 0), "0 points"],
    [Hud.scoreText("dance", 12345), "12,345 points"],
    [Hud.scoreText("dance", NaN), null], [Hud.scoreText("raid", null), null], [Hud.scoreText("hill", "9"), null],
  ];
  for (const [got, want] of table) assert.equal(got, want);
});

test("lobby sentences, room codes and family names", () => {
  assert.equal(Hud.lobbyText("busy"), "Already waiting for a match.");
  assert.equal(Hud.lobbyText("not_enough_players"), "Waiting for one more player.");
  assert.equal(Hud.lobbyText("melted"), "The arena server said no (melted).");
  assert.equal(Hud.lobbyText("constructor"), "The arena server said no (constructor).");
  const codes = [["abc123", "ABC123"], ["  q7w8e9 ", "Q7W8E9"], ["ABCD", null], ["ABCDEFG", null], ["AB-123", null], ["", null], [undefined, null]];
  for (const [text, want] of codes) assert.equal(Hud.roomCode(text), want, String(text));
  assert.equal(Hud.familyName("hill"), "Perch Hill");
  assert.equal(Hud.familyName("duel"), "duel");
});

test("the Season page's title, cards and lit tier", () => {
  const now = Date.UTC(2026, 11, 26, 12);
  assert.equal(Hud.seasonTitle({ season: 3, preseason: false, endsAt: now + 86400000 * 1.5 }, now), "Season 3 · ends in 2 days");
  assert.equal(Hud.seasonTitle({ season: 3, preseason: false, endsAt: now + 3600000 }, now), "Season 3 · ends in 1 day");
  assert.equal(Hud.seasonTitle({ season: 4, preseason: true, startsAt: now - 5 }, now), "Season 4 · starts in 0 days");
  assert.deepEqual(Hud.familyCard(null, 5), { head: "Not played", line: "5 placement games" });
  assert.deepEqual(Hud.familyCard({ games: 7, tier: null }, 5), { head: "Placement", line: "5 of 5 played" });
  assert.deepEqual(Hud.familyCard({ games: 9, tier: "silver", division: 2, rating: 1210, wins: 6 }, 5), { head: "silver 2", line: "1210 · 6 of 9 won" });
  assert.deepEqual(Hud.familyCard({ games: 9, tier: "gold", rating: 1400, wins: 6 }, 5).head, "gold");
  assert.equal(Hud.litTier([{ tier: "bronze", rating: 900 }, { tier: null, rating: 2000 }, { tier: "silver", rating: 1100 }]), "silver");
  assert.equal(Hud.litTier([]), null);
});

test("the wallpaper follows the hour unless the query names one", () => {
  const table = [[6, undefined, "night"], [7, undefined, "day"], [18, undefined, "day"], [19, undefined, "night"], [12, "night", "night"], [2, "day", "day"], [12, "dusk", "day"]];
  for (const [hour, force, want] of table) assert.equal(Hud.wallpaperFor(hour, force), Hud.WALLPAPERS[want], `${hour} ${force}`);
});

test("the clock runs whole ticks, at most five a frame, and drops the backlog", () => {
  let n = 0;
  const loop = createLoop({ tps: 60, maxSteps: 5, step: () => ++n >= 1000 });
  assert.equal(loop.advance(2).steps, 5); // a 2 s frame counts as 0.25 s and runs 5
  assert.equal(loop.advance(1 / 60 + 1e-9).steps, 1); // nothing of the dropped time is left
  assert.equal(loop.advance(-1).steps, 0);
  loop.pause();
  assert.equal(loop.advance(0.1).steps, 0);
  loop.resume();
  assert.equal(loop.advance(0.5 / 60).steps, 0);
  const r = loop.advance(0.5 / 60 + 1e-9);
  assert.equal(r.steps, 1);
  assert.equal(loop.ticks, 7);
  // A step that ends the match stops the clock for good.
  const end = createLoop({ step: () => true });
  assert.equal(end.advance(0.1).steps, 1);
  assert.equal(end.over, true);
  assert.equal(end.advance(0.1).steps, 0);
});

test("keys go by physical code; opposite keys together give both bits", () => {
  const k = createKeys();
  assert.equal(k.down("KeyA"), true);
  assert.equal(k.down("KeyD"), true);
  assert.equal(k.down("KeyQ"), false);
  assert.equal(k.bits(), 3);
  k.down("ShiftLeft");
  k.down("KeyE");
  k.up("KeyE");
  assert.equal(k.bits(), 3 | 8);
  k.clear();
  assert.equal(k.bits(), 0);
});
