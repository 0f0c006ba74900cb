// The arena HTTP client against the server double, and the guards that open the lobby.
import test from "node:test";
import assert from "node:assert/strict";
import WebSocket from "ws";
import { startDouble } from "../double/server.mjs";
import { memoryStore, standInSim, Live } from "./rig.mjs";
import Api from "../../../src/arena/net/api.js";
import Guards from "../../../src/arena/net/guards.js";

const { createApi, cleanBase, resolveBase, textFor, ApiError, GUEST_KEY, SERVER_KEY, DEFAULT_BASE } = Api;

test("server bases", () => {
  const cases = [
    ["https://arena.example.org", "https://arena.example.org"],
    ["https://arena.example.org:8443/", "https://arena.example.org:8443"],
    ["https://arena.example.org/api///", "https://arena.example.org/api"],
    ["https://arena.example.org/api?x=1#y", "https://arena.example.org/api"],
    ["http://127.0.0.1:9000/", "http://127.0.0.1:9000"],
    ["http://localhost:9000", "http://localhost:9000"],
    ["http://[::1]:9000", "http://[::1]:9000"],
    // Plain http would carry the pass in the clear past this machine.
    ["http://arena.example.org", null],
    ["ftp://arena.example.org", null],
    ["https://me:secret@arena.example.org", null],
    ["https://me@arena.example.org", null],
    ["javascript:alert(1)", null],
    ["arena.example.org", null],
    ["", null],
    [null, null],
  ];
  for (const [input, want] of cases) assert.equal(cleanBase(input), want, String(input));

  const store = memoryStore({ [SERVER_KEY]: "https://user@stored.example.org" });
  assert.equal(resolveBase("?server=ftp://x.example.org", store), DEFAULT_BASE);
  assert.equal(resolveBase("?server=https%3A%2F%2Fq.example.org%2F", store), "https://q.example.org");
  store.setItem(SERVER_KEY, "https://stored.example.org/");
  assert.equal(resolveBase("?server=ftp://x.example.org", store), "https://stored.example.org");
  assert.equal(resolveBase("", { getItem() { throw new Error("blocked"); } }), DEFAULT_BASE);
  assert.throws(() => createApi({ base: "ftp://x", storage: store }), (e) => e instanceof ApiError && e.code === "bad_base");
  assert.equal(createApi({ base: "https://a.example.org:8443/x/", storage: store }).wsUrl, "wss://a.example.org:8443/x/v1/ws");
  assert.equal(createApi({ base: "http://127.0.0.1:5", storage: store }).wsUrl, "ws://127.0.0.1:5/v1/ws");
});

test("sentences", () => {
  assert.equal(textFor("wrong_seed"), "That run was on a different course than today's.");
  assert.equal(textFor("timeout"), "The arena server is taking too long. Try again in a moment.");
  assert.equal(textFor("http_500"), "Something went wrong (http_500).");
  assert.equal(textFor("toString"), "Something went wrong (toString).");
  const e = new ApiError("rate_limited", 429, 7);
  assert.deepEqual([e.message, e.code, e.status, e.text, e.retryAfter], ["rate_limited", "rate_limited", 429, "The arena is busy. Try again in a few seconds.", 7]);
});

