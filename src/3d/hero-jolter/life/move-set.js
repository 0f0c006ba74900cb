// Jolter's moves as plain data: the weighted set list, its choice with
// cooldowns and families, the dance deck, the clip metadata checked at load,
// the planted-feet mask and the kick-up ball's path. No page.
import { PX, clamp, fin } from '../../kit/rules.js';

export const MOVE_SET = Object.freeze([
  { entry: 'move_kickups', family: 'play', weight: 18, loops: [2, 3], face: 'side', cool: 150, prop: 'ball', said: 'kick-ups' },
  { entry: 'dance', family: 'dance', weight: 16, loops: [1, 2], face: 'out', cool: 40, said: 'a dance' },
  { entry: 'tennis', family: 'tennis', weight: 8, face: 'along', cool: 180, prop: 'racket', said: 'tennis practice' },
  { entry: 'sit', family: 'sit', weight: 18, cool: 20, said: 'the ledge sit' },
  { entry: 'zip', family: 'travel', weight: 10, cool: 40, said: 'a jump across' },
  { entry: 'move_stretch_1', family: 'chill', weight: 3, loops: [1, 1], face: 'side', cool: 60, said: 'a stretch', look: true },
  { entry: 'move_stretch_4', family: 'chill', weight: 3, loops: [1, 1], face: 'side', cool: 60, said: 'a stretch', look: true },
  { entry: 'move_idle_02', family: 'chill', weight: 2, loops: [1, 1], face: 'side', cool: 45, said: 'a breather', look: true },
  { entry: 'move_idle_03', family: 'chill', weight: 2, loops: [1, 1], face: 'side', cool: 45, said: 'a breather', look: true },
  { entry: 'move_look_around', family: 'chill', weight: 2, loops: [1, 1], face: 'side', cool: 45, said: 'a look around', look: true },
].map(Object.freeze));
export const REST_W = 32;
export const DANCE_DUE = 90;
export const CHEERS = Object.freeze(['move_cheer_fist', 'move_cheer_point']);
export const SWINGS = Object.freeze(['move_tennis_serve', 'move_tennis_backhand', 'move_tennis_twohand']);
export const STANCE = 'move_tennis_ready';

// The dances: every loaded move_dance_ clip but the one without a planted frame, by name.
export const dancesOf = (names) => [...names].filter((n) => n.startsWith('move_dance_') && n !== 'move_dance_cricket').sort();

// Whether he has an entry's clips.
export function hasEntry(e, has, dances) {
  if (e.entry === 'sit' || e.entry === 'zip') return true;
  if (e.entry === 'dance') return dances.length > 0;
  if (e.entry === 'tennis') return has(STANCE) && SWINGS.some(has);
  return has(e.entry);
}

// The spot for an entry on his segment, or null when there is no room.
// ctx {seg, x, free(x), zip (the jump-across target or null)}.
export function moveSpot(e, ctx) {
  const { seg, x } = ctx;
  if (e.entry === 'sit') return x;
  if (e.entry === 'zip') return ctx.zip ? x : null;
  if (!seg || seg.b - seg.a < 1.6 * PX) return null;
  const lo = seg.a + 0.8 * PX;
  const hi = seg.b - 0.8 * PX;
  let s = e.face === 'along' ? (Math.abs(x - lo) <= Math.abs(x - hi) ? lo : hi) : clamp(x, lo, hi);
  if (e.family === 'dance' || e.family === 'play') {
    const third = (seg.b - seg.a) / 3;
    s = clamp(s, Math.max(lo, seg.a + third), Math.min(hi, seg.b - third));
  }
  if (ctx.free && !ctx.free(s)) return null;
  return s;
}

// The pick of a pass: ctx {family, user, has, dances, last, lastFamily,
// coolUntil {entry: t}, clock, lastDanceT, spot(e) -> x | null, timeOut, x, random}.
// Returns {e, spot} or null (the rest of a pass).
export function pickMove(ctx) {
  const { family, user, clock } = ctx;
  let cands = [];
  for (const e of MOVE_SET) {
    if (!hasEntry(e, ctx.has, ctx.dances)) continue;
    if (family && e.family !== family) continue;
    if (!user && (e.entry === ctx.last || (ctx.coolUntil[e.entry] ?? -Infinity) > clock)) continue;
    const spot = ctx.spot(e);
    if (spot === null || spot === undefined) continue;
    if (ctx.timeOut && (e.entry === 'zip' || Math.abs(spot - ctx.x) > 1)) continue;
    cands.push({ e, spot });
  }
  if (!family && new Set(cands.map((c) => c.e.family)).size > 1) cands = cands.filter((c) => c.e.family !== ctx.lastFamily);
  const due = clock - ctx.lastDanceT >= DANCE_DUE;
  const w = (c) => c.e.weight * (c.e.family === 'dance' && due ? 3 : 1);
  const total = cands.reduce((s, c) => s + w(c), 0) + (family ? 0 : REST_W);
  if (!cands.length) return null;
  let r = ctx.random() * total;
  for (const c of cands) {
    if (r < w(c)) return c;
    r -= w(c);
  }
  return null;
}

