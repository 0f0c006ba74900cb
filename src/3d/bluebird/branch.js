// Her branch: its geometry along the stem (the feet line, the thickness, the
// perch span and the side twigs), the shape it shares with the stage, and
// its drawing, a screen-sized click-through SVG under her canvas whose start
// look is set through the element's style object only.

export const BASE = 70;
export const TIP = 34;
export const SLOT = 130;
export const SHUF = 20;
export const HELD_HALF = 57.5;
const TWIGS = [[0.16, 54, 0.95, 9], [0.42, 44, -0.8, -7], [0.66, 38, 0.85, 6], [0.88, 26, -0.6, -4]];
const r2 = (v) => Math.round(v * 100) / 100;
const NS = 'http://www.w3.org/2000/svg';

export const span0Of = (n, sep = SLOT) => sep * Math.max(1, n - 1) + 96;
export const baseHeight = (scr) => Math.round(scr.floor + 0.66 * (scr.h - scr.menu - scr.floor));
export const slotX = (br, i) => (br.side > 0 ? br.b - 48 - SLOT * i : br.a + 48 + SLOT * i);

// The stem at extra e: every measure the engine and the stage use.
export function geometry(scr, n, side, e = 0, sep = SLOT) {
  const span0 = span0Of(n, sep);
  const L = BASE + span0 + e + TIP;
  const yb = baseHeight(scr);
  const x0 = side > 0 ? scr.w : 0;
  const X = (u) => x0 - side * u * L;
  const Y = (u) => yb + 12 * Math.sin(Math.PI * u) - 10 * u;
  const th = (u) => 10 * Math.pow(1 - u, 0.75) + 4;
  const uOf = (x) => Math.min(1, Math.max(0, ((x0 - x) * side) / L));
  const p = X(BASE / L), q = X(1 - TIP / L);
  const twigs = TWIGS.map(([u, len, ang, curl]) => {
    const s = [X(u), Y(u) - th(u) / 2];
    const d = [-side * Math.cos(ang) * len, Math.sin(ang) * len];
    const end = [s[0] + d[0], s[1] + d[1]];
    const c = [s[0] + d[0] / 2 + side * curl, s[1] + d[1] / 2 + Math.abs(curl)];
    const up = d[1] > 0;
    const reach = up ? end[1] - Y(u) : Y(u) - th(u) - end[1];
    return { u, s, end, c, w: Math.max(1.6, 0.42 * th(u)), x0: Math.min(s[0], end[0]), x1: Math.max(s[0], end[0]), up, reach };
  });
  return { scr, n, side, e, L, L0: L - e, span0, yb, edgeX: x0, X, Y, th, y: (x) => Y(uOf(x)), a: Math.min(p, q), b: Math.max(p, q), twigs };
}

// What the stage is told of the stem at extra e.
export function shareOf(g) {
  const n = Math.min(119, Math.ceil(g.L / 4));
  const line = [], th = [];
  for (let i = 0; i <= n; i++) {
    const u = i / n;
    line.push([r2(g.X(u)), r2(g.Y(u))]);
    th.push([r2(g.X(u)), r2(g.th(u))]);
  }
  return {
    side: g.side, edgeX: g.edgeX, yb: g.yb, L: r2(g.L), a: r2(g.a), b: r2(g.b), line, th,
    twigs: g.twigs.map((t) => ({ x0: r2(t.x0), x1: r2(t.x1), up: t.up, reach: r2(t.reach) })),
  };
}

// The held slots of a flock: each bird's slot ± 57.5, sorted by lo.
export function heldOf(g) {
  const out = [];
  for (let i = 0; i < g.n; i++) { const x = slotX(g, i); out.push([r2(x - HELD_HALF), r2(x + HELD_HALF)]); }
  return out.sort((p, q) => p[0] - q[0]);
}

