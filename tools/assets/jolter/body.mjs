// Jolter's body: a quick electric hero, about one unit tall, big head with spiky
// yellow hair, blue suit with a glowing bolt, white gloves, yellow boots, red scarf.
import { humanoid } from '../lib/humanoid.mjs';
import { Atlas } from '../lib/paint.mjs';
import { lathe, ellipsoid, capsule, tube, strip, plate, mirror } from '../lib/geom.mjs';

export const P = {
  height: 1.0,
  pelvis: 0.5, spine1: 0.55, spine2: 0.6, neck1: 0.665, neck2: 0.69, head: 0.72,
  clav: [0.03, 0.645, -0.005], shoulder: [0.118, 0.64, -0.005], elbow: [0.132, 0.505, -0.01], wrist: [0.138, 0.385, 0.0], handLen: 0.06,
  rHandRest: [90, 0, 0],
  hip: [0.062, 0.47, 0], knee: [0.066, 0.27, 0.012], ankle: [0.07, 0.065, -0.004], toe: [0.07, 0.02, 0.075],
};

// Scarf tails stream back from the knot; hair chains sit on the crown and the back.
const chain = (prefix, pts) => pts.map((pos, i) => ({
  name: i === pts.length - 1 ? `${prefix}Tip` : `${prefix}${i + 1}`,
  parent: i === 0 ? 'Spine02' : (i === 1 ? `${prefix}1` : `${prefix}${i}`),
  pos,
}));

const scarfA = [[0.03, 0.668, -0.085], [0.045, 0.635, -0.13], [0.055, 0.6, -0.178], [0.064, 0.565, -0.226], [0.07, 0.53, -0.272], [0.075, 0.495, -0.318]];
const scarfB = [[-0.028, 0.662, -0.088], [-0.04, 0.622, -0.128], [-0.05, 0.582, -0.17], [-0.058, 0.542, -0.21], [-0.064, 0.505, -0.25], [-0.068, 0.47, -0.29]];

export function skeleton() {
  const extra = [
    ...chain('ScarfA', scarfA),
    ...chain('ScarfB', scarfB),
    { name: 'HairTop', parent: 'Head', pos: [0, 0.978, -0.02] },
    { name: 'HairTopTip', parent: 'HairTop', pos: [0.0, 1.045, -0.075] },
    { name: 'HairBack', parent: 'Head', pos: [0, 0.9, -0.122] },
    { name: 'HairBackTip', parent: 'HairBack', pos: [0, 0.855, -0.235] },
  ];
  // The tip of each chain is a child of the last joint.
  for (const e of extra) if (/Tip$/.test(e.name) && e.name.startsWith('Scarf')) e.parent = e.name.replace('Tip', '5');
  return humanoid(P, extra);
}

export function atlas() {
  const a = new Atlas(512, 8);
  a.add('skin', { top: '#ffdcbf', bottom: '#f4b995', sheen: 8 });
  a.add('suit', { top: '#2a6bff', bottom: '#143cc4' });
  a.add('suitDark', { top: '#1b2a78', bottom: '#0f1848' });
  a.add('yellow', { top: '#ffe03a', bottom: '#ffae00' });
  a.add('hair', { top: '#fff7b0', bottom: '#ffb000', sheen: 20 });
  a.add('glove', { top: '#ffffff', bottom: '#d9e2ee' });
  a.add('scarf', { top: '#ff5a3c', bottom: '#e0202a', pattern: 'bands', alt: '#ff8a3c', count: 2 });
  a.add('scarfRing', { top: '#ff4a3a', bottom: '#d51a24' });
  a.add('eyeWhite', { top: '#ffffff', flat: true });
  a.add('pupil', { top: '#16224f', bottom: '#0a1030', flat: true });
  a.add('iris', { top: '#39e6ff', bottom: '#14a6d6', flat: true });
  a.add('mouth', { top: '#8a2430', flat: true });
  a.add('sole', { top: '#34343c', bottom: '#1c1c22' });
  a.add('bolt', { top: '#fff27a', bottom: '#ffc400', flat: true });
  a.add('cyan', { top: '#6ff0ff', bottom: '#24d9f2', flat: true });
  a.add('brow', { top: '#e08a00', flat: true });
  return a;
}

