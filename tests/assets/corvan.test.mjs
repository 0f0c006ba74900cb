import { test } from 'node:test';
import assert from 'node:assert/strict';
import sharp from 'sharp';
import { loadGlb, readJson, Body, groundSpeed, heightAt, poseGap, bodyBoneNames, clipMap, PX, THREE } from './helpers.mjs';

const C = 'hero-corvan';
const FILES = ['corvan-kata.glb', 'corvan-dances.glb', 'corvan-react.glb', 'corvan-bow.glb', 'corvan-run.glb'];
// Page names and the file clips behind them, and what else each file must carry.
const MAIN = ['mocap_walk', 'mocap_idle_look', 'mocap_idle_music', 'mocap_wave', 'mocap_power_land', 'ledge_sit', 'ledge_sit_enter', 'ledge_sit_exit', 'ledge_sit_enter4', 'ledge_sit_exit4', 't123_l', 't123_r'];
// [clip, reach pt, excursion pt] as the page keeps room for them.
const TABLE = {
  'corvan-kata.glb': [['mocap_play_stance', 44.2, 3.4], ['mocap_play_strange', 53.8, 14.6], ['mocap_play_summon', 47.4, 5.5], ['mocap_play_conjure', 41.9, 0.3],
    ['mocap_kata_boxing', 40.3, 20.8], ['mocap_kata_guard', 39.1, 3.8], ['mocap_kata_guard_w', 41.4, 1.9], ['mocap_kata_stance_a', 41.3, 2.6], ['mocap_kata_claw_flow', 42.1, 2.1]],
  'corvan-dances.glb': [['mocap_dance_sway', 23.2, 9.4], ['mocap_dance_npcparty', 24.0, 5.0], ['mocap_dance_party01', 38.1, 0.8], ['mocap_dance_smear', 47.5, 5.2], ['mocap_dance_marching', 33.0, 9.1],
    ['mocap_dance_dancing01', 33.1, 4.7], ['mocap_dance_airguitar', 51.7, 6.8], ['mocap_dance_party02', 23.4, 1.9], ['mocap_dance_party03', 23.8, 3.2]],
  'corvan-react.glb': [['mocap_react_shrug_a', 44.7, 0.8], ['mocap_react_shrug_d', 44.7, 4.6], ['mocap_react_shrug_e', 44.1, 1.7], ['mocap_react_double_a', 37.6, 13.6], ['mocap_react_double_b', 40.1, 1.9],
    ['mocap_react_double_c', 32.1, 15.6], ['mocap_react_confused', 45.6, 12.0], ['mocap_react_confused_b', 27.5, 10.1]],
  'corvan-bow.glb': [['mocap_bow_free', 36.0, 9.0]],
};
const LOOPS = [...TABLE['corvan-dances.glb'].map((r) => r[0]), 'mocap_kata_guard', 'mocap_kata_guard_w', 'mocap_kata_stance_a'];
const BANNED = /(^|_|\d)(run|sprint|jog|sleep|lie|lying|wake|death|die|combat|attack|punch|kick)(?=$|_|\d)/i;
const EXIT_RES = [0.19881, -0.1422];
const sm = (a, b, x) => { const t = Math.min(1, Math.max(0, (x - a) / (b - a))); return t * t * (3 - 2 * t); };

async function setup() {
  const main = await loadGlb(C, 'corvan.glb');
  const files = {};
  for (const f of FILES) files[f] = await loadGlb(C, f);
  const clips = clipMap(main, ...Object.values(files));
  const body = new Body(main);
  const hu = heightAt(body, clips.get('mocap_idle_look')).h;
  const rest = (() => { body.pose(clips.get('mocap_idle_look'), 0); return { L: body.at('L_Foot'), R: body.at('R_Foot') }; })();
  return { main, files, clips, body, hu, S: PX / hu, rest, turns: await readJson(C, 'turns.json') };
}
const ctx = setup();
const names = (g) => g.animations.map((a) => a.name);

