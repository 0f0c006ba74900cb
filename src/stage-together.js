// Play together, a section of the stage page: the timed bursts spaced by the
// stored `together` setting, meeting play between two companions that come
// near each other, and Playtime from the pet menu. BrambleTogether holds the
// clocks as plain functions (the time and the random source passed in) and
// the one live Playtime clock that this section and the pet menu share; the
// section below starts the chases through the chase link's entries.
(function (root) {
  'use strict';

  const MINUTE = 60000;
  const GAPS = Object.freeze({ sometimes: Object.freeze([8, 25]), often: Object.freeze([4, 12]) });
  const QUIET = 0.1;
  const LATE_MS = 60000;
  const AFTER_MS = 90000;
  const PLAY_MS = Object.freeze({ two: 90000, more: 120000 });
  const MIN_PETS = 2;
  const MEET = Object.freeze({ NEAR_PX: 220, SETTLE_MS: 1500, PAIR_GAP_MS: 120000, CHANCE: 0.5, WAIT_MS: 15000 });

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
  // A draw that is not a number counts as the middle; draws stay below 1.
  function draw(rand) {
    let x;
    try { x = typeof rand === 'function' ? rand() : rand; } catch (e) { x = 0.5; }
    if (!fin(x)) return 0.5;
    return Math.min(Math.max(x, 0), 1 - Number.EPSILON);
  }

  function readTogether(store) {
    const s3 = root.BrambleSettings3d;
    if (!store || !s3) return 'sometimes';
    try { return s3.read(store).together; } catch (e) { return 'sometimes'; }
  }
  const known = (mode) => typeof mode === 'string' && has(GAPS, mode);
  function gapFor(mode, rand) {
    if (!known(mode)) return null;
    const [lo, hi] = GAPS[mode];
    return Math.floor((lo + draw(rand) * (hi - lo)) * MINUTE);
  }
  const playMs = (count) => (count > MIN_PETS ? PLAY_MS.more : PLAY_MS.two);
  const canPlay = (count) => Number.isInteger(count) && count >= MIN_PETS;

  const fresh = () => ({ running: false, endsAt: 0, nextAt: null, quietUntil: 0 });

  function toggle(state, count, now) {
    const s = { ...fresh(), ...state };
    if (s.running) return { state: { ...s, running: false, quietUntil: now + AFTER_MS }, event: 'stop' };
    if (!canPlay(count)) return { state: s, event: null };
    return { state: { ...s, running: true, endsAt: now + playMs(count) }, event: 'start' };
  }

  function tick(state, o) {
    const s = { ...fresh(), ...state };
    const { now, count, mode, chill, busy, rand } = o || {};
    const none = (st) => ({ state: st, event: null, quiet: false });
    if (s.running) {
      if (!canPlay(count) || now >= s.endsAt) return { state: { ...s, running: false, quietUntil: now + AFTER_MS }, event: 'end', quiet: false };
      return none(s);
    }
    if (!known(mode)) return none({ ...s, nextAt: null });
    if (s.nextAt === null) return none({ ...s, nextAt: now + gapFor(mode, rand) });
    if (now < s.nextAt) return none(s);
    // Overdue by more than a minute (the user away, the computer asleep): nothing is owed.
    if (now - s.nextAt > LATE_MS) return none({ ...s, nextAt: now + gapFor(mode, rand) });
    if (!canPlay(count) || chill || busy || now < s.quietUntil) return none(s);
    const gap = gapFor(mode, rand);
    return { state: { ...s, nextAt: now + gap }, event: 'burst', quiet: draw(rand) < QUIET };
  }

  const freshMeet = () => ({ near: {}, last: {} });
  const pairKey = (a, b) => [a, b].sort().join('+');
  function boxGap(a, b) {
    const dx = Math.max(0, a[0] - b[1], b[0] - a[1]);
    const dy = Math.max(0, a[2] - b[3], b[2] - a[3]);
    return Math.hypot(dx, dy);
  }
  const box4 = (b) => Array.isArray(b) && b.length === 4 && b.every(fin) && b[0] <= b[1] && b[2] <= b[3];

  // One dice roll per meeting; at most one offer per call. The record is
  // changed in place and handed back with the offer.
  function meetTick(st, o) {
    const m = st && st.near && st.last ? st : freshMeet();
    const { now, mode, chill, busy, running, pets, rand } = o || {};
    const gated = !known(mode) || !!chill || !!busy || !!running;
    const list = (Array.isArray(pets) ? pets : []).filter((p) => p && typeof p.id === 'string' && box4(p.rect));
    let offer = null;
    for (let i = 0; i < list.length; i++) {
      for (let j = i + 1; j < list.length; j++) {
        const a = list[i], b = list[j];
        const key = pairKey(a.id, b.id);
        if (boxGap(a.rect, b.rect) > MEET.NEAR_PX) { delete m.near[key]; continue; }
        const r = m.near[key] || (m.near[key] = { since: now, rolled: false, yes: false, yesAt: 0, prev: null });
        if (gated) continue;
        if (!r.rolled && now - r.since >= MEET.SETTLE_MS) {
          r.rolled = true;
          r.yes = draw(rand) < MEET.CHANCE;
          r.yesAt = now;
        }
        if (r.yes && !offer && (!has(m.last, key) || now - m.last[key] >= MEET.PAIR_GAP_MS)) {
          r.prev = has(m.last, key) ? m.last[key] : null;
          m.last[key] = now;
          r.yes = false;
          offer = { pair: key, a: a.id, b: b.id };
        }
      }
    }
    return { state: m, offer };
  }

  // The stage could not start the offered play because a companion was busy
  // or held: within the wait after the roll the offer is armed again.
  function meetRefused(st, pair, now) {
    const r = st && st.near && st.near[pair];
    if (!r || now - r.yesAt > MEET.WAIT_MS) return false;
    r.yes = true;
    if (r.prev === null) delete st.last[pair];
    else st.last[pair] = r.prev;
    return true;
  }

  // The one Playtime clock of the page, shared by this section and the menu.
  const live = (() => {
    let s = fresh();
    let n = 0;
    return Object.freeze({
      setCount(c) { n = Number.isInteger(c) && c > 0 ? c : 0; },
      count: () => n,
      running: () => s.running,
      item: () => ({ show: s.running || n >= MIN_PETS, on: s.running }),
      toggle(now) {
        const r = toggle(s, n, fin(now) ? now : Date.now());
        s = r.state;
        return r.event;
      },
      tick(o) {
        const r = tick(s, { ...o, count: n });
        s = r.state;
        return r.event ? { event: r.event, quiet: r.quiet } : null;
      },
      reset() { s = fresh(); n = 0; },
    });
  })();

  root.BrambleTogether = Object.freeze({
    GAPS, QUIET, LATE_MS, AFTER_MS, PLAY_MS, MIN_PETS, MEET,
    readTogether, gapFor, playMs, canPlay, toggle, tick, fresh, meetTick, meetRefused, freshMeet, pairKey, boxGap, live,
  });

  // ---- the stage page's Play together section ----

  const ROSTER = __BRAMBLE_TABLE__('roster.json');
  const TAKES_CHASE = Object.freeze(Object.fromEntries(Object.entries(ROSTER.kinds).map(([k, v]) => [k, !!v.listeners.chase])));
  const STEAL_SHARE_PCT = 40;
  const BURST_WAIT_MS = 15000;
  const TAG_KEY_S = 10;
  const PLAY_CALL_MS = 5000;
  const PLAY_GAP_MS = 2500;
  const PLAY_TRY_MS = 1500;
  const PLAY_PIECE_AT = 3;
  const PLAY_PIECE_MS = 10000;
  const PLAY_POSE_BOW = 5;
  const PLAY_CALL_WORDS = Object.freeze({ 'hero-jolter': 'wave', 'hero-corvan': 'wave', 'cat-toffee': 'clip Idle_3', bluebird: 'bird win' });
  const PLAY_PIECES = Object.freeze({ 'hero-jolter': Object.freeze(['dance', 'play']), 'hero-corvan': Object.freeze(['music']) });
  const PLAY_POSES = Object.freeze({ 'hero-jolter': 'sit', 'hero-corvan': `bow ${PLAY_POSE_BOW}` });
  // The shorter gap of each setting: the chase link forgets its last chase after it.
  const MEMORY_MS = Object.freeze({ sometimes: 8 * MINUTE, often: 4 * MINUTE, off: 8 * MINUTE });

  let V = null;
  const rnd = () => Math.random();
  const freshSeq = (lastPiece) => ({ on: false, n: 0, wasChase: false, readyAt: 0, tryAt: 0, pieceDone: false, lastPiece: lastPiece || null, poseOwed: 0 });
  const T = { seq: freshSeq(null), waitAt: 0, refused: null, meet: freshMeet() };

  const fillsWork = (w, sc) => !!(w && sc && fin(w.x0) && fin(w.x1) && fin(w.top) && fin(w.bottom) && fin(sc.w) && fin(sc.h) &&
    w.x1 - w.x0 >= sc.w - 2 && w.top - w.bottom >= sc.h - (fin(sc.menu) ? sc.menu : 0) - (fin(sc.floor) ? sc.floor : 0) - 4);
  function store() {
    try { return root.localStorage || null; } catch (e) { return null; }
  }
  function chillNow() {
    const s3 = root.BrambleSettings3d;
    try { return !!(s3 && s3.chillState(store(), V.now()).on); } catch (e) { return false; }
  }
  const entry = (name) => {
    const s = root.__stage;
    return s && typeof s[name] === 'function' ? s[name] : () => null;
  };

  // What every step of the tick looks at, read once per tick.
  function facts() {
    const now = V.now();
    const L = V.last() || {};
    const others = (V.plays && V.plays()) || {};
    const pets = V.order().map((id) => ({ ...V.pet(id), id })).filter((p) => p && p.kind);
    const ready = pets.filter((p) => p.ready);
    const keyAge = fin(L.keys) ? L.keys + (now - (L.keysAt || now)) / 1000 : null;
    const sc = L.screen && typeof L.screen === 'object' ? L.screen : null;
    const full = Array.isArray(L.windows) && L.windows.some((w) => fillsWork(w, sc));
    const chill = others.chill || {};
    const chase = others.chase || {};
    const tag = others.tag || {};
    return {
      now, pets, ready, keyAge, full, sc,
      held: pets.some((p) => p.grab),
      typing: keyAge !== null && keyAge < TAG_KEY_S,
      quiet: !!chill.quiet,
      chillLast: !!chill.on,
      chase: !!chase.running,
      // A Play Tag round holds every other play; the chase link refuses them anyway.
      tag: !!tag.round,
      lastChase: chase.last || null,
      mode: readTogether(store()),
    };
  }

  function say(id, word) { V.call(id, 'command', word); }

  function burstStart(r) {
    const rr = typeof r === 'function' ? r : rnd;
    let id = null;
    if (draw(rr) * 100 < STEAL_SHARE_PCT) id = entry('stealNext')(rr);
    if (!id) id = entry('chaseNext')(rr);
    return id || null;
  }

  function burstTry() {
    if (!V) return null;
    const f = facts();
    const id = burstStart(rnd);
    if (id) { T.refused = null; return id; }
    const busyTaker = f.ready.some((p) => TAKES_CHASE[p.kind] && (p.grab || (p.chill && p.chill.busy)));
    if (busyTaker && !f.chase && !f.chillLast) T.waitAt = f.now;
    return null;
  }

  function burstWait(f) {
    if (!T.waitAt) return;
    if (f.chillLast || f.chase || f.mode === 'off') { T.waitAt = 0; return; }
    if (f.now - T.waitAt > BURST_WAIT_MS) {
      T.waitAt = 0;
      V.log(`stage: chase wait over, a pet stayed busy ${BURST_WAIT_MS / 1000} s`);
      return;
    }
    const id = burstStart(rnd);
    if (id) { T.waitAt = 0; T.refused = null; V.log(`stage: waiting burst started chase ${id}`); }
  }

  function callIn(f) {
    let n = 0;
    for (const p of f.ready) {
      const word = PLAY_CALL_WORDS[p.id];
      const why = p.grab ? 'grabbed' : f.full || f.quiet ? 'a full-screen window is up' : f.typing ? 'the user is typing' : !word ? 'no call word' : null;
      if (why) { V.log(`playtime call: ${p.id} skipped (${why})`); continue; }
      say(p.id, word);
      n += 1;
    }
    V.log(`stage: playtime call in: ${n} pets`);
  }

  function setPiece(f) {
    const lp = T.seq.lastPiece;
    const pool = [];
    for (const p of f.ready) {
      if (p.grab) continue;
      for (const word of PLAY_PIECES[p.id] || []) if (!(lp && lp.id === p.id && lp.word === word)) pool.push({ id: p.id, word });
    }
    if (!pool.length) { V.log('stage: playtime set piece skipped (no pet with a different one to give)'); return false; }
    const pick = pool[Math.min(pool.length - 1, Math.floor(draw(rnd) * pool.length))];
    T.seq.lastPiece = pick;
    say(pick.id, pick.word);
    V.log(`stage: playtime set piece ${pick.id} ${pick.word}`);
    return true;
  }

  function finalPose(f, n) {
    if (!n || f.held || f.full || f.quiet || chillNow()) { V.log('stage: playtime final pose skipped'); return; }
    const given = [];
    for (const p of f.ready) {
      const word = PLAY_POSES[p.id];
      if (!word) continue;
      say(p.id, word);
      given.push(`${p.id} ${word}`);
    }
    V.log(`stage: playtime final pose ${given.length ? given.join(', ') : '(nobody has one)'}`);
  }

  function sequence(f) {
    const q = T.seq;
    if (!live.running()) {
      if (q.on) {
        V.log(`stage: playtime sequence ended after ${q.n} chases started`);
        const n = q.n;
        T.seq = freshSeq(q.lastPiece);
        // A chase still running at the end closes by its own timeouts first.
        if (f.chase && n) T.seq.poseOwed = n;
        else finalPose(f, n);
      } else if (q.poseOwed && !f.chase) {
        finalPose(f, q.poseOwed);
        q.poseOwed = 0;
      }
      return;
    }
    if (!q.on) {
      T.seq = freshSeq(q.lastPiece);
      T.seq.on = true;
      V.log('stage: playtime sequence begins');
      callIn(f);
      T.seq.readyAt = f.now + PLAY_CALL_MS;
      return;
    }
    if (f.chase) { q.wasChase = true; return; }
    if (q.wasChase) { q.wasChase = false; q.readyAt = Math.max(q.readyAt, f.now + PLAY_GAP_MS); return; }
    if (f.now < q.readyAt || f.now < q.tryAt) return;
    if (f.held || f.full || f.quiet || f.typing) { q.tryAt = f.now + PLAY_TRY_MS; return; }
    if (q.n === PLAY_PIECE_AT && !q.pieceDone) {
      q.pieceDone = true;
      if (setPiece(f)) { q.readyAt = f.now + PLAY_PIECE_MS; return; }
    }
    const odd = q.n % 2 === 1;
    let id = odd ? entry('stealNext')(rnd) : null;
    if (!id) id = entry('chaseNext')(rnd);
    if (!id) { q.tryAt = f.now + PLAY_TRY_MS; return; }
    q.n += 1;
    T.refused = null;
    V.log(`stage: playtime chase ${id} started (${q.n}${odd ? ', steal wanted' : ''})`);
  }

  function playTick() {
    if (!V) return;
    const f = facts();
    live.setCount(f.ready.length);
    const busy = f.held || f.typing || f.chase || f.full || f.quiet || f.tag;
    const ev = live.tick({ now: f.now, mode: f.mode, chill: chillNow() || f.chillLast, busy, rand: rnd });
    if (ev) V.log(`stage: play ${ev.event}${ev.quiet ? ' (quiet)' : ''}`);
    if (!busy) burstWait(f);
    sequence(f);
    if (ev && ev.event === 'burst' && !ev.quiet) {
      const id = burstTry();
      if (id) V.log(`stage: timed burst started chase ${id}`);
    }
  }

  // The stage's side of a meeting offer: why it did not start, and whether
  // the offer may be made again.
  function meetStart(f, offer) {
    const { a, b } = offer;
    if (f.chase || f.chillLast) return { why: 'a chase is running or Chill is on', wait: true };
    const pa = f.ready.find((p) => p.id === a);
    const pb = f.ready.find((p) => p.id === b);
    if (!pa || !pb || !TAKES_CHASE[pa.kind] || !TAKES_CHASE[pb.kind]) return { why: 'a page cannot play', wait: false };
    let last = f.lastChase;
    if (last && fin(last.at) && f.now - last.at >= (MEMORY_MS[f.mode] || MEMORY_MS.sometimes)) last = null;
    const C = root.BrambleChase;
    if (!C || !C.pickPair({ ready: [a, b], last: last || {}, chill: false, rnd: 0 })) return { why: 'same pair twice', wait: false };
    const id = entry('chaseNext')(rnd, undefined, [a, b]);
    if (!id) {
      const busy = (p) => !!(p.chill && p.chill.busy);
      return { why: busy(pa) || busy(pb) ? 'a pet is busy' : 'a pet is held or a key was just pressed', wait: true };
    }
    return { id };
  }

  function meetPlay() {
    if (!V) return;
    const f = facts();
    const busy = f.held || f.typing || f.chase || f.full || f.quiet || f.tag;
    const pets = f.ready.map((p) => ({ id: p.id, rect: p.rect }));
    // A final pose still owed comes first: the last chase's close is no gap
    // for a meeting chase to fill.
    const running = live.running() || !!T.seq.poseOwed;
    const r = meetTick(T.meet, { now: f.now, mode: f.mode, chill: f.chillLast, busy, running, pets, rand: rnd });
    T.meet = r.state;
    if (!r.offer) return;
    const s = meetStart(f, r.offer);
    if (s.id) {
      T.refused = null;
      V.log(`stage: meeting play started chase ${s.id} (${r.offer.a} and ${r.offer.b})`);
      return;
    }
    if (s.wait) meetRefused(T.meet, r.offer.pair, f.now);
    if (T.refused !== r.offer.pair) {
      T.refused = r.offer.pair;
      V.log(`stage: meeting play not started (${r.offer.a} and ${r.offer.b}: ${s.why}${s.wait ? `, asked again for up to ${MEET.WAIT_MS / 1000} s` : ''})`);
    }
  }

  const plays = root.BrambleStagePlays || (root.BrambleStagePlays = {});
  plays.together = Object.freeze({
    view: Object.freeze({
      reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
      calls: Object.freeze(['command']),
      posts: Object.freeze([]),
      fields: Object.freeze([]),
      does: Object.freeze(['log']),
    }),
    start(view) { V = view; },
    tick: playTick,
    meetTick: meetPlay,
    burstStart,
    burstTry,
    state: () => ({ playtime: live.running(), waiting: !!T.waitAt, sequence: T.seq.on }),
  });
})(typeof window !== 'undefined' ? window : globalThis);
