// Where Corvan is in a screenshot, with others out beside him: the densest
// 100 px wide column band of his dark cloak's pixels, and their centre
// there. Prints "x y", or exits 1 when there are too few.
//   node tests/stage/e2e/corvan-find.mjs shot.png
import sharp from 'sharp';

const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const { width: W, height: H, channels: C } = info;
const cols = new Array(W).fill(0);
const dark = (x, y) => { const i = (y * W + x) * C; return data[i] < 40 && data[i + 1] < 40 && data[i + 2] < 50; };
for (let y = 40; y < H; y++) for (let x = 0; x < W; x++) if (dark(x, y)) cols[x] += 1;
const BAND = 100;
let best = 0, at = 0, sum = 0;
for (let x = 0; x < W; x++) {
  sum += cols[x] - (x >= BAND ? cols[x - BAND] : 0);
  if (sum > best) { best = sum; at = x - BAND + 1; }
}
if (best < 300) process.exit(1);
let sx = 0, sy = 0, n = 0;
for (let y = 40; y < H; y++) for (let x = Math.max(0, at); x < at + BAND; x++) if (dark(x, y)) { sx += x; sy += y; n++; }
console.log(`${Math.round(sx / n)} ${Math.round(sy / n)}`);
