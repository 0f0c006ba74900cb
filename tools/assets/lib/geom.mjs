// Procedural mesh pieces in bind pose (model space): lathes, capsules, ellipsoids,
// tubes and cloth-like strips. Each piece carries a paint cell (atlas region) and the
// bones it may follow; skin weights come from distance to those bones' segments.
import * as THREE from 'three';

const V = (a) => new THREE.Vector3().fromArray(a);

export class Piece {
  constructor(cell, bones) {
    this.cell = cell; this.bones = bones;
    this.pos = []; this.nrm = []; this.uv = []; this.idx = []; this.weights = null;
  }
  vert(p, n, u, v) { this.pos.push(p.x, p.y, p.z); this.nrm.push(n.x, n.y, n.z); this.uv.push(u, v); return this.pos.length / 3 - 1; }
  // Fixed weights for every vertex: {bone: w}
  rigid(map) { this.weights = typeof map === 'string' ? { [map]: 1 } : map; return this; }
}

// Orthonormal frame around an axis.
function frameFor(axis) {
  const a = axis.clone().normalize();
  const ref = Math.abs(a.y) < 0.9 ? new THREE.Vector3(0, 1, 0) : new THREE.Vector3(0, 0, 1);
  const s = ref.clone().cross(a).normalize();
  const t = a.clone().cross(s).normalize();
  return { a, s, t };
}

// Grid of rings: ring(i) -> {c: centre, s, t (frame), rx, ry (radii)}; closed around.
function sweep(piece, rings, segs, { capStart = false, capEnd = false, phase = 0, flip = false } = {}) {
  const base = piece.pos.length / 3;
  const n = rings.length;
  // positions
  const P = [];
  for (let i = 0; i < n; i++) {
    const r = rings[i];
    for (let j = 0; j <= segs; j++) {
      const ang = (j / segs) * Math.PI * 2 + phase;
      const c = Math.cos(ang), s = Math.sin(ang);
      const p = r.c.clone().add(r.s.clone().multiplyScalar(c * r.rx)).add(r.t.clone().multiplyScalar(s * r.ry));
      P.push(p);
    }
  }
  // Normals from the winding (du x dv), so the two always agree; the sheet is then turned
  // to face away from its ring centres, whichever way the profile or path runs.
  const N = [];
  let facing = 0;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j <= segs; j++) {
      const k = i * (segs + 1) + j;
      const jp = i * (segs + 1) + ((j + 1) % segs), jm = i * (segs + 1) + ((j - 1 + segs) % segs);
      const ip = Math.min(n - 1, i + 1) * (segs + 1) + j, im = Math.max(0, i - 1) * (segs + 1) + j;
      const du = P[jp].clone().sub(P[jm]);
      const dv = P[ip].clone().sub(P[im]);
      const nn = du.cross(dv);
      facing += nn.dot(P[k].clone().sub(rings[i].c));
      N.push(nn);
    }
  }
  const turn = (facing < 0) !== flip;
  for (let i = 0; i < n; i++) {
    for (let j = 0; j <= segs; j++) {
      const k = i * (segs + 1) + j;
      let nn = N[k];
      if (nn.lengthSq() < 1e-14) {
        // a ring shrunk to a point (a pole): the normal runs along the axis, away from the next ring
        const nb = i === 0 ? Math.min(1, n - 1) : i === n - 1 ? n - 2 : i;
        nn = P[k].clone().sub(rings[nb].c);
        if (nn.lengthSq() < 1e-20) nn = P[k].clone().sub(rings[i].c);
        if (flip) nn.negate();
      } else if (turn) nn.negate();
      nn.normalize();
      const u = j / segs, v = n > 1 ? i / (n - 1) : 0;
      piece.vert(P[k], nn, u, v);
    }
  }
  for (let i = 0; i < n - 1; i++) for (let j = 0; j < segs; j++) {
    const a = base + i * (segs + 1) + j, b = a + 1, c = a + segs + 1, d = c + 1;
    if (turn) piece.idx.push(a, c, b, b, c, d); else piece.idx.push(a, b, c, b, d, c);
  }
  // A cap faces along the axis away from the neighbouring ring; (centre, j, j + 1) winds toward +a.
  const cap = (i, nb) => {
    const r = rings[i];
    const along = (r.c.clone().sub(rings[nb].c).dot(r.a) >= 0) !== flip;
    const centre = piece.vert(r.c, along ? r.a : r.a.clone().negate(), 0.5, i ? 1 : 0);
    const start = base + i * (segs + 1);
    for (let j = 0; j < segs; j++) {
      if (along) piece.idx.push(centre, start + j, start + j + 1); else piece.idx.push(centre, start + j + 1, start + j);
    }
  };
  if (capStart && n > 1) cap(0, 1);
  if (capEnd && n > 1) cap(n - 1, n - 2);
}

