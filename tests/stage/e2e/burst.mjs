// A burst of screenshots checked for what a hosting fault shows: a hero
// missing from a shot or half drawn (a drop-out), or more drawn than the
// burst usually has (old pictures left behind: a trail). Prints one line per
// shot and "burst: ok" or the faults; exits 1 on a fault.
//   node tests/stage/e2e/burst.mjs <shot.png>...
// Corvan may be inside one of his doorways for a few pictures, so he may be
// missing from up to `HIDDEN` shots; Jolter never. Other companions on the
// floor share some of their colours, so the counts are compared with the
// burst's own usual ones, not with zero. Toffee walks up to Jolter and is
// drawn over him: a shot where some of his hair still shows and her coat
// covers the spot he was last seen whole does not count him missing (a view
// that drew nothing shows none of him).
import sharp from 'sharp';

const HIDDEN = 3;
const files = process.argv.slice(2);
const rows = [];
for (const f of files) {
  const { data, info } = await sharp(f).raw().toBuffer({ resolveWithObject: true });
  const px = (x, y) => { const i = (y * info.width + x) * info.channels; return [data[i], data[i + 1], data[i + 2]]; };
  const bg = px(info.width - 1, info.height - 1); // the desktop, in a corner nobody walks to
  const n = { j: 0, c: 0, drawn: 0, jx: 0, jy: 0, coat: [] };
  for (let y = 40; y < info.height; y++) for (let x = 0; x < info.width; x++) {
    const [r, g, b] = px(x, y);
    if (Math.abs(r - bg[0]) + Math.abs(g - bg[1]) + Math.abs(b - bg[2]) > 30) n.drawn += 1;
    // find.mjs's colours: Jolter's yellow hair, Corvan's dark cloak.
    if (r > 170 && g > 130 && b < 90 && g >= 0.68 * r) { n.j += 1; n.jx += x; n.jy += y; }
    else if (r < 40 && g < 40 && b < 50) n.c += 1;
    // toffee-find.mjs's coat orange.
    const max = Math.max(r, g, b), min = Math.min(r, g, b);
    if (max >= 110 && max - min >= 0.5 * max && r === max) {
      const hue = (60 * (g - b)) / (max - min);
      if (hue >= 12 && hue <= 38) n.coat.push([x, y]);
    }
  }
  if (n.j) { n.jx /= n.j; n.jy /= n.j; }
  rows.push({ f, ...n });
  console.log(f.split('/').pop(), 'jolter', n.j, 'corvan', n.c, 'drawn', n.drawn, 'coat', n.coat.length);
}
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)] || 0; };
const faults = [];
const usual = { j: median(rows.map((r) => r.j)), c: median(rows.map((r) => r.c)), drawn: median(rows.map((r) => r.drawn)) };
// Her coat over where Jolter was last seen whole (his hair's centre).
const behindCat = (i) => {
  let k = i - 1;
  while (k >= 0 && rows[k].j < 0.5 * usual.j) k -= 1;
  if (k < 0 || rows[i].j < 0.15 * usual.j) return false;
  const { jx, jy } = rows[k];
  return rows[i].coat.filter(([x, y]) => Math.abs(x - jx) < 60 && y > jy - 40 && y < jy + 140).length >= 400;
};
for (const [k, who, spare] of [['j', 'Jolter', 0], ['c', 'Corvan', HIDDEN]]) {
  const short = rows.filter((r, i) => r[k] < 0.5 * usual[k] && !(k === 'j' && behindCat(i)));
  if (usual[k] < 100 || short.length > spare) faults.push(`${who} missing or half drawn in ${short.length} of ${rows.length} shots (usually ${usual[k]} pixels): ${short.map((r) => r.f.split('/').pop()).join(' ')}`);
}
for (const r of rows) {
  const name = r.f.split('/').pop();
  if (r.drawn > 1.25 * usual.drawn + 300) faults.push(`${r.drawn} pixels drawn in ${name} (usually ${usual.drawn}): a trail?`);
  if (r.j > 1.6 * usual.j + 50) faults.push(`Jolter's yellow ${r.j} pixels in ${name} (usually ${usual.j}): drawn twice?`);
  if (r.c > 1.6 * usual.c + 50) faults.push(`Corvan's dark ${r.c} pixels in ${name} (usually ${usual.c}): drawn twice?`);
}
console.log(faults.length ? faults.join('\n') : 'burst: ok');
process.exit(faults.length ? 1 : 0);
