// Her clips: the rig's names the engine asks for and the clips of her own
// they play, which clips loop, the additive layer's clips, and the moments
// measured once from the model (the hop's airborne window, the take-off's
// lift and the landing's touch). Pure apart from the clip table it is given.

export const PIPA_CLIPS = Object.freeze({
  Flying: 'PipaM_fly',
  Glide: 'PipaM_fly',
  Flying_Hower: 'PipaM_aloft',
  Cleaning_L: 'PipaM_f-preen',
  Cleaning_R: 'PipaR_f-preenwing',
});
// The sit is a held pose; every other clip plays once and holds its end.
export const LOOPS = new Set(['Flying', 'Flying_Hower', 'Glide', 'Jump_Loop', 'PipaM_sit']);
export const LOOKS = Object.freeze(['Left', 'Right', 'Up', 'Down', 'LeftUp', 'RightUp', 'LeftDown', 'RightDown'].map((k) => `Add_Look_${k}`));
export const NEUTRAL = 'Add_Neutral';
export const HOP_D = 20;
const LIFT_DEFAULT = 0.24;
const TOUCH_DEFAULT = 0.2;
const EPS = 0.003;

// The clip table by the names the engine plays: every clip by its own name,
// the mapped rig names replaced by her clips (a mapped clip the model lacks
// is logged and the rig's own stays), and every Add_ clip but the neutral
// one made additive against the neutral clip's first frame. The model's
// clips are cloned: a cached file's clips stay as they were.
export function clipTable(THREE, animations, log, tag = 'bird') {
  const byName = new Map(animations.map((a) => [a.name, a]));
  const out = new Map();
  for (const [n, c] of byName) out.set(n, c);
  for (const [rig, own] of Object.entries(PIPA_CLIPS)) {
    const c = byName.get(own);
    if (!c) { log(`${tag}: no clip ${own}, ${rig} stays the rig's`); continue; }
    const k = c.clone();
    k.name = rig;
    out.set(rig, k);
  }
  const neutral = byName.get(NEUTRAL);
  for (const [n, c] of byName) {
    if (!n.startsWith('Add_') || n === NEUTRAL || !neutral) continue;
    const k = c.clone();
    THREE.AnimationUtils.makeClipAdditive(k, 0, neutral);
    out.set(n, k);
  }
  return out;
}

// The sample times of a clip: 91 from its start to a hair before its end.
export const sampleTimes = (duration) => Array.from({ length: 91 }, (_, k) => duration * (k / 90) * 0.999);

// The moments from the foot samples ({t, y} in model units, 91 per clip):
// the hop's airborne window and speed, the lift and touch moments and how far
// the landing's first pose holds the feet above rest (points).
export function measureMoments({ jump, takeoff, landing, landingLen }, rest, UB) {
  const m = { ta: 0, tb: 0, v: 0, tLift: LIFT_DEFAULT, tTouch: TOUCH_DEFAULT, pin0: 0 };
  const up = (jump || []).filter((s) => s.y > rest + EPS);
  if (up.length) {
    m.ta = up[0].t;
    m.tb = up[up.length - 1].t;
    m.v = m.tb > m.ta ? HOP_D / (m.tb - m.ta) : 0;
  }
  const lift = (takeoff || []).find((s) => s.t > 0.15 && s.y < rest - EPS);
  if (lift) m.tLift = lift.t;
  const early = (landing || []).filter((s) => s.t <= 0.6 * (landingLen ?? Infinity));
  if (early.length) {
    m.tTouch = early.reduce((lo, s) => (s.y < lo.y ? s : lo)).t;
    m.pin0 = Math.max(0, rest - landing[0].y) * UB;
  }
  return m;
}
