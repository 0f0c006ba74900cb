// Jolter's wall and screen-edge runs as plain numbers: which side he runs
// up, the run's end phase, the corner jump, and the screen-edge plan with
// its refusals and drop spots. No page.
import { PX, G, clamp, fin } from '../../kit/rules.js';
import { cornerXOf, radiusOf } from './flight.js';

// Model-unit numbers of the wall clips that ship (scaled by S).
export const WALL = 0.4501;
export const LIP = 0.6701;
export const TOPF = 0.7501;
export const DOWN0 = 0.2589;
export const HIPWALL = 0.4606;
export const GATE_UP = 2.1;
export const GATE_DOWN = 1.801;
export const CORNER = Object.freeze({ start: 0.67, fade: 0.16, push: 0.1, clear: 0.25, pel: 0.5 });
export const PUSH = Object.freeze({ h: 0.6, hop: 200, out: 0.45 });
export const XOUT = 2;
export const EDGE = Object.freeze({ ease: 50, slow: 0.55, corner: 2, gap: [90, 180] });
export const HOP = Object.freeze({ k: 0.85, vpk: 1.4, t: 0.42 });
export const DROP_T = 0.944;

// The measured wall speed when near the speed the clips were built for.
export const wallSpeed = (measured, gate, S) => (fin(measured) && Math.abs(measured - gate * S) <= 0.1 * gate * S ? measured : gate * S);

// Where a run up a side starts: a raised side over its round bottom corner.
export function climbFrom(bottom, top, radius, floor, S) {
  if (bottom > floor + 1) return Math.min(bottom + radius, top - LIP * S - 1);
  return Math.max(floor, bottom);
}

// The side he runs up: ctx {segs, wins, scr, x, fb, free(x, y), S, halfCycle, id}.
export function pickClimb(ctx) {
  const { segs, wins, scr, x, fb, free, S, halfCycle, id } = ctx;
  const WS = WALL * S;
  let best = null;
  for (const s of segs) {
    if (id !== undefined && String(s.id) !== String(id)) continue;
    const w = s.w;
    const ends = [];
    if (s.leftCorner) ends.push([w.x0, 1]);
    if (s.rightCorner) ends.push([w.x1, -1]);
    for (const [wallX, f] of ends) {
      if (free && !free(wallX + f * 0.5 * PX, s.top)) continue;
      const ax = wallX - f * WS;
      if (ax < fb[0] || ax > fb[1]) continue;
      const lo = Math.min(wallX, wallX - f * 0.6 * PX);
      const hi = Math.max(wallX, wallX - f * 0.6 * PX);
      const k = wins.indexOf(w);
      const blocked = wins.slice(0, k < 0 ? 0 : k).some((o) => o.x0 < hi && o.x1 > lo && o.bottom < s.top && o.top > scr.floor);
      if (blocked) continue;
      const raised = w.bottom - scr.floor;
      if (raised > 1.5 * PX) continue;
      const radius = radiusOf(w);
      const cornerX = cornerXOf(w);
      const start = climbFrom(w.bottom, s.top, radius, scr.floor, S);
      if (s.top - start - LIP * S - cornerX < halfCycle) continue;
      const cost = Math.abs(ax - x) + 2 * Math.max(0, raised);
      if (!best || cost < best.cost) best = { id: s.id, wallX, f, top: s.top, bottom: w.bottom, ax, start, radius, cornerX, cost, app: w.app || '' };
    }
  }
  return best;
}

// The run's end phase: of the two step boundaries around where the run
// ends, the one that needs the smaller change of speed.
export function climbPhase(need, p0, step) {
  const n = Math.max(Math.floor(p0 / step) + 1, Math.floor((p0 + need) / step));
  let pick = null;
  for (const m of [n, n + 1]) {
    const adv = m * step - p0;
    const slip = Math.abs(Math.log(need / adv));
    if (!pick || slip < pick.slip) pick = { phase: m * step, adv, slip };
  }
  const r = need / pick.adv;
  return { ...pick, r, k: Math.sqrt(r), ts: 1 / Math.sqrt(r) };
}

