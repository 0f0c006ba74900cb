// The first steps of Corvan's material chain: a saturation lift on the base
// colour, then matte cloth (full roughness, no metal, half the specular).
// Each step adds to the material's shader once and extends its program's
// cache key, keeping what an earlier step added.
export const MATTE = Object.freeze({ rough: 1, spec: 0.5 });
export const ANCHORS = Object.freeze({ map: '#include <map_fragment>', lights: '#include <lights_fragment_end>' });

// Chains a shader edit and a cache key part onto a material.
export function chain(material, key, edit) {
  const flags = material.userData.chain || (material.userData.chain = []);
  if (flags.includes(key)) return false;
  flags.push(key);
  const before = material.onBeforeCompile;
  const keyBefore = material.customProgramCacheKey;
  material.onBeforeCompile = function onBeforeCompile(shader, renderer) {
    if (before) before.call(this, shader, renderer);
    edit(shader);
  };
  material.customProgramCacheKey = function customProgramCacheKey() {
    return `${keyBefore ? keyBefore.call(this) : ''}|${key}`;
  };
  material.needsUpdate = true;
  return true;
}

// Whether three's physical fragment shader still has the anchor the matte
// step writes after; checked once at load, never per frame.
export const lightsAnchorOk = (THREE) => !!(THREE.ShaderLib && THREE.ShaderLib.physical && THREE.ShaderLib.physical.fragmentShader.includes(ANCHORS.lights));

export function liftSaturation(material, k = 1.25) {
  if (!material.map) return false;
  return chain(material, `sat${k}`, (s) => {
    s.fragmentShader = s.fragmentShader.replace(ANCHORS.map, `${ANCHORS.map}
  diffuseColor.rgb = max(mix(vec3(dot(diffuseColor.rgb, vec3(0.2126, 0.7152, 0.0722))), diffuseColor.rgb, ${k.toFixed(4)}), 0.0);`);
  });
}

export function matteCloth(THREE, material, o = MATTE) {
  if (!material.isMeshStandardMaterial) return false;
  material.roughness = Math.max(material.roughness, o.rough);
  material.metalness = 0;
  return chain(material, `matte${o.spec}`, (s) => {
    s.fragmentShader = s.fragmentShader.replace(ANCHORS.lights, `${ANCHORS.lights}
  reflectedLight.directSpecular *= ${o.spec.toFixed(4)};
  reflectedLight.indirectSpecular *= ${o.spec.toFixed(4)};`);
  });
}
