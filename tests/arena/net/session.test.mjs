// The rollback session on its own: frames, hashes, snapshots and results handed in by hand, a
// virtual clock, and a reference state standing in for the server.
import test from "node:test";
import assert from "node:assert/strict";
import Live from "../../../src/arena/net/live.js";
import { standInSim } from "./rig.mjs";

const sim = standInSim();
const TICK = 10;
const PLAYERS = [
  { id: "a", kit: "pipa", team: 0 },
  { id: "b", kit: "toffee", team: 1 },
];

function rig({ you = 0, useSim = sim, found = {} } = {}) {
  let now = 0;
  const sent = [];
  const config = { mode: "raid", seed: 5, course: null, players: PLAYERS };
  const s = Live.createMatchSession(
    useSim,
    { t: "match_found", matchId: "m1", mode: "raid", you, config, players: PLAYERS.map((p) => ({ id: p.id, name: p.id })),
      tickMs: TICK, hashEvery: 30, leadCap: 30, startsInMs: 0, ...found },
    (m) => sent.push(m),
    () => now,
  );
  s.start();
  // The server's side: the confirmed state and its frames.
  const ref = sim.createMatch(config);
  const frames = [];
  const r = {
    s,
    sent,
    ref,
    frames,
    at: (t) => (now = t),
    run: (tick, sample) => {
      now = tick * TICK;
      return s.update(now, sample);
    },
    // Confirms the next tick with these inputs (default: what this window sent, the other idle).
    confirm(inputs) {
      const t = frames.length;
      const own = [...sent].reverse().find((m) => m.t === "input" && m.tick === t);
      const frame = inputs || PLAYERS.map((_, i) => (i === you ? { b: own ? own.b : 0 } : { b: 0 }));
      frames.push(frame);
      sim.step(ref, frame);
      s.onMessage({ t: "frame", tick: t, inputs: frame });
      return frame;
    },
    hash: (h = sim.hash(ref)) => s.onMessage({ t: "hash", tick: ref.tick, h }),
    snapshot: (extra = {}) =>
      s.onMessage({ t: "snapshot", matchId: "m1", tick: ref.tick, h: sim.hash(ref), state: sim.clone(ref), ...extra }),
  };
  return r;
}

test("clean and equal inputs", () => {
  const cases = [
    [{ b: 5 }, { b: 5 }],
    [{ b: 32 }, { b: 0 }],
    [{ b: -1 }, { b: 0 }],
    [{ b: 2.5 }, { b: 0 }],
    [{ b: "4" }, { b: 0 }],
    [null, { b: 0 }],
    [7, { b: 7 }],
    [{ b: 1, drag: { w: 2, x: 30, y: 40 } }, { b: 1, drag: { w: 2, x: 30, y: 40 } }],
    [{ b: 1, drag: { w: 2, x: 30.5, y: 40 } }, { b: 1 }],
    [{ b: 1, drag: { w: 2, x: 30 } }, { b: 1 }],
    [{ b: 1, drag: { w: 2, x: 3, y: 4, z: 9 } }, { b: 1, drag: { w: 2, x: 3, y: 4 } }],
  ];
  for (const [raw, want] of cases) assert.deepEqual(Live.cleanInput(raw), want, JSON.stringify(raw));
  const d = (w) => ({ b: 1, drag: { w, x: 0, y: 0 } });
  assert.equal(Live.sameInput({ b: 1 }, { b: 1 }), true);
  assert.equal(Live.sameInput({ b: 1 }, { b: 2 }), false);
  assert.equal(Live.sameInput(d(1), d(1)), true);
  assert.equal(Live.sameInput(d(1), d(2)), false);
  assert.equal(Live.sameInput(d(1), { b: 1 }), false);
  assert.equal(Live.sameInput(undefined, { b: 0 }), false);
  assert.equal(Live.sameFrame([{ b: 1 }, d(3)], [{ b: 1 }, d(3)]), true);
  assert.equal(Live.sameFrame([{ b: 1 }], [{ b: 1 }, { b: 0 }]), false);
  assert.equal(Live.sameFrame(undefined, []), false);
});

