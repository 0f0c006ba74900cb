// Fits a clip's spread to a wanted reach, measured the way the pages sample clips:
// bone world positions at 60 Hz from the baked keys.
import { bake, evalBaked } from './rig.mjs';

// Farthest any bone gets from the standing spot's vertical axis, and farthest the pelvis
// drifts from where it started (both horizontal, model units).
export function reachOf(sk, baked, bones) {
  const idx = bones.map((n) => sk.index.get(n));
  const pel = sk.index.get('Pelvis');
  const n = Math.round(baked.dur * 60);
  let reach = 0, exc = 0, p0 = null, far = null, at = 0;
  for (let i = 0; i < n; i++) {
    const w = evalBaked(sk, baked, i / 60);
    for (const k of idx) {
      const r = Math.hypot(w.wp[k].x, w.wp[k].z);
      if (r > reach) { reach = r; far = sk.bones[k].name; at = i / 60; }
    }
    if (!p0) p0 = w.wp[pel].clone();
    exc = Math.max(exc, Math.hypot(w.wp[pel].x - p0.x, w.wp[pel].z - p0.z));
  }
  return { reach, exc, far, at };
}

// make(k) -> clip whose farthest point scales with k (k = 1 aims at the reach itself).
// A few rescaling rounds take up what slerped keys add between frames.
export function fitReach(sk, rig, bones, make, reach, { tol = 1e-4, rounds = 4 } = {}) {
  let k = 1, last = null;
  for (let i = 0; i < rounds; i++) {
    const clip = make(k);
    const baked = bake(sk, rig, clip);
    last = { clip, baked, k, ...reachOf(sk, baked, bones) };
    if (Math.abs(last.reach - reach) <= tol) return last;
    k *= reach / last.reach;
  }
  throw new Error(`${last.clip.name}: reach ${last.reach.toFixed(4)} (${last.far} at ${last.at.toFixed(2)} s), want ${reach.toFixed(4)}`);
}