test('the model: the bones the page needs, the leg chains it solves, one skinned figure', async () => {
  const { main, body, turns } = await ctx;
  for (const n of ['Pelvis', 'Head', 'NeckTwist01', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase']) assert.ok(body.bones.get(n)?.isBone, `bone ${n}`);
  // turns.json names the thigh-to-toe chains, each bone the parent of the next
  for (const side of ['L', 'R']) {
    const chain = turns.legs[side];
    assert.equal(chain.length, 4);
    chain.forEach((n, i) => { assert.ok(body.bone(n).isBone, n); if (i) assert.equal(body.bone(n).parent.name, chain[i - 1], `${n} hangs from ${chain[i - 1]}`); });
    assert.equal(chain[2], `${side}_Foot`);
    assert.equal(chain[3], `${side}_ToeBase`);
  }
  assert.ok(body.meshes.length > 0 && body.meshes.every((m) => m.skeleton.bones.length === body.meshes[0].skeleton.bones.length));
  for (const ext of ['EXT_meshopt_compression', 'KHR_mesh_quantization', 'KHR_texture_transform', 'EXT_texture_webp']) assert.ok(main.json.extensionsUsed.includes(ext), ext);
  for (const [f, g] of Object.entries((await ctx).files)) {
    let meshes = 0; g.scene.traverse((o) => { if (o.isMesh) meshes++; });
    assert.equal(meshes, 0, `${f} carries clips only`);
    for (const a of g.animations) for (const tr of a.tracks) assert.ok(main.scene.getObjectByName(tr.name.split('.')[0]), `${f}: ${tr.name} binds by name`);
  }
});

test('every clip the page, the fun lane and the arena ask for is in its file; no banned names', async () => {
  const { main, files } = await ctx;
  for (const n of MAIN) assert.ok(names(main).includes(n), `corvan.glb: ${n}`);
  for (const [f, rows] of Object.entries(TABLE)) for (const [n] of rows) assert.ok(names(files[f]).includes(n), `${f}: ${n}`);
  assert.deepEqual(names(files['corvan-run.glb']), ['mocap_run_jog']);
  // the run file's clip is his one exception, for Play Tag rounds
  for (const g of [main, ...FILES.filter((f) => f !== 'corvan-run.glb').map((f) => files[f])]) for (const n of names(g)) assert.ok(!BANNED.test(n), `${n} is banned`);
  assert.ok(BANNED.test('mocap_run_jog') && BANNED.test('Lie_belly') && BANNED.test('kick2') && !BANNED.test('mocap_kata_boxing') && !BANNED.test('dancing01'));
});

test('size, origin and facing', async () => {
  const { body, clips, hu } = await ctx;
  assert.ok(hu > 1.6 && hu < 2.0, `about 1.8 units tall (${hu})`);
  const { box } = heightAt(body, clips.get('mocap_idle_look'));
  assert.ok(Math.abs(box.min.y) < 0.01, 'origin at the soles');
  assert.ok(Math.abs(box.max.x + box.min.x) < 0.05, 'centred on his spot');
  assert.ok(body.at('L_ToeBase').z > body.at('L_Foot').z + 0.05, 'faces +z');
  assert.ok(body.at('L_Hand').x > 0 && body.at('R_Hand').x < 0, 'his left is +x');
});

test('walk and run are in-place treadmills; the run is 1.4 to 6 walks', async () => {
  const { body, clips, hu, S } = await ctx;
  const walk = groundSpeed(body, clips.get('mocap_walk'), hu) * S;
  const run = groundSpeed(body, clips.get('mocap_run_jog'), hu) * S;
  assert.ok(walk > 5 && Math.abs(walk - 72) < 4, `walks ${walk} pt/s`);
  assert.ok(run >= 1.4 * walk && run <= 6 * walk, `runs ${run} pt/s`);
  for (const name of ['mocap_walk', 'mocap_run_jog']) {
    const s = body.sample(clips.get(name), ['Pelvis', 'L_Foot', 'R_Foot']);
    const z = s.map((x) => x.Pelvis.z);
    assert.ok((Math.max(...z) - Math.min(...z)) * S < 1, `${name} stays in place`);
    assert.ok(poseGap(body, clips.get(name), 0, clips.get(name), clips.get(name).duration) * S < 1, `${name} loops`);
  }
});

test('idle is calm at 1.7 s, music and idle loop, the wave starts and ends in idle', async () => {
  const { body, clips, S } = await ctx;
  const idle = clips.get('mocap_idle_look');
  const headQ = (t) => { body.pose(idle, t); return body.bone('Head').getWorldQuaternion(new THREE.Quaternion()); };
  const q0 = headQ(0);
  for (const t of [1.5, 1.7, 1.9]) assert.ok(headQ(t).angleTo(q0) < 0.05, `head looks ahead at ${t} s`);
  assert.ok(headQ(1.65).angleTo(headQ(1.75)) < 0.01, 'head still at 1.7 s');
  assert.ok(Math.max(...[2.8, 3.4, 4.8, 5.2].map((t) => headQ(t).angleTo(q0))) > 0.3, 'he does look round');
  for (const n of ['mocap_idle_look', 'mocap_idle_music']) assert.ok(poseGap(body, clips.get(n), 0, clips.get(n), clips.get(n).duration) * S < 1, `${n} loops`);
  assert.ok(poseGap(body, idle, 0, clips.get('mocap_wave'), 0) * S < 1 && poseGap(body, idle, 0, clips.get('mocap_wave'), clips.get('mocap_wave').duration) * S < 1);
});

test('the landing gives at the knees at 0.7 s with the feet planted', async () => {
  const { body, clips, rest, S, hu } = await ctx;
  const land = clips.get('mocap_power_land');
  assert.ok(land.duration >= 1.4, 'the fall plays it from 0.6 s for 0.8 s');
  const s = body.sample(land, ['Pelvis', 'L_Foot', 'R_Foot']);
  let low = 0;
  s.forEach((x, i) => { if (x.Pelvis.y < s[low].Pelvis.y) low = i; });
  assert.ok(Math.abs(low / 60 - 0.7) <= 1 / 30, `deepest at ${low / 60} s`);
  assert.ok((s[0].Pelvis.y - s[low].Pelvis.y) / hu > 0.04, 'a visible give');
  for (const x of s) for (const f of ['L', 'R']) assert.ok(x[`${f}_Foot`].distanceTo(rest[f]) * S < 0.5, 'feet stay planted');
  assert.ok(poseGap(body, clips.get('mocap_idle_look'), 0, land, land.duration) * S < 1, 'ends in idle');
});

test('the bow is deepest at 0.57 s and runs on long enough after it', async () => {
  const { body, clips, hu } = await ctx;
  const bow = clips.get('mocap_bow_free');
  assert.ok(bow.duration - 0.25 > 0.57 + 0.3);
  const s = body.sample(bow, ['Head']);
  let low = 0;
  s.forEach((x, i) => { if (x.Head.y < s[low].Head.y) low = i; });
  assert.ok(Math.abs(low / 60 - 0.57) <= 1 / 30, `deepest at ${low / 60} s`);
  assert.ok((s[0].Head.y - s[low].Head.y) / hu > 0.08, `a real bow (${((s[0].Head.y - s[low].Head.y) / hu).toFixed(3)} H)`);
});

test('turns.json and the 29-frame stepping turns: driven by their curve the feet never skate', async () => {
  const { main, body, clips, turns, S, rest } = await ctx;
  for (const [key, clip, end] of [['pos', 't123_l', 2.0275], ['neg', 't123_r', -2.02891]]) {
    const e = turns[key];
    assert.equal(e.clip, clip);
    assert.equal(e.fps, 30);
    assert.equal(e.ts, 1.15);
    assert.equal(e.curve.length, 29);
    assert.ok(e.curve.every(Number.isFinite));
    assert.equal(e.curve[0], 0);
    assert.equal(e.curve[28], end);
    assert.ok(e.curve.every((v, i) => !i || Math.sign(v - e.curve[i - 1]) !== -Math.sign(end)), 'the heading never turns back');
    assert.ok(names(main).includes(clip) && !BANNED.test(clip));
    const c = clips.get(clip);
    assert.ok(Math.abs(c.duration - 28 / 30) < 1e-4, `${clip} has 29 frames`);
    const idle = clips.get('mocap_idle_look');
    assert.ok(poseGap(body, idle, 0, c, 0) * S < 1 && poseGap(body, idle, 0, c, c.duration) * S < 1, `${clip} starts and ends in idle's stance`);
    const Y = new THREE.Vector3(0, 1, 0);
    let prev = null, steps = { L: 0, R: 0 }, up = { L: false, R: false };
    for (let f = 0; f <= 28; f++) {
      body.pose(c, f / 30);
      const now = {};
      for (const side of ['L', 'R']) {
        const p = body.at(`${side}_Foot`).applyAxisAngle(Y, e.curve[f]);
        const planted = (p.y - rest[side].y) * S < 0.3;
        if (prev && planted && prev[side].planted) {
          assert.ok(Math.hypot(p.x - prev[side].p.x, p.z - prev[side].p.z) * S < 0.6, `${clip} frame ${f}: ${side} foot slides`);
        }
        if (!planted && !up[side]) steps[side]++;
        up[side] = !planted;
        now[side] = { p, planted };
      }
      prev = now;
    }
    assert.deepEqual(steps, { L: 1, R: 1 }, 'one step of each foot');
  }
});

test('the ledge sit: the four-step clips start and end on the exit spot and line up with the seat', async () => {
  const { body, clips, S } = await ctx;
  const idle = clips.get('mocap_idle_look'), sit = clips.get('ledge_sit');
  const spot = new THREE.Vector3(EXIT_RES[0], 0, EXIT_RES[1]);
  const enter = clips.get('ledge_sit_enter4'), exit = clips.get('ledge_sit_exit4');
  const rows = [[enter, 0, 'stand'], [enter, enter.duration, 'seat'], [exit, 0, 'seat'], [exit, exit.duration, 'stand']];
  for (const [c, t, what] of rows) {
    const gap = what === 'seat' ? poseGap(body, sit, 0, c, t) : poseGap(body, idle, 0, c, t, spot);
    assert.ok(gap * S < 0.5, `${c.name} at ${t} s is the ${what} (${gap * S} pt off)`);
  }
  for (const [c, t, what] of [[clips.get('ledge_sit_enter'), 0, 'stand'], [clips.get('ledge_sit_enter'), 1e9, 'seat'], [clips.get('ledge_sit_exit'), 0, 'seat'], [clips.get('ledge_sit_exit'), 1e9, 'stand']]) {
    const tt = Math.min(t, c.duration);
    assert.ok((what === 'seat' ? poseGap(body, sit, 0, c, tt) : poseGap(body, idle, 0, c, tt)) * S < 0.5, `${c.name} ${what}`);
  }
  // seated on the edge: hips on the top, feet hanging in front of it
  for (const t of [0, 1, 2, 3]) {
    body.pose(sit, t);
    assert.ok(body.at('Pelvis').y > 0 && body.at('Pelvis').z < 0.02, 'hips on the top');
    for (const f of ['L_Foot', 'R_Foot']) assert.ok(body.at(f).y < -0.1 && body.at(f).z > 0.1, `${f} hangs over the edge`);
  }
  // four steps: four times a foot leaves the top
  const s = body.sample(enter, ['L_Foot', 'R_Foot']);
  let lifts = 0, was = false;
  for (const x of s.slice(0, Math.round(1.95 * 60))) {
    const up = Math.max(x.L_Foot.y, x.R_Foot.y) - s[0].L_Foot.y > 0.02;
    if (up && !was) lifts++;
    was = up;
  }
  assert.equal(lifts, 4);
});

test('plays, dances, reactions, the bow and the kata forms hold the reach and excursion the page keeps room for', async () => {
  const { files, body, clips, S } = await ctx;
  const bones = bodyBoneNames(body);
  const idle = clips.get('mocap_idle_look');
  for (const [f, rows] of Object.entries(TABLE)) for (const [n, reach, exc] of rows) {
    const c = files[f].animations.find((a) => a.name === n);
    const s = body.sample(c, bones);
    let r = 0, e = 0;
    for (const x of s) {
      for (const b of bones) r = Math.max(r, Math.hypot(x[b].x, x[b].z));
      e = Math.max(e, Math.hypot(x.Pelvis.x - s[0].Pelvis.x, x.Pelvis.z - s[0].Pelvis.z));
    }
    assert.ok(Math.abs(r * S - reach) < 0.2, `${n}: reach ${(r * S).toFixed(2)} pt, want ${reach}`);
    assert.ok(Math.abs(e * S - exc) < 0.2, `${n}: excursion ${(e * S).toFixed(2)} pt, want ${exc}`);
    assert.ok(poseGap(body, idle, 0, c, 0) * S < 1, `${n} starts from idle`);
    assert.ok(poseGap(body, c, 0, c, c.duration) * S < 1, LOOPS.includes(n) ? `${n} loops` : `${n} ends in idle`);
  }
});

test('the colour regions the ember shader keys on: dark cloak, leather, a crimson brim up in the hood, cobalt trims', async () => {
  const { body } = await ctx;
  const mesh = body.meshes.find((m) => m.name === 'CorvanBody') || body.meshes[0];
  const img = mesh.material.map.image;
  const { data, info } = await sharp(img.bytes).ensureAlpha().raw().toBuffer({ resolveWithObject: true });
  const lin = (c) => { const x = c / 255; return x <= 0.04045 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4; };
  const uv = mesh.geometry.attributes.uv, pos = mesh.geometry.attributes.position;
  let y0 = Infinity, y1 = -Infinity;
  for (let i = 0; i < pos.count; i++) { y0 = Math.min(y0, pos.getY(i)); y1 = Math.max(y1, pos.getY(i)); }
  // each vertex's region; the regions' shares of the surface by triangle area
  const region = [];
  for (let i = 0; i < uv.count; i++) {
    const px = Math.min(info.width - 1, Math.floor(uv.getX(i) * info.width)), py = Math.min(info.height - 1, Math.floor(uv.getY(i) * info.height));
    const o = (py * info.width + px) * 4;
    const [r, g, b] = [lin(data[o]), lin(data[o + 1]), lin(data[o + 2])];
    const gr = g / Math.max(r, 1e-6), mx = Math.max(r, g, b), sat = (mx - Math.min(r, g, b)) / Math.max(mx, 1e-6);
    const leather = b <= r ? sm(0.12, 0.18, gr) * (1 - sm(0.42, 0.5, gr)) * (1 - sm(0.12, 0.2, r)) : 0;
    const brim = b <= r ? (1 - sm(0.1, 0.2, gr)) * sm(0.01, 0.03, r) : 0;
    const cobalt = b >= r && b >= g ? sm(0.5, 0.65, sat) * sm(0.01, 0.04, mx) : 0;
    assert.ok([leather, brim, cobalt].filter((m) => m > 0.05).length <= 1, 'a texel keys one region at most');
    const high = (pos.getY(i) - y0) / (y1 - y0) > 0.8;
    region.push(leather > 0.9 ? 'leather' : brim > 0.9 ? (high ? 'brim' : 'brimLow') : cobalt > 0.9 ? 'cobalt' : Math.max(leather, brim, cobalt) < 0.01 ? 'plain' : 'mixed');
  }
  const area = { leather: 0, brim: 0, brimLow: 0, cobalt: 0, plain: 0, mixed: 0 };
  const idx = mesh.geometry.index, v = [0, 1, 2].map(() => new THREE.Vector3());
  let total = 0;
  for (let t = 0; t < idx.count; t += 3) {
    const k = [0, 1, 2].map((j) => idx.getX(t + j));
    k.forEach((i, j) => v[j].fromBufferAttribute(pos, i));
    const a = v[1].clone().sub(v[0]).cross(v[2].clone().sub(v[0])).length() / 2;
    area[region[k[0]]] += a; total += a;
  }
  for (const k of Object.keys(area)) area[k] /= total;
  const shares = JSON.stringify(area, (_, x) => (typeof x === 'number' ? +x.toFixed(3) : x));
  assert.ok(area.plain > 0.75, `mostly plain dark cloth ${shares}`);
  assert.equal(area.mixed, 0, 'no half-keyed colours');
  for (const k of ['leather', 'brim', 'cobalt']) assert.ok(area[k] > 0.003, `a ${k} region ${shares}`);
  const emissive = body.meshes.filter((m) => m.material.emissive && m.material.emissive.r > 0.5);
  assert.ok(emissive.length >= 1, 'ember eyes glow');
});
