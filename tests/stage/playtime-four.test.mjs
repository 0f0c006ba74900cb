// A Playtime with all four companions out: the stage page on the fake
// document and the four real character pages in Node in its views, stepped
// together for ten minutes with seeded randomness. Every post a page makes
// is put through the stage's own checks as it goes.
import test from 'node:test';
import assert from 'node:assert/strict';
import { memoryStore } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';
import { startPage } from '../kit/page-harness.mjs';
import { character as jolter } from '../../src/3d/hero-jolter/character.js';
import { character as corvan } from '../../src/3d/hero-corvan/character.js';
import { character as toffee } from '../../src/3d/cat-toffee/character.js';
import { character as pipa } from '../../src/3d/bluebird/character.js';

const J = 'hero-jolter', K = 'hero-corvan', T = 'cat-toffee', P = 'bluebird';
const CAST = [J, K, T, P];
const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const WINDOWS = [
  { id: 4194310, x0: 300, x1: 1100, top: 400, bottom: 100, app: 'xterm' },
  { id: 4194400, x0: 1250, x1: 1750, top: 520, bottom: 150, app: 'xterm' },
];
const STEP_MS = 250;

// Why the stage would refuse a page's post, or null when it takes it.
function refusal(S, kind, name, v) {
  if (!S.TAKES.includes(name)) return 'not a post the stage knows';
  const check = S.checks[name];
  if (check) return check(v) ? null : 'its section refused it';
  if (name === 'rect') return S.box4(v) ? null : 'not a box';
  if (name === 'grab' || name === 'poll') return typeof v === 'boolean' ? null : 'not a boolean';
  if (name === 'log') return typeof v === 'string' ? null : 'not text';
  if (name === 'apart') return v && typeof v === 'object' && S.box4(v.rect) ? null : 'no box';
  if (name === 'branch') return kind === 'bird' && S.branchOf(v) !== undefined ? null : 'not a branch';
  if (name === 'homeOff') return v === true ? null : 'not true';
  return null;
}

async function desk(seed) {
  const store = memoryStore();
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store, seed });
  const { ctx } = st;
  const S = ctx.BrambleStage;
  const chars = { [J]: jolter, [K]: corvan, [T]: toffee, [P]: pipa };
  const pages = {};
  const refused = [];
  const orders = { [J]: [], [K]: [], [T]: [], [P]: [] };
  for (const [i, id] of CAST.entries()) {
    const p = await startPage(chars[id], { seed: seed * 10 + i, apart: true, canvas2d: id === P });
    // The stage's clock is the pages' wall clock; their own timers step with it.
    p.win.Date = { now: () => st.clock.t };
    if (p.win.apart) p.win.apart.now = () => p.clock.ms;
    pages[id] = p;
  }
  // Each view the stage opens shows that companion's live page.
  st.pageFor = (id) => pages[id].win;
  ctx.stageCast(CAST);
  for (const id of CAST) {
    const p = pages[id];
    const kind = S.ROSTER[id];
    p.win.__deskHost.post = (name, v) => {
      p.posts.push([name, v]);
      const why = refusal(S, kind, name, v);
      if (why) refused.push(`${id} ${name} ${JSON.stringify(v)}: ${why}`);
      st.post(id, name, v, p.win);
    };
    const heard = p.win.chaseOrder;
    p.win.chaseOrder = (o) => { orders[id].push(JSON.parse(JSON.stringify(o))); return heard(o); };
  }
  ctx.stageScreen(SCREEN);
  ctx.stageWindows(WINDOWS);
  ctx.stageIdle(0);
  ctx.stageKeys(100);
  for (const id of CAST) st.post(id, 'ready', 1, pages[id].win);
  // Whether the owner's page shows its stolen object back with it: a hero's
  // in his hand, Toffee's bowl put down by her.
  const showsOwn = (owner, object) => {
    const E = pages[owner].api.engine;
    if (owner === T) return !!(E.bowl && E.bowl.shown);
    const prop = chars[owner].plays.chase.prop(E);
    return !!prop && prop.object === object && prop.at === 'hand';
  };
  const backHome = new Map();
  const steals = new Map();
  let seen = 0;
  const run = (ms) => {
    for (let t = 0; t < ms; t += STEP_MS) {
      st.advance(STEP_MS);
      ctx.stageIdle(0);
      st.tick();
      for (const id of CAST) pages[id].run(STEP_MS);
      const logs = st.logs();
      for (; seen < logs.length; seen++) {
        const start = logs[seen].match(/^stage: chase (\d+) (\S+) after \S+ for (\S+)$/);
        if (start) steals.set(Number(start[1]), { owner: start[2], object: start[3] });
        const close = logs[seen].match(/^stage: chase (\d+) closed /);
        const steal = close && steals.get(Number(close[1]));
        if (steal) backHome.set(Number(close[1]), showsOwn(steal.owner, steal.object));
      }
    }
  };
  return { st, ctx, pages, refused, orders, run, backHome };
}

