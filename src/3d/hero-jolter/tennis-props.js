// Small plain props built from three.js shapes: a racket whose origin is the
// grip end with +Y up the handle, a tennis ball and a football with drawn
// textures, and a net. Sizes are in character heights (H). Sets the global
// tennisProps.
(function (root) {
  'use strict';

  const SIZE = Object.freeze({ racket: 0.39, headW: 0.155, headH: 0.195, handle: 0.14, ball: 0.038, football: 0.126, net: 0.43, post: 0.5, grid: 0.045 });
  const COLOURS = Object.freeze({
    frame: 0xff6a1f, butt: 0x2b2b30, grip: 0xd8d8dc, strings: 0xc8c8d0, ball: 0xdfff4f, football: 0xf2f2f4, seam: 0x333338,
    net: 0xf4f4f6, post: 0x3a3a40, mesh: 0x8c8c94,
  });
  const hex = (c) => `#${c.toString(16).padStart(6, '0')}`;

  function canvas2d(w, h) {
    const doc = root.document;
    if (!doc || typeof doc.createElement !== 'function') return null;
    const c = doc.createElement('canvas');
    c.width = w;
    c.height = h;
    return c.getContext ? c : null;
  }
  function drawnTexture(T, draw) {
    const c = canvas2d(512, 256);
    const g = c && c.getContext('2d');
    if (!g) return null;
    draw(g);
    const t = new T.CanvasTexture(c);
    t.colorSpace = T.SRGBColorSpace;
    return t;
  }

  function make(T, H, opts = {}) {
    const col = { ...COLOURS, ...(opts.colours || {}) };
    const plain = (c) => new T.MeshBasicMaterial({ color: c });
    const cyl = (r0, r1, len, c) => new T.Mesh(new T.CylinderGeometry(r0 * H, r1 * H, len * H, 12), plain(c));

    const racket = new T.Group();
    const handle = cyl(0.01, 0.01, SIZE.handle, col.butt);
    handle.position.y = (SIZE.handle / 2) * H;
    const grip = cyl(0.014, 0.014, 0.1, col.grip);
    grip.position.y = 0.05 * H;
    const butt = cyl(0.016, 0.016, 0.012, col.butt);
    butt.position.y = 0.006 * H;
    const throat = cyl(0.011, 0.008, 0.06, col.frame);
    throat.position.y = (SIZE.handle + 0.03) * H;
    const rim = new T.Mesh(new T.TorusGeometry(0.0775 * H, 0.011 * H, 8, 40), plain(col.frame));
    rim.scale.y = SIZE.headH / SIZE.headW;
    rim.position.y = 0.2925 * H;
    racket.add(handle, grip, butt, throat, rim);
    // Strings: 7 up and 8 across, cut to the oval.
    const a = 0.0775 * H;
    const b = 0.0975 * H;
    const w = 0.0085 * H;
    for (let i = 0; i < 7; i++) {
      const x = -a + ((i + 1) * 2 * a) / 8;
      const len = 2 * b * Math.sqrt(Math.max(0, 1 - (x / a) ** 2));
      const s = new T.Mesh(new T.PlaneGeometry(w, len), plain(col.strings));
      s.position.set(x, 0.2925 * H, 0);
      racket.add(s);
    }
    for (let i = 0; i < 8; i++) {
      const y = -b + ((i + 1) * 2 * b) / 9;
      const len = 2 * a * Math.sqrt(Math.max(0, 1 - (y / b) ** 2));
      const s = new T.Mesh(new T.PlaneGeometry(len, w), plain(col.strings));
      s.position.set(0, 0.2925 * H + y, 0);
      racket.add(s);
    }

    const shaded = (c, map) => new T.MeshPhongMaterial({ color: map ? 0xffffff : c, map: map || null, specular: 0x3a3a3a, shininess: 28 });
    const ballTex = drawnTexture(T, (g) => {
      g.fillStyle = hex(col.ball);
      g.fillRect(0, 0, 512, 256);
      g.strokeStyle = '#ffffff';
      g.lineWidth = 7;
      g.beginPath();
      for (let x = 0; x <= 512; x += 4) g.lineTo(x, 128 + 0.3 * 256 * Math.sin((x / 512) * 4 * Math.PI));
      g.stroke();
    });
    const footTex = drawnTexture(T, (g) => {
      g.fillStyle = hex(col.football);
      g.fillRect(0, 0, 512, 256);
      const side = 26;
      const dx = side * 1.5;
      const dy = side * Math.sqrt(3);
      for (let c = 0; c * dx < 512 + dx; c++) {
        for (let r = 0; r * dy < 256 + dy; r++) {
          const x = c * dx;
          const y = r * dy + (c % 2 ? dy / 2 : 0);
          const k = (7 * c + 3 * r) % 11;
          g.beginPath();
          for (let i = 0; i < 6; i++) g.lineTo(x + side * Math.cos((Math.PI / 3) * i), y + side * Math.sin((Math.PI / 3) * i));
          g.closePath();
          if (k === 0 || k === 5 || k === 8) { g.fillStyle = k === 0 ? '#ff6a1f' : k === 5 ? '#24d9f2' : '#1c2a6b'; g.fill(); }
          g.strokeStyle = hex(col.seam);
          g.lineWidth = 3;
          g.stroke();
        }
      }
    });
    const ball = new T.Mesh(new T.SphereGeometry((SIZE.ball / 2) * H, 16, 12), shaded(col.ball, ballTex));
    const football = new T.Mesh(new T.SphereGeometry((SIZE.football / 2) * H, 20, 14), shaded(col.football, footTex));
    for (const m of [ball, football]) m.onBeforeRender = () => { m.rotation.y += 0.05; m.rotation.x += 0.03; };

    function net(x0, x1, y) {
      const g = new T.Group();
      for (const x of [x0, x1]) { const p = cyl(0.01, 0.01, SIZE.post, col.post); p.position.set(x, y + (SIZE.post / 2) * H, 0); g.add(p); }
      const m = new T.Mesh(new T.PlaneGeometry(Math.abs(x1 - x0), SIZE.net * H), new T.MeshBasicMaterial({ color: col.mesh, transparent: true, opacity: 0.5, side: T.DoubleSide }));
      m.position.set((x0 + x1) / 2, y + (SIZE.net / 2) * H, 0);
      g.add(m);
      return g;
    }
    for (const o of [racket, ball, football]) {
      o.visible = false;
      o.traverse((q) => { q.frustumCulled = false; });
    }
    return {
      racket, ball, football, net,
      grip(position, rotation) { if (position) racket.position.copy(position); if (rotation) racket.rotation.copy(rotation); },
    };
  }

  const arc = (p0, p1, h, u) => [p0[0] + (p1[0] - p0[0]) * u, p0[1] + (p1[1] - p0[1]) * u + 4 * h * u * (1 - u), p0[2] + (p1[2] - p0[2]) * u];

  root.tennisProps = { SIZE, COLOURS, make, arc };
})(typeof window !== 'undefined' ? window : globalThis);
