// Toffee's meal on the Node harness: the bowl's profile, the stance search
// with pets on both sides, a whole meal of food and of water with her paws
// outside the rim and her mouth over the bowl, the learned step, a meal cut
// short, and the steal's bowl.
import test from 'node:test';
import assert from 'node:assert/strict';
import { character } from '../../src/3d/cat-toffee/character.js';
import { bowlTop, stanceScan, PROFILE, BOWL_R } from '../../src/3d/cat-toffee/meal.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const since = (c, n) => c.logs().slice(n);
function* still() { for (;;) yield; }
async function toffee() {
  const c = await startPage(character, { seed: 4 });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  return c;
}

test('the bowl\'s solid top follows its profile and is nothing outside the rim', () => {
  for (const [r, h] of [[0, PROFILE[6][1]], [PROFILE[5][0], PROFILE[5][1]], [PROFILE[4][0], PROFILE[4][1]], [BOWL_R, PROFILE[3][1]], [BOWL_R + 0.001, 0]]) {
    assert.ok(Math.abs(bowlTop(r) - h) < 1e-9, `${r}: ${bowlTop(r)} for ${h}`);
  }
  assert.ok(bowlTop(0.19) > PROFILE[5][1] && bowlTop(0.19) < PROFILE[4][1], 'the inner wall rises');
});

test('pets on both sides: a stance with the full margin, then a quarter of it, else none', () => {
  const base = { x: 900, face: 1, bounds: [100, 1800], floor: [95, 1825], reach: 83, r: 38, M: 16, carry: 30 };
  // pets as [x0, x1] standing low; her own stance always free here
  const mk = (ps) => ({ pets: ps.map(([x0, x1]) => ({ x0, x1, low: true })), free: () => true });
  const cases = [
    // [what, pets, margin used, the bowl's side of her]
    ['room ahead', [[700, 800], [1100, 1300]], 16, 1],
    // her stance for a bowl ahead would be behind her: the other way round
    // with a turn on the spot is cheaper
    ['close on both sides, the floor taken beyond them: a quarter margin', [[0, 855], [945, 1920]], 4, -1],
  ];
  for (const [what, ps, m, side] of cases) {
    const s = stanceScan({ ...base, ...mk(ps) });
    assert.ok(s, what);
    assert.equal(s.m, m, `${what}: margin ${s.m}`);
    assert.equal(Math.sign(s.bowl - base.x) || 1, side, what);
    assert.equal(s.stance, s.bowl - s.face * base.reach);
    for (const [x0, x1] of ps) assert.ok(s.bowl + 38 + s.m <= x0 || s.bowl - 38 - s.m >= x1, `${what}: bowl at ${s.bowl}`);
  }
  // a pet standing high (on a window over the floor) does not count
  assert.equal(stanceScan({ ...base, pets: [{ x0: 850, x1: 1000, low: false }], free: () => true }).m, 16);
  assert.equal(stanceScan({ ...base, ...mk([[0, 880], [920, 1920]]) }), null, 'nothing fits');
});

