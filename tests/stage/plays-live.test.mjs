// The stage's plays with the real hero pages: the stage page on the fake
// document, and Jolter's and Corvan's character modules running on the hero
// engine in Node as its frames, each page's posts going to the stage from its
// own window. Stage and pages step together on their own clocks.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { memoryStore, SRC } from '../pages/load.mjs';
import { fakeStage, STAGE_SCRIPTS } from './fake-stage.mjs';
import { fakeWindow, seeded } from '../kit/page-harness.mjs';
import { startHero } from '../../src/3d/kit/hero.js';
import { loadGlb, THREE } from '../assets/helpers.mjs';
import { character as jolter } from '../../src/3d/hero-jolter/character.js';
import { character as corvan } from '../../src/3d/hero-corvan/character.js';

const J = 'hero-jolter', K = 'hero-corvan';
const NOON = new Date(2026, 0, 5, 14, 0, 0).getTime();
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const XTERM = { id: 4194310, x0: 300, x1: 1100, top: 400, bottom: 100, app: 'xterm' };
const OTHER = { id: 4194400, x0: 1300, x1: 1800, top: 420, bottom: 100, app: 'xterm' };
const APART = fs.readFileSync(path.join(SRC, '3d', 'lib', 'apart.js'), 'utf8');
const renderer = { domElement: { style: {} }, setPixelRatio() {}, setClearColor() {}, setSize() {}, render() {}, outputColorSpace: '' };

// A hero page with its apart script, as the stage frames load it.
async function heroPage(character, seed) {
  const w = fakeWindow(character.id);
  new Function('window', APART)(w.win);
  class Loader {
    setMeshoptDecoder() {}
    async loadAsync(file) { const g = await loadGlb(character.id, file); return { ...g, scene: g.scene.clone(true) }; }
  }
  const api = startHero(character, { THREE, GLTFLoader: Loader, MeshoptDecoder: { ready: Promise.resolve() }, window: w.win, renderer, random: seeded(seed) });
  for (let i = 0; i < 3000 && !w.posts.some((p) => p[0] === 'ready'); i++) await new Promise((r) => setTimeout(r, 20));
  assert.ok(w.posts.some((p) => p[0] === 'ready'), `${character.id} never got ready`);
  return { ...w, hero: api.hero };
}

async function desk() {
  const store = memoryStore();
  const st = fakeStage({ now: NOON, scripts: STAGE_SCRIPTS, store });
  const { ctx } = st;
  const pages = { [J]: await heroPage(jolter, 3), [K]: await heroPage(corvan, 4) };
  // Each view the stage opens shows that hero's live page.
  st.pageFor = (id) => pages[id].win;
  ctx.stageCast([J, K]);
  for (const id of [J, K]) {
    const p = pages[id];
    p.win.__deskHost.post = (name, v) => { p.posts.push([name, v]); st.post(id, name, v, p.win); };
  }
  ctx.stageScreen(SCREEN);
  ctx.stageIdle(0);
  ctx.stageKeys(100);
  for (const id of [J, K]) st.post(id, 'ready', 1, pages[id].win);
  const run = (ms) => {
    for (let t = 0; t < ms; t += 250) {
      st.advance(250);
      ctx.stageIdle(0);
      st.tick();
      for (const id of [J, K]) pages[id].run(250);
    }
  };
  run(3500);
  return { st, ctx, store, S3: ctx.BrambleSettings3d, pages, run };
}
const on = (p, win) => p.hero.support && p.hero.support.kind === 'win' && p.hero.support.id === win;

