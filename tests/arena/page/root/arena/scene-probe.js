// The arena renderer alone on a page, for tests and the benchmark: `window.Probe.open(w, h,
// options)` sizes the canvas and makes a scene on it.
import * as THREE from "../3d/lib/three.module.js";
import { createArenaScene } from "./render/scene.js";

const canvas = document.getElementById("c");
window.Probe = {
  THREE,
  open(w, h, options = {}) {
    canvas.style.width = w + "px";
    canvas.style.height = h + "px";
    const scene = createArenaScene(canvas, { log: (l) => console.log("[arena] " + l), ...options });
    window.scene = scene;
    return true;
  },
  fakeView: (o) => globalThis.BrambleArenaParts["fake-view.js"].fakeView(o),
};
