import test from "node:test";
import assert from "node:assert/strict";
import { loadPage, drillMode, SANDBOX, DESK, FOUR, SIM_FILES, eventsOf } from "./fixture.mjs";
import { seedRng } from "../../../src/arena/sim/world.js";

const relayLike = drillMode({
  id: "relay",
  checkPlayers(players) {
    if (players.length !== 4) throw new Error("relay: two teams of two");
  },
});
const raidLike = drillMode({
  id: "raid",
  players: { min: 2, max: 2 },
  arena: (course, seed) => A.COURSES.resolve(course ?? "stairs", seed),
});
const A = loadPage({ "perchrun.js": drillMode(), "sandbox.js": SANDBOX, "raid.js": raidLike, "relay.js": relayLike });

const solo = (extra = {}) => ({ mode: "perchrun", seed: 1, course: DESK, players: [{ id: "a", kit: "pipa" }], ...extra });

test("as page scripts every file registers under its name and index.js is BrambleArena", () => {
  for (const f of SIM_FILES) assert.equal(typeof globalThis.BrambleArenaParts[f], "object", f);
  assert.equal(globalThis.BrambleArena, globalThis.BrambleArenaParts["index.js"]);
  // Only the loaded public modes are listed; the sandbox is playable but never listed.
  assert.deepEqual(Object.keys(A.MODES).sort(), ["perchrun", "raid", "relay"]);
  assert.equal(A.createMatch({ ...solo(), mode: "sandbox" }).mode, "sandbox");
  assert.throws(() => A.createMatch({ ...solo(), mode: "hill" }), { message: "createMatch: unknown mode hill" });
});

test("as modules the ES named exports are the CommonJS exports", async () => {
  for (const f of SIM_FILES) {
    const ns = await import(`../../../src/arena/sim/${f}`);
    const names = Object.keys(ns).filter((k) => k !== "default").sort();
    assert.deepEqual(names, Object.keys(ns.default).sort(), f);
    for (const k of names) assert.equal(ns[k], ns.default[k], `${f} ${k}`);
  }
  const ns = await import("../../../src/arena/sim/index.js");
  assert.equal("sandbox" in ns.MODES, false);
});

test("createMatch checks its set-up in order", () => {
  const p = (id, kit = "pipa") => ({ id, kit });
  const five = [p("a"), p("b"), p("c"), p("d"), p("e")];
  const table = [
    [undefined, "createMatch: config required"],
    [null, "createMatch: config required"],
    [{ ...solo(), mode: "nope", seed: 1.5 }, "createMatch: unknown mode nope"],
    [{ ...solo(), mode: "toString" }, "createMatch: unknown mode toString"],
    [{ ...solo(), seed: 1.5, players: [] }, "createMatch: seed must be an integer"],
    [{ ...solo(), seed: "3" }, "createMatch: seed must be an integer"],
    [{ ...solo(), players: [] }, "createMatch: 1-4 players"],
    [{ ...solo(), players: five.map((q) => ({ ...q, kit: "owl" })) }, "createMatch: 1-4 players"],
    [{ ...solo(), players: "a" }, "createMatch: 1-4 players"],
    [{ ...solo(), players: [p("a", "owl")] }, "createMatch: unknown kit"],
    [{ ...solo(), players: [p("a", "toString")] }, "createMatch: unknown kit"],
    [{ ...solo(), players: [null] }, "createMatch: unknown kit"],
    [{ ...solo(), players: [p(1.5)] }, "createMatch: player id must be a string or integer"],
    [{ ...solo(), players: [p({})] }, "createMatch: player id must be a string or integer"],
    // An id the hash cannot take would make every state of the match unhashable.
    [{ ...solo(), players: [p(2 ** 40)] }, "createMatch: player id must be a string or integer"],
    [{ ...solo(), mode: "raid", players: [p("a")] }, "createMatch: raid takes 2-2 players"],
    [{ ...solo(), mode: "raid", players: [p("a"), p("a"), p("b")] }, "createMatch: raid takes 2-2 players"],
    [{ ...solo(), players: [p("a"), p("a")] }, "createMatch: player ids must differ"],
    // Results are keyed by id, so 1 and "1" would share one entry.
    [{ ...solo(), players: [p(1), p("1")] }, "createMatch: player ids must differ"],
    [{ ...solo(), mode: "relay", players: [p("a"), p("a")] }, "createMatch: player ids must differ"],
    [{ ...solo(), mode: "relay", players: [p("a"), p("b")], course: "nowhere" }, "relay: two teams of two"],
    [{ ...solo(), course: "nowhere" }, "unknown course nowhere"],
    [{ ...solo(), course: { ...DESK, start: { x: 1581 } } }, "course: bad start"],
  ];
  for (const [config, message] of table) assert.throws(() => A.createMatch(config), { message }, message);
});

