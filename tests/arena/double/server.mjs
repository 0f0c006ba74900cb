// A stand-in for the arena server: HTTP and WebSocket on one loopback port, running the real
// simulation, with knobs for the faults a live match has to survive. Used by the net tests and
// bench/arena-live-soak.mjs.
//
// Time: match ticks, frame delivery and input arrival follow `clock` (virtual in the tests,
// the wall clock in the bench). With `manual` the caller drives everything through pump();
// otherwise a short interval does. HTTP and the hello timer run on real time.
//
// Serving: loopback on a free port by default; `tls` ({ key, cert }) serves https and wss,
// `listen` ({ port, host } or { path } for a Unix socket) picks where; `onEvent` hears each
// match start and result.
import http from "node:http";
import https from "node:https";
import { WebSocketServer } from "ws";
import realSim from "../../../src/arena/sim/index.js";

export const SEATS = Object.freeze({ raid: 2, hill: 4, relay: 4, dance: 2 });
export const MAX_TICKS = Object.freeze({ raid: 10800, hill: 14400, relay: 14400, dance: 10800 });
const TEAMS = Object.freeze({ relay: [0, 1, 1, 0] });

// Fault knobs; tests change them on the fly (double.knobs.x = ...).
export function defaultKnobs() {
  return {
    jitterMs: [0, 0], // one-way delay of match traffic, both directions, drawn per message
    lateInputs: null, // { p, ms }: this share of inputs arrives ms later still
    hold: null, // { seat }: frames for that seat are kept back until hold is cleared
    batch: 0, // frames to a window go out in groups of this many
    stallUntil: 0, // no tick closes before this time
    duplicates: 0, // share of frames sent twice
    wrongHash: null, // { tick, seat? }: the hash for that tick is off by one
    snapshot: "good", // "good" | "early" | "missing" | "bad" | "mismatch"
    staleFirst: false, // a snapshot or result with an older match id goes out first
    maxTicks: null, // per mode override of the no-winner end
    helloMs: 2000,
    guestDelayMs: 0,
  };
}

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    s = (s + 0x6d2b79f5) >>> 0;
    let t = Math.imul(s ^ (s >>> 15), s | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function cleanIn(m) {
  const out = { b: Number.isInteger(m.b) && m.b >= 0 && m.b <= 31 ? m.b : 0 };
  const d = m.drag;
  if (d && typeof d === "object" && Number.isInteger(d.w) && Number.isInteger(d.x) && Number.isInteger(d.y)) {
    out.drag = { w: d.w, x: d.x, y: d.y };
  }
  return out;
}

function placesOf(config, result) {
  const ids = config.players.map((p) => p.id);
  const out = {};
  if (result && Array.isArray(result.ranks)) {
    result.ranks.forEach((r, i) => {
      for (const id of Array.isArray(r) ? r : [r]) if (!(id in out)) out[id] = i + 1;
    });
    for (const id of ids) if (!(id in out)) out[id] = result.ranks.length + 1;
    return out;
  }
  for (const id of ids) out[id] = 1;
  return out;
}

export async function startDouble(opts = {}) {
  const sim = opts.sim || realSim;
  const clock = opts.clock || (() => performance.now());
  const knobs = Object.assign(defaultKnobs(), opts.knobs || {});
  const tickMs = opts.tickMs || 1000 / 60;
  const hashEvery = opts.hashEvery || 30;
  const leadCap = opts.leadCap || 30;
  const startsInMs = opts.startsInMs ?? 0;
  const random = rng(opts.seed ?? 1);
  const liveModes = opts.modes || Object.keys(sim.MODES).filter((m) => m !== "perchrun");

  const players = new Map(); // token -> player
  const byId = new Map();
  const runs = [];
  const replies = [];
  const requests = [];
  const conns = new Set();
  const queues = new Map();
  const rooms = new Map();
  const matches = new Set();
  const counts = { guestPosts: 0, sent: 0, received: 0 };
  let nextId = 1;
  let nextMatch = 1;
  let nextRun = 1000;
  let daily = { day: "2026-12-26", seed: 4242, endsAt: Date.UTC(2026, 11, 27) };

  function newPlayer() {
    const n = nextId++;
    const p = { id: "g" + n, name: "Guest " + n, token: "tok-" + n + "-" + Math.floor(random() * 1e9), friendCode: "FC" + (1000 + n) };
    players.set(p.token, p);
    byId.set(p.id, p);
    return p;
  }

  // ---- HTTP ----
  const cors = {
    "access-control-allow-origin": "*",
    "access-control-allow-headers": "authorization, content-type",
    "access-control-allow-methods": "GET, POST, OPTIONS",
    "access-control-expose-headers": "retry-after",
  };

  function answer(res, status, body, headers = {}) {
    const text = typeof body === "string" ? body : JSON.stringify(body);
    res.writeHead(status, { ...cors, "content-type": typeof body === "string" ? "text/html" : "application/json", ...headers });
    res.end(text);
  }

  function whoIs(req) {
    const m = /^Bearer (.+)$/.exec(req.headers.authorization || "");
    return m ? players.get(m[1]) || null : null;
  }

  function board(day, kit) {
    const list = runs.filter((r) => r.day === day && (!kit || r.kit === kit)).sort((a, b) => a.ticks - b.ticks || a.runId - b.runId);
    return list.map((r, i) => ({ rank: i + 1, runId: r.runId, playerId: r.playerId, name: r.name, kit: r.kit, ticks: r.ticks }));
  }

  async function route(req, res, body) {
    const url = new URL(req.url, "http://x");
    const path = url.pathname;
    const canned = replies.find((r) => r.method === req.method && r.path === path && r.times !== 0);
    if (canned) {
      if (canned.times > 0) canned.times -= 1;
      if (canned.delayMs) await new Promise((r) => setTimeout(r, canned.delayMs));
      if (canned.raw !== undefined) {
        res.writeHead(canned.status, { ...cors, ...(canned.headers || {}) });
        res.end(canned.raw);
      } else answer(res, canned.status, canned.body ?? {}, canned.headers);
      return;
    }
    if (req.method === "POST" && path === "/v1/guest") {
      counts.guestPosts += 1;
      if (knobs.guestDelayMs) await new Promise((r) => setTimeout(r, knobs.guestDelayMs));
      const p = newPlayer();
      return answer(res, 201, { id: p.id, token: p.token, name: p.name, friendCode: p.friendCode });
    }
    if (req.method === "GET" && path === "/v1/daily") return answer(res, 200, daily);
    if (req.method === "POST" && path === "/v1/run") {
      const who = whoIs(req);
      if (!who) return answer(res, 401, { error: "unauthorized" });
      let run;
      let decoded;
      try {
        const sent = JSON.parse(body);
        if (sent.day !== daily.day) return answer(res, 400, { error: "wrong_day" });
        run = JSON.parse(sent.replay);
        decoded = sim.decodeReplay(run);
      } catch {
        return answer(res, 400, { error: "bad_replay" });
      }
      const cfg = decoded.config;
      if (cfg.mode !== "perchrun" || cfg.seed !== daily.seed || JSON.stringify(cfg.course ?? null) !== JSON.stringify(daily.course ?? null)) {
        return answer(res, 400, { error: "wrong_seed" });
      }
      if (cfg.players.length !== 1 || cfg.players[0].id !== who.id) return answer(res, 400, { error: "wrong_player" });
      const out = sim.replay(run);
      if (!out.result || out.result.winner !== who.id) return answer(res, 400, { error: "flag_not_reached" });
      const kit = cfg.players[0].kit;
      const ticks = out.result.scores[who.id];
      const old = runs.find((r) => r.day === daily.day && r.kit === kit && r.playerId === who.id);
      let stored = false;
      if (!old || ticks < old.ticks) {
        if (old) runs.splice(runs.indexOf(old), 1);
        runs.push({ runId: nextRun++, day: daily.day, kit, playerId: who.id, name: who.name, ticks, replay: JSON.stringify(run) });
        stored = true;
      }
      const mine = runs.find((r) => r.day === daily.day && r.kit === kit && r.playerId === who.id);
      const rank = board(daily.day, kit).find((r) => r.playerId === who.id).rank;
      return answer(res, 200, { stored, rank, kit, best: mine.ticks });
    }
    if (req.method === "GET" && path === "/v1/board") {
      return answer(res, 200, { runs: board(url.searchParams.get("day") || daily.day, url.searchParams.get("kit") || "") });
    }
    let m = /^\/v1\/ghost\/(\d+)$/.exec(path);
    if (req.method === "GET" && m) {
      const run = runs.find((r) => r.runId === Number(m[1]));
      if (!run) return answer(res, 404, { error: "not_found" });
      const who = whoIs(req);
      if (run.day === daily.day && (!who || who.id !== run.playerId)) return answer(res, 403, { error: "ghost_locked_until_day_ends" });
      return answer(res, 200, { replay: run.replay });
    }
    if (req.method === "GET" && path === "/v1/season") {
      return answer(res, 200, { season: 1, preseason: false, startsAt: 0, endsAt: daily.endsAt, placement: 5, families: ["duel", "party"], tiers: ["bronze", "silver", "gold"] });
    }
    m = /^\/v1\/profile\/([A-Za-z0-9_]{1,40})$/.exec(path);
    if (req.method === "GET" && m) {
      if (!byId.has(m[1])) return answer(res, 404, { error: "not_found" });
      return answer(res, 200, { ratings: [{ family: "duel", games: 0, tier: "bronze", division: 3, rating: 1000, wins: 0 }] });
    }
    return answer(res, 404, { error: "not_found" });
  }

  const onEvent = opts.onEvent || (() => {});
  const handle = (req, res) => {
    let body = "";
    req.setEncoding("utf8");
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      requests.push({ method: req.method, url: req.url, headers: { ...req.headers }, body });
      if (req.method === "OPTIONS") {
        res.writeHead(204, cors);
        res.end();
        return;
      }
      route(req, res, body).catch((e) => answer(res, 500, { error: "internal", detail: String(e) }));
    });
  };
  const server = opts.tls ? https.createServer(opts.tls, handle) : http.createServer(handle);

  // ---- WebSocket ----
  const wss = new WebSocketServer({ server, path: "/v1/ws" });

  function jitter() {
    const [a, b] = knobs.jitterMs;
    return a + random() * (b - a);
  }

  // Immediate lobby traffic; match traffic goes through the ordered outbox.
  function sendNow(c, m) {
    if (c.ws.readyState !== 1) return;
    counts.sent += 1;
    c.ws.send(JSON.stringify(m));
  }

  function sendLater(c, m) {
    const due = Math.max(c.lastDue, clock() + jitter());
    c.lastDue = due;
    c.outbox.push({ due, m });
  }

  // One window's match traffic keeps its order: a hash, state or result that follows a held or
  // batched frame waits behind it, so a state still lands right after the frames before it.
  function sendInOrder(c, m) {
    if (c.held.length) c.held.push(m);
    else if (c.batch.length) c.batch.push(m);
    else sendLater(c, m);
  }

  function flushBatch(c) {
    for (const f of c.batch.splice(0)) sendLater(c, f);
  }

  function lobbyError(c, code) {
    sendNow(c, { t: "error", code });
  }

  function kitOf(k) {
    return typeof k === "string" && Object.prototype.hasOwnProperty.call(sim.KITS, k) ? k : "pipa";
  }

  function startMatch(entries, mode) {
    const teams = TEAMS[mode];
    const config = {
      mode,
      seed: Math.floor(random() * 2 ** 31),
      course: null,
      players: entries.map((e, i) => ({ id: e.c.player.id, kit: e.kit, team: teams ? teams[i] : i })),
    };
    const match = {
      id: "m" + nextMatch++,
      mode,
      config,
      state: sim.createMatch(config),
      seats: entries.map((e) => e.c),
      inputs: entries.map(() => new Map()),
      lastBits: entries.map(() => 0),
      next: 0,
      start: clock() + startsInMs,
      over: false,
      inbox: [],
    };
    matches.add(match);
    onEvent({ t: "match", matchId: match.id, mode, players: config.players.map((p) => p.id) });
    entries.forEach((e, i) => {
      e.c.match = match;
      e.c.seat = i;
      e.c.queued = null;
      e.c.room = null;
      sendNow(e.c, {
        t: "match_found",
        matchId: match.id,
        mode,
        you: i,
        config,
        players: entries.map((x) => ({ id: x.c.player.id, name: x.c.player.name })),
        tickMs,
        hashEvery,
        leadCap,
        startsInMs,
      });
    });
    return match;
  }

  function endMatch(match, result) {
    match.over = true;
    const places = placesOf(match.config, result);
    const ratings = {};
    for (const p of match.config.players) ratings[p.id] = { after: 1000 + (places[p.id] === 1 ? 12 : -12) };
    const out = { t: "result", matchId: match.id, ticks: match.state.tick, result, finalHash: sim.hash(match.state), places, ratings };
    onEvent(out);
    match.seats.forEach((c) => {
      if (!c) return;
      if (knobs.staleFirst) sendInOrder(c, { ...out, matchId: "m0", ticks: 1, finalHash: 0 });
      sendInOrder(c, out);
      // The last group goes out with the result.
      flushBatch(c);
      c.match = null;
      c.seat = -1;
    });
    matches.delete(match);
  }

  function releaseHeld(c) {
    for (const f of c.held.splice(0)) sendLater(c, f);
  }

  function sendFrame(c, seat, frame) {
    if (knobs.hold && knobs.hold.seat === seat) {
      c.held.push(frame);
      c.heldFor = seat;
      return;
    }
    releaseHeld(c);
    if (knobs.batch > 1) {
      c.batch.push(frame);
      if (c.batch.filter((m) => m.t === "frame").length < knobs.batch) return;
      flushBatch(c);
      return;
    }
    sendLater(c, frame);
    if (knobs.duplicates && random() < knobs.duplicates) sendLater(c, frame);
  }

  function closeTick(match) {
    const t = match.next;
    const frame = match.seats.map((_, i) => {
      const inp = match.inputs[i].get(t);
      match.inputs[i].delete(t);
      return inp || { b: match.lastBits[i] };
    });
    frame.forEach((inp, i) => (match.lastBits[i] = inp.b));
    sim.step(match.state, frame);
    match.next += 1;
    const fm = { t: "frame", tick: t, inputs: frame };
    match.seats.forEach((c, i) => c && sendFrame(c, i, fm));
    const at = match.state.tick;
    if (at % hashEvery === 0) {
      const h = sim.hash(match.state);
      match.seats.forEach((c, i) => {
        if (!c) return;
        const wrong = knobs.wrongHash && knobs.wrongHash.tick === at && (knobs.wrongHash.seat === undefined || knobs.wrongHash.seat === i);
        sendInOrder(c, { t: "hash", tick: at, h: wrong ? (h ^ 1) >>> 0 : h });
      });
    }
    const result = sim.result(match.state);
    const cap = (knobs.maxTicks && knobs.maxTicks[match.mode]) || MAX_TICKS[match.mode] || 14400;
    if (result !== null) endMatch(match, result);
    else if (at >= cap) endMatch(match, { winner: null, timeout: true });
  }

  function snapshotFor(c, match) {
    const kind = knobs.snapshot;
    if (kind === "missing") return;
    let state = sim.clone(match.state);
    if (kind === "early") sim.step(state, match.lastBits.map((b) => ({ b })));
    if (kind === "bad") state = { v: 1, tick: state.tick, mode: state.mode, players: "none" };
    let h = sim.hash(state);
    if (kind === "mismatch") h = (h ^ 1) >>> 0;
    if (knobs.staleFirst) sendInOrder(c, { t: "snapshot", matchId: "m0", tick: state.tick, h: 1, state: { v: 1 } });
    sendInOrder(c, { t: "snapshot", matchId: match.id, tick: state.tick, h, state });
  }

  function forfeit(c) {
    const match = c.match;
    if (!match || match.over) return;
    endMatch(match, { forfeit: c.player.id });
  }

  function leaveQueueAndRoom(c) {
    if (c.queued) {
      const q = queues.get(c.queued) || [];
      queues.set(c.queued, q.filter((e) => e.c !== c));
      c.queued = null;
    }
    if (c.room) {
      const room = c.room;
      c.room = null;
      if (room.host === c.player.id) {
        rooms.delete(room.code);
        for (const e of room.members) if (e.c !== c) {
          e.c.room = null;
          sendNow(e.c, { t: "room_closed", code: room.code });
        }
      } else {
        room.members = room.members.filter((e) => e.c !== c);
        roomNews(room);
      }
      return true;
    }
    return false;
  }

  function roomNews(room) {
    const m = { t: "room", code: room.code, host: room.host, mode: room.mode, players: room.members.map((e) => e.c.player.id) };
    for (const e of room.members) sendNow(e.c, m);
  }

  function newCode() {
    const abc = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    let code;
    do {
      code = "";
      for (let i = 0; i < 6; i++) code += abc[Math.floor(random() * abc.length)];
    } while (rooms.has(code));
    return code;
  }

  function onLobby(c, m) {
    switch (m.t) {
      case "queue": {
        if (!liveModes.includes(m.mode)) return lobbyError(c, "bad_mode");
        if (c.queued || c.room || c.match) return lobbyError(c, "busy");
        const q = queues.get(m.mode) || [];
        q.push({ c, kit: kitOf(m.kit) });
        queues.set(m.mode, q);
        c.queued = m.mode;
        sendNow(c, { t: "queued", mode: m.mode });
        if (q.length >= SEATS[m.mode]) startMatch(q.splice(0, SEATS[m.mode]), m.mode);
        return;
      }
      case "unqueue":
        if (c.queued) {
          leaveQueueAndRoom(c);
          sendNow(c, { t: "unqueued" });
        }
        return;
      case "room_create": {
        if (!liveModes.includes(m.mode)) return lobbyError(c, "bad_mode");
        if (c.queued || c.room || c.match) return lobbyError(c, "busy");
        const room = { code: newCode(), host: c.player.id, mode: m.mode, members: [{ c, kit: kitOf(m.kit) }] };
        rooms.set(room.code, room);
        c.room = room;
        roomNews(room);
        return;
      }
      case "room_join": {
        if (typeof m.code !== "string" || !/^[A-Z0-9]{6}$/.test(m.code)) return lobbyError(c, "bad_code");
        const room = rooms.get(m.code);
        if (!room) return lobbyError(c, "no_room");
        if (c.queued || c.room || c.match) return lobbyError(c, "busy");
        if (room.members.length >= SEATS[room.mode]) return lobbyError(c, "room_full");
        room.members.push({ c, kit: kitOf(m.kit) });
        c.room = room;
        roomNews(room);
        return;
      }
      case "room_start": {
        const room = c.room;
        if (!room || room.host !== c.player.id) return lobbyError(c, "no_room");
        if (room.members.length < SEATS[room.mode]) return lobbyError(c, "not_enough_players");
        rooms.delete(room.code);
        startMatch(room.members, room.mode);
        return;
      }
      case "room_leave":
        if (c.room) {
          leaveQueueAndRoom(c);
          sendNow(c, { t: "room_left" });
        }
        return;
      case "input":
      case "resync":
      case "leave":
        if (!c.match) return lobbyError(c, "not_in_match");
        c.lastIn = Math.max(c.lastIn, clock() + jitter());
        inboxAdd(c.match.inbox, { due: c.lastIn, c, m });
        return;
      default:
        return;
    }
  }

  function onMatchMessage(c, m) {
    const match = c.match;
    if (!match || match.over) return;
    if (m.t === "leave") return forfeit(c);
    if (m.t === "resync") return snapshotFor(c, match);
    const t = m.tick;
    // Late inputs are lost: the seat repeats its last bits for that tick.
    if (!Number.isInteger(t) || t < match.next || t > match.next + leadCap + 2) return;
    const seat = c.seat;
    if (!match.inputs[seat].has(t)) match.inputs[seat].set(t, cleanIn(m));
  }

  wss.on("connection", (ws) => {
    const c = { ws, player: null, queued: null, room: null, match: null, seat: -1, outbox: [], held: [], batch: [], lastDue: 0, lastIn: 0 };
    conns.add(c);
    const helloTimer = setTimeout(() => ws.close(4001, "hello timeout"), knobs.helloMs);
    ws.on("message", (data) => {
      counts.received += 1;
      let m;
      try {
        m = JSON.parse(String(data));
      } catch {
        return;
      }
      if (!m || typeof m !== "object") return;
      if (!c.player) {
        clearTimeout(helloTimer);
        if (m.t !== "hello") return ws.close(4001, "hello first");
        const p = players.get(m.token);
        if (!p) return ws.close(4001, "bad token");
        c.player = p;
        sendNow(c, { t: "welcome", player: { id: p.id, name: p.name, friendCode: p.friendCode }, modes: liveModes });
        return;
      }
      if (m.t === "input" && knobs.lateInputs && random() < knobs.lateInputs.p) {
        // Held back on its way in: it queues behind everything sent after it too.
        c.lastIn = Math.max(c.lastIn, clock() + knobs.lateInputs.ms);
      }
      onLobby(c, m);
    });
    ws.on("close", () => {
      clearTimeout(helloTimer);
      conns.delete(c);
      leaveQueueAndRoom(c);
      if (c.match) {
        const match = c.match;
        match.seats[c.seat] = null;
        c.match = null;
        if (match.seats.every((s) => s === null)) {
          match.over = true;
          matches.delete(match);
        }
      }
    });
  });

  // In order of arrival, and among equal times of receipt: the pump runs every millisecond, and
  // sorting the inbox on each run was a good share of what a live bench's process allocated.
  function inboxAdd(inbox, e) {
    let i = inbox.length;
    while (i > 0 && inbox[i - 1].due > e.due) i--;
    inbox.splice(i, 0, e);
  }

  function pump() {
    const now = clock();
    // A match that ends here leaves the set; for-of over a set copes with that without a copy.
    for (const match of matches) {
      while (match.inbox.length && match.inbox[0].due <= now && !match.over) onMatchMessage(match.inbox[0].c, match.inbox.shift().m);
      while (!match.over && now >= knobs.stallUntil && now >= match.start + (match.next + 1) * tickMs) closeTick(match);
    }
    for (const c of conns) {
      // Held frames of a match that has ended go once the hold is lifted.
      if (c.held.length && !(knobs.hold && knobs.hold.seat === c.heldFor)) releaseHeld(c);
      while (c.outbox.length && c.outbox[0].due <= now) sendNow(c, c.outbox.shift().m);
    }
  }

  const where = opts.listen || { port: 0, host: "127.0.0.1" };
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(where, resolve);
  });
  const port = where.path ? null : server.address().port;
  const scheme = opts.tls ? "https" : "http";
  const timer = opts.manual ? null : setInterval(pump, 1);

  return {
    base: scheme + "://127.0.0.1:" + port,
    wsUrl: scheme.replace("http", "ws") + "://127.0.0.1:" + port + "/v1/ws",
    port,
    knobs,
    counts,
    requests,
    runs,
    // A stored run as the board holds it (for ghosts of other players and days).
    addRun(run) {
      const r = { runId: nextRun++, ...run };
      runs.push(r);
      return r;
    },
    players,
    matches,
    pump,
    // One canned answer (or `times` of them) for a method and path, ahead of the real one.
    reply(method, path, spec) {
      replies.unshift({ method, path, status: 200, times: 1, ...spec });
    },
    setDaily(d) {
      daily = { ...daily, ...d };
    },
    get daily() {
      return daily;
    },
    newPlayer,
    // Closes every socket with this code and reason (a server going away).
    dropAll(code = 1001, reason = "going away") {
      for (const c of conns) c.ws.close(code, reason);
    },
    idle: () => [...conns].every((c) => c.outbox.length === 0),
    async close() {
      if (timer) clearInterval(timer);
      for (const c of conns) c.ws.terminate();
      await new Promise((r) => wss.close(r));
      await new Promise((r) => server.close(r));
    },
  };
}