test("the HTTP client against the double", async (t) => {
  const double = await startDouble({ sim: standInSim(), manual: true });
  const store = memoryStore();
  const api = createApi({ base: double.base + "/", storage: store });
  // Only the time-out case gets a short limit: on a loaded machine a plain answer can take
  // longer. Its timer still starts before the double begins to hold the slow answer.
  const hasty = createApi({ base: double.base, storage: store, timeoutMs: 300 });
  const fails = async (p, code, status, extra = {}) => {
    await assert.rejects(p, (e) => {
      assert.ok(e instanceof ApiError);
      assert.deepEqual({ code: e.code, status: e.status, text: e.text, ...Object.fromEntries(Object.keys(extra).map((k) => [k, e[k]])) },
        { code, status, text: textFor(code), ...extra });
      return true;
    });
  };
  try {
    await t.test("answers and failures, call by call", async () => {
      const D = "/v1/daily";
      const S = "/v1/season";
      const cases = [
        ["a plain answer", null, () => api.daily(), (v) => assert.equal(v.day, double.daily.day)],
        ["429 with retry-after", [D, { status: 429, body: { error: "rate_limited" }, headers: { "retry-after": "7" } }],
          () => api.daily(), null, ["rate_limited", 429, { retryAfter: 7 }]],
        ["429 without a usable retry-after", [D, { status: 429, body: {}, headers: { "retry-after": "soon" } }],
          () => api.daily(), null, ["http_429", 429, { retryAfter: 0 }]],
        ["502 with an HTML body", [D, { status: 502, body: "<html>bad gateway</html>" }], () => api.daily(), null, ["bad_response", 502]],
        ["500 with an empty record", [S, { status: 500, body: {} }], () => api.season(), null, ["http_500", 500]],
        ["an error code of the server's", ["/v1/ghost/5", { status: 403, body: { error: "ghost_locked_until_day_ends" } }],
          () => api.ghost(5), null, ["ghost_locked_until_day_ends", 403]],
        ["a success that is not a record", [S, { status: 200, body: [1, 2] }], () => api.season(), null, ["bad_response", 200]],
        ["a success that is not JSON", [S, { status: 200, raw: "ok" }], () => api.season(), null, ["bad_response", 200]],
        ["an answer slower than the time-out", [S, { status: 200, body: {}, delayMs: 600 }], () => hasty.season(), null, ["timeout", 0]],
        ["an unknown run", null, () => api.ghost("77"), null, ["not_found", 404]],
        ["an unknown profile", null, () => api.profile("nobody_here"), null, ["not_found", 404]],
        ["a season", null, () => api.season(), (v) => assert.equal(v.season, 1)],
      ];
      for (const [name, canned, call, check, fail] of cases) {
        if (canned) double.reply("GET", canned[0], canned[1]);
        if (fail) await fails(call(), ...fail);
        else check(await call());
      }
      // Ids that cannot be one fail without a request.
      const before = double.requests.length;
      for (const bad of ["12a", 0, -3, 1.5, "", null]) await fails(api.ghost(bad), "not_found", 404);
      for (const bad of ["a/b", "a".repeat(41), "", "é", 5]) await fails(api.profile(bad), "not_found", 404);
      assert.equal(double.requests.length, before);
    });

    await t.test("the double answers pages of another origin", async () => {
      const pre = await fetch(double.base + "/v1/run", { method: "OPTIONS" });
      assert.equal(pre.status, 204);
      assert.match(pre.headers.get("access-control-allow-headers"), /authorization/);
      double.reply("GET", "/v1/daily", { status: 429, body: { error: "rate_limited" }, headers: { "retry-after": "3" } });
      const res = await fetch(double.base + "/v1/daily");
      assert.equal(res.headers.get("access-control-allow-origin"), "*");
      assert.equal(res.headers.get("access-control-expose-headers"), "retry-after");
      assert.equal(res.headers.get("retry-after"), "3");
    });

    await t.test("a server that is not there", async () => {
      const gone = createApi({ base: "http://127.0.0.1:1", storage: memoryStore() });
      await fails(gone.daily(), "offline", 0);
    });

    await t.test("the board's query is encoded and leaves out empty keys", async () => {
      await api.board("2026-12-26", "");
      await api.board("", "pipa&kit=jolter");
      await api.board();
      const urls = double.requests.filter((r) => r.url.startsWith("/v1/board")).map((r) => r.url);
      assert.deepEqual(urls, ["/v1/board?day=2026-12-26", "/v1/board?kit=pipa%26kit%3Djolter", "/v1/board"]);
    });

    await t.test("the guest pass: one POST for callers at once, kept per server, refreshed on demand", async () => {
      double.knobs.guestDelayMs = 50;
      const before = double.counts.guestPosts;
      const [a, b] = await Promise.all([api.guest(), api.guest()]);
      assert.equal(double.counts.guestPosts, before + 1);
      assert.equal(a, b);
      assert.deepEqual(JSON.parse(store.getItem(GUEST_KEY + double.base)), a);
      assert.deepEqual(api.me, a);
      assert.deepEqual(await api.guest(), a);
      const fresh = await api.guest({ fresh: true });
      assert.notEqual(fresh.token, a.token);
      assert.equal(double.counts.guestPosts, before + 2);
      double.knobs.guestDelayMs = 0;
      double.reply("POST", "/v1/guest", { status: 201, body: { id: 5, token: "t" } });
      await fails(api.guest({ fresh: true }), "bad_response", 201);
      // A store that refuses writes: the pass still serves this call.
      const blocked = { getItem: () => null, setItem() { throw new Error("full"); }, removeItem() { throw new Error("full"); } };
      const api2 = createApi({ base: double.base, storage: blocked });
      assert.equal(typeof (await api2.guest()).token, "string");
      assert.equal(api2.me, null);
      // A stored value without string id and token does not count.
      const odd = memoryStore({ [GUEST_KEY + double.base]: JSON.stringify({ id: 1, token: "x" }) });
      assert.equal(createApi({ base: double.base, storage: odd }).me, null);
    });

    await t.test("a 401 drops only the pass it was for", async () => {
      const old = await api.guest();
      double.reply("POST", "/v1/run", { status: 401, body: { error: "unauthorized" }, delayMs: 50 });
      const late = api.submitRun(double.daily.day, { v: 1 });
      await new Promise((r) => setTimeout(r, 10));
      const newer = await api.guest({ fresh: true });
      await fails(late, "unauthorized", 401);
      assert.deepEqual(api.me, newer);
      double.reply("POST", "/v1/run", { status: 401, body: { error: "unauthorized" } });
      await fails(api.submitRun(double.daily.day, "{}"), "unauthorized", 401);
      assert.equal(api.me, null);
      assert.notEqual(old.token, newer.token);
      api.forget();
    });

    await t.test("a run is sent with the pass, its replay as JSON text", async () => {
      const pass = await api.guest();
      await fails(api.submitRun(double.daily.day, { v: 1, config: {}, inputs: [] }), "bad_replay", 400);
      const sent = double.requests.at(-1);
      assert.equal(sent.headers.authorization, "Bearer " + pass.token);
      assert.equal(sent.headers["content-type"], "application/json");
      assert.deepEqual(JSON.parse(sent.body), { day: double.daily.day, replay: JSON.stringify({ v: 1, config: {}, inputs: [] }) });
      await fails(api.submitRun("2001-01-01", "{}"), "wrong_day", 400);
      assert.equal(api.me.token, pass.token, "a refused run keeps the pass");
      const get = double.requests.filter((r) => r.method === "GET").at(-1);
      assert.equal(get.headers.authorization, undefined);
    });
  } finally {
    await double.close();
  }
});

