// Toffee's meal: a red bowl that pops up beside her on a free spot, the
// walk-up and the last few shuffled points (learned from her own strides),
// three bouts of eating or drinking with the neck lifted over the rim, a wash
// a step away and the bowl's fade; and the same bowl for the stage's steal.
import { CAT_PX, smooth } from './climb.js';
import { LIFE_YAW, TILT, MOVERS } from './cat.js';

export const PROFILE = Object.freeze([[0, 0], [0.1445, 0], [0.187, 0.0162], [0.2125, 0.081], [0.2006, 0.0864], [0.17, 0.027], [0, 0.0216]]);
export const BOWL_R = 0.2125;
export const BOWL_IN = 0.17;
export const WATER_R = 0.1768;
export const KIB_R = 0.02;
export const BOWL_AHEAD = 0.492;
export const FEED_STEP = 0.3;
export const FEED_STOP = 6;
export const FEED_AIM = 2;
export const DIP_Y = 40;
export const DIP_HEAD = 0.5;
export const DIP_RATE = 2.5;
// Her neck sits lower while she eats than the mouth's height over the
// ground: the lift that would put the mouth there would turn the neck over
// backwards, so it is kept to a nod.
export const DIP_MAX = 0.6;
export const STEAL_BOWL_KEEP_S = 3;
export const MOUTH = 'mouth';

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const f0 = (v) => Math.round(v).toString();

// The bowl's solid top at r model units from its centre (0 outside the rim).
export function bowlTop(r) {
  const P = PROFILE;
  const seg = (a, b) => { const [r0, h0] = P[a], [r1, h1] = P[b]; return h0 + ((h1 - h0) * (r - r0)) / (r1 - r0); };
  if (r <= P[5][0]) return seg(6, 5);
  if (r <= P[4][0]) return seg(5, 4);
  if (r <= P[3][0]) return seg(4, 3);
  return 0;
}

// Where the bowl goes when both sides are taken: a stance of hers near x
// whose bowl is clear of the pets, for the full margin then a quarter of it.
// Costs: ahead as she faces d, the other way 1000 + d when a turning spot is
// free ahead of her, else 2000 + d. Null: no stance at all.
export function stanceScan({ x, face, bounds, floor, reach, r, M, pets, free, carry }) {
  const [lo, hi] = bounds;
  const clear = (b, m) => b - r >= floor[0] && b + r <= floor[1] && !pets.some((p) => p.low && p.x0 < b + r + m && p.x1 > b - r - m);
  for (const m of [M, M / 4]) {
    let best = null;
    for (const f of [face, -face]) {
      for (let d = 0; d <= floor[1] - floor[0]; d += 1) {
        for (const s of d ? [x - d, x + d] : [x]) {
          if (s < lo || s > hi || !free(s, m)) continue;
          const b = s + f * reach;
          if ((b - x) * f < 0 || !clear(b, m)) continue;
          let cost;
          let turn = null;
          if (f === face) cost = (s - x) * face >= 0 ? d : 2000 + d;
          else {
            const t = s - f * carry;
            if (free(t, m) && (t - x) * face >= 0) { cost = 1000 + d; turn = t; } else cost = 2000 + d;
          }
          if (!best || cost < best.cost) best = { stance: s, bowl: b, face: f, cost, turn, m };
        }
        if (best && best.cost <= d) break;
      }
    }
    if (best) return best;
  }
  return null;
}

