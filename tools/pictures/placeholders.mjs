// Stand-in pictures for the bar's companion chips and the pet menu's colour
// faces, until the pictures cut from the companions' models exist. Each is a
// real WebP of the final name and size: a coloured round face with eyes.
// A picture already in the bundle is never overwritten.
//
//   node tools/pictures/placeholders.mjs <bundle-dir>
import { existsSync } from 'node:fs';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import sharp from 'sharp';

// name, size in pixels, face colour, second colour (a patch), eye colour
export const PLACEHOLDERS = [
  ['bar-bluebird.webp', 96, '#2f6bff', '#dfe9ff', '#111'],
  ['bar-bluebird-canary.webp', 96, '#ffcf1f', '#fff4c2', '#111'],
  ['bar-bluebird-crow.webp', 96, '#2b2b35', '#4a4a58', '#f2f2f2'],
  ['bar-hero-jolter.webp', 96, '#6a4dff', '#ffd84a', '#fff'],
  ['bar-cat-toffee.webp', 96, '#e08a3c', '#f6d2a8', '#1b1b1b'],
  ['bar-cat-toffee-bw.webp', 96, '#1e1e22', '#f4f4f4', '#9bd35a'],
  ['bar-cat-toffee-orange.webp', 96, '#f07d1a', '#ffe0bd', '#1b1b1b'],
  ['bar-hero-corvan.webp', 96, '#1a1420', '#b3123a', '#ff5470'],
  ['stage-colour-bluebird.webp', 48, '#2f6bff', '#dfe9ff', '#111'],
  ['stage-colour-canary.webp', 48, '#ffcf1f', '#fff4c2', '#111'],
  ['stage-colour-crow.webp', 48, '#2b2b35', '#4a4a58', '#f2f2f2'],
  ['stage-coat-tuxedo.webp', 48, '#1e1e22', '#f4f4f4', '#9bd35a'],
  ['stage-coat-bw.webp', 48, '#f4f4f4', '#1e1e22', '#1b1b1b'],
  ['stage-coat-orange.webp', 48, '#f07d1a', '#ffe0bd', '#1b1b1b'],
];

function faceSvg(size, face, patch, eye) {
  return Buffer.from(`<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 48 48">
  <circle cx="24" cy="24" r="24" fill="${face}"/>
  <ellipse cx="24" cy="33" rx="12" ry="9" fill="${patch}"/>
  <circle cx="17" cy="21" r="3.2" fill="${eye}"/>
  <circle cx="31" cy="21" r="3.2" fill="${eye}"/>
</svg>`);
}

export async function writePlaceholders(dir, log = () => {}) {
  const written = [];
  for (const [name, size, face, patch, eye] of PLACEHOLDERS) {
    const file = join(dir, name);
    if (existsSync(file)) continue;
    const webp = await sharp(faceSvg(size, face, patch, eye)).webp({ quality: 90, alphaQuality: 100 }).toBuffer();
    await writeFile(file, webp);
    written.push(name);
    log(`placeholder ${name} (${size}×${size})`);
  }
  return written;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2];
  if (!dir) {
    console.error('usage: node tools/pictures/placeholders.mjs <bundle-dir>');
    process.exit(2);
  }
  const w = await writePlaceholders(dir, (l) => console.log(l));
  console.log(`${w.length} placeholder pictures`);
}
