// Corvan's fun lane: five rare moments (juggling, which he never does; a
// shadow animal cast on a window face or the floor; the vanishing card;
// sparring with his ink double; a door held open for Toffee, who takes no
// doors here), when they may come, the words that ask for them, and the
// door handshake's signal. Everything drawn is flat ink with a hairline,
// only while its moment runs, and a pet that comes near ends it gently.
import { dealDeck, GAPS } from './decks.js';
import { INK, EDGE_DARK, EDGE_LIGHT } from './ember-common.js';

export const FUN = Object.freeze({
  ink: INK, hair: 0.75, reach: 0.35, animals: Object.freeze(['bird', 'cat', 'wolf']),
  ANIMAL_T: Object.freeze({ bird: 3.6, cat: 4.0, wolf: 4.4 }),
  door: Object.freeze({ answer: 3, enter: 4, hold: 8, stale: 2.5 }),
});
export const CARDS = Object.freeze(['juggle', 'animal', 'card', 'spar', 'door']);

export const overlaps = (a, b, m = 0) => !!a && !!b && a[0] < b[1] + m && b[0] < a[1] + m && a[2] < b[3] + m && b[2] < a[3] + m;
const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const onScreen = (b, s) => b[0] >= s.left && b[1] <= s.right && b[2] >= s.floor && b[3] <= s.top;

// A box on window k's visible face: inside it across and on the screen,
// between its bottom (not under the floor) and its top, under the menu bar,
// and clear of every window in front of it.
export function onFace(wins, k, box, screen) {
  const w = wins[k];
  if (!w || !onScreen(box, screen)) return false;
  if (box[0] < w.x0 || box[1] > w.x1 || box[2] < Math.max(w.bottom, screen.floor) || box[3] > w.top) return false;
  for (let i = 0; i < k; i++) { const f = wins[i]; if (overlaps(box, [f.x0, f.x1, f.bottom, f.top])) return false; }
  return true;
}

// Where a shadow animal goes: a 0.9 H by 0.7 H patch on the face of the
// window he stands on (else the nearest windows), his facing side first at
// 1.0, 1.4 and 0.7 H; else on the floor 1.1 H beside him.
export function pickPatch({ x, y, face, H, wins, standId, screen, free }) {
  const hw = 0.45 * H;
  const hh = 0.35 * H;
  const order = wins.map((w, k) => ({ w, k })).filter(({ w }) => w.id !== 'floor');
  const own = order.find(({ w }) => w.id === standId);
  const rest = order.filter((o) => o !== own).sort((a, b) => Math.abs((a.w.x0 + a.w.x1) / 2 - x) - Math.abs((b.w.x0 + b.w.x1) / 2 - x));
  for (const { w, k } of own ? [own] : rest) {
    const cy = Math.min(w.top - 0.2 * H - hh, y + (w.id === standId ? -0.55 * H : 0.6 * H));
    for (const side of [face, -face]) {
      for (const d of [1.0, 1.4, 0.7]) {
        const cx = clamp(x + side * d * H, w.x0 + hw + 4, w.x1 - hw - 4);
        const box = [cx - hw, cx + hw, cy - hh, cy + hh];
        if (onFace(wins, k, box, screen) && free(box)) return { box, place: `window ${w.id}`, id: w.id };
      }
    }
  }
  for (const side of [face, -face]) {
    const cx = x + side * 1.1 * H;
    const cy = screen.floor + 0.5 * H;
    const box = [cx - hw, cx + hw, cy - hh, cy + hh];
    if (onScreen(box, screen) && free(box)) return { box, place: 'the floor', id: 'floor' };
  }
  return null;
}

