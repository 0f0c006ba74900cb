// Where Toffee is in a screenshot: the centre and extent of her orange coat
// (the model's own map), or none. Only rows with 15 coat pixels or more
// count, so the other pets' small orange and red bits do not, and only the
// columns x0 to x1: given, or else the 340 px wide stretch with the most of
// it, so the larger ones elsewhere (a bird's breast, a hero's face) do not
// move her either.
//   node tests/stage/e2e/toffee-find.mjs shot.png [x0 x1]
import sharp from 'sharp';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const coat = (x, y) => {
  const i = (y * info.width + x) * info.channels;
  const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
  const max = Math.max(r, g, b), min = Math.min(r, g, b);
  if (max < 110 || max - min < 0.5 * max || r !== max) return false;
  const hue = (60 * (g - b)) / (max - min);
  return hue >= 12 && hue <= 38;
};
let cx0, cx1;
if (process.argv.length > 4) [cx0, cx1] = process.argv.slice(3, 5).map(Number);
else {
  const cols = new Array(info.width).fill(0);
  for (let y = 40; y < info.height; y++) for (let x = 0; x < info.width; x++) if (coat(x, y)) cols[x] += 1;
  const W = 340;
  let sum = 0, best = -1;
  for (let x = 0; x < info.width; x++) {
    sum += cols[x] - (x >= W ? cols[x - W] : 0);
    if (sum > best) { best = sum; cx1 = x; }
  }
  cx0 = cx1 - W + 1;
}
const a = [0, 0, 0, 1e9, -1];
for (let y = 40; y < info.height; y++) {
  const row = [];
  for (let x = Math.max(0, cx0); x <= Math.min(cx1, info.width - 1); x++) if (coat(x, y)) row.push(x);
  if (row.length < 15) continue;
  for (const x of row) { a[0] += x; a[1] += y; a[2] += 1; }
  a[3] = Math.min(a[3], y); a[4] = Math.max(a[4], y);
}
console.log('t', a[2] ? `${Math.round(a[0] / a[2])} ${Math.round(a[1] / a[2])} top ${a[3]} bottom ${a[4]} n ${a[2]}` : 'none');