const H = ['Head'];

function hairSpikes() {
  const out = [];
  // [base on the skull, direction, length, base radius, bones]
  const spikes = [
    [[0, 0.955, 0.02], [0.0, 1, 0.25], 0.12, 0.045],
    [[0.05, 0.945, 0.0], [0.55, 1, 0.1], 0.115, 0.04],
    [[-0.05, 0.945, 0.0], [-0.55, 1, 0.1], 0.115, 0.04],
    [[0.085, 0.9, -0.02], [1, 0.55, -0.1], 0.1, 0.038],
    [[-0.085, 0.9, -0.02], [-1, 0.55, -0.1], 0.1, 0.038],
    [[0.06, 0.92, -0.07], [0.6, 0.7, -0.6], 0.11, 0.04],
    [[-0.06, 0.92, -0.07], [-0.6, 0.7, -0.6], 0.11, 0.04],
    [[0.09, 0.83, -0.05], [1, 0.05, -0.55], 0.085, 0.034],
    [[-0.09, 0.83, -0.05], [-1, 0.05, -0.55], 0.085, 0.034],
    // fringe over the forehead
    [[0.035, 0.93, 0.085], [0.35, 0.35, 1], 0.07, 0.03],
    [[-0.03, 0.935, 0.088], [-0.3, 0.45, 1], 0.075, 0.03],
    [[0.0, 0.945, 0.075], [0.05, 0.8, 0.9], 0.08, 0.032],
  ];
  for (const [b, d, L, r] of spikes) out.push(spike(b, d, L, r, ['Head']));
  // crown tuft on HairTop, back tail on HairBack (spring driven)
  out.push(spike([0, 0.97, -0.025], [0, 0.75, -0.6], 0.13, 0.042, ['HairTop']).rigid('HairTop'));
  out.push(spike([0.018, 0.965, -0.035], [0.25, 0.6, -0.7], 0.1, 0.03, ['HairTop']).rigid('HairTop'));
  out.push(spike([0, 0.9, -0.11], [0, -0.35, -1], 0.15, 0.05, ['HairBack']).rigid('HairBack'));
  out.push(spike([0.035, 0.88, -0.105], [0.35, -0.5, -1], 0.12, 0.038, ['HairBack']).rigid('HairBack'));
  out.push(spike([-0.035, 0.88, -0.105], [-0.35, -0.5, -1], 0.12, 0.038, ['HairBack']).rigid('HairBack'));
  // cap over the skull
  out.push(ellipsoid('hair', H, { c: [0, 0.848, -0.006], r: [0.124, 0.128, 0.122], rot: [180, 0, 0], cut: 0.42, segs: 20, rings: 10 }).rigid('Head'));
  return out;
}

function spike(base, dir, L, r, bones) {
  return lathe('hair', bones, { origin: base, axis: dir, profile: [[r, -0.02], [r * 0.75, L * 0.35], [r * 0.35, L * 0.75], [0.002, L]], segs: 6 }).rigid(bones[0]);
}