// The corner jump from the top of a run: the push speed and time aloft.
export function cornerJump({ x, f, top, pelvisY, vstart, S, cornerX, g = G * PX }) {
  const tau = CORNER.push;
  const c = top + CORNER.pel * PX + CORNER.clear * PX - pelvisY - (vstart * tau) / 3;
  const V = g * (tau / 3 + Math.sqrt((tau / 3) ** 2 + (2 * Math.max(0, c)) / g));
  const TF = V / g + Math.sqrt((2 * CORNER.clear * PX) / g);
  return { nx: x + f * (TOPF * S + cornerX), V, TF, tau, scale: (1.3 - CORNER.start) / TF };
}

export const screenKey = (s) => ['w', 'h', 'floor', 'menu', 'left', 'right', 'seamL', 'seamR'].map((k) => s[k] ?? 0).join(',');

// A drop from the ceiling at dx, moving -f: the spot he lands on, or null.
// ctx {segs, fb, yC, f, pelvisY (the touchdown pelvis height), g}.
export function dropSpot(ctx, dx) {
  const { segs, fb, yC, f, pelvisY, scr } = ctx;
  const g = ctx.g ?? G * PX;
  const lx = clamp(dx - f * 0.35 * PX, fb[0], fb[1]);
  let seg = null;
  for (const s of segs) if (lx >= s.a + 0.2 * PX && lx <= s.b - 0.2 * PX && (!seg || s.top > seg.top)) seg = s;
  const y = seg ? seg.top : scr.floor;
  if (yC - (y + pelvisY) < (g * DROP_T * DROP_T) / 2) return null;
  if (seg && (lx < seg.a + 0.45 * PX || lx > seg.b - 0.45 * PX)) return null;
  return seg ? { kind: 'win', id: seg.id, x: lx, y } : { kind: 'floor', x: lx, y };
}

// The planned drop: 8 spots along the ceiling, clear ones only; a window
// spot 7 times in 10 (always when no floor spot).
export function edgeDropPick(ctx, xs, xe, random) {
  const { f, free } = ctx;
  const A = xs - f * 1.5 * PX;
  const B = xe + f * 1.5 * PX;
  if ((A - B) * f <= 0) return null;
  const spots = [];
  for (let i = 0; i < 8; i++) {
    const s = dropSpot(ctx, A + ((B - A) * i) / 7);
    if (s && (!free || free(s.x, s.y))) spots.push({ ...s, dx: A + ((B - A) * i) / 7 });
  }
  const wins = spots.filter((s) => s.kind === 'win');
  const floors = spots.filter((s) => s.kind === 'floor');
  if (!spots.length) return null;
  const kind = wins.length && (!floors.length || random() < 0.7) ? wins : floors;
  return kind[Math.floor(random() * kind.length)];
}

