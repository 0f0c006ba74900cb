// Loads page scripts the way a page does (plain scripts sharing one global
// object) and hands back that global.
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { fileURLToPath } from 'node:url';
import { inlineTables } from '../../tools/tables.mjs';

export const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'src');

export function loadPage(files, globals = {}) {
  const ctx = vm.createContext({ ...globals });
  // As the build serves them: with the page tables written in.
  for (const f of files) vm.runInContext(inlineTables(fs.readFileSync(path.join(SRC, f), 'utf8'), SRC), ctx, { filename: f });
  return ctx;
}

// A local store like the web view's: text values, and a switch that makes it
// refuse writes or throw on every call.
export function memoryStore(init = {}) {
  const data = new Map(Object.entries(init));
  return {
    data,
    refuse: false,
    broken: false,
    getItem(k) {
      if (this.broken) throw new Error('store unreadable');
      return data.has(k) ? data.get(k) : null;
    },
    setItem(k, v) {
      if (this.broken || this.refuse) throw new Error('quota exceeded');
      data.set(k, String(v));
    },
  };
}

// Values made inside the vm context have their own prototypes; compare them
// as plain JSON.
export const plain = (v) => JSON.parse(JSON.stringify(v));
