// The arena renderer's cost in headless Chromium on software GL (the built bundle's models):
// the first frame after opening (scene made, wallpaper and four companions loaded, one frame
// drawn), then per-frame time (p50, p95; each frame finished on the GL side) drawing four
// bodies and 16 windows at 1280 x 720. Beside it, a peer measured in the same run: plain
// three.js drawing the same four models playing a clip, over 16 flat planes, with the same
// renderer settings.
//
//   node bench/arena-page.mjs [frames, default 300]
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { startHarness, SRC } from "../tests/browser/harness.mjs";

const ROOT = path.resolve(SRC, "..");
const PROBE = path.join(ROOT, "tests", "arena", "page", "root");
const BUILT = ["build-test/dist", "build/dist", "dist"].map((d) => path.join(ROOT, d)).find((d) => fs.existsSync(path.join(d, "3d", "bluebird", "pipa.glb")));
if (!BUILT) {
  console.error("no built bundle with models (build-test/dist, build/dist or dist): build first");
  process.exit(1);
}
const FRAMES = Number(process.argv[2]) || 300;
const CSP = "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self' blob:";

const h = await startHarness({ roots: [PROBE, SRC, BUILT], viewport: { width: 1280, height: 720 }, csp: CSP });
const stats = (a) => {
  const s = [...a].sort((x, y) => x - y);
  const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))];
  return { p50: q(0.5), p95: q(0.95), max: s[s.length - 1] };
};
const ms = (x) => x.toFixed(2).padStart(7) + " ms";

try {
  const page = await h.open("arena/scene-probe.html", { bridge: false });
  page.setDefaultTimeout(120000);
  await page.waitForFunction(() => !!window.Probe);
  const arena = await page.evaluate(async (n) => {
    const t0 = performance.now();
    window.Probe.open(1280, 720);
    const s = window.scene;
    const kits = ["pipa", "toffee", "jolter", "corvan"];
    await s.ready(kits);
    const gl = s.renderer.getContext();
    s.draw(window.Probe.fakeView({ tick: 0 }), { dt: 1 / 60 });
    gl.finish();
    const first = performance.now() - t0;
    // Past the dance files' loading, so every frame draws the same work.
    for (let i = 0; i < 60; i++) s.draw(window.Probe.fakeView({ tick: i }), { dt: 1 / 60 });
    await new Promise((r) => setTimeout(r, 2000));
    const times = [];
    for (let i = 0; i < n; i++) {
      const v = window.Probe.fakeView({ tick: 60 + i });
      const a = performance.now();
      s.draw(v, { dt: 1 / 60 });
      gl.finish();
      times.push(performance.now() - a);
    }
    return { first, times, bodies: s.measureBodies().length, gl: gl.getParameter(gl.RENDERER) };
  }, FRAMES);

  const peerPage = await h.open("arena/scene-probe.html", { bridge: false });
  peerPage.setDefaultTimeout(120000);
  await peerPage.waitForFunction(() => !!window.Probe);
  const peer = await peerPage.evaluate(async (n) => {
    const { THREE } = window.Probe;
    const { GLTFLoader } = await import("../3d/lib/three-gltf-loader.js");
    const { MeshoptDecoder } = await import("../3d/lib/meshopt_decoder.mjs");
    const t0 = performance.now();
    const canvas = document.getElementById("c");
    canvas.style.width = "1280px";
    canvas.style.height = "720px";
    const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
    renderer.outputColorSpace = THREE.SRGBColorSpace;
    renderer.setSize(1280, 720, false);
    const scene = new THREE.Scene();
    const camera = new THREE.OrthographicCamera(0, 1600, 0, -900, -3000, 3000);
    camera.position.z = 1000;
    scene.add(new THREE.HemisphereLight(0xffffff, 0x666666, 1.1), new THREE.DirectionalLight(0xffffff, 1.4));
    const view = window.Probe.fakeView({ tick: 0 });
    for (const w of view.windows) {
      const m = new THREE.Mesh(new THREE.PlaneGeometry(w.w, w.h), new THREE.MeshBasicMaterial({ color: 0x2b2a33 }));
      m.position.set(w.x + w.w / 2, -(w.y + w.h / 2), -600 + w.z * 20);
      scene.add(m);
    }
    const loader = new GLTFLoader();
    loader.setMeshoptDecoder(MeshoptDecoder);
    const files = ["bluebird/pipa.glb", "cat-toffee/catsimple_fur.glb", "hero-jolter/jolter.glb", "hero-corvan/corvan.glb"];
    const mixers = [];
    const gltfs = await Promise.all(files.map((f) => loader.loadAsync("../3d/" + f)));
    gltfs.forEach((g, i) => {
      const p = view.players[i];
      const box = new THREE.Box3().setFromObject(g.scene);
      g.scene.scale.setScalar(p.h / Math.max(1e-6, box.max.y - box.min.y));
      g.scene.position.set(p.x + p.w / 2, -(p.y + p.h), 500);
      scene.add(g.scene);
      const mixer = new THREE.AnimationMixer(g.scene);
      if (g.animations[0]) mixer.clipAction(g.animations[0]).play();
      mixers.push(mixer);
    });
    const gl = renderer.getContext();
    renderer.render(scene, camera);
    gl.finish();
    const first = performance.now() - t0;
    const times = [];
    for (let i = 0; i < n; i++) {
      const a = performance.now();
      for (const m of mixers) m.update(1 / 60);
      renderer.render(scene, camera);
      gl.finish();
      times.push(performance.now() - a);
    }
    return { first, times };
  }, FRAMES);

  const a = stats(arena.times);
  const p = stats(peer.times);
  console.log(`arena page, ${arena.bodies} bodies and 16 windows, 1280 x 720, ${FRAMES} frames on ${arena.gl}`);
  console.log(`  first frame after opening     arena ${ms(arena.first)}   peer ${ms(peer.first)}`);
  console.log(`  frame time p50                arena ${ms(a.p50)}   peer ${ms(p.p50)}`);
  console.log(`  frame time p95                arena ${ms(a.p95)}   peer ${ms(p.p95)}`);
  console.log(`  frame time max                arena ${ms(a.max)}   peer ${ms(p.max)}`);
  console.log("  (peer: plain three.js, the same four models playing a clip over 16 flat planes)");
} finally {
  await h.close();
}
