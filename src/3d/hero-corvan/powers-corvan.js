// Corvan's moves between surfaces, as pure functions: the planner of a
// Shadow Step, Ink Drop or Shadow Swap, the doorway rules, and the state of a
// step and of his ink double at a given frame. No scene, no page, no clock:
// everything comes in as arguments. Units are page points with y up; H is his
// height on screen. Windows are {id, x0, x1, top, bottom}, front to back; a
// stretch is [a, b] with its window's index k in that list (the floor -1).

export const FPS = 30;

export const STEP = Object.freeze({ rise: Object.freeze([0.5, 8]), beside: 1.5, landIn: 0.45, headroom: 1.05 });

export const DOORSTEP = Object.freeze({
  // [half-width, up, down] in H round (x, top): the most a role's effect draws.
  mass: Object.freeze({ A: Object.freeze([0.6, 1.39, -0.13]), B: Object.freeze([0.27, 1.03, -0.06]), P: Object.freeze([0.44, 0.19, -0.1]) }),
  half: 0.25, tall: 1.18, margin: 0.1, splash: 0.4, menuGap: 4, drop: 1.2, band: 0.25, reach: 0.5,
  swap: Object.freeze({ far: 4, rise: 12, sink: 9, home: 9, stay: 10 }),
});

// Frame tables: doorway A (or the sinking pool) opens at aOpen, he goes in
// over enter, doorway B opens at bOpen, he comes out over exit, lands over
// land, and the step is over at end.
const table = (aOpen, enter, aClose, bOpen, exit, land, bClose, end) => Object.freeze({
  aOpen, enter: Object.freeze(enter), aClose, bOpen, exit: Object.freeze(exit), land: Object.freeze(land), bClose, end,
});
export const fEmber = table(0, [8, 20], 20, 20, [25, 37], [37, 40], 40, 46);
export const fEmberAir = table(0, [2, 14], 14, 14, [19, 31], [31, 34], 34, 40);
export const fDrop = table(0, [3, 12], 12, 10, [14, 23], [23, 26], 26, 31);
export const f = Object.freeze({ ember: fEmber, emberAir: fEmberAir, drop: fDrop });

// The one frame number of a step and of its doorways, from seconds since it
// began; the small bias keeps 1/30 s steps from landing a frame short.
export const stepFrame = (secs) => Math.floor(secs * FPS + 0.000001);

// The wait before a swap's double is let go: its rise and his look and wave.
export const twinPre = (waveLen) => 12 + Math.round(((waveLen > 0 && Number.isFinite(waveLen) ? waveLen : 2) + 1.4) * FPS);

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const n2 = (v) => v.toFixed(2);

export function massBox(x, top, H, role) {
  const [half, up, down] = DOORSTEP.mass[role] || DOORSTEP.mass.A;
  return [x - half * H, x + half * H, top + down * H, top + up * H];
}
export const doorSpace = (x, top, H) => [x - DOORSTEP.half * H, x + DOORSTEP.half * H, top, top + DOORSTEP.tall * H];

// A window (x0, x1, bottom, top) and a box [x0, x1, y0, y1] share area.
const covers = (w, b) => w.x0 < b[1] && w.x1 > b[0] && w.bottom < b[3] && w.top > b[2];

const refuse = (why) => ({ ok: false, why });

