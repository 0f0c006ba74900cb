// Her one screen-sized canvas: a click-through layer above the branch in
// which each frame only the boxes around her are cleared and drawn (the last
// frame's and this one's), so the rest of the screen costs nothing. Also the
// click box she tells ten times a second.
import { drawPacer, rendererPolicy, glRendererName } from '../kit/pacing.js';

export const VW = 350;
export const VH = 330;
export const VB = 115;

// The box drawn around a bird whose feet are at (x, feet): [x0, x1, y0, y1].
export function drawBox(x, feet) {
  const x0 = Math.round(x - VW / 2);
  const y0 = Math.round(feet - VB);
  return [x0, x0 + VW, y0, y0 + VH];
}
const overlap = (a, b) => a[0] < b[1] && b[0] < a[1] && a[2] < b[3] && b[2] < a[3];
// Overlapping boxes become their union until none overlap.
export function mergeBoxes(boxes) {
  const out = boxes.map((b) => b.slice());
  for (let again = true; again;) {
    again = false;
    for (let i = 0; i < out.length && !again; i++) {
      for (let j = i + 1; j < out.length; j++) {
        if (!overlap(out[i], out[j])) continue;
        const a = out[i], b = out[j];
        out[i] = [Math.min(a[0], b[0]), Math.max(a[1], b[1]), Math.min(a[2], b[2]), Math.max(a[3], b[3])];
        out.splice(j, 1);
        again = true;
        break;
      }
    }
  }
  return out;
}
// A box cut to the screen; null when nothing is left.
export function clampBox(b, w, h) {
  const c = [Math.max(0, b[0]), Math.min(w, b[1]), Math.max(0, b[2]), Math.min(h, b[3])];
  return c[1] > c[0] && c[3] > c[2] ? c : null;
}
// What one frame does: the boxes cleared and the boxes drawn.
export function framePlan(last, boxes, w, h) {
  const now = mergeBoxes(boxes);
  const clear = [...last, ...now].map((b) => clampBox(b, w, h)).filter(Boolean);
  return { clear, draw: now.map((b) => clampBox(b, w, h)).filter(Boolean), now };
}
// The canvas buffer's bytes for a screen (four bytes a pixel at the pixel ratio).
export const bufferBytes = (w, h, dpr) => Math.round(w * dpr) * Math.round(h * dpr) * 4;

export function installView(E, given) {
  const { THREE, win, doc, cfg } = E;
  const b = E.hero;
  // On a renderer that draws on the processor a screen-sized multisampled
  // buffer would cost every frame the whole screen: no antialiasing there.
  const gl = given ? null : rendererPolicy(win.__glRenderer || glRendererName(doc));
  if (gl) E.log(`renderer: ${gl.name || 'unknown'}, antialias ${gl.antialias ? 'on' : 'off'}`);
  const renderer = given || new THREE.WebGLRenderer({ alpha: true, antialias: gl.antialias, premultipliedAlpha: true, powerPreference: 'low-power' });
  renderer.setPixelRatio(win.devicePixelRatio || 1);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.setClearColor(0x000000, 0);
  renderer.autoClear = false;
  const canvas = renderer.domElement;
  Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0', pointerEvents: 'none', zIndex: '2' });
  doc.body.appendChild(canvas);
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -3000, 3000);
  camera.position.set(0, 0, 1000);
  const holder = new THREE.Group();
  const tilt = new THREE.Group();
  const yawG = new THREE.Group();
  holder.add(tilt);
  tilt.add(yawG);
  scene.add(holder);
  cfg.light(THREE, scene);
  Object.assign(E, { renderer, canvas, scene, camera, holder, tilt, yawG });

  let sized = '';
  E.sizeCanvas = () => {
    const s = b.scr;
    const key = [s.w, s.h, s.floor, s.menu].join('x');
    if (key === sized) return false;
    sized = key;
    renderer.setSize(s.w, s.h);
    return true;
  };
  E.noRender = false;
  let last = [];
  const area = { frames: 0, px: 0 };
  E.viewStats = area;
  // The boxes of every shown bird (one on the stage).
  const birds = () => (b.shown && holder.visible && Number.isFinite(b.feet) ? [drawBox(b.pos.x, b.feet)] : []);
  // The picture is handed over on the web view's own refresh, like every
  // companion's: drawn on her timer it would crowd the others' refresh out
  // and could be composited half made.
  let drawAsked = false;
  E.draw = () => {
    if (drawAsked || E.noRender) return;
    drawAsked = true;
    win.requestAnimationFrame(() => {
      drawAsked = false;
      try { drawNow(); } catch (e) { b.errors += 1; }
    });
  };
  function drawNow() {
    const r0 = win.performance.now();
    const { w, h } = b.scr;
    const plan = framePlan(last, birds(), w, h);
    renderer.setScissorTest(true);
    for (const c of plan.clear) {
      renderer.setScissor(c[0], c[2], c[1] - c[0], c[3] - c[2]);
      renderer.clear();
    }
    for (const d of plan.draw) {
      camera.left = d[0]; camera.right = d[1]; camera.bottom = d[2]; camera.top = d[3];
      camera.updateProjectionMatrix();
      renderer.setViewport(d[0], d[2], d[1] - d[0], d[3] - d[2]);
      renderer.setScissor(d[0], d[2], d[1] - d[0], d[3] - d[2]);
      renderer.render(scene, camera);
      area.px += (d[1] - d[0]) * (d[3] - d[2]);
    }
    renderer.setScissorTest(false);
    area.frames += 1;
    last = plan.now;
    E.perf.render += win.performance.now() - r0;
    E.perfRender(win.performance.now() - r0);
    E.perf.draws += 1;
  }
  // A pose that barely changes is drawn less often; a bird that went out of
  // sight has its last box cleared once.
  const pacer = drawPacer();
  let drewNone = true;
  E.drawPaced = (now) => {
    const shown = birds().length > 0;
    if (!shown) { if (!drewNone) { drewNone = true; E.draw(); } return; }
    drewNone = false;
    const box = b.click;
    const pts = box ? [{ x: box[0], y: box[2] }, { x: box[1], y: box[3] }, { x: b.pos.x, y: b.feet }] : null;
    if (pacer.next(now, { pts, held: b.mode === 'held', view: [b.scr.w, b.scr.h] })) E.draw();
  };
  // Her shaders and textures made ready at load: on a processor-drawn
  // renderer her first picture would otherwise stall every page of the
  // stage for a second or more.
  E.warmUp = () => {
    const t0 = win.performance.now();
    try {
      if (typeof renderer.compile === 'function') renderer.compile(scene, camera);
      if (typeof renderer.initTexture === 'function') {
        scene.traverse((o) => {
          const m = o.material;
          if (m && m.map) renderer.initTexture(m.map);
        });
      }
    } catch (e) {
      return;
    }
    E.log(`bird: drawing made ready in ${Math.round(win.performance.now() - t0)} ms`);
  };
  E.fit = () => {
    if (!b.shown || !holder.visible) { b.click = null; return; }
    b.click = E.bodyBox();
  };
  // Out of sight her box is told as empty, once, so the stage takes no
  // clicks where she was.
  let rectT = 0;
  let toldNone = true;
  E.tellRect = (dt) => {
    rectT += dt;
    if (rectT < 0.1) return;
    rectT = Math.min(rectT - 0.1, 0.1);
    if (!b.click) {
      if (!toldNone) E.post('rect', [0, 0, 0, 0]);
      toldNone = true;
      return;
    }
    toldNone = false;
    E.post('rect', b.click);
    if (E.apart) E.apart.mine(b.click, b.pos.x, b.feet);
  };
}
