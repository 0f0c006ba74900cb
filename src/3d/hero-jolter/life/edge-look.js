// The look while he runs a screen edge, where the look layer rests: the
// pointer heard lately near his head, else the point clicked on him a moment
// ago; eased in and out, never more than a small turn, the neck taking part.
import { PX, clamp } from '../../kit/rules.js';

export const EDGE_LOOK = Object.freeze({ heard: 2, near: 2.6, out: 0.8, click: 1.2, rate: 3, max: 0.6, neck: 0.4 });

// The point looked at, [x, y, out of the screen], or null.
export function edgeLookPoint({ clock, pointer, click, head }) {
  const P = pointer;
  if (P && head && clock - P.t <= EDGE_LOOK.heard && Math.hypot(P.x - head.x, P.y - head.y) <= EDGE_LOOK.near * PX) return [P.x, P.y, EDGE_LOOK.out * PX];
  if (click && clock < click.until) return [click.x, click.y, 0.4 * PX];
  return null;
}
export const easeLook = (w, on, dt) => w + clamp((on ? 1 : 0) - w, -EDGE_LOOK.rate * dt, EDGE_LOOK.rate * dt);

export function installEdgeLook(E) {
  const { hero } = E;
  const L = { w: 0, point: null, turned: 0, click: null };
  E.jolter.edgeLook = L;
  E.edgeLookClick = (x, y) => { L.click = { x, y, until: hero.clock + EDGE_LOOK.click }; };
  E.afterLook.push((dt) => {
    const c = hero.climbing;
    if (!c || !c.edge || !E.rig) { L.w = 0; L.point = null; L.turned = 0; return; }
    const head = E.rig.headPoint();
    const p = edgeLookPoint({ clock: hero.clock, pointer: E.look && E.look.pointer, click: L.click, head });
    // Easing out keeps turning toward the last point.
    if (p) L.point = { x: p[0], y: p[1], z: head.z + p[2] };
    L.w = easeLook(L.w, !!p, dt);
    L.turned = L.w > 0 && L.point ? E.rig.toward(L.point, EDGE_LOOK.max, L.w, EDGE_LOOK.neck) : 0;
  });
}
