import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import sharp from 'sharp';
import { loadGlb, filePath, Body, THREE } from './helpers.mjs';

const B = 'bluebird';
const BONES = ['RigLLegAnkle', 'RigRLegAnkle', 'RigPelvis', 'RigHead', 'RigTail2', 'RigJaw'];
const MESHES = ['PipaBody', 'PipaHead', 'PipaBeakThin', 'PipaBeakConical', 'PipaBeakHeavy', 'PipaBeakLowerThin', 'PipaBeakLowerConical', 'PipaBeakLowerHeavy', 'PipaEye', 'PipaEyeLid', 'PipaFarWing', 'PipaWingL', 'PipaWingR',
  ...[0, 1, 2, 3, 4].flatMap((i) => [`PipaWingPL${i}`, `PipaWingPR${i}`]), 'PipaTailA', 'PipaTailB', 'PipaLegL', 'PipaLegR'];
const LOOKS = ['Left', 'Right', 'Up', 'Down', 'LeftUp', 'RightUp', 'LeftDown', 'RightDown'].map((k) => `Add_Look_${k}`);
const CLIPS = ['Idle_01_Short', 'Idle_02_Short', 'Idle_03_Long', 'Idle_04_Long', 'Stand_00', 'Stand_01_Short', 'Stand_02_Short', 'Stand_03_Long', 'Stand_04_Long', 'Eating_01', 'Eating_02', 'Drinking', 'Bathing', 'Singing', 'Cleaning_L', 'Cleaning_R',
  'Jump_Single', 'Jump_Loop', 'Turn_L90_OnSpot', 'Turn_R90_OnSpot', 'Trans_TakeOff', 'Trans_Landing', 'Flying', 'Glide', 'Flying_Hower', 'PipaM_fly', 'PipaM_aloft', 'PipaM_f-preen', 'PipaR_f-preenwing', 'PipaM_sit', 'PipaM_f-blink', 'PipaM_f-ruffle', 'PipaM_f-tilt', 'PipaM_sing', 'PipaM_call',
  ...LOOKS, 'Add_Hit_Body_Left', 'Add_Hit_Body_Right', 'Add_Neutral',
  'PipaM_fall', 'PipaM_cling', 'PipaM_hide', 'PipaM_dizzy', 'PipaM_cheer', 'PipaM_sulk', 'PipaM_bob', 'PipaM_spin', 'PipaM_wave'];
const LOOPING = ['Flying', 'Flying_Hower', 'Glide', 'Jump_Loop', 'PipaM_sit'];
const FLIGHT = ['Flying', 'Glide', 'Flying_Hower', 'PipaM_fly', 'PipaM_aloft'];
const TOGGLED = ['PipaAffA_PipaFarCard', 'PipaEyeShut'];

async function setup() {
  const gltf = await loadGlb(B, 'pipa.glb');
  const body = new Body(gltf);
  const clips = new Map(gltf.animations.map((a) => [a.name, a]));
  const objects = new Map();
  gltf.scene.traverse((o) => objects.set(o.name, o));
  return { gltf, body, clips, objects };
}
const ctx = setup();

// The foot height the engine samples: the lower ankle, model space.
const foot = (body) => Math.min(body.at('RigLLegAnkle').y, body.at('RigRLegAnkle').y);
const samples = (body, clip) => Array.from({ length: 91 }, (_, k) => { const t = clip.duration * (k / 90) * 0.999; body.pose(clip, t); return { t, y: foot(body) }; });

