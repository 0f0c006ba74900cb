// Toffee's moves between surfaces, flown from the planner's plans: the leap
// (from beside, top to top, the clean spring from in front), the catch on a
// lip with its climb up the face and the pull-over, the jump down, the bail
// from a closing window and the hop over a pet. Each move is checked every
// frame: before the spring a failed check ends it where she stands, in the
// air it becomes a drop to the floor.
import { CAT_PX, G, LIPS, FRONT_FWD, SKIN, smooth, leapClip } from './climb.js';
import { legIK, legsOf } from './ik.js';

export const IMPACT_JUMP = 1406;
export const IMPACT_LEAP = 850;
export const SQZ_MAX = 1.75;
export const LOOK_PITCH = 0.22;
export const NOSE = 0.42;
export const LOOK_UP = 0.2;
export const CLAW_FROM = 0.8;
export const CLAW_TO = 4.0;
export const HIND_STEP = 0.26;
export const HIND_LIFT = 2.5;
export const LEG_FULL = 0.94;
export const TOP_FULL = 0.88;
export const HIND_LAND = 0.5;
export const DRIFT_V = 30;
// Each front paw's stroke hands its pull to the hind paw across from it, the
// order of a cat going up a trunk.
export const PAIR = Object.freeze({ fL: 'bR', fR: 'bL' });
export const landScale = (v, ref) => Math.max(1, v / ref);

const clamp = (v, lo, hi) => (v < lo ? lo : v > hi ? hi : v);
const f0 = (v) => Math.round(v).toString();

