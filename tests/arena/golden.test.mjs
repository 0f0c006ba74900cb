// The golden replays the arena's self-test plays: every row must still give its recorded hash
// and tick count, whether the simulation runs as page scripts or as modules. On a mismatch
// the actual values are printed; a deliberate rule change means running
// tools/arena-golden.mjs again and checking the new fixture in.
import test from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import sim from "../../src/arena/sim/index.js";
import { loadScripts, SIM_SCRIPTS, FIXTURES } from "./page.mjs";

const read = (name) => fs.readFileSync(path.join(FIXTURES, name), "utf8");
const fixture = JSON.parse(read("arena-golden.json"));

// What the page reports per row.
function rows(arena, fx) {
  return fx.replays.map((e) => {
    const r = arena.replay(e.replay);
    return { name: e.name, want: e.hash, got: r.finalHash, wantTicks: e.ticks, ticks: r.ticks, same: r.finalHash === e.hash && r.ticks === e.ticks };
  });
}

test("the golden fixture covers every public mode and the sandbox", () => {
  const modes = new Set(fixture.replays.map((e) => e.replay.config.mode));
  assert.deepEqual([...modes].sort(), [...Object.keys(sim.MODES), "sandbox"].sort());
  for (const e of fixture.replays) {
    assert.equal(typeof e.name, "string");
    assert.ok(Number.isInteger(e.hash) && e.hash >= 0, e.name);
    assert.ok(Number.isInteger(e.ticks) && e.ticks > 0, e.name);
  }
});

for (const [how, arena] of [["as modules", sim], ["as page scripts", loadScripts(SIM_SCRIPTS).BrambleArena]]) {
  test(`every golden replay keeps its hash and ticks ${how}`, () => {
    for (const row of rows(arena, fixture)) {
      assert.ok(row.same, `${row.name}: got hash ${row.got} after ${row.ticks} ticks, fixture has ${row.want} after ${row.wantTicks}`);
    }
  });
}

test("the broken fixtures fail the check", () => {
  const bad = JSON.parse(read("arena-golden-bad-hash.json"));
  const out = rows(sim, bad);
  assert.equal(out.length, 1);
  // The replay itself is sound and plays to the end; only the recorded hash is wrong.
  assert.equal(out[0].ticks, out[0].wantTicks);
  assert.equal(out[0].same, false);
  assert.throws(() => JSON.parse(read("arena-golden-not-json.json")), SyntaxError);
});
