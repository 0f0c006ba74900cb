// Live matches: the lobby connection and the rollback lockstep session it starts. The server
// gathers every seat's input per tick and sends the confirmed frame; this window runs ahead on
// predicted inputs, rolls back when a frame differs, and checks state hashes with the server.
// It knows nothing of the modes: it moves inputs, states and hashes.
//
// Loads as a page script (registered as "live.js" in BrambleArenaParts, page global ArenaLive)
// or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["live.js"] = globalThis.ArenaLive = factory();
  }
})(function () {
  "use strict";

  const INPUT_DELAY = 2;
  const MAX_PREDICT = 12;
  const MAX_CATCHUP = 8;
  const LEAD_MAX = 10;
  const LEAD_DECAY_TICKS = 120;
  const MAX_SNAPSHOTS = 3;
  const SNAP_WAIT = 120;
  const OWN_KEEP = 64;
  // Frames this far past what the server may lead by are not kept: in-order delivery never
  // needs them, and a runaway sender must not grow the pending map without end.
  const FRAME_MARGIN = 600;

  const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  const positive = (v, d) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : d);
  const defaultClock = () =>
    globalThis.performance && typeof globalThis.performance.now === "function" ? globalThis.performance.now() : Date.now();

  function cleanInput(inp) {
    const raw = typeof inp === "number" ? inp : isRecord(inp) ? inp.b : undefined;
    const out = { b: Number.isInteger(raw) && raw >= 0 && raw <= 31 ? raw : 0 };
    const d = isRecord(inp) ? inp.drag : undefined;
    if (isRecord(d) && Number.isInteger(d.w) && Number.isInteger(d.x) && Number.isInteger(d.y)) {
      out.drag = { w: d.w, x: d.x, y: d.y };
    }
    return out;
  }

  function sameInput(a, b) {
    if (!a || !b || a.b !== b.b) return false;
    if (!a.drag && !b.drag) return true;
    return !!a.drag && !!b.drag && a.drag.w === b.drag.w && a.drag.x === b.drag.x && a.drag.y === b.drag.y;
  }

  function sameFrame(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!sameInput(a[i], b[i])) return false;
    return true;
  }

  function wire(tick, inp) {
    const m = { t: "input", tick, b: inp.b };
    if (inp.drag) m.drag = { w: inp.drag.w, x: inp.drag.x, y: inp.drag.y };
    return m;
  }

  // A server state must look like this match's state before it may replace ours: a malformed
  // one would otherwise throw inside the frame loop on every later tick.
  function fitsMatch(sim, state, config, tick) {
    if (!isRecord(state) || state.v !== 1 || state.tick !== tick || state.mode !== config.mode) return false;
    if (state.seed !== (config.seed | 0) || !Number.isInteger(state.rng)) return false;
    if (!Array.isArray(state.windows) || !Array.isArray(state.events) || !isRecord(state.m)) return false;
    if (!state.windows.every(isRecord)) return false;
    const players = state.players;
    if (!Array.isArray(players) || players.length !== config.players.length) return false;
    for (let i = 0; i < players.length; i++) {
      const p = players[i];
      if (!isRecord(p) || p.id !== config.players[i].id || typeof p.kit !== "string") return false;
      if (!Object.prototype.hasOwnProperty.call(sim.KITS, p.kit) || !isRecord(p.pw) || !isRecord(p.dg)) return false;
    }
    try {
      const trial = sim.clone(state);
      sim.step(trial, players.map(() => ({ b: 0 })));
      sim.hash(trial);
      sim.result(trial);
    } catch {
      return false;
    }
    return true;
  }

  // `opts.eager` re-simulates the predicted ticks after every mispredicted frame, as soon as it
  // arrives; the default waits for the next display frame and re-simulates once from the
  // earliest tick that went wrong. Both give the same confirmed states.
  function createMatchSession(sim, found, send, clock, opts) {
    const eager = !!(opts && opts.eager);
    if (!isRecord(found) || !isRecord(found.config)) throw new Error("match session: no set-up");
    const config = found.config;
    const seats = Array.isArray(config.players) ? config.players.length : 0;
    const you = found.you;
    if (!Number.isInteger(you) || you < 0 || you >= seats) throw new Error("match session: bad seat");
    const now = typeof clock === "function" ? clock : defaultClock;
    const tickMs = positive(found.tickMs, 1000 / 60);
    const hashEvery = Math.floor(positive(found.hashEvery, 30)) || 30;
    const leadCap = Math.floor(positive(found.leadCap, 30)) || 30;
    const startsInMs = positive(found.startsInMs, 0);
    const emit = (m) => {
      try {
        send(m);
      } catch {
        // The close is what ends a match, not a failed send.
      }
    };

    // pred is the state at V. Ticks [V, L) ran on inputs a later frame proved wrong (or
    // were confirmed past V) and are re-simulated on the next display frame: C <= V <= L.
    let pred = sim.createMatch(config);
    let L = 0;
    let C = 0;
    let V = 0;
    const snaps = new Map();
    const used = new Map();
    const pending = new Map();
    const log = [];
    const mine = new Map();
    const lastBits = new Array(seats).fill(0);
    const ownHashes = new Map();
    const serverHashes = new Map();
    let lastSent = -1;
    let base = now() + startsInMs;
    let lead = 1;
    let clean = 0;
    let finalTick = -1;
    let snapAsked = -1;
    let root = null;
    let rootTick = 0;
    let resultMsg = null;

    const session = {
      status: "starting",
      matchId: found.matchId,
      mode: found.mode !== undefined ? found.mode : config.mode,
      you,
      config,
      players: Array.isArray(found.players)
        ? found.players
        : config.players.map((p) => ({ id: p.id, name: p.name !== undefined ? p.name : String(p.id) })),
      rollbacks: 0,
      resimTicks: 0,
      desyncs: 0,
      resyncs: 0,
      snapshots: 0,
      lateOwn: 0,
      stalls: 0,
      finalHash: null,
      hashAgrees: null,
      result: null,
      error: null,
      update: guarded(update, () => ({ steps: 0, alpha: 0 })),
      view,
      forfeit,
      replay: () => sim.encodeReplay(config, log),
      start,
      onMessage: guarded(onMessage, () => undefined),
      onClose,
      // For tests and the soak bench: where the clock stands.
      get confirmed() {
        return C;
      },
      get local() {
        return L;
      },
      get lead() {
        return lead;
      },
      get confirmedState() {
        return stateAtC();
      },
    };

    const own = config.players[you].id;
    const live = () => session.status === "starting" || session.status === "playing";

    // A server state can pass every check and still hold something the modes choke on ticks
    // later. Whatever the simulation throws ends the match for this window; it must not escape
    // into the socket handler or the frame clock, where it would throw again on every tick.
    function broke(e) {
      if (!live()) return;
      console.error("arena match: the simulation failed, out of sync:", e);
      outOfSync();
    }

    function guarded(fn, fallback) {
      return (...args) => {
        try {
          return fn(...args);
        } catch (e) {
          broke(e);
          return fallback();
        }
      };
    }

    let shown = null;
    function view() {
      try {
        settle();
        shown = sim.view(pred);
      } catch (e) {
        broke(e);
      }
      return shown;
    }

    function sendInput(t, inp) {
      if (t <= lastSent || t > C + leadCap) return;
      mine.set(t, inp);
      lastSent = t;
      emit(wire(t, inp));
    }

    function start() {
      sendInput(0, { b: 0 });
      sendInput(1, { b: 0 });
    }

    function predicted(t) {
      const frame = pending.get(t);
      return frame || guess(t);
    }

    // What tick t would run on without its confirmed frame.
    function guess(t) {
      const out = new Array(seats);
      for (let i = 0; i < seats; i++) {
        const sent = i === you ? mine.get(t) : undefined;
        out[i] = sent || { b: lastBits[i] };
      }
      return out;
    }

    function advance(t) {
      snaps.set(t, sim.clone(pred));
      const inputs = predicted(t);
      used.set(t, inputs);
      sim.step(pred, inputs);
    }

    function stateAtC() {
      return V === C ? pred : snaps.get(C);
    }

    // Re-simulates the ticks a frame proved wrong, from the earliest one, on today's guesses.
    function settle() {
      for (; V < L; V++) {
        advance(V);
        session.resimTicks += 1;
      }
    }

    function update(at, sample) {
      if (!live()) return { steps: 0, alpha: 0 };
      const pos = (at - base) / tickMs;
      if (!(pos >= 0)) return { steps: 0, alpha: 0 };
      session.status = "playing";
      settle();
      const whole = Math.floor(pos);
      const target = whole + lead;
      let steps = 0;
      while (L < target && steps < MAX_CATCHUP) {
        if (L - C >= MAX_PREDICT) {
          session.stalls += 1;
          break;
        }
        let inp;
        try {
          inp = cleanInput(typeof sample === "function" ? sample(L) : undefined);
        } catch {
          inp = { b: 0 };
        }
        sendInput(L + INPUT_DELAY, inp);
        advance(L);
        L += 1;
        V = L;
        steps += 1;
      }
      return { steps, alpha: L >= target ? pos - whole : 0 };
    }

    function onFrame(m) {
      const t = m.tick;
      if (!Number.isInteger(t) || t < C || t > C + leadCap + FRAME_MARGIN) return;
      if (!Array.isArray(m.inputs) || m.inputs.length !== seats) return;
      if (!pending.has(t)) pending.set(t, m.inputs.map(cleanInput));
      const moved = now() - (t + 1) * tickMs;
      if (moved < base) base = moved;
      applyFrames();
    }

    function applyFrames() {
      while (live() && pending.has(C)) {
        const frame = pending.get(C);
        for (let i = 0; i < seats; i++) lastBits[i] = frame[i].b;
        const sent = mine.get(C);
        if (sent && !sameInput(frame[you], sent)) {
          session.lateOwn += 1;
          clean = 0;
          lead = Math.min(lead + 1, LEAD_MAX);
        } else {
          clean += 1;
          if (clean >= LEAD_DECAY_TICKS) {
            clean = 0;
            lead = Math.max(lead - 1, 0);
          }
        }
        if (C < V) {
          if (!sameFrame(frame, used.get(C))) {
            pred = snaps.get(C);
            for (let t = C + 1; t < V; t++) {
              snaps.delete(t);
              used.delete(t);
            }
            sim.step(pred, frame);
            used.set(C, frame);
            V = C + 1;
            session.rollbacks += 1;
          }
        } else {
          // Already owed a re-run (or the server is ahead): the frame is simply stepped.
          if (C < L && !sameFrame(frame, guess(C))) session.rollbacks += 1;
          sim.step(pred, frame);
          V += 1;
          if (L < V) L = V;
        }
        if (eager) settle();
        pending.delete(C);
        snaps.delete(C);
        used.delete(C);
        mine.delete(C - OWN_KEEP);
        log.push(frame);
        C += 1;
        if (C % hashEvery === 0) ownHashes.set(C, sim.hash(stateAtC()));
        if (C === finalTick) {
          finish();
          return;
        }
      }
      if (!live()) return;
      if (snapAsked >= 0 && C - snapAsked > SNAP_WAIT) {
        outOfSync();
        return;
      }
      compareHashes();
    }

    function compareHashes() {
      for (const [t, h] of serverHashes) {
        if (!live()) return;
        if (!ownHashes.has(t)) continue;
        const mineH = ownHashes.get(t);
        serverHashes.delete(t);
        ownHashes.delete(t);
        if (mineH === h || snapAsked >= 0) continue;
        session.desyncs += 1;
        resync(t, h);
      }
    }

    function resimFromC() {
      snaps.clear();
      used.clear();
      for (V = C; V < L; V++) advance(V);
    }

    function resync(t, h) {
      let s;
      let k;
      if (root) {
        s = sim.clone(root);
        k = rootTick;
      } else {
        s = sim.createMatch(config);
        k = 0;
      }
      for (; k < t; k++) sim.step(s, log[k]);
      if (sim.hash(s) !== h) {
        if (session.snapshots >= MAX_SNAPSHOTS) {
          outOfSync();
          return;
        }
        session.snapshots += 1;
        snapAsked = C;
        emit({ t: "resync" });
        return;
      }
      for (; k < C; k++) {
        sim.step(s, log[k]);
        if ((k + 1) % hashEvery === 0 && ownHashes.has(k + 1)) ownHashes.set(k + 1, sim.hash(s));
      }
      pred = s;
      resimFromC();
      session.resyncs += 1;
    }

    function onSnapshot(m) {
      if (snapAsked < 0) return;
      let ok = Number.isInteger(m.tick) && m.tick === C && Number.isInteger(m.h) && isRecord(m.state);
      if (ok) {
        try {
          ok = sim.hash(m.state) === m.h;
        } catch {
          ok = false;
        }
      }
      if (ok) ok = fitsMatch(sim, m.state, config, C);
      if (!ok) {
        outOfSync();
        return;
      }
      snapAsked = -1;
      root = sim.clone(m.state);
      rootTick = C;
      pred = sim.clone(m.state);
      ownHashes.clear();
      if (L < C) L = C;
      resimFromC();
      session.resyncs += 1;
      applyFrames();
    }

    function onHash(m) {
      if (!Number.isInteger(m.tick) || !Number.isInteger(m.h)) return;
      serverHashes.set(m.tick, m.h);
      compareHashes();
    }

    function onResult(m) {
      resultMsg = m;
      finalTick = Number.isInteger(m.ticks) ? m.ticks : C;
      const forfeit = isRecord(m.result) ? m.result.forfeit : undefined;
      if (C >= finalTick || (forfeit !== undefined && forfeit === own)) finish();
    }

    function finish() {
      const state = stateAtC();
      pred = state;
      L = C;
      V = C;
      snaps.clear();
      used.clear();
      pending.clear();
      session.finalHash = sim.hash(state);
      const theirs = resultMsg ? resultMsg.finalHash : undefined;
      session.hashAgrees = resultMsg && C === finalTick && Number.isInteger(theirs) ? session.finalHash === theirs : null;
      session.result = resultMsg;
      session.status = "done";
    }

    function outOfSync() {
      session.status = "out_of_sync";
      session.error = "out_of_sync";
      snapAsked = -1;
      emit({ t: "leave" });
    }

    function forfeit() {
      if (live()) emit({ t: "leave" });
    }

    function onMessage(m) {
      if (!live() || !isRecord(m)) return;
      switch (m.t) {
        case "frame":
          onFrame(m);
          break;
        case "hash":
          onHash(m);
          break;
        case "snapshot":
          if (m.matchId === session.matchId) onSnapshot(m);
          break;
        case "result":
          if (m.matchId === session.matchId) onResult(m);
          break;
        default:
          break;
      }
    }

    function onClose(code) {
      if (session.status === "done" || session.status === "out_of_sync") return;
      session.status = "disconnected";
      if (code !== undefined) session.closeCode = code;
    }

    return session;
  }

  const EVENTS = ["welcome", "queued", "unqueued", "room", "room_closed", "room_left", "match", "result", "error", "close"];

  function connect(url, token, sim, makeSocket, clock) {
    const now = typeof clock === "function" ? clock : defaultClock;
    const handlers = Object.create(null);
    for (const e of EVENTS) handlers[e] = [];
    let byUs = false;

    function raise(event, value) {
      for (const fn of handlers[event].slice()) {
        try {
          fn(value, lobby);
        } catch (e) {
          console.error("arena lobby: " + event + " handler failed:", e);
        }
      }
    }

    function send(m) {
      if (lobby.status !== "open") return;
      try {
        socket.send(JSON.stringify(m));
      } catch {
        // The close is what ends the lobby.
      }
    }

    const lobby = {
      status: "connecting",
      player: null,
      modes: [],
      room: null,
      queued: null,
      match: null,
      errors: [],
      closeCode: null,
      closeReason: null,
      on(event, fn) {
        if (handlers[event] && typeof fn === "function") handlers[event].push(fn);
        return lobby;
      },
      queue: (mode, kit) => send({ t: "queue", mode, kit }),
      unqueue: () => send({ t: "unqueue" }),
      roomCreate: (mode, kit) => send({ t: "room_create", mode, kit }),
      roomJoin: (code, kit) => send({ t: "room_join", code: String(code === undefined || code === null ? "" : code).trim().toUpperCase(), kit }),
      roomStart: () => send({ t: "room_start" }),
      roomLeave: () => send({ t: "room_leave" }),
      close() {
        if (lobby.status === "closed" || lobby.status === "disconnected") return;
        byUs = true;
        lobby.status = "closed";
        try {
          socket.close(1000);
        } catch {
          // Already closing.
        }
      },
      has: (mode) => lobby.modes.includes(mode),
    };

    function onMessage(data) {
      let m;
      try {
        m = JSON.parse(typeof data === "string" ? data : String(data));
      } catch {
        return;
      }
      if (!isRecord(m) || typeof m.t !== "string") return;
      const match = lobby.match;
      switch (m.t) {
        case "welcome":
          lobby.player = m.player !== undefined ? m.player : null;
          lobby.modes = Array.isArray(m.modes) ? m.modes.filter((x) => typeof x === "string") : [];
          raise("welcome", m);
          break;
        case "queued":
          lobby.queued = m.mode !== undefined ? m.mode : null;
          raise("queued", m);
          break;
        case "unqueued":
          lobby.queued = null;
          raise("unqueued", m);
          break;
        case "room":
          lobby.room = m;
          raise("room", m);
          break;
        case "room_closed":
        case "room_left":
          lobby.room = null;
          raise(m.t, m);
          break;
        case "match_found": {
          lobby.queued = null;
          lobby.room = null;
          let session;
          try {
            session = createMatchSession(sim, m, send, now);
          } catch (e) {
            // A set-up this window cannot build: leave rather than hold the others up.
            console.error("arena lobby: match not started:", e);
            lobby.match = null;
            send({ t: "leave" });
            break;
          }
          lobby.match = session;
          session.start();
          raise("match", session);
          break;
        }
        case "frame":
        case "hash":
          if (match) match.onMessage(m);
          break;
        case "snapshot":
          if (match && m.matchId === match.matchId) match.onMessage(m);
          break;
        case "result":
          if (match && m.matchId === match.matchId) {
            match.onMessage(m);
            raise("result", m);
          }
          break;
        case "error":
          if (m.code !== "not_in_match") lobby.errors.push(m.code);
          raise("error", m);
          break;
        default:
          break;
      }
    }

    const socket = (typeof makeSocket === "function" ? makeSocket : (u) => new WebSocket(u))(url);
    socket.onopen = () => {
      if (lobby.status !== "connecting") return;
      lobby.status = "open";
      send({ t: "hello", token });
    };
    socket.onmessage = (ev) => onMessage(ev && ev.data !== undefined ? ev.data : ev);
    socket.onerror = () => {
      // A close follows.
    };
    socket.onclose = (ev) => {
      if (lobby.closeCode !== null) return;
      lobby.closeCode = ev && Number.isInteger(ev.code) ? ev.code : 1006;
      lobby.closeReason = ev && typeof ev.reason === "string" ? ev.reason : "";
      lobby.status = byUs ? "closed" : "disconnected";
      if (lobby.match) lobby.match.onClose(lobby.closeCode);
      raise("close", lobby.closeCode);
    };
    return lobby;
  }

  return Object.freeze({
    connect,
    createMatchSession,
    INPUT_DELAY,
    MAX_PREDICT,
    MAX_CATCHUP,
    MAX_SNAPSHOTS,
    SNAP_WAIT,
    LEAD_MAX,
    LEAD_DECAY_TICKS,
    cleanInput,
    sameInput,
    sameFrame,
  });
});
0 && (module.exports = { connect, createMatchSession, INPUT_DELAY, MAX_PREDICT, MAX_CATCHUP, MAX_SNAPSHOTS, SNAP_WAIT, LEAD_MAX, LEAD_DECAY_TICKS, cleanInput, sameInput, sameFrame });
