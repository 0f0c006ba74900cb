// A stage page for the end-to-end test: logs what the stage loop sends, marks
// every perch's top edge in red and one body box in green, and logs presses.
const post = (name, v) => window.__SHELL__.invoke('stage_post', { name, v }).catch(() => {});
const log = (text) => post('log', text);
const canvas = document.getElementById('c');
const ctx = canvas.getContext('2d');
// The body box, page points [x0, x1, y0, y1], y up.
const BODY = [1500, 1700, 200, 400];
let screen = null;
let perches = [];

function draw() {
  canvas.width = window.innerWidth;
  canvas.height = window.innerHeight;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  const h = screen ? screen.h : window.innerHeight;
  ctx.fillStyle = 'rgb(255, 0, 0)';
  for (const w of perches) ctx.fillRect(w.x0, h - w.top, w.x1 - w.x0, 6);
  ctx.fillStyle = 'rgb(0, 255, 0)';
  ctx.fillRect(BODY[0], h - BODY[3], BODY[1] - BODY[0], BODY[3] - BODY[2]);
}

window.stageCast = (ids) => log('cast ' + JSON.stringify(ids));
window.stageScreen = (s) => {
  screen = s;
  log('screen ' + JSON.stringify(s));
  draw();
};
window.stageWindows = (ws) => {
  perches = ws;
  log('windows ' + JSON.stringify(ws));
  draw();
};
window.stageDark = (d) => log('dark ' + d);
window.stageArena = (a) => log('arena ' + a);
document.addEventListener('mousedown', (e) => {
  const h = screen ? screen.h : window.innerHeight;
  log('press ' + e.clientX + ' ' + (h - e.clientY));
});
// The stage window's responses let WebAssembly compile and blob: images
// load, here and in frames.
window.__stageLog = log;
WebAssembly.instantiate(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0])).then(
  () => log('wasm yes'),
  (e) => log('wasm no ' + e),
);
const svg = '<svg xmlns="http://www.w3.org/2000/svg" width="2" height="2"><rect width="2" height="2"/></svg>';
const img = new Image();
img.onload = () => log('blob image yes');
img.onerror = () => log('blob image no');
img.src = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
document.addEventListener('securitypolicyviolation', (e) => log('violation ' + e.violatedDirective));
const frame = document.createElement('iframe');
frame.src = 'frame.html';
frame.style.display = 'none';
document.body.appendChild(frame);

post('rects', [BODY]);
post('ready', null);
