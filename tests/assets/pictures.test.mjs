import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import sharp from 'sharp';
import { assetsDir } from './helpers.mjs';
import { buildPictures } from '../../tools/assets/build.mjs';
import { PICTURES, SUBJECTS, CHIP, FACE, renderPictures } from '../../tools/assets/pictures/render.mjs';

const OUT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../tools/assets/pictures/out');
const BUNDLE = [
  'stage-coat-bw.webp', 'stage-coat-orange.webp', 'stage-coat-tuxedo.webp', 'stage-colour-bluebird.webp', 'stage-colour-canary.webp', 'stage-colour-crow.webp',
  'bar-bluebird.webp', 'bar-bluebird-canary.webp', 'bar-bluebird-crow.webp', 'bar-cat-toffee.webp', 'bar-cat-toffee-bw.webp', 'bar-cat-toffee-orange.webp', 'bar-hero-corvan.webp', 'bar-hero-jolter.webp',
];
const raw = (buf) => sharp(buf).ensureAlpha().raw().toBuffer({ resolveWithObject: true });

const built = (async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramble-pictures-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  await buildPictures(dir);
  return dir;
})();

test('every picture of the bundle: round chips with clear corners, the wallpapers', async () => {
  const dir = await built;
  assert.deepEqual([...PICTURES].sort(), [...BUNDLE].sort(), 'the renderer makes exactly the bundle\'s pictures');
  for (const name of BUNDLE) {
    const { data, info } = await raw(fs.readFileSync(path.join(dir, name)));
    const size = name.startsWith('bar-') ? CHIP : FACE;
    assert.deepEqual([info.width, info.height], [size, size], name);
    assert.equal((await sharp(path.join(dir, name)).metadata()).format, 'webp', name);
    const alpha = (x, y) => data[(y * size + x) * 4 + 3];
    for (const [x, y] of [[0, 0], [size - 1, 0], [0, size - 1], [size - 1, size - 1]]) assert.ok(alpha(x, y) < 8, `${name}: corner ${x},${y} is clear`);
    assert.ok(alpha(size / 2, size / 2) > 247 && alpha(size / 2, 3) > 200, `${name}: the disc is opaque`);
  }
  for (const n of ['whiteboard-day.webp', 'whiteboard-night.webp']) {
    const m = await sharp(path.join(dir, 'arena/assets', n)).metadata();
    assert.deepEqual([m.format, m.width, m.height], ['webp', 1600, 900], n);
  }
  const mean = async (f) => (await sharp(path.join(dir, 'arena/assets', f)).stats()).channels.slice(0, 3).reduce((s, c) => s + c.mean, 0) / 3;
  assert.ok(await mean('whiteboard-day.webp') > 2 * await mean('whiteboard-night.webp'), 'the night board is the dark one');
});

test('each coat and colouring has its own face', async () => {
  const dir = await built;
  const centre = async (f) => { const { data, info } = await raw(fs.readFileSync(path.join(dir, f))); let s = [0, 0, 0], n = 0; for (let y = info.height / 4; y < info.height * 3 / 4; y++) for (let x = info.width / 4; x < info.width * 3 / 4; x++) { const o = (y * info.width + x) * 4; s = s.map((v, k) => v + data[o + k]); n++; } return s.map((v) => v / n); };
  const [tux, bw, orange] = await Promise.all(['bar-cat-toffee.webp', 'bar-cat-toffee-bw.webp', 'bar-cat-toffee-orange.webp'].map(centre));
  assert.ok(tux[0] > tux[2] + 40 && orange[0] > orange[2] + 40, 'Toffee\'s tuxedo and orange faces are ginger');
  assert.ok(bw[0] < tux[0] - 60, 'the black-and-white face is darker');
  const [blue, canary, crow] = await Promise.all(['bar-bluebird.webp', 'bar-bluebird-canary.webp', 'bar-bluebird-crow.webp'].map(centre));
  assert.ok(canary[1] > blue[1] && canary[2] < blue[2], 'the canary is yellower than the bluebird');
  assert.ok(crow.every((c, k) => c < blue[k]), 'the crow is the darkest');
});

// The pictures are kept in the tree; this checks that the models still give them.
// Re-render with: node tools/assets/build.mjs <dir> && node tools/assets/pictures/render.mjs <dir> tools/assets/pictures/out
const chromium = process.env.BRAMBLE_CHROMIUM || '/usr/bin/chromium';
test('the kept pictures are what the renderer makes from the models today', { skip: !fs.existsSync(chromium) && `no browser at ${chromium}` }, async () => {
  const fresh = await renderPictures(await assetsDir());
  const own = new Set(SUBJECTS.filter((s) => s.id === 'cat-toffee' || s.id === 'bluebird').flatMap((s) => s.looks.flatMap((l) => [l.bar, l.face])));
  for (const [name, buf] of Object.entries(fresh)) {
    const a = await raw(buf), b = await raw(fs.readFileSync(path.join(OUT, name)));
    let diff = 0;
    for (let i = 0; i < a.data.length; i++) diff += Math.abs(a.data[i] - b.data[i]);
    const mean = diff / a.data.length;
    // Other companions' models are tuned elsewhere; only a changed look fails for them.
    assert.ok(mean < (own.has(name) ? 3 : 12), `${name} differs from its kept copy by ${mean.toFixed(2)} per channel: render the pictures again`);
  }
});
