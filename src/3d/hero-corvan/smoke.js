// The gather's billows: the doorways' drawing with the gather's lit
// underside (paler, wider band) and its own palette row.
import { drawBillow, makeSprites } from './travel-smoke.js';

export { makeSprites };
export const drawGatherBillow = (g, sprites, b, dark) => drawBillow(g, sprites, b, dark, 'gather');
