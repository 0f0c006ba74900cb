import test from "node:test";
import assert from "node:assert/strict";
import { loadPage, drillMode, SANDBOX, DESK, eventsOf } from "./fixture.mjs";
import { findClimb } from "../../../src/arena/sim/kits.js";

const TB_Y = 13632;
const L = 1, R = 2, J = 4, P = 8, D = 16;

let onTick = null;
const A = loadPage({
  "perchrun.js": drillMode({ tick: (s, raw, K) => onTick && onTick(s, raw, K) }),
  "sandbox.js": SANDBOX,
});

function match(kits, course = DESK, mode = "perchrun") {
  onTick = null;
  return A.createMatch({ mode, seed: 1, course, players: kits.map((kit, i) => ({ id: "p" + i, kit })) });
}

// Steps with bits(t) for the tick t about to run (1-based) and gathers every event by tick.
function run(s, ticks, bits) {
  const log = [];
  for (let n = 0; n < ticks; n++) {
    const inp = bits(s.tick + 1);
    A.step(s, Array.isArray(inp) ? inp : [inp]);
    for (const e of s.events) log.push({ tick: s.tick, ...e });
  }
  return log;
}
const ticksOf = (log, type) => log.filter((e) => e.type === type).map((e) => e.tick);

// No windows anywhere near x 3000 units, so falls end on the taskbar.
function falling(kit) {
  const s = match([kit]);
  Object.assign(s.players[0], { x: 3000, y: TB_Y - 3000, gnd: -2, vy: 0 });
  return s;
}

test("a jump pressed up to 4 ticks before landing is buffered; 5 is too early", () => {
  const landAt = ticksOf(run(falling("toffee"), 60, () => 0), "land")[0];
  assert.ok(landAt > 10);
  const table = [[0, true], [1, true], [4, true], [5, false], [6, false]];
  for (const [early, jumps] of table) {
    const s = falling("toffee");
    const log = run(s, landAt + 3, (t) => (t === landAt - early ? J : 0));
    assert.deepEqual(ticksOf(log, "jump"), jumps ? [landAt + 1] : [], `pressed ${early} ticks before`);
  }
});

test("a jump still works for 6 ticks after walking off a ledge, not on the 7th", () => {
  // Toffee walks right off window 0 (top 11200, right end 11200 units).
  const start = () => {
    const s = match(["toffee"]);
    Object.assign(s.players[0], { x: 11000, y: 11200, gnd: 0 });
    return s;
  };
  const probe = start();
  run(probe, 1, () => 0);
  let offAt = 0;
  while (!offAt) {
    run(probe, 1, () => R);
    if (probe.players[0].gnd === -2) offAt = probe.tick;
  }
  const table = [[1, true], [6, true], [7, false]];
  for (const [after, jumps] of table) {
    const s = start();
    const log = run(s, offAt + 8, (t) => (t === 1 ? 0 : t === offAt + after ? R | J : R));
    assert.deepEqual(ticksOf(log, "jump"), jumps ? [offAt + after] : [], `${after} ticks after`);
  }
});

test("Pipa air-jumps once per landing and glides for 150 ticks of air time", () => {
  let s = match(["pipa"]);
  Object.assign(s.players[0], { x: 3000 });
  const presses = new Set([1, 10, 20]);
  let log = run(s, 25, (t) => (presses.has(t) ? J : 0));
  assert.deepEqual(ticksOf(log, "jump"), [1]);
  assert.deepEqual(ticksOf(log, "airJump"), [10]);
  log = run(s, 100, () => 0);
  assert.equal(s.players[0].airJ, 1, "back after landing");

  s = match(["pipa"]);
  // Held jump from before (no fresh press), high up and falling.
  Object.assign(s.players[0], { x: 2000, y: 2000, gnd: -2, vy: 0, prevB: J });
  const trace = [];
  for (let t = 0; t < 152; t++) {
    A.step(s, [J | R]);
    const p = s.players[0];
    trace.push([p.gl, p.vx, p.vy, p.glide, p.anim]);
  }
  assert.deepEqual(trace[0], [1, 72, 12, 149, 5]);
  assert.ok(trace.slice(0, 150).every(([gl, vx, vy]) => gl === 1 && vx === 72 && vy <= 40));
  assert.deepEqual(trace[149].slice(0, 4), [1, 72, 40, 0]);
  assert.deepEqual(trace[150].slice(0, 4), [0, 56, 52, 0]);
});

