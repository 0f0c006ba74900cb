// Where Pipa is in a screenshot: the centre and extent of her blue (the
// bluebird's wing and body blues), her yellow (the canary's) or her near
// black (the crow's, bluish where the bark is reddish), or none; and with
// "brown", where her branch's bark is, within a box of the screen (the others' blue bits stay
// out of it). Only rows with 4 matching pixels or more count.
//   node tests/stage/e2e/pipa-find.mjs shot.png [blue|yellow|dark|brown] [x0 y0 x1 y1]
import sharp from 'sharp';
const what = process.argv[3] || 'blue';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const blue = (r, g, b) => b > 90 && b > r + 50 && b > g + 25;
const brown = (r, g, b) => r >= 35 && r <= 140 && g >= 18 && g <= 80 && b >= 8 && b <= 50 && r > g + 10 && g > b;
const yellow = (r, g, b) => r > 150 && g > 110 && b < 70 && r > b + 100;
const dark = (r, g, b) => Math.max(r, g, b) < 45 && b >= r + 3;
const hit = { blue, yellow, dark, brown }[what];
const [X0, Y0, X1, Y1] = process.argv.length >= 8 ? process.argv.slice(4, 8).map(Number) : [0, 0, info.width, info.height];
const a = [0, 0, 0, 1e9, -1, 1e9, -1];
for (let y = Math.max(0, Y0); y < Math.min(info.height, Y1); y++) {
  const row = [];
  for (let x = Math.max(0, X0); x < Math.min(info.width, X1); x++) {
    const i = (y * info.width + x) * info.channels;
    if (hit(data[i], data[i + 1], data[i + 2])) row.push(x);
  }
  if (row.length < 4) continue;
  for (const x of row) { a[0] += x; a[1] += y; a[2] += 1; a[5] = Math.min(a[5], x); a[6] = Math.max(a[6], x); }
  a[3] = Math.min(a[3], y); a[4] = Math.max(a[4], y);
}
console.log(what === 'brown' ? 'br' : 'p', a[2] ? `${Math.round(a[0] / a[2])} ${Math.round(a[1] / a[2])} top ${a[3]} bottom ${a[4]} left ${a[5]} right ${a[6]} n ${a[2]}` : 'none');