test("the clock: waits for tick 0, sends its input two ticks ahead, at most 8 ticks an update", () => {
  const r = rig({ found: { startsInMs: 50 } });
  assert.deepEqual(r.sent.map((m) => m.tick), [0, 1]);
  const at = (t, b) => {
    r.at(t);
    return r.s.update(t, () => b);
  };
  assert.deepEqual(at(40, { b: 3 }), { steps: 0, alpha: 0 });
  assert.equal(r.s.status, "starting");
  const out = at(50 + 2.5 * TICK, { b: 3 });
  assert.equal(r.s.status, "playing");
  // floor(2.5) + lead 1 = 3 ticks, drawn half way into the next.
  assert.deepEqual(out, { steps: 3, alpha: 0.5 });
  assert.deepEqual(r.sent.slice(2), [2, 3, 4].map((tick) => ({ t: "input", tick, b: 3 })));
  // A long hitch: no more than 8 ticks in one update.
  r.confirm();
  r.confirm();
  assert.equal(at(50 + 7 * TICK, 0).steps, 5);
  // The clock waits at 12 past the confirmed tick...
  assert.equal(at(50 + 100 * TICK, 0).steps, 6);
  assert.equal(r.s.local, 14);
  assert.equal(at(50 + 100 * TICK, 0).steps, 0);
  // ...and after a hitch runs no more than 8 ticks in one update.
  for (let k = 0; k < 12; k++) r.confirm();
  assert.equal(at(50 + 100 * TICK, 0).steps, 8);
});

test("with no frames the local clock stops 12 ticks past the confirmed one", () => {
  const r = rig();
  let steps = 0;
  for (let k = 1; k <= 10; k++) steps += r.run(k * 5, () => 0).steps;
  assert.equal(steps, Live.MAX_PREDICT);
  assert.equal(r.s.local - r.s.confirmed, 12);
  assert.ok(r.s.stalls >= 1);
  r.confirm();
  assert.equal(r.run(51, () => 0).steps, 1);
});

test("predictions: a held key is repeated, a drag is not; a matching frame rolls nothing back", () => {
  const r = rig();
  r.run(10, () => 0); // 11 ticks predicted
  r.confirm([{ b: 0 }, { b: 0 }]);
  r.confirm([{ b: 0 }, { b: 0 }]);
  assert.equal(r.s.rollbacks, 0);
  // The remote seat pressed right at tick 2: one rollback, re-running every later tick.
  const ahead = r.s.local;
  r.confirm([{ b: 0 }, { b: 2 }]);
  assert.equal(r.s.rollbacks, 1);
  // The later ticks run again on the next display frame.
  assert.equal(r.s.resimTicks, 0);
  r.run(10, () => 0);
  assert.equal(r.s.resimTicks, ahead - 3);
  // Still holding it: predicted, so nothing to redo.
  r.confirm([{ b: 0 }, { b: 2 }]);
  r.confirm([{ b: 0 }, { b: 2 }]);
  assert.equal(r.s.rollbacks, 1);
  // A remote drag is never carried forward into later ticks.
  const drag = { b: 2, drag: { w: 0, x: 300, y: 500 } };
  r.confirm([{ b: 0 }, drag]);
  assert.equal(r.s.rollbacks, 2);
  r.confirm([{ b: 0 }, drag]);
  assert.equal(r.s.rollbacks, 3);
  r.confirm([{ b: 0 }, { b: 2 }]);
  assert.equal(r.s.rollbacks, 3);
  // After all that the window's confirmed state is the server's.
  while (r.s.confirmed < 30) {
    r.run(r.s.confirmed + 5, () => 0);
    r.confirm();
  }
  r.hash();
  assert.equal(r.s.desyncs, 0);
});

test("the lead: a late own input raises it (at most 10); 120 clean frames lower it", () => {
  const r = rig();
  assert.equal(r.s.lead, 1);
  for (let k = 0; k < 12; k++) {
    r.run(k + 1, () => 4);
    // The server never saw this window's 4 in time.
    r.confirm([{ b: r.frames.length < 2 ? 0 : 1 }, { b: 0 }]);
  }
  assert.equal(r.s.lateOwn, 10);
  assert.equal(r.s.lead, Live.LEAD_MAX);
  for (let k = 0; k < 120; k++) {
    r.run(r.frames.length + 1, () => 0);
    r.confirm();
  }
  assert.equal(r.s.lead, 9);
  assert.equal(r.s.lateOwn, 10);
});

// A simulation that goes wrong once on this window only, at the given tick.
function flakySim(atTick) {
  let armed = true;
  return {
    ...sim,
    step(state, inputs) {
      sim.step(state, inputs);
      if (armed && state.tick === atTick) {
        armed = false;
        state.rng = (state.rng ^ 1) | 0;
      }
      return state;
    },
  };
}

test("a differing server hash is healed from the log when the log gives the server's state", () => {
  const r = rig({ useSim: flakySim(10) });
  while (r.s.confirmed < 30) {
    r.run(r.s.confirmed + 4, () => 1);
    r.confirm();
  }
  r.hash();
  assert.equal(r.s.desyncs, 1);
  assert.equal(r.s.resyncs, 1);
  assert.equal(r.s.snapshots, 0);
  assert.equal(r.s.status, "playing");
  while (r.s.confirmed < 60) {
    r.run(r.s.confirmed + 4, () => 1);
    r.confirm();
  }
  r.hash();
  assert.equal(r.s.desyncs, 1);
});

