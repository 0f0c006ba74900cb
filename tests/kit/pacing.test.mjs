// Draw pacing and the renderer choice of the companion pages.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PACE, drawDue, drawPacer, largestMove, rendererPolicy } from '../../src/3d/kit/pacing.js';

test('a frame is drawn when something shows a change, else only at the slow rate', () => {
  const calm = { first: false, held: false, viewChanged: false, moved: 0.2, sinceMs: 40 };
  const cases = [
    ['a barely changed pose, drawn a moment ago', {}, false],
    ['the first frame', { first: true }, true],
    ['a drag, even with the pointer still', { held: true, moved: 0 }, true],
    ['a canvas moved or resized', { viewChanged: true }, true],
    ['a body point a whole point away', { moved: PACE.MOVE_PT }, true],
    ['a move that cannot be told', { moved: NaN }, true],
    ['a barely changed pose, last drawn at the slow rate', { sinceMs: PACE.SLOW_MS }, true],
    ['a barely changed pose, just under the slow rate', { sinceMs: PACE.SLOW_MS - 1 }, false],
    ['a page\'s own slower rate, not yet due', { sinceMs: 999, slowMs: 1000 }, false],
    ['a page\'s own slower rate, due', { sinceMs: 1000, slowMs: 1000 }, true],
    ['a page\'s own slower rate still draws a move at once', { sinceMs: 40, slowMs: 1000, moved: PACE.MOVE_PT }, true],
  ];
  for (const [what, change, due] of cases) assert.equal(drawDue({ ...calm, ...change }), due, what);
});

test('the largest move between two lists of points', () => {
  assert.equal(largestMove([{ x: 0, y: 0 }, { x: 5, y: 5 }], [{ x: 3, y: 4 }, { x: 5, y: 6 }]), 5);
  assert.equal(largestMove([{ x: 1, y: 1 }], [{ x: 1, y: 1 }]), 0);
  assert.equal(largestMove([{ x: 1, y: 1 }], []), Infinity);
  assert.equal(largestMove(null, [{ x: 1, y: 1 }]), Infinity);
});

// Three seconds of behaviour frames at 30 per second through one pacer.
function drawnIn(poseAt, { held = () => false, viewAt = () => [0, 0, 200, 200, 1080] } = {}) {
  const pacer = drawPacer();
  let drawn = 0;
  for (let i = 0; i < 90; i++) {
    const t = i * 1000 / 30;
    if (pacer.next(t, { pts: poseAt(t), held: held(t), view: viewAt(t) })) drawn += 1;
  }
  return drawn;
}

test('a held pose is drawn a few times a second, a walk and a drag every frame', () => {
  // Breathing in place: a hand sways a third of a point.
  const held = (t) => [{ x: 500, y: 60 }, { x: 520 + 0.3 * Math.sin(t / 300), y: 100 }];
  const n = drawnIn(held);
  assert.ok(n >= 3000 / PACE.SLOW_MS && n <= 20, `${n} of 90 frames drawn`);
  // A walk at 95 points a second: about 3 points a frame.
  assert.equal(drawnIn((t) => [{ x: 500 + 0.095 * t, y: 60 }, { x: 520 + 0.095 * t, y: 100 }]), 90);
  // A drag drawn every frame even while the pointer rests.
  assert.equal(drawnIn(() => [{ x: 500, y: 300 }], { held: () => true }), 90);
  // A slow sway adds up: drawn once the hand is a point from its last picture.
  const sway = drawnIn((t) => [{ x: 500 + t / 150, y: 60 }]);
  assert.ok(sway > drawnIn(held), `${sway} frames of a slow sway drawn`);
  // A refit of the canvas is drawn on its own frame.
  let refits = 0;
  const pacer = drawPacer();
  pacer.next(0, { pts: [{ x: 0, y: 0 }], view: [0, 0, 100, 100, 1080] });
  if (pacer.next(33, { pts: [{ x: 0, y: 0 }], view: [40, 0, 100, 100, 1080] })) refits += 1;
  if (pacer.next(66, { pts: [{ x: 0, y: 0 }], view: [40, 0, 100, 100, 900] })) refits += 1;
  assert.equal(refits, 2);
});

test('software GL renderers get no multisampling; a graphics card and an unknown one keep it', () => {
  const cases = [
    ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
    ['Gallium 0.4 on llvmpipe (LLVM 3.4, 128 bits)', true],
    ['softpipe', true],
    ['Gallium 0.4 on softpipe', true],
    ['Software Rasterizer', true],
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', true],
    ['Mesa Intel(R) UHD Graphics 620 (KBL GT2)', false],
    ['AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)', false],
    ['NVIDIA GeForce GTX 1060/PCIe/SSE2', false],
    ['', false],
    [undefined, false],
  ];
  for (const [name, software] of cases) {
    assert.deepEqual(rendererPolicy(name), { name: name || '', software, antialias: !software }, String(name));
  }
});
