// When a companion page hands a new picture to the web view, and how its
// renderer is made. Every picture handed over makes the web view composite
// the stage again, which on a software renderer costs many times what the
// drawing itself does; so a pose that barely changes is drawn less often
// (the behaviour still steps every frame), and a software renderer is asked
// for no multisampling.

import RENDERERS from '../../renderers.json' with { type: 'json' };

export const PACE = Object.freeze({
  MOVE_PT: 1, // a body point this far from where it was last drawn: draw now
  SLOW_MS: 200, // a pose that barely changes is still drawn this often
});

// Whether this frame is drawn. s: first (nothing drawn yet), held (being
// dragged), viewChanged (the canvas moved or was resized: it must be drawn
// again or it shows a stale or cleared picture), moved (points, the largest
// move of a body point since the last drawn frame), sinceMs (since then),
// slowMs (a page's own slow rate, for a body whose every moving part is
// among its points; the shared one when not given).
export function drawDue(s) {
  if (s.first || s.held || s.viewChanged) return true;
  if (!(s.moved < PACE.MOVE_PT)) return true; // also an unknown move
  return s.sinceMs >= (s.slowMs ?? PACE.SLOW_MS);
}

// The largest distance between matching points of two lists ({x, y}); two
// lists that do not match count as a move without limit.
export function largestMove(a, b) {
  if (!a || !b || a.length !== b.length) return Infinity;
  let m = 0;
  for (let i = 0; i < a.length; i++) m = Math.max(m, Math.hypot(a[i].x - b[i].x, a[i].y - b[i].y));
  return m;
}

// The pacing of one page: next() answers whether this frame is drawn and,
// when it is, remembers what was drawn.
export function drawPacer() {
  let last = null;
  return {
    next(now, { pts, held, view, slowMs }) {
      const key = view ? view.join(',') : '';
      const due = drawDue({
        first: !last,
        held: !!held,
        viewChanged: !!last && key !== last.key,
        moved: last ? largestMove(pts, last.pts) : Infinity,
        sinceMs: last ? now - last.at : Infinity,
        slowMs,
      });
      if (due) last = { key, at: now, pts: (pts || []).map((p) => ({ x: p.x, y: p.y })) };
      return due;
    },
  };
}

// Renderers that draw on the processor, by a part of their name (the native
// side reads the same table): multisampling there costs every fragment
// several times over.
const SOFTWARE = RENDERERS.software.map((s) => s.toLowerCase());

// The renderer's options for a GL renderer's name (an unknown name keeps
// the full options: most desktops have a graphics card).
export function rendererPolicy(name) {
  const lower = String(name || '').toLowerCase();
  const software = SOFTWARE.some((s) => lower.includes(s));
  return { name: String(name || ''), software, antialias: !software };
}

// The GL renderer's name as a throwaway context reports it ('' when none).
export function glRendererName(doc) {
  try {
    const gl = doc.createElement('canvas').getContext('webgl2') || doc.createElement('canvas').getContext('webgl');
    if (!gl) return '';
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const name = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) || '');
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return name;
  } catch (e) {
    return '';
  }
}
