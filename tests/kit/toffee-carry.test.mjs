// Picking Toffee up on the Node harness: the press rules (held still or
// moved, else a click), the grab posts and the host's let-go, the throw's
// limits, the surface she falls onto, the held pose's bounds, the fall that
// never finds a surface, and a model without the carry's bones.
import test from 'node:test';
import assert from 'node:assert/strict';
import { character } from '../../src/3d/cat-toffee/character.js';
import { throwOf, surfaceUnder, HOLD_T } from '../../src/3d/cat-toffee/carry.js';
import { startPage } from './page-harness.mjs';

const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
const win = (id, x0, x1, top, bottom = 48, app = 'xterm') => ({ id, x0, x1, top, bottom, app });
const since = (c, n) => c.logs().slice(n);
const grabs = (c) => c.posts.filter((p) => p[0] === 'grab').map((p) => p[1]);
function* still() { for (;;) yield; }

async function toffee() {
  const c = await startPage(character, { seed: 4 });
  c.win.catScreen(SCREEN);
  c.win.catIdle(0);
  c.run(200);
  c.E = c.api.engine;
  // standing still on the floor at x, her life held
  c.place = (x = 800) => {
    c.E.run(still(), 'test');
    Object.assign(c.hero, { pose: 'stand', lieBelly: false, locked: false, support: { kind: 'floor' }, pos: { x, y: 48 }, pawDown: [false, false, false, false] });
    c.E.play('Idle_1', 0);
    c.run(300);
  };
  c.mid = () => { const r = c.hero.rect; return [(r[0] + r[1]) / 2, (r[2] + r[3]) / 2]; };
  return c;
}

test('a press: let go before 0.35 s still is a click, held 0.35 s or moved over 5 pt picks her up; the host\'s let-go ends it', async () => {
  const c = await toffee();
  const cases = [
    // [held ms, moved pt, picked up (by what)]
    [Math.round(HOLD_T * 1000) - 40, 0, null],
    [Math.round(HOLD_T * 1000) + 40, 0, 'held still'],
    [100, 5, null],
    [100, 6, 'moved'],
  ];
  for (const [ms, d, by] of cases) {
    c.place();
    const [x, y] = c.mid();
    const n = c.logs().length, g = grabs(c).length;
    c.fire('mousedown', x, y);
    c.run(ms / 2);
    c.fire('mousemove', x + d, y);
    c.run(ms / 2);
    c.fire('mouseup', x + d, y);
    c.run(100);
    const lines = since(c, n);
    assert.match(lines[0], /^press on the cat at \d+,\d+, pose stand$/);
    assert.deepEqual(grabs(c).slice(g), [true, false], `${ms} ms ${d} pt`);
    if (by) {
      assert.ok(lines.some((l) => l.startsWith(`pick up: ${by}; task test pose stand at `)), lines.join('\n'));
      assert.ok(lines.includes('pick up: let go'));
      assert.ok(!lines.some((l) => l.startsWith('click on the cat')));
    } else {
      assert.ok(lines.includes('click on the cat, pose stand'), `${ms} ms ${d} pt: ${lines.join('\n')}`);
      assert.ok(!lines.some((l) => l.startsWith('pick up')));
    }
    c.run(4000);
  }
  // a right press is the host's menu; the host's let-go ends a press
  c.place();
  const [x, y] = c.mid();
  const n = c.logs().length;
  c.fire('mousedown', x, y);
  c.win.catLetGo();
  assert.deepEqual(since(c, n).slice(1), ['pick up: the host saw no button held, let go', 'click on the cat, pose stand']);
});

test('the throw: never up, at most 3 heights a second either way; the surface under her holds her whole body and is never over her paws', () => {
  for (const [vx, vy, want] of [[1000, 0, [300, 0]], [-1000, 0, [-300, 0]], [100, 800, [60, 0]], [0, -400, [0, -200]], [0, -2000, [0, -300]]]) {
    const t = throwOf(vx, vy);
    assert.deepEqual([t.x, t.y], want, `${vx},${vy}`);
  }
  const scr = { h: 1080, menu: 25, floor: 48 };
  const segs = [{ id: 1, a: 100, b: 700, top: 300 }, { id: 2, a: 400, b: 470, top: 600 }, { id: 3, a: 200, b: 900, top: 500 }, { id: 4, a: 0, b: 1920, top: 1070 }];
  const cases = [
    // [x, lowest paw, what she falls onto]
    [450, 1000, 3], // the narrow top 2 cannot hold her: the next one down
    [450, 498, 1], // 3 is over her paws
    [450, 501, 3], // within a point
    [150, 1000, 1], // 3 not wide enough that side
    [1500, 1075, 'floor'], // the one under the top bar is never one
    [50, 1000, 'floor'],
  ];
  for (const [x, low, want] of cases) {
    const s = surfaceUnder(segs, scr, x, low);
    assert.equal(s.kind === 'floor' ? 'floor' : s.id, want, `${x},${low}`);
  }
});