// 1. Planning: may he step from his feet (x, y) to the window s.win?
export function planStep(s) {
  const { x, y, H, win, wins = [], screen } = s;
  if (!win) return refuse('no window');
  const dy = (win.top - y) / H;
  if (!s.emergency && Math.abs(dy) > STEP.rise[1]) return refuse(`target too far (${n2(dy)} H)`);
  const lo = win.x0 + STEP.landIn * H;
  const hi = win.x1 - STEP.landIn * H;
  if (!(lo <= hi)) return refuse('window top too short to land on');
  const landX = clamp(Number.isFinite(s.toX) ? s.toX : x, lo, hi);
  const route = dy >= STEP.rise[0] ? 'up' : dy <= -STEP.rise[0] ? 'down' : 'beside';
  const across = Math.abs(landX - x) / H;
  if (!s.recheck && !s.along && route === 'beside' && s.from !== undefined && s.from !== null && String(s.from) === String(win.id)) {
    return refuse('same top: walk there');
  }
  if (!s.recheck && route === 'beside' && across < STEP.beside) return refuse(`target too close (${n2(dy)} H up, ${n2(across)} H across): walk`);
  if (win.top + STEP.headroom * H > screen.top) return refuse('too near the menu bar');
  if (win.id !== 'floor') {
    const k = wins.findIndex((w) => w.id === win.id);
    const front = wins.filter((w, i) => w.id !== win.id && (k < 0 || i < k));
    for (const h of [0.05, 0.5, 0.95]) {
      const py = win.top + h * H;
      if (front.some((w) => w.x0 < landX && landX < w.x1 && w.bottom < py && py < w.top)) return refuse('landing spot covered by another window');
    }
  }
  return { ok: true, kind: 'shadowstep', route, x0: x, y0: y, landX, top: win.top, H, winId: win.id, face: landX >= x ? 1 : -1 };
}

// 2. May a doorway stand at x on a top? c = {H, top, seg, wins, k, screen,
// free(x, y), freeBox(box), role}.
export function doorOk(c, x) {
  const { H, top, seg, wins = [], k = -1, screen } = c;
  const b = doorSpace(x, top, H);
  const m = DOORSTEP.margin * H;
  if (!seg || b[0] < seg[0] + m || b[1] > seg[1] - m) return refuse('off the visible top');
  const box = c.role === 'A' || c.role === 'B' || c.role === 'P' ? massBox(x, top, H, c.role) : b;
  for (let i = 0; i < k && i < wins.length; i++) if (covers(wins[i], box)) return refuse('a window in front covers it');
  if (b[3] > screen.top - DOORSTEP.menuGap) return refuse('too near the menu bar');
  if (x - DOORSTEP.splash * H < screen.left || x + DOORSTEP.splash * H > screen.right) return refuse('off the screen');
  if (c.freeBox ? !c.freeBox(b) : c.free ? !c.free(x, top) : false) return refuse('another pet is there');
  return { ok: true };
}
const noPets = (c) => ({ ...c, free: undefined, freeBox: undefined });

// Doorway A where he stands; its mass box is the same either way he faces,
// so the travel way's test answers for both.
export function placeA(c, x, face) {
  const r = doorOk({ ...c, role: 'A' }, x);
  return r.ok ? { ok: true, x, top: c.top, face } : r;
}

// 3. Doorway B and the final landing spot on the target stretch.
export function placeB(c, landX) {
  const { seg, H, top } = c;
  if (!seg) return refuse('no top');
  const f0 = (seg[0] + seg[1]) / 2 >= landX ? 1 : -1;
  const lo = seg[0] + STEP.landIn * H;
  const hi = seg[1] - STEP.landIn * H;
  const start = clamp(landX, lo, hi);
  const whys = [];
  for (const fc of [f0, -f0]) {
    let why = 'no room on the top';
    for (let k = 0; k <= 60; k++) {
      const lx = start + fc * k * 0.05 * H;
      if (lx < lo - 1e-9 || lx > hi + 1e-9) break;
      const r = doorOk({ ...noPets(c), role: 'B' }, lx);
      const free = !c.free || c.free(lx, top);
      if (r.ok && free) return { ok: true, x: lx, top, face: fc, landX: lx };
      why = r.ok ? 'another pet is on the landing spot' : r.why;
    }
    if (!whys.includes(why)) whys.push(why);
  }
  return refuse(whys.join('; the other way: '));
}

const ctxC = (ctx, H, top, at) => ({ H, top, seg: at && at.seg, k: at ? at.k : -1, wins: ctx.wins, screen: ctx.screen, free: ctx.free, freeBox: ctx.freeBox });

