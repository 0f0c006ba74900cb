// Her fun outings, dealt from a deck between her ordinary visits: riding
// the resting mouse pointer, a twig or a folded note set down where the
// user looks, and a song from a window top with small notes rising from her
// beak. The props are flat shapes in an SVG layer over her canvas. The pure
// parts (the deck, the pointer fit, the gift spot, the note glyph) take all
// they read as arguments.
import { clamp, fin } from '../kit/rules.js';
import { LOOKS } from './pipaclips.js';
import { supportName } from './birdflight.js';

export const CARDS = Object.freeze(['pointer', 'gift', 'song']);
export const GIFTS = Object.freeze(['twig', 'note']);
export const PHRASES = Object.freeze(['Singing', 'PipaM_sing', 'PipaM_call']);
export const LIFT = 3;
export const SIDE_ROOM = 30;
export const BRANCH_KEEP = 60;
export const STILL_S = 1.5;
export const WITNESS_S = 120;
export const REAIM = 30;
export const JUMP = 200;
export const GIFT_DX = 40;
export const TYPE_STILL = 4.1;
export const NOTES_ON = true;
export const FADE_S = 0.4;
export const NOTE_EVERY = 0.7;
export const NOTE_LIFE = 1.6;
export const FLAP_V = 300;
export const COLOURS = Object.freeze({
  bluebird: Object.freeze({ wing: '#2456b4', fold: '#16357a', fill: '#5aa6ff', edge: '#0c2257' }),
  canary: Object.freeze({ wing: '#c99c12', fold: '#7d5e06', fill: '#ffc61a', edge: '#4a3700' }),
  crow: Object.freeze({ wing: '#5d6a9a', fold: '#353e66', fill: '#a3b0f0', edge: '#1e2442' }),
});
export const WOOD = Object.freeze({ stroke: '#2f1b12', bark: '#4a2c1d', light: '#7a4b30', leaf: '#178a52', deep: '#0e5c3a' });
const f0 = (v) => Math.round(v).toString();
const colours = (c) => COLOURS[c] || COLOURS.bluebird;

// A deck: a fresh shuffle when the pile is empty; a draw takes the first
// card that is not the last one drawn (with more than one card) and that ok
// accepts; a card it refuses stays in the pile.
export function makeDeck(cards, rnd) {
  const D = { pile: [], last: null };
  const shuffle = () => {
    const xs = [...cards];
    for (let i = xs.length - 1; i > 0; i--) { const j = Math.floor(rnd() * (i + 1)); [xs[i], xs[j]] = [xs[j], xs[i]]; }
    return xs;
  };
  D.draw = (ok = () => true) => {
    if (!D.pile.length) D.pile = shuffle();
    const i = D.pile.findIndex((c) => (cards.length < 2 || c !== D.last) && ok(c));
    if (i < 0) return null;
    const [c] = D.pile.splice(i, 1);
    D.last = c;
    return c;
  };
  return D;
}

// Whether she fits on the pointer, her feet LIFT above its tip.
// E: {scr, yCeil, branch {a, b, y(x)} | null, free(x, y), catNear(x, y)}
export function pointerFit(p, E) {
  const no = (why) => ({ ok: false, why, x: p ? p.x : 0, y: p ? p.y + LIFT : 0 });
  if (!p || !fin(p.x) || !fin(p.y)) return no('no pointer');
  const { scr } = E;
  const x = p.x, y = p.y + LIFT;
  if (x <= scr.left + SIDE_ROOM || x >= scr.right - SIDE_ROOM || y > scr.h || p.y < scr.floor) return no('off her screen');
  if (y > E.yCeil) return no('under the menu bar');
  const br = E.branch;
  if (br && x >= br.a - BRANCH_KEEP && x <= br.b + BRANCH_KEEP && Math.abs(y - br.y(clamp(x, br.a, br.b))) <= BRANCH_KEEP) return no('at her branch');
  if (!E.free(x, y)) return no('another pet is there');
  if (E.catNear(x, y)) return no('the cat is near');
  return { ok: true, why: null, x, y };
}

