// The contract between the native side, the stage page and the character
// pages, held against src/protocol.json and src/roster.json: every call the
// native side can send is defined by the stage page, every post and message
// a page sends is taken, and each built companion's character module knows
// every word of its menu and every listener the stage calls.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { loadPage, plain, SRC } from '../pages/load.mjs';
import { startHarness } from '../browser/harness.mjs';

const ROOT = path.join(SRC, '..');
const P = JSON.parse(fs.readFileSync(path.join(SRC, 'protocol.json'), 'utf8'));
const R = JSON.parse(fs.readFileSync(path.join(SRC, 'roster.json'), 'utf8'));
const { BrambleStage: S } = loadPage(['stage.js']);

function sources(dir, exts) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) return sources(p, exts);
    return exts.some((x) => e.name.endsWith(x)) ? [p] : [];
  });
}
const code = (text) => text.replace(/\/\/[^\n]*/g, '');

test('the native side sends the stage page only the calls of the table, through the generated senders', () => {
  const names = new Set(Object.keys(P.calls));
  const used = new Set();
  for (const file of sources(path.join(ROOT, 'native'), ['.cpp', '.h'])) {
    const text = code(fs.readFileSync(file, 'utf8'));
    const rel = path.relative(ROOT, file);
    assert.doesNotMatch(text, /"window\.stage/, `${rel} writes a stage call by hand`);
    for (const m of text.matchAll(/\bcalls::(\w+)\(/g)) {
      assert.ok(names.has(m[1]), `${rel} sends ${m[1]}, which the table does not have`);
      used.add(m[1]);
    }
  }
  assert.deepEqual([...names].filter((n) => !used.has(n)), [], 'every call of the table is sent by someone');
});

test('the stage page defines every call of the table, in the script the table names', async () => {
  const pages = new Set(Object.values(P.calls).map((c) => c.page));
  const html = fs.readFileSync(path.join(SRC, 'stage.html'), 'utf8');
  for (const page of pages) assert.ok(html.includes(`<script src="${page}"></script>`), `stage.html loads ${page}`);
  const h = await startHarness({ viewport: { width: 800, height: 600 } });
  try {
    const page = await h.open('stage.html');
    await page.waitForFunction(() => typeof window.stageCast === 'function');
    const types = await page.evaluate((names) => names.map((n) => [n, typeof window[n]]), Object.keys(P.calls));
    assert.deepEqual(types.filter(([, t]) => t !== 'function'), [], 'calls the stage page does not define');
    assert.deepEqual(page.consoleErrors, []);
  } finally {
    await h.close();
  }
});

test('stageTagEnd logs the dropped catching with its reason cut to a word, and ends no round when none runs', () => {
  const cases = [['lapse', 'lapse'], ['cap', 'cap'], ['app', 'app'], ['App Now!', 'ppow'], ['a-very-long-reason', 'a-very-long-'], [7, '']];
  for (const [why, word] of cases) assert.equal(S.tagEndWord(why), word, String(why));
  const posts = [];
  const ctx = loadPage(['stage-tag-round.js', 'stage.js'], {
    document: { getElementById: () => ({ appendChild() {} }), createElement: () => ({}), addEventListener() {} },
    __SHELL__: { invoke: (cmd, args) => { posts.push(plain(args)); return Promise.resolve(null); } },
    setTimeout() {}, setInterval() {},
  });
  ctx.stageTagEnd('cap');
  assert.deepEqual(posts.filter((p) => p.name === 'log').map((p) => p.v), ['stage: tagplay bands dropped by the app (cap)']);
});

test('every character-page post is one the stage takes, and the host passes exactly those', () => {
  const names = Object.keys(P.posts).sort();
  assert.deepEqual([...S.TAKES].sort(), names);
  const passed = [];
  const ctx = loadPage(['3d/host.js'], { location: { pathname: '/3d/hero-jolter/index.html' }, parent: { __stage: { post: (id, name) => passed.push(name) } } });
  for (const name of [...names, 'evil', 'toString', '__proto__']) ctx.__deskHost.post(name, 1);
  assert.deepEqual(passed.sort(), names);
});

test('every stage_post message a stage page script sends is in the table, and every one in the table is sent', () => {
  const sent = new Map();
  for (const file of ['stage.js', 'stage-menu.js', ...fs.readdirSync(SRC).filter((f) => /^stage-.*\.js$/.test(f))]) {
    const text = code(fs.readFileSync(path.join(SRC, file), 'utf8'));
    for (const m of text.matchAll(/\b(?:stagePost|post)\('(\w+)'/g)) sent.set(m[1], file);
  }
  for (const [name, file] of sent) assert.ok(Object.hasOwn(P.messages, name), `${file} sends ${name}, which nothing takes`);
  for (const [name, m] of Object.entries(P.messages)) {
    assert.ok(fs.existsSync(path.join(SRC, m.from)), `${name}: ${m.from}`);
    assert.equal(sent.get(name), m.from, `${name} is sent by ${m.from}`);
  }
});

test('the play sections register under their ids, with hooks the stage calls and views it allows', () => {
  const ctx = loadPage(fs.readdirSync(SRC).filter((f) => /^stage-.*\.js$/.test(f) && f !== 'stage-menu.js'));
  const reg = ctx.BrambleStagePlays;
  assert.deepEqual(Object.keys(reg).sort(), Object.keys(S.PLAYS).sort());
  assert.deepEqual(plain(S.TICK), [['together', 'tick'], ['chill', 'tick'], ['chase', 'tick'], ['tag', 'tick'], ['wiggle', 'tick'], ['together', 'meetTick']]);
  const roles = new Set(Object.values(S.KINDS).flatMap((k) => Object.keys(k)));
  for (const [id, sec] of Object.entries(reg)) {
    for (const fn of Object.keys(sec).filter((k) => typeof sec[k] === 'function')) {
      assert.ok(fn === 'start' || S.PLAYS[id].hooks.includes(fn), `${id}.${fn} is not a hook the stage calls`);
    }
    const v = sec.view;
    for (const n of v.reads) assert.ok(S.VIEW.reads.includes(n), `${id} reads ${n}`);
    for (const n of v.does) assert.ok(S.VIEW.does.includes(n), `${id} does ${n}`);
    for (const n of v.fields) assert.ok(S.VIEW.fields.includes(n), `${id} sets ${n}`);
    for (const n of v.calls) assert.ok(roles.has(n), `${id} calls the role ${n}`);
    for (const n of v.posts) assert.ok(Object.hasOwn(P.messages, n), `${id} posts ${n}`);
  }
});

test('a section\'s view holds only what it declared', () => {
  const did = [];
  const surface = {
    order: () => ['a'], pet: () => ({}), last: () => ({}), now: () => 1, log: (l) => did.push(['log', l]), tellApp() {}, route() {}, restack() {},
    call: (...a) => { did.push(['call', ...a]); return true; }, post: (...a) => did.push(['post', ...a]), set: (...a) => did.push(['set', ...a]),
  };
  const view = S.viewFor({ reads: ['order', 'pets'], does: ['log'], calls: ['chill'], posts: ['tag', 'nonsense'], fields: ['lastTag', 'frame'] }, surface);
  assert.deepEqual(Object.keys(view).sort(), ['call', 'log', 'order', 'post', 'set']);
  assert.ok(Object.isFrozen(view));
  view.call('x', 'chill', 1);
  assert.equal(view.call('x', 'command', 'sit'), false);
  view.post('tag', [0]);
  view.post('rects', []);
  view.set('x', 'lastTag', 'a');
  view.set('x', 'frame', null);
  assert.deepEqual(did, [['call', 'x', 'chill', 1], ['post', 'tag', [0]], ['set', 'x', 'lastTag', 'a']]);
  assert.deepEqual(Object.keys(S.viewFor(null, surface)), []);
});

// A companion page is built once it loads the host script; the placeholder
// pages do not. A built page that still writes its configuration inline
// (startHero with the settings in index.html) has not moved onto its
// character module yet.
const pageOf = (id) => fs.readFileSync(path.join(SRC, '3d', id, 'index.html'), 'utf8');
const built = (id) => pageOf(id).includes('src="../host.js"');
const inlineConfig = (id) => /\bstartHero\(\{/.test(pageOf(id)) && !/from '\.\/character\.js'/.test(pageOf(id));

// What a built page does not have yet: menu words it answers as not there
// yet, and listener roles of its kind the stage calls without finding them
// (the plays and the branch). Each goes from here when its page gets it; the
// test holds the list to what is really missing, so it cannot go stale.
const LATER = {
  'hero-jolter': {
    words: [],
    roles: ['branch'],
  },
  'hero-corvan': {
    words: [],
    roles: ['branch'],
  },
  // Pipa takes no part in Play Tag: she never defines tagOrder.
  bluebird: {
    words: [],
    roles: ['tagplay'],
  },
  'cat-toffee': {
    words: [],
    roles: ['branch'],
  },
};

for (const pet of R.roster) {
  const file = path.join(SRC, '3d', pet.id, 'character.js');
  test(`${pet.id}: its character module takes every menu word, listens on the names the stage calls and posts only what the stage takes`, async (t) => {
    if (!fs.existsSync(file)) {
      if (!built(pet.id)) return t.skip('a placeholder page, no character module yet');
      if (inlineConfig(pet.id)) return t.todo(`3d/${pet.id}/character.js is MISSING: the page still holds its configuration inline`);
      assert.fail(`3d/${pet.id}/index.html is a built page, but 3d/${pet.id}/character.js is missing`);
    }
    const { character: c } = await import(pathToFileURL(file).href);
    assert.ok(c && typeof c === 'object', 'exports `character`');
    assert.equal(c.id, pet.id);
    assert.equal(c.kind, pet.kind);
    assert.equal(c.prefix, R.kinds[pet.kind].prefix);
    const later = LATER[pet.id] || { words: [], roles: [] };
    const words = new Set(c.words);
    for (const row of R.kinds[pet.kind].menu) {
      if (later.words.includes(row.word)) assert.ok(!words.has(row.word), `the page takes "${row.word}" now: it is no longer to come`);
      else assert.ok(words.has(row.word), `the menu sends "${row.word}" (${row.key}), the page does not know it`);
    }
    const menuWords = R.kinds[pet.kind].menu.map((r) => r.word);
    for (const w of later.words) assert.ok(menuWords.includes(w), `"${w}" is not a menu word of ${pet.kind}`);

    const calls = S.KINDS[pet.kind];
    const listeners = new Set(c.listeners);
    for (const [role, name] of Object.entries(calls)) {
      if (later.roles.includes(role)) assert.ok(!listeners.has(name), `the page defines ${name} now: ${role} is no longer to come`);
      else assert.ok(listeners.has(name), `the stage calls ${name} (${role}), the page does not define it`);
    }
    for (const r of later.roles) assert.ok(Object.hasOwn(calls, r), `${r} is not a listener role of ${pet.kind}`);
    const called = new Set([...Object.values(calls), ...P.byName]);
    for (const name of c.listeners) assert.ok(called.has(name), `the page defines ${name}, which the stage never calls`);
    for (const name of c.posts) assert.ok(S.TAKES.includes(name), `the page posts ${name}, which the stage does not take`);
  });
}
