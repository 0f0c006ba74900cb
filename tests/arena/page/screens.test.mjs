// The arena window's screens in headless Chromium against the arena server double: the menu
// and lobby, the board and its ghost picks, the Season page, matches and their results.
import test, { before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startHarness, SRC } from "../../browser/harness.mjs";
import { startDouble } from "../double/server.mjs";
import { copyThree } from "../../../tools/pages.mjs";
import Sim from "../../../src/arena/sim/index.js";
import Bot from "../../../src/arena/bots/perchrun-bot.js";

const ROOT = path.resolve(SRC, "..");
// The built bundle has the models and pictures; without one, three.js alone is enough.
const BUILT = ["build-test/dist", "build/dist", "dist"].map((d) => path.join(ROOT, d)).find((d) => fs.existsSync(path.join(d, "3d", "lib", "three.module.js")));

let double;
let h;
let lib;

// The arena window's widened policy, with the double's loopback port in place of the arena host.
const csp = (port) =>
  "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; " +
  `connect-src 'self' blob: http://127.0.0.1:${port} ws://127.0.0.1:${port}`;

before(async () => {
  double = await startDouble();
  let roots = [SRC];
  if (BUILT) roots.push(BUILT);
  else {
    lib = fs.mkdtempSync(path.join(os.tmpdir(), "arena-lib-"));
    await copyThree(path.join(ROOT, "node_modules"), path.join(lib, "3d", "lib"));
    roots.push(lib);
  }
  h = await startHarness({ roots, viewport: { width: 1280, height: 720 }, csp: csp(double.port) });
});

after(async () => {
  await h.close();
  await double.close();
  if (lib) fs.rmSync(lib, { recursive: true, force: true });
});

// With the built models a match screen compiles and poses four skinned bodies on software GL,
// which takes seconds while the other test files share the machine.
const PATIENCE = 30000;

const passKey = () => "arena.guest:" + double.base;

async function open({ q = "", pass = null, store = {} } = {}) {
  const all = { ...store };
  if (pass) all[passKey()] = JSON.stringify({ id: pass.id, name: pass.name, token: pass.token, friendCode: pass.friendCode });
  const page = await h.open("arena/arena.html?server=" + encodeURIComponent(double.base) + (q ? "&" + q : ""), { bridge: false, store: all, size: { width: 1280, height: 720 }, timeout: PATIENCE });
  page.lines = [];
  page.on("console", (m) => page.lines.push(m.text()));
  await page.waitForFunction(() => !!window.ArenaUI);
  return page;
}

const text = (page, sel) => page.$eval(sel, (n) => n.textContent);
const waitText = (page, sel, want) => page.waitForFunction(([s, w]) => {
  const n = document.querySelector(s);
  return n && (w instanceof RegExp ? false : n.textContent === w);
}, [sel, want]);
const waitMatch = (page, sel, re) => page.waitForFunction(([s, src]) => {
  const n = document.querySelector(s);
  return n && new RegExp(src).test(n.textContent);
}, [sel, re.source]);

function replayFor(config) {
  const run = Bot.runPerchBot(config, 5400);
  return { ticks: run.ticks, replay: JSON.stringify(Sim.encodeReplay(config, run.frames)) };
}

test("the menu: modes in order, kits in order, Play for Perch Run and the live row for the rest", async () => {
  const page = await open();
  assert.deepEqual(await page.$$eval("#modes .name", (n) => n.map((x) => x.textContent)), ["Perch Run", "Desk Raid", "Perch Hill", "Tag Relay", "Dance-Off"]);
  assert.deepEqual(await page.$$eval("#kits .name", (n) => n.map((x) => x.textContent)), ["Pipa", "Toffee", "Jolter", "Corvan"]);
  assert.equal(await page.title(), "Bramble Arena");
  assert.equal(await page.isVisible("#play"), true);
  assert.equal(await page.isVisible("#live-row"), false);
  await page.click('[data-mode="raid"]');
  assert.equal(await page.isVisible("#play"), false);
  for (const b of ["Find a match", "Friend room", "Practice with bots", "Join"]) assert.equal(await page.isVisible(`#live-row button:text-is("${b}")`), true, b);
  assert.equal(await page.getAttribute("#code", "placeholder"), "Room code");
  await page.click('[data-mode="perch"]');
  assert.equal(await page.isVisible("#play"), true);
  assert.deepEqual(page.consoleErrors, []);
});

