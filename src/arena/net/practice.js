// Practice: a live mode played offline against the mode's bots. To the window it looks like a
// live match session, but it sends nothing anywhere and ranks nothing.
//
// Loads as a page script (registered as "practice.js" in BrambleArenaParts, page global
// ArenaPractice) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["practice.js"] = globalThis.ArenaPractice = factory();
  }
})(function () {
  "use strict";

  const SEATS = Object.freeze({ raid: 2, hill: 4, relay: 4, dance: 2 });
  // The seating the arena server makes: team modes snake the rating order.
  const TEAMS = Object.freeze({ relay: Object.freeze([0, 1, 1, 0]) });
  // Where the server ends a live match with no winner.
  const MAX_TICKS = Object.freeze({ raid: 10800, hill: 14400, relay: 14400, dance: 10800 });
  const MAX_CATCHUP = 8;
  const TICK_MS = 1000 / 60;

  const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  function cleanInput(inp) {
    const raw = typeof inp === "number" ? inp : isRecord(inp) ? inp.b : undefined;
    const out = { b: Number.isInteger(raw) && raw >= 0 && raw <= 31 ? raw : 0 };
    const d = isRecord(inp) ? inp.drag : undefined;
    if (isRecord(d) && Number.isInteger(d.w) && Number.isInteger(d.x) && Number.isInteger(d.y)) {
      out.drag = { w: d.w, x: d.x, y: d.y };
    }
    return out;
  }

  function lineUp(mode, kit, kits) {
    if (!own(SEATS, mode)) throw new Error("no practice for mode " + mode);
    const rest = kits.filter((k) => k !== kit).concat([kit]);
    const teams = TEAMS[mode];
    const players = [];
    for (let i = 0; i < SEATS[mode]; i++) {
      players.push({
        id: i === 0 ? "you" : "bot" + i,
        kit: i === 0 ? kit : rest[(i - 1) % rest.length],
        team: teams ? teams[i] : i,
      });
    }
    return players;
  }

  function places(config, result) {
    const players = config.players;
    const out = {};
    if (isRecord(result) && Array.isArray(result.ranks)) {
      result.ranks.forEach((rank, i) => {
        for (const id of Array.isArray(rank) ? rank : [rank]) {
          if (typeof id === "string" && !own(out, id)) out[id] = i + 1;
        }
      });
      for (const p of players) if (!own(out, p.id)) out[p.id] = result.ranks.length + 1;
      return out;
    }
    const winner = isRecord(result) ? result.winner : null;
    const teamMode = own(TEAMS, config.mode);
    const top = players.find((p) => p.id === winner);
    let first;
    if (winner === null || winner === undefined) first = () => true;
    else if (top) first = (p) => p.id === winner || (teamMode && p.team === top.team);
    else if (teamMode && typeof winner === "number" && players.some((p) => p.team === winner)) first = (p) => p.team === winner;
    else first = () => true;
    for (const p of players) out[p.id] = first(p) ? 1 : 2;
    return out;
  }

  function createPracticeSession(sim, bots, mode, kit, seed) {
    const players = lineUp(mode, kit, Object.keys(sim.KITS));
    const config = { mode, seed: Number(seed) >>> 0, course: null, players };
    const state = sim.createMatch(config);
    const make = bots.botFor(mode);
    const seats = players.map((_, i) => (i === 0 ? null : make(state, i)));
    let start = null;

    const session = {
      practice: true,
      mode,
      config,
      you: 0,
      matchId: null,
      status: "starting",
      result: null,
      error: null,
      players: players.map((p) => ({ id: p.id, name: p.id === "you" ? "You" : "Bot" })),
      desyncs: 0,
      resyncs: 0,
      hashAgrees: null,
      finalHash: null,
      update,
      view: () => sim.view(state),
      forfeit,
      // For tests: the state being played.
      state: () => state,
    };

    const live = () => session.status === "starting" || session.status === "playing";

    function end(result, placed) {
      session.finalHash = sim.hash(state);
      session.result = { result, places: placed || places(config, result), practice: true };
      session.status = "done";
    }

    function update(now, sample) {
      if (!live()) return { steps: 0, alpha: session.status === "done" ? 1 : 0 };
      if (start === null) start = now;
      session.status = "playing";
      const pos = Math.max(0, (now - start) / TICK_MS);
      let steps = 0;
      while (state.tick < Math.floor(pos) && steps < MAX_CATCHUP) {
        const frame = new Array(seats.length);
        frame[0] = cleanInput(typeof sample === "function" ? sample(state.tick) : undefined);
        for (let i = 1; i < seats.length; i++) frame[i] = seats[i].input(state);
        sim.step(state, frame);
        steps += 1;
        const r = sim.result(state);
        if (r !== null) {
          end(r);
          break;
        }
        if (state.tick >= MAX_TICKS[mode]) {
          end({ winner: null, timeout: true });
          break;
        }
      }
      return { steps, alpha: session.status === "done" ? 1 : pos - Math.floor(pos) };
    }

    function forfeit() {
      if (!live()) return;
      const mine = players[0];
      const placed = {};
      const teamMode = own(TEAMS, mode);
      for (const p of players) placed[p.id] = p === mine || (teamMode && p.team === mine.team) ? 2 : 1;
      end({ forfeit: "you" }, placed);
    }

    return session;
  }

  return Object.freeze({ createPracticeSession, lineUp, places, cleanInput, SEATS, TEAMS, MAX_TICKS, MAX_CATCHUP });
});
0 && (module.exports = { createPracticeSession, lineUp, places, cleanInput, SEATS, TEAMS, MAX_TICKS, MAX_CATCHUP });
