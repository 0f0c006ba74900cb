// The frame loop and the task runner. A task is a generator that runs one
// step a frame; when it ends, life takes over. The behaviour steps on a
// timer (30 frames a second, 24 while the user is away, unless the character
// gives its own rates); the picture is drawn apart from it (canvas.js).
// A character's traits add what a new task resets (runHooks), what steps
// after the body (frameHooks) and what hears each frame's step time
// (perfHooks); a character that labels its tasks for its own log keeps them
// out of the task lines (quietTasks).
export function installLoop(E) {
  const { hero, win, log, cfg } = E;
  const fps = { awake: 30, away: 24, ...cfg.fps };
  E.frameHooks = [];
  E.playSteps = [];
  E.runHooks = [];
  E.perfHooks = [];
  // What a character clears when a new task takes over (its own records).
  E.onRun = [];

  E.run = function run(gen, why) {
    if (hero.task && hero.task.onEnd) { try { hero.task.onEnd(); } catch (e) { /* ignore */ } }
    for (const h of E.runHooks) h(gen);
    if (gen && why !== undefined) gen.label = why;
    hero.task = gen;
    for (const f of E.onRun) f();
    hero.mode = hero.mode === 'dash' ? 'life' : hero.mode;
    hero.yawRate = 8;
    hero.flight = null;
    hero.rollKeep = false;
    if (E.apart) E.apart.release();
    const dp = win.dancePeer;
    if (dp && dp.dancing()) { dp.cancel(); log('dance: cancelled, another task took over'); }
    if (E.cfg.taskDropsFootLock) hero.footLock = null;
    E.postPoll();
    if (why && !cfg.quietTasks) log(`task: ${why}`);
  };
  function taskFrame() {
    const t = hero.task;
    if (!t) return;
    let r;
    try {
      r = t.next();
    } catch (e) {
      // A task that failed is over: life goes on, and the frame logs the error.
      if (hero.task === t) E.run(E.life());
      throw e;
    }
    if (r.done && hero.task === t) E.run(E.life());
  }
  E.wait = function* wait(t) {
    const end = hero.clock + t;
    while (hero.clock < end) yield;
  };
  // A wait that a due greeting cuts short.
  E.waitG = function* waitG(t) {
    const end = hero.clock + t;
    while (hero.clock < end && !hero.greetDue) yield;
  };

  let lastSupportKind = 'floor';
  function step(dt) {
    hero.dt = dt;
    hero.clock += dt;
    hero.frames += 1;
    const sk = hero.support ? hero.support.kind : 'none';
    if (sk !== lastSupportKind && (sk === 'floor' || sk === 'win')) hero.supportT = hero.clock;
    lastSupportKind = sk;
    taskFrame();
    if (hero.unread && E.canWatch()) {
      const before = hero.task;
      E.watchNow();
      if (hero.task !== before) taskFrame();
    }
    for (const s of E.playSteps) s(dt);
    E.stepBody(dt);
    E.fit();
    for (const f of E.frameHooks) f(dt);
    E.tellRect(dt);
  }

  // Frame times by what he is doing (a character may name it, E.perfPhase):
  // the last 600 steps and renders of each, for their percentiles.
  const perf = { step: 0, steps: 0, render: 0, draws: 0, phases: new Map() };
  E.perf = perf;
  E.perfPhase = null;
  const phaseOf = () => { const n = E.perfPhase ? E.perfPhase() : null; if (!n) return null; if (!perf.phases.has(n)) perf.phases.set(n, { step: [], render: [] }); return perf.phases.get(n); };
  const keep = (xs, v) => { xs.push(v); if (xs.length > 600) xs.shift(); };
  E.perfRender = (ms) => { const ph = phaseOf(); if (ph) keep(ph.render, ms); };
  const pct = (xs, q) => { if (!xs.length) return NaN; const s = [...xs].sort((x, y) => x - y); return s[Math.min(s.length - 1, Math.floor(q * s.length))]; };
  const phaseText = () => [...perf.phases].map(([n, ph]) => `; ${n}: step p50 ${pct(ph.step, 0.5).toFixed(2)} p95 ${pct(ph.step, 0.95).toFixed(2)} ms, render p50 ${pct(ph.render, 0.5).toFixed(2)} p95 ${pct(ph.render, 0.95).toFixed(2)} ms (${ph.step.length} frames)`).join('');
  E.perfLine = () => `perf: ${perf.steps} frames, step ${(perf.step / Math.max(1, perf.steps)).toFixed(2)} ms, render ${(perf.render / Math.max(1, perf.draws)).toFixed(2)} ms per frame, ${perf.draws} drawn, ${hero.errors} errors${phaseText()}`;

  let lastFrame = win.performance.now();
  let lastErrLog = -Infinity;
  function frame() {
    const begin0 = win.performance.now();
    const dt = Math.min(0.1, (begin0 - lastFrame) / 1000);
    lastFrame = begin0;
    try {
      if (E.rig) E.rig.undo(); // a frame that was never drawn
      step(dt);
      const took = win.performance.now() - begin0;
      perf.step += took;
      perf.steps += 1;
      for (const h of E.perfHooks) h(took);
      const ph = phaseOf();
      if (ph) keep(ph.step, took);
      E.drawPaced(begin0);
    } catch (e) {
      if (E.rig) E.rig.undo();
      hero.errors += 1;
      if (begin0 - lastErrLog >= 5000) {
        lastErrLog = begin0;
        const stack = String(e && e.stack ? e.stack : '').split('\n').slice(0, 2).join(' | ');
        log(`error in a frame (${hero.errors} so far): ${e && e.message ? e.message : e} ${stack}`);
      }
    }
    // After a minute of frames, then every five minutes.
    if (hero.clock >= (perf.nextTell ??= 60)) { perf.nextTell += 300; log(E.perfLine()); }
    const rate = hero.away.away ? fps.away : fps.awake;
    const took = win.performance.now() - begin0;
    win.setTimeout(frame, Math.max(1, 1000 / rate - took));
  }
  E.startFrames = () => {
    lastFrame = win.performance.now();
    frame();
  };
}
