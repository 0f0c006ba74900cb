// The hash and noise behind Corvan's dissolve and effects, and the doorway
// particles, against values worked out by hand (the derivations are in the
// comments: 32-bit products taken mod 2^32, as the shader's uint does).
import test from 'node:test';
import assert from 'node:assert/strict';
import { disHash, disN, h, burnIn, burnOut, emberAlpha } from '../../src/3d/hero-corvan/ember-common.js';
import { particles } from '../../src/3d/hero-corvan/travel-base.js';

const near = (a, b, eps = 1e-9) => Math.abs(a - b) < eps;

test('disHash: the 32-bit lattice hash, wrap-around for negative and large coordinates', () => {
  const rows = [
    // (1, 0): h = 374761393; h ^ h>>13 = 374761393 ^ 45747 = 374789378;
    // x 1274126177 mod 2^32 = 2182411202; ^ >>16 (33301) = 2182377942; / 2^32
    [1, 0, 2182377942],
    // (0, 1): h = 668265263; ^ >>13 (81575) = 668325256; x ... mod 2^32 = 3299696776; ^ >>16 (50349) = 3299714085
    [0, 1, 3299714085],
    // (1, 1): h = 374761393 + 668265263 = 1043026656; ^ >>13 (127322) = 1042981818;
    // x ... mod 2^32 = 2851245946; ^ >>16 (43506) = 2851219080
    [1, 1, 2851219080],
    // (-1, 0): i as unsigned is 4294967295; 4294967295 x 374761393 mod 2^32 = 2^32 - 374761393 = 3920205903;
    // ^ >>13 (478540) = 3920549123; x ... mod 2^32 = 2321453859; ^ >>16 (35422) = 2321422717
    [-1, 0, 2321422717],
    [0, 0, 0],
  ];
  for (const [i, j, u] of rows) assert.equal(disHash(i, j), u / 4294967296, `(${i}, ${j})`);
  assert.equal(disHash(2 ** 32 + 1, 0), disHash(1, 0));
  // a particle's number: h(0, 4) = disHash(13, 418923)
  assert.equal(h(0, 4), disHash(13, 104729 * 4 + 7));
  assert.ok(near(h(0, 4), 0.6270419824868441));
});

test('disN: the lattice values at the corners, smoothstep weights between', () => {
  assert.equal(disN(1, 0), disHash(1, 0));
  assert.equal(disN(-1, 0), disHash(-1, 0));
  // half way from (0, 0) to (1, 0): smoothstep(0.5) = 0.5
  assert.ok(near(disN(0.5, 0), disHash(1, 0) / 2));
  // a quarter: smoothstep(0.25) = 0.15625
  assert.ok(near(disN(0, 0.25), 0.15625 * disHash(0, 1)));
});

const A = { x: 500, top: 100, H: 120, role: 'A', air: false };

test('a doorway\'s particles: the first billow of doorway A at frame 20, a billow of doorway B at frame 6', () => {
  // Billow 0 of A: born at frame 10, life 40 + 14 h(0, 4) = 48.7786; angle 2 pi h(0, 5);
  // r0 = 0.75 H (1 - ((10 - 8) / 12)^2.2) = 88.2529;
  // x = 500 + cos(angle) (0.12 H + 0.32 r0) = 524.0633; y = max(top + 0.12 H, heart + sin(angle) (0.2 H + 0.6 r0)) = 229.5277;
  // radius (0.15 + 0.07 h(0, 8)) H = 23.7929; alpha 0.8 (age 10 of 48.8 is before the fade)
  const p = particles(A, 20, -1, true);
  const b0 = p.under.find((q) => q.kind === 'billow' && q.i === 0);
  assert.ok(near(b0.x, 524.0633457128686) && near(b0.y, 229.52773647340834) && near(b0.r, 23.792873810604213) && near(b0.a, 0.8));
  // Billow 3 of B at frame 6: v = 0.35, age 5.55; x = 500 + (h(3, 21) - 0.5) 0.22 H = 503.5360;
  // y = 100 + (0.08 + 0.84 x 0.35) H = 144.88; radius (0.1 + 0.04 h(3, 22)) H = 14.6454; alpha 0.8
  const q = particles({ ...A, role: 'B' }, 6, -1, true);
  const b3 = q.under.find((o) => o.i === 3);
  assert.ok(near(b3.x, 503.5359630605206) && near(b3.y, 144.88) && near(b3.r, 14.645418770983817) && near(b3.a, 0.8));
  // the burn curves: frame 14 is half way in, local frame 11 half way out
  assert.ok(near(burnIn(14), 0.5 ** 2.2) && near(burnOut(11), 1 - 0.5 ** 1.5));
});

