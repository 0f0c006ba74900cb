#!/usr/bin/env node
// Face pictures of the companions, rendered from their generated models in headless
// Chromium with three.js the way the pages dress them: the bar's round chips and the pet
// menu's faces. Every colouring of a companion is cut from the same frame and box.
// Usage: node tools/assets/pictures/render.mjs <assetdir> <outdir>
import fs from 'node:fs/promises';
import path from 'node:path';
import os from 'node:os';
import { fileURLToPath } from 'node:url';
import sharp from 'sharp';
import { chromium } from 'playwright-core';
import { sheetSvg } from '../pipa/look.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
export const CHIP = 128, FACE = 64;

// Per companion: its model, the pose, the framing (a bone to centre on and the half size of
// the box, in model units), and its colourings with the pictures cut from each.
export const SUBJECTS = [
  { id: 'cat-toffee', model: 'catsimple_fur.glb', clip: 'Arm_Cat|Arm_Cat|Idle_1', at: 0, focus: 'head', half: 0.15, lift: -0.04, yaw: 0.42,
    looks: [
      { coat: 'coats/bold_tuxedo.webp', bar: 'bar-cat-toffee.webp', face: 'stage-coat-tuxedo.webp' },
      { coat: 'coats/bold_bw_photo.webp', bar: 'bar-cat-toffee-bw.webp', face: 'stage-coat-bw.webp' },
      { coat: 'coats/coat_live.webp', bar: 'bar-cat-toffee-orange.webp', face: 'stage-coat-orange.webp' },
    ] },
  { id: 'bluebird', model: 'pipa.glb', clip: 'Idle_01_Short', at: 0, focus: 'RigSpine', half: 0.4, lift: 0.06, yaw: 0.75,
    looks: ['bluebird', 'canary', 'crow'].map((c) => ({ colour: c, bar: c === 'bluebird' ? 'bar-bluebird.webp' : `bar-bluebird-${c}.webp`, face: `stage-colour-${c}.webp` })) },
  { id: 'hero-jolter', model: 'jolter.glb', clip: 'idle', at: 0, focus: 'Head', half: 0.2, lift: 0.05, yaw: 0.45, looks: [{ bar: 'bar-hero-jolter.webp' }] },
  { id: 'hero-corvan', model: 'corvan.glb', clip: 'idle', at: 0, focus: 'Head', half: 0.3, lift: 0.02, yaw: 0.45, looks: [{ bar: 'bar-hero-corvan.webp' }] },
];
export const PICTURES = SUBJECTS.flatMap((s) => s.looks.flatMap((l) => [l.bar, l.face].filter(Boolean)));

