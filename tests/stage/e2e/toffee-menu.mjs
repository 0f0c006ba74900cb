// Where the pet menu's capsule is in a screenshot: the thickest band of rows
// with a long run of its light neutral grey within a region near her (the
// desktop is a darker grey, a desktop menu white, the other pets coloured),
// or none.
//   node tests/stage/e2e/toffee-menu.mjs shot.png <x0> <x1> <y0> <y1>
import sharp from 'sharp';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const [rx0, rx1, ry0, ry1] = process.argv.slice(3, 7).map(Number);
const rows = [];
for (let y = Math.max(0, ry0); y < Math.min(ry1, info.height); y++) {
  // the widest stretch of it in the row, its icons' strokes bridged
  let best = null, a = null, prev = null;
  for (let x = Math.max(0, rx0); x < Math.min(rx1, info.width); x++) {
    const i = (y * info.width + x) * info.channels;
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    const max = Math.max(r, g, b), min = Math.min(r, g, b);
    if (!(max - min <= 14 && min >= 160 && max <= 205)) continue;
    if (a === null || x - prev > 8) a = x;
    prev = x;
    if (!best || x - a > best[1] - best[0]) best = [a, x];
  }
  if (best && best[1] - best[0] >= 60) rows.push([y, ...best]);
}
let band = null, cur = null;
for (const r of rows) {
  if (cur && r[0] === cur.at(-1)[0] + 1) cur.push(r); else cur = [r];
  if (!band || cur.length > band.length) band = cur;
}
if (!band || band.length < 8) console.log('m none');
else console.log('m', Math.min(...band.map((r) => r[1])), band[0][0], Math.max(...band.map((r) => r[2])), band.at(-1)[0]);