test('particles are a formula: the same doorway and frame give the same particles every time', () => {
  for (const role of ['A', 'B', 'P']) for (const f of [0, 7, 19, 33, 61]) {
    const one = JSON.stringify(particles({ ...A, role }, f, f > 40 ? f - 40 : -1, true));
    assert.equal(JSON.stringify(particles({ ...A, role }, f, f > 40 ? f - 40 : -1, true)), one, `${role} ${f}`);
  }
});

test('from the air doorway A runs 6 frames ahead and leaves no ash; an ash mark otherwise', () => {
  const grounded = particles(A, 30, -1, true);
  assert.ok(grounded.under.some((q) => q.kind === 'ash'));
  const air = particles({ ...A, air: true }, 24, -1, true);
  assert.ok(!air.under.some((q) => q.kind === 'ash'));
  const strip = (p) => JSON.stringify(p.under.filter((q) => q.kind !== 'ash').concat(p.over));
  assert.equal(strip(air), strip(grounded));
});

test('on a light desk an ember is all or nothing; the heart ember fades over 2 frames after the close', () => {
  assert.deepEqual([emberAlpha(0.3, false), emberAlpha(0.4, false), emberAlpha(0.3, true)], [0, 1, 0.3]);
  const light = particles(A, 30, -1, false);
  for (const e of light.over.filter((q) => q.kind === 'ember')) assert.ok(e.a === 0 || e.a === 1, `${e.a}`);
  const heart = (f, c) => particles(A, f, c, true).over.find((q) => q.kind === 'heart');
  assert.equal(heart(3, -1), undefined);
  assert.deepEqual([heart(6, -1).a, heart(6, -1).r], [0.45, 1]);
  // burnIn(19) = (11/12)^2.2 = 0.826, not yet past 0.85; burnIn(20) = 1
  assert.deepEqual([heart(19, -1).a, heart(19, -1).r], [0.9, 1]);
  assert.deepEqual([heart(20, -1).a, heart(20, -1).r], [0.9, 1.6]);
  assert.ok(heart(21, 1).a === 0.5 && near(heart(21, 1).r, 1.2));
  assert.equal(heart(22, 2), undefined);
});

test('an ink pool fades in over 2 frames and out over 8 after its close', () => {
  const P = { ...A, role: 'P' };
  const pool = (f, c) => (particles(P, f, c, true).under.find((q) => q.kind === 'pool') || { a: 0 }).a;
  assert.deepEqual([pool(0, -1), pool(1, -1), pool(5, -1)], [0, 0.85 * 0.5, 0.85]);
  assert.ok(near(pool(14, 4), 0.85 * 0.5));
  assert.equal(pool(20, 8), 0);
});

