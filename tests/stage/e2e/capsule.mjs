// Where the pet menu's capsule is: the band of frosted light-grey pixels
// that the second screenshot has and the first has not (the capsule lies
// over a mid-grey wallpaper). Prints "x0 x1 y0 y1" in screen pixels, or
// exits 1 when there is none.
//   node tests/stage/e2e/capsule.mjs before.png after.png
import sharp from 'sharp';

const read = (f) => sharp(f).raw().toBuffer({ resolveWithObject: true });
const [a, b] = await Promise.all([read(process.argv[2]), read(process.argv[3])]);
const { width: W, height: H, channels: C } = b.info;
const rows = new Array(H).fill(0);
const hit = (x, y) => {
  const i = (y * W + x) * C;
  const [r, g, bl] = [b.data[i], b.data[i + 1], b.data[i + 2]];
  const was = (a.data[i] + a.data[i + 1] + a.data[i + 2]) / 3;
  const now = (r + g + bl) / 3;
  return now > 140 && Math.max(r, g, bl) - Math.min(r, g, bl) < 40 && now - was > 35;
};
for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) if (hit(x, y)) rows[y] += 1;
// The capsule's rows: the longest run of rows with many such pixels.
let best = null;
for (let y = 0, start = -1; y <= H; y++) {
  const on = y < H && rows[y] >= 40;
  if (on && start < 0) start = y;
  if (!on && start >= 0) {
    if (!best || y - start > best[1] - best[0]) best = [start, y - 1];
    start = -1;
  }
}
if (!best || best[1] - best[0] < 10) process.exit(1);
const mid = Math.round((best[0] + best[1]) / 2);
let x0 = W, x1 = -1;
for (let y = mid - 3; y <= mid + 3; y++) for (let x = 0; x < W; x++) if (hit(x, y)) { x0 = Math.min(x0, x); x1 = Math.max(x1, x); }
if (x1 < 0) process.exit(1);
console.log(`${x0} ${x1} ${best[0]} ${best[1]}`);
