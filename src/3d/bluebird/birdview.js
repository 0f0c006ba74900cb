// Her canvas: the kit's, only as large as the box around her and following
// her, so a picture handed over costs the web view her box and not the
// screen. It lets clicks through (she takes none) and lies above her branch.
import { installCanvas } from '../kit/canvas.js';

// Her click box (every bone, 8 round, 2 below the feet) and what her pacing
// follows; null while she is out of sight.
export function birdBox(E) {
  const b = E.hero;
  if (!b.shown || !E.holder.visible) return null;
  const body = E.bodyBox();
  if (!body) return null;
  // on the pointer the box's bottom keeps clear of its tip
  const click = E.fun ? E.fun.clickRect(body) : body;
  return { click, pts: [{ x: click[0], y: click[2] }, { x: click[1], y: click[3] }, { x: b.pos.x, y: b.feet }], foot: [b.pos.x, b.feet] };
}

export function installView(E, given) {
  installCanvas(E, given);
  Object.assign(E.canvas.style, { pointerEvents: 'none', zIndex: '2' });
  const { renderer, scene, camera, win } = E;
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
}
