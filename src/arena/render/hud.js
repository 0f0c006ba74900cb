// The arena window's words and numbers: the modes the menu offers, the wallpaper of the hour,
// run and clock times, the lobby's sentences, the results' scores and the Season page's cards.
// Loads as a page script (registered as "hud.js" in BrambleArenaParts, page global ArenaHud)
// or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["hud.js"] = globalThis.ArenaHud = factory();
  }
})(function () {
  "use strict";

  const TPS = 60;
  const own = (o, k) => o !== null && typeof o === "object" && Object.prototype.hasOwnProperty.call(o, k);

  const MODES = Object.freeze([
    { id: "perch", sim: "perchrun", name: "Perch Run", blurb: "Reach the flag. Race the day’s best ghosts.", players: "1", kind: "async" },
    { id: "raid", sim: "raid", name: "Desk Raid", blurb: "Take the file home. Swap sides each round.", players: "1v1", kind: "live" },
    { id: "hill", sim: "hill", name: "Perch Hill", blurb: "Hold the top window. The stack shifts every 20 s.", players: "2–4", kind: "live" },
    { id: "relay", sim: "relay", name: "Tag Relay", blurb: "Keep the feather on your team.", players: "2v2", kind: "live" },
    { id: "dance", sim: "dance", name: "Dance-Off", blurb: "Hit the beat. Build the combo.", players: "1v1", kind: "either" },
  ].map(Object.freeze));

  // By menu id or by the simulation's mode id.
  function modeInfo(id) {
    return MODES.find((m) => m.id === id) || MODES.find((m) => m.sim === id) || null;
  }

  const WALLPAPERS = Object.freeze({ day: "assets/whiteboard-day.webp", night: "assets/whiteboard-night.webp" });

  function wallpaperFor(hour, force) {
    if (force === "day" || force === "night") return WALLPAPERS[force];
    return hour >= 7 && hour <= 18 ? WALLPAPERS.day : WALLPAPERS.night;
  }

  // A run time, s.cc.
  function formatRun(ticks) {
    const t = Math.max(0, Number(ticks) || 0);
    return (Math.round((t / TPS) * 100) / 100).toFixed(2);
  }

  // Time left, m:ss, rounded up so 0:01 shows until the last tick.
  function formatClock(ticks) {
    const s = Math.max(0, Math.ceil((Number(ticks) || 0) / TPS));
    return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
  }

  const LOBBY_TEXTS = Object.freeze({
    bad_mode: "That mode isn't open yet.",
    no_room: "No room with that code.",
    room_full: "That room is full.",
    bad_code: "Room codes are six letters or digits.",
    busy: "Already waiting for a match.",
    rate_limited: "Too many tries. Wait a moment.",
    not_enough_players: "Waiting for one more player.",
  });

  function lobbyText(code) {
    return own(LOBBY_TEXTS, code) ? LOBBY_TEXTS[code] : "The arena server said no (" + code + ").";
  }

  // Trimmed and upper-cased, or null when it is not six letters or digits.
  function roomCode(text) {
    const c = String(text === undefined || text === null ? "" : text).trim().toUpperCase();
    return /^[A-Z0-9]{6}$/.test(c) ? c : null;
  }

  const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");
  const grouped = (n) => String(Math.trunc(n)).replace(/\B(?=(\d{3})+(?!\d))/g, ",");

  // A live match's score as the results show it; null when there is none to show.
  function scoreText(mode, value) {
    if (typeof value !== "number" || !Number.isFinite(value)) return null;
    switch (mode) {
      case "raid": return plural(value, "round");
      case "hill": return Math.floor(value / TPS) + " s on the hill";
      case "relay": return plural(value, "point");
      case "dance": return grouped(value) + (value === 1 ? " point" : " points");
      default: return String(value);
    }
  }

  const FAMILIES = Object.freeze({ raid: "Desk Raid", hill: "Perch Hill", relay: "Tag Relay", dance: "Dance-Off" });

  function familyName(id) {
    return own(FAMILIES, id) ? FAMILIES[id] : String(id);
  }

  const DAY_MS = 86400000;

  function seasonTitle(season, nowMs) {
    const pre = !!season.preseason;
    const at = Number(pre ? season.startsAt : season.endsAt) || 0;
    const days = Math.max(0, Math.ceil((at - nowMs) / DAY_MS));
    return "Season " + season.season + " · " + (pre ? "starts" : "ends") + " in " + plural(days, "day");
  }

  // A family card's two lines; `rating` is the profile's record, or none when not played.
  function familyCard(rating, placement) {
    const p = Number(placement) || 0;
    if (!rating) return { head: "Not played", line: p + " placement games" };
    const games = Number(rating.games) || 0;
    if (!rating.tier) return { head: "Placement", line: Math.min(games, p) + " of " + p + " played" };
    const tier = String(rating.tier) + (rating.division !== undefined && rating.division !== null && rating.division !== "" ? " " + rating.division : "");
    return { head: tier, line: rating.rating + " · " + rating.wins + " of " + games + " won" };
  }

  // The tier of the highest-rated family that has one.
  function litTier(ratings) {
    let best = null;
    for (const r of Array.isArray(ratings) ? ratings : []) {
      if (r && r.tier && (best === null || Number(r.rating) > Number(best.rating))) best = r;
    }
    return best ? best.tier : null;
  }

  // ---- the match screen ----

  // Esc: a pause where nobody waits on the player, a forfeit question where people do.
  function escAction(mode, live) {
    if (mode === "raid" || mode === "hill" || mode === "relay") return "forfeit";
    if (mode === "dance") return live ? "forfeit" : "pause";
    return "pause";
  }

  // The power ring: full with no cooldown running.
  function powerFill(power) {
    const cd = power ? Number(power.cd) || 0 : 0;
    if (!(cd > 0)) return 1;
    const t = Math.max(0, Number(power.t) || 0);
    return t / (t + cd);
  }

  const secs = (ticks) => Math.max(0, Math.ceil((Number(ticks) || 0) / TPS));
  const pausing = (round) => (round && round.pauseTicks > 0 ? " · next round in " + secs(round.pauseTicks) + " s" : "");

  // The status line of the own player (seat), "" when the mode has nothing to say.
  function modeStatus(view, seat) {
    const me = view && view.players ? view.players[seat] : null;
    if (!me) return "";
    switch (view.mode) {
      case "raid": {
        const r = view.round || {};
        const head = "Round " + r.n + " of " + (r.best || 3);
        if (r.pauseTicks > 0) return head + pausing(r);
        return head + " · " + (r.attacker === me.id ? "you attack: take the file home" : "you defend: tag the carrier");
      }
      case "hill": {
        const hill = view.hill ? view.windows.find((w) => w.id === view.hill.windowId) : null;
        const on = !!hill && me.grounded && Math.abs(me.y + me.h - hill.y) <= 1 && me.x < hill.x + hill.w && me.x + me.w > hill.x;
        const deal = view.reshuffle && view.reshuffle.announced ? " · stack shifts in " + secs(view.reshuffle.inTicks) + " s" : "";
        return (on ? "You hold the hill" : "Take the gold window") + deal;
      }
      case "relay": {
        const r = view.round || {};
        const c = view.feather ? view.feather.carrier : null;
        const carrier = c === null || c === undefined ? null : view.players.find((p) => p.id === c);
        const what = !carrier ? "grab the feather"
          : carrier.id === me.id ? "you carry the feather"
            : carrier.team === me.team ? "your team carries it" : "take the feather";
        const pts = view.teamScores || {};
        const mine = Number(pts[me.team]) || 0;
        const theirs = Number(pts[1 - me.team]) || 0;
        return "Round " + r.n + " of " + (r.of || 4) + pausing(r) + " · " + what + " · " + mine + " to " + theirs;
      }
      case "dance": {
        const d = (view.dance || {})[me.id] || {};
        return "Combo " + (d.combo || 0) + " · best " + (d.best || 0) + " · " + (d.perfect || 0) + " perfect";
      }
      default:
        return "";
    }
  }

  // ---- the Dance-Off lane ----

  const LANE = Object.freeze({
    top: 72, h: 76, minW: 520, maxW: 780, side: 16, combo: 104, score: 132, pad: 12,
    hitX: 60, tail: 26, ahead: 150, behind: 20, floorY: 640, flash: 30,
  });
  const MOVE_KEYS = Object.freeze(["←", "→", "↑", "↓"]);
  const WORLD_W = 1600;
  const WORLD_H = 900;

  // The lane's panel and track in view px for a view of width x height.
  function danceLaneBox(width, height) {
    const vw = Math.max(0, Number(width) || 0);
    const vh = Math.max(0, Number(height) || 0);
    const scale = vw > 0 && vh > 0 ? Math.min(vw / WORLD_W, vh / WORLD_H) : 0;
    const worldTop = (vh - WORLD_H * scale) / 2;
    let w = Math.min(Math.max(Math.round(vw * 0.5), LANE.minW), LANE.maxW);
    w = Math.max(0, Math.min(w, vw - 2 * LANE.side));
    const x = (vw - w) / 2;
    const floor = worldTop + LANE.floorY * scale;
    const y = Math.max(4, Math.min(LANE.top, floor - LANE.h));
    const trackX = x + LANE.combo + LANE.pad;
    const trackW = Math.max(0, w - LANE.combo - LANE.score - 2 * LANE.pad);
    const pxPerTick = Math.max(0, (trackW - LANE.hitX - LANE.tail) / LANE.ahead);
    return { x, y, w, h: LANE.h, trackX, trackW, hitX: trackX + LANE.hitX, pxPerTick };
  }

  function beatX(box, inTicks) {
    return box.hitX + inTicks * box.pxPerTick;
  }

  // The own beats on the lane, from `behind` ticks past to `ahead` ticks to go, the next one to
  // press marked; with the own combo, best and score.
  function danceLane(view, seat, ahead = LANE.ahead) {
    const me = view && view.players ? view.players[seat] : null;
    const id = me ? me.id : null;
    const beats = [];
    for (const b of (view && view.beats) || []) {
      const inTicks = b.t - view.tick;
      if (inTicks < -LANE.behind || inTicks > ahead) continue;
      beats.push({ t: b.t, inTicks, move: b.move, key: MOVE_KEYS[b.move] || "", judged: (b.judged && b.judged[id]) || null, next: false });
    }
    const good = view && view.window ? view.window.good : 7;
    const next = danceNext({ beats }, good);
    if (next) next.next = true;
    const d = (view && view.dance && view.dance[id]) || {};
    return { beats, combo: d.combo || 0, best: d.best || 0, score: d.score || 0 };
  }

  // The first beat not judged whose window is still open.
  function danceNext(lane, good = 7) {
    return (lane.beats || []).find((b) => !b.judged && b.inTicks >= -good) || null;
  }

  const FLASH = Object.freeze({ perfect: "#d99a1e", good: "#3fae5a", miss: "#d6453a" });

  // The last judgement of the own presses and how much of its flash is left (1 to 0).
  function danceFlash(view, seat) {
    const me = view && view.players ? view.players[seat] : null;
    if (!me) return null;
    let last = null;
    for (const b of view.beats || []) {
      const j = b.judged ? b.judged[me.id] : null;
      if (j && b.t - view.tick <= 7 && (!last || b.t > last.t)) last = { t: b.t, judged: j };
    }
    if (!last) return null;
    const from = last.t + (last.judged === "miss" ? 7 : 0);
    const alpha = Math.min(1, Math.max(0, 1 - (view.tick - from) / LANE.flash));
    return { judged: last.judged, colour: FLASH[last.judged], alpha };
  }

  const grouping = grouped;

  return Object.freeze({
    escAction, powerFill, modeStatus, LANE, MOVE_KEYS, danceLaneBox, beatX, danceLane, danceNext, danceFlash, grouping,
    TPS, MODES, modeInfo, WALLPAPERS, wallpaperFor, formatRun, formatClock, LOBBY_TEXTS, lobbyText, roomCode,
    scoreText, familyName, seasonTitle, familyCard, litTier,
  });
});
0 && (module.exports = {
  escAction, powerFill, modeStatus, LANE, MOVE_KEYS, danceLaneBox, beatX, danceLane, danceNext, danceFlash, grouping,
  TPS, MODES, modeInfo, WALLPAPERS, wallpaperFor, formatRun, formatClock, LOBBY_TEXTS, lobbyText, roomCode,
  scoreText, familyName, seasonTitle, familyCard, litTier,
});
