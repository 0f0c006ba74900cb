// The steal objects on a hero's page, drawn over his body: a ball (three
// times a tennis ball's size), a spark orb and a card in his right hand, a
// bowl at his feet. looks maps the chase's object ids to these; what() says
// which object to show now and where ({object, at: 'hand' | 'feet'}, or null).
import { PX } from './rules.js';

const BALL = 0xdfff4f;
const SPARK = 0x8ff8ff;
const CARD = 0xf3efe6;
const BOWL = 0x8b1424;

const LOOKS = Object.freeze({
  ball: (T) => new T.Mesh(new T.SphereGeometry(1.5 * 0.038 * PX, 16, 12), new T.MeshLambertMaterial({ color: BALL })),
  orb: (T) => new T.Mesh(new T.SphereGeometry(0.045 * PX, 16, 12), new T.MeshBasicMaterial({ color: SPARK, transparent: true, opacity: 0.9 })),
  card: (T) => new T.Mesh(new T.BoxGeometry(0.11 * PX, 0.16 * PX, 1), new T.MeshBasicMaterial({ color: CARD })),
  // About 44 points across, open at the top.
  bowl: (T) => new T.Mesh(new T.CylinderGeometry(22, 15, 13, 28, 1, true), new T.MeshLambertMaterial({ color: BOWL, side: T.DoubleSide })),
});
export const STEAL_LOOKS = Object.freeze(Object.keys(LOOKS));

export function installStealProps(E, looks, what) {
  const { THREE, hero } = E;
  const meshes = new Map();
  const mesh = (id) => {
    if (!meshes.has(id)) {
      const m = LOOKS[looks[id]](THREE);
      m.renderOrder = 2;
      m.frustumCulled = false;
      E.scene.add(m);
      meshes.set(id, m);
    }
    return meshes.get(id);
  };
  E.stealShown = null;
  E.afterLook.push(() => {
    const p = what();
    const id = p && LOOKS[looks[p.object]] ? p.object : null;
    for (const [k, m] of meshes) m.visible = k === id;
    E.stealShown = id ? { object: id, at: p.at } : null;
    if (!id || !E.scene) return;
    const m = mesh(id);
    m.visible = true;
    if (p.at === 'feet') { m.position.set(hero.pos.x + hero.face * 0.55 * PX, hero.pos.y + 6.5, 40); return; }
    // Following his right hand, a little forward and up.
    const h = (E.wp && E.wp('R_Hand')) || { x: hero.pos.x + hero.face * 0.3 * PX, y: hero.pos.y + 0.75 * PX, z: 0 };
    m.position.set(h.x + hero.face * 0.01 * PX, h.y + 0.01 * PX, (h.z || 0) + 30);
  });
}
