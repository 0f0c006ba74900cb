// The character side of the stage's plays (TimeOut and homes, the chase
// link and steals, Play Tag, the quiet): the stage's orders come in through
// the play listeners, the page answers with the play posts. A character
// fills the sections it takes part in; a section it leaves out has no
// listener on its page, so the stage's guarded call skips it.
//
// character.plays = {
//   chill: { plan(plan, E), report(E) -> ChillReport | null },   // chillPlan; posts chill, homeOff
//   chase: { order(order, E), step(E) },                          // chaseOrder; posts chase
//   tag:   { order(order, E), move(move, E), step(E) },           // tagOrder, tagMove; posts tagplay
//   quiet: { words },                                             // "quiet out|in <side>"; posts quiet
//   words: { ... },                                               // more stage words ("glance", "toy")
// }
// A section's step runs once a frame, after the task step; a report(E) is
// asked for every REPORT_MS and posted only when its text changed.
import { installStealProps } from './steal-props.js';

export const PLAY_LISTENERS = Object.freeze({
  chill: Object.freeze({ plan: 'chillPlan' }),
  chase: Object.freeze({ order: 'chaseOrder' }),
  tag: Object.freeze({ order: 'tagOrder', move: 'tagMove' }),
});
export const PLAY_POSTS = Object.freeze({
  chill: Object.freeze(['chill', 'homeOff']),
  chase: Object.freeze(['chase']),
  tag: Object.freeze(['tagplay']),
  quiet: Object.freeze(['quiet']),
});
export const REPORT_MS = 500;

const own = (o, k) => !!o && Object.prototype.hasOwnProperty.call(o, k);

// The listener names and posts that a character's plays give its page.
export function playListeners(plays) {
  const out = [];
  for (const [section, fns] of Object.entries(PLAY_LISTENERS)) {
    if (!own(plays, section)) continue;
    for (const [fn, name] of Object.entries(fns)) if (typeof plays[section][fn] === 'function') out.push(name);
  }
  return out;
}
export function playPosts(plays) {
  return Object.keys(PLAY_POSTS).filter((s) => own(plays, s)).flatMap((s) => PLAY_POSTS[s]);
}
export function playWords(plays) {
  if (!plays) return [];
  return [plays.words, plays.quiet && plays.quiet.words].filter(Boolean);
}

// The reports in their wire shapes, each through the guarded post.
export function playReports(E) {
  let lastChill = '';
  return {
    chill(r) {
      const text = JSON.stringify(r);
      if (text === lastChill) return false;
      lastChill = text;
      E.post('chill', r);
      return true;
    },
    homeOff: () => E.post('homeOff', true),
    chase: (id, state) => E.post('chase', [1, id, state, E.win.Date ? E.win.Date.now() : Date.now()]),
    tag: (round, state, n = 0) => E.post('tagplay', [1, round, state, n]),
    quiet: (phase, side) => E.post('quiet', [phase, side]),
  };
}

export function installPlays(E, plays) {
  E.reports = playReports(E);
  if (!plays) return;
  if (plays.chase && typeof plays.chase.prop === 'function' && plays.chase.looks && E.afterLook) installStealProps(E, plays.chase.looks, () => plays.chase.prop(E));
  for (const [section, fns] of Object.entries(PLAY_LISTENERS)) {
    const s = plays[section];
    if (!s) continue;
    for (const [fn, name] of Object.entries(fns)) {
      if (typeof s[fn] !== 'function') continue;
      E.win[name] = (v) => {
        s[fn](v, E);
        // An order is acted on at once, not a frame later.
        if (typeof s.step === 'function') s.step(E);
      };
    }
    if (typeof s.step === 'function') E.playSteps.push(() => s.step(E));
  }
  const c = plays.chill;
  // His life's TimeOut pass, when his plays have one.
  if (c && typeof c.pass === 'function') {
    E.chillWants = () => c.wants(E);
    E.chillPass = () => c.pass(E);
    if (typeof c.word === 'function') E.chillWord = (key) => c.word(E, key);
  }
  if (c && typeof c.report === 'function') {
    const tell = () => { const r = c.report(E); if (r) E.reports.chill(r); };
    E.tellChill = tell;
    E.win.setInterval(tell, REPORT_MS);
  }
}
