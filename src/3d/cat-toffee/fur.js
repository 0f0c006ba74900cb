// How Toffee looks: her coat (three colourways kept in the shared store and
// worn from her first frame), a physical coat with a velvet sheen, glossy
// eyes, whiskers drawn as fine lines skinned on the processor, a blended
// fringe for the soft edges of her alpha-cut fur cards and a short rim of
// shell fur at her outline.
export const SKINS = Object.freeze(['tuxedo', 'bw_photo', 'live']);
export const DEFAULT_COAT = 'tuxedo';
export const NORMAL_FILE = 'coats/normal.webp';
// The coat file of a listed id; null for anything else, so no path is ever
// built from an unchecked word or stored value.
export const coatFile = (id) => (SKINS.includes(id) ? `coats/${id === 'live' ? 'coat_live.webp' : `bold_${id}.webp`}` : null);

// The coat worn at load from the stored value: listed as it is, an unlisted
// one replaced by the default (noted and stored), none the default.
export function chooseCoat(saved) {
  if (SKINS.includes(saved)) return { id: saved };
  if (typeof saved === 'string' && saved !== '') return { id: DEFAULT_COAT, note: `coat: saved coat ${saved} is not in the list, Tuxedo`, store: DEFAULT_COAT };
  return { id: DEFAULT_COAT };
}

export const WHISKER_U = 0.09;
export const WHISKER_V = [0.10, 0.135];
export const FRINGE = Object.freeze({ cut: 0.5, low: 0.08 });
// Her fur: the blended fringe and sixteen shells 2.4 pt long at her outline.
export const FUR = Object.freeze({
  edges: 'two', cut: FRINGE.cut, rim: 16, len: 2.4, comb: 0.9, tile: 6, rim0: 0.6, rim1: 0.92, dens: 1.2, view: 0.6, tip: 0.1, fringeLow: FRINGE.low, fringeCards: 1,
});

// Whisker lines from the cards' texture island: each card's centre column
// polyline, its root at the end nearer its side's middle, brow whiskers
// dropped. `uvOf(i)` is a vertex's coordinates after the texture transform,
// `pos(i)` its bind position, `furw(i)` its fur weight; eyeTop is the higher
// eye bone's bind height. Answers the lines (vertex lists) and the card
// triangles to take out of the body.
export function findWhiskers({ index, count, uvOf, pos, furw, eyeTop }) {
  const isW = new Uint8Array(count);
  for (let i = 0; i < count; i++) {
    const [u, v] = uvOf(i);
    isW[i] = furw(i) === 0 && u < WHISKER_U && v > WHISKER_V[0] && v < WHISKER_V[1] ? 1 : 0;
  }
  const parent = new Int32Array(count).map((_, i) => i);
  const find = (a) => { while (parent[a] !== a) { parent[a] = parent[parent[a]]; a = parent[a]; } return a; };
  const tris = [];
  for (let t = 0; t < index.length; t += 3) {
    const [a, b, c] = [index[t], index[t + 1], index[t + 2]];
    if (!(isW[a] && isW[b] && isW[c])) continue;
    tris.push(t / 3);
    parent[find(b)] = find(a);
    parent[find(c)] = find(a);
  }
  const cards = new Map();
  for (const t of tris) for (let k = 0; k < 3; k++) {
    const i = index[t * 3 + k];
    const r = find(i);
    if (!cards.has(r)) cards.set(r, new Set());
    cards.get(r).add(i);
  }
  let lines = [];
  for (const vs of cards.values()) {
    const cols = new Map();
    for (const i of vs) { const u = Math.round(uvOf(i)[0] * 10000); if (!cols.has(u)) cols.set(u, []); cols.get(u).push(i); }
    if (cols.size < 2) continue;
    const line = [...cols.keys()].sort((a, b) => a - b).map((u) => {
      const c = cols.get(u);
      const m = c.map(pos).reduce((s, p) => [s[0] + p[0] / c.length, s[1] + p[1] / c.length, s[2] + p[2] / c.length], [0, 0, 0]);
      return c.reduce((best, i) => { const p = pos(i), d = (p[0] - m[0]) ** 2 + (p[1] - m[1]) ** 2 + (p[2] - m[2]) ** 2; return !best || d < best.d ? { i, d } : best; }, null).i;
    });
    lines.push(line);
  }
  // roots toward the middle of each side's whiskers
  const all = lines.flat();
  const mid = all.reduce((s, i) => s + pos(i)[0], 0) / Math.max(1, all.length);
  const side = (l) => (pos(l[0])[0] + pos(l.at(-1))[0] < 2 * mid ? -1 : 1);
  const cent = {};
  for (const s of [-1, 1]) {
    const pts = lines.filter((l) => side(l) === s).flat().map(pos);
    cent[s] = pts.length ? pts.reduce((a, p) => [a[0] + p[0] / pts.length, a[1] + p[1] / pts.length, a[2] + p[2] / pts.length], [0, 0, 0]) : [0, 0, 0];
  }
  const dist = (p, c) => (p[0] - c[0]) ** 2 + (p[1] - c[1]) ** 2 + (p[2] - c[2]) ** 2;
  lines = lines.map((l) => { const c = cent[side(l)]; return dist(pos(l.at(-1)), c) < dist(pos(l[0]), c) ? l.slice().reverse() : l; });
  lines = lines.filter((l) => !(pos(l[0])[1] > eyeTop && pos(l.at(-1))[1] > eyeTop));
  return { lines, tris };
}

