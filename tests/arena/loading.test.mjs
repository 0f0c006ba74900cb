// The modes, bots and render helpers load both ways: as plain page scripts registering under
// their file names, and as modules whose ES named exports are exactly their CommonJS exports.
import test from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { loadScripts, SIM_SCRIPTS, BOT_SCRIPTS, RENDER_SCRIPTS } from "./page.mjs";
import Bot from "../../src/arena/bots/perchrun-bot.js";
import Play from "../../src/arena/bots/play.js";

const OWN = [...SIM_SCRIPTS.filter((f) => !/world|kits|courses|index/.test(f)), ...BOT_SCRIPTS, ...RENDER_SCRIPTS];

test("as page scripts every file registers under its name, with its page globals", () => {
  const page = loadScripts([...SIM_SCRIPTS, ...BOT_SCRIPTS, ...RENDER_SCRIPTS]);
  for (const f of [...SIM_SCRIPTS, ...BOT_SCRIPTS, ...RENDER_SCRIPTS]) {
    assert.equal(typeof page.BrambleArenaParts[path.basename(f)], "object", f);
  }
  assert.deepEqual(Object.keys(page.BrambleArena.MODES), ["perchrun", "raid", "hill", "relay", "dance"]);
  assert.equal(page.ArenaInterp, page.BrambleArenaParts["interp.js"]);
  assert.equal(page.ArenaCoords, page.BrambleArenaParts["coords.js"]);
  // The page's bots play exactly as the modules do.
  const config = { mode: "perchrun", seed: 3, course: "zigzag", players: [{ id: "a", kit: "toffee" }] };
  assert.equal(page.BrambleArenaParts["perchrun-bot.js"].runPerchBot(config).hash, Bot.runPerchBot(config).hash);
  const dance = { mode: "dance", seed: 3, players: [{ id: "a", kit: "pipa" }, { id: "b", kit: "jolter" }] };
  assert.equal(page.BrambleArenaParts["play.js"].playMatch(dance).hash, Play.playMatch(dance).hash);
});

test("as modules the ES named exports are the CommonJS exports", async () => {
  for (const f of OWN) {
    const ns = await import(`../../src/arena/${f}`);
    const names = Object.keys(ns).filter((k) => k !== "default").sort();
    assert.deepEqual(names, Object.keys(ns.default).sort(), f);
    for (const k of names) assert.equal(ns[k], ns.default[k], `${f} ${k}`);
  }
});
