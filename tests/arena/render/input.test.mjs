// Pointer drags of the desk's windows: which window a press takes, and the commands a drag sends.
import test from "node:test";
import assert from "node:assert/strict";
import { windowAt, createDrag } from "../../../src/arena/render/input.js";

const wins = [
  { x: 100, y: 100, w: 200, h: 100, z: 1 },
  { x: 150, y: 150, w: 200, h: 100, z: 3 },
  { x: 150, y: 150, w: 200, h: 100, z: 3 },
  { x: 600, y: 100, w: 100, h: 100, z: 2, fixed: true },
];

test("a press takes the front-most window there, right and bottom edges left out", () => {
  const table = [
    [120, 120, 0], [160, 160, 1], [299, 199, 1], [100, 100, 0], [300, 120, -1], [120, 200, -1],
    [349, 249, 1], [350, 160, -1], [650, 150, 3], [50, 50, -1],
  ];
  for (const [x, y, want] of table) assert.equal(windowAt(wins, x, y), want, `${x},${y}`);
  assert.equal(windowAt([], 1, 1), -1);
});

test("a drag sends its place once per change, kept inside the world and rounded", () => {
  const d = createDrag();
  assert.equal(d.press({ x: 650, y: 150 }, wins), "fixed");
  assert.equal(d.grabbed, -1);
  d.move({ x: 700, y: 200 });
  assert.equal(d.take(), null);
  assert.equal(d.press({ x: 50, y: 50 }, wins), "none");

  assert.equal(d.press({ x: 160, y: 160 }, wins), "grab");
  assert.equal(d.grabbed, 1);
  assert.equal(d.take(), null, "a press alone moves nothing");
  d.move({ x: 160, y: 160 });
  assert.equal(d.take(), null);
  d.move({ x: 200.4, y: 170.6 });
  assert.deepEqual(d.take(), { w: 1, x: 190, y: 161 });
  assert.equal(d.take(), null, "held still: nothing more");
  d.move({ x: 200.3, y: 170.7 });
  assert.equal(d.take(), null, "the same whole place");
  d.move({ x: -500, y: 5000 });
  assert.deepEqual(d.take(), { w: 1, x: 0, y: 800 });
  d.move({ x: 5000, y: -500 });
  assert.deepEqual(d.take(), { w: 1, x: 1400, y: 0 });
  d.move({ x: 400, y: 400 });
  d.release();
  assert.equal(d.take(), null, "a release drops what was not taken");
  assert.equal(d.grabbed, -1);
});
