// Shuffled card decks that never deal the same card twice running and never
// repeat an order, and the clip tables his life deals from, with the room
// each clip needs at his height.

// A pile shuffled from the cards; next(ok) deals the first card in the pile
// that is not the last dealt and that ok allows, refilling an empty pile,
// and tries once more on a fresh full pile before giving up. The fun
// variant never starts a round with the card just dealt, and lets a
// one-card deck deal its card again.
export function dealDeck(cards, random, { fun = false } = {}) {
  const all = cards.slice();
  let pile = [];
  let last = null;
  const shuffle = () => {
    const p = all.slice();
    for (let i = p.length - 1; i > 0; i--) {
      const j = Math.floor(random() * (i + 1));
      [p[i], p[j]] = [p[j], p[i]];
    }
    if (fun && p.length > 1 && p[0] === last) {
      const j = 1 + Math.floor(random() * (p.length - 1));
      [p[0], p[j]] = [p[j], p[0]];
    }
    return p;
  };
  const skipLast = () => !fun || all.length > 1;
  const take = (ok) => {
    const i = pile.findIndex((c) => !(skipLast() && c === last) && ok(c));
    if (i < 0) return null;
    const [c] = pile.splice(i, 1);
    last = c;
    return c;
  };
  return {
    get last() { return last; },
    set last(c) { last = c; },
    next(ok = () => true) {
      if (!pile.length) pile = shuffle();
      const c = take(ok);
      if (c !== null) return c;
      pile = shuffle();
      return take(ok);
    },
  };
}

// [id, clip, reach pt, excursion pt] at his 120 pt height.
export const PLAYS = Object.freeze([
  ['play_stance', 'mocap_play_stance', 44.2, 3.4], ['play_strange', 'mocap_play_strange', 53.8, 14.6],
  ['play_summon', 'mocap_play_summon', 47.4, 5.5], ['play_conjure', 'mocap_play_conjure', 41.9, 0.3],
]);
export const DANCES = Object.freeze([
  ['dance_sway', 'mocap_dance_sway', 23.2, 9.4], ['dance_npcparty', 'mocap_dance_npcparty', 24.0, 5.0],
  ['dance_party01', 'mocap_dance_party01', 38.1, 0.8], ['dance_smear', 'mocap_dance_smear', 47.5, 5.2],
  ['dance_marching', 'mocap_dance_marching', 33.0, 9.1], ['dance_dancing01', 'mocap_dance_dancing01', 33.1, 4.7],
  ['dance_airguitar', 'mocap_dance_airguitar', 51.7, 6.8], ['dance_party02', 'mocap_dance_party02', 23.4, 1.9],
  ['dance_party03', 'mocap_dance_party03', 23.8, 3.2],
]);
export const REACTS = Object.freeze([
  ['react_shrug_a', 'mocap_react_shrug_a', 44.7, 0.8], ['react_shrug_d', 'mocap_react_shrug_d', 44.7, 4.6],
  ['react_shrug_e', 'mocap_react_shrug_e', 44.1, 1.7], ['react_double_a', 'mocap_react_double_a', 37.6, 13.6],
  ['react_double_b', 'mocap_react_double_b', 40.1, 1.9], ['react_double_c', 'mocap_react_double_c', 32.1, 15.6],
  ['react_bow', 'mocap_bow_free', 36.0, 9.0], ['react_confused', 'mocap_react_confused', 45.6, 12.0],
  ['react_confused_b', 'mocap_react_confused_b', 27.5, 10.1], ['kata_boxing', 'mocap_kata_boxing', 40.3, 20.8],
  ['kata_guard', 'mocap_kata_guard', 39.1, 3.8], ['kata_guard_w', 'mocap_kata_guard_w', 41.4, 1.9],
  ['kata_stance_a', 'mocap_kata_stance_a', 41.3, 2.6], ['kata_claw_flow', 'mocap_kata_claw_flow', 42.1, 2.1],
]);
export const KATA_IDS = Object.freeze(['kata_boxing', 'kata_guard', 'kata_guard_w', 'kata_stance_a', 'kata_claw_flow']);
export const KATA_ONCE = Object.freeze(['kata_boxing', 'kata_claw_flow']);

export const TOP_DECK = Object.freeze(['play', 'play', 'dance', 'dance', 'music', 'sit', 'practice', 'corner', 'look', 'travel', 'wave']);
export const FLOOR_DECK = Object.freeze(['play', 'dance', 'music', 'look', 'walk', 'wave']);
export const TRAVEL_DECK = Object.freeze(['across', 'up', 'swap', 'drop', 'down']);
export const REACT_DECKS = Object.freeze({
  dropped: Object.freeze(['wave', 'play_stance', 'music']),
  closed: Object.freeze(['catch', 'react_confused', 'react_double']),
  front: Object.freeze(['wave', 'play_stance', 'music']),
});
export const CUTS = Object.freeze({ react_double: ['react_double_a', 'react_double_b', 'react_double_c'], react_confused: ['react_confused', 'react_confused_b'] });

export const GAPS = Object.freeze({
  PLAY_GAP: [6, 14], TRAVEL_GAP: [40, 90], UP_GAP: [3, 9], TRAVEL_RETRY: [4, 10], DOWN_AFTER: [25, 45], PRACTICE_T: [6, 15], FUN_GAP: [18, 40],
});
export const SETTLE_T = 0.6;

// The room a clip needs each side of him: its reach and excursion at his
// height, plus a quarter of it.
export const need = (row, H) => ((row[2] + row[3]) / 120) * H + 0.25 * H;
// Does it fit at x on the surface [lo, hi]?
export const fitsAt = (row, x, lo, hi, H) => x - need(row, H) >= lo && x + need(row, H) <= hi;
// Does it fit anywhere on it?
export const fitsSomewhere = (row, lo, hi, H) => lo + need(row, H) <= hi - need(row, H);

// Rows whose clip the loaded files carry; the others, for the log.
export function present(rows, has) {
  const kept = rows.filter((r) => has(r[1]));
  return { kept, missing: rows.filter((r) => !has(r[1])).map((r) => r[1]) };
}
