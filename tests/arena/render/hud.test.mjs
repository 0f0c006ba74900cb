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

test("Esc pauses where nobody waits and asks to forfeit where people do; the power ring's fill", () => {
  const esc = [
    ["perch", false, "pause"], ["raid", true, "forfeit"], ["hill", true, "forfeit"], ["relay", true, "forfeit"],
    ["dance", true, "forfeit"], ["dance", false, "pause"], ["mystery", true, "pause"],
  ];
  for (const [mode, live, want] of esc) assert.equal(Hud.escAction(mode, live), want, mode + " " + live);
  const fill = [
    [{ t: 0, cd: 0 }, 1], [{ t: 30, cd: 0 }, 1], [{ t: 10, cd: 30 }, 0.25], [{ t: -5, cd: 30 }, 0], [{ t: 0, cd: 30 }, 0], [undefined, 1],
  ];
  for (const [power, want] of fill) assert.equal(Hud.powerFill(power), want, JSON.stringify(power));
});

// A view as the simulation builds it, with the mode's extras given.
const player = (id, team, over = {}) => ({ id, team, x: 100, y: 300, w: 40, h: 60, grounded: true, power: { t: 0, cd: 0 }, drag: { charges: 1, max: 3 }, ...over });

test("the status line per mode, seconds rounded up", () => {
  const raid = (round) => ({ mode: "raid", players: [player("a", 0), player("b", 1)], round });
  const hillWin = { id: "7", x: 80, y: 360, w: 200, h: 100 };
  const hill = (me, reshuffle) => ({ mode: "hill", players: [me], windows: [hillWin], hill: { windowId: "7" }, reshuffle });
  const relay = (carrier, pause = 0) => ({
    mode: "relay", players: [player("a", 0), player("b", 1), player("c", 1), player("d", 0)],
    feather: { carrier }, round: { n: 2, of: 4, pauseTicks: pause }, teamScores: { 0: 3, 1: 5 },
  });
  const table = [
    [raid({ n: 1, best: 3, attacker: "a", pauseTicks: 0 }), 0, "Round 1 of 3 · you attack: take the file home"],
    [raid({ n: 1, best: 3, attacker: "a", pauseTicks: 0 }), 1, "Round 1 of 3 · you defend: tag the carrier"],
    [raid({ n: 2, best: 3, attacker: "b", pauseTicks: 61 }), 0, "Round 2 of 3 · next round in 2 s"],
    [hill(player("a", 0), { inTicks: 500, announced: 0 }), 0, "You hold the hill"],
    [hill(player("a", 0, { y: 299.2 }), { inTicks: 500, announced: 0 }), 0, "You hold the hill"],
    [hill(player("a", 0, { y: 298.5 }), { inTicks: 500, announced: 0 }), 0, "Take the gold window"],
    [hill(player("a", 0, { y: 297 }), { inTicks: 500, announced: 0 }), 0, "Take the gold window"],
    [hill(player("a", 0, { grounded: false }), { inTicks: 500, announced: 0 }), 0, "Take the gold window"],
    [hill(player("a", 0, { x: 280 }), { inTicks: 500, announced: 0 }), 0, "Take the gold window"],
    [hill(player("a", 0, { x: 500 }), { inTicks: 119, announced: 1 }), 0, "Take the gold window · stack shifts in 2 s"],
    [relay(null), 0, "Round 2 of 4 · grab the feather · 3 to 5"],
    [relay("a"), 0, "Round 2 of 4 · you carry the feather · 3 to 5"],
    [relay("d"), 0, "Round 2 of 4 · your team carries it · 3 to 5"],
    [relay("b"), 0, "Round 2 of 4 · take the feather · 3 to 5"],
    [relay("b", 90), 1, "Round 2 of 4 · next round in 2 s · you carry the feather · 5 to 3"],
    [{ mode: "dance", players: [player("a", 0)], dance: { a: { combo: 4, best: 9, perfect: 2 } } }, 0, "Combo 4 · best 9 · 2 perfect"],
    [{ mode: "perchrun", players: [player("a", 0)] }, 0, ""],
    [{ mode: "raid", players: [] }, 0, ""],
  ];
  for (const [view, seat, want] of table) assert.equal(Hud.modeStatus(view, seat), want, want);
});

test("the Dance-Off lane: its box on any view, the beats on it, the next one and the flash", () => {
  const boxes = [
    // width, height: x, y, w
    [960, 540, 220, 72, 520], [1280, 720, 320, 72, 640], [1920, 1080, 570, 72, 780],
    // Narrow: held to the view less its sides.
    [400, 225, 16, 72, 368],
    // Low: raised so its foot stays above world y 640 (128 px here), never above 4 px.
    [1600, 180, 410, 52, 780], [1600, 100, 410, 4, 780], [1600, 250, 410, 72, 780],
  ];
  for (const [w, hgt, x, y, bw] of boxes) {
    const b = Hud.danceLaneBox(w, hgt);
    assert.deepEqual([b.x, b.y, b.w], [x, y, bw], `${w}x${hgt}`);
  }
  // Tall enough: at 72 exactly.
  assert.equal(Hud.danceLaneBox(960, 540).y, 72);
  const b = Hud.danceLaneBox(960, 540);
  assert.equal(b.hitX, b.x + 104 + 12 + 60);
  assert.equal(b.pxPerTick, (520 - 104 - 132 - 24 - 60 - 26) / 150);
  assert.equal(Hud.beatX(b, 0), b.hitX);
  assert.equal(Hud.beatX(b, 150), b.hitX + 150 * b.pxPerTick);
  assert.deepEqual(Hud.danceLaneBox(0, 0).w, 0);

  const beat = (t, move, judged) => ({ t, move, judged: { a: judged } });
  const view = {
    tick: 1000, players: [player("a", 0)], window: { perfect: 3, good: 7 },
    dance: { a: { combo: 12, best: 15, score: 1234 } },
    beats: [beat(970, 0, "perfect"), beat(985, 1, "good"), beat(994, 2, null), beat(1010, 3, null), beat(1149, 0, null), beat(1151, 1, null)],
  };
  const lane = Hud.danceLane(view, 0);
  assert.deepEqual(lane.beats.map((x) => [x.inTicks, x.key, x.judged, x.next]), [
    [-15, "→", "good", false], [-6, "↑", null, true], [10, "↓", null, false], [149, "←", null, false],
  ]);
  assert.deepEqual([lane.combo, lane.best, lane.score], [12, 15, 1234]);
  assert.equal(Hud.danceNext({ beats: [{ inTicks: -8, judged: null }, { inTicks: 4, judged: null }] }, 7).inTicks, 4);
  assert.equal(Hud.danceNext({ beats: [{ inTicks: -2, judged: "miss" }] }, 7), null);

  const flash = (tick, beats) => Hud.danceFlash({ tick, players: [player("a", 0)], beats }, 0);
  assert.deepEqual(flash(1000, [beat(990, 0, "perfect"), beat(985, 1, "good")]), { judged: "perfect", colour: "#d99a1e", alpha: 1 - 10 / 30 });
  // A press judged a little early shows at once.
  assert.equal(flash(1000, [beat(1005, 0, "good")]).alpha, 1);
  assert.equal(flash(1000, [beat(1008, 0, "good")]), null);
  // A miss fades from 7 ticks after its beat.
  assert.equal(flash(1000, [beat(983, 2, "miss")]).alpha, 1 - 10 / 30);
  assert.equal(flash(1100, [beat(990, 0, "perfect")]).alpha, 0);
  assert.equal(Hud.MOVE_KEYS.join(""), "←→↑↓");
});