test("guards: one at a time and the latest drawing", async () => {
  let release;
  let runs = 0;
  const start = Guards.oneAtATime(async (x) => {
    runs += 1;
    await new Promise((r) => (release = r));
    if (x === "boom") throw new Error("boom");
    return x;
  });
  const first = start("a");
  assert.equal(start.busy, true);
  assert.equal(start("b"), undefined);
  release();
  assert.equal(await first, "a");
  assert.equal(start.busy, false);
  const failing = start("boom");
  release();
  await assert.rejects(failing, /boom/);
  assert.equal(start.busy, false);
  const thrower = Guards.oneAtATime(() => {
    throw new Error("sync");
  });
  await assert.rejects(thrower(), /sync/);
  assert.equal(thrower.busy, false);
  assert.equal(runs, 2);

  const draw = Guards.latest();
  const a = draw.next();
  const b = draw.next();
  assert.equal(draw.current(a), false);
  assert.equal(draw.current(b), true);
});

test("opening the lobby", async (t) => {
  const double = await startDouble({ sim: standInSim() });
  const sim = standInSim();
  const connect = (url, token) => Live.connect(url, token, sim, (u) => new WebSocket(u));
  try {
    await t.test("with the stored pass", async () => {
      const store = memoryStore();
      const client = createApi({ base: double.base, storage: store });
      const pass = await client.guest();
      const lobby = await Guards.openLobby({ client, connect });
      assert.equal(lobby.status, "open");
      assert.equal(lobby.player.id, pass.id);
      lobby.close();
    });

    await t.test("a pass the server no longer knows is replaced once", async () => {
      const store = memoryStore({ [GUEST_KEY + double.base]: JSON.stringify({ id: "g0", token: "gone", name: "x" }) });
      const client = createApi({ base: double.base, storage: store });
      const posts = double.counts.guestPosts;
      const lobby = await Guards.openLobby({ client, connect });
      assert.equal(double.counts.guestPosts, posts + 1);
      assert.notEqual(client.me.token, "gone");
      assert.equal(lobby.player.id, client.me.id);
      lobby.close();
    });

    // A lobby that closes or stays silent as told.
    const scripted = (code, reason, made) => (url, token) => {
      const h = {};
      const lobby = {
        closeReason: reason,
        closed: 0,
        on: (e, fn) => ((h[e] = fn), lobby),
        close: () => (lobby.closed += 1),
      };
      made.push(token);
      if (code) setTimeout(() => h.close(code), 5);
      return lobby;
    };

    await t.test("refusals that keep the pass, and a server that never welcomes", async () => {
      const cases = [
        ["hello timeout", 4001, "hello timeout", "Can't reach the arena server right now."],
        ["hello first", 4001, "hello first", "Can't reach the arena server right now."],
        ["a plain close", 1006, "", "Can't reach the arena server right now."],
        ["no welcome", 0, "", "The arena server is taking too long. Try again in a moment."],
      ];
      for (const [name, code, reason, text] of cases) {
        const client = createApi({ base: double.base, storage: memoryStore() });
        const pass = await client.guest();
        const made = [];
        const lobbies = [];
        const conn = scripted(code, reason, made);
        await assert.rejects(
          Guards.openLobby({ client, connect: (u, tk) => (lobbies.push(conn(u, tk)), lobbies.at(-1)), timeoutMs: 40 }),
          (e) => {
            assert.equal(e.text, text, name);
            if (code) assert.deepEqual([e.code, e.reason, e.token], [code, reason, pass.token], name);
            return true;
          },
        );
        assert.deepEqual(made, [pass.token], name + ": one attempt");
        assert.deepEqual(client.me, pass, name + ": pass kept");
        assert.equal(lobbies[0].closed, code ? 0 : 1, name + ": a silent socket is closed");
      }
    });

    await t.test("no pass to be had", async () => {
      const client = createApi({ base: "http://127.0.0.1:1", storage: memoryStore() });
      await assert.rejects(Guards.openLobby({ client, connect }), (e) => e.text === "Can't reach the arena server right now.");
    });
  } finally {
    await double.close();
  }
});