// 4. The burn away and back.
export function planDoorStep(p, ctx) {
  const B = placeB(ctxC(ctx, p.H, p.top, ctx.to), p.landX);
  if (!B.ok) return refuse(`doorway B: ${B.why}`);
  const B2 = { x: B.landX, top: B.top, face: B.face, landX: B.landX };
  if (!ctx.from) {
    return { ...p, variant: 'door', tl: fEmberAir, A: { x: p.x0, top: p.y0, face: B.face, air: true }, B: B2, face: B.face, landX: B.landX };
  }
  // A landing within half a doorway across has no travel way of its own:
  // he keeps the way he faces (his feet shift a little as he turns, and the
  // sign of so small a difference would have him turn back and forth).
  const near = Math.abs(B.landX - p.x0) < DOORSTEP.half * p.H;
  const tf = near ? ((ctx.face ?? 1) >= 0 ? 1 : -1) : B.landX >= p.x0 ? 1 : -1;
  const A = placeA(ctxC(ctx, p.H, p.y0, ctx.from), p.x0, tf);
  if (!A.ok) return refuse(`doorway A: ${A.why}`);
  return { ...p, variant: 'door', tl: fEmber, A: { x: p.x0, top: p.y0, face: A.face }, B: B2, face: A.face, landX: B.landX };
}

// 5. The Ink Drop: through a pool at his feet onto the top straight below.
export function planDropStep(p, ctx) {
  if (p.route !== 'down') return refuse('ink drop: only down');
  if (!ctx.from) return refuse('ink drop: nothing under him');
  const H = p.H;
  const s = ctx.from.seg;
  if (!s || p.x0 - 0.25 * H < s[0] || p.x0 + 0.25 * H > s[1]) return refuse('ink drop: no room for the pool under him');
  let why = 'no room straight below';
  const to = ctx.to && ctx.to.seg;
  const cands = [p.x0];
  for (let k = 1; k <= 40; k++) for (const sg of [1, -1]) cands.push(p.x0 + sg * k * 0.025 * H);
  if (to) {
    const c = ctxC(ctx, H, p.top, ctx.to);
    for (const lx of cands) {
      if (Math.abs(lx - p.x0) > DOORSTEP.reach * H + 1e-9 || lx < to[0] + STEP.landIn * H || lx > to[1] - STEP.landIn * H) continue;
      const r = doorOk(noPets(c), lx);
      if (!r.ok) { why = r.why; continue; }
      if (c.free && !c.free(lx, p.top)) { why = 'another pet is there'; continue; }
      const face = (ctx.face ?? 1) >= 0 ? 1 : -1;
      return { ...p, variant: 'drop', tl: fDrop, A: null, pool: { x: p.x0, y: p.y0 }, B: { x: lx, top: p.top, face, landX: lx, pool: true }, face, landX: lx };
    }
  }
  return refuse(`ink drop: ${why}`);
}

// 6. The Shadow Swap: a door step whose landing spot his double holds first.
export function planSwapStep(q, ctx, pre) {
  if (!q || q.variant !== 'door' || !q.A || !q.B || q.A.air) return refuse('shadow swap: only a two-doorway step');
  const H = q.H;
  if (Math.hypot(q.landX - q.x0, q.top - q.y0) < DOORSTEP.swap.far * H) return refuse('shadow swap: the top is too near');
  if (!ctx.from || !ctx.to) return refuse('shadow swap: no top under him');
  const there = doorOk(ctxC(ctx, H, q.top, ctx.to), q.landX);
  if (!there.ok) return refuse(`shadow swap: no room for the double there: ${there.why}`);
  const here = doorOk(noPets(ctxC(ctx, H, q.y0, ctx.from)), q.x0);
  if (!here.ok) return refuse(`shadow swap: no room for the double here: ${here.why}`);
  const T = q.tl;
  const S = DOORSTEP.swap;
  const P = Math.max(S.rise + 6, Math.round(pre || 0));
  const homeOpen = Math.max(T.aClose + 1, T.exit[0] - 3);
  const tl = {
    pre: P, rise: [-P, -P + S.rise], sink: [T.enter[0] - S.sink, T.enter[0]], homeOpen,
    home: [homeOpen + 3, homeOpen + 3 + S.home], stay: T.end + S.stay, end: T.end + S.stay + S.home,
  };
  const faceAt = q.x0 >= q.landX ? 1 : -1;
  return { ...q, swap: { at: { x: q.landX, top: q.top }, home: { x: q.x0, top: q.y0 }, faceAt, faceHome: -faceAt, tl } };
}

