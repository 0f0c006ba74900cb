import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, memoryStore, plain } from './load.mjs';

const { BrambleMenu: M } = loadPage(['settings3d.js', 'stage-menu.js']);
const labels = (items) => plain(items.map((i) => i.label));
const SCREEN = { w: 1920, h: 1080, floor: 40, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };

// The keys each kind's command table accepts on the native side, and the
// action keys the stage's pet menu may send.
const NATIVE_KEYS = {
  'hero-jolter': ['climb', 'jump', 'jump-down', 'dash', 'wave', 'sit', 'dance', 'play', 'tennis', 'stretch', 'edge', 'edge-drop', 'home'],
  'cat-toffee': ['feed', 'water', 'climb', 'down', 'come', 'pounce', 'coat-tuxedo', 'coat-bw', 'coat-orange'],
  'hero-corvan': ['step-up', 'step-beside', 'step-down', 'drop', 'swap', 'wave', 'sit', 'music', 'home'],
  bluebird: ['floor', 'window', 'home', 'colour-bluebird', 'colour-canary', 'colour-crow'],
};

test('every menu key is one the native side runs, and every icon is drawn', () => {
  for (const [id, keys] of Object.entries(NATIVE_KEYS)) {
    const items = ['main', 'more', 'coat'].flatMap((v) => M.itemsFor(id, v, false, { show: true, on: false }, null));
    for (const item of items) {
      if (item.key !== undefined) assert.ok([...keys, 'hide', 'bar'].includes(item.key), `${id} ${item.key}`);
      if (item.icon !== undefined) assert.ok(typeof M.ICONS[item.icon] === 'string', `icon ${item.icon}`);
    }
  }
  assert.equal(Object.keys(M.ICONS).length, 28);
});

test('the main, coat and timeout views', () => {
  assert.deepEqual(labels(M.itemsFor('hero-jolter', 'main', false, null, null)),
    ['Climb this window', 'Jump up', 'Jump down', 'Wave', 'Sit', 'More']);
  assert.deepEqual(labels(M.itemsFor('bluebird', 'main', false, null, null)), ['Fly to a window', 'Fly down', 'Colour', 'More']);
  assert.deepEqual(labels(M.itemsFor('cat-toffee', 'coat', false, null, null)), ['Back', 'Tuxedo', 'Black and white', 'Orange']);
  assert.deepEqual(labels(M.itemsFor('hero-corvan', 'coat', false, null, null)), ['Back']);
  for (const id of ['nobody', '', null, '__proto__', 'toString']) assert.deepEqual(plain(M.itemsFor(id, 'main', false, null, null)), []);
  assert.deepEqual(plain(M.itemsFor('bluebird', 'nowhere', false, null, null)), []);

  const off = M.itemsFor('bluebird', 'timeout', false, null, null);
  assert.deepEqual(labels(off), ['Back', '15 min', '30 min', '1 hour', 'Until I stop']);
  assert.ok(off.every((i) => !i.on));
  const on = M.itemsFor('bluebird', 'timeout', { on: true, timed: true, left: 600000, picked: '30' }, null, null);
  assert.deepEqual(labels(on), ['Back', '15 min', '30 min', '1 hour', 'Until I stop', 'Off']);
  assert.deepEqual(plain(on.filter((i) => i.on).map((i) => i.chillFor)), ['30']);
  const bare = M.itemsFor('bluebird', 'timeout', true, null, null);
  assert.deepEqual(plain(bare.filter((i) => i.on).map((i) => i.label)), ['Until I stop'], 'a bare true is on without an end');
});

