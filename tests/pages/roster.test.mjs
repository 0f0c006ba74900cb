// The one roster source, src/roster.json, held against the cast and menu
// tables the companions are specified by, and the pages that read it.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { loadPage, plain, SRC } from './load.mjs';

const R = JSON.parse(fs.readFileSync(path.join(SRC, 'roster.json'), 'utf8'));

const ROSTER = [['hero-jolter', 'Jolter', 'jolter'], ['bluebird', 'Pipa', 'bird'], ['cat-toffee', 'Toffee', 'cat'], ['hero-corvan', 'Corvan', 'corvan']];

const MENU = {
  jolter: [
    ['climb', 'Wall run up a window', 'climb'], ['jump', 'Jump up', 'jump'], ['jump-down', 'Jump down', 'jump down'],
    ['dash', 'Electric dash', 'dash'], ['wave', 'Wave', 'wave'], ['sit', 'Sit', 'sit'], ['dance', 'Dance', 'dance'],
    ['play', 'Play', 'play'], ['tennis', 'Tennis practice', 'tennis'], ['stretch', 'Stretch', 'stretch'],
    ['edge', 'Run up the screen edge', 'edge'], ['edge-drop', 'Run along the top and drop', 'edge drop'],
    ['home', 'Come back to the floor', 'home'],
  ],
  cat: [
    ['feed', 'Feed', 'feed'], ['water', 'Fresh water', 'water'], ['climb', 'Climb', 'climb'], ['down', 'Come down', 'down'],
    ['come', 'Come here', 'follow'], ['pounce', 'Pounce on the pointer', 'pounce'], ['coat-tuxedo', 'Coat: Tuxedo', 'coat tuxedo'],
    ['coat-bw', 'Coat: Black and white', 'coat bw_photo'], ['coat-orange', 'Coat: Orange', 'coat live'],
  ],
  corvan: [
    ['step-up', 'Shadow Step up', 'step up'], ['step-beside', 'Shadow Step beside', 'step beside'],
    ['step-down', 'Shadow Step down', 'step down'], ['drop', 'Ink Drop', 'drop'], ['swap', 'Shadow Swap', 'swap'],
    ['wave', 'Wave', 'wave'], ['sit', 'Sit', 'sit'], ['music', 'Music', 'music'], ['home', 'Come back to the floor', 'home'],
  ],
  bird: [
    ['floor', 'Come down to the floor', 'bird floor'], ['window', 'Visit a window', 'bird win'], ['home', 'Fly back to the branch', 'bird leave'],
    ['colour-bluebird', 'Colour: Bluebird', 'bird colour bluebird'], ['colour-canary', 'Colour: Canary', 'bird colour canary'],
    ['colour-crow', 'Colour: Crow', 'bird colour crow'],
  ],
};

const CAST = [['bluebird', 'Pipa', 'Companion keeper.'], ['hero-jolter', 'Jolter', 'Desk defender.'], ['cat-toffee', 'Toffee', 'Trouble maker.'],
  ['hero-corvan', 'Corvan', 'Shadow walker.']];

test('the roster: ids, names and kinds in roster order, every kind\'s menu rows in table order, the tray texts', () => {
  assert.deepEqual(R.roster.map((p) => [p.id, p.name, p.kind]), ROSTER);
  assert.deepEqual(Object.keys(R.kinds).sort(), Object.keys(MENU).sort());
  for (const [kind, rows] of Object.entries(MENU)) {
    assert.deepEqual(R.kinds[kind].menu.map((r) => [r.key, r.label, r.word]), rows, kind);
  }
  assert.deepEqual(R.tray, { putAway: 'Put {} away', bringOut: 'Bring {} out', notInTray: ['come'] });
  const names = new Map(R.roster.map((p) => [p.id, p.name]));
  assert.deepEqual(R.cast.map((c) => [c.id, names.get(c.id), c.does]), CAST);
});

test('each kind\'s own listeners carry its prefix, and every bird word the bird prefix', () => {
  const shared = new Set(['peerState', 'chillPlan', 'chaseOrder', 'tagOrder', 'tagMove', 'pipaPutAway']);
  for (const [kind, k] of Object.entries(R.kinds)) {
    for (const [role, name] of Object.entries(k.listeners)) {
      if (!shared.has(name)) assert.ok(name.startsWith(k.prefix), `${kind} ${role}: ${name}`);
    }
    for (const row of k.menu) assert.ok(row.word.startsWith(k.wordPrefix), `${kind} ${row.key}: ${row.word}`);
    assert.equal(new Set(k.menu.map((r) => r.key)).size, k.menu.length, `${kind}: keys once each`);
  }
  assert.equal(R.kinds.bird.prefix, R.kinds.cat.prefix, 'the bird listens on the cat\'s names');
  assert.equal(R.kinds.bird.wordPrefix, 'bird ');
});

test('the pages read the roster: the cast, the bar\'s offer, the stage\'s kinds and the pet menu\'s names and keys', () => {
  const page = loadPage(['characters.js', 'settings3d.js', 'stage.js', 'stage-menu.js']);
  assert.deepEqual(plain(page.QuillCharacters.cast), CAST.map(([id, name, does]) => ({ id, name, does })));
  assert.deepEqual(plain(page.BrambleSettings3d.CAST), CAST.map((c) => c[0]));
  assert.deepEqual(plain(page.BrambleStage.ROSTER), Object.fromEntries(ROSTER.map(([id, , kind]) => [id, kind])));
  assert.deepEqual(Object.keys(page.BrambleStage.ROSTER), ROSTER.map((p) => p[0]), 'roster order');
  const menu = page.BrambleMenu;
  assert.deepEqual(Object.keys(menu.PETS).sort(), ROSTER.map((p) => p[0]).sort());
  for (const [id, name, kind] of ROSTER) {
    const pet = menu.PETS[id];
    assert.equal(pet.name, name);
    const keys = new Set(MENU[kind].map((r) => r[0]));
    const offered = [...pet.main, ...pet.more, ...(pet.faces || [])].filter((i) => i.key !== undefined).map((i) => i.key);
    for (const key of offered) assert.ok(keys.has(key), `${id}: the pet menu's ${key} is a row of the ${kind} table`);
    for (const key of offered) assert.equal(menu.menuId(id, { key }), `stage:${id}:${key}`);
  }
});

test('a page script served without its tables written in fails at once', () => {
  for (const file of ['characters.js', 'settings3d.js', 'stage.js', 'stage-menu.js', '3d/host.js']) {
    const raw = fs.readFileSync(path.join(SRC, file), 'utf8');
    assert.throws(() => vm.runInNewContext(raw, {}), /__BRAMBLE_TABLE__ is not defined/, file);
  }
});
