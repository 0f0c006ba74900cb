import test from "node:test";
import assert from "node:assert/strict";
import { loadPage, drillMode, SANDBOX, bigDesk, scriptedFrames, FOUR } from "./fixture.mjs";

// The drill mode knocks someone now and then and draws from the state's random numbers, so the
// runs below go through knocks, respawns and the rng as well as movement, powers and drags.
const busy = (endAt, id = "perchrun") => drillMode({
  id,
  endAt,
  tick(s, raw, K) {
    if (s.tick % 97 === 0) {
      const i = (s.rng >>> 0) % s.players.length;
      K.knock(s, i, s.tick % 2 ? 1 : -1, 100, 160, 18, false);
    }
    if (s.tick % 613 === 0) K.respawn(s, s.tick % s.players.length, 4000);
  },
});
const A = loadPage({ "perchrun.js": busy(), "sandbox.js": SANDBOX, "raid.js": busy(50, "raid") });
const config = (o = {}) => ({ mode: "perchrun", seed: 11, course: bigDesk(), players: FOUR.map((p) => ({ ...p })), ...o });

function play(sim, cfg, frames, each) {
  const s = sim.createMatch(cfg);
  for (const f of frames) {
    sim.step(s, f);
    if (each) each(s);
  }
  return s;
}

test("encodeReplay writes run-length inputs per seat", () => {
  const one = { ...config(), players: [FOUR[0]] };
  assert.deepEqual(A.encodeReplay(one, Array.from({ length: 100 }, () => [])).inputs, [[[100, 0]]]);
  const drag = { b: 2, drag: { w: 3, x: 10, y: -4 } };
  const frames = [[0], [{ b: 0 }], [drag], [drag], [35], [3], [undefined], null];
  assert.deepEqual(A.encodeReplay(one, frames).inputs, [[[2, 0], [2, 2, 3, 10, -4], [2, 3], [2, 0]]]);
  // A drag the live step refuses for its fields is kept as one every replay refuses.
  const odd = [[{ b: 1, drag: { w: 3, x: 10.9, y: -4.2 } }], [{ b: 1, drag: { w: NaN, x: 0, y: 0 } }]];
  assert.deepEqual(A.encodeReplay(one, odd).inputs, [[[2, 1, -1, 0, 0]]]);
  const two = { ...config(), players: FOUR.slice(0, 2) };
  assert.deepEqual(A.encodeReplay(two, [[1, 2], [1], [1, 2]]).inputs, [[[3, 1]], [[1, 2], [1, 0], [1, 2]]]);
  const cfg = config();
  const r = A.encodeReplay(cfg, []);
  cfg.players[0] = null;
  assert.equal(r.config.players[0].kit, "pipa", "the set-up is copied");
  assert.equal(r.v, 1);
});

test("decodeReplay checks in order and says why", () => {
  const players = [{ id: "a", kit: "pipa" }, { id: "b", kit: "toffee" }];
  const rep = (inputs, o = {}) => ({ v: 1, config: { mode: "perchrun", seed: 1, players }, inputs, ...o });
  const table = [
    [null, "replay: bad version"],
    ["replay", "replay: bad version"],
    [rep([], { v: 2 }), "replay: bad version"],
    [{ v: 1, inputs: [] }, "replay: inputs do not match players"],
    [rep("runs"), "replay: inputs do not match players"],
    [rep([[[1, 0]]]), "replay: inputs do not match players"],
    [rep([[[1, 0]], [[1, 0]]], { config: { players: "ab" } }), "replay: inputs do not match players"],
    [rep([[[0, 0]], 5]), "replay: bad runs"],
    [rep([[[0, 0]], [[1, 0]]]), "replay: bad run"],
    [rep([[[1, 32]], [[1, 0]]]), "replay: bad run"],
    [rep([[[1, -1]], [[1, 0]]]), "replay: bad run"],
    [rep([[[1, 0, 1]], [[1, 0]]]), "replay: bad run"],
    [rep([[[1.5, 0]], [[1, 0]]]), "replay: bad run"],
    [rep([[["1", 0]], [[1, 0]]]), "replay: bad run"],
    [rep([[[1, 0, 0, 0, 0.5]], [[1, 0]]]), "replay: bad run"],
    [rep([[7], [[1, 0]]]), "replay: bad run"],
    [rep([[[36001, 0]], [[1, 0], [0, 0]]]), "replay: bad run"],
    [rep([[[36001, 0]], [[1, 0]]]), "replay: too long"],
    [rep([[[20000, 0], [16001, 4]], [[36001, 0]]]), "replay: too long"],
    // Counts are summed before any run is expanded, so these cost no memory at all.
    [rep([[[2e9, 0]], [[2e9, 0]]]), "replay: too long"],
    [rep([[[Number.MAX_SAFE_INTEGER, 0]], [[1, 0]]]), "replay: too long"],
    [rep([[[2, 0]], [[3, 0]]]), "replay: players differ in length"],
  ];
  for (const [r, message] of table) assert.throws(() => A.decodeReplay(r), { message }, message);

  const d = A.decodeReplay(rep([[[2, 5], [1, 3, 1, 10, -20]], [[3, 0]]]));
  assert.deepEqual(d.frames, [[5, 0], [5, 0], [{ b: 3, drag: { w: 1, x: 10, y: -20 } }, 0]]);
  assert.equal(d.v, 1);
  assert.equal(A.decodeReplay(rep([[[36000, 0]], [[36000, 1]]])).frames.length, 36000);
  assert.deepEqual(A.decodeReplay(rep([[], []])).frames, []);
});

