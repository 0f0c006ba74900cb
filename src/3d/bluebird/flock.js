// The flock's rules: the lead (bird 0) and up to three companions keep apart
// on their perches and in the air. Every rule takes the birds' records as
// plain data (index, mode, shown, x, y, lift, face, support, claim, home x,
// body points), so the same code serves one bird on the stage and a whole
// flock in a test. y is the feet's height in page points, up.
import { clamp } from '../kit/rules.js';

export const SEP = 100;
export const MIN_GAP = 16;
export const FLOCK_MAX = 4;
// How far each companion's colours are turned about the grey axis.
export const HUE_TURNS = Object.freeze([0, 2.9, -0.9, 0.7]);
export const LANE = 40;

// The point on a quadratic curve, its derivative, and the smooth step.
export const qAt = (P0, Q, P1, s) => ({ x: (1 - s) * (1 - s) * P0.x + 2 * (1 - s) * s * Q.x + s * s * P1.x, y: (1 - s) * (1 - s) * P0.y + 2 * (1 - s) * s * Q.y + s * s * P1.y });
export const qD = (P0, Q, P1, s) => ({ x: 2 * (1 - s) * (Q.x - P0.x) + 2 * s * (P1.x - Q.x), y: 2 * (1 - s) * (Q.y - P0.y) + 2 * s * (P1.y - Q.y) });
export const smooth = (t) => { const u = clamp(t, 0, 1); return u * u * (3 - 2 * u); };

export const flockSize = (v) => { const n = Math.round(Number(v)); return Number.isFinite(n) ? clamp(n, 1, FLOCK_MAX) : 1; };
const inAir = (r) => r.mode === 'air';
const perched = (r) => r.mode === 'ground' || r.mode === 'land';
export const feetOf = (r) => (inAir(r) || r.mode === 'land' ? r.y + (r.lift || 0) : r.y);

// Two supports are one when they are the same window, the branch or the floor.
export const sameSupport = (s, t) => !!s && !!t && s.kind === t.kind && (s.kind !== 'win' || s.id === t.id);

// The spots a bird holds: the one it claimed, the one it stands on while not
// in the air, and always its home slot.
export function heldSpots(r) {
  const out = [];
  if (r.claim) out.push({ support: r.claim.support, x: r.claim.x, y: r.claim.y });
  if (!inAir(r) && r.mode !== 'takeoff' && r.support && r.support.kind !== 'air') out.push({ support: r.support, x: r.x, y: r.y });
  if (r.homeX !== undefined) out.push({ support: { kind: 'branch' }, x: r.homeX, y: r.homeY });
  return out;
}
const holds = (h, support, x, y) => Math.abs(h.x - x) < SEP && (sameSupport(h.support, support) || (Number.isFinite(h.y) && Number.isFinite(y) && Math.abs(h.y - y) <= 60));

// A spot is free for bird i when the page kit lets it and no other shown bird
// holds a spot within SEP on that support, or on one within 60 in height.
export function spotFree(birds, i, support, x, y, kitFree = null) {
  if (kitFree && !kitFree(x, y)) return false;
  return birds.every((r) => r.index === i || !r.shown || !heldSpots(r).some((h) => holds(h, support, x, y)));
}

// A hop's bounds narrowed so that she keeps SEP from the others' spots on her
// support, and always holding where she is.
export function narrowBounds(birds, i, lo, hi) {
  const me = birds.find((r) => r.index === i);
  for (const r of birds) {
    if (r.index === i || !r.shown) continue;
    for (const h of heldSpots(r)) {
      if (!sameSupport(h.support, me.support) && !(Number.isFinite(h.y) && Math.abs(h.y - me.y) <= 60)) continue;
      if (h.x <= me.x) lo = Math.max(lo, h.x + SEP);
      else hi = Math.min(hi, h.x - SEP);
    }
  }
  return [Math.min(lo, me.x), Math.max(hi, me.x)];
}

