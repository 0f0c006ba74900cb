// The arena window: the menu, the lobby, the Perch Run board and its ghost picks, the Season
// page, the match screen and the results. It talks only to the arena server; nothing here
// calls into the program. Every text that came from a server is set as text, never as markup.
import { createArenaScene, TEAM } from "./render/scene.js";

const G = globalThis;
const Hud = G.ArenaHud;
const Clipmap = G.ArenaClipmap;
const Guards = G.ArenaGuards;
const $ = (id) => document.getElementById(id);
const query = new URLSearchParams(location.search);

const TEXT = Object.freeze({
  noServer: "No arena server is set.",
  noSim: "The arena could not load its game files.",
  wrong: "Something went wrong. Try again in a moment.",
  noStart: "The match could not start on this computer. Try again in a moment.",
  noLiveStart: "The match could not start on this computer, so you left it.",
  lostLobby: "Lost the connection to the arena server.",
});
const KIT_ORDER = ["pipa", "toffee", "jolter", "corvan"];
const failure = (text) => Object.assign(new Error(text), { text });
const textOf = (e, fallback) => (e && typeof e.text === "string" ? e.text : fallback);
const kitName = (kit) => (Clipmap.KITS[kit] ? Clipmap.KITS[kit].name : String(kit));
const plural = (n, word) => n + " " + word + (n === 1 ? "" : "s");

function makeClient() {
  try {
    return G.ArenaApi.createApi({ base: G.ArenaApi.resolveBase(location.search, localStorage), storage: localStorage });
  } catch {
    return null;
  }
}

const frameClock = () => performance.now();

const S = {
  sim: G.BrambleArena || null,
  client: makeClient(),
  connect: (url, token, sim) => G.ArenaLive.connect(url, token, sim, undefined, frameClock),
  lobby: null,
  opening: null,
  mode: "perch",
  kit: "pipa",
  daily: null,
  board: { day: null, kit: null },
  picks: [],
  match: null,
  scene: null,
  screen: "menu",
};

// ---- small DOM helpers (text only) ----

function el(tag, props = {}, ...children) {
  const n = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (k === "class") n.className = v;
    else if (k === "text") n.textContent = v;
    else if (k.startsWith("on")) n.addEventListener(k.slice(2), v);
    else if (v !== undefined && v !== null && v !== false) n.setAttribute(k, v === true ? "" : String(v));
  }
  for (const c of children) if (c !== null && c !== undefined) n.append(c);
  return n;
}

const say = (id, text) => {
  $(id).textContent = text || "";
};

// ---- screens ----

const SCREENS = ["menu", "match", "results", "board", "season"];

function show(screen) {
  if (!SCREENS.includes(screen)) return;
  S.screen = screen;
  for (const s of SCREENS) $(s).hidden = s !== screen;
  $("top").hidden = screen === "match";
  for (const b of document.querySelectorAll("#tabs button")) {
    if (b.dataset.screen === screen) b.setAttribute("aria-current", "page");
    else b.removeAttribute("aria-current");
  }
  if (screen === "menu") drawMenu();
  else if (screen === "board") return drawBoard();
  else if (screen === "season") return drawSeason();
  else if (screen === "match" && S.scene) S.scene.resize();
  return Promise.resolve();
}

// ---- menu ----

const modeInfo = () => Hud.modeInfo(S.mode);

function drawMenu() {
  const modes = $("modes");
  modes.replaceChildren(...Hud.MODES.map((m) => el("button", {
    type: "button", class: "card", "aria-pressed": String(m.id === S.mode), "data-mode": m.id,
    onclick: () => {
      S.mode = m.id;
      say("menu-note", "");
      drawMenu();
    },
  }, el("span", { class: "players", text: m.players }), el("span", { class: "name", text: m.name }), el("span", { class: "blurb", text: m.blurb }))));
  $("kits").replaceChildren(...KIT_ORDER.map((k) => el("button", {
    type: "button", class: "card", "aria-pressed": String(k === S.kit), "data-kit": k,
    onclick: () => {
      S.kit = k;
      drawMenu();
    },
  }, el("img", { src: Clipmap.KITS[k].picture, alt: "" }), el("span", { class: "name", text: Clipmap.KITS[k].name }))));
  const m = modeInfo();
  const solo = m.kind === "async";
  const waiting = !$("wait").hidden;
  $("solo-row").hidden = !solo;
  $("live-row").hidden = solo || waiting;
  const n = S.picks.length;
  say("ghost-count", n ? "with " + n + " ghost" + (n > 1 ? "s" : "") : "");
  if (!solo && S.lobby && S.lobby.status === "open" && !S.lobby.has(m.sim)) say("menu-note", m.name + " isn't open on the arena server yet.");
}

