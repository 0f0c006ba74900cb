// The lobby on a fake socket: what it sends, what it keeps and which messages it drops.
import test from "node:test";
import assert from "node:assert/strict";
import Live from "../../../src/arena/net/live.js";
import { standInSim } from "./rig.mjs";

const sim = standInSim();
const CONFIG = { mode: "raid", seed: 3, course: null, players: [{ id: "me", kit: "pipa", team: 0 }, { id: "you", kit: "jolter", team: 1 }] };

function fakeLobby() {
  const sent = [];
  let sock;
  const lobby = Live.connect("ws://x/v1/ws", "tok", sim, () => {
    sock = {
      send: (d) => sent.push(JSON.parse(d)),
      close: (code) => sock.onclose({ code, reason: "" }),
    };
    return sock;
  }, () => 0);
  const push = (m) => sock.onmessage({ data: typeof m === "string" ? m : JSON.stringify(m) });
  return { lobby, sent, push, sock: () => sock };
}

test("hello first, and nothing sent while not open", () => {
  const { lobby, sent, sock } = fakeLobby();
  assert.equal(lobby.status, "connecting");
  lobby.queue("raid", "pipa");
  assert.deepEqual(sent, []);
  sock().onopen();
  assert.deepEqual(sent, [{ t: "hello", token: "tok" }]);
  lobby.roomJoin(" ab12cd\n", "pipa");
  assert.deepEqual(sent.at(-1), { t: "room_join", code: "AB12CD", kit: "pipa" });
  sock().send = () => {
    throw new Error("gone");
  };
  lobby.unqueue();
  assert.equal(lobby.status, "open");
});

test("messages: junk ignored, errors kept but not not_in_match, a handler that throws spares the rest", (t) => {
  const { lobby, push, sock } = fakeLobby();
  sock().onopen();
  const seen = [];
  const logged = t.mock.method(console, "error", () => {});
  lobby.on("error", () => {
    throw new Error("first handler");
  });
  lobby.on("error", (m) => seen.push(m.code));
  push("not json");
  push({ code: "x" });
  push({ t: 5 });
  push({ t: "welcome", player: { id: "me" }, modes: "raid" });
  assert.deepEqual(lobby.modes, []);
  push({ t: "welcome", player: { id: "me" }, modes: ["raid", 4, "relay"] });
  assert.deepEqual(lobby.modes, ["raid", "relay"]);
  assert.equal(lobby.has("relay"), true);
  push({ t: "error", code: "busy" });
  push({ t: "error", code: "not_in_match" });
  assert.deepEqual(lobby.errors, ["busy"]);
  assert.deepEqual(seen, ["busy", "not_in_match"]);
  assert.equal(logged.mock.callCount(), 2);
  push({ t: "queued", mode: "raid" });
  assert.equal(lobby.queued, "raid");
  push({ t: "room", code: "ABCDEF", host: "me", players: ["me"] });
  push({ t: "room_left" });
  assert.equal(lobby.room, null);
});

test("a match: started with its first inputs; a late snapshot or result of another match is dropped", (t) => {
  const { lobby, sent, push, sock } = fakeLobby();
  sock().onopen();
  push({ t: "queued", mode: "raid" });
  const results = [];
  lobby.on("result", (m) => results.push(m.matchId));
  push({ t: "match_found", matchId: "m2", mode: "raid", you: 0, config: CONFIG, players: [] });
  const s = lobby.match;
  assert.equal(lobby.queued, null);
  assert.deepEqual(sent.slice(1).map((m) => [m.t, m.tick]), [["input", 0], ["input", 1]]);
  push({ t: "result", matchId: "m1", ticks: 0, result: { winner: null }, finalHash: 0 });
  push({ t: "snapshot", matchId: "m1", tick: 0, h: 0, state: {} });
  assert.equal(s.status, "starting");
  assert.deepEqual(results, []);
  push({ t: "result", matchId: "m2", ticks: 0, result: { winner: null }, finalHash: sim.hash(sim.createMatch(CONFIG)) });
  assert.deepEqual(results, ["m2"]);
  assert.equal(s.status, "done");
  assert.equal(s.hashAgrees, true);

  // A set-up this window cannot build: it leaves instead of throwing in the socket handler.
  const logged = t.mock.method(console, "error", () => {});
  push({ t: "match_found", matchId: "m3", mode: "raid", you: 0, config: { ...CONFIG, mode: "nope" } });
  push({ t: "match_found", matchId: "m4", mode: "raid", you: 2, config: CONFIG });
  assert.equal(lobby.match, null);
  assert.deepEqual(sent.slice(-2), [{ t: "leave" }, { t: "leave" }]);
  assert.equal(logged.mock.callCount(), 2);
});

test("closes: the match in hand is told; the window's own close is 1000", () => {
  const a = fakeLobby();
  a.sock().onopen();
  a.push({ t: "match_found", matchId: "m1", mode: "raid", you: 1, config: CONFIG });
  const codes = [];
  a.lobby.on("close", (c) => codes.push(c));
  a.sock().onclose({ code: 1006 });
  assert.deepEqual([a.lobby.status, a.lobby.closeCode, a.lobby.closeReason], ["disconnected", 1006, ""]);
  assert.equal(a.lobby.match.status, "disconnected");
  assert.deepEqual(codes, [1006]);

  const b = fakeLobby();
  b.sock().onopen();
  let closedWith;
  b.sock().close = (code) => (closedWith = code);
  b.lobby.close();
  assert.equal(closedWith, 1000);
  assert.equal(b.lobby.status, "closed");
  const n = b.sent.length;
  b.lobby.queue("raid", "pipa");
  assert.equal(b.sent.length, n);
  b.sock().onclose({ code: 1000, reason: "bye" });
  assert.deepEqual([b.lobby.status, b.lobby.closeCode, b.lobby.closeReason], ["closed", 1000, "bye"]);
});
