// A dancing page says so; the others read those dances out of their relayed
// peer list and may react (join, clap, cheer). Also the no-repeat deck used
// for such choices. Loads after apart.js, whose apartPeers it wraps.
(function (root) {
  'use strict';

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);

  function post(v) {
    try {
      const host = root.__deskHost;
      if (host && typeof host.post === 'function') host.post('dance', v);
    } catch (e) { /* no stage */ }
  }

  const dp = {
    V: 1,
    LAG: 600,
    STALE: 2500,
    HOLD: 2000,
    KEEP: 1000,
    now: () => Date.now(),
    mine: null,
    seq: 0,
    peers: [],
    peersT: -Infinity,
    seen: new Map(),
    held: null,
    random: Math.random,

    decode(d) {
      if (!Array.isArray(d) || d.length !== 8 || !d.every(fin)) return null;
      const [v, st, seq, clip, t0, dur, endT, role] = d;
      if (v !== 1 || !Number.isInteger(st) || st < 0 || st > 3 || (role !== 0 && role !== 1) || !(dur > 0) || !(endT >= t0)) return null;
      return { st, seq, clip, t0, dur, endT, role };
    },

    encode(m) {
      return m ? [1, m.st, m.seq, m.clip, m.t0, m.dur, m.endT, m.role] : null;
    },

    post() {
      post(dp.encode(dp.mine));
    },

    start(clip, dur, loops, role = 0, t0 = dp.now()) {
      if (!(dur > 0)) return null;
      if (dp.held) { clearTimeout(dp.held); dp.held = null; }
      const n = Math.max(1, Math.floor(fin(loops) ? loops : 1));
      dp.mine = { st: 1, seq: ++dp.seq, clip: fin(clip) ? clip : 0, t0, dur, endT: t0 + n * dur, role: role ? 1 : 0 };
      dp.post();
      return dp.mine;
    },

    finish(st) {
      if (!dp.dancing()) return;
      dp.mine.st = st;
      dp.mine.endT = Math.max(dp.mine.t0, dp.now());
      dp.post();
      if (dp.held) clearTimeout(dp.held);
      dp.held = setTimeout(() => {
        dp.held = null;
        dp.mine = null;
        post(null);
      }, dp.HOLD);
    },

    end() { dp.finish(2); },
    cancel() { dp.finish(3); },

    dancing() {
      return !!dp.mine && dp.mine.st === 1;
    },

    live() {
      return dp.now() - dp.peersT < dp.STALE ? dp.peers : [];
    },

    leaders() {
      const t = dp.now();
      return dp.live().filter((p) => p.dance && p.dance.st === 1 && p.dance.role === 0 && p.dance.endT > t && p.dance.t0 <= t + 60000);
    },

    key(p) {
      return `${p.name}:${p.dance.seq}:${p.dance.t0}`;
    },

    centre(p) {
      return Array.isArray(p.rect) && p.rect.length === 4 ? (p.rect[0] + p.rect[1]) / 2 : NaN;
    },

    pick(x) {
      const dist = (p) => {
        const c = dp.centre(p);
        return fin(c) && fin(x) ? Math.abs(c - x) : 0;
      };
      const open = dp.leaders().filter((p) => !dp.seen.has(dp.key(p)));
      open.sort((a, b) => dist(a) - dist(b) || a.dance.t0 - b.dance.t0 || a.since - b.since || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
      return open[0] || null;
    },

    mark(p) {
      const t = dp.now();
      dp.seen.set(dp.key(p), t);
      for (const [k, at] of dp.seen) if (t - at > 600000) dp.seen.delete(k);
    },

    find(p) {
      return dp.live().find((q) => q.name === p.name) || null;
    },

    status(p) {
      const q = dp.find(p);
      if (!q || !q.dance || q.dance.seq !== p.dance.seq || q.dance.t0 !== p.dance.t0 || q.dance.st === 3) return 'cancel';
      if (q.dance.st === 2 || q.dance.endT <= dp.now()) return 'end';
      return 'on';
    },

    where(p) {
      const q = dp.find(p);
      return q ? dp.centre(q) : NaN;
    },

    align(p, own) {
      if (!(own > 0)) return null;
      const d = p.dance;
      const t = dp.now();
      const k = Math.max(0, Math.ceil((t + dp.LAG - d.t0) / d.dur));
      const tb = d.t0 + k * d.dur;
      if (tb + own > d.endT) return null;
      return { tb, wait: tb - t, loops: Math.max(1, Math.floor((d.endT - tb) / own)) };
    },

    deck(cards, rnd = dp.random) {
      const all = Array.from(cards);
      let pile = [];
      let before;
      const deck = {
        last: undefined,
        refill() {
          pile = all.slice();
          for (let i = pile.length - 1; i >= 1; i--) {
            const j = Math.floor(rnd() * (i + 1));
            [pile[i], pile[j]] = [pile[j], pile[i]];
          }
          if (pile.length > 1 && pile[pile.length - 1] === deck.last) [pile[0], pile[pile.length - 1]] = [pile[pile.length - 1], pile[0]];
        },
        draw() {
          if (!pile.length) deck.refill();
          const c = pile.pop();
          before = deck.last;
          deck.last = c;
          return c;
        },
        back(c) {
          pile.push(c);
          deck.last = before;
        },
        played(c) {
          deck.last = c;
        },
      };
      return deck;
    },
  };

  const inner = root.apartPeers;
  root.apartPeers = function (list) {
    if (Array.isArray(list)) {
      dp.peers = list
        .filter((e) => e && typeof e.name === 'string' && e.name)
        .map((e) => ({ name: e.name, rect: e.rect, since: fin(e.since) ? e.since : 0, dance: dp.decode(e.dance) }));
      dp.peersT = dp.now();
    }
    if (typeof inner === 'function') return inner(list);
  };

  setInterval(() => { if (dp.mine) dp.post(); }, dp.KEEP);
  root.dancePeer = dp;
})(typeof window !== 'undefined' ? window : globalThis);
