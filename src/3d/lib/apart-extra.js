// Lets other features ride along on the apart report (Corvan's door
// numbers, a branch ask). Wraps apart.mine once: every accepted report then
// goes out plain and right after with the extras merged in.
(function (root) {
  'use strict';

  const apart = root.apart;
  if (!apart || typeof apart.mine !== 'function') return;
  if (!root.apartExtra || typeof root.apartExtra !== 'object') root.apartExtra = {};
  if (!Array.isArray(root.apartExtraBefore)) root.apartExtraBefore = [];
  if (apart.extraPost || root.__apartExtraWrapped) return;

  const plain = apart.mine;
  const MARK = {};
  apart.mine = function (rect, x, y) {
    const old = apart.rect;
    apart.rect = MARK;
    plain.call(apart, rect, x, y);
    if (apart.rect === MARK) {
      apart.rect = old;
      return;
    }
    for (const f of root.apartExtraBefore.slice()) {
      try { f(); } catch (e) { /* that feature skips this report */ }
    }
    const report = Object.assign({}, root.apartExtra, { rect: apart.rect, goal: apart.goal, since: apart.since, claimT: apart.claimT });
    try {
      const host = root.__deskHost;
      if (host && typeof host.post === 'function') host.post('apart', report);
    } catch (e) { /* no stage */ }
  };
  apart.extraPost = true;
  root.__apartExtraWrapped = true;
})(typeof window !== 'undefined' ? window : globalThis);
