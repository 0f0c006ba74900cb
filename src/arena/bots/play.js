// A whole match with the mode's bot in every seat. Loads as a page script (registered as
// "play.js" in BrambleArenaParts) or as a CommonJS module; see sim/world.js for the wrapper.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["play.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const Sim = require("../sim/index.js");
  const { createRaidBot } = require("./raid-bot.js");
  const { createHillBot } = require("./hill-bot.js");
  const { createRelayBot } = require("./relay-bot.js");
  const { createDanceBot } = require("./dance-bot.js");

  const MAKERS = Object.freeze({ raid: createRaidBot, hill: createHillBot, relay: createRelayBot, dance: createDanceBot });
  const MODES_WITH_BOTS = Object.freeze(Object.keys(MAKERS));

  function botFor(mode) {
    if (!Object.prototype.hasOwnProperty.call(MAKERS, mode)) throw new Error("no bot for mode " + mode);
    return MAKERS[mode];
  }

  function playMatch(config, maxTicks) {
    const make = botFor(config && config.mode);
    const state = Sim.createMatch(config);
    const bots = state.players.map((_, i) => make(state, i));
    const cap = maxTicks === undefined ? Sim.MODES[state.mode].timeCapTicks + 10 : maxTicks;
    const frames = [];
    while (Sim.result(state) === null && state.tick < cap) {
      const frame = bots.map((b) => b.input(state));
      frames.push(frame);
      Sim.step(state, frame);
    }
    return { result: Sim.result(state), frames, hash: Sim.hash(state), ticks: state.tick, state };
  }

  return Object.freeze({ botFor, playMatch, MODES_WITH_BOTS });
});
0 && (module.exports = { botFor, playMatch, MODES_WITH_BOTS });
