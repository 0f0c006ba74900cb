import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import sharp from 'sharp';
import { loadGlb, filePath, Body, THREE, median } from './helpers.mjs';

const C = 'cat-toffee';
const PREFIX = 'Arm_Cat|Arm_Cat|';
const CAT_PX = 100;
const PAWS = ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR'];
const CHAINS = ['fL', 'fR', 'bL', 'bR'].flatMap((p) => ['hip_', 'leg_', 'foot_', 'claw_'].map((k) => k + p));
const BONES = [...CHAINS, 'Spine_base', 'spine_04', 'neck', 'head', 'tail_01', 'tail_02', 'tail_03', 'tail_04', 'tail_05', 'ear_1L', 'ear_1R', 'eyeL', 'eyeR', 'mouth'];
const SPEED = { Walk_F_IP: 0.47, Walk_L_IP: 0.47, Walk_R_IP: 0.47, Trot_F_IP: 1.18, Crouch_F_IP: 0.394, Run_F_IP: 2.406 };
const LOOPS = ['Idle_1', 'Walk_F_IP', 'Walk_L_IP', 'Walk_R_IP', 'Trot_F_IP', 'Run_F_IP', 'Crouch_F_IP', 'CrouchIdle_loop_1', 'CrouchIdle_loop_2', 'Sit_loop_1', 'Lie_side_loop_1', 'Lie_belly_loop_1', 'Eating', 'Drinking', 'Caress_idle', 'Caress_sit', 'Caress_lie', 'JumpAir_up', 'JumpAir_low_F', 'JumpAir_high_F'];
// Every clip her page, the stage and the arena ask for.
const NAMED = [...LOOPS, 'Idle_2', 'Idle_3', 'Idle_4', 'Idle_5', 'Idle_6', 'Idle_7', 'Lick', 'Scratching', 'SharpenClaws_Horiz', 'SharpenClaws_Vert',
  'Sit_start', 'Sit_loop_2', 'Sit_loop_3', 'Sit_end', 'Lie_side_start', 'Lie_side_loop_2', 'Lie_side_end', 'Trans_Sit_LieSide', 'Trans_LieSide_Sit', 'Trans_Sit_LieBelly', 'Trans_LieBelly_Sit',
  'CrouchIdle_start', 'CrouchIdle_end', 'Attack_Crouch_IP', 'Attack_down', 'Attack_F', 'Hit_F', 'EatDrink_start', 'EatDrink_end',
  'JumpStart_F_IP', 'JumpStart_place_IP', 'JumpAir_up_F', 'JumpAir_horiz', 'JumpLand_Place', 'JumpLand_F_IP', 'JumpLand', 'JumpUp3_end_IP', 'JumpFw_IP'];

async function setup() {
  const gltf = await loadGlb(C, 'catsimple_fur.glb');
  const body = new Body(gltf);
  const clips = new Map(gltf.animations.map((a) => [a.name.split('|').pop(), a]));
  // The page's scale: the bounding box at load, before any clip.
  gltf.scene.updateMatrixWorld(true);
  const bind = body.box();
  const hu = bind.max.y - bind.min.y;
  return { gltf, body, clips, bind, hu, U: CAT_PX / hu };
}
const ctx = setup();

// Holder-space heights and x of the paws over a clip at the page's 48 samples.
function pawTrack(body, clip, n = 48) {
  const out = [];
  for (let i = 0; i < n; i++) {
    body.pose(clip, (clip.duration * i) / n);
    out.push(PAWS.map((p) => body.at(p)));
  }
  return out;
}

