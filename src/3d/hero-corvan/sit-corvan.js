// Corvan's body tasks: the ledge sit (the four-step sit-down whose first
// frame and the seat blend on one spot, and the four-step exit), standing
// up when a word or a click comes, the bow beat, and his way out of a fall:
// a Shadow Step for a drop of more than half his height, else a plain drop.
import { PX, LIFE_YAW, TILT, clamp, floorBounds } from '../kit/rules.js';
import { exitShift, sitHold, exitScale, SIT_FLOOR, SIT_MISSING } from './turn-corvan.js';
import { BOW_AT } from './words-corvan.js';
import { plainDrop } from '../kit/traits/drop.js';

const H = PX;

export function installSit(E) {
  const { hero, log } = E;
  hero.stoodAt = -Infinity;
  const S = () => (hero.hUnits > 0 ? PX / hero.hUnits : 1);
  const four = (n) => E.names && E.names.fileOf.get(n) === `${n}4`;
  const inRange = (x) => { const b = E.bounds(); return x >= b[0] - 0.5 && x <= b[1] + 0.5; };
  const enterRoom = (y) => inRange(hero.pos.x - exitShift(y, S())[0]);
  const exitRoom = (y) => inRange(hero.pos.x + exitShift(y, S())[0]);
  const sinT = Math.sin(TILT);

  // A clip played with his spot moved in step with its fade's weight.
  function* shifted(name, fade, scale, dx, dy) {
    const len = E.play(name, fade, scale);
    let w = 0;
    let t = 0;
    const x0 = hero.pos.x;
    const y0 = hero.pos.y;
    while (t < len - 0.05) {
      yield;
      t += hero.dt * scale;
      const nw = Math.min(1, t / fade);
      if (nw !== w) { w = nw; hero.pos.x = x0 + dx * w; hero.pos.y = y0 + dy * w; }
    }
  }
  function* sitDown() {
    hero.seated = true;
    hero.sitting = { entering: true, shift: null, until: -Infinity };
    hero.footLock = {};
    E.play('idle', 0.25);
    for (let t = 0; t < 1 && Math.abs(hero.yaw - hero.yawTo) > 0.01; t += hero.dt) yield;
    const y = hero.yaw;
    if (E.has('ledge_sit_enter4') && enterRoom(y)) {
      const [a, b] = exitShift(y, S());
      hero.sitting.shift = [a, b * sinT];
      hero.sitting.from = hero.pos.x;
      hero.sitting.until = hero.clock + E.clipLen('ledge_sit_enter4');
      yield* shifted('ledge_sit_enter4', 0.3, 1, -a, b * sinT);
    } else {
      hero.sitting.until = hero.clock + E.clipLen('ledge_sit_enter');
      yield* E.once('ledge_sit_enter', 0.3);
    }
    hero.sitting.entering = false;
  }
  // Standing up from the seat: a sit-down still playing finishes first.
  function* ledgeExit() {
    if (!hero.seated) return;
    // Cut before the sit-down clip began: he never left his feet.
    if (hero.sitting && hero.sitting.entering && hero.sitting.until === -Infinity) {
      hero.seated = false;
      hero.sitting = null;
      return;
    }
    while (hero.sitting && hero.sitting.entering && hero.clock < hero.sitting.until) yield;
    const sc = exitScale(hero.inRound);
    const sh = hero.sitting && hero.sitting.shift;
    if (four('ledge_sit_exit') && sh && exitRoom(hero.yaw)) {
      yield* shifted('ledge_sit_exit', 0.2, sc, sh[0], -sh[1]);
      E.play('idle', 0);
    } else {
      yield* E.once(E.has('ledge_sit_exit_old') ? 'ledge_sit_exit_old' : 'ledge_sit_exit', 0.2, sc);
      if (sh) hero.pos.y = hero.support && hero.support.top !== undefined ? hero.support.top : hero.pos.y;
    }
    hero.seated = false;
    hero.sitting = null;
    hero.stoodAt = hero.clock;
    if (hero.support && hero.support.kind === 'win') hero.pos.y = hero.support.top;
  }
  E.standUp = ledgeExit;
  E.ledgeExit = ledgeExit;

  E.sitSpell = function* sitSpell(cmd) {
    if (!hero.support || hero.support.kind !== 'win') {
      log(SIT_FLOOR);
      yield* E.once('wave', 0.25);
      E.play('idle', 0.25);
      return;
    }
    if (!E.has('ledge_sit') || !E.has('ledge_sit_enter') || !E.has('ledge_sit_exit')) { log(SIT_MISSING); yield* E.wait(0.5); return; }
    const f = hero.face;
    if (E.has('ledge_sit_enter4')) {
      if (!enterRoom(f * 0.55) && enterRoom(-f * 0.55)) yield* E.turnTo(-f);
    } else if (four('ledge_sit_exit') && !exitRoom(f * 0.55) && exitRoom(-f * 0.55)) yield* E.turnTo(-f);
    hero.yawTo = hero.face * 0.55;
    log(`sit: on window ${hero.support.id}${cmd ? ' (asked)' : ''}`);
    yield* sitDown();
    E.play('ledge_sit', 0.12, E.rnd(0.9, 1.1));
    const hold = sitHold(hero.away.away, !!hero.chillOn, E.rnd);
    const end = hero.clock + hold;
    while (hero.clock < end && !hero.greetDue && hero.support && hero.support.kind === 'win') yield;
    if (hero.support && hero.support.kind === 'win') yield* ledgeExit();
    else { hero.seated = false; hero.sitting = null; hero.stoodAt = hero.clock; }
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', 0.25);
  };

  // The bow: held at its deepest point, then to its end.
  E.bowBeat = function* bowBeat(hold) {
    if (hero.chillOn) { log('bow: skipped, TimeOut is on'); return; }
    if (!E.has('mocap_bow_free')) { log('bow: skipped, no clip'); return; }
    const back = hero.yawTo;
    hero.yawTo = 0;
    E.play('idle', 0.2);
    yield* E.waitG(0.25);
    const len = E.play('mocap_bow_free', 0.25);
    const a = E.action;
    yield* E.waitG(BOW_AT);
    if (a && hero.mode === 'life') { a.setEffectiveTimeScale(0); yield* E.waitG(hold); a.setEffectiveTimeScale(1); }
    yield* E.waitG(Math.max(0.3, len - 0.25 - BOW_AT));
    E.play('idle', 0.3);
    yield* E.waitG(0.3);
    hero.yawTo = back;
  };
}

