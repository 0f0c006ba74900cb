// How much of the tag round's line (its pale grey pill) a box of a
// screenshot shows: prints the count of its pixels.
//   node tests/stage/e2e/hud-find.mjs shot.png x0 y0 x1 y1
import sharp from 'sharp';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const [X0, Y0, X1, Y1] = process.argv.slice(3, 7).map(Number);
let n = 0;
for (let y = Math.max(0, Y0); y < Math.min(info.height, Y1); y++) {
  for (let x = Math.max(0, X0); x < Math.min(info.width, X1); x++) {
    const i = (y * info.width + x) * info.channels;
    const r = data[i], g = data[i + 1], b = data[i + 2];
    if (Math.min(r, g, b) >= 175 && Math.max(r, g, b) <= 195 && Math.max(r, g, b) - Math.min(r, g, b) <= 6) n++;
  }
}
console.log(n);
