// Corvan's no-repeat decks and the room a clip needs.
import test from 'node:test';
import assert from 'node:assert/strict';
import { dealDeck, need, fitsAt, fitsSomewhere, PLAYS, DANCES, present } from '../../src/3d/hero-corvan/decks.js';
import { seeded } from '../kit/page-harness.mjs';

test('a deck never deals the same card twice running, and deals every card once a round', () => {
  const cards = ['a', 'b', 'c', 'd', 'e'];
  const d = dealDeck(cards, seeded(3));
  let last = null;
  const seen = [];
  for (let i = 0; i < 500; i++) {
    const c = d.next();
    assert.notEqual(c, last, `deal ${i}`);
    last = c;
    seen.push(c);
  }
  // the first round is a permutation of the cards
  assert.deepEqual(seen.slice(0, 5).sort(), cards);
  // a duplicate card in the deck is still never dealt twice running
  const dup = dealDeck(['play', 'play', 'dance'], seeded(1));
  let prev = null;
  for (let i = 0; i < 200; i++) { const c = dup.next(); assert.notEqual(c, prev); prev = c; }
});

test('next(ok): a card ok refuses is passed over; nothing allowed is no card; a fresh pile is tried once', () => {
  const d = dealDeck(['a', 'b', 'c'], seeded(5));
  for (let i = 0; i < 30; i++) assert.notEqual(d.next((c) => c !== 'b'), 'b');
  assert.equal(d.next(() => false), null);
  // only the last card dealt is allowed: no card (never twice running)
  const e = dealDeck(['a', 'b'], seeded(2));
  const x = e.next();
  assert.equal(e.next((c) => c === x), null);
  // the pile ran out of allowed cards: the fresh pile gives one
  const f = dealDeck(['a', 'b', 'c'], seeded(9));
  const first = f.next();
  const want = ['a', 'b', 'c'].find((c) => c !== first);
  assert.equal(f.next((c) => c === want), want);
  assert.equal(f.next((c) => c === first), first);
});

test('the fun deck: a round never starts with the card just dealt; a one-card deck deals it again', () => {
  for (let s = 1; s < 40; s++) {
    const d = dealDeck(['juggle', 'animal', 'card', 'spar', 'door'], seeded(s), { fun: true });
    let last = null;
    for (let i = 0; i < 25; i++) { const c = d.next(); assert.notEqual(c, last); last = c; }
  }
  const one = dealDeck(['animal'], seeded(1), { fun: true });
  assert.deepEqual([one.next(), one.next()], ['animal', 'animal']);
  const plain = dealDeck(['animal'], seeded(1));
  assert.deepEqual([plain.next(), plain.next()], ['animal', null]);
});

test('a clip fits where its reach and excursion plus a quarter of his height fit either side', () => {
  const H = 120;
  const strange = PLAYS.find((r) => r[0] === 'play_strange');
  // (53.8 + 14.6) / 120 x 120 + 30 = 98.4
  assert.ok(Math.abs(need(strange, H) - 98.4) < 1e-9);
  assert.deepEqual([fitsAt(strange, 200, 101.6, 400, H), fitsAt(strange, 200, 101.7, 400, H)], [true, false]);
  assert.deepEqual([fitsSomewhere(strange, 0, 196.8, H), fitsSomewhere(strange, 0, 196.7, H)], [true, false]);
  const { kept, missing } = present(DANCES, (n) => n !== 'mocap_dance_smear');
  assert.equal(kept.length, DANCES.length - 1);
  assert.deepEqual(missing, ['mocap_dance_smear']);
});
