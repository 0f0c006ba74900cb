// The stage page on a fake document: companion pages whose windows record
// every call the stage makes, a clock under the test's control and the native
// side's posts collected. The pages are in views of their own, opened by the
// stage and placed through the shell (transport 'views', as the program
// runs), or in frames of the stage page (transport 'frames', a shell
// without views).
import fs from 'node:fs';
import path from 'node:path';
import { loadPage, SRC } from '../pages/load.mjs';

// Every listener of every kind in the roster, and the ones called by name.
const ROSTER = JSON.parse(fs.readFileSync(path.join(SRC, 'roster.json'), 'utf8'));
const PROTOCOL = JSON.parse(fs.readFileSync(path.join(SRC, 'protocol.json'), 'utf8'));
const LISTENERS = [...new Set([...Object.values(ROSTER.kinds).flatMap((k) => Object.values(k.listeners)), ...PROTOCOL.byName])];

// The stage page's scripts in the order stage.html loads them, for a stage
// with its play sections.
export const STAGE_SCRIPTS = ['settings3d.js', 'stage-chill.js', 'stage-together.js', 'stage-chase.js', 'stage-tag-round.js', 'stage-wiggle.js', 'stage.js'];

// A seeded random source (mulberry32), so a run of the plays repeats.
export function seeded(seed = 1) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function fakeStage({ now = 1_000_000, scripts = ['stage.js'], store, seed = 1, transport = 'views' } = {}) {
  const clock = { t: now };
  const timers = [];
  const intervals = [];
  const posts = [];
  const frames = [];

  class FakeDate extends Date {
    static now() { return clock.t; }
  }
  const el = (tag) => {
    const e = {
      tag, style: {}, children: [], listeners: {}, className: '', title: '', removed: false,
      addEventListener(n, f) { (this.listeners[n] ||= []).push(f); },
      appendChild(c) { this.children.push(c); c.parent = this; return c; },
      replaceChildren() { this.children = []; },
      remove() { this.removed = true; if (this.parent) this.parent.children = this.parent.children.filter((c) => c !== this); },
      fire(n) { for (const f of this.listeners[n] || []) f({}); },
    };
    if (tag === 'iframe') {
      let src = '';
      Object.defineProperty(e, 'src', {
        get: () => src,
        set: (v) => { src = v; e.contentWindow = pageWindow(e); frames.push(e); },
      });
    }
    return e;
  };
  const stageEl = el('div');
  const docListeners = {};
  const document = {
    getElementById: (id) => (id === 'stage' ? stageEl : null),
    createElement: el,
    addEventListener(n, f) { (docListeners[n] ||= []).push(f); },
  };

  // A character page: every global the stage may call records its arguments.
  function pageWindow(frame) {
    const calls = [];
    const w = { calls, frame, reloads: 0 };
    w.location = { reload() { w.reloads += 1; } };
    for (const n of LISTENERS) w[n] = (...args) => calls.push([n, ...JSON.parse(JSON.stringify(args))]);
    return w;
  }

  const shell = { invoke: (cmd, args) => { posts.push(JSON.parse(JSON.stringify(args))); return Promise.resolve(null); } };
  // The views the stage placed, each list as the shell got it (bottom first).
  const placed = [];
  const opened = [];
  let st;
  if (transport === 'views') shell.views = (list) => { placed.push(JSON.parse(JSON.stringify(list))); return Promise.resolve(null); };
  // window.open of a companion page: a record like a frame's, whose window
  // is a recording page (or the test's own page for that id, st.pageFor).
  // The stage's overlay page: a document whose body the stage moves.
  let overlay = null;
  function open(url, target) {
    if (String(url) === 'stage-overlay.html?view=overlay' && !overlay) {
      overlay = { url, target, closed: false, document: { readyState: 'complete', body: { style: {} } } };
      return overlay;
    }
    const m = /^3d\/([^/]+)\/index\.html\?view=([^&]+)$/.exec(String(url));
    if (!m) return null;
    const id = decodeURIComponent(m[1]);
    const rec = { title: id, url, target, view: decodeURIComponent(m[2]), removed: false, style: {} };
    const given = st && st.pageFor ? st.pageFor(id) : null;
    const w = given || pageWindow(rec);
    w.closed = false;
    w.close = () => { w.closed = true; rec.removed = true; };
    if (!given) {
      w.document = { readyState: 'complete' };
      w.location.pathname = `/3d/${id}/index.html`;
    }
    rec.contentWindow = w;
    frames.push(rec);
    opened.push(rec);
    return w;
  }
  const rnd = seeded(seed);
  const FakeMath = Object.create(Math, { random: { value: rnd, writable: true } });
  const ctx = loadPage(scripts, {
    document, Date: FakeDate, JSON, Math: FakeMath, __SHELL__: shell, ...(store ? { localStorage: store } : {}),
    setTimeout: (f, ms) => timers.push({ f, at: clock.t + ms }),
    setInterval: (f, ms) => intervals.push({ f, ms }),
    ...(transport === 'views' ? { open, innerWidth: 1920, innerHeight: 1080 } : {}),
  });
  st = {
    ctx, clock, posts, frames, stageEl, placed, opened,
    // The companions' views as last placed, and one companion's entry among
    // them; the overlay's view and its window apart.
    views: () => (placed.at(-1) || []).filter((v) => v.name !== 'overlay'),
    overlayView: () => (placed.at(-1) || []).find((v) => v.name === 'overlay'),
    overlayWin: () => overlay,
    view: (id) => (placed.at(-1) || []).find((v) => v.name === frames.filter((f) => f.title === id).at(-1).view),
    // Where a companion's page is drawn in the stack (larger is on top).
    z: (id) => {
      const f = frames.filter((r) => r.title === id).at(-1);
      if (transport !== 'views') return Number(f.style.zIndex);
      return (placed.at(-1) || []).findIndex((v) => v.name === f.view) + 1;
    },
    win: (id) => frames.filter((f) => f.title === id).at(-1).contentWindow,
    post: (id, name, v, from = st.win(id)) => ctx.__stage.post(id, name, v, from),
    tick() { for (const i of intervals) i.f(); },
    // A press on the stage document at CSS pixel (x, y) from the top left.
    press(x, y, { button = 0, shiftKey = false, target = null } = {}) {
      for (const f of docListeners.pointerdown || []) f({ clientX: x, clientY: y, button, shiftKey, target });
    },
    // The elements the page made with that class, still up.
    shown: (cls) => stageEl.children.filter((c) => c.className.split(' ').includes(cls) && !c.removed),
    advance(ms) {
      const end = clock.t + ms;
      for (;;) {
        timers.sort((a, b) => a.at - b.at);
        const next = timers[0];
        if (!next || next.at > end) break;
        timers.shift();
        clock.t = next.at;
        next.f();
      }
      clock.t = end;
    },
    logs: () => posts.filter((p) => p.name === 'log').map((p) => p.v),
    sent: (name) => posts.filter((p) => p.name === name).map((p) => p.v),
    calls: (id, name) => st.win(id).calls.filter((c) => c[0] === name).map((c) => c.slice(1)),
    clearCalls() { for (const f of frames) f.contentWindow.calls.length = 0; posts.length = 0; },
  };
  return st;
}