// Where the card comes back from: the nearest visible side edge of a window
// at his hand's height, else an ink pool 0.5 H ahead of him, else his hand.
export function pickCardSource({ hand, ahead, H, wins, screen, free }) {
  let best = null;
  wins.forEach((w, k) => {
    if (w.id === 'floor') return;
    const y = clamp(hand[1], w.bottom + 0.15 * H, w.top - 0.15 * H);
    for (const [ex, out] of [[w.x0, -1], [w.x1, 1]]) {
      if (ex < screen.left + 0.1 * H || ex > screen.right - 0.1 * H) continue;
      const pt = [ex, ex, y, y];
      let hidden = false;
      for (let i = 0; i < k; i++) { const f = wins[i]; if (f.x0 < ex && ex < f.x1 && f.bottom < y && y < f.top) hidden = true; }
      if (hidden) continue;
      const strip = out < 0 ? [ex - 0.2 * H, ex, y - 0.1 * H, y + 0.1 * H] : [ex, ex + 0.2 * H, y - 0.1 * H, y + 0.1 * H];
      if (!free(strip)) continue;
      const d = Math.hypot(ex - hand[0], y - hand[1]);
      if (!best || d < best.d) best = { kind: 'edge', id: w.id, x: ex, y, out, d, pt };
    }
  });
  if (best) return best;
  const pool = [ahead[0] - 0.4 * H, ahead[0] + 0.4 * H, ahead[1], ahead[1] + 0.6 * H];
  if (free(pool)) return { kind: 'pool', x: ahead[0], y: ahead[1] };
  return { kind: 'hand', x: hand[0], y: hand[1] };
}
export const cardSourceLine = (s) => `card: comes back from ${s.kind === 'edge' ? `the edge of window ${s.id}` : s.kind === 'pool' ? 'an ink pool at his feet' : 'a puff at his hand (nowhere clear)'}`;

// Where his double stands to spar: on his stretch, a side and then the
// other, 1.4, 1.25, 1.55 H away, with room and nobody in either's look.
export function pickSpar({ x, seg, H, screen, free, side }) {
  for (const f of [side, -side]) {
    for (const d of [1.4, 1.25, 1.55]) {
      const dx = x + f * d * H;
      if (dx < seg.a + 0.45 * H || dx > seg.b - 0.45 * H) continue;
      const box = [dx - 0.55 * H, dx + 0.55 * H, seg.top, seg.top + 1.15 * H];
      if (box[3] > screen.top || !free(box)) continue;
      const look = (from, dir) => (dir > 0 ? [from, from + 3 * H, seg.top - 0.2 * H, seg.top + 1.3 * H] : [from - 3 * H, from, seg.top - 0.2 * H, seg.top + 1.3 * H]);
      if (!free(look(x, f)) || !free(look(dx, -f))) continue;
      return { x: dx, side: f, box };
    }
  }
  return null;
}

// A shadow animal's alpha at t of its T seconds: in and out over 0.45 s.
export const animalAlpha = (kind, t) => { const T = FUN.ANIMAL_T[kind]; return clamp(Math.min(t / 0.45, (T - t) / 0.45), 0, 1); };

// An ink shape: filled at 0.9 a, a hairline at 0.75 a.
function ink(g, alpha, line, path) {
  g.beginPath();
  path();
  g.globalAlpha = 0.9 * alpha;
  g.fillStyle = FUN.ink;
  g.fill();
  g.globalAlpha = 0.75 * alpha;
  g.strokeStyle = `rgb(${line[0]},${line[1]},${line[2]})`;
  g.stroke();
  g.globalAlpha = 1;
}
const ell = (g, x, y, rx, ry, r = 0) => { g.moveTo(x + rx * Math.cos(r), y + rx * Math.sin(r)); g.ellipse(x, y, rx, ry, r, 0, 2 * Math.PI); };

