import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import sharp from 'sharp';
import { loadGlb, readJson, filePath, Body, groundSpeed, wallSpeed, heightAt, poseGap, bodyBoneNames, clipMap, PX, THREE } from './helpers.mjs';

const J = 'hero-jolter';
const MAIN = ['cheer', 'curious', 'dizzy', 'fall', 'happy', 'hop', 'idle', 'land_recover', 'ledge_sit', 'ledge_sit_enter', 'ledge_sit_exit', 'look_down', 'look_up', 'notice', 'power_anticipate', 'power_land', 'power_travel', 'sit', 'sit_enter', 'sit_exit', 'surprised', 'trick_hold', 'trick_return', 'trick_windup', 'walk', 'wave'];
const OPTIONAL = ['land_soft', 'land_squat', 'land_hero', 'land_roll', 'look_around'];
const MOCAP = ['mocap_walk_c', 'mocap_idle_look', 'mocap_wave', 'mocap_jump', 'mocap_run_jog', 'mocap_run'];
const WALLS = ['jolter_up_travel', 'jolter_up_anticipate', 'jolter_up_land', 'jolter_up_land_b', 'jolter_down'];
const MOVES = ['move_kickups', 'move_stretch_1', 'move_stretch_4', 'move_idle_02', 'move_idle_03', 'move_look_around', 'move_cheer_fist', 'move_cheer_point', 'move_clap', 'move_tennis_ready', 'move_tennis_serve', 'move_tennis_backhand', 'move_tennis_twohand', 'move_dance_robot', 'move_dance_twist', 'move_dance_happy'];
const ONE_SHOTS = ['move_cheer_fist', 'move_cheer_point', 'move_clap', 'move_tennis_serve', 'move_tennis_backhand', 'move_tennis_twohand'];
const CHAIN_BONES = ['ScarfA1', 'ScarfA2', 'ScarfA3', 'ScarfA4', 'ScarfA5', 'ScarfATip', 'ScarfB1', 'ScarfB2', 'ScarfB3', 'ScarfB4', 'ScarfB5', 'ScarfBTip', 'HairBack', 'HairBackTip', 'HairTop', 'HairTopTip'];
const SPHERES = [['Head', [0, 0.84, 0], 0.13], ['NeckTwist02', [0, 0.69, 0], 0.065], ['Spine02', [0, 0.6, 0], 0.1]];
const RUN_NAME = /(^|[^a-z])(run|running|sprint|jog|dash)([^a-z]|$)/i;

async function setup() {
  const main = await loadGlb(J, 'jolter.glb');
  const files = {};
  for (const f of ['jolter-mocap-jump.glb', 'jolter-mocap.glb', 'jolter-wallrun.glb', 'jolter.pre-newwalk.glb', 'jolter-moves.glb', 'jolter-dances.glb']) files[f] = await loadGlb(J, f);
  const clips = clipMap(main, ...Object.values(files));
  const body = new Body(main);
  const hu = heightAt(body, clips.get('idle')).h;
  return { main, files, clips, body, hu, S: PX / hu };
}
const ctx = setup();

