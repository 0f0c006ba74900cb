import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage } from '../pages/load.mjs';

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
