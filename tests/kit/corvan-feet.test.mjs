// Corvan's feet on his own bones, on the Node page harness (a stepped
// clock, his generated model): through a stepping turn one foot steps at a
// time while the other stays exactly where it stood, a walk that stops
// closes his stance with its log line, a small re-angle moves no foot and a
// larger one steps them round, and the pin hands his legs back to the clip.
import test from 'node:test';
import assert from 'node:assert/strict';
import { LIFE_YAW } from '../../src/3d/kit/rules.js';
import { character } from '../../src/3d/hero-corvan/character.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const FRAME = 1000 / 30;

async function corvan(seed = 5) {
  const c = await startPage(character, { seed });
  c.win.corvanScreen(SCREEN);
  c.win.corvanIdle(0);
  c.run(500);
  c.win.corvanCommand('idle 600');
  c.run(2500);
  const E = c.api.engine;
  // Each ankle in his tilted frame, where the pin holds it.
  const ankle = (k) => E.tilt.worldToLocal(E.bones[`${k}_Foot`].getWorldPosition(new E.THREE.Vector3()));
  // Frame by frame until done() (or n frames): each ankle's move per frame,
  // the pin's phase and the hips' drop.
  const frames = (n, done = () => false) => {
    const out = [];
    let last = { L: ankle('L'), R: ankle('R') };
    for (let i = 0; i < n && !done(); i++) {
      c.run(FRAME);
      const now = { L: ankle('L'), R: ankle('R') };
      const p = c.hero.pin;
      out.push({
        phase: p ? p.phase : null, clip: c.hero.clip, drop: -E.model.position.y,
        moved: { L: now.L.distanceTo(last.L), R: now.R.distanceTo(last.R) },
        err: p ? Math.max(...['L', 'R'].map((k) => p.feet[k].A.distanceTo(now[k]))) : 0,
      });
      last = now;
    }
    return out;
  };
  return { ...c, E, frames };
}
const said = (c, re) => c.logs().filter((l) => re.test(l));

test('a reversal steps one foot at a time on his bones; the planted foot never slides and each ankle is where the pin puts it', async () => {
  const c = await corvan();
  const { E, hero } = c;
  for (const f of [-hero.face, -(-hero.face)]) {
    const g = E.turnTo(f);
    E.run(g);
    const fr = c.frames(120, () => hero.task !== g);
    const turn = fr.filter((x) => x.phase === 'turn');
    assert.ok(turn.length > 10, `a driven turn (${fr.map((x) => x.phase).join(',')})`);
    // one foot moves at a time, the other holds to a hundredth of a point
    for (const x of turn) assert.ok(Math.min(x.moved.L, x.moved.R) < 0.01, JSON.stringify(x));
    assert.ok(turn.some((x) => x.moved.L > 1) && turn.some((x) => x.moved.R > 1), 'both feet step');
    // the solver reaches every pinned ankle
    assert.ok(Math.max(...fr.map((x) => x.err)) < 0.05, `${Math.max(...fr.map((x) => x.err))}`);
    assert.ok(fr.some((x) => x.phase === 'settle'));
    assert.equal(hero.yaw, f * LIFE_YAW);
    assert.equal(hero.pin, null);
    E.run((function* () { E.play('idle', 0.25); for (;;) yield; })());
    c.run(500);
  }
  assert.equal(said(c, /^turn settle: /).length, 2);
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});

test('a walk that stops closes his stance foot by foot; a re-angle of 0.04 rad moves no foot, one of 0.3 rad steps them round', async () => {
  const c = await corvan();
  const { E, hero } = c;
  E.run(E.goTo(hero.pos.x + hero.face * 200, 'walk', 'a test'));
  c.frames(200, () => hero.clip === 'walk');
  c.frames(300, () => hero.clip === 'idle');
  const fr = c.frames(90, () => !hero.pin);
  assert.ok(fr[0].phase === 'stop', `${fr[0].phase}`);
  assert.equal(said(c, /^stop: (L then R|R then L|L|R|no foot) \(off L \d+\.\d R \d+\.\d pt\)$/).length, 1, said(c, /^stop/).join('|'));
  // while he stops, one foot steps at a time (a frame where one step ends
  // and the next begins has a little of both)
  for (const x of fr.slice(1).filter((y) => y.phase === 'stop')) assert.ok(Math.min(x.moved.L, x.moved.R) < 0.3, JSON.stringify(x));
  c.run(1500);
  assert.equal(hero.pin, null);

  E.run((function* () { E.play('idle', 0.25); for (;;) yield; })());
  c.run(500);
  const stops = () => said(c, /^stop: /).length;
  const before = stops();
  hero.yawTo = hero.yaw + 0.04;
  const small = c.frames(30);
  assert.ok(small.every((x) => x.phase === null && x.moved.L < 0.2 && x.moved.R < 0.2), 'no foot moves');
  assert.equal(stops(), before);
  hero.yawTo = hero.yaw - 0.3;
  const big = c.frames(60);
  assert.ok(big.some((x) => x.phase === 'stop'));
  assert.equal(stops(), before + 1);
  assert.ok(big.some((x) => x.moved.L > 0.5 || x.moved.R > 0.5), 'the feet step round');
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});

test('a pinned ankle out of the leg\'s reach lowers his hips at once, one within it only at the follower\'s speed; let go, the legs go back to the clip without a jump', async () => {
  const c = await corvan();
  const { E, hero } = c;
  E.run((function* () { E.play('idle', 0.25); for (;;) yield; })());
  c.run(500);
  const drop = () => -E.model.position.y;
  for (const [out, hard] of [[25, true], [12, false]]) {
    const p = E.pinStart(0, {});
    p.feet.L.A.x += out;
    p.feet.L.A0.x += out;
    const fr = c.frames(20);
    const first = fr[0].drop;
    if (hard) assert.ok(first > 3, `the hard drop at once: ${first}`);
    else for (let i = 1; i < fr.length; i++) assert.ok(fr[i].drop - fr[i - 1].drop <= 18 / 30 + 1e-6, `${i}: ${fr[i - 1].drop} -> ${fr[i].drop}`);
    assert.ok(drop() > 0 && Math.max(...fr.map((x) => x.err)) < 0.05, `reached: ${fr.map((x) => x.err.toFixed(2))}`);
    // let go: the legs blend back over the 0.15 s hand-off, the hips come back up
    E.pinRelease();
    const back = c.frames(30);
    for (const x of back) assert.ok(x.moved.L < out / 2, JSON.stringify(x));
    assert.ok(back.filter((x) => x.moved.L > 0.5).length >= 3, 'over several frames');
    assert.equal(drop(), 0);
  }
  assert.deepEqual(c.logs().filter((l) => l.startsWith('error')), []);
});
