// Pointer and drag: a press on him, a drag past 5 points that swings him
// from the grip, a let-go that drops him (thrown along when the character
// throws), and a press without a drag that is a click.
import { PX, G, clamp } from './rules.js';

// A pointer event as a window point, y up from the bottom of a screen h
// high. The page's view may sit anywhere on the stage: its place turns view
// points into window points.
export function windowPoint(E, e, h) {
  const o = E.host && typeof E.host.origin === 'function' ? E.host.origin() : { x: 0, y: 0 };
  return { x: e.clientX + o.x, y: h - (e.clientY + o.y) };
}

export function installPointer(E) {
  const { cfg, hero, win, doc, log, post } = E;
  const H = () => hero.scr.h;
  const ptOf = (e) => windowPoint(E, e, H());
  const refused = cfg.pressRefusedModes || [];

  doc.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !E.model || !hero.started) return;
    if (refused.includes(hero.mode)) return;
    const p = ptOf(e);
    hero.press = { x: p.x, y: p.y, off: { x: p.x - hero.pos.x, y: p.y - hero.pos.y }, vx: 0, lastT: win.performance.now(), lastX: p.x, dragging: false, prevVx: 0 };
    post('grab', true);
  });
  doc.addEventListener('mousemove', (e) => {
    const pr = hero.press;
    if (!pr) return;
    const p = ptOf(e);
    const now = win.performance.now();
    const dts = Math.max(0.008, (now - pr.lastT) / 1000);
    pr.vx = 0.7 * pr.vx + 0.3 * ((p.x - pr.lastX) / dts);
    pr.lastT = now;
    pr.lastX = p.x;
    pr.cur = p;
    if (!pr.dragging && Math.hypot(p.x - pr.x, p.y - pr.y) > 5) {
      pr.dragging = true;
      log('drag');
      E.run(drag());
    }
  });
  // Also the stage's let-go (the button came up outside the page).
  E.release = () => {
    const pr = hero.press;
    if (!pr) return;
    hero.press = null;
    post('grab', false);
    if (pr.dragging) E.fall('let go', cfg.throwOnLetGo ? clamp(pr.vx, -6 * PX, 6 * PX) : 0);
    else if (hero.mode === 'life' && hero.support) E.run(E.click());
    else if (hero.mode === 'wall' && E.wallClick) E.wallClick(pr);
  };
  doc.addEventListener('mouseup', (e) => { if (e.button === 0) E.release(); });

  function* drag() {
    hero.mode = 'drag';
    hero.support = null;
    hero.seated = false;
    hero.yawTo = hero.face * 0.35;
    hero.yawRate = 6;
    E.play(cfg.dragClip || 'idle', 0.2);
    post('poll', false);
    let a = 0;
    let w = 0;
    let lastVx = 0;
    for (;;) {
      const pr = hero.press;
      if (!pr) return;
      const dt = hero.dt;
      const L = Math.max(0.3 * PX, Math.hypot(pr.off.x, pr.off.y));
      const ax = (pr.vx - lastVx) / Math.max(dt, 1e-3);
      lastVx = pr.vx;
      w = clamp(w + (-(G * PX / L) * Math.sin(a) - 4 * w - (ax / L) * Math.cos(a)) * dt, -6, 6);
      a += w * dt;
      if (a > 0.26 || a < -0.26) { a = clamp(a, -0.26, 0.26); w = 0; }
      const cur = pr.cur || pr;
      const ox = pr.off.x * Math.cos(a) - pr.off.y * Math.sin(a);
      const oy = pr.off.x * Math.sin(a) + pr.off.y * Math.cos(a);
      hero.pos.x = cur.x - ox;
      hero.pos.y = cur.y - oy;
      hero.roll = a;
      hero.rollKeep = true;
      yield;
    }
  }
}
