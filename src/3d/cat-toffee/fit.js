// Her model made ready to stand: keyed clips, bones by their dotless names,
// scaled to her height, centred, and the ground fix from Idle_1's first frame.
export const CAT_PX = 100;
export const PAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
export const BOX_BONES = ['head', 'Spine_base', ...PAWS, 'tail_03', 'neck'];

export const clipKey = (name) => String(name).split('|').pop();

export function clipTable(animations) {
  const m = new Map();
  for (const a of animations || []) m.set(clipKey(a.name), a);
  return m;
}

export function boneTable(model) {
  const bones = {};
  model.traverse((o) => { if (o.isBone) bones[o.name.replace(/\./g, '')] = o; });
  return bones;
}

// Scale by U and stand the box on 0; null when the model has no height.
export function scaleModel(THREE, model) {
  model.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(model);
  const h = box.max.y - box.min.y;
  if (!(h > 0) || !Number.isFinite(h)) return null;
  const U = CAT_PX / h;
  model.scale.setScalar(U);
  model.position.set(-((box.min.x + box.max.x) / 2) * U, -box.min.y * U, -((box.min.z + box.max.z) / 2) * U);
  model.traverse((o) => { if (o.isMesh) o.frustumCulled = false; });
  return { U, height: h };
}

// Her rest pose for a measure: the holder at the origin and unturned (its
// tilt and yaw groups too, where there are any), Idle_1 at time 0; then her
// clips stopped and the holder put back. The measure may play other clips.
export function inRestPose(E, measure) {
  const { holder, tilt, yawG, mixer } = E;
  const idle = E.clips ? E.clips.get('Idle_1') : E.clip && E.clip('Idle_1');
  const keep = [holder.position.clone(), holder.rotation.clone(), tilt && tilt.rotation.x, yawG && yawG.rotation.y];
  holder.position.set(0, 0, 0);
  holder.rotation.set(0, 0, 0);
  if (tilt) tilt.rotation.x = 0;
  if (yawG) yawG.rotation.y = 0;
  mixer.stopAllAction();
  if (idle) {
    const a = mixer.clipAction(idle);
    a.reset();
    a.play();
  }
  mixer.setTime(0);
  holder.updateMatrixWorld(true);
  try {
    return measure();
  } finally {
    mixer.stopAllAction();
    holder.position.copy(keep[0]);
    holder.rotation.copy(keep[1]);
    if (tilt) tilt.rotation.x = keep[2];
    if (yawG) yawG.rotation.y = keep[3];
    holder.updateMatrixWorld(true);
  }
}

// The model goes down by its lowest paw in the rest pose, so the posed paws
// stand at 0.
export function groundFix(THREE, body) {
  const { model, holder, clips, bones } = body;
  if (!clips.get('Idle_1')) return 0;
  return inRestPose(body, () => {
    const inv = holder.matrixWorld.clone().invert();
    const v = new THREE.Vector3();
    let low = Infinity;
    for (const p of PAWS) if (bones[p]) low = Math.min(low, bones[p].getWorldPosition(v).applyMatrix4(inv).y);
    if (!Number.isFinite(low)) low = 0;
    model.position.y -= low;
    return low;
  });
}
