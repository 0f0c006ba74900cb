import test from "node:test";
import assert from "node:assert/strict";
import { rngNext, rngInt, seedRng, hash, clone, computeSegments, segs } from "../../../src/arena/sim/world.js";

// Known answers worked out with arbitrary-precision arithmetic straight from the definitions
// (P = 16777619, offset basis O = 0x811c9dc5, everything taken mod 2^32), not from this code.
test("seedRng spreads the seed's four bytes with FNV-1a", () => {
  const table = [
    // Four zero bytes: each xor does nothing, so h = O * P^4 = 0x811c9dc5 * 0x502c3f11 = 0x4b95f515.
    [0, 1268118805],
    // First byte 1: (O ^ 1) = 0x811c9dc4, then * P, then three zero bytes: 0xfb69b604, as int32.
    [1, -76958204],
    // -1 is bytes ff ff ff ff: 0xe3160fb1, as int32.
    [-1, -485093455],
    // 2^32 + 1 wraps to 1 before the bytes are taken.
    [4294967297, -76958204],
  ];
  for (const [seed, want] of table) assert.equal(seedRng(seed), want, `seed ${seed}`);
});

test("rngNext is mulberry32 and advances the state it is handed", () => {
  // From rng = seedRng(0) = 0x4b95f515:
  //   s = 0x4b95f515 + 0x6d2b79f5 = 0xb8c16f0a (stored back, int32 -1195282678)
  //   t = (s ^ s>>>15) * (s | 1) = 0x020647d8
  //   t = (t + (t ^ t>>>7) * (t | 61)) ^ t, the product being 0x113395fb, = 0x113f9a0b
  //   out = t ^ t>>>14 = 289398517
  // The next two draws continue the same way: s = 0x25ece8ff gives 3543548565, s = 0x931862f4
  // gives 60984637.
  const o = { rng: seedRng(0) };
  assert.equal(rngNext(o), 289398517);
  assert.equal(o.rng, -1195282678);
  assert.equal(rngNext(o), 3543548565);
  assert.equal(o.rng, 636283135);
  assert.equal(rngNext(o), 60984637);
  assert.equal(o.rng, -1827118348);
  // rngInt is the draw modulo n: 289398517 % 10 = 7, 3543548565 % 7 = 4.
  const q = { rng: seedRng(0) };
  assert.equal(rngInt(q, 10), 7);
  assert.equal(rngInt(q, 7), 4);
});

test("hash feeds the canonical walk through FNV-1a", () => {
  // Each value's bytes, then FNV-1a over them (integers are four bytes, lowest first).
  const table = [
    ["null", null, 84696351], // [0]
    ["absent", undefined, 84696351], // [0]
    ["true", true, 1551600396], // [2, 1]
    ["false", false, 1568378015], // [2, 0]
    ["0", 0, 3412691020], // [1, 0,0,0,0]
    ["-1", -1, 1725699304], // [1, ff,ff,ff,ff]
    ["int32 min", -2147483648, 1265258956], // [1, 0,0,0,80]
    ["string", "ab", 56179379], // [3, 2,0,0,0, 61,0,0,0, 62,0,0,0]
    ["empty list", [], 4151554307], // [4, 0,0,0,0]
    ["list", [null, true], 1890337926], // [4, 2,0,0,0, 0, 2,1]
    ["empty record", {}, 2966186304], // [5, 0,0,0,0]
    ["record", { a: 1 }, 3128675332], // [5, 1,0,0,0, 3,1,0,0,0,61,0,0,0, 1,1,0,0,0]
    ["cache keys skipped", { a: 1, _seg: [1, 2], _x: 0.5 }, 3128675332],
    // Keys sorted by UTF-16 units: "B" (0x42) before "a" (0x61), whatever the insertion order.
    ["sorted keys", { a: 1, B: 2 }, 2045667332],
    ["sorted keys, other order", { B: 2, a: 1 }, 2045667332],
    // A present key with an absent value still counts: [5, 1,0,0,0, "a", 0].
    ["present but absent", { a: undefined }, 1587106354],
  ];
  for (const [name, value, want] of table) assert.equal(hash(value), want, name);
});

test("hash refuses what is not an int32 or plain data", () => {
  const table = [
    [{ players: [{ x: 0.5 }] }, "hash: not an int32 in sim state: 0.5"],
    [[2147483648], "hash: not an int32 in sim state: 2147483648"],
    [{ a: NaN }, "hash: not an int32 in sim state: NaN"],
    [{ a: () => 1 }, "hash: unsupported value in sim state"],
    [{ a: 1n }, "hash: unsupported value in sim state"],
  ];
  for (const [value, message] of table) assert.throws(() => hash(value), { message });
});

test("clone copies deeply and leaves the cache keys out", () => {
  const s = { a: [1, { b: 2, _c: 3 }], _seg: [{ w: 0 }], d: null, e: "x" };
  const c = clone(s);
  assert.deepEqual(c, { a: [1, { b: 2 }], d: null, e: "x" });
  c.a[1].b = 9;
  assert.equal(s.a[1].b, 2);
});

test("computeSegments cuts a top where a window in front covers its line", () => {
  const A = { x: 100, y: 500, w: 400, h: 100, z: 1 };
  const table = [
    ["alone", [A], [[0, 500, 100, 500]]],
    ["front window splits it", [A, { x: 200, y: 450, w: 100, h: 100, z: 2 }],
      [[0, 500, 100, 200], [0, 500, 300, 500], [1, 450, 200, 300]]],
    ["front window covers the left end", [A, { x: 50, y: 500, w: 100, h: 10, z: 2 }],
      [[0, 500, 150, 500], [1, 500, 50, 150]]],
    // V.y + V.h === A.y: its bottom edge only touches the top line, which stays whole.
    ["bottom edge touching", [A, { x: 200, y: 400, w: 100, h: 100, z: 2 }],
      [[0, 500, 100, 500], [1, 400, 200, 300]]],
    ["front window below the line", [A, { x: 200, y: 501, w: 100, h: 100, z: 2 }],
      [[0, 500, 100, 500], [1, 501, 200, 300]]],
    // A window behind never hides a top, however it lies.
    ["window behind", [A, { x: 200, y: 450, w: 100, h: 100, z: 0 }],
      [[0, 500, 100, 500], [1, 450, 200, 300]]],
    // Columns [V.x, V.x + w) are cut, so a window ending at A.x leaves it whole.
    ["ends where the top starts", [A, { x: 0, y: 450, w: 100, h: 100, z: 2 }],
      [[0, 500, 100, 500], [1, 450, 0, 100]]],
    ["fully hidden", [A, { x: 0, y: 450, w: 600, h: 100, z: 2 }], [[1, 450, 0, 600]]],
  ];
  for (const [name, wins, want] of table) {
    const got = computeSegments(wins).map((s) => [s.w, s.y, s.a, s.b]);
    assert.deepEqual(got, want, name);
  }
});

test("segs computes once per layout and again after the cache is emptied", () => {
  const state = { windows: [{ x: 0, y: 10, w: 50, h: 5, z: 1 }], _seg: null };
  const first = segs(state);
  assert.equal(segs(state), first);
  state.windows[0].x = 20;
  state._seg = null;
  assert.deepEqual(segs(state).map((s) => [s.a, s.b]), [[20, 70]]);
});
