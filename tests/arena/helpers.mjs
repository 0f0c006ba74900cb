// Small helpers shared by the arena's mode, view and bot tests.
import sim from "../../src/arena/sim/index.js";

export { sim };
export const KIT_IDS = ["pipa", "toffee", "jolter", "corvan"];

export function lineUp(kits, teams) {
  return kits.map((kit, i) => ({ id: "p" + i, kit, team: teams ? teams[i] : i }));
}

export function match(mode, kits, o = {}) {
  return sim.createMatch({ mode, seed: o.seed ?? 1, course: o.course, players: lineUp(kits, o.teams) });
}

// Puts seat i standing at x (units) on window w (or the taskbar, -1), at rest.
export function stand(state, i, x, w = -1) {
  const p = state.players[i];
  p.x = x;
  p.y = w < 0 ? sim.WORLD.TASKBAR_Y : state.windows[w].y;
  p.gnd = w;
  p.vx = 0;
  p.vy = 0;
  return p;
}

export function run(state, n, inputs = []) {
  const events = [];
  for (let k = 0; k < n; k++) {
    sim.step(state, typeof inputs === "function" ? inputs(state.tick + 1) : inputs);
    for (const e of state.events) events.push({ tick: state.tick, ...e });
  }
  return events;
}

export const ofType = (events, type) => events.filter((e) => e.type === type);