export function flyMoves(S, M) {
  const { cat, E } = S;
  const log = (l) => S.log(l);
  Object.assign(M, { plan: null, tag: null, preLaunch: false, clinging: false, gripHold: false, yaw: null, pitch: 0, sqz: 1, hook: null, air: 0 });

  M.inAir = () => cat.pose === 'air' || M.clinging;
  const lifeYaw = (f) => f * S.LIFE_YAW;
  const poll = () => S.post('poll', cat.support.kind === 'win');

  function end(why) {
    const was = M.state;
    M.state = 'none';
    M.clinging = false;
    M.gripHold = false;
    M.tag = null;
    for (const n of ['SharpenClaws_Vert', 'JumpUp3_end_IP']) { const a = S.act(n); if (a) a.paused = false; }
    M.yaw = null;
    M.pitch = 0;
    M.sqz = 1;
    M.bounds = null;
    M.plan = null;
    M.hook = null;
    cat.locked = false;
    M.preLaunch = false;
    if (was === 'over' && S.apart) S.apart.release();
    poll();
    log(`climb: ${was} ended: ${why}`);
  }
  M.end = end;
  M.cleanup = () => {
    if (M.state !== 'none' || M.yaw !== null || M.pitch !== 0) end('replaced');
  };
  M.yawFor = (yaw) => (M.yaw !== null ? M.yaw : yaw);
  M.applyBody = () => {
    if (!M.pitchG) return;
    M.pitchG.rotation.x = M.pitch;
    const s = M.sqz;
    M.squashG.scale.set(1 + (1 - s) * 0.5, 1, s);
  };
  // The leg solver's turns are undone on the bones the clips did not write
  // again this frame, so a solve never outlives its move.
  const ik = legIK(S.THREE, { skin: SKIN });
  let legs = null;
  const legBones = () => {
    if (!legs) legs = legsOf(S.bones);
    return Object.values(legs).flatMap((L) => [L.hip, L.leg, L.foot]);
  };
  let solved = [];
  M.afterFrame = () => {
    if (M.inAir()) M.air += cat.dt;
    if (solved.length) {
      for (const s of solved) if (s.b.quaternion.equals(s.post)) s.b.quaternion.copy(s.pre);
      solved = [];
      S.holder.updateMatrixWorld(true);
    }
    if (!M.hook) return;
    const bs = legBones();
    const pre = bs.map((b) => b.quaternion.clone());
    M.hook();
    bs.forEach((b, i) => { if (!b.quaternion.equals(pre[i])) solved.push({ b, pre: pre[i], post: b.quaternion.clone() }); });
  };
  const place = () => { S.E.placeHolder(); };
  const V = (x, y, z) => new S.THREE.Vector3(x, y, z);
  const wp = (b) => b.getWorldPosition(new S.THREE.Vector3());

  const begin = (state, plan, tag) => {
    M.state = state;
    M.plan = plan;
    M.tag = tag || null;
    M.preLaunch = true;
    cat.locked = true;
    S.post('poll', true);
  };
  // The guard over a move: each frame the check first; before the spring a
  // reason ends the move where she stands, in the air it is the abort.
  function* guarded(check, body) {
    const it = body();
    for (;;) {
      const why = check();
      if (why && M.preLaunch) { log(`climb: abort before take-off: ${why}`); end(`gone before take-off: ${why}`); return false; }
      if (why && M.inAir()) { yield* abort(why); return false; }
      const r = it.next();
      if (r.done) return r.value;
      yield;
    }
  }
  function* abort(why) {
    M.hook = null;
    M.clinging = false;
    M.sqz = 1;
    const p0 = M.pitch, y0 = M.yaw === null ? cat.yaw : M.yaw, to = lifeYaw(cat.face);
    let t = 0;
    M.hook = () => {
      t += cat.dt;
      const k = smooth(t / 0.25);
      M.pitch = p0 * (1 - k);
      M.yaw = y0 + (to - y0) * k;
      if (k >= 1) M.hook = null;
    };
    yield* S.drop(0.25);
    end(`dropped: ${why}`);
    S.play('Idle_3', 0.3);
  }
  M.abort = abort;

  const win = (id) => S.winById(id);
  const onOpen = (id, x, spare) => S.topSegments().some((s) => s.id === id && x >= s.a + spare && x <= s.b - spare);
  function* walkTake(x, hunt) {
    M.bounds = [Math.min(cat.pos.x, x) - 5, Math.max(cat.pos.x, x) + 5];
    yield* S.walkTo(x, hunt ? 'Trot_F_IP' : 'Walk_F_IP');
    return Math.abs(cat.pos.x - x) <= 25;
  }
  function* easePitch(to, d) {
    const from = M.pitch;
    let t = 0;
    while (t < d) { yield; t += cat.dt; M.pitch = from + (to - from) * smooth(t / d); }
    M.pitch = to;
  }
  function* windUp(f) {
    const q = M.scalePitch(f);
    const up = (Math.sign(q) || 1) * LOOK_UP;
    S.play('Idle_1', 0.3);
    yield* easePitch(up, 0.3);
    yield* S.wait(0.6);
    yield* easePitch(0, 0.25);
    yield* S.once('CrouchIdle_start', 0.2);
    S.play('CrouchIdle_loop_2', 0.15);
    yield* S.wait(0.9);
  }

  // The arc of a leap or hop: x linear in time, y ballistic, the yaw turned
  // to the flight's facing over the first 0.18 s.
  function* arc(x0, y0, x1, y1, T, clip, fade = 0.1) {
    const dir = x1 >= x0 ? 1 : -1;
    const vy = (y1 - y0 + (G * T * T) / 2) / T;
    const yawFrom = cat.yaw;
    cat.face = dir;
    cat.pose = 'air';
    S.play(clip, fade);
    let t = 0, apex = y0;
    while (t < T) {
      yield;
      t = Math.min(T, t + cat.dt);
      cat.pos.x = x0 + ((x1 - x0) * t) / T;
      cat.pos.y = y0 + vy * t - (G * t * t) / 2;
      apex = Math.max(apex, cat.pos.y);
      M.yaw = yawFrom + (lifeYaw(dir) - yawFrom) * smooth(t / 0.18);
    }
    cat.pos.x = x1;
    cat.pos.y = y1;
    cat.yaw = lifeYaw(dir);
    return { apex, vImp: Math.max(0, G * T - vy) };
  }
  function* landSquash(s, extraWait = true) {
    if (s > 1) {
      S.play('JumpLand_Place', 0.08);
      const sq = 0.12 * Math.min(s, SQZ_MAX);
      const d = 0.22 * s;
      let t = 0;
      while (t < d) { yield; t += cat.dt; M.sqz = 1 - sq * Math.sin(Math.PI * Math.min(1, t / d)); }
      M.sqz = 1;
      if (extraWait) yield* S.wait(0.15 * s);
    } else yield* S.once('JumpLand_Place', 0.08);
  }
  const landOn = (id) => {
    const w = win(id);
    cat.support = w ? { kind: 'win', id, x0: w.x0, top: w.top } : { kind: 'floor' };
    cat.pos.y = w ? w.top : cat.scr.floor;
    cat.pose = 'stand';
    M.yaw = null;
  };

  // ---- the leap ----
  function leapCheck(plan, from) {
    return () => {
      const w = win(plan.id);
      if (!w || (M.preLaunch && from !== null && !win(from))) return 'a window closed';
      if (Math.abs(w.top - plan.top) > 40) return 'the target top moved';
      if (!onOpen(plan.id, plan.lx, 0.3 * CAT_PX)) return 'no room on the target top';
      return null;
    };
  }
  M.leap = function* leap(plan, tag) {
    begin('leap', plan, tag);
    const from = cat.support.kind === 'win' ? cat.support.id : null;
    return yield* guarded(leapCheck(plan, from), function* body() {
      yield* S.toStand();
      if (!(yield* walkTake(plan.ox, tag === 'hunt'))) { end('could not reach the take-off spot'); return false; }
      yield* S.turnTo(plan.dir);
      yield* S.halt();
      M.bounds = null;
      // the walk stops up to 13 pt off: the arc again from here, the planned lip then higher ones
      const y0 = cat.pos.y;
      let lip = null;
      for (const l of LIPS.filter((v) => v >= (plan.lip ?? LIPS[0]))) {
        if (M.arcClear(M.leapPath(cat.pos.x, y0, plan.lx, plan.top, l, plan.front), plan.front ? plan.id : null)) { lip = l; break; }
      }
      if (lip === null) { end('gone before take-off: no clear arc from here'); return false; }
      if (plan.front) yield* windUp(plan.dir);
      else { S.play('Idle_1', 0.3); yield* S.wait(tag === 'hunt' ? 0.4 : 1.0); }
      M.preLaunch = false;
      if (plan.front) { S.play('JumpStart_place_IP', 0.15); yield* S.wait(0.3); } else { S.play('JumpStart_F_IP', 0.2); yield* S.wait(0.32); }
      const x0 = cat.pos.x;
      const dy = plan.top - cat.pos.y;
      const T = M.maths().leapTime(x0, cat.pos.y, plan.lx, plan.top, lip, plan.front);
      M.air = 0;
      const f = yield* arc(x0, cat.pos.y, plan.lx, plan.top, T, leapClip(dy, plan.front), 0.25);
      const s = landScale(f.vImp, IMPACT_LEAP);
      landOn(plan.id);
      log(`leap: landed on window ${plan.id} at x ${f0(cat.pos.x)}: air ${M.air.toFixed(2)} s, apex ${f0(f.apex)}, impact ${f0(f.vImp)} pt/s`);
      yield* landSquash(s);
      S.play('Idle_1', 0.3);
      yield* S.wait(0.4);
      cat.ledgeSince = cat.clock;
      S.post('poll', true);
      end('landed');
      return true;
    });
  };

  // ---- the catch on a lip ----
  function catchCheck(plan) {
    const w0 = { x0: plan.wx0, top: plan.top };
    return () => {
      const w = win(plan.id);
      if (!w) return 'the window closed';
      if (Math.abs(w.x0 - w0.x0) > 40 || Math.abs(w.top - w0.top) > 40) return 'the window moved away';
      if (M.stripCovered(w, plan.edgeX, plan.f, plan.grabY - plan.drop, plan.top)) return 'the window got covered';
      if (!onOpen(plan.id, plan.edgeX, 0) || !onOpen(plan.id, plan.landX, 0)) return 'the top got covered';
      // a small move is followed
      const dx = w.x0 - w0.x0, dy = w.top - w0.top;
      if (dx || dy) {
        for (const k of ['ox', 'standX', 'lx', 'landX', 'hx', 'edgeX', 'wx0']) plan[k] += dx;
        for (const k of ['ly', 'top', 'grabY', 'hy', 'bottom']) plan[k] += dy;
        if (M.clinging) { cat.pos.x += dx; cat.pos.y += dy; }
        w0.x0 = w.x0; w0.top = w.top;
      }
      return null;
    };
  }
  // The legs on the face while she climbs: the ratchet of the pulling front
  // paw lifts her body, every paw is solved onto the window's plane, and a
  // stroke's end lets the hind paw across from it step up.
  function faceClimb(plan, f) {
    const L = legsOf(S.bones);
    const st = { first: true, last: null, top: plan.top, weight: null, gain: 0, pulled: false, step: null, strokes: 0, steps: 0, front: {}, hind: {} };
    const edge = () => plan.edgeX;
    const frontIds = ['fL', 'fR'].filter((p) => L[p]);
    const hindIds = ['bL', 'bR'].filter((p) => L[p]);
    const hipBelow = (p) => wp(L[p].hip).y - HIND_LAND * ik.chainLen(L[p]);
    function startStep(p) {
      const from = st.hind[p];
      st.step = { p, t: 0, from: { ...from }, to: { y: Math.max(from.y, hipBelow(p)), z: from.z } };
      st.steps += 1;
    }
    function frame() {
      const dt = cat.dt;
      // a window move rides into the held heights
      const dy = plan.top - st.top;
      st.top = plan.top;
      if (dy) for (const o of [...Object.values(st.front), ...Object.values(st.hind)]) o.y += dy;
      // the clip's pose: the front paws against her origin
      const fy0 = S.holder.position.y;
      const clipF = frontIds.map((p) => wp(L[p].claw));
      const rel = clipF.map((v) => v.y - fy0);
      let w = null, pull = 0;
      if (st.last && !M.wrapped) {
        rel.forEach((v, i) => { const d = st.last[i] - v; if (d > pull) { pull = d; w = frontIds[i]; } });
      }
      M.wrapped = false;
      st.last = rel;
      const holding = M.gripHold || (!st.pulled && !w);
      let lift = 0;
      if (!holding && w && !st.step) { lift = pull; st.pulled = true; }
      // her body under the lip: the front paws' mean at the lip's x, up by the pull
      const mx = clipF.reduce((t, v) => t + v.x, 0) / Math.max(1, clipF.length);
      cat.pos.x += edge() - mx;
      cat.pos.y += lift;
      place();
      if (st.first) {
        st.first = false;
        frontIds.forEach((p) => { const v = wp(L[p].claw); st.front[p] = { y: v.y, z: v.z }; });
        hindIds.forEach((p) => { const v = wp(L[p].claw); st.hind[p] = { y: v.y, z: v.z }; });
      }
      // strokes: a paw that pulled 2 pt and then stops, hands over, or
      // stretches its hind leg ends one
      if (!holding && !st.step) {
        const was = st.weight;
        if (was && w === was) st.gain += pull;
        const paired = was && L[PAIR[was]] ? PAIR[was] : null;
        const ends = was && st.gain >= 2 && (w !== was || (paired && ik.stretch(L[paired]) > LEG_FULL));
        if (ends) {
          st.strokes += 1;
          if (paired && st.hind[paired]) startStep(paired);
        }
        if (w !== was || ends) { st.weight = w; st.gain = w ? pull : 0; }
      }
      // the front paws: the weight paw keeps its place, the free one drifts
      // toward the clip's height
      frontIds.forEach((p, i) => {
        const h = st.front[p];
        if (holding || st.step || !st.weight || p === st.weight) return;
        const to = clipF[i].y + lift, d = to - h.y, m = DRIFT_V * dt;
        h.y += d < -m ? -m : d > m ? m : d;
        h.z = clipF[i].z;
      });
      const onFace = { edge: edge(), f };
      frontIds.forEach((p) => ik.place(L[p], V(edge(), st.front[p].y, st.front[p].z), { ...onFace, front: true }));
      // the hind paws: at their spots, or the one stepping along the face
      hindIds.forEach((p) => {
        const h = st.hind[p];
        if (st.step && st.step.p === p) {
          const s0 = st.step;
          s0.t += dt;
          const k = Math.min(1, s0.t / HIND_STEP), e = smooth(k);
          const clipZ = wp(L[p].claw).z;
          const y = s0.from.y + (s0.to.y - s0.from.y) * e, z = s0.from.z + (clipZ - s0.from.z) * e;
          ik.place(L[p], V(edge() - f * HIND_LIFT * Math.sin(Math.PI * k), y, z), onFace, { prev: L[p].solved });
          if (k >= 1) { st.hind[p] = { y, z }; st.step = null; }
          return;
        }
        ik.place(L[p], V(edge(), h.y, h.z), onFace, { prev: L[p].solved });
      });
      S.holder.updateMatrixWorld(true);
    }
    const high = () => Math.max(...frontIds.map((p) => wp(L[p].claw).y));
    return {
      frame, high, stepping: () => !!st.step, hind: () => st.hind,
      get strokes() { return st.strokes; }, get steps() { return st.steps; },
    };
  }
  // The pull-over: each frame the front paws' mean stands just over the lip
  // on the top; the straighter hind leg steps onto the top first, the other
  // after it, and a paw on top hands back to the clip by its end.
  function pullOver(plan, f, face, clip) {
    const L = legsOf(S.bones);
    const hindIds = ['bL', 'bR'].filter((p) => L[p]);
    const spots = { ...face.hind() };
    const st = { order: [], step: {}, on: {} };
    const ct = () => (clip ? clip.time : 0.8);
    function frame() {
      const dt = cat.dt;
      const fr = ['claw_fL', 'claw_fR'].filter((n) => S.bones[n]).map((n) => wp(S.bones[n]));
      if (fr.length) {
        const mx = fr.reduce((t, v) => t + v.x, 0) / fr.length, my = fr.reduce((t, v) => t + v.y, 0) / fr.length;
        cat.pos.x += plan.edgeX + f * 6 - mx;
        cat.pos.y += plan.top + 3 - my;
        place();
      }
      const stretch = Object.fromEntries(hindIds.map((p) => [p, ik.stretch(L[p])]));
      const full = (p) => stretch[p] > LEG_FULL;
      if (!st.order.length && hindIds.length && (hindIds.some(full) || hindIds.some((p) => stretch[p] > TOP_FULL) || ct() > 0.42)) {
        const first = [...hindIds].sort((a, b) => stretch[b] - stretch[a])[0];
        st.order.push(first);
        st.step[first] = 0;
      }
      if (st.order.length === 1 && hindIds.length > 1) {
        const first = st.order[0], other = hindIds.find((p) => p !== first);
        if (st.on[first] || st.step[first] >= 0.12 || full(other)) { st.order.push(other); st.step[other] = 0; }
      }
      for (const p of hindIds) {
        const clipAt = wp(L[p].claw);
        const j = st.order.indexOf(p);
        const top = V(plan.edgeX + f * (6 + 8 * Math.max(0, j)), plan.top + 1, clipAt.z);
        if (j < 0) { ik.place(L[p], V(plan.edgeX, spots[p].y, spots[p].z), { edge: plan.edgeX, f }, { prev: L[p].solved }); continue; }
        st.step[p] += dt;
        const k = Math.min(1, st.step[p] / 0.16), e = smooth(k);
        if (k >= 1) st.on[p] = true;
        const from = V(plan.edgeX, spots[p].y, spots[p].z);
        const at = from.clone().lerp(top, e);
        at.x -= f * 3 * Math.sin(Math.PI * k);
        if (st.on[p]) at.lerp(clipAt, Math.max(0, Math.min(1, (ct() - 0.62) / 0.18)));
        ik.place(L[p], at, null, { prev: L[p].solved });
      }
      S.holder.updateMatrixWorld(true);
    }
    return { frame, order: () => st.order.slice() };
  }
  M.frontUp = function* frontUp(plan, tag) {
    begin('front', plan, tag);
    return yield* guarded(catchCheck(plan), function* body() {
      const f = plan.f;
      yield* S.toStand();
      if (!(yield* walkTake(plan.ox, tag === 'hunt'))) { end('could not reach the take-off spot'); return false; }
      yield* S.turnTo(f);
      yield* S.halt();
      M.bounds = null;
      const q = M.scalePitch(f);
      const bf = M.braceF(f, q);
      const hx = cat.pos.x + f * FRONT_FWD;
      const edgeX = hx + bf.x, landX = edgeX + f * 0.45 * M.CAT_W;
      const T0 = plan.T;
      if (!onOpen(plan.id, edgeX, 0.2 * CAT_PX) || !onOpen(plan.id, landX, 0.2 * CAT_PX)
        || !M.arcClear({ x0: cat.pos.x, y0: cat.pos.y, x1: hx, y1: plan.hy, T: T0, vy: (plan.hy - cat.pos.y + (G * T0 * T0) / 2) / T0 }, plan.id)) {
        end('gone before take-off: no clear spring from here');
        return false;
      }
      Object.assign(plan, { hx, edgeX, landX, lx: landX });
      yield* windUp(f);
      M.preLaunch = false;
      S.play('JumpStart_place_IP', 0.15);
      yield* S.wait(0.3);
      // straight up in front of the face, coming upright over the last 60 %
      const x0 = cat.pos.x, y0 = cat.pos.y, dy = plan.hy - y0;
      const T = plan.T;
      const vy = (dy + (G * T * T) / 2) / T;
      cat.pose = 'air';
      M.air = 0;
      S.play('JumpAir_up', 0.1);
      const reach = Math.max(0.25, 0.45 * T);
      let t = 0, reached = false;
      while (t < T) {
        yield;
        t = Math.min(T, t + cat.dt);
        cat.pos.x = x0 + ((plan.hx - x0) * t) / T;
        cat.pos.y = y0 + vy * t - (G * t * t) / 2;
        M.pitch = q * smooth((t / T - 0.4) / 0.6);
        if (!reached && T - t <= reach) {
          reached = true;
          const a = S.act('SharpenClaws_Vert');
          if (a) { S.play('SharpenClaws_Vert', reach); a.time = CLAW_FROM; a.paused = true; }
        }
      }
      cat.pos.x = plan.hx;
      cat.pos.y = plan.hy;
      M.pitch = q;
      M.clinging = true;
      M.gripHold = true;
      log(`catch: on the lip of window ${plan.id} at x ${f0(plan.edgeX)}, ${f0(plan.top - plan.hy)} pt under the top`);
      const face = faceClimb(plan, f);
      M.hook = face.frame;
      let k = 0;
      while (k < 0.14) { yield; k += cat.dt; M.sqz = 1 - 0.08 * Math.sin(Math.PI * Math.min(1, k / 0.14)); }
      M.sqz = 1;
      yield* S.wait(0.3);
      M.gripHold = false;
      // paw over paw: the clip's pulls lift her, a hind paw steps after each
      // stroke, and she never sinks back
      const claws = S.act('SharpenClaws_Vert');
      let bestY = cat.pos.y, bestT = cat.clock;
      for (;;) {
        if (face.high() >= plan.top - 4) break;
        if (!face.stepping()) {
          if (claws) {
            let t2 = claws.time + 1.5 * cat.dt;
            if (t2 > CLAW_TO) { t2 = CLAW_FROM + (t2 - CLAW_TO); M.wrapped = true; }
            claws.time = t2;
          } else cat.pos.y += 60 * cat.dt;
        }
        if (cat.pos.y > bestY + 1) { bestY = cat.pos.y; bestT = cat.clock; }
        if (cat.clock - bestT > 4) { yield* abort('no headway up to the lip'); return false; }
        yield;
      }
      log(`catch: up the face of window ${plan.id}: ${face.strokes} strokes, ${face.steps} hind steps`);
      // the pull-over: the front paws pressed on the top, the hind paws push
      // from the face and step up one after the other
      const pull = S.act('JumpUp3_end_IP');
      if (pull) { S.play('JumpUp3_end_IP', 0.15); pull.time = 0.05; pull.paused = true; }
      const over = pullOver(plan, f, face, pull);
      M.hook = over.frame;
      yield* easePitch(0, 0.25);
      if (pull) {
        while (pull.time < 0.8) { yield; pull.time = Math.min(0.8, pull.time + cat.dt); }
      } else yield* S.wait(0.55);
      yield;
      M.hook = null;
      M.clinging = false;
      landOn(plan.id);
      if (pull) pull.paused = false;
      log(`catch: pulled over onto window ${plan.id} at x ${f0(cat.pos.x)}: air ${M.air.toFixed(2)} s`);
      M.bounds = [Math.min(cat.pos.x, plan.landX) - 5, Math.max(cat.pos.x, plan.landX) + 5];
      yield* S.walkTo(plan.landX);
      yield* S.halt();
      cat.ledgeSince = cat.clock;
      S.post('poll', true);
      end('climbed');
      return true;
    });
  };

  // ---- the jump down ----
  const lookTilt = (dir) => {
    const seg = S.curSeg();
    if (!seg) return 1;
    const ps = ['claw_fL', 'claw_fR'].map((n) => S.bones[n].getWorldPosition(new S.THREE.Vector3()).x);
    const lead = dir > 0 ? Math.max(...ps) : Math.min(...ps);
    const inside = dir > 0 ? seg.b - lead : lead - seg.a;
    return clamp(1 - inside / 6, 0, 1) * LOOK_PITCH;
  };
  const nose = (dir) => -(Math.sign(M.scalePitch(dir)) || 1) * NOSE;
  function jumpCheck(plan) {
    const top0 = plan.fromTop;
    return () => {
      if (M.preLaunch) {
        const w = win(plan.from);
        if (!w || Math.abs(w.top - top0) > 40) return 'the window moved or closed';
        if (plan.ok && !plan.ok()) return 'the landing is too near the runner';
      }
      if (plan.on === 'win') {
        const w = win(plan.id);
        if (!w || Math.abs(w.top - plan.top) > 40) return 'the landing window moved or closed';
        if (!onOpen(plan.id, plan.lx, 0.2 * CAT_PX)) return 'the landing top got covered';
      }
      return null;
    };
  }
  M.jumpDown = function* jumpDown(plan) {
    begin('jumpdown', plan, null);
    return yield* guarded(jumpCheck(plan), function* body() {
      yield* S.toStand();
      if (!(yield* walkTake(plan.ox, false))) { end('could not reach the edge'); return false; }
      yield* S.turnTo(plan.dir);
      yield* S.halt();
      M.bounds = null;
      const to = nose(plan.dir) * lookTilt(plan.dir);
      S.play('CrouchIdle_start', 0.25);
      yield* easePitch(to, 0.45);
      yield* S.wait(0.45);
      M.preLaunch = false;
      S.play('JumpStart_F_IP', 0.2);
      yield* jumpFlight(plan.lx, plan.top, plan.dir, plan.on === 'win' ? plan.id : null, 0.28);
      end('landed');
      return true;
    });
  };
  // The flight of a jump down: the arc's clock eases in, the nose goes down
  // after the apex, the front claws are pinned on the landing.
  function* jumpFlight(lx, ly, dir, id, easeBack = 0) {
    const x0 = cat.pos.x, y0 = cat.pos.y;
    const p = M.maths().flightPath(x0, y0, lx, ly);
    const yawFrom = cat.yaw;
    cat.face = dir;
    cat.pose = 'air';
    M.air = 0;
    S.play('JumpAir_low_F', 0.25);
    const p0 = M.pitch;
    const ta = p.vy / G;
    let t = 0, tt = 0, apex = y0;
    const down = nose(dir);
    // The pin: from the frame the lower front claw reaches the landing, her
    // body is held so the front claws stay on their spot while she comes
    // level and the hind paws come down.
    const pin = { on: false, now: false, x: 0, y: ly, frames: 0, hindAt: null };
    const claws = (ns) => ns.filter((n) => S.bones[n]).map((n) => wp(S.bones[n]));
    M.hook = () => {
      const fr = claws(['claw_fL', 'claw_fR']);
      if (!fr.length) return;
      const low = Math.min(...fr.map((v) => v.y)), mx = fr.reduce((s0, v) => s0 + v.x, 0) / fr.length;
      // a claw that reached the landing is put on it, also in the frame the
      // arc ran out; one still above it then is pinned where it is
      if (!pin.on && ((tt > ta && low <= ly) || pin.now)) Object.assign(pin, { on: true, x: mx, y: low <= ly ? ly : low });
      if (!pin.on) return;
      pin.frames += 1;
      cat.pos.x += pin.x - mx;
      cat.pos.y += pin.y - low;
      place();
      const hind = claws(['claw_bL', 'claw_bR']);
      if (pin.hindAt === null && hind.length && Math.min(...hind.map((v) => v.y)) <= pin.y + 3) pin.hindAt = pin.frames;
    };
    while (!pin.on && tt < p.T) {
      yield;
      t += cat.dt;
      tt = Math.min(p.T, t < 0.12 ? (t * t) / 0.24 : t - 0.06);
      cat.pos.x = x0 + ((lx - x0) * tt) / p.T;
      cat.pos.y = y0 + p.vy * tt - (G * tt * tt) / 2;
      apex = Math.max(apex, cat.pos.y);
      M.yaw = yawFrom + (lifeYaw(dir) - yawFrom) * smooth(t / 0.3);
      M.pitch = p0 * (1 - smooth(t / Math.max(0.25, easeBack))) + down * smooth((tt - ta) / Math.max(0.12, p.T - ta - 0.08));
    }
    if (!pin.on) { pin.now = true; yield; }
    S.play('JumpLand_F_IP', 0.2);
    const sc = landScale(p.vImp, IMPACT_JUMP);
    const depth = 0.12 * Math.min(sc, SQZ_MAX);
    const pitch0 = M.pitch;
    let k = 0;
    const d = 0.22 * sc;
    while (k < d) {
      yield;
      k += cat.dt;
      const u = Math.min(1, k / d);
      M.pitch = pitch0 * (1 - u) * (1 - u);
      M.sqz = 1 - depth * Math.sin(Math.PI * u);
    }
    M.pitch = 0;
    M.yaw = null;
    M.sqz = 1;
    for (let i = 0; i < 6 && pin.hindAt === null; i++) yield;
    const hindAt = pin.hindAt;
    M.hook = null;
    let e = 0;
    const ys = cat.pos.y;
    while (e < 0.15 * sc) { yield; e += cat.dt; cat.pos.y = ys + (ly - ys) * smooth(e / (0.15 * sc)); }
    landOn(id);
    cat.pos.y = ly;
    yield* S.wait(0.35 * sc);
    log(`jump: landed on ${id === null ? 'the floor' : `window ${id}`} at x ${f0(cat.pos.x)}: air ${M.air.toFixed(2)} s, apex ${f0(apex)}, impact ${f0(p.vImp)} pt/s, hind paws down ${hindAt === null ? 'late' : `${hindAt} frames after the pin`}`);
    S.play('Idle_1', 0.3);
    yield* S.wait(0.3);
    if (id !== null) { cat.ledgeSince = cat.clock; S.post('poll', true); }
  }

  // ---- the bail: the window under her closed ----
  M.bail = function* bail(dir) {
    const [lo, hi] = S.floorBounds();
    const lx = clamp(cat.pos.x + dir * 0.9 * CAT_PX, lo, hi);
    M.state = 'jumpdown';
    M.plan = null;
    cat.locked = true;
    M.preLaunch = false;
    S.post('poll', false);
    S.play('JumpStart_F_IP', 0.1);
    yield* S.wait(0.1);
    yield* jumpFlight(lx, cat.scr.floor, cat.face, null);
    end('bailed');
  };

  // ---- the hop over a pet ----
  M.over = function* over(plan) {
    if (S.apart) {
      S.apart.claim(plan.lx, plan.ly);
      if (S.apart.goalTaken()) { S.apart.release(); return 'skipped'; }
    }
    M.state = 'over';
    M.plan = plan;
    cat.locked = true;
    S.post('poll', true);
    S.play('JumpStart_F_IP', 0.2);
    yield* S.wait(0.32);
    const f = yield* arc(cat.pos.x, plan.ly, plan.lx, plan.ly, plan.T, 'JumpAir_horiz', 0.25);
    const s = landScale((G * plan.T) / 2, IMPACT_LEAP);
    cat.pose = 'stand';
    M.yaw = null;
    const sup = cat.support;
    if (sup.kind === 'win') { const w = win(sup.id); if (w) cat.support = { ...sup, x0: w.x0, top: w.top }; }
    yield;
    yield* landSquash(s, false);
    log(`hop: over ${plan.names} to x ${f0(cat.pos.x)}, apex ${f0(f.apex)}`);
    end('passed');
    return 'passed';
  };

  // ---- routing ----
  M.up = function* up(plan, tag) {
    return plan.kind === 'front' ? yield* M.frontUp(plan, tag) : yield* M.leap(plan, tag);
  };
  M.down = function* down(plan) {
    return yield* M.jumpDown(plan);
  };

  // ---- the page's way down: a step at a time, each landing somewhere ----
  // With `toward` (a runner's x, or a function that gives it while she sees
  // it) she keeps the tag gap from it: the floor jumps landing that far
  // away, nearest it first, the side she set off for kept while it is clear.
  M.TAG_GAP = 1.5 * CAT_PX + 90 * (1.6 + 1.5);
  const runnerX = (toward) => (typeof toward === 'function' ? toward() : toward);
  M.comeDown = function* comeDown(who, toward = null) {
    const seen = new Set();
    let side = 0;
    for (let i = 0; i < 8 && cat.support.kind === 'win'; i++) {
      seen.add(cat.support.id);
      let plan = null;
      if (toward !== null && toward !== undefined) {
        const nx = runnerX(toward);
        const floor = M.jumpPlan({ all: true }).filter((p) => p.on === 'floor');
        const clear = nx === null || nx === undefined ? floor : floor.filter((p) => Math.abs(p.lx - nx) >= M.TAG_GAP)
          .sort((p, q) => Math.abs(p.lx - nx) - Math.abs(q.lx - nx));
        if (floor.length && !clear.length) { log(`${who}: no landing clear of the runner`); yield* S.wait(0.5); return false; }
        plan = (side && clear.find((p) => p.dir === side)) || clear[0] || null;
        if (plan) {
          const [lo, hi] = S.E.bounds();
          const ox = clamp(plan.ox, lo, hi);
          if (Math.abs(ox - cat.pos.x) > 25) {
            side = plan.dir;
            const x0 = cat.pos.x;
            yield* S.walkTo(ox);
            // a walk that moved her: the runner may have moved too
            if (Math.abs(cat.pos.x - x0) >= 5) continue;
          }
          const lx = plan.lx;
          plan.ok = () => { const n = runnerX(toward); return n === null || n === undefined || Math.abs(lx - n) >= M.TAG_GAP; };
        }
      }
      plan = plan || M.jumpPlan({ floor: true }) || M.jumpPlan()
        || M.leapTargets().filter((p) => !seen.has(p.id)).sort((a, b) => a.H - b.H)[0]
        || M.forcedFloorJump();
      if (!plan) { log(`${who}: no way down`); return false; }
      log(`${who}: down, ${plan.kind} ${plan.mode || (plan.front ? 'front' : 'beside')} ${plan.on === 'floor' ? 'to the floor' : `to window ${plan.id}`}`);
      if (plan.kind === 'jump') yield* M.down(plan); else yield* M.up(plan);
      yield;
    }
    if (cat.support.kind === 'win') { log(`${who}: still up on a window`); return false; }
    return true;
  };
}