// In-air spacing: the lift a flying bird wants, 95 over the lift of any
// earlier bird in the air near it along x (where it is or 80 ahead), or over
// a bird perched or lifting off right below; only within 100 in height.
export function wantedLift(birds, i) {
  const me = birds.find((r) => r.index === i);
  if (!me || !inAir(me)) return 0;
  let want = 0;
  const ahead = me.x + 80 * (me.face || 1);
  for (const r of birds) {
    if (r.index === i || !r.shown) continue;
    if (Math.abs(feetOf(r) - me.y) > 100) continue;
    const flies = inAir(r);
    const near = flies
      ? r.index < i && (Math.abs(r.x - me.x) < 150 || Math.abs(r.x - ahead) < 150)
      : (perched(r) || r.mode === 'takeoff') && Math.abs(r.x - me.x) < 75;
    if (near) want = Math.max(want, (flies ? r.lift || 0 : 0) + 95);
  }
  return want;
}
// Each flying bird's lift eases toward what it wants, 9 per second, and a
// landing one's back to none; a bird on the ground has none.
export function spaceInAir(birds, dt) {
  const wants = birds.map((r) => wantedLift(birds, r.index));
  birds.forEach((r, k) => {
    if (!inAir(r) && r.mode !== 'land') { r.lift = 0; return; }
    r.lift = (r.lift || 0) + ((inAir(r) ? wants[k] : 0) - (r.lift || 0)) * Math.min(1, 9 * dt);
  });
}

// Her two body lines, tail to pelvis and pelvis to head, where she is drawn;
// a record without measured points gets them from its place and facing.
export function bodyLines(r) {
  const f = feetOf(r);
  const p = r.pts || { tail: { x: r.x - 32 * r.face, y: f + 26 }, body: { x: r.x, y: f + 30 }, head: { x: r.x + 22 * r.face, y: f + 52 } };
  return [[p.tail, p.body], [p.body, p.head]];
}
function segGap(a, b, c, d) {
  const pt = (p, q, r) => {
    const vx = r.x - q.x, vy = r.y - q.y, L = vx * vx + vy * vy;
    const t = L > 0 ? clamp(((p.x - q.x) * vx + (p.y - q.y) * vy) / L, 0, 1) : 0;
    return Math.hypot(p.x - q.x - t * vx, p.y - q.y - t * vy);
  };
  const o = (p, q, r) => Math.sign((q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x));
  if (o(a, b, c) * o(a, b, d) < 0 && o(c, d, a) * o(c, d, b) < 0) return 0;
  return Math.min(pt(a, c, d), pt(b, c, d), pt(c, a, b), pt(d, a, b));
}
export function bodyGap(r, s) {
  let g = Infinity;
  for (const [a, b] of bodyLines(r)) for (const [c, d] of bodyLines(s)) g = Math.min(g, segGap(a, b, c, d));
  return g;
}
function lift(r, dy) {
  r.y += dy;
  if (r.pts) for (const p of Object.values(r.pts)) p.y += dy;
}

// The hard floor: a flying bird whose body lines come within MIN_GAP of a
// perched bird's, or of an earlier flying bird's, moves straight up (when it
// is the higher) or down by 18 less the gap, as far as the ceiling or the
// floor line + 20 allow; a flying other takes the rest the other way. Up to
// 8 passes; the birds that moved are returned.
export function hardFloor(birds, floorY, ceil) {
  const moved = new Set();
  for (let pass = 0; pass < 8; pass++) {
    let any = false;
    for (const me of birds) {
      if (!me.shown || !inAir(me)) continue;
      for (const o of birds) {
        if (o === me || !o.shown || !(perched(o) || (inAir(o) && o.index < me.index))) continue;
        const gap = bodyGap(me, o);
        if (gap >= MIN_GAP) continue;
        const push = 18 - gap;
        const up = bodyLines(me)[0][1].y >= bodyLines(o)[0][1].y;
        const f = feetOf(me);
        const mine = up ? Math.min(push, Math.max(0, ceil - f)) : Math.min(push, Math.max(0, f - (floorY + 20)));
        if (mine > 0) { lift(me, up ? mine : -mine); moved.add(me); any = true; }
        const rest = push - mine;
        if (rest > 0 && inAir(o)) {
          const g = feetOf(o);
          const theirs = up ? Math.min(rest, Math.max(0, g - (floorY + 20))) : Math.min(rest, Math.max(0, ceil - g));
          if (theirs > 0) { lift(o, up ? -theirs : theirs); moved.add(o); any = true; }
        }
      }
    }
    if (!any) break;
  }
  return [...moved];
}

// A companion's lane: 40 per index higher in the middle of a flight, when the
// whole flight so raised stays under the lane top.
export function laneOf(index, highest, laneTop) {
  const up = LANE * index;
  return index > 0 && highest + up <= laneTop ? up : 0;
}
export const laneAt = (up, s) => up * Math.sin(Math.PI * clamp(s, 0, 1));

// A colour turned about the grey axis by a angle (r, g, b in 0..1).
export function hueTurn([r, g, b], a) {
  const c = Math.cos(a), s = Math.sin(a), k = (1 - c) / 3, q = Math.sqrt(1 / 3) * s;
  const m = [c + k, k - q, k + q];
  return [
    clamp(r * m[0] + g * m[1] + b * m[2], 0, 1),
    clamp(r * m[2] + g * m[0] + b * m[1], 0, 1),
    clamp(r * m[1] + g * m[2] + b * m[0], 0, 1),
  ];
}

