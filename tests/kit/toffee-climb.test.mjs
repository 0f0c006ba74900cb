// Toffee's window-move planner on her generated model: the clip guard, the
// flight times under the screen's top, the clearance tests, the plans and
// choosers, and the targets of scripted desks of 2, 10 and 40 windows.
import test from 'node:test';
import assert from 'node:assert/strict';
import { planner, win, desk, SCREEN } from './toffee-body.mjs';
import { flightClear, flightMaths, leapT, LEAP_REACH, JREACH, CATCH_H, EDGE_IN, KS, topSegments, HF_FLAT } from '../../src/3d/cat-toffee/climb.js';

const F = SCREEN.floor;
const drain = (gen) => { let r; do r = gen.next(); while (!r.done); return r.value; };

test('the clip guard: running only in Play Tag and never a running jump, jump clips only in a climb jump, each refusal logged', async () => {
  const { M, st } = await planner();
  const cases = [
    // [clip, state, Play Tag, plays, line]
    ['Run_F_IP', 'none', false, false, 'guard: refused Run_F_IP, no running'],
    ['Run_F_IP', 'none', true, true, null],
    ['RunFast_F', 'leap', false, false, 'guard: refused RunFast_F, no running'],
    ['JumpRun_F', 'leap', true, false, 'guard: refused JumpRun_F, no running'],
    ['JumpAir_up', 'none', false, false, 'guard: refused JumpAir_up outside a climb jump (state none, task life)'],
    ['JumpAir_up', 'front', false, true, null],
    ['JumpLand', 'jumpdown', false, true, null],
    ['JumpStart_F_IP', 'over', false, true, null],
    ['Idle_1', 'none', false, true, null],
    ['Walk_F_IP', 'leap', false, true, null],
  ];
  for (const [n, state, tag, ok, line] of cases) {
    st.lines.length = 0;
    M.state = state;
    M.runOk = () => tag;
    assert.equal(M.guard(n), ok, `${n} in ${state}${tag ? ' in Play Tag' : ''}`);
    assert.deepEqual(st.lines, line ? [line] : [], n);
  }
  assert.equal(M.refusals.length, 4);
  M.state = 'none';
  assert.deepEqual(M.fallClips(), ['CrouchIdle_loop_1', 'CrouchIdle_end']);
  M.state = 'jumpdown';
  assert.deepEqual(M.fallClips(), ['JumpAir_high_F', 'JumpLand']);
});

test('flight times: the fur stays under the screen top, short leaps keep their feel, a wide leap is never faster than 45 degrees', async () => {
  const { M } = await planner();
  for (const h of [1080, 700, 400]) {
    const m = flightMaths(M.hf, h);
    // [y0, y1, T, clip]
    for (const [y0, y1, T, clip] of [[48, 200, 0.5, 'JumpAir_up_F'], [48, 560, 1.2, 'JumpAir_up_F'], [300, 48, 1.5, 'JumpDown'], [48, 48, 0.9, 'JumpAir_horiz']]) {
      const t = m.ceilFit(y0, y1, T, clip);
      assert.ok(t <= T + 1e-9, `${y0}->${y1} at h ${h}: ${t} over ${T}`);
      const lo = Math.min(T, (Math.sqrt(2 * 2600 * Math.max(0, Math.max(y0, y1) - y0)) + Math.sqrt(Math.max(0, 2 * 2600 * Math.max(0, Math.max(y0, y1) - y0) - 2 * 2600 * (y1 - y0)))) / 2600);
      if (t > lo + 1e-6) assert.ok(m.furTop(y0, y1, t, clip) <= h + 1e-6, `fur over the top: ${m.furTop(y0, y1, t, clip)} at h ${h}`);
      if (m.furTop(y0, y1, T, clip) <= h) assert.equal(t, T, 'a flight that fits keeps its time');
    }
  }
  const m = flightMaths(M.hf, 1080);
  // the fur reaches past the bones' apex by the clip's head room and the skin
  assert.ok(Math.abs(m.furTop(48, 48, 0.5, 'JumpAir_horiz') - (48 + 2600 * 0.0625 / 2 + M.hf.JumpAir_horiz.high + 6)) < 15);
  assert.ok(m.leapTime(0, 48, 100, 48) >= leapT(100, 0));
  assert.ok(m.leapTime(0, 48, 900, 48) >= Math.sqrt((2 * 900) / 2600) - 1e-9);
  const t = m.leapTime(0, 48, 100, 548, 15);
  const v = (500 + (2600 * t * t) / 2) / t;
  assert.ok(48 + (v * v) / 5200 >= 548 + 15 - 1e-6, 'peaks a lip over the far top');
  // a measured profile of every air clip, not the flat stand-in
  for (const k of ['JumpAir_horiz', 'JumpAir_up_F', 'JumpAir_up', 'JumpAir_low_F']) assert.notEqual(M.hf[k], HF_FLAT[k], k);
});