test('the model: bones by the names the page looks up, one skinned mesh, the fur attributes', async () => {
  const { gltf, body } = await ctx;
  for (const n of BONES) assert.ok(body.bones.get(n)?.isBone, `bone ${n}`);
  assert.ok(gltf.json.nodes.some((n) => n.name === 'claw_f.L'), 'the file keeps the dotted names');
  assert.equal(gltf.json.nodes.find((n) => n.name === 'Arm_Cat')?.extras?.mouth, 'mouth', 'the armature names its mouth bone');
  assert.equal(body.meshes.length, 1);
  const mesh = body.meshes[0];
  assert.ok(!Array.isArray(mesh.material), 'one material');
  assert.equal(mesh.material.alphaTest, 0.5, 'alpha-cut fur cards');
  assert.equal(mesh.geometry.getAttribute('_flow')?.itemSize, 3);
  assert.equal(mesh.geometry.getAttribute('_furw')?.itemSize, 1);
  // every furred vertex has a hair direction
  const flow = mesh.geometry.getAttribute('_flow'), furw = mesh.geometry.getAttribute('_furw');
  let furred = 0, bad = 0;
  for (let i = 0; i < flow.count; i++) {
    if (furw.getX(i) <= 0) continue;
    furred++;
    if (Math.abs(Math.hypot(flow.getX(i), flow.getY(i), flow.getZ(i)) - 1) > 0.05) bad++;
  }
  assert.ok(furred > flow.count / 2 && bad === 0, `${bad} of ${furred} furred vertices without a unit hair direction`);
  for (const ext of ['EXT_meshopt_compression', 'KHR_mesh_quantization', 'KHR_texture_transform', 'EXT_texture_webp']) assert.ok(gltf.json.extensionsUsed.includes(ext), ext);
});

test('every named clip, with her prefix; loops close on themselves', async () => {
  const { gltf, clips, body } = await ctx;
  for (const a of gltf.animations) assert.ok(a.name.startsWith(PREFIX), a.name);
  for (const n of NAMED) assert.ok(clips.has(n), `clip ${n}`);
  for (const n of LOOPS) {
    const c = clips.get(n);
    body.pose(c, 0);
    const a = [...body.bones.values()].filter((b) => b.isBone).map((b) => b.getWorldPosition(new THREE.Vector3()));
    body.pose(c, c.duration);
    const gap = Math.max(...[...body.bones.values()].filter((b) => b.isBone).map((b, i) => b.getWorldPosition(new THREE.Vector3()).distanceTo(a[i])));
    assert.ok(gap < 0.004, `${n} loops (gap ${gap})`);
  }
});

test('her height keeps the Play Tag gaits inside their time-scale limits; origin between the paws', async () => {
  const { hu, U, bind, body, clips } = await ctx;
  for (const [clip, pt] of [['Trot_F_IP', 262], ['Run_F_IP', 331]]) {
    const ts = pt / (SPEED[clip] * U);
    assert.ok(ts >= 0.75 && ts <= 1.25, `${clip} plays at ${ts.toFixed(3)} (height ${hu.toFixed(4)})`);
  }
  const cz = (bind.min.z + bind.max.z) / 2;
  body.pose(clips.get('Idle_1'), 0);
  const pz = PAWS.map((p) => body.at(p).z);
  const mid = (Math.min(...pz) + Math.max(...pz)) / 2;
  assert.ok(cz > Math.min(...pz) + 0.1 * hu && cz < Math.max(...pz) - 0.1 * hu && Math.abs(cz - mid) < 0.06 * hu, `box centre ${cz.toFixed(3)} against the paws' middle ${mid.toFixed(3)}`);
  assert.ok(body.at('head').z > 0.2 * hu && body.at('tail_05').z < 0, 'faces +z');
});