test("createMatch builds the state with its exact key sets", () => {
  let seen = null;
  const B = loadPage({
    "perchrun.js": drillMode({ setup: (state, desk, K) => (seen = { desk, K, keys: Object.keys(state.m) }) }),
  });
  const s = B.createMatch({
    mode: "perchrun",
    seed: 2 ** 32 + 5,
    course: { ...DESK, start: { x: 20 } },
    players: [{ id: "a", kit: "pipa", team: "1" }, { id: 7, kit: "toffee" }],
  });
  assert.deepEqual(Object.keys(s).sort(),
    ["_seg", "course", "events", "m", "mode", "players", "rng", "seed", "tick", "v", "windows"]);
  assert.equal(s.seed, 5);
  assert.equal(s.rng, seedRng(5));
  assert.equal(s.course, "drill");
  assert.deepEqual(s.windows[1],
    { id: 1, x: 14400, y: 8000, w: 4800, h: 1920, z: 6, fixed: 0, skin: "mail", dragBy: -1, tx: 0, ty: 0 });
  assert.deepEqual(s.players[0], {
    id: "a", kit: "pipa", team: 1, x: 320, y: 13632, vx: 0, vy: 0, face: 1, gnd: -1, coyote: 0, jbuf: 0,
    prevB: 0, airJ: 1, glide: 150, gl: 0, dropW: -1, dropT: 0, stun: 0,
    pw: { st: 0, t: 0, cd: 0, a: 0, b: 0, c: 0 }, anim: 0, animT: 0, landT: 0,
    dg: { ch: 3, rt: 0, cd: 0 }, done: 0,
  });
  // Start x 20 px is 320 units, inside Pipa's half-width but not Toffee's (352).
  assert.equal(s.players[1].x, 352);
  assert.equal(s.players[1].team, 0);
  assert.equal(s.players[1].glide, 0);
  assert.deepEqual(seen.keys, []);
  assert.equal(seen.desk.id, "drill");
  assert.deepEqual(Object.keys(seen.K).sort(),
    ["AIR", "TB", "box", "budget", "knock", "overlap", "respawn", "segs", "supported"]);
  assert.equal(seen.K.AIR, -2);
  assert.equal(seen.K.TB, -1);
});

test("a finished match steps no further", () => {
  const B = loadPage({ "perchrun.js": drillMode({ endAt: 3, tick: (s) => s.events.push({ type: "mark" }) }) });
  const s = B.createMatch(solo());
  for (let t = 0; t < 3; t++) B.step(s, [2]);
  assert.notEqual(B.result(s), null);
  const events = s.events;
  const h = B.hash(s);
  assert.equal(B.step(s, [2]), s);
  assert.equal(s.tick, 3);
  assert.equal(s.events, events);
  assert.equal(B.hash(s), h);
});

test("inputs are read as masked bits whatever their form", () => {
  const run = (input) => {
    const s = A.createMatch(solo());
    for (let t = 0; t < 40; t++) A.step(s, input(t));
    return A.hash(s);
  };
  // Right and jump held for the first 20 ticks, then nothing.
  const plain = run((t) => [t < 20 ? 6 : 0]);
  assert.equal(run((t) => [{ b: t < 20 ? 6 : 0 }]), plain, "record");
  assert.equal(run((t) => [t < 20 ? 38 : 0]), plain, "38 & 31 = 6");
  assert.equal(run((t) => [t < 20 ? 6.9 : -0.5]), plain, "truncated");
  const idle = run(() => [0]);
  assert.notEqual(plain, idle);
  for (const bad of [() => [], () => null, () => "6", () => [null], () => [{ b: "6" }], () => [Symbol("x")], () => [{}]]) {
    assert.equal(run(bad), idle);
  }
});

