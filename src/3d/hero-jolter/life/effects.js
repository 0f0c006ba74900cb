// His electric look: the cyan trail behind a flight (a glow ribbon and a
// zigzag bolt, drawn over everything behind the body), the spark bursts at
// his feet on landing, and the glow that tints his emissive materials.
import { PX } from '../../kit/rules.js';
import { CYAN } from './flight.js';

const LIFE = 0.38;
const MAX = 48;

export function installEffects(E) {
  const { THREE, hero, scene } = E;
  const J = E.jolter;
  J.trail = false;
  J.glow = 0;
  J.glowTo = 0;
  J.points = [];
  J.sparks = [];
  const cyan = new THREE.Color(CYAN);

  // Ribbons: a strip of quads along the points, colour alpha per vertex.
  const ribbon = (color, opacity) => {
    const geo = new THREE.BufferGeometry();
    geo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(MAX * 2 * 3), 3));
    geo.setAttribute('color', new THREE.BufferAttribute(new Float32Array(MAX * 2 * 4), 4));
    const idx = [];
    for (let i = 0; i + 1 < MAX; i++) idx.push(2 * i, 2 * i + 1, 2 * i + 2, 2 * i + 1, 2 * i + 3, 2 * i + 2);
    geo.setIndex(idx);
    const mat = new THREE.MeshBasicMaterial({ color, vertexColors: true, transparent: true, opacity, depthTest: false, depthWrite: false, side: THREE.DoubleSide });
    const mesh = new THREE.Mesh(geo, mat);
    mesh.frustumCulled = false;
    mesh.renderOrder = -1;
    scene.add(mesh);
    return mesh;
  };
  const glowR = ribbon(CYAN, 0.55);
  const boltR = ribbon(0xbff8ff, 1);
  const sparkGeo = new THREE.BufferGeometry();
  sparkGeo.setAttribute('position', new THREE.BufferAttribute(new Float32Array(14 * 8 * 4 * 3), 3));
  sparkGeo.setAttribute('color', new THREE.BufferAttribute(new Float32Array(14 * 8 * 4 * 4), 4));
  const sIdx = [];
  for (let q = 0; q < 14 * 8; q++) sIdx.push(4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 1, 4 * q + 3, 4 * q + 2);
  sparkGeo.setIndex(sIdx);
  const sparks = new THREE.Mesh(sparkGeo, new THREE.MeshBasicMaterial({ color: CYAN, vertexColors: true, transparent: true, depthTest: false, depthWrite: false, side: THREE.DoubleSide }));
  sparks.frustumCulled = false;
  scene.add(sparks);

  // A short bolt from his right hand to (x, y), drawn by the trail's ribbons.
  E.zap = (x, y, t = 0.32) => { J.zap = { x, y, until: hero.clock + t }; };
  E.burst = (x, y) => {
    const needles = [];
    for (let i = 0; i < 14; i++) needles.push({ a: (Math.PI * i) / 13 + E.rnd(-0.15, 0.15), k: E.rnd(0.6, 1.2) });
    J.sparks.push({ x, y, t: hero.clock, needles });
    if (J.sparks.length > 8) J.sparks.shift();
  };

  // The glow tints every emissive material toward cyan.
  let mats = null;
  E.beforeMixer.push((dt) => {
    J.glow += (J.glowTo - J.glow) * Math.min(1, 10 * dt);
    if (!mats && E.model) {
      mats = [];
      E.model.traverse((o) => { for (const m of o.material ? [].concat(o.material) : []) if (m.emissive && !mats.some((x) => x.m === m)) mats.push({ m, base: m.emissive.clone() }); });
    }
    for (const { m, base } of mats || []) m.emissive.copy(base).lerp(cyan, J.glow * 0.35);
  });

  function fillRibbon(mesh, pts, half, zig, seed) {
    const pos = mesh.geometry.attributes.position;
    const col = mesh.geometry.attributes.color;
    const n = pts.length;
    for (let i = 0; i < MAX; i++) {
      const p = pts[Math.min(i, n - 1)] || { x: 0, y: 0, t: -1e9 };
      const q = pts[Math.min(i + 1, n - 1)] || p;
      const r = pts[Math.max(i - 1, 0)] || p;
      let dx = q.x - r.x;
      let dy = q.y - r.y;
      const l = Math.hypot(dx, dy) || 1;
      dx /= l; dy /= l;
      const k = i < n ? Math.max(0, 1 - (hero.clock - p.t) / LIFE) : 0;
      const w = half * (0.25 + 0.75 * k);
      const z = zig ? zig * Math.sin(i * 2.7 + seed) : 0;
      const cx = p.x - dy * z;
      const cy = p.y + dx * z;
      pos.setXYZ(2 * i, cx - dy * w, cy + dx * w, 50);
      pos.setXYZ(2 * i + 1, cx + dy * w, cy - dx * w, 50);
      col.setXYZW(2 * i, 1, 1, 1, k * k);
      col.setXYZW(2 * i + 1, 1, 1, 1, k * k);
    }
    pos.needsUpdate = true;
    col.needsUpdate = true;
    mesh.visible = n > 1;
  }

  E.afterLook.push(() => {
    if (J.trail) {
      const l = E.wp('L_ToeBase');
      const r = E.wp('R_ToeBase');
      if (l && r) J.points.push({ x: (l.x + r.x) / 2, y: (l.y + r.y) / 2, t: hero.clock });
      if (J.points.length > MAX) J.points.shift();
      J.seed = Math.floor(hero.clock * 20) * 1.7;
    }
    // The zap: the trail's points become the line from his right hand.
    if (J.zap && hero.clock < J.zap.until) {
      const h = E.wp('R_Hand') || { x: hero.pos.x, y: hero.pos.y + 0.75 * PX };
      J.points = Array.from({ length: 13 }, (_, i) => ({ x: h.x + (J.zap.x - h.x) * (i / 12), y: h.y + (J.zap.y - h.y) * (i / 12), t: hero.clock }));
      J.seed = Math.floor(hero.clock * 24) * 1.7;
    } else J.zap = null;
    J.points = J.points.filter((p) => hero.clock - p.t <= LIFE);
    fillRibbon(glowR, J.points, 0.07 * PX, 0, 0);
    fillRibbon(boltR, J.points, 0.014 * PX, 0.05 * PX, J.seed || 0);
    J.sparks = J.sparks.filter((s) => hero.clock - s.t < 0.35);
    const pos = sparkGeo.attributes.position;
    const col = sparkGeo.attributes.color;
    let q = 0;
    for (const s of J.sparks) {
      const age = (hero.clock - s.t) / 0.35;
      for (const nd of s.needles) {
        const c = Math.cos(nd.a);
        const si = Math.sin(nd.a);
        const r0 = 0.08 * PX + 0.35 * PX * nd.k * age;
        const r1 = r0 + 0.12 * PX * (1 - age);
        const hw = 0.012 * PX;
        const pts = [[r0, -hw], [r0, hw], [r1, -hw], [r1, hw]];
        pts.forEach(([rr, ww], j) => { pos.setXYZ(4 * q + j, s.x + c * rr - si * ww, s.y + si * rr + c * ww, 50); col.setXYZW(4 * q + j, 1, 1, 1, 1 - age); });
        q += 1;
      }
    }
    for (; q < 14 * 8; q++) for (let j = 0; j < 4; j++) { pos.setXYZ(4 * q + j, 0, 0, 0); col.setXYZW(4 * q + j, 0, 0, 0, 0); }
    pos.needsUpdate = true;
    col.needsUpdate = true;
    sparks.visible = J.sparks.length > 0;
  });

  // The canvas holds the trail and young sparks too.
  E.drawExtent = (d) => {
    for (const p of J.points) { d[0] = Math.min(d[0], p.x - 0.2 * PX); d[1] = Math.max(d[1], p.x + 0.2 * PX); d[2] = Math.min(d[2], p.y - 0.2 * PX); d[3] = Math.max(d[3], p.y + 0.2 * PX); }
    for (const s of J.sparks) {
      if (hero.clock - s.t >= 0.4) continue;
      d[0] = Math.min(d[0], s.x - 0.6 * PX); d[1] = Math.max(d[1], s.x + 0.6 * PX); d[2] = Math.min(d[2], s.y - 0.2 * PX); d[3] = Math.max(d[3], s.y + 0.6 * PX);
    }
  };
}