// The dance deck: a fresh shuffle when empty, never the dance just played
// first; a card that never started goes back on top.
export function danceDeck(dances, random) {
  let pile = [];
  const deck = {
    last: null,
    next() {
      if (!pile.length) {
        pile = dances.slice();
        for (let i = pile.length - 1; i >= 1; i--) {
          const j = Math.floor(random() * (i + 1));
          [pile[i], pile[j]] = [pile[j], pile[i]];
        }
        if (pile.length > 1 && pile[0] === deck.last) pile.push(pile.shift());
      }
      return pile.shift();
    },
    back(name) { pile.unshift(name); },
    size: () => pile.length,
  };
  return deck;
}

const isInt = (v) => Number.isInteger(v);
const fin3 = (p) => Array.isArray(p) && p.length === 3 && p.every(fin);

// One metadata record checked: the reason it is unusable, or null.
export function badRecord(name, r) {
  if (!r || typeof r !== 'object') return 'not a record';
  if (!(fin(r.fps) && r.fps > 0)) return 'no fps';
  if (!(isInt(r.frames) && r.frames >= 1)) return 'no frame count';
  if (r.loop !== undefined && typeof r.loop !== 'boolean') return 'loop is not true or false';
  if (r.planted !== undefined) {
    if (!Array.isArray(r.planted) || r.planted.length !== r.frames) return `planted has ${Array.isArray(r.planted) ? r.planted.length : 'no'} frames of ${r.frames}`;
    if (!r.planted.every((p) => Array.isArray(p) && p.length === 2 && p.every((b) => typeof b === 'boolean'))) return 'a planted frame is not [left, right]';
  }
  if (r.contacts !== undefined) {
    const c = r.contacts;
    if (!c || !Array.isArray(c.names) || !c.names.every((n) => typeof n === 'string')) return 'contacts have no names';
    if (!(fin(c.fps) && c.fps > 0)) return 'contacts have no fps';
    if (!Array.isArray(c.pos) || c.pos.length !== r.frames) return `contacts have ${Array.isArray(c.pos) ? c.pos.length : 'no'} frames of ${r.frames}`;
    if (!c.pos.every((f) => Array.isArray(f) && f.length === c.names.length && f.every(fin3))) return 'a contacts frame is short';
  }
  if (r.kicks !== undefined) {
    if (!Array.isArray(r.kicks)) return 'kicks are not a list';
    const names = r.contacts ? r.contacts.names : [];
    for (const k of r.kicks) {
      if (!k || !isInt(k.frame) || k.frame < 0 || k.frame >= r.frames) return 'a kick frame is out of the clip';
      if (!names.includes(k.part)) return `kick part ${k && k.part} has no contacts`;
    }
  }
  if (name === 'move_kickups' && !(r.kicks && r.kicks.length)) return 'kick-ups without kicks';
  if (name.startsWith('move_dance_') && !(r.planted && r.planted.some((p) => p[0] || p[1]))) return 'a dance without a planted frame';
  return null;
}

// The metadata kept: bad records dropped, each with a log line.
export function checkMeta(meta, log) {
  const out = {};
  for (const [name, r] of Object.entries(meta || {})) {
    const why = badRecord(name, r);
    if (why) { log(`moves: metadata for ${name} dropped (${why})`); continue; }
    out[name] = r;
  }
  return out;
}

// Which feet the clip plants at its time t: [left, right], or null.
export function plantedAt(r, t, len, loop) {
  if (!r || !r.planted) return null;
  const tt = loop ? ((t % len) + len) % len : clamp(t, 0, len);
  return r.planted[Math.min(r.frames - 1, Math.max(0, Math.floor(tt * r.fps)))];
}

// A pop over the straight line from p0 to p1.
export const arc = (p0, p1, h, u) => [p0[0] + (p1[0] - p0[0]) * u, p0[1] + (p1[1] - p0[1]) * u + 4 * h * u * (1 - u), p0[2] + (p1[2] - p0[2]) * u];

// The kick-up ball in model units at clip time t, from one touch to the
// next, across the loop's wrap. H the character's height in model units.
export function kickBall(r, t, len, H, ballSize) {
  const N = r.frames;
  const f = (((t % len) + len) % len) * r.fps;
  const ks = [...r.kicks].sort((a, b) => a.frame - b.frame);
  let ni = ks.findIndex((k) => k.frame > f);
  if (ni < 0) ni = 0;
  const pi = (ni - 1 + ks.length) % ks.length;
  const nk = ks[ni];
  const pk = ks[pi];
  const span = ((nk.frame - pk.frame + N) % N) || N;
  const u = clamp((((f - pk.frame) % N) + N) % N / span, 0, 1);
  const at = (k) => r.contacts.pos[k.frame][r.contacts.names.indexOf(k.part)];
  const p = arc(at(pk), at(nk), 0.15 * H, u);
  p[1] += ballSize / 2;
  return p;
}
