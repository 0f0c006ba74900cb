// Per-frame clip metadata: planted feet, body contact points, ball touches.
const r4 = (x) => Math.round(x * 1e4) / 1e4;

export function plantedFlags(sk, baked, { feet = ['L_Foot', 'R_Foot'], up = 0.006, slide = 0.004 } = {}) {
  const idx = feet.map((n) => sk.index.get(n));
  const rest = idx.map((i) => sk.bones[i].pos[1]);
  const worlds = baked.frames.map((f) => sk.fk(f));
  return worlds.map((w, k) => idx.map((i, j) => {
    const p = w.wp[i];
    if (p.y - rest[j] > up) return false;
    const nb = [worlds[k - 1], worlds[k + 1]].filter(Boolean).map((o) => o.wp[i]);
    return nb.every((q) => Math.hypot(q.x - p.x, q.z - p.z) < slide);
  }));
}

export function contacts(sk, baked, names) {
  const idx = names.map((n) => sk.index.get(n));
  return {
    names, fps: baked.fps,
    pos: baked.frames.map((f) => { const w = sk.fk(f); return idx.map((i) => [r4(w.wp[i].x), r4(w.wp[i].y), r4(w.wp[i].z)]); }),
  };
}

export function clipRecord(sk, baked, { contactNames = ['L_Foot', 'R_Foot', 'L_Calf', 'R_Calf', 'L_Hand', 'R_Hand'] } = {}) {
  const frames = baked.frames.length;
  const rec = {
    fps: baked.fps, frames, seconds: r4((frames - 1) / baked.fps), loop: baked.loop,
    planted: plantedFlags(sk, baked),
    kicks: [],
    contacts: contacts(sk, baked, contactNames),
  };
  for (const [t, part] of baked.meta.kicks || []) {
    const frame = Math.round(t * baked.fps);
    const w = sk.fk(baked.frames[frame]);
    rec.kicks.push({ frame, part, height: r4(w.wp[sk.index.get(part)].y) });
  }
  return rec;
}
