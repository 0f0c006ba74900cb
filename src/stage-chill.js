// Chill, a section of the stage page: TimeOut, homes, the quiet, the daily
// rhythm, named moments and the front-window glance. BrambleChill holds the
// rules as pure functions (the clock and the random source are arguments);
// the section below runs them on the stage's tick and talks to the pages.
(function (root) {
  'use strict';

  const OFF = Object.freeze({ on: false, mode: 'win', win: null, x: 0, need: 0 });
  const WAIT = Object.freeze({ on: true, mode: 'win', win: null, x: 0, need: 0 });
  const PITCH = 1.1;
  const ENTER_MS = 4000;
  const LEAVE_MS = 8000;
  const STICKY_SLACK = 40;
  const OUT_RETRY_MS = 30000;
  const STUCK_GRACE_MS = 4000;
  const EDGE_ROOM = 120;
  const HOME_S = Object.freeze([120, 300]);
  const TRIP_S = Object.freeze([40, 90]);
  const FIRST_S = Object.freeze([20, 90]);
  const LATE_HOME_S = Object.freeze([300, 600]);
  const LATE_TRIP_S = Object.freeze([30, 60]);
  const HOME_CAP = 2;
  const STILL_MS = 6000;
  const CLOSED_HOLD_MS = 3000;
  const MAX_W = 600;
  const MAX_WAYS = 64;
  // X11 window ids stay below 2^29, so this one never names a real window;
  // the stage drops a listed window that claims it all the same.
  const PLANK_ID = 900000001;
  const PLANK_H = 14;
  // Who may be a guest on the branch's plank: neither the bird, whose
  // branch it is, nor the cat, who keeps to window tops.
  const plankGuest = (kind) => kind !== 'bird' && kind !== 'cat';
  const BRANCH_PAD = 8;
  const EPS = 1e-6;
  const DAY = Object.freeze({
    ARRIVE_AWAY_S: 300, BACK_S: 2, WAKE_GAP_MS: 60000, CALM_KEY_S: 10, CALM_IN_S: 60, CALM_OUT_S: 30,
    STRETCH_S: 3600, PAUSE_S: 10, LATE_FROM: 22, LATE_TO: 5,
  });
  const MOMENT = Object.freeze({
    GAP_S: Object.freeze([480, 720]), SETTLE_S: 20, PAIR_S: 1800, SONG_S: 2700, CHEER_S: 3600, HAUL_S: 1500, DUE_S: 120,
    PAUSE_KEY_S: Object.freeze([10, 300]),
  });
  const QUIET = Object.freeze({ HOLD_MS: 4000, OUT_GAP_MS: 4000, CLEAR_MS: 8000, IN_GAP_MS: Object.freeze([4000, 8000]) });
  const QUIET_KEEP = Object.freeze(['bluebird', 'hero-corvan', 'cat-toffee', 'hero-jolter']);
  const FRONT = Object.freeze({ SETTLE_MS: 1500, CAST_MS: 20000, PET_MS: 60000, NEAR: 160 });

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const draw = (rnd) => {
    let r;
    try { r = typeof rnd === 'function' ? rnd() : rnd; } catch (e) { r = 0; }
    return fin(r) && r >= 0 ? Math.min(r, 1 - 1e-12) : 0;
  };
  const spanOf = (s, rnd) => s[0] + draw(rnd) * (s[1] - s[0]);

  // ---- seats ----

  function sanitizeReport(v) {
    try {
      if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
      const w = v.w;
      if (!fin(w) || w <= 0 || w > MAX_W) return null;
      const ways = [];
      const raw = v.ways;
      if (raw !== undefined) {
        if (!Array.isArray(raw)) return null;
        const n = Math.min(raw.length, MAX_WAYS);
        for (let i = 0; i < n; i++) {
          const r = raw[i];
          if (Array.isArray(r) && r.length === 3 && fin(r[0]) && fin(r[1]) && fin(r[2]) && r[1] <= r[2]) ways.push([r[0], r[1], r[2]]);
        }
      }
      // A malformed place reads as "off the windows": the rest of the report
      // still holds.
      const a = v.at;
      const at = Array.isArray(a) && a.length === 2 && fin(a[0]) && fin(a[1]) ? [a[0], a[1]] : null;
      return { w, ways, at, full: v.full === true, stuck: v.stuck === true, busy: v.busy === true, home: v.home === true };
    } catch (e) {
      return null;
    }
  }

  const apart = (w, ow) => (PITCH * (w + ow)) / 2;
  const clearOf = (x, w, taken) => taken.every((o) => Math.abs(x - o.x) >= apart(w, o.w) - EPS);

  function planOnce(pets, wins, cap, own) {
    const limit = fin(cap) ? cap : Infinity;
    const listed = new Set(wins.map((w) => w.id));
    const byWin = new Map(wins.map((w) => [w.id, []]));
    const seats = {};
    const waysOf = new Map();
    for (const p of pets) {
      const ways = Array.isArray(p.ways) ? p.ways.slice() : [];
      // A page lists its ways up, never the window it stands on.
      if (p.at && listed.has(p.at[0]) && !ways.some((r) => r[0] === p.at[0])) ways.push([p.at[0], p.at[1] - p.w / 2, p.at[1] + p.w / 2]);
      waysOf.set(p.id, ways);
    }
    const give = (p, win, x) => {
      seats[p.id] = { win, x };
      byWin.get(win).push({ id: p.id, x, w: p.w });
    };
    if (own) {
      for (const p of pets) {
        if (!p.at || !listed.has(p.at[0])) continue;
        const [win, x] = p.at;
        const taken = byWin.get(win);
        if (taken.length >= limit || !clearOf(x, p.w, taken)) continue;
        const holds = waysOf.get(p.id).some((r) => r[0] === win &&
          x >= r[1] - STICKY_SLACK + p.w / 2 - EPS && x <= r[2] + STICKY_SLACK - p.w / 2 + EPS);
        if (holds) give(p, win, x);
      }
    }
    const rest = pets.map((p, i) => [p, i]).filter(([p]) => !seats[p.id]).sort((a, b) => b[0].w - a[0].w || a[1] - b[1]).map(([p]) => p);
    for (const p of rest) {
      let done = false;
      for (const win of wins) {
        if (done) break;
        const taken = byWin.get(win.id);
        if (taken.length >= limit) continue;
        for (const r of waysOf.get(p.id)) {
          if (r[0] !== win.id) continue;
          const lo = r[1] + p.w / 2;
          const hi = r[2] - p.w / 2;
          if (lo > hi + EPS) continue;
          const ref = clamp(own && p.at && p.at[0] === win.id ? p.at[1] : lo, lo, hi);
          const cands = [lo, hi, (lo + hi) / 2, ref];
          for (const o of taken) cands.push(o.x - apart(p.w, o.w), o.x + apart(p.w, o.w));
          let best = null;
          for (const c of cands) {
            const x = clamp(c, lo, Math.max(lo, hi));
            if (!clearOf(x, p.w, taken)) continue;
            if (best === null || Math.abs(x - ref) < Math.abs(best - ref)) best = x;
          }
          if (best !== null) {
            give(p, win.id, best);
            done = true;
            break;
          }
        }
      }
    }
    return { seats, left: pets.filter((p) => !seats[p.id]).map((p) => p.id) };
  }

  // pets [{id, w, ways, at}] in cast order, wins front to back.
  function plan(pets, wins, cap) {
    const ps = Array.isArray(pets) ? pets : [];
    const ws = Array.isArray(wins) ? wins : [];
    const first = planOnce(ps, ws, cap, true);
    if (first.left.length && ps.some((p) => p.at)) {
      const second = planOnce(ps, ws, cap, false);
      if (second.left.length < first.left.length) return second;
    }
    return first;
  }

  function step(st, fits, now) {
    const mode = st && st.mode === 'branch' ? 'branch' : 'win';
    const holds = mode === 'win' ? !fits : !!fits;
    if (!holds) return { mode, since: null };
    const since = st && fin(st.since) && st.since <= now ? st.since : now;
    if (now - since >= (mode === 'win' ? ENTER_MS : LEAVE_MS)) return { mode: mode === 'win' ? 'branch' : 'win', since: null };
    return { mode, since };
  }

  function branchNeed(widths) {
    const sum = (widths || []).reduce((s, w) => s + PITCH * w, 0);
    // 1.1 × 100 is not exactly 110 in floating point; that must not cost a point.
    return sum > 0 ? Math.ceil(sum + 2 * BRANCH_PAD - EPS) : 0;
  }
  const branchRoom = (screenW, edgeRoom = EDGE_ROOM) => Math.max(0, (fin(screenW) ? screenW : 0) - 2 * edgeRoom);
  const branchTarget = (widths, screenW, edgeRoom = EDGE_ROOM) => Math.min(branchNeed(widths), branchRoom(screenW, edgeRoom));

  // pets [{id, w}] along [a, b]: a row as long as their need, centred, or
  // squeezed into the span when it is shorter.
  function branchSeats(pets, a, b) {
    const span = Math.max(0, b - a);
    const need = branchNeed(pets.map((p) => p.w));
    const k = need > span ? (need > 0 ? span / need : 0) : 1;
    let x = a + (k < 1 ? 0 : (span - need) / 2) + BRANCH_PAD * k;
    const out = {};
    for (const p of pets) {
      const share = PITCH * p.w * k;
      out[p.id] = clamp(x + share / 2, a + (p.w * k) / 2, Math.max(a + (p.w * k) / 2, b - (p.w * k) / 2));
      x += share;
    }
    return out;
  }

  // members [{id, kind, w}] on the branch in cast order; the bird first, the
  // floor-bound on the end with more floor beside it when the floor outside
  // cannot hold them, and the guests beside the bird's perches when held.
  function branchOrder(members, bird, branch, screenW, need) {
    const a = branch.a;
    const b = branch.b;
    let list = members.filter((m) => m.id === bird).concat(members.filter((m) => m.id !== bird));
    const floorBound = list.filter((m) => m.kind === 'cat');
    if (floorBound.length && screenW - (b - a) < need) {
      const rest = list.filter((m) => m.kind !== 'cat');
      list = screenW - b > a ? rest.concat(floorBound) : floorBound.concat(rest);
    }
    let lo = a;
    let hi = b;
    const held = Array.isArray(branch.held) ? branch.held : [];
    if (held.length) {
      list = list.filter((m) => m.id !== bird);
      if (branch.side === 1) hi = clamp(Math.min(...held.map((h) => h[0])), a, b);
      else lo = clamp(Math.max(...held.map((h) => h[1])), a, b);
    }
    return { order: list, lo, hi };
  }

  function plankOf(branch) {
    if (!branch || !Array.isArray(branch.line) || !branch.line.length || !fin(branch.a) || !fin(branch.b)) return null;
    const top = branch.line.reduce((s, p) => s + p[1], 0) / branch.line.length;
    return { id: PLANK_ID, x0: branch.a, x1: branch.b, top, bottom: top - PLANK_H, app: '' };
  }

  const winMsg = (seat) => (seat ? { on: true, mode: 'win', win: seat.win, x: seat.x, need: 0 } : { ...WAIT });

  // members [{id, kind, w, ways, at, full, stuck}] that reported, in cast
  // order. Gives {state, msgs, plank, out}.
  function decide(members, wins, branch, screenW, state, now) {
    const ms = Array.isArray(members) ? members : [];
    const p = plan(ms, wins);
    const fits = ms.length > 0 && p.left.length === 0;
    const was = state && state.mode === 'branch' ? 'branch' : 'win';
    let hs = step(state, fits, now);
    const plank = plankOf(branch);
    const bird = ms.find((m) => m.kind === 'bird');
    if (hs.mode === 'branch' && (!plank || !bird)) hs = { mode: 'win', since: null };
    else if (was === 'branch' && hs.mode === 'win' && ms.some((m) => plankGuest(m.kind) && m.at && m.at[0] === PLANK_ID)) hs = { mode: 'branch', since: state.since };
    const msgs = {};
    if (hs.mode === 'win') {
      for (const m of ms) msgs[m.id] = winMsg(p.seats[m.id]);
      return { state: { ...hs, out: [], outAt: {}, tried: {}, offered: false }, msgs, plank: null, out: [] };
    }
    const stay = was === 'branch' && state;
    let out = stay && Array.isArray(state.out) ? state.out.filter((id) => ms.some((m) => m.id === id)) : [];
    const outAt = stay ? { ...state.outAt } : {};
    const tried = stay ? { ...state.tried } : {};
    const outPlan = plan(ms.filter((m) => out.includes(m.id)), wins);
    for (const id of out.slice()) {
      const m = ms.find((x) => x.id === id);
      if (m.kind === 'cat' || outPlan.seats[id] || now - (outAt[id] || 0) < OUT_RETRY_MS) continue;
      out = out.filter((x) => x !== id);
      tried[id] = now;
    }
    for (const m of ms) {
      if (m.kind === 'bird' || out.includes(m.id)) continue;
      const grace = fin(tried[m.id]) && now - tried[m.id] < STUCK_GRACE_MS && now >= tried[m.id];
      if (m.kind === 'cat' || (m.stuck && !grace)) {
        out.push(m.id);
        outAt[m.id] = now;
      }
    }
    const on = ms.filter((m) => !out.includes(m.id));
    const need = branchTarget(on.map((m) => m.w), screenW);
    const offered = !!(stay && state.offered) || branch.b - branch.a >= need - 1 || bird.full === true;
    const ord = branchOrder(on, bird.id, branch, screenW, need);
    const seats = branchSeats(ord.order, ord.lo, ord.hi);
    for (const m of on) {
      const guest = m.id !== bird.id && offered && fin(seats[m.id]);
      msgs[m.id] = { on: true, mode: 'branch', win: guest ? PLANK_ID : null, x: guest ? seats[m.id] : 0, need };
    }
    const offPlan = plan(ms.filter((m) => out.includes(m.id)), wins);
    for (const id of out) msgs[id] = winMsg(offPlan.seats[id]);
    out = ms.filter((m) => out.includes(m.id)).map((m) => m.id);
    return { state: { ...hs, out, outAt, tried, offered }, msgs, plank: offered ? plank : null, out };
  }

  // ---- homes ----

  function homePhase(st, now, rnd, opt) {
    const o = opt || {};
    const homeS = o.homeS || HOME_S;
    const tripS = o.tripS || TRIP_S;
    if (!st || !fin(st.until)) return { phase: 'trip', until: now + spanOf(FIRST_S, rnd) * 1000, dropped: false };
    if (now < st.until) return st;
    if (st.phase === 'home' && o.hold) return st;
    if (st.phase === 'home') return { phase: 'trip', until: now + spanOf(tripS, rnd) * 1000, dropped: false };
    return homeNow(now, rnd, homeS);
  }
  const homeNow = (now, rnd, homeS) => ({ phase: 'home', until: now + spanOf(homeS || HOME_S, rnd) * 1000, dropped: false });

  // members at home [{id, w, ways, at}]; others: every other id told here.
  function homeMsgs(members, wins, others) {
    const p = plan(members, wins, HOME_CAP);
    const msgs = {};
    for (const m of members) {
      const s = p.seats[m.id];
      msgs[m.id] = s ? { on: true, mode: 'win', win: s.win, x: s.x, need: 0, home: true } : { ...OFF };
    }
    for (const id of others || []) if (!msgs[id]) msgs[id] = { ...OFF };
    return { msgs, left: p.left };
  }

  // guests [{id, kind, w}] at home with no window seat, in cast order; prev
  // {id: x} of their last seats on the branch. Gives {seats {id: x}, plank}.
  function homeBranch(guests, branch, bird, prev) {
    const none = { seats: {}, plank: null };
    if (!branch || !Array.isArray(branch.held) || !branch.held.length) return none;
    const lo0 = branch.a + BRANCH_PAD;
    const hi0 = branch.b - BRANCH_PAD;
    // Free stretches, each noting which of its ends touches a perch.
    let free = lo0 < hi0 ? [{ lo: lo0, hi: hi0, atLo: false, atHi: false }] : [];
    const held = branch.held.slice().sort((x, y) => x[0] - y[0]);
    for (const [h0, h1] of held) {
      const next = [];
      for (const s of free) {
        if (h1 <= s.lo || h0 >= s.hi) { next.push(s); continue; }
        if (h0 > s.lo) next.push({ lo: s.lo, hi: h0, atLo: s.atLo, atHi: true });
        if (h1 < s.hi) next.push({ lo: h1, hi: s.hi, atLo: true, atHi: s.atHi });
      }
      free = next;
    }
    const seats = {};
    const split = (s, x, w) => {
      const half = (PITCH * w) / 2;
      const i = free.indexOf(s);
      const parts = [];
      // The pieces keep filling from the perch's end, packed against this seat.
      if (x - half > s.lo) parts.push({ lo: s.lo, hi: x - half, atLo: s.atLo, atHi: s.atHi });
      if (x + half < s.hi) parts.push({ lo: x + half, hi: s.hi, atLo: s.atLo, atHi: s.atHi });
      free.splice(i, 1, ...parts);
    };
    const fits = (s, x, w) => x - (PITCH * w) / 2 >= s.lo - EPS && x + (PITCH * w) / 2 <= s.hi + EPS;
    const list = guests.filter((g) => g.kind !== 'cat' && g.kind !== 'bird' && g.id !== bird).slice(0, HOME_CAP);
    const later = [];
    for (const g of list) {
      const x = prev && fin(prev[g.id]) ? prev[g.id] : null;
      const s = x === null ? null : free.find((f) => fits(f, x, g.w));
      if (s) { seats[g.id] = x; split(s, x, g.w); } else later.push(g);
    }
    for (const g of later) {
      const room = PITCH * g.w;
      const ok = free.filter((f) => f.hi - f.lo >= room - EPS);
      const s = ok.find((f) => f.atLo || f.atHi) || ok[0];
      if (!s) continue;
      const x = s.atHi ? s.hi - room / 2 : s.lo + room / 2;
      seats[g.id] = x;
      split(s, x, g.w);
    }
    return { seats, plank: Object.keys(seats).length ? plankOf(branch) : null };
  }

  // track {id: {x, since}}; bodies [{id, rect, at, busy}] in cast order.
  // Gives {track, still, cut}: every still floor companion but the one that
  // settled first is cut.
  function floorDirector(track, bodies, floor, now) {
    const next = {};
    const still = [];
    for (const b of bodies || []) {
      const r = b.rect;
      if (!Array.isArray(r) || r.length !== 4 || b.at || b.busy) continue;
      const h = r[3] - r[2];
      if (!(h > 0) || Math.abs(r[2] - floor) > 0.15 * h) continue;
      const cx = (r[0] + r[1]) / 2;
      const t = track && track[b.id];
      next[b.id] = t && Math.abs(cx - t.x) <= h / 4 && t.since <= now ? t : { x: cx, since: now };
      if (now - next[b.id].since >= STILL_MS) still.push(b.id);
    }
    const first = still.slice().sort((x, y) => next[x].since - next[y].since)[0];
    return { track: next, still, cut: still.filter((id) => id !== first) };
  }

  // ---- the TimeOut switch, always through the one settings record ----

  const S3 = () => root.BrambleSettings3d;
  const chillState = (store, now) => (store && S3() ? S3().chillState(store, now) : { on: false, timed: false, left: 0, until: 0, expired: false, picked: null });
  const readOn = (store, now) => chillState(store, now).on;
  const startFor = (store, minutes, now) => !!(store && S3() && S3().startChill(store, minutes, now));
  const stop = (store) => !!(store && S3() && S3().stopChill(store));
  const extendBy = (store, was, gap) => !!(store && S3() && S3().extendChill(store, was, gap));

  // ---- the daily rhythm ----

  function dayTick(st, sig, now) {
    const g = sig || {};
    const idle = fin(g.idleS) ? g.idleS : null;
    const keys = fin(g.keysS) ? g.keysS : null;
    const hour = Number.isInteger(g.hour) && g.hour >= 0 && g.hour < 24 ? g.hour : null;
    let s;
    if (!st || !fin(st.last) || now < st.last) {
      s = { last: now, away: false, typingSince: null, calm: false, calmSince: null, presentSince: now, turn: st && Number.isInteger(st.turn) ? st.turn : 0, restart: false };
    } else {
      s = { ...st };
      if (now - st.last >= DAY.WAKE_GAP_MS) Object.assign(s, { away: false, typingSince: null, calm: false, calmSince: null });
    }
    const late = hour !== null && (hour >= DAY.LATE_FROM || hour < DAY.LATE_TO);
    if (idle === null) s.away = false;
    else if (idle >= DAY.ARRIVE_AWAY_S) s.away = true;
    else if (s.away && idle < DAY.BACK_S) {
      s.away = false;
      s.presentSince = now;
      if (!late) s.restart = true;
    }
    let calmS = 0;
    if (keys !== null && keys < DAY.CALM_KEY_S) {
      if (s.typingSince === null) s.typingSince = now;
      if (!s.calm && now - s.typingSince >= DAY.CALM_IN_S * 1000) { s.calm = true; s.calmSince = now; }
    } else {
      s.typingSince = null;
      if (s.calm && (keys === null || keys >= DAY.CALM_OUT_S)) {
        calmS = (now - s.calmSince) / 1000;
        s.calm = false;
        s.calmSince = null;
      }
    }
    const stretchDue = !late && !s.away && (keys === null || keys >= DAY.PAUSE_S) && now - s.presentSince >= DAY.STRETCH_S * 1000;
    s.last = now;
    return {
      st: s, late, homeS: late ? LATE_HOME_S : HOME_S, tripS: late ? LATE_TRIP_S : TRIP_S, hold: s.calm, restart: s.restart, stretchDue, calmS,
    };
  }
  const dayRestarted = (st) => ({ ...st, restart: false });
  const dayStretched = (st, now) => ({ ...st, presentSince: now, turn: (st.turn || 0) + 1 });
  const dayStretcher = (st, ids) => (ids && ids.length ? ids[(st.turn || 0) % ids.length] : null);

  // ---- named moments ----

  const SCENE_WORD = Object.freeze({ jolter: 'hero-jolter', corvan: 'hero-corvan', bird: 'bluebird' });

  function momentTick(m, ctx, now, rnd) {
    const c = ctx || {};
    const words = [];
    const logs = [];
    const gap = () => now + spanOf(MOMENT.GAP_S, rnd) * 1000;
    const past = (t) => (fin(t) ? Math.min(t, now) : null);
    if (!m || !fin(m.last) || now < m.last) {
      const k = m || {};
      return {
        m: {
          last: now, next: gap(), settled: {}, turn: k.turn || 0, beats: [], pair: past(k.pair), song: past(k.song), cheer: past(k.cheer),
          lights: 0, haul: 0,
        },
        words, logs,
      };
    }
    const s = { ...m, settled: { ...m.settled }, beats: m.beats.slice(), last: now };
    const pets = Array.isArray(c.pets) ? c.pets : [];
    for (const p of pets) {
      if (p.home) { if (!fin(s.settled[p.id])) s.settled[p.id] = now; } else delete s.settled[p.id];
    }
    for (const id of Object.keys(s.settled)) if (!pets.some((p) => p.id === id)) delete s.settled[id];
    const byKind = (kind) => pets.find((p) => p.kind === kind);
    const settled = (kind) => {
      const p = byKind(kind);
      return p && now - s.settled[p.id] >= MOMENT.SETTLE_S * 1000 ? p : null;
    };
    if (c.lateFlip) s.lights = now + MOMENT.DUE_S * 1000;
    if (fin(c.calmS) && c.calmS >= MOMENT.HAUL_S) s.haul = now + MOMENT.DUE_S * 1000;
    if (s.beats.length && !c.free) {
      s.beats = [];
      logs.push('stage: moment: cut short');
    }
    const since = (t, secs) => t === null || !fin(t) || now - t >= secs * 1000;
    const beat = (p, word, at, sit) => s.beats.push({ id: p.id, word, sit: sit || 0, at });
    if (c.free && !c.wait && !s.beats.length) {
      const J = settled('jolter');
      const C = settled('corvan');
      const P = settled('bird');
      let scene = null;
      if (now < s.lights && !c.away && (J || C)) {
        scene = 'lights low';
        if (C) beat(C, 'bow', now, 6000);
        if (J) beat(J, 'wave', C ? now + 4000 : now);
        s.lights = 0;
      } else if (!c.late && !c.away && now >= s.next) {
        if (now < s.haul && J && since(s.cheer, MOMENT.CHEER_S)) {
          scene = 'long haul';
          beat(J, 'cheer', now);
          s.cheer = now;
          s.haul = 0;
        } else if (J && C && J.win != null && J.win === C.win && since(s.pair, MOMENT.PAIR_S)) {
          scene = 'neighbours';
          s.turn = (s.turn || 0) + 1;
          beat(J, s.turn % 3 === 0 ? 'happy' : 'wave', now);
          beat(C, 'bow', now + 2000, 6000);
          s.pair = now;
        } else if (P && C && fin(c.keysS) && c.keysS >= MOMENT.PAUSE_KEY_S[0] && c.keysS <= MOMENT.PAUSE_KEY_S[1] && since(s.song, MOMENT.SONG_S)) {
          scene = 'song';
          beat(P, 'song', now);
          beat(C, 'music', now + 3000, 10000);
          s.song = now;
        }
      }
      if (scene) {
        logs.push(`stage: moment: ${scene}`);
        s.next = gap();
      }
    }
    const due = s.beats.filter((b) => b.at <= now);
    s.beats = s.beats.filter((b) => b.at > now);
    for (const b of due) {
      words.push([b.id, b.word, b.sit]);
      logs.push(`stage: moment: ${b.id} ${b.word}`);
    }
    return { m: s, words, logs };
  }
  const momentBusy = (m) => !!(m && m.beats && m.beats.length);

  // ---- the quiet ----

  function quietSide(rect, screen) {
    const sc = screen || {};
    const w = fin(sc.w) ? sc.w : 0;
    const left = fin(sc.left) ? sc.left : 0;
    const right = fin(sc.right) ? sc.right : w;
    const cx = Array.isArray(rect) && fin(rect[0]) && fin(rect[1]) ? (rect[0] + rect[1]) / 2 : (left + right) / 2;
    const shut = { '-1': sc.seamL === 1 || left > 1, 1: sc.seamR === 1 || right < w - 1 };
    const near = cx - left <= right - cx ? -1 : 1;
    if (!shut[near]) return near;
    if (!shut[-near]) return -near;
    return 0;
  }
  const sideWord = (d) => (d < 0 ? 'left' : 'right');

  // The screen is filled edge to edge (not the plays' work-area test).
  function covers(win, screen) {
    const w = screen && fin(screen.w) ? screen.w : null;
    const h = screen && fin(screen.h) ? screen.h : null;
    return !!(win && w !== null && h !== null && win.x0 <= 2 && win.x1 >= w - 2 && win.top >= h - 2 && win.bottom <= 2);
  }

  function quietTick(q, ctx, now, rnd) {
    const c = ctx || {};
    const words = [];
    const logs = [];
    const pets = Array.isArray(c.pets) ? c.pets : [];
    const full = !!c.full;
    const ready = (id) => pets.some((p) => p.id === id && p.ready);
    if (!q) return { q: full ? { phase: 'hold', since: now } : null, words, logs };
    let s = { ...q, out: q.out ? { ...q.out } : undefined };
    if (s.phase === 'hold') {
      if (!full) return { q: null, words, logs };
      if (now - s.since < QUIET.HOLD_MS) return { q: s, words, logs };
      const keeper = c.arena ? null : QUIET_KEEP.find(ready) || null;
      logs.push(c.arena ? 'stage: quiet: the Arena is in front; everyone leaves'
        : keeper ? `stage: quiet: an app fills the screen; ${keeper} stays` : 'stage: quiet: an app fills the screen; nobody up to stay');
      s = { phase: 'out', keeper, out: {}, next: now, clear: null };
    }
    for (const id of Object.keys(s.out)) if (!pets.some((p) => p.id === id)) delete s.out[id];
    if (s.phase === 'in' && full) {
      logs.push('stage: quiet: the screen is filled again; the rest stay out');
      s = { phase: 'out', keeper: s.keeper, out: s.out, next: s.next, clear: null };
    }
    if (s.phase === 'out') {
      if (full) {
        s.clear = null;
        if (now >= s.next) {
          for (const p of pets) {
            if (!p.ready || p.id === s.keeper || s.out[p.id] !== undefined) continue;
            const side = quietSide(p.rect, c.screen);
            if (!side) continue;
            s.out[p.id] = side;
            words.push([p.id, `quiet out ${sideWord(side)}`]);
            s.next = now + QUIET.OUT_GAP_MS;
            break;
          }
        }
      } else {
        if (!fin(s.clear)) s.clear = now;
        if (now - s.clear >= QUIET.CLEAR_MS) {
          logs.push('stage: quiet: the screen is clear; they come back');
          s = { phase: 'in', keeper: s.keeper, out: s.out, next: now + spanOf(QUIET.IN_GAP_MS, rnd) };
        }
      }
      return { q: s, words, logs };
    }
    const ids = Object.keys(s.out);
    if (!ids.length) {
      logs.push('stage: quiet over');
      return { q: null, words, logs };
    }
    if (now >= s.next) {
      const id = ids[0];
      words.push([id, `quiet in ${sideWord(s.out[id])}`]);
      delete s.out[id];
      s.next = now + spanOf(QUIET.IN_GAP_MS, rnd);
    }
    return { q: s, words, logs };
  }
  // Past its hold, the quiet rests the homes, the director, the glance and
  // the plays.
  const quietOn = (q) => !!(q && q.phase !== 'hold');

  // ---- the front-window glance ----

  function frontSeen(st, prev, list, now) {
    const s = { due: null, last: null, pets: {}, ...(st || {}) };
    const a = Array.isArray(prev) && prev[0] ? prev[0] : null;
    const b = Array.isArray(list) && list[0] ? list[0] : null;
    if (!a || !b || a.id === b.id || !list.some((w) => w && w.id === a.id)) return s;
    const from = s.due ? s.due.from : a.id;
    s.due = b.id === from ? null : { id: b.id, at: now + FRONT.SETTLE_MS, from };
    return s;
  }

  function frontTick(st, ctx, now) {
    const s = { due: null, last: null, pets: {}, ...(st || {}) };
    const logs = [];
    if (!s.due || now < s.due.at) return { st: s, word: null, logs };
    const c = ctx || {};
    const due = s.due;
    s.due = null;
    if (!c.free) {
      logs.push('stage: front: not now');
      return { st: s, word: null, logs };
    }
    const recent = (t, ms) => fin(t) && now >= t && now - t < ms;
    const f = c.front;
    if (!f || f.id !== due.id || recent(s.last, FRONT.CAST_MS)) return { st: s, word: null, logs };
    let best = null;
    for (const p of Array.isArray(c.pets) ? c.pets : []) {
      if (p.kind === 'bird' || !fin(p.x) || recent(s.pets[p.id], FRONT.PET_MS)) continue;
      const d = Math.max(0, f.x0 - p.x, p.x - f.x1);
      if (d <= FRONT.NEAR && (!best || d < best.d)) best = { id: p.id, d };
    }
    if (!best) return { st: s, word: null, logs };
    s.last = now;
    s.pets = { ...s.pets, [best.id]: now };
    logs.push(`stage: front: window ${f.id} came to the front, ${best.id} looks over`);
    return { st: s, word: [best.id, `glance ${Math.round((f.x0 + f.x1) / 2)} ${Math.round(f.top)}`], logs };
  }

  root.BrambleChill = Object.freeze({
    OFF, WAIT, PITCH, ENTER_MS, LEAVE_MS, STICKY_SLACK, OUT_RETRY_MS, STUCK_GRACE_MS, EDGE_ROOM, HOME_S, TRIP_S, FIRST_S, LATE_HOME_S, LATE_TRIP_S,
    HOME_CAP, STILL_MS, CLOSED_HOLD_MS, MAX_W, MAX_WAYS, PLANK_ID, PLANK_H, DAY, MOMENT, QUIET, QUIET_KEEP, FRONT,
    sanitizeReport, plan, step, branchNeed, branchRoom, branchTarget, branchSeats, branchOrder, plankOf, decide,
    homePhase, homeMsgs, homeBranch, homeNow, floorDirector,
    readOn, chillState, startFor, stop, extendBy,
    dayTick, dayRestarted, dayStretched, dayStretcher, momentTick, momentBusy, quietTick, quietSide, quietOn, covers, frontSeen, frontTick,
  });

  // ---- the stage page's Chill section ----

  const ROSTER = __BRAMBLE_TABLE__('roster.json');
  const PREFIX = Object.freeze(Object.fromEntries(Object.entries(ROSTER.kinds).map(([k, v]) => [k, v.wordPrefix || ''])));
  const STRETCH = Object.freeze({ jolter: 'stretch', corvan: 'wave', bird: 'win' });
  const SIT_AFTER_MS = 5000;
  const SIT_DROP_MS = 90000;
  const ARENA_HIDE_MS = 2000;

  const isWin = (w) => w && typeof w === 'object' && fin(w.id) && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom);
  const fillsWork = (w, sc) => !!(sc && fin(sc.w) && fin(sc.h) && w.x1 - w.x0 >= sc.w - 2 &&
    w.top - w.bottom >= sc.h - (fin(sc.menu) ? sc.menu : 0) - (fin(sc.floor) ? sc.floor : 0) - 4);
  const sameMsg = (a, b) => JSON.stringify(a) === JSON.stringify(b);
  const plan6 = (on, mode, win, x, need, home) => (home ? { on, mode, win, x, need, home: true } : { on, mode, win, x, need });

  let V = null;
  const rnd = () => Math.random();
  const C = {
    hs: { mode: 'win', since: null }, wasOn: false, plank: null, guests: [], pauseAt: null, pauseEnd: 0,
    homes: {}, still: {}, noCut: {}, holds: {}, branchPrev: {},
    day: null, moments: null, quiet: null, front: { due: null, last: null, pets: {} },
    late: null, calm: null, sitOwed: null, hidden: false, first: true,
  };

  function store() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }
  function say(id, kind, word) {
    V.call(id, 'command', (PREFIX[kind] || '') + word);
  }
  // The window list a page hears: a window claiming the plank's id is
  // dropped, and the plank goes first for its guests.
  function windowsFor(id, list) {
    if (!Array.isArray(list)) return undefined;
    const out = list.filter((w) => !(w && w.id === PLANK_ID));
    const p = V && V.pet(id);
    if (C.plank && p && plankGuest(p.kind) && C.guests.includes(id)) out.unshift({ ...C.plank });
    return out;
  }

  function tick() {
    if (!V) return;
    const now = V.now();
    const L = V.last() || {};
    const sc = L.screen && typeof L.screen === 'object' ? L.screen : null;
    const wins = Array.isArray(L.windows) ? L.windows.filter((w) => isWin(w) && w.id !== PLANK_ID) : [];
    const pets = V.order().map((id) => ({ id, ...V.pet(id) })).filter((p) => p.kind);
    const ready = pets.filter((p) => p.ready);
    const others = (V.plays && V.plays()) || {};
    const playtime = !!(others.together && others.together.playtime);
    const chase = !!(others.chase && others.chase.running);
    const tag = !!(others.tag && others.tag.round);
    const toy = !!(others.wiggle && others.wiggle.toy);
    const held = pets.some((p) => p.grab);
    const bird = ready.find((p) => p.kind === 'bird');
    const s3 = store();

    // 1-2. Playtime pauses TimeOut; an ended TimeOut stays on while someone is held.
    if (playtime && C.pauseAt === null) { C.pauseAt = now; C.pauseEnd = chillState(s3, now).until || 0; }
    if (!playtime && C.pauseAt !== null) { extendBy(s3, C.pauseEnd, now - C.pauseAt); C.pauseAt = null; }
    const cs = chillState(s3, now);
    if (cs.expired && !held && !playtime) stop(s3);
    const on = (cs.on || (cs.expired && held)) && !playtime;

    // 3. The quiet, and the whole stage hidden behind the arena.
    const arena = L.arena === true;
    const full = (wins.some((w) => covers(w, sc)) || arena) && !on;
    const q = quietTick(C.quiet, { full, arena, pets: pets.map((p) => ({ id: p.id, kind: p.kind, ready: p.ready, rect: p.rect })), screen: sc }, now, rnd);
    C.quiet = q.q;
    for (const line of q.logs) V.log(line);
    for (const [id, word] of q.words) { const p = pets.find((x) => x.id === id); if (p) say(id, p.kind, word); }
    const hide = arena && quietOn(C.quiet) && fin(C.quiet.next) && now >= C.quiet.next + ARENA_HIDE_MS;
    if (hide !== C.hidden) {
      C.hidden = hide;
      if (V.hide) V.hide(hide);
      V.log(hide ? 'stage: hidden while the Arena is in front' : 'stage: shown again');
    }
    const quiet = quietOn(C.quiet);

    // 4. The daily rhythm.
    const keysS = fin(L.keys) ? L.keys + (now - (L.keysAt || now)) / 1000 : null;
    const hour = new Date(now).getHours();
    const day = dayTick(C.day, { idleS: fin(L.idle) ? L.idle : null, keysS, hour }, now);
    C.day = day.st;
    const lateFlip = C.late === false && day.late;
    if (C.late !== null && C.late !== day.late) V.log(`stage: day: ${day.late ? 'late, everyone settles' : 'morning'}`);
    if (C.calm !== null && C.calm !== day.hold) V.log(`stage: day: ${day.hold ? 'typing, everyone stays home' : 'typing over'}`);
    C.late = day.late;
    C.calm = day.hold;

    const workFill = wins.some((w) => fillsWork(w, sc));
    const freeHomes = !playtime && !chase && !tag && !toy && !quiet;
    const msgs = {};
    let plank = null;
    let guests = [];

    // 5. Homes, the stretch and the moments (TimeOut off).
    if (!on) {
      if (day.restart && freeHomes) {
        C.homes = {};
        C.noCut = {};
        C.day = dayRestarted(C.day);
        V.log('stage: day: the user is back, everyone out one by one');
      }
      const lastOf = (p) => { try { return p.lastChill ? JSON.parse(p.lastChill) : null; } catch (e) { return null; } };
      for (const p of ready) {
        if (p.kind === 'bird') continue;
        const was = C.homes[p.id];
        const next = homePhase(was, now, rnd, { homeS: day.homeS, tripS: day.tripS, hold: day.hold });
        if (!was || next.phase !== was.phase) {
          if (was && next.phase === 'home') C.noCut[p.id] = false;
          V.log(`stage: home ${p.id} ${next.phase}`);
        }
        C.homes[p.id] = next;
        if (p.homeOff) {
          V.set(p.id, 'homeOff', false);
          const last = lastOf(p);
          if (last && last.home === true) {
            C.noCut[p.id] = true;
            if (next.phase === 'home' && !next.dropped) {
              C.homes[p.id] = { ...next, dropped: true };
              V.log(`stage: home ${p.id} given up, none until its next home`);
            }
          }
        }
      }
      const atHome = () => ready.filter((p) => p.kind !== 'bird' && p.chill && C.homes[p.id] && C.homes[p.id].phase === 'home' && !C.homes[p.id].dropped);
      const asMember = (p) => ({ id: p.id, kind: p.kind, w: p.chill.w, ways: p.chill.ways, at: p.chill.at });
      const branchOk = bird && bird.branch && Array.isArray(bird.branch.held);
      const seatAll = (list) => {
        const h = homeMsgs(list.map(asMember), wins, []);
        const left = list.filter((p) => h.left.includes(p.id));
        const hb = branchOk ? homeBranch(left.map(asMember), bird.branch, bird.id, C.branchPrev) : { seats: {}, plank: null };
        return { h, hb };
      };
      if (freeHomes && sc) {
        const bodies = ready.filter((p) => p.kind !== 'bird' && p.chill).map((p) => ({ id: p.id, rect: p.rect, at: p.chill.at, busy: p.chill.busy }));
        const fd = floorDirector(C.still, bodies, fin(sc.floor) ? sc.floor : 0, now);
        C.still = fd.track;
        for (const id of fd.cut) {
          const ph = C.homes[id];
          if (!ph || ph.phase !== 'trip' || C.noCut[id]) continue;
          const home = atHome();
          const before = seatAll(home);
          const p = ready.find((x) => x.id === id);
          const after = seatAll(home.concat([p]).sort((a, b) => pets.indexOf(a) - pets.indexOf(b)));
          const seatOf = (r, x) => (r.h.msgs[x] && r.h.msgs[x].on ? JSON.stringify(r.h.msgs[x]) : fin(r.hb.seats[x]) ? `b${r.hb.seats[x]}` : null);
          const gets = seatOf(after, id) !== null;
          const keeps = home.every((x) => seatOf(before, x.id) === seatOf(after, x.id));
          if (gets && keeps) {
            C.homes[id] = homeNow(now, rnd, day.homeS);
            delete C.still[id];
            V.log(`stage: director sends ${id} home (one still on the floor at a time)`);
          }
        }
      }
      if (freeHomes) {
        const home = atHome();
        const { h, hb } = seatAll(home);
        Object.assign(msgs, h.msgs);
        for (const [id, x] of Object.entries(hb.seats)) {
          msgs[id] = plan6(true, 'branch', PLANK_ID, x, 0, true);
          const p = ready.find((r) => r.id === id);
          const last = lastOf(p);
          if (!last || last.mode !== 'branch') V.log(`stage: home ${id} on Pipa's branch (no window top for it)`);
        }
        C.branchPrev = { ...hb.seats };
        plank = hb.plank;
        guests = Object.keys(hb.seats);
      }
      // The hourly stretch and the sit owed after it.
      const settledHome = (p) => p.kind === 'bird' || (C.homes[p.id] && C.homes[p.id].phase === 'home' && !C.homes[p.id].dropped);
      if (day.stretchDue && freeHomes && !held && !workFill && !momentBusy(C.moments)) {
        const can = ready.filter((p) => STRETCH[p.kind] && settledHome(p));
        const id = dayStretcher(C.day, can.map((p) => p.id));
        if (id) {
          const p = can.find((x) => x.id === id);
          say(id, p.kind, STRETCH[p.kind]);
          V.log(`stage: day: an hour in, ${id} stretches`);
          if (p.kind === 'corvan') C.sitOwed = { id, at: now + SIT_AFTER_MS, since: now };
        }
        C.day = dayStretched(C.day, now);
      }
      const m = momentTick(C.moments, {
        free: freeHomes && !held && !workFill && !day.hold, wait: day.stretchDue || !!C.sitOwed, late: day.late, lateFlip, calmS: day.calmS, keysS,
        away: day.st.away,
        pets: ready.map((p) => {
          const r = p.chill || {};
          const seat = msgs[p.id];
          const home = p.kind === 'bird' ? r.home === true && !r.busy : !!(seat && seat.on && seat.home && !r.busy && r.at && r.at[0] === seat.win);
          return { id: p.id, kind: p.kind, home, win: seat && seat.on ? seat.win : null };
        }),
      }, now, rnd);
      C.moments = m.m;
      for (const line of m.logs) V.log(line);
      for (const [id, word, sit] of m.words) {
        const p = ready.find((x) => x.id === id);
        if (!p) continue;
        say(id, p.kind, word);
        if (sit > 0) C.sitOwed = { id, at: now + sit, since: now };
      }
      const o = C.sitOwed;
      if (o && now >= o.at) {
        const p = ready.find((x) => x.id === o.id);
        if (!p || now - o.since > SIT_DROP_MS) C.sitOwed = null;
        else if (freeHomes && !held && C.homes[o.id] && C.homes[o.id].phase === 'home') {
          say(o.id, p.kind, 'sit');
          V.log(`stage: day: ${o.id} back to his seat`);
          C.sitOwed = null;
        }
      }
    } else {
      C.still = {};
      C.noCut = {};
      C.sitOwed = null;
      if (C.moments) C.moments = { ...C.moments, beats: [] };
    }

    // 6. The front-window glance.
    const fr = frontTick(C.front, {
      free: !on && !C.wasOn && !playtime && !held && !tag && !quiet && !workFill && !chase && !toy && !momentBusy(C.moments),
      front: wins[0] || null,
      pets: ready.filter((p) => !p.grab && !(p.chill && p.chill.busy) && Array.isArray(p.rect)).map((p) => ({ id: p.id, kind: p.kind, x: (p.rect[0] + p.rect[1]) / 2 })),
    }, now);
    C.front = fr.st;
    for (const line of fr.logs) V.log(line);
    if (fr.word) { const p = ready.find((x) => x.id === fr.word[0]); if (p) say(p.id, p.kind, fr.word[1]); }

    // 7. TimeOut's seats.
    if (on) {
      const members = ready.filter((p) => p.chill).map((p) => ({ id: p.id, kind: p.kind, w: p.chill.w, ways: p.chill.ways, at: p.chill.at, full: p.chill.full, stuck: p.chill.stuck }));
      const d = decide(members, wins, bird ? bird.branch : null, sc && fin(sc.w) ? sc.w : 0, C.hs, now);
      C.hs = d.state;
      Object.assign(msgs, d.msgs);
      plank = d.plank;
      guests = d.plank ? members.filter((m) => plankGuest(m.kind) && !d.out.includes(m.id)).map((m) => m.id) : [];
    } else C.hs = { mode: 'win', since: null };
    // Whoever stands on the plank keeps seeing it.
    if (plank) for (const p of ready) if (plankGuest(p.kind) && p.chill && p.chill.at && p.chill.at[0] === PLANK_ID && !guests.includes(p.id)) guests.push(p.id);

    // 8. Each ready page's seat, sent when it changed.
    for (const p of ready) {
      const h = C.holds[p.id];
      if (h && (now - h.at >= CLOSED_HOLD_MS || now < h.at || !(p.chill && p.chill.at && p.chill.at[0] === h.win))) delete C.holds[p.id];
      const msg = msgs[p.id] || (on ? { ...WAIT } : { ...OFF });
      const text = JSON.stringify(msg);
      if (text === p.lastChill) continue;
      if (p.lastChill === '' && sameMsg(msg, OFF)) continue;
      if (msg.home && C.holds[p.id]) continue;
      V.call(p.id, 'chill', msg);
      V.set(p.id, 'lastChill', text);
    }
    const plankWas = JSON.stringify([C.plank, C.guests]);
    C.plank = plank;
    C.guests = plank ? guests : [];
    if (JSON.stringify([C.plank, C.guests]) !== plankWas) {
      for (const p of ready) V.call(p.id, 'windows', windowsFor(p.id, L.windows));
      V.restack();
    }
    // 9.
    if (on !== C.wasOn) V.log(`stage: chill ${on ? 'on' : 'off'}`);
    C.wasOn = on;
  }

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.chill = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
      calls: Object.freeze(['chill', 'windows', 'command']),
      posts: Object.freeze([]),
      fields: Object.freeze(['lastChill', 'homeOff']),
      does: Object.freeze(['log', 'restack', 'hide']),
    }),
    start(view) { V = view; },
    tick,
    check: sanitizeReport,
    windowsFor,
    windowsChanged(prev, list) {
      if (!V || !Array.isArray(list)) return;
      const now = V.now();
      const ids = new Set(list.filter(isWin).map((w) => w.id));
      for (const id of V.order()) {
        const p = V.pet(id);
        const at = p && p.kind !== 'bird' && p.chill && p.chill.at;
        if (at && at[0] !== PLANK_ID && Array.isArray(prev) && prev.some((w) => w && w.id === at[0]) && !ids.has(at[0])) C.holds[id] = { win: at[0], at: now };
      }
      C.front = frontSeen(C.front, Array.isArray(prev) ? prev.filter(isWin) : null, list.filter(isWin), now);
    },
    plankShown: () => !!C.plank,
    forget(id) {
      delete C.homes[id];
      delete C.still[id];
      delete C.noCut[id];
      delete C.holds[id];
      delete C.branchPrev[id];
    },
    // A page that is ready again while out in the quiet is sent out again.
    forgetQuiet(id) {
      const q = C.quiet;
      if (!V || !q || q.phase !== 'out' || !q.out || q.out[id] === undefined) return;
      const p = V.pet(id);
      if (p) say(id, p.kind, `quiet out ${q.out[id] < 0 ? 'left' : 'right'}`);
    },
    state: () => ({ on: C.wasOn, quiet: quietOn(C.quiet), moment: momentBusy(C.moments) }),
  });
})(typeof window !== 'undefined' ? window : globalThis);
