// The one letterbox between world px and the canvas, shared by the renderer and the pointer
// drags. Loads as a page script (registered as "coords.js" in BrambleArenaParts and set as the
// page global ArenaCoords) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["coords.js"] = globalThis.ArenaCoords = factory();
  }
})(function () {
  "use strict";

  const WORLD_W = 1600;
  const WORLD_H = 900;
  const TASKBAR_H = 48;

  // The world fitted into the view with its aspect kept, centred.
  function letterbox(viewW, viewH) {
    const vw = Number(viewW);
    const vh = Number(viewH);
    if (!(vw > 0) || !(vh > 0) || !Number.isFinite(vw) || !Number.isFinite(vh)) {
      return { scale: 0, x: 0, y: 0, w: 0, h: 0 };
    }
    const scale = Math.min(vw / WORLD_W, vh / WORLD_H);
    const w = WORLD_W * scale;
    const h = WORLD_H * scale;
    return { scale, x: (vw - w) / 2, y: (vh - h) / 2, w, h };
  }

  function screenToWorld(lb, sx, sy) {
    if (!lb || !(lb.scale > 0)) return { x: NaN, y: NaN, inside: false };
    const x = (sx - lb.x) / lb.scale;
    const y = (sy - lb.y) / lb.scale;
    return { x, y, inside: x >= 0 && x <= WORLD_W && y >= 0 && y <= WORLD_H };
  }

  function worldToScreen(lb, wx, wy) {
    return { x: lb.x + wx * lb.scale, y: lb.y + wy * lb.scale };
  }

  // The letterbox as GL counts a viewport and scissor: from the canvas's bottom edge.
  function scissorBox(lb, viewH) {
    if (!lb || !(lb.scale > 0)) return { x: 0, y: 0, w: 0, h: 0 };
    return { x: lb.x, y: Number(viewH) - lb.y - lb.h, w: lb.w, h: lb.h };
  }

  return Object.freeze({ WORLD_W, WORLD_H, TASKBAR_H, letterbox, screenToWorld, worldToScreen, scissorBox });
});
0 && (module.exports = { WORLD_W, WORLD_H, TASKBAR_H, letterbox, screenToWorld, worldToScreen, scissorBox });