// Where a gift goes. P: the pointer {x, y, fresh} (or null), side her side
// of it (+1 or -1). With a fresh pointer: the highest stretch under it at
// least 80 long, GIFT_DX to her side, kept 30 inside; else the floor line at
// that x kept 40 inside the work area; else any window top; else the floor.
export function giftSpot(P, segs, side, free, scr) {
  const win = (g, x) => ({ x, y: g.top, support: { kind: 'win', id: g.id, x0: g.x0, top: g.top } });
  if (P && P.fresh) {
    const under = segs.filter((g) => g.top < P.y && P.x >= g.a && P.x <= g.b && g.b - g.a >= 80).sort((g, h) => h.top - g.top);
    for (const g of under) {
      const x = clamp(P.x + GIFT_DX * side, g.a + 30, g.b - 30);
      if (free(x, g.top)) return { ...win(g, x), under: true };
    }
  }
  const fx = clamp(P ? P.x : (scr.left + scr.right) / 2, scr.left + 40, scr.right - 40);
  if (free(fx, scr.floor)) return { x: fx, y: scr.floor, support: { kind: 'floor' }, under: false };
  for (const g of segs) {
    const x = (g.a + g.b) / 2;
    if (free(x, g.top)) return { ...win(g, x), under: false };
  }
  return { x: fx, y: scr.floor, support: { kind: 'floor' }, under: false };
}

// The prop shapes, in points (y down), centred on the spot.
export function twigSVG() {
  return `<path d="M-13 1 C-6 0 4 -1 13 -2" fill="none" stroke="${WOOD.stroke}" stroke-width="3.2" stroke-linecap="round"/>`
    + `<path d="M-13 1 C-6 0 4 -1 13 -2" fill="none" stroke="${WOOD.bark}" stroke-width="1.8" stroke-linecap="round"/>`
    + `<path d="M2 -0.6 L9 -7" fill="none" stroke="${WOOD.stroke}" stroke-width="2" stroke-linecap="round"/>`
    + `<path d="M-6 0.3 L-2 0" fill="none" stroke="${WOOD.light}" stroke-width="0.8" stroke-linecap="round"/>`
    + `<path d="M9 -7 C13 -11 18 -10 19 -9 C16 -6 12 -5 9 -7 Z" fill="${WOOD.leaf}" stroke="${WOOD.deep}" stroke-width="0.7"/>`;
}
export function paperSVG(colour) {
  const c = colours(colour);
  return `<path d="M-9 -6.5 L9 -6.5 L9 6.5 L-9 6.5 Z" fill="${c.wing}" stroke="${c.fold}" stroke-width="1"/>`
    + `<path d="M2 -6.5 L9 0.5 L2 0.5 Z" fill="${c.fold}"/>`
    + `<path d="M-6 -1 L0 -1 M-6 2.5 L4 2.5" fill="none" stroke="${c.fold}" stroke-width="0.9"/>`;
}
// A music note, single or double: the glyph in the edge colour with a 2.4
// outline, then in the fill colour without one.
export function musicSVG(colour, two) {
  const c = colours(colour);
  const glyph = (fill, o) => {
    const w = 1.5 + o;
    const line = (d) => `<path d="${d}" fill="none" stroke="${fill}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round"/>`;
    const head = (x, y) => `<ellipse cx="${x}" cy="${y}" rx="3.2" ry="2.3" transform="rotate(-20 ${x} ${y})" fill="${fill}"${o ? ` stroke="${fill}" stroke-width="${o}"` : ''}/>`;
    if (!two) return head(0, 5) + line('M3 4 L3 -9') + line('M3 -9 C6 -6 8 -5 7 -1');
    return head(-4, 5) + head(5, 3) + line('M-1 5 L-1 -8 L8 -10 L8 3')
      + `<path d="M-1 -8 L8 -10 L8 -7 L-1 -5 Z" fill="${fill}"${o ? ` stroke="${fill}" stroke-width="${o}"` : ''}/>`;
  };
  return glyph(c.edge, 2.4) + glyph(c.fill, 0);
}