test("drag budgets recharge one charge per recharge period and count the cooldown down", () => {
  const s = A.createMatch(solo());
  A.step(s, [{ b: 0, drag: { w: 0, x: 400, y: 600 } }]);
  assert.deepEqual(s.players[0].dg, { ch: 2, rt: 0, cd: 20 });
  A.step(s, [0]);
  assert.deepEqual(s.players[0].dg, { ch: 2, rt: 1, cd: 19 });
  for (let t = 0; t < 298; t++) A.step(s, [0]);
  assert.deepEqual(s.players[0].dg, { ch: 2, rt: 299, cd: 0 });
  A.step(s, [0]);
  assert.deepEqual(s.players[0].dg, { ch: 3, rt: 0, cd: 0 });
  A.step(s, [0]);
  assert.deepEqual(s.players[0].dg, { ch: 3, rt: 0, cd: 0 });
});

test("a frozen tick ignores drags and inputs; the rules still see the raw bits", () => {
  let frozen = true;
  const seen = [];
  const B = loadPage({
    "perchrun.js": drillMode({
      frozen: () => frozen,
      inputs: (s, bits) => {
        seen.push(["inputs", bits.slice()]);
        bits[0] = 0;
        return bits;
      },
      tick: (s, raw) => seen.push(["tick", raw.slice()]),
    }),
  });
  const s = B.createMatch(solo());
  B.step(s, [{ b: 2, drag: { w: 0, x: 0, y: 300 } }]);
  assert.equal(s.players[0].x, 1280);
  assert.equal(s.windows[0].dragBy, -1);
  assert.deepEqual(s.events, []);
  assert.deepEqual(seen, [["tick", [2]]]);
  frozen = false;
  seen.length = 0;
  B.step(s, [{ b: 2, drag: { w: 0, x: 0, y: 300 } }]);
  // The mode used the press up, so the player does not move; the rules still get it.
  assert.equal(s.players[0].x, 1280);
  assert.equal(s.windows[0].dragBy, 0);
  assert.deepEqual(seen, [["inputs", [2]], ["tick", [2]]]);
});

test("a carrying or heavy player steps without the power bit", () => {
  for (const key of ["carry", "heavy"]) {
    const B = loadPage({ "perchrun.js": drillMode({ setup: (s) => (s.players[0][key] = 54) }) });
    const s = B.createMatch({ ...solo(), players: [{ id: "j", kit: "jolter" }] });
    B.step(s, [8 | 2]);
    assert.deepEqual(eventsOf(s, "power"), [], key);
    assert.equal(s.players[0].vx, 54, key);
    assert.equal(s.players[0].anim, key === "carry" ? 10 : 1, key);
  }
});

test("the end sets win and lose animations", () => {
  const two = [{ id: "a", kit: "pipa" }, { id: "b", kit: "toffee" }];
  const withWon = loadPage({ "perchrun.js": drillMode({ endAt: 2, won: () => [0, 1] }) });
  let s = withWon.createMatch({ ...solo(), players: two });
  withWon.step(s, [2, 0]);
  withWon.step(s, [2, 0]);
  assert.deepEqual(s.players.map((p) => [p.anim, p.animT]), [[12, 0], [11, 0]]);

  // Without `won`: a player already done keeps its animation, the others lose.
  const plain = loadPage({
    "perchrun.js": drillMode({ endAt: 2, tick: (st) => (st.players[1].done = 1) }),
  });
  s = plain.createMatch({ ...solo(), players: two });
  plain.step(s, [0, 0]);
  plain.step(s, [0, 0]);
  assert.deepEqual(s.players.map((p) => [p.anim, p.animT]), [[12, 0], [11, 0]]);
});

test("a knock leaves its keys behind, so a knocked player hashes apart for good", () => {
  const build = (knockAt) => {
    const B = loadPage({
      "perchrun.js": drillMode({
        tick(s, raw, K) {
          if (s.tick === knockAt) K.knock(s, 0, 1, 100, 160, 18, false);
          if (s.tick === 40) K.respawn(s, 0, 5000);
        },
      }),
    });
    const s = B.createMatch(solo());
    for (let t = 0; t < 41; t++) B.step(s, [0]);
    return { B, s };
  };
  const knocked = build(1);
  const never = build(-1);
  assert.deepEqual([knocked.s.players[0].kb, knocked.s.players[0].kvx], [0, 0]);
  assert.equal("kb" in never.s.players[0], false);
  assert.notEqual(knocked.B.hash(knocked.s), never.B.hash(never.s));
  delete knocked.s.players[0].kb;
  delete knocked.s.players[0].kvx;
  assert.equal(knocked.B.hash(knocked.s), never.B.hash(never.s));
});

