// Every word the pet menu sends a companion reaches its page's word table,
// spelled as the menu sends it ("step up", never "step-up"). The menu rows
// are read from the native table itself; a companion whose page is not yet a
// character module is covered once it is one. Words whose moves are still to
// come are listed here, each still unknown to its page, so that building one
// takes it off the list.
import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');

// kind -> the words its menu rows send.
function menuWords() {
  const text = fs.readFileSync(path.join(ROOT, 'native', 'stage', 'pet_menu.cpp'), 'utf8');
  const tables = new Map();
  for (const [, name, body] of text.matchAll(/constexpr PetCommand (k\w+)\[\] = \{([\s\S]*?)\n\};/g)) {
    tables.set(name, [...body.matchAll(/\{"[^"]+", "[^"]+", "([^"]+)"\}/g)].map((m) => m[1]));
  }
  const kinds = new Map();
  for (const [, kind, name] of text.matchAll(/if \(kind == "(\w+)"\) return (k\w+);/g)) kinds.set(kind, tables.get(name));
  return kinds;
}

async function characters() {
  const dir = path.join(ROOT, 'src', '3d');
  const out = new Map();
  for (const id of fs.readdirSync(dir)) {
    const file = path.join(dir, id, 'character.js');
    if (!fs.existsSync(file)) continue;
    const { character } = await import(pathToFileURL(file).href);
    if (character) out.set(character.kind, character); // the kit's own has none

  }
  return out;
}

// The menu's words whose moves the pages do not have yet.
const TO_COME = {
  jolter: ['dash', 'dance', 'play', 'tennis', 'stretch', 'edge', 'edge drop'],
};

test('the pet menu\'s every word is in its companion\'s word table, or still to come', async () => {
  const menu = menuWords();
  assert.ok(menu.size >= 4, 'the menu table was read');
  for (const [kind, words] of menu) assert.ok(words && words.length > 0, `${kind} has menu rows`);
  const chars = await characters();
  assert.ok(chars.has('jolter') && chars.has('corvan'));
  for (const [kind, ch] of chars) {
    const words = menu.get(kind);
    assert.ok(words, `${ch.id} has menu rows`);
    const later = TO_COME[kind] || [];
    for (const w of later) {
      assert.ok(words.includes(w), `${kind}: ${w} is still on the menu`);
      assert.ok(!ch.words.includes(w), `${kind}: ${w} is on the page now: take it off the list`);
    }
    const missing = words.filter((w) => !ch.words.includes(w) && !later.includes(w));
    assert.deepEqual(missing, [], `${kind}: menu words its page does not take`);
  }
});