// The strand map: grey hairs in a repeating square, `size` texels across in
// cells x cells cells of `per` hairs each, from a seeded linear congruential
// generator. A hair is a round spot, highest at its centre, as tall as its
// length; spots near an edge wrap to the other side.
export function strandValues({ size = 512, cells = 64, per = 3, seed = 7 } = {}) {
  const v = new Float32Array(size * size);
  let s = seed >>> 0;
  const rnd = () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
  const cell = size / cells;
  for (let cy = 0; cy < cells; cy++) for (let cx = 0; cx < cells; cx++) for (let k = 0; k < per; k++) {
    const x = (cx + rnd()) * cell, y = (cy + rnd()) * cell;
    const len = 0.2 + 0.8 * rnd();
    const r = cell * (0.22 + 0.12 * rnd());
    for (let ty = Math.floor(y - r); ty <= Math.ceil(y + r); ty++) for (let tx = Math.floor(x - r); tx <= Math.ceil(x + r); tx++) {
      const d2 = ((tx + 0.5 - x) ** 2 + (ty + 0.5 - y) ** 2) / (r * r);
      if (d2 >= 1) continue;
      const i = ((ty + size) % size) * size + ((tx + size) % size);
      const h = len * (1 - d2);
      if (h > v[i]) v[i] = h;
    }
  }
  return v;
}

// The strand map as a texture: mipmapped with trilinear filtering, so far
// away it averages to soft coverage instead of sparkles.
export function strandTexture(THREE, size = 512) {
  const v = strandValues({ size });
  const px = new Uint8Array(size * size * 4);
  for (let i = 0; i < v.length; i++) {
    const g = Math.round(v[i] * 255);
    px[i * 4] = g; px[i * 4 + 1] = g; px[i * 4 + 2] = g; px[i * 4 + 3] = 255;
  }
  const t = new THREE.DataTexture(px, size, size, THREE.RGBAFormat);
  t.wrapS = t.wrapT = THREE.RepeatWrapping;
  t.magFilter = THREE.LinearFilter;
  t.minFilter = THREE.LinearMipmapLinearFilter;
  t.generateMipmaps = true;
  t.colorSpace = THREE.NoColorSpace;
  t.needsUpdate = true;
  return t;
}

// The triangles of an index whose three corners all carry fur.
export function furredIndex(index, furw) {
  const out = [];
  for (let t = 0; t + 2 < index.length; t += 3) {
    const a = index[t], b = index[t + 1], c = index[t + 2];
    if (furw(a) > 0 && furw(b) > 0 && furw(c) > 0) out.push(a, b, c);
  }
  return out;
}

export const FUR_DEFAULTS = Object.freeze({
  edges: 'cut', cut: 0.5, rim: 0, len: 1.6, comb: 0.9, tile: 40, rim0: 0.55, rim1: 0.92, dens: 1.0, view: 0, tip: 0, fringeLow: 0.02, fringeCards: 1,
});

