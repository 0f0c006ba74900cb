// The heroes' Play Tag rules without a page: the hunt's gait (breathers and
// sprint bursts), where a hunt leap lands, the runner's breath and the check
// of a move from the stage.
import test from 'node:test';
import assert from 'node:assert/strict';
import { huntGait, huntLeapTo, breathStep, checkMove, roundDrop, HUNT } from '../../src/3d/kit/tag-hero.js';
import { PX, G } from '../../src/3d/kit/rules.js';

const fresh = (start = 0) => ({ start, breatherEnd: 0, lastRest: start, burstEnd: 0, nextBurst: start + HUNT.BURST_GRACE });
const look = (t, d, away = true) => ({ t, d, away, hasRun: true, hasSprint: true });

test('the hunt\'s gait: no sprint in the first 3 s, a burst at 1.5 to 4 heights while he runs away, one per 6 s, a breather after 10 s', () => {
  const cases = [
    [fresh(), look(1, 2), 'run', 'the first 3 s'],
    [fresh(), look(3, 2), 'sprint', 'a burst'],
    [fresh(), look(3, 1.4), 'run', 'too near'],
    [fresh(), look(3, 4.1), 'run', 'too far'],
    [fresh(), look(3, 2, false), 'run', 'cornered: he is not running away'],
    [{ ...fresh(), burstEnd: 5 }, look(4, 3), 'sprint', 'the burst goes on'],
    [{ ...fresh(), burstEnd: 5, nextBurst: 9 }, look(4, 3, false), 'run', 'the burst ends when he stops running away'],
    [{ ...fresh(), nextBurst: 9 }, look(8, 2), 'run', 'one per 6 s'],
    [fresh(), { ...look(3, 2), hasSprint: false }, 'run', 'no sprint clip'],
    [fresh(), { ...look(3, 2), hasRun: false }, 'walk', 'no measured run'],
    [{ ...fresh(), breatherEnd: 12 }, look(11, 2), 'walk', 'in a breather'],
  ];
  for (const [s, o, want, why] of cases) assert.equal(huntGait(s, o).gait, want, why);
  const r = huntGait({ ...fresh(), burstEnd: 11 }, look(10, 2));
  assert.deepEqual([r.gait, r.s.breatherEnd, r.s.burstEnd, r.log], ['walk', 11.5, 0, 'the hunt: catching breath for 1.5 s']);
  // Over a minute of looks every 0.25 s: breathers every 11.5 s, bursts at most every 6 s and 2 s long.
  let s = fresh();
  const gaits = [];
  for (let t = 0; t < 60; t += 0.25) { const g = huntGait(s, look(t, 2)); s = g.s; gaits.push([t, g.gait]); }
  const sprints = gaits.filter(([, g]) => g === 'sprint').map(([t]) => t);
  assert.ok(sprints[0] >= 3);
  const starts = sprints.filter((t, i) => i === 0 || t - sprints[i - 1] > 0.25);
  for (let i = 1; i < starts.length; i++) assert.ok(starts[i] - starts[i - 1] >= 6 - 1e-9, starts.join(','));
  assert.ok(sprints.every((t) => starts.some((b) => t >= b && t < b + 2)));
  const walks = gaits.filter(([, g]) => g === 'walk').map(([t]) => t);
  assert.equal(walks[0], 10);
});

