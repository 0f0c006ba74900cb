// Corvan's 2D effects in Chromium: DoorFX.frame with three doorways (A, B
// and a pool) open, and the gather, per frame (p50, p95) over each effect's
// life, the first half against the second (a cost that grows would show),
// printed beside a peer measured in the same page: one clear and fill of a
// canvas of the same size per frame.
// Usage: unshare -n bash -c 'ip link set lo up; node bench/corvan-fx.mjs'
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const SRC = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'src');
const PAGE = `<!doctype html><html><body style="margin:0;background:#1d1b24">
<script type="module">
import { DoorFX } from '/3d/hero-corvan/fx-ember-still.js';
import { PowerFX } from '/3d/hero-corvan/fx-family.js';
import { makeSprites } from '/3d/hero-corvan/travel-smoke.js';
const sp = makeSprites(document); sp.prebuild();
const screen = () => ({ w: 1280, h: 720 });
const fx = new DoorFX(document, screen); fx.sprites = sp;
const pw = new PowerFX(document, screen); pw.sprites = sp;
const peer = document.createElement('canvas'); peer.width = 144; peer.height = 183; document.body.appendChild(peer);
const pg = peer.getContext('2d');
window.run = () => {
  const t = (f) => { const a = performance.now(); f(); return performance.now() - a; };
  const out = { doors: [], gather: [], peer: [] };
  for (let round = 0; round < 5; round++) {
    const c0 = round * 10;
    const ds = [fx.open(300, 100, 120, 'A', c0, {}), fx.open(600, 100, 120, 'B', c0, {}), fx.open(900, 100, 120, 'P', c0, {})];
    for (let f = 0; f < 46; f++) {
      if (f === 20) for (const d of ds) fx.close(d, c0 + f / 30);
      out.doors.push(t(() => fx.frame(c0 + f / 30, true, 1)));
      out.peer.push(t(() => { pg.clearRect(0, 0, 144, 183); pg.fillStyle = 'rgba(78,72,74,0.5)'; pg.fillRect(10, 10, 120, 160); }));
    }
    fx.clear();
    pw.gather(600, 100, 120, c0 + 5);
    for (let f = 0; f < 16; f++) out.gather.push(t(() => pw.frame(c0 + 5 + f / 30, true, 1)));
  }
  return out;
};
window.ready = true;
</script></body></html>`;
const TYPES = { '.js': 'text/javascript' };
const srv = http.createServer((q, r) => {
  const u = q.url.split('?')[0];
  if (u === '/bench.html') { r.writeHead(200, { 'content-type': 'text/html' }); r.end(PAGE); return; }
  const f = path.join(SRC, path.normalize(u));
  if (!f.startsWith(SRC) || !fs.existsSync(f)) { r.writeHead(404); r.end(); return; }
  r.writeHead(200, { 'content-type': TYPES[path.extname(f)] || 'application/octet-stream' });
  r.end(fs.readFileSync(f));
}).listen(0, '127.0.0.1');
const browser = await chromium.launch({ executablePath: process.env.BRAMBLE_CHROMIUM || '/usr/bin/chromium', args: ['--no-sandbox'] });
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } });
  await page.goto(`http://127.0.0.1:${srv.address().port}/bench.html`);
  await page.waitForFunction(() => window.ready);
  const o = await page.evaluate(() => window.run());
  const pct = (xs, p) => { const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
  const row = (label, xs) => {
    const h = Math.floor(xs.length / 2);
    const f = (v) => v.toFixed(2).padStart(6);
    console.log(`${label.padEnd(34)} p50 ${f(pct(xs, 0.5))} ms  p95 ${f(pct(xs, 0.95))} ms   first half p50 ${f(pct(xs.slice(0, h), 0.5))}  second half p50 ${f(pct(xs.slice(h), 0.5))}`);
  };
  row('DoorFX.frame, three doorways', o.doors);
  row('PowerFX.frame, one gather', o.gather);
  row('peer: clear and fill one canvas', o.peer);
} finally {
  await browser.close();
  srv.close();
}
