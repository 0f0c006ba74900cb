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

  return Object.freeze({ BIT, KEYS, createKeys });
});
0 && (module.exports = { BIT, KEYS, createKeys });
