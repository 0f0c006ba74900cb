// Corvan's life on the Node harness: from the floor he steps up onto a top
// by a travel card, and on it he lives from his decks; dropped after a drag
// he reacts; the bow is skipped under Chill; the ledge sit refuses the
// floor and sits on a top with its four steps; his log stays clean.
import test from 'node:test';
import assert from 'node:assert/strict';
import { PX } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { SIT_FLOOR } from '../../src/3d/hero-corvan/turn-corvan.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const TOP = 48 + 3 * PX;
const until = (c, ok, ms = 6000) => { for (let t = 0; t < ms && !ok(); t += 50) c.run(50); return ok(); };
const tail = (c) => c.logs().filter((l) => !l.startsWith('perch')).slice(-10).join('\n');

async function corvan(seed) {
  const c = await startPage(character, { seed });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  return c;
}

test('two minutes of his own life: up by a travel, plays and dances that fit, no travel twice running, no errors', async () => {
  const c = await corvan(11);
  c.win.corvanWindows([{ id: 7, x0: 200, x1: 1500, top: TOP, bottom: 48, app: '' }]);
  c.run(120000);
  const logs = c.logs();
  assert.deepEqual(logs.filter((l) => l.startsWith('error')), []);
  assert.ok(logs.some((l) => /^travel: up to window 7$/.test(l)), tail(c));
  assert.ok(logs.some((l) => /^step up \(door\): to window 7 .*\(travel up: window 7\)$/.test(l)));
  assert.ok(logs.some((l) => /^(power play: play_\w+ in place|dance: dance_\w+|practice: .* for [\d.]+ s|sit: on window 7)$/.test(l)), tail(c));
  // a travel card is never dealt right after a travel
  const travels = c.hero.life.travels;
  for (let i = 1; i < travels.length; i++) {
    const from = travels[i - 1];
    const to = travels[i];
    if (from.kind !== 'up' || to.kind !== 'up') assert.ok(to.t - from.t >= 3, `${JSON.stringify(from)} then ${JSON.stringify(to)}`);
  }
});

test('dropped after a drag he reacts; the bow under Chill is skipped; he will not sit on the floor', async () => {
  const c = await corvan(4);
  c.run(500);
  c.win.corvanCommand('idle 600');
  c.run(200);
  const b = c.hero.click;
  const cx = (b[0] + b[1]) / 2;
  const cy = (b[2] + b[3]) / 2;
  c.fire('mousedown', cx, cy);
  for (let k = 1; k <= 3; k++) { c.clock.ms += 16; c.fire('mousemove', cx, cy + 20 * k); c.run(50); }
  c.fire('mouseup', cx, cy + 60);
  assert.ok(until(c, () => c.logs().some((l) => /^react: dropped -> (wave|music|mocap_play_stance|none)$/.test(l))), tail(c));

  c.win.corvanCommand('sit');
  assert.ok(until(c, () => c.logs().includes(SIT_FLOOR)), tail(c));
  c.hero.chillOn = true;
  c.win.corvanCommand('bow');
  assert.ok(until(c, () => c.logs().includes('bow: skipped, TimeOut is on')), tail(c));
  c.hero.chillOn = false;
  c.win.corvanCommand('bow 3');
  c.run(300);
  assert.equal(c.hero.clip, 'mocap_bow_free');
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});

test('the ledge sit on a top: four steps down onto the seat and four back up to the same spot', async () => {
  const c = await corvan(6);
  c.win.corvanWindows([{ id: 8, x0: 200, x1: 1500, top: TOP, bottom: 48, app: '' }]);
  c.run(300);
  c.win.corvanCommand('step up');
  assert.ok(until(c, () => c.hero.support?.kind === 'win' && !c.hero.stepNow && c.hero.mode === 'life'), tail(c));
  c.win.corvanCommand('idle 600');
  c.run(300);
  c.win.corvanCommand('sit');
  assert.ok(until(c, () => c.hero.seated && c.hero.sitting && !c.hero.sitting.entering, 5000), tail(c));
  assert.ok(c.logs().includes('sit: on window 8 (asked)'));
  const { shift: sh, from: x } = c.hero.sitting;
  assert.ok(sh && Math.abs(c.hero.pos.x - (x - sh[0])) < 0.5, `seat at ${c.hero.pos.x}, from ${x}`);
  // a word stands him up with the four-step exit, back where he stood
  c.win.corvanCommand('wave');
  assert.ok(until(c, () => !c.hero.seated, 5000));
  assert.ok(c.logs().includes('command wave: he stands up first'));
  assert.ok(Math.abs(c.hero.pos.x - x) < 0.5 && Math.abs(c.hero.pos.y - TOP) < 0.01, `${c.hero.pos.x} ${c.hero.pos.y}`);
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});

test('a reversal plays his stepping turn clip and ends exactly at the life angle; a small re-angle eases in', async () => {
  const c = await corvan(2);
  c.run(500);
  c.win.corvanCommand('idle 600');
  c.run(200);
  assert.ok(c.logs().includes('turn clips: turn_pos t123_l x1.15, turn_neg t123_r x1.15'));
  const E = c.api.engine;
  const clips = new Set();
  E.playSteps.push(() => clips.add(c.hero.clip));
  c.hero.yaw = c.hero.yawTo = c.hero.face * (Math.PI / 2 - 0.42);
  c.run(100);
  const f = -c.hero.face;
  c.api.run((function* () { yield* E.turnTo(f); E.play('idle'); yield* E.wait(600); })());
  c.run(2500);
  assert.ok(clips.has(f < 0 ? 'turn_neg' : 'turn_pos'), [...clips].join(' '));
  assert.equal(c.hero.yaw, f * (Math.PI / 2 - 0.42));
  // a re-angle of 0.3 rad: nothing moves for the head's lead, then the body eases
  const y0 = c.hero.yaw;
  c.hero.yawTo = y0 + 0.3;
  c.run(100);
  assert.ok(Math.abs(c.hero.yaw - y0) < 0.01, `${c.hero.yaw - y0}`);
  c.run(700);
  assert.ok(Math.abs(c.hero.yaw - (y0 + 0.3)) < 1e-9);
});