test('movers: planted paws slide back at the speed of her table', async () => {
  const { body, clips, U } = await ctx;
  const tracks = Object.fromEntries(Object.keys(SPEED).map((n) => [n, pawTrack(body, clips.get(n))]));
  // The page's planted heights: each paw's lowest over every mover.
  const floor = PAWS.map((_, j) => Math.min(...Object.values(tracks).flatMap((tr) => tr.map((f) => f[j].y))));
  const plant = 1.5 / U;
  for (const [n, tr] of Object.entries(tracks)) {
    const dt = clips.get(n).duration / 48;
    const slides = [];
    for (let i = 0; i < tr.length; i++) {
      const a = tr[i], b = tr[(i + 1) % tr.length];
      const down = PAWS.map((_, j) => a[j].y < floor[j] + plant && b[j].y < floor[j] + plant);
      const s = PAWS.map((_, j) => b[j].z - a[j].z).filter((_, j) => down[j]);
      if (s.length && i + 1 < tr.length) slides.push(-s.reduce((x, y) => x + y, 0) / s.length / dt);
    }
    const v = median(slides);
    assert.ok(Math.abs(v - SPEED[n]) < 0.06 * SPEED[n], `${n}: ${v.toFixed(3)} units/s against ${SPEED[n]}`);
    const lifted = tr.some((f) => f.some((p, j) => p.y > floor[j] + 3 * plant));
    assert.ok(lifted, `${n} lifts its paws clear of the lock's margin`);
  }
  const stalk = clips.get('Crouch_F_IP');
  assert.ok(Math.abs(stalk.duration - 1.208) < 0.002, 'one stalk cycle is 1.208 s');
  body.pose(stalk, 0.414);
  const down = PAWS.filter((p, j) => body.at(p).y < floor[j] + plant);
  assert.ok(down.length >= 2, `two paws down at the stalk's phase (${down})`);
});

test('timed moves: the claw-sharpening rear, the cling, the lunge and the meal', async () => {
  const { body, clips, hu } = await ctx;
  const vert = clips.get('SharpenClaws_Vert');
  assert.ok(vert.duration >= 4.0 - 1e-3 && vert.duration < 4.3, `claw sharpening ${vert.duration} s`);
  body.pose(vert, 1.2);
  const [fl, fr, bl] = ['claw_fL', 'claw_fR', 'claw_bL'].map((p) => body.at(p));
  assert.ok(fl.y - bl.y > 0.8 * hu && fr.y - bl.y > 0.8 * hu, 'rearing: front paws high');
  assert.ok(fl.z > 0.2 * hu && Math.abs(fl.z - fr.z) < 0.03 * hu, 'front paws on an upright plane ahead');
  body.pose(vert, 0.8);
  const a = PAWS.map((p) => body.at(p));
  body.pose(vert, vert.duration);
  assert.ok(Math.max(...PAWS.map((p, j) => body.at(p).distanceTo(a[j]))) < 0.01, 'the clawing stretch wraps from its end to 0.8 s');

  body.pose(clips.get('JumpUp3_end_IP'), 0.05);
  const cling = PAWS.map((p) => body.at(p));
  const zs = cling.map((p) => p.z);
  assert.ok(Math.max(...zs) - Math.min(...zs) < 0.04 * hu, `cling: every paw on one upright plane (${zs.map((z) => z.toFixed(3))})`);
  assert.ok(Math.min(cling[0].y, cling[1].y) - Math.max(cling[2].y, cling[3].y) > 0.5 * hu, 'front paws above the hind ones');

  // The page moves her by the median slide of the paws that stay down during a strike.
  const strike = clips.get('Attack_Crouch_IP');
  let moved = 0, prev = null;
  for (let i = 0; i <= Math.round(strike.duration * 30); i++) {
    body.pose(strike, i / 30);
    const now = PAWS.map((p) => body.at(p));
    if (prev) {
      const s = PAWS.map((_, j) => now[j].z - prev[j].z).filter((_, j) => now[j].y < 0.03 * hu && prev[j].y < 0.03 * hu).sort((x, y) => x - y);
      if (s.length) moved -= s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
    }
    prev = now;
  }
  assert.ok(Math.abs(moved - 0.55 * hu) < 0.08 * hu, `the crouch strike carries her ${(moved / hu).toFixed(2)} of her height`);

  // The bowl stands 0.492 units ahead of her, rim radius 0.2125: paws outside it, mouth over its near half.
  for (const n of ['Eating', 'Drinking']) {
    const c = clips.get(n);
    for (let t = 0; t < c.duration; t += 0.1) {
      body.pose(c, t);
      const m = body.at('mouth');
      assert.ok(m.z > 0.492 - 0.2125 && m.z < 0.492 + 0.02, `${n} at ${t.toFixed(1)}: mouth ${m.z.toFixed(3)} ahead`);
      for (const p of PAWS) assert.ok(body.at(p).z < 0.492 - 0.2125, `${n}: ${p} outside the rim`);
    }
  }
});