test("a rebuild that misses asks for the server state; a fourth ask ends the match", () => {
  const r = rig();
  for (let ask = 1; ask <= 4; ask++) {
    while (r.s.confirmed < ask * 30) {
      r.run(r.s.confirmed + 4, () => 2);
      r.confirm();
    }
    r.hash((sim.hash(r.ref) ^ 1) >>> 0);
    if (ask === 4) break;
    assert.equal(r.s.snapshots, ask);
    assert.equal(r.sent.at(-1).t, "resync");
    // Another wrong hash while the state is on its way changes nothing.
    r.snapshot();
    assert.equal(r.s.resyncs, ask);
    assert.equal(r.s.status, "playing");
  }
  assert.equal(r.s.status, "out_of_sync");
  assert.equal(r.s.error, "out_of_sync");
  assert.equal(r.s.desyncs, 4);
  assert.deepEqual(r.sent.at(-1), { t: "leave" });
  // Once out of sync nothing more is taken.
  const C = r.s.confirmed;
  r.confirm();
  assert.equal(r.s.confirmed, C);
});

test("server states: only when asked, only for this tick and this match's shape", async (t) => {
  const asked = () => {
    const r = rig();
    while (r.s.confirmed < 30) {
      r.run(r.s.confirmed + 4, () => 2);
      r.confirm();
    }
    r.hash(12345);
    assert.equal(r.s.snapshots, 1);
    return r;
  };
  await t.test("nobody asked: ignored", () => {
    const r = rig();
    r.run(3, () => 0);
    r.confirm();
    r.s.onMessage({ t: "snapshot", matchId: "m1", tick: 5, h: 1, state: {} });
    assert.equal(r.s.status, "playing");
    assert.equal(r.s.resyncs, 0);
  });
  await t.test("a good one is adopted and play goes on in step", () => {
    const r = asked();
    r.snapshot();
    assert.equal(r.s.resyncs, 1);
    while (r.s.confirmed < 60) {
      r.run(r.s.confirmed + 4, () => 2);
      r.confirm();
    }
    r.hash();
    assert.equal(r.s.desyncs, 1);
    assert.equal(r.s.status, "playing");
  });
  const bad = [
    ["for tick C + 1", (r) => ({ tick: r.ref.tick + 1 })],
    ["with a hash that does not match", (r) => ({ h: (sim.hash(r.ref) ^ 1) >>> 0 })],
    ["holding a fraction", (r) => {
      const state = sim.clone(r.ref);
      state.players[0].x = 0.5;
      return { state };
    }],
    ["of another shape with a matching hash", (r) => {
      const state = { v: 1, tick: r.ref.tick, mode: "raid", players: "none" };
      return { state, h: sim.hash(state) };
    }],
    ["of another match's line-up with a matching hash", (r) => {
      const state = sim.clone(r.ref);
      state.players.pop();
      return { state, h: sim.hash(state) };
    }],
  ];
  for (const [name, make] of bad) {
    await t.test(name + ": out of sync, never a crash", () => {
      const r = asked();
      r.snapshot(make(r));
      assert.equal(r.s.status, "out_of_sync");
      assert.deepEqual(r.sent.at(-1), { t: "leave" });
      assert.deepEqual(r.s.update(10000, () => 0), { steps: 0, alpha: 0 });
    });
  }
  await t.test("one that does not come within 120 confirmed ticks", () => {
    const r = asked();
    while (r.s.confirmed <= 30 + Live.SNAP_WAIT) {
      r.run(r.s.confirmed + 4, () => 2);
      r.confirm();
    }
    assert.equal(r.s.status, "out_of_sync");
  });
  await t.test("another match's state is not this match's", () => {
    const r = asked();
    r.snapshot({ matchId: "m0" });
    assert.equal(r.s.status, "playing");
    assert.equal(r.s.resyncs, 0);
  });
});

// A simulation that cannot go on with a state once its tick reaches `m.breakAt`: what a server
// state that passes every check but holds something the modes choke on does later.
function brittleSim() {
  const broken = (state) => state.m && Number.isInteger(state.m.breakAt) && state.tick >= state.m.breakAt;
  return {
    ...sim,
    step(state, inputs) {
      if (broken(state)) throw new TypeError("Cannot read properties of null (reading '0')");
      return sim.step(state, inputs);
    },
    // The stand-in has no view of its own.
    view(state) {
      if (broken(state)) throw new TypeError("Cannot read properties of null (reading 'c')");
      return { tick: state.tick };
    },
  };
}

