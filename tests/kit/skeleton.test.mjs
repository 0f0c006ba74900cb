import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import {
  PX, LIFE_YAW, PLANK_ID, isRunName, isSleepName, topSegments, watch, landingOn, floorBounds, segAt, groundSpeed,
  gaitUsable, windowEvents, awayStep, canvasView, inside, mergeScreen, aliasClips,
} from '../../src/3d/kit/rules.js';
import { isBannedName, CORVAN_ALIAS, CORVAN_OPTIONAL } from '../../src/3d/hero-corvan/character.js';
import { spring, wanted, makeLook, lookPointer, chooseTarget } from '../../src/3d/kit/look.js';
import { sampleFeet } from '../../src/3d/kit/hero.js';
import { loadGlb, filePath, THREE } from '../assets/helpers.mjs';

const scr = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 };
const win = (id, x0, x1, top, bottom = top - 300) => ({ id, x0, x1, top, bottom, app: '' });

test('clip names: sleep, run names and Corvan\'s banned moves', () => {
  const run = [['Run_F', true], ['RunFast_F_IP', true], ['FastRun', true], ['mocap_run_jog', true], ['sprint', true], ['DashLeft', true], ['jog2', true],
    ['walk', false], ['trunk_twist', false], ['dashboard', false], ['jolter_up_travel', false], ['move_dance_robot', false], ['prune', false]];
  for (const [n, want] of run) assert.equal(isRunName(n), want, n);
  for (const [n, want] of [['sleep', true], ['Sleep_Loop', true], ['asleepish', true], ['sit', false]]) assert.equal(isSleepName(n), want, n);
  const banned = [['mocap_run_jog', true], ['react_die2', true], ['lie_down', true], ['kata_kick01', true], ['Punch', true], ['wake_up', true],
    ['diet', false], ['believe', false], ['mocap_idle_look', false], ['ledge_sit_exit4', false], ['kickflip', false], ['react_surprise', false]];
  for (const [n, want] of banned) assert.equal(isBannedName(n), want, n);
});

test('Corvan\'s page names: each plays its file clip, a file name maps back, a page name always means itself', () => {
  const full = ['mocap_walk', 'mocap_idle_look', 'mocap_idle_music', 'mocap_wave', 'mocap_power_land', 'ledge_sit', 'ledge_sit_enter',
    'ledge_sit_exit4', 'ledge_sit_exit', 'ledge_sit_enter4'];
  const cases = [
    // [files there, page or file name asked for, page name played, file behind it]
    [full, 'ledge_sit_exit', 'ledge_sit_exit', 'ledge_sit_exit4'],
    [full, 'ledge_sit_exit_old', 'ledge_sit_exit_old', 'ledge_sit_exit'],
    [full, 'ledge_sit_exit4', 'ledge_sit_exit', 'ledge_sit_exit4'],
    [full, 'mocap_walk', 'walk', 'mocap_walk'],
    [full, 'idle', 'idle', 'mocap_idle_look'],
    [full, 'react_bow', 'react_bow', 'react_bow'],
    [full.filter((n) => n !== 'ledge_sit_exit4'), 'ledge_sit_exit', 'ledge_sit_exit', 'ledge_sit_exit'],
  ];
  for (const [files, asked, page, file] of cases) {
    const a = aliasClips(CORVAN_ALIAS, CORVAN_OPTIONAL, (n) => files.includes(n));
    assert.equal(a.pageName(asked), page, asked);
    assert.equal(a.fileName(a.pageName(asked)), file, asked);
  }
  const few = aliasClips(CORVAN_ALIAS, CORVAN_OPTIONAL, (n) => ['mocap_walk', 'mocap_idle_look'].includes(n));
  assert.deepEqual(few.missing, ['music', 'wave', 'land', 'ledge_sit', 'ledge_sit_enter', 'ledge_sit_exit']);
});

