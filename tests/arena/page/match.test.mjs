// The match screen in headless Chromium on a stepped clock: keys by physical code and cleared
// on blur, the tick budget of a frame, pointer drags as one command per change, Esc's pause
// and forfeit question, the HUD and the Dance-Off lane. The simulation is the real one, wrapped
// so the test sees every input the screen hands it.
import test, { before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { startHarness, SRC } from "../../browser/harness.mjs";
import { copyThree } from "../../../tools/pages.mjs";

const ROOT = path.resolve(SRC, "..");
const BUILT = ["build-test/dist", "build/dist", "dist"].map((d) => path.join(ROOT, d)).find((d) => fs.existsSync(path.join(d, "3d", "lib", "three.module.js")));
const PATIENCE = 30000;
const FRAME = 1000 / 60;

let h;
let lib;

before(async () => {
  const roots = [SRC];
  if (BUILT) roots.push(BUILT);
  else {
    lib = fs.mkdtempSync(path.join(os.tmpdir(), "arena-lib-"));
    await copyThree(path.join(ROOT, "node_modules"), path.join(lib, "3d", "lib"));
    roots.push(lib);
  }
  h = await startHarness({
    roots,
    viewport: { width: 1280, height: 720 },
    csp: "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:",
  });
});

after(async () => {
  await h.close();
  if (lib) fs.rmSync(lib, { recursive: true, force: true });
});

// A page on a stepped clock, with no arena server, whose simulation logs each own input and
// keeps the own state.
async function open(size = { width: 1280, height: 720 }) {
  // Math.random seeded: a solo run's course comes from it, and some courses
  // leave no fixed window in front for the drag checks.
  const init = async (p) => {
    await p.addInitScript(() => {
      let a = 0x2545f491;
      Math.random = () => {
        a = (a + 0x6d2b79f5) | 0;
        let t = Math.imul(a ^ (a >>> 15), 1 | a);
        t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
      };
    });
    await p.clock.install({ time: 0 });
  };
  const page = await h.open("arena/arena.html", { bridge: false, size, timeout: PATIENCE, init });
  await page.waitForFunction(() => !!window.ArenaUI, null, { polling: 50 });
  // From here the page's time moves only when the test moves it.
  await page.clock.pauseAt(60000);
  await page.evaluate(() => {
    const real = window.BrambleArena;
    window.__inputs = [];
    window.__own = null;
    window.ArenaUI.attach({
      client: null,
      sim: Object.assign({ ...real }, {
        step(state, frame) {
          if (window.__own === null || window.__own === state) {
            window.__own = state;
            window.__inputs.push(frame[0]);
          }
          return real.step(state, frame);
        },
        createMatch(config) {
          window.__own = null;
          return real.createMatch(config);
        },
      }),
    });
  });
  return page;
}

const inputs = (page) => page.evaluate(() => window.__inputs.length);
const lastInputs = (page, n) => page.evaluate((k) => window.__inputs.slice(-k), n);
const text = (page, sel) => page.$eval(sel, (n) => n.textContent);
const frames = (page, n) => page.clock.runFor(Math.ceil(n * FRAME));

async function playing(page) {
  await page.waitForSelector("#match", { state: "visible" });
  await page.waitForFunction(() => document.getElementById("sheet").hidden || document.getElementById("sheet-text").textContent === "Starting…", null, { polling: 50 });
  await frames(page, 3);
  await page.waitForFunction(() => window.__inputs.length > 0, null, { polling: 50 });
}

test("Perch Run: keys by code, cleared on blur; a long frame runs five ticks; Esc pauses the clock", async () => {
  const page = await open();
  await page.click("#play");
  await playing(page);
  assert.equal(await text(page, "#hud-mode"), "Perch Run");
  assert.match(await text(page, "#hud-clock"), /^\d+\.\d\d$/);

  // Held keys, as bits; the key's code counts, not the letter it types.
  const held = async (down) => {
    for (const k of down) await page.keyboard.down(k);
    await frames(page, 2);
    const [last] = await lastInputs(page, 1);
    for (const k of down) await page.keyboard.up(k);
    return last.b;
  };
  assert.equal(await held(["KeyA", "KeyD"]), 3);
  assert.equal(await held(["ShiftLeft"]), 8);
  assert.equal(await held(["KeyE"]), 8);
  assert.equal(await held(["Space", "ArrowDown"]), 4 | 16);
  assert.equal(await held(["KeyQ"]), 0);
  await page.evaluate(() => dispatchEvent(new KeyboardEvent("keydown", { code: "KeyA", key: "q" })));
  await frames(page, 2);
  assert.equal((await lastInputs(page, 1))[0].b, 1);
  // Losing the focus lets go of everything held.
  await page.evaluate(() => dispatchEvent(new Event("blur")));
  await frames(page, 2);
  assert.equal((await lastInputs(page, 1))[0].b, 0);
  await page.evaluate(() => dispatchEvent(new KeyboardEvent("keyup", { code: "KeyA" })));

  // Two seconds in one frame: five ticks, and the rest is dropped, not caught up later.
  await frames(page, 1);
  let n = await inputs(page);
  await page.clock.fastForward(2000);
  // The frame due before the jump runs first, with at most a frame's time.
  const jumped = (await inputs(page)) - n;
  assert.ok(jumped === 5 || jumped === 6, `${jumped} ticks for a 2 s frame`);
  n = await inputs(page);
  await frames(page, 3);
  assert.ok((await inputs(page)) - n <= 4, "no burst after a long frame");

  // Esc: the clock stands while paused and goes on without a jump.
  await page.keyboard.press("Escape");
  assert.equal(await text(page, "#sheet-text"), "Paused");
  assert.equal(await text(page, "#sheet-yes"), "Resume");
  assert.equal(await text(page, "#sheet-no"), "Leave");
  const clock = await text(page, "#hud-clock");
  n = await inputs(page);
  await page.keyboard.down("KeyD");
  await frames(page, 60);
  assert.equal(await inputs(page), n);
  assert.equal(await text(page, "#hud-clock"), clock);
  await page.keyboard.up("KeyD");
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#sheet"), false);
  await frames(page, 6);
  const ran = (await inputs(page)) - n;
  assert.ok(ran >= 5 && ran <= 7, `${ran} ticks in six frames after the pause`);
  assert.deepEqual(page.consoleErrors, []);
});

// The screen point of a world point on a canvas showing the whole page.
const toScreen = (page, x, y) => page.evaluate(([wx, wy]) => {
  const r = document.getElementById("arena-canvas").getBoundingClientRect();
  const lb = window.ArenaCoords.letterbox(r.width, r.height);
  return { x: r.left + lb.x + wx * lb.scale, y: r.top + lb.y + wy * lb.scale, scale: lb.scale, top: r.top + lb.y };
}, [x, y]);

test("drags: a held drag sends one command, each move a new one; fixed windows and letterbox bars take nothing", async () => {
  // A taller view than the world: bars above and below it.
  const page = await open({ width: 1280, height: 800 });
  await page.click("#play");
  await playing(page);
  const wins = await page.evaluate(() => window.BrambleArena.view(window.__own).windows);
  const at = (w) => ({ x: w.x + w.w / 2, y: w.y + 12 });
  const front = (p) => page.evaluate(([ws, x, y]) => window.ArenaInput.windowAt(ws, x, y), [wins, p.x, p.y]);
  let movable = -1;
  let fixed = -1;
  for (let i = 0; i < wins.length; i++) {
    if ((await front(at(wins[i]))) !== i) continue;
    if (wins[i].fixed && fixed < 0) fixed = i;
    if (!wins[i].fixed && movable < 0 && wins[i].x + wins[i].w < 1400) movable = i;
  }
  assert.ok(movable >= 0 && fixed >= 0, "a movable and a fixed window in front somewhere");
  const drags = async () => (await page.evaluate(() => window.__inputs.filter((i) => i.drag !== undefined).map((i) => i.drag)));

  const w = wins[movable];
  const p = await toScreen(page, at(w).x, at(w).y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
  assert.equal(await page.$eval("#arena-canvas", (c) => c.className), "grabbing");
  await frames(page, 5);
  assert.deepEqual(await drags(), [], "a press alone moves nothing");
  await page.mouse.move(p.x + 40 * p.scale, p.y + 30 * p.scale);
  await frames(page, 10);
  const want = { w: movable, x: Math.round(w.x + 40), y: Math.round(w.y + 30) };
  assert.deepEqual(await drags(), [want]);
  await page.mouse.move(p.x + 60 * p.scale, p.y + 30 * p.scale);
  await frames(page, 10);
  assert.deepEqual(await drags(), [want, { ...want, x: Math.round(w.x + 60) }]);
  // Far past the right edge: kept inside the world.
  await page.mouse.move(p.x + 3000, p.y + 30 * p.scale);
  await frames(page, 4);
  assert.equal((await drags()).at(-1).x, 1600 - w.w);
  await page.mouse.up();
  assert.equal(await page.$eval("#arena-canvas", (c) => c.className), "");
  const sent = (await drags()).length;

  const f = await toScreen(page, at(wins[fixed]).x, at(wins[fixed]).y);
  await page.mouse.move(f.x, f.y);
  await page.mouse.down();
  assert.equal(await page.$eval("#arena-canvas", (c) => c.className), "refused");
  await page.mouse.move(f.x + 50, f.y + 50);
  await frames(page, 6);
  await page.mouse.up();
  // The bar above the world.
  await page.mouse.move(p.x, p.top / 2);
  await page.mouse.down();
  await page.mouse.move(p.x + 50, p.top / 2 + 5);
  await frames(page, 6);
  await page.mouse.up();
  assert.equal((await drags()).length, sent);
  assert.equal(await page.$eval("#arena-canvas", (c) => c.className), "");
  assert.deepEqual(page.consoleErrors, []);
});

test("practice Desk Raid: Esc asks to forfeit while the match goes on; the HUD shows scores, drags and the round", async () => {
  const page = await open();
  await page.click('[data-mode="raid"]');
  await page.click("#practice");
  await playing(page);
  await frames(page, 30);
  assert.equal(await text(page, "#hud-mode"), "Desk Raid");
  assert.match(await text(page, "#hud-clock"), /^\d:\d\d$/);
  assert.equal(await page.$$eval("#hud-scores > span", (s) => s.length), 2);
  assert.equal(await page.getAttribute("#hud-pips", "title"), "Window drags");
  const view = await page.evaluate(() => window.BrambleArena.view(window.__own));
  assert.equal(await page.$$eval("#hud-pips .pip", (s) => s.length), view.players[0].drag.max);
  assert.equal(await page.$$eval("#hud-pips .pip.lit", (s) => s.length), view.players[0].drag.charges);
  assert.match(await text(page, "#hud-status"), /^Round 1 of 3 · you (attack: take the file home|defend: tag the carrier)$/);

  await page.keyboard.press("Escape");
  assert.equal(await text(page, "#sheet-text"), "Forfeit this match?");
  assert.equal(await text(page, "#sheet-yes"), "Keep playing");
  assert.equal(await text(page, "#sheet-no"), "Forfeit");
  const n = await inputs(page);
  const clock = await text(page, "#hud-clock");
  await frames(page, 90);
  assert.ok((await inputs(page)) - n >= 80, "the match runs while the question shows");
  assert.notEqual(await text(page, "#hud-clock"), clock);
  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#sheet"), false);
  assert.deepEqual(page.consoleErrors, []);
});

test("Dance-Off practice: the lane on a 960 x 540 view, its beats and arrows; no status line", async () => {
  const page = await open({ width: 960, height: 540 });
  await page.click('[data-mode="dance"]');
  await page.click("#practice");
  await playing(page);
  await frames(page, 300);
  assert.equal(await page.isVisible("#lane"), true);
  assert.equal(await page.isVisible("#hud-status"), false);
  const box = await page.$eval("#lane", (l) => ({ w: l.style.width, top: l.style.top, left: l.style.left }));
  assert.deepEqual(box, { w: "520px", top: "72px", left: "220px" });
  const arrows = await page.$$eval("#lane-track .beat", (b) => b.map((n) => n.textContent));
  assert.ok(arrows.length > 0, "beats on the lane");
  for (const a of arrows) assert.ok(["←", "→", "↑", "↓"].includes(a), a);
  assert.ok((await page.$$eval("#lane-track .beat.next", (b) => b.length)) <= 1);
  assert.match(await text(page, "#lane-best"), /^best \d+$/);
  // Esc in a Dance-Off played against others asks to forfeit.
  await page.keyboard.press("Escape");
  assert.equal(await text(page, "#sheet-text"), "Forfeit this match?");
  await page.screenshot({ path: path.join(os.tmpdir(), "arena-dance-lane.png") });
  assert.deepEqual(page.consoleErrors, []);
});