// Lathe: profile [[radius, h], ...] along axis from origin; sx/sz stretch the section.
export function lathe(cell, bones, { origin, axis = [0, 1, 0], profile, segs = 16, sx = 1, sz = 1, side = null, capStart = false, capEnd = false, twist = 0 }) {
  const piece = new Piece(cell, bones);
  const o = V(origin), f = frameFor(V(axis));
  const s = side ? V(side).normalize() : f.s, t = f.a.clone().cross(s).normalize();
  const rings = profile.map(([r, h]) => ({ c: o.clone().add(f.a.clone().multiplyScalar(h)), s, t, rx: r * sx, ry: r * sz, a: f.a }));
  sweep(piece, rings, segs, { capStart, capEnd, phase: twist });
  return piece;
}

// Ellipsoid centred at c with radii r, optionally rotated (euler degrees).
export function ellipsoid(cell, bones, { c, r, segs = 18, rings = 12, rot = null, cut = 0 }) {
  const prof = [];
  for (let i = 0; i <= rings; i++) {
    const a = -Math.PI / 2 + (i / rings) * Math.PI * (1 - cut);
    prof.push([Math.cos(a), Math.sin(a)]);
  }
  const piece = new Piece(cell, bones);
  const q = rot ? new THREE.Quaternion().setFromEuler(new THREE.Euler(...rot.map((d) => d * Math.PI / 180))) : new THREE.Quaternion();
  const ax = new THREE.Vector3(0, 1, 0).applyQuaternion(q), sx = new THREE.Vector3(1, 0, 0).applyQuaternion(q), tz = new THREE.Vector3(0, 0, -1).applyQuaternion(q);
  const C = V(c);
  const ringsArr = prof.map(([rr, h]) => ({ c: C.clone().add(ax.clone().multiplyScalar(h * r[1])), s: sx, t: tz, rx: Math.max(1e-5, rr) * r[0], ry: Math.max(1e-5, rr) * r[2], a: ax }));
  sweep(piece, ringsArr, segs, { capEnd: cut > 0 });
  return piece;
}

// Capsule / tapered limb from a to b with radii ra, rb and round ends.
export function capsule(cell, bones, { a, b, ra, rb = ra, segs = 12, caps = 4, sx = 1, sz = 1, side = null }) {
  const A = V(a), B = V(b), L = A.distanceTo(B);
  const prof = [];
  for (let i = 0; i <= caps; i++) { const ang = -Math.PI / 2 + (i / caps) * (Math.PI / 2); prof.push([Math.cos(ang) * ra, Math.sin(ang) * ra]); }
  for (let i = 0; i <= caps; i++) { const ang = (i / caps) * (Math.PI / 2); prof.push([Math.cos(ang) * rb, L + Math.sin(ang) * rb]); }
  return lathe(cell, bones, { origin: a, axis: B.clone().sub(A).toArray(), profile: prof, segs, sx, sz, side });
}

// Tube along a polyline with per-point radii (parallel-transport frames).
export function tube(cell, bones, { path, radii, segs = 10, closed = false, sx = 1, sz = 1, capStart = true, capEnd = true }) {
  const piece = new Piece(cell, bones);
  const P = path.map(V);
  const n = P.length;
  const tangents = P.map((p, i) => {
    const a = P[closed ? (i - 1 + n) % n : Math.max(0, i - 1)], b = P[closed ? (i + 1) % n : Math.min(n - 1, i + 1)];
    return b.clone().sub(a).normalize();
  });
  let { s } = frameFor(tangents[0]);
  const rings = [];
  for (let i = 0; i < n; i++) {
    const a = tangents[i];
    s = s.clone().sub(a.clone().multiplyScalar(s.dot(a))).normalize();
    const t = a.clone().cross(s).normalize();
    const r = Array.isArray(radii) ? radii[i] : radii;
    rings.push({ c: P[i], s, t, rx: r * sx, ry: r * sz, a });
  }
  if (closed) rings.push({ ...rings[0] });
  sweep(piece, rings, segs, { capStart: !closed && capStart, capEnd: !closed && capEnd });
  return piece;
}