test('TimeOut on seats Jolter and Corvan on the xterm\'s top; off, each goes to his home seat', async () => {
  const { st, ctx, store, S3, pages, run } = await desk();
  ctx.stageWindows([XTERM]);
  run(1000);
  S3.startChill(store, 0, st.clock.t);
  let both = false;
  for (let t = 0; t < 30000 && !both; t += 1000) { run(1000); both = on(pages[J], XTERM.id) && on(pages[K], XTERM.id); }
  const tail = (id) => pages[id].logs().slice(-6).join('\n');
  assert.ok(both, `${tail(J)}\n---\n${tail(K)}`);
  assert.ok(st.logs().includes('stage: chill on'));
  // Two seats a pitch apart, and their reports say where they sit.
  const gap = Math.abs(pages[J].hero.pos.x - pages[K].hero.pos.x);
  assert.ok(gap >= 40, `${gap} apart`);
  run(2000);
  const rep = (id) => pages[id].posts.filter((p) => p[0] === 'chill').at(-1)[1];
  assert.equal(rep(J).at[0], XTERM.id);
  assert.equal(rep(K).at[0], XTERM.id);
  S3.stopChill(store);
  run(1000);
  assert.ok(st.logs().includes('stage: chill off'));
  let homes = false;
  for (let t = 0; t < 100000 && !homes; t += 1000) {
    run(1000);
    homes = [J, K].every((id) => pages[id].logs().includes(`home: seat on window ${XTERM.id}`));
  }
  assert.ok(homes, st.logs().filter((l) => l.startsWith('stage: home')).join('\n'));
});

test('a chase between them runs to its end: Jolter climbs after Corvan, Corvan steps away as he comes near, both back to their own lives', async () => {
  const { st, ctx, pages, run } = await desk();
  ctx.stageWindows([XTERM, OTHER]);
  pages[K].win.corvanCommand(`step up ${XTERM.id}`);
  run(8000);
  const id = ctx.__stage.chaseStart(J, K);
  assert.equal(id, 1, st.logs().slice(-4).join('\n'));
  let closed = null;
  for (let t = 0; t < 60000 && !closed; t += 500) { run(500); closed = st.logs().find((l) => l.startsWith('stage: chase 1 closed')); }
  assert.ok(closed, st.logs().slice(-8).join('\n'));
  const said = (p) => p.posts.filter((x) => x[0] === 'chase').map((x) => x[1][2]);
  assert.ok(said(pages[J]).includes('ready') && said(pages[K]).includes('ready'), `${said(pages[J])} / ${said(pages[K])}`);
  for (const who of [J, K]) {
    const ends = said(pages[who]).filter((s) => s === 'done' || s === 'failed');
    assert.equal(ends.length, 1, `${who} answered the end once: ${said(pages[who])}`);
  }
  assert.equal(closed, `stage: chase 1 closed (caught-up-and-gone) ${J} after ${K}`);
  assert.ok(said(pages[J]).includes('near') && said(pages[K]).includes('gone'), `${said(pages[J])} / ${said(pages[K])}`);
  assert.notEqual(pages[K].hero.support.id, pages[J].hero.support.id, 'the runner left the top his chaser came to');
});

