// Listener binding: the window globals through which the stage drives the
// page. Each role's global is the character's prefix and the role's suffix;
// peerState is shared by every page that hears the cat. A character hears
// the always-roles and the optional ones it lists in `hears`.
import { fin, mergeScreen, awayStep } from './rules.js';
import { lookPointer } from './look.js';

export const ROLES = Object.freeze({
  screen: 'Screen', windows: 'Windows', pointer: 'Pointer', idle: 'Idle', command: 'Command', letGo: 'Release',
});
export const OPTIONAL_ROLES = Object.freeze({ keys: 'Keys', dark: 'Dark', putAway: 'PutAway' });
export const PEER_LISTENER = 'peerState';

// The globals the engine defines for a character, role by role. A character
// whose kind has names of its own gives them in `listenerNames` (role to
// global; null: that role is not heard).
export function listenerNames(cfg) {
  const out = {};
  for (const [role, suffix] of Object.entries(ROLES)) out[role] = `${cfg.prefix}${suffix}`;
  for (const role of cfg.hears || []) {
    if (!OPTIONAL_ROLES[role]) throw new Error(`no listener role ${role}`);
    out[role] = `${cfg.prefix}${OPTIONAL_ROLES[role]}`;
  }
  out.peer = PEER_LISTENER;
  for (const [role, name] of Object.entries(cfg.listenerNames || {})) {
    if (!Object.hasOwn(out, role)) throw new Error(`no listener role ${role}`);
    if (name === null) delete out[role];
    else out[role] = name;
  }
  return out;
}

export function installListeners(E) {
  const { cfg, hero, win, log } = E;
  const handlers = {
    screen(s) {
      const before = hero.scr;
      hero.scr = mergeScreen(hero.scr, s);
      E.refreshSegs();
      if (E.screenChanged && hero.started) E.screenChanged(before, hero.scr);
      if (!hero.started && E.model) E.begin();
      else if (hero.started && hero.support && hero.support.kind === 'floor' && before.floor !== hero.scr.floor) hero.pos.y = hero.scr.floor;
    },
    windows: (list) => E.onWindows(list),
    pointer(x, y) {
      if (!E.look || !fin(x) || !fin(y)) return;
      const hp = E.rig ? E.rig.headPoint() : null;
      const line = lookPointer(E.look, x, y, hero.clock, hp, hero.started, hero.clip === 'walk');
      if (line) log(line);
    },
    idle(s) {
      hero.away.inRound = hero.inRound;
      const r = awayStep(hero.away, s, hero.clock);
      if (!r) return;
      if (r.away) { log(r.line); return; }
      // A return the user made by picking a command needs no greeting,
      // unless the character greets all the same.
      const byCmd = !cfg.greetAfterCommand && hero.clock - hero.lastCmdT < 3;
      if (!byCmd) hero.greetDue = true;
      hero.longAway = r.gone >= 600;
      log(r.line + (byCmd ? ' (by a command: no greet)' : ''));
    },
    command: (line) => E.command(line),
    letGo: () => E.release(),
    keys: (s) => { if (fin(s)) hero.keyT = hero.clock - s; },
    dark: (d) => { hero.dark = d === true; },
    // The character's own goodbye while its frame fades (E.putAway).
    putAway: () => { if (E.putAway) E.putAway(); },
    peer(st) {
      if (!st || st.app !== 'cat' || !st.actors || !st.actors.cat) return;
      const b = st.actors.cat.box;
      if (!Array.isArray(b) || b.length !== 4 || !b.every(fin)) return;
      hero.cat = { x: (b[0] + b[1]) / 2, y: b[2] + 0.6 * (b[3] - b[2]), feet: b[2], t: hero.clock };
    },
  };
  for (const [role, name] of Object.entries(listenerNames(cfg))) win[name] = (E.handlers && E.handlers[role]) || handlers[role];
}
