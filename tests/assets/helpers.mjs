// Loads the generated companion files the way the pages do (three.js GLTFLoader with the
// meshopt decoder) and measures clips the way the pages measure them.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { resolveObjectURL } from 'node:buffer';
import sharp from 'sharp';
import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { MeshoptDecoder } from 'meshoptimizer';
import { buildAll } from '../../tools/assets/build.mjs';

export { THREE };
export const PX = 120;
export const LIFE_YAW = Math.PI / 2 - 0.42;

globalThis.self ??= globalThis;
// Node has no image decoding: images resolve to their real size, read with sharp.
globalThis.Image ??= class { set src(v) { this._s = v; setTimeout(() => { this.height = 1; this.width = 1; this.onload && this.onload(); }); } get src() { return this._s; } };
THREE.ImageLoader.prototype.load = function load(url, onLoad, _p, onError) {
  const img = { width: 0, height: 0, url };
  const blob = url.startsWith('blob:') ? resolveObjectURL(url) : null;
  (async () => {
    const buf = Buffer.from(await blob.arrayBuffer());
    const meta = await sharp(buf).metadata();
    Object.assign(img, { width: meta.width, height: meta.height, format: meta.format, bytes: buf });
    onLoad && onLoad(img);
  })().catch((e) => onError && onError(e));
  return img;
};

let dirPromise = null;
// The files under test: BRAMBLE_ASSETS_DIR when set, else a fresh build in a temp dir.
export function assetsDir() {
  if (process.env.BRAMBLE_ASSETS_DIR) return Promise.resolve(process.env.BRAMBLE_ASSETS_DIR);
  dirPromise ??= freshBuild();
  return dirPromise;
}

async function freshBuild(ids) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bramble-assets-'));
  process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
  await buildAll(dir, ids);
  return dir;
}

// One companion's files; without BRAMBLE_ASSETS_DIR only that companion is built.
const heroDirs = new Map();
export function heroDir(hero) {
  if (process.env.BRAMBLE_ASSETS_DIR || dirPromise) return assetsDir();
  if (!heroDirs.has(hero)) heroDirs.set(hero, freshBuild([hero]));
  return heroDirs.get(hero);
}

export async function filePath(hero, name) {
  return path.join(await heroDir(hero), '3d', hero, name);
}

const cache = new Map();
export async function loadGlb(hero, name) {
  const key = `${hero}/${name}`;
  if (!cache.has(key)) {
    cache.set(key, (async () => {
      await MeshoptDecoder.ready;
      const buf = fs.readFileSync(await filePath(hero, name));
      const ab = buf.buffer.slice(buf.byteOffset, buf.byteOffset + buf.byteLength);
      const loader = new GLTFLoader();
      loader.setMeshoptDecoder(MeshoptDecoder);
      const gltf = await new Promise((res, rej) => loader.parse(ab, '', res, rej));
      gltf.json = glbJson(buf);
      return gltf;
    })());
  }
  return cache.get(key);
}

export function glbJson(buf) {
  const len = buf.readUInt32LE(12);
  return JSON.parse(buf.subarray(20, 20 + len).toString('utf8'));
}

export async function readJson(hero, name) {
  return JSON.parse(fs.readFileSync(await filePath(hero, name), 'utf8'));
}

// A posable copy of the main model with clips from any files, bound by bone name.
export class Body {
  constructor(gltf) {
    this.root = gltf.scene;
    this.mixer = new THREE.AnimationMixer(this.root);
    this.bones = new Map();
    this.root.traverse((o) => { if (o.isBone || (o.type === 'Object3D' && o.parent)) this.bones.set(o.name, o); });
    this.meshes = [];
    this.root.traverse((o) => { if (o.isSkinnedMesh) this.meshes.push(o); });
  }
  bone(n) { const b = this.bones.get(n); if (!b) throw new Error(`no bone ${n}`); return b; }
  // Plays clip alone from 0 and poses it at time t.
  pose(clip, t) {
    this.mixer.stopAllAction();
    const a = this.mixer.clipAction(clip);
    a.reset(); a.setLoop(THREE.LoopOnce); a.clampWhenFinished = true; a.play();
    this.mixer.setTime(Math.min(t, clip.duration));
    this.root.updateMatrixWorld(true);
  }
  at(n) { return this.bone(n).getWorldPosition(new THREE.Vector3()); }
  box() {
    const box = new THREE.Box3();
    for (const m of this.meshes) { m.computeBoundingBox(); box.union(m.boundingBox.clone().applyMatrix4(m.matrixWorld)); }
    return box;
  }
  // The pages' sampling: round(length * 60) samples at 60 Hz from 0, the end not taken.
  sample(clip, names) {
    const n = Math.round(clip.duration * 60);
    this.mixer.stopAllAction();
    const a = this.mixer.clipAction(clip);
    a.reset(); a.play();
    const out = [];
    for (let i = 0; i < n; i++) {
      this.mixer.setTime(i / 60);
      this.root.updateMatrixWorld(true);
      out.push(Object.fromEntries(names.map((nm) => [nm, this.at(nm)])));
    }
    return out;
  }
}

export const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// Ground speed in units/s: feet within 0.012 PX of their lowest point, -(dz) * 60, median.
export function groundSpeed(body, clip, hu) {
  const feet = ['L_Foot', 'R_Foot'];
  const s = body.sample(clip, feet);
  const tol = 0.012 * hu;
  const v = [];
  for (const f of feet) {
    const m = Math.min(...s.map((x) => x[f].y));
    for (let i = 0; i + 1 < s.length; i++) {
      if (s[i][f].y - m <= tol && s[i + 1][f].y - m <= tol) v.push(-(s[i + 1][f].z - s[i][f].z) * 60);
    }
  }
  return median(v);
}

// Wall speed in units/s: toes within 0.01 PX of their largest z, -(dy) * 60 (sign flipped going down).
export function wallSpeed(body, clip, hu, down = false) {
  const toes = ['L_ToeBase', 'R_ToeBase'];
  const s = body.sample(clip, toes);
  const v = [];
  for (const f of toes) {
    const m = Math.max(...s.map((x) => x[f].z));
    for (let i = 0; i + 1 < s.length; i++) {
      if (m - s[i][f].z <= 0.01 * hu && m - s[i + 1][f].z <= 0.01 * hu) v.push(-(s[i + 1][f].y - s[i][f].y) * 60 * (down ? -1 : 1));
    }
  }
  return { speed: median(v), wall: Math.max(...s.flatMap((x) => toes.map((f) => x[f].z))) };
}

// Model height with a clip posed at time 0 (H_UNITS).
export function heightAt(body, clip, t = 0) {
  body.pose(clip, t);
  const b = body.box();
  return { h: b.max.y - b.min.y, box: b };
}

export const bodyBoneNames = (body) => [...body.bones.keys()].filter((n) => /^(Pelvis|Spine|Neck|Head$|[LR]_)/.test(n));

// Largest distance (units) of any body bone between two poses.
export function poseGap(body, clipA, tA, clipB, tB, offset = new THREE.Vector3()) {
  const names = bodyBoneNames(body);
  body.pose(clipA, tA);
  const a = names.map((n) => body.at(n));
  body.pose(clipB, tB);
  return Math.max(...names.map((n, i) => body.at(n).sub(offset).distanceTo(a[i])));
}

export function clipMap(...gltfs) {
  const m = new Map();
  for (const g of gltfs) for (const a of g.animations) if (!m.has(a.name)) m.set(a.name, a);
  return m;
}