test("a server state that breaks the simulation later ends the match out of sync, never a throw", async (t) => {
  const logged = t.mock.method(console, "error", () => {});
  for (const ahead of [1, 3, 9, 40]) {
    const r = rig({ useSim: brittleSim() });
    // Drawn every frame, as the window does.
    while (r.s.confirmed < 30) {
      r.run(r.s.confirmed + 4, () => 2);
      r.s.view();
      r.confirm();
    }
    r.hash(12345);
    const state = sim.clone(r.ref);
    state.m.breakAt = r.ref.tick + ahead;
    r.snapshot({ state, h: sim.hash(state) });
    for (let k = 0; k < 60 && r.s.status === "playing"; k++) {
      r.run(r.s.confirmed + 4, () => 2);
      r.s.view();
      r.confirm();
    }
    assert.equal(r.s.status, "out_of_sync", "breaks " + ahead + " ticks on");
    assert.equal(r.sent.filter((m) => m.t === "leave").length, 1);
    assert.deepEqual(r.s.update(100000, () => 0), { steps: 0, alpha: 0 });
    assert.ok(r.s.view(), "the last good view stays drawable");
  }
  assert.ok(logged.mock.callCount() >= 1);
});

test("results: finishing at the final tick, and a forfeit named for this window", async (t) => {
  await t.test("the result before the last frames", () => {
    const r = rig();
    for (let k = 0; k < 20; k++) {
      r.run(k + 2, () => (k % 3) + 1);
      r.confirm();
    }
    const ticks = r.frames.length + 5;
    const future = sim.clone(r.ref);
    const rest = [];
    for (let k = 0; k < 5; k++) {
      const f = [{ b: 3 }, { b: 1 }];
      rest.push(f);
      sim.step(future, f);
    }
    const result = { t: "result", matchId: "m1", ticks, result: { winner: "a" }, finalHash: sim.hash(future), places: {} };
    r.s.onMessage(result);
    assert.equal(r.s.status, "playing");
    for (const f of rest) r.confirm(f);
    assert.equal(r.s.status, "done");
    assert.equal(r.s.confirmed, ticks);
    assert.equal(r.s.finalHash, sim.hash(future));
    assert.equal(r.s.hashAgrees, true);
    assert.equal(r.s.result, result);
    const back = sim.replay(r.s.replay());
    assert.equal(back.finalHash, r.s.finalHash);
    assert.equal(back.ticks, ticks);
  });
  await t.test("this window forfeits before the end", () => {
    const r = rig({ you: 1 });
    r.run(5, () => 0);
    r.confirm();
    r.s.forfeit();
    assert.deepEqual(r.sent.at(-1), { t: "leave" });
    r.s.onMessage({ t: "result", matchId: "m1", ticks: 40, result: { forfeit: "b" }, finalHash: 7 });
    assert.equal(r.s.status, "done");
    assert.equal(r.s.hashAgrees, null);
  });
  await t.test("another player forfeits: this window plays to the server's last tick", () => {
    const r = rig();
    r.run(5, () => 0);
    r.confirm();
    r.s.onMessage({ t: "result", matchId: "m1", ticks: 3, result: { forfeit: "b" }, finalHash: 7 });
    assert.equal(r.s.status, "playing");
    r.confirm();
    r.confirm();
    assert.equal(r.s.status, "done");
    assert.equal(r.s.hashAgrees, false);
  });
  await t.test("a closed socket leaves a finished match finished", () => {
    const r = rig();
    r.s.onMessage({ t: "result", matchId: "m1", ticks: 0, result: { winner: null }, finalHash: sim.hash(r.ref) });
    r.s.onClose(1006);
    assert.equal(r.s.status, "done");
    assert.equal(r.s.hashAgrees, true);
    const other = rig();
    other.s.onClose(1006);
    assert.equal(other.s.status, "disconnected");
  });
});

test("frames: duplicates, disorder, bad ones and runaway ticks", () => {
  const r = rig();
  const f = (b) => [{ b: 0 }, { b }];
  const frame = (tick, inputs) => r.s.onMessage({ t: "frame", tick, inputs });
  frame(1, f(2));
  frame(0, f(1));
  assert.equal(r.s.confirmed, 2);
  frame(1, f(3)); // old
  frame(2, f(1));
  frame(2, f(3)); // a second copy of a kept tick
  frame(3, [{ b: 0 }]); // not one input per seat
  frame(3.5, f(1));
  frame("3", f(1));
  assert.equal(r.s.confirmed, 3);
  // Far beyond what the server may lead by: never kept.
  const far = 3 + 30 + 600 + 1;
  frame(far, f(1));
  for (let t = 3; t < far; t++) frame(t, f(1));
  assert.equal(r.s.confirmed, far);
  const log = sim.decodeReplay(r.s.replay()).frames;
  assert.deepEqual(log.slice(0, 3).map((x) => x[1]), [1, 2, 1]);
});
