// Corvan's turning, foot pinning and ledge sit as plain rules: his turn
// clips' table, the heading a stepping turn drives at each moment, the
// head-first re-angle, which feet step when he stops, the hips' drop that
// lets a pinned leg reach, the knee of a two-bone leg, and where the
// four-step sit puts him. The page applies them to his bones.
import { LIFE_YAW } from '../kit/rules.js';

export const LIFT = 6;
export const STEP_T = 0.24;
export const DOWN_T = 0.15;
export const AIR_T = 0.25;
export const STEPS = Object.freeze([Object.freeze([0.08, 0.48]), Object.freeze([0.52, 0.92])]);
export const IDLE_CALM = 1.7;
export const HEAD_OM = 9;
export const HEAD_V = 4.2;
export const HEAD_MAX = 1.0;
export const DROP_OM = 22;
export const DROP_V = 18;
export const BLEND_T = 0.15;
export const HAND_T = 0.15;
export const EASE_T = 0.45;
export const LEAD_T = 0.12;
export const EXIT_RES = Object.freeze([0.19881, -0.1422]);
export { LIFE_YAW };

const fin = (v) => typeof v === 'number' && Number.isFinite(v);
const sstep = (t) => { const u = Math.min(1, Math.max(0, t)); return u * u * (3 - 2 * u); };
export const smoothstep = sstep;

// turns.json's entries that can drive a turn: the clip there and allowed,
// a curve of numbers whose last value is over 0.5 in size, ts > 0.
export function readTurns(json, hasClip, refused = () => false) {
  const out = {};
  for (const key of ['pos', 'neg']) {
    const e = json && json[key];
    if (!e || typeof e.clip !== 'string' || !hasClip(e.clip) || refused(e.clip)) continue;
    const c = e.curve;
    if (!Array.isArray(c) || c.length < 2 || !c.every(fin) || !(Math.abs(c[c.length - 1]) > 0.5)) continue;
    if (!(fin(e.ts) && e.ts > 0)) continue;
    out[key] = { name: `turn_${key}`, clip: e.clip, curve: c.slice(), fps: fin(e.fps) && e.fps > 0 ? e.fps : 30, ts: e.ts };
  }
  const names = Object.values(out).map((e) => `${e.name} ${e.clip} x${e.ts}`);
  return { turns: out, line: `turn clips: ${names.length ? names.join(', ') : 'none, the old turn is used'}` };
}

// The curve read at a fractional frame, held at its ends.
export function curveAt(curve, u) {
  if (!(u > 0)) return curve[0];
  const n = curve.length - 1;
  if (u >= n) return curve[n];
  const i = Math.floor(u);
  return curve[i] + (curve[i + 1] - curve[i]) * (u - i);
}

// How a turn to face f from yaw goes: 'plain' (a re-angle) for half a turn
// or less, with no clip for its sign, or when the curve at the drive's end
// is too small to divide by; else the drive of its clip.
export function planTurn(yaw, f, turns, clipLen) {
  const d = f * LIFE_YAW - yaw;
  if (Math.abs(d) <= Math.PI / 2) return { kind: 'plain', d, why: 'within a quarter turn' };
  const e = turns[d > 0 ? 'pos' : 'neg'];
  if (!e) return { kind: 'plain', d, why: 'turn: no turn clip, the old turn is used' };
  const len = clipLen(e.name) / e.ts;
  const end = len - 0.15;
  const ce = curveAt(e.curve, end * e.ts * e.fps);
  if (!(end > 0) || !(Math.abs(ce) > 0.5)) return { kind: 'plain', d, why: 'turn: the clip\'s heading is too short there, the old turn is used' };
  return { kind: 'drive', d, clip: e.name, y0: yaw, t: 0, len, end, curve: e.curve, fps: e.fps, ts: e.ts, ce };
}
// The yaw of a drive at its time t: it ends exactly on y0 + d at t = end.
export function driveYaw(dr, t) {
  const u = Math.min(t, dr.end) * dr.ts * dr.fps;
  return dr.y0 + (dr.d * curveAt(dr.curve, u)) / dr.ce;
}
// Restarted from the yaw now (a re-angle may have moved it).
export const restartDrive = (dr, yaw, target) => ({ ...dr, y0: yaw, d: target - yaw, t: 0 });

// A re-angle: the head leads by LEAD_T, the body follows over EASE_T.
export const reangleYaw = (from, to, t) => from + (to - from) * sstep((t - LEAD_T) / EASE_T);
export const reangleHead = (from, to, t) => from + (to - from) * sstep(t / EASE_T);
// More than 0.05 rad and his feet step round.
export const reangleSteps = (from, to) => Math.abs(to - from) > 0.05;

