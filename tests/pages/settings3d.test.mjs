import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, memoryStore, plain } from './load.mjs';

const { BrambleSettings3d: S } = loadPage(['settings3d.js']);
const MIN = 60000;
const NOW = 1_800_000_000_000;
const stored = (store) => JSON.parse(store.data.get(S.KEY));
const storeWith = (rec) => memoryStore({ [S.KEY]: typeof rec === 'string' ? rec : JSON.stringify(rec) });

test('sanitize fills each missing or invalid field with its default', () => {
  const D = plain(S.DEFAULTS);
  for (const raw of [undefined, null, 0, '', 'powers', 5, [], [true], {}]) {
    assert.deepEqual(plain(S.sanitize(raw)), D, JSON.stringify(raw));
  }
  // [stored record, field, shown]
  const rows = [
    [{ powers: false }, 'powers', false],
    [{ powers: 'false' }, 'powers', true],
    [{ chill: 'true' }, 'chill', false],
    [{ chill: 1 }, 'chill', false],
    [{ chill: true, chillUntil: NOW + 0.9 }, 'chillUntil', NOW],
    [{ chill: false, chillUntil: NOW }, 'chillUntil', 0],
    [{ chill: true, chillUntil: -5 }, 'chillUntil', 0],
    [{ chill: true, chillUntil: '12345' }, 'chillUntil', 0],
    [{ chill: true, chillUntil: NOW, chillMin: 30 }, 'chillMin', 30],
    [{ chill: true, chillUntil: NOW, chillMin: 20 }, 'chillMin', 0],
    [{ chill: false, chillUntil: NOW, chillMin: 30 }, 'chillMin', 0],
    [{ together: 'often' }, 'together', 'often'],
    [{ together: 'always' }, 'together', 'sometimes'],
    [{ battery: 'on' }, 'battery', 'on'],
    [{ battery: true }, 'battery', 'auto'],
    [{ screens: 'all' }, 'screens', 'all'],
    [{ screens: 'main ' }, 'screens', 'main'],
    [{ stayOff: { overFullscreen: true } }, 'stayOff', { overFullscreen: true, hideWhileSharing: true, apps: [] }],
    [{ stayOff: { hideWhileSharing: 0, apps: 'x' } }, 'stayOff', { overFullscreen: false, hideWhileSharing: true, apps: [] }],
    [{ stayOff: ['a'] }, 'stayOff', D.stayOff],
  ];
  for (const [raw, field, shown] of rows) {
    assert.deepEqual(plain(S.sanitize(raw))[field], shown, JSON.stringify(raw));
  }
});

test('the app list is trimmed, cut, de-duplicated and capped', () => {
  const long = 'x'.repeat(80);
  assert.deepEqual(plain(S.sanitizeApps([' Paint ', 'Paint', '', '  ', 3, null, { a: 1 }, long, 'Chat'])),
    ['Paint', 'x'.repeat(64), 'Chat']);
  const many = Array.from({ length: 40 }, (_, i) => `app${i}`);
  const got = S.sanitizeApps(['', ...many]);
  assert.equal(got.length, S.MAX_APPS);
  assert.equal(got[31], 'app31');
  assert.deepEqual(plain(S.sanitizeApps('Paint')), []);
});

test('writes keep unknown fields at the top and inside stayOff', () => {
  const store = storeWith({ powers: true, future: [1, 2], stayOff: { apps: ['Paint'], later: 'x' }, together: 'bogus' });
  assert.equal(S.write(store, { powers: false }), true);
  const r = stored(store);
  assert.equal(r.powers, false);
  assert.deepEqual(r.future, [1, 2]);
  assert.equal(r.stayOff.later, 'x');
  assert.deepEqual(r.stayOff.apps, ['Paint']);
  assert.equal(r.together, 'sometimes', 'a known field is stored cleaned');

  assert.equal(S.write(store, { stayOff: { overFullscreen: true } }), true);
  const r2 = stored(store);
  assert.deepEqual(r2.stayOff, { apps: ['Paint'], later: 'x', overFullscreen: true, hideWhileSharing: true });
  assert.equal(r2.powers, false, 'an earlier write is kept');
});

test('a stored list, text or unreadable record is replaced by a fresh one, never copied in', () => {
  for (const raw of ['["a","b"]', '"powers"', '{not json', '42']) {
    const store = storeWith(raw);
    assert.equal(S.write(store, { battery: 'on' }), true);
    assert.deepEqual(stored(store), { ...plain(S.DEFAULTS), battery: 'on' }, raw);
  }
  const store = storeWith('{"__proto__": {"chill": true}, "x": 1}');
  S.write(store, {});
  const text = store.data.get(S.KEY);
  assert.equal(text.includes('__proto__'), false);
  assert.equal(stored(store).x, 1);
  assert.equal(S.read(store).chill, false);
});