// The shell's shader over the coat's: the vertex pushed out along its
// skinned normal and, more the further out, along its skinned hair flow; the
// fragment lit with its normal turned toward the viewer, drawn only near the
// outline where strands are, with the coat sampled at a fine footprint.
// Fragments that cannot show are dropped before anything costly is done.
export const SHELL_HOOKS = Object.freeze({
  vertex: [
    ['#include <common>', '#include <common>\nattribute vec3 _flow;\nattribute float _furw;\nuniform float furH;\nuniform float furLen;\nuniform float furComb;\nvarying float vFurW;'],
    ['#include <skinning_vertex>', `#include <skinning_vertex>
{
  vec3 fn = normalize(objectNormal);
  vec3 fl = _flow;
  #ifdef USE_SKINNING
    fl = (skinMatrix * vec4(fl, 0.0)).xyz;
  #endif
  fl -= fn * dot(fl, fn);
  fl = dot(fl, fl) > 1e-12 ? normalize(fl) : vec3(0.0);
  transformed += (fn * furH + fl * (furComb * furH * furH)) * furLen * _furw;
  vFurW = _furw;
}`],
  ],
  fragment: [
    ['#include <common>', '#include <common>\nuniform float furH;\nuniform float furTile;\nuniform float furDens;\nuniform float furRim0;\nuniform float furRim1;\nuniform float furView;\nuniform float furTip;\nuniform sampler2D strandMap;\nvarying float vFurW;'],
    ['#include <map_fragment>', `vec2 furGx = dFdx(vMapUv), furGy = dFdy(vMapUv);
float furA = smoothstep(furRim0, furRim1, 1.0 - abs(normalize(vNormal).z)) * vFurW * (1.0 - 0.35 * furH);
if (furA < 0.004) discard;
furA *= smoothstep(furH - 0.18, furH + 0.02, texture2D(strandMap, vMapUv * furTile).r * furDens);
if (furA < 0.004) discard;
furGx *= min(1.0, 0.001 / max(length(furGx), 1e-9));
furGy *= min(1.0, 0.001 / max(length(furGy), 1e-9));
vec4 sampledDiffuseColor = textureGrad(map, vMapUv, furGx, furGy);
diffuseColor.rgb *= min(sampledDiffuseColor.rgb * (1.0 + furTip * furH), vec3(1.0));
diffuseColor.a = furA;`],
    ['#include <normal_fragment_begin>', `#include <normal_fragment_begin>
{
  float z = max(normal.z, furView);
  float l = length(normal.xy);
  normal = vec3(l > 1e-6 ? normal.xy * (sqrt(1.0 - z * z) / l) : vec2(0.0), z);
}`],
  ],
});

// Applies hooks to shader source; a hook whose anchor is missing is an
// error, so a changed library never leaves the shells silently plain.
export function hookShader(src, hooks) {
  let out = src;
  for (const [at, put] of hooks) {
    if (!out.includes(at)) throw new Error(`fur: shader has no ${at}`);
    out = out.replace(at, put);
  }
  return out;
}

// A pass on her skinned geometry and skeleton, where her mesh is.
function passOf(THREE, mesh, geometry, material, order) {
  const m = new THREE.SkinnedMesh(geometry, material);
  m.bind(mesh.skeleton, mesh.bindMatrix);
  m.position.copy(mesh.position);
  m.quaternion.copy(mesh.quaternion);
  m.scale.copy(mesh.scale);
  m.frustumCulled = false;
  m.renderOrder = order;
  mesh.parent.add(m);
  return m;
}