test("down on a window top drops through it; on the taskbar it only crouches", () => {
  const s = match(["corvan"]);
  Object.assign(s.players[0], { x: 8000, y: 11200, gnd: 0 });
  let log = run(s, 1, () => D);
  assert.deepEqual(log.map((e) => [e.type, e.w]), [["drop", 0]]);
  assert.equal(s.players[0].dropT, 10);
  // Put back 100 units above the top inside the ten ticks, it falls through it (the fourth
  // tick crosses it) down to the taskbar...
  Object.assign(s.players[0], { y: 11100, vy: 0 });
  log = run(s, 6, () => 0);
  assert.deepEqual(ticksOf(log, "land"), []);
  assert.ok(s.players[0].y > 11200);
  // ...and once they are over it lands there.
  Object.assign(s.players[0], { y: 11100, vy: 0, dropT: 0 });
  log = run(s, 6, () => 0);
  assert.deepEqual(log.filter((e) => e.type === "land").map((e) => [e.tick - log[0].tick, e.w]), [[0, 0]]);
  assert.equal(s.players[0].y, 11200);

  const t = match(["corvan"]);
  log = run(t, 2, () => D);
  assert.deepEqual(log, []);
  assert.deepEqual([t.players[0].gnd, t.players[0].anim], [-1, 7]);
});

test("a fall lands on the highest platform it crossed", () => {
  const win = (x, y, z) => ({ x, y, w: 300, h: 100, z, fixed: 0, skin: "notes" });
  const course = (windows) => ({ id: "c", windows, start: { x: 80 }, flag: { w: 0, ox: 0 } });
  const table = [
    // name, windows, feet y, vy, x, landed on (window id, -1 taskbar, null still in the air)
    ["higher of two", [win(100, 605, 1), win(100, 600, 2)], 9500, 320, 4000, 1],
    ["higher of two, other order", [win(100, 600, 2), win(100, 605, 1)], 9500, 320, 4000, 0],
    ["equal heights: the first found", [win(100, 600, 1), win(400, 600, 2)], 9500, 320, 6400, 0],
    ["feet just reaching", [win(100, 600, 1)], 9500, 320, 1600 - 127, 0],
    ["feet beside it", [win(100, 600, 1)], 9500, 320, 1600 - 128, null],
    ["exactly on the top", [win(100, 600, 1)], 9600, 0, 4000, 0],
    ["rising never stops", [win(100, 600, 1)], 9700, -300, 4000, null],
    ["taskbar", [win(100, 600, 1)], TB_Y - 100, 320, 20000, -1],
  ];
  for (const [name, windows, y, vy, x, want] of table) {
    const s = match(["jolter"], course(windows));
    Object.assign(s.players[0], { x, y, vy: vy - 12, gnd: -2 });
    A.step(s, [0]);
    const p = s.players[0];
    const got = p.gnd === -2 ? null : p.gnd;
    assert.equal(got, want, name);
    if (want !== null) assert.equal(p.y, want === -1 ? TB_Y : windows[want].y * 16, name);
  }
});

test("Jolter's blink goes where he aims, clamped to the desk, then stuns and cools down", () => {
  const table = [
    // name, x, y, gnd, face, bits at the blink, x after, y after, gnd after
    ["facing right", 5000, TB_Y, -1, 1, 0, 8520, TB_Y, -1],
    ["facing left", 5000, TB_Y, -1, -1, 0, 1480, TB_Y, -1],
    ["up and right", 5000, TB_Y, -1, 1, R | J, 7496, TB_Y - 2496, -2],
    ["down and left", 5000, 5000, -2, 1, L | D, 2504, 7496, -2],
    ["up", 5000, TB_Y, -1, 1, J, 5000, TB_Y - 3520, -2],
    ["right edge", 25000, TB_Y, -1, 1, 0, 25600 - 352, TB_Y, -1],
    ["down to the taskbar", 5000, 12000, -2, 1, D, 5000, TB_Y, -1],
    ["up to the top", 5000, 3000, -2, 1, J, 5000, 1120, -2],
  ];
  for (const [name, x, y, gnd, face, bits, wx, wy, wgnd] of table) {
    const s = match(["jolter"]);
    Object.assign(s.players[0], { x, y, gnd, face, vy: 0 });
    // The body is held where it is until the blink, so only the blink itself moves it.
    const log = [];
    for (let t = 1; t <= 19; t++) {
      Object.assign(s.players[0], { x, y, vy: 0, gnd });
      A.step(s, [t === 1 ? P : bits]);
      for (const e of s.events) log.push([s.tick, e.type]);
    }
    assert.deepEqual(log, [[1, "power"], [19, "blink"]], name);
    const p = s.players[0];
    assert.deepEqual([p.x, p.y, p.gnd, p.stun, p.pw.cd], [wx, wy, wgnd, 24, 300], name);
  }

  // Stunned: input ignored for 24 ticks; the power comes back 300 ticks after the blink.
  const s = match(["jolter"]);
  run(s, 19, (t) => (t === 1 ? P : 0));
  const x = s.players[0].x;
  run(s, 24, () => R);
  assert.equal(s.players[0].x, x);
  run(s, 1, () => R);
  assert.equal(s.players[0].x, x + 66);
  run(s, 317 - s.tick, () => 0);
  const c = A.clone(s);
  assert.deepEqual(run(s, 1, () => P), [], "tick 318 is too soon");
  const log = run(c, 1, () => 0).concat(run(c, 1, () => P));
  assert.deepEqual(log.map((e) => [e.tick, e.type]), [[319, "power"]]);
});