// A colouring's palette as companion index wears it: every colour turned by
// its hue turn (the lead's is left as it is).
export function turnPalette(palette, index) {
  const a = HUE_TURNS[index] || 0;
  const hex = (h) => {
    const m = /^#([0-9a-f]{6})$/i.exec(h);
    if (!m || !a) return h;
    const n = parseInt(m[1], 16);
    const t = hueTurn([(n >> 16) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255], a);
    return `#${t.map((v) => Math.round(v * 255).toString(16).padStart(2, '0')).join('')}`;
  };
  const out = {};
  for (const [k, v] of Object.entries(palette)) out[k] = Array.isArray(v) ? v.map(hex) : hex(v);
  return Object.freeze(out);
}

// The side she comes in from to land on T going the way dir: her own, unless
// a perched bird stands over the near side (60 or 115 back, within 110,
// above the spot) and none over the far side.
export function approachSide(birds, i, T, dir) {
  const over = (d) => birds.some((r) => r.index !== i && r.shown && perched(r) && r.y > T.y
    && [60, 115].some((back) => Math.hypot(r.x - (T.x - d * back), r.y - T.y) < 110));
  return over(dir) && !over(-dir) ? -dir : dir;
}

// The way home across a cat within 300: a short climb away from it first, 150
// out and 110 up, never above the lane top; null when none is needed.
export function homeClimb(x, y, catX, homeX, laneTop, w) {
  if (catX === null || Math.abs(catX - x) >= 300) return null;
  const toHome = Math.sign(homeX - x), toCat = Math.sign(catX - x);
  if (!toHome || toHome !== toCat) return null;
  const P1 = { x: clamp(x - toCat * 150, 25, w - 25), y: Math.min(laneTop, y + 110) };
  return { Q: { x: (x + P1.x) / 2, y: P1.y }, P1 };
}

// A companion's short flight off the branch when the cat comes near it: a
// loop 300 out from the edge and 50 + 45 per index up, then home.
export function shortFlight(index, br, scr) {
  const edge = br.side > 0 ? scr.w : 0;
  const x = clamp(edge - br.side * 300, 120, scr.w - 120);
  const y = clamp(br.yb + 50 + 45 * index, scr.floor + 150, scr.h - scr.menu - 60);
  return { dir: -br.side, out: { x, y } };
}

// Where a companion joins the lead: the lead's spot ± 105, then ± 210, the
// first inside the stretch less 30 (or the floor within its margins), free
// and more than 200 from the cat.
export function joinSpot(lead, seg, scr, free, catAt = null) {
  for (const d of [105, -105, 210, -210]) {
    const x = lead.x + d;
    const inside = seg ? x >= seg.a + 30 && x <= seg.b - 30 : x >= scr.left + 40 && x <= scr.right - 40;
    if (!inside || !free(x, lead.y)) continue;
    if (catAt && Math.hypot(x - catAt.x, lead.y - catAt.y) <= 200) continue;
    return { x, y: lead.y, support: lead.support };
  }
  return null;
}

// The flock's timings: arrivals, joining, a calm recall, a startled recall,
// the short flight's wait (r a random number in 0..1).
export const arriveDelay = (k) => 0.4 + 0.7 * k;
export const joinDelay = (index, r) => (0.5 + 0.8 * r) * (1 + 0.6 * (index - 1));
export const recallDelay = (index, r) => (0.5 + 0.7 * r) * index;
export const fleeDelay = (index) => 0.25 * index;
export const shortDelay = (index) => 0.3 * index;

// A calm take-off waits (up to 2 s) while an earlier bird still flies within
// 170 of her.
export const airBusy = (birds, i, x) => birds.some((r) => r.index < i && r.shown && (inAir(r) || r.mode === 'takeoff') && Math.abs(r.x - x) < 170);
// A clear sky: no other bird in the air.
export const skyClear = (birds, i) => !birds.some((r) => r.index !== i && r.shown && (inAir(r) || r.mode === 'takeoff' || r.mode === 'land'));

// ---- the companions ----
// They follow the lead: they arrive after it, come along on its visits to
// spots beside it, go home when it calls, and leave the branch for a short
// loop when the cat comes near it. The lead is the page's own bird (its
// record given as a view); the companions fly here, at the lead's speed.
const V = 300;
const f0 = (v) => Math.round(v).toString();

