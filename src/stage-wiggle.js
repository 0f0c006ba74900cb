// The pointer wiggle and its toy, a section of the stage page. BrambleWiggle
// decides, once per wiggle of the pointer near a companion that then comes
// to rest, whether one companion is asked to play with it ("toy"); pure but
// for its own sample memory, the random source given at creation and the
// time passed with each call. The section below feeds it the pointer, sends
// the word and calls a toy off on a press, a key or a Play Tag start.
(function (root) {
  'use strict';

  const C = Object.freeze({
    WINDOW_MS: 900, PATH_MIN: 700, SWING_MIN: 90, TURNS_MIN: 3, BOX_MAX: 360, REST_MS: 1600,
    REST_BY_KIND: Object.freeze({ bird: 4300 }), HOLD_MAX_MS: 5000, REPICK_MAX_MS: 4000, PENDING_MS: 6000, BOX_LEAVE: 240,
    NEAR_MIN: 140, NEAR_MAX: 520, LEVEL_BODIES: 2.2, EDGE: 40, TYPING_S: 4, AWAY_S: 90, MOVE_PT: 3,
    REFRACTORY_MS: 20000, GLOBAL_MS: 60000, PET_MS: 240000, HOUR_CAP: 6, DAY_CAP: 24,
    KINDS: Object.freeze(['cat', 'bird', 'jolter', 'corvan']),
    CHANCE_FIRST: 0.4, CHANCE: 0.25, MIN_SAMPLES: 6, TIE_PT: 5,
  });
  const LEVELLED = Object.freeze(['cat', 'jolter']);
  const HOUR = 3600000;
  const DAY = 24 * HOUR;

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const box4 = (b) => Array.isArray(b) && b.length === 4 && b.every(fin) && b[0] <= b[1] && b[2] <= b[3];

  // Turns along one axis: a swing of SWING_MIN or more back from the running
  // extreme counts one and reverses the direction.
  function turnsOf(values) {
    const v = Array.isArray(values) ? values.filter(fin) : [];
    if (!v.length) return 0;
    const start = v[0];
    let dir = 0;
    let ext = start;
    let turns = 0;
    for (const x of v) {
      if (dir === 0) {
        if (Math.abs(x - start) >= C.SWING_MIN) { dir = Math.sign(x - start); ext = x; }
        continue;
      }
      if ((x - ext) * dir > 0) ext = x;
      else if ((ext - x) * dir >= C.SWING_MIN) { turns += 1; dir = -dir; ext = x; }
    }
    return turns;
  }

  // A wiggle in the samples of the last WINDOW_MS: its box centre, or null.
  function shape(samples, t) {
    const s = (Array.isArray(samples) ? samples : []).filter((p) => p && fin(p.x) && fin(p.y) && fin(p.t) && t - p.t <= C.WINDOW_MS && p.t <= t);
    if (s.length < C.MIN_SAMPLES) return null;
    let path = 0;
    for (let i = 1; i < s.length; i++) path += Math.hypot(s[i].x - s[i - 1].x, s[i].y - s[i - 1].y);
    if (path < C.PATH_MIN) return null;
    const xs = s.map((p) => p.x), ys = s.map((p) => p.y);
    const x0 = Math.min(...xs), x1 = Math.max(...xs), y0 = Math.min(...ys), y1 = Math.max(...ys);
    if (x1 - x0 > C.BOX_MAX || y1 - y0 > C.BOX_MAX) return null;
    if (turnsOf(xs) < C.TURNS_MIN && turnsOf(ys) < C.TURNS_MIN) return null;
    return { cx: (x0 + x1) / 2, cy: (y0 + y1) / 2 };
  }

  // The companion a wiggle asks: the nearest along x within range (Toffee and
  // Jolter also level with it), within TIE_PT the one that played longest ago.
  function pick(pets, w, played, t) {
    const last = played || {};
    const ok = (Array.isArray(pets) ? pets : []).filter((p) => {
      if (!p || !C.KINDS.includes(p.kind) || !box4(p.rect)) return false;
      if (fin(last[p.id]) && fin(t) && t - last[p.id] < C.PET_MS) return false;
      const dx = Math.abs((p.rect[0] + p.rect[1]) / 2 - w.cx);
      if (dx < C.NEAR_MIN || dx > C.NEAR_MAX) return false;
      if (LEVELLED.includes(p.kind)) {
        const h = p.rect[3] - p.rect[2];
        if (!(h > 0) || Math.abs(w.cy - p.rect[2]) > C.LEVEL_BODIES * h) return false;
      }
      return true;
    }).map((p) => ({ p, d: Math.abs((p.rect[0] + p.rect[1]) / 2 - w.cx), at: fin(last[p.id]) ? last[p.id] : -Infinity }));
    if (!ok.length) return null;
    ok.sort((a, b) => a.d - b.d);
    const near = ok.filter((c) => c.d - ok[0].d <= C.TIE_PT).sort((a, b) => a.at - b.at);
    return near[0].p;
  }

  function create(rnd) {
    const draw = () => {
      let r;
      try { r = typeof rnd === 'function' ? rnd() : Math.random(); } catch (e) { r = 1; }
      return fin(r) ? r : 1;
    };
    let samples = [];
    let last = null;
    let movedAt = -Infinity;
    let pending = null;
    let lookAfter = -Infinity;
    let rolls = 0;
    let lastPlay = -Infinity;
    const played = {};
    let history = [];
    let ask = null;
    let why = null;
    let late = false;

    function spend(id, t, w, second) {
      ask = { id, t, w, second, prev: { lastPlay, pet: played[id], history: history.slice() } };
      lastPlay = t;
      played[id] = t;
      history.push(t);
    }
    function takeBack() {
      lastPlay = ask.prev.lastPlay;
      if (ask.prev.pet === undefined) delete played[ask.id];
      else played[ask.id] = ask.prev.pet;
      history = ask.prev.history;
    }
    const off = (gate) => { why = gate; pending = null; return null; };

    return {
      feed(x, y, t, down) {
        if (!fin(x) || !fin(y) || !fin(t)) return;
        if (down === true) { pending = null; samples = []; return; }
        if (!last || Math.hypot(x - last.x, y - last.y) >= C.MOVE_PT) { movedAt = t; last = { x, y }; }
        samples.push({ x, y, t });
        samples = samples.filter((p) => t - p.t <= C.WINDOW_MS);
        if (!pending && t >= lookAfter) {
          const w = shape(samples, t);
          if (w) { pending = { t, cx: w.cx, cy: w.cy, hold: null }; samples = []; }
        }
      },
      poll(ctx) {
        why = null;
        if (!pending || !ctx || !fin(ctx.t)) return null;
        const t = ctx.t;
        const w = pending;
        if (t - w.t > C.PENDING_MS) return off('pp-pending-expired');
        const far = last ? Math.hypot(last.x - w.cx, last.y - w.cy) : 0;
        if (t - movedAt < C.REST_MS) {
          if (w.hold !== null) return off('pp-hold-moves');
          if (far > C.BOX_LEAVE) return off('pp-leaves');
          return null;
        }
        if (far > C.BOX_LEAVE) return off('pp-rest-far');
        const gates = [
          (!fin(ctx.typingS) || ctx.typingS < C.TYPING_S) && 'typing', ctx.chill && 'chill', ctx.menu && 'menu', ctx.grab && 'grab',
          ctx.chase && 'chase', ctx.down === true && 'button', !(fin(ctx.awayS) && ctx.awayS < C.AWAY_S) && 'away',
        ].filter(Boolean);
        if (gates.length) return off(`pp-gates:${gates.join('+')}`);
        const sc = ctx.screen;
        if (!sc || !fin(sc.w) || !fin(sc.h) || sc.w <= 0 || sc.h <= 0) return off('pp-no-screen');
        const p = last || { x: w.cx, y: w.cy };
        if (p.x < C.EDGE || p.x > sc.w - C.EDGE || p.y < C.EDGE || p.y > sc.h - (fin(sc.menu) ? sc.menu : 0)) return off('pp-edges');
        history = history.filter((h) => t - h < DAY);
        if (t - lastPlay < C.GLOBAL_MS || history.length >= C.DAY_CAP || history.filter((h) => t - h < HOUR).length >= C.HOUR_CAP) return off('pp-limits');
        const who = pick(ctx.pets, w, played, t);
        if (!who) return off('pp-per-pet-or-range');
        const need = C.REST_BY_KIND[who.kind] || C.REST_MS;
        if (t - movedAt < need) {
          if (w.hold === null) w.hold = t;
          if (t - w.hold > C.HOLD_MAX_MS) return off('pp-hold-max');
          return null;
        }
        pending = null;
        lookAfter = t + C.REFRACTORY_MS;
        const chance = rolls === 0 ? C.CHANCE_FIRST : C.CHANCE;
        rolls += 1;
        if (draw() >= chance) { why = 'pp-chance'; return null; }
        spend(who.id, t, w, false);
        return who.id;
      },
      refusedBy() { const r = why; why = null; return r; },
      // The asked page refused: the play is taken back and one other
      // companion asked once. Too late, or not the one asked: null, spent.
      refused(id, t, pets) {
        late = false;
        if (!ask || ask.id !== id || !fin(t) || t - ask.t > C.REPICK_MAX_MS) { late = !!ask && ask.id === id; return null; }
        const a = ask;
        takeBack();
        ask = null;
        if (a.second) return null;
        const others = (Array.isArray(pets) ? pets : []).filter((p) => p && p.id !== id);
        const who = pick(others, a.w, played, t);
        if (!who) return null;
        spend(who.id, t, a.w, true);
        return who.id;
      },
      // Whether the last refusal came too late to take the play back.
      refusedLate: () => late,
      abort() { pending = null; samples = []; },
      active: () => !!pending,
    };
  }

  root.BrambleWiggle = Object.freeze({ ...C, create, shape, pick, turnsOf });

  // ---- the stage page's pointer-play section ----

  const ROSTER = __BRAMBLE_TABLE__('roster.json');
  const PREFIX = Object.freeze(Object.fromEntries(Object.entries(ROSTER.kinds).map(([k, v]) => [k, v.wordPrefix || ''])));
  const TOY_S = 20;

  let V = null;
  let D = null;
  let toy = null;
  let tagWas = false;

  function store() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }
  const say = (id, word) => { const p = V.pet(id); if (p) V.call(id, 'command', (PREFIX[p.kind] || '') + word); };
  function petsNow() {
    return V.order().map((id) => ({ ...V.pet(id), id })).filter((p) => p.ready && p.kind).map((p) => ({ id: p.id, kind: p.kind, rect: p.rect }));
  }

  function toyOff(why) {
    if (!V || !toy) return;
    const t = toy;
    toy = null;
    if ((V.now() - t.t) / 1000 > TOY_S || !V.order().includes(t.id)) return;
    say(t.id, 'toy off');
    V.log(`stage: toy of ${t.id} stopped (${why})`);
  }

  function tick() {
    if (!V) return;
    const now = V.now();
    const others = (V.plays && V.plays()) || {};
    const tag = !!(others.tag && others.tag.round);
    if (tag && !tagWas) { D.abort(); toyOff('tagplay'); }
    tagWas = tag;
    if (!D.active()) return;
    const L = V.last() || {};
    const pets = V.order().map((id) => V.pet(id)).filter(Boolean);
    const s3 = root.BrambleSettings3d;
    let chill = false;
    try { chill = !!(s3 && s3.chillState(store(), now).on); } catch (e) { chill = false; }
    const m = root.BrambleMenu;
    const ctx = {
      t: now, screen: L.screen, pets: petsNow(),
      typingS: fin(L.keys) ? L.keys + (now - (L.keysAt || now)) / 1000 : undefined,
      awayS: fin(L.idle) ? L.idle : 0,
      chill, menu: !!(m && m.live && m.live.id), grab: pets.some((p) => p.grab),
      chase: !!(others.chase && others.chase.running) || tag,
    };
    const id = D.poll(ctx);
    const gate = D.refusedBy();
    if (gate) V.log(`stage: wiggle not played (${gate})`);
    if (id) {
      V.log(`stage: wiggle, ${id} is asked to play`);
      toy = { id, t: now };
      say(id, 'toy');
    }
  }

  function refused(id) {
    if (!V || !toy || toy.id !== id) return;
    toy = null;
    const now = V.now();
    const next = D.refused(id, now, petsNow());
    if (next) {
      V.log(`stage: ${id} refused the toy, ${next} is asked instead`);
      toy = { id: next, t: now };
      say(next, 'toy');
      return;
    }
    V.log(`stage: ${id} refused the toy, nobody else to ask (${D.refusedLate() ? 'too late to take back: the play stays spent' : 'nothing spent'})`);
  }

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.wiggle = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
      calls: Object.freeze(['command']),
      posts: Object.freeze([]),
      fields: Object.freeze([]),
      does: Object.freeze(['log']),
    }),
    start(view) { V = view; D = create(() => Math.random()); },
    tick,
    refused,
    toyOff,
    sample(x, y, down) { if (V && D) D.feed(x, y, V.now(), down); },
    abort() { if (D) D.abort(); },
    state: () => {
      const playing = !!toy && !!V && (V.now() - toy.t) / 1000 <= TOY_S;
      return { pending: !!(D && D.active()), toy: !!(D && D.active()) || playing };
    },
  });
})(typeof window !== 'undefined' ? window : globalThis);