test("knock scales by the kit's shove unless exact", () => {
  const table = [
    // kit, dir, exact, kvx, vy
    ["pipa", 1, false, 150, -240],
    ["pipa", -1, true, -100, -160],
    ["jolter", -1, false, -90, -144],
    ["toffee", 1, false, 100, -160],
  ];
  for (const [kit, dir, exact, kvx, vy] of table) {
    const B = loadPage({
      "perchrun.js": drillMode({ tick: (s, raw, K) => s.tick === 1 && K.knock(s, 0, dir, 100, 160, 18, exact) }),
    });
    const s = B.createMatch({ ...solo(), players: [{ id: "a", kit }] });
    B.step(s, [0]);
    const p = s.players[0];
    assert.deepEqual([p.kb, p.kvx, p.vy, p.gnd, eventsOf(s, "shoved")], [18, kvx, vy, -2, [{ type: "shoved", p: 0, dir }]], kit);
    B.step(s, [2]);
    // While knocked the knock speed rules, not the held direction.
    assert.deepEqual([p.kb, p.vx], [17, kvx], kit);
  }
});

test("respawn starts the seat again and keeps the mode's own keys", () => {
  let back;
  const B = loadPage({
    "perchrun.js": drillMode({
      dragFor: (s, i) => ({ charges: 6, recharge: 150, cooldown: 20, speed: 192 }),
      tick(s, raw, K) {
        if (s.tick === 1) {
          s.players[0].carry = 54;
          K.knock(s, 0, 1, 100, 160, 18, true);
        }
        if (s.tick === 2) back = K.respawn(s, 0, 0);
      },
    }),
  });
  const s = B.createMatch({ ...solo(), players: [{ id: "j", kit: "jolter", team: 1 }] });
  B.step(s, [2]);
  B.step(s, [2]);
  assert.equal(back, s.players[0]);
  assert.deepEqual(
    [back.id, back.kit, back.team, back.x, back.y, back.gnd, back.carry, back.kb, back.kvx, back.dg.ch, back.vy],
    ["j", "jolter", 1, 352, 13632, -1, 54, 0, 0, 6, 0],
  );
});

test("overlap is strict on all four sides", () => {
  const table = [
    // second player's x (units), overlaps: two 704-wide bodies at 5000
    [5000 + 704, false],
    [5000 + 703, true],
    [5000 - 704, false],
    [5000, true],
  ];
  let K;
  const B = loadPage({ "perchrun.js": drillMode({ setup: (s, d, k) => (K = k) }) });
  for (const [x, want] of table) {
    const s = B.createMatch({ ...solo(), players: [{ id: "a", kit: "toffee" }, { id: "b", kit: "toffee" }] });
    s.players[0].x = 5000;
    s.players[1].x = x;
    assert.equal(K.overlap(s, 0, 1), want, `x ${x}`);
  }
  const s = B.createMatch({ ...solo(), players: [{ id: "a", kit: "toffee" }, { id: "b", kit: "toffee" }] });
  s.players[1].y = 13632 - 1024;
  assert.equal(K.overlap(s, 0, 1), false, "feet on the other's head");
  assert.deepEqual(K.box(s.players[0]), { l: 1280 - 352, r: 1280 + 352, t: 13632 - 1024, b: 13632 });
});

test("supported needs the right height and a visible stretch of top under the feet", () => {
  let K;
  const B = loadPage({ "perchrun.js": drillMode({ setup: (s, d, k) => (K = k) }) });
  const s = B.createMatch(solo());
  const p = s.players[0];
  const table = [
    // gnd, x, y, supported
    [-1, 1000, 13632, true],
    [-1, 1000, 13631, false],
    [0, 6400 + 100, 11200, true], // window 0 spans 6400..11200 at y 11200
    [0, 6400 - 127, 11200, true], // the foot still reaches 1 unit onto the top
    [0, 6400 - 128, 11200, false],
    [0, 8000, 11201, false],
    [9, 8000, 11200, false], // no such window
    [-2, 8000, 11200, false],
  ];
  for (const [gnd, x, y, want] of table) {
    Object.assign(p, { gnd, x, y });
    assert.equal(K.supported(s, p), want, `${gnd} ${x} ${y}`);
  }
});
