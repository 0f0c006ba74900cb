// Words: the command lines the stage hands the page. A line is a word and an
// argument; a table entry is either the word or the word with its argument
// ("jump down"), exactly as the stage sends it. The character's traits add
// their entries to the table; while he is busy a word is refused (the place
// for a queue of words when a character keeps them for later).
import { fin, clamp } from './rules.js';
import { playWords } from './plays.js';

// Words that are the developer's, not the user's: they neither skip a
// greeting nor count as a command the user picked.
export const DEV_WORDS = Object.freeze(['state', 'perf', 'scarf', 'gap', 'toy', 'away']);
// The stage's own words: not the user's either, and taken before any other
// rule (his plays decide what a busy moment does to them).
export const STAGE_WORDS = Object.freeze(['quiet', 'glance']);

const playOnce = (E, word) => (function* () { yield* E.once(word); E.play('idle'); })();

// What every hero page takes.
export const HERO_WORDS = Object.freeze({
  state: null, perf: null, away: null, // answered at once, below
  wave: (E, arg, c) => playOnce(E, c.word),
  cheer: (E, arg, c) => playOnce(E, c.word),
  happy: (E, arg, c) => playOnce(E, c.word),
  sit: (E) => E.sit(),
  sleep: (E) => E.sit(),
  idle: (E, arg) => (function* () { E.play('idle'); yield* E.waitG(fin(+arg) && +arg > 0 ? +arg : 20); })(),
  walk: walkFor,
  run: walkFor,
});

function walkFor(E, arg) { return walkSecs(E, fin(+arg) && +arg > 0 ? +arg : 20); }

// To and fro along his surface for secs seconds; a due greeting ends it.
export function* walkSecs(E, secs) {
  const { hero } = E;
  const end = hero.clock + secs;
  while (hero.clock < end && !hero.greetDue) {
    const b = E.bounds();
    const x = hero.pos.x;
    yield* E.goTo(x - b[0] > b[1] - x ? b[0] : b[1], 'walk', 'asked to walk', b, () => hero.clock >= end);
    // No stretch to walk (a top that lost its room): wait a frame, never spin.
    if (Math.abs(hero.pos.x - x) <= 1) yield;
  }
}

const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

// Getting up onto a top and down from it, by whatever travel the character
// has (E.travel).
const upBy = (E, id) => E.travel.up(E.pickUp(id), 'asked');
const downBy = (E, why) => E.travel.down(why, clamp(E.hero.pos.x, ...E.fb()));
const climb = (E, arg, c) => (c.onWin ? (function* () { yield* downBy(E, 'to climb'); })() : upBy(E, arg));
const down = (E, arg, c) => (c.onWin ? downBy(E, 'asked') : (function* () { E.log(`${c.key}: already on the floor`); if (c.key === 'home') yield* E.once('wave'); })());
export const TRAVEL_WORDS = Object.freeze({
  climb,
  jump: (E, arg, c) => (c.onWin ? (function* () { yield* E.once('look_up'); })() : upBy(E, arg)),
  'jump down': (E, arg, c) => (c.onWin ? downBy(E, 'asked') : (function* () { E.log('jump down: already on the floor'); yield* E.once('wave'); })()),
  down,
  home: down,
});
// The menu's words for a character whose travel is a step.
export const STEP_WORDS = Object.freeze({ 'step up': climb, 'step down': down });

// The page's whole table: the hero words, then each trait's own.
export function wordTable(tables) {
  const t = {};
  for (const w of tables) if (w) Object.assign(t, w);
  return Object.freeze(t);
}

export function installWords(E, table) {
  const { cfg, hero, log } = E;
  const dev = cfg.devWords || DEV_WORDS;

  E.command = function command(line) {
    if (typeof line !== 'string') return;
    log(`command ${line}`);
    const [word, arg] = line.trim().split(/\s+/);
    if (!word) return;
    const stage = STAGE_WORDS.includes(word);
    if (!dev.includes(word) && !stage) {
      hero.lastCmdT = hero.clock;
      if (hero.greetDue) { hero.greetDue = false; log('greet skipped: the user picked a command'); }
    }
    if (word === 'state') { log(`state: mode ${hero.mode}, support ${hero.support ? hero.support.kind : 'none'}, clip ${hero.clip}, x ${hero.pos.x.toFixed(0)} y ${hero.pos.y.toFixed(0)}`); return; }
    if (word === 'perf') { log(E.perfLine()); return; }
    if (word === 'away') { hero.away.away = true; hero.away.awaySince = hero.clock; hero.away.maxIdle = fin(+arg) ? +arg : 91; log('user away (pretend)'); return; }
    const passes = stage || word === 'home' || (cfg.busyWords || []).includes(word);
    if (hero.mode === 'fall' || hero.mode === 'drag' || hero.mode === 'wall' || hero.support?.kind === 'air') {
      if (!passes) { log(`busy: ${hero.support?.kind === 'air' ? 'leaping' : hero.mode}`); return; }
    }
    const two = arg === undefined ? undefined : `${word} ${arg}`;
    const key = two !== undefined && own(table, two) ? two : word;
    const f = own(table, key) ? table[key] : null;
    if (typeof f !== 'function') {
      log(cfg.unknownWord(line, word));
      return;
    }
    const gen = f(E, key === word ? arg : undefined, { word, key, line, onWin: !!(hero.support && hero.support.kind === 'win') });
    if (!gen) return; // answered at once (or kept for later)
    E.run((function* () {
      if (E.settle) yield* E.settle();
      if (hero.seated) { hero.seated = false; if (E.has('ledge_sit_exit')) yield* E.once('ledge_sit_exit', 0.2); }
      yield* gen;
    })());
  };
}

// The table a character's page answers to: its word tables, then its plays'.
export function pageWords(cfg) {
  return wordTable([...(cfg.wordTables || [HERO_WORDS]), ...playWords(cfg.plays)]);
}
// Every word the page takes, as the stage sends it.
export const wordsOf = (cfg) => Object.keys(pageWords(cfg));
