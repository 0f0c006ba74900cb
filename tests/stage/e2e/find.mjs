// Where the heroes are in a screenshot: the centre and extent of Jolter's
// yellow hair and of Corvan's dark cloak, or none; and how many pixels are
// near white, as a menu of the toolkit's would be (line "w n <count>").
//   node tests/stage/e2e/find.mjs shot.png [j|c]
import sharp from 'sharp';
const f = process.argv[2];
const { data, info } = await sharp(f).raw().toBuffer({ resolveWithObject: true });
const acc = { j: [0, 0, 0, 1e9, -1], c: [0, 0, 0, 1e9, -1] };
let white = 0;
for (let y = 0; y < info.height; y++) for (let x = 0; x < info.width; x++) {
  const i = (y * info.width + x) * info.channels;
  const [r, g, b] = [data[i], data[i + 1], data[i + 2]];
  if (r > 235 && g > 235 && b > 235) white++;
  let k = null;
  // yellow: green near red, which Toffee's orange coat never has
  if (r > 170 && g > 130 && b < 90 && g >= 0.68 * r) k = 'j';
  else if (r < 40 && g < 40 && b < 50 && !(y < 40)) k = 'c';
  if (!k) continue;
  acc[k][0] += x; acc[k][1] += y; acc[k][2] += 1; acc[k][3] = Math.min(acc[k][3], y); acc[k][4] = Math.max(acc[k][4], y);
}
for (const k of ['j', 'c']) {
  const a = acc[k];
  console.log(k, a[2] ? `${Math.round(a[0] / a[2])} ${Math.round(a[1] / a[2])} top ${a[3]} bottom ${a[4]} n ${a[2]}` : 'none');
}
console.log('w n', white);
