import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from './load.mjs';

const { QuillCore } = loadPage(['core.js']);
const { sanitizeSettings, settingsToStore, DEFAULTS } = QuillCore;
const IDS = ['bluebird', 'hero-jolter', 'cat-toffee', 'hero-corvan'];
const PNG = 'data:image/png;base64,iVBORw0KGgo=';
const clean = (stored, ids = IDS) => plain(sanitizeSettings(stored, ids));

test('a whole record of defaults from anything that is not a record', () => {
  for (const stored of [undefined, null, 7, 'size', [], ['s'], true]) {
    assert.deepEqual(clean(stored), plain(DEFAULTS), JSON.stringify(stored));
  }
  const out = sanitizeSettings(null);
  out.commands.feed = false;
  assert.equal(DEFAULTS.commands.feed, true, 'the defaults are not shared with a result');
});

test('each field takes a good stored value and refuses a bad one', () => {
  // [field, stored, shown]
  const rows = [
    ['character', 'hero-corvan', 'hero-corvan'],
    ['character', 'nobody', 'bluebird'],
    ['size', 'l', 'l'],
    ['size', 'xl', 'm'],
    ['size', 'S', 'm'],
    ['stream', true, true],
    ['stream', 'true', false],
    ['prefix', '~', '~'],
    ['prefix', '!!', '!'],
    ['prefix', '%', '!'],
    ['userCooldownSec', ' 45.6 ', 46],
    ['userCooldownSec', '', 30],
    ['userCooldownSec', '   ', 30],
    ['userCooldownSec', 900, 600],
    ['userCooldownSec', -4, 0],
    ['userCooldownSec', 'ten', 30],
    ['userCooldownSec', Infinity, 30],
    ['userCooldownSec', null, 30],
    ['autostart', 1, false],
    ['sounds', true, true],
    ['distance', 'far', 'far'],
    ['distance', 'FAR', 'near'],
    ['cuckoo', 'sound', 'sound'],
    ['cuckoo', 'loud', 'visual'],
    ['snow', 'south', 'south'],
    ['snow', 'west', 'auto'],
    ['visitors', 0, true],
    ['visitors', false, false],
    ['moments', 'gentle', 'gentle'],
    ['chicks', true, true],
    ['finds', false, false],
    ['finds', 'no', true],
    ['swing', 'left', 'left'],
    ['swing', 'up', 'off'],
  ];
  for (const [field, stored, shown] of rows) {
    assert.deepEqual(clean({ [field]: stored })[field], shown, `${field} ${JSON.stringify(stored)}`);
  }
});

test('the companion ids default to Pipa alone', () => {
  assert.equal(sanitizeSettings({ character: 'hero-jolter' }).character, 'bluebird');
  assert.equal(sanitizeSettings({ character: 'hero-jolter' }, ['hero-jolter']).character, 'hero-jolter');
});

test('commands, equipped, custom and inherit are cleaned part by part', () => {
  assert.deepEqual(clean({ commands: { feed: false, pet: 0, trick: 'no' } }).commands,
    { feed: false, pet: true, trick: true, sing: true });
  assert.deepEqual(clean({ commands: 'feed' }).commands, plain(DEFAULTS.commands));
  assert.deepEqual(clean({ equipped: { prop: 'Hat', plumage: 'gold-2' } }).equipped, { prop: null, plumage: 'gold-2' });
  assert.deepEqual(clean({ equipped: { prop: 'a' + 'b'.repeat(39) } }).equipped.prop, 'a' + 'b'.repeat(39));
  assert.deepEqual(clean({ equipped: { prop: 'a' + 'b'.repeat(40) } }).equipped.prop, null);
  assert.deepEqual(clean({ equipped: { prop: '9lives' } }).equipped.prop, null);
  assert.deepEqual(clean({ equipped: ['hat'] }).equipped, { prop: null, plumage: null });

  assert.deepEqual(clean({ character: 'custom', custom: { idle: PNG, sleep: 'x' } }),
    { ...plain(DEFAULTS), character: 'custom', custom: { idle: PNG, sleep: null } });
  const gif = 'data:image/gif;base64,R0lGOD==';
  assert.deepEqual(clean({ custom: { idle: PNG, sleep: gif } }).custom, { idle: PNG, sleep: gif });
  for (const idle of ['data:image/jpeg;base64,AAAA', 'data:image/png;base64,', 'data:image/png;base64,AA AA', 'x' + PNG]) {
    const r = clean({ character: 'custom', custom: { idle } });
    assert.equal(r.character, 'bluebird', idle);
    assert.equal(r.custom, null, idle);
  }

  assert.deepEqual(clean({ inherit: { temper: 2, foot: 'up' } }).inherit, { temper: 2 });
  assert.deepEqual(clean({ inherit: { foot: 'far' } }).inherit, { foot: 'far' });
  assert.equal('inherit' in clean({ inherit: { temper: 3, foot: 'up' } }), false);
  assert.equal('inherit' in clean({}), false);
  assert.deepEqual(Object.keys(clean({ inherit: { temper: 0 } })).at(-1), 'inherit');
});

