// Stand-in for Corvan's studio light (3d/hero-corvan/studio.js), which the arena shares with
// his page: the same entry point and defaults, a plain hemisphere, key and rim instead of the
// prefiltered room. scene.js imports it in one line; that line points at the real module once
// it is in the bundle, and this file goes.
export const STUDIO = Object.freeze({
  toneMapping: "neutral",
  exposure: 1.1,
  envIntensity: 1,
  wall: 0.15,
  floor: 0.8,
  keyBox: 14,
  fillBox: 5,
  rimStrip: 9,
  key: 1.4,
  rim: 1.6,
  saturation: 1.25,
});

const TONE = { none: "NoToneMapping", aces: "ACESFilmicToneMapping", agx: "AgXToneMapping", neutral: "NeutralToneMapping" };

export function installStudio(THREE, renderer, scene, opts = {}) {
  const t0 = performance.now();
  const o = { ...STUDIO, ...opts };
  renderer.toneMapping = THREE[TONE[o.toneMapping]] ?? THREE.NoToneMapping;
  renderer.toneMappingExposure = o.exposure;
  // The room's light, roughly: a bright ceiling over a grey floor.
  const sky = new THREE.HemisphereLight(0xffffff, new THREE.Color(o.floor, o.floor, o.floor).multiplyScalar(0.5), 1.1 * o.envIntensity);
  scene.add(sky);
  const key = new THREE.DirectionalLight(0xfff4e8, o.key);
  key.position.set(-0.5, 1, 0.9);
  scene.add(key);
  const rim = new THREE.DirectionalLight(0xffffff, o.rim);
  rim.position.set(0.6, 0.6, -1);
  rim.visible = o.rim > 0;
  scene.add(rim);
  return { key, rim, ms: performance.now() - t0 };
}
