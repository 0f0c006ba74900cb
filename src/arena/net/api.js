// The arena server's HTTP calls: where the server is, the guest pass kept per server in the
// local store, one call with a time-out, and every failure as an ApiError carrying a sentence
// the window can show as it is (as text: a code may come from the server).
//
// Loads as a page script (registered as "api.js" in BrambleArenaParts, page global ArenaApi)
// or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["api.js"] = globalThis.ArenaApi = factory();
  }
})(function () {
  "use strict";

  const SERVER_KEY = "arena.server";
  const GUEST_KEY = "arena.guest:";
  const TIMEOUT_MS = 8000;
  // Same host as the native build's BRAMBLE_ARENA_HOST default.
  const DEFAULT_BASE = "https://arena.bramble.example:8443";

  const TEXTS = Object.freeze({
    timeout: "The arena server is taking too long. Try again in a moment.",
    offline: "Can't reach the arena server right now.",
    bad_response: "The arena server sent something unexpected.",
    unauthorized: "Your guest pass has expired. A new one is made next time.",
    rate_limited: "The arena is busy. Try again in a few seconds.",
    ghost_locked_until_day_ends: "Other players' ghosts open once their day ends.",
    flag_not_reached: "That run didn't reach the flag, so it isn't ranked.",
    wrong_day: "That day's board has closed.",
    wrong_seed: "That run was on a different course than today's.",
    not_found: "That run isn't on the board any more.",
    internal: "The arena server hit a problem. Try again later.",
  });

  function textFor(code) {
    return Object.prototype.hasOwnProperty.call(TEXTS, code) ? TEXTS[code] : "Something went wrong (" + code + ").";
  }

  class ApiError extends Error {
    constructor(code, status, retryAfter) {
      super(String(code));
      this.name = "ApiError";
      this.code = String(code);
      this.status = status | 0;
      this.text = textFor(this.code);
      if (retryAfter !== undefined) this.retryAfter = retryAfter;
    }
  }

  const LOOPBACK = new Set(["localhost", "127.0.0.1", "[::1]"]);

  // Plain http would carry the pass in the clear, so it is only for a server on this machine.
  function cleanBase(text) {
    if (typeof text !== "string" || text.trim() === "") return null;
    let url;
    try {
      url = new URL(text.trim());
    } catch {
      return null;
    }
    if (url.protocol !== "https:" && url.protocol !== "http:") return null;
    if (url.username !== "" || url.password !== "") return null;
    if (url.protocol === "http:" && !LOOPBACK.has(url.hostname) && !/^127\.\d+\.\d+\.\d+$/.test(url.hostname)) {
      return null;
    }
    return url.origin + url.pathname.replace(/\/+$/, "");
  }

  function readStore(storage, key) {
    try {
      return storage ? storage.getItem(key) : null;
    } catch {
      return null;
    }
  }

  function writeStore(storage, key, value) {
    try {
      if (!storage) return;
      if (value === null) storage.removeItem(key);
      else storage.setItem(key, value);
    } catch {
      // A full or blocked store: the pass lives for this call only.
    }
  }

  function resolveBase(search, storage) {
    let fromQuery = null;
    try {
      const params = new URLSearchParams(typeof search === "string" ? search : "");
      fromQuery = cleanBase(params.get("server") || "");
    } catch {
      fromQuery = null;
    }
    return fromQuery || cleanBase(readStore(storage, SERVER_KEY) || "") || DEFAULT_BASE;
  }

  const isRecord = (v) => v !== null && typeof v === "object" && !Array.isArray(v);
  const isText = (v) => typeof v === "string";

  function storedPass(storage, base) {
    const raw = readStore(storage, GUEST_KEY + base);
    if (typeof raw !== "string") return null;
    let v;
    try {
      v = JSON.parse(raw);
    } catch {
      return null;
    }
    if (!isRecord(v) || !isText(v.id) || !isText(v.token)) return null;
    return { id: v.id, name: v.name, token: v.token, friendCode: v.friendCode };
  }

  function retryAfterOf(res) {
    const raw = res.headers && typeof res.headers.get === "function" ? res.headers.get("retry-after") : null;
    const n = raw === null || raw === undefined || String(raw).trim() === "" ? NaN : Number(raw);
    return Number.isFinite(n) ? n : 0;
  }

  function createApi({ base, storage, fetch: fetchFn, timeoutMs } = {}) {
    const root = cleanBase(base);
    if (root === null) throw new ApiError("bad_base", 0);
    const doFetch = fetchFn || ((...a) => globalThis.fetch(...a));
    const limit = Number.isFinite(timeoutMs) && timeoutMs > 0 ? timeoutMs : TIMEOUT_MS;
    const passKey = GUEST_KEY + root;

    async function call(method, path, body, token) {
      const ctl = typeof AbortController === "function" ? new AbortController() : null;
      let timedOut = false;
      const timer = setTimeout(() => {
        timedOut = true;
        if (ctl) ctl.abort();
      }, limit);
      try {
        const headers = {};
        if (token) headers.authorization = "Bearer " + token;
        const init = { method, headers };
        if (body !== undefined) {
          headers["content-type"] = "application/json";
          init.body = JSON.stringify(body);
        }
        if (ctl) init.signal = ctl.signal;
        let res;
        let text;
        try {
          res = await doFetch(root + path, init);
          text = await res.text();
        } catch {
          throw new ApiError(timedOut ? "timeout" : "offline", 0);
        }
        // A fetch that ignores the abort signal still loses to the timer.
        if (timedOut) throw new ApiError("timeout", 0);
        let json;
        try {
          json = JSON.parse(text);
        } catch {
          throw new ApiError("bad_response", res.status);
        }
        if (!(res.status >= 200 && res.status < 300)) {
          const code = isRecord(json) && isText(json.error) ? json.error : "http_" + res.status;
          throw new ApiError(code, res.status, res.status === 429 ? retryAfterOf(res) : undefined);
        }
        if (!isRecord(json)) throw new ApiError("bad_response", res.status);
        return json;
      } finally {
        clearTimeout(timer);
      }
    }

    let passInFlight = null;

    async function newPass() {
      const answer = await call("POST", "/v1/guest", {});
      if (!isText(answer.id) || !isText(answer.token)) throw new ApiError("bad_response", 201);
      const pass = { id: answer.id, name: answer.name, token: answer.token, friendCode: answer.friendCode };
      writeStore(storage, passKey, JSON.stringify(pass));
      return pass;
    }

    function guest({ fresh = false } = {}) {
      if (passInFlight) return passInFlight;
      if (!fresh) {
        const kept = storedPass(storage, root);
        if (kept) return Promise.resolve(kept);
      }
      passInFlight = newPass().finally(() => {
        passInFlight = null;
      });
      return passInFlight;
    }

    function forget(token) {
      const kept = storedPass(storage, root);
      if (token === undefined || token === null || (kept && kept.token === token)) writeStore(storage, passKey, null);
    }

    async function withPass(method, path, body) {
      const pass = await guest();
      try {
        return await call(method, path, body, pass.token);
      } catch (e) {
        // Only this pass's own 401 drops it: a late answer never wipes a newer pass.
        if (e instanceof ApiError && e.status === 401) forget(pass.token);
        throw e;
      }
    }

    const query = (pairs) => {
      const parts = [];
      for (const [k, v] of pairs) {
        if (v === undefined || v === null || v === "") continue;
        parts.push(encodeURIComponent(k) + "=" + encodeURIComponent(String(v)));
      }
      return parts.length ? "?" + parts.join("&") : "";
    };

    return Object.freeze({
      base: root,
      wsUrl: root.replace(/^http/, "ws") + "/v1/ws",
      guest,
      get me() {
        return storedPass(storage, root);
      },
      forget,
      daily: () => call("GET", "/v1/daily"),
      submitRun: (day, replay) =>
        withPass("POST", "/v1/run", { day, replay: typeof replay === "string" ? replay : JSON.stringify(replay) }),
      board: (day, kit) => call("GET", "/v1/board" + query([["day", day], ["kit", kit]])),
      ghost: async (id) => {
        const n = typeof id === "string" && /^[0-9]+$/.test(id) ? Number(id) : id;
        if (!Number.isSafeInteger(n) || n < 1) throw new ApiError("not_found", 404);
        const kept = storedPass(storage, root);
        return call("GET", "/v1/ghost/" + n, undefined, kept ? kept.token : undefined);
      },
      season: () => call("GET", "/v1/season"),
      profile: async (id) => {
        if (typeof id !== "string" || !/^[A-Za-z0-9_]{1,40}$/.test(id)) throw new ApiError("not_found", 404);
        return call("GET", "/v1/profile/" + id);
      },
    });
  }

  return Object.freeze({
    createApi,
    resolveBase,
    cleanBase,
    ApiError,
    textFor,
    DEFAULT_BASE,
    SERVER_KEY,
    GUEST_KEY,
    TIMEOUT_MS,
  });
});
0 && (module.exports = { createApi, resolveBase, cleanBase, ApiError, textFor, DEFAULT_BASE, SERVER_KEY, GUEST_KEY, TIMEOUT_MS });
