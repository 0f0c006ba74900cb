// What each character module says of its page (the words it takes, the
// window globals it defines, the posts it sends, the scripts it loads) holds
// against the page itself running on the engine, and the engine names no
// character.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_LIBS } from '../../src/3d/kit/character.js';
import { character as jolter } from '../../src/3d/hero-jolter/character.js';
import { character as corvan } from '../../src/3d/hero-corvan/character.js';
import { character as toffee } from '../../src/3d/cat-toffee/character.js';
import { startPage } from './page-harness.mjs';

const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');
const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 0, left: 0, right: 1920, seamL: 0, seamR: 0 };
const libListeners = (ch) => new Set(ch.libs.flatMap((l) => PAGE_LIBS[l].listeners));

for (const ch of [jolter, corvan]) {
  test(`${ch.id}: the page defines its listeners, sends only its posts and takes every word it lists`, async () => {
    const p = await startPage(ch, { seed: 2 });
    assert.deepEqual(p.defined.sort(), ch.listeners.filter((n) => !libListeners(ch).has(n)).sort());
    const call = (role, ...a) => p.win[`${ch.prefix}${role}`](...a);
    call('Screen', SCREEN);
    call('Windows', [{ id: 3, x0: 300, x1: 1100, top: 48 + 3 * 120, bottom: 48, app: '' }]);
    call('Idle', 0);
    p.run(500);
    const unknown = (w) => ch.unknownWord(w, w.split(' ')[0]);
    for (const w of ch.words) {
      call('Command', w);
      p.run(300);
      const said = p.logs();
      assert.ok(said.includes(`command ${w}`), w);
      assert.ok(!said.includes(unknown(w)), `${w} is in the table`);
      call('Command', 'home');
      p.run(2000);
    }
    call('Command', 'flap');
    // A page may answer on a later frame, once what it was busy with ends.
    for (let i = 0; i < 50 && !p.logs().includes(unknown('flap')); i++) p.run(200);
    assert.ok(p.logs().includes(unknown('flap')), 'a word not listed is not taken');
    // A press and a drag for the grab and poll posts.
    const b = p.hero.click;
    p.fire('mousedown', (b[0] + b[1]) / 2, (b[2] + b[3]) / 2);
    for (let k = 1; k <= 4; k++) { p.clock.ms += 16; p.fire('mousemove', (b[0] + b[1]) / 2 + 10 * k, (b[2] + b[3]) / 2 + 30 * k); p.run(50); }
    p.fire('mouseup', 0, 0);
    p.run(2000);
    const sent = new Set(p.posts.map((x) => x[0]));
    for (const n of ['ready', 'log', 'rect', 'grab', 'poll']) assert.ok(sent.has(n), n);
    for (const n of sent) assert.ok(ch.posts.includes(n), `${n} is listed`);
    assert.deepEqual(p.logs().filter((l) => l.startsWith('error')), []);
  });
}

for (const ch of [jolter, corvan, toffee]) {
  test(`${ch.id}: the page loads the scripts its character lists and starts that character`, () => {
    const html = fs.readFileSync(path.join(SRC, '3d', ch.id, 'index.html'), 'utf8');
    const srcs = [...html.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1]);
    assert.deepEqual(srcs, ch.libs.map((l) => PAGE_LIBS[l].src));
    const inline = [...html.matchAll(/<script type="module">([\s\S]*?)<\/script>/g)];
    assert.equal(inline.length, 1);
    assert.match(inline[0][1], /import \{ character \} from '\.\/character\.js';/);
    assert.match(inline[0][1], /startHero\(character, /);
  });
}

test('the engine names no character: differences are the characters\' own', () => {
  const kit = path.join(SRC, '3d', 'kit');
  const files = fs.readdirSync(kit, { recursive: true }).filter((f) => f.endsWith('.js'));
  assert.ok(files.length >= 10);
  for (const f of files) {
    const text = fs.readFileSync(path.join(kit, f), 'utf8');
    assert.doesNotMatch(text, /jolter|corvan|toffee|pipa/i, f);
  }
});