const PAGE = `<!doctype html><html><head>
<script type="importmap">{"imports":{"three":"/three/build/three.module.js","three/addons/":"/three/examples/jsm/"}}</script>
</head><body style="margin:0">
<script type="module">
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { MeshoptDecoder } from '/meshopt/meshopt_decoder.mjs';
const N = ${CHIP * 2};
const renderer = new THREE.WebGLRenderer({ antialias: true, alpha: true, premultipliedAlpha: false, preserveDrawingBuffer: true });
renderer.setSize(N, N); renderer.setClearColor(0x000000, 0); renderer.outputColorSpace = THREE.SRGBColorSpace;
renderer.toneMapping = THREE.NeutralToneMapping; renderer.toneMappingExposure = 1.05;
document.body.appendChild(renderer.domElement);
const loader = new GLTFLoader(); loader.setMeshoptDecoder(MeshoptDecoder);
const tl = new THREE.TextureLoader();
const tex = (u) => new Promise((res, rej) => tl.load(u, (t) => { t.flipY = false; t.colorSpace = THREE.SRGBColorSpace; t.anisotropy = 8; res(t); }, undefined, rej));
window.shoot = async (s, look) => {
  const gltf = await new Promise((res, rej) => loader.load('/files/' + s.id + '/' + s.model, res, undefined, rej));
  const model = gltf.scene;
  const scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x40383c, 1.5));
  const key = new THREE.DirectionalLight(0xfff1e0, 2.6); key.position.set(0.5, 1, 0.9); scene.add(key);
  const fill = new THREE.DirectionalLight(0xdde6ff, 0.8); fill.position.set(-0.8, 0.3, 0.6); scene.add(fill);
  const front = new THREE.DirectionalLight(0xffffff, 0.9); front.position.set(0.1, -0.3, 1); scene.add(front);
  model.traverse((o) => { if (o.isMesh) o.frustumCulled = false; });
  if (look.coat) {
    const t = await tex('/files/' + s.id + '/' + look.coat);
    model.traverse((o) => { if (o.isMesh && o.material.map) { o.material = o.material.clone(); o.material.map = t; o.material.needsUpdate = true; } });
  }
  if (look.colour) {
    const c = look.colour, cw = look.cw;
    const lit = (o, t, extra = {}) => { o.material = o.material.clone(); o.material.map = t; Object.assign(o.material, extra); o.material.needsUpdate = true; };
    const parts = {};
    for (const p of ['body', 'head-noeye', 'wing', 'beak']) parts[p] = await tex('/files/' + s.id + '/tex/' + c + '-' + p + '.png');
    const sheet = { feathers: await tex('/sheet/' + c + '-feathers.png'), eye: await tex('/sheet/' + c + '-eye.png'), lid: await tex('/sheet/' + c + '-lid.png') };
    model.traverse((o) => {
      if (!o.isMesh) return;
      const n = o.name;
      if (n === 'PipaBody') lit(o, parts.body);
      else if (n === 'PipaHead') lit(o, parts['head-noeye']);
      else if (n.startsWith('PipaBeak')) { o.visible = n === 'PipaBeak' + cw.beak || n === 'PipaBeakLower' + cw.beak; lit(o, parts.beak); }
      else if (/^PipaWingP[LR]\\d$|^PipaTail[AB]$/.test(n)) lit(o, sheet.feathers, { side: THREE.DoubleSide });
      else if (n === 'PipaEye' || n === 'PipaEyeLid') { o.material = new THREE.MeshBasicMaterial({ map: n === 'PipaEye' ? sheet.eye : sheet.lid, transparent: true, side: THREE.DoubleSide, depthWrite: false }); o.renderOrder = 2; }
      else if (n === 'PipaFarWing') o.material = new THREE.MeshBasicMaterial({ color: new THREE.Color(cw.wing1), side: THREE.DoubleSide });
      else if (n.startsWith('PipaWing')) lit(o, parts.wing, { side: THREE.DoubleSide });
      else if (n.startsWith('PipaLeg')) { o.material = o.material.clone(); o.material.map = null; o.material.color = new THREE.Color(cw.leg); }
    });
  }
  const holder = new THREE.Group(); holder.add(model); scene.add(holder);
  const mixer = new THREE.AnimationMixer(model);
  const clip = gltf.animations.find((a) => a.name === s.clip) || gltf.animations.find((a) => /idle/i.test(a.name));
  if (clip) { mixer.clipAction(clip).play(); mixer.setTime(s.at); }
  holder.rotation.set(8 * Math.PI / 180, s.yaw, 0, 'XYZ');
  scene.updateMatrixWorld(true);
  let focus = null;
  model.traverse((o) => { if (o.name === s.focus) focus = o; });
  const c = focus.getWorldPosition(new THREE.Vector3());
  const h = s.half;
  const cam = new THREE.OrthographicCamera(c.x - h, c.x + h, c.y + h + s.lift, c.y - h + s.lift, -50, 50);
  cam.position.set(0, 0, 10);
  renderer.render(scene, cam);
  return renderer.domElement.toDataURL('image/png');
};
window.ready = true;
</script></body></html>`;

const TYPES = { '.js': 'text/javascript', '.mjs': 'text/javascript', '.glb': 'model/gltf-binary', '.png': 'image/png', '.webp': 'image/webp' };

