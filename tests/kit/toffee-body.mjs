// Toffee's planner on her generated model without a page: the model scaled
// and ground-fixed as her page does it, and a small accessor over a scripted
// desk (her place, the windows, the screen, the other pets).
import * as THREE from 'three';
import { loadGlb } from '../assets/helpers.mjs';
import { clipTable, boneTable, scaleModel, groundFix } from '../../src/3d/cat-toffee/fit.js';
import { installClimb, topSegments } from '../../src/3d/cat-toffee/climb.js';
import { seeded } from './page-harness.mjs';

export const SCREEN = { w: 1920, h: 1080, floor: 48, menu: 25, left: 0, right: 1920 };
export const LIFE_YAW = Math.PI / 2 - 0.35;
export const TILT = (8 * Math.PI) / 180;

// A fresh planner over a desk: { wins, pos, face, support, pets, screen }.
export async function planner(desk = {}) {
  const g = await loadGlb('cat-toffee', 'catsimple_fur.glb');
  const model = g.scene.clone(true);
  const holder = new THREE.Group();
  const tilt = new THREE.Group();
  const yawG = new THREE.Group();
  holder.add(tilt);
  tilt.add(yawG);
  yawG.add(model);
  const { U } = scaleModel(THREE, model);
  const clips = clipTable(g.animations);
  const bones = boneTable(model);
  const mixer = new THREE.AnimationMixer(model);
  groundFix(THREE, { model, holder, mixer, clips, bones });
  const st = {
    scr: { ...SCREEN, ...(desk.screen || {}) }, wins: desk.wins || [], pos: { x: 400, y: SCREEN.floor, ...(desk.pos || {}) },
    face: desk.face ?? 1, support: desk.support || { kind: 'floor' }, pose: 'stand', lines: [], task: { label: 'life' },
  };
  const pets = desk.pets || null;
  const apart = pets && {
    M: 16, env: [30, 30, 0, 60],
    live: () => pets,
    box(x, y) { const h = Math.max(this.env[0], this.env[1], 20); return [x - h, x + h, y - this.env[2], y + Math.max(this.env[3], 40)]; },
    overlaps: (a, b, m = 0) => a[0] < b[1] + m && a[1] > b[0] - m && a[2] < b[3] + m && a[3] > b[2] - m,
    free(x, y, m = this.M) { const b = this.box(x, y); return pets.every((p) => !this.overlaps(b, p.rect, m)); },
  };
  const S = {
    THREE, model, holder, tilt, yawG, mixer, bones, U, TILT, LIFE_YAW, clip: (n) => clips.get(n),
    log: (l) => st.lines.push(l), post() {}, random: seeded(3), apart,
    pos: () => st.pos, face: () => st.face, support: () => st.support, pose: () => st.pose, scr: () => st.scr, wins: () => st.wins,
    task: () => st.task, rect: () => [st.pos.x - 60, st.pos.x + 60, st.pos.y, st.pos.y + 100],
    topSegments: () => topSegments(st.wins, st.scr),
    floorBounds: () => [st.scr.left + 95, st.scr.right - 95],
    winById: (id) => st.wins.find((w) => w.id === id) || null,
    rawBounds: () => {
      if (st.support.kind !== 'win') return [st.scr.left + 95, st.scr.right - 95];
      const s = topSegments(st.wins, st.scr).find((v) => v.id === st.support.id && st.pos.x >= v.a && st.pos.x <= v.b);
      return s ? [s.a + 80, s.b - 80] : [st.pos.x, st.pos.x];
    },
  };
  const M = installClimb(S);
  M.setup();
  return { M, st, S };
}

// A window as the stage lists it (y up), its top at `top`.
export const win = (id, x0, x1, top, bottom = 48) => ({ id, x0, x1, top, bottom, app: '' });

// A desk of n windows from a seeded generator, front to back.
export function desk(n, seed) {
  const r = seeded(seed);
  const out = [];
  for (let i = 0; i < n; i++) {
    const w = 300 + Math.floor(r() * 700), h = 200 + Math.floor(r() * 600);
    const x0 = Math.floor(r() * (1920 - w)), bottom = 48 + Math.floor(r() * (900 - h));
    out.push(win(100 + i, x0, x0 + w, Math.min(bottom + h, 1000), bottom));
  }
  return out;
}
