// The arena's side view of the desk, drawn from view states only: wallpaper, windows, the
// taskbar, the mode's props and every companion from its own model playing its own clips.
// The world is 1600 x 900 px with y pointing down; a world point (x, y) sits at (x, -y) under
// an orthographic camera, and the whole picture is letterboxed into the canvas.
//
// Reads the page globals ArenaClipmap and ArenaCoords (their scripts load first).
import * as THREE from "../../3d/lib/three.module.js";
import { GLTFLoader } from "../../3d/lib/three-gltf-loader.js";
import { MeshoptDecoder } from "../../3d/lib/meshopt_decoder.mjs";
// Corvan's studio light, shared with his page.
import { installStudio } from "../../3d/hero-corvan/studio.js";

export const Z = Object.freeze({ wallpaper: -1000, windows: -600, windowStep: 20, maxRank: 40, taskbar: 300, props: 380, ghosts: 420, bodies: 500, carried: 510 });
export const TEAM = Object.freeze(["#2f6fe4", "#d6402f", "#1f9e74", "#c98a12"]);
export const FADE = 0.12;
export const TURN = 10;
export const SIDE_YAW = Math.PI / 2 - 0.42;
export const GHOST = Object.freeze({ colour: "#2a6fdb", blend: 0.5, emissive: 0.55, opacity: 0.62 });

const W = 1600;
const H = 900;
const TASKBAR_H = 48;
const MARGIN = 28;
const HIPS = /hip|pelvis|spine_base/i;
const RETRY_MS = 2000;

const teamColour = (team) => TEAM[(((Number(team) || 0) % 4) + 4) % 4];
const errText = (e) => (e && e.message ? e.message : String(e));

// ---- flat pictures ----

function flatMaterial(texture) {
  return new THREE.MeshBasicMaterial({ map: texture || null, transparent: true, toneMapped: false, depthWrite: false });
}

function canvasTexture(canvas) {
  const t = new THREE.CanvasTexture(canvas);
  t.colorSpace = THREE.SRGBColorSpace;
  t.anisotropy = 2;
  return t;
}