test('window clearance: a face she rises in front of is no hit, a side she takes off across is, a window in the arc is, and so is any drift spot', async () => {
  const { M, st } = await planner();
  const scr = SCREEN;
  const arc = (x0, y0, x1, y1, T = 0.6) => ({ x0, y0, x1, y1, T, vy: (y1 - y0 + (2600 * T * T) / 2) / T });
  const cases = [
    // [name, windows, flight, table, clear]
    ['nothing near', [win(1, 1200, 1500, 600)], arc(300, F, 500, 300), LEAP_REACH, true],
    ['in front of a face, rising over it', [win(1, 100, 900, 400)], arc(400, F, 430, 460, 0.45), LEAP_REACH, true],
    ['taking off across a side', [win(1, 420, 900, 400)], arc(400, F, 200, 300), LEAP_REACH, false],
    ['a window in the arc', [win(1, 520, 600, 700, 120)], arc(300, F, 800, F, 0.8), LEAP_REACH, false],
    ['a jump down past a lower window', [win(1, 900, 1200, 250)], { ...M.maths().flightPath(700, 600, 1000, F) }, JREACH, false],
    ['a jump down beside it', [win(1, 900, 1200, 250)], { ...M.maths().flightPath(700, 600, 500, F) }, JREACH, true],
  ];
  for (const [name, wins, p, table, clear] of cases) assert.equal(flightClear(p, wins, { table, scr }).ok, clear, name);
  // clearAround: clear from the planned spot but not from one 16 pt off
  st.wins = [win(1, 528, 568, 900, 500)];
  assert.ok(M.arcClear(M.leapPath(300, F, 900, 400, 15)), 'clear from the planned spot');
  assert.ok(!M.clearAround(300, F, 900, 400, 15), 'not from every spot the walk may leave her on');
  // besideSide: a side within reach ahead or half a body behind
  st.wins = [win(1, 600, 1000, 500)];
  for (const [x, dir, refused] of [[560, 1, true], [480, 1, false], [640, -1, true], [1100, 1, false], [1040, -1, true]]) {
    assert.equal(M.besideSide(x, F, dir), refused, `${x} facing ${dir}`);
  }
});

test('a spring from in front: a clean spring up to CATCH_H, a catch just over it when the face is long enough, a lower top in front first', async () => {
  const { M, st } = await planner({ pos: { x: 900 } });
  const kinds = (wins) => { st.wins = wins; return M.leapUpTargets().map((p) => (p.kind === 'leap' && p.front ? 'leap front' : p.kind)); };
  // a window over the whole floor has no room beside it
  assert.deepEqual(kinds([win(1, 0, 1920, F + CATCH_H)]), ['leap front']);
  assert.deepEqual(kinds([win(1, 0, 1920, F + CATCH_H + 1)]), ['front']);
  assert.deepEqual(kinds([win(1, 0, 1920, F + CATCH_H + 1, F + CATCH_H - 20)]), ['leap front'], 'too short a face to hang on');
  const c = M.leapUpTargets()[0];
  assert.ok(c.front && c.lx === c.ox + c.f * 30);
  st.wins = [win(1, 0, 1920, 600)];
  const hang = M.leapUpTargets()[0];
  assert.equal(hang.kind, 'front');
  assert.ok(hang.grabY === 600 - 35 && hang.landX > hang.edgeX === (hang.f > 0) && hang.hy < hang.grabY);
  // a lower top in front of the tall face comes first
  st.wins = [win(2, 700, 1100, 300, 200), win(1, 0, 1920, 600)];
  const g = M.pickGap();
  assert.equal(g.id, 2);
  assert.ok(M.leapUpTargets().some((p) => p.id === 1 && p.kind === 'front'));
  // tops lower than 0.6 of her height are never a way up
  st.wins = [win(3, 700, 1100, F + 130)];
  assert.deepEqual(M.leapUpTargets().filter((p) => p.id === 3 && p.H < 60), []);
});

