#!/usr/bin/env node
// Builds the companions' model, clip and picture files into <outdir>/3d/<id>/.
// Usage: node tools/assets/build.mjs <outdir> [hero ...]
import fs from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const HEROES = {
  'hero-jolter': () => import('./jolter/files.mjs'),
  bluebird: () => import('./pipa/files.mjs'),
  'cat-toffee': () => import('./toffee/files.mjs'),
  'hero-corvan': () => import('./corvan/files.mjs'),
};

export async function buildHero(id, outdir, log = () => {}) {
  const mod = await HEROES[id]();
  const files = await mod.files();
  const dir = path.join(outdir, '3d', id);
  await fs.mkdir(dir, { recursive: true });
  const written = [];
  for (const [name, data] of Object.entries(files)) {
    const buf = typeof data === 'string' ? Buffer.from(data) : Buffer.from(data.buffer ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength) : data);
    await fs.mkdir(path.dirname(path.join(dir, name)), { recursive: true });
    await fs.writeFile(path.join(dir, name), buf);
    written.push({ file: `3d/${id}/${name}`, bytes: buf.length });
    log(`wrote 3d/${id}/${name} (${buf.length} bytes)`);
  }
  return written;
}

export async function buildAll(outdir, ids = Object.keys(HEROES), log = () => {}) {
  const all = [];
  for (const id of ids) {
    if (!HEROES[id]) throw new Error(`unknown companion ${id}`);
    all.push(...(await buildHero(id, outdir, log)));
  }
  return all;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [outdir, ...ids] = process.argv.slice(2);
  if (!outdir) {
    console.error('usage: node tools/assets/build.mjs <outdir> [hero-jolter|hero-corvan ...]');
    process.exit(2);
  }
  const t0 = Date.now();
  buildAll(outdir, ids.length ? ids : undefined, (l) => console.log(l))
    .then((w) => console.log(`${w.length} files in ${((Date.now() - t0) / 1000).toFixed(1)} s`))
    .catch((e) => { console.error(e.stack || e); process.exit(1); });
}
