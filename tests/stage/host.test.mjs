import test from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';
import { loadPage, plain } from '../pages/load.mjs';

// A character page in a frame of the stage: the host script's post and its
// press filter, with the listeners the page itself would add after it.
function page(path = '/3d/hero-jolter/index.html', parent) {
  const listeners = {};
  const posts = [];
  const document = { addEventListener: (n, f, capture) => (listeners[n] ||= []).push({ f, capture }) };
  const stage = { post: (...a) => posts.push(a) };
  const vmCtx = loadPage(['3d/host.js'], { location: { pathname: path }, document, parent: parent === undefined ? { __stage: stage } : parent });
  const seen = [];
  const fire = (type, props) => {
    const e = { type, button: 0, ctrlKey: false, ...props, stopped: false, prevented: false,
      preventDefault() { this.prevented = true; }, stopImmediatePropagation() { this.stopped = true; } };
    for (const l of listeners[type] || []) l.f(e);
    if (!e.stopped) seen.push(`${type} ${e.button}`);
    return e;
  };
  return { host: vmCtx.__deskHost, posts, fire, seen, listeners };
}

test('the host id is the folder of the page', () => {
  const cases = [['/3d/hero-jolter/index.html', 'hero-jolter'], ['/3d/hero%2Dcorvan/index.html', 'hero-corvan'], ['/index.html', ''], ['/3d/%E0%A4%A/index.html', '']];
  for (const [path, id] of cases) assert.equal(page(path).host.id, id, path);
});

test('post passes only the stage names, with null for undefined, and needs a stage parent', () => {
  const p = page();
  p.host.post('homeOff', true);
  p.host.post('rect', undefined);
  p.host.post('evil', 1);
  assert.deepEqual(p.posts.map((a) => a.slice(0, 3)), [['hero-jolter', 'homeOff', true], ['hero-jolter', 'rect', null]]);
  assert.ok(p.posts[0][3], 'the page window rides along');
  // No stage (a page opened on its own), or a parent that cannot be reached.
  assert.doesNotThrow(() => page(undefined, { }).host.post('rect', [0, 1, 0, 1]));
  const locked = {};
  Object.defineProperty(locked, '__stage', { get() { throw new Error('cross-origin'); } });
  assert.doesNotThrow(() => page(undefined, locked).host.post('rect', [0, 1, 0, 1]));
});

test('the press filter lets only a plain primary press and its release through', () => {
  const cases = [
    { press: { button: 0 }, reaches: ['mousedown 0', 'mouseup 0'], log: null, menu: false },
    { press: { button: 2 }, reaches: [], log: 'press button 2: menu', menu: true },
    { press: { button: 0, ctrlKey: true }, reaches: [], log: 'press button 0 ctrl: menu', menu: true },
    { press: { button: 1 }, reaches: [], log: 'press button 1: ignored', menu: false },
  ];
  for (const c of cases) {
    const p = page();
    const down = p.fire('mousedown', c.press);
    p.fire('mouseup', { button: c.press.button });
    assert.deepEqual(p.seen, c.reaches, JSON.stringify(c.press));
    assert.equal(down.prevented, c.log !== null);
    const logs = p.posts.filter((a) => a[1] === 'log').map((a) => a[2]);
    assert.deepEqual(logs, c.log ? [c.log] : []);
    assert.equal(p.posts.some((a) => a[1] === 'menu' && a[2] === 1), c.menu);
  }
  const p = page();
  assert.ok(p.listeners.mousedown[0].capture && p.listeners.mouseup[0].capture);
  assert.equal(p.fire('contextmenu', {}).prevented, true);
  // After a menu press, a later plain press works again.
  p.fire('mousedown', { button: 2 });
  p.fire('mouseup', { button: 0 });
  p.fire('mousedown', { button: 0 });
  p.fire('mouseup', { button: 0 });
  assert.deepEqual(p.seen, ['mousedown 0', 'mouseup 0']);
});