test("the same set-up and inputs give the same hash at every tick", () => {
  const frames = scriptedFrames(4, 1500);
  const hashes = [];
  play(A, config(), frames, (s) => hashes.push(A.hash(s)));
  // A second copy of the simulation, loaded afresh, must agree too.
  const B = loadPage({ "perchrun.js": busy(), "sandbox.js": SANDBOX });
  let t = 0;
  play(B, config(), frames, (s) => assert.equal(B.hash(s), hashes[t++], `tick ${t}`));
  assert.equal(new Set(hashes).size, hashes.length, "every tick changes the state");

  const seedOf = (seed) => A.hash(A.createMatch({ ...config(), seed, course: null }));
  assert.equal(seedOf(5), seedOf(5));
  assert.notEqual(seedOf(5), seedOf(6));
});

test("a clone hashes like its source and steps the same", () => {
  const frames = scriptedFrames(4, 1200, 3);
  const s = play(A, config(), frames.slice(0, 400));
  const c = A.clone(s);
  assert.equal("_seg" in c, false);
  assert.equal(A.hash(c), A.hash(s));
  for (const f of frames.slice(400)) {
    A.step(s, f);
    A.step(c, f);
    assert.equal(A.hash(c), A.hash(s), `tick ${s.tick}`);
  }
  assert.deepEqual(A.clone(c), A.clone(s));
});

test("a snapshot sent as JSON restores into a state that runs in lockstep", () => {
  const frames = scriptedFrames(4, 1500, 5);
  const s = play(A, config(), frames.slice(0, 700));
  // 1. Snapshot mid-match, the way a server hands one over.
  const restored = JSON.parse(JSON.stringify(A.clone(s)));
  // 2. Both go on with the same frames, compared at every tick.
  for (const f of frames.slice(700)) {
    A.step(s, f);
    A.step(restored, f);
    assert.equal(A.hash(restored), A.hash(s), `tick ${s.tick}`);
  }
});

test("rolling back and re-simulating ends where the straight run ends", () => {
  const truth = scriptedFrames(4, 600, 9);
  const guess = scriptedFrames(4, 600, 10);
  const straight = play(A, config(), truth);
  // Live play: each new tick is first predicted, then every 12 ticks the last 12 are redone
  // from a kept clone with the real inputs, stepping a clone of a clone each time.
  const s = A.createMatch(config());
  let kept = A.clone(s);
  let live = s;
  for (let t = 0; t < truth.length; t++) {
    live = A.step(live, guess[t]);
    if ((t + 1) % 12 === 0) {
      live = A.clone(kept);
      for (let k = t - 11; k <= t; k++) live = A.step(A.clone(live), truth[k]);
      kept = A.clone(live);
    }
  }
  assert.equal(A.hash(live), A.hash(straight));
});

test("a replay round trip gives the live match's final hash and tick count", () => {
  const frames = scriptedFrames(4, 2000, 21);
  const live = play(A, config(), frames);
  const text = JSON.stringify(A.encodeReplay(config(), frames));
  const out = A.replay(JSON.parse(text));
  assert.deepEqual(out, { result: null, finalHash: A.hash(live), ticks: 2000 });
  // Decoding and encoding again gives the same runs.
  const d = A.decodeReplay(JSON.parse(text));
  assert.deepEqual(A.encodeReplay(d.config, d.frames), JSON.parse(text));

  // A replay stops at the result: this mode ends after 50 ticks, however many frames follow.
  const raid = { ...config(), mode: "raid", players: FOUR.slice(0, 2) };
  const ended = A.replay(A.encodeReplay(raid, scriptedFrames(2, 80)));
  assert.equal(ended.ticks, 50);
  assert.notEqual(ended.result, null);
  assert.equal(ended.finalHash, A.hash(play(A, raid, scriptedFrames(2, 80))));
  assert.throws(() => A.replay({ v: 1, config: { ...raid, mode: "nope" }, inputs: [[], []] }),
    { message: "createMatch: unknown mode nope" });
});

test("a fixed scenario keeps its known hash", () => {
  // Recorded from this simulation; a deliberate rule change updates it (the message shows the
  // new value), an accidental one fails here.
  const s = play(A, config(), scriptedFrames(4, 3000, 1));
  assert.deepEqual([s.tick, A.hash(s)], [3000, GOLDEN], `now ${A.hash(s)}`);
});
const GOLDEN = 912464961;

test("a replay of malformed drags ends on the live match's hash", () => {
  // Drags the live step refuses (a fractional or missing field, a window that is no number) must
  // be refused on replay as well. (The refusal's reason may differ, so none is in the last tick.)
  const bad = [{ w: 0, x: 3.5, y: 2 }, { w: 1.5, x: 0, y: 0 }, { w: 0, x: 0 }, { w: NaN, x: 0, y: 0 }, 7];
  const frames = scriptedFrames(4, 400, 5).map((f, t) =>
    t % 40 === 20 ? f.map((inp, i) => ({ b: typeof inp === "object" ? inp.b : inp, drag: bad[(t + i) % bad.length] })) : f);
  const live = play(A, config(), frames);
  const out = A.replay(JSON.parse(JSON.stringify(A.encodeReplay(config(), frames))));
  assert.deepEqual(out, { result: null, finalHash: A.hash(live), ticks: 400 });
});