test("room codes are checked before any traffic, then sent upper-cased; a host starts a friend match", async () => {
  const posts = double.counts.guestPosts;
  const a = await open();
  await a.click('[data-mode="raid"]');
  await a.fill("#code", "ab12");
  await a.click("#join");
  assert.equal(await text(a, "#menu-note"), "Room codes are six letters or digits.");
  assert.equal(double.counts.guestPosts, posts, "no pass was asked for");
  // A code that is well formed but unknown reaches the server, upper-cased (lower case would be bad_code).
  await a.fill("#code", "zz99zz");
  await a.click("#join");
  await waitText(a, "#menu-note", "No room with that code.");

  await a.click("#friend");
  await waitMatch(a, "#wait-text", /^Room [A-Z0-9]{6} · 1 in\. Share the code, then start\.$/);
  assert.equal(await a.isVisible("#room-start"), true);
  assert.equal(await a.isVisible("#live-row"), false);
  const code = /Room ([A-Z0-9]{6})/.exec(await text(a, "#wait-text"))[1];
  // Asking to queue while in a room: the server's busy.
  await a.evaluate(() => document.getElementById("find").click());
  await waitText(a, "#menu-note", "Already waiting for a match.");

  const b = await open();
  await b.click('[data-mode="raid"]');
  await b.click('[data-kit="corvan"]');
  await b.fill("#code", code.toLowerCase());
  await b.click("#join");
  await waitText(b, "#wait-text", `Room ${code} · 2 in. Waiting for the host to start.`);
  assert.equal(await b.isVisible("#room-start"), false);
  await waitText(a, "#wait-text", `Room ${code} · 2 in. Share the code, then start.`);

  await a.click("#room-start");
  await a.waitForSelector("#match", { state: "visible" });
  await b.waitForSelector("#match", { state: "visible" });
  assert.equal(await text(a, "#hud-mode"), "Desk Raid");
  assert.equal(await a.isVisible("#top"), false, "the header hides on the match screen");
  // Esc in a live mode asks; the match goes on meanwhile.
  await a.waitForFunction(() => document.getElementById("hud-clock").textContent !== "");
  await a.keyboard.press("Escape");
  assert.equal(await text(a, "#sheet-text"), "Forfeit this match?");
  const clock1 = await text(a, "#hud-clock");
  await a.waitForFunction((c) => document.getElementById("hud-clock").textContent !== c, clock1);
  await a.click('#sheet button:text-is("Forfeit")');
  await a.waitForSelector("#results", { state: "visible" });
  await waitText(a, "#res-big", "ResultYou forfeited");
  await b.waitForSelector("#results", { state: "visible" });
  await waitMatch(b, "#res-big", /^ResultGuest \d+ left$/);
  assert.equal(await text(b, "#res-note"), "The win is yours.");
  assert.equal(await text(b, "#res-title"), "Desk Raid");
  assert.deepEqual([...a.consoleErrors, ...b.consoleErrors], []);
});

test("a live match that runs to its end: a row per player by place with the new rating, the own row marked", async () => {
  double.knobs.maxTicks = { raid: 90 };
  try {
    const a = await open();
    const b = await open();
    for (const p of [a, b]) await p.click('[data-mode="raid"]');
    await a.click("#friend");
    await waitMatch(a, "#wait-text", /^Room [A-Z0-9]{6} · 1 in/);
    const code = /Room ([A-Z0-9]{6})/.exec(await text(a, "#wait-text"))[1];
    await b.fill("#code", code);
    await b.click("#join");
    await waitMatch(a, "#wait-text", / · 2 in\. Share the code, then start\.$/);
    await a.click("#room-start");
    for (const p of [a, b]) {
      await p.waitForSelector("#results", { state: "visible" });
      assert.equal(await text(p, "#res-title"), "Desk Raid");
      const rows = await p.$$eval("#res-rows li", (l) => l.map((r) => ({ own: r.className, cells: [...r.children].map((c) => c.textContent) })));
      assert.equal(rows.length, 2);
      const own = rows.filter((r) => r.own === "own");
      assert.equal(own.length, 1);
      assert.match(own[0].cells[0], /^1\. Guest \d+ \(you\)$/);
      for (const r of rows) assert.equal(r.cells[1], "1012");
      assert.equal(await text(p, "#res-note"), "");
    }
    assert.deepEqual([...a.consoleErrors, ...b.consoleErrors], []);
  } finally {
    double.knobs.maxTicks = null;
  }
});

