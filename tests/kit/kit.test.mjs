import test from 'node:test';
import assert from 'node:assert/strict';
import { loadPage, plain } from '../pages/load.mjs';
import * as pause from '../../src/3d/lib/chill-pause.js';

// A page with the kit scripts loaded, a clock of its own and its posts kept.
function kit(files = ['3d/lib/apart.js'], extra = {}) {
  const clock = { t: 1_000_000 };
  const posts = [];
  const timers = [];
  const ctx = loadPage([], {});
  Object.assign(ctx, {
    __deskHost: { post: (name, v) => posts.push([name, plain(v)]) },
    setTimeout: (f, ms) => { timers.push({ f, at: clock.t + ms }); return timers.length; },
    clearTimeout: (i) => { if (timers[i - 1]) timers[i - 1].f = null; },
    setInterval: () => 0,
    ...extra,
  });
  const page = loadPage(files, ctx);
  if (page.apart) page.apart.now = () => clock.t;
  if (page.dancePeer) page.dancePeer.now = () => clock.t;
  const run = (ms) => {
    clock.t += ms;
    for (const t of timers) if (t.f && t.at <= clock.t) { const f = t.f; t.f = null; f(); }
  };
  return { page, a: page.apart, d: page.dancePeer, clock, posts, run };
}

const peer = (name, rect, more = {}) => ({ name, rect, goal: null, since: 0, claimT: 0, ...more });

test('apartPeers keeps good entries only, never its own name, and goes stale after 2.5 s', () => {
  const { page, a, clock } = kit();
  a.name = 'jolter';
  page.apartPeers([peer('corvan', [0, 10, 0, 10], { goal: [0, 0, 0, 0], since: 'x' }), peer('jolter', [0, 10, 0, 10]), peer('', [5, 6, 5, 6]), peer('cat', [0, 0, 0, 1]), null]);
  assert.deepEqual(plain(a.live()), [{ name: 'corvan', rect: [0, 10, 0, 10], goal: null, since: 0, claimT: 0 }, { name: '?', rect: [5, 6, 5, 6], goal: null, since: 0, claimT: 0 }]);
  page.apartPeers('nope');
  assert.equal(a.live().length, 2);
  clock.t += 2499;
  assert.equal(a.live().length, 2);
  clock.t += 1;
  assert.deepEqual(plain(a.live()), []);
});

test('mine: refuses bad reports, tracks since, the envelope and lapsing claims', () => {
  const { a, clock, posts } = kit();
  a.mine([0, 0, 0, 10], 0, 0);
  a.mine([0, 10, 0, 10], NaN, 0);
  assert.equal(posts.length, 0);
  a.mine([-20, 20, 0, 100], 0, 0);
  const t0 = clock.t;
  clock.t += 500;
  a.mine([-17, 23, 0, 100], 3, 0); // within 3 points: still
  assert.equal(a.since, t0);
  clock.t += 500;
  a.mine([-30, 10, 0, 110], -10, 0);
  assert.equal(a.since, clock.t);
  assert.deepEqual(plain(a.env), [20, 20, 0, 110]);
  assert.deepEqual(posts.at(-1), ['apart', { rect: [-30, 10, 0, 110], goal: null, since: clock.t, claimT: 0 }]);
  clock.t += 30001;
  a.mine([-15, 5, 0, 50], -10, 0);
  assert.deepEqual(plain(a.env), [5, 15, 0, 50]);
  // A claim lapses on arrival or after 20 s.
  a.claim(100, 0);
  a.mine([-5, 5, 0, 50], 50, 0);
  assert.ok(a.goal);
  a.mine([90, 110, 0, 50], 95, 0);
  assert.equal(a.goal, null);
  a.claim(300, 0);
  clock.t += 20001;
  a.mine([90, 110, 0, 50], 95, 0);
  assert.equal(a.goal, null);
});

test('crowded: only the later arrival makes room, and nobody while moving', () => {
  const { page, a, clock } = kit();
  a.name = 'jolter';
  a.mine([0, 40, 0, 100], 20, 0);
  const since = a.since;
  clock.t += 2000;
  page.apartPeers([peer('corvan', [36, 80, 0, 100], { since: since - 100 })]);
  assert.equal(a.crowded().name, 'corvan');
  page.apartPeers([peer('corvan', [36, 80, 0, 100], { since: since + 100 })]);
  assert.equal(a.crowded(), null);
  page.apartPeers([peer('corvan', [36, 80, 0, 100], { since })]);
  assert.equal(a.crowded().name, 'corvan'); // same since: "jolter" sorts later and makes room
  a.name = 'alpha';
  assert.equal(a.crowded(), null);
  page.apartPeers([peer('corvan', [45, 80, 0, 100], { since: 0 })]); // 5 points apart, margin 4
  assert.equal(a.crowded(), null);
  a.mine([100, 140, 0, 100], 120, 0);
  page.apartPeers([peer('corvan', [130, 180, 0, 100], { since: 0 })]);
  assert.equal(a.crowded(), null, 'just moved');
  assert.deepEqual(plain(a.touching()), ['corvan']);
});

