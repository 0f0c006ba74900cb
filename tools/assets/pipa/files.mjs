// Pipa's bundle files: the model (skinned parts, bone-hung cards, every clip) and the
// fifteen textures of her three colourings.
import { skeleton, meshes, cards, cardPiece, CARD_NODES } from './body.mjs';
import { allClips } from './clips.mjs';
import { COLOURWAYS, textures, sheetWebp } from './look.mjs';
import { assemble } from '../lib/geom.mjs';
import { bakeExact as bakeAll } from '../lib/bake.mjs';
import { writeGlb } from '../lib/gltf.mjs';
import { refine } from '../lib/glbx.mjs';
import { Sheet, encode } from '../lib/bake.mjs';

const hexf = (s) => [...[1, 3, 5].map((i) => parseInt(s.slice(i, i + 2), 16) / 255).map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)), 1];

export function model() {
  const { sk, rig } = skeleton();
  const list = meshes();
  const whole = new Sheet(); whole.place('all', 0, 0, 1, 1); whole.place('sheet', 0, 0, 1, 1);
  for (const c of cards()) whole.place(c.mesh, 0, 0, 1, 1);
  const built = list.map((m) => ({ ...m, mesh: assemble(m.pieces, sk, whole) }));
  const cardMeshes = cards().map((c) => ({ ...c, geo: assemble([cardPiece(c, sk)], sk, whole) }));
  return { sk, rig, list, built, cardMeshes };
}

// Scale keys of the card nodes for one clip: [[t, s], ...] held until the next key.
function cardKeys(clip) {
  const k = (clip.meta && clip.meta.cards) || {};
  return { [CARD_NODES.eye]: k.eye || [[0, 1]], [CARD_NODES.lid]: k.lid || [[0, 1]], [CARD_NODES.far]: k.far || [[0, 1]] };
}

export async function files() {
  const m = model();
  const { sk, rig, built, cardMeshes } = m;
  const tex = {};
  for (const id of Object.keys(COLOURWAYS)) tex[id] = await textures(m.list, id);
  const baked = bakeAll(sk, rig, allClips(sk));
  const mats = Object.fromEntries(built.map((b) => [b.name, { rough: 0.75, metal: 0, doubleSided: /Wing|Tail/.test(b.name) }]));
  const raw = await writeGlb({
    sk, clips: baked, rootName: 'PipaRig', compress: false,
    meshes: built.map((b) => ({ name: b.name, mesh: b.mesh, material: b.name })),
    materials: mats, texture: await encode.webp(new Uint8ClampedArray(4 * 16).fill(255), 4), textureName: 'PipaPlain',
  });
  const cw = COLOURWAYS.bluebird;
  const webp = async (png) => encode.webp(new Uint8ClampedArray(await (await import('sharp')).default(png).ensureAlpha().raw().toBuffer()), (await (await import('sharp')).default(png).metadata()).width);
  const glb = await refine(raw, async (doc) => {
    const root = doc.getRoot();
    const buffer = root.listBuffers()[0];
    const image = async (name, data) => doc.createTexture(name).setImage(data).setMimeType('image/webp');
    const own = {
      body: await image('PipaBodyTex', await webp(tex.bluebird.body)), head: await image('PipaHeadTex', await webp(tex.bluebird.head)),
      wing: await image('PipaWingTex', await webp(tex.bluebird.wing)), beak: await image('PipaBeakTex', await webp(tex.bluebird.beak)),
      sheet: await image('PipaSheet', await sheetWebp('bluebird', 'feathers')), eye: await image('PipaEyeOpen', await sheetWebp('bluebird', 'eye')), lid: await image('PipaEyeShut', await sheetWebp('bluebird', 'lid')),
    };
    const tt = root.listExtensionsUsed().find((e) => e.extensionName === 'KHR_texture_transform');
    const place = (mat, t) => { mat.setBaseColorTexture(t); mat.getBaseColorTextureInfo().setExtension('KHR_texture_transform', tt.createTransform().setOffset([0, 0]).setScale([1, 1])); };
    for (const b of built) {
      const mat = root.listMaterials().find((x) => x.getName() === b.name);
      if (b.tex === 'leg') { mat.setBaseColorTexture(null).setBaseColorFactor(hexf(cw.leg)); continue; }
      place(mat, own[b.tex]);
      if (b.tex === 'sheet') mat.setAlphaMode('MASK').setAlphaCutoff(0.5);
    }
    // cards: plain meshes on nodes that hang from bones
    const nodes = new Map(root.listNodes().map((n) => [n.getName(), n]));
    for (const c of cardMeshes) {
      const mat = doc.createMaterial(c.mesh).setDoubleSided(true).setRoughnessFactor(0.8).setMetallicFactor(0);
      if (c.tex === 'far') mat.setBaseColorFactor(hexf(cw.wing1));
      else { place(mat, own[c.tex === 'eye' && c.node === CARD_NODES.lid ? 'lid' : 'eye']); mat.setAlphaMode('BLEND'); }
      const acc = (type, arr) => doc.createAccessor().setType(type).setArray(arr).setBuffer(buffer);
      const prim = doc.createPrimitive().setAttribute('POSITION', acc('VEC3', c.geo.position)).setAttribute('NORMAL', acc('VEC3', c.geo.normal))
        .setAttribute('TEXCOORD_0', acc('VEC2', c.geo.uv)).setIndices(acc('SCALAR', c.geo.index)).setMaterial(mat);
      const holder = doc.createNode(c.node);
      holder.addChild(doc.createNode(c.mesh).setMesh(doc.createMesh(c.mesh).addPrimitive(prim)));
      nodes.get(c.bone).addChild(holder);
      nodes.set(c.node, holder);
    }
    // every clip keys every card, so a clip never inherits another's card state
    for (const anim of root.listAnimations()) {
      const clip = baked.find((b) => b.name === anim.getName());
      for (const [node, ks] of Object.entries(cardKeys(clip))) {
        const times = new Float32Array([...ks.map(([t]) => Math.min(t, clip.dur)), clip.dur]);
        const vals = new Float32Array([...ks, ks[ks.length - 1]].flatMap(([, s]) => [s, s, s]));
        const sampler = doc.createAnimationSampler().setInterpolation('STEP')
          .setInput(doc.createAccessor().setType('SCALAR').setArray(times).setBuffer(buffer))
          .setOutput(doc.createAccessor().setType('VEC3').setArray(vals).setBuffer(buffer));
        anim.addSampler(sampler).addChannel(doc.createAnimationChannel().setTargetNode(nodes.get(node)).setTargetPath('scale').setSampler(sampler));
      }
    }
  });
  const out = { 'pipa.glb': glb };
  for (const [id, t] of Object.entries(tex)) {
    out[`tex/${id}-beak.png`] = t.beak; out[`tex/${id}-body.png`] = t.body; out[`tex/${id}-head-noeye.png`] = t.head;
    out[`tex/${id}-tail.png`] = t.tail; out[`tex/${id}-wing.png`] = t.wing;
  }
  return out;
}
