// Corvan's turning on his page: a reversal is a stepping turn clip whose
// heading curve drives his yaw so he ends exactly at the life angle on the
// new side; a smaller change of heading is a re-angle with the head leading
// and the body easing after it. His feet are pinned while he turns
// (pin-corvan.js) and step round to the new heading.
import { PX, LIFE_YAW } from '../kit/rules.js';
import { readTurns, planTurn, driveYaw, restartDrive, reangleYaw, reangleHead, headFollow, LEAD_T, EASE_T, IDLE_CALM } from './turn-corvan.js';

const H = PX;

export function installTurns(E, refused) {
  const { hero, log } = E;
  let turns = {};
  hero.turnDrive = null;
  // Once his files are in: the turn clips turns.json names.
  E.loadTurns = () => {
    const r = readTurns(E.corvan.turns, (n) => E.clips.has(n), refused);
    for (const e of Object.values(r.turns)) E.addClip(e.name, E.clips.get(e.clip), true);
    turns = r.turns;
    log(r.line);
  };
  const glanceAt = (yaw, t) => {
    if (E.look) E.look.glance = { kind: 'turn', point: [hero.pos.x + Math.sin(yaw) * 3 * H, hero.pos.y + 1.5 * H, Math.cos(yaw) * 3 * H], until: hero.clock + t, fast: true };
  };
  const walkWeight = () => {
    const c = E.clips.get('walk');
    const a = c && E.mixer ? E.mixer.existingAction(c) : null;
    return a && a.isRunning() ? a.getEffectiveWeight() : 0;
  };
  const calmIdle = (fade) => {
    E.play('idle', fade);
    if (E.action && E.action.time < 0.05 && E.clipLen('idle') > IDLE_CALM) E.action.time = IDLE_CALM;
  };

  E.turnTo = function* turnTo(f) {
    const target = f * LIFE_YAW;
    if (hero.face === f && Math.abs(hero.yaw - target) < 0.05) return;
    hero.face = f;
    hero.footLock = {};
    const p = planTurn(hero.yaw, f, turns, (n) => E.clipLen(n));
    if (p.kind === 'plain') {
      if (/^turn:/.test(p.why)) log(p.why);
      hero.yawTo = target;
      E.play('idle', 0.25);
      yield* E.wait(0.45);
      return;
    }
    if (E.pinStart) E.pinStart(p.d, { yTo: target });
    calmIdle(0.2);
    yield* E.wait(LEAD_T);
    for (let t = 0; t < 0.3 && walkWeight() > 0.02; t += hero.dt) yield;
    const dr = restartDrive(p, hero.yaw, target);
    hero.turnDrive = dr;
    E.play(dr.clip, 0.15, dr.ts);
    let head = { hy: hero.yaw, hv: 0 };
    while (dr.t < dr.end) {
      if (hero.clip !== dr.clip) { hero.turnDrive = null; if (E.pinRelease) E.pinRelease(); return; }
      dr.t = Math.min(dr.end, dr.t + hero.dt);
      hero.yaw = hero.yawTo = driveYaw(dr, dr.t);
      head = headFollow(head, target, hero.yaw, hero.dt);
      glanceAt(head.hy, 0.1);
      yield;
    }
    hero.yaw = hero.yawTo = target;
    hero.turnDrive = null;
    calmIdle(0.15);
    // The feet settle into idle's stance; the pin lets go, or is let go.
    for (let t = 0; t < 1.5 && hero.pin; t += hero.dt) yield;
    if (E.pinRelease) E.pinRelease();
  };

  // The re-angle: in life on a surface at the life rate, a new heading eases
  // in after the head has led it.
  const ease = { to: null, from: 0, t: 0, shown: null };
  E.playSteps.push((dt) => {
    const ok = hero.mode === 'life' && hero.yawRate === 8 && !hero.turnDrive && hero.support && (hero.support.kind === 'floor' || hero.support.kind === 'win');
    if (!ok) { ease.to = null; ease.shown = null; return; }
    if (ease.to === null || hero.yawTo !== ease.shown) {
      if (Math.abs(hero.yawTo - hero.yaw) < 1e-4) { ease.to = null; ease.shown = hero.yawTo; return; }
      ease.to = hero.yawTo;
      ease.from = hero.yaw;
      ease.t = 0;
      ease.pinned = Math.abs(ease.to - ease.from) > 0.05 && hero.clip === 'idle';
      if (ease.pinned && E.pinReangle) E.pinReangle(ease.to);
    } else if (!ease.pinned && hero.clip === 'idle' && !hero.pin && Math.abs(ease.to - hero.yaw) > 0.05) {
      // begun under another clip, it goes on in idle: the feet step round now
      ease.pinned = true;
      if (E.pinReangle) E.pinReangle(ease.to, 0);
    }
    ease.t += dt;
    const done = ease.t >= LEAD_T + EASE_T;
    const y = done ? ease.to : reangleYaw(ease.from, ease.to, ease.t);
    if (ease.t < EASE_T + 0.05) glanceAt(reangleHead(ease.from, ease.to, ease.t), 0.1);
    hero.yaw = y;
    hero.yawTo = y;
    ease.shown = y;
    if (done) ease.to = null;
  });
}
