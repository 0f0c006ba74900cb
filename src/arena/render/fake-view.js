// A made-up view state for looking at and timing the renderer without a simulation: up to 16
// windows of every skin and up to four bodies walking the taskbar, cycling their animations.
// No page loads it. Loads as a page script (registered as "fake-view.js" in BrambleArenaParts)
// or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["fake-view.js"] = factory();
  }
})(function () {
  "use strict";

  const KITS = ["pipa", "toffee", "jolter", "corvan"];
  const BOX = { pipa: [40, 44], toffee: [56, 52], jolter: [40, 96], corvan: [40, 104] };
  const SKINS = ["notes", "music", "photos", "code", "mail", "folder", "calendar", "browser"];
  const CYCLE = ["idle", "run", "jump", "fall", "land", "crouch", "stun", "win", "dance1"];

  function fakeView({ tick = 0, players = 4, windows = 16, mode = "perchrun" } = {}) {
    const wins = [];
    for (let i = 0; i < Math.min(16, windows); i++) {
      const col = i % 4;
      const row = Math.floor(i / 4);
      wins.push({
        id: i, x: 40 + col * 390 + (row % 2) * 40, y: 60 + row * 180, w: 300 - (i % 3) * 30, h: 160 + (i % 2) * 40,
        z: i + 1, fixed: i === 5, dragBy: null, skin: SKINS[i % SKINS.length],
      });
    }
    const ps = [];
    for (let i = 0; i < Math.min(4, players); i++) {
      const kit = KITS[i];
      const [w, h] = BOX[kit];
      const phase = (tick + i * 97) % 1200;
      const x = 100 + i * 360 + (phase < 600 ? phase : 1200 - phase) * 0.4;
      ps.push({
        id: "p" + i, kit, team: i, x, y: 852 - h, w, h, vx: 0, vy: 0, face: phase < 600 ? 1 : -1,
        anim: CYCLE[Math.floor((tick + i * 60) / 120) % CYCLE.length], animT: (tick + i * 60) % 120,
        power: { state: "ready", t: 0, cd: 0 }, grounded: true, done: false, drag: { charges: 3, max: 3, cd: 0 },
      });
    }
    const view = {
      tick, mode, course: null, timeLeftTicks: 5400 - tick, world: { w: 1600, h: 900, taskbarY: 852 },
      windows: wins, players: ps, scores: {}, events: [],
    };
    if (mode === "perchrun" && wins.length) view.flag = { x: wins[0].x + 40, y: wins[0].y, w: 46, h: 70, windowId: 0 };
    return view;
  }

  return Object.freeze({ fakeView, KITS, SKINS });
});
0 && (module.exports = { fakeView, KITS, SKINS });