export function catMeal(E) {
  const { cat, THREE } = E;
  const log = (l) => E.log(l);
  const U = () => cat.U;
  const reach = () => BOWL_AHEAD * U() * Math.sin(LIFE_YAW);
  const learned = { runOut: 16, turnCarry: 30 };
  E.mealLearned = learned;
  const B = { shown: false, kind: 'food', x: 0, y: 0, fill: 1, pop: 0, fade: 1, leaving: false, steal: false, keep: 0, group: null, meal: null, fadeFor: 0.8, clearedSaid: '' };
  E.bowl = B;

  // ---- the bowl's meshes, made once ----
  function build() {
    if (B.group) return;
    const u = U();
    const g = new THREE.Group();
    g.rotation.x = TILT;
    const pts = PROFILE.map(([r, h]) => new THREE.Vector2(r * u, h * u));
    const mat = (o) => new THREE.MeshStandardMaterial({ transparent: true, ...o });
    B.mats = {
      bowl: mat({ color: 0xd81b3c, emissive: 0x5c0614, emissiveIntensity: 0.6, roughness: 0.32, metalness: 0.05, side: THREE.DoubleSide }),
      rim: mat({ color: 0xff7a88, emissive: 0xa02a3a, emissiveIntensity: 0.5, roughness: 0.3 }),
      water: mat({ color: 0x19b4f0, emissive: 0x06507a, emissiveIntensity: 0.5, roughness: 0.06, metalness: 0.15, opacity: 0.9 }),
      food: mat({ color: 0xe8a032, roughness: 0.7 }),
    };
    g.add(new THREE.Mesh(new THREE.LatheGeometry(pts, 48), B.mats.bowl));
    const rr = ((PROFILE[3][0] + PROFILE[4][0]) / 2) * u, rh = ((PROFILE[3][1] + PROFILE[4][1]) / 2) * u;
    const rim = new THREE.Mesh(new THREE.TorusGeometry(rr, 0.009 * u, 8, 48), B.mats.rim);
    rim.rotation.x = Math.PI / 2;
    rim.position.y = rh;
    g.add(rim);
    const water = new THREE.Mesh(new THREE.CircleGeometry(WATER_R * u, 48), B.mats.water);
    water.rotation.x = -Math.PI / 2;
    g.add(water);
    const food = new THREE.Group();
    const kib = new THREE.DodecahedronGeometry(KIB_R * u);
    let edge = 0;
    for (let i = 0; i < 48; i++) {
      const a = E.random() * 2 * Math.PI, r = Math.sqrt(E.random()) * 0.155 * u;
      const k = new THREE.Mesh(kib, B.mats.food);
      k.position.set(Math.cos(a) * r, (0.04 + E.random() * 0.02) * 1.35 * u, Math.sin(a) * r);
      k.rotation.set(E.random() * 6.3, E.random() * 6.3, E.random() * 6.3);
      food.add(k);
      edge = Math.max(edge, r);
    }
    B.pileEdge = edge;
    g.add(food);
    Object.assign(B, { group: g, water, food });
    g.visible = false;
    E.scene.add(g);
  }
  function show(x, y, kind, steal = false) {
    build();
    Object.assign(B, { shown: true, kind, x, y: y + 1, fill: 1, pop: 0, fade: 1, leaving: false, steal, keep: 0 });
    B.group.position.set(x, y + 1, BOWL_AHEAD * U() * Math.cos(LIFE_YAW));
    B.water.visible = kind === 'water';
    B.food.visible = kind === 'food';
    B.group.visible = true;
    B.group.scale.setScalar(0.01);
    if (E.bitsReset) E.bitsReset();
  }
  function hide() {
    B.shown = false;
    B.leaving = false;
    B.steal = false;
    if (B.group) B.group.visible = false;
    if (E.bitsClear) E.bitsClear();
  }
  E.bowlShows = () => B.shown;
  // The bowl's box joins her canvas while it shows.
  E.bowlBoxes = () => (B.shown ? [[B.x - (BOWL_R * 1.3 * U() + 16), B.x + (BOWL_R * 1.3 * U() + 16), B.y - 0.17 * U(), B.y + 0.2 * U()]] : []);

  // ---- each frame ----
  E.bowlStep = (dt) => {
    if (!B.shown) return;
    if (B.steal && B.keep && cat.clock > B.keep) { B.steal = false; B.leaving = true; }
    if (B.leaving) {
      B.fade -= dt / B.fadeFor;
      if (B.fade <= 0) { hide(); log('feed: interrupted, the bowl faded'); return; }
    }
    B.pop = Math.min(1, B.pop + 3.5 * dt);
    const p = B.pop;
    B.group.scale.setScalar(p < 1 ? Math.max(0.01, p * (1 + Math.sin(Math.PI * p) * 0.25 * (1 - p))) : 1);
    const u = U();
    B.food.scale.setScalar(Math.max(0.01, 0.3 + 0.7 * B.fill));
    B.food.position.y = -(1 - B.fill) * 0.025 * u;
    B.water.position.y = (0.022 + 0.023 * B.fill) * 1.35 * u;
    for (const k of ['bowl', 'rim', 'food']) B.mats[k].opacity = B.fade;
    B.mats.water.opacity = 0.9 * B.fade;
  };
  // A meal replaced by another task leaves the bowl fading, unless the steal holds it.
  E.runHooks.push(() => {
    if (B.shown && B.meal && !B.steal && !B.leaving) { B.leaving = true; B.fadeFor = 0.8; B.meal = null; }
    neck.lift = 0;
  });

  // ---- the neck lift over the rim ----
  const neck = { lift: 0, saved: null };
  E.endNeckLift = () => { neck.lift = 0; };
  const eatingClip = () => /^(Eating|Drinking|EatDrink)/.test(cat.clip || '');
  E.dipBack = () => {
    if (!neck.saved) return;
    for (const [b, q] of neck.saved) b.quaternion.copy(q);
    neck.saved = null;
  };
  E.dipLift = (dt) => {
    const n = E.bones.neck, h = E.bones.head, m = E.bones[MOUTH];
    if (!n || !h || !m) return;
    let want = 0;
    const side = new THREE.Vector3(1, 0, 0).applyQuaternion(E.yawG.getWorldQuaternion(new THREE.Quaternion()));
    if (B.shown && B.meal && B.meal === cat.task && eatingClip()) {
      const w = m.getWorldPosition(new THREE.Vector3()).sub(n.getWorldPosition(new THREE.Vector3()));
      w.addScaledVector(side, -w.dot(side));
      const R = w.length(), dy = w.y, dh = Math.hypot(w.x, w.z);
      const goal = DIP_Y - (n.getWorldPosition(new THREE.Vector3()).y - B.y);
      if (R > 1 && dy < goal) want = clamp(Math.asin(clamp(goal / R, -1, 1)) - Math.atan2(dy, dh), 0, DIP_MAX);
    }
    const d = want - neck.lift, s = DIP_RATE * dt;
    neck.lift += clamp(d, -s, s);
    if (Math.abs(neck.lift) < 0.003) { neck.lift = 0; return; }
    neck.saved = [[n, n.quaternion.clone()], [h, h.quaternion.clone()]];
    // a turn of -a about her own side axis lifts the nose
    const turn = (b, a) => {
      const qw = b.getWorldQuaternion(new THREE.Quaternion());
      const pq = b.parent.getWorldQuaternion(new THREE.Quaternion()).normalize();
      const r = new THREE.Quaternion().setFromAxisAngle(side, -a);
      b.quaternion.copy(pq.invert().multiply(r.multiply(qw))).normalize();
      b.updateMatrixWorld(true);
    };
    turn(n, neck.lift);
    turn(h, -DIP_HEAD * neck.lift);
  };
  E.neckLift = () => neck.lift;

  // ---- the meal ----
  const stepping = () => MOVERS.some((k) => { const a = E.act(k); return a && a.isRunning() && a.getEffectiveWeight() > 0.05; });
  function* settle() {
    let t = 0;
    while (t < 1 && stepping()) { yield; t += cat.dt; }
    yield* E.wait(0.1);
  }
  function pets() {
    return (E.apart ? E.apart.live() : []).map((p) => ({ x0: p.rect[0], x1: p.rect[1], low: p.rect[2] < cat.scr.floor + CAT_PX, name: p.name }));
  }
  // The bowl's spot: a free spot either side, else a stance scan, else the default.
  E.bowlSpot = () => {
    const [f0b, f1b] = E.floorBounds();
    const lo = f0b + 0.5 * CAT_PX, hi = f1b - 0.5 * CAT_PX;
    const x = cat.pos.x;
    const off = E.rnd(2.6, 4) * CAT_PX;
    const side = x + off > f1b ? -1 : x - off < f0b ? 1 : E.random() < 0.5 ? -1 : 1;
    const def = clamp(x + side * off, lo, hi);
    const cands = [];
    for (const s of [1, -1]) {
      const p = clamp(x + s * off, lo, hi);
      if (Math.abs(p - x) < 1.5 * CAT_PX) continue;
      const c = E.apart ? E.apart.spot(p, cat.scr.floor, lo, hi) : p;
      if (c !== null && c !== undefined) cands.push(c);
    }
    if (cands.length) return { x: cands[Math.floor(E.random() * cands.length)], way: 'the way is clear' };
    const r = BOWL_R * U();
    const M = E.apart ? E.apart.M : 16;
    const s = stanceScan({
      x, face: cat.face, bounds: E.bounds(), floor: [f0b, f1b], reach: reach(), r, M, pets: pets(), carry: learned.turnCarry,
      free: (v, m) => !E.apart || E.apart.free(v, cat.scr.floor, m),
    });
    if (s) return { x: s.bowl, way: 'her own side', turn: s.turn, stance: s.stance };
    log(`bowl: no spot clear of the pets on her stretch ${f0(lo)}-${f0(hi)}, the old spot`);
    return { x: def, way: 'the old spot' };
  };
  E.meal = function* feed(kind) {
    log(`feed: ${kind} bowl`);
    if (cat.support.kind === 'win') yield* E.climb.comeDown('feed');
    if (cat.support.kind !== 'floor') return;
    yield* E.toStand();
    yield* E.halt();
    const spot = E.bowlSpot();
    log(`bowl: spot ${f0(spot.x)} (${spot.way})`);
    show(spot.x, cat.scr.floor, kind === 'water' ? 'water' : 'food');
    const me = cat.task;
    B.meal = me;
    log(`bowl: shown, ${B.kind}`);
    yield* E.once('Idle_3', 0.3);
    // the walk-up
    const rch = reach();
    const f = Math.sign(B.x - cat.pos.x) || 1;
    const stop = B.x - f * (rch + 0.45 * CAT_PX);
    const stance = B.x - f * rch;
    if (spot.turn !== undefined && spot.turn !== null && f !== cat.face) {
      yield* E.walkTo(spot.turn);
    } else if (!((cat.pos.x - stop) * f >= 0 && (stance - cat.pos.x) * f >= -FEED_STOP)) {
      yield* E.walkTo(stop, Math.abs(B.x - cat.pos.x) > 3.3 * CAT_PX ? 'Trot_F_IP' : 'Walk_F_IP');
    }
    if (cat.face !== f) {
      const x0 = cat.pos.x;
      yield* E.turnTo(f);
      yield* E.halt();
      if (spot.turn !== undefined && spot.turn !== null) learned.turnCarry = clamp(f * (cat.pos.x - x0), 0, 60);
    }
    yield* settle();
    const gap = () => f * (B.x - cat.pos.x) - rch;
    for (let i = 0; i < 8 && gap() > FEED_STOP; i++) {
      const g0 = gap();
      E.play('Walk_F_IP', 0.3);
      let t = 0;
      while (t < FEED_STEP && gap() > learned.runOut + FEED_AIM) { yield; t += cat.dt; }
      const atStop = gap();
      yield* E.halt();
      yield* settle();
      void g0;
      learned.runOut = clamp(Math.max(atStop - gap(), 0.9 * learned.runOut), 6, 40);
    }
    log(`feed: stands ${f0(gap())} pt short of the spot (step run-out now ${f0(learned.runOut)} pt)`);
    log(`feed: at the bowl, mouth offset ${f0(B.x - cat.pos.x)} pt (target ${f0(f * rch)})`);
    // three bouts
    const bouts = [E.rnd(4, 5), E.rnd(4, 5), E.rnd(3.5, 4.5)];
    const T = bouts.reduce((s, v) => s + v, 0);
    let eaten = 0;
    const clip = B.kind === 'water' ? 'Drinking' : 'Eating';
    for (let i = 0; i < 3; i++) {
      yield* E.once('EatDrink_start', 0.3);
      E.play(clip, 0.3);
      let t = 0;
      while (t < bouts[i]) { yield; t += cat.dt; eaten += cat.dt; B.fill = Math.max(0, 1 - eaten / T); }
      yield* E.once('EatDrink_end', 0.3);
      if (i < 2) {
        E.play('Idle_1', 0.3);
        yield* E.wait(E.rnd(0.8, 1.4));
        if (E.random() < 0.6) yield* E.once('Idle_3');
      }
    }
    B.fill = 0;
    log(`feed: ate ${T.toFixed(1)} s in 3 bouts`);
    // a wash a step away
    yield* E.turnTo(-f);
    yield* E.walkTo(cat.pos.x - f * 0.7 * CAT_PX);
    yield* E.halt();
    yield* E.once('Lick', 0.3);
    // the bowl fades
    B.meal = null;
    let k = 0;
    while (k < 1.2) { yield; k += cat.dt; B.fade = Math.max(0, 1 - smooth(k / 1.2)); }
    hide();
    log('feed: done, bowl cleared');
    void me;
  };

  // ---- the steal's bowl ----
  E.stealBowlShow = () => {
    const [lo, hi] = E.bounds();
    const x = clamp(cat.pos.x + cat.face * 1.2 * CAT_PX, lo + 20, hi - 20);
    show(x, E.groundY(), 'food', true);
    B.meal = null;
    log('bowl: shown, the steal');
  };
  E.stealBowlHide = () => { B.steal = false; if (B.shown) hide(); log('bowl: put away, the steal'); };
  E.stealBowlGone = () => { if (B.steal && B.shown) hide(); };
  E.stealBowlBack = () => {
    if (B.shown && B.meal) return;
    const x = B.x || cat.pos.x;
    show(x, B.shown ? B.y - 1 : E.groundY(), 'food', true);
    B.keep = cat.clock + STEAL_BOWL_KEEP_S;
    B.fadeFor = 0.8;
  };
  E.stealBowlStep = (dt) => E.bowlStep(dt);
}
