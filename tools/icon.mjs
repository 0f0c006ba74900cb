// The program's own icon, drawn as SVG and rasterised with sharp: a bramble
// berry (a cluster of dark purple drupelets) under a green leaf.
import sharp from 'sharp';

function svg() {
  const drupes = [
    [40, 34], [54, 34], [33, 47], [47, 47], [61, 47], [40, 60], [54, 60], [47, 72],
  ];
  const circles = drupes
    .map(([x, y]) => `<circle cx="${x}" cy="${y + 8}" r="9.5" fill="url(#d)" stroke="#2a0f35" stroke-width="1.2"/>` +
      `<circle cx="${x - 3}" cy="${y + 5}" r="2.4" fill="#f4d9ff" opacity="0.75"/>`)
    .join('');
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 96 96" width="96" height="96">
  <defs><radialGradient id="d" cx="0.35" cy="0.35" r="0.8">
    <stop offset="0" stop-color="#9b4fc4"/><stop offset="1" stop-color="#3d1352"/></radialGradient></defs>
  <path d="M48 24 C36 4 16 6 10 14 C22 16 34 20 48 24 Z" fill="#4caf50" stroke="#1e5e22" stroke-width="2"/>
  <path d="M48 24 C60 6 80 8 86 16 C74 18 62 21 48 24 Z" fill="#66bb6a" stroke="#1e5e22" stroke-width="2"/>
  <path d="M47 26 L47 16" stroke="#1e5e22" stroke-width="3" stroke-linecap="round"/>
  ${circles}
</svg>`;
}

export async function iconPng(size) {
  return sharp(Buffer.from(svg()), { density: Math.max(72, (72 * size) / 96) })
    .resize(size, size)
    .png({ compressionLevel: 9 })
    .toBuffer();
}

export async function iconRgba(size) {
  return sharp(Buffer.from(svg()), { density: Math.max(72, (72 * size) / 96) })
    .resize(size, size)
    .ensureAlpha()
    .raw()
    .toBuffer();
}

// An .ico whose images are PNG-compressed, 32 bits per pixel.
export function icoFromPngs(pngs) {
  const head = Buffer.alloc(6 + 16 * pngs.length);
  head.writeUInt16LE(0, 0);
  head.writeUInt16LE(1, 2);
  head.writeUInt16LE(pngs.length, 4);
  let offset = head.length;
  pngs.forEach((png, i) => {
    const size = png.readUInt32BE(16);
    const e = 6 + 16 * i;
    head.writeUInt8(size >= 256 ? 0 : size, e);
    head.writeUInt8(size >= 256 ? 0 : png.readUInt32BE(20), e + 1);
    head.writeUInt8(0, e + 2);
    head.writeUInt8(0, e + 3);
    head.writeUInt16LE(1, e + 4);
    head.writeUInt16LE(32, e + 6);
    head.writeUInt32LE(png.length, e + 8);
    head.writeUInt32LE(offset, e + 12);
    offset += png.length;
  });
  return Buffer.concat([head, ...pngs]);
}
