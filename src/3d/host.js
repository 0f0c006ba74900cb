// Loaded first by every companion page: the page's one way to the stage
// (__deskHost.post) and the press filter that keeps menu presses off the page.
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

  function stage() {
    try {
      const p = root.parent;
      if (!p || p === root) return null;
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

  root.__deskHost = Object.freeze({ id, post, idOf });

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
})(typeof window !== 'undefined' ? window : globalThis);
