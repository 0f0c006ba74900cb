// Keeps the companions' resting and landing spots apart. Each page reports
// its body box and feet; the stage relays the others' reports through
// apartPeers. Nothing here ever stops a walk: only spots are chosen clear.
(function (root) {
  'use strict';

  const STALE_MS = 2500;
  const HIST_MS = 30000;
  const CLAIM_MS = 20000;

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const isBox = (b) => Array.isArray(b) && b.length === 4 && b.every(fin) && b[1] > b[0] && b[3] > b[2];
  const num = (v) => (fin(v) ? v : 0);

  function post(name, v) {
    try {
      const host = root.__deskHost;
      if (host && typeof host.post === 'function') host.post(name, v);
    } catch (e) { /* no stage: the page runs on its own */ }
  }

  const apart = {
    name: '',
    peers: [],
    peersT: -Infinity,
    rect: null,
    foot: null,
    since: Date.now(),
    goal: null,
    claimT: 0,
    goalFoot: undefined,
    M: 16,
    env: [0, 0, 0, 0],
    hist: [],
    QUIET: 1500,
    extraPost: undefined,
    now: () => Date.now(),
    isBox,

    overlaps(a, b, m = 0) {
      if (!a || !b) return false;
      return a[0] < b[1] + m && b[0] < a[1] + m && a[2] < b[3] + m && b[2] < a[3] + m;
    },

    area(a, b) {
      if (!a || !b) return 0;
      const w = Math.min(a[1], b[1]) - Math.max(a[0], b[0]);
      const h = Math.min(a[3], b[3]) - Math.max(a[2], b[2]);
      return w > 0 && h > 0 ? w * h : 0;
    },

    apartPeers(list) {
      if (!Array.isArray(list)) return;
      const kept = [];
      for (const p of list) {
        if (!p || typeof p !== 'object' || !isBox(p.rect)) continue;
        const name = typeof p.name === 'string' && p.name ? p.name : '?';
        if (name === apart.name) continue;
        kept.push({ name, rect: p.rect.slice(), goal: isBox(p.goal) ? p.goal.slice() : null, since: num(p.since), claimT: num(p.claimT) });
      }
      apart.peers = kept;
      apart.peersT = apart.now();
    },

    live() {
      return apart.now() - apart.peersT < STALE_MS ? apart.peers : [];
    },

    mine(rect, x, y) {
      if (!isBox(rect) || !fin(x) || !fin(y)) return;
      const t = apart.now();
      if (!apart.foot || Math.abs(x - apart.foot[0]) > 3 || Math.abs(y - apart.foot[1]) > 3) {
        apart.since = t;
        apart.foot = [x, y];
      }
      apart.rect = rect.slice();
      if (apart.goal) {
        const gf = apart.goalFoot;
        const there = gf && Math.abs(x - gf[0]) < 6 && Math.abs(y - gf[1]) < 6;
        if (there || t - apart.claimT > CLAIM_MS) apart.goal = null;
      }
      apart.hist.push([t, [x - rect[0], rect[1] - x, y - rect[2], rect[3] - y]]);
      while (apart.hist.length && t - apart.hist[0][0] > HIST_MS) apart.hist.shift();
      const env = [0, 0, 0, 0];
      for (const [, e] of apart.hist) for (let i = 0; i < 4; i++) if (e[i] > env[i]) env[i] = e[i];
      apart.env = env;
      post('apart', { rect: apart.rect, goal: apart.goal, since: apart.since, claimT: apart.claimT });
    },

    box(x, y) {
      const e = apart.env;
      const h = Math.max(e[0], e[1], 20);
      return [x - h, x + h, y - Math.max(e[2], 0), y + Math.max(e[3], 40)];
    },

    free(x, y, m = apart.M) {
      const b = apart.box(x, y);
      for (const p of apart.live()) {
        if (apart.overlaps(b, p.rect, m) || (p.goal && apart.overlaps(b, p.goal, m))) return false;
      }
      return true;
    },

    spot(x, y, lo, hi) {
      if (!fin(x)) return x;
      if (!(hi >= lo)) return apart.free(x, y) ? x : null;
      const c = Math.min(hi, Math.max(lo, x));
      if (apart.free(c, y)) return c;
      for (let d = 6; d <= hi - lo + 6; d += 6) {
        if (c - d >= lo && apart.free(c - d, y)) return c - d;
        if (c + d <= hi && apart.free(c + d, y)) return c + d;
      }
      return null;
    },

    claim(x, y) {
      apart.goal = fin(x) && fin(y) ? apart.box(x, y) : null;
      apart.claimT = apart.now();
      apart.goalFoot = [x, y];
    },

    release() {
      apart.goal = null;
    },

    goalTaken() {
      const g = apart.goal;
      if (!g) return false;
      const m = apart.M / 2;
      for (const p of apart.live()) {
        if (p.goal && apart.overlaps(g, p.goal, m)) {
          if (p.claimT < apart.claimT || (p.claimT === apart.claimT && p.name < apart.name)) return true;
        }
        if (apart.overlaps(g, p.rect, m)) return true;
      }
      return false;
    },

    newer(p) {
      return apart.since > p.since || (apart.since === p.since && apart.name > p.name);
    },

    moving() {
      return apart.now() - apart.since < apart.QUIET;
    },

    crowded() {
      if (!apart.rect || apart.moving()) return null;
      for (const p of apart.live()) {
        if (apart.overlaps(apart.rect, p.rect, apart.M / 4) && apart.newer(p)) return p;
      }
      return null;
    },

    touching() {
      if (!apart.rect) return [];
      return apart.live().filter((p) => apart.area(apart.rect, p.rect) > 0).map((p) => p.name);
    },
  };

  root.apart = apart;
  root.apartPeers = apart.apartPeers;
})(typeof window !== 'undefined' ? window : globalThis);
