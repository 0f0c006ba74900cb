// Loaded first by every companion page: the page's one way to the stage
// (__deskHost.post), the press filter that keeps menu presses off the page,
// and, where the stage shows the page in a view of its own, that view kept
// around what the page draws.
(function (root) {
  'use strict';

  // The posts the stage takes, by the protocol table's names.
  const NAMES = new Set(Object.keys(__BRAMBLE_TABLE__('protocol.json').posts));

  function idOf(pathname) {
    const parts = String(pathname || '').split('/').filter((s) => s !== '');
    if (parts.length < 2) return '';
    try {
      return decodeURIComponent(parts[parts.length - 2]);
    } catch (e) {
      return '';
    }
  }

  const id = idOf(root.location && root.location.pathname);

  // The stage page: the parent of a frame, or the opener of a view.
  function stagePage() {
    const p = root.parent && root.parent !== root ? root.parent : root.opener;
    return p && p !== root ? p : null;
  }

  function stage() {
    try {
      const p = stagePage();
      if (!p) return null;
      const s = p.__stage;
      return s && typeof s.post === 'function' ? s : null;
    } catch (e) {
      return null; // another origin or a parent that went away
    }
  }

  function post(name, v) {
    if (!NAMES.has(name)) return;
    const s = stage();
    if (!s) return;
    try {
      s.post(id, name, v === undefined ? null : v, root);
    } catch (e) { /* the stage is reloading */ }
  }

  // The page's view: the page still draws in window points, its body moved
  // by the view's place so that what it draws lands on the same spot of the
  // screen. The view is kept around every canvas with room to spare, and is
  // placed again in the same task that moved a canvas out of it.
  // A view that changes size shows nothing until its page draws again (a
  // tenth of a second and more on software GL), so a view only grows, from a
  // size that holds a walker in any turn or fall (BASE); it shrinks back
  // only once it has been far too large for long (a wide effect that ended).
  const ROOM = 96;
  const STEP = 128;
  const BASE = 512;
  const SHRINK_MS = 20000;
  const SHRINK_RATIO = 4;
  let origin = { x: 0, y: 0 };
  let placed = null; // [left, top, width, height] in window points
  let bigSince = 0;
  function origin0() { return { x: origin.x, y: origin.y }; }

  function drawn(doc) {
    let box = null;
    const add = (r) => {
      if (!r || !(r.width > 0 || r.height > 0)) return;
      const b = [r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y];
      box = box ? [Math.min(box[0], b[0]), Math.min(box[1], b[1]), Math.max(box[2], b[2]), Math.max(box[3], b[3])] : b;
    };
    for (const c of doc.querySelectorAll('canvas')) {
      if (!c.width || !c.height || c.style.display === 'none') continue;
      const r = c.getBoundingClientRect();
      if (r.width > 0 && r.height > 0) add(r);
    }
    // A drawing layer over the whole page (Pipa's branch, her gifts and
    // notes) counts by what is drawn in it, not by its own size.
    for (const s of doc.querySelectorAll('svg')) {
      if (s.style.display === 'none') continue;
      for (const g of Array.from(s.children || [])) {
        if (String(g.tagName).toLowerCase() === 'defs' || typeof g.getBoundingClientRect !== 'function') continue;
        add(g.getBoundingClientRect());
      }
    }
    return box;
  }

  function fit(doc, t) {
    const s = stage();
    if (!s || typeof s.place !== 'function') return false;
    const all = drawn(doc);
    if (!all) return false;
    let sw = 0, sh = 0;
    try {
      const p = stagePage();
      sw = p.innerWidth; sh = p.innerHeight;
    } catch (e) { return false; }
    if (!(sw > 0 && sh > 0)) return false;
    // What lies off the stage is never shown: a canvas reaching past its
    // edge must not keep asking for a view that cannot hold it.
    const need = [Math.max(0, all[0]), Math.max(0, all[1]), Math.min(sw, all[2]), Math.min(sh, all[3])];
    if (need[2] <= need[0] || need[3] <= need[1]) return false;
    const inside = placed && need[0] >= placed[0] && need[1] >= placed[1] &&
      need[2] <= placed[0] + placed[2] && need[3] <= placed[1] + placed[3];
    const want = [Math.max(0, Math.floor(need[0] - ROOM)), Math.max(0, Math.floor(need[1] - ROOM)),
      Math.min(sw, Math.ceil(need[2] + ROOM)), Math.min(sh, Math.ceil(need[3] + ROOM))];
    if (want[2] <= want[0] || want[3] <= want[1]) return false;
    const wantArea = (want[2] - want[0]) * (want[3] - want[1]);
    if (inside) {
      if (placed[2] * placed[3] <= SHRINK_RATIO * wantArea) { bigSince = 0; return true; }
      if (!bigSince) bigSince = t;
      if (t - bigSince < SHRINK_MS) return true;
    }
    const shrink = inside;
    bigSince = 0;
    // Sizes go in steps, and a view that still holds what is drawn only
    // moves, centred on it.
    const step = (v, most) => Math.min(most, Math.max(BASE, Math.ceil(v / STEP) * STEP));
    let w = step(want[2] - want[0], sw), h = step(want[3] - want[1], sh);
    if (placed && !shrink) { w = Math.max(w, placed[2]); h = Math.max(h, placed[3]); }
    const at = (lo, hi, size, most) => Math.max(0, Math.min(most - size, Math.round((lo + hi - size) / 2)));
    const box = [at(want[0], want[2], w, sw), at(want[1], want[3], h, sh), w, h];
    let ok = false;
    try {
      ok = s.place(id, box, root) === true;
    } catch (e) { ok = false; } // the stage is reloading
    if (!ok) return false;
    placed = box;
    origin = { x: box[0], y: box[1] };
    const st = doc.body.style;
    st.transform = `translate(${-box[0]}px, ${-box[1]}px)`;
    st.width = `${sw}px`;
    st.height = `${sh}px`;
    return true;
  }

  root.__deskHost = Object.freeze({ id, post, idOf, origin: origin0 });

  // Only a plain primary press (and its own release) reaches the page; the
  // right button or Control with the primary opens the pet menu instead.
  let kept = false;
  const stop = (e) => {
    e.preventDefault();
    e.stopImmediatePropagation();
  };
  const doc = root.document;
  if (doc && typeof doc.addEventListener === 'function') {
    doc.addEventListener('mousedown', (e) => {
      const menu = e.button === 2 || (e.button === 0 && e.ctrlKey);
      if (e.button === 0 && !menu) {
        kept = false;
        return;
      }
      post('log', `press button ${e.button}${e.ctrlKey ? ' ctrl' : ''}: ${menu ? 'menu' : 'ignored'}`);
      stop(e);
      kept = true;
      if (menu) post('menu', 1);
    }, true);
    doc.addEventListener('mouseup', (e) => {
      if (e.button !== 0 || kept) {
        stop(e);
        if (e.button === 0) kept = false;
        return;
      }
      kept = false;
    }, true);
    doc.addEventListener('contextmenu', stop, true);
  }

  // A canvas added, moved, resized or shown may leave the view.
  const Observer = root.MutationObserver;
  const clock = () => (root.performance && root.performance.now ? root.performance.now() : Date.now());
  const inView = !!root.opener && (!root.parent || root.parent === root);
  if (doc && typeof Observer === 'function' && inView) {
    const watch = () => {
      if (!doc.body) return false;
      new Observer(() => fit(doc, clock())).observe(doc.body, {
        subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'width', 'height'],
      });
      return true;
    };
    if (!watch()) doc.addEventListener('DOMContentLoaded', watch);
  }
})(typeof window !== 'undefined' ? window : globalThis);
