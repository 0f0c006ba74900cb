// The page tables of src/ (roster.json, protocol.json, renderers.json) are
// never served: a page script names one as __BRAMBLE_TABLE__('<file>') and
// the build writes the table's value in its place (a kit module imports one,
// and esbuild inlines it). Unreplaced, the name is undefined and the
// script fails at once rather than run on a stale copy.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

export const TABLES = ['roster.json', 'protocol.json', 'renderers.json'];

const MARK = /__BRAMBLE_TABLE__\('([^']+)'\)/g;

export function readTable(src, name) {
  if (!TABLES.includes(name)) throw new Error(`${name} is not a page table`);
  return JSON.parse(readFileSync(join(src, name), 'utf8'));
}

export function inlineTables(text, src) {
  return text.replace(MARK, (_, name) => JSON.stringify(readTable(src, name)));
}

export const hasTables = (text) => text.includes('__BRAMBLE_TABLE__(');
