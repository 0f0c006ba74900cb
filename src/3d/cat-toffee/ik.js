// Her legs put on a window's face: cyclic coordinate descent on a bone chain
// (hip, leg, foot, claw), the foot laid along the face, and a knee or elbow
// that went through the window swung back out. The face is the plane
// x = edge seen from her side, the window lying beyond it in her facing f.
export const HOUT = 0.35;
export const IK_ROUNDS = 30;
export const IK_STEP = 0.3;
export const IK_TOL = 0.15;
export const SWING_STEP = 0.06;
export const SWING_MAX = 1.5;

export function legIK(THREE, { skin = 6 } = {}) {
  const jp = new THREE.Vector3(), tp = new THREE.Vector3(), a = new THREE.Vector3(), c = new THREE.Vector3();
  const axis = new THREE.Vector3(), pq = new THREE.Quaternion(), qw = new THREE.Quaternion();
  const wpos = (b, v = new THREE.Vector3()) => b.getWorldPosition(v);

  // Turns one bone in its parent's space by a world rotation.
  function turn(b, q) {
    // a squashed parent is not a pure turn: keep the quaternions unit
    b.parent.getWorldQuaternion(pq).normalize();
    const inv = pq.clone().invert();
    b.quaternion.premultiply(inv.multiply(q).multiply(pq)).normalize();
    b.updateMatrixWorld(true);
  }
  // CCD: the movers (nearest the tip first) turn the tip toward the target,
  // each by at most `step` a round. Answers the tip's distance left.
  function ccd(movers, tip, target, { rounds = IK_ROUNDS, step = IK_STEP, tol = IK_TOL } = {}) {
    let d = wpos(tip, tp).distanceTo(target);
    for (let r = 0; r < rounds && d > tol; r++) {
      for (const b of movers) {
        wpos(b, jp);
        wpos(tip, tp);
        a.subVectors(tp, jp);
        c.subVectors(target, jp);
        if (a.lengthSq() < 1e-10 || c.lengthSq() < 1e-10) continue;
        a.normalize();
        c.normalize();
        const ang = Math.min(step, Math.acos(Math.max(-1, Math.min(1, a.dot(c)))));
        if (ang < 1e-6) continue;
        axis.crossVectors(a, c);
        if (axis.lengthSq() < 1e-12) continue;
        turn(b, qw.setFromAxisAngle(axis.normalize(), ang));
      }
      d = wpos(tip, tp).distanceTo(target);
    }
    return d;
  }
  const chainLen = (L) => wpos(L.hip).distanceTo(wpos(L.leg)) + wpos(L.leg).distanceTo(wpos(L.foot)) + wpos(L.foot).distanceTo(wpos(L.claw));
  // Hip to claw over the chain's length.
  const stretch = (L) => wpos(L.hip).distanceTo(wpos(L.claw)) / Math.max(1e-6, chainLen(L));
  const save = (L) => [L.hip, L.leg, L.foot].map((b) => b.quaternion.clone());
  const load = (L, qs) => { [L.hip, L.leg, L.foot].forEach((b, i) => b.quaternion.copy(qs[i])); L.hip.updateMatrixWorld(true); };

  // Solves one leg from where its bones are now.
  function solveFrom(L, spot, face) {
    const footLen = wpos(L.foot).distanceTo(wpos(L.claw));
    if (face) {
      // the joint out from the face, the foot along it: a hind foot points
      // down the face, a front paw up it
      const along = Math.sqrt(1 - HOUT * HOUT) * footLen;
      const joint = new THREE.Vector3(face.edge - face.f * HOUT * footLen, spot.y + (face.front ? -along : along), spot.z);
      ccd([L.leg, L.hip], L.foot, joint);
      ccd([L.foot], L.claw, spot);
    }
    return ccd([L.foot, L.leg, L.hip], L.claw, spot);
  }
  // The knee (or elbow) more than skin + 2 inside the window: the leg turned
  // about its hip-to-ankle line by the least angle that brings it out, the
  // claw put back; none works: the unswung solve stays.
  function swingOut(L, spot, face) {
    const inside = () => (wpos(L.leg).x - face.edge) * face.f;
    if (inside() <= skin + 2) return false;
    const base = save(L);
    const line = new THREE.Vector3();
    for (let k = 1; k * SWING_STEP <= SWING_MAX + 1e-9; k++) {
      for (const s of [1, -1]) {
        load(L, base);
        line.subVectors(wpos(L.foot), wpos(L.hip)).normalize();
        turn(L.hip, qw.setFromAxisAngle(line, s * k * SWING_STEP));
        if (inside() <= skin + 2) { ccd([L.foot], L.claw, spot); return true; }
      }
    }
    load(L, base);
    return false;
  }
  // Places a leg's claw on a spot: from the clip's pose, and for a hind leg
  // also from last frame's solve, keeping the closer. Answers the distance.
  function place(L, spot, face, { prev = null, early = 0.3 } = {}) {
    if (wpos(L.claw).distanceTo(spot) <= early) return 0;
    const clip = save(L);
    let d = solveFrom(L, spot, face);
    if (prev) {
      const fromClip = save(L);
      load(L, prev);
      const d2 = solveFrom(L, spot, face);
      if (d2 >= d) { load(L, fromClip); } else d = d2;
    }
    if (face) swingOut(L, spot, face);
    L.solved = save(L);
    L.clip = clip;
    return wpos(L.claw).distanceTo(spot);
  }
  return { ccd, place, stretch, chainLen, save, load, turn };
}

// The four legs of her bone table by paw.
export function legsOf(bones) {
  const out = {};
  for (const p of ['fL', 'fR', 'bL', 'bR']) {
    const L = { hip: bones[`hip_${p}`], leg: bones[`leg_${p}`], foot: bones[`foot_${p}`], claw: bones[`claw_${p}`] };
    if (L.hip && L.leg && L.foot && L.claw) out[p] = L;
  }
  return out;
}