test("Corvan's door rides its window, the second press fades him there in 12 ticks", () => {
  const s = match(["corvan"]);
  Object.assign(s.players[0], { x: 8000, y: 11200, gnd: 0 });
  run(s, 1, () => P);
  assert.deepEqual(s.players[0].pw, { st: 1, t: 360, cd: 0, a: 0, b: 1600, c: 0 });
  // He leaves; the window is dragged 100 px left meanwhile.
  Object.assign(s.players[0], { x: 20000, y: TB_Y, gnd: -1 });
  run(s, 12, (t) => (t === 2 ? { b: 0, drag: { w: 0, x: 300, y: 700 } } : 0));
  assert.equal(s.windows[0].x, 4800);
  const log = run(s, 13, (t) => (t === 14 ? P : R));
  assert.deepEqual(log.map((e) => [e.tick, e.type]), [[14, "power"], [26, "doorArrive"]]);
  const p = s.players[0];
  // No input while fading: the held right did not move him.
  assert.deepEqual([p.x, p.y, p.gnd, p.pw.st, p.pw.cd], [4800 + 1600, 11200, 0, 0, 240]);

  const t = match(["corvan"]);
  const gone = run(t, 400, (n) => (n === 1 ? P : 0));
  assert.deepEqual(gone.map((e) => [e.tick, e.type]), [[1, "power"], [361, "doorGone"]]);
  assert.deepEqual([t.players[0].pw.st, t.players[0].pw.cd], [0, 60 - 39]);
});

test("Toffee climbs a window side at 36 a tick and mantles 16 px onto the top", () => {
  const s = match(["toffee"]);
  // Window 0: left edge 6400, top 11200, reaching the taskbar.
  Object.assign(s.players[0], { x: 6400 - 352 });
  const log = run(s, 80, () => P);
  const mantleAt = 1 + Math.ceil((TB_Y - 11200) / 36);
  assert.deepEqual(log.filter((e) => e.type !== "land").map((e) => [e.tick, e.type, e.w]),
    [[1, "climb", 0], [mantleAt, "mantle", 0]]);
  assert.deepEqual(ticksOf(log, "land"), [mantleAt]);
  const p = s.players[0];
  assert.deepEqual([p.x, p.y, p.gnd], [6400 + 256, 11200, 0]);

  const far = match(["toffee"]);
  Object.assign(far.players[0], { x: 6400 - 353 });
  assert.deepEqual(ticksOf(run(far, 3, () => P), "climb"), [], "one unit out of reach");
});

test("a climber lets go when knocked, when power is released, and can wall-jump", () => {
  const climbing = () => {
    const s = match(["toffee"]);
    Object.assign(s.players[0], { x: 6400 });
    run(s, 5, () => P);
    assert.equal(s.players[0].pw.st, 3);
    return s;
  };
  let s = climbing();
  onTick = (st, raw, K) => st.tick === 6 && K.knock(st, 0, -1, 100, 160, 18, false);
  run(s, 1, () => P);
  assert.equal(s.players[0].pw.st, 0);

  s = climbing();
  run(s, 1, () => 0);
  assert.deepEqual([s.players[0].pw.st, s.players[0].vy], [0, 12]);

  // The jump is made with power held; it is not cancelled by grabbing the wall at once.
  s = climbing();
  const log = run(s, 1, () => P | J | L);
  assert.deepEqual(log.map((e) => e.type), ["jump"]);
  assert.deepEqual([s.players[0].pw.st, s.players[0].vy, s.players[0].vx], [0, -224 + 12, -60]);
});

