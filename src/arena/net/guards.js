// Small guards that keep the arena window's async actions in order: one start at a time, only
// the newest answer draws, and opening the live lobby with the stored pass (replacing a pass
// the server no longer knows).
//
// Loads as a page script (registered as "guards.js" in BrambleArenaParts, page global
// ArenaGuards) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["guards.js"] = globalThis.ArenaGuards = factory();
  }
})(function () {
  "use strict";

  const REFUSED = 4001;
  const BAD_PASS = "bad token";
  const LOBBY_TIMEOUT_MS = 8000;
  const TEXTS = Object.freeze({
    offline: "Can't reach the arena server right now.",
    timeout: "The arena server is taking too long. Try again in a moment.",
  });

  function oneAtATime(fn) {
    let running = false;
    const run = function (...args) {
      if (running) return undefined;
      running = true;
      let out;
      try {
        out = fn.apply(this, args);
      } catch (e) {
        out = Promise.reject(e);
      }
      return Promise.resolve(out).finally(() => {
        running = false;
      });
    };
    Object.defineProperty(run, "busy", { get: () => running });
    return run;
  }

  function latest() {
    let n = 0;
    return Object.freeze({
      next: () => ++n,
      current: (k) => k === n,
    });
  }

  function failure(text, extra) {
    const e = new Error(text);
    e.text = text;
    Object.assign(e, extra);
    return e;
  }

  // `client` is the HTTP client (guest, forget, wsUrl); `connect(url, token)` gives a lobby.
  async function openLobby({ client, connect, timeoutMs = LOBBY_TIMEOUT_MS, texts = {} } = {}) {
    const say = { ...TEXTS, ...texts };

    async function attempt(fresh) {
      let pass;
      try {
        pass = await client.guest({ fresh });
      } catch (e) {
        throw failure(e && typeof e.text === "string" ? e.text : say.offline, { cause: e });
      }
      return new Promise((resolve, reject) => {
        let settled = false;
        let lobby = null;
        const settle = (fn, v) => {
          if (settled) return;
          settled = true;
          clearTimeout(timer);
          fn(v);
        };
        // No welcome in time: that socket is closed, so a late welcome cannot sign in twice.
        const timer = setTimeout(() => {
          if (settled) return;
          settled = true;
          try {
            if (lobby) lobby.close();
          } catch {
            // Already gone.
          }
          reject(failure(say.timeout, { token: pass.token }));
        }, timeoutMs);
        try {
          lobby = connect(client.wsUrl, pass.token);
        } catch (e) {
          settle(reject, failure(say.offline, { token: pass.token, cause: e }));
          return;
        }
        lobby.on("welcome", () => settle(resolve, lobby));
        lobby.on("close", (code) =>
          settle(reject, failure(say.offline, { code, reason: lobby.closeReason || "", token: pass.token })));
      });
    }

    try {
      return await attempt(false);
    } catch (e) {
      if (e.code !== REFUSED || e.reason !== BAD_PASS) throw e;
      // The server no longer knows this pass. A hello timeout keeps it: it is the identity.
      client.forget(e.token);
      return attempt(true);
    }
  }

  return Object.freeze({ oneAtATime, latest, openLobby, REFUSED, BAD_PASS });
});
0 && (module.exports = { oneAtATime, latest, openLobby, REFUSED, BAD_PASS });