// The silhouettes in the patch's unit frame (about -0.5 to 0.5, y up).
export function paintAnimal(g, kind, t, alpha, line, scale) {
  g.save();
  g.scale(scale, scale);
  g.lineWidth = FUN.hair / scale;
  if (kind === 'bird') {
    const fly = clamp((t - 2.3) / 1.2, 0, 1);
    g.translate(0.35 * fly, 0.32 * fly);
    g.rotate(0.25 * fly);
    const flap = 0.85 * Math.sin(2 * Math.PI * 2.2 * t);
    const wing = (s, a) => { g.save(); g.rotate(a); g.moveTo(0, 0); g.quadraticCurveTo(-0.1 * s, 0.3 * s, -0.32 * s, 0.22 * s); g.quadraticCurveTo(-0.15 * s, 0.08 * s, 0, 0); g.restore(); };
    ink(g, alpha, line, () => wing(0.75, flap * 0.8));
    ink(g, alpha, line, () => {
      ell(g, 0, 0, 0.2, 0.08);
      ell(g, 0.2, 0.05, 0.07, 0.07);
      g.moveTo(0.26, 0.06); g.lineTo(0.34, 0.04); g.lineTo(0.26, 0.02);
      g.moveTo(-0.18, 0); g.lineTo(-0.34, 0.06); g.lineTo(-0.32, -0.04); g.closePath();
    });
    ink(g, alpha, line, () => wing(1, flap));
  } else if (kind === 'cat') {
    const twitch = t >= 1.8 && t <= 2.1 ? 0.04 : 0;
    ink(g, alpha, line, () => {
      ell(g, 0, -0.18, 0.17, 0.24);
      ell(g, 0.02, 0.14, 0.11, 0.1);
      g.moveTo(-0.07, 0.2); g.lineTo(-0.05, 0.34); g.lineTo(0.0, 0.23);
      g.moveTo(0.04, 0.23); g.lineTo(0.09, 0.34 + twitch); g.lineTo(0.12, 0.2);
    });
    const sway = 0.3 * Math.sin(2 * Math.PI * 0.6 * t);
    g.save();
    g.globalAlpha = 0.9 * alpha;
    g.strokeStyle = FUN.ink;
    g.lineWidth = 0.055;
    g.beginPath();
    g.moveTo(0.15, -0.38);
    g.quadraticCurveTo(0.38, -0.3, 0.33 + 0.1 * sway, -0.05);
    g.stroke();
    g.restore();
  } else {
    const up = t < 0.8 ? 0 : t < 1.7 ? (t - 0.8) / 0.9 : t < 3.4 ? 1 : t < 4.0 ? 1 - (t - 3.4) / 0.6 : 0;
    const jaw = up > 0.8 ? 0.06 * (0.6 + 0.4 * Math.sin(2 * Math.PI * 1.5 * t)) : 0;
    ink(g, alpha, line, () => {
      g.moveTo(-0.2, -0.45); g.lineTo(-0.05, -0.05); g.lineTo(0.12, -0.05); g.lineTo(0.1, -0.45); g.closePath();
    });
    g.save();
    g.translate(0.02, -0.02);
    g.rotate(0.55 * up);
    ink(g, alpha, line, () => {
      ell(g, 0, 0.05, 0.12, 0.1);
      g.moveTo(0.06, 0.1); g.lineTo(0.32, 0.06); g.lineTo(0.3, 0.02 + jaw * 0); g.lineTo(0.06, 0.0);
      g.moveTo(0.06, -0.01); g.lineTo(0.28, 0.0 - jaw); g.lineTo(0.06, -0.04);
      g.moveTo(-0.05, 0.12); g.lineTo(-0.02, 0.26); g.lineTo(0.04, 0.13);
    });
    g.restore();
  }
  g.restore();
}