// The screen-edge run's plan, or {refused} with the reason.
// ctx: {hasWall, onFloor, typing, user, side ('left'|'right'|undefined),
//  exit ('down'|'drop'|undefined), scr, wins, segs, x, fb, S, highUp,
//  pelvisY, stripClear(x0, x1, y0, y1), free(x, y), random}
export function edgePlan(ctx) {
  const { scr, S, random } = ctx;
  if (!ctx.hasWall) return { refused: 'no wall clips' };
  if (!ctx.onFloor) return { refused: 'not on the floor' };
  const ceil = scr.h - scr.menu;
  const full = (ctx.wins || []).some((w) => w.x0 <= scr.left + 1 && w.x1 >= scr.right - 1 && w.bottom <= scr.floor + 1 && w.top >= ceil - 1);
  if (full) return { refused: 'a full-screen window is up' };
  if (!ctx.user && ctx.typing) return { refused: 'typing' };
  const WS = WALL * S;
  const yC = ceil - WS;
  const r = Math.max(0, ctx.highUp - WS) + EDGE.corner;
  if (yC - r - scr.floor < 3 * PX) return { refused: 'the screen is too short' };
  if (scr.right - scr.left - 2 * (WS + r) < 2 * PX) return { refused: 'the ceiling is too short' };
  const nearer = ctx.x - scr.left <= scr.right - ctx.x ? 'left' : 'right';
  const first = ctx.side === 'left' || ctx.side === 'right' ? ctx.side : nearer;
  const order = [first, first === 'left' ? 'right' : 'left'];
  const reasons = [];
  for (const name of order) {
    const f = name === 'right' ? 1 : -1;
    const seamed = f > 0 ? scr.seamR : scr.seamL;
    if (seamed) { reasons.push(`the ${name} edge touches another screen`); continue; }
    const wallX = f > 0 ? scr.right : scr.left;
    const farX = f > 0 ? scr.left : scr.right;
    const ax = wallX - f * WS;
    const xs = ax - f * r;
    const xF = farX + f * WS;
    const xe = xF + f * r;
    const farSeam = f > 0 ? scr.seamL : scr.seamR;
    const strip = f > 0 ? [farX, farX + 1.1 * PX] : [farX - 1.1 * PX, farX];
    const exits = [];
    if (!farSeam && (!ctx.stripClear || ctx.stripClear(strip[0], strip[1], scr.floor, ceil))) exits.push('down');
    const dctx = { segs: ctx.segs, fb: ctx.fb, yC, f, pelvisY: ctx.pelvisY, scr, free: ctx.free };
    const drop = edgeDropPick(dctx, xs, xe, random);
    if (drop) exits.push('drop');
    let exit;
    if (ctx.exit && exits.includes(ctx.exit)) exit = ctx.exit;
    else if (ctx.exit) exit = exits[0];
    else exit = exits.length ? exits[Math.floor(random() * exits.length)] : undefined;
    if (!exit) { reasons.push(`no way off the ceiling from the ${name} edge (the other edge is taken and there is no room to drop)`); continue; }
    const plan = { f, name, wallX, farX, ax, xs, xe, xF, yC, ceil, r, exit, drop: exit === 'drop' ? drop : null, key: screenKey(scr) };
    if (name !== first) plan.otherWhy = reasons[0];
    if (ctx.exit && exit !== ctx.exit) plan.exitWanted = ctx.exit;
    return plan;
  }
  const why = reasons.length > 1 && reasons[1] !== reasons[0] ? `${reasons[0]}; ${reasons[reasons.length - 1]}` : reasons[0];
  return { refused: why };
}

// The run's first log line.
export function edgeRunLine(p) {
  let s = `edge: up the ${p.name} screen edge, along the ceiling, then ${p.exit === 'down' ? 'down the other edge' : 'a drop'}`;
  if (p.otherWhy) s += ` (asked for the other edge: ${p.otherWhy})`;
  if (p.exitWanted) s += ` (asked to ${p.exitWanted === 'down' ? 'run down' : 'drop'}: not possible)`;
  return s;
}

// When his own next edge run may come: ctx {hasWall, clock, nextEdge, lastBig, typing, greetDue}.
export const edgeDue = (c) => !!c.hasWall && c.clock >= c.nextEdge && c.lastBig !== 'edge' && !c.typing && !c.greetDue;

// The corner hop: the feet arc out past the round corner on the quadratic
// from R down the edge, through K out on both axes, to R along the ceiling
// (corner-local x1 in from the edge, y1 down from the ceiling), by arc
// length, slow at both ends and fastest mid-hop.
export function cornerHop(R, run) {
  const K = HOP.k * R;
  const q = (u) => [2 * (1 - u) * u * K + u * u * R, (1 - u) * (1 - u) * R + 2 * (1 - u) * u * K];
  const us = [0];
  const ss = [0];
  let prev = q(0);
  for (let i = 1; i <= 64; i++) {
    const p = q(i / 64);
    us.push(i / 64);
    ss.push(ss[i - 1] + Math.hypot(p[0] - prev[0], p[1] - prev[1]));
    prev = p;
  }
  const L = ss[64];
  let vs = EDGE.slow * run;
  const vp = HOP.vpk * run;
  const T = Math.max(HOP.t, L / (vs + ((vp - vs) * 2) / Math.PI));
  // A short arc held to the shortest hop would need less than the slow pace:
  // an even pace then, never a step back mid-hop.
  if (L / T < vs) vs = L / T;
  const A = ((L / T - vs) * Math.PI) / 2;
  const dist = (el) => vs * el + ((A * T) / Math.PI) * (1 - Math.cos((Math.PI * el) / T));
  const speed = (el) => vs + A * Math.sin((Math.PI * el) / T);
  const at = (s) => {
    let i = 1;
    while (i < 64 && ss[i] < s) i++;
    const u = us[i - 1] + ((us[i] - us[i - 1]) * (s - ss[i - 1])) / Math.max(1e-9, ss[i] - ss[i - 1]);
    return q(clamp(u, 0, 1));
  };
  return { L, T, dist, speed, at };
}