test("without the game files every start says so and nothing reaches the server", async () => {
  const page = await open();
  await page.evaluate(() => window.ArenaUI.attach({ sim: null }));
  const before = double.requests.length;
  const starts = [["perch", "#play"], ["raid", "#find"], ["raid", "#friend"], ["hill", "#practice"], ["dance", "#join"]];
  for (const [mode, button] of starts) {
    await page.click(`[data-mode="${mode}"]`);
    if (button === "#join") await page.fill("#code", "ABC123");
    await page.click(button);
    await waitText(page, "#menu-note", "The arena could not load its game files.");
    assert.equal(await page.isVisible("#menu"), true, button);
    await page.evaluate(() => (document.getElementById("menu-note").textContent = ""));
  }
  assert.equal(double.requests.length, before);
});

test("the board: newest answer only, own rows, ghost picks capped at three, a new day replaces the picks", async () => {
  const day = double.daily.day;
  const yesterday = new Date(Date.parse(day + "T00:00:00Z") - 86400000).toISOString().slice(0, 10);
  const me = double.newPlayer();
  const other = double.newPlayer();
  const today = replayFor({ mode: "perchrun", seed: double.daily.seed, course: null, players: [{ id: me.id, kit: "toffee", team: 0 }] });
  double.addRun({ day, kit: "toffee", playerId: me.id, name: me.name, ...today });
  double.addRun({ day, kit: "pipa", playerId: other.id, name: "<img src=x onerror=window.__owned=1><b>Bold</b>", ticks: today.ticks + 60, replay: today.replay });
  const old = replayFor({ mode: "perchrun", seed: 77, course: null, players: [{ id: other.id, kit: "jolter", team: 0 }] });
  for (let i = 0; i < 4; i++) double.addRun({ day: yesterday, kit: "jolter", playerId: other.id, name: "Old " + i, ticks: old.ticks + i, replay: old.replay });

  const page = await open({ pass: me });
  await page.click('#tabs button:text-is("Perch Run board")');
  await waitMatch(page, "#board-title", new RegExp("^Perch Run · " + day + "$"));
  const rows = await page.$$eval("#board-rows tr", (t) => t.map((r) => ({ own: r.className, cells: [...r.cells].map((c) => c.textContent) })));
  assert.deepEqual(rows.map((r) => r.cells[1]), [me.name, "<img src=x onerror=window.__owned=1><b>Bold</b>"]);
  assert.equal(rows[0].own, "own");
  assert.deepEqual(rows.map((r) => r.cells[4]), ["Race", "after today"]);
  assert.equal(await page.$$eval("#board-rows img, #board-rows b", (n) => n.length), 0, "markup in a name stays text");
  assert.equal(await page.evaluate(() => window.__owned), undefined);

  // Today's own run, picked, then yesterday's picks replace it; the fourth is refused.
  await page.click('#board-rows button:text-is("Race")');
  await waitText(page, "#board-rows tr.own td.ghost", "Racing");
  assert.equal(await page.isEnabled("#race"), true);
  await page.click('#day-tabs button:text-is("Yesterday")');
  await waitText(page, "#board-title", "Perch Run · " + yesterday);
  for (let i = 0; i < 3; i++) {
    await page.click(`#board-rows tr:nth-child(${i + 1}) button`);
    await page.waitForFunction((n) => document.querySelectorAll("#picks li").length === n, i + 1);
  }
  assert.deepEqual(await page.$$eval("#picks li span", (n) => n.map((x) => x.textContent)), [0, 1, 2].map((i) => `Old ${i} · Jolter · ${((old.ticks + i) / 60).toFixed(2)}`));
  await page.click("#board-rows tr:nth-child(4) button");
  await waitText(page, "#board-note", "Three ghosts at most.");
  assert.equal(await page.$$eval("#picks li", (n) => n.length), 3);
  // Picked again: removed.
  await page.click("#board-rows tr:nth-child(2) button");
  await page.waitForFunction(() => document.querySelectorAll("#picks li").length === 2);

  // A slow answer for one tab loses to a later tab's answer.
  await page.click('#day-tabs button:text-is("Today")');
  await waitText(page, "#board-title", "Perch Run · " + day);
  double.reply("GET", "/v1/board", { delayMs: 700, body: { runs: [{ rank: 1, runId: 1, playerId: "x", name: "Too late", kit: "pipa", ticks: 1 }] } });
  await page.click('#kit-tabs button:text-is("All")');
  await page.click('#kit-tabs button:text-is("Toffee")');
  await page.waitForFunction(() => document.querySelectorAll("#board-rows tr").length === 1);
  await page.waitForTimeout(900);
  assert.deepEqual(await page.$$eval("#board-rows td:nth-child(2)", (n) => n.map((x) => x.textContent)), [me.name]);
  await page.click('#kit-tabs button:text-is("Corvan")');
  await waitText(page, "#board-empty", "No runs yet today. Be the first.");
  assert.deepEqual(page.consoleErrors, []);
});

