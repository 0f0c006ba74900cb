// The general settings record under "quillmote.settings": its defaults, the
// cleaning of whatever is stored, and the rule that decides what a save
// writes. The record must survive this build: unknown fields, values this
// build cannot show and fields the user left alone all stay as stored.
(function (root) {
  'use strict';

  // Links to a channel are recognised by this host.
  const STREAM_HOST = 'stream.bramble.invalid';
  const SITE_PAGES = new Set([
    'directory', 'videos', 'settings', 'search', 'downloads', 'subscriptions', 'inventory', 'wallet',
    'drops', 'friends', 'turbo', 'p', 'u', 'jobs', 'store', 'prime',
  ]);

  const SIZES = Object.freeze({ s: 0.75, m: 1, l: 1.25 });

  const DEFAULTS = deepFreeze({
    character: 'bluebird',
    size: 'm',
    stream: false,
    channel: '',
    prefix: '!',
    commands: { feed: true, pet: true, trick: true, sing: true },
    userCooldownSec: 30,
    autostart: false,
    sounds: false,
    distance: 'near',
    custom: null,
    cuckoo: 'visual',
    snow: 'auto',
    visitors: true,
    moments: 'all',
    chicks: false,
    equipped: { prop: null, plumage: null },
    finds: true,
    swing: 'off',
  });

  const PREFIXES = ['!', '~', '$', '#', '?', '.'];
  const DATA_IMAGE = /^data:image\/(png|gif|webp);base64,[A-Za-z0-9+/=]+$/;
  const EQUIP_NAME = /^[a-z][a-z0-9-]{0,39}$/;

  function deepFreeze(o) {
    for (const v of Object.values(o)) if (v && typeof v === 'object') deepFreeze(v);
    return Object.freeze(o);
  }

  function copy(v) {
    return JSON.parse(JSON.stringify(v));
  }

  function isPlain(v) {
    return v !== null && typeof v === 'object' && !Array.isArray(v);
  }

  function own(o, k) {
    return Object.prototype.hasOwnProperty.call(o, k);
  }

  function oneOf(v, list, fallback) {
    return list.includes(v) ? v : fallback;
  }

  function isDataImage(v) {
    return typeof v === 'string' && DATA_IMAGE.test(v);
  }

  function escapeRe(s) {
    return s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  }

  const HOST_LINK = new RegExp('^(?:(?:www|m)\\.)?' + escapeRe(STREAM_HOST) + '/');

  function normalizeChannel(raw) {
    if (typeof raw !== 'string') return '';
    let s = raw.trim().toLowerCase().replace(/^https?:\/\//, '');
    let link = false;
    if (HOST_LINK.test(s)) {
      link = true;
      s = s.replace(HOST_LINK, '').replace(/^(?:popout|moderator|embed)\//, '');
    }
    s = s.replace(/^#/, '');
    const cut = s.search(/[/?#]/);
    if (cut >= 0) s = s.slice(0, cut);
    if (link && SITE_PAGES.has(s)) return '';
    return /^[a-z0-9_]{3,25}$/.test(s) ? s : '';
  }

  function cooldown(v, fallback) {
    let n;
    if (typeof v === 'number') n = v;
    else if (typeof v === 'string' && v.trim() !== '') n = Number(v);
    else return fallback;
    if (!Number.isFinite(n)) return fallback;
    return Math.min(600, Math.max(0, Math.round(n)));
  }

  function cleanCustom(v) {
    if (!isPlain(v) || !isDataImage(v.idle)) return null;
    return { idle: v.idle, sleep: isDataImage(v.sleep) ? v.sleep : null };
  }

  function cleanInherit(v) {
    if (!isPlain(v)) return null;
    const out = {};
    if (v.temper === 0 || v.temper === 1 || v.temper === 2) out.temper = v.temper;
    if (v.foot === 'near' || v.foot === 'far') out.foot = v.foot;
    return Object.keys(out).length ? out : null;
  }

  function sanitizeSettings(stored, ids) {
    const known = Array.isArray(ids) ? ids : ['bluebird'];
    const s = isPlain(stored) ? stored : {};
    const out = copy(DEFAULTS);
    const customWanted = s.character === 'custom';
    if (typeof s.character === 'string' && known.includes(s.character)) out.character = s.character;
    out.size = oneOf(s.size, ['s', 'm', 'l'], out.size);
    out.stream = s.stream === true;
    out.channel = normalizeChannel(s.channel);
    out.prefix = oneOf(s.prefix, PREFIXES, out.prefix);
    if (isPlain(s.commands)) {
      for (const k of Object.keys(out.commands)) out.commands[k] = s.commands[k] !== false;
    }
    out.userCooldownSec = cooldown(s.userCooldownSec, out.userCooldownSec);
    out.autostart = s.autostart === true;
    out.sounds = s.sounds === true;
    out.distance = s.distance === 'far' ? 'far' : 'near';
    out.custom = cleanCustom(s.custom);
    if (customWanted) out.character = out.custom ? 'custom' : 'bluebird';
    out.cuckoo = oneOf(s.cuckoo, ['off', 'visual', 'sound'], out.cuckoo);
    out.snow = oneOf(s.snow, ['auto', 'north', 'south', 'off'], out.snow);
    out.visitors = s.visitors !== false;
    out.moments = oneOf(s.moments, ['all', 'gentle', 'off'], out.moments);
    out.chicks = s.chicks === true;
    if (isPlain(s.equipped)) {
      for (const k of ['prop', 'plumage']) {
        const v = s.equipped[k];
        out.equipped[k] = typeof v === 'string' && EQUIP_NAME.test(v) ? v : null;
      }
    }
    out.finds = s.finds !== false;
    out.swing = oneOf(s.swing, ['left', 'right'], out.swing);
    const inherit = cleanInherit(s.inherit);
    if (inherit) out.inherit = inherit;
    return out;
  }

  function settingsToStore(prev, shown, next, chosen) {
    const base = isPlain(prev) ? prev : {};
    const picked = Array.isArray(chosen) ? chosen : [];
    const seen = isPlain(shown) ? shown : {};
    const out = {};
    for (const k of Object.keys(base)) {
      if (k === '__proto__') continue;
      out[k] = base[k];
    }
    if (!isPlain(next)) return out;
    for (const k of Object.keys(next)) {
      if (k === '__proto__') continue;
      const differs = JSON.stringify(next[k]) !== JSON.stringify(seen[k]);
      if (differs || !own(base, k) || picked.includes(k)) out[k] = next[k];
    }
    return out;
  }

  const api = Object.freeze({
    DEFAULTS, SIZES, STREAM_HOST, sanitizeSettings, settingsToStore, normalizeChannel,
  });
  root.QuillCore = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
