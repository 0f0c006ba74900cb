// The 3D settings record under "bramble.settings.3d". The stage page, the pet
// menu and the bar all go through here, so they can never disagree about the
// TimeOut switch. Plain functions: the store and the clock are passed in.
// Fields this build does not know survive every write.
(function (root) {
  'use strict';

  const KEY = 'bramble.settings.3d';
  const MINUTE = 60000;
  const MAX_APPS = 32;
  const MAX_APP_NAME = 64;
  // A reader trusts an end at most this far out; anything later is a corrupt
  // store or a clock that moved back.
  const CHILL_MAX_LEFT = 61 * MINUTE;
  const CHILL_MAX_PAUSE = 5 * MINUTE;
  const CHILL_LENGTHS = [0, 15, 30, 60];

  function table(rows) {
    return Object.freeze(rows.map(([value, word]) => Object.freeze({ value, word })));
  }

  const TOGETHER = table([['often', 'Often'], ['sometimes', 'Now and then'], ['off', 'Off']]);
  const BATTERY = table([['auto', 'Auto'], ['on', 'On'], ['off', 'Off']]);
  const SCREENS = table([['main', 'This one'], ['all', 'All']]);
  const CHILL_FOR = table([['off', 'Off'], ['15', '15 min'], ['30', '30 min'], ['60', '1 hour'], ['0', 'Until I stop']]);
  const CAST = Object.freeze(__BRAMBLE_TABLE__('roster.json').cast.map((c) => c.id));

  const DEFAULTS = Object.freeze({
    powers: true,
    chill: false,
    chillUntil: 0,
    chillMin: 0,
    together: 'sometimes',
    battery: 'auto',
    screens: 'main',
    stayOff: Object.freeze({ overFullscreen: false, hideWhileSharing: true, apps: Object.freeze([]) }),
  });
  const STAY_KEYS = Object.keys(DEFAULTS.stayOff);

  function isPlain(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function bool(v, fallback) {
    return typeof v === 'boolean' ? v : fallback;
  }

  function valueOf(list, v, fallback) {
    return list.some((r) => r.value === v) ? v : fallback;
  }

  function sanitizeApps(raw) {
    if (!Array.isArray(raw)) return [];
    const out = [];
    for (const el of raw) {
      if (out.length >= MAX_APPS) break;
      if (typeof el !== 'string') continue;
      const name = el.trim().slice(0, MAX_APP_NAME);
      if (name === '' || out.includes(name)) continue;
      out.push(name);
    }
    return out;
  }

  function sanitize(raw) {
    const s = isPlain(raw) ? raw : {};
    const chill = bool(s.chill, DEFAULTS.chill);
    const timed = chill === true && typeof s.chillUntil === 'number' && Number.isFinite(s.chillUntil) && s.chillUntil > 0;
    const stay = isPlain(s.stayOff) ? s.stayOff : {};
    return {
      powers: bool(s.powers, DEFAULTS.powers),
      chill,
      chillUntil: timed ? Math.floor(s.chillUntil) : 0,
      chillMin: timed && [15, 30, 60].includes(s.chillMin) ? s.chillMin : 0,
      together: valueOf(TOGETHER, s.together, DEFAULTS.together),
      battery: valueOf(BATTERY, s.battery, DEFAULTS.battery),
      screens: valueOf(SCREENS, s.screens, DEFAULTS.screens),
      stayOff: {
        overFullscreen: bool(stay.overFullscreen, DEFAULTS.stayOff.overFullscreen),
        hideWhileSharing: bool(stay.hideWhileSharing, DEFAULTS.stayOff.hideWhileSharing),
        apps: sanitizeApps(stay.apps),
      },
    };
  }

  function ownCopy(o) {
    const out = {};
    for (const k of Object.keys(o)) {
      if (k === '__proto__') continue;
      out[k] = o[k];
    }
    return out;
  }

  function toStore(raw, change) {
    const base = isPlain(raw) ? raw : {};
    const now = sanitize(base);
    const ch = isPlain(change) ? change : {};
    const merged = ownCopy(now);
    for (const k of Object.keys(ch)) if (k !== '__proto__' && k !== 'stayOff') merged[k] = ch[k];
    merged.stayOff = Object.assign(ownCopy(now.stayOff), isPlain(ch.stayOff) ? ownCopy(ch.stayOff) : {});
    const next = sanitize(merged);

    const out = ownCopy(base);
    for (const k of Object.keys(DEFAULTS)) if (k !== 'stayOff') out[k] = next[k];
    const stay = isPlain(base.stayOff) ? ownCopy(base.stayOff) : {};
    for (const k of STAY_KEYS) stay[k] = next.stayOff[k];
    out.stayOff = stay;
    return out;
  }

  function parse(text) {
    if (typeof text !== 'string') return null;
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  function read(store) {
    try {
      return sanitize(parse(store.getItem(KEY)));
    } catch (e) {
      return sanitize(null);
    }
  }

  function write(store, change) {
    try {
      const next = toStore(parse(store.getItem(KEY)), change);
      store.setItem(KEY, JSON.stringify(next));
      return true;
    } catch (e) {
      return false;
    }
  }

  function clock(now) {
    return typeof now === 'number' && Number.isFinite(now) ? now : Date.now();
  }

  function chillState(store, now) {
    const r = read(store);
    if (!r.chill) return { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
    if (r.chillUntil === 0) return { on: true, timed: false, left: 0, until: 0, expired: false, picked: '0' };
    const left = r.chillUntil - clock(now);
    if (left > 0 && left <= CHILL_MAX_LEFT) {
      let picked = r.chillMin ? String(r.chillMin) : null;
      if (!picked) picked = String([15, 30, 60].find((m) => m * MINUTE >= left) || 60);
      return { on: true, timed: true, left, until: r.chillUntil, expired: false, picked };
    }
    return { on: false, timed: true, left: 0, until: r.chillUntil, expired: true, picked: null };
  }

  function startChill(store, minutes, now) {
    const m = typeof minutes === 'string' && minutes.trim() !== '' ? Number(minutes) : minutes;
    if (!store || !CHILL_LENGTHS.includes(m)) return false;
    return write(store, { chill: true, chillUntil: m === 0 ? 0 : clock(now) + m * MINUTE, chillMin: m });
  }

  function stopChill(store) {
    if (!store) return false;
    return write(store, { chill: false, chillUntil: 0 });
  }

  function extendChill(store, was, gap) {
    if (!store || !(typeof was === 'number' && was > 0 && Number.isFinite(was))) return false;
    if (!(typeof gap === 'number' && gap > 0)) return false;
    const r = read(store);
    if (!r.chill || r.chillUntil !== was) return false;
    return write(store, { chillUntil: was + Math.min(gap, CHILL_MAX_PAUSE) });
  }

  function wordOf(list, value) {
    if (!Array.isArray(list)) return '';
    const row = list.find((r) => r.value === value || (typeof value === 'number' && r.value === String(value)));
    return row ? row.word : '';
  }

  function appsLine(n) {
    if (!n) return 'No apps';
    return n === 1 ? '1 app' : `${n} apps`;
  }

  root.BrambleSettings3d = Object.freeze({
    KEY, DEFAULTS, TOGETHER, BATTERY, SCREENS, CHILL_FOR, CHILL_MAX_LEFT, MAX_APPS, MAX_APP_NAME, CAST,
    sanitize, sanitizeApps, toStore, read, write, chillState, startChill, stopChill, extendChill, wordOf, appsLine,
  });
})(typeof globalThis !== 'undefined' ? globalThis : this);