test('channel names and links to the service normalise to the bare name', () => {
  const host = QuillCore.STREAM_HOST;
  const rows = [
    ['  CoolCat_42 ', 'coolcat_42'],
    ['#coolcat', 'coolcat'],
    [`https://www.${host}/CoolCat?ref=x`, 'coolcat'],
    [`http://m.${host}/popout/coolcat/chat`, 'coolcat'],
    [`${host}/moderator/coolcat`, 'coolcat'],
    [`${host}/embed/coolcat`, 'coolcat'],
    [`https://${host}/directory`, ''],
    [`https://${host}/p/about`, ''],
    ['directory', 'directory'],
    ['ab', ''],
    ['a'.repeat(26), ''],
    ['a'.repeat(25), 'a'.repeat(25)],
    ['has space', ''],
    ['coolcat/videos', 'coolcat'],
    [42, ''],
    [`https://elsewhere.invalid/coolcat`, ''],
  ];
  for (const [stored, shown] of rows) assert.equal(clean({ channel: stored }).channel, shown, String(stored));
});

test('the store rule keeps what the user did not change', () => {
  const prev = { size: 'xl', character: 'someone-new', future: { a: 1 } };
  const shown = sanitizeSettings(prev, IDS);
  // Choosing Large: size is written, the foreign fields stay.
  const next = sanitizeSettings({ ...shown, size: 'l' }, IDS);
  const out = plain(settingsToStore(prev, shown, next, ['size']));
  assert.equal(out.size, 'l');
  assert.equal(out.character, 'someone-new', 'shown as the default, but not chosen');
  assert.deepEqual(out.future, { a: 1 });
  for (const k of Object.keys(DEFAULTS)) assert.ok(k in out, `${k} filled in`);
  assert.deepEqual(Object.keys(out).slice(0, 3), ['size', 'character', 'future'], "base's order first");

  // Picking the value that was shown still writes it.
  const prev2 = { size: 'm', sounds: 'loud' };
  const shown2 = sanitizeSettings(prev2, IDS);
  const out2 = plain(settingsToStore(prev2, shown2, sanitizeSettings({ ...shown2, size: 'm' }, IDS), ['size']));
  assert.equal(out2.size, 'm');
  assert.equal(out2.sounds, 'loud');
  const out3 = plain(settingsToStore({ size: 'q' }, sanitizeSettings({ size: 'q' }), sanitizeSettings({ size: 'q' }), []));
  assert.equal(out3.size, 'q', 'not chosen, not changed');
});

test('the store rule starts from nothing for a base that is not a record, and never copies __proto__', () => {
  for (const prev of ['text', ['a', 'b'], null, 3]) {
    const shown = sanitizeSettings(prev, IDS);
    const out = plain(settingsToStore(prev, shown, sanitizeSettings({ ...shown, size: 's' }, IDS), ['size']));
    assert.deepEqual(out, { ...plain(DEFAULTS), size: 's' }, JSON.stringify(prev));
  }
  const prev = JSON.parse('{"__proto__": {"polluted": true}, "size": "l"}');
  const shown = sanitizeSettings(prev, IDS);
  const out = settingsToStore(prev, shown, shown, []);
  assert.equal(Object.prototype.hasOwnProperty.call(out, '__proto__'), false);
  assert.equal(out.polluted, undefined);
  assert.equal(({}).polluted, undefined);
  assert.equal(out.size, 'l');
});
