// The plays interface on a hero page: a character that fills a play section
// gets that section's listeners and posts, an order is acted on at once and
// every frame after, and a report goes out only when it changed.
import test from 'node:test';
import assert from 'node:assert/strict';
import { defineCharacter } from '../../src/3d/kit/character.js';
import { character as jolter } from '../../src/3d/hero-jolter/character.js';
import { startPage } from './page-harness.mjs';

test('a filled chill and chase section: listeners bound, orders stepped, reports in their shapes and only on change', async () => {
  const seen = { plans: [], orders: [], steps: 0 };
  let report = { w: 72, ways: [], at: null, stuck: false, busy: false };
  const ch = defineCharacter({
    ...jolter,
    plays: {
      chill: { plan: (v) => seen.plans.push(v), report: () => report },
      chase: { order: (v, E) => { seen.orders.push(v); E.reports.chase(v.id, 'ready'); }, step: () => { seen.steps += 1; } },
    },
  });
  assert.ok(ch.listeners.includes('chillPlan') && ch.listeners.includes('chaseOrder'));
  assert.ok(!ch.listeners.includes('tagOrder') && !defineCharacter({ ...jolter, plays: {} }).listeners.includes('chillPlan'));
  assert.ok(ch.posts.includes('chill') && ch.posts.includes('homeOff') && ch.posts.includes('chase'));
  const p = await startPage(ch);
  assert.deepEqual(p.defined.filter((n) => ['chillPlan', 'chaseOrder', 'tagOrder', 'tagMove'].includes(n)).sort(), ['chaseOrder', 'chillPlan']);
  p.win.jolterScreen({ w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920 });
  p.run(1200);
  const chills = () => p.posts.filter((x) => x[0] === 'chill').map((x) => x[1]);
  assert.deepEqual(chills(), [report], 'posted once while it did not change');
  report = { ...report, busy: true };
  p.run(600);
  assert.equal(chills().length, 2);
  p.win.chillPlan({ on: true, win: 3 });
  assert.deepEqual(seen.plans, [{ on: true, win: 3 }]);
  const steps = seen.steps;
  p.win.chaseOrder({ id: 4, role: 'runner', op: 'invite' });
  assert.equal(seen.steps, steps + 1, 'an order is stepped at once');
  const chase = p.posts.filter((x) => x[0] === 'chase').at(-1)[1];
  assert.deepEqual(chase.slice(0, 3), [1, 4, 'ready']);
  assert.ok(Number.isFinite(chase[3]));
  p.run(1000);
  assert.ok(seen.steps >= steps + 25, 'and every frame');
});
