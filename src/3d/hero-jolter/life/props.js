// The props of his moves, each frame after the mixer: the football over the
// kick-ups' touches, the racket in his right hand, the tennis ball only
// around a swing's measured hit.
import { kickBall } from './move-set.js';

export function installProps(E, tp) {
  const { THREE, hero } = E;
  const J = E.jolter;
  let props = null;
  const v = new THREE.Vector3();
  const build = () => {
    if (props || !tp || !E.model) return props;
    const H = hero.hUnits;
    props = tp.make(THREE, H);
    J.props = props;
    E.model.add(props.football, props.ball);
    const hand = E.bones.R_Hand;
    // The racket in the hand, in model units: the hand bone carries the model's scale.
    if (hand) { hand.add(props.racket); props.grip(new THREE.Vector3(0, 0, 0), new THREE.Euler(0, 0, 0)); } else E.model.add(props.racket);
    return props;
  };
  E.afterLook.push(() => {
    const m = J.moves && J.moves.move;
    if (!J.prop && !(props && (props.football.visible || props.racket.visible || props.ball.visible))) return;
    const p = build();
    if (!p) return;
    p.football.visible = false;
    p.ball.visible = false;
    p.racket.visible = J.prop === 'racket';
    if (!m || !E.action || hero.clip !== m.clip) return;
    const len = E.clipLen(m.clip);
    const rec = m.rec;
    if (J.prop === 'ball' && rec && rec.kicks && rec.kicks.length && rec.contacts) {
      const q = kickBall(rec, E.action.time, len, hero.hUnits, tp.SIZE.football * hero.hUnits);
      p.football.position.set(q[0], q[1], q[2]);
      p.football.visible = true;
    }
    const hit = J.m.hit[m.clip];
    if (J.prop === 'racket' && m.swing && Number.isFinite(hit)) {
      const t = E.action.time - hit;
      const hand = E.wp('R_Hand');
      const lh = E.wp('L_Hand');
      if (!hand) return;
      let w = null;
      if (t >= 0 && t < 0.5) w = [hand.x + hero.face * 3 * 120 * t, hand.y + 0.8 * 120 * t - 2 * 120 * t * t, hand.z];
      else if (t < 0 && m.clip === 'move_tennis_serve' && t >= -1 && lh) {
        const u = t + 1;
        w = tp.arc([lh.x, lh.y, lh.z], [hand.x, hand.y, hand.z], 0.5 * 120, u);
      } else if (t < 0 && t >= -0.6) {
        const u = (t + 0.6) / 0.6;
        const a = [hand.x + hero.face * 1.6 * 120, hand.y + 0.2 * 120, hand.z];
        w = [a[0] + (hand.x - a[0]) * u, a[1] + (hand.y - a[1]) * u, hand.z];
      }
      if (w) {
        p.ball.position.copy(E.model.worldToLocal(v.set(w[0], w[1], w[2])));
        p.ball.visible = true;
      }
    }
  });
}