test('topSegments: head room, floor gap, cuts by windows in front, corners', () => {
  const top = 600;
  const cases = [
    ['a top 1.04 PX under the top strip', [win(1, 100, 600, scr.h - 1.04 * PX)], []],
    ['a top just low enough', [win(1, 100, 600, scr.h - 1.06 * PX)], [[100, 600]]],
    ['a top 1.29 PX above the floor', [win(1, 100, 600, scr.floor + 1.29 * PX)], []],
    ['off the screen edges', [win(1, -200, 2100, top)], [[0, 1920]]],
    ['a front window reaching into the band cuts', [win(2, 300, 400, top + 50, top - 10), win(1, 100, 900, top)], [[100, 270], [430, 900]]],
    ['a front window whose bottom is 1.05 PX above does not', [win(2, 300, 400, top + 400, top + 1.05 * PX), win(1, 100, 900, top)], [[100, 900]]],
    ['a front window whose top is 4 below does not', [win(2, 300, 400, top - 4, top - 200), win(1, 100, 900, top)], [[100, 900]]],
    ['the plank never cuts', [win(PLANK_ID, 300, 400, top + 50, top - 10), win(1, 100, 900, top)], [[100, 900]]],
    ['a piece 1.29 PX long is dropped', [win(2, 100 + 1.29 * PX + 0.25 * PX, 900, top + 50, top - 10), win(1, 100, 900, top)], []],
  ];
  for (const [what, wins, want] of cases) {
    const segs = topSegments(wins, scr).filter((s) => s.id === 1);
    assert.deepEqual(segs.map((s) => [Math.round(s.a), Math.round(s.b)]), want, what);
  }
  const [s] = topSegments([win(1, 100, 900, top)], scr);
  assert.deepEqual([s.leftCorner, s.rightCorner], [true, true]);
  const [cut] = topSegments([win(2, 300, 400, top + 50, top - 10), win(1, 100, 900, top)], scr).filter((x) => x.id === 1);
  assert.deepEqual([cut.leftCorner, cut.rightCorner], [true, false]);
  const [edge] = topSegments([win(1, -50, 900, top)], scr);
  assert.equal(edge.leftCorner, false);
  assert.equal(topSegments([win(1, 100, 900, top)], scr, { corners: false })[0].leftCorner, undefined);
});

test('the window watcher: ride small moves, fall on jumps, gone windows and lost ground', () => {
  const base = win(7, 100, 900, 600);
  const sup = { kind: 'win', id: 7, x0: 100, top: 600 };
  const pos = { x: 500, y: 600 };
  const cases = [
    ['moves 2 PX sideways', [win(7, 100 + 2 * PX, 900 + 2 * PX, 600)], { act: 'ride', off: false }],
    ['jumps 3 PX sideways', [win(7, 100 + 3 * PX, 900 + 3 * PX, 600)], { act: 'fall', why: 'the window jumped away' }],
    ['drops 1.6 PX', [win(7, 100, 900, 600 - 1.6 * PX)], { act: 'fall', why: 'the window jumped away' }],
    ['closed', [], { act: 'gone' }],
    ['a window in front now covers his spot', [win(8, 400, 600, 650, 590), base], { act: 'ride', off: true }],
    ['unchanged', [base], { act: 'ride', dx: 0, dy: 0, off: false }],
  ];
  for (const [what, wins, want] of cases) {
    const d = watch(sup, pos, wins, scr);
    for (const [k, v] of Object.entries(want)) assert.equal(d[k], v, `${what}: ${k}`);
  }
  assert.equal(watch({ kind: 'floor' }, pos, [base], scr).act, 'none');
  // The plank: he rides its height and is kept on what is left of it.
  const plank = { kind: 'win', id: PLANK_ID, x0: 100, top: 600 };
  const grown = watch(plank, pos, [win(PLANK_ID, 100, 900, 620)], scr);
  assert.deepEqual([grown.act, grown.dy, grown.clampTo], ['plank', 20, undefined]);
  const shrunk = watch(plank, { x: 850, y: 600 }, [win(PLANK_ID, 100, 500, 600)], scr);
  assert.deepEqual(shrunk.clampTo, [100 + 0.3 * PX, 500 - 0.3 * PX]);
  assert.equal(watch(plank, pos, [win(PLANK_ID, 100, 200, 600)], scr).act, 'fall');
});

test('landing on the highest top crossed, clear of its ends', () => {
  const segs = topSegments([win(1, 100, 900, 600, 560), win(2, 100, 900, 400)], scr);
  assert.equal(landingOn(segs, 500, 700, 300).id, 1);
  assert.equal(landingOn(segs, 500, 550, 300).id, 2);
  assert.equal(landingOn(segs, 110, 700, 300), null, 'within 0.2 PX of the end');
  assert.equal(landingOn(segs, 500, 700, 650), null);
  assert.deepEqual(floorBounds(scr), [48, 1872]);
  assert.equal(segAt(segs, 1, 100 + 0.05 * PX), null);
});