// ---- drawing ----
const LEAVES = [[0, 'end', [-40, -5, 28]], [0, 'mid', [55]], [1, 'end', [35, 0, -30]], [1, 'mid', [-50]], [2, 'end', [-30, 10]], [3, 'end', [25, -15]], [-1, 'tip', [-12, 14]]];
function el(doc, name, attrs) {
  const e = doc.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  return e;
}
function drawInto(doc, grp, g) {
  const H = g.scr.h;
  const sy = (y) => H - y;
  const pt = (x, y) => `${x.toFixed(2)},${sy(y).toFixed(2)}`;
  const outline = (dy) => {
    const top = [], bot = [];
    for (let i = 0; i <= 64; i++) { const u = i / 64; top.push(pt(g.X(u), g.Y(u) + 0.6 + dy)); bot.push(pt(g.X(u), g.Y(u) - g.th(u) + dy)); }
    return `M${top.join(' L')} L${bot.reverse().join(' L')} Z`;
  };
  const line = (f) => { const ps = []; for (let i = 0; i <= 64; i++) { const u = i / 64; ps.push(pt(g.X(u), f(u))); } return `M${ps.join(' L')}`; };
  grp.appendChild(el(doc, 'path', { d: outline(-4), fill: '#000', 'fill-opacity': 0.28, filter: 'url(#soft)' }));
  for (const t of g.twigs) grp.appendChild(el(doc, 'path', { d: `M${pt(...t.s)} Q${pt(...t.c)} ${pt(...t.end)}`, stroke: '#2f1b12', 'stroke-width': t.w, fill: 'none', 'stroke-linecap': 'round' }));
  grp.appendChild(el(doc, 'path', { d: outline(0), fill: 'url(#bark)' }));
  grp.appendChild(el(doc, 'path', { d: line((u) => g.Y(u) - g.th(u) + 0.7), stroke: '#160a05', 'stroke-width': 1.3, 'stroke-opacity': 0.8, fill: 'none' }));
  grp.appendChild(el(doc, 'path', { d: line((u) => g.Y(u) - 0.6), stroke: '#7a4b30', 'stroke-width': 1, 'stroke-opacity': 0.85, fill: 'none', 'stroke-linecap': 'round' }));
  for (const [u, ry] of [[0.3, 1.3], [0.57, 1.0]]) {
    grp.appendChild(el(doc, 'ellipse', { cx: g.X(u).toFixed(2), cy: sy(g.Y(u) - 0.55 * g.th(u)).toFixed(2), rx: 1.6 * ry, ry, fill: '#1c0e08', 'fill-opacity': 0.75 }));
  }
  let k = 0;
  for (const [ti, at, rots] of LEAVES) {
    let p;
    if (ti < 0) p = [g.X(1), g.Y(1) - 1.5];
    else { const t = g.twigs[ti]; p = at === 'end' ? t.end : [(t.s[0] + t.end[0]) / 2, (t.s[1] + t.end[1]) / 2]; }
    rots.forEach((r, j) => {
      const deep = j % 2 === 0;
      const s = 0.75 + 0.12 * ((7 * k) % 3);
      const rot = g.side > 0 ? 180 + r : r;
      const leaf = el(doc, 'g', { transform: `translate(${pt(...p)}) rotate(${-rot}) scale(${s.toFixed(2)})` });
      leaf.appendChild(el(doc, 'path', { d: 'M0,0 C5,-7 15,-7 21,0 Z', fill: deep ? '#0e5c3a' : '#178a52' }));
      leaf.appendChild(el(doc, 'path', { d: 'M0,0 C5,7 15,7 21,0 Z', fill: deep ? '#0a4a2f' : '#0f6a40' }));
      leaf.appendChild(el(doc, 'path', { d: 'M1,0 Q11,-0.8 20,0', stroke: '#06301d', 'stroke-width': 0.8, fill: 'none' }));
      grp.appendChild(leaf);
      k += 1;
    });
  }
  const S = g.side;
  for (const [ti, r, fill, dx, dy] of [[1, 3.4, '#8c1532', 6, -7], [1, 2.9, '#a01b3c', -2, -11], [2, 2.6, '#8c1532', 3, -8], [0, 2.8, '#8c1532', 4, 5]]) {
    const e = g.twigs[ti].end;
    grp.appendChild(el(doc, 'circle', { cx: (e[0] + S * dx).toFixed(2), cy: sy(e[1] + dy).toFixed(2), r, fill }));
  }
}

// The branch: its geometry at the drawn extra and, when the page can draw,
// its SVG. Without a document that draws (a test) it has no drawing.
export function makeBranch(scr, n, side, extra0 = 0, doc = null, win = null) {
  let g = geometry(scr, n, side, extra0);
  const drawable = !!(doc && doc.createElementNS);
  let svg = null, grp = null;
  if (drawable) {
    svg = el(doc, 'svg', { width: scr.w, height: scr.h, viewBox: `0 0 ${scr.w} ${scr.h}` });
    Object.assign(svg.style, { position: 'fixed', left: '0', top: '0', overflow: 'visible', pointerEvents: 'none', zIndex: '1' });
    const defs = el(doc, 'defs', {});
    const bark = el(doc, 'linearGradient', { id: 'bark', gradientUnits: 'userSpaceOnUse', x1: g.edgeX, y1: 0, x2: g.X(1), y2: 0 });
    bark.appendChild(el(doc, 'stop', { offset: 0, 'stop-color': '#2a1710' }));
    bark.appendChild(el(doc, 'stop', { offset: 1, 'stop-color': '#4a2c1d' }));
    const soft = el(doc, 'filter', { id: 'soft' });
    soft.appendChild(el(doc, 'feGaussianBlur', { stdDeviation: 3 }));
    defs.appendChild(bark);
    defs.appendChild(soft);
    svg.appendChild(defs);
    grp = el(doc, 'g', {});
    svg.appendChild(grp);
    drawInto(doc, grp, g);
  }
  const br = {
    get a() { return g.a; }, get b() { return g.b; }, get yb() { return g.yb; }, get extra() { return g.e; },
    side, L0: g.L0, span0: g.span0, el: svg, n,
    y: (x) => g.y(x),
    shape: () => ({ a: g.a, b: g.b, side, line: shareOf(g).line }),
    share: (e = g.e) => shareOf(e === g.e ? g : geometry(scr, n, side, e)),
    held: () => heldOf(g),
    setExtra(e) {
      g = geometry(scr, n, side, e);
      if (grp) { while (grp.firstChild) grp.removeChild(grp.firstChild); drawInto(doc, grp, g); }
    },
    // Grows from a speck at the edge's feet line to its size over 1.4 s.
    grow() {
      if (!grp || !win) return;
      const ox = g.edgeX, oy = scr.h - g.yb;
      grp.style.transformOrigin = `${ox}px ${oy}px`;
      grp.style.transform = 'scale(0.02)';
      win.requestAnimationFrame(() => win.requestAnimationFrame(() => {
        grp.style.transition = 'transform 1.4s cubic-bezier(0.2, 0.8, 0.2, 1)';
        grp.style.transform = 'scale(1)';
      }));
    },
    fadeOut() {
      if (!svg) return;
      svg.style.transition = 'opacity 0.4s';
      svg.style.opacity = '0';
    },
  };
  return br;
}
