// The branch steps of her frame: the branch built for the screen on the edge
// with fewer windows up high, posted as the branch message (growing 0, then
// 1 after 1400 ms), kept as it is while a guest is on it when the screen
// changes, grown for guests and Chill's need, and put away.
import { makeBranch, slotX } from './branch.js';
import { makeGrower, growFor, chillExtra, GROW_MS, EDGE_ROOM } from './branchgrow.js';

export const screenKey = (s) => [s.w, s.h, s.floor, s.menu].join('x');

// The edge with fewer windows up high: the right one unless the right half
// holds more high window width; a seam side gives way to one that is not.
export function chooseSide(scr, wins) {
  const mid = scr.floor + 0.5 * (scr.h - scr.menu - scr.floor);
  const half = scr.w / 2;
  let L = 0, R = 0;
  for (const w of wins || []) {
    if (!(w.top > mid)) continue;
    L += Math.max(0, Math.min(w.x1, half) - Math.max(w.x0, 0));
    R += Math.max(0, Math.min(w.x1, scr.w) - Math.max(w.x0, half));
  }
  let side = R <= L ? 1 : -1;
  const seam = (s) => (s > 0 ? !!scr.seamR : !!scr.seamL);
  if (seam(side) && !seam(-side)) side = -side;
  return { side, seams: seam(side) };
}

// A peer's body on the band: within 40 of the feet line somewhere over the span.
export function onBand(br, rect) {
  const lo = Math.max(rect[0], br.a), hi = Math.min(rect[1], br.b);
  if (!(hi >= lo)) return false;
  for (let x = lo; ; x = Math.min(hi, x + 8)) {
    const y = br.y(x);
    if (rect[2] <= y + 40 && rect[3] >= y - 40) return true;
    if (x >= hi) return false;
  }
}

export function installBranch(E) {
  const { log, post, win } = E;
  const b = E.hero;
  const S = { key: null, builtFor: null, away: false, firstAt: null, sharedFull: false, lastGrown: false, G: 0, grower: null, makingWay: false, saidWay: false };
  E.branchState = S;
  E.branch = null;
  const now = () => win.performance.now();
  const peers = () => (E.apart && E.apart.live ? E.apart.live() : []);
  // the asks of the peers the kit still holds (its list goes stale by itself)
  const asked = () => (E.guestAsks ? peers().map((p) => E.guestAsks.get(p.name) || 0) : []);
  const guestWant = () => Math.max(0, ...asked(), ...peers().map((p) => (p.guest && Number.isFinite(p.guest.want) ? p.guest.want : 0)));
  const bandTaken = () => !!E.branch && peers().some((p) => Array.isArray(p.rect) && onBand(E.branch, p.rect));

  function share(growing, grown) {
    if (S.away || !E.branch) return;
    const e = grown ? (S.grower && S.grower.target > 0 ? S.grower.target : S.G) : 0;
    const key = `${S.builtFor}#${E.branch.n}${grown ? `+g${Math.round(e * 100) / 100}` : ''}`;
    S.lastGrown = grown;
    post('branch', { v: 1, key, ...E.branch.share(e), held: E.branch.held(), growing });
  }
  E.shareBranch = share;

  function build() {
    const scr = b.scr;
    const { side, seams } = chooseSide(scr, b.wins);
    if (E.branch && E.branch.el && E.branch.el.parentNode) E.branch.el.parentNode.removeChild(E.branch.el);
    const n = E.flock ? E.flock.birds.length : 1;
    const br = makeBranch(scr, n, side, 0, E.doc, win);
    E.branch = br;
    if (br.el && E.doc.body) E.doc.body.appendChild(br.el);
    br.grow();
    S.builtFor = screenKey(scr);
    log(`flock: branch on the ${side > 0 ? 'right' : 'left'} edge, perch ${Math.round(br.a)}-${Math.round(br.b)} at ${br.yb} pt, ${n} bird(s)${seams ? ' (both edges are seams)' : ''}`);
    if (b.support.kind === 'branch' && b.mode === 'ground') b.pos.x = slotX(br, 0);
    let G = growFor(n);
    if (br.L0 + G > scr.w - EDGE_ROOM) { log(`flock: no room to grow the branch by ${G} pt on a ${scr.w} pt screen`); G = 0; }
    S.G = G;
    S.grower = makeGrower(G);
    S.firstAt = now();
    S.sharedFull = false;
    S.makingWay = false;
    S.saidWay = false;
    share(0, false);
  }

  // Each frame, before anything else.
  E.branchFrame = () => {
    if (!b.started || S.away) return;
    const key = screenKey(b.scr);
    if (key !== S.builtFor) {
      const busy = E.branch && (guestWant() > 0 || bandTaken());
      if (busy) {
        if (!S.saidWay) { S.saidWay = true; log('flock: the screen changed with a guest on the branch, it makes way first'); share(0, S.lastGrown); }
        S.makingWay = true;
      } else build();
    }
    if (!E.branch) return;
    if (!S.sharedFull && now() - S.firstAt >= GROW_MS) { S.sharedFull = true; share(1, false); }
    if (!S.sharedFull || S.makingWay) return;
    const chillG = E.chillNeed ? chillExtra(E.chillNeed(), E.branch.span0, E.branch.L0, b.scr.w, EDGE_ROOM).extra : 0;
    const r = S.grower.step(now(), guestWant(), bandTaken(), chillG);
    if (Math.abs(r.extra - E.branch.extra) > 1e-9) E.branch.setExtra(r.extra);
    for (const p of r.posts) share(p.growing, p.grown);
  };

  // Put away: null once, and the drawing fades 2.5 s later.
  E.branchAway = () => {
    if (S.away) return;
    post('branch', null);
    S.away = true;
    const br = E.branch;
    win.setTimeout(() => { if (br) br.fadeOut(); }, 2500);
  };
}
