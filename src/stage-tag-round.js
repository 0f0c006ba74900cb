// Play Tag and Ink Harvest, a section of the stage page. BrambleTagPlay holds
// the round (steps, ink, bands, what a click asks for, tags and drops) as
// plain functions with the clock and the random source passed in; the
// section below turns the user's clicks into Corvan's moves, draws the line
// above his head and the drops, keeps the native click-catch lease and the
// bests.
(function (root) {
  'use strict';

  const TAG = Object.freeze({
    COUNT_MS: 3000, HEAD_MS: 3000, CAP_MS: 120000, END_MS: 4000, SHOW_MS: 3000, CHARGES: 3, REFILL_MS: 8000,
    COST: Object.freeze({ walk: 0, step: 1, drop: 1, swap: 2, fall: 0 }),
    TOUCH: 0.3, LEVEL: 0.35, ARM: 1, SWAP_FAR: 4, ALONG: 1.5, IDLE_MS: 20000, MOVE_WAIT_MS: 4000,
    LEASE_MS: 2000, RENEW_MS: 1000, BEAT_MS: 2000, BAND: 1, PASS_H_S: 5, RUN_FAR: 2, MAX_ZONES: 48,
  });
  const HARVEST = Object.freeze({ CAP_MS: 90000, DROPS: 3, ROOM: 1.5, INSET: 0.5, FROM_PET: 3, FROM_DROP: 2, CORE: 0.5, STEP: 0.5, KNEE: 0.3 });
  const OPS = Object.freeze(['play', 'hunt', 'end']);
  const STATES = Object.freeze(['ready', 'failed', 'done', 'walk', 'step', 'drop', 'swap', 'fall', 'refused', 'breath']);
  const MOVES = Object.freeze(['walk', 'step', 'drop', 'swap']);
  const WORDS = Object.freeze(['walk', 'step', 'drop', 'swap', 'fall', 'refused']);
  const GAITS = Object.freeze(['walk', 'run', 'sprint']);
  const RUNNER = 'hero-corvan';
  const CHASERS = Object.freeze(['cat-toffee', 'hero-jolter']);
  const MAX_ID = 1e9;
  const SPRINT_MS = 350;
  const KEEP_TAKEN = 12;

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const box4 = (b) => Array.isArray(b) && b.length === 4 && b.every(fin) && b[0] <= b[1] && b[2] <= b[3];
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const cx = (b) => (b[0] + b[1]) / 2;
  const isWin = (w) => w && typeof w === 'object' && fin(w.id) && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom);

  function sanitizeReport(v) {
    if (!Array.isArray(v) || v.length < 3 || v[0] !== 1) return null;
    const id = v[1];
    if (!Number.isInteger(id) || id < 1 || id > MAX_ID || !STATES.includes(v[2])) return null;
    const n = Number.isInteger(v[3]) && v[3] >= 0 && v[3] <= MAX_ID ? v[3] : 0;
    return [1, id, v[2], n];
  }

  // The gap between two boxes, or a box and a point given as [x, x, y, y].
  function gap(a, b) {
    const dx = Math.max(0, a[0] - b[1], b[0] - a[1]);
    const dy = Math.max(0, a[2] - b[3], b[2] - a[3]);
    return Math.hypot(dx, dy);
  }
  const overlapX = (a, b) => Math.max(0, Math.min(a[1], b[1]) - Math.max(a[0], b[0]));

  // [lo, hi] less the spans of `cuts`; pieces narrower than a point go.
  function cut(lo, hi, cuts) {
    let parts = [[lo, hi]];
    for (const [a, b] of cuts) {
      const next = [];
      for (const [p, q] of parts) {
        if (b <= p || a >= q) { next.push([p, q]); continue; }
        if (a > p) next.push([p, a]);
        if (b < q) next.push([b, q]);
      }
      parts = next;
    }
    return parts.filter(([p, q]) => q - p >= 1);
  }

  // The bands Corvan can be sent to: the floor and every window top in the
  // work area, each one of his heights tall, less what windows in front cover.
  function zones(screen, windows, H) {
    if (!screen || !fin(screen.w) || !fin(screen.h) || !fin(H) || H <= 0) return [];
    const left = fin(screen.left) ? screen.left : 0;
    const right = fin(screen.right) ? screen.right : screen.w;
    const floor = fin(screen.floor) ? screen.floor : 0;
    const roof = screen.h - (fin(screen.menu) ? screen.menu : 0);
    if (roof <= floor || right <= left) return [];
    const wins = (Array.isArray(windows) ? windows : []).filter(isWin);
    const covers = (w, y0, y1) => w.bottom < y1 && w.top > y0;
    const out = [];
    const add = (win, lo, hi, y0, y1, front) => {
      for (const [a, b] of cut(lo, hi, front.filter((w) => covers(w, y0, y1)).map((w) => [w.x0, w.x1]))) {
        if (out.length < TAG.MAX_ZONES) out.push({ win, box: [a, b, y0, y1] });
      }
    };
    add(0, left, right, floor, Math.min(floor + H * TAG.BAND, roof), wins);
    wins.forEach((w, i) => {
      if (w.top < floor || w.top >= roof) return;
      const lo = Math.max(w.x0, left), hi = Math.min(w.x1, right);
      if (hi <= lo) return;
      add(w.id, lo, hi, w.top, Math.min(w.top + H * TAG.BAND, roof), wins.slice(0, i));
    });
    return out;
  }

  function zoneAt(list, x, y) {
    return (Array.isArray(list) ? list : []).find((z) => x >= z.box[0] && x <= z.box[1] && y >= z.box[2] && y <= z.box[3]) || null;
  }

  // Where a click goes: the window clicked, else the highest band at or
  // below it in its column, else the nearest band. x is kept in the band.
  function pickZone(list, x, y, windows) {
    const zs = Array.isArray(list) ? list : [];
    if (!zs.length || !fin(x) || !fin(y)) return null;
    const pt = [x, x, y, y];
    const nearest = (l) => l.reduce((best, z) => (!best || gap(z.box, pt) < gap(best.box, pt) ? z : best), null);
    let z = null;
    const w = (Array.isArray(windows) ? windows : []).filter(isWin).find((v) => x >= v.x0 && x <= v.x1 && y >= v.bottom && y <= v.top);
    if (w) z = nearest(zs.filter((b) => b.win === w.id));
    if (!z) {
      const col = zs.filter((b) => x >= b.box[0] && x <= b.box[1]);
      const below = col.filter((b) => b.box[2] <= y);
      z = below.length ? below.reduce((a, b) => (b.box[2] > a.box[2] ? b : a)) : nearest(col.length ? col : zs);
    }
    return { zone: z, x: clamp(x, z.box[0], z.box[1]) };
  }

  function catchArea(screen) {
    if (!screen || !fin(screen.w) || !fin(screen.h)) return null;
    const left = fin(screen.left) ? screen.left : 0;
    const right = fin(screen.right) ? screen.right : screen.w;
    const floor = fin(screen.floor) ? screen.floor : 0;
    const roof = screen.h - (fin(screen.menu) ? screen.menu : 0);
    return roof > floor && right > left ? [left, right, floor, roof] : null;
  }

  // What a click asks of Corvan before his page decides: `on` is the surface
  // he stands on (0 the floor, null none), nx his centre, feet his feet line.
  function ask(z, x, shift, on, nx, H, feet) {
    const far = Math.abs(x - nx);
    const own = on !== null && on !== undefined && z.win === on;
    const move = own ? (shift && far >= TAG.ALONG * H ? 'step' : 'walk') : shift && Math.hypot(far, fin(feet) ? z.box[2] - feet : 0) >= TAG.SWAP_FAR * H ? 'swap' : 'step';
    return { move, gait: far >= TAG.RUN_FAR * H ? 'run' : 'walk', own, down: fin(feet) && z.box[2] < feet - TAG.LEVEL * H, win: z.win };
  }

  // A second walk click on his own surface soon after the first and close to
  // it is a sprint; the pair is used up.
  function sprintOf(prev, click, H) {
    return !!(prev && click && click.own && click.move === 'walk' && prev.win === click.win &&
      click.t - prev.t <= SPRINT_MS && click.t >= prev.t && Math.abs(click.x - prev.x) <= H);
  }

  const renewDue = (on, now, lastRenew, runnerLast) =>
    !!on && fin(runnerLast) && now - runnerLast <= TAG.BEAT_MS && (lastRenew === null || lastRenew === undefined || now - lastRenew >= TAG.RENEW_MS);

  const storedInt = (prev) => {
    const n = typeof prev === 'string' && /^\d{1,9}$/.test(prev.trim()) ? Number(prev.trim()) : fin(prev) && prev >= 0 ? Math.floor(prev) : 0;
    return n;
  };
  const best = (prev, ended) => (ended && ended.scored && ended.game === 'tag' ? Math.max(storedInt(prev), ended.secs) : storedInt(prev));
  const bestScore = (prev, ended) => (ended && ended.scored && ended.game === 'harvest' ? Math.max(storedInt(prev), ended.score) : storedInt(prev));

  const NAMES = Object.freeze({ 'cat-toffee': 'Toffee', 'hero-jolter': 'Jolter' });
  const LINES = Object.freeze({
    'runner-failed': 'Corvan could not play', 'runner-gone': 'Corvan went away', 'no-chasers': 'No one could chase you',
    idle: 'Over: no clicks for a while', menu: 'Stopped', 'right-click': 'Stopped', command: 'Stopped by a menu pick',
    chill: 'Stopped for TimeOut', 'full-screen': 'Stopped: a full-screen app', playtime: 'Stopped for Playtime',
    'app-app': 'Stopped: another app came to the front',
  });
  // The line shown when a round ends. A lapse or the native cap is no other
  // app in front, so it gets the neutral line.
  function endLine(ended, top) {
    if (!ended) return '';
    if (ended.scored) {
      const who = ended.why === 'tagged' ? `${NAMES[ended.winner] || 'Caught'} got you` : ended.game === 'harvest' ? 'Time!' : 'You got away';
      return ended.game === 'harvest' ? `${who} · ${ended.score} ink · best ${top}` : `${who} · ${ended.secs} s · best ${top} s`;
    }
    return Object.prototype.hasOwnProperty.call(LINES, ended.why) ? LINES[ended.why] : 'Round over';
  }

  // ---- drops ----

  const moteBands = (list, H) => (Array.isArray(list) ? list : []).filter((z) => z.box[1] - z.box[0] >= HARVEST.ROOM * H && z.box[3] - z.box[2] >= H - 0.5);

  // A spot for a new drop: away from every companion's feet and the other
  // drops; a random one with room, else the one with the most.
  function moteSpot(bands, feet, drops, H, rand) {
    const floorFirst = !drops.some((d) => d.win === 0) && bands.some((b) => b.win === 0);
    const spots = [];
    for (const b of floorFirst ? bands.filter((z) => z.win === 0) : bands) {
      for (let x = b.box[0] + HARVEST.INSET * H; x <= b.box[1] - HARVEST.INSET * H + 1e-9; x += HARVEST.STEP * H) spots.push({ win: b.win, x, y: b.box[2] });
    }
    if (!spots.length) return null;
    const room = (s) => Math.min(
      ...feet.map((f) => Math.hypot(s.x - f.x, s.y - f.y) / (HARVEST.FROM_PET * H)),
      ...drops.map((d) => Math.hypot(s.x - d.x, s.y - d.y) / (HARVEST.FROM_DROP * H)),
      Infinity);
    const rooms = spots.map(room);
    const ok = spots.filter((s, i) => rooms[i] >= 1);
    if (ok.length) {
      let r;
      try { r = typeof rand === 'function' ? rand() : rand; } catch (e) { r = 0; }
      if (!fin(r) || r < 0) r = 0;
      return ok[Math.min(ok.length - 1, Math.floor(r * ok.length))];
    }
    let bi = 0;
    rooms.forEach((v, i) => { if (v > rooms[bi]) bi = i; });
    return spots[bi];
  }

  // The drops of this tick: each follows its window, goes with a window or a
  // band that no longer holds it, the floor gets one back, then three again.
  function motePlace(drops, bands, windows, H, feet, rand, nextK) {
    const wins = (Array.isArray(windows) ? windows : []).filter(isWin);
    const gone = [];
    let out = [];
    for (const d of drops) {
      let { x, y } = d;
      if (d.win !== 0) {
        const w = wins.find((v) => v.id === d.win);
        if (!w) { gone.push(d.k); continue; }
        x = w.x0 + d.off;
        y = w.top;
      }
      if (!bands.some((b) => b.win === d.win && x >= b.box[0] && x <= b.box[1] && Math.abs(b.box[2] - y) <= 0.5)) { gone.push(d.k); continue; }
      out.push({ ...d, x, y });
    }
    if (out.length >= HARVEST.DROPS && !out.some((d) => d.win === 0) && bands.some((b) => b.win === 0)) {
      const newest = out.reduce((a, b) => (b.k > a.k ? b : a));
      gone.push(newest.k);
      out = out.filter((d) => d !== newest);
    }
    let k = nextK;
    while (out.length < HARVEST.DROPS) {
      const s = moteSpot(bands, feet, out, H, rand);
      if (!s) break;
      const w = wins.find((v) => v.id === s.win);
      out.push({ k, win: s.win, x: s.x, y: s.y, off: w ? s.x - w.x0 : s.x });
      k += 1;
    }
    return { drops: out, gone, nextK: k };
  }

  // The drops he takes: at his feet in the middle half of his box, or swept
  // on his level by a run since the last tick (a step sweeps nothing).
  function moteTaken(drops, his, prev, H, dt) {
    if (!box4(his) || his[1] <= his[0] || his[3] <= his[2]) return [];
    const half = (b) => { const w = (b[1] - b[0]) * HARVEST.CORE / 2; return [cx(b) - w, cx(b) + w]; };
    const level = (d, b) => Math.abs(d.y - b[2]) <= TAG.LEVEL * H;
    const [a, b] = half(his);
    const swept = box4(prev) && Math.abs(cx(his) - cx(prev)) <= TAG.PASS_H_S * H * Math.max(0.25, dt) ? half(prev) : null;
    return drops.filter((d) => level(d, his) && ((d.x >= a && d.x <= b) ||
      (swept && level(d, prev) && d.x >= Math.min(a, swept[0]) && d.x <= Math.max(b, swept[1])))).map((d) => d.k);
  }

  // ---- the round ----

  function create(clock, random) {
    const now = () => (typeof clock === 'function' ? clock() : clock && typeof clock.now === 'function' ? clock.now() : Date.now());
    let count = 0;
    let r = null;
    let ended = null;

    const party = (pet) => !!r && (pet === RUNNER || r.chasers.includes(pet));
    const inRound = () => r.chasers.filter((c) => !r.out.has(c));
    const cap = () => (r.game === 'harvest' ? HARVEST.CAP_MS : TAG.CAP_MS);
    const pausedNow = (t) => (r.pauseAt === null ? 0 : Math.max(0, t - Math.max(r.pauseAt, r.playAt)));
    const free = (t) => Math.max(0, t - r.playAt - r.paused - pausedNow(t));
    function refill(t) {
      while (r.charges < TAG.CHARGES && t - r.refillAt >= TAG.REFILL_MS) { r.charges += 1; r.refillAt += TAG.REFILL_MS; }
      if (r.charges >= TAG.CHARGES) r.refillAt = t;
    }
    function close() {
      const why = r.why;
      ended = { id: r.id, game: r.game, score: r.score, why, winner: r.winner, secs: r.secs, scored: why === 'tagged' || why === 'free', at: now() };
      r = null;
      return why;
    }
    function toEnd(why, winner) {
      if (!r || r.step === 'end') return;
      const t = now();
      r.secs = r.step === 'play' ? Math.floor(free(t) / 1000) : 0;
      if (r.pauseAt !== null) { r.paused += pausedNow(t); r.pauseAt = null; }
      r.step = 'end';
      r.stepAt = t;
      r.why = why;
      r.winner = winner || null;
      r.done.clear();
    }
    const allDone = () => [RUNNER, ...r.chasers].every((p) => r.done.has(p) || (p !== RUNNER && r.out.has(p)));

    return {
      start(chasers, opts) {
        if (r) return null;
        const list = CHASERS.filter((c) => Array.isArray(chasers) && chasers.includes(c));
        if (!list.length) return null;
        const t = now();
        count += 1;
        r = {
          id: count, game: opts && opts.game === 'harvest' ? 'harvest' : 'tag', chasers: list, out: new Set(), step: 'count', stepAt: t,
          playAt: t + TAG.COUNT_MS, charges: TAG.CHARGES, refillAt: t, lastInput: t, pauseAt: null, paused: 0, moves: {}, moveN: 0,
          secs: 0, why: null, winner: null, done: new Set(), armed: new Set(), ready: new Set(), breath: 1, boxes: null,
          score: 0, drops: [], nextK: 1, taken: [], outAt: {},
        };
        return r.id;
      },
      orderFor(pet) {
        if (!party(pet)) return null;
        const role = pet === RUNNER ? 'runner' : 'chaser';
        const peer = role === 'chaser' ? RUNNER : null;
        if (r.step === 'end' || r.out.has(pet)) return { id: r.id, role, peer, op: 'end', at: r.step === 'end' ? r.stepAt : r.outAt[pet] };
        return role === 'runner' ? { id: r.id, role, peer, op: 'play', at: r.playAt } : { id: r.id, role, peer, op: 'hunt', at: r.playAt + TAG.HEAD_MS };
      },
      input() { if (r) r.lastInput = now(); },
      move(a) {
        if (r) r.lastInput = now();
        if (!r || r.step !== 'play') return { why: 'not-playing' };
        if (r.pauseAt !== null) return { why: 'paused' };
        if (!a || !MOVES.includes(a.move)) return { why: 'not-playing' };
        const t = now();
        refill(t);
        let move = a.move;
        if (TAG.COST[move] > r.charges) {
          if (a.own) move = 'walk';
          else if (move === 'swap' && r.charges >= TAG.COST.step) move = 'step';
          else if (a.down) move = 'fall';
          else return { why: 'no-ink' };
        }
        const cost = TAG.COST[move];
        if (cost > 0 && r.charges >= TAG.CHARGES) r.refillAt = t;
        r.charges -= cost;
        r.moveN += 1;
        r.moves[r.moveN] = { cost, at: t, settled: false };
        return { n: r.moveN, move, cost, gait: move === 'walk' && GAITS.includes(a.gait) ? a.gait : 'walk' };
      },
      report(pet, rep) {
        const v = sanitizeReport(rep);
        if (!r || !v || v[1] !== r.id || !party(pet)) return false;
        const [, , st, n] = v;
        const t = now();
        if (st === 'done') {
          if (r.step !== 'end') return false;
          r.done.add(pet);
          if (allDone()) close();
          return true;
        }
        if (st === 'breath') {
          if (pet !== RUNNER || r.step === 'end') return false;
          r.breath = Math.min(100, n) / 100;
          return true;
        }
        if (st === 'ready') { r.ready.add(pet); return true; }
        if (st === 'failed') {
          if (r.step === 'end') return false;
          if (pet === RUNNER) { toEnd('runner-failed'); return true; }
          r.out.add(pet);
          r.outAt[pet] = t;
          if (!inRound().length) toEnd('no-chasers');
          return true;
        }
        if (pet !== RUNNER || !WORDS.includes(st)) return false;
        const m = r.moves[n];
        if (!m || m.settled) return false;
        m.settled = true;
        if (t - m.at > TAG.MOVE_WAIT_MS) return true;
        const real = st === 'refused' ? 0 : TAG.COST[st];
        r.charges = clamp(r.charges + m.cost - real, 0, TAG.CHARGES);
        if (r.charges >= TAG.CHARGES) r.refillAt = t;
        return true;
      },
      // bodies {id: box}, grabbed and gone lists of ids, place {H, zones, windows}.
      tick(bodies, grabbed, gone, place) {
        if (!r) return null;
        const t = now();
        if (r.step === 'end') return t - r.stepAt >= TAG.END_MS ? close() : null;
        const B = bodies || {};
        const held = new Set(Array.isArray(grabbed) ? grabbed : []);
        const away = new Set(Array.isArray(gone) ? gone : []);
        const P = place || {};
        const H = fin(P.H) && P.H > 0 ? P.H : 0;
        if (away.has(RUNNER)) { toEnd('runner-gone'); return null; }
        for (const c of inRound()) if (away.has(c) || held.has(c)) { r.out.add(c); r.outAt[c] = t; }
        if (!inRound().length) { toEnd('no-chasers'); return null; }
        const his = B[RUNNER];
        const counts = box4(his) && his[1] > his[0] && his[3] > his[2] && H > 0;
        const feet = () => [RUNNER, ...inRound()].filter((id) => box4(B[id])).map((id) => ({ x: cx(B[id]), y: B[id][2] }));
        const bands = r.game === 'harvest' ? moteBands(P.zones, H) : [];
        if (r.game === 'harvest' && H > 0) {
          const p = motePlace(r.drops, bands, P.windows, H, feet(), random, r.nextK);
          r.drops = p.drops;
          r.nextK = p.nextK;
        }
        if (counts) for (const c of inRound()) if (r.ready.has(c) && box4(B[c]) && gap(his, B[c]) > TAG.ARM * H) r.armed.add(c);
        if (held.has(RUNNER)) {
          if (r.pauseAt === null) r.pauseAt = t;
          r.lastInput = t;
          r.boxes = null;
          return null;
        }
        if (r.pauseAt !== null) { r.paused += pausedNow(t); r.pauseAt = null; }
        if (r.step === 'count') {
          if (t < r.playAt) return null;
          r.step = 'play';
          r.stepAt = t;
          r.lastInput = t;
        }
        if (t - r.lastInput >= TAG.IDLE_MS) { toEnd('idle'); return null; }
        if (free(t) >= cap()) { toEnd('free'); return null; }
        const prev = r.boxes;
        if (counts) {
          r.boxes = { t, his: his.slice(), c: Object.fromEntries(inRound().filter((c) => box4(B[c])).map((c) => [c, B[c].slice()])) };
        }
        if (!counts) return null;
        const dt = prev ? (t - prev.t) / 1000 : 0;
        if (r.game === 'harvest') {
          const took = moteTaken(r.drops, his, prev && prev.his, H, dt);
          if (took.length) {
            r.score += took.length;
            r.charges = Math.min(TAG.CHARGES, r.charges + took.length);
            if (r.charges >= TAG.CHARGES) r.refillAt = t;
            r.taken = r.taken.concat(took).slice(-KEEP_TAKEN);
            r.drops = r.drops.filter((d) => !took.includes(d.k));
            const p = motePlace(r.drops, bands, P.windows, H, feet(), random, r.nextK);
            r.drops = p.drops;
            r.nextK = p.nextK;
          }
        }
        if (free(t) < TAG.HEAD_MS) return null;
        const reach = TAG.PASS_H_S * H * Math.max(0.25, dt);
        for (const c of inRound()) {
          const b = B[c];
          if (!r.ready.has(c) || !r.armed.has(c) || !box4(b)) continue;
          const level = (x, y) => Math.abs(x[2] - y[2]) <= TAG.LEVEL * H;
          if (overlapX(b, his) >= TAG.TOUCH * (his[1] - his[0]) && level(b, his)) { toEnd('tagged', c); return null; }
          const pb = prev && prev.c[c];
          if (pb && Math.abs(cx(his) - cx(prev.his)) <= reach && Math.abs(cx(b) - cx(pb)) <= reach && level(b, his) && level(pb, prev.his) &&
            (cx(b) - cx(his)) * (cx(pb) - cx(prev.his)) < 0) { toEnd('tagged', c); return null; }
        }
        return null;
      },
      stop(why) { toEnd(typeof why === 'string' && why ? why : 'stop'); },
      active() {
        if (!r) return null;
        const t = now();
        if (r.step === 'play' && r.pauseAt === null) refill(t);
        return {
          id: r.id, game: r.game, score: r.score, capS: cap() / 1000, motes: r.step === 'end' ? [] : r.drops.map((d) => ({ ...d })),
          taken: r.taken.slice(), step: r.step, chasers: inRound(), charges: r.charges, breath: r.breath,
          secs: r.step === 'end' ? r.secs : r.step === 'play' ? Math.floor(free(t) / 1000) : 0, freeMs: r.step === 'play' ? free(t) : 0,
          countLeft: Math.max(0, r.playAt - t), paused: r.pauseAt !== null, why: r.why, winner: r.winner, scored: r.why === 'tagged' || r.why === 'free',
        };
      },
      lastEnded: () => (ended ? { ...ended } : null),
    };
  }

  root.BrambleTagPlay = Object.freeze({
    TAG, HARVEST, OPS, STATES, MOVES, GAITS, RUNNER, CHASERS, SPRINT_MS,
    create, sanitizeReport, zones, zoneAt, pickZone, catchArea, ask, sprintOf, gap, overlapX, cut, renewDue, best, bestScore, endLine,
    moteBands, moteSpot, motePlace, moteTaken,
  });

  // ---- the stage page's Play Tag section ----

  const ROSTER = __BRAMBLE_TABLE__('roster.json');
  const KIND_OF = Object.freeze(Object.fromEntries(ROSTER.roster.map((p) => [p.id, p.kind])));
  const PARTIES = Object.freeze([RUNNER, ...CHASERS]);
  const BEST_KEY = Object.freeze({ tag: 'bramble.tagplay-best', harvest: 'bramble.inkharvest-best' });
  const HELP = 'Click his ledge: walk, far: run · Double-click: sprint · Click another: Shadow Step, 1 ink · Out of ink: click below to jump down · Shift-click: step along · Right-click: stop';
  const HARVEST_HELP = 'Grab the ink drops · ';
  const GO_MS = 2000;
  const PENDING_MAX = 20;
  const FADE_MS = 400;
  const MISS_MS = 600;
  const PITCH = 1.1;
  const ON_FLOOR = 0.15;

  let V = null;
  let D = null;
  const S = {
    bands: [], area: null, renewAt: null, renewN: 0, held: false, pending: {}, sentN: 0, shown: 0,
    hud: null, hudText: '', lineUntil: 0, line: '', drops: {}, H: 0, score: 0, kept: null, lastClick: null,
    ids: {}, roles: {},
  };

  const doc = () => root.document || null;
  function store() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }
  const others = () => (V.plays && V.plays()) || {};
  const fillsWork = (w, sc) => !!(isWin(w) && sc && fin(sc.w) && fin(sc.h) && w.x1 - w.x0 >= sc.w - 2 &&
    w.top - w.bottom >= sc.h - (fin(sc.menu) ? sc.menu : 0) - (fin(sc.floor) ? sc.floor : 0) - 4);
  function facts() {
    const L = V.last() || {};
    const sc = L.screen && typeof L.screen === 'object' && fin(L.screen.w) && fin(L.screen.h) ? L.screen : null;
    const wins = Array.isArray(L.windows) ? L.windows.filter(isWin) : [];
    const order = V.order();
    const pets = {};
    for (const id of order) { const p = V.pet(id); if (p) pets[id] = p; }
    const k = pets[RUNNER];
    let H = 0;
    if (k && k.chill && fin(k.chill.w) && k.chill.w > 0) H = k.chill.w / PITCH;
    else if (k && box4(k.rect) && k.rect[3] > k.rect[2]) H = k.rect[3] - k.rect[2];
    return { L, sc, wins, order, pets, k, H, now: V.now() };
  }
  const up = (f, id) => !!(f.pets[id] && f.pets[id].ready);

  // ---- what the user sees: the line above his head, the drops, the miss mark ----

  function el(cls) {
    const d = doc();
    if (!d || typeof d.createElement !== 'function') return null;
    const e = d.createElement('div');
    e.className = cls;
    const parent = d.body || (typeof d.getElementById === 'function' && d.getElementById('stage'));
    if (!parent || typeof parent.appendChild !== 'function') return null;
    parent.appendChild(e);
    return e;
  }
  const gone = (e, ms) => { if (e && typeof e.remove === 'function') setTimeout(() => e.remove(), ms); };
  const px = (v) => `${Math.round(v)}px`;

  // What the line above his head holds; its text is the key for a redraw.
  function hudParts(f, a) {
    if (!a) return null;
    if (a.step === 'end') return f.now < S.lineUntil && S.line ? { main: S.line } : null;
    const help = (a.game === 'harvest' ? HARVEST_HELP : '') + HELP;
    if (a.step === 'count') return { main: String(Math.max(1, Math.ceil(a.countLeft / 1000))), help };
    const left = Math.max(0, Math.ceil((a.capS * 1000 - a.freeMs) / 1000));
    const main = a.freeMs < GO_MS ? 'GO!' : a.game === 'harvest' ? `${a.score} ink · ${left} s` : `${a.secs} s`;
    return { ink: a.charges, breath: Math.round(a.breath * 20) / 20, main, help: a.freeMs < TAG.HEAD_MS ? help : null };
  }

  function drawHud(f, a) {
    const parts = hudParts(f, a);
    const rect = f.k && box4(f.k.rect) ? f.k.rect : null;
    if (!parts || !rect || !f.sc) {
      if (S.hud) { S.hud.remove(); S.hud = null; S.hudText = ''; }
      return;
    }
    if (!S.hud) S.hud = el('tp-hud');
    const h = S.hud;
    if (!h) return;
    const text = JSON.stringify(parts);
    if (text !== S.hudText) {
      S.hudText = text;
      const d = doc();
      if (typeof h.replaceChildren === 'function') h.replaceChildren();
      else while (h.firstChild) h.removeChild(h.firstChild);
      const add = (parent, tag, cls, t) => { const e = d.createElement(tag); e.className = cls; if (t) e.textContent = t; parent.appendChild(e); return e; };
      if (parts.ink !== undefined) {
        const ink = add(h, 'span', 'tp-ink');
        for (let i = 0; i < TAG.CHARGES; i++) add(ink, 'i', i < parts.ink ? 'tp-dot' : 'tp-dot spent');
        const bar = add(h, 'span', parts.breath < 0.4 ? 'tp-breath low' : 'tp-breath');
        add(bar, 'i', 'tp-fill').style.width = `${Math.round(parts.breath * 100)}%`;
      }
      add(h, 'span', 'tp-main', parts.main);
      if (parts.help) add(h, 'span', 'tp-help', parts.help);
    }
    const w = typeof h.offsetWidth === 'number' ? h.offsetWidth : 0;
    const left = Math.min(Math.max(6, (rect[0] + rect[1]) / 2 - w / 2), f.sc.w - 6 - w);
    h.style.left = px(left);
    h.style.top = px(Math.max((fin(f.sc.menu) ? f.sc.menu : 0) + 6, f.sc.h - rect[3] - 40));
  }

  function drawDrops(f, a) {
    const want = new Map((a && a.step !== 'end' ? a.motes : []).map((m) => [m.k, m]));
    if (S.H > 0 && f.sc) {
      for (const [k, m] of want) {
        let e = S.drops[k];
        if (!e) { e = S.drops[k] = el('tp-drop'); if (!e) continue; }
        e.style.left = px(m.x);
        e.style.top = px(f.sc.h - m.y - HARVEST.KNEE * S.H);
      }
    }
    const taken = new Set(a ? a.taken : []);
    for (const k of Object.keys(S.drops)) {
      if (want.has(Number(k))) continue;
      const e = S.drops[k];
      delete S.drops[k];
      if (!e) continue;
      if (e.classList && typeof e.classList.add === 'function') e.classList.add(taken.has(Number(k)) ? 'taken' : 'gone');
      gone(e, FADE_MS);
    }
  }

  function miss(f, x, y) {
    if (!f.sc) return;
    const e = el('tp-miss');
    if (!e) return;
    e.textContent = '×';
    e.style.left = px(x);
    e.style.top = px(f.sc.h - y);
    gone(e, MISS_MS);
  }

  // ---- the orders, the lease and the end ----

  function tell(f) {
    const ended = D.lastEnded();
    for (const id of PARTIES) {
      const p = f.pets[id];
      if (!p || !p.ready) continue;
      let o = D.orderFor(id);
      if (o) { S.ids[id] = o.id; S.roles[id] = o.role; }
      else if (ended && S.ids[id] === ended.id) {
        o = { id: ended.id, role: S.roles[id], peer: S.roles[id] === 'chaser' ? RUNNER : null, op: 'end', at: f.now };
        delete S.ids[id];
      }
      if (!o) continue;
      const text = JSON.stringify(o);
      if (text === p.lastTag) continue;
      // Noted before the call: a page may answer within it.
      V.set(id, 'lastTag', text);
      V.call(id, 'tagplay', o);
    }
  }

  function lease(f, a) {
    if (a && a.step !== 'end') {
      const area = catchArea(f.sc);
      const text = JSON.stringify(area ? [area] : []);
      if (text !== S.area) { S.area = text; V.post('tagzones', area ? [area] : []); }
      S.held = true;
      if (renewDue(true, f.now, S.renewAt, f.k ? f.k.lastPost : null)) {
        S.renewAt = f.now;
        S.renewN += 1;
        V.post('tag', [1, S.renewN]);
      }
      return;
    }
    if (S.held) {
      S.held = false;
      S.area = null;
      S.renewAt = null;
      V.post('tag', [0]);
      V.post('tagzones', []);
    }
  }

  function endSeen(f, a) {
    if (!a || a.step !== 'end' || S.shown === a.id) return;
    S.shown = a.id;
    const e = { ...a, scored: a.why === 'tagged' || a.why === 'free' };
    V.log(`stage: tagplay ${a.id} over (${a.why}${a.why === 'tagged' && a.winner ? `, ${a.winner}` : ''}) ${a.secs} s${a.game === 'harvest' ? `, Ink Harvest ${a.score} ink` : ''}`);
    let top = 0;
    const st = store();
    let stored = null;
    try { stored = st ? st.getItem(BEST_KEY[a.game]) : null; } catch (err) { stored = null; }
    top = a.game === 'harvest' ? bestScore(stored, e) : best(stored, e);
    if (e.scored && String(top) !== stored) {
      try { if (st) st.setItem(BEST_KEY[a.game], String(top)); } catch (err) { /* the best stays as it was */ }
    }
    S.line = endLine(e, top);
    S.lineUntil = f.now + TAG.SHOW_MS;
  }

  function run(f) {
    const bodies = {};
    for (const id of f.order) if (f.pets[id] && box4(f.pets[id].rect)) bodies[id] = f.pets[id].rect;
    const grabbed = f.order.filter((id) => f.pets[id] && f.pets[id].grab);
    const lost = PARTIES.filter((id) => !up(f, id));
    if (f.H > 0) S.H = f.H;
    S.bands = zones(f.sc, f.wins, S.H);
    return D.tick(bodies, grabbed, lost, { H: S.H, zones: S.bands, windows: f.wins });
  }

  let ticking = false;
  function tick() {
    if (!V || ticking) return;
    ticking = true;
    try { tickNow(); } finally { ticking = false; }
  }
  function tickNow() {
    const f = facts();
    let a = D.active();
    if (a && a.step !== 'end') {
      const o = others();
      const chill = !!(o.chill && o.chill.on);
      const playtime = !!(o.together && o.together.playtime);
      if (chill) D.stop('chill');
      else if (f.wins.some((w) => fillsWork(w, f.sc))) D.stop('full-screen');
      else if (playtime) D.stop('playtime');
    }
    if (D.active()) run(f);
    a = D.active();
    if (a && a.step === 'play' && S.kept) {
      const k = S.kept;
      S.kept = null;
      click(f, k.x, k.y, k.shift);
      a = D.active();
    }
    endSeen(f, a);
    if (a && a.score !== S.score && a.game === 'harvest') {
      S.score = a.score;
      V.log(`stage: tagplay ${a.id} ink drop taken, ${a.score} ink`);
    }
    tell(f);
    lease(f, a);
    drawHud(f, a || (f.now < S.lineUntil ? { step: 'end' } : null));
    drawDrops(f, a);
  }

  // ---- starting, stopping, the clicks ----

  function start(game) {
    if (!V) return;
    const f = facts();
    if (D.active()) { D.stop('menu'); V.route(); tick(); return; }
    if (!up(f, RUNNER)) { V.log('stage: tagplay not started (Corvan is not up)'); return; }
    const o = others();
    if (o.chill && o.chill.on) { V.log('stage: tagplay not started (TimeOut is on)'); return; }
    const together = root.BrambleTogether;
    try { if (together && together.live && together.live.running()) together.live.toggle(f.now); } catch (e) { /* Playtime goes on */ }
    const chasers = CHASERS.filter((id) => up(f, id) && !f.pets[id].grab);
    if (!chasers.length) { V.log('stage: tagplay not started (no one to chase him)'); return; }
    const id = D.start(chasers, { game });
    if (!id) return;
    Object.assign(S, { renewAt: null, renewN: 0, pending: {}, sentN: 0, score: 0, kept: null, lastClick: null, lineUntil: 0, line: '' });
    V.log(`stage: tagplay ${id} starts${game === 'harvest' ? ' (Ink Harvest)' : ''}, ${chasers.join(' and ')} after Corvan`);
    tick();
    V.route();
  }

  // His surface: the window of his Chill report, else the floor when his
  // feet are on the floor line.
  function surfaceOf(f) {
    const k = f.k;
    if (k && k.chill && Array.isArray(k.chill.at) && fin(k.chill.at[0])) return k.chill.at[0];
    const floor = f.sc && fin(f.sc.floor) ? f.sc.floor : 0;
    if (k && box4(k.rect) && Math.abs(k.rect[2] - floor) <= ON_FLOOR * S.H) return 0;
    return null;
  }

  function click(f, x, y, shift) {
    const a = D.active();
    if (!a) return;
    const at = `stage: tagplay click ${Math.round(x)},${Math.round(y)}${shift ? ' shift' : ''}: `;
    if (a.step === 'count') { S.kept = { x, y, shift }; D.input(); return; }
    const p = pickZone(S.bands, x, y, f.wins);
    if (!p) { D.input(); V.log(`${at}no band there`); return; }
    const k = f.k;
    const nx = k && box4(k.rect) ? cx(k.rect) : x;
    const feet = k && box4(k.rect) ? k.rect[2] : null;
    const q = ask(p.zone, p.x, shift, surfaceOf(f), nx, S.H, feet);
    const c = { t: f.now, x: p.x, win: p.zone.win, own: q.own, move: q.move };
    let gait = q.gait;
    if (sprintOf(S.lastClick, c, S.H)) { gait = 'sprint'; S.lastClick = null; } else S.lastClick = q.own && q.move === 'walk' ? c : null;
    const m = D.move({ ...q, gait });
    if (m.why) {
      V.log(`${at}refused (${m.why})`);
      if (m.why === 'no-ink') miss(f, x, y);
      return;
    }
    const win = p.zone.win === 0 ? 'floor' : p.zone.win;
    V.log(`${at}${m.move}${m.gait !== 'walk' ? ` ${m.gait}` : ''} ${m.n} to ${win === 'floor' ? 'the floor' : `window ${win}`}`);
    S.pending[m.n] = { x, y };
    const keys = Object.keys(S.pending).map(Number).sort((i, j) => i - j);
    while (keys.length > PENDING_MAX) delete S.pending[keys.shift()];
    S.sentN = m.n;
    V.call(RUNNER, 'tagMove', { n: m.n, move: m.move, win, x: p.x, y: p.zone.box[2], shift: !!shift, gait: m.gait });
  }

  function onDown(e) {
    if (!V || !D || !D.active() || !e) return;
    const f = facts();
    if (!f.sc) return;
    const t = e.target;
    if (t && typeof t.closest === 'function' && t.closest('.bm-capsule')) return;
    const x = e.clientX, y = f.sc.h - e.clientY;
    if (!fin(x) || !fin(y)) return;
    if (e.button === 2) { D.stop('right-click'); tick(); V.route(); return; }
    if (e.button !== 0) return;
    click(f, x, y, !!e.shiftKey);
    tick();
  }

  function report(id, rep) {
    if (!V || !D) return;
    const f = facts();
    const v = sanitizeReport(rep);
    const changed = D.report(id, rep);
    if (v && (changed || v[2] === 'failed') && v[2] !== 'breath') V.log(`stage: tagplay ${v[1]} ${v[2]}${v[3] ? ` move ${v[3]}` : ''}`);
    if (changed && v[2] === 'refused' && v[3] === S.sentN && S.pending[v[3]]) miss(f, S.pending[v[3]].x, S.pending[v[3]].y);
    tick();
  }

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.tag = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
      calls: Object.freeze(['tagplay', 'tagMove']),
      posts: Object.freeze(['tag', 'tagzones']),
      fields: Object.freeze(['lastTag']),
      does: Object.freeze(['log', 'route']),
    }),
    start(view) {
      V = view;
      D = create(() => V.now(), () => Math.random());
      const d = doc();
      if (d && typeof d.addEventListener === 'function') d.addEventListener('pointerdown', onDown, true);
      root.stageTagToggle = () => start('tag');
      root.stageHarvestToggle = () => start('harvest');
      root.stageTagItem = (id) => {
        if (id !== RUNNER || !V) return null;
        const f = facts();
        const a = D.active();
        const o = others();
        const can = up(f, RUNNER) && !(o.chill && o.chill.on) && CHASERS.some((c) => up(f, c) && !f.pets[c].grab);
        return { on: !!a && a.step !== 'end', can, ending: (!!a && a.step === 'end') || f.now < S.lineUntil, game: a ? a.game : null };
      };
    },
    check: sanitizeReport,
    tick,
    report,
    // A click over a chaser still in the round, or over a companion with no
    // part, goes to the stage so the player can click the surface under it.
    refusesPointer(id) {
      const a = D && D.active();
      if (!a || a.step === 'end' || id === RUNNER) return false;
      return a.chasers.includes(id) || !PARTIES.includes(id) || !KIND_OF[id];
    },
    stopFor(id, why) {
      const a = D && D.active();
      if (!a || a.step === 'end' || !PARTIES.includes(id)) return;
      D.stop(why || 'command');
      tick();
    },
    endRound(why) {
      const a = D && D.active();
      if (!a || a.step === 'end') return;
      D.stop(why);
      tick();
      if (V) V.route();
    },
    state: () => {
      const a = D && D.active();
      return { round: !!a, id: a ? a.id : null, game: a ? a.game : null, step: a ? a.step : null };
    },
  });
})(typeof window !== 'undefined' ? window : globalThis);
