// What Jolter's flights, wall runs and moves take from his clips, measured
// once at load so no offset is typed in: poses are taken by playing a clip
// alone at full weight with the holder at the origin and no roll.
import { PX, LIFE_YAW, median, fin } from '../../kit/rules.js';
import { GATE_UP, GATE_DOWN, wallSpeed } from './wall-plan.js';
import { SWINGS } from './move-set.js';

const FEET = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
const LANDS = ['land_soft', 'land_squat', 'land_hero', 'land_roll', 'power_land', 'land_recover'];
const CHAIN = /^(Scarf|Hair)/;

export function measureJolter(E) {
  const { THREE, mixer, model, holder, tilt, yawG, clips, bones } = E;
  const S = PX / E.hero.hUnits;
  const v = new THREE.Vector3();
  const inv = new THREE.Matrix4();
  const saved = { tilt: tilt.rotation.x, yaw: yawG.rotation.y, pos: holder.position.clone(), roll: holder.rotation.z };
  const pose = (clip, t, yaw = 0, flat = false) => {
    mixer.stopAllAction();
    const a = mixer.clipAction(clip);
    a.reset();
    a.setLoop(THREE.LoopOnce, 1);
    a.clampWhenFinished = true;
    a.setEffectiveWeight(1);
    a.setEffectiveTimeScale(1);
    a.play();
    mixer.setTime(Math.min(t, clip.duration));
    holder.position.set(0, 0, 0);
    holder.rotation.z = 0;
    tilt.rotation.x = flat ? 0 : saved.tilt;
    yawG.rotation.y = yaw;
    holder.updateMatrixWorld(true);
  };
  const at = (n) => (bones[n] ? bones[n].getWorldPosition(v).clone() : null);
  // Model-frame position in points (for the 60 Hz samples).
  const local = (n) => { inv.copy(model.matrixWorld).invert(); return v.setFromMatrixPosition(bones[n].matrixWorld).applyMatrix4(inv).multiplyScalar(S).clone(); };
  const both = (fn) => [fn(-1), fn(1)];
  const c = (n) => clips.get(n);
  const out = { S, hu: E.hero.hUnits };

  const jump = c('jump');
  out.toeReach = both((f) => {
    if (!jump) return 0;
    pose(jump, 0.73, f * (Math.PI / 2 - 0.3));
    return Math.max(...FEET.map(at).filter(Boolean).map((p) => f * p.x));
  });
  const pelvisAt = (clip, t, yaw, def) => {
    if (!clip) return def;
    pose(clip, t, yaw);
    const p = at('Pelvis');
    return p && fin(p.x) ? { x: p.x, y: p.y } : def;
  };
  const axisAt = (clip, t, yaw) => {
    if (!clip) return 0;
    pose(clip, t, yaw);
    const p = at('Pelvis');
    const h = at('Head');
    return p && h ? Math.atan2(-(h.x - p.x), h.y - p.y) : 0;
  };
  out.touchdown = both((f) => pelvisAt(jump, 1.3, f * (Math.PI / 2 - 0.3), { x: 0, y: 0.5 * PX }));
  out.upAxis = both((f) => axisAt(jump, 1.3, f * LIFE_YAW));
  out.travel = both((f) => pelvisAt(c('power_travel'), 0, f * (Math.PI / 2 - 0.18), { x: 0, y: 0.5 * PX }));
  out.deepest = {};
  for (const n of LANDS) {
    const clip = c(n);
    if (!clip) continue;
    let best = 0;
    let low = Infinity;
    for (let i = 0; i <= 30; i++) {
      const t = (0.8 * clip.duration * i) / 30;
      pose(clip, t, LIFE_YAW);
      const soles = Math.min(...FEET.map(at).filter(Boolean).map((p) => p.y));
      const h = at('Pelvis').y - soles;
      if (h < low) { low = h; best = t; }
    }
    out.deepest[n] = best;
  }

  // The wall clips: toe speed against the wall, and the body's reach.
  const sample = (clip, names) => {
    const n = Math.round(clip.duration * 60);
    const s = [];
    for (let i = 0; i < n; i++) { pose(clip, i / 60, 0, true); s.push(Object.fromEntries(names.map((m) => [m, local(m)]))); }
    return s;
  };
  const toeSpeed = (clip, sign) => {
    if (!clip) return NaN;
    const s = sample(clip, ['L_ToeBase', 'R_ToeBase']);
    const vs = [];
    for (const t of ['L_ToeBase', 'R_ToeBase']) {
      const m = Math.max(...s.map((x) => x[t].z));
      for (let i = 0; i + 1 < s.length; i++) {
        if (m - s[i][t].z <= 0.01 * PX && m - s[i + 1][t].z <= 0.01 * PX) vs.push(-sign * (s[i + 1][t].y - s[i][t].y) * 60);
      }
    }
    return median(vs);
  };
  const up = c('jolter_up_travel');
  const down = c('jolter_down');
  out.wall = !!(up && down);
  out.upMeasured = toeSpeed(up, 1);
  out.downMeasured = toeSpeed(down, -1);
  out.upSpeed = wallSpeed(out.upMeasured, GATE_UP, S);
  out.downSpeed = wallSpeed(out.downMeasured, GATE_DOWN, S);
  out.upCycle = up ? up.duration : 0;
  out.halfCycle = up ? (up.duration / 2) * GATE_UP * S : Infinity;
  const box = new THREE.Box3();
  const reach = (clip, top, def) => {
    if (!clip) return def;
    let r = top ? -Infinity : Infinity;
    for (let i = 0; i < 6; i++) {
      pose(clip, (clip.duration * i) / 6, 0, true);
      // The skinned box reads the bone matrices a render would update.
      model.traverse((o) => { if (o.isSkinnedMesh) o.skeleton.update(); });
      box.setFromObject(model, true);
      r = top ? Math.max(r, box.max.y) : Math.min(r, box.min.y);
    }
    return fin(r) ? r : def;
  };
  out.lowDown = reach(down, false, -0.25 * S);
  out.highUp = reach(up, true, 0.5 * PX);
  out.downPelvis = both((f) => pelvisAt(down, 0, -f * (Math.PI / 2), { x: 0, y: 0.5 * PX }));
  out.downAxis = both((f) => axisAt(down, 0, -f * (Math.PI / 2)));

  // The idle's steps near its first pose, and each swing's hit.
  const idle = c('idle');
  out.idlePhases = [];
  if (idle) {
    const body = Object.keys(bones).filter((n) => !CHAIN.test(n) && bones[n].isBone);
    pose(idle, 0, 0, true);
    const first = body.map(local);
    for (let t = 0; t < idle.duration; t += 0.25) {
      pose(idle, t, 0, true);
      out.idlePhases.push(body.every((n, i) => local(n).distanceTo(first[i]) <= 5));
    }
  }
  out.hit = {};
  for (const n of SWINGS) {
    const clip = c(n);
    if (!clip) continue;
    const s = sample(clip, ['R_Hand']);
    let best = 0;
    let fast = -1;
    for (let i = 0; i + 1 < s.length; i++) {
      const sp = s[i + 1].R_Hand.distanceTo(s[i].R_Hand);
      if (sp > fast) { fast = sp; best = i / 60; }
    }
    out.hit[n] = best;
  }

  mixer.stopAllAction();
  tilt.rotation.x = saved.tilt;
  yawG.rotation.y = saved.yaw;
  holder.position.copy(saved.pos);
  holder.rotation.z = saved.roll;
  holder.updateMatrixWorld(true);
  return out;
}

// Index 0 facing left, 1 facing right.
export const byFace = (pair, f) => pair[f > 0 ? 1 : 0];
