// Toffee's coat on the Node harness: the choice from the shared store (an
// unlisted value, a file that fails), the coat word, the sd switch and the hd
// word, a store that cannot be written, and her eyes and whiskers taken out
// of the coat.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { character } from '../../src/3d/cat-toffee/character.js';
import { chooseCoat, coatFile, SKINS, installFur, strandValues, hookShader, SHELL_HOOKS } from '../../src/3d/cat-toffee/fur.js';
import { startPage, memoryStorage, renderer } from './page-harness.mjs';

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
  assert.ok(lines.some((l) => /^hd: coat coats\/bold_tuxedo\.webp 2048 px, normal map 1024 px at \d\.\d\d, anisotropy 1, pixel ratio 1, fur two edges, rim 16, [1-9]\d* shell triangles, \d+ whiskers$/.test(l)), lines.filter((l) => l.startsWith('hd')).join());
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
  assert.ok(c.E.coat.state.fur.passes.every((m) => m.material.map === c.map()), 'every fur pass wears the new coat');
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
  // the fringe, then the shells one after another, all over her own skeleton
  assert.deepEqual(st.fur.passes.map((m) => m.renderOrder), [1, ...Array.from({ length: 16 }, (_, i) => 3 + i)]);
  assert.ok(st.fur.passes.every((m) => m.skeleton === st.mesh.skeleton && m.parent === st.mesh.parent));
});

test('the strand map: the same hairs from the seed every time, values of hair lengths, and no seam where it repeats', () => {
  const a = strandValues(), b = strandValues();
  assert.equal(a.length, 512 * 512);
  assert.deepEqual(a, b);
  assert.notDeepEqual(strandValues({ seed: 8 }), a);
  let top = 0, bare = 0;
  for (const v of a) { assert.ok(v >= 0 && v <= 1); top = Math.max(top, v); if (v === 0) bare += 1; }
  // lengths run 0.2 to 1; three small spots a cell leave most of it bare
  assert.ok(top > 0.9, `highest ${top}`);
  assert.ok(bare / a.length > 0.4 && bare / a.length < 0.9, `bare ${bare / a.length}`);
  // the first hair sits where the generator's first two draws put it, in the first cell
  const lcg = (s) => Number((BigInt(s) * 1664525n + 1013904223n) % 4294967296n);
  const s1 = lcg(7), s2 = lcg(s1);
  const [x, y] = [Math.floor((8 * s1) / 2 ** 32), Math.floor((8 * s2) / 2 ** 32)];
  assert.ok(a[y * 512 + x] > 0, `no hair at ${x},${y}`);
  // across the edge the texels differ no more than neighbours inside do:
  // hairs near an edge carry on at the other side
  const step = (x0, x1, yAxis) => {
    let d = 0;
    for (let k = 0; k < 512; k++) d += Math.abs(yAxis ? a[x0 * 512 + k] - a[x1 * 512 + k] : a[k * 512 + x0] - a[k * 512 + x1]);
    return d / 512;
  };
  for (const yAxis of [false, true]) {
    const inner = [100, 200, 300, 400].map((i) => step(i, i + 1, yAxis)).reduce((s, v) => s + v) / 4;
    assert.ok(step(511, 0, yAxis) < 1.5 * inner, `seam ${step(511, 0, yAxis)} against ${inner}`);
  }
});

