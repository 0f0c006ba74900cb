// Second pass over a model written by gltf.mjs without compression: what that writer has
// no option for (extra vertex attributes, alpha modes, node tweaks) is done on the
// document, then it is quantized and meshopt-compressed as usual.
import { Logger } from '@gltf-transform/core';
import { meshopt } from '@gltf-transform/functions';
import { MeshoptEncoder } from 'meshoptimizer';
import { makeIO } from './gltf.mjs';

export async function refine(glb, edit) {
  const io = await makeIO();
  const doc = await io.readBinary(glb);
  doc.setLogger(new Logger(Logger.Verbosity.ERROR));
  await edit(doc);
  await doc.transform(meshopt({ encoder: MeshoptEncoder, level: 'high', quantizationVolume: 'scene' }));
  return io.writeBinary(doc);
}

// Adds a float attribute (itemSize 1..4) to the first primitive of a named mesh.
export function addAttribute(doc, meshName, semantic, array, itemSize) {
  const mesh = doc.getRoot().listMeshes().find((m) => m.getName() === meshName);
  if (!mesh) throw new Error(`no mesh ${meshName}`);
  const prim = mesh.listPrimitives()[0];
  const count = prim.getAttribute('POSITION').getCount();
  if (array.length !== count * itemSize) throw new Error(`${semantic}: ${array.length / itemSize} values for ${count} vertices`);
  const type = ['SCALAR', 'VEC2', 'VEC3', 'VEC4'][itemSize - 1];
  prim.setAttribute(semantic, doc.createAccessor(semantic).setType(type).setArray(array).setBuffer(doc.getRoot().listBuffers()[0]));
}
