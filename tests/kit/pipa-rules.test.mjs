// Pipa's pure rules: the branch's geometry and message, the grower's posts,
// the ease and Chill's extra, the side the branch takes, her drawn pieces,
// her clip table and moments, the perch stretches, the
// ride check and the flight's lift over the others.
import test from 'node:test';
import assert from 'node:assert/strict';
import * as THREE from 'three';
import { geometry, shareOf, heldOf, slotX } from '../../src/3d/bluebird/branch.js';
import { makeGrower, ease, chillExtra, growFor } from '../../src/3d/bluebird/branchgrow.js';
import { chooseSide, onBand } from '../../src/3d/bluebird/birdbranch.js';
import { drawPiece, texturePaths, COLOURWAYS, SHEET_PX, SHEET_UNITS, dress } from '../../src/3d/bluebird/pipalook.js';
import { clipTable, measureMoments, PIPA_CLIPS } from '../../src/3d/bluebird/pipaclips.js';
import { perchStretches, rideCheck, pickAct } from '../../src/3d/bluebird/birdlife.js';
import { obstacleLift } from '../../src/3d/bluebird/birdflight.js';

const SCR = { w: 1000, h: 800, floor: 40, menu: 25, left: 0, right: 1000 };

test('the branch for one bird on a 1000 x 800 screen: edge, base, span, line points and slot', () => {
  const g = geometry(SCR, 1, 1, 0);
  const s = shareOf(g);
  assert.equal(s.side, 1);
  assert.equal(s.edgeX, 1000);
  assert.equal(s.yb, Math.round(40 + 0.66 * (800 - 25 - 40)));
  assert.equal(s.L, 330);
  assert.deepEqual([s.a, s.b], [1000 - 330 + 34, 1000 - 70]);
  assert.equal(s.line.length, Math.ceil(330 / 4) + 1);
  assert.deepEqual(s.line[0], [1000, s.yb]);
  assert.deepEqual(s.line.at(-1), [670, s.yb - 10]);
  assert.deepEqual(s.th[0], [1000, 14]);
  assert.deepEqual(s.th.at(-1), [670, 4]);
  assert.equal(slotX(g, 0), 930 - 48);
  assert.deepEqual(heldOf(g), [[882 - 57.5, 882 + 57.5]]);
  // from the left the same stem runs the other way
  const l = geometry(SCR, 1, -1, 0);
  assert.deepEqual([l.a, l.b, slotX(l, 0)], [70, 296, 118]);
  // a 480 pt stem has the most points the message carries
  assert.equal(shareOf(geometry(SCR, 1, 1, 150)).line.length, 120);
});

test('the branch takes the edge with fewer windows up high, and gives way from a seam', () => {
  const high = (x0, x1) => ({ id: 1, x0, x1, top: 700, bottom: 300 });
  const cases = [
    [[], {}, 1],
    [[high(600, 1000)], {}, -1],
    [[high(0, 400)], {}, 1],
    [[{ ...high(600, 1000), top: 300 }], {}, 1], // low windows do not count
    [[high(600, 1000)], { seamL: 1 }, 1],
    [[], { seamR: 1 }, -1],
  ];
  for (const [wins, seam, side] of cases) assert.equal(chooseSide({ ...SCR, ...seam }, wins).side, side, JSON.stringify([wins, seam]));
  assert.equal(chooseSide({ ...SCR, seamL: 1, seamR: 1 }, []).seams, true);
});

test('the grower: exactly two posts per change, a guest grows it by 80, it shrinks 3 s after nobody asks', () => {
  const g = makeGrower(growFor(1));
  const steps = [];
  const at = (t, want, band = false, chill = 0) => { const r = g.step(t, want, band, chill); steps.push([t, Math.round(r.extra), r.posts]); return r; };
  at(0, 0);
  at(100, 80);
  at(800, 80);
  at(1500, 80);
  at(2000, 0);
  at(4000, 0, true); // a body on the band holds the shrink
  at(4900, 0);
  at(7899, 0);
  at(7900, 0);
  at(9300, 0);
  assert.deepEqual(steps.map((s) => s[2]).flat(), [
    { grown: true, growing: 0 }, { grown: true, growing: 1 }, { grown: false, growing: 0 }, { grown: false, growing: 1 },
  ]);
  assert.equal(steps[3][1], 80);
  assert.ok(steps[2][1] > 40 && steps[2][1] < 80, 'half way it is growing');
  assert.equal(steps[7][1], 80, 'held until 3 s after the band cleared');
  assert.equal(steps[9][1], 0);
  assert.deepEqual([growFor(1), growFor(2), growFor(3)], [80, 205, 0]);
  // nothing to grow for: no posts at all
  const none = makeGrower(0);
  assert.deepEqual(none.step(0, 50, false, 0), { extra: 0, posts: [] });
});

