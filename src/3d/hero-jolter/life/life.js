// Jolter's life: the order in which a pass picks what comes next (a queued
// edge command, his power clock, a greeting, a pending cheer, making room,
// an edge run due, another's dance, the away step, window life), the sit,
// the look round and the window reactions. Every walk has a reason.
import { LIFE_YAW, PX, clamp } from '../../kit/rules.js';
import { makeRoomFor, ledgeSit, greeting, lifePasses } from '../../kit/traits/life.js';

const SEAT_DROP = 0.17;
const SEAT_RATE = 0.6;
const keep = (list, item, n) => { list.push(item); if (list.length > n) list.shift(); };

export function jolterLife(E) {
  const { hero, log } = E;
  const J = E.jolter;
  let lastUp = null;
  const onWin = () => !!(hero.support && hero.support.kind === 'win');
  const away = () => hero.away.away;
  // Waits in life are cut by a greeting and short while the user is away.
  const lifeWait = (t) => E.waitG(away() ? Math.min(t, 1.6) : t);
  // The lowered seat eases down and up; a task that cuts the sit puts it back at once.
  const seat = { cur: 0, to: 0 };
  J.seat = seat;
  E.beforeMixer.push((dt) => {
    if (seat.cur === seat.to) return;
    const d = clamp(seat.to - seat.cur, -SEAT_RATE * PX * dt, SEAT_RATE * PX * dt);
    seat.cur += d;
    hero.pos.y -= d;
  });
  E.onRun.push(() => { hero.pos.y += seat.cur; seat.cur = 0; seat.to = 0; });
  E.walkHooks.push((w) => keep(J.records.walks, { t: hero.clock, ...w }, 400));

  // The plain sit on the edge itself (no ledge clips): facing out, the seat lowered onto it.
  function* plainSit() {
    if (!E.has('sit')) return;
    hero.yawTo = 0;
    seat.to = SEAT_DROP * PX;
    yield* E.once('sit_enter', 0.3);
    hero.seated = true;
    E.play('sit', 0.2);
    yield* E.waitG(E.rnd(5, 12));
    hero.seated = false;
    seat.to = 0;
    yield* E.once('sit_exit', 0.2);
    hero.yawTo = hero.face * LIFE_YAW;
  }
  const sit = () => ledgeSit(E, plainSit);
  function* lookAround() {
    yield* E.once(E.pick(['look_up', 'look_down', 'curious', 'notice'].filter(E.has)), 0.35);
    E.play('idle', 0.4);
    yield* E.waitG(E.rnd(1, 2));
  }
  function* idleFor(a, b) { E.play('idle'); yield* lifeWait(E.rnd(a, b)); }

  const makeRoom = (p) => makeRoomFor(E, p, (why) => E.comeDown(why));

  // The two ways up, taken in turn.
  function* wayUp() {
    const jump = E.pickUp(undefined, hero.pos.x);
    const wall = E.pickClimb();
    if (!jump && !wall) return false;
    let way;
    if (jump && wall) way = lastUp ? (lastUp === 'jump' ? 'wall run' : 'jump') : E.random() < 0.5 ? 'jump' : 'wall run';
    else way = jump ? 'jump' : 'wall run';
    lastUp = way;
    const id = way === 'jump' ? jump.id : wall.id;
    log(`up: ${way} to window ${id}${jump && wall ? '' : ' (the only way up there)'}`);
    keep(J.records.ups, { t: hero.clock, way, id }, 200);
    if (way === 'jump') yield* E.goUp(jump, 'up onto a window top');
    else yield* E.climb(wall);
    return true;
  }
  function* edgeTry() {
    const p = E.edgePlan(undefined, undefined, false);
    if (p.refused) { log(`edge: not now, ${p.refused}`); J.nextEdge = hero.clock + 10; yield* E.wait(0.3); return; }
    yield* E.edgeRun(p, false);
  }

  function* onFloor() {
    const downFor = hero.clock - hero.supportT;
    if (hero.segs.length && downFor > (away() ? 1 : (J.downWait ??= E.rnd(1.5, 4)))) {
      J.downWait = null;
      if (yield* wayUp()) return;
    }
    const r = E.random();
    const P = E.look && E.look.pointer;
    const pointer = P && hero.clock - P.t <= 3 ? P : null;
    const cat = hero.cat && hero.clock - hero.cat.t <= 3 ? hero.cat : null;
    if (pointer && Math.abs(pointer.x - hero.pos.x) > 1.5 * PX && r < 0.5) {
      yield* E.goTo(pointer.x - Math.sign(pointer.x - hero.pos.x) * 0.8 * PX, 'walk', 'to see the pointer');
    } else if (cat && Math.abs(cat.x - hero.pos.x) > 2 * PX && r < 0.4) {
      yield* E.goTo(cat.x - Math.sign(cat.x - hero.pos.x) * 1.2 * PX, 'walk', 'to see the cat');
    } else if (r < 0.35 && E.edgeDue()) yield* edgeTry();
    else if (r < 0.7) yield* lookAround();
    else if (r < 0.85 && !away()) yield* E.dash();
    else yield* idleFor(1.5, 3.5);
  }
  function* onTop() {
    if (!E.curSeg()) { yield* E.wait(0.1); return; }
    const r = E.random();
    if (hero.clock - hero.upSince > (J.upFor ?? 30) && r < 0.3) {
      J.upFor = E.rnd(25, 45);
      yield* E.comeDown('down for a while after a long time up top');
      return;
    }
    const pick = E.pickMove();
    if (pick) { yield* E.doMove(pick); return; }
    const r2 = E.random();
    const P = E.look && E.look.pointer;
    const seg = E.curSeg();
    if (r2 < 0.2) {
      if (E.pickZip()) yield* E.zipOrLook('across to a nearby window');
      else yield* lookAround();
    } else if (r2 < 0.5) {
      const z = E.pickZip();
      if (P && hero.clock - P.t <= 3 && P.x >= seg.a && P.x <= seg.b && Math.abs(P.x - hero.pos.x) > PX) {
        yield* E.goTo(P.x, 'walk', 'along the top toward the pointer');
      } else if (z && E.random() < 0.6) {
        yield* E.goTo(z.from, 'walk', `along the top to look at window ${z.id}`);
        yield* E.lookAt(z.x, z.y + 0.4 * PX, 1.2);
      } else if (E.edgeDue() && E.random() < 0.5) {
        const ok = yield* E.comeDown('down to run up the screen edge');
        if (ok && hero.support && hero.support.kind === 'floor') yield* edgeTry();
      } else yield* lookAround();
    } else if (r2 < 0.8) yield* lookAround();
    else yield* idleFor(1.5, 3.5);
  }
  function* awayStep() {
    if (onWin() || E.pickUp()) { yield* (onWin() ? onTop() : onFloor()); return; }
    const r = E.random();
    if (r < 0.26) { if (E.edgeDue()) yield* edgeTry(); else yield* lookAround(); }
    else if (r < 0.46) {
      const t = E.pickLeap();
      if (t && (yield* E.leap(t)) && onWin() && E.random() < 0.6) yield* sit();
    } else if (r < 0.72) yield* lookAround();
    else if (r < 0.86) {
      if (E.random() < 0.5) yield* E.dash();
      else { yield* E.once('trick_windup'); yield* E.once('trick_hold'); yield* E.once('trick_return'); E.play('idle'); }
    } else if (r < 0.94) yield* lookAround();
    else yield* idleFor(0.8, 2);
  }

  // The window reactions.
  E.winReact = (kind) => {
    if (hero.mode !== 'life') return;
    if (J.moves && J.moves.move) { log(`window reaction: ${kind} (noted in a move)`); return; }
    E.run((function* () {
      keep(J.records.reactions, { t: hero.clock, kind }, 200);
      log(`window reaction: ${kind}`);
      yield* E.settle();
      if (kind === 'moved') {
        hero.yawTo = hero.face * 0.5;
        yield* E.once(E.random() < 0.5 ? 'surprised' : 'look_down');
      } else {
        hero.footLock = {};
        hero.holdFeet = true;
        hero.yawTo = 0;
        yield* E.once('notice');
        if (!(yield* E.cheerNow('his window came to the front'))) yield* E.once(E.random() < 0.5 ? 'cheer' : 'happy');
        hero.holdFeet = false;
      }
      hero.yawTo = hero.face * LIFE_YAW;
      E.play('idle');
    })());
  };

  function* pass() {
    const { apart } = E;
    yield* E.settle();
    E.noteCat();
    const react = E.danceToReact();
    if (J.edgeCmd) yield* E.edgeCmdRun();
    else if (!hero.chillOn && !hero.greetDue && E.powerDue()) { E.nextPowerGap(); log('auto power: dash'); J.lastPower = hero.clock; yield* E.dash(); }
    else if (hero.greetDue) yield* greeting(E);
    else if (E.pendingCheer() && onWin() && !hero.seated) yield* E.playPending();
    else if (!hero.chillOn && apart && apart.crowded()) yield* makeRoom(apart.crowded());
    else if (!hero.chillOn && hero.support && hero.support.kind === 'floor' && E.edgeDue()) yield* edgeTry();
    else if (E.chillPass && E.chillWants()) yield* E.chillPass();
    else if (react) yield* E.danceReact(react);
    else if (away()) yield* awayStep();
    else if (onWin()) yield* onTop();
    else yield* onFloor();
  }
  const life = () => lifePasses(E, pass);
  return { life, sit, lookAround };
}

