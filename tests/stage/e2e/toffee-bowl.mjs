// How much of her red bowl a screenshot shows near a point: the count of
// strong red pixels within dx and dy of it (250 px each unless given).
//   node tests/stage/e2e/toffee-bowl.mjs shot.png <x> <y> [dx dy]
import sharp from 'sharp';
const { data, info } = await sharp(process.argv[2]).raw().toBuffer({ resolveWithObject: true });
const cx = Number(process.argv[3]), cy = Number(process.argv[4]);
const [dx, dy] = process.argv.length > 6 ? process.argv.slice(5, 7).map(Number) : [250, 250];
let n = 0;
for (let y = Math.max(0, cy - dy); y < Math.min(info.height, cy + dy); y++) {
  for (let x = Math.max(0, cx - dx); x < Math.min(info.width, cx + dx); x++) {
    const i = (y * info.width + x) * info.channels;
    const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
    if (r > 120 && r > 2.2 * g && b < 0.7 * r && b > 0.25 * g) n += 1;
  }
}
console.log('b', n);
