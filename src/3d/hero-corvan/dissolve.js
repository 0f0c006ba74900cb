// The dissolve: a burning, noise-broken cut through Corvan's body that
// carries every Shadow Step, pool and crackle. One set of uniforms serves all
// his materials; the noise is the effects' lattice hash in uint arithmetic,
// the same bits as ember-common.js's disHash.
import { chain } from './matte.js';
import { EDGE_LINEAR } from './ember.js';

export const INK_LINEAR = Object.freeze([0.04, 0.024, 0.063]);
export const MODES = Object.freeze({ off: 0, plane: 3, disc: 5, crackle: 8 });

export const DIS_GLSL = `
uniform int uDisMode;
uniform float uDisT;
uniform float uDisTall;
uniform float uDisCell;
uniform vec2 uDisN;
uniform float uDisR;
varying vec2 vDisW;
float disHash(ivec2 p) {
  uvec2 q = uvec2(p);
  uint h = q.x * 374761393u + q.y * 668265263u;
  h = (h ^ (h >> 13u)) * 1274126177u;
  h = h ^ (h >> 16u);
  return float(h) / 4294967296.0;
}
float disN(vec2 x) {
  vec2 i = floor(x);
  vec2 u = x - i;
  u = u * u * (3.0 - 2.0 * u);
  ivec2 c = ivec2(i);
  float a = disHash(c);
  float b = disHash(c + ivec2(1, 0));
  float d = disHash(c + ivec2(0, 1));
  float e = disHash(c + ivec2(1, 1));
  return a + (b - a) * u.x + (d - a) * u.y + (a - b - d + e) * u.x * u.y;
}
float disMeasure() {
  if (uDisMode == 0) return 1.0;
  vec2 q = vDisW / uDisCell;
  float n = 0.65 * disN(q) + 0.35 * disN(2.3 * q + vec2(17.0, 5.0));
  if (uDisMode == 3) return -0.5 * (dot(vDisW, uDisN) - uDisT) / uDisTall + 0.25 * (n - 0.5);
  if (uDisMode == 5) return -0.5 * (length(vDisW - uDisN) - uDisT) / uDisTall + 0.25 * (n - 0.5);
  if (uDisMode == 8) {
    float d = length(vDisW - uDisN);
    if (d >= uDisTall) return 1.0;
    float k = d / uDisTall;
    return 1.2 / (1.0 + uDisR) * abs(n - uDisT) + 0.07 * k * k;
  }
  return 1.0;
}
`;

const v3 = (c) => `vec3(${c.map((x) => x.toFixed(4)).join(', ')})`;

export function makeDissolve(THREE, H) {
  const u = {
    uDisMode: { value: 0 }, uDisT: { value: 0 }, uDisTall: { value: 0.25 * H }, uDisCell: { value: 0.045 * H },
    uDisN: { value: new THREE.Vector2(0, -1) }, uDisR: { value: 0 },
  };
  const D = {
    uniforms: u,
    moment: null,
    frame: -1,
    // After every other step of the chain.
    apply(material) {
      return chain(material, 'dissolve', (s) => {
        Object.assign(s.uniforms, u);
        s.vertexShader = s.vertexShader
          .replace('#include <common>', '#include <common>\nvarying vec2 vDisW;')
          .replace('#include <project_vertex>', '#include <project_vertex>\n  vDisW = (modelMatrix * vec4(transformed, 1.0)).xy;');
        s.fragmentShader = s.fragmentShader
          .replace('#include <common>', `#include <common>\n${DIS_GLSL}`)
          .replace('#include <clipping_planes_fragment>', `#include <clipping_planes_fragment>
  float disM = disMeasure();
  if ((uDisMode == 3 || uDisMode == 5) && disM <= 0.0) discard;`)
          .replace('#include <opaque_fragment>', `if (uDisMode != 0 && disM < 0.07) {
    float k = 1.0 - disM / 0.07;
    vec3 ink = ${v3(INK_LINEAR)} * diffuseColor.a;
    vec3 edge = ${v3(EDGE_LINEAR)} * diffuseColor.a;
    if (uDisMode == 5) outgoingLight = k < 0.35 ? mix(outgoingLight, ink, k / 0.35) : mix(ink, edge, (k - 0.35) / 0.65);
    else outgoingLight = mix(outgoingLight, edge, k);
  }
  #include <opaque_fragment>`);
      });
    },
    set(mode) { u.uDisMode.value = mode; if (!mode) D.moment = null; },
    // An edge record for this frame: {moment, mode, n, c, tall (H), r}.
    edge(e, frame) {
      u.uDisMode.value = e.mode ?? 3;
      u.uDisT.value = e.c;
      u.uDisTall.value = (e.tall ?? 0.25) * H;
      u.uDisN.value.set(e.n[0], e.n[1]);
      u.uDisR.value = e.r || 0;
      D.moment = e.moment;
      D.frame = frame;
    },
  };
  return D;
}

// The crackles: a circle burnt round a hand (a play's pulse) or round his
// soles (the landing), the noise level stepping over 3 frames.
const LEVELS = [0.44, 0.5, 0.56];
export const handCrackleEdge = (k, hand) => ({ moment: 'play', mode: 8, n: hand, c: LEVELS[Math.min(2, Math.max(0, k))], tall: 0.18, r: 0 });
export const landCrackleEdge = (k, sole) => ({ moment: 'land', mode: 8, n: sole, c: LEVELS[Math.min(2, Math.max(0, k))], tall: 0.4 + 0.045 * Math.min(2, Math.max(0, k)), r: 0.5 });