test('spot: nearest clear x on a stretch, null with no room, x alone on an empty stretch', () => {
  const { page, a } = kit();
  a.name = 'jolter';
  page.apartPeers([peer('cat', [80, 120, 0, 60])]);
  // Box of half width 20 and margin 16: x must keep 36 from the cat's sides.
  const cases = [
    [[100, 0, 0, 400], 40],
    [[140, 0, 0, 400], 158],
    [[60, 0, 0, 400], 42],
    [[100, 0, 50, 150], null],
    [[20, 0, 30, 10], 20],
    [[100, 0, 30, 10], null],
    [[NaN, 0, 0, 100], NaN],
    [[500, 0, 0, 300], 300],
  ];
  for (const [args, want] of cases) assert.deepEqual(a.spot(...args), want, JSON.stringify(args));
  // A peer's claim counts like its body.
  page.apartPeers([peer('cat', [900, 910, 0, 10], { goal: [280, 320, 0, 60] })]);
  assert.equal(a.free(300, 0), false);
});

test('goalTaken: an earlier claim or a body on the goal wins', () => {
  const { page, a, clock } = kit();
  a.name = 'jolter';
  a.claim(100, 0);
  const mine = a.claimT;
  const cases = [
    [peer('cat', [500, 600, 0, 10], { goal: [90, 110, 0, 40], claimT: mine - 1 }), true],
    [peer('cat', [500, 600, 0, 10], { goal: [90, 110, 0, 40], claimT: mine + 1 }), false],
    [peer('cat', [500, 600, 0, 10], { goal: [90, 110, 0, 40], claimT: mine }), true],
    [peer('zed', [500, 600, 0, 10], { goal: [90, 110, 0, 40], claimT: mine }), false],
    [peer('zed', [70, 90, 0, 10]), true],
  ];
  for (const [p, want] of cases) {
    page.apartPeers([p]);
    assert.equal(a.goalTaken(), want, JSON.stringify(p));
  }
  clock.t += 1;
  a.release();
  assert.equal(a.goalTaken(), false);
});

test('apart-extra: one wrap, plain report then the merged one, refusals post nothing', () => {
  const { page, a, posts } = kit(['3d/lib/apart.js', '3d/lib/apart-extra.js', '3d/lib/apart-extra.js']);
  page.apartExtra.door = [1, 2];
  page.apartExtra.rect = 'loses';
  let n = 0;
  page.apartExtraBefore.push(() => { throw new Error('bad feature'); }, () => { n += 1; page.apartExtra.guest = { want: n }; });
  a.mine([0, 10, 0, 10], 5, 0);
  assert.equal(posts.length, 2);
  assert.deepEqual(Object.keys(posts[0][1]), ['rect', 'goal', 'since', 'claimT']);
  assert.deepEqual(posts[1][1], { door: [1, 2], rect: [0, 10, 0, 10], guest: { want: 1 }, goal: null, since: a.since, claimT: 0 });
  a.mine([0, 0, 0, 10], 5, 0);
  assert.equal(posts.length, 2);
  assert.deepEqual(plain(a.rect), [0, 10, 0, 10]);
  // Another wrapper already in place: nothing is wrapped again.
  const other = kit(['3d/lib/apart.js'], { __apartExtraWrapped: true });
  loadPage(['3d/lib/apart-extra.js'], other.page);
  other.a.mine([0, 10, 0, 10], 5, 0);
  assert.equal(other.posts.length, 1);
});

