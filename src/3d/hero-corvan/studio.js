// The studio light Corvan is seen in, shared with the arena's renderer: a
// small procedural room (grey walls, three bright unlit panels, a pale
// floor) prefiltered once into the scene's environment, tone mapping by
// name, a warm key light and a white rim. No files, no network, nothing per
// frame. opts override STUDIO (the arena passes rim 0).
export const STUDIO = Object.freeze({
  toneMapping: 'neutral',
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

const TONE = { none: 'NoToneMapping', aces: 'ACESFilmicToneMapping', agx: 'AgXToneMapping', neutral: 'NeutralToneMapping' };

// The room, seen from inside: a box 20 x 12 x 20 centred 4 up, the panels
// turned to face (0, 1, 0), a 20 x 20 floor at -1.9.
export function studioRoom(THREE, o) {
  const room = new THREE.Scene();
  const grey = (v) => new THREE.Color(v, v, v);
  const box = new THREE.Mesh(new THREE.BoxGeometry(20, 12, 20), new THREE.MeshBasicMaterial({ color: grey(o.wall), side: THREE.BackSide }));
  box.position.set(0, 4, 0);
  room.add(box);
  const panel = (w, h, x, y, z, v) => {
    const m = new THREE.Mesh(new THREE.BoxGeometry(w, h, 0.1), new THREE.MeshBasicMaterial({ color: grey(v), toneMapped: false }));
    m.position.set(x, y, z);
    m.lookAt(0, 1, 0);
    room.add(m);
  };
  panel(4, 4, -4.5, 6, 6, o.keyBox);
  panel(3, 3, 6, 3, 5, o.fillBox);
  panel(10, 2, 0, 5, -8, o.rimStrip);
  const floor = new THREE.Mesh(new THREE.PlaneGeometry(20, 20), new THREE.MeshBasicMaterial({ color: grey(o.floor) }));
  floor.rotation.x = -Math.PI / 2;
  floor.position.y = -1.9;
  room.add(floor);
  return room;
}

export function installStudio(THREE, renderer, scene, opts = {}) {
  const now = () => (typeof performance !== 'undefined' ? performance.now() : Date.now());
  const t0 = now();
  const o = { ...STUDIO, ...opts };
  renderer.toneMapping = THREE[TONE[o.toneMapping]] ?? THREE.NoToneMapping;
  renderer.toneMappingExposure = o.exposure;
  const room = studioRoom(THREE, o);
  let env = null;
  try {
    const pmrem = new THREE.PMREMGenerator(renderer);
    env = pmrem.fromScene(room, 0.04);
    scene.environment = env.texture;
    if ('environmentIntensity' in scene) scene.environmentIntensity = o.envIntensity;
    pmrem.dispose();
  } catch (e) {
    // No GL to prefilter with (a test's stand-in renderer): lights only.
    env = null;
  }
  room.traverse((m) => { if (m.geometry) m.geometry.dispose(); if (m.material) m.material.dispose(); });
  const key = new THREE.DirectionalLight(0xfff4e8, o.key);
  key.position.set(-0.5, 1, 0.9);
  scene.add(key);
  const rim = new THREE.DirectionalLight(0xffffff, o.rim);
  rim.position.set(0.6, 0.6, -1);
  rim.visible = o.rim > 0;
  scene.add(rim);
  return { key, rim, ms: now() - t0, env: !!env };
}
