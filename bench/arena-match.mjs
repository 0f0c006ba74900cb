// A live match on screen: four arena windows (headless Chromium, software GL, 1280 x 720) in
// one Perch Hill room through the arena server double, frames to the windows sent in batches
// of three so every window rolls back all the time. Measured on the first window: frames per
// second and the frame times (p50, p95, worst) as shares of the 16.7 ms a 60 Hz frame has.
// Beside it, the peer in the same run: the same window playing a solo Perch Run (no net, no
// rollbacks) over the same span.
//
//   node bench/arena-match.mjs [seconds, default 10]
import fs from "node:fs";
import path from "node:path";
import { startHarness, SRC } from "../tests/browser/harness.mjs";
import { startDouble } from "../tests/arena/double/server.mjs";

const ROOT = path.resolve(SRC, "..");
const BUILT = ["build-test/dist", "build/dist", "dist"].map((d) => path.join(ROOT, d)).find((d) => fs.existsSync(path.join(d, "3d", "bluebird", "pipa.glb")));
if (!BUILT) {
  console.error("no built bundle with models (build-test/dist, build/dist or dist): build first");
  process.exit(1);
}
const SECONDS = Number(process.argv[2]) || 10;
const BUDGET = 1000 / 60;

const double = await startDouble();
const csp = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; " +
  `connect-src 'self' blob: http://127.0.0.1:${double.port} ws://127.0.0.1:${double.port}`;
const h = await startHarness({ roots: [SRC, BUILT], viewport: { width: 1280, height: 720 }, csp });
const open = async () => {
  const page = await h.open("arena/arena.html?server=" + encodeURIComponent(double.base), { bridge: false, timeout: 120000 });
  await page.waitForFunction(() => !!window.ArenaUI);
  return page;
};

// The intervals between drawn frames over the span, once the match screen shows.
const measure = (page) => page.evaluate((seconds) => new Promise((done) => {
  const gaps = [];
  let last = null;
  const end = performance.now() + seconds * 1000;
  const f = (t) => {
    if (last !== null) gaps.push(t - last);
    last = t;
    if (t < end) requestAnimationFrame(f);
    else done(gaps);
  };
  requestAnimationFrame(f);
}), SECONDS);

const row = (name, gaps) => {
  const s = [...gaps].sort((a, b) => a - b);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  const share = (x) => (x / BUDGET).toFixed(2).padStart(5) + "x";
  const ms = (x) => x.toFixed(1).padStart(6) + " ms";
  const fps = (gaps.length / (gaps.reduce((a, b) => a + b, 0) / 1000)).toFixed(1).padStart(5);
  console.log(`${name.padEnd(34)} ${fps} fps   p50 ${ms(q(0.5))} ${share(q(0.5))}   p95 ${ms(q(0.95))} ${share(q(0.95))}   worst ${ms(s.at(-1))} ${share(s.at(-1))}`);
};

try {
  const pages = [];
  for (let i = 0; i < 4; i++) pages.push(await open());
  const [a, ...rest] = pages;
  for (const p of pages) await p.click('[data-mode="hill"]');
  await a.click("#friend");
  await a.waitForFunction(() => /Room [A-Z0-9]{6}/.test(document.getElementById("wait-text").textContent));
  const code = /Room ([A-Z0-9]{6})/.exec(await a.$eval("#wait-text", (n) => n.textContent))[1];
  for (const p of rest) {
    await p.fill("#code", code);
    await p.click("#join");
  }
  await a.waitForFunction(() => / · 4 in/.test(document.getElementById("wait-text").textContent));
  double.knobs.batch = 3;
  await a.click("#room-start");
  await a.waitForSelector("#match", { state: "visible" });
  await a.waitForFunction(() => /^\d:\d\d$/.test(document.getElementById("hud-clock").textContent));
  await a.waitForTimeout(2000);
  const live = await measure(a);
  await a.screenshot({ path: path.join(ROOT, "build-test", "arena-match-bench.png") }).catch(() => {});
  double.knobs.batch = 0;
  for (const p of pages) await p.close();

  const solo = await open();
  await solo.click("#play");
  await solo.waitForSelector("#match", { state: "visible" });
  await solo.waitForFunction(() => document.getElementById("sheet").hidden && /^\d+\.\d\d$/.test(document.getElementById("hud-clock").textContent));
  await solo.waitForTimeout(2000);
  const peer = await measure(solo);

  console.log(`arena match on screen, ${SECONDS} s each, 1280 x 720, software GL; budget ${BUDGET.toFixed(1)} ms a frame`);
  row("live Perch Hill, 4 players, batch 3", live);
  row("peer: solo Perch Run, no net", peer);
} finally {
  await h.close();
  await double.close();
}
