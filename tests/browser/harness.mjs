// Pages in headless Chromium with a stand-in page bridge. Serves folders over
// a local http server (the first folder that holds a path answers), so a page
// loads its scripts and styles as separate files, as in the program.
//
//   const h = await startHarness();            // serves src/, then dist/
//   const page = await h.open('team.html', { replies: { get_autostart: true } });
//   await page.evaluate(() => __stub.calls);   // every call the page made
//   await h.close();
//
// In the page, `__stub` scripts the bridge: reply(cmd, how) sets what a
// command answers (a value, or { reject: text }), deliver(event, payload)
// raises a native event,
// and calls / emits / closed record what the page did.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { hasTables, inlineTables } from '../../tools/tables.mjs';

const ROOT = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const SRC = path.join(ROOT, 'src');
export const DIST = path.join(ROOT, 'dist');
export const FIXTURES = path.join(ROOT, 'tests', 'browser', 'fixtures');
export const CHROMIUM = process.env.BRAMBLE_CHROMIUM || '/usr/bin/chromium';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.png': 'image/png', '.webp': 'image/webp', '.svg': 'image/svg+xml',
  '.ico': 'image/vnd.microsoft.icon', '.glb': 'model/gltf-binary',
};

// The program's page policy, less the bridge's own hashes: pages must run
// without inline scripts. A page served with a style nonce (the stage) loses
// 'unsafe-inline'; pass that policy as `csp` to check a page under it.
const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; script-src 'self'";

function stubScript(replies) {
  return `(() => {
  const replies = ${JSON.stringify(replies || {})};
  const defaults = { stage_state: { wanted: true, away: [] }, stage_away: { wanted: true, away: [] }, get_autostart: false };
  const listeners = new Map();
  const stub = {
    calls: [], emits: [], closed: 0, errors: [],
    reply(cmd, how) { replies[cmd] = how; },
    deliver(event, payload) { for (const h of Array.from(listeners.get(event) || [])) h({ event, payload }); },
    commands() { return stub.calls.map((c) => c.cmd); },
  };
  const answer = (cmd) => {
    const how = Object.prototype.hasOwnProperty.call(replies, cmd) ? replies[cmd] : defaults[cmd];
    if (how && typeof how === 'object' && 'reject' in how) return Promise.reject(how.reject);
    return Promise.resolve(how === undefined ? null : JSON.parse(JSON.stringify(how)));
  };
  window.addEventListener('error', (e) => stub.errors.push(String(e.message)));
  window.__stub = stub;
  window.__SHELL__ = Object.freeze({
    invoke: (cmd, args) => { stub.calls.push({ cmd, args: JSON.parse(JSON.stringify(args === undefined ? {} : args)) }); return answer(cmd); },
    listen: (event, h) => { if (!listeners.has(event)) listeners.set(event, new Set()); listeners.get(event).add(h); return Promise.resolve(() => listeners.get(event).delete(h)); },
    emit: (event, payload) => { stub.emits.push({ event, payload: payload === undefined ? null : payload }); setTimeout(() => stub.deliver(event, payload === undefined ? null : payload)); return Promise.resolve(null); },
    emitTo: (target, event, payload) => { stub.emits.push({ target, event, payload }); return Promise.resolve(null); },
    closeWindow: () => { stub.closed += 1; return Promise.resolve(null); },
    getName: () => Promise.resolve('Bramble'),
    getVersion: () => Promise.resolve('0.7.25'),
  });
})();`;
}

export function serve(roots, csp = CSP) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    for (const root of roots) {
      const file = path.join(root, rel);
      if (!file.startsWith(root + path.sep)) continue;
      let body;
      try {
        body = fs.readFileSync(file);
      } catch (e) {
        continue;
      }
      // A page script of src/ gets its tables written in, as the build does.
      if (root === SRC && file.endsWith('.js') && hasTables(body.toString('utf8'))) body = inlineTables(body.toString('utf8'), SRC);
      const type = TYPES[path.extname(file)] || 'application/octet-stream';
      const headers = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      if (type === 'text/html') headers['Content-Security-Policy'] = csp;
      res.writeHead(200, headers);
      res.end(body);
      return;
    }
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('not found');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function startHarness({ roots = [SRC, DIST], viewport = { width: 700, height: 82 }, csp = CSP } = {}) {
  const server = await serve(roots, csp);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ['--no-sandbox'] });
  const contexts = [];
  return {
    base,
    browser,
    // A fresh context per page: its own local store. `store` is written into
    // the local store before any page script runs; `bridge: false` leaves the
    // page without a bridge; `timeout` is each step's limit (the load included).
    async open(pagePath, { replies, store, bridge = true, size = viewport, media, timeout = 5000 } = {}) {
      const context = await browser.newContext({ viewport: size, reducedMotion: 'reduce', ...(media || {}) });
      contexts.push(context);
      const page = await context.newPage();
      page.setDefaultTimeout(timeout);
      page.consoleErrors = [];
      page.on('console', (m) => { if (m.type() === 'error' && !/Failed to load resource/.test(m.text())) page.consoleErrors.push(m.text()); });
      page.on('pageerror', (e) => page.consoleErrors.push(String(e)));
      if (store) {
        await page.addInitScript((entries) => {
          if (sessionStorage.getItem('__seeded')) return;
          sessionStorage.setItem('__seeded', '1');
          for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
        }, store);
      }
      if (bridge) await page.addInitScript({ content: stubScript(replies) });
      await page.goto(base + pagePath);
      return page;
    },
    async close() {
      for (const c of contexts) await c.close().catch(() => {});
      await browser.close().catch(() => {});
      await new Promise((r) => server.close(r));
    },
  };
}