function roundRect(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

const SKIN_TITLE = { notes: "Notes", music: "Music", photos: "Photos", code: "Editor", mail: "Mail", folder: "Documents", calendar: "Calendar" };

function lines(ctx, x, y, w, bottom, colour, step = 16) {
  ctx.fillStyle = colour;
  for (let i = 0, yy = y; yy + 6 <= bottom; i++, yy += step) {
    ctx.fillRect(x, yy, Math.max(10, w * (0.55 + ((i * 37) % 40) / 100)), 6);
  }
}

// A window's body by its skin, inside (0, 0)-(w, h) below the title bar.
function paintBody(ctx, skin, w, h) {
  const top = 28;
  const bh = h - top;
  if (bh <= 0) return;
  ctx.save();
  ctx.beginPath();
  ctx.rect(0, top, w, bh);
  ctx.clip();
  switch (skin) {
    case "notes": {
      const side = Math.min(120, w * 0.3);
      ctx.fillStyle = "#2a2830";
      ctx.fillRect(0, top, side, bh);
      ctx.fillStyle = "#b8860b";
      ctx.fillRect(8, top + 10, side - 16, 18);
      lines(ctx, 10, top + 40, side - 30, h - 8, "#4a4652", 20);
      ctx.fillStyle = "#ece9e4";
      ctx.font = "bold 15px sans-serif";
      ctx.fillText("Thursday plan", side + 14, top + 26);
      lines(ctx, side + 14, top + 42, w - side - 60, h - 8, "#5a5663");
      break;
    }
    case "music": {
      const cover = Math.min(120, bh - 24);
      let x = 14;
      if (cover >= 40) {
        const g = ctx.createLinearGradient(14, top + 12, 14 + cover, top + 12 + cover);
        g.addColorStop(0, "#7b1fa2");
        g.addColorStop(1, "#0d47a1");
        ctx.fillStyle = g;
        ctx.fillRect(14, top + 12, cover, cover);
        x = 14 + cover + 14;
      }
      ctx.fillStyle = "#ece9e4";
      ctx.font = "bold 15px sans-serif";
      ctx.fillText("Night Drive", x, top + 30);
      ctx.fillStyle = "#a8a3ad";
      ctx.font = "13px sans-serif";
      ctx.fillText("Harbour Lights", x, top + 50);
      lines(ctx, x, top + 66, Math.max(20, w - x - 60), h - 46, "#4a4652");
      const barY = h - 30;
      if (barY >= 70 && barY > top + 8) {
        ctx.fillStyle = "#3a3842";
        ctx.fillRect(14, barY, w - 28, 4);
        ctx.fillStyle = "#c2382b";
        ctx.fillRect(14, barY, (w - 28) * 0.38, 4);
      }
      break;
    }
    case "photos": {
      const cols = 4;
      const gap = 8;
      const tile = (w - gap * (cols + 1)) / cols;
      const tones = [["#b71c1c", "#4a148c"], ["#0d47a1", "#004d40"], ["#1b5e20", "#e65100"], ["#880e4f", "#1a237e"]];
      if (tile > 4) {
        for (let r = 0; top + gap + (r + 1) * (tile + gap) - gap <= h - gap; r++) {
          for (let c = 0; c < cols; c++) {
            const x = gap + c * (tile + gap);
            const y = top + gap + r * (tile + gap);
            const [a, b] = tones[(r + c) % tones.length];
            const g = ctx.createLinearGradient(x, y, x + tile, y + tile);
            g.addColorStop(0, a);
            g.addColorStop(1, b);
            ctx.fillStyle = g;
            ctx.fillRect(x, y, tile, tile);
          }
        }
      }
      break;
    }
    case "code": {
      ctx.fillStyle = "#111016";
      ctx.fillRect(0, top, w, bh);
      ctx.font = "11px monospace";
      const tok = ["#c678dd", "#61afef", "#98c379", "#e5c07b", "#e06c75"];
      for (let i = 0, y = top + 14; y < h - 6; i++, y += 16) {
        ctx.fillStyle = "#4b4a55";
        ctx.fillText(String(i + 1), 8, y + 4);
        let x = 36 + ((i * 3) % 4) * 12;
        for (let k = 0; k < 3 && x < w - 20; k++) {
          const len = 20 + ((i * 17 + k * 29) % 50);
          ctx.fillStyle = tok[(i + k) % tok.length];
          ctx.fillRect(x, y - 4, Math.min(len, w - 20 - x), 6);
          x += len + 8;
        }
      }
      break;
    }
    case "mail": {
      for (let i = 0, y = top; y + 40 <= h; i++, y += 44) {
        if (i === 1) {
          ctx.fillStyle = "#2d3a5c";
          ctx.fillRect(0, y, w, 44);
        }
        ctx.fillStyle = ["#c62828", "#1565c0", "#2e7d32", "#6a1b9a"][i % 4];
        ctx.beginPath();
        ctx.arc(24, y + 22, 12, 0, Math.PI * 2);
        ctx.fill();
        ctx.fillStyle = "#cfcad3";
        ctx.fillRect(46, y + 12, Math.min(140, w - 60), 6);
        ctx.fillStyle = "#6b6674";
        ctx.fillRect(46, y + 26, Math.min(220, w - 60), 5);
      }
      break;
    }
    case "folder": {
      for (let y = top + 14; y + 40 <= h; y += 60) {
        for (let x = 14; x + 48 <= w; x += 64) {
          ctx.fillStyle = "#1e6fd9";
          roundRect(ctx, x, y + 6, 48, 34, 4);
          ctx.fill();
          ctx.fillStyle = "#3d8bf0";
          roundRect(ctx, x, y, 22, 10, 3);
          ctx.fill();
        }
      }
      break;
    }
    case "calendar": {
      ctx.fillStyle = "#ece9e4";
      ctx.font = "bold 15px sans-serif";
      ctx.fillText("November", 14, top + 24);
      const cw = (w - 28) / 7;
      const ch = Math.max(14, Math.min(26, (bh - 44) / 5));
      ctx.font = "11px sans-serif";
      for (let d = 1; d <= 30; d++) {
        const i = d + 4;
        const c = i % 7;
        const r = Math.floor(i / 7);
        const x = 14 + c * cw + cw / 2;
        const y = top + 44 + r * ch + ch / 2;
        if (y > h - 4) break;
        if (d === 14) {
          ctx.strokeStyle = "#d32f2f";
          ctx.lineWidth = 2;
          ctx.beginPath();
          ctx.arc(x, y - 3, Math.min(cw, ch) * 0.42, 0, Math.PI * 2);
          ctx.stroke();
        }
        ctx.fillStyle = "#cfcad3";
        ctx.textAlign = "center";
        ctx.fillText(String(d), x, y);
      }
      ctx.textAlign = "left";
      break;
    }
    default:
      lines(ctx, 16, top + 18, w - 80, h - 10, "#4f4b58", 18);
  }
  ctx.restore();
}

function paintWindow(canvas, w, h, skin, fixed, dragColour) {
  const cw = w + MARGIN * 2;
  const ch = h + MARGIN * 2;
  canvas.width = Math.max(2, Math.round(cw * 2));
  canvas.height = Math.max(2, Math.round(ch * 2));
  const ctx = canvas.getContext("2d");
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  ctx.clearRect(0, 0, cw, ch);
  ctx.translate(MARGIN, MARGIN);
  ctx.save();
  ctx.shadowColor = "rgba(0,0,0,0.55)";
  ctx.shadowBlur = dragColour ? 24 : 14;
  ctx.shadowOffsetY = dragColour ? 12 : 5;
  ctx.fillStyle = "#1c1b22";
  roundRect(ctx, 0, 0, w, h, 10);
  ctx.fill();
  ctx.restore();
  ctx.save();
  roundRect(ctx, 0, 0, w, h, 10);
  ctx.clip();
  ctx.fillStyle = fixed ? "#16151a" : "#2b2a33";
  ctx.fillRect(0, 0, w, 28);
  paintBody(ctx, skin, w, h);
  ctx.restore();
  const lights = ["#ff5f57", "#febc2e", "#28c840"];
  lights.forEach((c, i) => {
    ctx.fillStyle = c;
    ctx.beginPath();
    ctx.arc(16 + i * 20, 14, 5, 0, Math.PI * 2);
    ctx.fill();
  });
  const title = Object.prototype.hasOwnProperty.call(SKIN_TITLE, skin) ? SKIN_TITLE[skin] : "Window";
  ctx.font = "600 13px sans-serif";
  const tw = ctx.measureText(title).width;
  ctx.fillStyle = fixed ? "#8c8794" : "#d9d5dc";
  ctx.textAlign = "center";
  ctx.fillText(title, Math.max(w / 2, 74 + tw / 2), 18);
  ctx.textAlign = "left";
  if (fixed) {
    // A small lock at the right end of the bar.
    const x = w - 22;
    ctx.strokeStyle = "#8c8794";
    ctx.lineWidth = 1.6;
    ctx.beginPath();
    ctx.arc(x + 5, 11, 3.5, Math.PI, 0);
    ctx.stroke();
    ctx.fillStyle = "#8c8794";
    ctx.fillRect(x, 11, 10, 8);
  }
  if (dragColour) {
    ctx.strokeStyle = dragColour;
    ctx.lineWidth = 2;
    roundRect(ctx, 1, 1, w - 2, h - 2, 10);
    ctx.stroke();
  }
}

function paintTaskbar(canvas) {
  canvas.width = W * 2;
  canvas.height = TASKBAR_H * 2;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  ctx.fillStyle = "rgba(14,13,18,0.86)";
  ctx.fillRect(0, 0, W, TASKBAR_H);
  ctx.fillStyle = "rgba(255,255,255,0.12)";
  ctx.fillRect(0, 0, W, 1);
  const size = 30;
  const gap = 12;
  const n = 6;
  const x0 = (W - (n * size + (n - 1) * gap)) / 2;
  const colours = ["#1e6fd9", "#b8860b", "#c2185b", "#2e7d32", "#37474f", "#1565c0"];
  for (let i = 0; i < n; i++) {
    const x = x0 + i * (size + gap);
    const y = 8;
    ctx.fillStyle = colours[i];
    roundRect(ctx, x, y, size, size, 7);
    ctx.fill();
    ctx.fillStyle = "#fff";
    ctx.strokeStyle = "#fff";
    ctx.lineWidth = 2;
    const cx = x + size / 2;
    const cy = y + size / 2;
    switch (i) {
      case 0: // folder
        ctx.fillRect(cx - 8, cy - 4, 16, 10);
        ctx.fillRect(cx - 8, cy - 7, 7, 4);
        break;
      case 1: // notes
        for (let k = 0; k < 3; k++) ctx.fillRect(cx - 7, cy - 6 + k * 5, 14, 2);
        break;
      case 2: // music
        ctx.beginPath();
        ctx.arc(cx - 3, cy + 5, 3, 0, Math.PI * 2);
        ctx.fill();
        ctx.fillRect(cx, cy - 8, 2, 13);
        ctx.fillRect(cx, cy - 8, 7, 2);
        break;
      case 3: // photos
        ctx.beginPath();
        ctx.moveTo(cx - 8, cy + 6);
        ctx.lineTo(cx - 2, cy - 3);
        ctx.lineTo(cx + 2, cy + 2);
        ctx.lineTo(cx + 5, cy - 1);
        ctx.lineTo(cx + 9, cy + 6);
        ctx.closePath();
        ctx.fill();
        break;
      case 4: // editor
        ctx.font = "bold 11px monospace";
        ctx.textAlign = "center";
        ctx.fillText("</>", cx, cy + 4);
        ctx.textAlign = "left";
        break;
      default: // mail
        ctx.strokeRect(cx - 8, cy - 5, 16, 11);
        ctx.beginPath();
        ctx.moveTo(cx - 8, cy - 5);
        ctx.lineTo(cx, cy + 1);
        ctx.lineTo(cx + 8, cy - 5);
        ctx.stroke();
    }
    if (i < 3) {
      ctx.fillStyle = "rgba(255,255,255,0.7)";
      ctx.beginPath();
      ctx.arc(cx, TASKBAR_H - 4, 1.8, 0, Math.PI * 2);
      ctx.fill();
    }
  }
  ctx.fillStyle = "#ece9e4";
  ctx.font = "600 14px sans-serif";
  ctx.textAlign = "right";
  ctx.fillText("9:41", W - 20, 29);
}

function paintFlag(canvas) {
  canvas.width = 92;
  canvas.height = 140;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  const pole = 46 * 0.13;
  ctx.fillStyle = "#d9d5dc";
  ctx.fillRect(pole - 1.5, 2, 3, 68);
  ctx.fillStyle = "#c2382b";
  ctx.beginPath();
  ctx.moveTo(pole + 1.5, 4);
  ctx.lineTo(44, 15);
  ctx.lineTo(pole + 1.5, 27);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = "#d99a1e";
  ctx.beginPath();
  ctx.arc(pole, 2.5, 2.5, 0, Math.PI * 2);
  ctx.fill();
}

function paintFile(canvas) {
  canvas.width = 56;
  canvas.height = 68;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  ctx.fillStyle = "#f2efe9";
  ctx.beginPath();
  ctx.moveTo(1, 1);
  ctx.lineTo(19, 1);
  ctx.lineTo(27, 9);
  ctx.lineTo(27, 33);
  ctx.lineTo(1, 33);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = "#c9c3ba";
  ctx.beginPath();
  ctx.moveTo(19, 1);
  ctx.lineTo(19, 9);
  ctx.lineTo(27, 9);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = "#c2382b";
  for (let i = 0; i < 4; i++) ctx.fillRect(5, 13 + i * 5, i === 3 ? 10 : 17, 2);
}

function paintFeather(canvas) {
  canvas.width = 44;
  canvas.height = 88;
  const ctx = canvas.getContext("2d");
  ctx.setTransform(2, 0, 0, 2, 0, 0);
  ctx.fillStyle = "#d99a1e";
  ctx.beginPath();
  ctx.moveTo(11, 1);
  ctx.quadraticCurveTo(22, 16, 12, 36);
  ctx.quadraticCurveTo(0, 16, 11, 1);
  ctx.fill();
  ctx.strokeStyle = "#7a4d08";
  ctx.lineWidth = 1.2;
  ctx.beginPath();
  ctx.moveTo(11, 4);
  ctx.lineTo(11, 43);
  ctx.stroke();
}

function picturePlane(paint, w, h) {
  const canvas = document.createElement("canvas");
  paint(canvas);
  const mesh = new THREE.Mesh(new THREE.PlaneGeometry(w, h), flatMaterial(canvasTexture(canvas)));
  mesh.renderOrder = 1;
  return mesh;
}

// ---- skinned copies ----

// A copy whose skinned meshes move with its own bones (an Object3D clone would keep them on
// the source's skeleton).
function cloneSkinned(source) {
  const copy = source.clone(true);
  const map = new Map();
  const walk = (a, b) => {
    map.set(a, b);
    for (let i = 0; i < a.children.length; i++) walk(a.children[i], b.children[i]);
  };
  walk(source, copy);
  source.traverse((node) => {
    if (!node.isSkinnedMesh) return;
    const c = map.get(node);
    const bones = node.skeleton.bones.map((b) => map.get(b));
    c.bind(new THREE.Skeleton(bones, node.skeleton.boneInverses), node.bindMatrix);
  });
  return copy;
}

// The box of what the skinned vertices cover as posed now (bind boxes can be far larger).
function posedBox(root) {
  root.updateMatrixWorld(true);
  const box = new THREE.Box3();
  const v = new THREE.Vector3();
  root.traverse((node) => {
    if (!node.isMesh || !node.geometry || !node.geometry.attributes.position) return;
    const pos = node.geometry.attributes.position;
    for (let i = 0; i < pos.count; i++) {
      node.getVertexPosition(i, v);
      box.expandByPoint(v.applyMatrix4(node.matrixWorld));
    }
  });
  return box;
}

function bindBox(root) {
  root.updateMatrixWorld(true);
  const box = new THREE.Box3();
  root.traverse((node) => {
    if (!node.isMesh || !node.geometry) return;
    node.geometry.computeBoundingBox();
    box.union(node.geometry.boundingBox.clone().applyMatrix4(node.matrixWorld));
  });
  return box;
}

function ghostMaterial(m) {
  const g = m.clone();
  const blue = new THREE.Color(GHOST.colour);
  if (g.color) g.color.lerp(blue, GHOST.blend);
  if (g.emissive) {
    g.emissive.copy(blue);
    g.emissiveIntensity = GHOST.emissive;
    g.emissiveMap = null;
  }
  g.opacity = GHOST.opacity;
  g.transparent = true;
  g.depthWrite = true;
  g.alphaTest = 0;
  g.alphaToCoverage = false;
  g.needsUpdate = true;
  return g;
}

// ---- the scene ----

export function createArenaScene(canvas, options = {}) {
  const Clipmap = globalThis.ArenaClipmap;
  const Coords = globalThis.ArenaCoords;
  const base = typeof options.base === "string" ? options.base : "../3d/";
  const wallpaperUrl = typeof options.wallpaper === "string" ? options.wallpaper : "assets/whiteboard-day.webp";
  const log = typeof options.log === "function" ? options.log : () => {};

  const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
  renderer.outputColorSpace = THREE.SRGBColorSpace;
  renderer.setPixelRatio(Math.min(globalThis.devicePixelRatio || 1, 2));
  renderer.setScissorTest(true);
  renderer.autoClear = false;
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(0, W, 0, -H, -3000, 3000);
  camera.position.set(0, 0, 1000);
  installStudio(THREE, renderer, scene, { rim: 0 });

  const loader = new GLTFLoader();
  loader.setMeshoptDecoder(MeshoptDecoder);
  const textures = new THREE.TextureLoader();

  // Wallpaper: navy until the picture arrives, then the picture covering the world.
  const wallMat = new THREE.MeshBasicMaterial({ color: 0x1b2f63, toneMapped: false });
  const wall = new THREE.Mesh(new THREE.PlaneGeometry(W, H), wallMat);
  wall.position.set(W / 2, -H / 2, Z.wallpaper);
  scene.add(wall);
  const wallReady = textures.loadAsync(wallpaperUrl).then(
    (t) => {
      t.colorSpace = THREE.SRGBColorSpace;
      const ia = t.image.width / t.image.height;
      const wa = W / H;
      if (ia > wa) {
        t.repeat.set(wa / ia, 1);
        t.offset.set((1 - wa / ia) / 2, 0);
      } else {
        t.repeat.set(1, ia / wa);
        t.offset.set(0, (1 - ia / wa) / 2);
      }
      wallMat.map = t;
      wallMat.color.set(0xffffff);
      wallMat.needsUpdate = true;
    },
    (e) => log("wallpaper did not load: " + errText(e)),
  );

  const taskbar = picturePlane(paintTaskbar, W, TASKBAR_H);
  taskbar.position.set(W / 2, -(H - TASKBAR_H / 2), Z.taskbar);
  scene.add(taskbar);

  const flag = picturePlane(paintFlag, 46, 70);
  const file = picturePlane(paintFile, 28, 34);
  const feather = picturePlane(paintFeather, 22, 44);
  for (const p of [flag, file, feather]) {
    p.visible = false;
    scene.add(p);
  }

  const hillRule = new THREE.Mesh(new THREE.PlaneGeometry(1, 4), new THREE.MeshBasicMaterial({ color: 0xd99a1e, toneMapped: false }));
  hillRule.visible = false;
  scene.add(hillRule);

  // ---- windows ----
  const windows = new Map();

  function updateWindows(view) {
    const list = Array.isArray(view.windows) ? view.windows : [];
    const order = list.map((w, i) => [w, i]).sort((a, b) => a[0].z - b[0].z || a[1] - b[1]);
    const rank = new Map(order.map(([w], r) => [w.id, Math.min(r, Z.maxRank)]));
    const colourOf = new Map((view.players || []).map((p) => [p.id, teamColour(p.team)]));
    const seen = new Set();
    for (const w of list) {
      seen.add(w.id);
      let g = windows.get(w.id);
      if (!g) {
        const canvasEl = document.createElement("canvas");
        const tex = canvasTexture(canvasEl);
        const mesh = new THREE.Mesh(new THREE.PlaneGeometry(1, 1), flatMaterial(tex));
        mesh.renderOrder = 1;
        g = { group: new THREE.Group(), mesh, canvas: canvasEl, tex, look: "" };
        g.group.add(mesh);
        scene.add(g.group);
        windows.set(w.id, g);
      }
      const rw = Math.round(w.w);
      const rh = Math.round(w.h);
      const drag = w.dragBy !== null && w.dragBy !== undefined ? colourOf.get(w.dragBy) || TEAM[0] : "";
      const look = rw + "x" + rh + "|" + w.skin + "|" + (w.fixed ? 1 : 0) + "|" + drag;
      if (look !== g.look) {
        g.look = look;
        paintWindow(g.canvas, rw, rh, w.skin, !!w.fixed, drag);
        g.tex.dispose();
        g.tex = canvasTexture(g.canvas);
        g.mesh.material.map = g.tex;
        g.mesh.material.needsUpdate = true;
        g.mesh.scale.set(rw + MARGIN * 2, rh + MARGIN * 2, 1);
        g.mesh.position.set(rw / 2, -rh / 2, 0);
      }
      g.group.position.set(w.x, -w.y, Z.windows + Z.windowStep * rank.get(w.id));
    }
    for (const [id, g] of windows) {
      if (seen.has(id)) continue;
      scene.remove(g.group);
      g.tex.dispose();
      g.mesh.geometry.dispose();
      g.mesh.material.dispose();
      windows.delete(id);
    }
    const hill = view.hill && list.find((w) => w.id === view.hill.windowId);
    hillRule.visible = !!hill;
    if (hill) {
      hillRule.scale.set(Math.max(1, hill.w - 20), 1, 1);
      hillRule.position.set(hill.x + hill.w / 2, -(hill.y + 2), Z.windows + Z.windowStep * rank.get(hill.id) + 1);
    }
  }

  // ---- props ----
  function updateProps(view) {
    const byId = new Map((view.players || []).map((p) => [p.id, p]));
    flag.visible = !!view.flag;
    if (view.flag) flag.position.set(view.flag.x - 46 * 0.13 + 23, -(view.flag.y - 35), Z.props);
    const item = view.item;
    file.visible = !!item;
    if (item) {
      const c = item.carrier !== null && item.carrier !== undefined ? byId.get(item.carrier) : null;
      if (c) file.position.set(c.x + c.w / 2, -(c.y - 20 - 17), Z.carried);
      else file.position.set(item.x, -item.y, Z.props);
    }
    const f = view.feather;
    const fc = f && f.carrier !== null && f.carrier !== undefined ? byId.get(f.carrier) : null;
    feather.visible = !!fc;
    if (fc) feather.position.set(fc.x + fc.w / 2 + (fc.face < 0 ? -6 : 6), -(fc.y - 26 - 22), Z.carried);
  }

  // ---- kits ----
  const files = new Map(); // url -> Promise<gltf>
  const kits = new Map(); // kit -> { state, promise, data, failedAt }

  function loadFile(url) {
    if (!files.has(url)) {
      const p = loader.loadAsync(url);
      files.set(url, p);
      p.catch(() => files.delete(url));
    }
    return files.get(url);
  }

  async function loadCoat(K, gltf) {
    const coatUrl = base + K.dir + "/" + K.coat;
    let coat;
    try {
      coat = await textures.loadAsync(coatUrl);
    } catch (e) {
      log(K.name.toLowerCase() + ": " + K.coat + " did not load, the glb's own: " + errText(e));
      return;
    }
    let own = null;
    try {
      own = gltf.parser && gltf.parser.json.textures && gltf.parser.json.textures.length ? await gltf.parser.getDependency("texture", 0) : null;
    } catch {
      own = null;
    }
    let n = 0;
    gltf.scene.traverse((node) => {
      if (!node.isMesh) return;
      for (const m of Array.isArray(node.material) ? node.material : [node.material]) {
        if (!m || !m.map || (own && m.map !== own && m.map.source !== own.source)) continue;
        if (!own) own = m.map;
        const t = coat.clone();
        t.flipY = m.map.flipY;
        t.colorSpace = m.map.colorSpace;
        t.wrapS = m.map.wrapS;
        t.wrapT = m.map.wrapT;
        t.channel = m.map.channel;
        t.offset.copy(m.map.offset);
        t.repeat.copy(m.map.repeat);
        t.rotation = m.map.rotation;
        t.center.copy(m.map.center);
        t.needsUpdate = true;
        m.map = t;
        m.needsUpdate = true;
        n += 1;
      }
    });
    log(K.name.toLowerCase() + ": coat " + K.coat + " on " + n + " materials");
  }

  function keepClips(data, key, gltf) {
    const m = data.clips.get(key) || new Map();
    for (const c of gltf.animations || []) m.set(Clipmap.shortName(c.name), c);
    data.clips.set(key, m);
  }

  function measure(data) {
    const copy = cloneSkinned(data.model);
    const idle = Clipmap.resolve(data.kit, "idle");
    const clip = data.clips.get(idle.file) && data.clips.get(idle.file).get(idle.clip);
    if (clip) {
      const mixer = new THREE.AnimationMixer(copy);
      const a = mixer.clipAction(clip);
      a.play();
      a.time = 0;
      mixer.update(0);
    }
    const posed = posedBox(copy);
    const bind = bindBox(data.model);
    const usePosed = !posed.isEmpty() && posed.max.y > posed.min.y;
    const box = usePosed ? posed : bind;
    data.height = box.max.y - box.min.y;
    data.base = new THREE.Vector3(-(box.min.x + box.max.x) / 2, -box.min.y, -(box.min.z + box.max.z) / 2);
    let count = 0;
    for (const m of data.clips.values()) count += m.size;
    log(data.kit + ": " + count + " clips, posed height " + (posed.isEmpty() ? 0 : posed.max.y - posed.min.y).toFixed(3) +
      ", bind height " + (bind.max.y - bind.min.y).toFixed(3));
  }

  function loadKit(kit) {
    const have = kits.get(kit);
    if (have && (have.state !== "failed" || performance.now() - have.failedAt < RETRY_MS)) return have.promise;
    const K = Clipmap.KITS[kit];
    if (!K) return Promise.resolve(null);
    const entry = { state: "loading", data: null, failedAt: 0, promise: null, dances: null };
    entry.promise = (async () => {
      const data = { kit, K, clips: new Map(), model: null, height: 0, base: null, dancesLoaded: false };
      const keys = Clipmap.filesFor(kit, false);
      const loaded = await Promise.all(keys.map((k) => loadFile(base + K.dir + "/" + K.files[k])));
      keys.forEach((k, i) => keepClips(data, k, loaded[i]));
      const gltf = loaded[0];
      if (K.coat) await loadCoat(K, gltf);
      gltf.scene.traverse((n) => {
        if (n.isMesh) n.frustumCulled = false;
        if (n.isMesh && n.material) for (const m of [].concat(n.material)) m.side = THREE.DoubleSide;
      });
      data.model = gltf.scene;
      measure(data);
      data.dancesLoaded = Clipmap.filesFor(kit, true).every((k) => data.clips.has(k));
      entry.data = data;
      entry.state = "ready";
      return data;
    })().catch((e) => {
      entry.state = "failed";
      entry.failedAt = performance.now();
      log(kit + " did not load: " + errText(e));
      return null;
    });
    kits.set(kit, entry);
    return entry.promise;
  }

  function loadDances(entry) {
    if (entry.dances) return;
    const data = entry.data;
    const keys = Clipmap.filesFor(data.kit, true).filter((k) => !data.clips.has(k));
    entry.dances = Promise.all(keys.map((k) => loadFile(base + data.K.dir + "/" + data.K.files[k]).then((g) => keepClips(data, k, g))))
      .then(() => {
        data.dancesLoaded = true;
      })
      .catch((e) => {
        log("dances did not load: " + data.kit + ": " + errText(e));
        // Asked again the next time a dance shows.
        setTimeout(() => (entry.dances = null), RETRY_MS);
      });
  }

  // ---- bodies ----
  const bodies = new Map(); // key -> body

  function makeBody(key, data, ghost) {
    const model = cloneSkinned(data.model);
    if (ghost) {
      model.traverse((n) => {
        if (n.isMesh) n.material = Array.isArray(n.material) ? n.material.map(ghostMaterial) : ghostMaterial(n.material);
      });
    }
    model.position.copy(data.base);
    const turn = new THREE.Group();
    turn.add(model);
    const holder = new THREE.Group();
    holder.add(turn);
    scene.add(holder);
    let hips = null;
    model.traverse((n) => {
      if (!hips && n.isBone && HIPS.test(n.name)) hips = n;
    });
    return {
      key, kit: data.kit, ghost, data, model, turn, holder, hips,
      rest: hips ? hips.position.clone() : null,
      mixer: new THREE.AnimationMixer(model),
      actions: new Map(),
      clip: null, clipName: "", yaw: null, box: null,
    };
  }

  function dropBody(b) {
    scene.remove(b.holder);
    b.mixer.stopAllAction();
    if (b.ghost) b.model.traverse((n) => n.isMesh && [].concat(n.material).forEach((m) => m.dispose()));
    bodies.delete(b.key);
  }

  const tmpM = new THREE.Matrix4();
  const tmpM3 = new THREE.Matrix3();
  const tmpV = new THREE.Vector3();

  function clipFor(entry, e) {
    const m = entry.data.clips.get(e.file);
    return m ? m.get(e.clip) || null : null;
  }

  function updateBody(p, key, ghost, depth, dt, instant) {
    const entry = kits.get(p.kit);
    if (!entry || entry.state !== "ready") {
      loadKit(p.kit);
      const old = bodies.get(key);
      if (old) old.holder.visible = false;
      return false;
    }
    let b = bodies.get(key);
    if (b && (b.kit !== p.kit || b.ghost !== ghost)) {
      dropBody(b);
      b = null;
    }
    if (!b) {
      b = makeBody(key, entry.data, ghost);
      bodies.set(key, b);
    }
    b.holder.visible = true;
    // 1. The clip for the animation; one not loaded yet plays idle meanwhile.
    let e = Clipmap.resolve(p.kit, p.anim);
    let clip = clipFor(entry, e);
    if (!clip) {
      if (Clipmap.isDance(e.anim) && !entry.data.dancesLoaded) loadDances(entry);
      e = Clipmap.resolve(p.kit, "idle");
      clip = clipFor(entry, e);
    }
    // 2. A new clip starts over, crossfading from the old one.
    if (clip) {
      let a = b.actions.get(clip);
      if (!a) {
        a = b.mixer.clipAction(clip);
        a.timeScale = 0; // time is set from the simulation below
        b.actions.set(clip, a);
      }
      if (clip !== b.clip) {
        const old = b.clip ? b.actions.get(b.clip) : null;
        a.reset().play();
        if (old && !instant) a.crossFadeFrom(old, FADE, false);
        b.clip = clip;
        b.clipName = e.clip;
      }
      if (instant) {
        for (const [c, other] of b.actions) if (c !== clip) other.stop();
        a.stopFading().setEffectiveWeight(1);
      }
      // 3. The pose follows the simulation's own count.
      a.time = Clipmap.clipTime(e, p.animT, clip.duration);
      b.mixer.update(instant ? 0 : dt);
    }
    // 4. Scale to the body box, stand at its bottom centre, turn toward the facing side.
    const s = Clipmap.fitScale(p.h, entry.data.height, entry.data.K.fit);
    b.holder.scale.setScalar(s > 0 ? s : 1e-6);
    b.holder.position.set(p.x + p.w / 2, -(p.y + p.h), depth);
    const want = (p.face < 0 ? -SIDE_YAW : SIDE_YAW) + (entry.data.K.yaw || 0);
    if (instant || b.yaw === null) b.yaw = want;
    else b.yaw += (want - b.yaw) * Math.min(1, dt * TURN);
    b.turn.rotation.y = b.yaw;
    // 5. The clip's own travel is taken back out: the simulation alone says where a body is.
    b.model.position.copy(entry.data.base);
    if (b.hips && b.rest) {
      b.model.updateMatrixWorld(true);
      tmpM.copy(b.model.matrixWorld).invert().multiply(b.hips.parent.matrixWorld);
      tmpV.copy(b.hips.position).sub(b.rest).applyMatrix3(tmpM3.setFromMatrix4(tmpM));
      b.model.position.x -= tmpV.x;
      b.model.position.z -= tmpV.z;
    }
    b.box = { x: p.x, y: p.y, w: p.w, h: p.h };
    return true;
  }

  function updateBodies(view, ghosts, dt, instant) {
    const seen = new Set();
    for (const p of view.players || []) {
      const key = "p:" + p.id;
      seen.add(key);
      updateBody(p, key, false, Z.bodies, dt, instant);
    }
    (Array.isArray(ghosts) ? ghosts : []).forEach((p, i) => {
      if (!p) return;
      const key = "g" + i;
      seen.add(key);
      updateBody(p, key, true, Z.ghosts, dt, instant);
    });
    for (const b of [...bodies.values()]) if (!seen.has(b.key)) dropBody(b);
  }

  // ---- frame ----
  const api = { renderer, scene, camera, letterbox: Coords.letterbox(0, 0) };
  let last = 0;
  let cssW = 0;
  let cssH = 0;

  function resize() {
    cssW = canvas.clientWidth || canvas.width;
    cssH = canvas.clientHeight || canvas.height;
    renderer.setSize(cssW, cssH, false);
    api.letterbox = Coords.letterbox(cssW, cssH);
  }

  function draw(view, opts = {}) {
    const now = performance.now();
    const dt = typeof opts.dt === "number" && opts.dt >= 0 ? opts.dt : last ? Math.min(0.1, (now - last) / 1000) : 0;
    last = now;
    renderer.setViewport(0, 0, cssW, cssH);
    renderer.setScissor(0, 0, cssW, cssH);
    renderer.setClearColor(0x0b0a0d, 1);
    renderer.clear();
    if (view) {
      updateWindows(view);
      updateProps(view);
      updateBodies(view, opts.ghosts, dt, !!opts.instant);
    }
    const box = Coords.scissorBox(api.letterbox, cssH);
    if (!(box.w > 0 && box.h > 0)) return;
    renderer.setViewport(box.x, box.y, box.w, box.h);
    renderer.setScissor(box.x, box.y, box.w, box.h);
    renderer.render(scene, camera);
  }

  function ready(list) {
    return Promise.all([wallReady, ...(list || []).map((k) => loadKit(k))]).then(() => undefined);
  }

  function measureBodies() {
    const out = [];
    const r1 = (n) => Math.round(n * 10) / 10;
    for (const b of bodies.values()) {
      b.holder.updateMatrixWorld(true);
      const box = posedBox(b.holder);
      const drawn = box.isEmpty() ? 0 : box.max.y - box.min.y;
      out.push({
        key: b.key,
        kit: b.kit,
        clip: b.clipName,
        x: r1(b.holder.position.x),
        visible: b.holder.visible,
        boxH: b.box ? r1(b.box.h) : 0,
        drawnH: r1(drawn),
        feetY: box.isEmpty() ? 0 : r1(-box.min.y),
        boxFeetY: b.box ? r1(b.box.y + b.box.h) : 0,
      });
    }
    return out;
  }

  function dispose() {
    for (const b of [...bodies.values()]) dropBody(b);
    scene.traverse((n) => {
      if (n.geometry) n.geometry.dispose();
      for (const m of n.material ? [].concat(n.material) : []) {
        if (m.map) m.map.dispose();
        m.dispose();
      }
    });
    renderer.dispose();
  }

  resize();
  return Object.assign(api, { draw, resize, ready, loadKit, dispose, measureBodies });
}
