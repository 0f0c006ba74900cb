// Corvan's page-only modules are inlined into his page and not served; his
// studio (which the arena imports) and door.js are served.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { SOURCE_ONLY } from '../../tools/pages.mjs';

const DIR = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src', '3d', 'hero-corvan');

test('every module in his folder is either inlined into his page or one of the served two', () => {
  const served = ['studio.js', 'door.js'];
  for (const f of fs.readdirSync(DIR).filter((n) => n.endsWith('.js'))) {
    const inlined = SOURCE_ONLY.includes(`3d/hero-corvan/${f}`);
    assert.ok(inlined !== served.includes(f), `${f}: ${inlined ? 'inlined' : 'served'}`);
  }
  // the studio stands alone: the arena loads it as it is
  assert.doesNotMatch(fs.readFileSync(path.join(DIR, 'studio.js'), 'utf8'), /^import /m);
});

test('his frame-cost line: percentiles with and without effects and by half', async () => {
  const { frameStats } = await import('../../src/3d/hero-corvan/character.js');
  const s = [...Array(10)].map((_, i) => ({ ms: i < 5 ? 1 : 3, load: i < 5 ? 0 : 4 }));
  assert.equal(frameStats(s), 'perf frames (10-60 s): all p50 3.00 p95 3.00 ms (10); with effects p50 3.00 p95 3.00 ms (5); without p50 1.00 p95 1.00 ms (5); first half p50 1.00 p95 1.00 ms (5), second half p50 3.00 p95 3.00 ms (5); most effects at once 4');
});