// A strip of four triangles: fur on the first two only, the last one
// touching an unfurred corner.
function strip({ flow = true } = {}) {
  const g = new THREE.BufferGeometry();
  const n = 6;
  g.setAttribute('position', new THREE.Float32BufferAttribute(Array.from({ length: n }, (_, i) => [i >> 1, i & 1, 0]).flat(), 3));
  g.setAttribute('normal', new THREE.Float32BufferAttribute(Array.from({ length: n }, () => [0, 0, 1]).flat(), 3));
  g.setAttribute('uv', new THREE.Float32BufferAttribute(Array.from({ length: n }, (_, i) => [i / n, 0.5]).flat(), 2));
  g.setAttribute('skinIndex', new THREE.Uint16BufferAttribute(new Array(n * 4).fill(0), 4));
  g.setAttribute('skinWeight', new THREE.Float32BufferAttribute(Array.from({ length: n }, () => [1, 0, 0, 0]).flat(), 4));
  g.setAttribute('_furw', new THREE.Float32BufferAttribute([1, 1, 0.5, 1, 0, 1], 1));
  if (flow) g.setAttribute('_flow', new THREE.Float32BufferAttribute(Array.from({ length: n }, () => [1, 0, 0]).flat(), 3));
  g.setIndex([0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4]);
  const bone = new THREE.Bone();
  const map = new THREE.Texture();
  const mesh = new THREE.SkinnedMesh(g, new THREE.MeshPhysicalMaterial({ map, normalMap: new THREE.Texture(), alphaTest: 0.5, side: THREE.DoubleSide, sheen: 0.4 }));
  mesh.add(bone);
  mesh.bind(new THREE.Skeleton([bone]));
  const root = new THREE.Group();
  root.add(mesh);
  return mesh;
}

test('the shells: one pass a layer over the furred triangles only, each a see-through copy of the coat; none without hair flow or a rim', () => {
  const mesh = strip();
  const f = installFur(THREE, mesh, { edges: 'two', rim: 4, len: 2.4 });
  assert.equal(f.rim, 4);
  assert.equal(f.shellTris, 2);
  const shells = f.passes.slice(1);
  assert.deepEqual(shells.map((m) => m.renderOrder), [3, 4, 5, 6]);
  for (const m of shells) {
    assert.deepEqual(Array.from(m.geometry.index.array), [0, 1, 2, 1, 3, 2]);
    assert.equal(m.geometry.attributes.position, mesh.geometry.attributes.position, 'the body\'s own vertices');
    const t = m.material;
    assert.deepEqual([t.transparent, t.depthWrite, t.alphaTest, t.premultipliedAlpha, t.normalMap, t.side, t.sheen], [true, false, 0, false, null, THREE.FrontSide, 0.4]);
    assert.equal(m.skeleton, mesh.skeleton);
  }
  // the body keeps its own alpha test, two sides and normal map
  assert.equal(mesh.material.alphaTest, 0.5);
  assert.ok(mesh.material.normalMap);
  const coat = new THREE.Texture();
  f.setMap(coat);
  assert.ok(f.passes.every((m) => m.material.map === coat));
  for (const [why, m, opts] of [['no flow', strip({ flow: false }), { rim: 16 }], ['no rim', strip(), { rim: 0 }]]) {
    const g = installFur(THREE, m, { edges: 'two', ...opts });
    assert.deepEqual([g.rim, g.shellTris, g.passes.length], [0, 0, 1], why);
  }
});

