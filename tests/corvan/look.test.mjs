// Corvan's material chain and studio in Node: each step edits three.js's own
// shaders at anchors that are there (an edit that finds no anchor would do
// nothing), once per material, extending the program cache key; a three.js
// without the lights anchor leaves the matte step out at load with a log
// line; the studio's defaults are the arena's.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { liftSaturation, matteCloth, lightsAnchorOk } from '../../src/3d/hero-corvan/matte.js';
import { emberMesh } from '../../src/3d/hero-corvan/ember.js';
import { makeDissolve } from '../../src/3d/hero-corvan/dissolve.js';
import { STUDIO, installStudio } from '../../src/3d/hero-corvan/studio.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { startHero } from '../../src/3d/kit/hero.js';
import { fakeWindow } from '../kit/page-harness.mjs';
import { loadGlb } from '../assets/helpers.mjs';

const physical = () => ({ uniforms: {}, vertexShader: THREE.ShaderLib.physical.vertexShader, fragmentShader: THREE.ShaderLib.physical.fragmentShader });

test('the chain edits the physical shader at real anchors, in order, once, and keys the program', () => {
  const m = new THREE.MeshStandardMaterial({ map: new THREE.Texture(), roughness: 0.3, metalness: 0.7 });
  const mesh = new THREE.Mesh(new THREE.BoxGeometry(1, 2, 1), m);
  const D = makeDissolve(THREE, 120);
  assert.equal(liftSaturation(m, 1.25), true);
  assert.equal(matteCloth(THREE, m), true);
  assert.equal(emberMesh(THREE, mesh), 1);
  assert.equal(D.apply(m), true);
  // a second pass adds nothing
  assert.equal(liftSaturation(m, 1.25), false);
  assert.equal(D.apply(m), false);
  assert.deepEqual([m.roughness, m.metalness], [1, 0]);
  const s = physical();
  m.onBeforeCompile(s, null);
  const f = s.fragmentShader;
  for (const bit of ['mix(vec3(dot(diffuseColor.rgb', 'reflectedLight.directSpecular *= 0.5000', 'totalEmissiveRadiance += vec3(', 'float disHash(ivec2 p)', 'if ((uDisMode == 3 || uDisMode == 5) && disM <= 0.0) discard;', 'outgoingLight = mix(outgoingLight, edge, k);']) {
    assert.ok(f.includes(bit), bit);
  }
  assert.ok(s.vertexShader.includes('vEmbH = (position.y - -1.00000) / 3.00000;') || s.vertexShader.includes('vEmbH = (position.y - -1.00000) / 2.00000;'));
  assert.ok(s.vertexShader.includes('vDisW = (modelMatrix * vec4(transformed, 1.0)).xy;'));
  // the lift comes before the matte step, the matte step before the dissolve's colour
  assert.ok(f.indexOf('mix(vec3(dot(diffuseColor.rgb') < f.indexOf('directSpecular *= 0.5') && f.indexOf('directSpecular *= 0.5') < f.indexOf('outgoingLight = mix(outgoingLight, edge'));
  assert.equal(s.uniforms.uDisMode, D.uniforms.uDisMode, 'one set of dissolve uniforms for every material');
  assert.match(m.customProgramCacheKey(), /\|sat1\.25\|matte0\.5\|ember[-\d.:]+\|dissolve$/);
  // not textured: no lift; not standard: no matte
  assert.equal(liftSaturation(new THREE.MeshStandardMaterial()), false);
  assert.equal(matteCloth(THREE, new THREE.MeshBasicMaterial()), false);
});

test('a three.js without the lights anchor is found at load: the matte step is left out with a log line', async () => {
  assert.equal(lightsAnchorOk(THREE), true);
  const noAnchor = { ...THREE, ShaderLib: { ...THREE.ShaderLib, physical: { ...THREE.ShaderLib.physical, fragmentShader: 'void main() {}' } } };
  assert.equal(lightsAnchorOk(noAnchor), false);
  const w = fakeWindow(character.id);
  class Loader {
    setMeshoptDecoder() {}
    async loadAsync(file) { const g = await loadGlb(character.id, file); return { ...g, scene: g.scene.clone(true) }; }
  }
  const renderer = { domElement: { style: {} }, setPixelRatio() {}, setClearColor() {}, setSize() {}, render() {}, outputColorSpace: '' };
  const api = startHero(character, { THREE: noAnchor, GLTFLoader: Loader, MeshoptDecoder: { ready: Promise.resolve() }, window: w.win, renderer, random: () => 0.5 });
  for (let i = 0; i < 1500 && !w.posts.some((p) => p[0] === 'ready'); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(w.logs().includes('matte: the shader has no lights anchor; the matte step is skipped'), w.logs().join('\n'));
  w.win.corvanScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  w.run(3000);
  assert.deepEqual(w.logs().filter((l) => l.startsWith('error')), []);
  const chains = new Set();
  api.engine.model.traverse((o) => { if (o.isMesh) chains.add((o.material.userData.chain || []).map((k) => k.replace(/[\d.:-]+$/, '')).join(' ')); });
  assert.deepEqual([...chains], ['sat ember dissolve']);
});

test('the studio: the arena\'s defaults, tone mapping by name, the key and rim lights', () => {
  assert.deepEqual({ ...STUDIO }, { toneMapping: 'neutral', exposure: 1.1, envIntensity: 1, wall: 0.15, floor: 0.8, keyBox: 14, fillBox: 5, rimStrip: 9, key: 1.4, rim: 1.6, saturation: 1.25 });
  const renderer = {};
  const scene = new THREE.Scene();
  const s = installStudio(THREE, renderer, scene, { rim: 0, toneMapping: 'agx' });
  assert.equal(renderer.toneMapping, THREE.AgXToneMapping);
  assert.equal(renderer.toneMappingExposure, 1.1);
  assert.deepEqual([s.key.intensity, s.key.color.getHex(), s.rim.visible], [1.4, 0xfff4e8, false]);
  assert.equal(scene.children.length, 2, 'the room is freed; only the two lights stay');
});
