// The arena's wallpapers: an office whiteboard with marker doodles and sticky notes, by
// day and by night (the same board under a desk lamp). Drawn as SVG, encoded by sharp.
import sharp from 'sharp';

export const W = 1600, H = 900;

function rng(seed) {
  let s = seed >>> 0;
  return () => { s = (Math.imul(s, 1664525) + 1013904223) >>> 0; return s / 4294967296; };
}

function doodles(night) {
  const r = rng(20251226);
  const ink = night ? ['#7fa8ff', '#ff8a7a', '#6fe0b8', '#d8dce8'] : ['#2c5fd8', '#d6402f', '#1f9e74', '#2a2a30'];
  const op = night ? 0.55 : 0.78;
  const out = [];
  const line = (d, c, w = 4) => out.push(`<path d="${d}" fill="none" stroke="${c}" stroke-width="${w}" stroke-linecap="round" stroke-linejoin="round" opacity="${op}"/>`);
  // scribbled "text" lines in a few blocks
  const blocks = [[120, 120, 360], [1130, 150, 330], [160, 560, 300], [700, 110, 280]];
  for (const [x, y, w] of blocks) {
    const c = ink[Math.floor(r() * 2) * 3];
    for (let i = 0; i < 5; i++) {
      let d = `M${x} ${y + i * 34}`;
      const len = w * (0.55 + 0.45 * r());
      for (let k = 1; k <= 14; k++) d += ` L${(x + (len * k) / 14).toFixed(1)} ${(y + i * 34 + (r() - 0.5) * 9).toFixed(1)}`;
      line(d, c, 3.5);
    }
  }
  // a boxed flow: three boxes and arrows
  const bx = [[560, 420], [820, 360], [1080, 440]];
  for (const [x, y] of bx) line(`M${x} ${y} h150 v80 h-150 Z`, ink[0], 4.5);
  line('M712 450 C760 430 780 410 818 400', ink[1], 4); line('M806 392 L820 400 L806 410', ink[1], 4);
  line('M972 400 C1010 410 1040 440 1078 470', ink[1], 4); line('M1063 468 L1078 470 L1070 456', ink[1], 4);
  // a little bar chart
  line('M1180 760 V600 M1180 760 H1420', ink[3], 4);
  [[1205, 60], [1250, 110], [1295, 80], [1340, 140], [1385, 120]].forEach(([x, h], i) => line(`M${x} 758 V${758 - h}`, ink[i % 2 ? 2 : 0], 22));
  // ticks, a circle and a star
  for (let i = 0; i < 4; i++) line(`M${130} ${330 + i * 40} l14 14 l26 -30`, ink[2], 5);
  line('M560 700 a70 50 0 1 0 1 0', ink[1], 4);
  line('M900 640 l18 52 l-46 -32 h56 l-46 32 Z', ink[0], 4);
  // sticky notes
  const notes = [[410, 250, '#ffe36e', -4], [1440, 300, '#ff9fc4', 5], [330, 690, '#9be7a5', 3], [980, 180, '#8fd0ff', -6], [760, 620, '#ffe36e', 7]];
  for (const [x, y, c, a] of notes) {
    const f = night ? 0.55 : 1;
    out.push(`<g transform="rotate(${a} ${x + 55} ${y + 55})" opacity="${f}"><rect x="${x + 4}" y="${y + 6}" width="110" height="110" fill="#000" opacity="0.12"/><rect x="${x}" y="${y}" width="110" height="110" fill="${c}"/>`
      + `<path d="M${x + 16} ${y + 34} h70 M${x + 16} ${y + 58} h55 M${x + 16} ${y + 82} h64" stroke="#3a3a40" stroke-width="4" stroke-linecap="round" opacity="0.55"/></g>`);
  }
  // magnets
  for (const [x, y, c] of [[1210, 120, '#d6402f'], [260, 90, '#2f6fe4'], [1500, 560, '#1f9e74']]) out.push(`<circle cx="${x}" cy="${y}" r="13" fill="${c}" opacity="${night ? 0.7 : 1}"/><circle cx="${x - 4}" cy="${y - 4}" r="4" fill="#fff" opacity="0.5"/>`);
  return out.join('');
}

export function svg(night) {
  const board = night ? ['#232b3d', '#161c2a'] : ['#f7f8fa', '#e6e9ee'];
  const frame = night ? '#4a5264' : '#b9c0c9';
  const lamp = night ? `<radialGradient id="lamp" cx="18%" cy="-5%" r="85%"><stop offset="0" stop-color="#ffd9a0" stop-opacity="0.35"/><stop offset="0.5" stop-color="#ffb870" stop-opacity="0.08"/><stop offset="1" stop-color="#000" stop-opacity="0"/></radialGradient>` : `<radialGradient id="lamp" cx="70%" cy="0%" r="90%"><stop offset="0" stop-color="#ffffff" stop-opacity="0.6"/><stop offset="1" stop-color="#ffffff" stop-opacity="0"/></radialGradient>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}" viewBox="0 0 ${W} ${H}">
<defs><linearGradient id="b" x1="0" y1="0" x2="0.3" y2="1"><stop offset="0" stop-color="${board[0]}"/><stop offset="1" stop-color="${board[1]}"/></linearGradient>${lamp}
<linearGradient id="ghost" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${night ? '#3a4458' : '#d5dae2'}" stop-opacity="0.5"/><stop offset="1" stop-color="${night ? '#3a4458' : '#d5dae2'}" stop-opacity="0"/></linearGradient></defs>
<rect width="${W}" height="${H}" fill="${frame}"/>
<rect x="22" y="22" width="${W - 44}" height="${H - 44}" rx="6" fill="url(#b)"/>
<path d="M200 300 C500 260 700 360 1000 300 S1400 260 1500 330" stroke="url(#ghost)" stroke-width="60" fill="none" opacity="0.5"/>
${doodles(night)}
<rect x="22" y="22" width="${W - 44}" height="${H - 44}" rx="6" fill="url(#lamp)"/>
<rect x="0" y="${H - 30}" width="${W}" height="30" fill="${night ? '#394052' : '#a9b0ba'}"/>
<rect x="300" y="${H - 42}" width="70" height="12" rx="5" fill="#2c5fd8"/><rect x="390" y="${H - 42}" width="70" height="12" rx="5" fill="#d6402f"/><rect x="1200" y="${H - 46}" width="110" height="16" rx="4" fill="${night ? '#2a2f3a' : '#4a4f58'}"/>
</svg>`;
}

export async function whiteboards() {
  const enc = (night) => sharp(Buffer.from(svg(night))).webp({ quality: 86, effort: 4 }).toBuffer();
  return { 'whiteboard-day.webp': await enc(false), 'whiteboard-night.webp': await enc(true) };
}