test('bones, named meshes and the cards hung from bones', async () => {
  const { body, objects } = await ctx;
  for (const n of BONES) assert.ok(body.bones.get(n)?.isBone, n);
  for (const n of MESHES) assert.ok(objects.get(n)?.isMesh, `mesh ${n}`);
  for (const n of ['PipaAffA_PipaEyeCard', ...TOGGLED]) assert.ok(objects.get(n)?.parent?.isBone, `${n} hangs from a bone`);
  assert.equal(objects.get('PipaEye').parent.name, 'PipaAffA_PipaEyeCard');
  assert.equal(objects.get('PipaEyeLid').parent.name, 'PipaEyeShut');
  assert.equal(objects.get('PipaFarWing').parent.name, 'PipaAffA_PipaFarCard');
  body.root.updateMatrixWorld(true);
  const size = (n) => new THREE.Box3().setFromObject(objects.get(n)).getSize(new THREE.Vector3()).length();
  assert.ok(size('PipaEyeLid') < 0.001 && size('PipaFarWing') < 0.001, 'toggled cards are authored at 1/1000');
  assert.ok(size('PipaEye') > 0.05, 'the open eye card is full size');
});

test('every clip, its length, and the loops', async () => {
  const { clips, body } = await ctx;
  for (const n of CLIPS) assert.ok(clips.has(n), `clip ${n}`);
  for (const [n, d] of [['Singing', 4.0], ['PipaM_sing', 1.58], ['PipaM_call', 1.0]]) assert.ok(Math.abs(clips.get(n).duration - d) < 0.01, `${n} ${clips.get(n).duration} s`);
  for (const n of LOOPING) {
    const c = clips.get(n);
    body.pose(c, 0);
    const a = ['RigHead', 'RigLWingTip', 'RigRWingTip', 'RigTail2', 'RigPelvis'].map((b) => body.at(b));
    body.pose(c, c.duration);
    const gap = Math.max(...['RigHead', 'RigLWingTip', 'RigRWingTip', 'RigTail2', 'RigPelvis'].map((b, i) => body.at(b).distanceTo(a[i])));
    assert.ok(gap < 0.005, `${n} loops (gap ${gap})`);
  }
  // an additive look turns the head away from the neutral pose
  body.pose(clips.get('Add_Neutral'), 0);
  const h0 = body.bone('RigJaw').getWorldPosition(new THREE.Vector3());
  body.pose(clips.get('Add_Look_Left'), 0);
  assert.ok(body.at('RigJaw').x - h0.x > 0.02, 'Add_Look_Left turns the beak to her left');
});

test('toggled cards: every clip keys them, whole or a speck; flight shows the far wing, a blink the shut eye', async () => {
  const { gltf, clips, objects } = await ctx;
  for (const a of gltf.animations) {
    for (const n of TOGGLED) {
      const tr = a.tracks.find((t) => t.name === `${n}.scale`);
      assert.ok(tr, `${a.name} keys ${n}`);
      for (const v of tr.values) assert.ok(Math.abs(v - 1) < 1e-3 || Math.abs(v - 1000) < 0.5, `${a.name}: ${n} scale ${v}`);
    }
  }
  const body = new Body(gltf);
  const scaleAt = (clip, node, t) => { body.pose(clips.get(clip), t); return objects.get(node).scale.x; };
  for (const n of FLIGHT) assert.equal(Math.round(scaleAt(n, 'PipaAffA_PipaFarCard', clips.get(n).duration / 2)), 1000, `${n} shows the far wing`);
  assert.equal(Math.round(scaleAt('Idle_01_Short', 'PipaAffA_PipaFarCard', 0.5)), 1);
  assert.equal(Math.round(scaleAt('PipaM_f-blink', 'PipaEyeShut', 0.12)), 1000);
  assert.equal(Math.round(scaleAt('PipaM_f-blink', 'PipaEyeShut', 0.28)), 1);
});

