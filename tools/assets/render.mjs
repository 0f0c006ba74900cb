#!/usr/bin/env node
// Renders key frames of every clip of a companion into PNG strips, in headless
// Chromium with three.js, the way the pages load the files.
// Usage: node tools/assets/render.mjs <assetdir> <hero-id> <outdir> [clip-filter]
import fs from 'node:fs/promises';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const LIFE_YAW = Math.PI / 2 - 0.42;

export const HEROES = {
  'hero-jolter': {
    model: 'jolter.glb',
    files: ['jolter.glb', 'jolter-mocap-jump.glb', 'jolter-wallrun.glb', 'jolter-moves.glb', 'jolter-dances.glb'],
    light: 'jolter',
    side: /^jolter_/,
  },
  'hero-corvan': {
    model: 'corvan.glb',
    files: ['corvan.glb', 'corvan-run.glb', 'corvan-kata.glb', 'corvan-dances.glb', 'corvan-react.glb', 'corvan-bow.glb'],
    light: 'studio',
    side: /^(ledge_sit|t123)/,
  },
  'cat-toffee': {
    model: 'catsimple_fur.glb',
    files: ['catsimple_fur.glb'],
    light: 'cat',
    side: /./,
    idle: 'Arm_Cat|Arm_Cat|Idle_1',
    span: 2.3,
  },
  bluebird: {
    model: 'pipa.glb',
    files: ['pipa.glb'],
    light: 'bird',
    side: /./,
    idle: 'Idle_01_Short',
    span: 2,
  },
};

const PAGE = `<!doctype html><html><head>
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script>
</head><body style="margin:0;background:#222">
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { MeshoptDecoder } from '/meshopt/meshopt_decoder.mjs';
const W = 200, Hh = 240;
const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, preserveDrawingBuffer: true });
renderer.setSize(W, Hh); renderer.outputColorSpace = THREE.SRGBColorSpace;
document.body.appendChild(renderer.domElement);
const loader = new GLTFLoader(); loader.setMeshoptDecoder(MeshoptDecoder);
const load = (u) => new Promise((res, rej) => loader.load(u, res, undefined, rej));
window.setup = async (spec) => {
  const scene = new THREE.Scene();
  if (spec.light === 'cat' || spec.light === 'bird') {
    scene.add(new THREE.HemisphereLight(0xffffff, spec.light === 'cat' ? 0x302020 : 0xb8b0c0, spec.light === 'cat' ? 0.3 : 1.9));
    const d = new THREE.DirectionalLight(0xfff1e0, spec.light === 'cat' ? 4.2 : 2.6); d.position.set(0.4, 1, 0.8); scene.add(d);
  } else if (spec.light === 'jolter') {
    scene.add(new THREE.HemisphereLight(0xffffff, 0x283040, 2.1));
    const d = new THREE.DirectionalLight(0xffffff, 2.0); d.position.set(0.4, 1, 0.9); scene.add(d);
  } else {
    renderer.toneMapping = THREE.NeutralToneMapping; renderer.toneMappingExposure = 1.1;
    scene.add(new THREE.HemisphereLight(0xdcd8e0, 0x2a2630, 1.6));
    const k = new THREE.DirectionalLight(0xfff4e8, 1.4 * 1.6); k.position.set(-0.5, 1, 0.9); scene.add(k);
    const r = new THREE.DirectionalLight(0xffffff, 1.6); r.position.set(0.6, 0.6, -1); scene.add(r);
  }
  const gltfs = [];
  for (const f of spec.files) { try { gltfs.push(await load('/files/' + f)); } catch (e) { console.log('missing ' + f); } }
  const main = gltfs[0];
  const model = main.scene;
  model.traverse((o) => { if (o.isMesh) o.frustumCulled = false; });
  const clips = new Map();
  for (const g of gltfs) for (const a of g.animations) if (!clips.has(a.name)) clips.set(a.name, a);
  const yawG = new THREE.Group(), tilt = new THREE.Group();
  yawG.add(model); tilt.add(yawG); scene.add(tilt);
  tilt.rotation.x = 8 * Math.PI / 180;
  const line = (pts, c) => { const g = new THREE.BufferGeometry().setFromPoints(pts.map((p) => new THREE.Vector3(...p))); return new THREE.Line(g, new THREE.LineBasicMaterial({ color: c })); };
  const ground = line([[-2, 0, 0], [2, 0, 0]], 0x8899aa); yawG.add(ground);
  const mixer = new THREE.AnimationMixer(model);
  window.S = { scene, model, yawG, clips, mixer, THREE, line };
  const idle = clips.get(spec.idle || 'idle') || clips.get('mocap_idle_look');
  mixer.clipAction(idle).play(); mixer.setTime(0); model.updateMatrixWorld(true);
  const box = new THREE.Box3();
  model.traverse((o) => { if (o.isSkinnedMesh) { o.computeBoundingBox(); box.union(o.boundingBox.clone().applyMatrix4(o.matrixWorld)); } });
  mixer.stopAllAction();
  window.S.hu = box.max.y - box.min.y;
  return { clips: [...clips.keys()].map((n) => ({ name: n, dur: clips.get(n).duration })), hu: window.S.hu };
};
window.shoot = (name, times, yaws, extra) => {
  const { scene, model, yawG, clips, mixer, hu } = window.S;
  const clip = clips.get(name);
  const STAGE = 120 / (Hh / (extra.span || 1.5));
  const out = document.createElement('canvas');
  out.width = W * times.length; out.height = Hh * yaws.length + Hh * STAGE + 10;
  const ctx = out.getContext('2d');
  ctx.fillStyle = extra.bg; ctx.fillRect(0, 0, out.width, out.height);
  const helpers = [];
  if (extra.wall) { const l = window.S.line([[-0.3, -1, extra.wall], [0.3, -1, extra.wall], [0.3, 2, extra.wall], [-0.3, 2, extra.wall], [-0.3, -1, extra.wall]], 0xff8844); yawG.add(l); helpers.push(l); }
  if (extra.lip) { const l = window.S.line([[-0.3, extra.lip, extra.wall], [-0.3, extra.lip, extra.wall + 1], [0.3, extra.lip, extra.wall + 1], [0.3, extra.lip, extra.wall]], 0x66ff88); yawG.add(l); helpers.push(l); }
  const span = hu * (extra.span || 1.5);
  const cam = new THREE.OrthographicCamera(-span * W / Hh / 2, span * W / Hh / 2, span * 0.75, -span * 0.25, -50, 50);
  cam.position.set(0, 0, 10);
  for (let r = 0; r < yaws.length; r++) for (let i = 0; i < times.length; i++) {
    mixer.stopAllAction();
    const a = mixer.clipAction(clip); a.reset(); a.play(); a.clampWhenFinished = true; a.setLoop(THREE.LoopOnce);
    mixer.setTime(Math.min(times[i], clip.duration - 1e-4));
    yawG.rotation.y = yaws[r];
    renderer.render(scene, cam);
    ctx.drawImage(renderer.domElement, i * W, r * Hh);
    ctx.fillStyle = '#fff'; ctx.font = '12px sans-serif';
    ctx.fillText(name + ' ' + times[i].toFixed(2) + 's', i * W + 4, r * Hh + 14);
  }
  // the stage size: one row with the standing figure 120 px tall
  for (let i = 0; i < times.length; i++) {
    mixer.stopAllAction();
    const a = mixer.clipAction(clip); a.reset(); a.play(); a.setLoop(THREE.LoopOnce); a.clampWhenFinished = true;
    mixer.setTime(Math.min(times[i], clip.duration - 1e-4));
    yawG.rotation.y = yaws[yaws.length - 1];
    renderer.render(scene, cam);
    ctx.drawImage(renderer.domElement, 0, 0, W, Hh, i * W + W * (1 - STAGE) / 2, yaws.length * Hh + 5, W * STAGE, Hh * STAGE);
  }
  for (const h of helpers) yawG.remove(h);
  return out.toDataURL('image/png');
};
window.ready = true;
</script></body></html>`;