test('the ease and the Chill extra', () => {
  assert.equal(ease(0), 0);
  assert.equal(ease(1), 1);
  assert.ok(Math.abs(ease(0.5) - 0.9) < 0.05, `${ease(0.5)}`);
  for (let k = 0.1; k < 1; k += 0.1) assert.ok(ease(k) > ease(k - 0.1));
  const cases = [
    [500, 226, 330, 1000, { extra: 274, max: 550 }],
    [1500, 226, 330, 1000, { extra: 550, max: 550 }],
    [100, 226, 330, 1000, { extra: 0, max: 550 }],
    [NaN, 226, 330, 1000, { extra: 0, max: 550 }],
    [500, 226, 330, 300, { extra: 0, max: 0 }],
  ];
  for (const [need, span0, L0, w, out] of cases) assert.deepEqual(chillExtra(need, span0, L0, w), out, `${need} on ${w}`);
});

test('a peer is on the band within 40 of the feet line over the span', () => {
  const g = geometry(SCR, 1, 1, 0);
  const br = { a: g.a, b: g.b, y: g.y };
  const y = g.y(800);
  const cases = [[[780, 820, y, y + 100], true], [[780, 820, y + 60, y + 120], false], [[100, 200, y, y + 100], false], [[600, 710, y - 30, y], true]];
  for (const [r, want] of cases) assert.equal(onBand(br, r), want, r.join());
});

test('her drawn pieces: the crow\'s smaller eye, the feathers\' fills, and paths only for a colouring she has', () => {
  const ctx = () => { const calls = []; return { calls, g: new Proxy({}, { get: (o, k) => (...a) => { calls.push([k, ...a]); return { addColorStop() {} }; }, set: (o, k, v) => { calls.push([`${k}=`, v]); return true; } }) }; };
  const radius = (id) => { const c = ctx(); drawPiece(c.g, 'eye', id); return c.calls.find((x) => x[0] === 'arc')[3]; };
  assert.deepEqual(['bluebird', 'canary', 'crow'].map(radius), [3.5, 3.5, 3.2]);
  for (const [i, want] of [[0, 'wing1'], [1, 'primary'], [4, 'wing1']]) {
    const c = ctx();
    drawPiece(c.g, `PipaWingPL${i}`, 'canary');
    assert.ok(c.calls.some((x) => x[0] === 'fillStyle=' && x[1] === COLOURWAYS.canary[want]), `feather ${i} ${want}`);
    // The whole sheet fills the texture, whatever size the texture is drawn at.
    const [, kx, , , ky] = c.calls.find((x) => x[0] === 'setTransform');
    assert.deepEqual([kx * SHEET_UNITS, ky * SHEET_UNITS], [SHEET_PX, SHEET_PX]);
  }
  assert.deepEqual(texturePaths('crow').head, 'tex/crow-head-noeye.png');
  assert.equal(texturePaths('crow', false).head, 'tex/crow-head.png');
  for (const bad of ['../../etc', 'toString', '', null, 'Crow']) assert.equal(texturePaths(bad), null, String(bad));
});

test('a new colouring lets go of the one she wore: its materials and textures are disposed, her own and the new one\'s kept', async () => {
  const m0 = new THREE.MeshStandardMaterial({ map: new THREE.Texture() });
  const root = new THREE.Group();
  for (const n of ['PipaBody', 'PipaHead', 'PipaWingPL0', 'PipaTailA', 'PipaEye', 'PipaEyeLid', 'PipaLegL', 'PipaBeakThin']) {
    const o = new THREE.Mesh(new THREE.BufferGeometry(), m0);
    o.name = n;
    root.add(o);
  }
  const gltf = { scene: root };
  const g2d = new Proxy({}, { get: () => () => ({ addColorStop() {} }), set: () => true });
  const ctx = { THREE, texture: async () => new THREE.Texture(), canvas: () => ({ getContext: () => g2d }) };
  const gone = new Set();
  const watch = (x) => x && x.addEventListener('dispose', () => gone.add(x));
  const dressing = () => {
    const out = new Set();
    root.traverse((o) => { if (o.isMesh) { out.add(o.material); if (o.material.map) out.add(o.material.map); } });
    for (const x of out) watch(x);
    return out;
  };
  await dress(gltf, 'bluebird', ctx);
  const first = dressing();
  await dress(gltf, 'crow', ctx);
  const second = dressing();
  assert.ok(first.size > 8);
  for (const x of first) assert.ok(gone.has(x), `${x.type} of the first colouring kept`);
  for (const x of second) assert.ok(!gone.has(x) && !first.has(x), `${x.type} of the new colouring`);
  watch(m0);
  watch(m0.map);
  await dress(gltf, 'canary', ctx);
  assert.ok(!gone.has(m0) && !gone.has(m0.map), 'her own material stays');
  for (const x of second) assert.ok(gone.has(x));
});

