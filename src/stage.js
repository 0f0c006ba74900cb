// The stage page: one frame per companion that is out, the native readings
// handed to the ready frames, pointer routing, the companions' reports kept
// and relayed to one another, and the union of their bodies told to the
// native side. BrambleStage holds the rules as plain functions; the page part
// runs only where the document has #stage.
(function (root) {
  'use strict';

  const MAX = 8;
  const PEERS_MS = 250;
  const PUT_AWAY_MS = 2900;
  const START_S = 20;
  const ALIVE_MS = 60000;
  const BRANCH_PTS = 200;
  const BRANCH_LIST = 16;
  const PEER_ID = 'cat-toffee';
  const DOOR_IDS = Object.freeze(['hero-corvan', 'cat-toffee']);

  // The roster (ids, kinds and each kind's listener names) and the names of
  // what crosses between the native side, this page and the character pages.
  const TABLE = __BRAMBLE_TABLE__('roster.json');
  const PROTOCOL = __BRAMBLE_TABLE__('protocol.json');
  const ROSTER = Object.freeze(Object.fromEntries(TABLE.roster.map((p) => [p.id, p.kind])));
  const IDS = Object.freeze(Object.keys(ROSTER));
  const KINDS = Object.freeze(Object.fromEntries(Object.entries(TABLE.kinds).map(([kind, k]) => [kind, Object.freeze({ ...k.listeners })])));

  // The plays, each a section script stage-<play>.js that registers itself
  // under its id in BrambleStagePlays before this script runs. `hooks` is
  // all the stage ever calls on a section; a section may leave any out.
  const PLAYS = Object.freeze({
    together: Object.freeze({ label: 'StageTogether', hooks: Object.freeze(['tick', 'meetTick', 'burstStart', 'burstTry', 'state']) }),
    chill: Object.freeze({ label: 'StageChill', hooks: Object.freeze(['tick', 'windowsFor', 'windowsChanged', 'plankShown', 'forget', 'forgetQuiet', 'check', 'state']) }),
    chase: Object.freeze({ label: 'StageChase', hooks: Object.freeze(['tick', 'abortFor', 'report', 'keyPressed', 'chaseStart', 'chaseNext', 'stealNext', 'check', 'state']) }),
    tag: Object.freeze({ label: 'StageTagRound', hooks: Object.freeze(['tick', 'refusesPointer', 'report', 'stopFor', 'endRound', 'check', 'state']) }),
    wiggle: Object.freeze({ label: 'StageWiggle', hooks: Object.freeze(['tick', 'refused', 'toyOff', 'sample', 'abort', 'state']) }),
  });
  // The stage's own tick runs the plays in this order (Playtime before Chill,
  // so that Chill's pause of TimeOut sees this tick's Playtime), then the
  // heartbeat, the start watch and the peer relays.
  const TICK = Object.freeze([['together', 'tick'], ['chill', 'tick'], ['chase', 'tick'], ['tag', 'tick'], ['wiggle', 'tick'], ['together', 'meetTick']]);
  // What a section may declare in its view: `reads` of the stage's state,
  // `calls` of the character listener roles, `posts` of the stage_post
  // messages, `fields` of a companion's record it may set, `does` of the
  // stage's own steps. `plays` reads what each section's `state` hook says of
  // itself (a chase running, TimeOut on, Playtime...), so that one section
  // can wait for another without reaching into it.
  const VIEW = Object.freeze({
    reads: Object.freeze(['order', 'pet', 'last', 'now', 'plays']),
    does: Object.freeze(['log', 'tellApp', 'route', 'restack', 'callName', 'hide']),
    fields: Object.freeze(['chill', 'lastChill', 'homeOff', 'lastChase', 'lastTag']),
  });

  const fin = (v) => typeof v === 'number' && Number.isFinite(v);
  const box4 = (b) => Array.isArray(b) && b.length === 4 && b.every(fin) && b[0] <= b[1] && b[2] <= b[3];
  const dance8 = (d) => Array.isArray(d) && d.length === 8 && d.every(fin);
  const int = (v, lo) => Number.isInteger(v) && v >= lo;
  const door10 = (d) => Array.isArray(d) && d.length === 10 && d.every(fin) && d[0] === 1 && int(d[1], 0) && d[1] <= 5 && int(d[2], 0) && int(d[3], -2) && int(d[6], -2);
  const guestOf = (g) => {
    const want = g && typeof g === 'object' ? g.want : undefined;
    return want === 1 || want === 2 ? { want } : null;
  };
  // A page's list is read once into a fresh array of this page, and that copy
  // is what gets checked and kept: the page's own array could read otherwise
  // the next time.
  function listOf(v, max) {
    if (!Array.isArray(v)) return null;
    const n = Math.min(v.length, max);
    const out = [];
    for (let i = 0; i < n; i++) out.push(v[i]);
    return out;
  }
  const boxOf = (v) => {
    const b = Array.isArray(v) && v.length === 4 ? listOf(v, 4) : null;
    return box4(b) ? b : null;
  };
  // The cat never sits on the bird's branch, whatever her page posts.
  const hearsBranch = (kind) => kind !== 'cat' && !!(KINDS[kind] && KINDS[kind].branch);

  function pair(p) {
    return Array.isArray(p) && p.length === 2 && fin(p[0]) && fin(p[1]);
  }

  function branchOf(v) {
    if (v === null) return null;
    let c;
    try {
      c = JSON.parse(JSON.stringify(v));
    } catch (e) {
      return undefined;
    }
    if (!c || typeof c !== 'object' || Array.isArray(c)) return undefined;
    const ok =
      c.v === 1 && typeof c.key === 'string' && c.key.length <= 200 && (c.side === 1 || c.side === -1) &&
      ['edgeX', 'yb', 'L', 'a', 'b', 'growing'].every((k) => fin(c[k])) && c.a <= c.b &&
      Array.isArray(c.line) && c.line.length >= 2 && c.line.length <= BRANCH_PTS && c.line.every(pair) &&
      Array.isArray(c.th) && c.th.length === c.line.length && c.th.every(pair) &&
      Array.isArray(c.held) && c.held.length <= BRANCH_LIST && c.held.every((h) => pair(h) && h[0] <= h[1]) &&
      (c.twigs === undefined ||
        (Array.isArray(c.twigs) && c.twigs.length <= BRANCH_LIST &&
          c.twigs.every((t) => t && typeof t === 'object' && fin(t.x0) && fin(t.x1) && fin(t.reach) && typeof t.up === 'boolean')));
    if (!ok) return undefined;
    const out = { v: 1, key: c.key, side: c.side, edgeX: c.edgeX, yb: c.yb, L: c.L, a: c.a, b: c.b, growing: c.growing, line: c.line, th: c.th, held: c.held };
    if (c.twigs !== undefined) out.twigs = c.twigs.map((t) => ({ x0: t.x0, x1: t.x1, reach: t.reach, up: t.up }));
    return out;
  }

  // Where a companion's view goes: [left, top, width, height] in page points,
  // whole points, or null for a box that cannot be a view.
  const PLACE_MAX = 16384;
  function placeOf(v) {
    if (!Array.isArray(v) || v.length !== 4 || !v.every(fin)) return null;
    const [x, y, w, h] = v.map(Math.round);
    if (w < 1 || h < 1 || w > PLACE_MAX || h > PLACE_MAX || Math.abs(x) > PLACE_MAX || Math.abs(y) > PLACE_MAX) return null;
    return [x, y, w, h];
  }

  function startCheck(s, t) {
    if (!s || s.ready || s.watched || t - s.born < START_S * 1000) return undefined;
    return s.reloaded ? 'failed' : 'reload';
  }

  function castOf(list) {
    if (!Array.isArray(list)) return [];
    const want = new Set(list.filter((v) => typeof v === 'string'));
    return IDS.filter((id) => want.has(id)).slice(0, MAX);
  }

  function target(order, pets, p) {
    for (const id of order) if (pets[id] && pets[id].grab) return id;
    if (!pair(p)) return undefined;
    for (let i = order.length - 1; i >= 0; i--) {
      const r = pets[order[i]] && pets[order[i]].rect;
      if (r && p[0] >= r[0] && p[0] <= r[1] && p[1] >= r[2] && p[1] <= r[3]) return order[i];
    }
    return undefined;
  }

  // The frames' stacking, by order: with the Chill plank out the guests go
  // above the bird; a held companion above everyone, so the hand's carry is
  // never drawn behind another.
  function stackOf(order, pets, plank) {
    const n = order.length;
    const z = {};
    order.forEach((id, i) => {
      const s = pets[id];
      if (!s) return;
      z[id] = s.grab ? 2 * n + 1 : plank && s.kind !== 'bird' ? n + 1 + i : i + 1;
    });
    return z;
  }

  function summary(order, pets) {
    const rects = [];
    let grab = false;
    let poll = false;
    for (const id of order) {
      const s = pets[id];
      if (!s) continue;
      if (box4(s.rect)) rects.push(s.rect.slice());
      grab = grab || s.grab === true;
      poll = poll || s.poll === true;
    }
    return { rects, grab, poll };
  }

  function letGo(order, pets) {
    const out = [];
    for (const id of order) {
      if (pets[id] && pets[id].grab) {
        pets[id].grab = false;
        out.push(id);
      }
    }
    return out;
  }

  function branchFor(order, pets) {
    for (const id of order) {
      const s = pets[id];
      if (s && s.kind === 'bird' && s.branch) return s.branch;
    }
    return null;
  }

  function peersFor(id, order, pets) {
    const me = pets[id];
    const bird = me && me.kind === 'bird';
    const hasBranch = bird && !!me.branch;
    const out = [];
    for (const other of order) {
      if (other === id) continue;
      const s = pets[other];
      if (!s || !s.apart || !box4(s.apart.rect)) continue;
      const a = s.apart;
      const e = { name: other, rect: a.rect.slice(), goal: a.goal ? a.goal.slice() : null, since: a.since, claimT: a.claimT };
      if (s.dance) e.dance = s.dance.slice();
      if (bird) e.guest = hasBranch && hearsBranch(s.kind) && s.guest ? { want: s.guest.want } : null;
      if (s.door && DOOR_IDS.includes(id) && DOOR_IDS.includes(other)) e.door = s.door.slice();
      out.push(e);
    }
    return out;
  }

  function peerFor(id, order, pets) {
    if (id === PEER_ID || !order.includes(PEER_ID)) return undefined;
    const cat = pets[PEER_ID];
    if (!cat || !box4(cat.rect)) return undefined;
    return { v: 1, app: 'cat', actors: { cat: { box: cat.rect.slice() } } };
  }

  // Chill, chase and Play Tag check their own reports; until their sections
  // are on the page those reports are ignored.
  const checks = { chill: null, chase: null, tagplay: null };

  // What each character-page post does to its companion's record; the answer
  // names what the page part has to do next (undefined: nothing).
  const TAKE = Object.freeze({
    rect(s, v) {
      const b = boxOf(v);
      if (b) s.rect = b;
      return 'rects';
    },
    grab(s, v) {
      s.grab = v === true;
      return 'grab';
    },
    poll(s, v) {
      s.poll = v === true;
      return 'poll';
    },
    ready(s) {
      s.ready = true;
      s.dance = null;
      s.guest = null;
      s.door = null;
      return 'ready';
    },
    menu(s, v) {
      return Array.isArray(v) ? undefined : 'menu';
    },
    log(s, v, id) {
      if (typeof v !== 'string') return undefined;
      s.line = `${id}: ${v}`;
      return 'log';
    },
    branch(s, v) {
      if (s.kind !== 'bird') return undefined;
      const b = branchOf(v);
      if (b === undefined) return undefined;
      if (JSON.stringify(b) === JSON.stringify(s.branch)) return undefined;
      s.branch = b;
      return 'branch';
    },
    chill(s, v) {
      if (checks.chill) {
        const c = checks.chill(v);
        if (c) s.chill = c;
      }
      return undefined;
    },
    homeOff(s, v) {
      if (v === true) s.homeOff = true;
      return undefined;
    },
    quiet(s, v, id) {
      const q = listOf(v, 2);
      if (q && ['out', 'gone', 'in', 'back'].includes(q[0]) && (q[1] === 'left' || q[1] === 'right')) {
        s.line = `${id}: quiet ${q[0]} (${q[1]})`;
        return 'log';
      }
      return undefined;
    },
    chase(s, v) {
      if (checks.chase) {
        const c = checks.chase(v);
        if (c) { s.chaseReport = c; return 'chase'; }
      }
      return undefined;
    },
    tagplay(s, v) {
      if (checks.tagplay) {
        const c = checks.tagplay(v);
        if (c) { s.tagReport = c; return 'tag'; }
      }
      return undefined;
    },
    dance(s, v) {
      const d = listOf(v, 9);
      s.dance = dance8(d) ? d : null;
      return undefined;
    },
    apart(s, v, id) {
      const o = v && typeof v === 'object' ? v : {};
      const rect = boxOf(o.rect);
      if (rect) {
        const since = o.since;
        const claimT = o.claimT;
        s.apart = { rect, goal: boxOf(o.goal), since: fin(since) ? since : 0, claimT: fin(claimT) ? claimT : 0 };
      }
      s.guest = hearsBranch(s.kind) ? guestOf(o.guest) : null;
      const d = listOf(o.door, 11);
      s.door = DOOR_IDS.includes(id) && door10(d) ? d : null;
      return undefined;
    },
  });
  const TAKES = Object.freeze(Object.keys(TAKE));
  const has = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  function take(pets, id, name, v) {
    const s = pets[id];
    if (!s) return undefined;
    return has(TAKE, name) ? TAKE[name](s, v, id) : undefined;
  }

  // A section's view of the stage: only what it declared and VIEW allows;
  // a role, message or field it did not declare does nothing.
  function viewFor(decl, surface) {
    const d = decl && typeof decl === 'object' ? decl : {};
    const list = (k) => (Array.isArray(d[k]) ? d[k].filter((n) => typeof n === 'string') : []);
    const view = {};
    for (const n of list('reads')) if (VIEW.reads.includes(n)) view[n] = surface[n];
    for (const n of list('does')) if (VIEW.does.includes(n)) view[n] = surface[n];
    const roles = list('calls');
    if (roles.length) view.call = (id, role, ...args) => roles.includes(role) && surface.call(id, role, ...args);
    const posts = list('posts').filter((n) => has(PROTOCOL.messages, n));
    if (posts.length) view.post = (name, v) => { if (posts.includes(name)) surface.post(name, v); };
    const fields = list('fields').filter((n) => VIEW.fields.includes(n));
    if (fields.length) view.set = (id, field, v) => { if (fields.includes(field)) surface.set(id, field, v); };
    return Object.freeze(view);
  }

  // The native side's reason for dropping the Play Tag catching, as logged.
  const tagEndWord = (why) => (typeof why === 'string' ? why.replace(/[^a-z-]/g, '').slice(0, 12) : '');

  function record(id, frame, t) {
    return {
      frame, kind: ROSTER[id], rect: null, grab: false, poll: false, ready: false,
      apart: null, dance: null, guest: null, door: null, branch: null,
      chill: null, lastChill: '', homeOff: false, lastChase: '', lastTag: '',
      born: t, added: t, reloaded: false, watched: false, lastPost: 0,
    };
  }

  const BrambleStage = {
    KINDS, ROSTER, PEER_ID, DOOR_IDS, MAX, PEERS_MS, PUT_AWAY_MS, START_S, ALIVE_MS, BRANCH_PTS, BRANCH_LIST,
    box4, dance8, door10, guestOf, branchOf, placeOf, startCheck, castOf, target, stackOf, summary, peersFor, peerFor, take, letGo, branchFor,
    record, checks, PLAYS, TICK, VIEW, TAKES, viewFor, tagEndWord,
  };
  root.BrambleStage = BrambleStage;

  const doc = root.document;
  if (!doc || typeof doc.getElementById !== 'function' || !doc.getElementById('stage')) return;

  // ---- the page part ----

  const host = doc.getElementById('stage');
  const now = () => Date.now();
  const loadedAt = now();
  const pets = Object.create(null);
  let order = [];
  const last = { screen: undefined, windows: undefined, pointer: undefined, idle: undefined, keys: undefined, keysAt: 0, dark: undefined, down: undefined, arena: false };
  const sent = { rects: '', grab: undefined, poll: undefined };
  let nextAlive = loadedAt + ALIVE_MS;

  function stagePost(name, v) {
    if (!has(PROTOCOL.messages, name)) return;
    try {
      const shell = root.__SHELL__;
      if (!shell || typeof shell.invoke !== 'function') return;
      const p = shell.invoke('stage_post', { name, v: v === undefined ? null : v });
      if (p && typeof p.catch === 'function') p.catch(() => {});
    } catch (e) { /* a failed native call leaves the page as it was */ }
  }
  const log = (line) => stagePost('log', line);

  // The play sections come as their own scripts; a hook runs only when its
  // section defines it, and a hook that throws is logged once.
  const failed = new Set();
  const registered = (id) => {
    const r = root.BrambleStagePlays;
    return r && typeof r === 'object' && has(r, id) && r[id] && typeof r[id] === 'object' ? r[id] : null;
  };
  function guarded(id, fn, args) {
    const o = registered(id);
    const f = o && o[fn];
    if (typeof f !== 'function') return undefined;
    try {
      return f.apply(o, args);
    } catch (e) {
      const key = `${PLAYS[id].label}.${fn}`;
      if (!failed.has(key)) {
        failed.add(key);
        log(`stage: ${key} failed: ${e && e.message ? e.message : e}`);
      }
      return undefined;
    }
  }
  const plays = Object.freeze(Object.fromEntries(Object.entries(PLAYS).map(([id, p]) => [
    id, Object.freeze(Object.fromEntries(p.hooks.map((fn) => [fn, (...args) => guarded(id, fn, args)]))),
  ])));

  // Where the shell offers child views, each companion page runs in a view
  // of its own over the stage, its own picture's size (the page opened here,
  // so it is scripted as a frame is); else in a frame of this page.
  const VIEWS = !!(root.__SHELL__ && typeof root.__SHELL__.views === 'function' && typeof root.open === 'function');
  let viewSerial = 0;
  let hidden = false;
  const fading = []; // views of companions put away, kept a while under the others
  let viewsSent = '';

  // What this page draws over the companions (the pet menu's capsule) goes
  // in a view over theirs: this page, under them all, does not show through
  // a view drawn over it. The view is kept around the capsule with room for
  // its item's label (LABEL) and for the capsule's steps after a walking
  // companion (ROOM): it moves only when the capsule would leave it.
  const OVER_LABEL = [72, 28];
  const OVER_ROOM = [96, 96];
  const OVER_STEP = 64;
  const overlay = VIEWS ? openOverlay() : null;
  function openOverlay() {
    let w = null;
    try { w = root.open('stage-overlay.html?view=overlay', '_blank'); } catch (e) { w = null; }
    return { name: 'overlay', w, box: null, away: true, input: false, hooked: false };
  }

  function overlayDoc() {
    try {
      const d = overlay && overlay.w && !overlay.w.closed ? overlay.w.document : null;
      return d && d.readyState === 'complete' && d.body ? d : null;
    } catch (e) { return null; }
  }

  // The capsule at {left, top, w, h} in page points, or null once it is gone.
  function overlayMoved(at) {
    const d = overlayDoc();
    if (!d || !at) {
      // Off the stage at its size: a view that changes size shows nothing
      // until its page draws again, and its neighbours may blink with it.
      overlay.away = true;
      sendViews();
      return;
    }
    overlay.away = false;
    const step = (v) => Math.ceil(v / OVER_STEP) * OVER_STEP;
    const w = step(at.w + 2 * OVER_ROOM[0]), h = step(at.h + 2 * OVER_ROOM[1]);
    const b = overlay.box;
    const holds = b && b[2] === w && b[3] === h && at.left - OVER_LABEL[0] >= b[0] && at.top - OVER_LABEL[1] >= b[1] &&
      at.left + at.w + OVER_LABEL[0] <= b[0] + w && at.top + at.h + OVER_LABEL[1] <= b[1] + h;
    if (holds) { sendViews(); return; }
    const box = [Math.round(at.left + at.w / 2 - w / 2), Math.round(at.top + at.h / 2 - h / 2), w, h];
    overlay.box = box;
    const st = d.body.style;
    st.transform = `translate(${-box[0]}px, ${-box[1]}px)`;
    st.width = `${root.innerWidth}px`;
    st.height = `${root.innerHeight}px`;
    sendViews();
  }

  function hookOverlay(m) {
    if (!overlay || overlay.hooked || typeof m.drawIn !== 'function') return;
    const d = overlayDoc();
    if (!d) return;
    overlay.hooked = m.drawIn(d, {
      moved: overlayMoved,
      origin: () => (overlay.box && !overlay.away ? { x: overlay.box[0], y: overlay.box[1] } : { x: 0, y: 0 }),
    }) === true;
  }

  function win(id) {
    const s = pets[id];
    if (!s) return null;
    try {
      if (s.view) return s.view.w && !s.view.w.closed ? s.view.w : null;
      return s.frame.contentWindow || null;
    } catch (e) {
      return null;
    }
  }

  // The views bottom first: the fading ones, then by z.
  function sendViews() {
    if (!VIEWS) return;
    const one = (v) => {
      // Unplaced (a page that has drawn nothing yet) it is a point: a view
      // costs by its size even when empty.
      const b = v.box || [0, 0, 1, 1];
      // Hidden views wait off the stage: a view that is not shown is not drawn.
      return { name: v.name, x: hidden ? -b[2] - 1 : b[0], y: b[1], w: b[2], h: b[3], input: !hidden && v.input };
    };
    const live = order.filter((id) => pets[id] && pets[id].view).map((id) => pets[id].view).sort((a, b) => a.z - b.z);
    const list = [...fading, ...live].map(one);
    if (overlay) {
      const b = overlay.box || [0, 0, 1, 1];
      const off = hidden || overlay.away || !overlay.box;
      list.push({ name: overlay.name, x: off ? -b[2] - 1 : b[0], y: b[1], w: b[2], h: b[3], input: !off && overlay.input });
    }
    const text = JSON.stringify(list);
    if (text === viewsSent) return;
    viewsSent = text;
    try {
      const p = root.__SHELL__.views(list);
      if (p && typeof p.catch === 'function') p.catch(() => { viewsSent = ''; });
    } catch (e) { viewsSent = ''; }
  }

  // A page in a view keeps it around what it draws; false in a frame, whose
  // page then draws over the whole stage.
  function place(id, box, from) {
    const s = pets[id];
    if (!s || !s.view || from == null || win(id) !== from) return false;
    const b = placeOf(box);
    if (!b) return false;
    s.view.box = b;
    sendViews();
    return true;
  }

  function call(id, role, ...args) {
    const s = pets[id];
    if (!s) return false;
    const name = KINDS[s.kind] && KINDS[s.kind][role];
    if (!name) return false;
    return callName(id, name, ...args);
  }

  function callName(id, name, ...args) {
    const w = win(id);
    if (!w) return false;
    try {
      const f = w[name];
      if (typeof f !== 'function') return false;
      f.apply(w, args);
      return true;
    } catch (e) {
      return false; // a page that throws or is reloading is skipped
    }
  }

  // Each page gets its own copy of a reading, so a page that changes what it
  // was given changes it neither for the others nor for the stage.
  function own(v) {
    if (!v || typeof v !== 'object') return v;
    try {
      return JSON.parse(JSON.stringify(v));
    } catch (e) {
      return null;
    }
  }

  const tellReady = (role, ...args) => {
    for (const id of order) if (pets[id] && pets[id].ready) call(id, role, ...args.map(own));
  };

  function windowsFor(id) {
    const w = plays.chill.windowsFor(id, last.windows);
    return w === undefined ? last.windows : w;
  }

  function tellApp() {
    const sum = summary(order, pets);
    const text = JSON.stringify(sum.rects);
    if (text !== sent.rects) { sent.rects = text; stagePost('rects', sum.rects); }
    if (sum.grab !== sent.grab) { sent.grab = sum.grab; stagePost('grab', sum.grab); }
    if (sum.poll !== sent.poll) { sent.poll = sum.poll; stagePost('poll', sum.poll); }
  }

  function route() {
    let t = target(order, pets, last.pointer);
    if (t !== undefined && !pets[t].grab && plays.tag.refusesPointer(t) === true) t = undefined;
    // Over the open menu's capsule the pointer is the capsule's, not the
    // companion's drawn under it.
    if (t !== undefined && !pets[t].grab && overMenu(last.pointer)) t = undefined;
    for (const id of order) {
      const s = pets[id];
      if (s.view) s.view.input = id === t;
      else s.frame.style.pointerEvents = id === t ? 'auto' : 'none';
    }
    if (overlay) overlay.input = overMenu(last.pointer);
    sendViews();
  }

  function restack() {
    const z = stackOf(order, pets, plays.chill.plankShown() === true);
    for (const id of order) {
      const s = pets[id];
      if (!s) continue;
      if (s.view) s.view.z = z[id];
      else s.frame.style.zIndex = String(z[id]);
    }
    sendViews();
  }

  function menu() {
    const m = root.BrambleMenu;
    return m && m.live ? m.live : null;
  }

  function overMenu(p) {
    const m = menu();
    let b = null;
    try { b = m && m.id ? m.box : null; } catch (e) { b = null; }
    return pair(p) && box4(b) && p[0] >= b[0] && p[0] <= b[1] && p[1] >= b[2] && p[1] <= b[3];
  }

  function closeMenu() {
    const m = menu();
    if (m && typeof m.close === 'function') { try { m.close(); } catch (e) { /* menu script trouble */ } }
  }

  function openMenu(id) {
    const s = pets[id];
    const m = menu();
    let line;
    if (!m || typeof m.open !== 'function') line = `stage: menu ${id} has no menu script`;
    else {
      let open = false;
      try {
        if (typeof m.logTo === 'function') m.logTo(log);
        hookOverlay(m);
        m.open(id, s.rect, last.screen);
        open = m.id === id;
      } catch (e) { open = false; }
      line = `stage: menu ${id} ${open ? 'open' : 'not open'}`;
    }
    if (!s.rect) line += ', no body rect';
    if (last.screen === undefined) line += ', no screen';
    log(line);
  }

  function add(id) {
    const url = `3d/${encodeURIComponent(id)}/index.html`;
    if (VIEWS) {
      viewSerial += 1;
      const name = `${id}.${viewSerial}`;
      let w = null;
      try { w = root.open(`${url}?view=${encodeURIComponent(name)}`, '_blank'); } catch (e) { w = null; }
      pets[id] = record(id, null, now());
      pets[id].view = { name, w, box: null, input: false, z: 0, loaded: false };
      if (!w) log(`stage: ${id} frame error`);
      log(`stage: ${id} frame added`);
      return;
    }
    const f = doc.createElement('iframe');
    f.className = 'pet';
    f.title = id;
    f.style.pointerEvents = 'none';
    f.addEventListener('load', () => log(`stage: ${id} frame loaded`));
    f.addEventListener('error', () => log(`stage: ${id} frame error`));
    f.src = url;
    pets[id] = record(id, f, now());
    host.appendChild(f);
    log(`stage: ${id} frame added`);
  }

  function remove(id) {
    const s = pets[id];
    if (!s) return;
    plays.chase.abortFor(id, 'put-away');
    const hadBranch = !!s.branch;
    const putAway = KINDS[s.kind] && KINDS[s.kind].putAway;
    if (putAway) callName(id, putAway);
    delete pets[id];
    plays.chill.forget(id);
    if (hadBranch) {
      for (const o of order) if (o !== id && pets[o] && pets[o].ready) call(o, 'branch', null);
    }
    if (s.view) {
      const v = s.view;
      const close = () => {
        try { if (v.w) v.w.close(); } catch (e) { /* already gone */ }
        const i = fading.indexOf(v);
        if (i >= 0) fading.splice(i, 1);
      };
      if (putAway) {
        v.input = false;
        fading.push(v);
        setTimeout(() => { close(); sendViews(); }, PUT_AWAY_MS);
      } else close();
      sendViews();
      log(`stage: ${id} frame removed`);
      return;
    }
    const f = s.frame;
    if (putAway) {
      f.style.pointerEvents = 'none';
      f.style.zIndex = '0';
      setTimeout(() => f.remove(), PUT_AWAY_MS);
    } else f.remove();
    log(`stage: ${id} frame removed`);
  }

  function upToDate(id) {
    const s = pets[id];
    if (last.screen !== undefined) call(id, 'screen', own(last.screen));
    if (last.windows !== undefined) call(id, 'windows', own(windowsFor(id)));
    s.lastChill = '';
    s.lastChase = '';
    s.lastTag = '';
    plays.chill.forgetQuiet(id);
    if (last.pointer) call(id, 'pointer', last.pointer[0], last.pointer[1]);
    if (last.idle !== undefined) call(id, 'idle', last.idle);
    // A late page hears how long ago the last key press is now, not then.
    if (last.keys !== undefined) call(id, 'keys', last.keys + (now() - last.keysAt) / 1000);
    if (last.dark !== undefined) call(id, 'dark', last.dark);
    const b = branchFor(order, pets);
    if (b && s.kind !== 'bird' && hearsBranch(s.kind)) call(id, 'branch', own(b));
  }

  function tellBranch(b) {
    for (const id of order) {
      if (pets[id] && pets[id].ready && (pets[id].kind === 'bird' || hearsBranch(pets[id].kind))) call(id, 'branch', own(b));
    }
  }

  function post(id, name, v, from) {
    const s = pets[id];
    // Only the current frame of that id writes into its record: a frame still
    // fading after a put-away cannot write into the companion brought back.
    if (!s || from == null || win(id) !== from) return;
    const r = take(pets, id, name, v);
    if (!r) return;
    s.lastPost = now();
    if (r === 'grab' && s.grab) closeMenu();
    if (r === 'grab') restack();
    if (r === 'rects' || r === 'grab' || r === 'poll') { tellApp(); route(); }
    if (r === 'rects') { const m = menu(); if (m && typeof m.follow === 'function') { try { m.follow(id, s.rect); } catch (e) { /* menu */ } } }
    if (r === 'menu') openMenu(id);
    if (r === 'log') {
      log(s.line);
      if (typeof v === 'string' && v.includes('toy refused')) plays.wiggle.refused(id);
    }
    if (r === 'chase') plays.chase.report(id, s.chaseReport);
    if (r === 'tag') plays.tag.report(id, s.tagReport);
    if (r === 'branch') tellBranch(s.branch);
    if (r === 'ready') {
      if (s.reloaded && !s.watched) {
        s.watched = true;
        log(`stage: ${id} started after its page was loaded again (${((now() - s.born) / 1000).toFixed(1)} s)`);
      }
      upToDate(id);
    }
  }

  // What the character pages reach as their parent's __stage: post, and the
  // plays' entry points by the name a play hook has.
  const stage = { post, place };
  for (const name of PROTOCOL.entries) {
    if (name === 'post' || name === 'place') continue;
    const id = Object.keys(PLAYS).find((p) => PLAYS[p].hooks.includes(name));
    if (id) stage[name] = plays[id][name];
  }
  root.__stage = Object.freeze(stage);

  // The native side's calls, defined under the names of the protocol table.
  const calls = {};

  calls.stageCast = (list) => {
    const want = castOf(list);
    const m = menu();
    if (m && m.id && !want.includes(m.id)) closeMenu();
    for (const id of order.slice()) if (!want.includes(id)) remove(id);
    order = order.filter((id) => want.includes(id));
    for (const id of want) if (!pets[id]) add(id);
    order = want;
    restack();
    tellApp();
    route();
  };

  calls.stageScreen = (s) => {
    if (JSON.stringify(s) !== JSON.stringify(last.screen)) closeMenu();
    last.screen = s;
    tellReady('screen', s);
  };

  calls.stageWindows = (list) => {
    plays.chill.windowsChanged(last.windows, list);
    last.windows = list;
    for (const id of order) if (pets[id] && pets[id].ready) call(id, 'windows', own(windowsFor(id)));
  };

  calls.stagePointer = (x, y, down) => {
    last.pointer = [x, y];
    const was = last.down;
    last.down = down === 1 ? true : down === 0 ? false : undefined;
    if (last.down === true && was !== true) plays.wiggle.toyOff('mouse press');
    plays.wiggle.sample(x, y, last.down);
    route();
    const m = menu();
    if (m && m.id && typeof m.pointer === 'function') { try { m.pointer(x, y); } catch (e) { /* menu */ } }
    tellReady('pointer', x, y);
  };

  calls.stageIdle = (s) => {
    last.idle = s;
    tellReady('idle', s);
  };

  calls.stageKeys = (s) => {
    last.keys = s;
    last.keysAt = now();
    if (fin(s) && s < 1.5) {
      plays.wiggle.abort();
      plays.wiggle.toyOff('key');
    }
    if (fin(s)) plays.chase.keyPressed(now() - s * 1000);
    tellReady('keys', s);
  };

  calls.stageArena = (b) => {
    const front = b === true;
    if (front !== last.arena) log(front ? 'stage: the Arena is in front' : 'stage: the Arena went to the back');
    last.arena = front;
  };

  calls.stageDark = (d) => {
    last.dark = d === true;
    tellReady('dark', last.dark);
  };

  calls.stageLetGo = () => {
    for (const id of letGo(order, pets)) call(id, 'letGo');
    restack();
    tellApp();
    route();
  };

  calls.stageCommand = (id, word) => {
    if (typeof word !== 'string' || !order.includes(id) || !pets[id]) return;
    plays.chase.abortFor(id, 'command');
    plays.tag.stopFor(id, 'command');
    call(id, 'command', word);
  };

  // The native side dropped the Play Tag catching (a lapse, the five-minute
  // cap or another app in front): the round ends with it.
  calls.stageTagEnd = (why) => {
    const word = tagEndWord(why);
    log(`stage: tagplay bands dropped by the app (${word})`);
    plays.tag.endRound(`app-${word}`);
  };

  for (const [name, c] of Object.entries(PROTOCOL.calls)) {
    if (c.page === 'stage.js' && typeof calls[name] === 'function') root[name] = calls[name];
  }

  // Each section sees only what its view declares.
  const surface = Object.freeze({
    order: () => order.slice(),
    pet: (id) => (pets[id] ? own({ ...pets[id], frame: undefined, view: undefined }) : null),
    last: () => own(last),
    now,
    log,
    tellApp,
    route,
    restack,
    call,
    post: stagePost,
    set: (id, field, v) => { if (pets[id]) pets[id][field] = v; },
    plays: () => Object.fromEntries(Object.keys(PLAYS).map((id) => [id, own(plays[id].state()) || null])),
    hide: (on) => { host.style.visibility = on ? 'hidden' : ''; hidden = !!on; sendViews(); },
  });
  const CHECKS = Object.freeze({ chill: 'chill', chase: 'chase', tag: 'tagplay' });
  for (const id of Object.keys(PLAYS)) {
    const o = registered(id);
    if (!o) continue;
    if (typeof o.start === 'function') guarded(id, 'start', [viewFor(o.view, surface)]);
    if (has(CHECKS, id) && typeof o.check === 'function') checks[CHECKS[id]] = (v) => plays[id].check(v);
  }

  function tick() {
    for (const [id, fn] of TICK) plays[id][fn]();
    const t = now();
    if (t >= nextAlive) {
      nextAlive += ALIVE_MS;
      if (nextAlive <= t) nextAlive = t + ALIVE_MS;
      for (const id of order) {
        const s = pets[id];
        const quiet = Math.round((t - (s.lastPost || s.added)) / 1000);
        log(`stage: ${id} alive, ${s.ready ? 'ready' : 'not ready'}, quiet ${quiet} s`);
      }
    }
    for (const id of order.slice()) {
      const s = pets[id];
      if (!s) continue;
      const c = startCheck(s, t);
      if (c === 'reload') {
        log(`stage: ${id} not started after 20 s, its page is loaded again`);
        s.reloaded = true;
        s.born = t;
        if (s.view) {
          // A page loaded again starts in a view as large as the stage.
          s.view.box = null;
          s.view.loaded = false;
          sendViews();
          try { s.view.w.location.reload(); } catch (e) { /* gone: the watch logs it */ }
        } else {
          try {
            s.frame.contentWindow.location.reload();
          } catch (e) {
            s.frame.src = s.frame.src;
          }
        }
      } else if (c === 'failed') {
        s.watched = true;
        log(`stage: ${id} still not started 20 s after its page was loaded again`);
      }
      if (s.view && !s.view.loaded) {
        // A view's page has no load event here: its document says when it is.
        try {
          const d = s.view.w && s.view.w.document;
          if (d && d.readyState === 'complete' && String(s.view.w.location.pathname).endsWith('/index.html')) {
            s.view.loaded = true;
            log(`stage: ${id} frame loaded`);
          }
        } catch (e) { /* not yet reachable */ }
      }
      callName(id, 'apartPeers', peersFor(id, order, pets));
      const peer = peerFor(id, order, pets);
      if (peer) call(id, 'peer', peer);
    }
  }

  setInterval(tick, PEERS_MS);
  doc.addEventListener('contextmenu', (e) => e.preventDefault());
  stagePost('ready', 1);
})(typeof window !== 'undefined' ? window : globalThis);
