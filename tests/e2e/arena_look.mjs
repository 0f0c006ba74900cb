// What a screenshot of the arena window shows, inside the window's rectangle:
//   node arena_look.mjs shot.png x y w h
// prints "accent <n> <cx> <cy>" (the red of a primary button: its pixel count and centre),
// "gold <n>" (the chosen cards' rings), "dark <share>" (the page's near-black) and
// "colours <n>" (distinct colours at 4 bits a channel: a drawn scene has many, a flat page few).
import sharp from 'sharp';
const [file, ...r] = process.argv.slice(2);
const [x0, y0, w, h] = r.map(Number);
const { data, info } = await sharp(file).raw().toBuffer({ resolveWithObject: true });
const near = (a, b, t) => Math.abs(a - b) <= t;
let accent = 0, ax = 0, ay = 0, gold = 0, dark = 0, all = 0;
const colours = new Set();
for (let y = Math.max(0, y0); y < Math.min(info.height, y0 + h); y++) {
  for (let x = Math.max(0, x0); x < Math.min(info.width, x0 + w); x++) {
    const i = (y * info.width + x) * info.channels;
    const [R, G, B] = [data[i], data[i + 1], data[i + 2]];
    all++;
    if (near(R, 0xc2, 12) && near(G, 0x38, 12) && near(B, 0x2b, 12)) { accent++; ax += x; ay += y; }
    if (near(R, 0xd9, 14) && near(G, 0x9a, 14) && near(B, 0x1e, 20)) gold++;
    if (R < 20 && G < 20 && B < 24) dark++;
    colours.add((R >> 4) << 8 | (G >> 4) << 4 | (B >> 4));
  }
}
console.log(`accent ${accent} ${accent ? Math.round(ax / accent) : 0} ${accent ? Math.round(ay / accent) : 0}`);
console.log(`gold ${gold}`);
console.log(`dark ${all ? (dark / all).toFixed(3) : 0}`);
console.log(`colours ${colours.size}`);