function showWait(text, host) {
  say("wait-text", text);
  $("room-start").hidden = !host;
  $("wait").hidden = false;
  $("live-row").hidden = true;
}

function hideWait() {
  $("wait").hidden = true;
  if (S.screen === "menu") drawMenu();
}

function roomText(room, lobby) {
  const n = Array.isArray(room.players) ? room.players.length : Number(room.players) || 0;
  // The welcome's player is an id, or a record carrying one.
  const me = lobby.player !== null && typeof lobby.player === "object" ? lobby.player.id : lobby.player;
  const host = me !== null && me !== undefined && me === room.host;
  return { text: "Room " + room.code + " · " + n + " in" + (host ? ". Share the code, then start." : ". Waiting for the host to start."), host };
}

function wireLobby(lobby) {
  const noMatch = () => !S.match || S.match.over;
  lobby.on("queued", () => showWait("Looking for a match…", false));
  lobby.on("unqueued", hideWait);
  lobby.on("room", (room) => {
    const r = roomText(room, lobby);
    showWait(r.text, r.host);
  });
  lobby.on("room_closed", () => {
    hideWait();
    say("menu-note", "The room closed.");
  });
  lobby.on("room_left", hideWait);
  lobby.on("match", (session) => {
    hideWait();
    beginLive(session, { mode: (Hud.modeInfo(session.mode) || modeInfo()).id, kit: S.kit, practice: false });
  });
  lobby.on("error", (m) => {
    if (noMatch()) say("menu-note", Hud.lobbyText(m.code));
  });
  lobby.on("close", () => {
    $("wait").hidden = true;
    if (noMatch()) {
      say("menu-note", TEXT.lostLobby);
      if (S.screen === "menu") drawMenu();
    }
    if (S.lobby === lobby) S.lobby = null;
  });
}

function openLobby() {
  if (S.lobby && S.lobby.status === "open") return Promise.resolve(S.lobby);
  if (S.opening) return S.opening;
  if (!S.client) return Promise.reject(failure(TEXT.noServer));
  S.opening = Guards.openLobby({ client: S.client, connect: (url, token) => S.connect(url, token, S.sim) })
    .then((lobby) => {
      wireLobby(lobby);
      S.lobby = lobby;
      return lobby;
    })
    .finally(() => {
      S.opening = null;
    });
  return S.opening;
}

async function lobbyAction(send) {
  say("menu-note", "");
  // A match could not be stepped, so the queue and rooms are not joined either.
  if (!S.sim) {
    say("menu-note", TEXT.noSim);
    return;
  }
  const m = modeInfo();
  try {
    const lobby = await openLobby();
    if (!lobby.has(m.sim)) {
      say("menu-note", m.name + " isn't open on the arena server yet.");
      return;
    }
    send(lobby, m);
  } catch (e) {
    say("menu-note", textOf(e, TEXT.wrong));
  }
}

function joinRoom() {
  const code = Hud.roomCode($("code").value);
  if (code === null) {
    say("menu-note", "Room codes are six letters or digits.");
    return;
  }
  lobbyAction((lobby) => lobby.roomJoin(code, S.kit));
}

function cancelWait() {
  const lobby = S.lobby;
  if (lobby && lobby.queued) lobby.unqueue();
  else if (lobby && lobby.room) lobby.roomLeave();
  else hideWait();
}

// ---- the day and the board ----

async function getDaily() {
  if (S.daily && Number(S.daily.endsAt) > Date.now()) return S.daily;
  if (!S.client) throw failure(TEXT.noServer);
  S.daily = await S.client.daily();
  return S.daily;
}

function dayBefore(day) {
  const t = Date.parse(day + "T00:00:00Z");
  return Number.isFinite(t) ? new Date(t - 86400000).toISOString().slice(0, 10) : day;
}

const boardTurn = Guards.latest();

function pickOf(runId) {
  return S.picks.find((p) => p.runId === runId) || null;
}

async function pickGhost(run, day) {
  say("board-note", "");
  const had = pickOf(run.runId);
  if (had) {
    S.picks.splice(S.picks.indexOf(had), 1);
    return drawBoard();
  }
  if (S.picks.length && S.picks[0].day !== day) S.picks = [];
  if (S.picks.length >= 3) {
    say("board-note", "Three ghosts at most.");
    return undefined;
  }
  try {
    const answer = await S.client.ghost(run.runId);
    if (S.picks.length >= 3 || pickOf(run.runId)) return drawBoard();
    S.picks.push({ runId: run.runId, day, name: run.name, kit: run.kit, ticks: run.ticks, replay: answer.replay });
  } catch (e) {
    say("board-note", textOf(e, TEXT.wrong));
    return undefined;
  }
  return drawBoard();
}

