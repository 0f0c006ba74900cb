// A hero page in Node: a character module started on the engine with a fake
// window that has a clock of its own, the renderer left out, the model files
// from the generated assets and page randomness seeded. Words, clicks, drags
// and window lists drive it through the page's own listeners.
import fs from 'node:fs';
import { startHero } from '../../src/3d/kit/hero.js';
import { clone as cloneSkinned } from 'three/examples/jsm/utils/SkeletonUtils.js';
import { loadGlb, filePath, THREE } from '../assets/helpers.mjs';

// A small seeded generator (mulberry32).
export function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// A store like the web view's local one, shared by the pages.
export function memoryStorage(init = {}) {
  const m = new Map(Object.entries(init));
  return { getItem: (k) => (m.has(k) ? m.get(k) : null), setItem: (k, v) => { m.set(k, String(v)); }, removeItem: (k) => { m.delete(k); }, map: m };
}

export function fakeWindow(id, { storage = null } = {}) {
  const clock = { ms: 0 };
  const timers = [];
  const frames = [];
  const docListeners = {};
  const posts = [];
  const win = {
    innerWidth: 1920, innerHeight: 1080, devicePixelRatio: 1,
    performance: { now: () => clock.ms },
    console: { log() {} },
    addEventListener() {},
    setTimeout: (f, ms) => { timers.push({ f, at: clock.ms + ms }); return timers.length; },
    setInterval: (f, ms) => { const t = { f: () => { t.at += ms; timers.push(t); f(); }, at: clock.ms + ms }; timers.push(t); return timers.length; },
    requestAnimationFrame: (f) => { frames.push(f); return frames.length; },
    __deskHost: { post: (name, v) => posts.push([name, v]) },
    localStorage: storage,
    // The page's small json files come from the generated assets.
    async fetch(name) {
      let text = null;
      try { text = fs.readFileSync(await filePath(id, name), 'utf8'); } catch (e) { /* not there */ }
      return { ok: text !== null, json: async () => JSON.parse(text) };
    },
    document: {
      body: { appendChild() {} },

      addEventListener: (n, f) => (docListeners[n] ||= []).push(f),
    },
  };
  const run = (ms) => {
    const end = clock.ms + ms;
    for (;;) {
      timers.sort((a, b) => a.at - b.at);
      const t = timers[0];
      if (!t || t.at > end) break;
      timers.shift();
      clock.ms = t.at;
      t.f();
      while (frames.length) frames.shift()(clock.ms);
    }
    clock.ms = end;
  };
  const fire = (type, x, y) => { for (const f of docListeners[type] || []) f({ button: 0, clientX: x, clientY: 1080 - y }); };
  const logs = () => posts.filter((p) => p[0] === 'log').map((p) => p[1].replace(/^\d+\.\d\d /, ''));
  return { win, clock, run, fire, posts, logs };
}

// A canvas whose 2D context records the calls drawn on it, for a page that
// draws its own textures (a page without it takes the fake document as it is).
export function recordingCanvas() {
  const calls = [];
  const g = new Proxy({ calls }, {
    get: (o, k) => (k in o ? o[k] : (...a) => { calls.push([k, ...a]); return k === 'createLinearGradient' ? { addColorStop() {} } : undefined; }),
    set: (o, k, v) => { calls.push([`${String(k)}=`, v]); return true; },
  });
  return { width: 0, height: 0, getContext: () => g };
}

export const renderer = {
  domElement: { style: {} }, setPixelRatio() {}, setClearColor() {}, setSize() {}, render() {}, outputColorSpace: '',
  setScissorTest() {}, setScissor() {}, setViewport() {}, clear() {},
};

// Textures by name from the generated assets: a file that is not there fails
// as a page's load would.
class TextureLoader {
  constructor(id) { this.id = id; }
  load(name, onLoad, _p, onError) {
    filePath(this.id, name).then((p) => {
      if (!fs.existsSync(p)) throw new Error(`no ${name}`);
      const t = new THREE.Texture();
      t.name = name;
      onLoad(t);
    }).catch((e) => onError && onError(e));
  }
  loadAsync(name) { return new Promise((resolve, reject) => this.load(name, resolve, null, reject)); }
}

// Starts the character's page and waits for its ready post. The page loads
// its own files by name, as on the stage.
// apart: the page's apart script is loaded first, as on the stage.
export async function startPage(character, { seed = 1, apart = false, deps = {}, storage = null, renderer: given = renderer, store = null, canvas2d = false, winProps = {} } = {}) {
  const w = fakeWindow(character.id, { storage });
  if (apart) new Function('window', fs.readFileSync(new URL('../../src/3d/lib/apart.js', import.meta.url), 'utf8'))(w.win);
  if (canvas2d) w.win.document.createElement = recordingCanvas;
  class Loader {
    setMeshoptDecoder() {}
    async loadAsync(file) {
      const g = await loadGlb(character.id, file);
      // A skinned copy bound to its own bones (a plain clone keeps the
      // cached file's skeleton, so the mesh would never move).
      return { ...g, scene: cloneSkinned(g.scene) };
    }
  }
  if (store) w.win.localStorage = store;
  // What the shell tells a page before it runs (the GL renderer's name).
  Object.assign(w.win, winProps);
  const before = new Set(Object.keys(w.win));
  // A character with an engine of its own names it.
  const api = (character.engine || startHero)(character, {
    THREE, GLTFLoader: Loader, TextureLoader: class extends TextureLoader { constructor() { super(character.id); } }, MeshoptDecoder: { ready: Promise.resolve() }, window: w.win, renderer: given, random: seeded(seed), ...deps,
  });
  // Loading the models takes real time, longer on a busy machine: wait for
  // ready, and fail plainly if it never comes.
  const ready = () => w.posts.some((p) => p[0] === 'ready');
  for (let i = 0; i < 3000 && !ready(); i++) await new Promise((r) => setTimeout(r, 20));
  if (!ready()) throw new Error(`${character.id}: no ready post after 60 s (${w.logs().slice(-3).join(' | ')})`);
  const defined = Object.keys(w.win).filter((k) => !before.has(k) && typeof w.win[k] === 'function');
  return { ...w, api, hero: api.hero, defined };
}