test('window events for the look layer: opened and moved windows, not his own', () => {
  const prev = [win(1, 100, 900, 600), win(2, 1000, 1400, 500)];
  const next = [win(1, 105, 905, 600), win(2, 1020, 1420, 500), win(3, 200, 400, 1070)];
  const ev = windowEvents(prev, next, 99, { x: 150, y: 48 }, scr);
  assert.deepEqual(ev.map((e) => [e.kind, e.id, e.x, e.y]), [['moved', 2, 1050, 486], ['opened', 3, 230, 1056]]);
  assert.deepEqual(windowEvents(prev, next, 2, { x: 150, y: 48 }, scr).map((e) => e.id), [3]);
  assert.deepEqual(windowEvents(null, next, 2, { x: 150, y: 48 }, scr), []);
  // A move counts on both axes: dragged down and to the right alike, it moved.
  const moves = [[[40, -40], 'moved'], [[-8, -8], 'moved'], [[6, 6], null], [[0, 13], 'moved']];
  for (const [[dx, dtop], want] of moves) {
    const ev2 = windowEvents([win(1, 100, 900, 600)], [win(1, 100 + dx, 900 + dx, 600 + dtop)], 99, { x: 150, y: 48 }, scr);
    assert.deepEqual(ev2.map((e) => e.kind), want ? [want] : [], `moved by ${dx}, ${dtop}`);
  }
});

test('away and back, the screen merge and the canvas view', () => {
  const st = {};
  assert.equal(awayStep(st, 50, 0), null);
  assert.equal(awayStep(st, 95, 10).line, 'user away (95 s without input)');
  assert.equal(awayStep(st, 700, 20), null);
  const back = awayStep(st, 1, 30);
  assert.equal(back.line, 'user back after 700 s');
  assert.equal(back.gone >= 600, true);
  assert.equal(awayStep({ inRound: true }, 200, 0), null);
  assert.deepEqual(mergeScreen({ w: 1, h: 2, floor: 0, menu: 25 }, { w: 10, floor: 'x', menu: 5 }), { w: 10, h: 2, floor: 0, menu: 5 });
  const v = canvasView([100.5, 200.2, 50, 180], scr);
  assert.deepEqual(v, [28, 0, 245, 252]);
  assert.equal(inside([100.5, 200.2, 50, 180], v), true);
  assert.equal(inside([10, 200, 50, 180], v), false);
});

test('the look spring: sub-steps for long frames, no ringing, never more than 1.9 rad round', () => {
  let o = 0;
  let v = 0;
  let n = 0;
  let last = 0;
  for (let i = 0; i < 20; i++) {
    [o, v, n] = spring(o, v, 1, 0.1, false);
    assert.ok(o >= last - 1e-9 && o <= 1 + 1e-9, `frame ${i}: ${o}`);
    last = o;
  }
  assert.equal(n, 6);
  assert.ok(Math.abs(o - 1) < 0.01);
  assert.equal(wanted(Math.PI, 0, 0, 0), null);
  assert.deepEqual(wanted(1.5, 1, 0, 0), [1.15, 0.5]);
  assert.deepEqual(wanted(-0.5, -1, 0, 0), [-0.5, -0.35]);
});

test('double-takes: a pointer jumping near the head, once per 4 s', () => {
  const L = makeLook(PX, () => 0.9);
  const head = { x: 0, y: 0 };
  assert.equal(lookPointer(L, 4 * PX, 0, 10.0, head, true, false), null);
  assert.equal(lookPointer(L, 2 * PX, 0, 10.2, head, true, false), 'look: pointer jumped near, double-take');
  assert.equal(lookPointer(L, 4 * PX, 0, 12.0, head, true, false), null);
  assert.equal(lookPointer(L, 2 * PX, 0, 12.2, head, true, false), null, 'within 4 s');
  const W = makeLook(PX, () => 0.1);
  lookPointer(W, 4 * PX, 0, 10.0, head, true, true);
  assert.equal(lookPointer(W, 2 * PX, 0, 10.2, head, true, true), 'look: pointer jumped near, stop and look');
  assert.equal(W.stop, 1.7);
  // In its middle the double-take looks straight ahead, then back at the pointer.
  const ctx = (clock) => ({ clock, dt: 0.03, head, cat: null, clip: 'idle', viewerClip: () => false, px: PX });
  assert.equal(chooseTarget(L, ctx(10.3)).kind, 'pointer');
  assert.equal(chooseTarget(L, ctx(10.6)).kind, 'ahead');
  assert.equal(chooseTarget(L, ctx(11.0)).kind, 'pointer');
  const V = makeLook(PX, () => 0.5);
  assert.equal(chooseTarget(V, { ...ctx(1), viewerClip: (c) => c === 'wave', clip: 'wave' }).kind, 'viewer');
});

