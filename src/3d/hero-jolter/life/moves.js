// Jolter's moves on a window top: the set list's pick played out, the dance
// he leads (told to the others through the dance peer), joining, clapping or
// cheering at another's dance, tennis practice, cheers, the menu's move
// words and the planted-feet mask from the clip metadata.
import { PX, LIFE_YAW } from '../../kit/rules.js';
import { MOVE_SET, pickMove, moveSpot, danceDeck, plantedAt, CHEERS, SWINGS, STANCE } from './move-set.js';

const keep = (list, item, n) => { list.push(item); if (list.length > n) list.shift(); };
const danceName = (clip) => clip.replace(/^move_dance_/, '');

export function installMoves(E) {
  const { hero, log, win } = E;
  const J = E.jolter;
  const st = {
    last: null, lastFamily: null, lastDance: null, lastDanceT: 0, lastCheer: null, coolUntil: {}, move: null, pending: null, catUp: false, deck: null,
  };
  J.moves = st;
  const dp = () => win.dancePeer;
  const onWin = () => !!(hero.support && hero.support.kind === 'win');
  const crowded = () => !!(E.apart && E.apart.crowded());
  E.onRun.push(() => { st.move = null; J.prop = null; });

  // A window that moves under a move lets go of his feet so he rides it;
  // the move's planted feet take hold again on the next frame.
  E.beforeMixer.push(() => { if (st.move && hero.footLock === null && onWin() && hero.mode === 'life') hero.footLock = {}; });

  // The mask the foot lock reads during a move.
  E.footMask = () => {
    const m = st.move;
    if (!m || !m.rec || !E.action || hero.clip !== m.clip || m.free) return null;
    return plantedAt(m.rec, E.action.time, E.clipLen(m.clip), !!m.rec.loop);
  };

  const deck = () => { if (!st.deck) st.deck = danceDeck(J.dances, E.random); return st.deck; };
  const meta = (n) => J.meta[n] || null;

  function cutWhy() {
    if (hero.greetDue) return 'the user is back';
    if (hero.mode !== 'life') return hero.mode;
    if (!onWin()) return 'the ground went';
    if (crowded()) return 'a pet beside him';
    if (hero.chillOn) {
      const s = E.curSeg();
      if (!s || hero.pos.x - s.a < 0.45 * PX - 1 || s.b - hero.pos.x < 0.45 * PX - 1) return 'his seat is covered or at the end of its top (chill)';
    }
    return null;
  }
  // A wait that the move's cut rules end; returns the reason or null.
  function* moveWait(t, extra) {
    const end = hero.clock + t;
    while (hero.clock < end) {
      const why = cutWhy() || (extra ? extra() : null);
      if (why) { log(`move: cut, ${why}`); return why; }
      yield;
    }
    return null;
  }
  // The move clips start from the idle's first pose.
  function* idlePhase() {
    if (hero.clip !== 'idle' || !E.action) return;
    const ph = J.m.idlePhases;
    const end = hero.clock + E.clipLen('idle') + 0.1;
    while (hero.clock < end && ph.length && !ph[Math.floor(E.action.time / 0.25) % ph.length]) yield;
  }

  E.cheerNow = function* cheerNow(event) {
    if (hero.away.away) return false;
    const have = CHEERS.filter(E.has);
    if (!have.length) return false;
    const pool = have.length === 2 && st.lastCheer ? have.filter((c) => c !== st.lastCheer) : have;
    const c = E.pick(pool);
    st.lastCheer = c;
    keep(J.records.moves, { t: hero.clock, cheer: c, event }, 200);
    log(`cheer: ${c} (${event})`);
    const back = hero.yawTo;
    hero.yawTo = 0;
    yield* E.once(c, 0.25);
    hero.yawTo = back;
    E.play('idle', 0.3);
    return true;
  };
  E.landingCheer = function* landingCheer() {
    if (hero.inRound || !onWin() || E.random() >= 0.25) return;
    yield* E.cheerNow('landed on a window top');
  };

  function spotCtx() {
    return { seg: E.curSeg(), x: hero.pos.x, zip: E.pickZip(), free: (x) => !E.apart || E.apart.free(x, hero.pos.y) };
  }
  E.pickMove = (family, user) => {
    if (!E.curSeg()) return null;
    const c = spotCtx();
    return pickMove({
      family, user, has: E.has, dances: J.dances, last: user ? null : st.last, lastFamily: user ? null : st.lastFamily, coolUntil: user ? {} : st.coolUntil,
      clock: hero.clock, lastDanceT: st.lastDanceT, spot: (e) => moveSpot(e, c), timeOut: !!hero.chillOn, x: hero.pos.x, random: E.random,
    });
  };
  const note = (e) => { st.last = e.entry; st.lastFamily = e.family; st.coolUntil[e.entry] = hero.clock + e.cool; };

  E.doMove = function* doMove(pick, user) {
    const { e } = pick;
    if (e.entry === 'sit') { note(e); yield* E.sit(); return; }
    if (e.entry === 'zip') { note(e); yield* E.zipOrLook('across to a nearby window'); return; }
    let said = e.said;
    const seg = E.curSeg();
    if (Math.abs(pick.spot - hero.pos.x) > 1) {
      const where = e.face === 'along' ? 'the end of the top' : 'the middle of the top';
      yield* E.goTo(pick.spot, 'walk', `to ${where} for ${said}`);
      if (hero.mode !== 'life' || !onWin() || hero.greetDue || !E.curSeg()) return;
      if (Math.abs(hero.pos.x - pick.spot) > 0.3 * PX) { log(`move: ${said} dropped, could not reach the spot (a pet in the way)`); return; }
    }
    let clip = e.entry;
    let dance = null;
    const lastDance = st.lastDance;
    if (e.entry === 'dance') {
      dance = deck().next();
      clip = dance;
      said = `the ${danceName(dance)} dance`;
      st.lastDance = dance;
      deck().last = dance;
    }
    note(e);
    keep(J.records.moves, { t: hero.clock, entry: e.entry, clip, user: !!user }, 200);
    log(`move: ${said} on window ${hero.support.id}`);
    if (e.face === 'out') { hero.yawTo = 0; yield* E.waitG(0.45); }
    else if (e.face === 'along') {
      const s = E.curSeg() || seg;
      const f = s && s.b - hero.pos.x >= hero.pos.x - s.a ? 1 : -1;
      yield* E.turnTo(f);
      if (!E.curSeg() || hero.mode !== 'life' || hero.greetDue) { if (dance) notStarted(dance, lastDance); return; }
    } else hero.yawTo = hero.face * LIFE_YAW;
    if (hero.mode !== 'life' || !onWin() || hero.greetDue || crowded()) { if (dance) notStarted(dance, lastDance); return; }
    hero.footLock = {};
    J.prop = e.prop || null;
    st.move = { clip, rec: meta(clip), free: true, entry: e.entry };
    if (e.entry === 'tennis') yield* tennis();
    else yield* loops(e, clip, dance, said, lastDance);
    J.prop = null;
    st.move = null;
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', 0.3);
    if (hero.mode === 'life' && onWin() && !hero.greetDue) yield* moveWait(hero.away.away ? E.rnd(1, 2) : E.rnd(1.5, 4));
  };

  function notStarted(dance, lastDance) {
    deck().back(dance);
    st.lastDance = lastDance;
    log('dance: not started: the card went back');
  }

  function* loops(e, clip, dance, said, lastDance) {
    const [lo, hi] = e.loops || [1, 1];
    let n = lo + Math.floor(E.random() * (hi - lo + 1));
    if (hero.away.away) n *= 2;
    yield* idlePhase();
    const len = E.play(clip, 0.3);
    if (!len) { if (dance) notStarted(dance, lastDance); return; }
    let leading = false;
    if (dance && dp()) {
      dp().start(J.dances.indexOf(dance), Math.round(len * 1000), n, 0);
      st.lastDanceT = hero.clock;
      leading = true;
      log(`dance: leads the ${danceName(dance)} dance`);
    } else if (dance) st.lastDanceT = hero.clock;
    const m = st.move;
    const t0 = hero.clock;
    let why = yield* moveWait(0.3);
    if (m) m.free = false;
    hero.footLock = {};
    let i = 1;
    while (!why) {
      const endAt = t0 + i * len - (i === n ? 0.05 : 0);
      why = yield* moveWait(Math.max(0, endAt - hero.clock));
      if (why || i >= n) break;
      if (st.pending && !hero.away.away) { why = `a cheer waits: ${st.pending.event}`; log(`move: ${said} ends after loop ${i}, a cheer waits`); break; }
      i += 1;
    }
    if (leading && dp() && dp().dancing()) {
      if (why && !why.startsWith('a cheer waits')) dp().cancel();
      else dp().end();
    }
  }

  function* tennis() {
    let n = 2 + Math.floor(E.random() * 2);
    if (hero.away.away) n += 1;
    yield* idlePhase();
    const m = st.move;
    const stance = () => { st.move = { clip: STANCE, rec: meta(STANCE), free: true }; return E.play(STANCE, 0.3); };
    let len = stance();
    if (yield* moveWait(0.3)) return;
    st.move.free = false;
    if (yield* moveWait(Math.max(0, len - 0.35 - 0.3))) return;
    let last = null;
    for (let k = 0; k < n; k++) {
      const pool = SWINGS.filter((s) => E.has(s) && s !== last);
      const s = E.pick(pool.length ? pool : SWINGS.filter(E.has));
      last = s;
      st.move = { clip: s, rec: meta(s), free: true, swing: true };
      len = E.play(s, 0.25);
      if (yield* moveWait(0.25)) return;
      st.move.free = false;
      if (yield* moveWait(Math.max(0, len - 0.33 - 0.25))) return;
    }
    len = stance();
    st.move.free = false;
    yield* moveWait(Math.max(0, len - 0.3));
    if (m) st.move = m;
  }

  // A menu word: dance, play, tennis, stretch.
  E.moveCmd = function* moveCmd(word) {
    if (!onWin()) {
      const up = E.pickUp(undefined, hero.pos.x);
      if (!up) { log(`${word}: no window top in reach`); yield* E.once('look_up'); E.play('idle'); return; }
      const ok = yield* E.goUp(up, `up onto a window top for ${word}`);
      if (!ok || !onWin()) return;
    }
    const family = word === 'stretch' ? 'chill' : word;
    let pick = E.pickMove(family, true);
    if (word === 'stretch' && pick && !pick.e.entry.startsWith('move_stretch')) {
      const c = spotCtx();
      const e = MOVE_SET.find((m) => m.entry.startsWith('move_stretch') && E.has(m.entry) && moveSpot(m, c) !== null);
      pick = e ? { e, spot: moveSpot(e, c) } : null;
    }
    if (!pick) { log(`${word}: no room on this window top`); yield* E.once('look_down'); E.play('idle'); return; }
    yield* E.doMove(pick, true);
  };

  // The cat arriving on his top keeps a cheer pending for 20 s.
  E.noteCat = () => {
    const c = hero.cat;
    const s = hero.support;
    const up = !!(c && s && s.kind === 'win' && c.x >= s.x0 && c.x <= s.x1 && Math.abs(c.feet - s.top) <= 12);
    if (up && !st.catUp) st.pending = { event: 'the cat is up here', until: hero.clock + 20 };
    st.catUp = up;
  };
  E.pendingCheer = () => (st.pending && hero.clock < st.pending.until ? st.pending : (st.pending = null));
  E.playPending = function* playPending() {
    const p = st.pending;
    st.pending = null;
    if (p) yield* E.cheerNow(p.event);
  };

  // Another companion's dance: join on its next loop, clap or cheer.
  const cards = { deck: null, before: null };
  E.danceToReact = () => {
    const d = dp();
    if (!d || hero.mode !== 'life' || hero.greetDue || hero.seated || hero.away.away || st.pending || crowded()) return null;
    if (!hero.support || (hero.support.kind !== 'win' && hero.support.kind !== 'floor')) return null;
    return d.pick(hero.pos.x);
  };
  E.danceReact = function* danceReact(p) {
    const d = dp();
    d.mark(p);
    const c = d.centre(p);
    const side = Number.isFinite(c) && Math.abs(c - hero.pos.x) > 1 ? (c > hero.pos.x ? 1 : -1) : hero.face;
    if (!cards.deck) cards.deck = d.deck(['join', 'clap', 'cheer'], E.random);
    const before = cards.deck.last;
    let card = cards.deck.draw();
    const name = p.name;
    if (card === 'join') {
      const e = MOVE_SET.find((m) => m.entry === 'dance');
      const here = onWin() && J.dances.length && moveSpot(e, spotCtx());
      const dance = here && Math.abs(here - hero.pos.x) <= 1 ? deck().next() : null;
      const al = dance ? d.align(p, Math.round(E.clipLen(dance) * 1000)) : null;
      if (!al) {
        if (dance) deck().back(dance);
        cards.deck.back(card);
        card = before === 'clap' ? 'cheer' : 'clap';
        cards.deck.played(card);
      } else {
        yield* join(p, dance, al);
        return;
      }
    }
    if (card === 'clap' && E.has('move_clap')) {
      yield* E.turnTo(side);
      log(`dance: claps for ${name}`);
      keep(J.records.moves, { t: hero.clock, react: 'clap', to: name }, 200);
      yield* E.once('move_clap');
    } else {
      yield* E.turnTo(side);
      log(`dance: cheers for ${name}`);
      keep(J.records.moves, { t: hero.clock, react: 'cheer', to: name }, 200);
      yield* E.cheerNow('a dance beside him');
    }
    E.play('idle', 0.3);
  };

  function* join(p, dance, al) {
    const d = dp();
    const lastDance = st.lastDance;
    st.lastDance = dance;
    st.lastDanceT = hero.clock;
    st.coolUntil.dance = hero.clock + 40;
    deck().last = dance;
    log(`dance: joins ${p.name} with the ${danceName(dance)} dance, on its loop start in ${Math.round(al.wait)} ms`);
    hero.yawTo = 0;
    let ended = false;
    const status = () => { const s = d.status(p); if (s === 'end') ended = true; return s === 'cancel' ? 'the dancer stopped' : null; };
    const why = yield* moveWait(Math.max(0, al.tb - d.now()) / 1000, status);
    if (why || ended) {
      if (ended && !why) log('dance: the dancer ended first');
      deck().back(dance);
      st.lastDance = lastDance;
      return;
    }
    const len = E.play(dance, 0.3);
    d.start(J.dances.indexOf(dance), Math.round(len * 1000), al.loops, 1, al.tb);
    st.move = { clip: dance, rec: meta(dance), free: true };
    hero.footLock = {};
    const t0 = hero.clock;
    let cut = yield* moveWait(0.3, status);
    st.move.free = false;
    for (let i = 1; !cut && i <= al.loops; i++) {
      cut = yield* moveWait(Math.max(0, t0 + i * len - (i === al.loops ? 0.05 : 0) - hero.clock), status);
      if (!cut && i < al.loops && ended) { log(`dance: the dancer ended: after loop ${i}`); break; }
    }
    if (d.dancing()) { if (cut) d.cancel(); else d.end(); }
    st.move = null;
    E.play('idle', 0.3);
  }
}
