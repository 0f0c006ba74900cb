// The canvas and its renderer: a canvas only as large as his body needs,
// placed over him on the page, and the picture drawn on the web view's own
// refresh. Also the click box his body gives, posted ten times a second.
import { PX, TILT, inside, canvasView } from './rules.js';
import { drawPacer, rendererPolicy, glRendererName } from './pacing.js';

const BOX_BONES = ['Pelvis', 'Head', 'L_Hand', 'R_Hand', 'L_ToeBase', 'R_ToeBase'];

export function installCanvas(E, given) {
  const { THREE, win, doc, hero, cfg } = E;
  // The web view may composite a canvas again between two timer frames; a
  // kept buffer shows the last frame then instead of a cleared one.
  // The shell tells the renderer's real name; the page's own look sees a masked one.
  const gl = given && !win.__glRenderer ? null : rendererPolicy(win.__glRenderer || glRendererName(doc));
  if (gl) E.log(`renderer: ${gl.name || 'unknown'}, antialias ${gl.antialias ? 'on' : 'off'}`);
  // What a page may spare a software renderer (an unknown one counts as a card).
  E.gl = gl || rendererPolicy('');
  const renderer = given || new THREE.WebGLRenderer({ alpha: true, antialias: gl.antialias, premultipliedAlpha: true, powerPreference: 'low-power', preserveDrawingBuffer: true });
  renderer.setPixelRatio(win.devicePixelRatio || 1);
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.setClearColor(0x000000, 0);
  const canvas = renderer.domElement;
  canvas.style.position = 'fixed';
  canvas.style.left = '0';
  canvas.style.top = '0';
  canvas.style.pointerEvents = 'auto';
  // Shown once it has a place over the body (see showView).
  canvas.style.display = 'none';
  doc.body.appendChild(canvas);
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, 1, 1, 0, -5000, 5000);
  camera.position.set(0, 0, 2000);
  // holder: where he stands and his roll; tilt: the view's tilt; yawG: his turn.
  const holder = new THREE.Group();
  const tilt = new THREE.Group();
  tilt.rotation.x = TILT;
  const yawG = new THREE.Group();
  holder.add(tilt);
  tilt.add(yawG);
  scene.add(holder);
  cfg.light(THREE, scene);
  Object.assign(E, { renderer, canvas, scene, camera, holder, tilt, yawG });

  let view = [0, 0, 1, 1];
  let bigFor = 0;
  let foot = null;
  // The click box from the body's points. A character whose bones are not a
  // walker's gives its own (cfg.bodyBox: { click, pts, foot }, null while
  // out of sight).
  function walkerBox() {
    const ps = BOX_BONES.map(E.wp).filter(Boolean);
    if (!ps.length) return undefined;
    const xs = ps.map((v) => v.x);
    const ys = ps.map((v) => v.y);
    return { click: [Math.min(...xs) - 0.18 * PX, Math.max(...xs) + 0.18 * PX, Math.min(...ys) - 0.08 * PX, Math.max(...ys) + 0.26 * PX], pts: ps };
  }
  // The canvas follows the click box and shrinks back when it has been far
  // too large for 45 frames.
  E.fit = () => {
    const body = cfg.bodyBox ? cfg.bodyBox(E) : walkerBox();
    if (body === undefined) return;
    if (body === null) { hero.click = null; hero.bodyPts = null; return; }
    const { click } = body;
    hero.click = click;
    hero.bodyPts = body.pts;
    foot = body.foot || null;
    const draw = [click[0] - 0.25 * PX, click[1] + 0.25 * PX, click[2] - 0.2 * PX, click[3] + 0.2 * PX];
    if (E.drawExtent) E.drawExtent(draw);
    // What else the character draws in his canvas (a second figure).
    for (const b of cfg.drawBoxes ? cfg.drawBoxes(E) : []) {
      draw[0] = Math.min(draw[0], b[0]); draw[1] = Math.max(draw[1], b[1]);
      draw[2] = Math.min(draw[2], b[2]); draw[3] = Math.max(draw[3], b[3]);
    }
    const area = (draw[1] - draw[0]) * (draw[3] - draw[2]);
    bigFor = view[2] * view[3] > 3 * area ? bigFor + 1 : 0;
    // The view is clamped to the screen, so what lies off it is never asked
    // of the view: his feet below the screen's bottom edge would refit (and
    // resize) the canvas at every frame he walks.
    const seen = [Math.max(0, draw[0]), Math.min(hero.scr.w, draw[1]), Math.max(0, draw[2]), Math.min(hero.scr.h, draw[3])];
    if (!inside(seen, view) || bigFor > 45) {
      bigFor = 0;
      // cfg.canvasPx: a smaller margin for a body whose reach is all in its draw box
      view = canvasView(draw, hero.scr, cfg.canvasPx);
    }
  };
  // The canvas takes a new view only when it is drawn: a resize clears it.
  let shown = [0, 0, 0, 0];
  function showView() {
    // Only while the body is in sight: the page's view on the stage holds
    // every canvas shown, and one not yet placed (at the page's corner) or
    // left where a body went out of sight held a view many times its size.
    const display = hero.click ? '' : 'none';
    if (canvas.style.display !== display) canvas.style.display = display;
    if (view[2] !== shown[2] || view[3] !== shown[3]) renderer.setSize(view[2], view[3]);
    if (view[0] !== shown[0] || view[1] !== shown[1] || view[3] !== shown[3] || hero.scr.h !== shown.h) {
      canvas.style.transform = `translate(${view[0]}px, ${hero.scr.h - view[1] - view[3]}px)`;
    }
    shown = view.slice();
    shown.h = hero.scr.h;
    camera.left = view[0];
    camera.right = view[0] + view[2];
    camera.bottom = view[1];
    camera.top = view[1] + view[3];
    camera.updateProjectionMatrix();
  }
  // The behaviour steps on its timer; the picture is handed to the web view
  // on its own refresh, so it never composites a half-made canvas.
  // A pose that barely changes is drawn less often: each picture handed over
  // makes the web view composite the stage again.
  // Out of sight (a null click box) the canvas is cleared once.
  let pacer = drawPacer();
  let drewNone = false;
  E.drawPaced = (now) => {
    if (hero.click === null) {
      if (!drewNone) { drewNone = true; pacer = drawPacer(); E.draw(); }
      return;
    }
    drewNone = false;
    // A character may watch more of its body than its box's points, and then
    // draw a calm pose less often (cfg.pacePoints, cfg.drawSlowMs).
    const pts = cfg.pacePoints ? cfg.pacePoints(E) : hero.bodyPts;
    const slowMs = cfg.drawSlowMs ? cfg.drawSlowMs(E) : undefined;
    if (pacer.next(now, { pts, held: hero.mode === 'drag', view: [...view, hero.scr.h], slowMs })) E.draw();
  };
  // A view of its own that is resized may come back without the picture
  // (the page's place moved it): it is drawn again at once.
  if (typeof win.addEventListener === 'function') win.addEventListener('resize', () => E.draw());
  let drawAsked = false;
  E.draw = () => {
    if (drawAsked) return;
    drawAsked = true;
    win.requestAnimationFrame(() => {
      drawAsked = false;
      try {
        const r0 = win.performance.now();
        showView();
        renderer.render(scene, camera);
        E.perf.render += win.performance.now() - r0;
        E.perfRender(win.performance.now() - r0);
        E.perf.draws += 1;
      } catch (e) {
        hero.errors += 1;
      } finally {
        if (E.rig) E.rig.undo();
      }
    });
  };

  // Out of sight the box is told as empty, once, so the stage takes no
  // clicks where he was.
  let rectT = 0;
  let toldNone = true;
  E.tellRect = (dt) => {
    rectT += dt;
    if (rectT < 0.1) return;
    // Keep the rest: three frames of 1/30 s add up to a hair under 0.1 s.
    if (hero.click === null) {
      rectT = Math.min(rectT - 0.1, 0.1);
      if (!toldNone) E.post('rect', [0, 0, 0, 0]);
      toldNone = true;
      return;
    }
    if (!hero.click) return;
    rectT = Math.min(rectT - 0.1, 0.1);
    toldNone = false;
    E.post('rect', hero.click);
    const [x, y] = foot || [hero.pos.x, hero.pos.y];
    if (E.apart) E.apart.mine(hero.click, x, y);
  };
}
