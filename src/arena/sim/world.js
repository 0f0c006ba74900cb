// World constants, the state's random numbers, standable segments, clone and the state hash.
//
// Every simulation file loads two ways. As a plain page script the wrapper registers the
// exports in the page global BrambleArenaParts under the file's name, and `require` looks a
// path up in that registry by its last segment. Outside a page the file is a CommonJS module
// (the package.json beside it says so) and `require` is Node's own; the dead
// `0 && (module.exports = ...)` line at the end only tells Node's ES import which names exist.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["world.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function () {
  "use strict";

  const SUB = 16;
  const WORLD = Object.freeze({
    SUB,
    TICKS_PER_SEC: 60,
    WORLD_W: 1600 * SUB,
    WORLD_H: 900 * SUB,
    TASKBAR_Y: 852 * SUB,
    MIN_TOP: 96 * SUB,
    FOOT: 8 * SUB,
    GRAVITY: 12,
    MAX_FALL: 320,
    COYOTE: 6,
    JUMP_BUFFER: 6,
    DROP_TICKS: 10,
    MANTLE: 16 * SUB,
    FLAG_HALF: 12 * SUB,
    FLAG_H: 40 * SUB,
  });

  // Where a player stands: a window id, or one of these.
  const AIR = -2;
  const TB = -1;

  const FNV_OFFSET = 0x811c9dc5;
  const FNV_PRIME = 16777619;

  // mulberry32 on o.rng; the advanced state is stored back so every draw lives in `o`.
  function rngNext(o) {
    const s = (o.rng + 0x6d2b79f5) | 0;
    o.rng = s;
    let t = Math.imul(s ^ (s >>> 15), s | 1);
    t = (t + Math.imul(t ^ (t >>> 7), t | 61)) ^ t;
    return (t ^ (t >>> 14)) >>> 0;
  }

  function rngInt(o, n) {
    return rngNext(o) % n;
  }

  // FNV-1a over the seed's four bytes, lowest first, so near seeds start far apart.
  function seedRng(seed) {
    const v = seed | 0;
    let h = FNV_OFFSET;
    for (let k = 0; k < 32; k += 8) h = Math.imul(h ^ ((v >>> k) & 255), FNV_PRIME);
    return h | 0;
  }

  function clamp(v, lo, hi) {
    return v < lo ? lo : v > hi ? hi : v;
  }

  // The parts of each window's top line that no window in front of it hides.
  function computeSegments(wins) {
    const out = [];
    for (let ai = 0; ai < wins.length; ai++) {
      const A = wins[ai];
      let spans = [A.x, A.x + A.w];
      for (let vi = 0; vi < wins.length && spans.length; vi++) {
        const V = wins[vi];
        if (vi === ai || !(V.z > A.z) || !(V.y <= A.y && A.y < V.y + V.h)) continue;
        const l = V.x;
        const r = V.x + V.w;
        const next = [];
        for (let k = 0; k < spans.length; k += 2) {
          const s = spans[k];
          const e = spans[k + 1];
          if (l >= e || r <= s) {
            next.push(s, e);
            continue;
          }
          if (l > s) next.push(s, l);
          if (r < e) next.push(r, e);
        }
        spans = next;
      }
      for (let k = 0; k < spans.length; k += 2) {
        if (spans[k] < spans[k + 1]) out.push({ w: ai, y: A.y, a: spans[k], b: spans[k + 1] });
      }
    }
    return out;
  }

  // Cached per layout; whoever moves a window or changes its z sets `_seg` to null.
  function segs(state) {
    if (!state._seg) state._seg = computeSegments(state.windows);
    return state._seg;
  }

  // Spread copies the source's hidden class, so a copy is as fast to step as what it copies; a
  // key-by-key build of a large record (a player) would leave it in slow dictionary mode.
  function cloneRecord(v) {
    const out = { ...v };
    for (const k in out) {
      if (k.charCodeAt(0) === 95) {
        delete out[k];
        continue;
      }
      const x = out[k];
      if (x !== null && typeof x === "object") out[k] = Array.isArray(x) ? cloneList(x) : cloneRecord(x);
    }
    return out;
  }

  function cloneList(v) {
    const n = v.length;
    const out = new Array(n);
    for (let i = 0; i < n; i++) {
      const x = v[i];
      out[i] = x !== null && typeof x === "object" ? (Array.isArray(x) ? cloneList(x) : cloneRecord(x)) : x;
    }
    return out;
  }

  function clone(v) {
    if (v === null || typeof v !== "object") return v;
    return Array.isArray(v) ? cloneList(v) : cloneRecord(v);
  }

  function byteIn(h, x) {
    return Math.imul(h ^ x, FNV_PRIME);
  }

  function intIn(h, v) {
    h = Math.imul(h ^ (v & 255), FNV_PRIME);
    h = Math.imul(h ^ ((v >>> 8) & 255), FNV_PRIME);
    h = Math.imul(h ^ ((v >>> 16) & 255), FNV_PRIME);
    return Math.imul(h ^ ((v >>> 24) & 255), FNV_PRIME);
  }

  // The sorted keys of a record, cached by its key list as enumerated: a state holds few
  // shapes of record, and sorting every record's keys on every hash is most of the hash's cost.
  const NO_KEYS = Object.freeze([]);
  const KEY_CACHE_MAX = 512;
  const keyCache = new Map();
  let keyCacheSize = 0;
  const scratch = [];

  function sortedKeys(v) {
    let n = 0;
    for (const k in v) if (k.charCodeAt(0) !== 95) scratch[n++] = k;
    if (n === 0) return NO_KEYS;
    let bucket = keyCache.get(scratch[0]);
    if (bucket) {
      for (let e = 0; e < bucket.length; e++) {
        const ins = bucket[e].ins;
        if (ins.length !== n) continue;
        let i = 1;
        while (i < n && ins[i] === scratch[i]) i++;
        if (i === n) return bucket[e].sorted;
      }
    } else {
      if (keyCacheSize >= KEY_CACHE_MAX) {
        keyCache.clear();
        keyCacheSize = 0;
      }
      bucket = [];
      keyCache.set(scratch[0], bucket);
    }
    const ins = scratch.slice(0, n);
    const sorted = Object.freeze(ins.slice().sort());
    bucket.push({ ins, sorted });
    keyCacheSize += 1;
    return sorted;
  }

  function walk(h, v) {
    if (v === null || v === undefined) return byteIn(h, 0);
    switch (typeof v) {
      case "number":
        if (!Number.isInteger(v) || v < -2147483648 || v > 2147483647) {
          throw new Error("hash: not an int32 in sim state: " + v);
        }
        return intIn(byteIn(h, 1), v);
      case "boolean":
        return byteIn(byteIn(h, 2), v ? 1 : 0);
      case "string": {
        h = intIn(byteIn(h, 3), v.length);
        for (let i = 0; i < v.length; i++) h = intIn(h, v.charCodeAt(i));
        return h;
      }
      case "object": {
        if (Array.isArray(v)) {
          h = intIn(byteIn(h, 4), v.length);
          for (let i = 0; i < v.length; i++) h = walk(h, v[i]);
          return h;
        }
        const keys = sortedKeys(v);
        h = intIn(byteIn(h, 5), keys.length);
        for (const k of keys) h = walk(walk(h, k), v[k]);
        return h;
      }
      default:
        throw new Error("hash: unsupported value in sim state");
    }
  }

  // FNV-1a over a canonical walk: sorted keys, so key order never matters but key presence does.
  function hash(state) {
    return walk(FNV_OFFSET, state) >>> 0;
  }

  return Object.freeze({
    WORLD,
    SUB,
    AIR,
    TB,
    rngNext,
    rngInt,
    seedRng,
    clamp,
    computeSegments,
    segs,
    clone,
    hash,
  });
});
0 && (module.exports = { WORLD, SUB, AIR, TB, rngNext, rngInt, seedRng, clamp, computeSegments, segs, clone, hash });
