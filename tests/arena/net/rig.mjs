// Live-match rig for the net tests and the soak bench: the server double on a virtual clock,
// lobbies that connect to it through real sockets, and a loop that lets both sides run.
import WebSocket from "ws";
import realSim from "../../../src/arena/sim/index.js";
import Live from "../../../src/arena/net/live.js";
import Api from "../../../src/arena/net/api.js";
import { startDouble } from "../double/server.mjs";
import { loadPage, drillMode, scriptedStream } from "../sim/fixture.mjs";

export const HAS_LIVE_MODES = !!(realSim.MODES.raid && realSim.MODES.relay);

// Rule-less stand-ins under the live ids, for when the mode files are not there.
export function standInSim() {
  return loadPage({
    "raid.js": drillMode({ id: "raid", endAt: 900, players: { min: 2, max: 2 } }),
    "relay.js": drillMode({ id: "relay", endAt: 900, players: { min: 4, max: 4 } }),
  });
}

export const liveSim = () => (HAS_LIVE_MODES ? realSim : standInSim());

export function memoryStore(init = {}) {
  const m = new Map(Object.entries(init));
  return {
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => m.set(k, String(v)),
    removeItem: (k) => m.delete(k),
    map: m,
  };
}

export function virtualClock(start = 1000) {
  let t = start;
  return { now: () => t, advance: (ms) => (t += ms) };
}

// A ws client socket that counts what crosses it, so the rig knows when the wire is quiet.
function countingSocket(counts) {
  return (url) => {
    const ws = new WebSocket(url);
    const send = ws.send.bind(ws);
    ws.send = (d) => {
      counts.sent += 1;
      send(d);
    };
    ws.addEventListener("message", () => (counts.received += 1));
    return ws;
  };
}

export async function startRig({ sim = liveSim(), knobs, manual = true, clock = virtualClock(), ...rest } = {}) {
  const double = await startDouble({ sim, clock: clock.now, manual, knobs, ...rest });
  const counts = { sent: 0, received: 0 };
  const lobbies = [];

  // Every message sent so far, both ways, has been handled.
  async function settle(limitMs = 3000) {
    const until = Date.now() + limitMs;
    for (;;) {
      await new Promise((r) => setImmediate(r));
      if (double.counts.sent === counts.received && counts.sent === double.counts.received) return;
      if (Date.now() > until) throw new Error("rig: the wire never went quiet");
    }
  }

  async function join(n = 1) {
    const out = [];
    for (let k = 0; k < n; k++) {
      const p = double.newPlayer();
      const lobby = Live.connect(double.wsUrl, p.token, sim, countingSocket(counts), clock.now);
      const welcomed = new Promise((resolve, reject) => {
        lobby.on("welcome", () => resolve());
        lobby.on("close", (code) => reject(new Error("closed " + code + " " + lobby.closeReason)));
      });
      await welcomed;
      lobby.pass = p;
      lobbies.push(lobby);
      out.push(lobby);
    }
    return out;
  }

  // Queues every lobby for the mode and waits for their sessions.
  async function matchUp(list, mode, kits) {
    const found = list.map((l) => new Promise((r) => l.on("match", r)));
    list.forEach((l, i) => l.queue(mode, kits[i % kits.length]));
    await settle();
    return Promise.all(found);
  }

  const live = (s) => s.status === "starting" || s.status === "playing";

  // Runs the clock in steps until every session ended (or the time is up); `sample(i)` gives
  // seat i's sampler.
  async function play(sessions, { sample, stepMs = 4, maxMs = 600000, every } = {}) {
    const end = clock.now() + maxMs;
    while (sessions.some(live) && clock.now() < end) {
      clock.advance(stepMs);
      double.pump();
      sessions.forEach((s, i) => s.update(clock.now(), sample ? sample(i, s) : undefined));
      await settle();
      if (every) every();
    }
  }

  async function close() {
    for (const l of lobbies) l.close();
    await double.close();
  }

  return { sim, double, clock, counts, settle, join, matchUp, play, close, live };
}

// Held keys that change now and then (and a drag once in a while), seat by seat, the same for
// the same seed.
// Frames made as the ticks are asked for, the last stretch kept: a whole script made up front
// (20000 ticks of records) lived just long enough for the first collections of a match to copy
// it, a bench's worst frame.
export function scriptedSampler(seats, seed, ticks = 20000) {
  const KEEP = 1024;
  const kept = new Array(KEEP);
  let next = null;
  let made = 0;
  const frameAt = (tick) => {
    const t = tick % ticks;
    if (next === null || t < made - KEEP) {
      next = scriptedStream(seats, seed, 4);
      made = 0;
    }
    while (made <= t) kept[made++ % KEEP] = next();
    return kept[t % KEEP];
  };
  return (seat) => (t) => frameAt(t)[seat];
}

export { Live, Api, realSim };
