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

// Idle_1 at its first frame, the holder at the origin and unturned: the model
// goes down by its lowest paw, so the posed paws stand at 0.
export function groundFix(THREE, { model, holder, mixer, clips, bones }) {
  const idle = clips.get('Idle_1');
  if (!idle) return 0;
  const hp = holder.position.clone(), hr = holder.rotation.clone();
  holder.position.set(0, 0, 0);
  holder.rotation.set(0, 0, 0);
  mixer.stopAllAction();
  const a = mixer.clipAction(idle);
  a.reset();
  a.play();
  mixer.setTime(0);
  holder.updateMatrixWorld(true);
  const inv = holder.matrixWorld.clone().invert();
  const v = new THREE.Vector3();
  let low = Infinity;
  for (const p of PAWS) if (bones[p]) low = Math.min(low, bones[p].getWorldPosition(v).applyMatrix4(inv).y);
  if (!Number.isFinite(low)) low = 0;
  model.position.y -= low;
  holder.position.copy(hp);
  holder.rotation.copy(hr);
  holder.updateMatrixWorld(true);
  return low;
}