test('whisker cards in their island, eyes on their own bones, coats and normal map', async () => {
  const { body } = await ctx;
  const g = body.meshes[0].geometry;
  const uv = g.getAttribute('uv'), furw = g.getAttribute('_furw'), sk = g.getAttribute('skinIndex'), sw = g.getAttribute('skinWeight');
  const idx = g.index;
  const island = (i) => furw.getX(i) === 0 && uv.getX(i) < 0.09 && uv.getY(i) > 0.1 && uv.getY(i) < 0.135;
  const bones = body.meshes[0].skeleton.bones.map((b) => b.name);
  const strongest = (i) => { let best = 0; for (let k = 1; k < 4; k++) if (sw.getComponent(i, k) > sw.getComponent(i, best)) best = k; return bones[sk.getComponent(i, best)]; };
  let whiskers = 0, eyes = { eyeL: 0, eyeR: 0 }, strayIsland = 0;
  for (let t = 0; t < idx.count; t += 3) {
    const v = [idx.getX(t), idx.getX(t + 1), idx.getX(t + 2)];
    if (v.every(island)) whiskers++;
    else if (v.some((i) => uv.getX(i) < 0.085 && uv.getY(i) > 0.105 && uv.getY(i) < 0.13)) strayIsland++;
    const sb = v.map(strongest);
    if (sb.every((b) => b === 'eyeL')) eyes.eyeL++;
    if (sb.every((b) => b === 'eyeR')) eyes.eyeR++;
  }
  assert.ok(whiskers >= 8 * 8, `whisker triangles: ${whiskers}`);
  assert.equal(strayIsland, 0, 'nothing else in the whisker island');
  assert.ok(eyes.eyeL > 50 && eyes.eyeR > 50, `eye triangles ${JSON.stringify(eyes)}`);
  const own = body.meshes[0].material.map.image;
  for (const f of ['bold_tuxedo.webp', 'bold_bw_photo.webp', 'coat_live.webp', 'normal.webp']) {
    const m = await sharp(fs.readFileSync(await filePath(C, `coats/${f}`))).metadata();
    assert.equal(m.format, 'webp', f);
    assert.ok(m.width > own.width && m.width === m.height, `${f} is sharper than the model's own coat`);
    if (f !== 'normal.webp') assert.ok(m.hasAlpha, `${f} keeps the fur cards' alpha`);
  }
});

test('flight clips: lengths of the head-room profiles, head room and reach near her flight tables', async () => {
  const { body, clips, U, bind } = await ctx;
  const cz = (bind.min.z + bind.max.z) / 2;
  const bones = [...body.bones.values()].filter((b) => b.isBone);
  // [clip, bins of 0.02 s, highest head room in the tables (pt)]
  for (const [n, bins, top] of [['JumpAir_horiz', 30, 83.8], ['JumpAir_up_F', 49, 105.1], ['JumpAir_up', 29, 146], ['JumpAir_low_F', 49, 146]]) {
    const c = clips.get(n);
    assert.equal(Math.round(c.duration / 0.02), bins, `${n} lasts ${c.duration} s`);
    let high = 0, ahead = 0;
    for (let t = 0; t <= c.duration; t += 0.02) {
      body.pose(c, t);
      for (const b of bones) { const p = b.getWorldPosition(new THREE.Vector3()); high = Math.max(high, p.y * U); ahead = Math.max(ahead, (p.z - cz) * U); }
    }
    assert.ok(high < top + 20 && high > 60, `${n}: head room ${high.toFixed(0)} pt against ${top}`);
    if (n !== 'JumpAir_up') assert.ok(ahead < 0.92 * CAT_PX + 10, `${n}: reach ahead ${ahead.toFixed(0)} pt`);
  }
  for (const [n, min] of [['JumpStart_F_IP', 0.32], ['JumpStart_place_IP', 0.3]]) assert.ok(clips.get(n).duration >= min, `${n} outlasts the page's ${min} s spring`);
});
