// The bar: one glass strip whose single row of controls every page replaces
// in place. The native side sizes the window from the row's measured length
// (team_place) and moves it when a press turns into a drag (team_drag).
(function () {
  'use strict';

  const S3 = window.BrambleSettings3d;
  const Core = window.QuillCore;
  const Chars = window.QuillCharacters;

  const CAST = Chars.cast.filter((c) => S3.CAST.includes(c.id));
  const CAST_IDS = CAST.map((c) => c.id);
  const DOCKS = ['bottom', 'left', 'right', 'top'];
  const KEY_MAIN = 'quillmote.settings';
  const KEY_DOCK = 'quillmote.teamDock';
  const KEY_THEME = 'bramble.settings.theme';
  const LEN_MIN = 280;
  const LEN_MAX = 682;
  const DRAG_PX = 4;
  const GAP = 3;

  // ---- the page bridge; without it (a plain browser) nothing is sent ----

  const bridge = window.__SHELL__ || null;

  function invoke(cmd, args) {
    if (!bridge) return Promise.resolve(null);
    try {
      return Promise.resolve(bridge.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function emit(event) {
    if (!bridge) return;
    try {
      Promise.resolve(bridge.emit(event)).catch(() => {});
    } catch (e) { /* nobody to tell */ }
  }

  function listen(event, fn) {
    if (!bridge) return;
    try {
      Promise.resolve(bridge.listen(event, fn)).catch(() => {});
    } catch (e) { /* no events then */ }
  }

  function closeWindow() {
    if (!bridge) return;
    try {
      Promise.resolve(bridge.closeWindow()).catch(() => {});
    } catch (e) { /* stays open */ }
  }

  function errorText(e) {
    if (typeof e === 'string') return e;
    return (e && e.message) || String(e);
  }

  // The web view's store; reaching it may throw (private mode, a broken profile).
  const store = {
    getItem: (k) => window.localStorage.getItem(k),
    setItem: (k, v) => window.localStorage.setItem(k, v),
  };

  function readKey(k) {
    try {
      return store.getItem(k);
    } catch (e) {
      return null;
    }
  }

  function writeKey(k, v) {
    try {
      store.setItem(k, v);
      return true;
    } catch (e) {
      return false;
    }
  }

  function parseJson(text) {
    if (typeof text !== 'string') return null;
    try {
      return JSON.parse(text);
    } catch (e) {
      return null;
    }
  }

  // ---- icons: 24 × 24 line drawings in the text colour ----

  const ICONS = {
    back: '<path d="M15 5l-7 7 7 7"/>',
    plus: '<path d="M12 5v14M5 12h14"/>',
    team: '<circle cx="9" cy="9" r="3"/><circle cx="16.5" cy="10" r="2.5"/><path d="M3.5 19c.6-3.2 2.8-5 5.5-5s4.9 1.8 5.5 5"/><path d="M15 14.2c2.7-.4 4.8 1.2 5.5 4.3"/>',
    settings: '<path d="M4 7h10M18 7h2M4 17h4M12 17h8"/><circle cx="16" cy="7" r="2"/><circle cx="10" cy="17" r="2"/>',
    power: '<path d="M13 3L6 13h5l-1 8 7-10h-5l1-8z"/>',
    chill: '<path d="M5 9h11v5a5 5 0 01-5 5h-1a5 5 0 01-5-5V9z"/><path d="M16 10.5h1.5a2.5 2.5 0 010 5H16"/><path d="M8.5 3.5c-.8 1 .8 2-.2 3M12 3.5c-.8 1 .8 2-.2 3"/>',
    battery: '<rect x="3" y="7.5" width="16" height="9" rx="2"/><path d="M21 11v2"/><path d="M6.5 10.5v3M9.5 10.5v3"/>',
    screens: '<rect x="3" y="4.5" width="13" height="9" rx="1.5"/><path d="M19 8.5h1.5a.5.5 0 01.5.5v8a1.5 1.5 0 01-1.5 1.5H10a1 1 0 01-1-1v-1"/><path d="M7.5 17.5h4"/>',
    'stay-off': '<rect x="3" y="5" width="18" height="13" rx="2"/><path d="M3 9h18"/><path d="M5 21L19 3"/>',
    together: '<circle cx="8" cy="7" r="2.5"/><circle cx="16" cy="7" r="2.5"/><path d="M4 20v-3.5A3.5 3.5 0 017.5 13h1a3.5 3.5 0 013.5 3.5V20"/><path d="M12 16.5a3.5 3.5 0 013.5-3.5h1a3.5 3.5 0 013.5 3.5V20"/>',
    close: '<path d="M6 6l12 12M18 6L6 18"/>',
    more: '<circle cx="6" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="18" cy="12" r="1"/>',
    gear: '<circle cx="12" cy="12" r="2.8"/><path d="M21.1 10.7L21.1 13.3L18.7 13.7L17.9 15.5L19.4 17.5L17.5 19.4L15.5 17.9L13.7 18.7L13.3 21.1L10.7 21.1L10.3 18.7L8.5 17.9L6.5 19.4L4.6 17.5L6.1 15.5L5.3 13.7L2.9 13.3L2.9 10.7L5.3 10.3L6.1 8.5L4.6 6.5L6.5 4.6L8.5 6.1L10.3 5.3L10.7 2.9L13.3 2.9L13.7 5.3L15.5 6.1L17.5 4.6L19.4 6.5L17.9 8.5L18.7 10.3z"/>',
    moon: '<path d="M20 14.5A8 8 0 119.5 4a6.5 6.5 0 0010.5 10.5z"/>',
    sun: '<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>',
    scale: '<path d="M4 20L20 4"/><path d="M13 4h7v7"/><path d="M11 20H4v-7"/>',
    bar: '<rect x="3" y="14" width="18" height="5" rx="2.5"/><path d="M3 4h18"/>',
    flat: '<rect x="3" y="10" width="18" height="5" rx="2.5"/>',
    upright: '<rect x="9.5" y="3" width="5" height="18" rx="2.5"/>',
    startup: '<path d="M12 3v8"/><path d="M7.5 5.8a7.5 7.5 0 109 0"/>',
    out: '<path d="M3 20h18"/><circle cx="12" cy="7" r="3"/><path d="M8 16.5c.5-2.5 2-4 4-4s3.5 1.5 4 4"/>',
  };

  const SVG = 'http://www.w3.org/2000/svg';

  function icon(name) {
    const markup = ICONS[name];
    if (!markup) return null;
    const svg = document.createElementNS(SVG, 'svg');
    for (const [k, v] of [
      ['viewBox', '0 0 24 24'], ['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', '1.75'],
      ['stroke-linecap', 'round'], ['stroke-linejoin', 'round'], ['aria-hidden', 'true'], ['focusable', 'false'],
    ]) svg.setAttribute(k, v);
    svg.setAttribute('class', 'icon');
    svg.innerHTML = markup;
    return svg;
  }

  // ---- page state ----

  const state = {
    stack: [],
    dock: 'bottom',
    barWidth: 520,
    barLength: 520,
    stage: { wanted: true, away: [] },
    autostart: false,
    statusTimer: 0,
    keyboard: false,
    focusWish: null,
    press: null,
    dragged: false,
  };

  const root = document.documentElement;
  const glass = document.getElementById('glass');
  const row = document.getElementById('row');
  const status = document.getElementById('status');

  // ---- accessible names ----

  function nameOf(label) {
    const s = String(label || '');
    const i = s.indexOf(': ');
    return i >= 0 ? s.slice(0, i) : s;
  }

  function controlName(el) {
    if (!el || !el.getAttribute) return '';
    return nameOf(el.getAttribute('aria-label') || '');
  }

  function labelled(node, label) {
    node.setAttribute('aria-label', label);
    node.title = label;
    return node;
  }

  // ---- row builders ----

  function text(cls, s) {
    const el = document.createElement('span');
    el.className = cls;
    el.textContent = s;
    return el;
  }

  function button(label, words, iconName, click, options) {
    const o = options || {};
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'btn' + (o.className ? ' ' + o.className : '');
    labelled(b, label);
    const ic = iconName ? icon(iconName) : null;
    if (ic) b.appendChild(ic);
    else b.classList.add('noicon');
    if (words) b.appendChild(text('words', words));
    else b.classList.add('icon-only');
    if (o.chosen !== undefined) {
      b.setAttribute('role', 'radio');
      b.setAttribute('aria-checked', o.chosen ? 'true' : 'false');
      if (o.chosen) b.classList.add('chosen');
    }
    if (o.disabled) b.disabled = true;
    if (click) b.addEventListener('click', click);
    return b;
  }

  function twoLines(b, name, value, accent) {
    const words = document.createElement('span');
    words.className = 'words two';
    words.appendChild(text('name', name));
    const v = text('value', value);
    if (accent) v.classList.add('accent');
    words.appendChild(v);
    b.appendChild(words);
    b.classList.remove('icon-only');
    return b;
  }

  function setting(name, value, iconName, click, options) {
    const o = options || {};
    const b = button(o.label || `${name}: ${value}`, '', iconName, click, { className: 'setting', disabled: o.disabled });
    return twoLines(b, name, value, o.accent);
  }

  function switchDot() {
    const d = document.createElement('span');
    d.className = 'dot';
    d.setAttribute('aria-hidden', 'true');
    return d;
  }

  function toggle(name, on, iconName, click) {
    const b = button(name, name, iconName, click, { className: 'switch' });
    b.setAttribute('role', 'switch');
    b.setAttribute('aria-checked', on ? 'true' : 'false');
    if (on) b.classList.add('on');
    b.appendChild(switchDot());
    return b;
  }

  function tileSwitch(name, short, on, iconName, click) {
    const b = button(name, '', iconName, click, { className: 'switch tile' });
    b.setAttribute('role', 'switch');
    b.setAttribute('aria-checked', on ? 'true' : 'false');
    if (on) b.classList.add('on');
    twoLines(b, short, on ? 'On' : 'Off');
    b.appendChild(switchDot());
    return b;
  }

  function heading(words, iconName, subtext) {
    const h = document.createElement('div');
    h.className = 'heading';
    h.setAttribute('role', 'heading');
    h.setAttribute('aria-level', '1');
    const ic = iconName ? icon(iconName) : null;
    if (ic) h.appendChild(ic);
    else h.classList.add('noicon');
    if (subtext) {
      h.title = `${words} — ${subtext}`;
      const w = document.createElement('span');
      w.className = 'words two';
      w.appendChild(text('name', words));
      w.appendChild(text('value', subtext));
      h.appendChild(w);
    } else {
      h.title = words;
      h.appendChild(text('words', words));
    }
    return h;
  }

  function group(kind, nodes) {
    const g = document.createElement('div');
    g.className = `group group-${kind}`;
    for (const n of nodes) if (n) g.appendChild(n);
    return g;
  }

  function divider() {
    const d = document.createElement('div');
    d.className = 'divider';
    d.setAttribute('role', 'separator');
    return d;
  }

  function spacer() {
    const s = document.createElement('div');
    s.className = 'spacer';
    return s;
  }

  function backButton() {
    return button('Back', '', 'back', () => back(), { className: 'back' });
  }

  function closeButton() {
    return button('Close', '', 'close', () => closeWindow(), { className: 'close' });
  }

  // A page with Back and a title, its controls in the middle, Close at the end.
  function shell(title, iconName, body, subtext) {
    return [
      group('start', [backButton(), heading(title, iconName, subtext)]),
      divider(),
      group('middle', body),
      spacer(),
      group('end', [closeButton()]),
    ];
  }

  // ---- status line ----

  function hideStatus() {
    clearTimeout(state.statusTimer);
    state.statusTimer = 0;
    status.hidden = true;
    status.textContent = '';
  }

  function showStatus(words, ms) {
    clearTimeout(state.statusTimer);
    status.textContent = words;
    status.hidden = false;
    state.statusTimer = setTimeout(hideStatus, ms === undefined ? 1800 : ms);
  }

  status.addEventListener('click', hideStatus);

  // ---- the dock ----

  function isVertical(dock) {
    const d = dock || state.dock;
    return d === 'left' || d === 'right';
  }

  function wayName() {
    return isVertical() ? 'Upright' : 'Flat';
  }

  function applyDock(dock) {
    state.dock = dock;
    document.body.setAttribute('data-dock', dock);
    row.setAttribute('aria-orientation', isVertical(dock) ? 'vertical' : 'horizontal');
  }

  function placeLength() {
    return isVertical() ? state.barLength : state.barWidth;
  }

  function setDock(next) {
    if (!DOCKS.includes(next) || next === state.dock) return Promise.resolve(false);
    const prev = state.dock;
    applyDock(next);
    measure();
    return invoke('team_place', { dock: next, length: placeLength() }).then(
      () => {
        if (!writeKey(KEY_DOCK, JSON.stringify(next))) showStatus('Turned, but couldn’t remember that.', 2400);
        if (current().page === 'dock') back();
        return true;
      },
      () => {
        applyDock(prev);
        render();
        showStatus('Couldn’t turn the bar.', 2400);
        return false;
      },
    );
  }

  // ---- measuring ----

  function shown(el) {
    return getComputedStyle(el).display !== 'none';
  }

  function along(sizes) {
    if (sizes.length === 0) return 0;
    return sizes.reduce((a, b) => a + b, 0) + GAP * (sizes.length - 1);
  }

  function is(el, cls) {
    return el.classList.contains(cls);
  }

  function flatSize(el) {
    if (is(el, 'group')) return along(Array.from(el.children).map(flatSize));
    if (is(el, 'spacer')) return 3;
    if (is(el, 'divider')) return 7;
    if (is(el, 'pets')) return Math.max(0, 43 * el.children.length - 2);
    const border = el.offsetWidth - el.clientWidth;
    return Math.max(40, el.scrollWidth + (border > 0 ? border : 0));
  }

  function uprightSize(el) {
    if (is(el, 'group')) return along(Array.from(el.children).filter((c) => !is(c, 'spacer') && shown(c)).map(uprightSize));
    if (is(el, 'divider')) return 7;
    if (is(el, 'pets')) return Math.max(0, 43 * el.children.length - 2);
    return 44;
  }

  function clampLength(n) {
    return Math.min(LEN_MAX, Math.max(LEN_MIN, Math.ceil(n)));
  }

  function measure() {
    const items = Array.from(row.children);
    const flat = 24 + along(items.map(flatSize));
    const upright = 22 + along(items.filter((c) => !is(c, 'spacer') && shown(c)).map(uprightSize));
    state.barWidth = clampLength(flat);
    state.barLength = clampLength(upright);
    root.style.setProperty('--bar-width', `${state.barWidth}px`);
    root.style.setProperty('--bar-length', `${state.barLength}px`);
  }

  // ---- the middle group's soft edges and wheel ----

  let middleObserver = null;

  function softEdges(mid) {
    const up = isVertical();
    const room = up ? mid.scrollHeight - mid.clientHeight : mid.scrollWidth - mid.clientWidth;
    const at = up ? mid.scrollTop : mid.scrollLeft;
    mid.classList.toggle('fade-start', room > 1 && at > 1);
    mid.classList.toggle('fade-end', room > 1 && at < room - 1);
  }

  function wireMiddle(mid) {
    if (middleObserver) middleObserver.disconnect();
    middleObserver = null;
    if (!mid) return;
    mid.addEventListener('scroll', () => softEdges(mid), { passive: true });
    mid.addEventListener('wheel', (e) => {
      if (isVertical() || Math.abs(e.deltaY) <= Math.abs(e.deltaX)) return;
      mid.scrollLeft += e.deltaY;
      e.preventDefault();
    }, { passive: false });
    if (typeof ResizeObserver === 'function') {
      middleObserver = new ResizeObserver(() => softEdges(mid));
      middleObserver.observe(mid);
    }
    softEdges(mid);
  }

  // ---- putting a row up ----

  function enabledButtons(scope) {
    return Array.from((scope || row).querySelectorAll('button')).filter((b) => !b.disabled);
  }

  function focusInBar() {
    const a = document.activeElement;
    return !!a && a !== document.body && glass.contains(a);
  }

  function setView(nodes) {
    const active = document.activeElement;
    const hadFocus = active && row.contains(active) ? controlName(active) : '';
    row.replaceChildren(...nodes.filter(Boolean));
    document.body.setAttribute('data-page', current().page);

    const wish = state.focusWish;
    state.focusWish = null;
    let target = null;
    if (wish === 'first') {
      const mid = row.querySelector('.group-middle');
      target = (mid && enabledButtons(mid)[0]) || enabledButtons().find((b) => controlName(b) !== 'Back') || null;
    } else if (wish) {
      target = enabledButtons().find((b) => controlName(b) === wish) || null;
    } else if (hadFocus) {
      target = enabledButtons().find((b) => controlName(b) === hadFocus) || null;
    }
    if ((wish || hadFocus) && target) target.focus();

    measure();
    invoke('team_place', { dock: state.dock, length: placeLength() }).catch(() => {});

    wireMiddle(row.querySelector('.group-middle'));

    row.classList.remove('enter');
    void row.offsetWidth;
    row.classList.add('enter');
  }

  // ---- navigation ----

  function current() {
    return state.stack[state.stack.length - 1] || { page: 'home' };
  }

  function pageStack(name) {
    const n = typeof name === 'string' ? name : '';
    if (n.startsWith('pet:')) return [{ page: 'home' }, { page: 'brambles' }, { page: 'pet', data: { id: n.slice(4) } }];
    if (n === 'brambles') return [{ page: 'home' }, { page: 'brambles' }];
    if (n === 'settings') return [{ page: 'home' }, { page: 'more' }, { page: 'settings' }];
    return [{ page: 'home' }];
  }

  function go(page, data) {
    const a = document.activeElement;
    current().from = focusInBar() ? controlName(a) : '';
    const onBody = a === document.body || a === null;
    state.focusWish = state.keyboard && (focusInBar() || onBody) ? 'first' : null;
    state.stack.push({ page, data: data || {} });
    render();
  }

  function back() {
    const inBar = focusInBar();
    if (state.stack.length > 1) state.stack.pop();
    else closeWindow();
    const from = current().from;
    state.focusWish = state.keyboard && inBar && from ? from : null;
    render();
  }

  function render() {
    let step = PAGES[current().page];
    if (!step) {
      state.stack = [{ page: 'home' }];
      step = PAGES.home;
    }
    step(current());
  }

  function openPage(name) {
    state.stack = pageStack(typeof name === 'string' ? name : '');
    render();
    refreshStage();
  }

  // ---- the stage's state ----

  function takeStage(reply) {
    if (!reply || typeof reply !== 'object' || typeof reply.wanted !== 'boolean' || !Array.isArray(reply.away)) return false;
    state.stage = { wanted: reply.wanted, away: reply.away.filter((id) => CAST_IDS.includes(id)) };
    return true;
  }

  function refreshStage() {
    return invoke('stage_state', {}).then((r) => {
      if (takeStage(r)) render();
    }, () => {});
  }

  function isAway(id) {
    return state.stage.away.includes(id);
  }

  function isOut(id) {
    return state.stage.wanted && !isAway(id);
  }

  function setAway(id, away) {
    return invoke('stage_away', { id, away }).then(
      (r) => {
        takeStage(r);
        render();
      },
      () => showStatus(away ? 'Couldn’t put that Bramble away.' : 'Couldn’t bring that Bramble out.', 2400),
    );
  }

  // ---- settings writes ----

  function notify() {
    emit('settings-changed');
  }

  function mainRecord() {
    return Core.sanitizeSettings(parseJson(readKey(KEY_MAIN)), CAST_IDS);
  }

  function saveMain(change, chosen) {
    const prev = parseJson(readKey(KEY_MAIN));
    const seen = Core.sanitizeSettings(prev, CAST_IDS);
    const next = Core.sanitizeSettings(Object.assign({}, seen, change), CAST_IDS);
    const out = Core.settingsToStore(prev, seen, next, chosen || []);
    if (!writeKey(KEY_MAIN, JSON.stringify(out))) {
      showStatus('Couldn’t save that change.');
      return false;
    }
    notify();
    return true;
  }

  function save3d(change) {
    if (!S3.write(store, change)) {
      showStatus('Couldn’t save that change.');
      return false;
    }
    notify();
    render();
    return true;
  }

  // ---- theme ----

  function isLight() {
    return root.getAttribute('data-theme') === 'light';
  }

  function setTheme(theme) {
    root.setAttribute('data-theme', theme);
    writeKey(KEY_THEME, theme);
  }

  // ---- the pages ----

  const FACES = {
    bluebird: { key: 'pipaColour', faces: { canary: 'bar-bluebird-canary.webp', crow: 'bar-bluebird-crow.webp' } },
    'cat-toffee': { key: 'coat', faces: { bw_photo: 'bar-cat-toffee-bw.webp', live: 'bar-cat-toffee-orange.webp' } },
  };

  function chipFace(id) {
    const f = FACES[id];
    if (f) {
      const v = readKey(f.key);
      if (typeof v === 'string' && Object.prototype.hasOwnProperty.call(f.faces, v)) return f.faces[v];
    }
    return `bar-${id}.webp`;
  }

  function petButton(c) {
    const out = isOut(c.id);
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'pet' + (out ? ' out' : '');
    b.setAttribute('aria-label', c.name);
    b.title = out ? `${c.name} — out` : c.name;
    const tile = document.createElement('span');
    tile.className = 'face';
    const img = document.createElement('img');
    img.src = chipFace(c.id);
    img.alt = '';
    img.draggable = false;
    tile.appendChild(img);
    b.appendChild(tile);
    if (out) {
      const dot = document.createElement('span');
      dot.className = 'gold';
      dot.setAttribute('aria-hidden', 'true');
      b.appendChild(dot);
    }
    b.addEventListener('click', () => go('pet', { id: c.id }));
    return b;
  }

  function home() {
    const pets = document.createElement('div');
    pets.className = 'pets';
    for (const c of CAST) pets.appendChild(petButton(c));
    setView([
      group('middle', [pets, button('Brambles', '', 'plus', () => go('brambles'))]),
      spacer(),
      divider(),
      group('end', [button('More', '', 'more', () => go('more')), closeButton()]),
    ]);
  }

  function brambles() {
    const n = CAST.filter((c) => isOut(c.id)).length;
    const tiles = CAST.map((c) => {
      const out = isOut(c.id);
      return setting(c.name, out ? 'Out' : 'In', null, () => go('pet', { id: c.id }), { accent: out });
    });
    setView(shell('Brambles', 'team', tiles, `${n} out`));
  }

  function pet(entry) {
    const id = entry.data && entry.data.id;
    const c = CAST.find((x) => x.id === id);
    if (!c) {
      state.stack = [{ page: 'home' }];
      render();
      return;
    }
    const away = isAway(c.id);
    const sub = !state.stage.wanted ? 'Hidden (tray: Show Brambles)' : away ? 'In' : 'Out';
    const sw = toggle('Out on desk', !away, 'out', () => setAway(c.id, !away));
    setView(shell(c.name, null, [sw], sub));
  }

  function more() {
    setView(shell('More', 'more', [button('Settings', 'Settings', 'settings', () => go('settings'))]));
  }

  function sizeWord(letter) {
    const words = { s: 'Small', m: 'Medium', l: 'Large' };
    if (words[letter]) return words[letter];
    const t = String(letter || '');
    return t.charAt(0).toUpperCase() + t.slice(1);
  }

  function timeoutWord(now) {
    const st = S3.chillState(store, now);
    if (!st.on) return 'Off';
    if (st.timed) return `${Math.max(1, Math.ceil(st.left / 60000))} min`;
    return 'On';
  }

  function settings() {
    const r = S3.read(store);
    const size = sizeWord(mainRecord().size);
    const timeout = timeoutWord(Date.now());
    const together = S3.wordOf(S3.TOGETHER, r.together);
    const battery = S3.wordOf(S3.BATTERY, r.battery);
    const choose = (field) => () => go('choice', { field });
    setView(shell('Settings', 'gear', [
      setting('Size', size, 'scale', choose('size')),
      tileSwitch('Powers', 'Powers', r.powers, 'power', () => save3d({ powers: !r.powers })),
      setting('TimeOut', timeout, 'chill', choose('timeout'), { label: `TimeOut: ${timeout}` }),
      setting('Together', together, 'together', choose('together'), { label: `Play together: ${together}` }),
      setting('Battery', battery, 'battery', choose('battery'), { label: `Battery saver: ${battery}` }),
      setting('Screens', S3.wordOf(S3.SCREENS, r.screens), 'screens', choose('screens')),
      setting('Stay off', S3.appsLine(r.stayOff.apps.length), 'stay-off', () => go('stay-off')),
      setting('More ▸', 'Theme…', 'more', () => go('settings-more'), { label: 'More settings: Theme, At login, Bar' }),
    ]));
  }

  const SIZE_VALUES = [{ value: 's', word: 'Small' }, { value: 'm', word: 'Medium' }, { value: 'l', word: 'Large' }];

  const CHOICES = {
    size: {
      title: 'Size', icon: 'scale', values: () => SIZE_VALUES,
      current: () => mainRecord().size,
      save: (v) => saveMain({ size: v }, ['size']),
    },
    together: {
      title: 'Play together', icon: 'together', values: () => S3.TOGETHER,
      current: () => S3.read(store).together,
      save: (v) => save3d({ together: v }),
    },
    battery: {
      title: 'Battery saver', icon: 'battery', values: () => S3.BATTERY,
      current: () => S3.read(store).battery,
      save: (v) => save3d({ battery: v }),
    },
    timeout: {
      title: 'TimeOut', icon: 'chill', values: () => S3.CHILL_FOR,
      current: () => S3.chillState(store, Date.now()).picked || 'off',
      save: (v) => {
        const ok = v === 'off' ? S3.stopChill(store) : S3.startChill(store, Number(v), Date.now());
        if (!ok) {
          showStatus('Couldn’t save that change.');
          return false;
        }
        notify();
        render();
        return true;
      },
    },
    screens: {
      title: 'Screens', icon: 'screens', values: () => S3.SCREENS,
      current: () => S3.read(store).screens,
      save: (v) => save3d({ screens: v }),
    },
  };

  function choice(entry) {
    const field = entry.data && entry.data.field;
    const c = Object.prototype.hasOwnProperty.call(CHOICES, field) ? CHOICES[field] : null;
    if (!c) {
      back();
      return;
    }
    const now = c.current();
    const radios = c.values().map((row) => button(row.word, row.word, null, () => {
      if (c.save(row.value)) back();
    }, { chosen: row.value === now }));
    setView(shell(c.title, c.icon, radios));
  }

  function flipAutostart() {
    const want = !state.autostart;
    return invoke('set_autostart', { on: want }).then(
      () => {
        state.autostart = want;
        render();
        showStatus(want ? 'Starts when you sign in.' : 'Automatic start is off.');
      },
      (e) => showStatus('Couldn’t change startup: ' + errorText(e)),
    );
  }

  function settingsMore() {
    const light = isLight();
    setView(shell('More', 'more', [
      setting('Theme', light ? 'Light' : 'Dark', light ? 'sun' : 'moon', () => go('theme')),
      tileSwitch('Open at login', 'At login', state.autostart, 'startup', flipAutostart),
      setting('Bar', wayName(), 'bar', () => go('dock')),
    ]));
  }

  function stayOff() {
    const so = S3.read(store).stayOff;
    setView(shell('Stay off', 'stay-off', [
      toggle('Over full-screen apps', so.overFullscreen, 'stay-off', () => save3d({ stayOff: { overFullscreen: !so.overFullscreen } })),
      toggle('While sharing your screen', so.hideWhileSharing, 'screens', () => save3d({ stayOff: { hideWhileSharing: !so.hideWhileSharing } })),
    ], S3.appsLine(so.apps.length)));
  }

  function theme() {
    const light = isLight();
    const pick = (t) => () => {
      setTheme(t);
      back();
    };
    setView(shell('Theme', light ? 'sun' : 'moon', [
      button('Light', 'Light', 'sun', pick('light'), { chosen: light }),
      button('Dark', 'Dark', 'moon', pick('dark'), { chosen: !light }),
    ]));
  }

  function dockPage() {
    const up = isVertical();
    const way = (dock, upright) => () => {
      if (upright === isVertical()) back();
      else setDock(dock);
    };
    setView(shell('Bar', 'bar', [
      button('Flat', 'Flat', 'flat', way('bottom', false), { chosen: !up }),
      button('Upright', 'Upright', 'upright', way('left', true), { chosen: up }),
    ], 'Drag it anywhere'));
  }

  const PAGES = {
    home, brambles, pet, more, settings, 'settings-more': settingsMore, choice, 'stay-off': stayOff, theme, dock: dockPage,
  };

  // ---- keys ----

  document.addEventListener('keydown', (e) => {
    state.keyboard = true;
    if (e.key === 'Escape') {
      e.preventDefault();
      back();
      return;
    }
    const up = isVertical();
    const prevKey = up ? 'ArrowUp' : 'ArrowLeft';
    const nextKey = up ? 'ArrowDown' : 'ArrowRight';
    if (![prevKey, nextKey, 'Home', 'End'].includes(e.key)) return;
    const list = enabledButtons();
    if (list.length === 0) return;
    e.preventDefault();
    const i = list.indexOf(document.activeElement);
    let j;
    if (e.key === 'Home') j = 0;
    else if (e.key === 'End') j = list.length - 1;
    else if (i < 0) j = 0;
    else if (e.key === prevKey) j = Math.max(0, i - 1);
    else j = Math.min(list.length - 1, i + 1);
    list[j].focus();
  });

  // ---- the start of a hand drag; these see the pointer before any control ----

  window.addEventListener('pointerdown', (e) => {
    state.keyboard = false;
    state.dragged = false;
    state.press = e.button === 0 ? { sx: e.screenX, sy: e.screenY, cx: e.clientX, cy: e.clientY } : null;
  }, true);

  window.addEventListener('pointerup', () => {
    state.press = null;
  }, true);

  window.addEventListener('pointermove', (e) => {
    const p = state.press;
    if (!p || (e.buttons & 1) === 0) return;
    if (Math.hypot(e.screenX - p.sx, e.screenY - p.sy) < DRAG_PX) return;
    state.press = null;
    state.dragged = true;
    invoke('team_drag', { grabX: p.cx, grabY: p.cy }).catch(() => {});
  }, true);

  window.addEventListener('click', (e) => {
    if (!state.dragged || e.detail === 0) return;
    state.dragged = false;
    e.preventDefault();
    e.stopPropagation();
  }, true);

  // ---- events from the native side and from other pages ----

  listen('team-open-page', (ev) => openPage(ev && typeof ev.payload === 'string' ? ev.payload : ''));
  listen('settings-changed', () => render());
  window.addEventListener('storage', () => render());

  // ---- start-up ----

  try {
    root.setAttribute('data-theme', store.getItem(KEY_THEME) === 'light' ? 'light' : 'dark');
  } catch (e) {
    root.setAttribute('data-theme', 'dark');
  }
  const storedDock = parseJson(readKey(KEY_DOCK));
  applyDock(DOCKS.includes(storedDock) ? storedDock : 'bottom');

  let firstPage = '';
  try {
    firstPage = new URLSearchParams(window.location.search).get('page') || '';
  } catch (e) {
    firstPage = '';
  }
  state.stack = pageStack(firstPage);
  render();

  const askAutostart = invoke('get_autostart', {}).then((r) => {
    state.autostart = r === true;
  }, () => {});
  Promise.all([askAutostart, refreshStage()]).then(() => {
    if (['more', 'settings', 'settings-more', 'pet', 'brambles'].includes(current().page)) render();
  });

  window.BrambleBar = Object.freeze({
    go, back, render, openPage, pageStack, showStatus, saveMain, save3d, notify, takeStage, refreshStage, setAway,
    isVertical, wayName, setDock, state,
  });
})();
