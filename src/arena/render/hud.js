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

  return Object.freeze({
    TPS, MODES, modeInfo, WALLPAPERS, wallpaperFor, formatRun, formatClock, LOBBY_TEXTS, lobbyText, roomCode,
    scoreText, familyName, seasonTitle, familyCard, litTier,
  });
});
0 && (module.exports = {
  TPS, MODES, modeInfo, WALLPAPERS, wallpaperFor, formatRun, formatClock, LOBBY_TEXTS, lobbyText, roomCode,
  scoreText, familyName, seasonTitle, familyCard, litTier,
});