// The landing under a fall: the highest visible stretch at most 0.5 pt over
// his feet holding x 0.2 H inside either end, else the floor.
export function landingBelow(segs, scr, x, y) {
  let best = null;
  for (const s of segs) if (s.top <= y + 0.5 && x > s.a + 0.2 * H && x < s.b - 0.2 * H && (!best || s.top > best.top)) best = s;
  if (best) return { kind: 'win', id: best.id, x, y: best.top };
  return { kind: 'floor', x: clamp(x, ...floorBounds(scr)), y: scr.floor };
}

export function shadowFall(E) {
  const { hero, log } = E;
  return function* fall(why) {
    log(`fall: ${why}`);
    hero.seated = false;
    hero.sitting = null;
    hero.yawTo = hero.face * LIFE_YAW;
    const t = landingBelow(hero.segs, hero.scr, hero.pos.x, hero.pos.y);
    hero.fallCaught = false;
    const far = hero.pos.y - t.y > 0.5 * H;
    yield* down(t, why, far);
    // After he is down: the reaction to being dropped or to his window going.
    if (!E.rdeal || hero.mode !== 'life') return;
    if (why === 'let go') yield* E.reactPlay(E.rdeal('dropped', undefined, true));
    else if (/closed/.test(why) && far) yield* E.reactPlay(E.rdeal('closed', (c) => c !== 'catch' || hero.fallCaught));
  };
  function* down(t, why, far) {
    if (far) {
      hero.mode = 'fall';
      hero.support = { kind: 'air' };
      let ok = yield* E.shadowStep(t, `out of a fall: ${why}`, true);
      if (!ok && t.kind !== 'floor' && hero.mode !== 'drag') {
        ok = yield* E.shadowStep({ kind: 'floor', x: clamp(hero.pos.x, ...floorBounds(hero.scr)), y: hero.scr.floor }, `out of a fall: ${why}`, true);
      }
      if (ok) { hero.fallCaught = true; return; }
      if (hero.mode === 'drag' || (hero.support && hero.support.kind !== 'air')) return;
      log('fall: no Shadow Step possible, a plain drop');
    }
    yield* plainDrop(E, { holdLanding: true });
  }
}