// A character page in a view of its own, opened by the stage: canvases drawn
// in window points (left, top, right, bottom), a clock, and the mutation
// watch the host script keeps over the page's body.
function viewPage({ refuse = false } = {}) {
  const placed = [];
  const clock = { t: 0 };
  const canvases = [];
  const svgs = [];
  let watch = null;
  const body = { style: {} };
  const vmWin = {};
  const document = {
    body,
    addEventListener() {},
    querySelectorAll: (sel) => (sel === 'canvas' ? canvases : sel === 'svg' ? svgs : []),
  };
  const stage = {
    post() {},
    place: (id, box, from) => { placed.push([id, plain(box), from === vmWin.self.__deskHostWindow]); return !refuse; },
  };
  class MutationObserver {
    constructor(f) { this.f = f; }
    observe(node, opts) { watch = { node, opts, f: this.f }; }
  }
  const ctx = loadPage(['3d/host.js'], {
    location: { pathname: '/3d/hero-corvan/index.html' }, document, opener: { __stage: stage, innerWidth: 1920, innerHeight: 1080 },
    MutationObserver, performance: { now: () => clock.t },
  });
  vmWin.self = { __deskHostWindow: vm.runInContext('globalThis', ctx) };
  const host = ctx.__deskHost;
  // A canvas at a window box; the page sees it through the view's origin.
  const canvas = (box) => {
    const c = { width: 10, height: 10, style: {}, box };
    c.getBoundingClientRect = () => {
      const o = host.origin();
      const [l, t, r, b] = c.box;
      return { left: l - o.x, top: t - o.y, right: r - o.x, bottom: b - o.y, width: r - l, height: b - t };
    };
    canvases.push(c);
    return c;
  };
  // A layer as large as the page, with drawings at window boxes in it.
  const layer = (...boxes) => {
    const at = (tag, box) => ({ tagName: tag, getBoundingClientRect: () => {
      const o = host.origin();
      const [l, t, r, b] = box;
      return { left: l - o.x, top: t - o.y, right: r - o.x, bottom: b - o.y, width: r - l, height: b - t };
    } });
    const s = { style: {}, children: [at('defs', [0, 0, 1920, 1080]), ...boxes.map((b) => at('g', b))] };
    svgs.push(s);
    return s;
  };
  const changed = (ms = 0) => { clock.t += ms; watch.f([]); };
  return { host, placed, canvas, layer, changed, body, watch: () => watch, clock };
}

test('in a view the host keeps the view around every canvas, with room, and moves the page under it', () => {
  const p = viewPage();
  assert.deepEqual(plain(p.watch().opts), { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'width', 'height'] });
  p.changed();
  assert.deepEqual(p.placed, [], 'nothing drawn, nothing placed');
  const gl = p.canvas([700, 800, 900, 1000]);
  p.changed();
  assert.deepEqual(p.placed, [['hero-corvan', [544, 568, 512, 512], true]], 'at least 512 a side, centred, on the stage');
  assert.deepEqual({ ...p.host.origin() }, { x: 544, y: 568 });
  assert.deepEqual({ ...p.body.style }, { transform: 'translate(-544px, -568px)', width: '1920px', height: '1080px' });
  gl.box = [720, 790, 920, 990]; // moved within the room
  p.changed();
  assert.equal(p.placed.length, 1);
  // A smoke canvas far to the left widens the view over both, in steps of 128.
  const smoke = p.canvas([300.5, 900, 400, 1050]);
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [162, 568, 896, 512], 'kept on the stage');
  // Hidden canvases and empty ones do not count; a view a little too large
  // keeps its size (a new size comes back empty) and only moves.
  smoke.style.display = 'none';
  p.changed(60000);
  assert.equal(p.placed.length, 2);
  gl.box = [1300, 790, 1500, 990];
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [952, 568, 896, 512]);
  // Far too large (an effect over the whole stage that ended), it shrinks
  // back only after a long while.
  const wide = p.canvas([0, 0, 1920, 1080]);
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [0, 0, 1920, 1080]);
  wide.style.display = 'none';
  p.changed(1000);
  p.changed(19999);
  assert.equal(p.placed.length, 4);
  p.changed(1);
  assert.deepEqual(p.placed.at(-1)[1], [1144, 568, 512, 512]);
  gl.width = 0;
  gl.box = [0, 0, 5000, 5000];
  p.changed();
  assert.equal(p.placed.length, 5);
  // Past the top-left corner of the stage: the view keeps its size and
  // stops at the edge.
  gl.width = 10;
  gl.box = [-20, 10, 100, 120];
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [0, 0, 512, 512]);
  gl.box = [-20, 10, 100, 2000]; // reaching below the stage asks for no more than the stage
  p.changed();
  const n = p.placed.length;
  p.changed();
  assert.equal(p.placed.length, n, 'placed once, not again on every change');
});

test('in a view the host keeps the view around what a drawing layer over the page draws, not around the layer', () => {
  const p = viewPage();
  p.canvas([1700, 300, 1800, 400]);
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [1408, 94, 512, 512]);
  // A branch reaching left of the bird, in a layer the size of the page.
  const branch = p.layer([1250, 380, 1920, 440]);
  p.changed();
  assert.deepEqual(p.placed.at(-1)[1], [1152, 114, 768, 512], 'the branch and the bird, not the whole page');
  // A hidden layer does not count: the view shrinks back around the bird.
  branch.style.display = 'none';
  p.changed(1000);
  p.changed(20000);
  assert.deepEqual(p.placed.at(-1)[1], [1408, 94, 512, 512]);
});

test('in a view the host leaves the page as it is when the stage refuses the place, and pointer points follow the origin', () => {
  const p = viewPage({ refuse: true });
  p.canvas([700, 800, 900, 1000]);
  p.changed();
  assert.equal(p.placed.length, 1);
  assert.deepEqual({ ...p.host.origin() }, { x: 0, y: 0 });
  assert.deepEqual({ ...p.body.style }, {});
  // A page in a frame places nothing and keeps no watch.
  const framed = page();
  assert.equal(typeof framed.host.origin, 'function');
  assert.deepEqual({ ...framed.host.origin() }, { x: 0, y: 0 });
});
