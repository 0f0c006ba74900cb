// How much of her red bowl a screenshot shows near a point: the count of
// strong red pixels within 250 px of it.
//   node tests/stage/e2e/toffee-bowl.mjs shot.png <x> <y>
import sharp from 'sharp';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const cx = Number(process.argv[3]), cy = Number(process.argv[4]);
let n = 0;
for (let y = Math.max(0, cy - 250); y < Math.min(info.height, cy + 250); y++) {
  for (let x = Math.max(0, cx - 250); x < Math.min(info.width, cx + 250); x++) {
    const i = (y * info.width + x) * info.channels;
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (r > 120 && r > 2.2 * g && b < 0.7 * r && b > 0.25 * g) n += 1;
  }
}
console.log('b', n);