const easeIn = (u) => u * (0.4 + 0.6 * u);
const easeOut = (u) => 1 - easeIn(1 - u);
const across = (fr, [a, b]) => clamp((fr - a) / (b - a), 0, 1);

// The burning edge of a step: a disc round his heart point that shrinks as
// he goes (g: how much of him is gone).
export function travelCut(kind, cx, feetY, H, g, out, face) {
  return { moment: 'travel', kind, out: !!out, face, mode: 5, n: [cx, feetY + 0.55 * H], c: 0.75 * H * (1 - g), tall: 0.15 };
}
const poolCut = (moment, y) => ({ moment, mode: 3, n: [0, -1], c: -y, tall: DOORSTEP.band });

// 7. Where he is and how much of him shows at frame fr of step q.
export function doorStepAt(q, fr) {
  const T = q.tl;
  const H = q.H;
  const s = { f: fr, phase: 'gather', where: 'start', x: q.x0, y: q.y0, cut: null, clip: 'idle', done: false };
  const land = () => { s.where = 'land'; s.x = q.landX; s.y = q.top; };
  if (fr >= T.end) { land(); s.phase = 'done'; s.done = true; return s; }
  if (fr < T.enter[0]) return s;
  if (fr < T.enter[1]) {
    const u = across(fr, T.enter);
    s.phase = 'enter';
    if (q.variant === 'drop') { s.y = q.y0 - DOORSTEP.drop * H * easeIn(u); s.cut = poolCut('pool', q.y0); }
    else s.cut = travelCut('ember-still', q.x0, q.y0, H, Math.pow(u, 2.2), false, q.face);
    return s;
  }
  if (fr < T.exit[0]) { s.phase = 'inside'; s.where = 'inside'; return s; }
  land();
  if (fr < T.exit[1]) {
    const u = across(fr, T.exit);
    s.phase = 'exit';
    if (q.variant === 'drop') { s.y = q.top - DOORSTEP.drop * H * (1 - easeOut(u)); s.cut = poolCut('pool-out', q.top); }
    else s.cut = travelCut('ember-still', q.landX, q.top, H, 1 - Math.pow(u, 1.5), true, q.face);
    return s;
  }
  if (fr < T.land[1]) { s.phase = 'land'; s.clip = 'land'; return s; }
  s.phase = 'settle';
  return s;
}

// 8. The swap's double at frame fr of the step: rising and waiting on the far
// top, sinking as he goes in, then rising where he stood, lingering, sinking.
// cut is the pool's line (nothing below it is drawn) or null.
export function twinAt(q, fr) {
  const t = q.swap.tl;
  const H = q.H;
  const gone = { where: 'gone', x: 0, y: 0, face: 1, cut: null, clip: 'idle', done: false };
  if (fr < t.rise[0]) return gone;
  const spot = (at, face) => ({ where: at === q.swap.at ? 'at' : 'home', x: at.x, y: at.top, face, cut: null, clip: 'idle', done: false });
  const rise = (s, span, top) => { s.y = top - DOORSTEP.drop * H * (1 - easeOut(across(fr, span))); s.cut = top; return s; };
  const sink = (s, span, top) => { s.y = top - DOORSTEP.drop * H * easeIn(across(fr, span)); s.cut = top; return s; };
  if (fr < t.sink[1]) {
    const s = spot(q.swap.at, q.swap.faceAt);
    if (fr < t.rise[1]) return rise(s, t.rise, s.y);
    if (fr < t.sink[0]) { s.clip = fr < 0 ? 'wave' : 'idle'; return s; }
    return sink(s, t.sink, s.y);
  }
  if (fr < t.home[0]) return gone;
  if (fr >= t.end) return { ...gone, done: true };
  const s = spot(q.swap.home, q.swap.faceHome);
  if (fr < t.home[1]) return rise(s, t.home, s.y);
  if (fr < t.stay) return s;
  return sink(s, [t.stay, t.end], s.y);
}