// Cloth-like ribbon along a path: width across `side`, a little thickness along `normal`.
export function strip(cell, bones, { path, widths, side, thick = 0.006 }) {
  const piece = new Piece(cell, bones);
  const P = path.map(V), S = V(side).normalize();
  const n = P.length;
  const base = piece.pos.length / 3;
  const nrms = [];
  for (let i = 0; i < n; i++) {
    const a = P[Math.min(n - 1, i + 1)].clone().sub(P[Math.max(0, i - 1)]).normalize();
    nrms.push(a.clone().cross(S).normalize());
  }
  for (const sgn of [1, -1]) {
    for (let i = 0; i < n; i++) {
      const w = (Array.isArray(widths) ? widths[i] : widths) / 2;
      const off = nrms[i].clone().multiplyScalar(sgn * thick / 2);
      const nn = nrms[i].clone().multiplyScalar(sgn);
      piece.vert(P[i].clone().add(off).add(S.clone().multiplyScalar(-w)), nn, 0.1, i / (n - 1));
      piece.vert(P[i].clone().add(off).add(S.clone().multiplyScalar(w)), nn, 0.9, i / (n - 1));
    }
  }
  for (let face = 0; face < 2; face++) {
    const o = base + face * n * 2;
    for (let i = 0; i < n - 1; i++) {
      const a = o + i * 2, b = a + 1, c = a + 2, d = a + 3;
      if (face === 0) piece.idx.push(a, c, b, b, c, d); else piece.idx.push(a, b, c, b, d, c);
    }
  }
  return piece;
}

// Flat extruded outline (e.g. an emblem) lying in a plane: pts 2D in (s, t) axes.
export function plate(cell, bones, { centre, s, t, pts, depth = 0.01 }) {
  const piece = new Piece(cell, bones);
  const C = V(centre), S = V(s).normalize(), T = V(t).normalize(), N = S.clone().cross(T).normalize();
  const shape = new THREE.Shape(pts.map(([x, y]) => new THREE.Vector2(x, y)));
  const geo = new THREE.ExtrudeGeometry(shape, { depth, bevelEnabled: false });
  const pos = geo.attributes.position, nrm = geo.attributes.normal;
  for (let i = 0; i < pos.count; i++) {
    const p = C.clone().add(S.clone().multiplyScalar(pos.getX(i))).add(T.clone().multiplyScalar(pos.getY(i))).add(N.clone().multiplyScalar(pos.getZ(i) - depth / 2));
    const nn = S.clone().multiplyScalar(nrm.getX(i)).add(T.clone().multiplyScalar(nrm.getY(i))).add(N.clone().multiplyScalar(nrm.getZ(i))).normalize();
    piece.vert(p, nn, 0.5, 0.5);
  }
  if (geo.index) for (let i = 0; i < geo.index.count; i++) piece.idx.push(piece.pos.length / 3 - pos.count + geo.index.getX(i));
  else for (let i = 0; i < pos.count; i++) piece.idx.push(piece.pos.length / 3 - pos.count + i);
  return piece;
}

// Mirrors a piece across x = 0, renaming L_/R_ bones.
export function mirror(piece) {
  const swap = (n) => n.startsWith('L_') ? 'R_' + n.slice(2) : n.startsWith('R_') ? 'L_' + n.slice(2) : n;
  const m = new Piece(piece.cell, piece.bones.map(swap));
  m.pos = piece.pos.map((v, i) => (i % 3 === 0 ? -v : v));
  m.nrm = piece.nrm.map((v, i) => (i % 3 === 0 ? -v : v));
  m.uv = piece.uv.slice();
  for (let i = 0; i < piece.idx.length; i += 3) m.idx.push(piece.idx[i], piece.idx[i + 2], piece.idx[i + 1]);
  if (piece.weights) m.weights = Object.fromEntries(Object.entries(piece.weights).map(([k, v]) => [swap(k), v]));
  return m;
}

