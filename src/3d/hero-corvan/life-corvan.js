// Corvan's undirected life: on the floor he steps up onto a top before long;
// on a top he plays with his powers in place, dances, listens to music, sits
// on the ledge, practises kata, looks over a corner, travels on, or waves
// when someone is near. Every choice comes from a no-repeat deck and a clip
// plays only where it fits. Also his reactions to being dropped, to his
// window closing, coming to the front or moving, and to clicks.
import { PX, LIFE_YAW, clamp } from '../kit/rules.js';
import {
  dealDeck, PLAYS, DANCES, REACTS, KATA_IDS, KATA_ONCE, TOP_DECK, FLOOR_DECK, TRAVEL_DECK, REACT_DECKS, CUTS, GAPS, SETTLE_T,
  need, fitsAt, fitsSomewhere, present,
} from './decks.js';

const H = PX;

export function corvanLife(E) {
  const { hero, log } = E;
  const R = (p) => E.rnd(p[0], p[1]);
  const L = {
    lastDealt: null, lastShown: null, prevShown: null, playNext: 0, travelNext: 0, upAfter: 3, kindSince: 0,
    downAfter: 30, beenUp: false, lastLookEnd: -Infinity, lastPlayEnd: -Infinity, plays: [], travels: [], reactions: [],
  };
  hero.life = L;
  let sets = null;
  const rows = () => {
    if (sets) return sets;
    const has = (n) => E.has(n);
    const p = present(PLAYS, has);
    const d = present(DANCES, has);
    const r = present(REACTS, has);
    const missing = [...p.missing, ...d.missing, ...r.missing];
    if (missing.length) log(`life: clips missing, their rows left out: ${missing.join(', ')}`);
    const kata = r.kept.filter((row) => KATA_IDS.includes(row[0]));
    sets = {
      plays: p.kept, dances: d.kept, reacts: r.kept, kata,
      playDeck: dealDeck(p.kept.map((x) => x[0]), E.random),
      danceDeck: dealDeck(d.kept.map((x) => x[0]), E.random),
      kataDeck: dealDeck(kata.map((x) => x[0]), E.random),
      top: dealDeck(kata.length ? TOP_DECK : TOP_DECK.map((c) => (c === 'practice' ? 'sit' : c)), E.random),
      floor: dealDeck(FLOOR_DECK, E.random),
      travel: dealDeck(TRAVEL_DECK, E.random),
      react: Object.fromEntries(Object.entries(REACT_DECKS).map(([k, v]) => [k, dealDeck(v, E.random)])),
    };
    return sets;
  };
  const row = (id) => { const s = rows(); return [...s.plays, ...s.dances, ...s.reacts].find((r) => r[0] === id); };
  const surface = () => {
    const s = hero.support;
    if (s && s.kind === 'floor') return E.fb();
    const seg = E.curSeg();
    return seg ? [seg.a, seg.b] : [hero.pos.x, hero.pos.x];
  };
  const onTop = () => !!(hero.support && hero.support.kind === 'win');
  const chill = () => !!hero.chillOn;
  const shown = (c) => { L.prevShown = L.lastShown; L.lastShown = c; };

  // Someone near: the pointer or the cat seen within 3 s, within 4 H across and 3 H up or down.
  E.someoneNear = () => {
    const p = E.look && E.look.pointer;
    const close = (q, t) => q && hero.clock - t < 3 && Math.abs(q.x - hero.pos.x) < 4 * H && Math.abs(q.y - hero.pos.y) < 3 * H;
    return !!(close(p, p && p.t) || close(hero.cat, hero.cat && hero.cat.t));
  };

  // Room for a clip where he stands, or a walk to where it fits.
  function* roomFor(r) {
    const [lo, hi] = surface();
    if (fitsAt(r, hero.pos.x, lo, hi, H)) return true;
    const n = need(r, H);
    const b = E.bounds();
    const a = Math.max(lo + n, b[0]);
    const z = Math.min(hi - n, b[1]);
    if (a > z || chill()) return false;
    const x = clamp(hero.pos.x, a, z);
    yield* E.goTo(x, 'walk', 'to make room to play');
    return hero.mode === 'life' && fitsAt(r, hero.pos.x, lo, hi, H);
  }

  // A clip played in place, facing out, with the gather's pulses for a play.
  function* inPlace(clip, secs, pulse) {
    const sup = hero.support && hero.support.kind;
    const x0 = hero.pos.x;
    hero.yawTo = 0;
    E.play('idle', 0.25);
    yield* E.waitG(0.35);
    if (hero.mode !== 'life' || (hero.support && hero.support.kind) !== sup) return 0;
    const len = E.play(clip, 0.3);
    const until = hero.clock + (secs || Math.max(0.3, len - 0.3));
    let nextPulse = hero.clock;
    while (hero.clock < until && !hero.greetDue && hero.mode === 'life' && (hero.support && hero.support.kind) === sup) {
      if (pulse && hero.clock >= nextPulse) {
        nextPulse += 1.6;
        if (E.gather) E.gather();
        if (E.handCrackle) E.handCrackle();
      }
      yield;
    }
    E.play('idle', 0.3);
    hero.yawTo = hero.face * LIFE_YAW;
    return Math.abs(hero.pos.x - x0);
  }

  function* powerPlay() {
    const s = rows();
    const [lo, hi] = surface();
    const id = s.playDeck.next((c) => fitsSomewhere(row(c), lo, hi, H));
    L.playNext = hero.clock + R(GAPS.PLAY_GAP);
    if (!id) { log(`power play: none fits here (last: ${s.playDeck.last || 'none'})`); return false; }
    const r = row(id);
    if (!(yield* roomFor(r))) { log(`power play: no room for ${id} here`); return false; }
    log(`power play: ${id} in place`);
    L.plays.push({ t: hero.clock, id });
    if (L.plays.length > 50) L.plays.shift();
    hero.playing = true;
    yield* inPlace(r[1], 0, true);
    hero.playing = false;
    L.lastPlayEnd = hero.clock;
    L.playNext = hero.clock + R(GAPS.PLAY_GAP);
    return true;
  }
  E.lastPlayEnd = () => (hero.playing ? hero.clock : L.lastPlayEnd);
  function* dance() {
    const s = rows();
    const [lo, hi] = surface();
    const id = s.danceDeck.next((c) => fitsSomewhere(row(c), lo, hi, H));
    if (!id) return false;
    if (!(yield* roomFor(row(id)))) return false;
    log(`dance: ${id}`);
    yield* inPlace(row(id)[1], hero.away.away ? E.rnd(5, 9) : E.rnd(6, 12), false);
    return true;
  }
  function* music() {
    E.play('music', 0.4);
    yield* E.waitG(hero.away.away ? E.rnd(3, 6) : E.rnd(4, 9));
    E.play('idle', 0.3);
  }
  function* lookAt(x, y, t) {
    if (E.look) E.look.glance = { kind: 'window', point: [x, y, 0.4 * H], until: hero.clock + t + 0.3 };
    E.play('idle', 0.25);
    yield* E.waitG(t);
    L.lastLookEnd = hero.clock;
  }
  function* glanceAround() {
    const f = hero.face;
    const r = E.random();
    const t = E.rnd(1, 2);
    if (r < 0.35) yield* lookAt(hero.pos.x + f * 1.2 * H, hero.pos.y - 0.8 * H, t);
    else if (r < 0.7) yield* lookAt(hero.pos.x - f * 0.6 * H, hero.pos.y + 1.8 * H, t);
    else {
      if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + t + 0.3 };
      E.play('idle', 0.25);
      yield* E.waitG(t);
      L.lastLookEnd = hero.clock;
    }
  }
  E.glanceAround = glanceAround;
  function* standIn(pref) {
    const c = pref === L.prevShown ? (pref === 'look' ? 'music' : 'look') : pref;
    shown(c);
    if (c === 'music') yield* music();
    else yield* glanceAround();
  }
  function* lifeWave() {
    yield* E.once('wave', 0.25);
    E.play('idle', 0.25);
  }

  // ---- travel ----
  const travelAllowed = () => {
    if (L.lastDealt === 'play' || hero.clock - L.lastLookEnd < 2.5) return false;
    return onTop() ? hero.clock >= L.travelNext : hero.clock - L.kindSince > L.upAfter;
  };
  const tname = (t) => (t.kind === 'floor' ? 'the floor' : `window ${t.id}`);
  function* travel(why, floorUp) {
    let kind = null;
    let t = null;
    let next = null;
    if (floorUp) {
      const c = E.lifePick('up');
      if (c.length) { const i = Math.floor(E.random() * Math.min(3, c.length)); t = c[i]; next = c.find((x, j) => j !== i) || null; kind = 'up'; }
    } else {
      const tried = {};
      const ok = (k) => {
        if (k === 'down') { if (hero.clock - L.kindSince <= L.downAfter / 2) return false; const d = E.pickStep('down'); if (!d.length) return false; const fl = d.find((x) => x.kind === 'floor'); tried.down = fl && E.random() < 0.6 ? fl : d[0]; return true; }
        if (k === 'drop') { tried.drop = E.dropTarget(); return !!tried.drop; }
        if (k === 'swap') { tried.swap = E.swapTarget(); return !!tried.swap; }
        const c = E.lifePick(k === 'across' ? 'beside' : 'up');
        if (!c.length) return false;
        tried[k] = c[Math.floor(E.random() * Math.min(2, c.length))];
        return true;
      };
      kind = rows().travel.next(ok);
      if (kind) t = tried[kind];
      if (kind === 'down') L.downAfter = R(GAPS.DOWN_AFTER);
    }
    if (!t) {
      const r = R(GAPS.TRAVEL_RETRY);
      if (floorUp) L.upAfter = hero.clock - L.kindSince + r; else L.travelNext = hero.clock + r;
      return false;
    }
    L.travelNext = hero.clock + R(GAPS.TRAVEL_GAP);
    L.upAfter = R(GAPS.UP_GAP);
    const name = { up: 'up', across: 'across', swap: 'shadow swap', drop: 'ink drop', down: 'down' }[kind];
    log(`travel: ${name} to ${tname(t)}`);
    L.travels.push({ t: hero.clock, kind, to: tname(t) });
    if (L.travels.length > 50) L.travels.shift();
    let ok = yield* E.shadowStep(t, `travel ${name}: ${tname(t)}${why ? ` (${why})` : ''}`);
    if (!ok && floorUp && next && hero.mode === 'life' && hero.support && hero.support.kind === 'floor') {
      log(`travel: up refused, the next top: window ${next.id}`);
      ok = yield* E.shadowStep(next, `travel up: ${tname(next)}`);
    }
    return ok;
  }

  // ---- practice ----
  function practiceCan() {
    const s = rows();
    if (!s.kata.length || !onTop() || E.someoneNear()) return false;
    const widest = s.kata.reduce((a, b) => (need(b, H) > need(a, H) ? b : a));
    const [lo, hi] = surface();
    return fitsSomewhere(widest, lo, hi, H);
  }
  function* practice() {
    const s = rows();
    const widest = s.kata.reduce((a, b) => (need(b, H) > need(a, H) ? b : a));
    if (!(yield* roomFor(widest))) { log('practice: no room here'); return false; }
    const n = 1 + Math.floor(E.random() * 3);
    const forms = [];
    for (let i = 0; i < n; i++) { const f = s.kataDeck.next(); if (f) forms.push(f); }
    const total = R(GAPS.PRACTICE_T);
    log(`practice: ${forms.join(', ')} for ${total.toFixed(1)} s`);
    hero.yawTo = hero.face * LIFE_YAW;
    const top = hero.support.id;
    for (const f of forms) {
      const end = hero.clock + total / forms.length;
      const r = row(f);
      let len = E.play(r[1], 0.3);
      let again = hero.clock + len;
      while (hero.clock < end) {
        if (hero.press) { log('practice: cut (mouse)'); break; }
        if (hero.greetDue) { log('practice: cut (greet)'); break; }
        if (E.someoneNear()) { log('practice: cut (near)'); break; }
        if (hero.mode !== 'life' || !hero.support || hero.support.id !== top) return false;
        if (KATA_ONCE.includes(f) && hero.clock >= again - 0.05) { len = E.play(r[1], 0.2); again = hero.clock + len; }
        yield;
      }
      if (hero.clock < end) break;
    }
    E.play('idle', SETTLE_T);
    yield* E.wait(SETTLE_T);
    return true;
  }

  function* corner() {
    const [a, b] = surface();
    const p = E.look && E.look.pointer;
    let x = null;
    if (p && hero.clock - p.t < 3 && p.x > a && p.x < b && Math.abs(p.x - hero.pos.x) > H) x = p.x;
    else {
      const far = hero.pos.x - a > b - hero.pos.x ? a + 0.4 * H : b - 0.4 * H;
      if (Math.abs(far - hero.pos.x) > 0.8 * H) x = far;
    }
    if (x === null) return false;
    yield* E.goTo(x, 'walk', 'to look over the corner');
    const f = x < (a + b) / 2 ? -1 : 1;
    yield* E.turnTo(f);
    yield* lookAt(hero.pos.x + f * H, hero.pos.y - H, 1.2);
    return true;
  }

  // ---- window life ----
  function* floorLife() {
    const tops = hero.segs.length > 0;
    const upNow = tops && L.lastDealt !== 'up' && travelAllowed();
    if (!L.beenUp && !upNow && tops && ![null, 'up', 'play', 'travel'].includes(L.lastDealt)) {
      const h = Math.max(2.5 - (hero.clock - L.lastLookEnd), L.upAfter - (hero.clock - L.kindSince));
      if (h > 0 && h <= 3) { E.play('idle', 0.25); yield* E.waitG(h + 1 / 30); return; }
    }
    if (!upNow && E.fun && E.lifePick('up').length === 0 && (yield* E.fun.life(null))) return;
    const s = rows();
    const card = upNow ? 'up' : s.floor.next((c) => {
      if (c === L.lastShown) return false;
      if (c === 'walk') return !chill();
      if (c === 'play') return hero.clock >= L.playNext && !hero.press;
      if (c === 'wave') return E.someoneNear();
      return true;
    });
    L.lastDealt = card;
    if (card === 'up') {
      const ok = yield* travel('', true);
      if (ok) L.lastDealt = 'travel';
      else if (hero.mode === 'life') yield* E.waitG(hero.away.away ? 1.6 : E.rnd(0.8, 1.6));
      return;
    }
    if (card) shown(card);
    if (card === 'play') { if (!(yield* powerPlay())) yield* standIn('look'); }
    else if (card === 'dance') { if (!(yield* dance())) yield* standIn('music'); }
    else if (card === 'music') yield* music();
    else if (card === 'wave') yield* lifeWave();
    else if (card === 'walk') {
      const p = E.look && E.look.pointer;
      const cat = hero.cat;
      if (p && hero.clock - p.t < 3 && Math.abs(p.x - hero.pos.x) > 1.5 * H) yield* E.goTo(p.x - Math.sign(p.x - hero.pos.x) * 0.8 * H, 'walk', 'toward the pointer');
      else if (cat && hero.clock - cat.t < 3 && Math.abs(cat.x - hero.pos.x) > 2 * H) yield* E.goTo(cat.x - Math.sign(cat.x - hero.pos.x) * 1.2 * H, 'walk', 'toward the cat');
      else { E.play('idle', 0.25); yield* E.waitG(E.rnd(1.5, 3.5)); }
    } else if (card === 'look') yield* glanceAround();
    else { E.play('idle', 0.25); yield* E.waitG(hero.away.away ? 1.6 : E.rnd(1.5, 3.5)); }
  }
  function* topLife() {
    if (!E.curSeg()) { yield* E.wait(0.1); return; }
    if (E.fun && (yield* E.fun.life(E.curSeg()))) return;
    const s = rows();
    const card = s.top.next((c) => {
      if (c === L.lastShown) return false;
      if (c === 'travel') return !chill() && travelAllowed();
      if (c === 'corner') return !chill();
      if (c === 'play') return hero.clock >= L.playNext && !hero.press;
      if (c === 'sit') return chill() || hero.clock - hero.stoodAt > 12;
      if (c === 'practice') return practiceCan();
      if (c === 'wave') return E.someoneNear();
      return true;
    });
    L.lastDealt = card;
    if (card && card !== 'travel') shown(card);
    const top = hero.support.id;
    const still = () => hero.mode === 'life' && hero.support && hero.support.id === top;
    if (card === 'play') { if (!(yield* powerPlay()) && still()) yield* standIn('look'); }
    else if (card === 'practice') { if (!(yield* practice()) && still()) yield* standIn('look'); }
    else if (card === 'travel') { if (yield* travel('', false)) L.lastDealt = 'travel'; else if (still()) yield* standIn('look'); }
    else if (card === 'dance') { if (!(yield* dance())) yield* standIn('music'); }
    else if (card === 'music') yield* music();
    else if (card === 'sit') yield* E.sitSpell(false);
    else if (card === 'wave') yield* lifeWave();
    else if (card === 'corner') { if (!(yield* corner())) yield* standIn('look'); }
    else if (card === 'look') yield* glanceAround();
    else { E.play('idle', 0.25); yield* E.waitG(hero.away.away ? 1.6 : E.rnd(1.5, 3.5)); }
  }

  function* greet() {
    hero.greetDue = false;
    if (hero.seated && E.standUp) yield* E.standUp();
    const back = hero.face * LIFE_YAW;
    hero.yawTo = 0;
    if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 0.6 };
    yield* E.wait(0.4);
    yield* E.once('wave', 0.25);
    hero.yawTo = back;
    E.play('idle', 0.25);
  }
  function* makeRoom(p) {
    log(`apart: ${p.name} was here first, making room`);
    const b = E.bounds();
    const x = E.apart.spot(hero.pos.x, hero.pos.y, b[0], b[1]);
    if (x !== null && Math.abs(x - hero.pos.x) > 1) { E.apart.claim(x, hero.pos.y); yield* E.goTo(x, 'walk', `makes room for ${p.name}`); return; }
    if (onTop()) { yield* E.stepDown(`no room beside ${p.name} up here`); return; }
    const up = E.pickStep('up').concat(E.pickStep('beside'))[0];
    if (up) yield* E.shadowStep(up, `no room beside ${p.name}`);
    else yield* E.wait(0.5);
  }

  // Landing on a window (any way) rests the plays and the next travel.
  let lastKind = hero.support ? hero.support.kind : 'floor';
  E.frameHooks.push(() => {
    const k = hero.support ? hero.support.kind : 'none';
    if (k !== lastKind && (k === 'floor' || k === 'win')) {
      L.kindSince = hero.clock;
      if (k === 'win') {
        L.beenUp = true;
        L.playNext = hero.clock + R(GAPS.PLAY_GAP);
        L.travelNext = Math.max(L.travelNext, hero.clock + R(GAPS.TRAVEL_GAP));
      }
    }
    if (k !== 'air') lastKind = k;
  });

  function* life() {
    hero.mode = 'life';
    E.postPoll();
    E.play('idle', 0.4);
    if (!hero.support) E.standOnFloor();
    let spins = 0;
    let lastFrame = -1;
    for (;;) {
      if (lastFrame === hero.frames) {
        spins += 1;
        if (spins >= 3) { spins = 0; log('life: nothing could start, waiting a moment'); yield* E.wait(0.5); continue; }
      } else spins = 0;
      lastFrame = hero.frames;
      const crowd = E.apart && E.apart.crowded && !chill() ? E.apart.crowded() : null;
      if (hero.greetDue) yield* greet();
      else if (crowd) yield* makeRoom(crowd);
      else if (E.chillPass && E.chillWants()) yield* E.chillPass();
      else if (onTop()) yield* topLife();
      else yield* floorLife();
      if (lastFrame === hero.frames) yield;
    }
  }

  // ---- reactions ----
  const fitsHere = (clip) => {
    if (hero.mode === 'drag') return true;
    const r = [...rows().reacts, ...rows().plays].find((x) => x[1] === clip || x[0] === clip);
    if (!r) return E.has(clip);
    const [lo, hi] = surface();
    return fitsAt(r, hero.pos.x, lo, hi, H);
  };
  E.rdeal = (trigger, ok = () => true, near = E.someoneNear()) => {
    const deck = rows().react[trigger];
    let clip = null;
    const card = deck && deck.next((c) => {
      if (!ok(c)) return false;
      if (c === 'wave') return near;
      if (c === 'music' || c === 'catch') return true;
      return (CUTS[c] || [c]).some((cut) => { const r = row(cut); return r && fitsHere(r[1]); });
    });
    if (card === 'catch' || card === 'wave' || card === 'music') clip = card;
    else if (card) {
      const cuts = (CUTS[card] || [card]).map(row).filter((r) => r && fitsHere(r[1]));
      clip = cuts.length ? E.pick(cuts)[1] : null;
    }
    log(`react: ${trigger} -> ${clip || 'none'}`);
    L.reactions.push({ t: hero.clock, trigger, clip });
    if (L.reactions.length > 50) L.reactions.shift();
    return clip;
  };
  E.reactPlay = function* reactPlay(clip) {
    if (!clip || clip === 'catch') return;
    if (clip === 'wave') { yield* lifeWave(); return; }
    if (clip === 'music') { E.play('music', 0.4); yield* E.waitG(E.rnd(2, 3.5)); E.play('idle', 0.3); return; }
    if (/play_/.test(clip)) L.playNext = Math.max(L.playNext, hero.clock + R(GAPS.PLAY_GAP));
    const back = hero.yawTo;
    hero.yawTo = 0;
    E.play('idle', 0.2);
    yield* E.waitG(0.25);
    const len = E.play(clip, 0.25);
    const once = /react_|play_|bow/.test(clip);
    const end = hero.clock + (once ? Math.max(0.3, len - 0.25) : 2 * len);
    while (hero.clock < end && !hero.greetDue && hero.mode === 'life') yield;
    E.play('idle', 0.3);
    yield* E.waitG(0.3);
    hero.yawTo = back === 0 ? hero.face * LIFE_YAW : back;
  };
  // The window he stands on came to the front, or moved under him.
  let front = null;
  let lastWin = null;
  E.frameHooks.push(() => {
    const s = hero.support;
    const w0 = hero.wins[0] && hero.wins[0].id;
    if (s && s.kind === 'win' && w0 !== front && w0 === s.id && front !== null && hero.mode === 'life' && !hero.seated && hero.clock - hero.lastWinReact > 1.5 && !hero.answering) {
      hero.lastWinReact = hero.clock;
      E.run((function* () {
        if (E.look) E.look.glance = { kind: 'viewer', point: 'viewer', until: hero.clock + 1 };
        yield* E.waitG(1);
        yield* E.reactPlay(E.rdeal('front'));
      })());
    }
    front = w0;
    const w = s && s.kind === 'win' ? hero.wins.find((v) => v.id === s.id) : null;
    if (w && lastWin && lastWin.id === w.id && Math.abs(w.x0 - lastWin.x0) + Math.abs(w.top - lastWin.top) > 0.1 * H &&
        hero.mode === 'life' && !hero.walkingForDoor && hero.clock - (L.movedT || -Infinity) > 1.5 && !hero.answering) {
      L.movedT = hero.clock;
      if (hero.seated) { if (E.look) E.look.glance = { kind: 'window', point: [hero.pos.x, hero.pos.y - 0.5 * H, 0.4 * H], until: hero.clock + 1.2 }; }
      else {
        hero.yawTo = hero.face * 0.5;
        if (E.look) E.look.glance = { kind: 'window', point: [hero.pos.x + hero.face * 0.6 * H, hero.pos.y - 0.6 * H, 0.4 * H], until: hero.clock + 0.7 };
      }
    }
    lastWin = w ? { id: w.id, x0: w.x0, top: w.top } : null;
  });

  return { life, sit: () => E.sitSpell(false) };
}