test('a store that refuses or throws: read gives defaults, write says false', () => {
  const store = storeWith({ powers: false });
  store.refuse = true;
  assert.equal(S.write(store, { powers: true }), false);
  assert.equal(S.read(store).powers, false);
  store.broken = true;
  assert.deepEqual(plain(S.read(store)), plain(S.DEFAULTS));
  assert.equal(S.write(store, { powers: true }), false);
  assert.equal(S.startChill(store, 15, NOW), false);
  assert.equal(S.startChill(null, 15, NOW), false);
});

test('TimeOut state by the stored end', () => {
  const off = { on: false, timed: false, left: 0, until: 0, expired: false, picked: null };
  // [record, state]
  const rows = [
    [{}, off],
    [{ chill: 'true', chillUntil: NOW + MIN }, off],
    [{ chill: true }, { on: true, timed: false, left: 0, until: 0, expired: false, picked: '0' }],
    [{ chill: true, chillUntil: NOW + 61 * 1000, chillMin: 0 }, { on: true, timed: true, left: 61000, until: NOW + 61000, expired: false, picked: '15' }],
    [{ chill: true, chillUntil: NOW + 16 * MIN }, { on: true, timed: true, left: 16 * MIN, until: NOW + 16 * MIN, expired: false, picked: '30' }],
    [{ chill: true, chillUntil: NOW + 45 * MIN, chillMin: 60 }, { on: true, timed: true, left: 45 * MIN, until: NOW + 45 * MIN, expired: false, picked: '60' }],
    [{ chill: true, chillUntil: NOW + 61 * MIN }, { on: true, timed: true, left: 61 * MIN, until: NOW + 61 * MIN, expired: false, picked: '60' }],
    [{ chill: true, chillUntil: NOW + 62 * MIN }, { on: false, timed: true, left: 0, until: NOW + 62 * MIN, expired: true, picked: null }],
    [{ chill: true, chillUntil: NOW }, { on: false, timed: true, left: 0, until: NOW, expired: true, picked: null }],
  ];
  for (const [rec, state] of rows) assert.deepEqual(plain(S.chillState(storeWith(rec), NOW)), state, JSON.stringify(rec));
  const t = S.chillState(storeWith({ chill: true, chillUntil: Date.now() + 10 * MIN }), NaN);
  assert.equal(t.on && t.timed, true, 'a clock that is not a number is the real clock');
});

test('TimeOut writers: start replaces a running end, stop clears, extend only the same end', () => {
  const store = storeWith({ keep: 'me' });
  for (const bad of [5, -15, '45', null, NaN, 15.5]) assert.equal(S.startChill(store, bad, NOW), false, String(bad));
  assert.deepEqual(stored(store), { keep: 'me' }, 'a refused length writes nothing');

  assert.equal(S.startChill(store, 15, NOW), true);
  assert.deepEqual([stored(store).chillUntil, stored(store).chillMin], [NOW + 15 * MIN, 15]);
  assert.equal(S.startChill(store, 30, NOW + MIN), true);
  const until = NOW + 31 * MIN;
  assert.deepEqual([stored(store).chillUntil, stored(store).chillMin], [until, 30]);
  assert.equal(S.chillState(store, NOW + MIN).picked, '30');

  assert.equal(S.extendChill(store, NOW + 15 * MIN, MIN), false, 'an end replaced meanwhile is not stretched');
  assert.equal(stored(store).chillUntil, until);
  assert.equal(S.extendChill(store, until, 0), false);
  assert.equal(S.extendChill(store, 0, MIN), false);
  assert.equal(S.extendChill(store, until, 20 * MIN), true);
  assert.equal(stored(store).chillUntil, until + 5 * MIN, 'a pause is credited at most 5 minutes');

  assert.equal(S.startChill(store, 0, NOW), true);
  assert.deepEqual([stored(store).chill, stored(store).chillUntil, stored(store).chillMin], [true, 0, 0]);
  assert.equal(S.startChill(store, '60', NOW), true, 'a picker value as text');
  assert.equal(S.stopChill(store), true);
  assert.deepEqual([stored(store).chill, stored(store).chillUntil, stored(store).chillMin], [false, 0, 0]);
  assert.equal(S.extendChill(store, NOW + 60 * MIN, MIN), false, 'nothing to extend once stopped');
  assert.equal(stored(store).keep, 'me');
});

test('words of the choice tables and the app count line', () => {
  assert.equal(S.wordOf(S.TOGETHER, 'sometimes'), 'Now and then');
  assert.equal(S.wordOf(S.SCREENS, 'all'), 'All');
  assert.equal(S.wordOf(S.CHILL_FOR, '0'), 'Until I stop');
  assert.equal(S.wordOf(S.CHILL_FOR, 60), '1 hour');
  assert.equal(S.wordOf(S.BATTERY, 'never'), '');
  assert.equal(S.wordOf(null, 'on'), '');
  assert.deepEqual([0, 1, 2, 32].map(S.appsLine), ['No apps', '1 app', '2 apps', '32 apps']);
  assert.deepEqual(plain(S.CHILL_FOR.map((r) => r.value)), ['off', '15', '30', '60', '0']);
  assert.deepEqual(plain(S.CAST), ['bluebird', 'hero-jolter', 'cat-toffee', 'hero-corvan']);
});