// The fringe and shell passes over the coat's material on her skinned mesh.
export function installFur(THREE, mesh, opts = {}) {
  const o = { ...FUR_DEFAULTS, ...opts };
  const base = Array.isArray(mesh.material) ? mesh.material[0] : mesh.material;
  const passes = [];
  const mats = [];
  let fringe = null;
  if (o.edges === 'two') {
    fringe = base.clone();
    Object.assign(fringe, { alphaTest: 0, transparent: true, depthWrite: false });
    fringe.onBeforeCompile = (sh) => {
      sh.fragmentShader = sh.fragmentShader.replace('#include <alphatest_fragment>',
        `#include <alphatest_fragment>\nif (diffuseColor.a < ${o.fringeLow.toFixed(3)} || diffuseColor.a >= ${o.cut.toFixed(3)}) discard;`);
    };
    fringe.customProgramCacheKey = () => `fringe ${o.fringeLow} ${o.cut}`;
    passes.push(passOf(THREE, mesh, mesh.geometry, fringe, 1));
    mats.push(fringe);
  }
  // the shell rim: only over the triangles with fur on all three corners
  const g = mesh.geometry;
  let shellTris = 0;
  let strands = null;
  if (o.rim > 0 && g.attributes._flow && g.attributes._furw && base.map) {
    const fw = g.attributes._furw;
    const idx = g.index ? g.index.array : [...Array(g.attributes.position.count).keys()];
    const tri = furredIndex(idx, (i) => fw.getX(i));
    shellTris = tri.length / 3;
    if (shellTris > 0) {
      const sg = new THREE.BufferGeometry();
      for (const [k, a] of Object.entries(g.attributes)) sg.setAttribute(k, a);
      sg.setIndex(tri);
      strands = strandTexture(THREE);
      const lenU = { value: 0 };
      for (let L = 1; L <= o.rim; L++) {
        const h = L / o.rim;
        const mat = base.clone();
        Object.assign(mat, { alphaTest: 0, alphaToCoverage: false, transparent: true, depthWrite: false, premultipliedAlpha: false, normalMap: null, side: THREE.FrontSide });
        const u = {
          furH: { value: h }, furLen: lenU, furComb: { value: o.comb }, furTile: { value: o.tile }, furDens: { value: o.dens },
          furRim0: { value: o.rim0 }, furRim1: { value: o.rim1 }, furView: { value: o.view }, furTip: { value: o.tip }, strandMap: { value: strands },
        };
        mat.onBeforeCompile = (sh) => {
          Object.assign(sh.uniforms, u);
          sh.vertexShader = hookShader(sh.vertexShader, SHELL_HOOKS.vertex);
          sh.fragmentShader = hookShader(sh.fragmentShader, SHELL_HOOKS.fragment);
        };
        // one program for every shell: the height is a uniform
        mat.customProgramCacheKey = () => 'fur shell';
        const m = passOf(THREE, mesh, sg, mat, 2 + L);
        // the length in points, in the mesh's own units as it is drawn
        if (L === 1) m.onBeforeRender = () => { lenU.value = o.len / Math.max(1e-9, m.matrixWorld.getMaxScaleOnAxis()); };
        passes.push(m);
        mats.push(mat);
      }
    }
  }
  return {
    edges: o.edges, rim: shellTris > 0 ? o.rim : 0, passes, fringe, shellTris, strands,
    setMap(map) { for (const m of mats) { m.map = map; m.needsUpdate = true; } },
  };
}