function drawPicks() {
  $("picks").replaceChildren(...S.picks.map((p) => el("li", {},
    el("span", { text: (p.name || "Guest") + " · " + kitName(p.kit) + " · " + Hud.formatRun(p.ticks) }),
    el("button", { type: "button", text: "Remove", onclick: () => {
      S.picks = S.picks.filter((q) => q !== p);
      drawBoard();
    } }))));
  $("race").disabled = S.picks.length === 0;
}

function drawBoardTabs(today) {
  for (const b of document.querySelectorAll("#day-tabs button")) {
    const isToday = b.dataset.day === "today";
    b.setAttribute("aria-pressed", String(isToday ? !S.board.day || S.board.day === today : S.board.day === dayBefore(today)));
  }
  const kits = [null, ...KIT_ORDER];
  $("kit-tabs").replaceChildren(...kits.map((k) => el("button", {
    type: "button", "data-kit": k || "all", "aria-pressed": String(S.board.kit === k), text: k ? kitName(k) : "All",
    onclick: () => {
      S.board.kit = k;
      drawBoard();
    },
  })));
}

async function drawBoard() {
  const turn = boardTurn.next();
  drawPicks();
  drawBoardTabs(S.daily ? S.daily.day : null);
  if (!S.client) {
    $("board-rows").replaceChildren();
    say("board-empty", "");
    say("board-note", TEXT.noServer);
    return;
  }
  let daily;
  let runs;
  let day;
  try {
    daily = await getDaily();
    if (!boardTurn.current(turn)) return;
    day = S.board.day || daily.day;
    const answer = await S.client.board(day, S.board.kit || undefined);
    if (!boardTurn.current(turn)) return;
    runs = Array.isArray(answer.runs) ? answer.runs : [];
  } catch (e) {
    if (boardTurn.current(turn)) say("board-note", textOf(e, TEXT.wrong));
    return;
  }
  const today = daily.day;
  const open = day !== today;
  drawBoardTabs(today);
  $("board-title").replaceChildren("Perch Run ", el("span", { class: "dim", text: "· " + day }));
  const me = S.client.me;
  $("board-rows").replaceChildren(...runs.map((r) => {
    const mine = !!me && r.playerId === me.id;
    const raceable = open || mine;
    const cell = raceable
      ? el("button", { type: "button", text: pickOf(r.runId) ? "Racing" : "Race", onclick: () => pickGhost(r, day) })
      : el("span", { class: "dim", text: "after today" });
    return el("tr", { class: mine ? "own" : "" },
      el("td", { text: String(r.rank) }),
      el("td", { text: r.name || "Guest" }),
      el("td", { text: kitName(r.kit) }),
      el("td", { class: "time", text: Hud.formatRun(r.ticks) }),
      el("td", { class: "ghost" }, cell));
  }));
  say("board-empty", runs.length ? "" : open ? "Nobody ran that day." : "No runs yet today. Be the first.");
}

// ---- season ----

const seasonTurn = Guards.latest();

async function drawSeason() {
  const turn = seasonTurn.next();
  say("season-note", "");
  if (!S.client) {
    say("season-title", "");
    $("families").replaceChildren();
    $("tiers").replaceChildren();
    say("season-note", TEXT.noServer);
    return;
  }
  let season;
  let profile = null;
  try {
    season = await S.client.season();
  } catch (e) {
    if (seasonTurn.current(turn)) say("season-note", textOf(e, TEXT.wrong));
    return;
  }
  const me = S.client.me;
  if (me) {
    try {
      profile = await S.client.profile(me.id);
    } catch {
      profile = null;
    }
  }
  if (!seasonTurn.current(turn)) return;
  say("season-title", Hud.seasonTitle(season, Date.now()));
  const ratings = profile && Array.isArray(profile.ratings) ? profile.ratings : null;
  const rows = ratings && ratings.length ? ratings.map((r) => [r.family, r]) : (Array.isArray(season.families) ? season.families : []).map((f) => [f, null]);
  $("families").replaceChildren(...rows.map(([family, r]) => {
    const c = Hud.familyCard(r, season.placement);
    return el("div", { class: "card" }, el("div", { class: "name", text: Hud.familyName(family) }), el("div", { class: "head", text: c.head }), el("div", { class: "dim", text: c.line }));
  }));
  const lit = Hud.litTier(ratings);
  $("tiers").replaceChildren(...(Array.isArray(season.tiers) ? season.tiers : []).map((t) => el("span", { class: t === lit ? "lit" : "", text: String(t) })));
  const notes = [];
  if (season.preseason) notes.push("Pre-season: live matches are open, and ratings start counting when the season starts.");
  if (!profile) notes.push("Play a live match to get a rating.");
  say("season-note", notes.join(" "));
}

