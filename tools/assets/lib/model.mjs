// Shared model-building glue: pieces grouped by material -> meshes, idle height.
import { assemble, skinnedBox } from './geom.mjs';
import { bake, evalBaked } from './rig.mjs';

export function buildMeshes(groups, sk, atlas) {
  return groups.map(({ name, material, pieces }) => ({ name, material, mesh: assemble(pieces, sk, atlas) }));
}

// Bounding box height of all meshes with a baked clip posed at time t.
export function posedBox(meshes, sk, baked, t = 0) {
  const world = evalBaked(sk, baked, t);
  let box = null;
  for (const { mesh } of meshes) {
    const b = skinnedBox(mesh, sk, world);
    box = box ? box.union(b) : b;
  }
  return box;
}

export function bakeAll(sk, rig, clips) {
  const out = clips.map((c) => bake(sk, rig, c));
  const seen = new Set();
  for (const c of out) {
    if (seen.has(c.name)) throw new Error(`clip ${c.name} twice`);
    seen.add(c.name);
  }
  return out;
}
