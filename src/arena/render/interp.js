// The blend drawn between two ticks: the older view A and the newer B. Positions slide;
// everything discrete is B's; a jump of more than SNAP px (a blink, a door, a respawn) is
// drawn at B rather than sliding across. Loads as a page script (registered as "interp.js"
// in BrambleArenaParts and set as the page global ArenaInterp) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["interp.js"] = globalThis.ArenaInterp = factory();
  }
})(function () {
  "use strict";

  const SNAP = 120;
  const BOX = ["x", "y", "w", "h"];
  const BODY = ["x", "y", "w", "h", "vx", "vy"];

  const mix = (a, b, t) => a + (b - a) * t;

  function snapped(a, b) {
    return Math.abs(b.x - a.x) > SNAP || Math.abs(b.y - a.y) > SNAP;
  }

  function blend(a, b, t, keys) {
    const out = Object.assign({}, b);
    for (const k of keys) {
      if (typeof a[k] === "number" && typeof b[k] === "number") out[k] = mix(a[k], b[k], t);
    }
    return out;
  }

  function byId(list) {
    const map = new Map();
    if (Array.isArray(list)) for (const e of list) if (e) map.set(e.id, e);
    return map;
  }

  const noCarrier = (item) => item.carrier === null || item.carrier === undefined;

  function lerpView(A, B, a) {
    if (!B) return A || null;
    if (!A || A === B) return B;
    const t = typeof a === "number" && a > 0 ? Math.min(a, 1) : 0;
    const out = Object.assign({}, B);
    out.tick = mix(A.tick, B.tick, t);
    if (Array.isArray(B.windows)) {
      const old = byId(A.windows);
      out.windows = B.windows.map((w) => {
        const o = old.get(w.id);
        return o && !snapped(o, w) ? blend(o, w, t, BOX) : w;
      });
    }
    if (Array.isArray(B.players)) {
      const old = byId(A.players);
      out.players = B.players.map((p) => {
        const o = old.get(p.id);
        if (!o || snapped(o, p)) return p;
        const q = blend(o, p, t, BODY);
        if (o.anim === p.anim && p.animT >= o.animT) q.animT = mix(o.animT, p.animT, t);
        return q;
      });
    }
    if (A.flag && B.flag) out.flag = blend(A.flag, B.flag, t, ["x", "y"]);
    if (A.item && B.item && noCarrier(A.item) && noCarrier(B.item)) out.item = blend(A.item, B.item, t, ["x", "y"]);
    return out;
  }

  return Object.freeze({ lerpView, SNAP });
});
0 && (module.exports = { lerpView, SNAP });
