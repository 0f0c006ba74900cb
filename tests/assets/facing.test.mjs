import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lathe, ellipsoid, capsule, tube, strip, plate, mirror } from '../../tools/assets/lib/geom.mjs';
import * as jolter from '../../tools/assets/jolter/body.mjs';
import * as corvan from '../../tools/assets/corvan/body.mjs';
import * as toffee from '../../tools/assets/toffee/body.mjs';
import * as pipa from '../../tools/assets/pipa/body.mjs';

const sub = (a, b) => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a, b) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a, b) => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const near = (p, a, b) => { const ab = sub(b, a), t = Math.min(1, Math.max(0, dot(sub(p, a), ab) / dot(ab, ab))); return [a[0] + ab[0] * t, a[1] + ab[1] * t, a[2] + ab[2] * t]; };
const nearPath = (pts, closed) => (p) => {
  let best = null;
  for (let i = 0; i + (closed ? 0 : 1) < pts.length; i++) {
    const q = near(p, pts[i], pts[(i + 1) % pts.length]);
    if (!best || dot(sub(p, q), sub(p, q)) < dot(sub(p, best), sub(p, best))) best = q;
  }
  return best;
};
const along = (o, axis, h) => { const k = h / Math.hypot(...axis); return [o[0] + axis[0] * k, o[1] + axis[1] * k, o[2] + axis[2] * k]; };
const onAxis = (o, axis) => (p) => { const a = axis.map((x) => x / Math.hypot(...axis)); const h = dot(sub(p, o), a); return [o[0] + a[0] * h, o[1] + a[1] * h, o[2] + a[2] * h]; };

// Face normal (by winding, area-weighted) of every triangle, and their sum around each vertex.
function faces(pc) {
  const P = (i) => [pc.pos[i * 3], pc.pos[i * 3 + 1], pc.pos[i * 3 + 2]];
  const around = Array.from({ length: pc.pos.length / 3 }, () => [0, 0, 0]);
  const tris = [];
  for (let t = 0; t < pc.idx.length; t += 3) {
    const ids = [pc.idx[t], pc.idx[t + 1], pc.idx[t + 2]], [a, b, c] = ids.map(P);
    const n = cross(sub(b, a), sub(c, a));
    for (const i of ids) for (let d = 0; d < 3; d++) around[i][d] += n[d];
    tris.push({ n, centroid: [0, 1, 2].map((d) => (a[d] + b[d] + c[d]) / 3) });
  }
  return { around, tris };
}

// Vertices whose normal points against the triangles they belong to.
function disagreeing(pc) {
  const { around } = faces(pc);
  const bad = [];
  around.forEach((s, i) => { if (Math.hypot(...s) > 1e-12 && dot(s, [pc.nrm[i * 3], pc.nrm[i * 3 + 1], pc.nrm[i * 3 + 2]]) <= 0) bad.push(i); });
  return bad;
}

