import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from './load.mjs';

const { QuillCharacters: C, BrambleSettings3d } = loadPage(['characters.js', 'settings3d.js']);

test('the cast in the bar order, frozen, with lookups that never throw', () => {
  assert.deepEqual(plain(C.cast), [
    { id: 'bluebird', name: 'Pipa', does: 'Companion keeper.' },
    { id: 'hero-jolter', name: 'Jolter', does: 'Desk defender.' },
    { id: 'cat-toffee', name: 'Toffee', does: 'Trouble maker.' },
    { id: 'hero-corvan', name: 'Corvan', does: 'Shadow walker.' },
  ]);
  assert.deepEqual(plain(C.list), plain(C.cast.map(({ id, name }) => ({ id, name }))));
  assert.deepEqual(plain(C.ids), plain(BrambleSettings3d.CAST), 'the bar offers the same four');
  assert.deepEqual(plain(C.shipped), plain(C.ids));
  for (const v of [C.cast, C.cast[0], C.ids, C.shipped]) assert.ok(Object.isFrozen(v));
  assert.equal(C.castOf('cat-toffee').name, 'Toffee');
  for (const id of ['nobody', '', null, undefined, 'Bluebird']) {
    assert.equal(C.castOf(id), null);
    assert.equal(C.hidden(id), true);
  }
  assert.equal(C.hidden('hero-corvan'), false);
});
