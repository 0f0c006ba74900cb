// The sandbox: no rules and no end, the desk where the bots probe their routes. Never listed
// among the public modes. Loads as a page script (registered as "sandbox.js" in
// BrambleArenaParts) or as a CommonJS module; see sim/world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["sandbox.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function () {
  "use strict";

  const MODE = Object.freeze({
    id: "sandbox",
    name: "Sandbox",
    timeCapTicks: 0,
    players: Object.freeze({ min: 1, max: 4 }),
    drag: Object.freeze({ charges: 0, recharge: 1, cooldown: 0, speed: 192 }),
    setup() {},
    tick() {},
    result: () => null,
    view: () => ({}),
    score: () => 0,
  });

  return Object.freeze({ MODE });
});
0 && (module.exports = { MODE });
