// The companions' model files: bytes as built (meshopt + quantized), as the bundle stores them
// (Brotli), and unpacked (no meshopt, float attributes); then the time three.js's GLTFLoader
// with the meshopt decoder takes to parse each file, median of several runs. Node decodes no
// pictures, so the texture's WebP decode (sharp) is timed on its own line.
//
//   node bench/assets-models.mjs [assetdir]     (default: a fresh build in a temp folder)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { performance } from 'node:perf_hooks';
import sharp from 'sharp';
import { dequantize } from '@gltf-transform/functions';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { MeshoptDecoder } from 'meshoptimizer';
import '../tests/assets/helpers.mjs'; // Node shims for three's image loading
import { buildAll } from '../tools/assets/build.mjs';
import { makeIO } from '../tools/assets/lib/gltf.mjs';

const RUNS = 7;

let dir = process.argv[2];
if (!dir) {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramble-bench-'));
  const t0 = performance.now();
  await buildAll(dir);
  console.log(`asset build: ${((performance.now() - t0) / 1000).toFixed(2)} s`);
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
}

await MeshoptDecoder.ready;
const io = await makeIO();
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const kb = (n) => (n / 1024).toFixed(1).padStart(8);

async function unpacked(buf) {
  const doc = await io.readBinary(new Uint8Array(buf));
  await doc.transform(dequantize());
  for (const ext of doc.getRoot().listExtensionsUsed()) if (ext.extensionName === 'EXT_meshopt_compression' || ext.extensionName === 'KHR_mesh_quantization') ext.dispose();
  return (await io.writeBinary(doc)).byteLength;
}

async function parseMs(buf) {
  const times = [];
  for (let i = 0; i < RUNS; i++) {
    const ab = buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
    const loader = new GLTFLoader();
    loader.setMeshoptDecoder(MeshoptDecoder);
    const t0 = performance.now();
    await new Promise((res, rej) => loader.parse(ab, '', res, rej));
    times.push(performance.now() - t0);
  }
  return median(times);
}

console.log(`${'file'.padEnd(36)} ${'built KiB'.padStart(9)} ${'brotli'.padStart(8)} ${'unpacked'.padStart(8)} ${'parse ms'.padStart(9)}`);
const totals = { built: 0, br: 0, raw: 0 };
for (const hero of fs.readdirSync(path.join(dir, '3d')).sort()) {
  const folder = path.join(dir, '3d', hero);
  for (const name of fs.readdirSync(folder).filter((n) => n.endsWith('.glb')).sort()) {
    const buf = fs.readFileSync(path.join(folder, name));
    const br = zlib.brotliCompressSync(buf).byteLength;
    const raw = await unpacked(buf);
    const ms = await parseMs(buf);
    totals.built += buf.byteLength; totals.br += br; totals.raw += raw;
    console.log(`${`${hero}/${name}`.padEnd(36)} ${kb(buf.byteLength)}  ${kb(br)} ${kb(raw)} ${ms.toFixed(2).padStart(9)}`);
    const doc = await io.readBinary(new Uint8Array(buf));
    for (const tex of doc.getRoot().listTextures()) {
      const img = Buffer.from(tex.getImage());
      const t = [];
      for (let i = 0; i < RUNS; i++) { const t0 = performance.now(); await sharp(img).raw().toBuffer(); t.push(performance.now() - t0); }
      console.log(`${`  picture ${tex.getName() || '(unnamed)'} (${tex.getMimeType()})`.padEnd(36)} ${kb(img.byteLength)}  ${'decode'.padStart(17)} ${median(t).toFixed(2).padStart(9)}`);
    }
  }
}
console.log(`${'total'.padEnd(36)} ${kb(totals.built)}  ${kb(totals.br)} ${kb(totals.raw)}`);