// The page's own measure on Jolter's generated files: walk, run and sprint
// speeds, and a planted foot that stays put at the measured walk.
test('stride speeds measured on Jolter\'s model', async () => {
  const main = await loadGlb('hero-jolter', 'jolter.glb');
  const mocap = await loadGlb('hero-jolter', 'jolter-mocap-jump.glb');
  const model = main.scene;
  const bones = {};
  model.traverse((o) => { if (o.isBone) bones[o.name] = o; });
  const mixer = new THREE.AnimationMixer(model);
  const idle = main.animations.find((c) => c.name === 'idle');
  mixer.clipAction(idle).play();
  mixer.setTime(0);
  model.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(model, true);
  const hu = box.max.y - box.min.y;
  const S = PX / hu;
  const speed = (clip) => groundSpeed(sampleFeet(THREE, mixer, model, bones, clip), 0.012 * hu) * S;
  const walkClip = mocap.animations.find((c) => c.name === 'mocap_walk_c');
  const walk = speed(walkClip);
  assert.ok(walk > 0.3 * PX && walk < 2 * PX, `walk ${walk} pt/s`);
  const run = speed(mocap.animations.find((c) => c.name === 'mocap_run_jog'));
  const sprint = speed(mocap.animations.find((c) => c.name === 'mocap_run'));
  assert.ok(gaitUsable(run, walk), `run ${run} for walk ${walk}`);
  assert.ok(gaitUsable(sprint, walk), `sprint ${sprint} for walk ${walk}`);
  assert.equal(gaitUsable(walk * 1.4, walk), false);
  assert.equal(gaitUsable(walk * 1.4, walk, true), true);

  // Walking at that speed in the three-quarter view: the planted foot's
  // screen x barely moves.
  const holder = new THREE.Group();
  const yawG = new THREE.Group();
  holder.add(yawG);
  yawG.add(model);
  model.scale.setScalar(S);
  yawG.rotation.y = LIFE_YAW;
  mixer.stopAllAction();
  const a = mixer.clipAction(walkClip);
  a.reset();
  a.play();
  const n = Math.round(walkClip.duration * 60);
  const feet = { L: [], R: [] };
  const v = new THREE.Vector3();
  for (let i = 0; i < n; i++) {
    mixer.setTime(i / 60);
    holder.position.x = walk * Math.abs(Math.sin(LIFE_YAW)) * (i / 60);
    holder.updateMatrixWorld(true);
    for (const f of ['L', 'R']) feet[f].push(bones[`${f}_Foot`].getWorldPosition(v).clone());
  }
  for (const f of ['L', 'R']) {
    const low = Math.min(...feet[f].map((p) => p.y));
    // Each stretch of samples with the foot down is one step (the loop's end
    // starts a new one).
    const steps = [];
    feet[f].forEach((p, i) => {
      if (p.y - low > 0.012 * PX) return;
      const last = steps.at(-1);
      if (last && last.i === i - 1) { last.xs.push(p.x); last.i = i; } else steps.push({ i, xs: [p.x] });
    });
    const long = steps.filter((st) => st.xs.length > 5);
    assert.ok(long.length > 0, `${f} foot never planted`);
    for (const st of long) {
      const slide = Math.max(...st.xs) - Math.min(...st.xs);
      assert.ok(slide < 0.1 * PX, `${f} foot slides ${slide.toFixed(1)} pt over ${st.xs.length} samples`);
    }
  }
});