test("the Season page: title, family cards and notes, server text kept as text", async () => {
  const page = await open();
  await page.click('#tabs button:text-is("Season")');
  await waitMatch(page, "#season-title", /^Season 1 · ends in \d+ days?$/);
  assert.deepEqual(await page.$$eval("#families .card", (n) => n.map((x) => x.textContent)), ["duelNot played5 placement games", "partyNot played5 placement games"]);
  assert.equal(await text(page, "#season-note"), "Play a live match to get a rating.");

  const me = double.newPlayer();
  double.reply("GET", "/v1/season", { body: { season: 2, preseason: true, startsAt: Date.now() + 86400000 * 3 - 1000, endsAt: 0, placement: 5, families: ["hill"], tiers: ["bronze", "<i>silver</i>"] } });
  double.reply("GET", "/v1/profile/" + me.id, { body: { ratings: [{ family: "hill", games: 8, tier: "<i>silver</i>", division: 1, rating: 1250, wins: 5 }] } });
  const p2 = await open({ pass: me });
  await p2.click('#tabs button:text-is("Season")');
  await waitText(p2, "#season-title", "Season 2 · starts in 3 days");
  assert.deepEqual(await p2.$$eval("#families .card", (n) => n.map((x) => x.textContent)), ["Perch Hill<i>silver</i> 11250 · 5 of 8 won"]);
  assert.deepEqual(await p2.$$eval("#tiers span", (n) => n.map((x) => [x.textContent, x.className])), [["bronze", ""], ["<i>silver</i>", "lit"]]);
  assert.equal(await p2.$$eval("#season i", (n) => n.length), 0);
  assert.equal(await text(p2, "#season-note"), "Pre-season: live matches are open, and ratings start counting when the season starts.");
});

test("a solo run starts on today's course; Esc pauses and Leave goes back with nothing sent", async () => {
  const page = await open();
  await page.click("#play");
  await page.waitForSelector("#match", { state: "visible" });
  assert.equal(await text(page, "#hud-mode"), "Perch Run");
  await page.waitForFunction(() => document.getElementById("sheet").hidden && /^\d+\.\d\d$/.test(document.getElementById("hud-clock").textContent));
  await page.keyboard.down("KeyD");
  await page.waitForTimeout(300);
  await page.keyboard.up("KeyD");
  await page.keyboard.press("Escape");
  assert.equal(await text(page, "#sheet-text"), "Paused");
  const t = await text(page, "#hud-clock");
  await page.waitForTimeout(250);
  assert.equal(await text(page, "#hud-clock"), t, "the clock stands while paused");
  const runs = double.requests.filter((r) => r.method === "POST" && r.url === "/v1/run").length;
  await page.click('#sheet button:text-is("Leave")');
  await page.waitForSelector("#menu", { state: "visible" });
  assert.equal(double.requests.filter((r) => r.method === "POST" && r.url === "/v1/run").length, runs);
  assert.deepEqual(page.consoleErrors, []);
});

