// Writes binary glTF: skeleton nodes, an optional skinned mesh with textured materials,
// and baked clips; then quantizes and meshopt-compresses everything.
import { Document, NodeIO, Logger } from '@gltf-transform/core';
import { EXTMeshoptCompression, EXTTextureWebP, KHRMeshQuantization, KHRTextureTransform } from '@gltf-transform/extensions';
import { meshopt } from '@gltf-transform/functions';
import { MeshoptEncoder, MeshoptDecoder } from 'meshoptimizer';

export async function makeIO() {
  await MeshoptEncoder.ready;
  await MeshoptDecoder.ready;
  return new NodeIO()
    .registerExtensions([EXTMeshoptCompression, EXTTextureWebP, KHRMeshQuantization, KHRTextureTransform])
    .registerDependencies({ 'meshopt.encoder': MeshoptEncoder, 'meshopt.decoder': MeshoptDecoder });
}

const same = (a, b, eps = 1e-6) => Math.abs(a.x - b.x) < eps && Math.abs(a.y - b.y) < eps && Math.abs(a.z - b.z) < eps && Math.abs(a.w - b.w) < eps;

// opts: {sk, rootName, meshes: [{name, mesh (from assemble), material}], materials: {name: {...}},
//        texture: webp buffer, clips: [baked], compress}
export async function writeGlb(opts) {
  const { sk, clips = [], meshes = [], compress = true } = opts;
  const doc = new Document();
  doc.setLogger(new Logger(Logger.Verbosity.ERROR));
  doc.createBuffer();
  const scene = doc.createScene(opts.sceneName || 'Scene');
  const top = doc.createNode(opts.rootName || 'Armature');
  scene.addChild(top);
  const nodes = sk.bones.map((b) => doc.createNode(b.name)
    .setTranslation(b.offset.toArray())
    .setRotation([b.restQ.x, b.restQ.y, b.restQ.z, b.restQ.w]));
  sk.bones.forEach((b, i) => (b.pi < 0 ? top : nodes[b.pi]).addChild(nodes[i]));

  if (meshes.length) {
    const webp = doc.createExtension(EXTTextureWebP).setRequired(true);
    void webp;
    const tt = doc.createExtension(KHRTextureTransform);
    const tex = doc.createTexture(opts.textureName || 'BaseColour').setImage(opts.texture).setMimeType('image/webp');
    const mats = {};
    for (const [name, m] of Object.entries(opts.materials)) {
      const mat = doc.createMaterial(name)
        .setBaseColorTexture(tex)
        .setBaseColorFactor(m.colour || [1, 1, 1, 1])
        .setMetallicFactor(m.metal ?? 0)
        .setRoughnessFactor(m.rough ?? 0.7);
      if (m.emissive) mat.setEmissiveFactor(m.emissive);
      if (m.doubleSided) mat.setDoubleSided(true);
      mat.getBaseColorTextureInfo().setExtension('KHR_texture_transform', tt.createTransform().setOffset([0, 0]).setScale([1, 1]));
      mats[name] = mat;
    }
    const bind = sk.bindMatrices();
    const ibm = new Float32Array(sk.bones.length * 16);
    bind.forEach((m, i) => ibm.set(m.clone().invert().elements, i * 16));
    const skin = doc.createSkin('Skin').setSkeleton(nodes[0])
      .setInverseBindMatrices(doc.createAccessor('ibm').setType('MAT4').setArray(ibm));
    nodes.forEach((n) => skin.addJoint(n));
    for (const { name, mesh, material } of meshes) {
      const prim = doc.createPrimitive()
        .setAttribute('POSITION', doc.createAccessor().setType('VEC3').setArray(mesh.position))
        .setAttribute('NORMAL', doc.createAccessor().setType('VEC3').setArray(mesh.normal))
        .setAttribute('TEXCOORD_0', doc.createAccessor().setType('VEC2').setArray(mesh.uv))
        .setAttribute('JOINTS_0', doc.createAccessor().setType('VEC4').setArray(mesh.joints))
        .setAttribute('WEIGHTS_0', doc.createAccessor().setType('VEC4').setArray(mesh.weights))
        .setIndices(doc.createAccessor().setType('SCALAR').setArray(mesh.index))
        .setMaterial(mats[material]);
      const node = doc.createNode(name).setMesh(doc.createMesh(name).addPrimitive(prim)).setSkin(skin);
      top.addChild(node);
    }
  }

  for (const clip of clips) {
    const anim = doc.createAnimation(clip.name);
    const times = new Float32Array(clip.frames.map((_, i) => (i === clip.frames.length - 1 ? clip.dur : i / clip.fps)));
    const input = doc.createAccessor().setType('SCALAR').setArray(times);
    sk.bones.forEach((b, i) => {
      const qs = clip.frames.map((f) => f.q[i]);
      const moving = i === 0 || qs.some((q) => !same(q, b.restQ));
      if (moving) {
        const arr = new Float32Array(qs.length * 4);
        qs.forEach((q, k) => arr.set([q.x, q.y, q.z, q.w], k * 4));
        const s = doc.createAnimationSampler().setInput(input).setInterpolation('LINEAR')
          .setOutput(doc.createAccessor().setType('VEC4').setArray(arr));
        anim.addSampler(s).addChannel(doc.createAnimationChannel().setTargetNode(nodes[i]).setTargetPath('rotation').setSampler(s));
      }
    });
    const arr = new Float32Array(clip.frames.length * 3);
    clip.frames.forEach((f, k) => arr.set(f.root.toArray(), k * 3));
    const s = doc.createAnimationSampler().setInput(input).setInterpolation('LINEAR')
      .setOutput(doc.createAccessor().setType('VEC3').setArray(arr));
    anim.addSampler(s).addChannel(doc.createAnimationChannel().setTargetNode(nodes[0]).setTargetPath('translation').setSampler(s));
  }

  const io = await makeIO();
  if (compress) await doc.transform(meshopt({ encoder: MeshoptEncoder, level: 'high', quantizationVolume: meshes.length ? 'scene' : 'mesh' }));
  return io.writeBinary(doc);
}
