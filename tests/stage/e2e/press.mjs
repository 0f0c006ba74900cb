// Presses a button (the primary one unless given) on Jolter while he may be walking: the screen
// is looked at in a tight loop, the pointer follows him, and the press comes
// once three looks in a row lie on one straight, steady track (the pointer
// goes where that track puts him at the press). Prints "x y" of the press
// and his speed across in pt/s; exits 1 when no steady track came in time.
//   node tests/stage/e2e/press.mjs [seconds] [button]
import { spawnSync, execFileSync } from 'node:child_process';

const W = 1920;
const H = 1080;
const limit = Date.now() + 1000 * (Number(process.argv[2]) || 15);
const button = process.argv[3] || '1';
const now = () => performance.now() / 1000;

// The same yellow hair find.mjs looks for (not the cat's orange coat).
function look() {
  const t0 = now();
  const r = spawnSync('import', ['-window', 'root', '-depth', '8', 'rgb:-'], { maxBuffer: 4 * W * H });
  const t = (t0 + now()) / 2;
  const d = r.stdout;
  if (r.status !== 0 || !d || d.length < 3 * W * H) return null;
  let sx = 0, sy = 0, n = 0;
  for (let y = 0, i = 0; y < H; y++) {
    for (let x = 0; x < W; x++, i += 3) {
      if (d[i] > 170 && d[i + 1] > 130 && d[i + 2] < 90 && d[i + 1] >= 0.68 * d[i]) { sx += x; sy += y; n++; }
    }
  }
  return n >= 20 ? { t, x: sx / n, y: sy / n } : null;
}

const clamp = (v, hi) => Math.round(Math.min(hi - 1, Math.max(0, v)));
// xdotool takes no place off the screen. A warp to where the pointer already
// is resets the idle clock without a move, which the stage reads as a key
// (and a user typing holds plays back), so it is left out.
let at = '';
const move = (x, y) => {
  const to = [String(clamp(x, W)), String(clamp(y, H))];
  if (to.join(' ') === at) return;
  at = to.join(' ');
  execFileSync('xdotool', ['mousemove', ...to]);
};
const seen = [];
while (Date.now() < limit) {
  const s = look();
  if (!s) { seen.length = 0; continue; }
  seen.push(s);
  if (seen.length > 3) seen.shift();
  if (seen.length < 3) { move(s.x, s.y + 20); continue; }
  const [a, b, c] = seen;
  const vx = (c.x - a.x) / (c.t - a.t);
  const vy = (c.y - a.y) / (c.t - a.t);
  // Off the line through the outer two: he turned, stopped or started.
  const bent = Math.hypot(a.x + vx * (b.t - a.t) - b.x, a.y + vy * (b.t - a.t) - b.y);
  const lead = now() - c.t + 0.15;
  const x = c.x + vx * lead;
  const y = c.y + vy * lead + 20;
  move(x, y);
  if (bent > 6 || Math.abs(vy) > 30) continue;
  // The stage learns where the pointer is and routes it to his page.
  await new Promise((f) => setTimeout(f, 100));
  execFileSync('xdotool', ['mousedown', button]);
  console.log(`${clamp(x, W)} ${clamp(y, H)} ${Math.round(vx)}`);
  process.exit(0);
}
process.exit(1);
