// A two-bone limb reaching a point in the world: the upper bone turned so
// the middle joint lies in the plane the limb bends in now, at the
// law-of-cosines angle (the distance clamped into the limb's reach), the
// lower bone aimed at the point, and the end bone given a world orientation.
// A character's placement step calls it after the clips are mixed.
export function limbSolver(THREE) {
  const h = new THREE.Vector3();
  const k = new THREE.Vector3();
  const a = new THREE.Vector3();
  const dir = new THREE.Vector3();
  const side = new THREE.Vector3();
  const k2 = new THREE.Vector3();
  const u0 = new THREE.Vector3();
  const u1 = new THREE.Vector3();
  const q = new THREE.Quaternion();
  const wq = new THREE.Quaternion();
  const pq = new THREE.Quaternion();
  // The bone turned in the world so that direction u0 becomes u1.
  const turn = (bone, from, to) => {
    q.setFromUnitVectors(from, to);
    bone.getWorldQuaternion(wq).premultiply(q);
    bone.parent.getWorldQuaternion(pq).invert();
    bone.quaternion.copy(pq.multiply(wq));
    bone.updateMatrixWorld(true);
  };
  const worldQ = (bone, target) => {
    bone.parent.getWorldQuaternion(pq).invert();
    bone.quaternion.copy(pq.multiply(target));
    bone.updateMatrixWorld(true);
  };
  // Returns how far the end stays from the point (0 within reach).
  return function reach(upper, lower, end, target, endQ) {
    upper.getWorldPosition(h);
    lower.getWorldPosition(k);
    end.getWorldPosition(a);
    const la = h.distanceTo(k);
    const lb = k.distanceTo(a);
    dir.subVectors(target, h);
    const dist = dir.length();
    if (!(la > 0 && lb > 0 && dist > 1e-9)) return dist;
    dir.multiplyScalar(1 / dist);
    const d = Math.max(Math.abs(la - lb) + 1e-6, Math.min(la + lb - 1e-6, dist));
    const cos = Math.max(-1, Math.min(1, (la * la + d * d - lb * lb) / (2 * la * d)));
    side.subVectors(k, h);
    side.addScaledVector(dir, -side.dot(dir));
    if (side.lengthSq() < 1e-12) side.set(0, 0, 1).addScaledVector(dir, -dir.z);
    side.normalize();
    k2.copy(h).addScaledVector(dir, la * cos).addScaledVector(side, la * Math.sqrt(1 - cos * cos));
    turn(upper, u0.subVectors(k, h).normalize(), u1.subVectors(k2, h).normalize());
    lower.getWorldPosition(k);
    end.getWorldPosition(a);
    turn(lower, u0.subVectors(a, k).normalize(), u1.subVectors(target, k).normalize());
    if (endQ) worldQ(end, endQ);
    return Math.max(0, dist - d);
  };
}
