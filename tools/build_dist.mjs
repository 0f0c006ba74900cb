// Makes the served page bundle from src/: the pages and scripts, the
// companions' generated models, favicon.ico and release-assets.json. Also
// writes the program icon (RGBA for windows, PNG/ICO for installers) into
// the generated folder. Writes into a fresh folder and swaps it in, so a
// half-built bundle is never packed.
//
//   node tools/build_dist.mjs --src src --out dist --gen <generated-dir>

import { cp, mkdir, readdir, readFile, rename, rm, stat, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join, relative, resolve, sep } from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { iconPng, iconRgba, icoFromPngs } from './icon.mjs';
import { buildPages, copyThree, SOURCE_ONLY } from './pages.mjs';
import { writePlaceholders } from './pictures/placeholders.mjs';
import { TABLES, hasTables, inlineTables, readTable } from './tables.mjs';

const here = fileURLToPath(new URL('.', import.meta.url));

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i > 0 ? process.argv[i + 1] : fallback;
}

async function walk(dir) {
  const out = [];
  for (const e of await readdir(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) out.push(...(await walk(p)));
    else if (e.isFile()) out.push(p);
  }
  return out;
}

const src = arg('src', join(here, '..', 'src'));
const out = arg('out', join(here, '..', 'dist'));
const gen = arg('gen', null);
const tmp = `${out}.building-${process.pid}`;
// The companion folders, in roster order.
const THREE_D = readTable(src, 'roster.json').roster.map((p) => p.id);

await rm(tmp, { recursive: true, force: true });
await mkdir(tmp, { recursive: true });
// package.json files in src/ only tell Node how to load the page scripts in
// tests; the pages never ask for them.
// Shared page modules (SOURCE_ONLY) and the page tables are inlined into the
// pages below and never served themselves.
const sourceOnly = SOURCE_ONLY.map((d) => join(src, ...d.split('/')));
const tables = TABLES.map((t) => resolve(src, t));
await cp(src, tmp, {
  recursive: true,
  filter: (p) => !p.endsWith(`${sep}package.json`) && !tables.includes(resolve(p)) && !sourceOnly.some((d) => p === d || p.startsWith(d + sep)),
});
for (const f of await walk(tmp)) {
  if (!f.endsWith('.js')) continue;
  const text = await readFile(f, 'utf8');
  if (hasTables(text)) await writeFile(f, inlineTables(text, src));
}
await buildPages(src, tmp, THREE_D);
await copyThree(join(here, '..', 'node_modules'), join(tmp, '3d', 'lib'));

// Models and pictures come from the asset generator (BRAMBLE_SKIP_ASSETS=1
// leaves them out of a quick local build).
const assets = join(here, 'assets', 'build.mjs');
if (existsSync(assets) && !process.env.BRAMBLE_SKIP_ASSETS) {
  const r = spawnSync(process.execPath, [assets, tmp], { stdio: 'inherit' });
  if (r.status !== 0) throw new Error('asset generator failed');
}

// Pictures the asset generator did not make get stand-ins of the same name and size.
await writePlaceholders(tmp);

const ico = icoFromPngs(await Promise.all([16, 32, 48].map((s) => iconPng(s))));
await writeFile(join(tmp, 'favicon.ico'), ico);

// The manifest counts every other file of the bundle.
const files = (await walk(tmp)).filter((p) => relative(tmp, p).split(sep).join('/') !== 'release-assets.json');
let bytes = 0;
for (const f of files) bytes += (await stat(f)).size;
const manifest = {
  schemaVersion: 2,
  generatedFrom: 'src/ with generated models, pictures and favicon (tools/build_dist.mjs)',
  files: files.length,
  bytes,
  threeD: THREE_D,
};
await writeFile(join(tmp, 'release-assets.json'), JSON.stringify(manifest, null, 2) + '\n');

if (gen) {
  await mkdir(join(gen, 'icons'), { recursive: true });
  await writeFile(join(gen, 'icon-32.rgba'), await iconRgba(32));
  await writeFile(join(gen, 'icons', '32x32.png'), await iconPng(32));
  await writeFile(join(gen, 'icons', '128x128.png'), await iconPng(128));
  await writeFile(join(gen, 'icons', 'icon.ico'), icoFromPngs(await Promise.all([16, 32, 48, 256].map((s) => iconPng(s)))));
}

await rm(`${out}.old`, { recursive: true, force: true });
if (existsSync(out)) await rename(out, `${out}.old`);
await rename(tmp, out);
await rm(`${out}.old`, { recursive: true, force: true });
console.log(`bundle: ${files.length + 1} files, ${bytes} bytes before the manifest -> ${out}`);