// Her coat on the page: chosen at load and worn before the first frame,
// changed by the coat word, the sd switch of the hd word.
export function catCoat(E) {
  const { THREE } = E;
  const log = (l) => E.log(l);
  const store = () => { try { return E.win.localStorage || null; } catch (e) { return null; } };
  const read = (k) => { try { const s = store(); return s ? s.getItem(k) : null; } catch (e) { return null; } };
  const write = (k, v) => {
    try {
      const s = store();
      if (!s) throw new Error('no store');
      if (v === null) s.removeItem(k); else s.setItem(k, v);
    } catch (e) { log(`settings: could not save ${k} (${e && e.message ? e.message : e})`); }
  };
  const C = { id: null, mesh: null, mat: null, eyes: null, fur: null, whisk: null, map: null };
  const loader = () => new (E.deps.TextureLoader || THREE.TextureLoader)();
  // A software renderer samples every anisotropic tap on the processor, and
  // at her size on screen the sharper coat does not show; a card gives its best.
  const soft = !!(E.gl && E.gl.software);
  const aniso = () => { const c = E.renderer.capabilities; return soft ? 1 : c && c.getMaxAnisotropy ? c.getMaxAnisotropy() : 1; };
  let own = null;
  // A loaded texture placed the way the model's own map is.
  function fit(t, colour) {
    if (own) {
      for (const k of ['flipY', 'wrapS', 'wrapT', 'channel', 'rotation']) t[k] = own[k];
      t.offset.copy(own.offset);
      t.repeat.copy(own.repeat);
      t.center.copy(own.center);
    }
    t.colorSpace = colour ? THREE.SRGBColorSpace : THREE.NoColorSpace;
    t.anisotropy = aniso();
    t.needsUpdate = true;
    return t;
  }
  const load = (file) => loader().loadAsync(file);
  function wear(map) {
    const old = C.mat.map;
    C.mat.map = map;
    C.mat.needsUpdate = true;
    if (C.eyes) { C.eyes.map = map; C.eyes.needsUpdate = true; }
    if (C.fur) C.fur.setMap(map);
    if (old && old !== map && old !== own && old.dispose) old.dispose();
  }

  // ---- the body's materials, eyes and whiskers, made once at load ----
  function dress(mesh) {
    const m0 = mesh.material;
    own = m0.map || null;
    C.mat = new THREE.MeshPhysicalMaterial({
      map: m0.map, normalMap: m0.normalMap, alphaTest: m0.alphaTest, side: m0.side, roughness: 0.6, metalness: 0,
      sheen: 0.4, sheenRoughness: 0.45, sheenColor: new THREE.Color(0x161616), specularIntensity: 0.5, specularColor: new THREE.Color(0x909090),
    });
    if (m0.normalScale) C.mat.normalScale.copy(m0.normalScale).multiplyScalar(0.8);
    C.eyes = new THREE.MeshPhysicalMaterial({ map: m0.map, roughness: 0.12, metalness: 0, clearcoat: 1, clearcoatRoughness: 0.08, side: THREE.FrontSide });
    // her own index over the file's vertex data (a loaded file may be shared)
    const g0 = mesh.geometry, g = new THREE.BufferGeometry();
    for (const [k, a] of Object.entries(g0.attributes)) g.setAttribute(k, a);
    g.index = g0.index;
    g.boundingBox = g0.boundingBox;
    g.boundingSphere = g0.boundingSphere;
    mesh.geometry = g;
    const idx = g.index ? Array.from(g.index.array) : [...Array(g.attributes.position.count).keys()];
    const n = g.attributes.position.count;
    const bones = mesh.skeleton.bones.map((b) => b.name.replace(/\./g, ''));
    const eyeB = new Set(['eyeL', 'eyeR'].map((k) => bones.indexOf(k)).filter((i) => i >= 0));
    const si = g.attributes.skinIndex, sw = g.attributes.skinWeight;
    const strong = (i) => { let b = -1, w = -1; for (let k = 0; k < 4; k++) { const v = sw.getComponent(i, k); if (v > w) { w = v; b = si.getComponent(i, k); } } return b; };
    // whiskers from their texture island, taken out of the body
    const uv = g.attributes.uv, fw = g.attributes._furw, p = g.attributes.position;
    const tmp = new THREE.Vector2();
    if (own) own.updateMatrix();
    const uvOf = (i) => { tmp.set(uv.getX(i), uv.getY(i)); if (own) tmp.applyMatrix3(own.matrix); return [tmp.x, tmp.y]; };
    const pos = (i) => [p.getX(i), p.getY(i), p.getZ(i)];
    // the eye bones' bind heights in the mesh's own space, from the skin
    const bindAt = (i) => new THREE.Vector3().setFromMatrixPosition(mesh.bindMatrixInverse.clone().multiply(mesh.skeleton.boneInverses[i].clone().invert()));
    const eyeTop = Math.max(...['eyeL', 'eyeR'].map((k) => bones.indexOf(k)).filter((i) => i >= 0).map((i) => bindAt(i).y));
    const W = uv ? findWhiskers({ index: idx, count: n, uvOf, pos, furw: (i) => (fw ? fw.getX(i) : 0), eyeTop }) : { lines: [], tris: [] };
    const drop = new Set(W.tris);
    const body = [], eyes = [];
    for (let t = 0; t < idx.length / 3; t++) {
      if (drop.has(t)) continue;
      const tri = [idx[3 * t], idx[3 * t + 1], idx[3 * t + 2]];
      (tri.every((i) => eyeB.has(strong(i))) ? eyes : body).push(...tri);
    }
    g.setIndex([...body, ...eyes]);
    g.clearGroups();
    g.addGroup(0, body.length, 0);
    g.addGroup(body.length, eyes.length, 1);
    mesh.material = [C.mat, C.eyes];
    C.mesh = mesh;
    C.eyeTris = eyes.length / 3;
    // the whisker lines
    const segs = W.lines.reduce((s, l) => s + l.length - 1, 0);
    if (segs > 0) {
      const lg = new THREE.BufferGeometry();
      const at = new Float32Array(segs * 6), col = new Float32Array(segs * 8);
      const pts = [];
      let k = 0;
      for (const l of W.lines) {
        for (let j = 0; j + 1 < l.length; j++) {
          for (const [q, s] of [[j, j / (l.length - 1)], [j + 1, (j + 1) / (l.length - 1)]]) {
            const a = 0.55 * (1 - 0.65 * s);
            col.set([0xde / 255, 0xde / 255, 0xde / 255, a], k * 4);
            pts.push(l[q]);
            k += 1;
          }
        }
      }
      lg.setAttribute('position', new THREE.BufferAttribute(at, 3));
      lg.setAttribute('color', new THREE.BufferAttribute(col, 4));
      const lm = new THREE.LineBasicMaterial({ vertexColors: true, transparent: true, depthWrite: false });
      const line = new THREE.LineSegments(lg, lm);
      line.renderOrder = 40;
      line.frustumCulled = false;
      line.position.copy(mesh.position);
      line.quaternion.copy(mesh.quaternion);
      line.scale.copy(mesh.scale);
      mesh.parent.add(line);
      const v = new THREE.Vector3();
      C.whisk = {
        line, count: W.lines.length, points: pts.length,
        // skinned on the processor from the bind positions
        update() {
          for (let i = 0; i < pts.length; i++) { mesh.getVertexPosition(pts[i], v); at[i * 3] = v.x; at[i * 3 + 1] = v.y; at[i * 3 + 2] = v.z; }
          lg.attributes.position.needsUpdate = true;
        },
      };
      const render = E.renderer.render.bind(E.renderer);
      E.renderer.render = (scene, camera) => { C.whisk.update(); render(scene, camera); };
    }
    // Sixteen more skinned passes cost a software renderer about 60 ms a
    // frame, twice her whole frame's budget: there she wears the fringe only.
    C.fur = installFur(THREE, mesh, soft ? { ...FUR, rim: 0 } : FUR);
    if (soft) log(`fur: no shells on the software renderer ${E.gl.name}`);
  }

  // ---- at load: the coat chosen and worn before the first frame ----
  E.dressBody = async (model) => {
    let mesh = null;
    model.traverse((o) => { if (!mesh && o.isSkinnedMesh) mesh = o; });
    if (!mesh) { log('coat: no skinned mesh, the model\'s own look'); return; }
    dress(mesh);
    const pick = chooseCoat(read('coat'));
    if (pick.note) { log(pick.note); write('coat', pick.store); }
    let id = pick.id, file = null, width = 0, nmW = 0;
    if (read('sd') === '1') {
      if (own) own.anisotropy = 1;
      C.mat.normalMap = null;
    } else {
      file = coatFile(id);
      const [coat, nm] = await Promise.allSettled([load(file), load(NORMAL_FILE)]);
      let map = coat.status === 'fulfilled' ? coat.value : null;
      if (!map && id !== 'live') {
        // this page only: the stored choice stays
        log(`coat: ${file} would not load, Orange`);
        id = 'live';
        file = coatFile(id);
        try { map = await load(file); } catch (e) { map = null; }
      }
      if (map) { wear(fit(map, true)); width = map.image ? map.image.width : 0; } else if (own) own.anisotropy = aniso();
      if (nm.status === 'fulfilled') { C.mat.normalMap = fit(nm.value, false); C.mat.needsUpdate = true; nmW = nm.value.image ? nm.value.image.width : 0; } else C.mat.normalMap = null;
    }
    C.id = id;
    log(`hd: coat ${file || 'the model\'s own'} ${width} px, normal map ${C.mat.normalMap ? `${nmW} px at ${C.mat.normalScale.x.toFixed(2)}` : 'none'}, anisotropy ${aniso()}, pixel ratio ${E.win.devicePixelRatio || 1}, fur ${C.fur.edges} edges, rim ${C.fur.rim}, ${C.fur.shellTris} shell triangles, ${C.whisk ? C.whisk.count : 0} whiskers`);
  };

  // ---- the coat word ----
  E.coat = {
    current: () => C.id,
    set(id) {
      const file = coatFile(id);
      if (!file) { log(`coat: no skin ${id}`); return; }
      load(file).then((t) => {
        wear(fit(t, true));
        // a calm pose is drawn seldom: the new coat shows at once
        if (E.draw) E.draw();
        C.id = id;
        write('coat', id);
        log(`coat: ${file}`);
      }, () => log(`coat: could not load ${file}`));
    },
    state: C,
  };
  E.hd = (word) => {
    if (word === 'off') write('sd', '1'); else write('sd', null);
    log(`hd ${word || 'on'}: reloading`);
    E.win.setTimeout(() => { try { E.win.location.reload(); } catch (e) { log('hd: the page could not reload'); } }, 50);
  };
}
