// The net scripts as the arena page loads them: plain scripts registering their globals.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import vm from "node:vm";
import { fileURLToPath } from "node:url";

const NET = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../../src/arena/net");

test("each net file registers in BrambleArenaParts and sets its page global", () => {
  const page = vm.createContext({ URL, URLSearchParams, setTimeout, clearTimeout, console });
  page.globalThis = page;
  const files = { "api.js": "ArenaApi", "solo.js": "ArenaSolo", "live.js": "ArenaLive", "guards.js": "ArenaGuards", "practice.js": "ArenaPractice" };
  for (const file of Object.keys(files)) {
    vm.runInContext(fs.readFileSync(path.join(NET, file), "utf8"), page, { filename: file });
  }
  for (const [file, global] of Object.entries(files)) {
    assert.ok(page[global], global);
    assert.equal(page.BrambleArenaParts[file], page[global], file);
  }
  assert.equal(page.ArenaApi.cleanBase("https://a.example.org/"), "https://a.example.org");
  assert.equal(page.ArenaLive.INPUT_DELAY, 2);
  assert.equal(page.ArenaSolo.MAX_GHOSTS, 3);
  assert.deepEqual(Object.keys(page.ArenaPractice.SEATS), ["raid", "hill", "relay", "dance"]);
  assert.equal(page.ArenaGuards.REFUSED, 4001);
});