test('a hunt leap lands 2.5 heights off the runner\'s led spot, more on the side he walks toward, never on him, at most 5 heights along', () => {
  const floor = [48, 1872];
  const V = HUNT.RUNNER_H * PX;
  assert.equal(huntLeapTo({ from: 100, cx: 1500, v: 0, floor }), 700, 'at most 5 heights from the chaser');
  assert.equal(huntLeapTo({ from: 50, cx: 300, v: 0, floor }), null, 'the floor\'s end would bring it too near him');
  // Standing still (no pace): gap 2.5 PX + V * 3.5 s short of him, but no more than 5 PX from the chaser.
  const near = huntLeapTo({ from: 300, cx: 1000, v: 10, floor });
  assert.equal(near, 1000 - (2.5 * PX + V * 3.5));
  // Walking toward the chaser's side: the margin grows by 1.5 s of his pace, and he is led by 2 s of it.
  const toward = huntLeapTo({ from: 300, cx: 1000, v: -100, floor });
  assert.equal(toward, 1000 - 200 - (2.5 * PX + 100 * 1.5));
  assert.equal(huntLeapTo({ from: 300, cx: 1000, v: 100, floor }), 900, 'walking away: 2.5 heights short of where he will be');
  // On a window: the near spot when it is on the top, else the far one, else none.
  const seg = [500, 1500];
  assert.equal(huntLeapTo({ from: 200, cx: 1400, v: 0, seg }), 1400 - (2.5 * PX + V * 3.5));
  assert.equal(huntLeapTo({ from: 200, cx: 700, v: 0, seg }), 700 + 2.5 * PX + V * 3.5, 'the far side');
  assert.equal(huntLeapTo({ from: 200, cx: 800, v: 0, seg: [600, 1000] }), null);
  for (const [cx, v] of [[900, 0], [700, 60], [1300, -80]]) {
    const x = huntLeapTo({ from: 200, cx, v, seg });
    if (x !== null) assert.ok(Math.abs(x - (cx + (Math.abs(v) < 0.5 * V ? 0 : v) * 2)) >= 2.5 * PX - 1e-9, `${cx} ${v}: ${x}`);
  }
});

test('breath: empty after 2.5 s of sprinting, tired until 40 % again, full from empty in 10 s running or 5 s walking', () => {
  let b = { v: 1, tired: false };
  for (let i = 0; i < 25; i++) b = breathStep(b, 'sprint', 0.1);
  assert.deepEqual([Math.round(b.v * 1000) / 1000, b.tired], [0, true]);
  for (let i = 0; i < 39; i++) b = breathStep(b, 'run', 0.1);
  assert.equal(b.tired, true);
  b = breathStep(b, 'run', 0.1);
  assert.equal(b.tired, false, 'back at 40 %');
  let w = { v: 0, tired: true };
  for (let i = 0; i < 50; i++) w = breathStep(w, 'walk', 0.1);
  assert.ok(w.v > 0.999 && !w.tired);
});

test('a move from the stage: a whole n, one of the five moves, a finite x, the floor or a window id; a gait or walk', () => {
  const ok = { n: 3, move: 'swap', win: 77, x: 500, y: 400, shift: true, gait: 'sprint' };
  assert.deepEqual(checkMove(ok), { n: 3, ok: true, move: 'swap', win: 77, x: 500, shift: true, gait: 'sprint' });
  const cases = [
    [{ ...ok, move: 'jump' }, false], [{ ...ok, x: NaN }, false], [{ ...ok, win: 'desk' }, false], [{ ...ok, win: 'floor' }, true],
    [{ ...ok, shift: 1 }, true], [{ ...ok, gait: 'fly' }, true],
  ];
  for (const [m, want] of cases) assert.equal(checkMove(m).ok, want, JSON.stringify(m));
  assert.equal(checkMove({ ...ok, shift: 1 }).shift, false);
  assert.equal(checkMove({ ...ok, gait: 'fly' }).gait, 'walk');
  assert.equal(checkMove({ ...ok, n: 0 }), null);
  assert.equal(checkMove(null), null);
});

test('jumping down in a round: a landing near the runner on the floor moves to the turning gap short of him, or he waits at the lip', () => {
  const height = (G * PX) / 2; // a fall of 1 s
  const gap = 2.5 * PX + 0.75 * PX * (1 + 1.5);
  const cases = [
    [{ lip: 500, land: 600, f: 1, height, cx: 1500, onFloor: true }, null, 'far from him'],
    [{ lip: 500, land: 600, f: 1, height, cx: 700, onFloor: false }, null, 'he is up on a top'],
    [{ lip: 500, land: 600, f: 1, height: 0, cx: 1000, onFloor: true }, { land: 1000 - (2.5 * PX + 0.75 * PX * 1.5) }, 'moved short of him'],
    [{ lip: 500, land: 600, f: 1, height, cx: 700, onFloor: true }, { wait: true }, 'the spot is behind the lip'],
  ];
  for (const [o, want, why] of cases) {
    const got = roundDrop(o);
    if (want && want.land !== undefined) assert.ok(Math.abs(got.land - want.land) < 1e-9, `${why}: ${JSON.stringify(got)}`);
    else assert.deepEqual(got, want, why);
  }
  const got = roundDrop({ lip: 500, land: 600, f: 1, height, cx: 1100, onFloor: true });
  assert.ok(Math.abs(got.land - (1100 - gap)) < 1e-9, JSON.stringify(got));
});
