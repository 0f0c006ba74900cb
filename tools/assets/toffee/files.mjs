// Toffee's bundle files: the model with every clip, and her coats.
import * as THREE from 'three';
import { Worker } from 'node:worker_threads';
import { skeleton, pieces, sheet, MOUTH } from './body.mjs';
import { allClips } from './clips.mjs';
import { normalMap, encode } from './coat.mjs';
import { assemble } from '../lib/geom.mjs';
import { bakeExact as bakeAll } from '../lib/bake.mjs';
import { writeGlb } from '../lib/gltf.mjs';
import { refine, addAttribute } from '../lib/glbx.mjs';

export const PREFIX = 'Arm_Cat|Arm_Cat|';
export const COATS = { tuxedo: 'coats/bold_tuxedo.webp', bw_photo: 'coats/bold_bw_photo.webp', live: 'coats/coat_live.webp' };

export function model() {
  const { sk, rig } = skeleton();
  const list = pieces();
  const sh = sheet(list);
  const mesh = assemble(list, sk, sh);
  // Hair direction and fur weight per vertex, in the order assemble laid the pieces out.
  const flow = [], furw = [];
  for (const pc of list) {
    const n = pc.pos.length / 3;
    for (let k = 0; k < n; k++) {
      const p = [pc.pos[k * 3], pc.pos[k * 3 + 1], pc.pos[k * 3 + 2]];
      const f = new THREE.Vector3().fromArray(pc.flowFn ? pc.flowFn(p) : [0, 0, 0]);
      if (f.lengthSq() > 0) f.normalize();
      flow.push(f.x, f.y, f.z);
      furw.push(pc.furw ?? 1);
    }
  }
  return { sk, rig, list, sheet: sh, mesh, flow: new Float32Array(flow), furw: new Float32Array(furw) };
}

// The coats bake in parallel; each worker lays the body out again the same way.
function coatFile(coat, size, quality) {
  return new Promise((resolve, reject) => {
    const w = new Worker(new URL('./coat-worker.mjs', import.meta.url), { workerData: { coat, size, quality } });
    w.once('message', (buf) => resolve(Buffer.from(buf)));
    w.once('error', reject);
    w.once('exit', (code) => { if (code) reject(new Error(`coat ${coat}: worker ended with ${code}`)); });
  });
}

export async function files({ clips = true } = {}) {
  const m = model();
  const { sk, rig } = m;
  const coats = Promise.all(Object.keys(COATS).map((id) => coatFile(id, 1024, 92)));
  const own = await coatFile('live', 512, 0);
  const baked = clips ? bakeAll(sk, rig, allClips()).map((c) => ({ ...c, name: PREFIX + c.name })) : [];
  const raw = await writeGlb({
    sk, clips: baked, rootName: 'Arm_Cat', compress: false,
    meshes: [{ name: 'CatBody', mesh: m.mesh, material: 'Cat' }],
    materials: { Cat: { rough: 0.6, metal: 0, doubleSided: true } },
    texture: own, textureName: 'CatCoat',
  });
  const glb = await refine(raw, (doc) => {
    addAttribute(doc, 'CatBody', '_FLOW', m.flow, 3);
    addAttribute(doc, 'CatBody', '_FURW', m.furw, 1);
    for (const mat of doc.getRoot().listMaterials()) mat.setAlphaMode('MASK').setAlphaCutoff(0.5);
    // where the page finds the mouth (the bowl's neck lift and the crumbs)
    doc.getRoot().listNodes().find((n) => n.getName() === 'Arm_Cat').setExtras({ mouth: MOUTH });
  });
  const out = { 'catsimple_fur.glb': glb, 'coats/normal.webp': await encode.webp(normalMap(1024), 1024, { alpha: false, quality: 82 }) };
  const made = await coats;
  Object.values(COATS).forEach((file, i) => { out[file] = made[i]; });
  return out;
}
