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
})(typeof window !== 'undefined' ? window : globalThis);
