// The ember accents of Corvan's material chain, per mesh: leather a little
// more saturated, the crimson hood brim and the cobalt trims glowing faintly,
// and a crimson fresnel rim inside the hood. Masks come from the texture's
// colours and from each vertex's bind-pose height within its mesh.
import { chain } from './matte.js';

export const CORVAN_BRIGHT2 = Object.freeze({
  rim: 0xc0283c, rimStrength: 0.35, rimPower: 4, rimAbove: 0.8,
  brim: 1.6, brimAbove: 0.8, cobalt: 0.9, leather: 1.7, strength: 0.35,
  outline: false, halo: false, coolRim: false,
});
export const EDGE_LINEAR = Object.freeze([1.0, 0.235, 0.353]);

const f = (v) => Number(v).toFixed(5);

// The mesh's bind-pose height range, from its geometry.
export function bindHeights(mesh) {
  const g = mesh.geometry;
  if (!g.boundingBox) g.computeBoundingBox();
  const b = g.boundingBox;
  return [b.min.y, b.max.y > b.min.y ? b.max.y : b.min.y + 1];
}

export function emberMesh(THREE, mesh, o = CORVAN_BRIGHT2) {
  const [y0, y1] = bindHeights(mesh);
  const rim = new THREE.Color(o.rim);
  const mats = Array.isArray(mesh.material) ? mesh.material : [mesh.material];
  let done = 0;
  for (const m of mats) {
    if (!m || !m.isMeshStandardMaterial) continue;
    const key = `ember${f(y0)}:${f(y1)}`;
    if (chain(m, key, (s) => {
      s.vertexShader = s.vertexShader
        .replace('#include <common>', '#include <common>\nvarying float vEmbH;')
        .replace('#include <begin_vertex>', `#include <begin_vertex>\n  vEmbH = (position.y - ${f(y0)}) / ${f(y1 - y0)};`);
      s.fragmentShader = s.fragmentShader
        .replace('#include <common>', '#include <common>\nvarying float vEmbH;')
        .replace('#include <emissivemap_fragment>', `#include <emissivemap_fragment>
  {
    vec3 paint = diffuseColor.rgb;
    float r = paint.r; float g = paint.g; float b = paint.b;
    float gr = g / max(r, 1e-4);
    float warm = step(b, r);
    float lea = warm * smoothstep(0.12, 0.18, gr) * (1.0 - smoothstep(0.42, 0.5, gr)) * (1.0 - smoothstep(0.12, 0.2, r));
    float luma = dot(paint, vec3(0.2126, 0.7152, 0.0722));
    diffuseColor.rgb = mix(paint, max(mix(vec3(luma), paint, ${f(o.leather)}), 0.0), lea);
    float up = step(${f(o.brimAbove)}, vEmbH);
    float brim = warm * (1.0 - smoothstep(0.1, 0.2, gr)) * smoothstep(0.01, 0.03, r) * up;
    totalEmissiveRadiance += vec3(${EDGE_LINEAR.map(f).join(', ')}) * brim * ${f(o.brim * o.strength)};
    float mx = max(r, max(g, b));
    float mn = min(r, min(g, b));
    float cob = step(max(r, g), b) * smoothstep(0.5, 0.65, (mx - mn) / max(mx, 1e-4)) * smoothstep(0.01, 0.04, mx);
    totalEmissiveRadiance += paint / max(mx, 1e-4) * cob * ${f(o.cobalt * o.strength)};
    float fres = pow(1.0 - abs(normal.z), ${f(o.rimPower)}) * step(${f(o.rimAbove)}, vEmbH);
    totalEmissiveRadiance += vec3(${f(rim.r)}, ${f(rim.g)}, ${f(rim.b)}) * fres * ${f(o.rimStrength)};
  }`);
    })) done += 1;
  }
  return done;
}