test("Toffee pounces after a 10-tick crouch, not after a shorter one", () => {
  // Pressed on tick 1, held through tick releaseAt - 1: the crouch counts ticks 2 onwards.
  const table = [[12, true], [11, false]];
  for (const [releaseAt, pounces] of table) {
    const s = match(["toffee"]);
    Object.assign(s.players[0], { x: 20000 });
    const log = run(s, releaseAt + 1, (t) => (t < releaseAt ? P : 0));
    assert.deepEqual(ticksOf(log, "pounce"), pounces ? [releaseAt] : [], `release at ${releaseAt}`);
    const p = s.players[0];
    if (pounces) assert.deepEqual([p.vx, p.pw.st, p.pw.cd], [144, 2, 120 - 1]);
    else assert.deepEqual([p.vx, p.pw.st, p.pw.cd], [0, 0, 0]);
  }
});

test("findClimb takes the highest z, a later equal z winning", () => {
  const p = { kit: "toffee", x: 1000, y: 500 };
  const win = (x, z) => ({ x, y: 100, w: 300, h: 400, z });
  const table = [
    ["left edge", [win(1200, 1)], { w: 0, z: 1, side: -1, ex: 1200 }],
    ["right edge", [win(400, 1)], { w: 0, z: 1, side: 1, ex: 700 }],
    ["higher z", [win(1200, 5), win(400, 2)], { w: 0, z: 5, side: -1, ex: 1200 }],
    ["equal z: the later", [win(1200, 3), win(400, 3)], { w: 1, z: 3, side: 1, ex: 700 }],
    ["feet above the top", [{ ...win(1200, 1), y: 500 }], null],
    ["feet below the bottom", [{ ...win(1200, 1), h: 399 }], null],
    ["out of reach", [win(1353, 1)], null],
  ];
  for (const [name, windows, want] of table) assert.deepEqual(findClimb({ windows }, p), want, name);
});

test("drag commands are refused in order and cost nothing", () => {
  const setups = {
    plain: () => match(["pipa", "toffee"]),
    sandbox: () => match(["pipa", "toffee"], DESK, "sandbox"),
  };
  const table = [
    // name, set-up, change to the state, drag, why
    ["no budget", "sandbox", () => {}, { w: 2, x: 1.5 }, "mode"],
    ["stunned", "plain", (s) => (s.players[0].stun = 3), { w: 2 }, "stun"],
    ["done", "plain", (s) => (s.players[0].done = 1), { w: 0, x: 0, y: 0 }, "stun"],
    ["no such window", "plain", (s) => (s.players[0].dg.cd = 5), { w: 3, x: 1.5, y: 0 }, "window"],
    ["window not an integer", "plain", () => {}, { w: "0", x: 0, y: 0 }, "window"],
    ["negative window", "plain", () => {}, { w: -1, x: 0, y: 0 }, "window"],
    ["not a record", "plain", () => {}, 7, "window"],
    ["x not an integer", "plain", () => {}, { w: 2, x: 1.5, y: 0 }, "target"],
    ["y missing", "plain", () => {}, { w: 0, x: 0 }, "target"],
    ["fixed", "plain", (s) => (s.players[0].dg.ch = 0), { w: 2, x: 0, y: 0 }, "fixed"],
    ["busy", "plain", (s) => ((s.windows[0].dragBy = 1), (s.players[0].dg.cd = 9)), { w: 0, x: 0, y: 0 }, "busy"],
    ["cooldown", "plain", (s) => ((s.players[0].dg.cd = 2), (s.players[0].dg.ch = 0)), { w: 0, x: 0, y: 0 }, "cooldown"],
    ["budget", "plain", (s) => (s.players[0].dg.ch = 0), { w: 0, x: 0, y: 0 }, "budget"],
  ];
  for (const [name, setup, change, drag, why] of table) {
    const s = setups[setup]();
    change(s);
    // The budget step runs first: a cooldown of 2 is 1 when the command is read.
    const targets = () => s.windows.map((w) => [w.tx, w.ty]);
    const before = JSON.stringify([s.players[0].dg, targets()]);
    A.step(s, [{ b: 0, drag }, 0]);
    assert.deepEqual(s.events.filter((e) => e.type.startsWith("drag")), [{ type: "dragRefused", p: 0, why }], name);
    const after = JSON.parse(before);
    after[0].cd = Math.max(0, after[0].cd - 1);
    if (after[0].ch < (setup === "sandbox" ? 0 : 3)) after[0].rt += 1;
    assert.deepEqual([s.players[0].dg, targets()], after, name);
  }
});