// ---- the match screen ----

function ensureScene() {
  if (S.scene) return S.scene;
  const hour = new Date().getHours();
  S.scene = createArenaScene($("arena-canvas"), {
    base: "../3d/",
    wallpaper: Hud.wallpaperFor(hour, query.get("wall")),
    log: (line) => console.log("[arena] " + line),
  });
  addEventListener("resize", () => S.scene && S.scene.resize());
  return S.scene;
}

const keys = G.ArenaInput.createKeys();

function sheet(text, yes, no) {
  say("sheet-text", text);
  for (const [id, b] of [["sheet-yes", yes], ["sheet-no", no]]) {
    const btn = $(id);
    btn.hidden = !b;
    if (b) {
      btn.textContent = b.text;
      btn.onclick = b.go;
    }
  }
  $("sheet").hidden = !text;
}

function showMatchScreen(mode) {
  show("match");
  const scene = ensureScene();
  scene.resize();
  say("hud-mode", (Hud.modeInfo(mode) || { name: "Match" }).name);
  say("hud-clock", "");
  return scene;
}

function snapshot(match) {
  if (match.kind === "solo") return { view: match.run.view(), ghosts: match.run.ghostViews() };
  return { view: match.session.view(), ghosts: [] };
}

function drawFrame(match, alpha, opts = {}) {
  const lerp = G.ArenaInterp.lerpView;
  const view = lerp(match.prev.view, match.cur.view, alpha);
  const ghosts = match.cur.ghosts.map((g, i) => lerp({ players: [match.prev.ghosts[i]] }, { players: [g] }, alpha).players[0]);
  S.scene.draw(view, { ghosts, ...opts });
  if (view) drawHud(match, view);
}

const ownSeat = (match) => (match.kind === "solo" ? 0 : match.session.you);
const teamColour = (team) => TEAM[(((Number(team) || 0) % 4) + 4) % 4];

// The chips, the status line and the Dance-Off lane over the drawn view.
function drawHud(match, view) {
  say("hud-clock", match.mode === "perch" ? Hud.formatRun(view.tick) : Hud.formatClock(view.timeLeftTicks));
  const scores = $("hud-scores");
  const shown = match.mode === "perch" ? [] : view.players;
  scores.hidden = shown.length === 0;
  scores.replaceChildren(...shown.map((p) => el("span", {}, el("i", { class: "dot", style: "background:" + teamColour(p.team) }), String(view.scores[p.id] ?? 0))));

  const seat = ownSeat(match);
  const me = view.players[seat];
  if (me) {
    const fill = Hud.powerFill(me.power);
    $("hud-ring-fill").setAttribute("stroke-dashoffset", String(94.25 * (1 - fill)));
    $("hud-ring").classList.toggle("ready", fill >= 1);
    const pips = [];
    for (let i = 0; i < me.drag.max; i++) pips.push(el("i", { class: i < me.drag.charges ? "pip lit" : "pip" }));
    $("hud-pips").replaceChildren(...pips);
  }
  const status = view.mode === "dance" ? "" : Hud.modeStatus(view, seat);
  say("hud-status", status);
  $("hud-status").hidden = !status;
  drawLane(view, seat);
}

function drawLane(view, seat) {
  const lane = $("lane");
  lane.hidden = view.mode !== "dance";
  if (lane.hidden) return;
  const screen = $("match");
  const box = Hud.danceLaneBox(screen.clientWidth, screen.clientHeight);
  Object.assign(lane.style, { left: box.x + "px", top: box.y + "px", width: box.w + "px", height: box.h + "px" });
  const data = Hud.danceLane(view, seat);
  const flash = Hud.danceFlash(view, seat);
  const track = $("lane-track");
  const left = box.hitX - box.trackX - Hud.LANE.hitX;
  track.replaceChildren($("lane-hit"), ...data.beats.map((b) => el("i", {
    class: "beat" + (b.judged ? " " + b.judged : "") + (b.next ? " next" : ""),
    style: "left:" + (Hud.beatX(box, b.inTicks) - box.trackX - left) + "px",
  }, b.key)));
  const hit = $("lane-hit");
  hit.style.background = flash && flash.alpha > 0 ? flash.colour : "";
  hit.style.opacity = flash && flash.alpha > 0 ? String(0.5 + flash.alpha / 2) : "";
  const combo = $("lane-combo");
  combo.textContent = String(data.combo);
  combo.classList.toggle("hot", data.combo >= 10);
  const cap = $("lane-combo-cap");
  cap.textContent = flash && flash.alpha > 0 ? flash.judged : "combo";
  cap.style.color = flash && flash.alpha > 0 ? flash.colour : "";
  cap.style.opacity = flash && flash.alpha > 0 ? String(flash.alpha) : "";
  say("lane-score", Hud.grouping(data.score));
  say("lane-best", "best " + data.best);
}

