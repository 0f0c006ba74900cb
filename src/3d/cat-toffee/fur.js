// How Toffee looks: her coat (three colourways kept in the shared store and
// worn from her first frame), a physical coat with a velvet sheen, glossy
// eyes, whiskers drawn as fine lines skinned on the processor, and a blended
// fringe for the soft edges of her alpha-cut fur cards.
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

// The fringe and whisker passes and the coat's material on her skinned mesh.
export function installFur(THREE, mesh, opts = {}) {
  const o = { edges: 'cut', cut: 0.5, fringeLow: 0.02, ...opts };
  const passes = [];
  let fringe = null;
  if (o.edges === 'two') {
    const base = Array.isArray(mesh.material) ? mesh.material[0] : mesh.material;
    fringe = base.clone();
    Object.assign(fringe, { alphaTest: 0, transparent: true, depthWrite: false });
    fringe.onBeforeCompile = (sh) => {
      sh.fragmentShader = sh.fragmentShader.replace('#include <alphatest_fragment>',
        `#include <alphatest_fragment>\nif (diffuseColor.a < ${o.fringeLow.toFixed(3)} || diffuseColor.a >= ${o.cut.toFixed(3)}) discard;`);
    };
    fringe.customProgramCacheKey = () => `fringe ${o.fringeLow} ${o.cut}`;
    const m = new THREE.SkinnedMesh(mesh.geometry, fringe);
    m.bind(mesh.skeleton, mesh.bindMatrix);
    m.position.copy(mesh.position);
    m.quaternion.copy(mesh.quaternion);
    m.scale.copy(mesh.scale);
    m.frustumCulled = false;
    m.renderOrder = 1;
    mesh.parent.add(m);
    passes.push(m);
  }
  return {
    edges: o.edges, rim: 0, passes, fringe, shellTris: 0,
    setMap(map) { if (fringe) { fringe.map = map; fringe.needsUpdate = true; } },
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
  const aniso = () => { const c = E.renderer.capabilities; return c && c.getMaxAnisotropy ? c.getMaxAnisotropy() : 1; };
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
    C.fur = installFur(THREE, mesh, { edges: 'two', cut: FRINGE.cut, fringeLow: FRINGE.low });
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
