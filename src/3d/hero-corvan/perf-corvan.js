// The developer's word "perf load [s]" for the benchmark: s seconds of him
// standing in idle, then s seconds with three doorways, a gather and his
// double all showing beside him (each doorway opened again when it has
// closed, a gather every 16 frames), then one log line: the frame cost
// (behaviour step plus render) of each half, p50 and p95, and the doorways'
// own drawing by the loaded half's first and second part, so a cost that
// grows shows.
import { PX } from '../kit/rules.js';

const H = PX;
const pct = (xs, p) => { if (!xs.length) return NaN; const s = [...xs].sort((a, b) => a - b); return s[Math.min(s.length - 1, Math.floor(p * s.length))]; };
const ms = (xs) => `p50 ${pct(xs, 0.5).toFixed(2)} p95 ${pct(xs, 0.95).toFixed(2)} ms (${xs.length})`;

export function* perfLoad(E, secs) {
  const { hero, log } = E;
  const idle = [];
  const load = [];
  const doorsMs = [];
  let last = null;
  const cost = (into) => {
    const p = E.perf;
    if (last) into.push(p.step - last.step + (p.render - last.render));
    last = { step: p.step, render: p.render };
  };
  E.play('idle', 0.25);
  log(`perf load: ${secs} s in idle, then ${secs} s with three doorways, a gather and the double`);
  for (let end = hero.clock + secs; hero.clock < end;) { yield; cost(idle); }
  const doors = hero.doors;
  const frame = doors.frame;
  // The doorways' drawing timed where his frame calls it.
  doors.frame = function timed(...a) { const t = E.win.performance.now(); const r = frame.apply(this, a); doorsMs.push(E.win.performance.now() - t); return r; };
  const slots = [null, null, null];
  const ceil = hero.scr.h - hero.scr.menu - 4;
  let gatherAt = -Infinity;
  try {
    for (let end = hero.clock + secs; hero.clock < end;) {
      const x = hero.pos.x;
      slots.forEach((d, i) => {
        if (d && doors.list.includes(d)) {
          if (d.closeAt === undefined && doors.frameOf(d, hero.clock) >= 20) doors.close(d, hero.clock);
          return;
        }
        slots[i] = doors.open(x + (i - 1) * 1.6 * H, hero.pos.y, H, ['A', 'B', 'P'][i], hero.clock, { face: hero.face, ceil });
      });
      if (hero.power && hero.clock - gatherAt >= 16 / 30) { gatherAt = hero.clock; hero.power.gather(x, hero.pos.y, H, hero.clock); }
      if (E.twin) {
        E.twin.build();
        E.twin.show({ x: x - hero.face * 2.4 * H, y: hero.pos.y, face: -hero.face, clip: 'idle' });
      }
      yield;
      cost(load);
    }
  } finally {
    doors.frame = frame;
    if (E.twin && !hero.twinNow) E.twin.hide();
  }
  const half = Math.floor(doorsMs.length / 2);
  log(`perf load: idle ${ms(idle)}; three doorways, a gather and the double ${ms(load)}; the doorways' drawing first half ${ms(doorsMs.slice(0, half))}, second half ${ms(doorsMs.slice(half))}`);
}