// Her outings on her engine (E: the bird's engine, with her senses, flights
// and her page's pointer record).
export function makeFun(E) {
  const { log, doc } = E;
  const b = E.hero;
  const rnd = () => E.random();
  const S = {
    armed: false, askedGift: null, carried: null, lying: null, fading: [], song: null, onPointer: false, flap: false,
    notes: [], nextNote: 0, lastPtr: null, tip: 0, speed: 0, vx: 0,
    cards: makeDeck(CARDS, rnd), gifts: makeDeck(GIFTS, rnd), phrases: makeDeck(PHRASES, rnd),
  };
  const label = () => (b.task && b.task.label) || '';
  const m = () => b.mouse;
  const known = () => fin(m().x) && m().x > -1e4 && m().hist.length > 0;
  const still = () => (fin(m().movedT) ? b.clock - m().movedT : Infinity);
  const fresh = () => known() && still() <= WITNESS_S;
  const ptr = () => (known() ? { x: m().x, y: m().y } : null);
  const catNear = (x, y) => {
    const c = E.cat ? E.cat() : null;
    if (!c || !Array.isArray(c.rect)) return false;
    const cx = (c.rect[0] + c.rect[1]) / 2;
    return Math.hypot(cx - x, c.rect[2] - y) < 200;
  };
  const fitNow = (p = ptr()) => pointerFit(p, {
    scr: b.scr, yCeil: E.ceil(), branch: E.branch, free: (x, y) => !E.apart || !E.apart.free || E.apart.free(x, y), catNear,
  });
  const pointerPlayable = () => known() && !b.away.away && !E.typing() && still() >= STILL_S && still() <= WITNESS_S && fitNow().ok;
  const playable = (card) => (card === 'pointer' ? pointerPlayable() : true);

  function nextOuting() {
    if (!S.armed) { S.armed = true; return null; }
    const c = S.cards.draw(playable);
    if (!c) { log('fun: outing an ordinary visit (no fun card playable)'); return null; }
    S.armed = false;
    log(`fun: outing ${c}`);
    return c;
  }
  const startVisit = (why) => {
    b.visits += 1;
    b.visible = true;
    b.nearCat = Infinity;
    log(`bird: visit ${b.visits} (${why})`);
  };
  function* home(why) {
    if (b.support.kind === 'branch' && b.mode === 'ground') { if (E.endVisit) E.endVisit(why); return; }
    if (b.mode === 'ground') yield* E.stay(E.rnd(8, 16));
    yield* E.goHome(why);
  }

  // ---- the pointer ----
  const pointerT = (f) => ({ x: f.x, y: f.y, support: { kind: 'pointer' }, reaim: null });
  function aimed(T) {
    T.reaim = () => {
      const p = ptr();
      if (!p) return true;
      const f = fitNow(p);
      return !f.ok || Math.hypot(f.x - T.x, f.y - T.y) > REAIM;
    };
    return T;
  }
  function pointerGone() {
    const f = fitNow();
    if (f.ok) return aimed(pointerT(f));
    log('fun: the pointer no longer fits, a window top instead');
    return E.handSpot();
  }
  function* stillActs(secs) {
    const end = b.clock + secs;
    const acts = [['look', 3], ['stand', 2], ['preen', 1.5], ['sing', 1], ['turn', 0.6], ['turn90', 0.4]];
    while (b.clock < end && S.onPointer) {
      if (S.flap) { yield; continue; }
      let x = rnd() * acts.reduce((s, a) => s + a[1], 0);
      const a = acts.find((q) => (x -= q[1]) < 0) || acts[0];
      if (a[0] === 'look') { E.addOn(E.pick(LOOKS), 1.4, 0.8); yield* E.once('Idle_01_Short'); } else if (a[0] === 'stand') yield* E.once('Stand_00');
      else if (a[0] === 'preen') yield* E.once(rnd() < 0.5 ? 'Cleaning_L' : 'Cleaning_R');
      else if (a[0] === 'sing') yield* E.once('PipaM_call');
      else if (a[0] === 'turn') { b.face = -b.face; yield* E.once('Turn_L90_OnSpot'); } else { yield* E.once('Turn_L90_OnSpot'); yield* E.once('Turn_R90_OnSpot'); }
    }
  }
  function* pointerTrip() {
    if (!pointerPlayable()) { yield* E.visit(null); return; }
    const f = fitNow();
    startVisit('the pointer');
    log(`fun: pointer, flying to ${f0(f.x)},${f0(f.y)}`);
    S.tip = f.y;
    if (b.mode === 'ground') yield* E.takeoff(Math.sign(f.x - b.pos.x) || b.face);
    const ok = yield* E.flyToLand(aimed(pointerT(f)), pointerGone);
    if (ok && b.support.kind === 'pointer') {
      S.onPointer = true;
      S.lastPtr = ptr();
      yield* stillActs(E.rnd(25, 45));
      if (!S.onPointer) return;
      S.onPointer = false;
      yield* E.goHome('the pointer outing is over');
      return;
    }
    yield* home('the visit is over');
  }
  function letGoPointer(why) {
    S.onPointer = false;
    S.flap = false;
    log(`fun: lets go of the pointer, ${why}`);
    const p = ptr();
    E.run((function* off() {
      if (why === 'the user is typing') { yield* E.takeoff(b.face); yield* E.goHome('the user is typing'); return; }
      yield* E.takeoff(p ? Math.sign(b.pos.x - p.x) || b.face : b.face);
      const T = E.handSpot();
      const ok = yield* E.flyToLand(T, () => E.handSpot());
      if (ok && b.support.kind === 'branch') { if (E.endVisit) E.endVisit('let go of the pointer'); return; }
      yield* home('the visit is over');
    })(), 'pointer');
  }
  function ride(dt) {
    if (!S.onPointer || b.mode !== 'ground' || b.support.kind !== 'pointer') return;
    const p = ptr();
    const last = S.lastPtr;
    let why = null;
    if (!p) why = 'the pointer is gone';
    else if (E.typing() && still() >= TYPE_STILL) why = 'the user is typing';
    else if (last && Math.hypot(p.x - last.x, p.y - last.y) > JUMP) why = 'the pointer jumped';
    else { const f = fitNow(p); if (!f.ok) why = `the pointer went where she does not fit (${f.why})`; }
    if (why) { letGoPointer(why); return; }
    const vx = dt > 0 && last ? (p.x - last.x) / dt : 0;
    const v = dt > 0 && last ? Math.hypot(p.x - last.x, p.y - last.y) / dt : 0;
    S.lastPtr = p;
    S.speed = v;
    b.pos.x = p.x;
    S.tip = p.y + LIFT;
    b.pos.y = S.tip;
    if (Math.abs(vx) > 8) b.face = vx > 0 ? 1 : -1;
    if (v > FLAP_V && !S.flap) { S.flap = true; E.play('Flying_Hower', 0.15); } else if (v <= FLAP_V && S.flap) { S.flap = false; E.play('Stand_00', 0.25); }
  }

  // ---- the gift ----
  function setDown() {
    const kind = S.carried;
    if (!kind) return;
    S.carried = null;
    if (b.support.kind === 'branch') { log(`fun: the ${kind} goes into the branch`); return; }
    if (S.lying) fade('a new gift');
    const x = b.pos.x + 22 * b.face;
    const s = b.support;
    const w = s.kind === 'win' ? b.wins.find((v) => v.id === s.id) : null;
    S.lying = { kind, x, y: E.surfaceY(), support: w ? { kind: 'win', id: w.id } : { kind: 'floor' }, x0: w ? w.x0 : 0, top: w ? w.top : 0, colour: b.colour, face: b.face };
    log(`fun: set the ${kind} down on ${w ? `window ${w.id}` : 'the floor'} at ${f0(x)}`);
  }
  function fade(why) {
    const g = S.lying;
    if (!g) return;
    S.lying = null;
    S.fading.push({ ...g, t0: b.clock });
    log(`fun: the ${g.kind} fades (${why})`);
  }
  function* giftTrip() {
    const kind = S.askedGift || S.gifts.draw();
    S.askedGift = null;
    const F = E.target('floor');
    startVisit(`a gift, ${kind}`);
    log(`fun: gift (${kind}), foraging at ${f0(F.x)}`);
    if (b.mode === 'ground') yield* E.takeoff(Math.sign(F.x - b.pos.x) || b.face);
    const ok = yield* E.flyToLand(F, () => E.target('floor'));
    if (!ok || b.support.kind === 'branch') { yield* home('no spot to forage'); return; }
    for (let i = 0, n = rnd() < 0.5 ? 1 : 2; i < n; i++) yield* E.once(i % 2 ? 'Eating_02' : 'Eating_01');
    S.carried = kind;
    log(`fun: ${kind} in her beak`);
    const p = ptr();
    const P = p ? { x: p.x, y: p.y, fresh: fresh() } : null;
    const side = p ? Math.sign(b.pos.x - p.x) || 1 : 1;
    const T = giftSpot(P, b.segs.map((g) => ({ ...g, x0: (b.wins.find((w) => w.id === g.id) || {}).x0 })), side, (x, y) => !E.apart || !E.apart.free || E.apart.free(x, y), b.scr);
    log(`fun: taking it to ${supportName(T.support)} at ${f0(T.x)}${T.under ? ' (under the pointer)' : ''}`);
    yield* E.takeoff(Math.sign(T.x - b.pos.x) || b.face);
    yield* E.flyToLand(T);
    if (b.mode !== 'ground') return;
    yield* E.once('Eating_01');
    setDown();
    E.addOn('Add_Look_Up', 1.4);
    yield* E.wait(1.5);
    yield* home('the gift is given');
  }

  // ---- the song ----
  function* songTrip() {
    const T = E.target('win');
    startVisit('a song');
    if (T && T.support.kind === 'win') {
      log(`fun: song, flying up to window ${T.support.id} at ${f0(T.x)}`);
      if (b.mode === 'ground') yield* E.takeoff(Math.sign(T.x - b.pos.x) || b.face);
      yield* E.flyToLand(T, () => E.target('win') || E.homeSpot());
    } else log('fun: song, no free window top: she sings on the branch');
    if (b.mode !== 'ground') return;
    const n = 3 + Math.floor(rnd() * 3);
    const list = [];
    for (let i = 0; i < n; i++) list.push(S.phrases.draw());
    log(`fun: song of ${n}: ${list.join(', ')}`);
    S.song = { phrases: list, index: 0, singing: false };
    for (let i = 0; i < list.length; i++) {
      S.song.index = i;
      S.song.singing = true;
      yield* E.once(list[i], 0.15);
      S.song.singing = false;
      if (i < list.length - 1) { E.addOn(E.pick(LOOKS), 0.9, 0.8); yield* E.wait(0.6); }
    }
    S.song = null;
    log('fun: the song is over');
    yield* home('the song is over');
  }

  function trip(kind) {
    const g = kind === 'pointer' ? pointerTrip() : kind === 'gift' ? giftTrip() : songTrip();
    g.label = kind;
    return g;
  }

  // ---- each frame ----
  function step(dt) {
    const l = label();
    if (S.song && l !== 'song') { S.song = null; log('fun: the song was cut short'); }
    if (S.onPointer && l !== 'pointer') S.onPointer = l === 'pointer';
    if (S.carried && b.mode === 'ground' && l !== 'gift') setDown();
    ride(dt);
  }
  const beak = () => {
    const h = E.wp ? E.wp('RigHead') : null, j = E.wp ? E.wp('RigJaw') : null;
    if (h && j) return { x: j.x + 0.55 * (j.x - h.x), y: j.y + 0.55 * (j.y - h.y) };
    if (h) return { x: h.x + 8 * b.face, y: h.y - 2 };
    return { x: b.pos.x + 12 * b.face, y: b.pos.y + 30 };
  };
  function frame() {
    const g = S.lying;
    if (g && g.support.kind === 'win') {
      const w = b.wins.find((v) => v.id === g.support.id);
      if (!w) fade('the window closed');
      else if (Math.abs(w.x0 - g.x0) > JUMP || Math.abs(w.top - g.top) > 150) fade('the window jumped');
      else {
        g.x += w.x0 - g.x0;
        g.y = w.top;
        g.x0 = w.x0;
        g.top = w.top;
        if (!b.segs.some((s) => s.id === w.id && g.x >= s.a - 10 && g.x <= s.b + 10)) fade('the window is covered');
      }
    }
    S.fading = S.fading.filter((f) => b.clock - f.t0 < FADE_S);
    if (S.song && S.song.singing && NOTES_ON && b.clock >= S.nextNote) {
      const p = beak();
      S.nextNote = b.clock + NOTE_EVERY;
      S.twoNext = !S.twoNext;
      S.notes.push({ x: p.x, y: p.y + 6, birth: b.clock, two: !S.twoNext, colour: b.colour, drift: E.rnd(-8, 8) });
    }
    S.notes = S.notes.filter((n) => b.clock - n.birth < NOTE_LIFE);
    draw();
  }

  // ---- the layer ----
  let svg = null;
  let drawn = '';
  function layer() {
    if (svg || !doc || typeof doc.createElementNS !== 'function') return svg;
    svg = doc.createElementNS('http://www.w3.org/2000/svg', 'svg');
    Object.assign(svg.style, { position: 'fixed', left: '0px', top: '0px', width: '100%', height: '100%', pointerEvents: 'none', overflow: 'visible', zIndex: '3' });
    if (doc.body && doc.body.appendChild) doc.body.appendChild(svg);
    return svg;
  }
  const at = (x, y, inner, scale = 1, rot = 0, opacity = 1) => `<g transform="translate(${x.toFixed(1)} ${(b.scr.h - y).toFixed(1)}) rotate(${rot}) scale(${scale})"${opacity < 1 ? ` opacity="${opacity.toFixed(2)}"` : ''}>${inner}</g>`;
  const gift = (g, opacity = 1) => (g.kind === 'twig' ? at(g.x, g.y + 2, twigSVG(), 1, 0, opacity) : at(g.x, g.y + 1.5, paperSVG(g.colour), 0.9, -6 * g.face, opacity));
  function markup() {
    let s = '';
    if (S.lying) s += gift(S.lying);
    for (const f of S.fading) s += gift(f, 1 - (b.clock - f.t0) / FADE_S);
    if (S.carried && b.shown) {
      const p = beak();
      s += S.carried === 'twig' ? at(p.x + 9 * b.face, p.y - 2, twigSVG(), 0.8, 8 * b.face) : at(p.x + 6 * b.face, p.y - 2, paperSVG(b.colour), 0.6);
    }
    for (const n of S.notes) {
      const k = (b.clock - n.birth) / NOTE_LIFE;
      s += at(n.x + n.drift * k, n.y + 40 * k, musicSVG(n.colour, n.two), 0.9, 0, k > 0.75 ? (1 - k) / 0.25 : 1);
    }
    return s;
  }
  function draw() {
    const s = markup();
    if (s === drawn) return;
    drawn = s;
    const el = layer();
    if (el) el.innerHTML = s;
  }

  return {
    kinds: CARDS,
    nextOuting,
    trip,
    step,
    frame,
    playable,
    pointerPlayable,
    asked(kind, arg) { if (kind === 'gift') S.askedGift = GIFTS.includes(arg) ? arg : null; },
    tipY: () => S.tip,
    pointerGone,
    clickRect(r) {
      if (!S.onPointer) return r;
      const bottom = Math.max(r[2], Math.min(S.tip + 24 + 0.1 * S.speed, r[3] - 10));
      return [r[0], r[1], bottom, r[3]];
    },
    onPointer: () => S.onPointer,
    hide() {
      if (S.song) { S.song = null; log('fun: the song was cut short'); }
      S.carried = null;
      S.onPointer = false;
      fade('put away');
    },
    state: S,
  };
}

// Her outings wired into her engine: the due visit's kind, the pointer as a
// support, her box on the pointer, the frame steps.
export function installFun(E) {
  const F = makeFun(E);
  E.fun = F;
  E.dueVisit = () => { const c = F.nextOuting(); return c ? F.trip(c) : E.visit(null); };
  E.playSteps.push((dt) => F.step(dt));
  E.frameHooks.push(() => F.frame());
  const tell = E.tellRect;
  E.tellRect = (dt) => tell(F.onPointer() ? Math.max(dt, 0.1) : dt);
  return F;
}