// The painter: one pair of fixed canvases for every fun drawing, sized to
// the union of their boxes (+4 pt) in device pixels, removed when empty.
export class FunFX {
  constructor(doc, screen) {
    this.doc = doc && typeof doc.createElement === 'function' ? doc : null;
    this.screen = screen;
    this.list = [];
    this.canvases = null;
  }
  add(d) { this.list.push(d); return d; }
  remove(d) { this.list = this.list.filter((x) => x !== d); }
  clear() { this.list = []; this.drop(); }
  drop() {
    if (this.canvases) for (const c of this.canvases) if (c.parentNode) c.parentNode.removeChild(c);
    this.canvases = null;
  }
  frame(clock, dark, dpr = 1) {
    this.list = this.list.filter((d) => !d.done);
    if (!this.list.length) { this.drop(); return; }
    if (!this.doc) return;
    if (!this.canvases) {
      this.canvases = [1, 3].map((z) => {
        const c = this.doc.createElement('canvas');
        Object.assign(c.style, { position: 'fixed', left: '0', top: '0', pointerEvents: 'none', zIndex: String(z) });
        this.doc.body.appendChild(c);
        return c;
      });
    }
    const s = this.screen();
    const line = dark ? EDGE_DARK : EDGE_LIGHT;
    ['under', 'over'].forEach((layer, i) => {
      const ds = this.list.filter((d) => d.layer === layer);
      const boxes = ds.map((d) => d.box(clock)).filter(Boolean);
      const cv = this.canvases[i];
      if (!boxes.length) { cv.width = 0; cv.height = 0; return; }
      const u = [Math.max(0, Math.min(...boxes.map((b) => b[0])) - 4), Math.min(s.w, Math.max(...boxes.map((b) => b[1])) + 4),
        Math.max(0, Math.min(...boxes.map((b) => b[2])) - 4), Math.min(s.h, Math.max(...boxes.map((b) => b[3])) + 4)];
      const w = Math.max(1, Math.ceil((u[1] - u[0]) * dpr));
      const h = Math.max(1, Math.ceil((u[3] - u[2]) * dpr));
      if (cv.width !== w) cv.width = w;
      if (cv.height !== h) cv.height = h;
      cv.style.width = `${w / dpr}px`;
      cv.style.height = `${h / dpr}px`;
      cv.style.transform = `translate(${u[0]}px, ${s.h - u[3]}px)`;
      const g = cv.getContext('2d');
      g.setTransform(1, 0, 0, 1, 0, 0);
      g.clearRect(0, 0, w, h);
      g.setTransform(dpr, 0, 0, -dpr, -u[0] * dpr, u[3] * dpr);
      for (const d of ds) { g.save(); d.draw(g, clock, line); g.restore(); }
    });
  }
}

// ---- the door handshake ----
export const DOOR_IDLE = Object.freeze([1, 0, 0, -2, 0, 0, -2, 0, 0, 0]);
export const ST = Object.freeze({ idle: 0, offer: 1, accept: 2, through: 3, done: 4, decline: 5 });
// Ten finite numbers whose first is 1, or null.
export function decodeDoor(v) {
  if (!Array.isArray(v) || v.length !== 10 || !v.every((n) => typeof n === 'number' && Number.isFinite(n)) || v[0] !== 1) return null;
  return { st: v[1], seq: v[2], from: v[3], ax: v[4], atop: v[5], to: v[6], bx: v[7], btop: v[8], t: v[9] };
}
export const isToffee = (name) => name === 'toffee' || name === 'cat-toffee';
export const nextSeq = (seq) => (seq >= 9999 ? 1 : seq + 1);
// One step of his side of the handshake. s = {phase 'offer'|'open', seq,
// t0 (offer start), openT, throughT}; peer = Toffee's decoded signal and
// when it came. Returns {act: 'wait'|'open'|'hold'|'withdraw'|'close', why}.
export function doorTick(s, peer, now) {
  const D = FUN.door;
  const fresh = peer && now - peer.at <= D.stale;
  const p = fresh && peer.sig.seq === s.seq ? peer.sig : null;
  if (s.phase === 'offer') {
    if (p && p.st === ST.accept) return { act: 'open' };
    if (p && p.st === ST.decline) return { act: 'withdraw', why: 'she declined' };
    if (now - s.t0 > D.answer) return { act: 'withdraw', why: `no answer in ${D.answer} s` };
    return { act: 'wait' };
  }
  if (!fresh) return { act: 'close', why: 'she went quiet' };
  if (p && p.st === ST.done) return { act: 'close', why: 'she is through' };
  if (p && p.st === ST.decline) return { act: 'close', why: 'she changed her mind' };
  if (p && p.st === ST.through && s.throughT === undefined) s.throughT = now;
  if (s.throughT === undefined && now - s.openT > D.enter) return { act: 'close', why: `she did not come in ${D.enter} s` };
  if (s.throughT !== undefined && now - s.throughT > D.hold) return { act: 'close', why: `held ${D.hold} s` };
  return { act: 'hold' };
}

