// Jolter's wall powers on the page: the run up a window side that ends on
// the vault's phase and a corner jump onto the top, and the screen-edge run
// up one edge, along the ceiling and off by the far edge or a drop. The
// plans are wall-plan.js's; this moves the body along them.
import { PX, LIFE_YAW, G, clamp, segAt } from '../../kit/rules.js';
import { planFlight, smooth, radiusOf } from './flight.js';
import { pickClimb, climbPhase, cornerJump, cornerHop, edgePlan, edgeRunLine, edgeDue, screenKey, dropSpot, WALL, LIP, HIPWALL, EDGE, PUSH, DOWN0, XOUT } from './wall-plan.js';
import { byFace } from './measure.js';
import { installEdgeLook } from './edge-look.js';

export function installWall(E) {
  const { hero, log, post } = E;
  const J = E.jolter;
  const M = () => J.m;
  const S = () => M().S;
  const g = G * PX;
  J.nextEdge = 135;
  J.lastBig = null;
  J.edgeCmd = null;
  hero.climbing = null;
  E.onRun.push(() => { hero.climbing = null; });
  installEdgeLook(E);

  // On a screen edge, after the mixer: no sole or toe past the edge he runs
  // on or above the ceiling; the body moves back by the largest overshoot.
  const FEET = ['L_Foot', 'L_ToeBase', 'R_Foot', 'R_ToeBase'];
  const GUARDED = new Set(['up', 'corner', 'ceiling', 'corner2', 'down']);
  E.placements.unshift(() => {
    const c = hero.climbing;
    if (!c || !c.edge || !GUARDED.has(c.phase)) return false;
    const pts = FEET.map((n) => E.wp(n)).filter(Boolean);
    if (!pts.length) return false;
    const far = c.phase === 'corner2' || c.phase === 'down';
    const side = far ? c.plan.farX : c.plan.wallX;
    const dir = far ? -c.f : c.f;
    const ox = Math.max(0, ...pts.map((q) => dir * (q.x - side)));
    const oy = Math.max(0, ...pts.map((q) => q.y - c.plan.ceil));
    if (ox > 0 || oy > 0) {
      hero.pos.x -= dir * ox;
      hero.pos.y -= oy;
      E.placeHolder();
    }
    return false;
  });
  const typing = () => hero.clock - hero.keyT < 10;
  E.edgeDue = () => edgeDue({ hasWall: M().wall, clock: hero.clock, nextEdge: J.nextEdge, lastBig: J.lastBig, typing: typing(), greetDue: hero.greetDue });
  const free = (x, y) => !E.apart || E.apart.free(x, y);

  E.pickClimb = (id) => {
    if (!M().wall || !hero.support || hero.support.kind !== 'floor') return null;
    return pickClimb({ segs: hero.segs, wins: hero.wins, scr: hero.scr, x: hero.pos.x, fb: E.fb(), free, S: S(), halfCycle: M().halfCycle, id });
  };

  // The side watcher while he runs up a window.
  E.wallWatch = (ws) => {
    const c = hero.climbing;
    if (!c) return;
    if (c.edge) {
      const t = c.leap;
      if (!t) return;
      const w = ws.find((v) => v.id === t.id);
      if (!w) E.fall('the leap target closed');
      else if (Math.abs(w.x0 - t.x0) > 0.3 * PX) E.fall('the leap target moved');
      return;
    }
    const w = ws.find((v) => v.id === c.id);
    if (!w) { E.fall('the window closed'); return; }
    if (Math.abs((c.f > 0 ? w.x0 : w.x1) - c.wallX) > 0.3 * PX) { E.fall('the wall moved'); return; }
    c.top = w.top;
    c.bottom = w.bottom;
  };
  E.screenChanged = (before, now) => {
    if (hero.climbing && hero.climbing.edge && screenKey(before) !== screenKey(now)) E.fall('the screen changed');
  };
  E.wallClick = (pr) => {
    const c = hero.climbing;
    if (!c || !c.edge) return;
    E.edgeLookClick(pr.x, pr.y);
    hero.clicks = hero.clicks.filter((t) => hero.clock - t <= 2);
    hero.clicks.push(hero.clock);
    if (c.phase === 'ceiling' && hero.clicks.length >= 3) { hero.clicks = []; log('edge: three clicks, he lets go'); c.drop = 'three clicks'; }
  };

  function* squareUp(f) {
    hero.face = f;
    hero.yawTo = f * (Math.PI / 2);
    hero.yawRate = 14;
    E.play('idle', 0.2);
    yield* E.wait(0.22);
    hero.yaw = hero.yawTo;
  }

  // The run up a window side onto its top.
  E.climb = function* climb(c) {
    log(`climb: ${c.app || 'a'} window ${c.id}, ${c.f > 0 ? 'left' : 'right'} side x ${Math.round(c.wallX)}, top ${Math.round(c.top)}`);
    yield* E.goTo(c.ax, 'walk', `to the foot of window ${c.id} to climb it`);
    if (Math.abs(hero.pos.x - c.ax) > 1) { log('climb: could not reach the wall'); return false; }
    J.lastBig = 'other';
    yield* squareUp(c.f);
    hero.mode = 'wall';
    hero.climbing = { ...c };
    const rec = hero.climbing;
    post('poll', true);
    J.trail = true;
    J.glowTo = 1;
    log('climb: anticipate');
    const la = E.play('jolter_up_anticipate', 0.12);
    yield* E.wait(Math.max(0.05, la - 0.03));
    if (hero.climbing !== rec) return false;
    hero.support = { kind: 'air' };
    const run = M().upSpeed;
    if (c.start - hero.pos.y > 1) {
      log('climb: hop onto the side');
      E.play('jolter_up_travel', 0.04);
      const y0 = hero.pos.y;
      const T = Math.max(0.25, (c.start - y0) / run);
      for (let el = 0; el < T;) {
        yield;
        if (hero.climbing !== rec) return false;
        el = Math.min(T, el + hero.dt);
        const u = el / T;
        hero.pos.y = y0 + (c.start - y0) * (1 - (1 - u) ** 2);
        hero.pos.x = c.ax + c.f * 0.2 * PX * Math.sin(Math.PI * u);
      }
    }
    const lipY = () => rec.top - LIP * S() - c.cornerX;
    const D = Math.max(1, lipY() - hero.pos.y);
    const need = D / run;
    const cycle = M().upCycle;
    const step = E.has('jolter_up_land_b') ? cycle / 2 : cycle;
    const p0 = hero.clip === 'jolter_up_travel' && E.action ? E.action.time % cycle : 0;
    const ph = climbPhase(need, p0, step);
    log(`climb: travel ${(ph.adv / cycle).toFixed(2)} cycles from phase ${p0.toFixed(2)}, speed x${ph.k.toFixed(2)}, time scale ${ph.ts.toFixed(2)}, then the corner jump`);
    E.play('jolter_up_travel', 0.04, ph.ts);
    if (E.action) E.action.setEffectiveTimeScale(ph.ts);
    const v = ph.k * run;
    for (;;) {
      yield;
      if (hero.climbing !== rec) return false;
      hero.pos.x = c.ax;
      const y = Math.min(lipY(), hero.pos.y + v * hero.dt);
      hero.pos.y = y;
      if (y >= lipY()) break;
    }
    // The corner jump onto the top.
    const pel = E.wp('Pelvis') || { y: hero.pos.y + 0.4 * PX };
    const cj = cornerJump({ x: hero.pos.x, f: c.f, top: rec.top, pelvisY: pel.y, vstart: v, S: S(), cornerX: c.cornerX });
    log(`climb: corner jump, push ${Math.round(v)} to ${Math.round(cj.V)} pt/s, ${cj.TF.toFixed(2)} s in the air`);
    E.play('jump', 0.16);
    if (E.action) { E.action.time = 0.67; E.action.setEffectiveTimeScale(cj.scale); }
    hero.yawTo = c.f * LIFE_YAW;
    hero.yawRate = 8;
    const plan = planFlight({ qx0: pel.x, qy0: pel.y, vstart: v, V: cj.V, T: cj.TF, tau: cj.tau, qx1: cj.nx, qy1: rec.top + 0.5 * PX });
    const top0 = rec.top;
    const x0 = hero.pos.x;
    const off = byFace(M().touchdown, c.f);
    const fl = { off, now: null };
    hero.flight = fl;
    for (let el = 0; el < cj.TF;) {
      yield;
      if (hero.climbing !== rec || hero.flight !== fl) return false;
      el = Math.min(cj.TF, el + hero.dt);
      const u = el / cj.TF;
      const hx = x0 + (cj.nx - x0) * u * u * (2 - u);
      const w = 1 - smooth((u - 0.45) / 0.55);
      const py = plan.y(el) + (rec.top - top0) * u;
      // x is the holder's own path; the height hands over to the clip's landing.
      fl.now = { px: hx + off.x, py: w * py + (1 - w) * (rec.top + off.y), w };
    }
    yield;
    hero.flight = null;
    hero.climbing = null;
    E.refreshSegs();
    const seg = segAt(hero.segs, c.id, hero.pos.x);
    if (E.action) E.action.setEffectiveTimeScale(1);
    if (!seg) { hero.mode = 'life'; J.trail = false; J.glowTo = 0; E.fall('nothing under his feet'); return false; }
    E.standOnSeg(seg);
    hero.pos.y = seg.top;
    hero.upSince = hero.clock;
    log(`climb: on top of window ${c.id} at x ${Math.round(hero.pos.x)} y ${Math.round(hero.pos.y)}`);
    E.burst(hero.pos.x, hero.pos.y);
    hero.mode = 'life';
    J.trail = false;
    J.glowTo = 0;
    hero.footLock = {};
    yield* E.wait(Math.max(0.1, E.clipLen('jump') - 1.3 - 0.15));
    if (!E.curSeg()) { E.fall('nothing under his feet'); return false; }
    E.play('idle', 0.3);
    yield* E.wait(0.3);
    hero.yawTo = hero.face * LIFE_YAW;
    yield* E.landingCheer();
    J.lastPower = hero.clock;
    return true;
  };

  // The run down the outside of a window side, head first, and the push off.
  E.runDown = function* runDown(why) {
    const seg = E.curSeg();
    if (!seg) { E.fall('nothing under his feet'); return false; }
    const scr = hero.scr;
    const w = seg.w;
    const ends = [];
    if (M().wall && seg.leftCorner && w.x0 - 0.9 * PX >= scr.left) ends.push(-1);
    if (M().wall && seg.rightCorner && w.x1 + 0.9 * PX <= scr.right) ends.push(1);
    ends.sort((p, q) => Math.abs((p > 0 ? seg.b : seg.a) - hero.pos.x) - Math.abs((q > 0 ? seg.b : seg.a) - hero.pos.x));
    if (!ends.length) {
      const fo = hero.pos.x - seg.a < seg.b - hero.pos.x ? -1 : 1;
      yield* E.goTo(fo > 0 ? seg.b : seg.a, 'walk', 'to the end of the window to hop off', [seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1]);
      yield* E.turnTo(fo);
      yield* E.once('hop');
      E.fall('hopped off', fo * 0.8 * PX, 0);
      return false;
    }
    const fo = ends[0];
    const wallX = fo > 0 ? w.x1 : w.x0;
    const back = Math.max(byFace(M().toeReach, fo) + 2, 0.1 * PX + 2) + radiusOfSeg(seg);
    const lip = clamp(wallX - fo * back, seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1);
    yield* E.goTo(lip, 'walk', `to the edge to run down its side (${why})`, [seg.a + 0.1 * PX + 1, seg.b - 0.1 * PX - 1]);
    yield* E.turnTo(fo);
    if (E.has('look_down')) yield* E.once('look_down');
    log('down: over the edge');
    J.lastBig = 'other';
    hero.mode = 'wall';
    const rec = { id: w.id, wallX, f: -fo, top: w.top, bottom: w.bottom };
    hero.climbing = rec;
    post('poll', true);
    J.trail = true;
    J.glowTo = 1;
    yield* E.crouch();
    if (hero.climbing !== rec) return false;
    hero.support = { kind: 'air' };
    const WS = WALL * S();
    const x1 = wallX + fo * WS;
    const y1 = rec.top - DOWN0 * S();
    hero.yawTo = -fo * (Math.PI / 2);
    hero.yawRate = 6;
    // jolter_down fades in over the middle of the flight and holds its first pose.
    let faded = false;
    // Outside the window's side below its top, turning head first the -fo way.
    const guard = { x: wallX, out: fo, y0: rec.bottom, y1: rec.top };
    const flight = E.fly(x1, y1, { rise: 8, k: XOUT, off: byFace(M().downPelvis, fo), track: w.id, guard, roll: { to: byFace(M().downAxis, fo), dir: -fo, t0: 0.15, t1: 0.85 } });
    let r;
    for (let el = 0; ; el += hero.dt) {
      const n = flight.next();
      if (n.done) { r = n.value; break; }
      const T = hero.flight && hero.flight.T;
      if (!faded && T && el > 0.2 * T) { faded = true; E.play('jolter_down', 0.6 * T); if (E.action) E.action.setEffectiveTimeScale(0); }
      yield;
      if (hero.climbing !== rec) return false;
    }
    if (!r) return false;
    log('down: wall run');
    if (!faded) E.play('jolter_down', 0.1);
    if (E.action) E.action.setEffectiveTimeScale(1);
    hero.yaw = hero.yawTo;
    const raised = rec.bottom - hero.scr.floor > 0.8 * PX;
    const stopAt = () => (raised ? rec.bottom : hero.scr.floor + PUSH.h * PX) - M().lowDown;
    for (;;) {
      yield;
      if (hero.climbing !== rec) return false;
      hero.pos.x = x1;
      hero.pos.y = Math.max(stopAt(), hero.pos.y - M().downSpeed * hero.dt);
      if (hero.pos.y <= stopAt()) break;
    }
    log('down: push off the wall');
    E.play('jump', 0.1);
    if (E.action) E.action.time = 0.75;
    hero.face = fo;
    hero.yawTo = fo * LIFE_YAW;
    hero.support = { kind: 'air' };
    const lx = clamp(wallX + fo * (HIPWALL * S() + PUSH.out * PX), ...E.fb());
    const td = byFace(M().touchdown, fo);
    // Back upright the way he came, off the side.
    const upright = { to: byFace(M().upAxis, fo), dir: fo, t0: 0, t1: 0.8 };
    if (raised) {
      const p = yield* E.fly(hero.pos.x + fo * 0.4 * PX, hero.pos.y - 0.3 * PX, { V: PUSH.hop, T: 0.42, off: td, guard, roll: { ...upright, t1: 1 } });
      hero.climbing = null;
      J.trail = false;
      E.fall('jumped off the bottom of the window', p ? p.vx : 0, p ? p.vy : 0);
      return false;
    }
    const p = yield* E.fly(lx, hero.scr.floor, { V: PUSH.hop, off: td, touch: true, guard, roll: upright });
    if (!p) return false;
    hero.climbing = null;
    hero.mode = 'life';
    J.trail = false;
    E.standOnFloor();
    E.burst(hero.pos.x, hero.pos.y);
    E.postPoll();
    yield* E.landBy(-p.vy, { vx: p.vx });
    J.glowTo = 0;
    hero.yawRate = 8;
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', 0.3);
    J.lastPower = hero.clock;
    return true;
  };
  const radiusOfSeg = (seg) => radiusOf(seg.w);

  // ---- the screen-edge run ----
  E.edgePlan = (side, exit, user) => edgePlan({
    hasWall: M().wall, onFloor: !!(hero.support && hero.support.kind === 'floor'), typing: typing(), user, side, exit, scr: hero.scr, wins: hero.wins,
    segs: hero.segs, x: hero.pos.x, fb: E.fb(), S: S(), highUp: M().highUp, pelvisY: byFace(M().touchdown, 1).y, free,
    stripClear: (x0, x1, y0, y1) => !E.apart || E.apart.live().every((p) => !E.apart.overlaps([x0, x1, y0, y1], p.rect, 16) && !(p.goal && E.apart.overlaps([x0, x1, y0, y1], p.goal, 16))),
    random: E.random,
  });
  E.edgeRefuse = function* edgeRefuse(why) {
    log(`edge: ${why}`);
    J.nextEdge = Math.max(J.nextEdge, hero.clock + 10);
    yield* E.wait(0.3);
  };

  // Moves the origin along a path of `len` at the edge pace; place(s) sets pos and roll.
  function* along(len, speed, place, rec, stop) {
    let s = 0;
    while (s < len) {
      yield;
      if (hero.climbing !== rec) return false;
      if (stop && stop()) return 'stopped';
      const left = Math.min(s, len - s);
      const k = EDGE.slow + (1 - EDGE.slow) * smooth(left / EDGE.ease);
      if (E.action) E.action.setEffectiveTimeScale(k);
      s = Math.min(len, s + k * speed * hero.dt);
      place(s / len);
    }
    return true;
  }

  E.edgeRun = function* edgeRun(p, user) {
    log(edgeRunLine(p));
    const scr = hero.scr;
    const WS = WALL * S();
    yield* E.goTo(p.ax, 'walk', `to the ${p.name} screen edge to run up it`, [Math.min(scr.left + WS / 2, hero.pos.x - 60), Math.max(scr.right - WS / 2, hero.pos.x + 60)]);
    if (Math.abs(hero.pos.x - p.ax) > 1 || hero.mode !== 'life' || !hero.support || hero.support.kind !== 'floor') { yield* E.edgeRefuse('could not reach the edge'); return false; }
    yield* squareUp(p.f);
    if (screenKey(hero.scr) !== p.key || hero.mode !== 'life') {
      // A screen that shrank may have left him standing off it.
      const inside = [hero.scr.left + WS / 2, hero.scr.right - WS / 2];
      if (hero.pos.x < inside[0] || hero.pos.x > inside[1]) yield* E.goTo(clamp(hero.pos.x, ...inside), 'walk', 'back onto the screen after it changed', inside);
      yield* E.edgeRefuse('the screen changed');
      return false;
    }
    if (!user && typing()) { yield* E.edgeRefuse('typing'); return false; }
    J.lastBig = 'edge';
    J.nextEdge = hero.clock + E.rnd(EDGE.gap[0], EDGE.gap[1]);
    hero.mode = 'wall';
    const rec = { edge: true, id: null, f: p.f, wallX: p.wallX, phase: 'up', drop: null, leap: null, plan: p };
    hero.climbing = rec;
    post('poll', true);
    J.trail = true;
    J.glowTo = 1;
    hero.rollKeep = true;
    hero.roll = 0;
    const la = E.play('jolter_up_anticipate', 0.12);
    yield* E.wait(Math.max(0.05, la - 0.03));
    if (hero.climbing !== rec) return false;
    hero.support = { kind: 'edge' };
    const run = M().upSpeed;
    const f = p.f;
    const r = p.r;
    E.play('jolter_up_travel', 0.06);
    // Up the edge.
    const y0 = hero.pos.y;
    const yTop = p.yC - r;
    // Every 0.5 s on the way up: a window top in reach by the edge is leapt onto.
    let lookT = hero.clock;
    let leapTo = null;
    const seen = () => {
      if (hero.clock - lookT < 0.5) return false;
      lookT = hero.clock;
      leapTo = E.edgeLeapPick(f);
      return !!leapTo;
    };
    const up = yield* along(yTop - y0, run, (u) => { hero.pos.x = p.ax; hero.pos.y = y0 + (yTop - y0) * u; }, rec, seen);
    if (!up) return false;
    if (up === 'stopped') {
      rec.phase = 'leap';
      rec.leap = { id: leapTo.id, x0: (hero.wins.find((w) => w.id === leapTo.id) || {}).x0 };
      log(`edge: leap onto window ${leapTo.id} at x ${Math.round(leapTo.x)} y ${Math.round(leapTo.y)}`);
      const pel = E.wp('Pelvis') || { y: hero.pos.y };
      const td = byFace(M().touchdown, -f);
      hero.face = -f;
      return yield* edgeFlight(leapTo, { apex: Math.max(pel.y, leapTo.y + td.y) + 0.3 * PX, roll: { t0: 0, t1: 0.9 }, guard: { x: p.wallX, out: -f, ceil: p.ceil } }, rec);
    }
    // Round the corner onto the ceiling: the feet arc out, the body turns a quarter.
    rec.phase = 'corner';
    const WSr = WS;
    const ceil = p.ceil;
    const hop = cornerHop(WSr + r, run);
    const corner = function* (place) {
      for (let el = 0; el < hop.T;) {
        yield;
        if (hero.climbing !== rec) return false;
        el = Math.min(hop.T, el + hero.dt);
        const s = hop.dist(el);
        const [x1, y1] = hop.at(s);
        place(x1, y1, (Math.PI / 2) * smooth(s / hop.L));
        if (E.action) E.action.setEffectiveTimeScale(hop.speed(el) / run);
      }
      return true;
    };
    if (!(yield* corner((x1, y1, t) => {
      hero.pos.x = p.wallX - f * x1 - f * WSr * Math.cos(t);
      hero.pos.y = ceil - y1 - WSr * Math.sin(t);
      hero.roll = f * t;
    }))) return false;
    // Along the ceiling, upside down.
    rec.phase = 'ceiling';
    const dropX = p.exit === 'drop' && p.drop ? p.drop.dx : null;
    const endX = dropX ?? p.xe;
    const x1 = hero.pos.x;
    const farTaken = () => p.exit === 'down' && E.apart && !E.edgePlanFarClear(p);
    const went = yield* along(Math.abs(endX - x1), run, (u) => { hero.pos.x = x1 + (endX - x1) * u; hero.pos.y = p.yC; hero.roll = f * (Math.PI / 2); }, rec, () => !!rec.drop || farTaken());
    if (!went) return false;
    if (went === 'stopped' || dropX !== null) return yield* edgeDrop(rec.drop || (went === 'stopped' ? 'another pet on the other edge' : 'the planned drop'), rec);
    // The second corner and down the far edge.
    rec.phase = 'corner2';
    if (!(yield* corner((x1, y1, t) => {
      // Mirrored (the curve is its own mirror): from the ceiling onto the far edge.
      hero.pos.x = p.farX + f * y1 + f * WSr * Math.sin(t);
      hero.pos.y = ceil - x1 - WSr * Math.cos(t);
      hero.roll = f * (Math.PI / 2 + t);
    }))) return false;
    rec.phase = 'down';
    const yd = hero.scr.floor + 0.6 * PX + M().highUp;
    const y2 = hero.pos.y;
    if (!(yield* along(Math.max(1, y2 - yd), run, (u) => { hero.pos.x = p.xF; hero.pos.y = y2 + (yd - y2) * u; hero.roll = f * Math.PI; }, rec))) return false;
    // The push off the far edge.
    rec.phase = 'push';
    const lx = clamp(p.farX + f * (HIPWALL * S() + PUSH.out * PX), ...E.fb());
    return yield* edgeFlight({ kind: 'floor', x: lx, y: hero.scr.floor }, { V: PUSH.hop, roll: { t0: 0, t1: 0.8 }, guard: { x: p.farX, out: f } }, rec);
  };
  // A window top beside the edge he runs up, near his feet.
  E.edgeLeapPick = (f) => {
    const scr = hero.scr;
    for (const sg of hero.segs) {
      const a = Math.max(sg.a, scr.left);
      const b = Math.min(sg.b, scr.right);
      if (b - a < PX) continue;
      if (sg.top < hero.pos.y - 0.2 * PX || sg.top > hero.pos.y + PX) continue;
      const gap = f > 0 ? scr.right - sg.b : sg.a - scr.left;
      if (gap < -1 || gap > 4 * PX) continue;
      let x = f > 0 ? sg.b - 0.45 * PX : sg.a + 0.45 * PX;
      if (E.apart) { const c = E.apart.spot(x, sg.top, sg.a + 0.45 * PX, sg.b - 0.45 * PX); if (c === null) continue; x = c; }
      return { kind: 'win', id: sg.id, x, y: sg.top };
    }
    return null;
  };
  E.edgePlanFarClear = (p) => {
    const ceil = hero.scr.h - hero.scr.menu;
    const strip = p.f > 0 ? [p.farX, p.farX + 1.1 * PX] : [p.farX - 1.1 * PX, p.farX];
    return E.apart.live().every((q) => !E.apart.overlaps([strip[0], strip[1], hero.scr.floor, ceil], q.rect, 16));
  };

  function* edgeDrop(why, rec) {
    let t = dropSpot({ segs: hero.segs, fb: E.fb(), yC: rec.plan.yC, f: rec.f, pelvisY: byFace(M().touchdown, 1).y, scr: hero.scr }, hero.pos.x + rec.f * 0.35 * PX);
    if (!t) t = { kind: 'floor', x: clamp(hero.pos.x, ...E.fb()), y: hero.scr.floor };
    if (E.apart) {
      const x = E.apart.spot(t.x, t.y, t.x - 0.5 * PX, t.x + 0.5 * PX);
      if (x === null) { E.fall('no room to land under the ceiling'); return false; }
      t = { ...t, x };
    }
    rec.phase = 'drop';
    rec.leap = t.kind === 'win' ? { id: t.id, x0: (hero.wins.find((w) => w.id === t.id) || {}).x0 } : null;
    log(`edge: drop from the ceiling (${why}) onto ${t.kind === 'win' ? `window ${t.id}` : 'the floor'} at x ${Math.round(t.x)}`);
    return yield* edgeFlight(t, { V: 0, roll: { t0: 0, t1: 0.9 }, guard: { ceil: rec.plan.ceil } }, rec);
  }

  function* edgeFlight(t, o, rec) {
    if (t.kind === 'win' && !hero.wins.find((w) => w.id === t.id)) { E.fall('the leap target closed'); return false; }
    E.play('jump', 0.1);
    if (E.action) E.action.time = 0.75;
    hero.support = { kind: 'air' };
    hero.yawTo = hero.face * LIFE_YAW;
    // Upright again, back the way he turned onto the edge.
    const roll = { ...o.roll, to: byFace(M().upAxis, hero.face), dir: -Math.sign(hero.roll) };
    const r = yield* E.fly(t.x, t.y, { ...o, roll, off: byFace(M().touchdown, hero.face), track: t.kind === 'win' ? t.id : undefined, touch: true });
    if (!r || hero.climbing !== rec) return false;
    // The landing after an edge run.
    if (E.action) E.action.setEffectiveTimeScale(1);
    J.trail = false;
    hero.climbing = null;
    hero.roll = 0;
    hero.rollKeep = false;
    hero.mode = 'life';
    hero.yawRate = 8;
    E.refreshSegs();
    if (t.kind === 'win') {
      const seg = segAt(hero.segs, t.id, hero.pos.x);
      if (!seg) { J.glowTo = 0; E.fall('the window went away', r.vx, r.vy); return false; }
      E.standOnSeg(seg);
    } else E.standOnFloor();
    E.burst(hero.pos.x, hero.pos.y);
    E.postPoll();
    yield* E.landBy(-r.vy, { vx: r.vx });
    J.glowTo = 0;
    hero.yawTo = hero.face * LIFE_YAW;
    E.play('idle', 0.3);
    J.lastPower = hero.clock;
    return true;
  }

  // The word "edge [left|right] [down|drop]": kept 15 s until he is free.
  E.edgeWord = (arg, line) => {
    const words = String(line).trim().split(/\s+/).slice(1);
    const side = words.find((w) => w === 'left' || w === 'right');
    const exit = words.find((w) => w === 'down' || w === 'drop');
    J.edgeCmd = { side, exit, until: hero.clock + 15 };
    const busy = hero.mode !== 'life' || !hero.support || hero.support.kind === 'air';
    if (busy) { log(`edge: queued until he is free (busy: ${hero.mode})`); return null; }
    return (function* () { /* life picks it up first */ })();
  };
  E.edgeCmdRun = function* edgeCmdRun() {
    const c = J.edgeCmd;
    if (hero.clock > c.until) { J.edgeCmd = null; log('edge: the command waited too long (he was busy)'); return; }
    if (hero.support && hero.support.kind === 'win' && hero.mode === 'life') { yield* E.comeDown('command: down for an edge run'); return; }
    if (!hero.support || hero.support.kind !== 'floor') { yield* E.wait(0.2); return; }
    J.edgeCmd = null;
    const p = E.edgePlan(c.side, c.exit, true);
    if (p.refused) { yield* E.edgeRefuse(p.refused); return; }
    yield* E.edgeRun(p, true);
  };
}
