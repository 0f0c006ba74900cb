// The built bundle: the companion pages' one inline module script with the
// shared modules inlined, and nothing served that the bundle does not list.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const root = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

const TABLE = {
  '': ['stage.html', 'stage-overlay.html', 'stage.js', 'stage-menu.js', 'stage-menu.css', 'settings3d.js', 'stage-chill.js', 'stage-together.js', 'stage-chase.js',
    'stage-tag-round.js', 'stage-wiggle.js', 'stage-coat-bw.webp', 'stage-coat-orange.webp', 'stage-coat-tuxedo.webp', 'stage-colour-bluebird.webp',
    'stage-colour-canary.webp', 'stage-colour-crow.webp', 'team.html', 'team.js', 'team.css', 'core.js', 'characters.js', 'bar-bluebird.webp',
    'bar-bluebird-canary.webp', 'bar-bluebird-crow.webp', 'bar-cat-toffee.webp', 'bar-cat-toffee-bw.webp', 'bar-cat-toffee-orange.webp',
    'bar-hero-corvan.webp', 'bar-hero-jolter.webp', 'favicon.ico', 'release-assets.json'],
  '3d': ['host.js'],
  '3d/lib': ['apart.js', 'apart-extra.js', 'dance-peer.js', 'chill-pause.js', 'three.module.js', 'three-gltf-loader.js', 'three-buffer-geometry-utils.js', 'meshopt_decoder.mjs'],
  '3d/hero-jolter': ['index.html', 'tennis-props.js', 'jolter.glb', 'jolter.pre-newwalk.glb', 'jolter-wallrun.glb', 'jolter-mocap.glb', 'jolter-mocap-jump.glb',
    'jolter-moves.glb', 'jolter-moves.json', 'jolter-dances.glb', 'jolter-dances.json', 'jolter-rich.webp'],
  '3d/hero-corvan': ['index.html', 'powers-corvan.js', 'fun-corvan.js', 'studio.js', 'ember.js', 'ember-common.js', 'matte.js', 'fx-ember-still.js', 'fx-family.js',
    'smoke.js', 'travel-smoke.js', 'travel-base.js', 'door.js', 'turns.json', 'corvan.glb', 'corvan-bow.glb', 'corvan-dances.glb', 'corvan-kata.glb',
    'corvan-react.glb', 'corvan-run.glb'],
  '3d/cat-toffee': ['index.html', 'climb.js', 'fur.js', 'catsimple_fur.glb'],
  '3d/cat-toffee/coats': ['bold_bw_photo.webp', 'bold_tuxedo.webp', 'coat_live.webp', 'normal.webp'],
  '3d/bluebird': ['index.html', 'bird.js', 'branch.js', 'branchgrow.js', 'pipalook.js', 'pipaclips.js', 'pipafun.js', 'pipa.glb'],
  '3d/bluebird/tex': ['bluebird', 'canary', 'crow'].flatMap((c) => ['beak', 'body', 'head-noeye', 'tail', 'wing'].map((p) => `${c}-${p}.png`)),
  arena: ['arena.html', 'arena.css', 'arena.js'],
  'arena/assets': ['whiteboard-day.webp', 'whiteboard-night.webp'],
  'arena/bots': ['nav.js', 'play.js', 'perchrun-bot.js', 'raid-bot.js', 'hill-bot.js', 'relay-bot.js', 'dance-bot.js'],
  'arena/modes': ['perchrun.js', 'raid.js', 'sandbox.js', 'hill.js', 'relay.js', 'dance.js'],
  'arena/net': ['api.js', 'guards.js', 'live.js', 'practice.js', 'solo.js'],
  'arena/render': ['scene.js', 'clipmap.js', 'glb-json.js', 'coords.js', 'fake-view.js', 'hud.js', 'input.js', 'interp.js', 'loop.js',
    // Until Corvan's studio module is served, the scene lights itself with this.
    'studio-stand-in.js'],
  'arena/sim': ['index.js', 'world.js', 'kits.js', 'courses.js', 'view.js'],
};
const listed = new Set(Object.entries(TABLE).flatMap(([dir, files]) => files.map((f) => (dir ? `${dir}/${f}` : f))));

function walk(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    return e.isDirectory() ? walk(p, base) : [path.relative(base, p).split(path.sep).join('/')];
  });
}

const out = fs.mkdtempSync(path.join(os.tmpdir(), 'bramble-dist-'));
process.on('exit', () => fs.rmSync(out, { recursive: true, force: true }));
const built = spawnSync(process.execPath, [path.join(root, 'tools', 'build_dist.mjs'), '--src', path.join(root, 'src'), '--out', path.join(out, 'dist')], {
  env: { ...process.env, BRAMBLE_SKIP_ASSETS: '1' }, encoding: 'utf8',
});
const dist = path.join(out, 'dist');

test('the bundle build succeeds and serves only listed files', () => {
  assert.equal(built.status, 0, built.stderr);
  const extra = walk(dist).filter((f) => !listed.has(f));
  assert.deepEqual(extra, []);
  for (const f of ['3d/host.js', '3d/lib/apart.js', '3d/lib/three.module.js', '3d/lib/three-gltf-loader.js', '3d/lib/meshopt_decoder.mjs', 'stage.js']) {
    assert.ok(fs.existsSync(path.join(dist, f)), f);
  }
});

test('each hero page holds one inline module script with the shared code inlined, and one nonce\'d style', () => {
  for (const id of ['hero-jolter', 'hero-corvan']) {
    const html = fs.readFileSync(path.join(dist, '3d', id, 'index.html'), 'utf8');
    const inline = [...html.matchAll(/<script(?![^>]*\bsrc=)[^>]*>([\s\S]*?)<\/script>/g)];
    assert.equal(inline.length, 1, id);
    assert.match(inline[0][0], /^<script type="module">/);
    const code = inline[0][1];
    assert.doesNotMatch(code, /from\s*["']\.\.\/kit\//, `${id}: the kit is inlined`);
    assert.match(code, /function startHero/);
    assert.match(code, /from\s*"\.\.\/lib\/three\.module\.js"/);
    assert.equal((html.match(/<style/g) || []).length, 1);
    assert.match(html, /<style nonce="__SHELL_STYLE_NONCE__">/);
    assert.ok(html.indexOf('src="../host.js"') < html.indexOf('<script type="module">'), `${id}: host first`);
  }
  // The three.js files point at one another, never at a package name.
  const loader = fs.readFileSync(path.join(dist, '3d', 'lib', 'three-gltf-loader.js'), 'utf8');
  assert.doesNotMatch(loader, /from 'three'/);
  assert.match(loader, /from '\.\/three-buffer-geometry-utils\.js'/);
});

test('the stage page loads its scripts in order and has no inline script', () => {
  const html = fs.readFileSync(path.join(dist, 'stage.html'), 'utf8');
  const srcs = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
  assert.deepEqual(srcs, ['settings3d.js', 'stage-chill.js', 'stage-together.js', 'stage-chase.js', 'stage-tag-round.js', 'stage-wiggle.js', 'stage.js', 'stage-menu.js']);
  assert.equal((html.match(/<script>/g) || []).length, 0);
  assert.match(html, /<link rel="stylesheet" href="stage-menu.css">/);
  assert.match(html, /<div id="stage"><\/div>/);
});
