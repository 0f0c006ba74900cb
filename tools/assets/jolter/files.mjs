// Jolter's bundle files.
import { skeleton, atlas, pieces, materials } from './body.mjs';
import { mainClips, mocapClips, wallClips, moveClips, danceClips, idlePose } from './clips.mjs';
import { buildMeshes, posedBox, bakeAll } from '../lib/model.mjs';
import { bake } from '../lib/rig.mjs';
import { writeGlb } from '../lib/gltf.mjs';
import { clipRecord } from '../lib/meta.mjs';

export async function model() {
  const { sk, rig } = skeleton();
  const at = atlas();
  const meshes = buildMeshes(pieces(), sk, at);
  const still = bake(sk, rig, { name: 'still', dur: 0, fn: () => idlePose });
  const box = posedBox(meshes, sk, still, 0);
  const hu = box.max.y - box.min.y;
  return { sk, rig, at, meshes, hu, box };
}

export async function files() {
  const m = await model();
  const { sk, rig, at, meshes, hu } = m;
  const texture = await at.webp();
  const rich = await at.webp({ rich: true });
  const main = bakeAll(sk, rig, mainClips(hu));
  const mocap = bakeAll(sk, rig, mocapClips(hu));
  const wall = bakeAll(sk, rig, wallClips());
  const moves = bakeAll(sk, rig, moveClips());
  const dances = bakeAll(sk, rig, danceClips());
  const oldWalk = bakeAll(sk, rig, mocapClips(hu, false).filter((c) => c.name === 'mocap_walk_c').map((c) => ({ ...c, name: 'walk' })));
  const glb = (clips, withMesh) => writeGlb({ sk, clips, rootName: 'Jolter', ...(withMesh ? { meshes, materials, texture, textureName: 'JolterColour' } : {}) });
  const meta = (clips) => JSON.stringify({ clips: Object.fromEntries(clips.map((c) => [c.name, clipRecord(sk, c)])) });
  return {
    'jolter.glb': await glb(main, true),
    'jolter.pre-newwalk.glb': await glb([...oldWalk, ...wall], false),
    'jolter-wallrun.glb': await glb(wall, false),
    'jolter-mocap.glb': await glb(mocap.filter((c) => c.name !== 'mocap_jump'), false),
    'jolter-mocap-jump.glb': await glb(mocap, false),
    'jolter-moves.glb': await glb(moves, false),
    'jolter-moves.json': meta(moves),
    'jolter-dances.glb': await glb(dances, false),
    'jolter-dances.json': meta(dances),
    'jolter-rich.webp': rich,
  };
}
