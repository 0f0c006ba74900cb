// Which model file and clip each companion plays for each of the simulation's animations.
// Clip names are compared on their part after the last "|", as the companions' own pages do
// (the cat's file prefixes every name with its armature). Loads as a page script (registered
// as "clipmap.js" in BrambleArenaParts, page global ArenaClipmap) or as a CommonJS module.
(function (factory) {
  "use strict";
  if (typeof module === "object" && module && module.exports) {
    module.exports = factory();
  } else {
    const parts = globalThis.BrambleArenaParts || (globalThis.BrambleArenaParts = {});
    parts["clipmap.js"] = globalThis.ArenaClipmap = factory();
  }
})(function () {
  "use strict";

  const ANIMS = Object.freeze([
    "idle", "run", "jump", "fall", "land", "glide", "climb", "crouch", "power",
    "stun", "carry", "win", "lose", "dance1", "dance2", "dance3", "dance4",
  ]);
  const DANCES = new Set(["dance1", "dance2", "dance3", "dance4"]);

  const once = (clip, more) => Object.assign({ clip, loop: false }, more);
  const loop = (clip, more) => Object.assign({ clip, loop: true }, more);
  const NO_GLIDE = "no gliding clip";
  const NO_CLIMB = "no climbing clip";
  const NO_AIR = "no airborne clip: a held guard pose";
  const NO_DANCE = "no dance clips: calm moves in their place";

  const deepFreeze = (o) => {
    for (const v of Object.values(o)) if (v && typeof v === "object") deepFreeze(v);
    return Object.freeze(o);
  };

  const KITS = deepFreeze({
    pipa: {
      name: "Pipa", dir: "bluebird", picture: "../bar-bluebird.webp", fit: 1, yaw: 0,
      files: { model: "pipa.glb" },
      anims: {
        idle: loop("Idle_01_Short"),
        run: loop("Jump_Single", { ts: 1.25 }),
        jump: once("Trans_TakeOff"),
        fall: loop("PipaM_fall"),
        land: once("Trans_Landing"),
        glide: loop("PipaM_fly"),
        climb: loop("PipaM_cling", { gap: NO_CLIMB }),
        crouch: once("PipaM_hide"),
        power: loop("PipaM_fly"),
        stun: loop("PipaM_dizzy"),
        carry: loop("Jump_Single", { ts: 1.25 }),
        win: loop("PipaM_cheer"),
        lose: once("PipaM_sulk"),
        dance1: loop("PipaM_bob"),
        dance2: loop("PipaM_spin"),
        dance3: loop("PipaM_sing"),
        dance4: loop("PipaM_wave"),
      },
    },
    toffee: {
      name: "Toffee", dir: "cat-toffee", picture: "../bar-cat-toffee.webp", fit: 1, yaw: 0,
      files: { model: "catsimple_fur.glb" },
      coat: "coats/bold_tuxedo.webp",
      anims: {
        idle: loop("Idle_1"),
        run: loop("Run_F_IP"),
        jump: loop("JumpAir_up_F"),
        fall: loop("JumpAir_low_F"),
        land: once("JumpLand_F_IP"),
        glide: loop("JumpAir_horiz", { gap: NO_GLIDE }),
        climb: loop("SharpenClaws_Vert"),
        crouch: loop("CrouchIdle_loop_2"),
        power: once("JumpFw_IP"),
        stun: once("Hit_F"),
        carry: loop("Trot_F_IP"),
        win: loop("Caress_sit"),
        lose: loop("Lie_belly_loop_1"),
        dance1: loop("Caress_idle", { gap: NO_DANCE }),
        dance2: loop("Idle_5", { gap: NO_DANCE }),
        dance3: loop("Sit_loop_3", { gap: NO_DANCE }),
        dance4: loop("SharpenClaws_Horiz", { gap: NO_DANCE }),
      },
    },
    jolter: {
      name: "Jolter", dir: "hero-jolter", picture: "../bar-hero-jolter.webp", fit: 1, yaw: 0,
      files: {
        model: "jolter.glb", mocap: "jolter-mocap-jump.glb", wall: "jolter-wallrun.glb",
        moves: "jolter-moves.glb", dances: "jolter-dances.glb",
      },
      anims: {
        idle: loop("mocap_idle_look", { file: "mocap" }),
        run: loop("mocap_run_jog", { file: "mocap" }),
        jump: once("mocap_jump", { file: "mocap", at: 0.75 }),
        fall: loop("fall"),
        land: once("land_recover"),
        glide: loop("fall", { gap: NO_GLIDE }),
        climb: loop("jolter_up_travel", { file: "wall" }),
        crouch: once("power_anticipate"),
        power: once("power_anticipate", { ts: 0.5 }),
        stun: loop("dizzy"),
        carry: loop("mocap_run_jog", { file: "mocap" }),
        win: loop("cheer"),
        lose: once("look_down"),
        dance1: loop("move_dance_robot", { file: "moves" }),
        dance2: loop("move_dance_twist", { file: "moves" }),
        dance3: loop("move_dance_happy", { file: "moves" }),
        dance4: loop("move_dance_party", { file: "dances" }),
      },
    },
    corvan: {
      name: "Corvan", dir: "hero-corvan", picture: "../bar-hero-corvan.webp", fit: 1, yaw: 0,
      files: {
        model: "corvan.glb", run: "corvan-run.glb", kata: "corvan-kata.glb", dances: "corvan-dances.glb",
        react: "corvan-react.glb", bow: "corvan-bow.glb",
      },
      anims: {
        idle: loop("mocap_idle_look"),
        run: loop("mocap_run_jog", { file: "run" }),
        jump: loop("mocap_kata_guard_w", { file: "kata", pose: true, at: 0.3, gap: NO_AIR }),
        fall: loop("mocap_kata_guard_w", { file: "kata", pose: true, at: 0.3, gap: NO_AIR }),
        land: once("mocap_power_land", { ts: 2 }),
        glide: loop("mocap_kata_guard_w", { file: "kata", pose: true, at: 0.3, gap: NO_AIR }),
        climb: loop("mocap_idle_look", { gap: NO_CLIMB }),
        crouch: loop("mocap_kata_guard", { file: "kata" }),
        power: once("mocap_play_summon", { file: "kata" }),
        stun: loop("mocap_react_confused", { file: "react" }),
        carry: loop("mocap_run_jog", { file: "run" }),
        win: once("mocap_bow_free", { file: "bow" }),
        lose: once("mocap_react_shrug_a", { file: "react" }),
        dance1: loop("mocap_dance_party01", { file: "dances" }),
        dance2: loop("mocap_dance_sway", { file: "dances" }),
        dance3: loop("mocap_dance_airguitar", { file: "dances" }),
        dance4: loop("mocap_dance_marching", { file: "dances" }),
      },
    },
  });

  const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);

  function shortName(name) {
    const s = String(name);
    return s.slice(s.lastIndexOf("|") + 1);
  }

  function resolve(kit, anim) {
    if (typeof kit !== "string" || !own(KITS, kit)) return null;
    const K = KITS[kit];
    const asked = String(anim);
    const has = own(K.anims, asked);
    const e = has ? K.anims[asked] : K.anims.idle;
    const pose = !!e.pose;
    const file = e.file || "model";
    return {
      kit,
      anim: has ? asked : "idle",
      file,
      url: K.dir + "/" + K.files[file],
      clip: e.clip,
      loop: pose ? false : !!e.loop,
      ts: pose ? 0 : e.ts === undefined ? 1 : e.ts,
      at: e.at === undefined ? 0 : e.at,
      pose,
      gap: e.gap || null,
      fallback: has ? null : asked,
    };
  }

  // The file keys a kit needs: its model, then what the other animations use, dances on ask.
  function filesFor(kit, dances) {
    if (typeof kit !== "string" || !own(KITS, kit)) return [];
    const out = ["model"];
    for (const [anim, e] of Object.entries(KITS[kit].anims)) {
      if (DANCES.has(anim) && !dances) continue;
      const f = e.file || "model";
      if (!out.includes(f)) out.push(f);
    }
    return out;
  }

  function fitScale(boxH, modelH, fit) {
    if (!(boxH > 0) || !(modelH > 0) || !(fit > 0)) return 0;
    return (boxH * fit) / modelH;
  }

  // Where a clip stands for an animation time: the simulation's own count, so a tick that is
  // stepped again after a rollback shows the very same pose.
  function clipTime(entry, animT, duration) {
    if (!entry) return 0;
    if (entry.pose) return entry.at;
    const t = entry.at + ((Number(animT) || 0) / 60) * entry.ts;
    if (!(duration > 0)) return Math.max(0, t);
    if (entry.loop) return ((t % duration) + duration) % duration;
    return Math.min(Math.max(0, t), duration);
  }

  const isDance = (anim) => DANCES.has(anim);

  return Object.freeze({ ANIMS, KITS, resolve, shortName, filesFor, fitScale, clipTime, isDance });
});
0 && (module.exports = { ANIMS, KITS, resolve, shortName, filesFor, fitScale, clipTime, isDance });
