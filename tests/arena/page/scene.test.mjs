// The arena renderer in headless Chromium on software GL, with the built companions' models:
// the letterbox and its bars, ghosts see-through and behind, the pose owned by the simulation's
// clock (a rolled-back tick shows the same pose), the body kept on its box, and a dance
// asked for before its file arrived playing idle meanwhile.
import test, { before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startHarness, SRC } from "../../browser/harness.mjs";

const ROOT = path.resolve(SRC, "..");
const PROBE = path.join(path.dirname(fileURLToPath(import.meta.url)), "root");
const BUILT = ["build-test/dist", "build/dist", "dist"].map((d) => path.join(ROOT, d)).find((d) => fs.existsSync(path.join(d, "3d", "bluebird", "pipa.glb")));
const skip = BUILT ? false : "the models are not built";
const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:";

let h;
before(async () => {
  if (BUILT) h = await startHarness({ roots: [PROBE, SRC, BUILT], viewport: { width: 1280, height: 720 }, csp: CSP });
});
after(async () => {
  if (h) await h.close();
});

async function probe(w, h2) {
  const page = await h.open("arena/scene-probe.html", { bridge: false, size: { width: w, height: h2 }, timeout: 60000 });
  await page.waitForFunction(() => !!window.Probe);
  await page.evaluate(([a, b]) => window.Probe.open(a, b), [w, h2]);
  return page;
}

// One body on the floor at x, in a desk with no windows.
const body = (o = {}) => ({ id: "you", kit: "pipa", team: 0, x: 300, y: 808, w: 40, h: 44, face: 1, anim: "idle", animT: 0, ...o });
const desk = (players) => ({ tick: 0, mode: "perchrun", windows: [], players, world: { w: 1600, h: 900, taskbarY: 852 } });

test("the world is letterboxed: bars above and below a square canvas are near black, none on a 16:9 one", { skip }, async () => {
  for (const [w, hh, bars] of [[1000, 1000, true], [1280, 720, false]]) {
    const page = await probe(w, hh);
    await page.evaluate(() => window.scene.ready([]));
    await page.evaluate((v) => window.scene.draw(v, { instant: true }), desk([]));
    const png = await page.screenshot({ clip: { x: 0, y: 0, width: w, height: hh } });
    const px = await page.evaluate(async (b64) => {
      const img = new Image();
      img.src = "data:image/png;base64," + b64;
      await img.decode();
      const c = document.createElement("canvas");
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext("2d");
      g.drawImage(img, 0, 0);
      const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
      return { top: at(img.width >> 1, 5), mid: at(img.width >> 1, img.height >> 1), bottom: at(img.width >> 1, img.height - 5) };
    }, png.toString("base64"));
    const nearBlack = (c) => c.every((v, i) => Math.abs(v - [0x0b, 0x0a, 0x0d][i]) <= 3);
    assert.equal(nearBlack(px.top), bars, `${w}x${hh} top ${px.top}`);
    assert.equal(nearBlack(px.bottom), bars, `${w}x${hh} bottom ${px.bottom}`);
    assert.equal(nearBlack(px.mid), false, `${w}x${hh} middle ${px.mid}`);
    await page.context().close();
  }
});

test("a ghost is see-through blue behind the player, who stays solid and untinted", { skip }, async () => {
  const page = await probe(1280, 720);
  await page.evaluate(() => window.scene.ready(["pipa"]));
  const got = await page.evaluate((v) => {
    const s = window.scene;
    s.draw(v, { instant: true, ghosts: [{ ...v.players[0], id: "g" }] });
    const out = [];
    for (const holder of s.scene.children) {
      if (!holder.isGroup || ![420, 500].includes(holder.position.z)) continue;
      const mats = [];
      holder.traverse((n) => n.isMesh && mats.push(...[].concat(n.material)));
      out.push({
        z: holder.position.z,
        mats: mats.map((m) => ({ opacity: m.opacity, transparent: m.transparent, depthWrite: m.depthWrite, alphaTest: m.alphaTest, a2c: m.alphaToCoverage, emissive: m.emissive ? m.emissive.getHexString() : null, map: !!m.emissiveMap })),
      });
    }
    return out;
  }, desk([body()]));
  const ghost = got.find((b) => b.z === 420);
  const live = got.find((b) => b.z === 500);
  assert.ok(ghost && live, JSON.stringify(got.map((b) => b.z)));
  assert.ok(ghost.mats.length > 0);
  for (const m of ghost.mats) assert.deepEqual([m.opacity, m.transparent, m.depthWrite, m.alphaTest, m.a2c, m.emissive, m.map], [0.62, true, true, 0, false, "2a6fdb", false]);
  for (const m of live.mats) assert.notEqual(m.emissive, "2a6fdb");
  assert.ok(live.mats.every((m) => m.opacity === 1), "the live player is solid");
});

test("the pose follows the simulation's clock: a rolled-back tick shows the same pose, and the body stays on its box through the run cycle", { skip }, async () => {
  const page = await probe(1280, 720);
  await page.evaluate(() => window.scene.ready(["jolter"]));
  const got = await page.evaluate((v0) => {
    const { THREE } = window.Probe;
    const s = window.scene;
    const holder = () => s.scene.children.find((n) => n.isGroup && n.position.z === 500);
    const pose = () => {
      const q = [];
      holder().traverse((n) => n.isBone && q.push(...n.quaternion.toArray().map((x) => Math.round(x * 1e4))));
      return q.join(",");
    };
    const at = (animT, x) => {
      const v = structuredClone(v0);
      Object.assign(v.players[0], { animT, x });
      s.draw(v, { dt: 1 / 60 });
    };
    at(30, 300);
    const first = pose();
    at(42, 303);
    const later = pose();
    at(30, 300);
    const again = pose();
    // Across the run cycle the drawn body stays centred on its box.
    const drift = [];
    for (let t = 0; t < 120; t += 10) {
      at(t, 300);
      const box = new THREE.Box3().setFromObject(holder(), true);
      drift.push(Math.abs((box.min.x + box.max.x) / 2 - 320));
    }
    return { first, later, again, drift: Math.max(...drift), width: 40 };
  }, desk([body({ kit: "jolter", w: 40, h: 96, y: 756, anim: "run" })]));
  assert.notEqual(got.first, got.later, "the clip moves with animT");
  assert.equal(got.again, got.first);
  assert.ok(got.drift < 20, `the body drifts ${got.drift} px off its box's centre`);
});

test("a blink is drawn at its new place at once; a dance before its file arrived plays idle, then the dance", { skip }, async () => {
  const page = await probe(1280, 720);
  await page.evaluate(() => window.scene.ready(["jolter"]));
  const got = await page.evaluate(async (v0) => {
    const s = window.scene;
    const v = structuredClone(v0);
    s.draw(v, { dt: 1 / 60 });
    v.players[0].x = 900;
    v.players[0].anim = "dance1";
    s.draw(v, { dt: 1 / 60 });
    const first = s.measureBodies()[0];
    const clips = [first.clip];
    for (let i = 0; i < 600 && clips[clips.length - 1] !== "move_dance_robot"; i++) {
      await new Promise((r) => setTimeout(r, 50));
      s.draw(v, { dt: 1 / 60 });
      clips.push(s.measureBodies()[0].clip);
    }
    return { x: first.x, clips: [...new Set(clips)] };
  }, desk([body({ kit: "jolter", w: 40, h: 96, y: 756 })]));
  assert.equal(got.x, 920);
  assert.deepEqual(got.clips, ["mocap_idle_look", "move_dance_robot"]);
});