test("practice against bots ends in its results; a forfeit is the player's", async () => {
  const page = await open();
  await page.click('[data-mode="hill"]');
  await page.click("#practice");
  await page.waitForSelector("#match", { state: "visible" });
  assert.equal(await text(page, "#hud-mode"), "Perch Hill");
  await page.waitForFunction(() => /^\d:\d\d$/.test(document.getElementById("hud-clock").textContent));
  await page.keyboard.press("Escape");
  await page.click('#sheet button:text-is("Forfeit")');
  await page.waitForSelector("#results", { state: "visible" });
  assert.equal(await text(page, "#res-big"), "ResultYou forfeited");
  assert.equal(await text(page, "#res-note"), "Practice against bots: not ranked.");
  await page.click("#res-menu");
  await page.waitForSelector("#menu", { state: "visible" });
});

test("shot mode: the bot's run is submitted only to a server named on purpose", async () => {
  const before = double.requests.filter((r) => r.method === "POST" && r.url === "/v1/run").length;
  // The store points at the double, the query names no server: nothing is sent.
  const quiet = await h.open("arena/arena.html?shot=results&kit=pipa&ghost=0", { bridge: false, store: { "arena.server": double.base }, size: { width: 1280, height: 720 }, timeout: PATIENCE });
  await quiet.waitForFunction(() => window.__arenaShot === "ready" || String(window.__arenaShot).startsWith("error"), null, { timeout: 60000 });
  assert.equal(await quiet.evaluate(() => window.__arenaShot), "ready");
  assert.equal(await text(quiet, "#res-note"), "Practice run.");
  assert.match(await text(quiet, "#res-big"), /^Time\d+\.\d\d$/);
  assert.equal(double.requests.filter((r) => r.method === "POST" && r.url === "/v1/run").length, before);

  const page = await open({ q: "shot=results&kit=toffee&ghostName=kestrel" });
  await page.waitForFunction(() => window.__arenaShot === "ready" || String(window.__arenaShot).startsWith("error"), null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.__arenaShot), "ready");
  assert.match(await text(page, "#res-rows"), /^kestrel · Jolter\d+\.\d\d$/);
  await waitMatch(page, "#res-note", /^Rank \d+ on today's Toffee board\.$/);
  assert.equal(double.requests.filter((r) => r.method === "POST" && r.url === "/v1/run").length, before + 1);
});

test("shot mode's still frame logs the bodies' fit", async () => {
  const page = await open({ q: "shot=pipa&seed=1114&tick=120" });
  await page.waitForFunction(() => window.__arenaShot === "ready" || String(window.__arenaShot).startsWith("error"), null, { timeout: 60000 });
  assert.equal(await page.evaluate(() => window.__arenaShot), "ready");
  const line = page.lines.find((l) => l.startsWith("[fit] "));
  assert.ok(line, "a [fit] line");
  const fit = JSON.parse(line.slice(6));
  assert.deepEqual(fit.map((b) => [b.key, b.kit]), BUILT && fs.existsSync(path.join(BUILT, "3d", "bluebird", "pipa.glb")) ? [["p:you", "pipa"], ["g0", "jolter"]] : []);
  for (const b of fit) {
    assert.equal(b.visible, true);
    // Feet on the body box's floor, height near the box's.
    assert.ok(Math.abs(b.feetY - b.boxFeetY) < 3, JSON.stringify(b));
    assert.ok(b.drawnH > b.boxH * 0.5 && b.drawnH < b.boxH * 1.3, JSON.stringify(b));
  }
});