test("an accepted drag clamps its target to the desk and the drag ceiling", () => {
  const ceiling = (top) =>
    loadPage({ "perchrun.js": drillMode({ dragTop: top === undefined ? undefined : () => top }) });
  const table = [
    // name, drag ceiling, drag x, y (px), tx, ty (units) for window 0 (4800 x 2432)
    ["inside", undefined, 300, 500, 4800, 8000],
    ["left and above", undefined, -50, 10, 0, 1536],
    ["right and below", undefined, 2000, 900, 25600 - 4800, TB_Y - 2432],
    ["mode ceiling", 5000, 300, 10, 4800, 5000],
    ["mode ceiling under the minimum", 100, 300, 10, 4800, 1536],
  ];
  for (const [name, top, x, y, tx, ty] of table) {
    const B = ceiling(top);
    const s = B.createMatch({ mode: "perchrun", seed: 1, course: DESK, players: [{ id: "a", kit: "pipa" }] });
    B.step(s, [{ b: 0, drag: { w: 0, x, y } }]);
    assert.deepEqual(eventsOf(s, "drag"), [{ type: "drag", p: 0, w: 0 }], name);
    assert.deepEqual([s.windows[0].tx, s.windows[0].ty, s.windows[0].dragBy, s.players[0].dg.ch, s.players[0].dg.cd],
      [tx, ty, tx === s.windows[0].x && ty === s.windows[0].y ? -1 : 0, 2, 20], name);
  }

  // A seat may replace its own drag of the same window.
  const s = match(["pipa"]);
  A.step(s, [{ b: 0, drag: { w: 0, x: 300, y: 500 } }]);
  s.players[0].dg.cd = 0;
  A.step(s, [{ b: 0, drag: { w: 0, x: 350, y: 700 } }]);
  assert.deepEqual([s.windows[0].tx, s.windows[0].ty, s.players[0].dg.ch], [5600, 11200, 1]);
});

test("dragged windows move 192 a tick per axis, carry their riders and stop at a player", () => {
  // Window 0 pulled up and right; a rider on it moves along and still stands on it.
  let s = match(["corvan"]);
  Object.assign(s.players[0], { x: 7000, y: 11200, gnd: 0 });
  const log = run(s, 30, (t) => (t === 1 ? { b: 0, drag: { w: 0, x: 600, y: 600 } } : 0));
  assert.deepEqual([s.windows[0].x, s.windows[0].y, s.windows[0].dragBy], [9600, 9600, -1]);
  assert.deepEqual([s.players[0].x, s.players[0].y, s.players[0].gnd], [7000 + 3200, 9600, 0]);
  assert.deepEqual(ticksOf(log, "dragBlocked"), []);
  s = match(["corvan"]);
  run(s, 1, () => ({ b: 0, drag: { w: 0, x: 600, y: 600 } }));
  assert.deepEqual([s.windows[0].x, s.windows[0].y], [6400 + 192, 11200 - 192]);

  // A rider past the window's right end, the window pulled to the desk's edge: the rider stops
  // at the edge of the world and still stands on the window.
  s = match(["corvan"]);
  Object.assign(s.players[0], { x: 19300, y: 8000, gnd: 1 });
  run(s, 40, (t) => (t === 1 ? { b: 0, drag: { w: 1, x: 1500, y: 500 } } : 0));
  assert.deepEqual([s.windows[1].x, s.players[0].x, s.players[0].gnd], [25600 - 4800, 25600 - 352, 1]);

  // Window 1 (bottom 9920) pulled down onto a player standing under it (top of head 12608):
  // it stops on the step that would first touch him, its bottom resting at his head.
  s = match(["toffee", "jolter"]);
  Object.assign(s.players[0], { x: 15000 });
  Object.assign(s.players[1], { x: 1000 });
  const blocked = run(s, 40, (t) => (t === 1 ? [{ b: 0, drag: { w: 1, x: 900, y: 800 } }, 0] : [0, 0]));
  assert.deepEqual(blocked.filter((e) => e.type === "dragBlocked").map((e) => [e.tick, e.w, e.p]), [[15, 1, 0]]);
  assert.deepEqual([s.windows[1].y + s.windows[1].h, s.windows[1].dragBy], [12608, -1]);

  // A player already inside the window's rectangle does not stop it moving along.
  s = match(["toffee"]);
  Object.assign(s.players[0], { x: 16000, y: 9000, gnd: -2 });
  onTick = (st) => Object.assign(st.players[0], { x: 16000, y: 9000, vy: 0, gnd: -2 });
  const along = run(s, 5, (t) => (t === 1 ? { b: 0, drag: { w: 1, x: 950, y: 500 } } : 0));
  assert.deepEqual(ticksOf(along, "dragBlocked"), []);
  assert.equal(s.windows[1].x, 15200);
});