test('the moments the engine measures: hop window, lift-off, touch-down', async () => {
  const { body, clips } = await ctx;
  body.pose(clips.get('Idle_01_Short'), 0);
  const rest = foot(body);
  const box = body.box();
  assert.ok(Math.abs(box.min.y) < 0.01, 'feet on the ground at 0');
  const hop = samples(body, clips.get('Jump_Single')).filter((s) => s.y > rest + 0.003);
  assert.ok(hop.length > 5, 'the hop leaves the ground');
  assert.ok(hop[0].t > 0.05 && hop[hop.length - 1].t < clips.get('Jump_Single').duration - 0.05, `airborne window ${hop[0].t.toFixed(2)}..${hop[hop.length - 1].t.toFixed(2)}`);
  const lift = samples(body, clips.get('Trans_TakeOff')).find((s) => s.t > 0.15 && s.y < rest - 0.003);
  assert.ok(lift && Math.abs(lift.t - 0.24) < 0.04, `lift moment ${lift && lift.t}`);
  const land = samples(body, clips.get('Trans_Landing'));
  const early = land.filter((s) => s.t <= clips.get('Trans_Landing').duration * 0.6);
  const touch = early.reduce((a, b) => (b.y < a.y ? b : a));
  assert.ok(Math.abs(touch.t - 0.2) < 0.04, `touch moment ${touch.t}`);
  assert.ok(rest - land[0].y > 0, 'the landing starts with the feet reaching below their rest');
});

test('card UVs lie on the drawing sheet outlines; fifteen textures in three colourings', async () => {
  const { objects } = await ctx;
  const P = [[62, 88, 15, 98.6], [60, 90, 20, 100.2], [58, 92, 25, 101.2], [56, 93.5, 31, 101.6], [54, 94.5, 37, 101.4]];
  const uvBox = (n) => { const uv = objects.get(n).geometry.getAttribute('uv'); const xs = [], ys = []; for (let i = 0; i < uv.count; i++) { xs.push(uv.getX(i) * 128); ys.push(uv.getY(i) * 128); } return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)]; };
  const near = (a, b, tol = 1.2) => Math.abs(a - b) < tol;
  for (let i = 0; i < 5; i++) for (const side of ['PL', 'PR']) {
    const [x0, y0, x1, y1] = uvBox(`PipaWing${side}${i}`);
    const [bx, by, tx, ty] = P[i];
    assert.ok(near(x0, tx) && near(x1, bx), `${side}${i} spans the feather's x (${x0.toFixed(1)}..${x1.toFixed(1)})`);
    assert.ok(y0 > by - 4.5 && y1 < Math.max(by + 2.6, ty) + 1, `${side}${i} stays inside its outline in y`);
  }
  for (const [n, [x0, y0, x1, y1]] of [['PipaTailA', [9, 88, 46, 106]], ['PipaTailB', [12, 90, 47, 110.5]]]) {
    const b = uvBox(n);
    assert.ok(b[0] > x0 - 3 && b[0] < x0 && near(b[1], y0) && near(b[2], x1) && near(b[3], y1, 1.5), `${n} uv box ${b.map((x) => x.toFixed(1))}`);
  }
  const e = uvBox('PipaEye');
  assert.ok(e[0] < 86.5 - 3.5 && e[2] > 86.5 + 3.5 && e[1] < 43.5 - 3.5 && e[3] > 43.5 + 3.5, 'the eye card covers the drawn eye');
  const means = {};
  for (const id of ['bluebird', 'canary', 'crow']) for (const part of ['beak', 'body', 'head-noeye', 'tail', 'wing']) {
    const buf = fs.readFileSync(await filePath(B, `tex/${id}-${part}.png`));
    const img = sharp(buf);
    const m = await img.metadata();
    assert.equal(m.format, 'png', `${id}-${part}`);
    if (part === 'body') { const s = await img.stats(); means[id] = s.channels.slice(0, 3).map((c) => c.mean); }
  }
  assert.ok(means.bluebird[2] > means.bluebird[1] * 0.9 && means.bluebird[0] > 90, 'bluebird: blue back and a rusty breast');
  assert.ok(means.canary[0] > 180 && means.canary[1] > 150 && means.canary[2] < 110, 'canary: yellow');
  assert.ok(Math.max(...means.crow) < 70, 'crow: dark');
});
