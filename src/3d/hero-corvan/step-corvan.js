// Corvan's travel on the page: the Shadow Step, the Ink Drop and the Shadow
// Swap run frame by frame from the plans of powers-corvan.js; his target
// pickers, the cool-down of refused tops, riding windows that move under a
// doorway, re-targeting when the landing goes away, and his way out of a
// fall. The doorways are opened on his DoorFX (hero.doors) and the burning
// edge set through edgeX.
import { PX, LIFE_YAW, clamp, floorBounds } from '../kit/rules.js';
import {
  planStep, doorOk, placeB, planDoorStep, planDropStep, planSwapStep, doorStepAt, twinAt, stepFrame, twinPre, DOORSTEP,
} from './powers-corvan.js';

export const STEP_COOL = 60;
export const KNEE_T = 0.7;
export const LAND_HALF = 0.55;
const RECORDS = 300;
const fx0 = (v) => v.toFixed(0);

export function shadowTravel(E) {
  const { hero, log } = E;
  const H = PX;
  hero.stepNow = null;
  hero.stepCool = new Map();
  hero.stepRecords = [];
  hero.stepGo = null;
  hero.twinNow = null;
  hero.visible = true;
  E.setVisible = (v) => {
    hero.visible = v;
    if (E.yawG) E.yawG.visible = v;
  };

  // ---- the planner's view of the desk ----
  const screen = () => ({ left: hero.scr.left, right: hero.scr.right, top: hero.scr.h - hero.scr.menu });
  const floorWin = () => ({ id: 'floor', x0: hero.scr.left, x1: hero.scr.right, top: hero.scr.floor, bottom: -1 });
  const winOf = (t) => (t.kind === 'floor' ? floorWin() : hero.wins.find((w) => w.id === t.id) || null);
  const fromId = () => {
    const s = hero.support;
    if (!s || s.kind === 'air') return null;
    return s.kind === 'floor' ? 'floor' : s.id;
  };
  // The stretch a doorway or landing stands on.
  const surfAt = (id, x) => {
    if (id === 'floor') return { seg: [hero.scr.left, hero.scr.right], k: -1 };
    const s = hero.segs.find((q) => q.id === id && x >= q.a - 1 && x <= q.b + 1);
    return s ? { seg: [s.a, s.b], k: hero.wins.findIndex((w) => w.id === id) } : null;
  };
  E.surfAt = surfAt;
  const where = (t) => (t.kind === 'floor' || t.winId === 'floor' ? 'the floor' : `window ${t.id ?? t.winId}`);

  // ---- free tests: other pets' bodies and claimed spots ----
  let shared = false;
  const doorFree = (box) => {
    const a = E.apart;
    if (!a || shared) return true;
    return !a.live().some((p) => a.overlaps(box, p.rect, a.M) || (p.goal && a.overlaps(box, p.goal, a.M)));
  };
  const petFree = (x, y) => {
    const a = E.apart;
    if (!a || shared) return true;
    const b = a.box(x, y);
    return doorFree([Math.min(b[0], x - LAND_HALF * H), Math.max(b[1], x + LAND_HALF * H), b[2], b[3]]);
  };
  E.doorFree = doorFree;

  // ---- the cool-down of refused tops ----
  const keyOf = (w) => `${w.x0},${w.x1},${w.top}`;
  const cool = (t) => {
    if (t.kind === 'floor') return;
    const w = winOf(t);
    if (w) hero.stepCool.set(w.id, { until: hero.clock + STEP_COOL, key: keyOf(w) });
  };
  const coolOk = (t) => {
    if (t.kind === 'floor') return true;
    const c = hero.stepCool.get(t.id);
    if (!c) return true;
    const w = winOf(t);
    if (hero.clock >= c.until || !w || keyOf(w) !== c.key) { hero.stepCool.delete(t.id); return true; }
    return false;
  };

  // ---- planning ----
  function tryPlan(t, toX, from = hero.pos, emergency = false, recheck = false) {
    const win = winOf(t);
    if (!win) return { ok: false, why: 'the window is gone' };
    return planStep({ x: from.x, y: from.y, H, from: fromId(), win, wins: hero.wins, screen: screen(), toX, emergency, recheck, along: !!(t.along && hero.inRound) });
  }
  const ctxFor = (src, dst) => ({ from: src, to: dst, wins: hero.wins, screen: screen(), free: petFree, freeBox: doorFree, face: hero.face });
  const targetId = (t) => (t.kind === 'floor' ? 'floor' : t.id);
  // The whole plan of a move to t from where he stands: the planner, then
  // doorways (or the pool), then the double.
  function planMove(t, toX, emergency, opts = {}) {
    const p = tryPlan(t, toX, hero.pos, emergency);
    if (!p.ok) return p;
    const air = !hero.support || hero.support.kind === 'air' || opts.asAir;
    const src = air ? null : surfAt(fromId(), hero.pos.x);
    if (!air && !src) return { ok: false, why: 'doorway A: no top under him' };
    const dst = surfAt(targetId(t), p.landX);
    if (!dst) return { ok: false, why: 'doorway B: no top there' };
    const ctx = ctxFor(src, dst);
    let q = null;
    if (t.drop && src) {
      q = planDropStep(p, ctx);
      if (!q.ok) { log(`step: ${q.why}, a doorway step instead`); q = null; }
    }
    if (!q) q = planDoorStep(p, ctx);
    if (q.ok && t.swap && !opts.asAir) {
      const sw = planSwapStep(q, ctx, hero.inRound ? 0 : twinPre(E.clipLen('wave')));
      if (sw.ok) q = sw;
      else log(`step: ${sw.why}, a doorway step instead`);
    }
    return q;
  }
  // The nearest spot of his range from which the whole door step plans.
  function roomForA(t, toX) {
    const b = E.bounds();
    const x0 = hero.pos.x;
    for (let d = 6; d <= b[1] - b[0] + 6; d += 6) {
      for (const x of [x0 + d, x0 - d]) {
        if (x < b[0] || x > b[1]) continue;
        const save = hero.pos.x;
        hero.pos.x = x;
        const q = planMove({ ...t, swap: false }, toX, false);
        hero.pos.x = save;
        if (q.ok) return x;
      }
    }
    return null;
  }

  // ---- targets ----
  function pickStep(route) {
    const out = [];
    const mine = E.curSeg();
    for (const s of hero.segs) {
      if (mine && s.id === mine.id && s.a === mine.a) continue;
      const x = clamp(hero.pos.x, s.a + 0.45 * H, s.b - 0.45 * H);
      const t = { kind: 'win', id: s.id, x, y: s.top };
      const p = tryPlan(t, x);
      if (!p.ok || (route && p.route !== route)) continue;
      out.push({ ...t, route: p.route, d: Math.abs(x - hero.pos.x) + Math.abs(s.top - hero.pos.y) });
    }
    if (hero.support && hero.support.kind === 'win' && (!route || route === 'down')) {
      const w = winOf({ kind: 'win', id: hero.support.id });
      const fb = floorBounds(hero.scr);
      let x = hero.pos.x;
      if (w && E.random() >= 0.5) {
        const right = hero.scr.right - w.x1 > w.x0 - hero.scr.left;
        x = right ? w.x1 + E.rnd(0.8, 2) * H : w.x0 - E.rnd(0.8, 2) * H;
      }
      x = clamp(x, fb[0], fb[1]);
      const t = { kind: 'floor', x, y: hero.scr.floor };
      const p = tryPlan(t, x);
      if (p.ok) out.push({ ...t, route: 'down', d: 1000000 });
    }
    return out.sort((a, b) => a.d - b.d);
  }
  const lifePick = (route) => pickStep(route).filter(coolOk);
  function dropTarget() {
    if (!hero.support || hero.support.kind === 'air') return null;
    let best = null;
    for (const s of hero.segs) {
      if (!(s.top < hero.pos.y - 1) || hero.pos.x < s.a || hero.pos.x > s.b) continue;
      const x = clamp(hero.pos.x, s.a + 0.45 * H, s.b - 0.45 * H);
      const t = { kind: 'win', id: s.id, x, y: s.top, drop: true };
      const p = tryPlan(t, x);
      if (p.ok && p.route === 'down' && (!best || s.top > best.y)) best = t;
    }
    if (!best && hero.support.kind === 'win') {
      const t = { kind: 'floor', x: clamp(hero.pos.x, ...floorBounds(hero.scr)), y: hero.scr.floor, drop: true };
      if (tryPlan(t, t.x).ok) best = t;
    }
    return best;
  }
  function swapTarget() {
    const c = pickStep().find((t) => Math.hypot(t.x - hero.pos.x, t.y - hero.pos.y) >= DOORSTEP.swap.far * H);
    return c ? { ...c, swap: true } : null;
  }
  // Why a step to t would not do (its plan, or no doorway B with the pet
  // test), or null when it would.
  function stepWayWhy(t) {
    const p = tryPlan(t, t.x);
    if (!p.ok) return p.why;
    const dst = surfAt(targetId(t), p.landX);
    if (!dst) return 'doorway B: no top there';
    const B = placeB({ H, top: p.top, seg: dst.seg, k: dst.k, wins: hero.wins, screen: screen(), free: petFree }, p.landX);
    return B.ok ? null : `doorway B: ${B.why}`;
  }
  const stepWayOk = (t) => !stepWayWhy(t);
  function* stepDown(why) {
    if (E.random() < 0.5) {
      const d = dropTarget();
      if (d && (yield* shadowStep(d, `${why} (ink drop)`))) return true;
    }
    const downs = pickStep('down');
    const floor = downs.find((t) => t.kind === 'floor');
    const t = floor && E.random() < 0.6 ? floor : downs[0];
    if (t && (yield* shadowStep(t, why))) return true;
    if (E.glanceAround) yield* E.glanceAround();
    return false;
  }

  // ---- doorways and the edge ----
  const doors = () => hero.doors;
  const ceil = () => hero.scr.h - hero.scr.menu - 4;
  // A step's doorways count the step's own frames: opened with its clock
  // and their opening frame, so the effect and the body never disagree.
  function openDoor(owner, key, x, top, role, face, o = {}) {
    const D = doors();
    if (!D || owner.open[key]) return;
    owner.open[key] = D.open(x, top, H, role, hero.clock, { face, air: !!o.air, ceil: role === 'P' ? undefined : ceil(), t0: o.t0, off: o.off });
  }
  function closeDoor(owner, key) {
    const d = owner.open && owner.open[key];
    if (d && d.closeAt === undefined && doors()) doors().close(d, hero.clock);
  }
  const moveDoor = (d, dx, dy) => { if (d) { d.x += dx; d.top += dy; } };

  // ---- the step runner ----
  function record(r) {
    hero.stepRecords.push(r);
    if (hero.stepRecords.length > RECORDS) hero.stepRecords.shift();
  }
  const release = () => { if (E.apart) E.apart.release(); };

  function* shadowStep(t, why, emergency = false) {
    if (!t) return false;
    const rec = { from: fromId(), to: t.kind === 'floor' ? 'floor' : t.id, route: null, ok: false, why, emergency, replans: 0, variant: null, doors: 0, retargets: 0, frames: 0 };
    record(rec);
    if (hero.greetDue && hero.mode === 'life' && !emergency) {
      log('step: put off, the user just came back (greet first)');
      release();
      return false;
    }
    shared = /^chill/.test(why || '') && !emergency;
    let toX = t.x;
    const a = E.apart;
    if (a) {
      const s = t.kind === 'win' ? hero.segs.find((q) => q.id === t.id && t.x >= q.a - 1 && t.x <= q.b + 1) : null;
      const r = s ? [s.a + 0.45 * H, s.b - 0.45 * H] : floorBounds(hero.scr);
      const ty = s ? s.top : hero.scr.floor;
      const x = a.spot(t.x, ty, r[0], r[1]);
      if (x === null) {
        if (shared) log('step: chill seat shared with another pet');
        else if (!emergency) { log('step: no room beside another pet there'); shared = false; return false; }
      } else { toX = x; a.claim(x, ty); }
    }
    let walked = false;
    let turns = 0;
    let q;
    for (;;) {
      rec.replans += 1;
      q = planMove(t, toX, emergency);
      let noTurn = false;
      if (!q.ok && /^doorway A: /.test(q.why) && hero.support && hero.support.kind !== 'air') {
        const x = walked || hero.inRound ? null : roomForA(t, toX);
        if (x !== null) {
          walked = true;
          log(`step: ${q.why.replace(/^doorway A: /, 'doorway A: ')}, walks to x ${fx0(x)} first`);
          hero.walkingForDoor = true;
          yield* E.goTo(x, 'walk', 'room for a doorway');
          hero.walkingForDoor = false;
          continue;
        }
        q = planMove(t, toX, emergency, { asAir: true });
      }
      if (q.ok && hero.inRound && !q.swap && q.A && !q.A.air && Math.abs(hero.yaw - q.A.face * LIFE_YAW) > 0.05) {
        log('step: Play Tag, doorway A is behind him: a pool under him, no turn');
        q = planMove(t, toX, emergency, { asAir: true });
        noTurn = true;
      }
      if (!q.ok) {
        cool(t);
        release();
        shared = false;
        rec.why = q.why;
        log(`step: refused (${q.why})`);
        return false;
      }
      if (a) a.claim(q.landX, q.top);
      if (q.A && !q.A.air && !noTurn && (hero.face !== q.A.face || Math.abs(hero.yaw - q.A.face * LIFE_YAW) > 0.05)) {
        turns += 1;
        if (turns >= 4) {
          release();
          shared = false;
          rec.why = 'doorway A kept moving behind him while he turned';
          log(`step: refused (${rec.why})`);
          return false;
        }
        log('step: doorway A is behind him, he turns first');
        yield* E.turnTo(q.A.face);
        for (let i = 0; i < 60 && (hero.pinned || Math.abs(hero.yaw - q.A.face * LIFE_YAW) > 0.02); i++) yield;
        continue;
      }
      q.noTurn = noTurn;
      break;
    }
    rec.route = q.route;
    rec.variant = q.variant;
    log(`step ${q.route} (${q.variant}${q.swap ? ', swap' : ''}): to ${where(q)} x ${fx0(q.landX)} top ${fx0(q.top)} (${why})${emergency ? ' [emergency]' : ''}`);
    if (hero.seated && E.standUp) yield* E.standUp();
    if (q.swap) {
      const ok = yield* twinLead(q);
      if (!ok) q = { ...q, swap: null };
    }
    const done = yield* runStep(q, t, rec, emergency);
    shared = false;
    return done;
  }

  // The double rises on the far top and waits; he glances at it, waves, and
  // lets it go when its clock reaches frame -1.
  function* twinLead(q) {
    const tw = twinStart(q);
    log(`shadow swap: the double rises at x ${fx0(q.landX)} top ${fx0(q.top)}`);
    if (E.lookAtPoint) E.lookAtPoint(q.landX, q.top + 0.9 * H, 0.9);
    const riseEnd = hero.clock + (q.swap.tl.rise[1] - q.swap.tl.rise[0]) / 30;
    while (hero.clock < riseEnd && hero.twinNow === tw) yield;
    if (!hero.inRound && hero.twinNow === tw && E.has('wave')) yield* E.once('wave', 0.25);
    while (hero.twinNow === tw && tw.f < -1) yield;
    if (hero.twinNow !== tw) return false;
    tw.go = true;
    E.play('idle', 0.25);
    return true;
  }
  function twinStart(q) {
    if (hero.twinNow) twinEnd('a new swap');
    const tw = { q, t0: hero.clock, f: q.swap.tl.rise[0], go: false, driven: -1, stepDone: false, pools: {}, state: null, src: null };
    tw.open = tw.pools;
    if (q.from !== undefined) tw.src = q.from;
    hero.twinNow = tw;
    if (E.twin) E.twin.build();
    return tw;
  }
  function twinEnd(why) {
    const tw = hero.twinNow;
    if (!tw) return;
    if (why) log(`shadow swap: ${why}, the double goes`);
    for (const k of Object.keys(tw.pools)) closeDoor(tw, k);
    hero.twinNow = null;
    if (E.twin) E.twin.hide();
  }
  E.twinEnd = twinEnd;
  // Once a frame: the double's clock (its own before and after the step,
  // the step's while it runs) and its pools.
  function twinTick() {
    const tw = hero.twinNow;
    if (!tw) return;
    if (!tw.go) tw.f = Math.min(-1, tw.q.swap.tl.rise[0] + stepFrame(hero.clock - tw.t0));
    else if (tw.stepDone) tw.f += 1;
    else if (tw.driven < hero.frames - 1) { twinEnd('the swap was cut off'); return; }
    const s = twinAt(tw.q, tw.f);
    tw.state = s;
    const tl = tw.q.swap.tl;
    if (tw.f >= tl.rise[0]) openDoor(tw, 'at', tw.q.swap.at.x, tw.q.swap.at.top, 'P', tw.q.swap.faceAt);
    if (tw.f >= tl.sink[1]) closeDoor(tw, 'at');
    if (tw.f >= tl.homeOpen) openDoor(tw, 'home', tw.q.swap.home.x, tw.q.swap.home.top, 'P', tw.q.swap.faceHome);
    if (tw.stepDone && tw.f >= tl.sink[1] && tw.homeWin !== undefined && tw.homeWin !== 'floor') {
      const stillThere = hero.segs.some((sg) => sg.id === tw.homeWin && tw.q.swap.home.x >= sg.a && tw.q.swap.home.x <= sg.b);
      if (!stillThere) { twinEnd('the top he left went away'); return; }
    }
    if (s.done) { twinEnd(null); return; }
    if (E.twin) { if (s.where === 'gone') E.twin.hide(); else E.twin.show(s); }
  }

  function* runStep(q0, t, rec, emergency) {
    const q = { ...q0, tl: { ...q0.tl, exit: [...q0.tl.exit], land: [...q0.tl.land] }, A: q0.A && { ...q0.A }, B: { ...q0.B }, pool: q0.pool && { ...q0.pool } };
    const st = { q, open: {}, frame: 0, t0: hero.clock, shift: 0, mark: hero.frames, shownOut: false, landed: false, retargets: 0, rec };
    const srcId = fromId();
    const srcWin = srcId !== null && srcId !== 'floor' ? hero.wins.find((w) => w.id === srcId) : null;
    let src = srcWin ? { id: srcWin.id, x0: srcWin.x0, top: srcWin.top } : null;
    let dstId = q.winId;
    let dst = dstId !== 'floor' ? { x0: (winOf({ kind: 'win', id: dstId }) || {}).x0, top: q.top } : null;
    if (q.swap && hero.twinNow) hero.twinNow.homeWin = srcId;
    // the step begins
    if (hero.stepGo) { const go = hero.stepGo; hero.stepGo = null; try { go(); } catch (e) { /* the caller's */ } }
    if (hero.press) { hero.press = null; E.post('grab', false); }
    hero.mode = 'step';
    hero.footLock = null;
    if (E.look) E.look.glance = null;
    hero.yawRate = 10;
    if (E.stepBegun) E.stepBegun();
    if (q.A && !q.A.air) { hero.face = q.A.face; hero.yawTo = q.A.face * LIFE_YAW; }
    hero.support = { kind: 'air' };
    E.post('poll', true);
    hero.stepNow = st;
    for (;;) {
      st.mark = hero.frames;
      const fr = stepFrame(hero.clock - st.t0) + st.shift;
      st.frame = fr;
      if (hero.twinNow && q.swap) { hero.twinNow.f = fr; hero.twinNow.driven = hero.frames; }
      const T = q.tl;
      // the window he stepped off rides him, his doorway and his pool until he is in
      if (src && fr < T.enter[1]) {
        const w = hero.wins.find((v) => v.id === src.id);
        if (!w) {
          src = null;
          // gone: he finishes going in within 3 frames
          if (fr < T.enter[1] - 3) {
            const d = T.enter[1] - 3 - fr;
            st.shift += d;
            for (const o of Object.values(st.open)) o.off -= d;
            continue;
          }
        } else if (w.x0 !== src.x0 || w.top !== src.top) {
          const dx = w.x0 - src.x0;
          const dy = w.top - src.top;
          q.x0 += dx; q.y0 += dy;
          if (q.A) { q.A.x += dx; q.A.top += dy; }
          if (q.pool) { q.pool.x += dx; q.pool.y += dy; }
          moveDoor(st.open.A, dx, dy);
          if (q.swap) { q.swap.home = { x: q.swap.home.x + dx, top: q.swap.home.top + dy }; }
          src = { id: w.id, x0: w.x0, top: w.top };
        }
      }
      // the target rides the whole step and must stay good until he comes out
      if (dst) {
        const w = hero.wins.find((v) => v.id === dstId);
        if (w && (w.x0 !== dst.x0 || w.top !== dst.top)) {
          const dx = w.x0 - dst.x0;
          const dy = w.top - dst.top;
          q.landX += dx; q.top += dy; q.B.x += dx; q.B.top += dy; q.B.landX += dx;
          moveDoor(st.open.B, dx, dy);
          if (q.swap) { q.swap.at = { x: q.swap.at.x + dx, top: q.swap.at.top + dy }; if (hero.twinNow) moveDoor(hero.twinNow.pools.at, dx, dy); }
          dst = { x0: w.x0, top: w.top };
        }
        if (fr < T.exit[0] && !(fr >= T.enter[0] && fr < T.enter[1]) && !targetGood(q, w)) {
          const n = retarget(q, st, fr);
          dstId = q.winId;
          dst = dstId !== 'floor' ? { x0: (winOf({ kind: 'win', id: dstId }) || {}).x0, top: q.top } : null;
          if (n === 'floor') dst = null;
        }
      }
      // doorways on their frames
      if (fr >= T.aOpen) {
        const o = { t0: st.t0, off: T.aOpen - st.shift };
        if (q.variant === 'drop') openDoor(st, 'A', q.pool.x, q.pool.y, 'P', q.face, o);
        else openDoor(st, 'A', q.A.x, q.A.top, 'A', q.A.face, { ...o, air: !!q.A.air });
      }
      if (fr >= T.aClose) closeDoor(st, 'A');
      if (fr >= T.bOpen) openDoor(st, 'B', q.B.x, q.B.top, q.variant === 'drop' ? 'P' : 'B', q.B.face, { t0: st.t0, off: T.bOpen - st.shift });
      if (fr >= T.bClose) closeDoor(st, 'B');
      rec.doors = Object.keys(st.open).length;
      // his body
      const s = doorStepAt(q, fr);
      st.state = s;
      if (s.where === 'start') {
        hero.pos.x = s.x; hero.pos.y = s.y;
        E.setVisible(true);
      } else if (s.where === 'inside') {
        E.setVisible(false);
      } else {
        hero.pos.x = s.x; hero.pos.y = s.y;
        if (!st.shownOut) {
          st.shownOut = true;
          E.setVisible(true);
          hero.face = q.B.face;
          hero.yaw = hero.yawTo = q.B.face * LIFE_YAW;
          E.play('idle', 0);
        }
        if (!st.landed && (s.phase === 'land' || s.phase === 'settle' || s.phase === 'done')) {
          st.landed = true;
          const w = dstId !== 'floor' ? hero.wins.find((v) => v.id === dstId) : null;
          if (dstId === 'floor') E.standOnFloor();
          else if (w) { hero.support = { kind: 'win', id: w.id, x0: w.x0, x1: w.x1, top: w.top }; hero.pos.y = w.top; }
          else hero.support = { kind: 'air' };
          hero.mode = 'step';
          E.post('poll', !!w);
          hero.footLock = {};
          if (E.has('land')) {
            E.play('land', 0.1);
            if (E.action) { E.action.time = Math.min(KNEE_T, E.clipLen('land')); E.action.setEffectiveTimeScale(0); }
          }
        }
        if (s.phase === 'land' && E.landCrackle) E.landCrackle(Math.min(2, fr - T.exit[1]));
        if (s.phase === 'settle' && hero.clip === 'land') E.play('idle', 0.25);
      }
      if (s.cut && E.edgeX) E.edgeX(s.cut, q.H);
      rec.frames = fr;
      if (s.done) break;
      yield;
    }
    // done
    if (hero.twinNow && q.swap) hero.twinNow.stepDone = true;
    hero.stepNow = null;
    E.setVisible(true);
    hero.mode = 'life';
    hero.yawRate = 8;
    if (hero.clip !== 'idle') E.play('idle', 0.25);
    release();
    if (!hero.support || hero.support.kind === 'air') { E.fall('the window closed as he stepped out'); return false; }
    if (hero.support.kind === 'win' && !E.curSeg()) { E.fall('nothing under his feet after the step'); return false; }
    hero.landedT = hero.clock;
    if (hero.support.kind === 'win') { hero.upSince = hero.clock; hero.downAfter = E.rnd(25, 45); }
    rec.ok = true;
    return true;
  }

  // Is the landing still good: the window there, a re-plan from where he
  // went in landing on the same spot, doorway B fitting?
  function targetGood(q, w) {
    if (q.winId === 'floor') return true;
    if (!w) return false;
    const p = planStep({ x: q.x0, y: q.y0, H, win: w, wins: hero.wins, screen: screen(), toX: q.landX, emergency: true, recheck: true });
    if (!p.ok || Math.abs(p.landX - q.landX) > 0.5) return false;
    const s = surfAt(w.id, q.landX);
    if (!s) return false;
    return doorOk({ H, top: q.top, seg: s.seg, k: s.k, wins: hero.wins, screen: screen(), role: 'B' }, q.landX).ok;
  }
  function retarget(q, st, fr) {
    const n = st.retargets;
    st.retargets += 1;
    st.rec.retargets = st.retargets;
    const T = q.tl;
    const oldX = q.landX;
    const oldTop = q.top;
    let how = null;
    let np = null;
    const tryWin = (win, toX) => {
      const p = planStep({ x: q.x0, y: q.y0, H, win, wins: hero.wins, screen: screen(), toX, emergency: true, recheck: true });
      if (!p.ok) return null;
      const s = surfAt(win.id, p.landX);
      if (!s) return null;
      const B = placeB({ H, top: p.top, seg: s.seg, k: s.k, wins: hero.wins, screen: screen(), free: petFree }, p.landX);
      return B.ok ? { win, landX: B.landX, top: p.top, face: B.face } : null;
    };
    if (n < 2) {
      const below = hero.segs.filter((s) => s.top < oldTop - 1 && oldX > s.a + 0.2 * H && oldX < s.b - 0.2 * H).sort((a, b) => b.top - a.top);
      for (const s of below) { np = tryWin(hero.wins.find((w) => w.id === s.id), oldX); if (np) { how = 'lower top'; break; } }
      if (!np) { np = tryWin(floorWin(), clamp(oldX, ...floorBounds(hero.scr))); if (np) how = 'floor below'; }
      if (!np && q.variant === 'door' && q.A && !q.A.air) {
        const s = surfAt(st.rec.from, q.x0);
        if (s && doorOk({ H, top: q.y0, seg: s.seg, k: s.k, wins: hero.wins, screen: screen(), role: 'A' }, q.x0).ok) {
          np = { win: st.rec.from === 'floor' ? floorWin() : hero.wins.find((w) => w.id === st.rec.from), landX: q.x0, top: q.y0, face: -q.face };
          if (np.win) how = 'return'; else np = null;
        }
      }
    }
    if (!np) {
      const x = clamp(oldX, ...floorBounds(hero.scr));
      np = { win: floorWin(), landX: x, top: hero.scr.floor, face: x <= (hero.scr.left + hero.scr.right) / 2 ? 1 : -1 };
      how = 'floor';
    }
    log(`step: the target went away, ${how} instead`);
    q.winId = np.win.id;
    q.landX = np.landX;
    q.top = np.top;
    const face = q.variant === 'drop' ? q.B.face : np.face;
    if (st.open.B) { closeDoor(st, 'B'); delete st.open.B; }
    q.B = { x: np.landX, top: np.top, face, landX: np.landX, pool: q.variant === 'drop' || undefined };
    if (q.variant !== 'drop') q.face = face;
    if (T.bOpen <= fr) T.bOpen = fr + 1;
    if (fr >= T.enter[1]) {
      const d = Math.max(0, fr + 4 - T.exit[0]);
      T.exit = [T.exit[0] + d, T.exit[1] + d];
      T.land = [T.land[0] + d, T.land[1] + d];
      T.bClose += d;
      T.end += d;
    }
    if (q.swap) { q.swap = null; twinEnd('his landing moved off the far top'); }
    if (E.apart) E.apart.claim(q.landX, q.top);
    return how;
  }

  // A step cut off by a new task ends at once: whole, visible, doorways shut.
  E.frameHooks.push(() => {
    const st = hero.stepNow;
    if (st && st.mark !== hero.frames) {
      hero.stepNow = null;
      closeDoor(st, 'A');
      closeDoor(st, 'B');
      E.setVisible(true);
      if (hero.mode === 'step') hero.mode = 'life';
      if (hero.support && hero.support.kind === 'air' && hero.mode !== 'fall' && hero.mode !== 'drag') hero.support = null;
      if (hero.twinNow && !hero.twinNow.stepDone && hero.twinNow.go) twinEnd('the swap was cut off');
    }
    twinTick();
  });

  // The travel words of the engine's other pages: up and down by a step.
  const up = (t, why) => shadowStep(t, why);
  const down = (why, x) => shadowStep({ kind: 'floor', x, y: hero.scr.floor }, why);
  Object.assign(E, { shadowStep, pickStep, lifePick, dropTarget, swapTarget, stepDown, stepWayOk, stepWayWhy, tryPlan, coolOk, petFree });
  return { up, down, stepTo: shadowStep, shadowStep };
}