export function makeFlock(o) {
  const { lead, log, random } = o;
  const n = flockSize(o.size);
  const birds = [lead];
  const F = { birds, clock: 0, dt: 0 };
  const rnd = (a, b) => a + (b - a) * random();
  for (let k = 1; k < n; k++) {
    birds.push({ index: k, shown: false, mode: 'away', x: 0, y: 0, lift: 0, face: 1, support: { kind: 'branch' }, claim: null, task: null, calmUntil: 0, homeX: undefined, homeY: undefined });
  }
  const others = () => birds.slice(1);
  const tag = (r) => `flock${r.index}`;
  const where = (s) => (s.kind === 'floor' ? 'the floor' : s.kind === 'branch' ? 'the branch' : `window ${s.id}`);
  function* wait(t) { const end = F.clock + t; while (F.clock < end) yield; }
  const home = (r) => { const br = o.branch(); const x = o.slotX(br, r.index); return { x, y: br.y(x), support: { kind: 'branch' } }; };

  function* takeoff(r, dir) {
    r.mode = 'takeoff';
    r.face = dir || r.face;
    yield* wait(0.24);
    r.mode = 'air';
    r.support = { kind: 'air' };
    if (r.claim && r.claim.support.kind !== 'branch') r.claim = null;
    log(`${tag(r)} liftoff at ${f0(r.x)},${f0(r.y)}`);
  }
  function* curve(r, Q, P1) {
    const P0 = { x: r.x, y: r.y };
    const up = laneOf(r.index, Math.max(P0.y, Q.y, P1.y), o.laneTop());
    r.mode = 'air';
    for (let s = 0; s < 1;) {
      yield;
      const d = qD(P0, Q, P1, s);
      s = Math.min(1, s + (V * F.dt) / Math.max(1e-3, Math.hypot(d.x, d.y)));
      const p = qAt(P0, Q, P1, s);
      if (Math.abs(p.x - r.x) > 0.5) r.face = p.x > r.x ? 1 : -1;
      r.x = clamp(p.x, 25, o.scr().w - 25);
      r.y = Math.min(o.ceil(), p.y + laneAt(up, s));
    }
  }
  // Fly to T and land: an approach from the side the others leave open, a
  // hover and the touch.
  function* land(r, T) {
    r.claim = { support: T.support, x: T.x, y: T.y };
    const homeGo = T.support.kind === 'branch';
    const dir = approachSide(birds, r.index, T, Math.sign(T.x - r.x) || r.face);
    const A = homeGo ? { x: T.x - dir * 18, y: T.y + 100 } : { x: T.x - dir * 115, y: T.y + 56 };
    const Q = { x: (r.x + A.x) / 2, y: Math.min(Math.max(r.y, A.y) + 80, o.scr().h - o.scr().menu - 30) };
    yield* curve(r, Q, A);
    const h0 = { x: r.x, y: r.y };
    r.mode = 'land';
    for (let t = 0; t < 0.85;) {
      yield;
      t += F.dt;
      const k = smooth(t / 0.85);
      r.x = h0.x + (T.x - h0.x) * k;
      r.y = h0.y + (T.y - h0.y) * k;
    }
    r.mode = 'ground';
    r.lift = 0;
    r.support = T.support;
    r.x = T.x;
    r.y = T.y;
    log(`${tag(r)}: landed on ${where(T.support)} at ${f0(r.x)},${f0(r.y)}`);
  }
  function* goHome(r) {
    if (r.mode === 'ground' && r.support.kind === 'branch') return;
    if (r.mode === 'ground') {
      for (let t = 0; t < 2 && airBusy(birds, r.index, r.x); t += F.dt) yield;
      yield* takeoff(r, Math.sign(home(r).x - r.x));
    }
    yield* land(r, home(r));
  }
  function* stayNear() { for (;;) yield; }
  const run = (r, g) => { r.task = g; };

  F.arrive = (since = 0) => {
    for (const r of others()) {
      run(r, (function* arrive() {
        yield* wait(arriveDelay(r.index) - since);
        const br = o.branch();
        const T = home(r);
        r.homeX = T.x; r.homeY = T.y;
        r.face = -br.side;
        r.x = br.side > 0 ? o.scr().w + 90 : -90;
        r.y = Math.min(o.ceil(), br.yb + rnd(90, 170));
        r.mode = 'air';
        r.support = { kind: 'air' };
        r.shown = true;
        yield* land(r, T);
      })());
    }
  };
  // The lead's visit: each companion at home comes along (7 in 10), to a
  // free spot beside the lead's.
  F.join = (T, seg, catAt) => {
    for (const r of others()) {
      if (!r.shown || r.mode !== 'ground' || r.support.kind !== 'branch' || random() >= 0.7) continue;
      run(r, (function* join() {
        yield* wait(joinDelay(r.index, random()));
        const S = joinSpot(T, seg, o.scr(), (x, y) => spotFree(birds, r.index, T.support, x, y, o.free), catAt);
        if (!S) return;
        yield* takeoff(r, Math.sign(S.x - r.x));
        yield* land(r, S);
        yield* stayNear();
      })());
    }
  };
  // Called home: calmly after a beat each, or startled one after the other
  // (at once when the ledge under it is gone).
  F.recall = (startled, gone = () => false) => {
    for (const r of others()) {
      if (!r.shown || (r.mode === 'ground' && r.support.kind === 'branch' && !r.task)) continue;
      run(r, (function* recall() {
        if (!gone(r)) yield* wait(startled ? fleeDelay(r.index) : recallDelay(r.index, random()));
        yield* goHome(r);
      })());
    }
  };
  // The cat near the branch: each companion at home makes its short flight.
  F.catNear = () => {
    for (const r of others()) {
      if (!r.shown || r.mode !== 'ground' || r.support.kind !== 'branch' || r.task || F.clock < r.calmUntil) continue;
      r.calmUntil = F.clock + 5;
      run(r, (function* short() {
        yield* wait(shortDelay(r.index));
        for (let clear = 0; clear < 1.5;) { yield; clear = skyClear(birds, r.index) ? clear + F.dt : 0; }
        const br = o.branch();
        const plan = shortFlight(r.index, br, o.scr());
        yield* takeoff(r, plan.dir);
        yield* curve(r, { x: (r.x + plan.out.x) / 2, y: plan.out.y }, plan.out);
        yield* land(r, home(r));
        r.calmUntil = F.clock + 5;
      })());
    }
  };
  // Startled where it stands (the cat, its window): straight home.
  const startle = (r, why) => {
    if (r.fleeing) return;
    r.fleeing = true;
    log(`${tag(r)} spook: ${why}`);
    run(r, (function* fleeHome() { yield* takeoff(r, r.face); yield* land(r, home(r)); r.fleeing = false; })());
  };
  // A new window list: a companion on a window rides it or leaves it, as
  // check (the lead's own rule) says.
  F.windows = (check) => {
    for (const r of others()) {
      if (!r.shown || r.mode !== 'ground' || r.support.kind !== 'win') continue;
      const c = check(r);
      if (c.act === 'spook') startle(r, c.why);
      else if (c.act === 'ride') { r.x += c.dx; r.y = c.w.top; r.support = { ...r.support, x0: c.w.x0, top: c.w.top }; }
    }
  };
  F.hide = () => { for (const r of others()) { r.task = null; r.shown = false; r.mode = 'away'; } };

  // The frame: the spacing in the air, every companion's step, the hard floor.
  F.frame = (dt) => {
    F.dt = dt;
    F.clock += dt;
    if (birds.length < 2) return [];
    spaceInAir(birds, dt);
    for (const r of others()) {
      if (o.catGap && r.shown && r.mode === 'ground') {
        const g = o.catGap(r);
        if (r.support.kind === 'branch' && g < 86.4) F.catNear();
        else if (r.support.kind !== 'branch' && g < 48) startle(r, 'the cat came too close');
      }
      if (!r.task) continue;
      if (r.task.next().done) r.task = null;
    }
    return hardFloor(birds, o.scr().floor, o.ceil());
  };
  return F;
}

// The page's own bird as a flock record: its place read and moved in place.
export function leadRecord(b, homeOf) {
  const y = () => (b.mode === 'air' ? b.pos.y : Number.isFinite(b.feet) ? b.feet - (b.mode === 'land' ? b.lift || 0 : 0) : b.pos.y);
  return {
    index: 0,
    get shown() { return b.shown; },
    get mode() { return b.mode; },
    get x() { return b.pos.x; },
    set x(v) { b.pos.x = v; },
    get y() { return y(); },
    set y(v) { const d = v - y(); b.pos.y += d; if (Number.isFinite(b.feet)) b.feet += d; },
    get lift() { return b.lift || 0; },
    set lift(v) { b.lift = v; },
    get face() { return b.face; },
    get support() { return b.support; },
    get claim() { return b.claim; },
    get pts() { return b.pts || null; },
    get homeX() { const h = homeOf(); return h ? h.x : undefined; },
    get homeY() { const h = homeOf(); return h ? h.y : undefined; },
  };
}
