// Window life: on a top he strolls, sits on its edge or stands a while and
// comes down after 25 to 45 s; on the floor he gets up onto a low top in
// reach, strolls or stands. A greeting when the user is back, room made for
// a pet that was there first, and nothing but standing while the user is away.
// The character gives its greeting (greet) and picks its travel.
import { LIFE_YAW, PX, clamp } from '../rules.js';

// Room made for a pet that was there first: a step aside on the spot apart
// gives, else down from a full top (down(why) is the character's way down).
export function* makeRoomFor(E, p, down) {
  const { hero, log } = E;
  const s = hero.support;
  if (!s || s.kind === 'air') { yield* E.wait(0.3); return; }
  const b = E.bounds();
  const x = E.apart.spot(hero.pos.x, hero.pos.y, b[0], b[1]);
  log(`apart: ${p.name} was here first, making room`);
  if (x !== null && Math.abs(x - hero.pos.x) > 1) {
    E.apart.claim(x, hero.pos.y);
    yield* E.goTo(x, 'walk', `makes room for ${p.name}`);
    yield* E.wait(0.3);
  } else if (x === null && s.kind === 'win') {
    yield* down(`no room beside ${p.name} up here`);
  } else yield* E.wait(0.5);
}

// The sit: nobody sits on the floor (a one-shot there instead); on a top
// with the ledge clips he sits on its edge for a while; without them the
// character's own plain sit, when it has one.
export function* ledgeSit(E, plain) {
  const { hero, log } = E;
  if (!hero.support || hero.support.kind !== 'win') {
    const one = ['wave', 'look_up', 'curious', 'cheer'].filter(E.has);
    if (one.length) yield* E.once(E.pick(one));
    E.play('idle');
    return;
  }
  if (E.has('ledge_sit_enter') && E.has('ledge_sit')) {
    hero.yawTo = hero.face * 0.55;
    log('seat: clip ledge_sit_enter');
    yield* E.once('ledge_sit_enter', 0.3);
    hero.seated = true;
    E.play('ledge_sit', 0.12, E.rnd(0.9, 1.1));
    const end = hero.clock + (hero.away.away ? E.rnd(12, 30) : E.rnd(6, 14));
    while (hero.clock < end && !hero.greetDue && hero.support && hero.support.kind === 'win') yield;
    hero.seated = false;
    if (hero.support && hero.support.kind === 'win') {
      log('seat: clip ledge_sit_exit');
      yield* E.once('ledge_sit_exit', 0.2);
    }
    hero.yawTo = hero.face * LIFE_YAW;
  } else if (plain) yield* plain();
  E.play('idle');
}

// The greeting when the user is back: up from a seat first, then the
// character's own (cfg.greet), and back to the way he stood.
export function* greeting(E) {
  const { cfg, hero } = E;
  hero.greetDue = false;
  if (hero.seated) {
    hero.seated = false;
    if (E.has('ledge_sit_exit')) yield* E.once('ledge_sit_exit', 0.2);
    hero.yawTo = hero.face * LIFE_YAW;
  }
  const yawBack = hero.yawTo;
  yield* cfg.greet(E);
  hero.yawTo = yawBack;
  E.play('idle');
}

// Life's passes, one after another: a pass that started nothing three
// frames running waits a moment instead of spinning.
export function* lifePasses(E, pass) {
  const { hero, log } = E;
  hero.mode = 'life';
  E.postPoll();
  E.play('idle', 0.4);
  if (!hero.support) E.standOnFloor();
  for (;;) {
    if (hero.lastPass === hero.frames) {
      hero.spin += 1;
      if (hero.spin >= 3) { hero.spin = 0; log('life: nothing could start, waiting a moment'); yield* E.wait(0.5); continue; }
    } else hero.spin = 0;
    hero.lastPass = hero.frames;
    yield* pass();
    if (hero.lastPass === hero.frames) yield;
  }
}

export function windowLife(E) {
  const { hero } = E;

  const sit = () => ledgeSit(E);
  const makeRoom = (p) => makeRoomFor(E, p, (why) => E.travel.down(why, hero.pos.x));
  function* onTopOrFloor() {
    const { apart } = E;
    const s = hero.support;
    if (s && s.kind === 'win') {
      if (hero.clock - hero.upSince > hero.downAfter && !hero.away.away) {
        yield* E.travel.down('time to come down', clamp(hero.pos.x, ...E.fb()));
        return;
      }
      const r = E.random();
      if (r < 0.3) {
        const b = E.bounds();
        let x = E.rnd(b[0], b[1]);
        if (apart) { const c = apart.spot(x, hero.pos.y, b[0], b[1]); if (c !== null) x = c; }
        yield* E.goTo(x, 'walk', 'a stroll along the window top');
      } else if (r < 0.45) yield* sit();
      else { E.play('idle'); yield* E.waitG(E.rnd(2, 5)); }
      return;
    }
    const r = E.random();
    const up = E.pickUp(undefined, hero.pos.x + E.rnd(-3, 3) * PX);
    if (up && r < 0.45 && !hero.away.away) {
      yield* E.travel.up(up, 'up onto a window top');
    } else if (r < 0.75) {
      const b = E.fb();
      let x = clamp(hero.pos.x + E.rnd(-4, 4) * PX, b[0], b[1]);
      if (apart) { const c = apart.spot(x, hero.pos.y, b[0], b[1]); if (c !== null) x = c; }
      if (apart) apart.claim(x, hero.pos.y);
      yield* E.goTo(x, 'walk', 'a stroll along the floor');
    } else {
      E.play('idle');
      yield* E.waitG(E.rnd(2, 5));
    }
  }
  function* pass() {
    const { apart } = E;
    const crowd = apart && apart.crowded();
    if (hero.greetDue) yield* greeting(E);
    else if (crowd) yield* makeRoom(crowd);
    else if (hero.away.away) { E.play('idle'); yield* E.wait(E.rnd(3, 6)); }
    else yield* onTopOrFloor();
  }
  const life = () => lifePasses(E, pass);
  return { life, sit };
}