// The head's lead in a turn: a critically damped spring toward the target,
// its speed capped, at most HEAD_MAX off the body.
export function headFollow(s, target, body, dt) {
  let { hy, hv } = s;
  for (let left = dt; left > 1e-9; left -= 1 / 60) {
    const h = Math.min(1 / 60, left);
    const a = HEAD_OM * HEAD_OM * (target - hy) - 2 * HEAD_OM * hv;
    hv = Math.max(-HEAD_V, Math.min(HEAD_V, hv + a * h));
    hy += hv * h;
  }
  hy = Math.max(body - HEAD_MAX, Math.min(body + HEAD_MAX, hy));
  return { hy, hv };
}

// How far a foot is from where it should stand: its distance plus 0.1 H a
// radian of heading error. Off: more than 0.5 pt, or more than 1 pt up.
export const footOff = (dist, headErr, H) => dist + 0.1 * H * Math.abs(headErr);
export const isOff = (foot) => foot.up > 1 || foot.off > 0.5;
// The order feet step in when he stops: feet in the air first, then the
// farther off; feet that are where they should be do not step.
export function stopOrder(feet) {
  return ['L', 'R']
    .filter((k) => isOff(feet[k]))
    .sort((a, b) => (feet[b].up > 1) - (feet[a].up > 1) || feet[b].off - feet[a].off);
}
export const stopLine = (kind, order, feet) =>
  `${kind}: ${order.length ? order.join(' then ') : 'no foot'} (off L ${feet.L.off.toFixed(1)} R ${feet.R.off.toFixed(1)} pt)`;

// A stepping foot at progress e: across (a foot from the air moves across
// early, a planted one lifts first), its height from start to goal with a
// lift that is no higher than LIFT over the goal.
export function footArc(e, fromAir, y0, yGoal) {
  const across = fromAir ? sstep(e / 0.7) : sstep((e - 0.2) / 0.6);
  const lift = Math.max(0, LIFT - (y0 - yGoal)) * Math.sin(Math.PI * Math.min(1, Math.max(0, e)));
  return { across, y: y0 + (yGoal - y0) * sstep(e) + lift };
}

// The hips' drop so a pinned ankle can be reached, per foot:
// (hip height - ankle height) - sqrt(reach^2 - horizontal^2).
export function neededDrop(feet, reachOf) {
  let need = 0;
  for (const f of feet) {
    const r = reachOf(f);
    if (f.horiz < r) need = Math.max(need, f.hipH - Math.sqrt(r * r - f.horiz * f.horiz));
  }
  return need;
}
// One step of the drop follower: a critically damped spring at DROP_OM,
// sub-stepped at 1/120 s, its speed capped at DROP_V, never under the hard
// drop (and then not moving up), snapping to 0 when the target is 0.
export function dropStep(s, target, hard, dt) {
  let { drop, dv } = s;
  for (let left = dt; left > 1e-9; left -= 1 / 120) {
    const h = Math.min(1 / 120, left);
    const a = DROP_OM * DROP_OM * (target - drop) - 2 * DROP_OM * dv;
    dv = Math.max(-DROP_V, Math.min(DROP_V, dv + a * h));
    drop += dv * h;
    if (drop < hard) { drop = hard; dv = Math.max(0, dv); }
  }
  if (target === 0 && Math.abs(drop) < 0.001 && hard <= 0) { drop = 0; dv = 0; }
  return { drop, dv };
}
// The knee's bend of a two-bone leg reaching a target at distance dist:
// the angle at the hip off the hip-target line and the inner knee angle,
// by the law of cosines, the distance clamped into the leg's reach.
export function twoBone(a, b, dist) {
  const d = Math.max(Math.abs(a - b) + 1e-6, Math.min(a + b - 1e-6, dist));
  const hip = Math.acos(Math.max(-1, Math.min(1, (a * a + d * d - b * b) / (2 * a * d))));
  const knee = Math.acos(Math.max(-1, Math.min(1, (a * a + b * b - d * d) / (2 * a * b))));
  return { d, hip, knee };
}

// Where the four-step sit's ends lie from the seat at yaw y: across the
// screen and into the top, in points (S points a model unit).
export function exitShift(y, S) {
  const [r0, r1] = EXIT_RES;
  return [(r0 * Math.cos(y) + r1 * Math.sin(y)) * S, (-r0 * Math.sin(y) + r1 * Math.cos(y)) * S];
}
// How long he sits: 6-14 s, 12-30 s while the user is away, no timer under Chill.
export const sitHold = (away, chill, rnd) => (chill ? Infinity : away ? rnd(12, 30) : rnd(6, 14));
export const SIT_FLOOR = 'sit: nobody sits on the floor (it reads as sitting on air): he waves instead';
export const SIT_MISSING = 'sit: ledge clips missing';
// Time scale of the exit in a Play Tag round.
export const exitScale = (inRound) => (inRound ? 2.2 : 1);