test('Jolter\'s main model has the page\'s bones, and no clip the page would refuse to keep', async () => {
  const main = await loadGlb('hero-jolter', 'jolter.glb');
  const names = new Set();
  main.scene.traverse((o) => names.add(o.name));
  for (const b of ['Pelvis', 'Head', 'NeckTwist01', 'NeckTwist02', 'Spine02', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase']) assert.ok(names.has(b), b);
  const kept = main.animations.filter((c) => !isRunName(c.name)).map((c) => c.name);
  for (const c of ['idle', 'walk', 'fall', 'wave', 'ledge_sit', 'ledge_sit_enter', 'ledge_sit_exit']) assert.ok(kept.includes(c), c);
});

test('Corvan\'s model, when built, has the page\'s bones and the clips behind his page names', async (t) => {
  let main;
  try {
    if (!fs.existsSync(await filePath('hero-corvan', 'corvan.glb'))) throw new Error('not built');
    main = await loadGlb('hero-corvan', 'corvan.glb');
  } catch (e) {
    t.skip('no corvan.glb in this build');
    return;
  }
  const names = new Set();
  main.scene.traverse((o) => names.add(o.name));
  for (const b of ['Pelvis', 'Head', 'NeckTwist01', 'L_Hand', 'R_Hand', 'L_Foot', 'R_Foot', 'L_ToeBase', 'R_ToeBase']) assert.ok(names.has(b), b);
  const clips = main.animations.map((c) => c.name);
  for (const c of ['mocap_walk', 'mocap_idle_look', 'mocap_wave', 'mocap_power_land']) assert.ok(clips.includes(c), c);
  assert.deepEqual(clips.filter(isBannedName), []);
});

// The look layer on Jolter's model as the page holds it (holder > tilt > yaw >
// model): the head ends up turned toward a pointer near it, never toward one
// behind him, and the undo gives the clip's pose back.
test('the look layer turns Jolter\'s head toward the pointer and undoes it', async () => {
  const { lookRig, lookStep } = await import('../../src/3d/kit/look.js');
  const { TILT } = await import('../../src/3d/kit/rules.js');
  const main = await loadGlb('hero-jolter', 'jolter.glb');
  const model = main.scene.clone(true);
  const bones = {};
  model.traverse((o) => { if (o.isBone) bones[o.name] = o; });
  const mixer = new THREE.AnimationMixer(model);
  mixer.clipAction(main.animations.find((c) => c.name === 'idle')).play();
  mixer.setTime(0);
  model.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(model, true);
  const S = PX / (box.max.y - box.min.y);
  const rig = lookRig(THREE, model, bones.NeckTwist01, bones.Head);
  const holder = new THREE.Group();
  const tilt = new THREE.Group();
  const yawG = new THREE.Group();
  holder.add(tilt);
  tilt.add(yawG);
  yawG.add(model);
  tilt.rotation.x = TILT;
  model.scale.setScalar(S);
  holder.position.set(500, 100, 0);
  const fwdOf = () => rig.headAngles();
  // Pointers near the head: ahead low, behind-side and above; both ways he faces.
  const spots = [[0.2, -1.5], [-0.6, 0.3], [0.3, 1.8]];
  for (const face of [1, -1]) for (const [dx, dy] of spots) {
    yawG.rotation.y = face * LIFE_YAW;
    holder.updateMatrixWorld(true);
    const [ay0, ap0] = fwdOf();
    const head = rig.headPoint();
    const L = makeLook(PX, () => 0.99);
    const p = { x: head.x + face * dx * PX, y: head.y + dy * PX };
    L.pointer = { ...p, t: 0 };
    const [ty, tp] = rig.dirTo({ ...p, z: head.z + 0.8 * PX });
    let ay = ay0;
    let ap = ap0;
    for (let i = 0; i < 40; i++) {
      rig.undo();
      lookStep(L, rig, { clock: 0.5 + i / 30, dt: 1 / 30, allowed: true, cat: null, clip: 'idle', viewerClip: () => false, px: PX });
      L.pointer.t = 0.5 + i / 30;
      [ay, ap] = fwdOf();
    }
    const before = Math.hypot(ty - ay0, tp - ap0);
    const after = Math.hypot(ty - ay, tp - ap);
    assert.ok(after < before - 0.15, `face ${face} at ${dx},${dy}: ${before.toFixed(2)} -> ${after.toFixed(2)}`);
    rig.undo();
    const [back] = fwdOf();
    assert.ok(Math.abs(back - ay0) < 1e-6, 'undo gives the clip pose back');
  }
  // A pointer straight behind the head is not looked at.
  yawG.rotation.y = LIFE_YAW;
  holder.updateMatrixWorld(true);
  const head = rig.headPoint();
  const L = makeLook(PX, () => 0.99);
  const [ay0] = fwdOf();
  const behind = { x: head.x - 2 * PX, y: head.y, z: head.z - 3 * PX };
  const [ty] = rig.dirTo(behind);
  assert.ok(Math.abs(ty - ay0) > 1.9, 'the test point is behind him');
  L.glance = { kind: 'window', point: [behind.x, behind.y, behind.z - head.z], until: 10 };
  for (let i = 0; i < 20; i++) {
    rig.undo();
    lookStep(L, rig, { clock: i / 30, dt: 1 / 30, allowed: true, cat: null, clip: 'idle', viewerClip: () => false, px: PX });
  }
  assert.ok(Math.abs(L.oy) < 0.001 && Math.abs(L.op) < 0.001);
});