export function pieces() {
  const body = [], glow = [], face = [];
  // head and face
  body.push(ellipsoid('skin', H, { c: [0, 0.838, 0.006], r: [0.117, 0.124, 0.114], segs: 22, rings: 14 }).rigid('Head'));
  body.push(ellipsoid('skin', H, { c: [0.116, 0.835, -0.005], r: [0.018, 0.03, 0.022] }).rigid('Head'));
  body.push(ellipsoid('skin', H, { c: [-0.116, 0.835, -0.005], r: [0.018, 0.03, 0.022] }).rigid('Head'));
  body.push(ellipsoid('skin', H, { c: [0, 0.82, 0.118], r: [0.012, 0.011, 0.01] }).rigid('Head'));
  for (const k of [1, -1]) {
    face.push(ellipsoid('eyeWhite', H, { c: [k * 0.043, 0.848, 0.094], r: [0.03, 0.038, 0.026], rot: [0, k * 18, k * -6] }).rigid('Head'));
    face.push(ellipsoid('iris', H, { c: [k * 0.041, 0.846, 0.113], r: [0.019, 0.027, 0.01], rot: [0, k * 18, 0] }).rigid('Head'));
    face.push(ellipsoid('pupil', H, { c: [k * 0.04, 0.845, 0.119], r: [0.011, 0.017, 0.006], rot: [0, k * 18, 0] }).rigid('Head'));
    face.push(ellipsoid('eyeWhite', H, { c: [k * 0.034, 0.856, 0.124], r: [0.006, 0.006, 0.003] }).rigid('Head'));
    face.push(capsule('brow', H, { a: [k * 0.018, 0.9, 0.108], b: [k * 0.07, 0.905, 0.09], ra: 0.007, rb: 0.005, segs: 6, caps: 2 }).rigid('Head'));
  }
  face.push(capsule('mouth', H, { a: [-0.022, 0.79, 0.108], b: [0.024, 0.793, 0.107], ra: 0.006, segs: 6, caps: 2 }).rigid('Head'));
  body.push(...hairSpikes());
  // neck, torso, hips
  body.push(capsule('skin', ['NeckTwist01', 'NeckTwist02', 'Head'], { a: [0, 0.655, -0.005], b: [0, 0.75, -0.005], ra: 0.038, segs: 10 }));
  body.push(lathe('suit', ['Pelvis', 'Spine01', 'Spine02', 'NeckTwist01'], { origin: [0, 0, -0.005], profile: [[0.08, 0.455], [0.092, 0.49], [0.088, 0.54], [0.1, 0.59], [0.108, 0.625], [0.09, 0.655], [0.05, 0.675], [0.03, 0.68]], segs: 18, sx: 1.05, sz: 0.78, capStart: true }));
  body.push(lathe('suitDark', ['Pelvis', 'L_Thigh', 'R_Thigh'], { origin: [0, 0, -0.005], profile: [[0.075, 0.4], [0.09, 0.43], [0.093, 0.47], [0.086, 0.5]], segs: 18, sx: 1.08, sz: 0.8, capStart: true }));
  body.push(tube('yellow', ['Pelvis'], { path: ring(0.492, 0.092, 0.072, 20), radii: 0.012, closed: true, segs: 6 }).rigid('Pelvis'));
  // chest bolt
  glow.push(plate('bolt', ['Spine02'], { centre: [0, 0.585, 0.078], s: [1, 0, 0], t: [0, 1, 0.15], depth: 0.012, pts: [[-0.012, 0.05], [0.03, 0.05], [0.004, 0.008], [0.026, 0.008], [-0.022, -0.05], [-0.002, -0.006], [-0.024, -0.006]] }).rigid('Spine02'));
  // scarf knot and tails
  body.push(tube('scarfRing', ['Spine02', 'NeckTwist01'], { path: ring(0.668, 0.058, 0.052, 18), radii: 0.02, closed: true, segs: 8, sz: 0.8 }).rigid({ Spine02: 0.5, NeckTwist01: 0.5 }));
  body.push(ellipsoid('scarfRing', ['Spine02'], { c: [0.0, 0.662, -0.066], r: [0.03, 0.026, 0.022] }).rigid('Spine02'));
  // Tails turn their flat side to the viewer's side, so the three-quarter view shows them.
  body.push(strip('scarf', ['ScarfA1', 'ScarfA2', 'ScarfA3', 'ScarfA4', 'ScarfA5'], { path: scarfA, widths: [0.05, 0.062, 0.064, 0.062, 0.058, 0.05], side: [0.25, 1, -0.7], thick: 0.01 }));
  body.push(strip('scarf', ['ScarfB1', 'ScarfB2', 'ScarfB3', 'ScarfB4', 'ScarfB5'], { path: scarfB, widths: [0.046, 0.056, 0.058, 0.056, 0.052, 0.044], side: [-0.25, 1, -0.8], thick: 0.01 }));
  // left arm, mirrored for the right
  const arm = [
    ellipsoid('suit', ['L_Clavicle', 'L_UpperArm'], { c: [0.112, 0.635, -0.005], r: [0.042, 0.04, 0.04] }).rigid({ L_UpperArm: 0.7, L_Clavicle: 0.3 }),
    capsule('suit', ['L_UpperArm', 'L_Forearm'], { a: [0.118, 0.64, -0.005], b: [0.132, 0.505, -0.01], ra: 0.033, rb: 0.03, segs: 10 }),
    capsule('glove', ['L_UpperArm', 'L_Forearm', 'L_Hand'], { a: [0.132, 0.505, -0.01], b: [0.138, 0.39, 0.0], ra: 0.029, rb: 0.031, segs: 10 }),
    tube('cyan', ['L_Forearm'], { path: ringAt([0.136, 0.445, -0.005], 0.034, 14), radii: 0.007, closed: true, segs: 5 }).rigid('L_Forearm'),
    ellipsoid('glove', ['L_Hand'], { c: [0.141, 0.352, 0.006], r: [0.03, 0.038, 0.034] }).rigid('L_Hand'),
    ellipsoid('glove', ['L_Hand'], { c: [0.128, 0.366, 0.03], r: [0.012, 0.02, 0.012], rot: [20, 0, 20] }).rigid('L_Hand'),
  ];
  // legs
  const leg = [
    capsule('suitDark', ['Pelvis', 'L_Thigh', 'L_Calf'], { a: [0.062, 0.47, 0], b: [0.066, 0.27, 0.012], ra: 0.047, rb: 0.04, segs: 12 }),
    capsule('suit', ['L_Thigh', 'L_Calf', 'L_Foot'], { a: [0.066, 0.27, 0.012], b: [0.069, 0.17, 0.004], ra: 0.038, rb: 0.036, segs: 12 }),
    capsule('yellow', ['L_Calf', 'L_Foot'], { a: [0.069, 0.185, 0.004], b: [0.07, 0.065, -0.004], ra: 0.043, rb: 0.04, segs: 12 }),
    tube('yellow', ['L_Calf'], { path: ringAt([0.069, 0.19, 0.004], 0.046, 14), radii: 0.01, closed: true, segs: 5 }).rigid('L_Calf'),
    ellipsoid('yellow', ['L_Foot', 'L_ToeBase'], { c: [0.07, 0.04, 0.03], r: [0.043, 0.04, 0.08], segs: 14, rings: 10 }),
    ellipsoid('sole', ['L_Foot', 'L_ToeBase'], { c: [0.07, 0.012, 0.03], r: [0.045, 0.013, 0.084], segs: 14, rings: 8 }),
  ];
  glow.push(tube('cyan', ['L_Calf', 'L_Foot'], { path: [[0.112, 0.17, 0.0], [0.114, 0.12, -0.002], [0.112, 0.07, -0.004]], radii: 0.006, segs: 5 }).rigid('L_Calf'));
  glow.push(mirror(glow[glow.length - 1]));
  for (const pc of [...arm, ...leg]) { body.push(pc); body.push(mirror(pc)); }
  return [
    { name: 'JolterBody', material: 'JolterSuit', pieces: body },
    { name: 'JolterFace', material: 'JolterFace', pieces: face },
    { name: 'JolterGlow', material: 'JolterGlow', pieces: glow },
  ];
}

export const materials = {
  JolterSuit: { rough: 0.55, metal: 0.0 },
  JolterFace: { rough: 0.25, metal: 0.0 },
  JolterGlow: { rough: 0.4, metal: 0.0, emissive: [0.55, 0.5, 0.12] },
};

function ring(y, rx, rz, n) {
  const pts = [];
  for (let i = 0; i < n; i++) { const a = (i / n) * Math.PI * 2; pts.push([Math.cos(a) * rx, y, Math.sin(a) * rz - 0.005]); }
  return pts;
}
function ringAt(c, r, n) {
  const pts = [];
  for (let i = 0; i < n; i++) { const a = (i / n) * Math.PI * 2; pts.push([c[0] + Math.cos(a) * r, c[1], c[2] + Math.sin(a) * r]); }
  return pts;
}
