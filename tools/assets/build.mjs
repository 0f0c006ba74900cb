#!/usr/bin/env node
// Builds the companions' model, clip and picture files into <outdir>/3d/<id>/, and with
// no companion named also the bundle's pictures (face chips, pet menu faces, wallpapers).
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

// The pictures: the face chips and pet menu faces (rendered from the models and kept in
// pictures/out, see pictures/render.mjs) go to the bundle root, the wallpapers to arena/assets.
export async function buildPictures(outdir, log = () => {}) {
  const { whiteboards } = await import('./pictures/whiteboard.mjs');
  const src = path.join(path.dirname(fileURLToPath(import.meta.url)), 'pictures', 'out');
  const written = [];
  const put = async (rel, buf) => {
    await fs.mkdir(path.dirname(path.join(outdir, rel)), { recursive: true });
    await fs.writeFile(path.join(outdir, rel), buf);
    written.push({ file: rel, bytes: buf.length });
    log(`wrote ${rel} (${buf.length} bytes)`);
  };
  for (const name of (await fs.readdir(src)).filter((n) => n.endsWith('.webp')).sort()) await put(name, await fs.readFile(path.join(src, name)));
  for (const [name, buf] of Object.entries(await whiteboards())) await put(`arena/assets/${name}`, buf);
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
    .then(async (w) => (ids.length ? w : [...w, ...(await buildPictures(outdir, (l) => console.log(l)))]))
    .then((w) => console.log(`${w.length} files in ${((Date.now() - t0) / 1000).toFixed(1)} s`))
    .catch((e) => { console.error(e.stack || e); process.exit(1); });
}
