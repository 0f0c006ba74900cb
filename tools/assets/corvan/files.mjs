// Corvan's bundle files.
import { skeleton, atlas, pieces, materials } from './body.mjs';
import { mainClips, runClips, reachClips, idlePose, turnCurve, TURN } from './clips.mjs';
import { buildMeshes, posedBox, bakeAll } from '../lib/model.mjs';
import { bake } from '../lib/rig.mjs';
import { fitReach } from '../lib/fit.mjs';
import { writeGlb } from '../lib/gltf.mjs';

export async function model() {
  const { sk, rig } = skeleton();
  const at = atlas();
  const meshes = buildMeshes(pieces(), sk, at);
  const still = bake(sk, rig, { name: 'still', dur: 0, fn: () => idlePose });
  const box = posedBox(meshes, sk, still, 0);
  return { sk, rig, at, meshes, hu: box.max.y - box.min.y, box };
}

// The legs the page's foot pinning solves, thigh to toe.
export const LEGS = { L: ['L_Thigh', 'L_Calf', 'L_Foot', 'L_ToeBase'], R: ['R_Thigh', 'R_Calf', 'R_Foot', 'R_ToeBase'] };

export function turns() {
  return {
    pos: { clip: 't123_l', curve: turnCurve(TURN.pos), fps: TURN.fps, ts: TURN.ts },
    neg: { clip: 't123_r', curve: turnCurve(TURN.neg), fps: TURN.fps, ts: TURN.ts },
    legs: LEGS,
  };
}

export async function files() {
  const { sk, rig, at, meshes, hu } = await model();
  const texture = await at.webp();
  const bones = sk.bones.map((b) => b.name);
  const fitted = (rows) => rows.map((r) => fitReach(sk, rig, bones, r.make, r.reach).baked);
  const reach = reachClips(hu, sk, rig);
  const glb = (clips, withMesh) => writeGlb({ sk, clips, rootName: 'Corvan', ...(withMesh ? { meshes, materials, texture, textureName: 'CorvanColour' } : {}) });
  return {
    'corvan.glb': await glb(bakeAll(sk, rig, mainClips(hu)), true),
    'corvan-kata.glb': await glb(fitted(reach.kata), false),
    'corvan-dances.glb': await glb(fitted(reach.dances), false),
    'corvan-react.glb': await glb(fitted(reach.react), false),
    'corvan-bow.glb': await glb(fitted(reach.bow), false),
    'corvan-run.glb': await glb(bakeAll(sk, rig, runClips(hu)), false),
    'turns.json': JSON.stringify(turns()),
  };
}
