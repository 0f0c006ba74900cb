// How she looks: her three colourings, their texture files (paths made only
// from a known colouring's id) and the piece textures drawn on a canvas (her
// solid primaries, her tail pieces and the eye cards), and the dressing of a
// freshly parsed model in one colouring.

export const COLOURWAYS = Object.freeze({
  bluebird: Object.freeze({ beak: 'Thin', leg: '#2f3036', wing1: '#2456b4', primary: '#1b3b80', edge: '#8cc0ff', tail: ['#2c5fbf', '#173a7e'] }),
  canary: Object.freeze({ beak: 'Conical', leg: '#e6a898', wing1: '#c99c12', primary: '#a8810f', edge: '#fff0a0', tail: ['#d9ae1c', '#a8810f'] }),
  crow: Object.freeze({ beak: 'Heavy', leg: '#1e1f25', wing1: '#16181e', primary: '#0e0f13', edge: '#5d6a9a', tail: ['#2a2f42', '#0f1014'] }),
});
export const DEFAULT_COLOUR = 'bluebird';
export const isColour = (id) => typeof id === 'string' && Object.hasOwn(COLOURWAYS, id);

// The five texture files of a colouring; null for anything else, so no path
// is ever built from an unchecked word.
export function texturePaths(id, hasEyeCard = true) {
  if (!isColour(id)) return null;
  return {
    body: `tex/${id}-body.png`,
    head: `tex/${id}-head${hasEyeCard ? '-noeye' : ''}.png`,
    wing: `tex/${id}-wing.png`,
    tail: `tex/${id}-tail.png`,
    beak: `tex/${id}-beak.png`,
  };
}

// The pieces' sheet is 128 units; a piece covers a small part of it and
// she is shown a couple of hundred points tall, so 2 pixels a unit is more
// than any piece shows. Each texture is held twice, by its canvas and by GL
// with its mipmaps, in the web process every companion shares.
export const SHEET_UNITS = 128;
export const SHEET_PX = 256;

const FEATHERS = [[62, 88, 15, 98.6], [60, 90, 20, 100.2], [58, 92, 25, 101.2], [56, 93.5, 31, 101.6], [54, 94.5, 37, 101.4]];

// The outlines as path commands on the 128-unit sheet.
export function featherPath(i) {
  const [bx, by, tx, ty] = FEATHERS[i];
  const mx = (bx + tx) / 2, my = (by + ty) / 2;
  return [['M', bx, by - 3], ['Q', mx, my - 3.4, tx, ty], ['Q', mx + 2, my + 2.6, bx, by + 2.6], ['Z']];
}
export const featherEdge = (i) => featherPath(i).slice(0, 2);
export const TAIL_A = [['M', 44, 88], ['L', 9, 101], ['C', 6, 102.5, 6.5, 106, 10, 106], ['L', 46, 98], ['Z']];
export const TAIL_B = [['M', 44, 90], ['L', 12, 106.5], ['C', 9.5, 108, 10.5, 111, 13.5, 110], ['L', 47, 99], ['Z']];
export const EYE_SHUT = [['M', 83, 43.6], ['C', 85, 45.4, 88, 45.4, 90, 43.6]];

export function trace(g, cmds) {
  g.beginPath();
  for (const [c, ...a] of cmds) {
    if (c === 'M') g.moveTo(...a);
    else if (c === 'L') g.lineTo(...a);
    else if (c === 'Q') g.quadraticCurveTo(...a);
    else if (c === 'C') g.bezierCurveTo(...a);
    else g.closePath();
  }
}
const alpha = (hex, a) => {
  const n = parseInt(hex.slice(1), 16);
  return `rgba(${n >> 16}, ${(n >> 8) & 255}, ${n & 255}, ${a})`;
};
// A piece stroked 3 units wide in its own fill (edge texels never sample
// the background), filled, then its edge line.
function piece(g, cmds, fill, edge) {
  trace(g, cmds);
  g.lineJoin = 'round';
  g.lineWidth = 3;
  g.strokeStyle = fill;
  g.stroke();
  g.fillStyle = fill;
  g.fill();
  if (edge) {
    trace(g, edge.path);
    g.lineWidth = edge.width;
    g.strokeStyle = edge.style;
    g.stroke();
  }
}