test('the shell hooks land on the coat shader as the library writes it; a missing anchor is an error', () => {
  const { vertexShader, fragmentShader } = THREE.ShaderLib.physical;
  const v = hookShader(vertexShader, SHELL_HOOKS.vertex), fr = hookShader(fragmentShader, SHELL_HOOKS.fragment);
  // pushed out after skinning, before the projection
  assert.ok(v.indexOf('furLen * _furw') > v.indexOf('#include <skinning_vertex>'));
  assert.ok(v.indexOf('furLen * _furw') < v.indexOf('#include <project_vertex>'));
  // dropped before the lights; the view lift after the normal is made
  assert.ok(fr.indexOf('discard') < fr.indexOf('#include <lights_fragment_begin>'));
  assert.ok(fr.indexOf('max(normal.z, furView)') > fr.indexOf('#include <normal_fragment_begin>'));
  assert.ok(!fr.includes('#include <map_fragment>'), 'the coat sampled at the clamped footprint only');
  assert.throws(() => hookShader('void main() {}', SHELL_HOOKS.vertex), /no #include <common>/);
});

test('on a software renderer she wears no shells and samples her coat plainly; a graphics card gets both', async () => {
  const cases = [
    // [renderer the shell tells, shells, anisotropy]
    ['llvmpipe (LLVM 15.0.6, 256 bits)', 0, 1],
    ['softpipe', 0, 1],
    ['Mesa Intel(R) UHD Graphics 620 (KBL GT2)', 16, 8],
    [undefined, 16, 8],
  ];
  for (const [name, rim, aniso] of cases) {
    const c = await startPage(character, {
      seed: 4, storage: memoryStorage(), deps: { TextureLoader: loaderFor() },
      renderer: { ...renderer, capabilities: { getMaxAnisotropy: () => 8 } }, winProps: name ? { __glRenderer: name } : {},
    });
    c.win.catScreen(SCREEN);
    c.run(200);
    const st = c.api.engine.coat.state;
    assert.equal(st.fur.rim, rim, String(name));
    assert.equal(st.fur.passes.length, 1 + rim, String(name));
    assert.equal(st.mat.map.anisotropy, aniso, String(name));
    assert.equal(st.mat.normalMap.anisotropy, aniso, String(name));
    const hd = c.logs().find((l) => l.startsWith('hd: '));
    assert.match(hd, new RegExp(`anisotropy ${aniso}, .* rim ${rim}, `), hd);
    assert.equal(c.logs().some((l) => l.startsWith('fur: no shells on the software renderer')), rim === 0, String(name));
  }
});

test('a calm pose is drawn again about once a second; her tail is watched, and with her bowl out the shared slow rate holds', async () => {
  const c = await toffee();
  const { E } = c;
  E.run((function* still() { for (;;) yield; })());
  c.run(1000);
  // her pose held as it is: nothing moves
  E.mixer.timeScale = 0;
  c.run(500);
  const drawsIn = (ms) => { const d = E.perf.draws; c.run(ms); return E.perf.draws - d; };
  const calm = drawsIn(6000);
  assert.ok(calm >= 5 && calm <= 7, `${calm} calm frames drawn in 6 s`);
  // only her tail swings, a tenth of a radian each way: every frame shows it
  let k = 0;
  const swing = () => { k += 1; E.bones.tail_01.rotation.z += k % 2 ? 0.1 : -0.1; };
  E.frameHooks.push(swing);
  assert.ok(drawsIn(2000) >= 55, 'a swinging tail drawn every frame');
  E.frameHooks.splice(E.frameHooks.indexOf(swing), 1);
  c.run(300);
  // the bowl's crumbs and drips move on their own
  const bowl = E.bowlBoxes;
  E.bowlBoxes = () => [[500, 560, 48, 80]];
  c.run(300);
  const withBowl = drawsIn(6000);
  E.bowlBoxes = bowl;
  assert.ok(withBowl >= 28, `${withBowl} frames drawn in 6 s with the bowl out`);
});

test('her narrow canvas holds all she draws: tail tip, ears and every whisker inside it whenever a picture is drawn', async () => {
  const c = await startPage(character, { seed: 5, storage: memoryStorage(), deps: { TextureLoader: loaderFor() }, renderer: { ...renderer } });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  const E = c.api.engine;
  const { whisk } = E.coat.state;
  const render = E.renderer.render;
  const v = new THREE.Vector3();
  let worst = Infinity, draws = 0, where = '';
  E.renderer.render = (scene, cam) => {
    render(scene, cam);
    draws += 1;
    const pts = ['tail_05', 'ear_1L', 'ear_1R', 'head'].map((n) => [n, E.wp(n)]);
    const a = whisk.line.geometry.attributes.position;
    for (let i = 0; i < a.count; i++) pts.push([`whisker point ${i}`, v.fromBufferAttribute(a, i).applyMatrix4(whisk.line.matrixWorld).clone()]);
    for (const [n, p] of pts) {
      const m = Math.min(p.x - cam.left, cam.right - p.x, p.y - cam.bottom, cam.top - p.y);
      if (m < worst) { worst = m; where = `${n} in ${c.hero.clip}`; }
    }
  };
  // her life, a walk across, a turn back and a crouch
  c.run(15000);
  E.run((function* walk() { yield* E.walkTo(1500); yield* E.walkTo(300); yield* E.crouchIn(); yield* E.wait(2); })());
  c.run(20000);
  assert.ok(draws > 100, `${draws} pictures`);
  assert.ok(worst >= 0, `${where} ${(-worst).toFixed(1)} pt outside her canvas`);
});
