// Kit sheets, the player record, one player's tick with its powers, and window drags.
// Loads as a page script (registered as "kits.js" in BrambleArenaParts) or as a CommonJS
// module; see world.js for how the wrapper works.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory(require);
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["kits.js"] = factory((path) => parts[path.slice(path.lastIndexOf("/") + 1)]);
  }
})(function (require) {
  "use strict";

  const W = require("./world.js");
  const { WORLD, AIR, TB, clamp, segs } = W;
  const { WORLD_W, TASKBAR_Y, FOOT, GRAVITY, MAX_FALL, COYOTE, JUMP_BUFFER, DROP_TICKS, MANTLE } = WORLD;

  const SHEET = Object.freeze([
    "id", "name", "run", "jump", "airJumps", "airJumpV", "shove", "knockable",
    "power", "windup", "cooldown", "bw", "bh", "p",
  ]);

  function sheet(id, name, run, airJumps, airJumpV, shove, knockable, power, windup, cooldown, bw, bh, p) {
    return Object.freeze({
      id, name, run, jump: 224, airJumps, airJumpV, shove, knockable,
      power, windup, cooldown, bw, bh, p: Object.freeze(p),
    });
  }

  const KITS = Object.freeze({
    pipa: sheet("pipa", "Pipa", 56, 1, 200, 150, 0, "glide", 0, 0, 640, 928,
      { fall: 40, run: 72, ticks: 150 }),
    toffee: sheet("toffee", "Toffee", 60, 0, 0, 100, 1, "climb", 10, 120, 704, 1024,
      { climb: 36, crouch: 10, pvx: 144, pvy: 176 }),
    jolter: sheet("jolter", "Jolter", 66, 0, 0, 90, 0, "blink", 18, 300, 704, 1120,
      { dist: 3520, diag: 2496, stun: 24 }),
    corvan: sheet("corvan", "Corvan", 62, 0, 0, 100, 0, "door", 12, 240, 704, 1120,
      { life: 360, expireCd: 60 }),
  });

  const ANIM = Object.freeze({
    idle: 0, run: 1, jump: 2, fall: 3, land: 4, glide: 5, climb: 6, crouch: 7, power: 8,
    stun: 9, carry: 10, win: 11, lose: 12, dance1: 13, dance2: 14, dance3: 15, dance4: 16,
  });

  const B_LEFT = 1;
  const B_RIGHT = 2;
  const B_JUMP = 4;
  const B_POWER = 8;
  const B_DOWN = 16;

  function clampX(x, kit) {
    const hw = kit.bw >> 1;
    return clamp(x, hw, WORLD_W - hw);
  }

  function fresh(id, kit, team, x, charges) {
    const K = KITS[kit];
    return {
      id, kit, team,
      x: clampX(x, K), y: TASKBAR_Y, vx: 0, vy: 0, face: 1, gnd: TB,
      coyote: 0, jbuf: 0, prevB: 0, airJ: K.airJumps,
      glide: K.power === "glide" ? K.p.ticks : 0, gl: 0,
      dropW: -1, dropT: 0, stun: 0,
      pw: { st: 0, t: 0, cd: 0, a: 0, b: 0, c: 0 },
      anim: ANIM.idle, animT: 0, landT: 0,
      dg: { ch: charges, rt: 0, cd: 0 },
      done: 0,
    };
  }

  // Seat i starts over; keys the fresh record lacks (a mode's own, the knock's) are kept.
  function respawn(state, i, x, charges) {
    const old = state.players[i];
    const p = fresh(old.id, old.kit, old.team, x, charges);
    for (const k of Object.keys(old)) if (!(k in p)) p[k] = old[k];
    if ("kb" in p) p.kb = 0;
    if ("kvx" in p) p.kvx = 0;
    state.players[i] = p;
    return p;
  }

  function box(p) {
    const K = KITS[p.kit];
    const hw = K.bw >> 1;
    return { l: p.x - hw, r: p.x + hw, t: p.y - K.bh, b: p.y };
  }

  function boxesOverlap(A, B) {
    return A.r > B.l && A.l < B.r && A.b > B.t && A.t < B.b;
  }

  function overlap(state, i, j) {
    return boxesOverlap(box(state.players[i]), box(state.players[j]));
  }

  function supported(state, p) {
    if (p.gnd === TB) return p.y === TASKBAR_Y;
    if (p.gnd < 0) return false;
    const win = state.windows[p.gnd];
    if (!win || p.y !== win.y) return false;
    const list = segs(state);
    for (let k = 0; k < list.length; k++) {
      const s = list[k];
      if (s.w === p.gnd && p.x + FOOT > s.a && p.x - FOOT < s.b) return true;
    }
    return false;
  }

  function knock(state, i, dir, base, pop, ticks, exact) {
    const p = state.players[i];
    const K = KITS[p.kit];
    const pct = exact ? 100 : K.shove;
    p.kb = ticks;
    p.kvx = (dir * Math.trunc((base * pct) / 100)) | 0;
    p.vy = -Math.trunc((pop * pct) / 100) | 0;
    p.gnd = AIR;
    p.coyote = 0;
    p.jbuf = 0;
    if (K.knockable && p.pw.st === 3) p.pw.st = 0;
    state.events.push({ type: "shoved", p: i, dir });
  }

  function riding(p, w) {
    return p.gnd === w || (KITS[p.kit].power === "climb" && p.pw.st === 3 && p.pw.a === w);
  }

  function findClimb(state, p) {
    const hw = KITS[p.kit].bw >> 1;
    let best = null;
    const wins = state.windows;
    for (let k = 0; k < wins.length; k++) {
      const win = wins[k];
      if (!(win.y < p.y && p.y <= win.y + win.h)) continue;
      let side = 0;
      let ex = 0;
      if (Math.abs(win.x - p.x) <= hw) {
        side = -1;
        ex = win.x;
      } else if (Math.abs(win.x + win.w - p.x) <= hw) {
        side = 1;
        ex = win.x + win.w;
      } else continue;
      if (!best || win.z >= best.z) best = { w: k, z: win.z, side, ex };
    }
    return best;
  }

  function refuse(state, i, why) {
    state.events.push({ type: "dragRefused", p: i, why });
  }

  // `top` is the drag ceiling in units: MIN_TOP, or the mode's own when it sets one.
  function tryDrag(state, i, d, budget, top) {
    const p = state.players[i];
    if (!budget || !(budget.charges > 0)) return refuse(state, i, "mode");
    if (p.stun > 0 || p.done) return refuse(state, i, "stun");
    const w = d != null ? d.w : undefined;
    if (!Number.isInteger(w) || w < 0 || w >= state.windows.length) return refuse(state, i, "window");
    const x = d.x;
    const y = d.y;
    if (!Number.isInteger(x) || !Number.isInteger(y)) return refuse(state, i, "target");
    const win = state.windows[w];
    if (win.fixed) return refuse(state, i, "fixed");
    if (win.dragBy !== -1 && win.dragBy !== i) return refuse(state, i, "busy");
    if (p.dg.cd > 0) return refuse(state, i, "cooldown");
    if (p.dg.ch <= 0) return refuse(state, i, "budget");
    const ceiling = top === undefined ? WORLD.MIN_TOP : top;
    win.tx = clamp(x * 16, 0, WORLD_W - win.w);
    win.ty = clamp(y * 16, ceiling, TASKBAR_Y - win.h);
    win.dragBy = i;
    p.dg.ch -= 1;
    p.dg.cd = budget.cooldown;
    state.events.push({ type: "drag", p: i, w });
  }

  function moveWindows(state, budget) {
    const speed = budget.speed;
    const wins = state.windows;
    const players = state.players;
    for (let k = 0; k < wins.length; k++) {
      const win = wins[k];
      if (win.dragBy < 0) continue;
      const dx = clamp(win.tx - win.x, -speed, speed);
      const dy = clamp(win.ty - win.y, -speed, speed);
      if (dx === 0 && dy === 0) {
        win.dragBy = -1;
        continue;
      }
      const now = { l: win.x, r: win.x + win.w, t: win.y, b: win.y + win.h };
      const next = { l: now.l + dx, r: now.r + dx, t: now.t + dy, b: now.b + dy };
      let blocker = -1;
      for (let j = 0; j < players.length; j++) {
        const p = players[j];
        if (riding(p, k)) continue;
        const pb = box(p);
        if (boxesOverlap(pb, next) && !boxesOverlap(pb, now)) {
          blocker = j;
          break;
        }
      }
      if (blocker >= 0) {
        win.dragBy = -1;
        state.events.push({ type: "dragBlocked", w: k, p: blocker });
        continue;
      }
      win.x += dx;
      win.y += dy;
      state._seg = null;
      for (let j = 0; j < players.length; j++) {
        const p = players[j];
        if (!riding(p, k)) continue;
        p.x = clampX(p.x + dx, KITS[p.kit]);
        p.y += dy;
      }
      if (win.x === win.tx && win.y === win.ty) win.dragBy = -1;
    }
  }

  function heldBack(p) {
    return p.carry > 0 || p.heavy > 0;
  }

  function blinkPower(fx, state, i, p, K, b, pressed, dir) {
    const pw = p.pw;
    if (pw.st === 1) {
      pw.t += 1;
      fx.lock = true;
      if (pw.t >= K.windup) {
        let ax = dir;
        const ay = (b & B_DOWN ? 1 : 0) - (b & B_JUMP ? 1 : 0);
        if (ax === 0 && ay === 0) ax = p.face;
        const dist = ax !== 0 && ay !== 0 ? K.p.diag : K.p.dist;
        p.x = clampX(p.x + ax * dist, K);
        p.y = clamp(p.y + ay * dist, K.bh, TASKBAR_Y);
        p.gnd = p.y === TASKBAR_Y ? TB : AIR;
        p.vx = 0;
        p.vy = 0;
        p.coyote = 0;
        p.jbuf = 0;
        p.stun = K.p.stun;
        pw.st = 0;
        pw.t = 0;
        pw.cd = K.cooldown;
        fx.moved = true;
        state.events.push({ type: "blink", p: i });
      }
    } else if (pressed & B_POWER && pw.cd === 0) {
      pw.st = 1;
      pw.t = 0;
      fx.lock = true;
      state.events.push({ type: "power", p: i, power: "blink" });
    }
  }

  function doorPower(fx, state, i, p, K, pressed) {
    const pw = p.pw;
    if (pw.st === 2) {
      fx.lock = true;
      fx.nograv = true;
      p.vx = 0;
      p.vy = 0;
      pw.t -= 1;
      if (pw.t <= 0) {
        if (pw.a >= 0) {
          const win = state.windows[pw.a];
          p.x = clampX(win.x + pw.b, K);
          p.y = win.y;
          p.gnd = pw.a;
        } else if (pw.a === TB) {
          p.x = pw.b;
          p.y = TASKBAR_Y;
          p.gnd = TB;
        } else {
          p.x = pw.b;
          p.y = pw.c;
          p.gnd = AIR;
        }
        p.coyote = 0;
        pw.st = 0;
        pw.t = 0;
        pw.cd = K.cooldown;
        fx.moved = true;
        state.events.push({ type: "doorArrive", p: i });
      }
    } else if (pw.st === 1) {
      pw.t -= 1;
      if (pressed & B_POWER) {
        pw.st = 2;
        pw.t = K.windup;
        fx.lock = true;
        fx.nograv = true;
        p.vx = 0;
        p.vy = 0;
        state.events.push({ type: "power", p: i, power: "fade" });
      } else if (pw.t <= 0) {
        pw.st = 0;
        pw.t = 0;
        pw.cd = K.p.expireCd;
        state.events.push({ type: "doorGone", p: i });
      }
    } else if (pressed & B_POWER && pw.cd === 0) {
      if (p.gnd >= 0) {
        pw.a = p.gnd;
        pw.b = p.x - state.windows[p.gnd].x;
        pw.c = 0;
      } else if (p.gnd === TB) {
        pw.a = TB;
        pw.b = p.x;
        pw.c = TASKBAR_Y;
      } else {
        pw.a = AIR;
        pw.b = p.x;
        pw.c = p.y;
      }
      pw.st = 1;
      pw.t = K.p.life;
      state.events.push({ type: "power", p: i, power: "door" });
    }
  }

  function climbPower(fx, state, i, p, K, b, pressed) {
    const pw = p.pw;
    const hw = K.bw >> 1;
    let wallJump = false;
    if (pw.st === 3) {
      const win = state.windows[pw.a];
      const side = pw.b;
      const edge = side === -1 ? win.x : win.x + win.w;
      if (!(b & B_POWER) || Math.abs(p.x - edge) > hw || p.y <= win.y || p.y > win.y + win.h) {
        pw.st = 0;
      } else if (pressed & B_JUMP) {
        pw.st = 0;
        p.vy = -K.jump;
        p.jbuf = 0;
        wallJump = true;
        state.events.push({ type: "jump", p: i });
      } else {
        fx.nograv = true;
        fx.lock = true;
        p.vx = 0;
        p.vy = 0;
        p.y -= K.p.climb;
        if (p.y <= win.y) {
          p.y = win.y;
          p.x = clampX(edge - side * MANTLE, K);
          p.gnd = pw.a;
          pw.st = 0;
          fx.landed = true;
          state.events.push({ type: "mantle", p: i, w: pw.a });
        }
        fx.moved = true;
      }
    } else if (pw.st === 1) {
      if (p.gnd === AIR) {
        pw.st = 0;
      } else if (b & B_POWER) {
        pw.t += 1;
        fx.lock = true;
        fx.crouch = true;
      } else if (pw.t >= K.p.crouch) {
        p.vy = -K.p.pvy;
        p.vx = p.face * K.p.pvx;
        p.gnd = AIR;
        p.coyote = 0;
        p.jbuf = 0;
        pw.st = 2;
        pw.t = 0;
        pw.cd = K.cooldown;
        state.events.push({ type: "pounce", p: i });
      } else {
        pw.st = 0;
      }
    }
    // A wall jump is made with power held; grabbing the same wall again in that very tick
    // would cancel it, so the grab waits for the next tick.
    if (pw.st === 0 && b & B_POWER && !wallJump) {
      const f = findClimb(state, p);
      if (f) {
        pw.st = 3;
        pw.a = f.w;
        pw.b = f.side;
        pw.t = 0;
        p.x = clampX(f.ex, K);
        p.gnd = AIR;
        p.vx = 0;
        p.vy = 0;
        p.coyote = 0;
        fx.nograv = true;
        fx.lock = true;
        fx.moved = true;
        state.events.push({ type: "climb", p: i, w: f.w });
      } else if (pressed & B_POWER && p.gnd !== AIR && pw.cd === 0) {
        pw.st = 1;
        pw.t = 0;
        fx.lock = true;
        fx.crouch = true;
      }
    }
  }

  function land(state, i, p, K) {
    p.airJ = K.airJumps;
    if (K.power === "glide") p.glide = K.p.ticks;
    if (K.power === "climb" && p.pw.st === 2) p.pw.st = 0;
    p.landT = 6;
    state.events.push({ type: "land", p: i, w: p.gnd });
  }

  function stepPlayer(state, i, raw) {
    const p = state.players[i];
    const K = KITS[p.kit];
    const pw = p.pw;

    const b = p.stun > 0 || p.done || (K.power === "door" && pw.st === 2) ? 0 : raw;
    const pressed = b & ~p.prevB;
    p.prevB = b;

    if (p.dropT > 0) p.dropT -= 1;
    if (p.jbuf > 0) p.jbuf -= 1;
    if (p.stun > 0) p.stun -= 1;
    if (pw.cd > 0) pw.cd -= 1;
    if (p.landT > 0) p.landT -= 1;
    if (p.kb > 0) p.kb -= 1;
    p.gl = 0;

    if (p.gnd !== AIR && !supported(state, p)) {
      p.gnd = AIR;
      p.coyote = COYOTE;
    }

    const dir = (b & B_RIGHT ? 1 : 0) - (b & B_LEFT ? 1 : 0);
    if (dir !== 0) p.face = dir;
    if (pressed & B_JUMP) p.jbuf = JUMP_BUFFER;

    // What the power tells the movement below: no running or jumping, no gravity, already
    // placed, landed, crouching.
    const fx = { lock: false, nograv: false, moved: false, landed: false, crouch: false };
    if (K.power === "blink") blinkPower(fx, state, i, p, K, b, pressed, dir);
    else if (K.power === "door") doorPower(fx, state, i, p, K, pressed);
    else if (K.power === "climb") climbPower(fx, state, i, p, K, b, pressed);
    const { lock, nograv, moved, crouch } = fx;
    let landed = fx.landed;

    if (!moved) {
      const back = heldBack(p);
      const knocked = p.kb > 0;
      if (K.power === "glide" && p.gnd === AIR && b & B_JUMP && p.vy >= 0 && p.glide > 0 && !back) {
        p.gl = 1;
        p.glide -= 1;
      }

      if (lock) p.vx = 0;
      else if (knocked) p.vx = p.kvx;
      else if (!(K.power === "climb" && pw.st === 2)) {
        const speed = p.gl ? K.p.run : back ? (p.carry > 0 ? p.carry : p.heavy) : K.run;
        p.vx = dir * speed;
      }

      if (!lock && !knocked) {
        if (p.jbuf > 0 && (p.gnd !== AIR || p.coyote > 0)) {
          p.vy = -K.jump;
          p.gnd = AIR;
          p.coyote = 0;
          p.jbuf = 0;
          p.gl = 0;
          state.events.push({ type: "jump", p: i });
        } else if (pressed & B_JUMP && p.gnd === AIR && p.airJ > 0 && !back) {
          p.vy = -K.airJumpV;
          p.airJ -= 1;
          p.jbuf = 0;
          p.gl = 0;
          state.events.push({ type: "airJump", p: i });
        } else if (pressed & B_DOWN && p.gnd >= 0) {
          const w = p.gnd;
          p.dropW = w;
          p.dropT = DROP_TICKS;
          p.gnd = AIR;
          p.coyote = 0;
          state.events.push({ type: "drop", p: i, w });
        }
      }

      if (p.gnd === AIR && !nograv) {
        p.vy += GRAVITY;
        const cap = p.gl ? K.p.fall : MAX_FALL;
        if (p.vy > cap) p.vy = cap;
      }

      p.x = clampX(p.x + p.vx, K);
      if (p.gnd !== AIR) {
        if (!supported(state, p)) {
          p.gnd = AIR;
          p.coyote = COYOTE;
        }
      } else {
        if (p.coyote > 0) p.coyote -= 1;
        const ny = p.y + p.vy;
        if (p.vy < 0) {
          p.y = ny;
        } else {
          // The highest platform crossed this tick, so a fast fall never tunnels through a top.
          let bestY = ny >= TASKBAR_Y ? TASKBAR_Y : Infinity;
          let bestW = TB;
          const list = segs(state);
          for (let k = 0; k < list.length; k++) {
            const s = list[k];
            if (s.y < p.y || s.y > ny || s.y >= bestY) continue;
            if (!(p.x + FOOT > s.a && p.x - FOOT < s.b)) continue;
            if (p.dropT > 0 && s.w === p.dropW) continue;
            bestY = s.y;
            bestW = s.w;
          }
          if (bestY !== Infinity) {
            p.y = bestY;
            p.vy = 0;
            p.gnd = bestW;
            landed = true;
          } else {
            p.y = ny;
          }
        }
      }
    }

    if (landed) land(state, i, p, K);

    let code;
    if (p.done) code = ANIM.win;
    else if (p.stun > 0) code = ANIM.stun;
    else if (K.power === "climb" && pw.st === 3) code = ANIM.climb;
    else if (crouch || (p.gnd === TB && b & B_DOWN)) code = ANIM.crouch;
    else if (lock) code = ANIM.power;
    else if (p.gnd !== AIR) {
      if (p.vx !== 0) code = p.carry > 0 ? ANIM.carry : ANIM.run;
      else code = p.landT > 0 ? ANIM.land : ANIM.idle;
    } else if (p.gl) code = ANIM.glide;
    else if (p.vy < 0) code = ANIM.jump;
    else code = ANIM.fall;
    if (code !== p.anim) {
      p.anim = code;
      p.animT = 0;
    } else {
      p.animT += 1;
    }
  }

  return Object.freeze({
    KITS,
    SHEET,
    ANIM,
    fresh,
    respawn,
    box,
    overlap,
    supported,
    knock,
    riding,
    findClimb,
    tryDrag,
    moveWindows,
    stepPlayer,
  });
});
0 && (module.exports = { KITS, SHEET, ANIM, fresh, respawn, box, overlap, supported, knock, riding, findClimb, tryDrag, moveWindows, stepPlayer });
