// The clip player: the clips by their page names, the refusals every page
// shares (nobody sleeps, nobody runs outside a Play Tag round) and the
// character's own, and page-driven cross-fades.
//
// A character picks how its clips blend (cfg.blend): 'share' (the default:
// every clip with weight fades from its share of the total to 0; a loop
// asked again plays on as it is) or 'resume' (each clip fades from its own
// weight; a loop that is fading out is taken back from where it is, and a
// loop asked again takes the new speed). A character's guard (cfg.clipGuard)
// refuses a clip outright, nothing played in its place: it answers the
// length play returns, or null to let the clip play. E.clipHooks hear each
// clip that starts.
import { isRunName, isSleepName } from './rules.js';

export function installClips(E) {
  const { cfg, hero, log } = E;
  const clips = new Map();
  E.clips = clips;
  E.action = null;
  const fades = [];
  const played = new Set();
  E.clipHooks = [];
  const resolve = (name) => (cfg.pageName ? cfg.pageName(name, E) : name);
  const isOneShot = (name) => cfg.oneShot(name);

  // Adds a clip under a page name; a name already there stays unless replaced.
  E.addClip = (name, clip, replace = false) => {
    if (!replace && clips.has(name)) return false;
    const c = clip.clone();
    c.name = name;
    clips.set(name, c);
    return true;
  };

  E.play = function play(name, fade = 0.3, scale = 1) {
    const { mixer, THREE } = E;
    let n = resolve(name);
    const refused = cfg.clipGuard ? cfg.clipGuard(n, E) : null;
    if (refused !== null && refused !== undefined) return refused;
    if (isSleepName(n)) { log(`refused clip ${name}: nobody sleeps`); n = 'idle'; }
    const own = cfg.refusedClip ? cfg.refusedClip(n, E) : null;
    if (own) {
      log(`refused clip ${name}: ${own}`);
      n = 'idle';
    } else if (!hero.inRound && isRunName(n)) {
      log(`refused clip ${name}: nobody runs`);
      n = 'walk';
    }
    if (hero.footLock && !cfg.keepsFootLock(n) && !hero.holdFeet) hero.footLock = null;
    const clip = clips.get(n);
    if (!clip || !mixer) { log(`missing clip ${n}`); return 0; }
    const a = mixer.clipAction(clip);
    if (cfg.blend === 'resume') return resume(a, n, clip, fade, scale);
    if (hero.clip === n && !isOneShot(n) && a.isRunning()) return clip.duration / scale;
    a.reset();
    a.enabled = true;
    a.setEffectiveTimeScale(scale);
    a.setEffectiveWeight(1);
    a.setLoop(isOneShot(n) ? THREE.LoopOnce : THREE.LoopRepeat, Infinity);
    a.clampWhenFinished = isOneShot(n);
    a.play();
    // Page-driven cross-fade: every other clip with weight fades from its
    // share of the total to 0, the new one from its share to 1.
    fades.length = 0;
    played.add(a);
    // A one-shot that ended mid-fade holds its last frame (paused) and still weighs in.
    const others = [...played].filter((o) => o !== a && (o.isRunning() || o.paused) && o.getEffectiveWeight() > 0);
    if (fade <= 0 || !others.length) {
      for (const o of others) o.stop();
      a.setEffectiveWeight(1);
    } else {
      const total = others.reduce((sum, o) => sum + o.getEffectiveWeight(), 0);
      for (const o of others) fades.push({ a: o, from: o.getEffectiveWeight() / (total || 1), to: 0, t: 0, d: fade });
      fades.push({ a, from: 0, to: 1, t: 0, d: fade });
      a.setEffectiveWeight(0);
    }
    E.action = a;
    hero.clip = n;
    return clip.duration / scale;
  };

  // The 'resume' blend: a clip's weight while it counts (running or paused).
  const weight = (a) => (a.enabled && (a.isRunning() || a.paused) ? a.getEffectiveWeight() : 0);
  const fadeOf = (a) => fades.find((f) => f.a === a);
  const unfade = (a) => { const i = fades.findIndex((f) => f.a === a); if (i >= 0) fades.splice(i, 1); };
  const fadeTo = (a, from, to, d) => { unfade(a); a.setEffectiveWeight(from); fades.push({ a, from, to, t: 0, d }); };
  E.fading = (a) => !!fadeOf(a);
  function resume(a, n, clip, fade, scale) {
    const loop = !isOneShot(n);
    const out = fadeOf(a);
    const fadingOut = !!out && out.to === 0 && weight(a) > 0;
    if (loop && hero.clip === n && weight(a) > 0 && !fadingOut) {
      a.setEffectiveTimeScale(scale);
      return clip.duration;
    }
    const hadCurrent = hero.clip !== null && hero.clip !== undefined;
    for (const o of played) {
      if (o === a) continue;
      const w = weight(o);
      if (w <= 0) continue;
      if (w < 0.002 || fade <= 0) { o.stop(); unfade(o); } else fadeTo(o, w, 0, fade);
    }
    played.add(a);
    if (loop && fadingOut) {
      a.paused = false;
      a.setEffectiveTimeScale(scale);
      fadeTo(a, a.getEffectiveWeight(), 1, fade);
    } else {
      unfade(a);
      a.reset();
      a.setLoop(loop ? E.THREE.LoopRepeat : E.THREE.LoopOnce, Infinity);
      a.clampWhenFinished = !loop;
      a.enabled = true;
      a.setEffectiveTimeScale(scale);
      a.play();
      if (hadCurrent && fade > 0) fadeTo(a, 0, 1, fade);
      else a.setEffectiveWeight(1);
    }
    E.action = a;
    hero.clip = n;
    for (const h of E.clipHooks) h(n);
    return clip.duration;
  }
  E.stepFades = (dt) => {
    for (let i = fades.length - 1; i >= 0; i--) {
      const f = fades[i];
      f.t += dt;
      const u = Math.min(1, f.t / f.d);
      f.a.setEffectiveWeight(f.from + (f.to - f.from) * u);
      if (u >= 1) {
        if (f.to === 0) f.a.stop();
        fades.splice(i, 1);
      }
    }
  };
  E.has = (n) => clips.has(resolve(n));
  E.clipLen = (n) => (clips.get(resolve(n)) || { duration: 0 }).duration;

  // One clip to its end. A wave is given to the viewer: turned well away, he
  // faces out first (the character says whether he waits for the turn and
  // settles in idle before turning back).
  E.once = function* once(name, fade = 0.25, scale = 1) {
    const w = cfg.waveTurn || {};
    const turnBack = name === 'wave' && hero.mode === 'life' && Math.abs(hero.yaw) > 0.3 ? hero.yawTo : null;
    if (turnBack !== null) {
      hero.yawTo = 0;
      if (w.wait) while (Math.abs(hero.yaw) > 0.05) yield;
    }
    const len = E.play(name, fade, scale);
    yield* E.wait(Math.max(0.05, len - 0.08));
    if (turnBack !== null) {
      if (w.settle) { yield* E.wait(0.08); E.play('idle', 0.25); yield* E.wait(0.3); }
      hero.yawTo = turnBack;
    }
  };
}