test('the clip map: her own clips under the rig\'s names, a missing one logged, looks additive against the neutral', () => {
  const track = (v) => new THREE.NumberKeyframeTrack('.scale[x]', [0, 1], [v, v]);
  const clip = (n, v = 1) => new THREE.AnimationClip(n, 1, [track(v)]);
  const lines = [];
  const t = clipTable(THREE, [clip('PipaM_fly', 2), clip('PipaM_aloft'), clip('PipaM_f-preen'), clip('Add_Neutral', 1), clip('Add_Look_Left', 3), clip('Idle_01_Short')], (l) => lines.push(l), 'flock0');
  assert.equal(t.get('Flying').name, 'Flying');
  assert.equal(t.get('Flying').tracks[0].values[0], 2);
  assert.equal(t.get('Glide').tracks[0].values[0], 2);
  assert.deepEqual(lines, ['flock0: no clip PipaR_f-preenwing, Cleaning_R stays the rig\'s']);
  assert.equal(t.get('Add_Look_Left').blendMode, THREE.AdditiveAnimationBlendMode);
  assert.equal(t.get('Add_Neutral').blendMode, THREE.NormalAnimationBlendMode);
  assert.deepEqual(Object.keys(PIPA_CLIPS), ['Flying', 'Glide', 'Flying_Hower', 'Cleaning_L', 'Cleaning_R']);
});

test('the moments from the samples: the hop window, the lift, the touch and the pin', () => {
  const ts = (f) => Array.from({ length: 91 }, (_, k) => ({ t: k / 90, y: f(k / 90) }));
  const m = measureMoments({
    jump: ts((t) => (t > 0.2 && t < 0.6 ? 0.5 : 0)),
    takeoff: ts((t) => (t > 0.3 ? -0.01 : 0.01)),
    landing: ts((t) => Math.abs(t - 0.25) - 0.3),
    landingLen: 1,
  }, 0, 10);
  assert.ok(Math.abs(m.ta - 0.2111) < 0.01 && Math.abs(m.tb - 0.5889) < 0.01, `${m.ta} ${m.tb}`);
  assert.ok(Math.abs(m.v - 20 / (m.tb - m.ta)) < 1e-9);
  assert.ok(Math.abs(m.tLift - 0.3111) < 0.01);
  assert.ok(Math.abs(m.tTouch - 0.25) < 0.012, `${m.tTouch}`);
  assert.ok(Math.abs(m.pin0 - 0.5) < 1e-9, `${m.pin0}`);
  // nothing measurable: the defaults
  assert.deepEqual(measureMoments({}, 0, 1), { ta: 0, tb: 0, v: 0, tLift: 0.24, tTouch: 0.2, pin0: 0 });
});

test('perch stretches, the ride check and the lift over another companion', () => {
  const w = (id, x0, x1, top, bottom = 100) => ({ id, x0, x1, top, bottom });
  assert.deepEqual(perchStretches([w(1, 100, 700, 400)], SCR), [{ id: 1, a: 100, b: 700, top: 400 }]);
  assert.deepEqual(perchStretches([w(2, 300, 400, 450, 380), w(1, 100, 700, 400)], SCR), [{ id: 1, a: 433, b: 700, top: 400 }], 'a front window cuts 33 wider');
  assert.deepEqual(perchStretches([w(1, 100, 700, 150), w(3, 0, 500, 700)], SCR), [], 'too low over the floor, too near the menu');
  assert.deepEqual(perchStretches([w(900000001, 300, 400, 450, 380), w(1, 100, 700, 400)], SCR).length, 1);
  const on = { kind: 'win', id: 1, x0: 100, top: 400 };
  const cases = [
    [[w(1, 130, 730, 400)], { act: 'ride', dx: 30, dy: 0 }],
    [[w(1, 350, 950, 400)], { act: 'spook', why: 'the window jumped away' }],
    [[], { act: 'spook', why: 'the window closed' }],
    [[w(1, 100, 700, 660)], { act: 'spook', why: 'the window jumped away' }],
    [[w(1, 100, 700, 520)], { act: 'ride', dx: 0, dy: 120 }],
    [[w(1, 100, 700, 649)], { act: 'spook', why: 'the window went up under the menu bar' }, 600],
  ];
  for (const [wins, want, top = 400] of cases) {
    const r = rideCheck({ ...on, top }, wins, SCR);
    delete r.w;
    assert.deepEqual(r, want, JSON.stringify(wins));
  }
  // flying at the height of a peer's upper half: over it by 50; far away: nothing
  assert.ok(Math.abs(obstacleLift(500, 180, [[480, 520, 40, 200]], 40, 680) - 70) < 1e-9);
  assert.equal(obstacleLift(900, 180, [[480, 520, 40, 200]], 40, 680), 0);
  assert.ok(obstacleLift(500, 300, [[480, 520, 400, 560]], 40, 680) < 0, 'under a high one with room below');
});

test('the act deck never plays the same act twice running and leaves out the acts of another column', () => {
  for (let i = 0; i < 200; i++) {
    const r = i / 200;
    assert.notEqual(pickAct(2, 'look', r), 'look');
    assert.ok(['look', 'preen', 'stand', 'turn90'].includes(pickAct(3, null, r)), 'typing: only the quiet acts');
    assert.ok(!['sip', 'bathe'].includes(pickAct(2, null, r)), 'no sip or bath at home');
  }
});