test('Play Tag from the menu: clicks move Corvan, Jolter hunts him with runs, the round ends with its line and both pages back to their lives', async () => {
  const { st, ctx, pages, run } = await desk();
  ctx.stageWindows([XTERM, OTHER]);
  run(2000);
  ctx.stageTagToggle();
  assert.ok(st.logs().some((l) => l.startsWith(`stage: tagplay 1 starts, ${J} after Corvan`)), st.logs().slice(-4).join('\n'));
  run(500);
  const said = (id) => pages[id].posts.filter((p) => p[0] === 'tagplay').map((p) => p[1][2]);
  assert.ok(said(K).includes('ready'), pages[K].logs().slice(-5).join('\n'));
  run(3000);
  // A click along the top or floor he stands on, far from him: he runs there.
  const press = (x, y) => st.press(x, SCREEN.h - y);
  const x0 = pages[K].hero.pos.x;
  const sup = pages[K].hero.support;
  const w = [XTERM, OTHER].find((v) => sup.kind === 'win' && v.id === sup.id);
  const span = w ? [w.x0 + 80, w.x1 - 80] : x0 < 1100 ? [60, 290] : [1810, 1900];
  const goal = Math.abs(span[0] - x0) > Math.abs(span[1] - x0) ? span[0] : span[1];
  press(goal, w ? w.top + 30 : 60);
  // A run the length of a top takes him several seconds.
  for (let t = 0; t < 12000 && Math.abs(pages[K].hero.pos.x - goal) >= 30; t += 500) run(500);
  assert.ok(said(K).includes('walk'), `${said(K)}\n${pages[K].logs().slice(-6).join('\n')}`);
  assert.ok(Math.abs(pages[K].hero.pos.x - goal) < 30, `Corvan at ${pages[K].hero.pos.x}, asked ${goal}`);
  assert.ok(pages[K].logs().some((l) => /walk: to x \d+ on .* \(tagplay: move 1\)/.test(l)));
  assert.ok(said(J).includes('ready'), `${said(J)}\n${pages[J].logs().slice(-6).join('\n')}`);
  assert.ok(pages[J].logs().some((l) => l.includes('Play Tag: the hunt')), pages[J].logs().slice(-8).join('\n'));
  // A Shadow Step up onto the xterm, one ink, unless Jolter has tagged him
  // on his run already.
  const overNow = () => st.logs().find((l) => l.startsWith('stage: tagplay 1 over'));
  let over = overNow();
  if (!over) {
    press(700, XTERM.top + 30);
    run(5000);
    assert.ok(said(K).includes('step') || said(K).includes('refused') || overNow(), said(K).join(','));
  }
  // Keep clicking until the round ends (a tag or the user stops it).
  for (let i = 0; i < 60 && !over; i++) {
    press(i % 2 ? 300 : 1600, 60);
    run(2000);
    over = st.logs().find((l) => l.startsWith('stage: tagplay 1 over'));
  }
  if (!over) { ctx.stageTagToggle(); over = st.logs().find((l) => l.startsWith('stage: tagplay 1 over')); }
  assert.ok(over, st.logs().slice(-8).join('\n'));
  run(6000);
  // Each answers the round's end, and the stage's last end after the close, with done.
  for (const id of [J, K]) assert.deepEqual(said(id).filter((x) => x === 'done' || x === 'failed'), ['done', 'done'], `${id}: ${said(id)}`);
  assert.ok(/^stage: tagplay 1 over \((tagged, hero-jolter|menu)\)/.test(over), over);
  assert.equal(pages[J].hero.inRound, false);
  assert.equal(pages[K].hero.inRound, false);
  assert.deepEqual(st.sent('tag').at(-1), [0]);
});

test('a late end for a round that is over is answered done and leaves the round under way; a second hunt of one id is ignored', async () => {
  const { st, ctx, pages, run } = await desk();
  ctx.stageWindows([XTERM, OTHER]);
  run(2000);
  ctx.stageTagToggle();
  run(4000);
  ctx.stageTagToggle();
  run(6000);
  ctx.stageTagToggle();
  assert.ok(st.logs().includes(`stage: tagplay 2 starts, ${J} after Corvan`), st.logs().filter((l) => l.includes('tagplay')).join('\n'));
  // Past the count-down, and before a hunt from a seat beside him can tag.
  run(4000);
  const said = (id) => pages[id].posts.filter((p) => p[0] === 'tagplay').map((p) => p[1]);
  const before = said(J).length;
  for (const id of [J, K]) pages[id].win.tagOrder({ id: 1, role: id === J ? 'chaser' : 'runner', peer: id === J ? K : null, op: 'end', at: Date.now() });
  pages[J].win.tagOrder({ id: 2, role: 'chaser', peer: K, op: 'hunt', at: Date.now() });
  run(500);
  assert.deepEqual(said(J).slice(before).filter((r) => r[1] === 1), [[1, 1, 'done', 0]]);
  assert.ok(said(K).some((r) => r[1] === 1 && r[2] === 'done'));
  assert.equal(pages[J].hero.inRound, true, 'the hunt of round 2 goes on');
  assert.equal(pages[K].hero.inRound, true);
  assert.ok(!said(J).slice(before).some((r) => r[1] === 2 && (r[2] === 'done' || r[2] === 'failed')));
  assert.equal(pages[J].logs().filter((l) => l.includes('task: Play Tag: the hunt')).length >= 1, true);
});
