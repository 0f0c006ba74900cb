// Spring chains for his scarf tails and hair: bones no clip animates, pinned
// at their root, the other joints particles in screen space that keep their
// speed, fall, blow in a little wind and are pulled toward where the pose
// would put them; kept off his head, neck and chest by spheres; lengths
// restored exactly from the root out. The word "scarf off" stops them.
import { PX, clamp } from '../../kit/rules.js';

export const CHAINS = Object.freeze([
  { name: 'scarf A', bones: ['ScarfA1', 'ScarfA2', 'ScarfA3', 'ScarfA4', 'ScarfA5', 'ScarfATip'], stiff: [16, 11, 8, 6, 5], gravity: 1.0, wind: 1.0 },
  { name: 'scarf B', bones: ['ScarfB1', 'ScarfB2', 'ScarfB3', 'ScarfB4', 'ScarfB5', 'ScarfBTip'], stiff: [16, 11, 8, 6, 5], gravity: 1.0, wind: 1.0 },
  { name: 'hair back', bones: ['HairBack', 'HairBackTip'], stiff: [26], gravity: 0.4, wind: 0.35 },
  { name: 'hair top', bones: ['HairTop', 'HairTopTip'], stiff: [30], gravity: 0.3, wind: 0.3 },
]);
const SPHERES = [['Head', [0, 0.84, 0], 0.13], ['NeckTwist02', [0, 0.69, 0], 0.065], ['Spine02', [0, 0.6, 0], 0.1]];

// Call once the model is posed in the idle's first frame (model units, scale 1).
export function installChains(E) {
  const { THREE, hero, bones, model, log } = E;
  const J = E.jolter;
  J.chainsOn = true;
  const V = (x = 0, y = 0, z = 0) => new THREE.Vector3(x, y, z);
  const chains = [];
  for (const c of CHAINS) {
    const bs = c.bones.map((n) => bones[n] || model.getObjectByName(n));
    if (bs.some((b) => !b)) { log(`chains: ${c.name} left out (a bone is missing)`); continue; }
    chains.push({ ...c, bs, rest: bs.map((b) => b.quaternion.clone()), p: null, q: null, len: [], seed: E.rnd(0, 6.28) });
  }
  model.updateMatrixWorld(true);
  const spheres = [];
  for (const [n, pt, r] of SPHERES) {
    const b = bones[n];
    if (!b) continue;
    spheres.push({ b, local: b.worldToLocal(model.localToWorld(V(...pt))), r });
  }
  let hang = 0;
  const tmp = V();
  const qa = new THREE.Quaternion();
  const qp = new THREE.Quaternion();

  const reset = () => { for (const c of chains) { c.bs.forEach((b, i) => b.quaternion.copy(c.rest[i])); c.p = null; } };
  E.scarf = (on) => { J.chainsOn = on; if (!on) { reset(); model.updateMatrixWorld(true); } };

  E.afterLook.push((h) => {
    if (!J.chainsOn || !chains.length || !(h > 0)) return;
    const S = model.getWorldScale(tmp).x;
    hang += (clamp(Math.abs(hero.roll) / (Math.PI / 2), 0, 1) - hang) * Math.min(1, 6 * h);
    const centres = spheres.map((s) => ({ c: s.b.localToWorld(s.local.clone()), r: s.r * S }));
    for (const c of chains) {
      c.bs.forEach((b, i) => b.quaternion.copy(c.rest[i]));
      c.bs[0].updateMatrixWorld(true);
      const tg = c.bs.map((b) => b.getWorldPosition(V()));
      if (!c.p) {
        c.p = tg.map((t) => t.clone());
        c.q = tg.map((t) => t.clone());
        c.len = tg.map((t, i) => (i ? t.distanceTo(tg[i - 1]) : 0));
        continue;
      }
      const damp = Math.pow(0.03, h);
      const w = PX * c.wind * (0.55 * Math.sin(1.3 * hero.clock + c.seed) + 0.35 * Math.sin(3.7 * hero.clock + 2 * c.seed) + 0.2 * Math.sin(7.9 * hero.clock));
      c.p[0].copy(tg[0]);
      c.q[0].copy(tg[0]);
      for (let i = 1; i < c.p.length; i++) {
        const p = c.p[i];
        const v = tmp.copy(p).sub(c.q[i]).multiplyScalar(damp);
        c.q[i].copy(p);
        p.add(v);
        p.y -= 1.6 * PX * c.gravity * h * h;
        p.x += 0.8 * w * h * h;
        p.z += 0.5 * w * h * h;
        const want = tg[i].clone();
        if (hang > 0) want.lerp(V(c.p[i - 1].x, c.p[i - 1].y - c.len[i], c.p[i - 1].z), 0.85 * hang);
        p.lerp(want, 1 - Math.exp(-c.stiff[i - 1] * h));
        for (const s of centres) {
          const r = Math.min(s.r, 0.95 * tg[i].distanceTo(s.c));
          const d = p.distanceTo(s.c);
          if (d < r && d > 1e-6) p.sub(s.c).multiplyScalar(r / d).add(s.c);
        }
      }
      for (let i = 1; i < c.p.length; i++) {
        const dir = tmp.copy(c.p[i]).sub(c.p[i - 1]);
        const l = dir.length();
        if (l > 1e-9) c.p[i].copy(c.p[i - 1]).addScaledVector(dir, c.len[i] / l);
      }
      // Each bone turned to point at the next particle.
      for (let i = 0; i + 1 < c.bs.length; i++) {
        const b = c.bs[i];
        b.updateMatrixWorld(true);
        const from = c.bs[i + 1].getWorldPosition(V()).sub(b.getWorldPosition(V())).normalize();
        const to = c.p[i + 1].clone().sub(b.getWorldPosition(V())).normalize();
        qa.setFromUnitVectors(from, to);
        b.getWorldQuaternion(qp);
        const nw = qa.multiply(qp);
        b.parent.getWorldQuaternion(qp);
        b.quaternion.copy(qp.invert().multiply(nw));
        b.updateMatrixWorld(true);
      }
    }
  });
  return chains.length;
}