test('the More view: tag items, TimeOut, Play together, the bar and put away', () => {
  const more = (chill, play, tag, id = 'hero-corvan') => M.itemsFor(id, 'more', chill, play, tag);
  assert.deepEqual(labels(more(false, null, { on: false, can: true })),
    ['Back', 'Play Tag', 'Ink Harvest', 'Ink Drop', 'Shadow Swap', 'Music', 'Come back to the floor', 'TimeOut', 'Open Bramble bar', 'Put Corvan away']);
  const last = more(false, null, null).at(-1);
  assert.deepEqual([last.key, last.danger, last.icon], ['hide', true, 'remove']);

  // [chill, tag, the tag items as label/off/on]
  const rows = [
    [{ on: true, timed: false, picked: '0' }, { on: false, can: true }, []],
    [false, { on: false, can: false, ending: true }, [['Play Tag', true, null], ['Ink Harvest', true, null]]],
    [false, { on: false, can: false, ending: false }, [['Play Tag: no one to chase you', true, null], ['Ink Harvest: no one to chase you', true, null]]],
    [false, { on: true, game: 'harvest' }, [['Stop Ink Harvest', null, true]]],
    [false, { on: true, game: 'tag' }, [['Stop Tag', null, true]]],
  ];
  for (const [chill, tag, want] of rows) {
    const got = plain(more(chill, null, tag).filter((i) => i.icon === 'tag').map((i) => [i.label, i.off || null, i.on === undefined ? null : i.on]));
    assert.deepEqual(got, want, JSON.stringify(tag));
  }

  const timeout = (chill) => more(chill, null, null).find((i) => i.view === 'timeout');
  assert.deepEqual([timeout(false).label, timeout(false).on], ['TimeOut', false]);
  assert.equal(timeout({ on: true, timed: true, left: 61000, picked: '15' }).label, 'TimeOut: 2 min');
  assert.equal(timeout({ on: true, timed: true, left: 1000, picked: '15' }).label, 'TimeOut: 1 min');
  assert.deepEqual([timeout(true).label, timeout(true).on], ['TimeOut: on', true]);

  assert.equal(more(false, { show: false, on: false }, null).some((i) => i.toggle === 'play'), false);
  const play = more(false, { show: true, on: true }, null).find((i) => i.toggle === 'play');
  assert.deepEqual([play.label, play.on], ['Stop playing', true]);
  assert.equal(more(false, { show: true, on: false }, null).find((i) => i.toggle === 'play').label, 'Play together');
});

test('menu ids only for app keys of a known companion', () => {
  assert.equal(M.menuId('cat-toffee', { key: 'feed' }), 'stage:cat-toffee:feed');
  assert.equal(M.menuId('bluebird', { key: 'hide' }), 'stage:bluebird:hide');
  for (const [id, item] of [['cat-toffee', { view: 'coat' }], ['nobody', { key: 'feed' }], ['cat-toffee', null], ['cat-toffee', { key: '' }]]) {
    assert.equal(M.menuId(id, item), null);
  }
});

test('placing the capsule above the head, else below the feet, inside the screen', () => {
  const cw = 100;
  const ch = 28;
  // [body box, screen, place]
  const rows = [
    [[500, 560, 40, 120], SCREEN, { left: 480, top: 1080 - 120 - 8 - 28, up: true }],
    // 20 px below the top: no room above, so under the feet.
    [[500, 560, 900, 1060], SCREEN, { left: 480, top: 1080 - 900 + 8, up: false }],
    // Under the feet is kept above the floor strip and its name line.
    [[500, 560, 30, 1075], SCREEN, { left: 480, top: 1080 - 40 - 6 - 28 - 18, up: false }],
    // A screen too short for both: the ceiling wins.
    [[500, 560, 0, 70], { ...SCREEN, h: 80, floor: 20, menu: 10 }, { left: 480, top: 16, up: false }],
    [[0, 20, 40, 120], SCREEN, { left: 6, top: 924, up: true }],
    [[1900, 1920, 40, 120], SCREEN, { left: 1920 - 6 - 100, top: 924, up: true }],
    [[1900, 1920, 40, 120], { ...SCREEN, right: 'x', w: 1600 }, { left: 1600 - 6 - 100, top: 924, up: true }],
    // A work area narrower than the capsule: the left edge wins.
    [[1900, 1920, 40, 120], { ...SCREEN, right: 1700, left: 1650 }, { left: 1656, top: 924, up: true }],
  ];
  for (const [rect, screen, want] of rows) assert.deepEqual(plain(M.place(rect, screen, cw, ch)), want, JSON.stringify(rect));
  const p = M.place([500, 560, 900, 1060], { ...SCREEN, menu: 24 }, cw, ch);
  assert.ok(p.top >= 30, 'never higher than menu + 6');
  assert.deepEqual(plain(M.boxOf({ left: 480, top: 924 }, cw, ch, 1080)), [480, 580, 128, 156]);
});

test('the face a companion wears, by the store', () => {
  assert.equal(M.worn('bluebird', memoryStore({ pipaColour: 'crow' })).face, 'stage-colour-crow.webp');
  assert.equal(M.worn('cat-toffee', memoryStore({ coat: 'bw_photo' })).key, 'coat-bw');
  assert.equal(M.worn('bluebird', memoryStore({ pipaColour: 'blue' })), null);
  assert.equal(M.worn('bluebird', memoryStore({ coat: 'live' })), null, 'only the companion\'s own key');
  assert.equal(M.worn('cat-toffee', memoryStore({ coat: 'crow' })), null);
  assert.equal(M.worn('hero-jolter', memoryStore({ coat: 'live' })), null);
  const broken = memoryStore({ pipaColour: 'crow' });
  broken.broken = true;
  assert.equal(M.worn('bluebird', broken), null);
  assert.equal(M.worn('bluebird', null), null);
});
