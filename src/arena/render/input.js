// Keys to the simulation's input bits, by physical key code so every keyboard layout plays
// with the same keys. Loads as a page script (registered as "input.js" in BrambleArenaParts,
// page global ArenaInput) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["input.js"] = globalThis.ArenaInput = factory();
  }
})(function () {
  "use strict";

  const BIT = Object.freeze({ left: 1, right: 2, jump: 4, power: 8, down: 16 });
  const KEYS = Object.freeze({
    KeyA: BIT.left, ArrowLeft: BIT.left,
    KeyD: BIT.right, ArrowRight: BIT.right,
    KeyW: BIT.jump, Space: BIT.jump, ArrowUp: BIT.jump,
    ShiftLeft: BIT.power, ShiftRight: BIT.power, KeyE: BIT.power,
    KeyS: BIT.down, ArrowDown: BIT.down,
  });
  const isGameKey = (code) => Object.prototype.hasOwnProperty.call(KEYS, code);

  // The held set; down and up answer whether the key is one of the game's.
  function createKeys() {
    const held = new Set();
    return {
      down(code) {
        if (!isGameKey(code)) return false;
        held.add(code);
        return true;
      },
      up(code) {
        if (!isGameKey(code)) return false;
        held.delete(code);
        return true;
      },
      clear: () => held.clear(),
      bits() {
        let b = 0;
        for (const c of held) b |= KEYS[c];
        return b;
      },
    };
  }

  const WORLD_W = 1600;
  const WORLD_H = 900;

  // The index of the front-most window at a world point (highest z; the first of equal z),
  // right and bottom edges not included; -1 for none.
  function windowAt(windows, x, y) {
    let at = -1;
    (windows || []).forEach((w, i) => {
      if (x >= w.x && x < w.x + w.w && y >= w.y && y < w.y + w.h && (at < 0 || w.z > windows[at].z)) at = i;
    });
    return at;
  }

  const clamp = (v, lo, hi) => Math.min(Math.max(v, lo), Math.max(lo, hi));

  // A pointer drag of one window. `take()` gives the wanted place once per change, as the
  // simulation's drag command, so a drag held still sends one command and not one a tick.
  function createDrag() {
    let grab = null;
    return {
      // What the press found: "grab", "fixed" or "none".
      press(point, windows) {
        grab = null;
        const i = windowAt(windows, point.x, point.y);
        if (i < 0) return "none";
        const w = windows[i];
        if (w.fixed) return "fixed";
        grab = { w: i, dx: point.x - w.x, dy: point.y - w.y, ww: w.w, wh: w.h, x: Math.round(w.x), y: Math.round(w.y), fresh: false };
        return "grab";
      },
      move(point) {
        if (!grab) return;
        const x = Math.round(clamp(point.x - grab.dx, 0, WORLD_W - grab.ww));
        const y = Math.round(clamp(point.y - grab.dy, 0, WORLD_H - grab.wh));
        if (x === grab.x && y === grab.y) return;
        grab.x = x;
        grab.y = y;
        grab.fresh = true;
      },
      take() {
        if (!grab || !grab.fresh) return null;
        grab.fresh = false;
        return { w: grab.w, x: grab.x, y: grab.y };
      },
      release() {
        grab = null;
      },
      get grabbed() {
        return grab ? grab.w : -1;
      },
    };
  }

  return Object.freeze({ BIT, KEYS, createKeys, windowAt, createDrag });
});
0 && (module.exports = { BIT, KEYS, createKeys, windowAt, createDrag });