test('a doorway draws only into its role\'s box, cut at its ceiling; it goes 62 frames after its close', async () => {
  const { drawBox, DoorFX } = await import('../../src/3d/hero-corvan/fx-ember-still.js');
  assert.deepEqual(drawBox({ x: 500, top: 100, H: 120, role: 'B' }).map((v) => +v.toFixed(4)), [467.6, 532.4, 92.8, 223.6]);
  assert.equal(drawBox({ x: 500, top: 100, H: 120, role: 'A', ceil: 200 })[3], 200);
  assert.equal(drawBox({ x: 500, top: 100, H: 120, role: 'A', ceil: 50 })[3], 100 - 15.6 + 1, 'never below its bottom + 1 pt');
  // the canvases: a document that counts them
  let live = 0;
  const doc = {
    createElement: () => ({ style: {}, getContext: () => new Proxy({}, { get: (o, k) => (k in o ? o[k] : () => ({ addColorStop() {} })), set: (o, k, v) => { o[k] = v; return true; } }) }),
    body: { appendChild: (e) => { live += 1; e.parentNode = { removeChild: () => { live -= 1; } }; } },
  };
  const fx = new DoorFX(doc, () => ({ h: 1080 }));
  const d = fx.open(500, 100, 120, 'A', 0, {});
  fx.frame(0.5, true, 2);
  assert.equal(live, 2);
  assert.deepEqual([d.canvases[0].width, d.canvases[0].height, d.canvases[0].style.zIndex, d.canvases[1].style.zIndex, d.canvases[0].style.pointerEvents], [288, 365, '1', '3', 'none']);
  fx.close(d, 1);
  assert.equal(d.closeAt, 30);
  fx.frame(1 + 61 / 30, true, 2);
  assert.equal(live, 2);
  fx.frame(1 + 62 / 30 + 0.001, true, 2);
  assert.deepEqual([live, fx.list.length], [2, 0]);
  assert.deepEqual(d.canvases, null);
  const kept = fx.pool[0];
  assert.deepEqual(kept.map((c) => [c.width, c.height, c.style.display]), [[1, 1, 'none'], [1, 1, 'none']], 'hidden and shrunk');
  // the next doorways take the kept pair first; past four kept pairs, canvases leave the page
  const ds = [0, 1, 2, 3, 4].map((i) => fx.open(300 + 100 * i, 100, 120, 'B', 4, {}));
  fx.frame(4.5, true, 2);
  assert.equal(ds[4].canvases, kept);
  assert.equal(kept[0].style.display, '');
  assert.equal(live, 10);
  for (const x of ds) fx.close(x, 4.5);
  fx.frame(4.5 + 63 / 30, true, 2);
  assert.deepEqual([live, fx.pool.length], [8, 4]);
});

test('the gather: 16 frames of smoke closing in and embers drawn inward, its canvases from a pool of 4', async () => {
  const { gatherParticles, PowerFX } = await import('../../src/3d/hero-corvan/fx-family.js');
  const ev = { x: 500, top: 100, H: 120, seed: 1 };
  const first = gatherParticles(ev, 1, true);
  const late = gatherParticles(ev, 14, true);
  const spread = (p) => Math.max(...p.under.map((b) => Math.abs(b.x - 500)));
  assert.ok(spread(late) < spread(first), 'the smoke closes in');
  assert.ok(first.over.every((e) => e.a >= 0 && e.a <= 1));
  assert.equal(JSON.stringify(gatherParticles(ev, 9, false)), JSON.stringify(gatherParticles(ev, 9, false)));
  // canvases put on the page (sprites are not)
  let placed = 0;
  const doc = { createElement: () => ({ style: {}, width: 0, height: 0, getContext: () => new Proxy({}, { get: (o, k) => (k in o ? o[k] : () => ({ addColorStop() {} })), set: (o, k, v) => { o[k] = v; return true; } }) }), body: { appendChild() { placed += 1; } } };
  const fx = new PowerFX(doc, () => ({ h: 1080 }));
  assert.equal(placed, 8, 'four pairs made up front');
  for (let i = 0; i < 4; i++) fx.gather(500, 100, 120, 0);
  fx.frame(0.1, true, 1);
  assert.equal(placed, 8, 'no new pair for four gathers');
  fx.frame(17 / 30, true, 1);
  assert.deepEqual([fx.list.length, fx.pool.length], [0, 4]);
});