const drag = G.ArenaInput.createDrag();

// One tick's input: the held keys, and the drag when there is a new one.
function sample() {
  const d = drag.take();
  return d ? { b: keys.bits(), drag: d } : { b: keys.bits() };
}

function dropGrab() {
  drag.release();
  $("arena-canvas").classList.remove("grabbing", "refused");
}

// The pointer in world px through the letterbox of the canvas's displayed size.
function worldPoint(e) {
  const c = $("arena-canvas");
  const r = c.getBoundingClientRect();
  return G.ArenaCoords.screenToWorld(G.ArenaCoords.letterbox(r.width, r.height), e.clientX - r.left, e.clientY - r.top);
}

const running = (m) => m && !m.over && !m.paused && !m.asking && S.screen === "match" && m.prev;

$("arena-canvas").addEventListener("pointerdown", (e) => {
  const m = S.match;
  if (!running(m) || e.button !== 0) return;
  const p = worldPoint(e);
  if (!p.inside) return;
  const got = drag.press(p, m.cur.view.windows);
  const c = $("arena-canvas");
  c.classList.toggle("grabbing", got === "grab");
  c.classList.toggle("refused", got === "fixed");
  if (got === "grab") c.setPointerCapture(e.pointerId);
});
$("arena-canvas").addEventListener("pointermove", (e) => {
  if (drag.grabbed >= 0) drag.move(worldPoint(e));
});
for (const ev of ["pointerup", "pointercancel", "lostpointercapture"]) $("arena-canvas").addEventListener(ev, dropGrab);