test('a meal of food and one of water: the bowl pops up, her paws stay outside the rim, her mouth over it, three bouts, a wash, the bowl gone', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const V = () => new E.THREE.Vector3();
  for (const word of ['feed', 'water']) {
    const n = c.logs().length;
    c.win.catCommand(word);
    let paws = Infinity, mouth = -Infinity, eatFrames = 0, lifted = 0, fills = [];
    for (let t = 0; t < 45000 && (t < 100 || hero.task.label === 'feed'); t += 50) {
      c.run(50);
      if (/^(Eating|Drinking)$/.test(hero.clip)) {
        eatFrames += 1;
        const m = E.bones.mouth.getWorldPosition(V());
        mouth = Math.max(mouth, Math.abs(m.x - E.bowl.x));
        for (const p of ['claw_fL', 'claw_fR', 'claw_bL', 'claw_bR']) paws = Math.min(paws, Math.abs(E.bones[p].getWorldPosition(V()).x - E.bowl.x));
        lifted = Math.max(lifted, E.neckLift());
        fills.push(E.bowl.fill);
      }
    }
    const lines = since(c, n);
    const kind = word === 'feed' ? 'food' : 'water';
    for (const l of [`feed: ${kind} bowl`, `bowl: shown, ${kind}`, 'feed: done, bowl cleared']) assert.ok(lines.includes(l), `${l}\n${lines.join('\n')}`);
    assert.ok(lines.some((l) => /^bowl: spot \d+ \((the way is clear|her own side|the old spot)\)$/.test(l)));
    assert.ok(lines.some((l) => /^feed: ate \d+\.\d s in 3 bouts$/.test(l)));
    assert.ok(lines.some((l) => /^feed: stands -?\d+ pt short of the spot \(step run-out now \d+ pt\)$/.test(l)));
    assert.equal(lines.filter((l) => l.startsWith('clip EatDrink_start')).length, 3);
    const r = BOWL_R * hero.U;
    assert.ok(eatFrames > 100, `${eatFrames} frames at the bowl`);
    assert.ok(paws > r, `${kind}: a paw ${paws.toFixed(1)} pt from the centre inside the rim ${r.toFixed(1)}`);
    assert.ok(mouth < r, `${kind}: the mouth ${mouth.toFixed(1)} pt off the centre`);
    assert.ok(lifted > 0, 'the neck lifted over the rim');
    assert.ok(fills.every((f, i) => i === 0 || f <= fills[i - 1]) && fills.at(-1) < 0.1, 'the bowl empties');
    assert.equal(E.bowl.shown, false);
    assert.ok(E.mealLearned.runOut >= 6 && E.mealLearned.runOut <= 40);
    c.run(2000);
  }
});

test('a meal cut short by a pick-up fades the bowl in 0.8 s with the neck lift gone at once; the toy is refused while she eats; the steal\'s bowl', async () => {
  const c = await toffee();
  const { E, hero } = c;
  let n = c.logs().length;
  c.win.catCommand('feed');
  for (let t = 0; t < 30000 && !(hero.clip === 'Eating' && E.neckLift() > 0.1); t += 50) c.run(50);
  assert.ok(E.neckLift() > 0.1, 'eating with her neck lifted');
  c.win.catMouse(hero.pos.x + 300, 60);
  n = c.logs().length;
  c.win.catCommand('toy');
  assert.equal(since(c, n).at(-1), 'toy refused: busy: feed');
  const r = hero.rect;
  c.fire('mousedown', (r[0] + r[1]) / 2, (r[2] + r[3]) / 2);
  c.run(400);
  assert.equal(hero.task.label, 'carried');
  assert.equal(E.neckLift(), 0, 'the lift gone with the pick-up');
  assert.equal(E.bowl.leaving, true);
  c.run(600);
  assert.equal(E.bowl.shown, true, 'still fading');
  c.run(400);
  assert.equal(E.bowl.shown, false);
  assert.ok(since(c, n).includes('feed: interrupted, the bowl faded'));
  c.fire('mouseup', 0, 0);
  c.run(3000);
  // the steal's bowl: shown beside her, gone with the thief, back for 3 s, then it fades
  E.run(still(), 'test');
  n = c.logs().length;
  E.stealBowlShow();
  assert.ok(E.bowl.shown && E.bowl.steal);
  assert.ok(Math.abs(E.bowl.x - (hero.pos.x + hero.face * 120)) < 21 || E.bowl.x !== hero.pos.x);
  E.stealBowlGone();
  assert.equal(E.bowl.shown, false);
  E.stealBowlBack();
  assert.equal(E.bowl.shown, true);
  c.run(2800);
  assert.equal(E.bowl.shown, true, 'kept 3 s');
  c.run(1200);
  assert.equal(E.bowl.shown, false, 'then faded');
  E.stealBowlShow();
  E.stealBowlHide();
  assert.equal(E.bowl.shown, false);
  assert.deepEqual(since(c, n).filter((l) => l.startsWith('bowl:') || l.startsWith('feed:')), ['bowl: shown, the steal', 'feed: interrupted, the bowl faded', 'bowl: shown, the steal', 'bowl: put away, the steal']);
});
