import test from "node:test";
import assert from "node:assert/strict";
import { letterbox, screenToWorld, worldToScreen, scissorBox, WORLD_W, WORLD_H, TASKBAR_H } from "../../../src/arena/render/coords.js";

test("the letterbox keeps the world's aspect, centred", () => {
  assert.deepEqual([WORLD_W, WORLD_H, TASKBAR_H], [1600, 900, 48]);
  const table = [
    [1280, 720, { scale: 0.8, x: 0, y: 0, w: 1280, h: 720 }],
    [1000, 1000, { scale: 0.625, x: 0, y: 218.75, w: 1000, h: 562.5 }],
    [3200, 900, { scale: 1, x: 800, y: 0, w: 1600, h: 900 }],
    [0, 600, { scale: 0, x: 0, y: 0, w: 0, h: 0 }],
    [800, -1, { scale: 0, x: 0, y: 0, w: 0, h: 0 }],
    [NaN, 600, { scale: 0, x: 0, y: 0, w: 0, h: 0 }],
  ];
  for (const [w, h, want] of table) assert.deepEqual(letterbox(w, h), want, `${w} x ${h}`);
});

test("screen and world points map both ways; the bars are outside", () => {
  const lb = letterbox(1000, 1000);
  const table = [
    [500, 500, { x: 800, y: 450, inside: true }],
    [0, 218.75, { x: 0, y: 0, inside: true }],
    [1000, 781.25, { x: 1600, y: 900, inside: true }],
    [500, 100, { x: 800, y: -190, inside: false }],
    [500, 900, { x: 800, y: 1090, inside: false }],
  ];
  for (const [sx, sy, want] of table) assert.deepEqual(screenToWorld(lb, sx, sy), want, `${sx}, ${sy}`);
  assert.deepEqual(worldToScreen(lb, 800, 450), { x: 500, y: 500 });
  assert.deepEqual(worldToScreen(lb, 1600, 0), { x: 1000, y: 218.75 });
  const none = screenToWorld(letterbox(0, 600), 10, 10);
  assert.ok(Number.isNaN(none.x) && Number.isNaN(none.y));
  assert.equal(none.inside, false);
});

test("the drawing rectangle is the letterbox counted from the canvas bottom", () => {
  const table = [
    [1280, 720, { x: 0, y: 0, w: 1280, h: 720 }],
    [1000, 1000, { x: 0, y: 218.75, w: 1000, h: 562.5 }],
    [3200, 900, { x: 800, y: 0, w: 1600, h: 900 }],
    [0, 600, { x: 0, y: 0, w: 0, h: 0 }],
  ];
  for (const [w, h, want] of table) assert.deepEqual(scissorBox(letterbox(w, h), h), want, `${w} x ${h}`);
  // Not centred (a caller's own box): the bottom gap is what GL counts from.
  assert.deepEqual(scissorBox({ scale: 0.5, x: 10, y: 20, w: 800, h: 450 }, 500), { x: 10, y: 30, w: 800, h: 450 });
});
