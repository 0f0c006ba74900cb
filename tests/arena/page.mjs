// Loads the arena's simulation the way the page and the golden self-test do: the eleven
// scripts in their order as plain scripts in a fresh realm, with no `module` or `require`.
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

export const ARENA_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../src/arena");
export const SIM_SCRIPTS = [
  "sim/world.js", "sim/kits.js", "sim/courses.js", "sim/view.js",
  "modes/perchrun.js", "modes/sandbox.js", "modes/raid.js", "modes/hill.js", "modes/relay.js", "modes/dance.js",
  "sim/index.js",
];
export const BOT_SCRIPTS = [
  "bots/perchrun-bot.js", "bots/nav.js", "bots/raid-bot.js", "bots/hill-bot.js", "bots/relay-bot.js",
  "bots/dance-bot.js", "bots/play.js",
];
export const RENDER_SCRIPTS = [
  "render/interp.js", "render/coords.js", "render/clipmap.js", "render/input.js", "render/hud.js", "render/loop.js",
  "render/fake-view.js", "render/glb-json.js",
];

export function loadScripts(files) {
  const context = vm.createContext({});
  for (const f of files) vm.runInContext(fs.readFileSync(path.join(ARENA_DIR, f), "utf8"), context, { filename: f });
  return context;
}

export const FIXTURES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../fixtures");