function beginMatch(match) {
  keys.clear();
  dropGrab();
  match.prev = match.cur = snapshot(match);
  sheet("");
  let last = performance.now();
  const frame = (now) => {
    if (S.match !== match || match.over) return;
    const dt = Math.max(0, (now - last) / 1000);
    last = now;
    let alpha = 0;
    let ended = false;
    if (match.kind === "solo") {
      const r = match.loop.advance(match.paused ? 0 : dt);
      alpha = r.alpha;
      if (r.steps) {
        match.prev = match.cur;
        match.cur = snapshot(match);
      }
      ended = r.over;
    } else {
      const s = match.session;
      const before = s.status;
      const r = s.update(now, () => sample()) || { steps: 0, alpha: 0 };
      alpha = r.alpha;
      if (r.steps) {
        match.prev = match.cur;
        match.cur = snapshot(match);
      }
      if (before === "starting" && s.status === "starting" && !match.asking) sheet("Starting…");
      else if (s.status === "playing" && $("sheet-text").textContent === "Starting…") sheet("");
      ended = ["done", "out_of_sync", "disconnected"].includes(s.status);
    }
    drawFrame(match, alpha);
    if (ended) {
      endMatch(match);
      return;
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}

function leaveMatch() {
  if (S.match) S.match.over = true;
  S.match = null;
  keys.clear();
  dropGrab();
  sheet("");
  show("menu");
}

function escape() {
  const match = S.match;
  if (!match || match.over || S.screen !== "match") return;
  if (Hud.escAction(match.mode, match.kind !== "solo") === "pause" && match.loop) {
    if (match.paused) {
      match.paused = false;
      match.loop.resume();
      sheet("");
      return;
    }
    match.paused = true;
    keys.clear();
    dropGrab();
    match.loop.pause();
    sheet("Paused", { text: "Resume", go: escape }, { text: "Leave", go: leaveMatch });
    return;
  }
  if (match.asking) {
    match.asking = false;
    sheet("");
    return;
  }
  // The match goes on while the question shows.
  match.asking = true;
  keys.clear();
  dropGrab();
  sheet("Forfeit this match?", { text: "Keep playing", go: escape }, {
    text: "Forfeit",
    go: () => {
      match.asking = false;
      sheet("");
      match.session.forfeit();
    },
  });
}

addEventListener("keydown", (e) => {
  if (e.code === "Escape") {
    escape();
    return;
  }
  const m = S.match;
  if (!m || m.over || S.screen !== "match" || m.paused || m.asking) return;
  if (keys.down(e.code)) e.preventDefault();
});
addEventListener("keyup", (e) => {
  if (keys.up(e.code)) e.preventDefault();
});
addEventListener("blur", () => {
  keys.clear();
  dropGrab();
});

// Math.random, which a test run seeds, so its courses and bots are the same each run.
const randomSeed = () => Math.floor(Math.random() * 0x80000000);

function generatedConfig(seed, kit, id = "you") {
  return { mode: "perchrun", seed, course: null, players: [{ id, kit, team: 0 }] };
}

// The course a solo run takes, with its note and whether it can be ranked.
async function soloSetUp(kit, ghosts) {
  let pass = null;
  let daily = null;
  let note = null;
  try {
    if (!S.client) throw failure(TEXT.noServer);
    [pass, daily] = await Promise.all([S.client.guest(), getDaily()]);
  } catch (e) {
    note = textOf(e, TEXT.wrong) + " This is a practice run; it won't be ranked.";
    pass = null;
    daily = null;
  }
  if (ghosts.length && (!daily || ghosts[0].day !== daily.day)) {
    const first = S.sim.decodeReplay(typeof ghosts[0].replay === "string" ? JSON.parse(ghosts[0].replay) : ghosts[0].replay).config;
    return {
      config: { mode: "perchrun", seed: first.seed, course: first.course === undefined ? null : first.course, players: [{ id: pass ? pass.id : "you", kit, team: 0 }] },
      note: "Practice on " + ghosts[0].day + "'s course. It won't be ranked.", ranked: false, pass, daily,
    };
  }
  if (daily && pass) return { config: G.ArenaSolo.dailyConfig(daily, pass.id, kit), note, ranked: true, pass, daily };
  return { config: generatedConfig(randomSeed(), kit), note, ranked: false, pass, daily };
}

function soloMatch(setUp, kit, ghosts) {
  let run;
  try {
    run = G.ArenaSolo.createSoloRun(S.sim, setUp.config, ghosts);
  } catch {
    throw failure("That course could not be built.");
  }
  let note = setUp.note;
  if (run.skipped.length && !note) note = "Some ghosts ran another course and were left out.";
  const match = { kind: "solo", mode: "perch", kit, run, daily: setUp.daily, pass: setUp.pass, note, ranked: setUp.ranked, paused: false, over: false, live: false, practice: false };
  match.loop = G.ArenaLoop.createLoop({ tps: 60, maxSteps: 5, step: () => run.step(sample()) });
  return match;
}

async function loadKits(scene, list) {
  try {
    await scene.ready([...new Set(list)]);
  } catch {
    // A kit that did not load is asked for again as it is drawn.
  }
}

const startSolo = Guards.oneAtATime(async ({ kit = S.kit } = {}) => {
  say("menu-note", "");
  if (!S.sim) {
    say("menu-note", TEXT.noSim);
    return;
  }
  try {
    say("menu-note", "Getting the course…");
    const ghosts = S.picks.slice();
    const setUp = await soloSetUp(kit, ghosts);
    const match = soloMatch(setUp, kit, ghosts);
    say("menu-note", "");
    const scene = showMatchScreen("perch");
    S.match = match;
    sheet("Loading…");
    await loadKits(scene, [kit, ...match.run.ghosts().map((g) => g.kit)]);
    if (S.match !== match) return;
    beginMatch(match);
  } catch (e) {
    S.match = null;
    show("menu");
    say("menu-note", textOf(e, TEXT.noStart));
  }
});

function beginLive(session, { mode, kit, practice }) {
  say("menu-note", "");
  const match = { kind: practice ? "practice" : "live", mode, kit, session, live: !practice, practice, paused: false, over: false };
  let scene;
  try {
    scene = showMatchScreen(mode);
  } catch {
    session.forfeit();
    show("menu");
    say("menu-note", TEXT.noLiveStart);
    return;
  }
  S.match = match;
  loadKits(scene, session.config.players.map((p) => p.kit));
  beginMatch(match);
}

function startPractice() {
  say("menu-note", "");
  if (!S.sim) {
    say("menu-note", TEXT.noSim);
    return;
  }
  const m = modeInfo();
  let session;
  try {
    session = G.ArenaPractice.createPracticeSession(S.sim, G.BrambleArenaParts["play.js"], m.sim, S.kit, randomSeed());
  } catch (e) {
    say("menu-note", textOf(e, TEXT.noStart));
    return;
  }
  beginLive(session, { mode: m.id, kit: S.kit, practice: true });
}

function endMatch(match) {
  match.over = true;
  keys.clear();
  dropGrab();
  sheet("");
  if (S.match === match) S.match = null;
  return showResults(match);
}

// ---- results ----

function resultRow(text, value, own) {
  return el("li", { class: own ? "own" : "" }, el("span", { text }), value ? el("span", { text: value }) : null);
}

async function showResults(match) {
  S.last = match;
  show("results");
  $("res-rows").replaceChildren();
  say("res-note", "");
  if (match.kind === "solo") return soloResults(match);
  return liveResults(match);
}

async function soloResults(match) {
  const run = match.run;
  const r = run.result();
  const me = run.config.players[0].id;
  const ticks = r && r.scores ? r.scores[me] : null;
  const reached = typeof ticks === "number";
  say("res-title", "Perch Run");
  $("res-big").replaceChildren(el("span", { class: "label", text: "Time" }), reached ? Hud.formatRun(ticks) : "Out of time");
  $("res-rows").replaceChildren(...run.ghosts().map((g) => resultRow((g.name || "Guest") + " · " + kitName(g.kit), Hud.formatRun(g.ticks))));
  const canSend = match.ranked && match.pass && G.ArenaSolo.submittable(run, match.daily, match.pass.id) && S.client;
  if (!canSend) {
    say("res-note", match.note || (reached ? "Practice run." : "Didn't reach the flag this time."));
    return;
  }
  say("res-note", "Sending your run…");
  try {
    const a = await S.client.submitRun(match.daily.day, run.replay());
    let text = "Rank " + a.rank + " on today's " + kitName(a.kit || match.kit) + " board.";
    if (!a.stored) text += " Your best is still " + Hud.formatRun(a.best) + ".";
    if (S.last === match) say("res-note", text);
  } catch (e) {
    if (S.last === match) say("res-note", textOf(e, TEXT.wrong));
  }
}

function liveResults(match) {
  const s = match.session;
  const info = Hud.modeInfo(match.mode);
  say("res-title", info ? info.name : "Match");
  const big = (text) => $("res-big").replaceChildren(el("span", { class: "label", text: "Result" }), text);
  const notes = [];
  const ownId = s.config.players[s.you] ? s.config.players[s.you].id : null;
  const nameOf = (id) => {
    const p = (s.players || []).find((q) => q.id === id);
    return p && p.name ? String(p.name) : "Guest";
  };
  if (s.status === "disconnected") {
    big("Disconnected");
    notes.push("Lost the connection to the match.");
  } else if (s.status === "out_of_sync") {
    big("Out of sync");
    notes.push("This window lost step with the match, so it stopped. The server still decides the result.");
  } else {
    const msg = s.result || {};
    const res = msg.result || {};
    const quitter = res.forfeit !== undefined ? res.forfeit : msg.forfeit;
    if (quitter !== undefined && quitter !== null) {
      if (quitter === ownId) big("You forfeited");
      else {
        const p = (s.players || []).find((q) => q.id === quitter);
        big((p && p.name ? String(p.name) : "Your opponent") + " left");
        notes.push("The win is yours.");
      }
    } else {
      $("res-big").replaceChildren();
      const places = msg.places || {};
      const ratings = msg.ratings || null;
      const scores = res.scores || {};
      const order = s.config.players.map((p) => p.id).sort((a, b) => (places[a] || 99) - (places[b] || 99));
      $("res-rows").replaceChildren(...order.map((id) => {
        let name = nameOf(id);
        if (id === ownId && name !== "You") name += " (you)";
        const parts = [];
        const sc = Hud.scoreText(s.config.mode, scores[id]);
        if (sc) parts.push(sc);
        if (!match.practice && ratings && ratings[id] && ratings[id].after !== undefined) parts.push(String(ratings[id].after));
        return resultRow((places[id] || "–") + ". " + name, parts.join(" · "), id === ownId);
      }));
      if (s.hashAgrees === false) notes.push("This window ended out of step with the match; the server's result above stands.");
      else if (s.resyncs > 0) notes.push("Resynced " + s.resyncs + " time" + (s.resyncs > 1 ? "s" : "") + ".");
    }
  }
  if (match.practice) notes.push("Practice against bots: not ranked.");
  say("res-note", notes.join(" "));
}

function again() {
  const m = S.last;
  if (!m) return show("menu");
  if (m.kind === "solo") return startSolo({ kit: m.kit });
  if (m.kind === "practice") {
    S.mode = m.mode;
    S.kit = m.kit;
    show("menu");
    return startPractice();
  }
  return show("menu");
}

// ---- shot mode: proof frames for the self-test ----

const rafTwice = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
const wait = (ms) => new Promise((r) => setTimeout(r, ms));

async function shotRun(shot) {
  const results = shot === "results";
  const kit = results ? query.get("kit") || "pipa" : shot;
  if (!Clipmap.KITS[kit]) throw new Error("unknown kit " + kit);
  const ghostKit = query.get("ghost") === "0" ? null : query.get("ghostKit") || (kit === "jolter" ? "pipa" : "jolter");
  // A bot-played run reaches the live board only from a server named on purpose.
  const client = query.has("server") ? S.client : null;
  let config;
  let pass = null;
  let daily = null;
  if (!query.has("seed") && client) {
    [pass, daily] = await Promise.all([client.guest(), client.daily()]);
    config = G.ArenaSolo.dailyConfig(daily, pass.id, kit);
  } else {
    const seed = query.has("seed") ? Number(query.get("seed")) | 0 : 1114;
    config = generatedConfig(seed, kit);
  }
  const Bot = G.BrambleArenaParts["perchrun-bot.js"];
  const mine = Bot.runPerchBot(config, 5400);
  const ghosts = [];
  if (ghostKit) {
    const gConfig = { ...config, players: [{ id: "ghost", kit: ghostKit, team: 0 }] };
    const g = Bot.runPerchBot(gConfig, 5400);
    ghosts.push({ runId: 0, day: daily ? daily.day : null, name: query.get("ghostName") || "kestrel", kit: ghostKit, ticks: g.ticks, replay: S.sim.encodeReplay(gConfig, g.frames) });
  }
  const match = soloMatch({ config, note: null, ranked: !!(daily && pass), pass, daily }, kit, ghosts);
  const scene = showMatchScreen("perch");
  await scene.ready([kit, ...ghosts.map((g) => g.kit)]);
  const until = results ? Infinity : Number(query.get("tick") || 300);
  for (let t = 0; t < mine.frames.length && match.run.tick < until; t++) {
    if (match.run.step(mine.frames[t][0])) break;
  }
  match.prev = match.cur = snapshot(match);
  if (results) {
    match.over = true;
    if (!match.ranked) match.note = "Practice run.";
    await showResults(match);
    return;
  }
  for (let i = 0; i < 3; i++) drawFrame(match, 1, { instant: true });
  await rafTwice();
  drawFrame(match, 1, { instant: true });
  console.log("[fit] " + JSON.stringify(scene.measureBodies()));
}

async function runShot(shot) {
  G.__arenaShot = "loading";
  try {
    if (shot === "board" || shot === "season") {
      if (shot === "board" && KIT_ORDER.includes(query.get("kit"))) S.board.kit = query.get("kit");
      await show(shot);
      await wait(300);
    } else {
      if (!S.sim) throw new Error(TEXT.noSim);
      await shotRun(shot);
    }
    G.__arenaShot = "ready";
  } catch (e) {
    G.__arenaShot = "error: " + (e && e.message ? e.message : String(e));
  }
}

// ---- wiring ----

for (const b of document.querySelectorAll("#tabs button")) b.addEventListener("click", () => show(b.dataset.screen));
$("play").addEventListener("click", () => startSolo({ kit: S.kit }));
$("find").addEventListener("click", () => lobbyAction((lobby, m) => lobby.queue(m.sim, S.kit)));
$("friend").addEventListener("click", () => lobbyAction((lobby, m) => lobby.roomCreate(m.sim, S.kit)));
$("practice").addEventListener("click", startPractice);
$("join").addEventListener("click", joinRoom);
$("code").addEventListener("keydown", (e) => {
  if (e.key === "Enter") joinRoom();
});
$("room-start").addEventListener("click", () => S.lobby && S.lobby.roomStart());
$("wait-cancel").addEventListener("click", cancelWait);
for (const b of document.querySelectorAll("#day-tabs button")) {
  b.addEventListener("click", () => {
    const today = S.daily ? S.daily.day : null;
    S.board.day = b.dataset.day === "today" || !today ? null : dayBefore(today);
    drawBoard();
  });
}
$("race").addEventListener("click", () => startSolo({ kit: S.kit, fromBoard: true }));
$("res-again").addEventListener("click", again);
$("res-board").addEventListener("click", () => {
  S.board.day = null;
  show("board");
});
$("res-menu").addEventListener("click", () => show("menu"));

G.ArenaUI = Object.freeze({
  attach({ sim, net, client } = {}) {
    if (sim !== undefined) S.sim = sim;
    if (net !== undefined) S.connect = net;
    if (client !== undefined) S.client = client;
  },
  show,
  startMatch: (options) => startSolo(options),
});

show("menu");
if (query.has("shot")) runShot(query.get("shot"));