// A round chip: a soft disc behind the face, transparent outside the circle.
async function chip(png, size, tint) {
  const face = await sharp(png).resize(size, size).png().toBuffer();
  const r = size / 2;
  const disc = Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}"><defs><radialGradient id="g" cx="50%" cy="38%" r="62%"><stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="${tint}"/></radialGradient></defs><circle cx="${r}" cy="${r}" r="${r - 0.5}" fill="url(#g)"/></svg>`);
  const mask = Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}"><circle cx="${r}" cy="${r}" r="${r - 0.5}" fill="#fff"/></svg>`);
  const layered = await sharp(disc).composite([{ input: face }]).png().toBuffer();
  return sharp(layered).composite([{ input: mask, blend: 'dest-in' }]).webp({ quality: 90, alphaQuality: 100, effort: 4 }).toBuffer();
}
const TINT = { 'cat-toffee': '#f3d3dc', bluebird: '#d3def6', 'hero-jolter': '#f6ecc4', 'hero-corvan': '#ded6e8' };

// Renders every picture; returns {file: webp buffer}.
export async function renderPictures(assetDir) {
  const { COLOURWAYS } = await import('../pipa/look.mjs');
  const userDir = await fs.mkdtemp(path.join(os.tmpdir(), 'bramble-pictures-'));
  const browser = await chromium.launchPersistentContext(userDir, {
    executablePath: process.env.BRAMBLE_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  try {
    const page = await browser.newPage();
    page.on('console', (m) => { if (m.type() === 'error') console.error('page:', m.text()); });
    await page.route('http://pictures.local/**', async (route) => {
      const u = new URL(route.request().url());
      if (u.pathname === '/') return route.fulfill({ body: PAGE, contentType: 'text/html' });
      if (u.pathname.startsWith('/sheet/')) {
        const [, id, part] = /^\/sheet\/([a-z]+)-([a-z]+)\.png$/.exec(u.pathname) || [];
        return route.fulfill({ body: await sharp(Buffer.from(sheetSvg(id, part, 1024))).png().toBuffer(), contentType: 'image/png' });
      }
      let file;
      if (u.pathname.startsWith('/three/')) file = path.join(ROOT, 'node_modules/three', u.pathname.slice(7));
      else if (u.pathname.startsWith('/meshopt/')) file = path.join(ROOT, 'node_modules/meshoptimizer', u.pathname.slice(9));
      else if (u.pathname.startsWith('/files/')) file = path.join(assetDir, '3d', decodeURIComponent(u.pathname.slice(7)));
      try { return route.fulfill({ body: await fs.readFile(file), contentType: TYPES[path.extname(file)] || 'application/octet-stream' }); } catch { return route.fulfill({ status: 404, body: 'not found' }); }
    });
    await page.goto('http://pictures.local/');
    await page.waitForFunction(() => window.ready === true);
    const out = {};
    for (const s of SUBJECTS) {
      for (const look of s.looks) {
        const spec = { ...look, ...(look.colour ? { cw: COLOURWAYS[look.colour] } : {}) };
        const url = await page.evaluate(([a, b]) => window.shoot(a, b), [s, spec]);
        const png = Buffer.from(url.split(',')[1], 'base64');
        out[look.bar] = await chip(png, CHIP, TINT[s.id]);
        if (look.face) out[look.face] = await chip(png, FACE, TINT[s.id]);
      }
    }
    return out;
  } finally {
    await browser.close();
    await fs.rm(userDir, { recursive: true, force: true });
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [assetDir, outDir] = process.argv.slice(2);
  if (!assetDir || !outDir) { console.error('usage: node tools/assets/pictures/render.mjs <assetdir> <outdir>'); process.exit(2); }
  renderPictures(assetDir).then(async (pics) => {
    await fs.mkdir(outDir, { recursive: true });
    for (const [name, buf] of Object.entries(pics)) await fs.writeFile(path.join(outDir, name), buf);
    console.log(`${Object.keys(pics).length} pictures in ${outDir}`);
  }).catch((e) => { console.error(e.stack || e); process.exit(1); });
}