test('upTo: stepping stones strictly higher, no way at all, and from her own window only a leap much nearer the seat', async () => {
  const { M, st } = await planner({ pos: { x: 300 } });
  const flown = [];
  M.up = function* up(plan, tag) { flown.push([plan.id, plan.top, tag]); };
  const plan = (id, top, lx, H = top - F) => ({ kind: 'leap', id, top, lx, H, mid: lx });
  // the seat (window 5, top 700) out of reach from here: the highest stone not above it
  st.wins = [win(5, 1100, 1700, 700, 600), win(4, 500, 1000, 500), win(3, 100, 400, 300), win(2, 1750, 1900, 900)];
  M.leapUpTargets = (aim) => (aim ? [] : [plan(3, 300, 200), plan(4, 500, 700), plan(2, 900, 1800)]);
  assert.equal(drain(M.upTo(5, 1400)), false);
  assert.deepEqual([flown, M.noWay], [[[4, 500, 'chill']], false]);
  // nothing to leap to at all
  flown.length = 0;
  M.leapUpTargets = () => [];
  assert.equal(drain(M.upTo(5, 1400)), false);
  assert.deepEqual([flown, M.noWay], [[], true]);
  // the aimed plans: the nearest landing to the seat
  M.leapUpTargets = (aim) => (aim ? [plan(5, 700, 1200), plan(5, 700, 1390)] : []);
  drain(M.upTo(5, 1400));
  assert.deepEqual(flown, [[5, 700, 'chill']]);
  // on the window already: only a landing more than 40 pt nearer the seat
  flown.length = 0;
  st.support = { kind: 'win', id: 5, x0: 1100, top: 700 };
  st.pos = { x: 1300, y: 700 };
  for (const [lx, leaps] of [[1339, false], [1341, true]]) {
    flown.length = 0;
    M.leapTargets = (aim) => (aim ? [plan(5, 700, lx, 0)] : []);
    drain(M.upTo(5, 1400));
    assert.equal(flown.length > 0, leaps, `landing at ${lx}`);
  }
});

test('jumps down: a lower top near her before the floor, the floor when asked, a forced jump when nothing is clear, back in off a window wider than the floor', async () => {
  const { M, st } = await planner();
  const on = (wins, id, x) => { st.wins = wins; const w = wins.find((v) => v.id === id); st.support = { kind: 'win', id, x0: w.x0, top: w.top }; st.pos = { x, y: w.top }; };
  on([win(1, 400, 900, 600), win(2, 950, 1500, 350)], 1, 850);
  const j = M.jumpPlan();
  assert.deepEqual([j.on, j.id, j.mode, j.dir], ['win', 2, 'direct', 1]);
  assert.equal(j.ox, 900 - EDGE_IN);
  assert.ok(KS.includes(j.score));
  const fl = M.jumpPlan({ floor: true });
  assert.equal(fl.on, 'floor');
  assert.ok(fl.score >= 10);
  assert.ok(M.jumpPlan({ all: true }).every((p, i, a) => i === 0 || a[i - 1].score <= p.score));
  // boxed in: tall windows stand close on both sides, so no jump is clear
  on([win(3, 300, 430, 1000, 48), win(4, 1370, 1500, 1000, 48), win(1, 430, 1370, 600)], 1, 900);
  assert.equal(M.jumpPlan(), null);
  const forced = M.forcedFloorJump();
  assert.deepEqual([forced.mode, forced.on, forced.score], ['forced', 'floor', 99]);
  assert.ok(forced.lx >= 95 && forced.lx <= 1825);
  // a window wider than the floor: back in, off its front
  on([win(1, -200, 2120, 600)], 1, 1700);
  const back = M.forcedFloorJump();
  assert.equal(back.dir, -1);
  assert.ok(Math.abs(back.lx - (back.ox - 120)) < 1e-9);
});

