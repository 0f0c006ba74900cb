// Toffee's coat on the Node harness: the choice from the shared store (an
// unlisted value, a file that fails), the coat word, the sd switch and the hd
// word, a store that cannot be written, and her eyes and whiskers taken out
// of the coat.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { character } from '../../src/3d/cat-toffee/character.js';
import { chooseCoat, coatFile, SKINS } from '../../src/3d/cat-toffee/fur.js';
import { startPage, memoryStorage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const since = (c, n) => c.logs().slice(n);
// Textures by file name; the files named in `fails` do not load.
function loaderFor(fails = []) {
  return class {
    loadAsync(url) {
      if (fails.includes(url)) return Promise.reject(new Error('404'));
      const t = new THREE.Texture();
      t.image = { width: url.includes('normal') ? 1024 : 2048, height: 2048 };
      t.name = url;
      return Promise.resolve(t);
    }
  };
}
async function toffee({ stored = {}, fails = [], storage = null } = {}) {
  const st = storage || memoryStorage(stored);
  const c = await startPage(character, { seed: 4, storage: st, deps: { TextureLoader: loaderFor(fails) } });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  c.st = st;
  c.map = () => c.E.coat.state.mat.map;
  return c;
}
const flush = () => new Promise((r) => setTimeout(r, 20));

test('the stored coat: a listed one is worn, an unlisted one gives the tuxedo, and no path is made from an unlisted id', () => {
  const cases = [
    // [stored, worn, note]
    ['bw_photo', 'bw_photo', null], ['live', 'live', null], [null, 'tuxedo', null], ['', 'tuxedo', null],
    ['orange', 'tuxedo', 'coat: saved coat orange is not in the list, Tuxedo'],
    ['../../etc/passwd', 'tuxedo', 'coat: saved coat ../../etc/passwd is not in the list, Tuxedo'],
  ];
  for (const [saved, id, note] of cases) {
    const c = chooseCoat(saved);
    assert.equal(c.id, id, String(saved));
    assert.equal(c.note || null, note);
    assert.equal(c.store || null, note ? 'tuxedo' : null);
  }
  assert.deepEqual(SKINS.map(coatFile), ['coats/bold_tuxedo.webp', 'coats/bold_bw_photo.webp', 'coats/coat_live.webp']);
  for (const bad of ['orange', '../x', 'live/../../y', '', undefined]) assert.equal(coatFile(bad), null, String(bad));
});

test('at load: "orange" stored gives the tuxedo, stored; a coat file that fails shows the live coat for this page only; sd gives her own map', async () => {
  let c = await toffee({ stored: { coat: 'orange' } });
  let lines = c.logs();
  assert.ok(lines.includes('coat: saved coat orange is not in the list, Tuxedo'));
  assert.equal(c.st.getItem('coat'), 'tuxedo');
  assert.equal(c.E.coat.current(), 'tuxedo');
  assert.equal(c.map().name, 'coats/bold_tuxedo.webp');
  assert.equal(c.map().colorSpace, THREE.SRGBColorSpace);
  assert.equal(c.E.coat.state.mat.normalMap.name, 'coats/normal.webp');
  assert.ok(lines.some((l) => /^hd: coat coats\/bold_tuxedo\.webp 2048 px, normal map 1024 px at \d\.\d\d, anisotropy 1, pixel ratio 1, fur two edges, rim 0, 0 shell triangles, \d+ whiskers$/.test(l)), lines.filter((l) => l.startsWith('hd')).join());
  // the stored coat's file fails
  c = await toffee({ stored: { coat: 'bw_photo' }, fails: ['coats/bold_bw_photo.webp'] });
  lines = c.logs();
  assert.ok(lines.includes('coat: coats/bold_bw_photo.webp would not load, Orange'));
  assert.equal(c.E.coat.current(), 'live');
  assert.equal(c.map().name, 'coats/coat_live.webp');
  assert.equal(c.st.getItem('coat'), 'bw_photo', 'the stored choice stays');
  // both fail: her own map
  c = await toffee({ fails: ['coats/bold_tuxedo.webp', 'coats/coat_live.webp', 'coats/normal.webp'] });
  assert.equal(c.map().name, 'CatCoat', 'the model\'s own map');
  assert.equal(c.E.coat.state.mat.normalMap, null);
  // sd: her own map, no normal map; a coat word still loads a coat file
  c = await toffee({ stored: { sd: '1' } });
  assert.equal(c.map().name, 'CatCoat');
  assert.equal(c.E.coat.state.mat.normalMap, null);
  c.win.catCommand('coat bw_photo');
  await flush();
  assert.equal(c.map().name, 'coats/bold_bw_photo.webp');
  assert.equal(c.st.getItem('coat'), 'bw_photo');
});

test('the coat word: another coat is loaded and stored, the worn one answers with a look, an unlisted one and a failing file change nothing', async () => {
  const c = await toffee({ fails: ['coats/coat_live.webp'] });
  const { hero } = c;
  let n = c.logs().length;
  c.win.catCommand('coat bw_photo');
  await flush();
  assert.deepEqual(since(c, n), ['command: coat bw_photo', 'coat: coats/bold_bw_photo.webp']);
  assert.equal(c.E.coat.current(), 'bw_photo');
  assert.equal(c.st.getItem('coat'), 'bw_photo');
  for (const [line, want] of [['coat orange', 'coat: no skin orange'], ['coat ../x', 'coat: no skin ../x'], ['coat live', 'coat: could not load coats/coat_live.webp']]) {
    n = c.logs().length;
    c.win.catCommand(line);
    await flush();
    assert.equal(since(c, n).at(-1), want);
    assert.equal(c.E.coat.current(), 'bw_photo');
    assert.equal(c.map().name, 'coats/bold_bw_photo.webp');
  }
  // the one she wears, while idle in her life: the look and the sit
  c.E.run(c.E.life());
  c.run(100);
  n = c.logs().length;
  c.win.catCommand('coat bw_photo');
  assert.equal(since(c, n)[1], 'coat: already bw_photo');
  assert.equal(hero.task.label, 'cmd coat');
  c.run(8000);
  assert.ok(since(c, n).includes('coat bw_photo: answered with a look and a short sit'), since(c, n).join('\n'));
});

test('a store that cannot be written is logged; the hd word switches sd and reloads; her eyes and whiskers are passes of their own', async () => {
  const broken = { getItem: () => 'orange', setItem: () => { throw new Error('quota'); }, removeItem: () => { throw new Error('quota'); } };
  const c = await toffee({ storage: broken });
  assert.ok(c.logs().includes('settings: could not save coat (quota)'), c.logs().filter((l) => l.startsWith('settings') || l.startsWith('coat')).join('\n'));
  // hd
  const s = memoryStorage();
  const d = await toffee({ storage: s });
  let reloads = 0;
  d.win.location = { reload: () => { reloads += 1; } };
  d.win.catCommand('hd off');
  assert.equal(s.getItem('sd'), '1');
  assert.equal(d.logs().at(-1), 'hd off: reloading');
  d.run(40);
  assert.equal(reloads, 0);
  d.run(20);
  assert.equal(reloads, 1);
  d.win.catCommand('hd');
  assert.equal(s.getItem('sd'), null);
  // the mesh: the coat's triangles, then the glossy eyes'; the whisker lines
  const st = d.E.coat.state;
  const g = st.mesh.geometry;
  assert.equal(g.groups.length, 2);
  assert.equal(g.groups[0].start, 0);
  assert.equal(g.groups[1].start, g.groups[0].count);
  assert.ok(g.groups[1].count > 0, 'eye triangles');
  assert.equal(st.mesh.material[1].clearcoat, 1);
  assert.equal(st.mat.sheen, 0.4);
  assert.ok(st.whisk && st.whisk.count >= 4, `${st.whisk && st.whisk.count} whiskers`);
  assert.equal(st.whisk.line.renderOrder, 40);
  // the whiskers follow her head as she moves
  const before = Array.from(st.whisk.line.geometry.attributes.position.array.slice(0, 3));
  st.whisk.update();
  d.E.play('Idle_3', 0);
  d.run(1500);
  st.whisk.update();
  const after = Array.from(st.whisk.line.geometry.attributes.position.array.slice(0, 3));
  assert.notDeepEqual(after, before);
  assert.equal(st.fur.passes.length, 1, 'the fringe');
  assert.equal(st.fur.passes[0].renderOrder, 1);
});
