// Clicks: a click stands him up from a sit; three within 2 s get the
// character's answer to a fuss (triple), any other its answer to one click
// (single), after which he turns back to his walking angle.
import { LIFE_YAW } from '../rules.js';

export function clickReactions(E, { single, triple }) {
  const { hero } = E;
  return function* click() {
    const c = hero.clock;
    hero.clicks = hero.clicks.filter((t) => c - t <= 2);
    hero.clicks.push(c);
    if (hero.seated) {
      hero.seated = false;
      if (E.has('ledge_sit_exit')) yield* E.once('ledge_sit_exit', 0.2);
      hero.yawTo = hero.face * LIFE_YAW;
    }
    if (hero.clicks.length >= 3) {
      hero.clicks = [];
      yield* triple(E);
      E.play('idle');
      return;
    }
    yield* single(E);
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle');
  };
}