test('held she hangs from the hand and swings; let go she rights herself onto a wide top, past a narrow one, and never off the screen', async () => {
  const c = await toffee();
  const { E, hero } = c;
  const cases = [
    // [what, windows, hand path end (x, y), want support]
    ['over a wide top', [win(5, 200, 1400, 400)], [700, 700], 'win 5'],
    ['over a narrow top', [win(6, 650, 730, 400)], [700, 700], 'floor'],
    ['paws under the top', [win(7, 200, 1400, 400)], [700, 430], 'floor'],
    ['thrown at the left side', [], [60, 700], 'floor'],
  ];
  for (const [what, wins, [hx, hy]] of cases) {
    c.win.catWindows(wins);
    c.place(800);
    const [x, y] = c.mid();
    const n = c.logs().length;
    c.fire('mousedown', x, y);
    c.run(400);
    assert.equal(hero.task.label, 'carried', what);
    assert.equal(hero.pose, 'air');
    let minX = Infinity;
    for (let k = 1; k <= 20; k++) { c.fire('mousemove', x + ((hx - x) * k) / 20, y + ((hy - y) * k) / 20); c.run(33); }
    c.run(400);
    // hanging from the hand: her chest under it, her body long below
    const r = hero.rect;
    assert.ok(r[3] > hy - 60 && r[2] < hy - 60, `${what}: held box ${r.map(Math.round)}`);
    assert.ok(E.carry.lowest >= 50 - 1e-6, 'paws never through the floor');
    c.fire('mouseup', hx, hy);
    for (let t = 0; t < 12000 && hero.task.label === 'carried'; t += 33) { c.run(33); minX = Math.min(minX, hero.pos.x); }
    const lines = since(c, n);
    const landed = lines.find((l) => l.startsWith('pick up: landed '));
    assert.ok(landed, lines.join('\n'));
    const want = cases.find((k) => k[0] === what)[3];
    assert.equal(hero.support.kind === 'win' ? `win ${hero.support.id}` : 'floor', want, `${what}: ${landed}`);
    assert.equal(hero.pos.y, want === 'floor' ? 48 : 400);
    if (want !== 'floor') assert.match(landed, /^pick up: landed on window 5 \(xterm\) at x \d+, a fall of \d+ pt$/);
    assert.ok(minX >= 70 - 1e-6, `${what}: off to x ${minX}`);
    assert.ok(lines.includes('pick up: shook off'), lines.join('\n'));
    assert.equal(hero.locked, false);
  }
});

test('a fall that never finds the same surface twice ends after 10 s, set down and unlocked; without the carry\'s bones a press is only a click or swallowed', async () => {
  const c = await toffee();
  const { E, hero } = c;
  c.win.catWindows([win(5, 200, 1400, 400)]);
  c.place(800);
  const [x, y] = c.mid();
  const n = c.logs().length;
  c.fire('mousedown', x, y);
  c.run(400);
  c.fire('mousemove', x, y + 600);
  c.run(300);
  c.fire('mouseup', x, y + 600);
  // the window's top shifts a point every step: never the same surface twice
  for (let t = 0; t < 12000 && hero.task.label === 'carried'; t += 20) {
    c.win.catWindows([win(5, 200, 1400, 400 + (Math.round(hero.clock * 30) % 2))]);
    c.run(20);
  }
  const lines = since(c, n);
  assert.ok(lines.includes('pick up: still falling after 10 s; set down on window 5'), lines.join('\n'));
  assert.equal(hero.support.kind, 'win');
  assert.equal(hero.locked, false);
  // bones gone
  c.place(800);
  delete E.bones.tail_05;
  E.carry.ready = false;
  const m = c.logs().length;
  E.carrySetup();
  assert.deepEqual(since(c, m), ['pick up: missing bones tail_05']);
  const [x2, y2] = c.mid();
  c.fire('mousedown', x2, y2);
  c.run(500);
  c.fire('mouseup', x2, y2);
  c.run(100);
  const said = since(c, m);
  assert.ok(said.includes('pick up: not set up, ignored'), said.join('\n'));
  assert.equal(hero.task.label, 'test', 'nothing carried her');
  assert.ok(!said.some((l) => l.startsWith('click on the cat')), 'the press is swallowed');
});

test('in a view of its own her page reads the press in the view and adds the view\'s place on the stage, also while the view moves', async () => {
  const c = await toffee();
  const { hero } = c;
  c.win.catWindows([win(5, 200, 1400, 400)]);
  c.place(800);
  // The view's top-left corner in window points, moved by the test.
  let o = { x: 400, y: 500 };
  c.win.__deskHost.origin = () => ({ ...o });
  const inView = (type, x, y) => c.fire(type, x - o.x, y + o.y);
  const [x, y] = c.mid();
  const n = c.logs().length;
  inView('mousedown', x, y);
  c.run(400);
  assert.equal(hero.task.label, 'carried');
  assert.ok(since(c, n).includes(`press on the cat at ${Math.round(x)},${Math.round(y)}, pose stand`), since(c, n).join('\n'));
  const [hx, hy] = [700, 700];
  for (let k = 1; k <= 20; k++) { inView('mousemove', x + ((hx - x) * k) / 20, y + ((hy - y) * k) / 20); c.run(33); }
  // The view moves on under a hand that stays: so does she.
  o = { x: 520, y: 380 };
  inView('mousemove', hx, hy);
  c.run(400);
  const r = hero.rect;
  assert.ok(r[3] > hy - 60 && r[2] < hy - 60 && r[0] < hx && r[1] > hx, `held under the hand: box ${r.map(Math.round)}`);
  inView('mouseup', hx, hy);
  for (let t = 0; t < 12000 && hero.task.label === 'carried'; t += 33) c.run(33);
  assert.equal(hero.support.kind === 'win' ? `win ${hero.support.id}` : 'floor', 'win 5');
});