test('every shape builder winds its triangles outward and gives normals that agree', () => {
  const arc = [[0, 0.5, 0], [0.05, 0.45, 0.02], [0.08, 0.38, 0.05], [0.09, 0.3, 0.1]];
  const ring = Array.from({ length: 16 }, (_, i) => [0.1 * Math.cos(i * Math.PI / 8), 0.6, 0.08 * Math.sin(i * Math.PI / 8)]);
  const limb = { a: [0.1, 0.6, 0], b: [0.13, 0.35, 0.02], ra: 0.04, rb: 0.03, segs: 10 };
  // [name, piece, the point of the core each triangle should face away from]
  const cases = [
    ['capsule', capsule('c', ['B'], limb), (p) => near(p, limb.a, limb.b)],
    ['mirrored capsule', mirror(capsule('c', ['L_B'], limb)), (p) => near(p, [-0.1, 0.6, 0], [-0.13, 0.35, 0.02])],
    ['flat capsule', capsule('c', ['B'], { ...limb, sx: 1.4, sz: 0.6, caps: 2 }), (p) => near(p, limb.a, limb.b)],
    ['ellipsoid', ellipsoid('c', ['B'], { c: [0, 0.8, 0.1], r: [0.12, 0.1, 0.08], rot: [20, 30, -10] }), () => [0, 0.8, 0.1]],
    ['ellipsoid cut and capped', ellipsoid('c', ['B'], { c: [0, 0.85, 0], r: [0.12, 0.13, 0.12], rot: [180, 0, 0], cut: 0.42 }), () => [0, 0.85, 0]],
    ['lathe rising, capped below', lathe('c', ['B'], { origin: [0, 0.4, 0], axis: [0, 0.2, 1], profile: [[0.04, 0], [0.03, 0.03], [0.015, 0.07], [0.002, 0.1]], sz: 0.7, capStart: true }), () => along([0, 0.4, 0], [0, 0.2, 1], 0.03)],
    ['lathe falling, capped both ends', lathe('c', ['B'], { origin: [0, 0, 0], profile: [[0.07, 1.49], [0.14, 1.455], [0.225, 1.4], [0.25, 1.3]], segs: 20, capStart: true, capEnd: true }), () => [0, 1.4, 0]],
    ['open lathe falling', lathe('c', ['B'], { origin: [0, 0, 0], profile: [[0.07, 1.49], [0.14, 1.455], [0.225, 1.4], [0.27, 1.31], [0.275, 1.22]], segs: 24, sz: 0.75 }), onAxis([0, 0, 0], [0, 1, 0])],
    ['open tube', tube('c', ['B'], { path: arc, radii: [0.02, 0.018, 0.015, 0.012], segs: 8, capStart: false, capEnd: false }), nearPath(arc, false)],
    ['straight capped tube', tube('c', ['B'], { path: [[0, 0.2, 0], [0, 0.1, 0.05]], radii: 0.014, segs: 8 }), () => [0, 0.15, 0.025]],
    ['closed tube', tube('c', ['B'], { path: ring, radii: 0.012, closed: true, segs: 6, sz: 0.8 }), nearPath(ring, true)],
    ['strip', strip('c', ['B'], { path: arc, widths: 0.05, side: [1, 0, 0], thick: 0.01 }), nearPath(arc, false)],
    ['plate', plate('c', ['B'], { centre: [0, 0.5, 0.1], s: [1, 0, 0], t: [0, 1, 0.15], depth: 0.012, pts: [[-0.02, -0.02], [0.02, -0.02], [0.02, 0.02], [-0.02, 0.02]] }), () => [0, 0.5, 0.1]],
  ];
  for (const [name, pc, core] of cases) {
    const { tris } = faces(pc);
    const inward = tris.filter(({ n, centroid }) => Math.hypot(...n) > 1e-12 && dot(n, sub(centroid, core(centroid))) <= 0);
    assert.equal(inward.length, 0, `${name}: ${inward.length} of ${tris.length} triangles wound toward the inside`);
    const bad = disagreeing(pc);
    assert.equal(bad.length, 0, `${name}: ${bad.length} of ${pc.pos.length / 3} normals point against their triangles`);
  }
});

test('the companions\' bodies are lit on the side their triangles face', () => {
  // Toffee's whiskers and fur cards and Pipa's sheet cards are flat cards with normals of their own.
  const own = (pc) => pc.tag === 'whisker' || pc.tag === 'card' || pc.cell === 'sheet';
  const bodies = {
    Jolter: jolter.pieces().flatMap((g) => g.pieces),
    Corvan: corvan.pieces().flatMap((g) => g.pieces),
    Toffee: toffee.pieces().filter((pc) => !own(pc)),
    Pipa: pipa.meshes().flatMap((g) => g.pieces).filter((pc) => !own(pc)),
  };
  for (const [who, pieces] of Object.entries(bodies)) {
    assert.ok(pieces.length > 5, who);
    pieces.forEach((pc, i) => {
      const bad = disagreeing(pc);
      assert.equal(bad.length, 0, `${who}, piece ${i} (${pc.cell}): ${bad.length} of ${pc.pos.length / 3} normals point against their triangles`);
    });
  }
});