test('the main model: bones, chains, mesh, materials and picture', async () => {
  const { main, body } = await ctx;
  for (const n of ['Pelvis', 'Head', 'NeckTwist01', 'NeckTwist02', 'Spine02', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase', 'L_Calf', 'R_Calf', ...CHAIN_BONES]) {
    assert.ok(body.bones.get(n)?.isBone, `bone ${n}`);
  }
  assert.equal(body.bone('Head').parent.name, 'NeckTwist02');
  assert.ok(body.meshes.length > 0, 'skinned meshes');
  const mats = new Set(body.meshes.map((m) => m.material));
  assert.ok([...mats].some((m) => m.emissive && m.emissive.getHex() !== 0), 'an emissive material');
  const rich = await sharp(fs.readFileSync(await filePath(J, 'jolter-rich.webp'))).metadata();
  assert.equal(rich.format, 'webp');
  for (const m of mats) {
    assert.ok(m.map, `${m.name} has a base-colour picture`);
    assert.deepEqual([m.map.image.width, m.map.image.height], [rich.width, rich.height], 'the rich picture fits every material');
  }
  for (const ext of ['EXT_meshopt_compression', 'KHR_mesh_quantization', 'KHR_texture_transform', 'EXT_texture_webp']) assert.ok(main.json.extensionsUsed.includes(ext), ext);
});

test('every named clip is in its file; no run names outside the mocap file', async () => {
  const { main, files } = await ctx;
  const names = (g) => g.animations.map((a) => a.name);
  for (const n of [...MAIN, ...OPTIONAL]) assert.ok(names(main).includes(n), n);
  assert.ok(!names(main).some((n) => RUN_NAME.test(n.replace(/([a-z])([A-Z])/g, '$1_$2'))), 'no run clip in jolter.glb');
  assert.ok(!names(main).some((n) => /sleep/i.test(n)));
  for (const n of MOCAP) assert.ok(names(files['jolter-mocap-jump.glb']).includes(n), n);
  for (const n of MOCAP.filter((x) => x !== 'mocap_jump')) assert.ok(names(files['jolter-mocap.glb']).includes(n), n);
  for (const f of ['jolter-wallrun.glb', 'jolter.pre-newwalk.glb']) for (const n of WALLS) assert.ok(names(files[f]).includes(n), `${n} in ${f}`);
  for (const n of MOVES) assert.ok(names(files['jolter-moves.glb']).includes(n), n);
  assert.ok(names(files['jolter-dances.glb']).includes('move_dance_party'));
  assert.ok(names(files['jolter-dances.glb']).every((n) => n.startsWith('move_dance_')));
  // clip-only files carry the skeleton's node names and no scene geometry
  for (const [f, g] of Object.entries(files)) {
    let meshes = 0; g.scene.traverse((o) => { if (o.isMesh) meshes++; });
    assert.equal(meshes, 0, f);
    for (const a of g.animations) for (const tr of a.tracks) assert.ok(main.scene.getObjectByName(tr.name.split('.')[0]), `${f}: ${tr.name} binds`);
  }
  // springs drive the chains: no clip animates them
  for (const g of [main, ...Object.values(files)]) for (const a of g.animations) for (const tr of a.tracks) {
    assert.ok(!CHAIN_BONES.includes(tr.name.split('.')[0]), `${a.name} moves ${tr.name}`);
  }
});

test('size, origin, facing and the collision spheres', async () => {
  const { body, clips, hu } = await ctx;
  assert.ok(hu > 0.95 && hu < 1.12, `about one unit tall (${hu})`);
  for (const idle of ['idle', 'mocap_idle_look']) {
    const { h, box } = heightAt(body, clips.get(idle));
    assert.ok(Math.abs(h - hu) < 0.005, `${idle} at 0 gives the same height`);
    assert.ok(Math.abs(box.min.y) < 0.01, 'origin at the soles');
    assert.ok(Math.abs(body.at('Pelvis').y - 0.5) < 0.03, 'pelvis about 0.5 up');
    assert.ok(body.at('L_ToeBase').z > body.at('L_Foot').z + 0.03, 'faces +z');
    assert.ok(body.at('L_Hand').x > 0 && body.at('R_Hand').x < 0, 'his left is +x');
    for (const [bone, c, r] of SPHERES) {
      const at = body.at(bone);
      assert.ok(at.distanceTo(new THREE.Vector3(...c)) < (bone === 'Head' ? 0.13 : 0.03), `${bone} sits in its sphere (${at.toArray()})`);
    }
    for (const n of CHAIN_BONES) for (const [, c, r] of SPHERES) {
      assert.ok(body.at(n).distanceTo(new THREE.Vector3(...c)) >= r, `${n} clear of the sphere at ${c}`);
    }
  }
  // R_Hand +Y runs along a held racket: out of the fist, across the forearm
  body.pose(clips.get('idle'), 0);
  const y = new THREE.Vector3(0, 1, 0).applyQuaternion(body.bone('R_Hand').getWorldQuaternion(new THREE.Quaternion()));
  const fore = body.at('R_Hand').sub(body.at('R_Forearm')).normalize();
  assert.ok(Math.abs(y.dot(fore)) < 0.5 && y.z > 0.7, 'racket points forward out of the fist');
});

test('walk, run and sprint are in-place treadmills at the stated speeds', async () => {
  const { body, clips, hu, S } = await ctx;
  const walk = groundSpeed(body, clips.get('mocap_walk_c'), hu) * S;
  const walkOld = groundSpeed(body, clips.get('walk'), hu) * S;
  assert.ok(walk > 40 && walk < 150 && Math.abs(walkOld - walk) / walk < 0.1, `walks ${walk} / ${walkOld} pt/s`);
  const rows = [['mocap_run_jog', 262], ['mocap_run', 331]];
  for (const [name, want] of rows) {
    const v = groundSpeed(body, clips.get(name), hu) * S;
    assert.ok(Math.abs(v - want) / want < 0.05, `${name}: ${v} pt/s, want about ${want}`);
    assert.ok(v > 1.4 * walk && v < 6 * walk, `${name} is 1.4 to 6 walks`);
  }
  for (const name of ['walk', 'mocap_walk_c', 'mocap_run_jog', 'mocap_run']) {
    const s = body.sample(clips.get(name), ['Pelvis', 'L_Foot']);
    const z = s.map((x) => x.Pelvis.z);
    assert.ok(Math.max(...z) - Math.min(...z) < 0.01, `${name} stays in place`);
    assert.ok(Math.abs(s[0].L_Foot.distanceTo(s[s.length - 1].L_Foot)) < 0.12, `${name} loops`);
  }
});

test('the jump: crouch, take-off, touchdown and landing at their times', async () => {
  const { body, clips, hu } = await ctx;
  const jump = clips.get('mocap_jump');
  assert.ok(jump.duration > 1.45);
  const s = body.sample(jump, ['Pelvis', 'L_Foot', 'R_Foot']);
  const rest = (() => { body.pose(clips.get('idle'), 0); return body.at('L_Foot').y; })();
  let low = 0;
  for (let i = 0; i < s.length; i++) if (i / 60 < 1.0 && s[i].Pelvis.y < s[low].Pelvis.y) low = i;
  assert.ok(low / 60 >= 0.7 && low / 60 <= 0.76, `crouch deepest at ${low / 60} s`);
  for (let i = 0; i < s.length; i++) {
    const t = i / 60, lift = Math.min(s[i].L_Foot.y, s[i].R_Foot.y) - rest;
    if (t <= 0.75) assert.ok(lift < 0.004, `feet planted in the crouch at ${t}`);
    if (t > 0.9 && t < 1.2) assert.ok(lift > 0.02, `airborne at ${t}`);
  }
  body.pose(jump, 1.3);
  assert.ok(Math.min(body.at('L_Foot').y, body.at('R_Foot').y) - rest < 0.012, 'touches down at 1.3 s');
  const pel = body.at('Pelvis').y / hu;
  assert.ok(pel > 0.42 && pel < 0.55, `touchdown pelvis ${pel} H`);
});

test('idle loops back to its first pose, and every move starts from it', async () => {
  const { body, clips, S } = await ctx;
  const idle = clips.get('idle');
  assert.ok(poseGap(body, idle, 0, idle, idle.duration) * S < 5);
  let near = 0;
  for (let t = 0; t < idle.duration; t += 0.25) if (poseGap(body, idle, 0, idle, t) * S < 5) near++;
  assert.ok(near >= 2, 'idle has steps near its first pose');
  for (const n of MOVES) assert.ok(poseGap(body, idle, 0, clips.get(n), 0) * S < 5, `${n} starts from idle`);
  assert.ok(poseGap(body, idle, 0, clips.get('mocap_idle_look'), 0) * S < 1);
});

test('wall clips hold the wall plane, the gate speeds and the lip', async () => {
  const { body, clips, hu } = await ctx;
  const up = wallSpeed(body, clips.get('jolter_up_travel'), hu);
  assert.ok(Math.abs(up.wall - 0.4501) < 0.003, `toes on the wall at ${up.wall}`);
  assert.ok(Math.abs(up.speed - 2.1) / 2.1 < 0.02, `up at ${up.speed} u/s`);
  const down = wallSpeed(body, clips.get('jolter_down'), hu, true);
  assert.ok(Math.abs(down.wall - 0.4501) < 0.003, `toes on the wall at ${down.wall}`);
  assert.ok(Math.abs(down.speed - 1.801) / 1.801 < 0.02, `down at ${down.speed} u/s`);
  for (const n of ['jolter_up_travel', 'jolter_down']) {
    const s = body.sample(clips.get(n), ['Pelvis']);
    for (const x of s) assert.ok(Math.abs(0.4501 - x.Pelvis.z - 0.4606) < 0.01, `${n}: hip ${0.4501 - x.Pelvis.z} from the wall`);
  }
  // Going over, his body is below the lip (the spring chains hang as they like).
  body.pose(clips.get('jolter_down'), 0);
  const top = Math.max(...bodyBoneNames(body).map((n) => body.at(n).y));
  assert.ok(top + 0.05 < 0.2589, `body bones up to ${top} below the lip`);
  const travel = clips.get('jolter_up_travel');
  const rest = (() => { body.pose(clips.get('idle'), 0); return body.at('L_Foot').y; })();
  for (const [n, phase] of [['jolter_up_land', 0], ['jolter_up_land_b', 0.5]]) {
    const c = clips.get(n);
    assert.ok(poseGap(body, travel, phase * travel.duration, c, 0) < 0.01, `${n} starts on its run phase`);
    body.pose(c, c.duration);
    const soles = Math.min(body.at('L_Foot').y, body.at('R_Foot').y) - rest;
    assert.ok(Math.abs(soles - 0.6701) < 0.005, `${n} stands on the lip (${soles})`);
    assert.ok(Math.abs((body.at('L_Foot').z + body.at('R_Foot').z) / 2 - 0.7501) < 0.01, `${n} ends forward on the top`);
    assert.ok(poseGap(body, clips.get('idle'), 0, c, c.duration, new THREE.Vector3(0, 0.6701, 0.7501)) < 0.02, `${n} ends in idle's pose`);
  }
  assert.ok(poseGap(body, clips.get('idle'), 0, clips.get('jolter_up_anticipate'), 0) < 0.01);
  assert.ok(poseGap(body, travel, 0, clips.get('jolter_up_anticipate'), clips.get('jolter_up_anticipate').duration) < 0.01);
});

test('landings have a deepest moment inside their first 80 %', async () => {
  const { body, clips } = await ctx;
  for (const n of ['land_soft', 'land_squat', 'land_hero', 'land_roll', 'power_land', 'land_recover']) {
    const c = clips.get(n);
    let best = 0, bestY = Infinity;
    for (let i = 0; i <= 30; i++) {
      const t = (c.duration * 0.8 * i) / 30;
      body.pose(c, t);
      const soles = Math.min(body.at('L_Foot').y, body.at('R_Foot').y);
      const y = body.at('Pelvis').y - soles;
      if (y < bestY) { bestY = y; best = t; }
    }
    assert.ok(best > 0.05, `${n} deepest at ${best}`);
    body.pose(c, c.duration);
    assert.ok(poseGap(body, clips.get('idle'), 0, c, c.duration) < 0.02, `${n} ends standing`);
  }
});

test('move and dance metadata follow the record schema and the clips', async () => {
  const { files, body, clips } = await ctx;
  for (const [json, glb] of [['jolter-moves.json', 'jolter-moves.glb'], ['jolter-dances.json', 'jolter-dances.glb']]) {
    const meta = await readJson(J, json);
    for (const a of files[glb].animations) {
      const r = meta.clips[a.name];
      assert.ok(r, `${a.name} has a record`);
      assert.equal(r.fps, 30);
      assert.equal(r.frames, Math.round(a.duration * 30) + 1);
      assert.ok(Math.abs(r.seconds - (r.frames - 1) / r.fps) < 1e-3);
      assert.equal(r.loop, !ONE_SHOTS.includes(a.name));
      assert.equal(r.planted.length, r.frames);
      assert.ok(r.planted.every((p) => p.length === 2 && p.every((x) => typeof x === 'boolean')));
      assert.equal(r.contacts.pos.length, r.frames);
      assert.ok(r.contacts.pos.every((f) => f.length === r.contacts.names.length && f.every((p) => p.length === 3 && p.every(Number.isFinite))));
      for (const k of r.kicks) assert.ok(r.contacts.names.includes(k.part) && k.frame < r.frames);
      if (a.name.startsWith('move_dance_')) assert.ok(r.planted.some(([l, rr]) => l || rr), `${a.name} has a planted frame`);
      // planted flags agree with the clip: a planted foot is on the floor
      body.pose(clips.get('idle'), 0);
      const rest = body.at('L_Foot').y;
      for (let f = 0; f < r.frames; f += 7) {
        body.pose(a, f / 30);
        if (r.planted[f][0]) assert.ok(body.at('L_Foot').y - rest < 0.01, `${a.name} frame ${f}: left planted on the floor`);
        if (r.planted[f][1]) assert.ok(body.at('R_Foot').y - rest < 0.01, `${a.name} frame ${f}: right planted on the floor`);
      }
    }
  }
  const kick = (await readJson(J, 'jolter-moves.json')).clips.move_kickups;
  assert.ok(kick.kicks.length >= 3);
  for (const k of kick.kicks) {
    const i = kick.contacts.names.indexOf(k.part);
    assert.ok(Math.abs(kick.contacts.pos[k.frame][i][1] - k.height) < 1e-3, 'kick height is its contact height');
    assert.ok(k.height > 0.12, `${k.part} lifts to touch the ball`);
  }
});

test('tennis swings: the racket hand is fastest at the hit, the serve tossed a second before', async () => {
  const { body, clips } = await ctx;
  for (const [n, lo] of [['move_tennis_serve', 1.0], ['move_tennis_backhand', 0.4], ['move_tennis_twohand', 0.4]]) {
    const c = clips.get(n);
    const s = body.sample(c, ['R_Hand']);
    let best = 1, bestV = 0;
    for (let i = 1; i < s.length; i++) { const v = s[i].R_Hand.distanceTo(s[i - 1].R_Hand) * 60; if (v > bestV) { bestV = v; best = i; } }
    const hit = best / 60;
    assert.ok(hit >= lo && hit < c.duration - 0.3, `${n} hit at ${hit}`);
  }
});