// The chase reports a page posted, by chase id.
function reportsOf(page) {
  const by = new Map();
  for (const [name, v] of page.posts) if (name === 'chase' && Array.isArray(v)) (by.get(v[1]) || by.set(v[1], []).get(v[1])).push(v[2]);
  return by;
}

test('ten minutes of Playtime with all four out: every post taken, every chase ends once, stolen things go home, the final pose is given', { timeout: 600000 }, async () => {
  const { st, ctx, pages, refused, orders, run, backHome } = await desk(7);
  run(8000);
  assert.equal(ctx.BrambleTogether.live.count(), 4, 'all four ready on the stage');
  assert.equal(ctx.BrambleTogether.live.toggle(st.clock.t), 'start');
  run(10 * 60000);
  const logs = st.logs();
  const tail = (n = 30) => logs.filter((l) => l.startsWith('stage:')).slice(-n).join('\n');

  assert.deepEqual(refused, [], 'no post refused');
  assert.ok(logs.includes('stage: playtime sequence begins'), tail());
  assert.ok(logs.includes('stage: playtime call in: 4 pets'), tail());
  assert.ok(logs.some((l) => l.startsWith('stage: playtime sequence ended after ')), tail());
  const pose = logs.find((l) => l.startsWith('stage: playtime final pose'));
  assert.equal(pose, `stage: playtime final pose ${J} sit, ${K} bow 5`, tail());
  for (const [id, word] of [[J, 'sit'], [K, 'bow 5']]) assert.ok(pages[id].logs().includes(`command ${word}`), `${id} heard its pose`);

  // Every chase the stage started closed exactly once, and each party
  // answered its end with one done or failed.
  const begun = logs.map((l) => l.match(/^stage: chase (\d+) (\S+) after (\S+)(?: for (\S+))?$/)).filter(Boolean)
    .map((m) => ({ id: Number(m[1]), chaser: m[2], runner: m[3], object: m[4] || null }));
  assert.ok(begun.length >= 2, tail());
  assert.ok(begun.some((c) => c.object), `a steal among them: ${begun.map((c) => c.object).join(',')}`);
  for (const c of begun) {
    const closes = logs.filter((l) => l.startsWith(`stage: chase ${c.id} closed `));
    assert.equal(closes.length, 1, `chase ${c.id}: ${closes.join(' | ')}\n${tail()}`);
    for (const who of [c.chaser, c.runner]) {
      const said = reportsOf(pages[who]).get(c.id) || [];
      assert.equal(said.filter((s) => s === 'done' || s === 'failed').length, 1, `${who} in chase ${c.id}: ${said}`);
    }
    // A steal: whatever the thief took, by a give-back, a drop or a
    // timeout, the owner is handed the object with the last end.
    if (c.object) {
      const last = orders[c.chaser].filter((o) => o.id === c.id).at(-1);
      assert.deepEqual([last.op, last.peer, last.object], ['end', null, c.object], `chase ${c.id} owner's last order`);
      assert.equal(backHome.get(c.id), true, `chase ${c.id}: ${c.chaser} shows ${c.object} again once it closed`);
    }
  }
  // Nothing still under way when the ten minutes are up but what began late.
  assert.ok(!begun.some((c) => c.id < begun.at(-1).id && !logs.some((l) => l.startsWith(`stage: chase ${c.id} closed`))));
});