test('the hop over a pet: the lowest arc clear of it, none when it stands too close or in the air', async () => {
  const pet = { name: 'corvan', rect: [700, 780, F, F + 120] };
  const { M, st } = await planner({ pos: { x: 500 }, pets: [pet], face: 1 });
  const h = M.hopPlan(pet);
  assert.ok(h && h.kind === 'over' && h.lx > 780, JSON.stringify(h));
  assert.ok(h.apex > F + 120 + 15);
  // the feet keep clear over the pet's widened span
  const vy = (2600 * h.T) / 2;
  for (let t = 0; t <= h.T; t += 0.005) {
    const x = h.ox + ((h.lx - h.ox) * t) / h.T;
    if (x + 0.4 * M.CAT_W > 700 - 16 && x - 0.4 * M.CAT_W < 780 + 16) assert.ok(F + vy * t - 1300 * t * t >= F + 120 + 15 - 1e-6);
  }
  st.pos = { x: 660, y: F };
  assert.equal(M.hopPlan(pet), null, 'too close');
  st.pos = { x: 500, y: F };
  st.pose = 'air';
  assert.equal(M.hopPlan(pet), null, 'in the air');
});

// Every plan of a desk, checked against the rules it was made by.
function checkPlans(M, st, plans, seg) {
  for (const p of plans) {
    const s = seg(p.id, p.lx);
    assert.ok(s, `plan to ${p.id} lands on a stretch of it`);
    assert.ok(p.lx >= s.a + 20 && p.lx <= s.b - 20, `landing ${p.lx} inside [${s.a}, ${s.b}]`);
    if (p.kind === 'leap' && !p.front) {
      assert.ok(M.clearAround(p.ox, p.fromTop, p.lx, p.top, p.lip, null), 'the arc clears from every drift spot');
    }
    if (p.kind === 'leap' || p.kind === 'front') assert.ok(p.H >= (st.support.kind === 'floor' ? 60 : -Infinity));
  }
}

test('scripted desks of 2, 10 and 40 windows: every plan lands on its stretch and clears; the same desk gives the same plans', async () => {
  const { M, st } = await planner();
  for (const [n, seed] of [[2, 2], [10, 2], [40, 3]]) {
    st.wins = desk(n, seed);
    st.support = { kind: 'floor' };
    st.pos = { x: 700, y: F };
    const segs = topSegments(st.wins, SCREEN);
    const seg = (id, x) => segs.find((s) => s.id === id && x >= s.a && x <= s.b);
    const ups = M.leapUpTargets();
    checkPlans(M, st, ups, seg);
    assert.deepEqual(M.leapUpTargets(), ups, 'planning keeps no state');
    if (n === 2) assert.ok(ups.length > 0, 'a way up on a desk of two');
    // from the middle of the highest stretch: leaps and jumps down
    const top = segs.reduce((b, s) => (!b || s.top > b.top ? s : b), null);
    st.support = { kind: 'win', id: top.id, x0: st.wins.find((w) => w.id === top.id).x0, top: top.top };
    st.pos = { x: (top.a + top.b) / 2, y: top.top };
    checkPlans(M, st, M.leapTargets(), seg);
    const jumps = M.jumpPlan({ all: true });
    for (const j of jumps) {
      if (j.on === 'win') assert.ok(seg(j.id, j.lx) && j.top <= top.top - 40, 'a jump lands on a lower stretch');
      assert.ok(M.pathClear(j.path), 'its path clears');
    }
    assert.ok(jumps.length || M.forcedFloorJump(), 'never stuck up there');
  }
});