const TYPES = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.glb': 'model/gltf-binary', '.html': 'text/html' };

export async function render(assetDir, hero, outDir, filter) {
  const spec = HEROES[hero];
  const dir = path.join(assetDir, '3d', hero);
  const userDir = await fs.mkdtemp(path.join(os.tmpdir(), 'bramble-render-'));
  // A fresh profile each run; playwright passes it as --user-data-dir.
  const browser = await chromium.launchPersistentContext(userDir, {
    executablePath: '/usr/bin/chromium', headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error' || /missing/.test(m.text())) console.log('page:', m.text()); });
    await page.route('http://render.local/**', async (route) => {
      const u = new URL(route.request().url());
      let file;
      if (u.pathname === '/') return route.fulfill({ body: PAGE, contentType: 'text/html' });
      if (u.pathname.startsWith('/three/')) file = path.join(ROOT, 'node_modules/three', u.pathname.slice(7));
      else if (u.pathname.startsWith('/meshopt/')) file = path.join(ROOT, 'node_modules/meshoptimizer', u.pathname.slice(9));
      else if (u.pathname.startsWith('/files/')) file = path.join(dir, u.pathname.slice(7));
      try {
        const body = await fs.readFile(file);
        return route.fulfill({ body, contentType: TYPES[path.extname(file)] || 'application/octet-stream' });
      } catch { return route.fulfill({ status: 404, body: 'not found' }); }
    });
    await page.goto('http://render.local/');
    await page.waitForFunction(() => window.ready === true);
    const info = await page.evaluate((s) => window.setup(s), spec);
    await fs.mkdir(outDir, { recursive: true });
    const written = [];
    for (const c of info.clips) {
      if (filter && !new RegExp(filter).test(c.name)) continue;
      const n = 5;
      const times = Array.from({ length: n }, (_, i) => (c.dur * i) / (n - 1));
      const side = spec.side.test(c.name);
      const yaws = side ? [Math.PI / 2, LIFE_YAW] : [0.35, LIFE_YAW];
      const extra = { bg: '#39404f' };
      if (/^jolter_(up|down)/.test(c.name)) Object.assign(extra, { wall: 0.4501, lip: /land/.test(c.name) ? 0.6701 : undefined, span: 1.9 });
      if (spec.span) extra.span = spec.span;
      const url = await page.evaluate(([name, t, y, e]) => window.shoot(name, t, y, e), [c.name, times, yaws, extra]);
      const file = path.join(outDir, `${c.name.split('|').pop()}.png`);
      await fs.writeFile(file, Buffer.from(url.split(',')[1], 'base64'));
      written.push(file);
    }
    return { written, hu: info.hu };
  } finally {
    await browser.close();
    await fs.rm(userDir, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [assetDir, hero, outDir, filter] = process.argv.slice(2);
  if (!assetDir || !HEROES[hero] || !outDir) {
    console.error('usage: node tools/assets/render.mjs <assetdir> <hero-jolter|hero-corvan> <outdir> [clip-regexp]');
    process.exit(2);
  }
  render(assetDir, hero, outDir, filter).then((r) => console.log(`${r.written.length} strips in ${outDir} (model height ${r.hu.toFixed(3)} units)`))
    .catch((e) => { console.error(e.stack || e); process.exit(1); });
}
