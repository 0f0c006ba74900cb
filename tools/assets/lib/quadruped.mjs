// Four-legged bodies on the toolkit's rig: paw targets for the leg solver (the claw is the
// solved point, the foot keeps its bind slope unless pitched) and in-place gaits whose
// planted paws slide back at the clip's ground speed.
import { smooth, mixPose, addPose, keys } from './rig.mjs';

export const PAWS = ['fL', 'fR', 'bL', 'bR'];

// rig.leg for names like hip_f.L / leg_f.L / foot_f.L / claw_f.L.
export function pawRig() {
  const leg = {};
  for (const p of PAWS) {
    const s = `${p[0]}.${p[1]}`;
    leg[p] = [`hip_${s}`, `leg_${s}`, `foot_${s}`, `claw_${s}`];
  }
  return { leg, arm: {} };
}

// P.claw[paw]: the claw's bind position. Front elbows bend back, hind knees forward.
export function pawAt(P, paw, dx = 0, dy = 0, dz = 0, pitch = 0, extra = {}) {
  const c = P.claw[paw];
  const k = paw[1] === 'L' ? 1 : -1;
  return { at: [c[0] + k * dx, c[1] + dy, c[2] + dz], toe: true, pitch, pole: paw[0] === 'f' ? [0, -0.2, -1] : [0, -0.2, 1], ...extra };
}

// Every paw at its bind spot, shifted by per-paw offsets {paw: [dx, dy, dz, pitch]}.
export function paws(P, off = {}) {
  const out = {};
  for (const p of PAWS) { const o = off[p] || [0, 0, 0, 0]; out[p] = pawAt(P, p, o[0], o[1], o[2], o[3] || 0); }
  return out;
}

// Planted for `duty` of the cycle sliding from +A to -A, then swung forward with a lift.
function pawPhase(phase, { A, duty, lift, curl }) {
  const ph = ((phase % 1) + 1) % 1;
  if (ph < duty) return { z: A - (2 * A * ph) / duty, y: 0, pitch: 0, planted: true };
  const s = (ph - duty) / (1 - duty);
  const z = -A + 2 * A * smooth(s);
  const y = lift * Math.sin(Math.PI * s);
  return { z, y, pitch: curl * Math.sin(Math.PI * Math.min(1, s * 1.15)), planted: false };
}

// o: {period, speed, duty, lift, phase: {paw: 0..1}, drop, bounce, rock, flex, head, tail, zc: {paw}}
// Returns fn(t) -> pose. rest: the standing pose the gait rides on (root, b).
export function gait4(P, rest, o) {
  const { period, speed, duty, lift, phase } = o;
  const A = (speed * period * duty) / 2;
  return (t) => {
    const ph = t / period;
    const w = 2 * Math.PI * ph;
    const legs = {};
    for (const p of PAWS) {
      const f = pawPhase(ph + phase[p], { A, duty: o.duties?.[p] ?? duty, lift: lift * (p[0] === 'f' ? 1 : 0.85), curl: p[0] === 'f' ? (o.curl ?? 55) : (o.curlB ?? 30) });
      legs[p] = pawAt(P, p, o.spread || 0, f.y, f.z + ((o.zc && o.zc[p]) || 0), f.pitch);
    }
    const bob = (o.bounce || 0) * Math.cos(2 * w + (o.bobPhase || 0));
    const root = rest.root.slice();
    root[1] += -(o.drop || 0) + bob;
    const flex = (o.flex || 0) * Math.sin(w + (o.flexPhase || 0));
    const sway = (o.sway || 0) * Math.sin(w);
    const b = { ...(rest.b || {}) };
    const add = (n, r) => { const v = b[n] || [0, 0, 0]; b[n] = [v[0] + r[0], v[1] + r[1], v[2] + r[2]]; };
    add('spine_01', [flex, sway, 0]); add('spine_02', [flex * 0.8, sway * 0.6, 0]); add('spine_03', [-flex * 0.6, -sway * 0.6, 0]);
    add('spine_04', [-flex * 0.8, -sway, 0]);
    add('neck', [(o.headBob || 0) * Math.cos(2 * w) - (o.rock || 0) * Math.sin(w) * 0.5, -sway * 0.5, 0]);
    const tw = o.tail || 0;
    for (let i = 1; i <= 5; i++) add(`tail_0${i}`, [tw * 0.3 * Math.sin(w - i * 0.5), tw * Math.sin(w - i * 0.6), 0]);
    return { root, rr: [(rest.rr ? rest.rr[0] : 0) + (o.rock || 0) * Math.sin(w + (o.rockPhase || 0)), 0, 0], b, ik: { leg: legs } };
  };
}

export { smooth, mixPose, addPose, keys };
