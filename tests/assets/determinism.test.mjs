import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';
import { heroDir } from './helpers.mjs';
import { buildHero } from '../../tools/assets/build.mjs';

const sha = (f) => crypto.createHash('sha256').update(fs.readFileSync(f)).digest('hex');

test('a second build of the heroes gives the same bytes', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramble-again-'));
  try {
    for (const hero of ['hero-jolter', 'hero-corvan']) {
      const written = await buildHero(hero, dir);
      assert.ok(written.length > 0);
      const first = await heroDir(hero);
      for (const { file } of written) assert.equal(sha(path.join(dir, file)), sha(path.join(first, file)), `${file} differs between builds`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