// ---- the lane ----
// E is the page's engine (its clock, clips, look, apart kit, doorways and
// the double are lent through it).
const KATA_FILE = 'corvan-kata.glb';
export function funLane(E) {
  const { hero } = E;
  const H = 120;
  const log = (l) => E.log(`fun: ${l}`);
  const fx = new FunFX(E.doc, () => hero.scr);
  const deck = dealDeck(CARDS, E.random, { fun: true });
  const animals = dealDeck(FUN.animals, E.random);
  const st = { next: null, now: null, reasons: {}, moments: [], signal: DOOR_IDLE.slice(), toffee: null, seq: 0 };
  hero.fun = st;
  // His cast and guard clips: from the files his page loaded, else from the
  // kata file loaded in the background (his start never waits for it).
  const WANT = [['fun_cast', 'mocap_play_strange'], ['fun_guard', 'mocap_kata_guard']];
  const take = (clipOf) => {
    const missing = [];
    for (const [page, file] of WANT) {
      const c = clipOf(file);
      if (c && !E.clips.has(page) && !(E.cfg.refusedClip && E.cfg.refusedClip(file, E))) E.addClip(page, c);
      else if (!c && !E.clips.has(page)) missing.push(file);
    }
    const got = WANT.map(([n]) => n).filter((n) => E.clips.has(n));
    log(`clips: ${got.length ? got.join(', ') : 'none'}${missing.length ? `; missing ${missing.join(', ')}` : ''}`);
  };
  st.loading = null;
  const absent = WANT.filter(([page, file]) => !E.clips.has(page) && !E.clips.get(file)).map(([, file]) => file);
  if (absent.length && E.loadCtx) {
    st.loading = Promise.resolve(E.loadCtx.load(KATA_FILE)).then((g) => {
      st.loading = null;
      if (!g) { log(`${KATA_FILE} not loaded: ${absent.join(', ')} passed over`); return; }
      take((file) => E.clips.get(file) || g.animations.find((a) => a.name === file));
    });
  } else take((file) => E.clips.get(file));

  const scr = () => ({ left: hero.scr.left, right: hero.scr.right, floor: hero.scr.floor, top: hero.scr.h - hero.scr.menu });
  const free = (b) => E.doorFree(b);
  const standBox = () => [hero.pos.x - 0.35 * H - 0.35 * H, hero.pos.x + 0.35 * H + 0.35 * H, hero.pos.y, hero.pos.y + 1.1 * H];
  const castClear = () => free(standBox());
  const handPoint = () => {
    const v = E.wp && E.wp('R_Hand');
    return v ? [v.x, v.y] : [hero.pos.x + hero.face * 0.25 * H, hero.pos.y + 0.9 * H];
  };

  // Each card's plan: a plan, or {why}.
  function plan(card, seg, o = {}) {
    if (card === 'juggle') return { why: 'no juggle clip' };
    if (card === 'animal') {
      if (!E.has('fun_cast')) return { why: 'no cast clip' };
      const p = pickPatch({ x: hero.pos.x, y: hero.pos.y, face: hero.face, H, wins: hero.wins, standId: hero.support && hero.support.id, screen: scr(), free });
      if (!p) return { why: 'no clear spot for a shadow' };
      if (!castClear()) return { why: 'a pet is too close for the sweep' };
      return { card, patch: p, kind: o.kind };
    }
    if (card === 'card') {
      if (!E.has('fun_cast')) return { why: 'no cast clip' };
      if (!castClear()) return { why: 'a pet is too close for the sweep' };
      return { card };
    }
    if (card === 'spar') {
      if (!E.has('fun_guard')) return { why: 'no guard clip' };
      if (!seg) return { why: 'sparring is only on a window top' };
      if (hero.twinNow) return { why: 'the double is out for a Shadow Swap' };
      const s = pickSpar({ x: hero.pos.x, seg, H, screen: scr(), free, side: E.random() < 0.5 ? -1 : 1 });
      if (!s) return { why: 'no clear spot for his double' };
      return { card, spot: s };
    }
    if (card === 'door') {
      const p = st.toffee;
      if (!p || hero.clock - p.at > FUN.door.stale || p.sig.st !== ST.idle) return { why: 'Toffee is not taking doors' };
      return { why: 'Toffee is not here' };
    }
    return { why: 'no such card' };
  }

  // ---- the moments ----
  const mark = (m) => { m.mark = hero.frames; };
  function* animal(m, p) {
    const kind = p.kind || animals.next();
    const { box, place } = p.patch;
    m.notes = { animal: kind, patch: box };
    log(`shadow animal: a ${kind} on ${place}`);
    const cx = (box[0] + box[1]) / 2;
    const cy = (box[2] + box[3]) / 2;
    if (Math.sign(cx - hero.pos.x) !== hero.face && Math.abs(cx - hero.pos.x) > 0.3 * H) yield* E.turnTo(-hero.face);
    E.lookAtPoint(cx, cy, 1.2);
    yield* E.wait(1.2);
    const len = E.play('fun_cast', 0.3);
    yield* E.wait(Math.max(0.5, 0.55 * len));
    const T = FUN.ANIMAL_T[kind];
    const t0 = hero.clock;
    let fade = null;
    const d = fx.add({
      layer: 'under', box: () => box, done: false,
      draw(g, clock, line) {
        const t = clock - t0;
        let a = animalAlpha(kind, t);
        if (fade !== null) a *= clamp(1 - (clock - fade) / 0.35, 0, 1);
        if (a <= 0) return;
        g.translate(cx, cy);
        paintAnimal(g, kind, t, a, line, 0.62 * H);
      },
    });
    while (hero.clock - t0 < T) {
      E.lookAtPoint(cx, cy, 0.2);
      if (fade === null && !free(box)) { fade = hero.clock; log('shadow animal: a pet came close, it fades'); m.stopped = hero.clock; }
      if (fade !== null && hero.clock - fade > 0.4) break;
      yield;
    }
    d.done = true;
    E.play('idle', 0.4);
    yield* E.wait(0.4);
    m.ok = !m.stopped;
  }
  function* cardTrick(m) {
    const f = hero.face;
    E.lookAtPoint(hero.pos.x + f * 0.5 * H, hero.pos.y + 0.7 * H, 1);
    E.play('idle', 0.25);
    const cardAt = () => { const h = handPoint(); return [h[0] + hero.face * 0.03 * H, h[1] + 0.06 * H]; };
    let cardPos = null;
    let spin = 0;
    let clip = null;
    const drawCard = (g, p, line, w = 1) => {
      g.translate(p[0], p[1]);
      g.rotate(0.2);
      const cw = 0.11 * H * Math.max(0.05, w);
      const ch = 0.16 * H;
      g.lineWidth = FUN.hair;
      ink(g, 1, line, () => { if (g.roundRect) g.roundRect(-cw / 2, -ch / 2, cw, ch, 0.015 * H); else g.rect(-cw / 2, -ch / 2, cw, ch); });
      g.globalAlpha = 0.8;
      g.fillStyle = `rgb(${line[0]},${line[1]},${line[2]})`;
      g.beginPath(); g.moveTo(0, 0.035 * H); g.lineTo(0.022 * H * w, 0); g.lineTo(0, -0.035 * H); g.lineTo(-0.022 * H * w, 0); g.closePath(); g.fill();
    };
    const d = fx.add({
      layer: 'over', done: false,
      box: () => (cardPos ? [cardPos[0] - 0.12 * H, cardPos[0] + 0.12 * H, cardPos[1] - 0.12 * H, cardPos[1] + 0.12 * H] : null),
      draw(g, clock, line) { if (cardPos && !clip) drawCard(g, cardPos, line, Math.cos(spin)); },
    });
    cardPos = cardAt();
    yield* E.wait(1);
    const len = E.play('fun_cast', 0.3);
    const t1 = hero.clock + 0.4 * len;
    while (hero.clock < t1) { cardPos = cardAt(); yield; }
    cardPos = null;
    log('card: gone');
    yield* E.wait(Math.max(0.6, 0.6 * len - 0.2));
    const src = pickCardSource({ hand: handPoint(), ahead: [hero.pos.x + hero.face * 0.5 * H, hero.pos.y], H, wins: hero.wins, screen: scr(), free });
    m.notes = { source: src.kind };
    log(cardSourceLine(src).replace(/^card: /, 'card: '));
    E.lookAtPoint(src.x, src.y, 0.8);
    yield* E.wait(0.8);
    E.play('idle', 0.25);
    if (src.kind !== 'hand') {
      const from = [src.x + (src.kind === 'edge' ? src.out * 0.12 * H : 0), src.y + (src.kind === 'pool' ? 0.14 * H : 0)];
      cardPos = from;
      const t0 = hero.clock;
      let popped = false;
      while (hero.clock - t0 < 0.85) {
        const u = (hero.clock - t0) / 0.85;
        const s = u * u * (3 - 2 * u);
        const to = cardAt();
        cardPos = [from[0] + (to[0] - from[0]) * s, from[1] + (to[1] - from[1]) * s + 0.25 * H * Math.sin(Math.PI * u)];
        spin = 3 * 2 * Math.PI * u;
        E.lookAtPoint(cardPos[0], cardPos[1], 0.2);
        if (!free([cardPos[0] - 0.15 * H, cardPos[0] + 0.15 * H, cardPos[1] - 0.15 * H, cardPos[1] + 0.15 * H])) { popped = true; break; }
        yield;
      }
      spin = 0;
      if (popped) { log('card: a pet came close, it pops back to his hand'); m.stopped = hero.clock; }
    }
    cardPos = cardAt();
    log('card: caught');
    yield* E.wait(0.5);
    d.done = true;
    cardPos = null;
    E.play('idle', 0.25);
    yield* E.wait(0.3);
    m.ok = !m.stopped;
  }
  function* spar(m, p) {
    const s = p.spot;
    log(`spar: his double rises ${s.side > 0 ? 'right' : 'left'} of him at x ${s.x.toFixed(0)}`);
    m.notes = { x: s.x, side: s.side };
    yield* E.turnTo(s.side);
    E.lookAtPoint(s.x, hero.pos.y + 0.6 * H, 0.6);
    yield* E.wait(0.6);
    const top = hero.pos.y;
    const pool = hero.doors.open(s.x, top, H, 'P', hero.clock, { face: -s.side });
    const tw = E.twin;
    if (tw) { tw.build(); tw.play('fun_guard', 0.5); }
    const t0 = hero.clock;
    let sinking = null;
    const twinY = () => {
      if (sinking !== null) { const u = clamp((hero.clock - sinking) / 0.9, 0, 1); return top - u * u * (3 - 2 * u) * 1.15 * H; }
      const u = clamp((hero.clock - t0) / 1, 0, 1);
      return top - (1 - u * u * (3 - 2 * u)) * 1.15 * H;
    };
    const show = () => { if (tw && !hero.twinNow) tw.show({ where: 'spar', x: s.x, y: twinY(), face: -s.side, cut: top - 0.5, clip: 'fun_guard' }); };
    E.play('fun_guard', 0.4);
    const loop = E.clipLen('fun_guard') || 3.7;
    const end = hero.clock + 1 + 2 * loop;
    let nextLook = hero.clock;
    while (hero.clock < end && sinking === null) {
      if (hero.twinNow) { m.notes.taken = true; break; }
      show();
      if (hero.clock >= nextLook) { E.lookAtPoint(s.x, top + 0.85 * H, 1.2); nextLook += 2.6; }
      if (!free(s.box)) { log('spar: a pet came near, the double sinks'); m.stopped = hero.clock; break; }
      yield;
    }
    E.play('idle', 0.5);
    if (!hero.twinNow) {
      if (!m.stopped) { E.lookAtPoint(hero.pos.x, hero.pos.y + 0.3 * H + 0.9 * H, 0.5); }
      sinking = hero.clock;
      while (hero.clock - sinking < 0.9) { show(); yield; }
      if (tw) tw.hide();
    }
    hero.doors.close(pool, hero.clock);
    yield* E.wait(0.3);
    m.ok = !m.stopped;
  }
  const RUN = { animal, card: cardTrick, spar };

  function* moment(card, p, how) {
    const m = { card, how, on: hero.support && hero.support.kind, start: hero.clock, end: null, ok: false, mark: hero.frames, notes: {} };
    st.now = m;
    st.moments.push(m);
    if (st.moments.length > 50) st.moments.shift();
    const yawBack = hero.yawTo;
    const g = RUN[card](m, p);
    for (;;) {
      mark(m);
      const r = g.next();
      if (r.done) break;
      yield;
    }
    end(m, null);
    hero.yawTo = yawBack;
  }
  function end(m, why) {
    if (!m || m.end !== null) return;
    m.end = hero.clock;
    if (why) { m.cut = why; log(`${m.card}: ${why}`); }
    fx.clear();
    if (E.twin && !hero.twinNow) E.twin.hide();
    st.signal = DOOR_IDLE.slice();
    if (st.now === m) st.now = null;
  }

  const busyWhy = () => {
    if (hero.press) return 'pressed';
    if (hero.queued || hero.answering) return 'a word';
    if (hero.seated) return 'seated';
    if (hero.away.away) return 'away';
    if (hero.mode !== 'life') return 'not in life';
    if (hero.clock - E.lastPlayEnd() < 4) return 'just played';
    return null;
  };
  return {
    plan,
    state: st,
    tick() {
      const m = st.now;
      if (m && m.mark < hero.frames - 1) end(m, 'cut off (something else took over)');
    },
    frame() { fx.frame(hero.clock, hero.dark !== false, E.win.devicePixelRatio || 1); },
    *life(seg) {
      const gap = () => hero.clock + E.rnd(GAPS.FUN_GAP[0], GAPS.FUN_GAP[1]);
      if (st.next === null) { st.next = gap(); return false; }
      if (hero.clock < st.next || st.loading) return false;
      const why = busyWhy();
      if (why) { st.reasons[why] = (st.reasons[why] || 0) + 1; return false; }
      if (!seg && E.lifePick('up').length) { st.reasons['a top to step up to'] = (st.reasons['a top to step up to'] || 0) + 1; return false; }
      const plans = {};
      const card = deck.next((c) => { plans[c] = plans[c] || plan(c, seg); return !plans[c].why; });
      st.next = gap();
      if (!card) { st.lastReasons = Object.fromEntries(Object.entries(plans).map(([k, v]) => [k, v.why])); return false; }
      yield* moment(card, plans[card], 'life');
      st.next = gap();
      return true;
    },
    *command(card, kind) {
      const p = plan(card, E.curSeg(), { kind });
      if (p.why) { yield* E.refuse(card === 'animal' ? 'shadow animal' : card, p.why); return; }
      yield* moment(card, p, 'command');
      st.next = hero.clock + E.rnd(GAPS.FUN_GAP[0], GAPS.FUN_GAP[1]);
    },
    // The apart kit's extra fields: his door signal on every report.
    extra: () => ({ door: st.signal.slice() }),
    peers(list) {
      if (!Array.isArray(list)) return;
      for (const p of list) {
        if (!p || !isToffee(p.name)) continue;
        const sig = decodeDoor(p.door);
        if (sig) st.toffee = { sig, at: hero.clock };
      }
    },
  };
}

// The fun words, as the stage sends them: card -> [card, kind].
export function funWord(line) {
  const w = line.trim().toLowerCase().split(/\s+/);
  const kinds = FUN.animals;
  if (w[0] === 'juggle' && w.length === 1) return ['juggle'];
  if ((w[0] === 'animal' || w[0] === 'animals') && w.length === 1) return ['animal'];
  if (w[0] === 'shadow' && (w[1] === 'animal' || w[1] === 'animals')) {
    if (w.length === 2) return ['animal'];
    if (w.length === 3 && kinds.includes(w[2])) return ['animal', w[2]];
    return null;
  }
  if (kinds.includes(w[0]) && (w.length === 1 || (w.length === 2 && w[1] === 'shadow'))) return ['animal', w[0]];
  if (w[0] === 'card' && (w.length === 1 || (w.length === 2 && w[1] === 'trick'))) return ['card'];
  if ((w[0] === 'spar' || w[0] === 'door') && w.length === 1) return [w[0]];
  return null;
}
