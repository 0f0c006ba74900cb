// Rolling back once per display frame from the earliest wrong tick must give the very states
// that rolling back on every frame as it arrives gives. Both sessions take the same arrival
// schedule; the server side hashes every tick, so every confirmed state is checked.
import test from "node:test";
import assert from "node:assert/strict";
import Live from "../../../src/arena/net/live.js";
import { liveSim } from "./rig.mjs";

const sim = liveSim();
const TICK = 1000 / 60;
const PLAYERS = ["pipa", "toffee", "jolter", "corvan"].map((kit, i) => ({ id: "p" + i, kit, team: [0, 1, 1, 0][i] }));
const CONFIG = { mode: "relay", seed: 9, course: null, players: PLAYERS };

function rng(seed) {
  let s = seed | 0;
  return () => {
    s = (s + 0x6d2b79f5) | 0;
    let t = Math.imul(s ^ (s >>> 15), s | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// One arrival schedule: the server closes a tick every TICK ms from the seats' inputs (remote
// seats press something new on most ticks, so most frames are mispredicted), and each frame
// and hash reaches the window after its own delay; `burst` holds frames back and lets them
// go in groups, `dup` sends some twice.
function schedule({ seed, ticks, jitter, burst = 1, dup = 0, drags = 0 }) {
  const r = rng(seed);
  const msgs = [];
  const bits = PLAYERS.map(() => 0);
  let held = [];
  for (let t = 0; t < ticks; t++) {
    const inputs = PLAYERS.map((_, i) => {
      if (i === 0) return { b: (t >> 3) & 3 };
      if (r() < 0.8) bits[i] = Math.floor(r() * 32);
      if (r() < drags) return { b: bits[i], drag: { w: Math.floor(r() * 9), x: Math.floor(r() * 1400), y: 200 + Math.floor(r() * 500) } };
      return { b: bits[i] };
    });
    const at = (t + 1) * TICK + jitter[0] + r() * (jitter[1] - jitter[0]);
    held.push({ at, m: { t: "frame", tick: t, inputs } });
    if (r() < dup) held.push({ at: at + r() * 30, m: { t: "frame", tick: t, inputs } });
    if (held.length >= burst) {
      const last = Math.max(...held.map((h) => h.at));
      for (const h of held) msgs.push({ at: last, m: h.m });
      held = [];
    }
  }
  for (const h of held) msgs.push(h);
  return msgs.sort((a, b) => a.at - b.at);
}

// The server's own states: every tick's hash, and the final one.
function serverSide(msgs) {
  const state = sim.createMatch(CONFIG);
  const hashes = [];
  const frames = [];
  for (const { m } of msgs) frames[m.tick] = m.inputs;
  for (let t = 0; t < frames.length && sim.result(state) === null; t++) {
    sim.step(state, frames[t].map(Live.cleanInput));
    hashes.push({ tick: t + 1, h: sim.hash(state) });
  }
  return { hashes, ticks: hashes.length, finalHash: sim.hash(state) };
}

function play(msgs, server, opts) {
  let now = 0;
  const sent = [];
  const s = Live.createMatchSession(sim,
    { t: "match_found", matchId: "m", mode: "relay", you: 0, config: CONFIG, tickMs: TICK, hashEvery: 1, leadCap: 30 },
    (m) => sent.push(m), () => now, opts);
  s.start();
  const sample = (t) => ({ b: (t >> 3) & 3 });
  const inbox = msgs.slice();
  // Every tick's hash follows its frame by a little.
  for (const { at, m } of msgs) {
    const h = server.hashes[m.tick];
    if (h) inbox.push({ at: at + 1, m: { t: "hash", ...h } });
  }
  inbox.sort((a, b) => a.at - b.at);
  let k = 0;
  const confirmed = [];
  for (let frame = 0; k < inbox.length; frame++) {
    now = frame * TICK;
    while (k < inbox.length && inbox[k].at <= now) s.onMessage(inbox[k++].m);
    s.update(now, sample);
    confirmed.push(s.confirmed);
  }
  s.onMessage({ t: "result", matchId: "m", ticks: server.ticks, finalHash: server.finalHash });
  return { s, confirmed };
}

test("one rollback per display frame gives every confirmed state of a rollback per frame", () => {
  const table = [
    ["jitter 0-40 ms", { seed: 1, ticks: 600, jitter: [0, 40] }],
    ["frames in eights", { seed: 2, ticks: 600, jitter: [5, 20], burst: 8 }],
    ["out of order, twice and with drags", { seed: 3, ticks: 600, jitter: [0, 90], dup: 0.2, drags: 0.05 }],
  ];
  for (const [name, o] of table) {
    const msgs = schedule(o);
    const server = serverSide(msgs);
    const batched = play(msgs, server);
    const eager = play(msgs, server, { eager: true });
    for (const { s } of [batched, eager]) {
      assert.equal(s.status, "done", name);
      assert.equal(s.desyncs, 0, name + ": every confirmed state hashes as the server's");
      assert.equal(s.hashAgrees, true, name);
    }
    assert.equal(batched.s.finalHash, eager.s.finalHash, name);
    assert.deepEqual(batched.confirmed, eager.confirmed, name + ": the same clock");
    assert.deepEqual(batched.s.replay(), eager.s.replay(), name);
    assert.ok(eager.s.rollbacks > 100, name + ": mostly mispredicted");
    assert.ok(batched.s.resimTicks < eager.s.resimTicks, `${name}: ${batched.s.resimTicks} re-run ticks, not ${eager.s.resimTicks}`);
  }
});