// Draws one piece's texture onto a 2D context: the whole sheet fills
// SHEET_PX pixels.
export function drawPiece(g, name, id) {
  const c = COLOURWAYS[id];
  const k = SHEET_PX / SHEET_UNITS;
  g.setTransform(k, 0, 0, k, 0, 0);
  const p = /^PipaWingP[LR]([0-4])$/.exec(name);
  if (p) {
    const i = +p[1];
    piece(g, featherPath(i), i % 2 ? c.primary : c.wing1, { path: featherEdge(i), width: 0.55, style: alpha(c.edge, 0.5) });
  } else if (name === 'PipaTailA') {
    const grad = g.createLinearGradient(46, 88, 6.5, 106);
    grad.addColorStop(0, c.tail[0]);
    grad.addColorStop(1, c.tail[1]);
    piece(g, TAIL_A, grad, { path: TAIL_A.slice(0, 2), width: 0.7, style: alpha(c.edge, 0.45) });
  } else if (name === 'PipaTailB') {
    piece(g, TAIL_B, c.tail[1], null);
  } else if (name === 'eye') {
    const r = id === 'crow' ? 3.2 : 3.5;
    g.beginPath(); g.arc(86.5, 43.5, r, 0, 2 * Math.PI); g.fillStyle = '#120f0d'; g.fill();
    g.lineWidth = 0.6; g.strokeStyle = 'rgba(0, 0, 0, 0.5)'; g.stroke();
    g.beginPath(); g.arc(87.7, 42.2, 1.15, 0, 2 * Math.PI); g.fillStyle = '#ffffff'; g.fill();
    g.beginPath(); g.arc(85.4, 45, 0.45, 0, 2 * Math.PI); g.fillStyle = 'rgba(255, 255, 255, 0.6)'; g.fill();
  } else if (name === 'shut') {
    trace(g, EYE_SHUT);
    g.lineWidth = 1.6; g.lineCap = 'round'; g.strokeStyle = '#120f0d'; g.stroke();
  }
}

// ctx: { THREE, texture(path) -> Promise<Texture>, canvas() -> a fresh canvas }.
function drawn(ctx, name, id) {
  const { THREE } = ctx;
  const cv = ctx.canvas();
  cv.width = SHEET_PX;
  cv.height = SHEET_PX;
  drawPiece(cv.getContext('2d'), name, id);
  const t = new THREE.CanvasTexture(cv);
  t.colorSpace = THREE.SRGBColorSpace;
  t.flipY = false;
  t.anisotropy = 4;
  return t;
}

// Dresses a freshly parsed model in colouring id: its five textures loaded
// first (one that fails rejects the dressing), then every named mesh.
export async function dress(gltf, id, ctx) {
  const { THREE } = ctx;
  if (!isColour(id)) throw new Error(`no colouring ${id}`);
  const c = COLOURWAYS[id];
  const root = gltf.scene;
  const paths = texturePaths(id, !!root.getObjectByName('PipaEye'));
  const keys = Object.keys(paths);
  const got = await Promise.all(keys.map((k) => ctx.texture(paths[k])));
  const tex = {};
  keys.forEach((k, i) => {
    const t = got[i];
    t.colorSpace = THREE.SRGBColorSpace;
    t.flipY = false;
    tex[k] = t;
  });
  const worn = new Set();
  root.traverse((o) => { if (o.isMesh && o.userData.material0 && o.material !== o.userData.material0) worn.add(o.material); });
  const cards = { eye: null, shut: null };
  const copy = (m, more) => { const n = m.clone(); Object.assign(n, more); n.needsUpdate = true; return n; };
  const double = THREE.DoubleSide;
  root.traverse((o) => {
    if (!o.isMesh) return;
    const n = o.name;
    if (!o.userData.material0) o.userData.material0 = o.material;
    const m0 = o.userData.material0;
    o.visible = true;
    if (n === 'PipaBody') o.material = copy(m0, { map: tex.body });
    else if (n === 'PipaHead') o.material = copy(m0, { map: tex.head });
    else if (n.startsWith('PipaBeak')) {
      o.visible = n === `PipaBeak${c.beak}` || n === `PipaBeakLower${c.beak}`;
      o.material = copy(m0, { map: tex.beak });
    } else if (/^PipaWingP[LR][0-4]$/.test(n) || n === 'PipaTailA' || n === 'PipaTailB') {
      const map = drawn(ctx, n, id);
      o.material = m0.type === 'MeshBasicMaterial' ? new THREE.MeshBasicMaterial({ map, side: double }) : copy(m0, { map, side: double });
    } else if (n === 'PipaEye' || n === 'PipaEyeLid') {
      const key = n === 'PipaEye' ? 'eye' : 'shut';
      cards[key] ||= drawn(ctx, key, id);
      o.material = new THREE.MeshBasicMaterial({ map: cards[key], transparent: true, side: double, depthWrite: false });
      o.renderOrder = 2;
    } else if (n === 'PipaFarWing') o.material = new THREE.MeshBasicMaterial({ color: new THREE.Color(c.wing1), side: double });
    else if (n.startsWith('PipaWing')) o.material = copy(m0, { map: tex.wing, side: double });
    else if (n === 'PipaTail') o.material = copy(m0, { map: tex.tail });
    else if (n.startsWith('PipaLeg')) o.material = copy(m0, { map: null, color: new THREE.Color(c.leg) });
  });
  // The colouring she wore before goes with its textures: they were made for
  // it alone, and GL would keep them for as long as the page lives.
  const keep = new Set();
  root.traverse((o) => {
    if (!o.isMesh) return;
    keep.add(o.material);
    if (o.userData.material0 && o.userData.material0.map) keep.add(o.userData.material0.map);
  });
  for (const m of worn) {
    if (keep.has(m)) continue;
    if (m.map && !keep.has(m.map)) m.map.dispose();
    m.dispose();
  }
  return gltf;
}