function segDist(p, a, b) {
  const ab = b.clone().sub(a), t = Math.min(1, Math.max(0, p.clone().sub(a).dot(ab) / Math.max(1e-12, ab.lengthSq())));
  return p.distanceTo(a.clone().add(ab.multiplyScalar(t)));
}

// Builds one skinned mesh (per material) from pieces. atlas.cell(name) -> [u0, v0, u1, v1].
export function assemble(pieces, sk, atlas, { falloff = 4 } = {}) {
  const pos = [], nrm = [], uv = [], idx = [], joints = [], weights = [];
  for (const pc of pieces) {
    const base = pos.length / 3;
    const [u0, v0, u1, v1] = atlas.cell(pc.cell);
    const segs = pc.bones.map((name) => {
      const b = sk.bone(name);
      const kids = b.children.map((i) => sk.bones[i]).filter((c) => !/^(Scarf|Hair)/.test(c.name) || /^(Scarf|Hair)/.test(name));
      const tip = b.tip ? V(b.tip) : kids.length ? V(kids[0].pos) : V(b.pos);
      return { i: sk.index.get(name), a: V(b.pos), b: tip };
    });
    const nv = pc.pos.length / 3;
    for (let k = 0; k < nv; k++) {
      const p = new THREE.Vector3(pc.pos[k * 3], pc.pos[k * 3 + 1], pc.pos[k * 3 + 2]);
      pos.push(p.x, p.y, p.z);
      nrm.push(pc.nrm[k * 3], pc.nrm[k * 3 + 1], pc.nrm[k * 3 + 2]);
      uv.push(u0 + (u1 - u0) * pc.uv[k * 2], v0 + (v1 - v0) * (1 - pc.uv[k * 2 + 1]));
      let w;
      if (pc.weights) w = Object.entries(pc.weights).map(([n, x]) => [sk.index.get(n), x]);
      else {
        w = segs.map((s) => [s.i, 1 / Math.pow(segDist(p, s.a, s.b) + 0.004, falloff)]);
      }
      w.sort((a, b) => b[1] - a[1]);
      w = w.slice(0, 4);
      const tot = w.reduce((s, x) => s + x[1], 0);
      for (let j = 0; j < 4; j++) {
        joints.push(w[j] ? w[j][0] : 0);
        weights.push(w[j] ? w[j][1] / tot : 0);
      }
    }
    for (const i of pc.idx) idx.push(base + i);
  }
  // Weights below a few percent only blur the joints; drop and renormalise.
  for (let k = 0; k < weights.length; k += 4) {
    let t = 0;
    for (let j = 0; j < 4; j++) { if (weights[k + j] < 0.02) weights[k + j] = 0; t += weights[k + j]; }
    for (let j = 0; j < 4; j++) weights[k + j] /= t;
  }
  return {
    position: new Float32Array(pos), normal: new Float32Array(nrm), uv: new Float32Array(uv),
    index: pos.length / 3 > 65535 ? new Uint32Array(idx) : new Uint16Array(idx),
    joints: new Uint8Array(joints), weights: new Float32Array(weights),
  };
}

// Linear blend skinning of a built mesh for a posed skeleton (world quats/positions).
export function skinnedBox(mesh, sk, world) {
  const bind = sk.bindMatrices();
  const M = sk.bones.map((b, i) => new THREE.Matrix4().compose(world.wp[i], world.wq[i], new THREE.Vector3(1, 1, 1)).multiply(bind[i].clone().invert()));
  const box = new THREE.Box3();
  const p = new THREE.Vector3(), acc = new THREE.Vector3(), tmp = new THREE.Vector3();
  for (let k = 0; k < mesh.position.length / 3; k++) {
    p.fromArray(mesh.position, k * 3);
    acc.set(0, 0, 0);
    for (let j = 0; j < 4; j++) {
      const w = mesh.weights[k * 4 + j];
      if (!w) continue;
      tmp.copy(p).applyMatrix4(M[mesh.joints[k * 4 + j]]).multiplyScalar(w);
      acc.add(tmp);
    }
    box.expandByPoint(acc);
  }
  return box;
}
