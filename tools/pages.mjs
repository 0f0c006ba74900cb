// The companion pages' build step: each page's one inline module script is
// bundled with esbuild (the shared modules of src/3d/kit/ are inlined; the
// served files of 3d/lib/ stay imports), and the three.js and meshoptimizer
// files of 3d/lib/ are copied from node_modules with their imports pointed
// at one another. The native build hashes the inline scripts afterwards.
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'esbuild';

// Sources that are inlined into pages and never served: the kit and each
// companion's character module with the modules only its page imports.
// (Corvan's studio.js is served: the arena imports it too.)
const CORVAN_PAGE = ['character', 'powers-corvan', 'step-corvan', 'words-corvan', 'sit-corvan', 'life-corvan', 'decks', 'fun-corvan',
  'turn-corvan', 'body-corvan', 'pin-corvan', 'perf-corvan', 'look-corvan', 'matte', 'ember', 'dissolve', 'ember-common', 'travel-base', 'travel-smoke', 'fx-ember-still', 'fx-family', 'smoke'];
const TOFFEE_PAGE = ['character', 'cat', 'climb', 'moves', 'fit', 'ik', 'life', 'words', 'carry', 'meal', 'crumbs', 'look', 'plays'];
const PIPA_PAGE = ['character', 'bird', 'birdview', 'birdlife', 'birdflight', 'flock', 'birdbranch', 'branch', 'branchgrow', 'pipalook', 'pipaclips', 'pipahands', 'pipalinks'];
export const SOURCE_ONLY = ['3d/kit', '3d/hero-jolter/character.js', '3d/hero-jolter/life', ...CORVAN_PAGE.map((m) => `3d/hero-corvan/${m}.js`),
  ...TOFFEE_PAGE.map((m) => `3d/cat-toffee/${m}.js`), ...PIPA_PAGE.map((m) => `3d/bluebird/${m}.js`)];

const INLINE = /<script type="module">([\s\S]*?)<\/script>/g;

export async function bundleScript(code, resolveDir) {
  const r = await build({
    stdin: { contents: code, resolveDir, loader: 'js', sourcefile: 'index.html' },
    bundle: true,
    write: false,
    format: 'esm',
    target: 'es2020',
    external: ['../lib/*'],
    logLevel: 'silent',
    legalComments: 'none',
  });
  // A closing script tag inside the code would end the element early.
  const out = r.outputFiles[0].text.replace(/<\/script/gi, '<\\/script');
  return out;
}

export async function buildPage(html, resolveDir) {
  const found = [...html.matchAll(INLINE)];
  if (found.length !== 1) throw new Error(`a companion page needs exactly one inline module script, found ${found.length}`);
  const code = await bundleScript(found[0][1], resolveDir);
  return html.replace(found[0][0], () => `<script type="module">\n${code}</script>`);
}

export async function buildPages(src, out, ids) {
  for (const id of ids) {
    const page = join(src, '3d', id, 'index.html');
    if (!existsSync(page)) continue;
    const html = await readFile(page, 'utf8');
    if (!/<script type="module">/.test(html)) continue;
    try {
      await writeFile(join(out, '3d', id, 'index.html'), await buildPage(html, join(src, '3d', id)));
    } catch (e) {
      throw new Error(`3d/${id}/index.html: ${e.message}`);
    }
  }
}

const THREE_FILES = [
  ['three/build/three.module.js', 'three.module.js', []],
  ['three/examples/jsm/loaders/GLTFLoader.js', 'three-gltf-loader.js',
    [["from 'three'", "from './three.module.js'"], ["from '../utils/BufferGeometryUtils.js'", "from './three-buffer-geometry-utils.js'"]]],
  ['three/examples/jsm/utils/BufferGeometryUtils.js', 'three-buffer-geometry-utils.js', [["from 'three'", "from './three.module.js'"]]],
  ['meshoptimizer/meshopt_decoder.mjs', 'meshopt_decoder.mjs', []],
];

export async function copyThree(modules, libDir) {
  await mkdir(libDir, { recursive: true });
  for (const [from, to, swaps] of THREE_FILES) {
    let text = await readFile(join(modules, from), 'utf8');
    for (const [a, b] of swaps) {
      if (!text.includes(a)) throw new Error(`${from}: no ${a} to point at the bundle's copy`);
      text = text.split(a).join(b);
    }
    // Anything else imported would be missing from the bundle.
    const left = [...text.matchAll(/^\s*(?:import|export)[^;'"]*?from\s*'([^']+)'/gm)].map((m) => m[1]).filter((m) => !m.startsWith('./'));
    if (left.length) throw new Error(`${from}: imports ${left.join(', ')} that the bundle does not hold`);
    await writeFile(join(libDir, to), text);
  }
}
