// The pet menu: a thin glass capsule of small line icons over (or under) one
// companion. The rules (BrambleMenu without `live`) are plain functions of
// their arguments; `live` draws the one capsule of the stage page.
(function (root) {
  'use strict';

  const GAP = 8;
  const NAME = 18;
  const EDGE = 6;
  const NEAR_PX = 24;
  const STEP_PX = 16;
  const STEP_MS = 300;
  const MAX_BOXES = 20;
  const FADE_OUT_MS = 130;
  const BOX_EPS = 0.000001;

  // 24 × 24 line drawings, no fill.
  const ICONS = Object.freeze({
    feed: '<path d="M3.5 12h17a8.5 8.5 0 01-17 0z"/><path d="M7 8.5c1-1 2-1 3 0s2 1 3 0 2-1 3 0"/>',
    water: '<path d="M12 3.5c3.5 4.4 5.5 7.6 5.5 10.3a5.5 5.5 0 01-11 0c0-2.7 2-5.9 5.5-10.3z"/>',
    climb: '<path d="M5 3v18"/><path d="M10 12l4-4 4 4"/><path d="M10 18l4-4 4 4"/>',
    up: '<path d="M12 17V5"/><path d="M7 10l5-5 5 5"/><path d="M5 20h14"/>',
    down: '<path d="M12 4v12"/><path d="M7 11l5 5 5-5"/><path d="M5 20h14"/>',
    beside: '<path d="M4 4v16"/><path d="M8 12h12"/><path d="M15 7l5 5-5 5"/>',
    music: '<path d="M9 18V6l10-2v12"/><circle cx="6.5" cy="18" r="2.5"/><circle cx="16.5" cy="16" r="2.5"/>',
    wave: '<path d="M8 13V6.5a1.5 1.5 0 013 0V11"/><path d="M11 10V5a1.5 1.5 0 013 0v6"/><path d="M14 10.5V6.5a1.5 1.5 0 013 0V14a7 7 0 01-7 7 5 5 0 01-4.2-2.3L3.5 15a1.5 1.5 0 012.5-1.6L8 16"/>',
    sit: '<circle cx="10" cy="5" r="2"/><path d="M10 8v5h5l1 5"/><path d="M10 11l-3 2"/><path d="M3 14h10"/>',
    edge: '<path d="M4 20h13a3 3 0 003-3V4"/><path d="M14 9l3-3 3 3"/>',
    dance: '<circle cx="13" cy="4.5" r="2"/><path d="M13 7l-1.5 6 3.5 3-1 5"/><path d="M11.5 13l-4 2-1.5 5"/><path d="M12.5 9l4.5-1.5 2-3"/><path d="M12.3 9.5L8 8 6 5"/>',
    together: '<circle cx="8" cy="7" r="2.5"/><circle cx="16" cy="7" r="2.5"/><path d="M4 20v-3.5A3.5 3.5 0 017.5 13h1a3.5 3.5 0 013.5 3.5V20"/><path d="M12 16.5a3.5 3.5 0 013.5-3.5h1a3.5 3.5 0 013.5 3.5V20"/>',
    play: '<circle cx="12" cy="12" r="8"/><path d="M4.5 9.5c5 1.5 10 1.5 15 0"/><path d="M4.5 14.5c5-1.5 10-1.5 15 0"/>',
    tennis: '<ellipse cx="10" cy="9" rx="5" ry="6" transform="rotate(-35 10 9)"/><path d="M13 13.5l5.5 6"/><circle cx="18.5" cy="6" r="1.8"/>',
    stretch: '<circle cx="12" cy="5" r="2"/><path d="M6 3l4 5h4l4-5"/><path d="M10 8v6l-2 7"/><path d="M14 8v6l2 7"/>',
    'edge-drop': '<path d="M3 5h14a3 3 0 013 3v12"/><path d="M16 16l4 4 4-4"/><path d="M3 9h7"/>',
    home: '<path d="M4 11l8-7 8 7"/><path d="M6 9.5V20h12V9.5"/><path d="M10 20v-5h4v5"/>',
    fly: '<path d="M3 15c4-1 7-4 9-9 1 4 0 7-2 9 3 0 6-1 8-3-1 4-5 7-10 7H7"/>',
    come: '<circle cx="12" cy="12" r="8"/><circle cx="12" cy="12" r="4"/><circle cx="12" cy="12" r="0.6"/>',
    coat: '<path d="M12 3.5a8.5 8.5 0 000 17c1.4 0 2-1 2-2s-.8-1.5-.8-2.5 1-1.8 2.3-1.8H18a2.5 2.5 0 002.5-2.5C20.5 7 16.7 3.5 12 3.5z"/><circle cx="8" cy="11" r="1"/><circle cx="11" cy="7.5" r="1"/><circle cx="15.5" cy="8" r="1"/>',
    drop: '<path d="M12 3.5c3 3.8 4.8 6.5 4.8 8.8a4.8 4.8 0 01-9.6 0c0-2.3 1.8-5 4.8-8.8z"/><path d="M5 21h14"/>',
    swap: '<path d="M4 8h14"/><path d="M15 5l3 3-3 3"/><path d="M20 16H6"/><path d="M9 13l-3 3 3 3"/>',
    more: '<circle cx="6" cy="12" r="1"/><circle cx="12" cy="12" r="1"/><circle cx="18" cy="12" r="1"/>',
    back: '<path d="M15 5l-7 7 7 7"/>',
    bar: '<rect x="3" y="14" width="18" height="5" rx="2.5"/><path d="M3 4h18"/>',
    chill: '<path d="M5 9h11v5a5 5 0 01-5 5h-1a5 5 0 01-5-5V9z"/><path d="M16 10.5h1.5a2.5 2.5 0 010 5H16"/><path d="M8.5 3.5c-.8 1 .8 2-.2 3M12 3.5c-.8 1 .8 2-.2 3"/>',
    tag: '<circle cx="7" cy="6" r="2"/><circle cx="17" cy="6" r="2"/><path d="M7 9v5l-2 6"/><path d="M7 14l2 6"/><path d="M17 9l-2 5 2 6"/><path d="M10 11h4"/>',
    remove: '<path d="M4 7h16"/><path d="M9 7V4.5h6V7"/><path d="M6.5 7l1 13h9l1-13"/><path d="M10 11v5M14 11v5"/>',
  });

  const k = (key, label, icon) => Object.freeze({ key, label, icon });
  const face = (key, label, file) => Object.freeze({ key, label, face: file });
  const view = (name, label, icon) => Object.freeze({ view: name, label, icon });

  // Names come from the roster; every key is a menu row key of the
  // companion's kind there, which the native side checks again.
  const ROSTER = __BRAMBLE_TABLE__('roster.json').roster;
  const nameOf = (id) => ROSTER.find((p) => p.id === id).name;

  const PETS = Object.freeze({
    'hero-jolter': Object.freeze({
      name: nameOf('hero-jolter'),
      accent: '#6a4dff',
      main: Object.freeze([k('climb', 'Climb this window', 'climb'), k('jump', 'Jump up', 'up'), k('jump-down', 'Jump down', 'down'),
        k('wave', 'Wave', 'wave'), k('sit', 'Sit', 'sit')]),
      more: Object.freeze([k('dance', 'Dance', 'dance'), k('play', 'Play', 'play'), k('tennis', 'Tennis practice', 'tennis'),
        k('stretch', 'Stretch', 'stretch'), k('edge', 'Run up the screen edge', 'edge'),
        k('edge-drop', 'Run along the top and drop', 'edge-drop'), k('home', 'Go home', 'home')]),
      faces: null,
    }),
    bluebird: Object.freeze({
      name: nameOf('bluebird'),
      accent: '#2f6bff',
      main: Object.freeze([k('window', 'Fly to a window', 'fly'), k('floor', 'Fly down', 'down'), view('coat', 'Colour', 'coat')]),
      more: Object.freeze([k('home', 'Go home', 'home')]),
      faces: Object.freeze([face('colour-bluebird', 'Bluebird', 'stage-colour-bluebird.webp'),
        face('colour-canary', 'Canary', 'stage-colour-canary.webp'), face('colour-crow', 'Crow', 'stage-colour-crow.webp')]),
    }),
    'cat-toffee': Object.freeze({
      name: nameOf('cat-toffee'),
      accent: '#e0245e',
      main: Object.freeze([k('feed', 'Feed', 'feed'), view('coat', 'Coat', 'coat'), k('climb', 'Climb this window', 'climb'),
        k('down', 'Come down', 'down'), k('water', 'Fresh water', 'water')]),
      more: Object.freeze([k('come', 'Come here', 'come'), k('pounce', 'Pounce on the pointer', 'come')]),
      faces: Object.freeze([face('coat-tuxedo', 'Tuxedo', 'stage-coat-tuxedo.webp'),
        face('coat-bw', 'Black and white', 'stage-coat-bw.webp'), face('coat-orange', 'Orange', 'stage-coat-orange.webp')]),
    }),
    'hero-corvan': Object.freeze({
      name: nameOf('hero-corvan'),
      accent: '#b3123a',
      main: Object.freeze([k('step-up', 'Shadow Step up', 'up'), k('step-beside', 'Shadow Step beside', 'beside'),
        k('step-down', 'Shadow Step down', 'down'), k('wave', 'Wave', 'wave'), k('sit', 'Sit', 'sit')]),
      more: Object.freeze([k('drop', 'Ink Drop', 'drop'), k('swap', 'Shadow Swap', 'swap'), k('music', 'Music', 'music'),
        k('home', 'Come back to the floor', 'home')]),
      faces: null,
    }),
  });

  const WORN = Object.freeze({
    bluebird: Object.freeze({ key: 'pipaColour', values: Object.freeze({ bluebird: 'colour-bluebird', canary: 'colour-canary', crow: 'colour-crow' }) }),
    'cat-toffee': Object.freeze({ key: 'coat', values: Object.freeze({ tuxedo: 'coat-tuxedo', bw_photo: 'coat-bw', live: 'coat-orange' }) }),
  });

  const CHILL_FOR_FALLBACK = [['off', 'Off'], ['15', '15 min'], ['30', '30 min'], ['60', '1 hour'], ['0', 'Until I stop']]
    .map(([value, word]) => ({ value, word }));

  function chillFor() {
    const S3 = root.BrambleSettings3d;
    return S3 && Array.isArray(S3.CHILL_FOR) ? S3.CHILL_FOR : CHILL_FOR_FALLBACK;
  }

  function has(o, key) {
    return Object.prototype.hasOwnProperty.call(o, key);
  }

  function petOf(id) {
    return typeof id === 'string' && has(PETS, id) ? PETS[id] : null;
  }

  function chillOf(chill) {
    if (typeof chill === 'boolean') return { on: chill, timed: false, left: 0, picked: chill ? '0' : null };
    if (!chill || typeof chill !== 'object') return { on: false, timed: false, left: 0, picked: null };
    return chill;
  }

  function tagItems(tag, chill) {
    if (!tag || typeof tag !== 'object' || chill.on) return [];
    if (tag.on) {
      const harvest = tag.game === 'harvest';
      return [{ toggle: harvest ? 'harvest' : 'tag', label: harvest ? 'Stop Ink Harvest' : 'Stop Tag', icon: 'tag', on: true }];
    }
    const suffix = !tag.can && !tag.ending ? ': no one to chase you' : '';
    return [
      { toggle: 'tag', label: 'Play Tag' + suffix, icon: 'tag', off: !tag.can },
      { toggle: 'harvest', label: 'Ink Harvest' + suffix, icon: 'tag', off: !tag.can },
    ];
  }

  function timeoutLabel(chill) {
    if (!chill.on) return 'TimeOut';
    if (chill.timed) return `TimeOut: ${Math.max(1, Math.ceil((chill.left || 0) / 60000))} min`;
    return 'TimeOut: on';
  }

  function itemsFor(id, viewName, chillIn, play, tag) {
    const pet = petOf(id);
    if (!pet) return [];
    const chill = chillOf(chillIn);
    const copy = (items) => items.map((it) => Object.assign({}, it));
    if (viewName === 'main') return [...copy(pet.main), { view: 'more', label: 'More', icon: 'more' }];
    if (viewName === 'coat') return [{ view: 'main', label: 'Back', icon: 'back' }, ...copy(pet.faces || [])];
    if (viewName === 'timeout') {
      const items = [{ view: 'more', label: 'Back', icon: 'back' }];
      for (const row of chillFor()) {
        if (row.value === 'off') continue;
        items.push({ chillFor: row.value, label: row.word, icon: 'chill', on: chill.on && row.value === chill.picked });
      }
      if (chill.on) items.push({ chillFor: 'off', label: 'Off', icon: 'chill' });
      return items;
    }
    if (viewName === 'more') {
      const items = [{ view: 'main', label: 'Back', icon: 'back' }, ...tagItems(tag, chill), ...copy(pet.more)];
      items.push({ view: 'timeout', label: timeoutLabel(chill), icon: 'chill', on: !!chill.on });
      if (play && play.show) {
        items.push({ toggle: 'play', label: play.on ? 'Stop playing' : 'Play together', icon: 'together', on: !!play.on });
      }
      items.push({ key: 'bar', label: 'Open Bramble bar', icon: 'bar' });
      items.push({ key: 'hide', label: `Put ${pet.name} away`, icon: 'remove', danger: true });
      return items;
    }
    return [];
  }

  function menuId(id, item) {
    if (!petOf(id) || !item || typeof item.key !== 'string' || item.key === '') return null;
    return `stage:${id}:${item.key}`;
  }

  function num(v, fallback) {
    return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
  }

  function place(rect, screen, cw, ch) {
    const h = num(screen.h, 0);
    const head = h - rect[3];
    const feet = h - rect[2];
    const cx = (rect[0] + rect[1]) / 2;
    const ceiling = num(screen.menu, 0) + EDGE;
    const floorLine = h - num(screen.floor, 0) - EDGE;
    let top;
    let up;
    if (head - GAP - ch - NAME >= ceiling) {
      top = head - GAP - ch;
      up = true;
    } else {
      top = Math.max(ceiling, Math.min(feet + GAP, floorLine - ch - NAME));
      up = false;
    }
    const right = num(screen.right, num(screen.w, 0));
    const left = Math.max(num(screen.left, 0) + EDGE, Math.min(cx - cw / 2, right - EDGE - cw));
    return { left, top, up };
  }

  function boxOf(pos, cw, ch, h) {
    return [pos.left, pos.left + cw, h - (pos.top + ch), h - pos.top];
  }

  function worn(id, store) {
    const w = has(WORN, id) ? WORN[id] : null;
    if (!w || !store) return null;
    let v;
    try {
      v = store.getItem(w.key);
    } catch (e) {
      return null;
    }
    if (typeof v !== 'string' || !has(w.values, v)) return null;
    const key = w.values[v];
    const f = (PETS[id].faces || []).find((x) => x.key === key);
    return f ? Object.assign({}, f) : null;
  }

  const api = { ICONS, PETS, WORN, itemsFor, menuId, place, boxOf, worn };

  // ---- the live capsule (only in a page) ----

  if (typeof document !== 'undefined' && typeof window !== 'undefined') api.live = makeLive();

  function makeLive() {
    const SVG = 'http://www.w3.org/2000/svg';
    const st = {
      id: null, view: 'main', items: [], buttons: [], el: null, label: null, box: null, boxes: [], log: null,
      h: 0, rect: null, screen: null, pos: null, size: null, pointer: null, movedAt: 0, timer: 0,
    };

    // Where the capsule is drawn: this page, or a page over the companions
    // (drawIn) whose place the stage keeps on the capsule.
    let doc = document;
    let over = null;

    const store = {
      getItem: (key) => window.localStorage.getItem(key),
      setItem: (key, v) => window.localStorage.setItem(key, v),
    };

    function post(name, v) {
      const bridge = window.__SHELL__;
      if (!bridge) return;
      try {
        Promise.resolve(bridge.invoke('stage_post', { name, v })).catch(() => {});
      } catch (e) { /* the native side answers nothing then */ }
    }

    function chillNow() {
      const S3 = root.BrambleSettings3d;
      try {
        return S3 ? S3.chillState(store, Date.now()) : false;
      } catch (e) {
        return false;
      }
    }

    function playNow() {
      const t = root.BrambleTogether;
      try {
        return t && t.live && typeof t.live.item === 'function' ? t.live.item() : null;
      } catch (e) {
        return null;
      }
    }

    function tagNow(id) {
      try {
        return typeof root.stageTagItem === 'function' ? root.stageTagItem(id) || null : null;
      } catch (e) {
        return null;
      }
    }

    function iconEl(name) {
      const svg = doc.createElementNS(SVG, 'svg');
      for (const [a, v] of [['viewBox', '0 0 24 24'], ['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', '1.5'],
        ['stroke-linecap', 'round'], ['stroke-linejoin', 'round'], ['aria-hidden', 'true']]) svg.setAttribute(a, v);
      svg.setAttribute('class', 'bm-icon');
      svg.innerHTML = ICONS[name] || '';
      return svg;
    }

    function faceEl(file) {
      const img = doc.createElement('img');
      img.className = 'bm-face';
      img.src = file;
      img.alt = '';
      img.draggable = false;
      return img;
    }

    function paintButton(b, item) {
      const w = worn(st.id, store);
      b.replaceChildren();
      if (item.face) b.appendChild(faceEl(item.face));
      else if (item.view === 'coat' && w) b.appendChild(faceEl(w.face));
      else b.appendChild(iconEl(item.icon));
      const isWorn = !!(item.face && w && w.key === item.key);
      const marked = ((item.toggle || item.chillFor !== undefined || item.view === 'timeout') && item.on) || isWorn;
      b.classList.toggle('on', !!marked);
      if (item.face && st.view === 'coat') b.setAttribute('aria-current', isWorn ? 'true' : 'false');
    }

    function showLabel(b) {
      for (const x of st.buttons) x.classList.toggle('hot', x === b);
      if (!st.label) return;
      if (!b) {
        st.label.classList.remove('shown');
        return;
      }
      st.label.textContent = b.getAttribute('aria-label');
      st.label.style.left = `${b.offsetLeft + 12}px`;
      st.label.classList.add('shown');
    }

    function removeNow() {
      if (st.el) st.el.remove();
      st.el = null;
      st.label = null;
      st.buttons = [];
    }

    function draw(id, viewName, rect, screen) {
      const pet = PETS[id];
      removeNow();
      st.id = id;
      st.view = viewName;
      st.rect = rect;
      st.screen = screen;
      st.h = num(screen.h, 0);
      st.items = itemsFor(id, viewName, chillNow(), playNow(), tagNow(id));

      const el = doc.createElement('div');
      el.className = 'bm-capsule';
      el.setAttribute('role', 'menu');
      el.setAttribute('aria-label', pet.name);
      el.style.setProperty('--bm-accent', pet.accent);
      el.style.visibility = 'hidden';
      st.buttons = st.items.map((item) => {
        const b = doc.createElement('button');
        b.type = 'button';
        b.className = 'bm-item' + (item.danger ? ' danger' : '') + (item.off ? ' off' : '');
        b.setAttribute('role', 'menuitem');
        b.setAttribute('aria-label', item.label);
        b.tabIndex = -1;
        if (item.off) b.setAttribute('aria-disabled', 'true');
        b.addEventListener('mouseenter', () => showLabel(b));
        b.addEventListener('click', (e) => {
          e.stopPropagation();
          pick(item);
        });
        el.appendChild(b);
        return b;
      });
      st.el = el;
      st.items.forEach((item, i) => paintButton(st.buttons[i], item));
      const label = doc.createElement('div');
      label.className = 'bm-label';
      label.setAttribute('aria-hidden', 'true');
      el.appendChild(label);
      st.label = label;
      el.addEventListener('mouseleave', () => showLabel(null));

      doc.body.appendChild(el);
      const cw = el.offsetWidth;
      const ch = el.offsetHeight;
      st.size = { cw, ch };
      moveTo(place(rect, screen, cw, ch));
      el.style.visibility = '';
      st.movedAt = Date.now();
      post('menubox', st.box);
      logPlaces();
      requestAnimationFrame(() => requestAnimationFrame(() => {
        if (st.el === el) el.classList.add('in');
      }));
    }

    // Where each item sits, in the stage's log (logTo): its label and its
    // centre in page points, so whoever reads the log can find an item
    // without a look.
    function logPlaces() {
      const spots = st.buttons.map((b) => {
        const x = Math.round(st.pos.left + b.offsetLeft + b.offsetWidth / 2);
        const y = Math.round(st.h - (st.pos.top + b.offsetTop + b.offsetHeight / 2));
        return `${b.getAttribute('aria-label')} ${x},${y}`;
      });
      if (st.log) st.log(`stage: menu ${st.id} ${st.view}: ${spots.join('; ')}`);
    }

    function moveTo(pos) {
      const el = st.el;
      el.classList.toggle('up', pos.up);
      el.classList.toggle('dn', !pos.up);
      el.style.left = `${pos.left}px`;
      el.style.top = `${pos.top}px`;
      st.pos = pos;
      st.box = boxOf(pos, st.size.cw, st.size.ch, st.h);
      st.boxes.push(st.box);
      tellOver({ left: pos.left, top: pos.top, w: st.size.cw, h: st.size.ch });
      if (st.boxes.length > MAX_BOXES) st.boxes.shift();
    }

    function tellOver(at) {
      if (!over) return;
      try { over.moved(at); } catch (e) { /* the stage is reloading */ }
    }

    function near(p, box) {
      return !!p && p[0] >= box[0] - NEAR_PX && p[0] <= box[1] + NEAR_PX && p[1] >= box[2] - NEAR_PX && p[1] <= box[3] + NEAR_PX;
    }

    function step() {
      if (st.id === null || !st.el || !st.rect) return;
      if (near(st.pointer, st.box)) return;
      const pos = place(st.rect, st.screen, st.size.cw, st.size.ch);
      if (Math.abs(pos.left - st.pos.left) < STEP_PX && Math.abs(pos.top - st.pos.top) < STEP_PX) return;
      const since = Date.now() - st.movedAt;
      if (since < STEP_MS) {
        if (!st.timer) {
          st.timer = setTimeout(() => {
            st.timer = 0;
            step();
          }, STEP_MS - since);
        }
        return;
      }
      moveTo(pos);
      st.movedAt = Date.now();
      post('menumove', st.box);
      logPlaces();
    }

    function close() {
      clearTimeout(st.timer);
      st.timer = 0;
      const el = st.el;
      if (el) {
        el.classList.remove('in');
        setTimeout(() => {
          el.remove();
          if (st.el === null) tellOver(null);
        }, FADE_OUT_MS);
      }
      st.el = null;
      st.label = null;
      st.buttons = [];
      const was = st.id !== null;
      st.id = null;
      st.box = null;
      if (was) post('menubox', null);
    }

    function startChill(value) {
      const chill = root.BrambleChill;
      const S3 = root.BrambleSettings3d;
      const now = Date.now();
      try {
        if (value === 'off') {
          if (chill && typeof chill.stop === 'function') chill.stop(store);
          else if (S3) S3.stopChill(store);
        } else if (chill && typeof chill.startFor === 'function') chill.startFor(store, Number(value), now);
        else if (S3) S3.startChill(store, Number(value), now);
      } catch (e) { /* the stage sees no change */ }
    }

    function callGlobal(name) {
      try {
        if (typeof root[name] === 'function') root[name]();
      } catch (e) { /* the stage logs its own failures */ }
    }

    function pick(item) {
      if (st.id === null) return;
      if (item.view) {
        draw(st.id, item.view, st.rect, st.screen);
        return;
      }
      if (item.chillFor !== undefined) {
        close();
        startChill(item.chillFor);
        return;
      }
      if (item.toggle) {
        if (item.off) return;
        close();
        if (item.toggle === 'tag') callGlobal('stageTagToggle');
        else if (item.toggle === 'harvest') callGlobal('stageHarvestToggle');
        else if (item.toggle === 'play') {
          const t = root.BrambleTogether;
          try {
            if (t && t.live && typeof t.live.toggle === 'function') t.live.toggle(Date.now());
          } catch (e) { /* nothing starts */ }
        }
        return;
      }
      const id = menuId(st.id, item);
      close();
      if (id) post('choose', id);
    }

    function open(id, rect, screen) {
      if (!petOf(id) || !Array.isArray(rect) || rect.length !== 4 || !screen || typeof screen !== 'object') {
        close();
        return;
      }
      if (st.id === id) {
        close();
        return;
      }
      clearTimeout(st.timer);
      st.timer = 0;
      st.boxes = [];
      draw(id, 'main', rect, screen);
    }

    function follow(id, rect) {
      if (st.id === null || id !== st.id || !Array.isArray(rect) || rect.length !== 4) return;
      st.rect = rect;
      step();
    }

    function pointer(x, y) {
      if (!Number.isFinite(x) || !Number.isFinite(y)) return;
      st.pointer = [x, y];
      step();
      if (st.id === null || !st.el) return;
      const o = over ? over.origin() : { x: 0, y: 0 };
      const under = doc.elementFromPoint(x - o.x, st.h - y - o.y);
      const b = under && under.closest ? under.closest('.bm-item') : null;
      showLabel(b && st.el.contains(b) ? b : null);
    }

    function sameBox(a, b) {
      return Array.isArray(a) && Array.isArray(b) && a.length === 4 && b.length === 4 &&
        a.every((v, i) => typeof b[i] === 'number' && Math.abs(v - b[i]) <= BOX_EPS);
    }

    root.stageMenuClose = function stageMenuClose(box) {
      if (st.id === null) return;
      if (st.boxes.some((b) => sameBox(b, box))) close();
    };

    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && st.id !== null) close();
    });

    window.addEventListener('storage', (e) => {
      if (st.id === null || !has(WORN, st.id) || (e.key !== null && e.key !== WORN[st.id].key)) return;
      st.items.forEach((item, i) => paintButton(st.buttons[i], item));
    });

    return {
      open, close, follow, pointer,
      logTo(f) { st.log = typeof f === 'function' ? f : null; },
      // The capsule drawn in another page from the next one on: `moved` hears
      // each capsule's place in page points ({left, top, w, h}, or null once
      // it is gone), `origin` gives that page's place on this one.
      drawIn(d, hooks) {
        if (!d || !d.body || !hooks || typeof hooks.moved !== 'function' || typeof hooks.origin !== 'function') return false;
        doc = d;
        over = hooks;
        return true;
      },
      get id() { return st.id; },
      get box() { return st.box ? st.box.slice() : null; },
      get boxes() { return st.boxes.map((b) => b.slice()); },
    };
  }

  root.BrambleMenu = Object.freeze(api);
})(typeof globalThis !== 'undefined' ? globalThis : this);