test('dancePeer: decode, start, end and its hold, and the wrapped peer list', () => {
  const { page, d, a, posts, clock, run } = kit(['3d/lib/apart.js', '3d/lib/dance-peer.js']);
  const bad = [[1, 4, 1, 0, 0, 1, 1, 0], [2, 1, 1, 0, 0, 1, 1, 0], [1, 1, 1, 0, 0, 0, 1, 0], [1, 1, 1, 0, 5, 1, 4, 0], [1, 1, 1, 0, 0, 1, 1, 2], [1, 1, 1, 0, 0, 1, 1]];
  for (const b of bad) assert.equal(d.decode(b), null, JSON.stringify(b));
  assert.deepEqual(plain(d.decode([1, 1, 3, 2, 10, 500, 2010, 1])), { st: 1, seq: 3, clip: 2, t0: 10, dur: 500, endT: 2010, role: 1 });
  assert.equal(d.start(1, 0, 2), null);
  assert.equal(d.end(), undefined);
  assert.equal(posts.length, 0);
  const m = d.start(NaN, 500, 2.7, 'yes');
  assert.deepEqual(plain(m), { st: 1, seq: 1, clip: 0, t0: clock.t, dur: 500, endT: clock.t + 1000, role: 1 });
  assert.deepEqual(posts.at(-1), ['dance', plain(d.encode(m))]);
  clock.t += 300;
  d.cancel();
  assert.deepEqual(posts.at(-1)[1].slice(1, 2), [3]);
  assert.equal(posts.at(-1)[1][6], clock.t);
  run(1999);
  assert.ok(d.mine);
  run(1);
  assert.equal(d.mine, null);
  assert.deepEqual(posts.at(-1), ['dance', null]);
  a.name = 'jolter';
  page.apartPeers([{ name: 'cat', rect: [0, 10, 0, 10], dance: [1, 1, 4, 0, clock.t, 500, clock.t + 5000, 0] }, { name: '', rect: [0, 1, 0, 1] }]);
  assert.equal(d.peers.length, 1);
  assert.equal(d.peers[0].dance.seq, 4);
  assert.equal(a.live().length, 2, 'the list still reaches apart');
});

test('dancePeer: leaders, pick, mark, status and align', () => {
  const { page, d, clock } = kit(['3d/lib/apart.js', '3d/lib/dance-peer.js']);
  const t = clock.t;
  const list = (dances) => page.apartPeers(dances.map(([name, x, dance, since = 0]) => ({ name, rect: [x - 10, x + 10, 0, 50], since, dance })));
  list([
    ['cat', 100, [1, 1, 1, 0, t - 100, 1000, t + 3000, 0]],
    ['bird', 300, [1, 1, 1, 0, t - 100, 1000, t + 3000, 1]], // joined: never leads
    ['corvan', 500, [1, 1, 2, 0, t + 70000, 1000, t + 90000, 0]], // too far ahead
    ['zed', 120, [1, 2, 1, 0, t - 100, 1000, t + 3000, 0]], // ended
  ]);
  assert.deepEqual(d.leaders().map((p) => p.name), ['cat']);
  const p = d.pick(0);
  assert.equal(p.name, 'cat');
  assert.equal(d.status(p), 'on');
  assert.equal(d.where(p), 100);
  // First loop start at least 600 ms ahead: t0 + 1000.
  assert.deepEqual(plain(d.align(p, 700)), { tb: t + 900, wait: 900, loops: 3 });
  assert.equal(d.align(p, 2200), null);
  assert.equal(d.align(p, 0), null);
  d.mark(p);
  assert.equal(d.pick(0), null);
  list([['cat', 100, [1, 1, 2, 0, t + 50, 1000, t + 3000, 0]]]);
  assert.equal(d.status(p), 'cancel');
  list([['cat', 100, [1, 2, 1, 0, t - 100, 1000, t + 3000, 0]]]);
  assert.equal(d.status(p), 'end');
  clock.t += 2500;
  assert.equal(d.status(p), 'cancel');
  assert.deepEqual(plain(d.leaders()), []);
});

test('the deck never deals one card twice running; back deals it next', () => {
  const { d } = kit(['3d/lib/apart.js', '3d/lib/dance-peer.js']);
  // A source that always picks j = 0: the shuffle is then fixed.
  const deck = d.deck(['A', 'B', 'C'], () => 0);
  const dealt = [];
  for (let i = 0; i < 12; i++) dealt.push(deck.draw());
  for (let i = 1; i < dealt.length; i++) assert.notEqual(dealt[i], dealt[i - 1], dealt.join(''));
  const c = deck.draw();
  const before = dealt.at(-1);
  deck.back(c);
  assert.equal(deck.last, before);
  assert.equal(deck.draw(), c);
  deck.played('Z');
  assert.equal(deck.last, 'Z');
  const one = d.deck(['A'], Math.random);
  assert.deepEqual([one.draw(), one.draw()], ['A', 'A']);
});

test('chill-pause: the pause rule and its lines', () => {
  assert.equal(pause.pauseUntil(10), 100);
  const cases = [[10, 100, true], [100, 100, false], [10, pause.NO_PAUSE, false], [10, NaN, false], [10, Infinity, false]];
  for (const [now, until, want] of cases) assert.equal(pause.chillPaused(now, until), want, `${now} ${until}`);
  assert.equal(pause.endPause(), -Infinity);
  assert.equal(pause.pauseStartLine('Corvan', 'step-up'), 'chill: paused for Corvan by menu word step-up (90 s)');
  assert.equal(pause.pauseEndLine('Toffee', 'seat asked'), 'chill: pause ended for Toffee (seat asked)');
});
