// A stand-in for the update service and its download hosts, over HTTPS on
// 127.0.0.1. The test writes <dir>/routes.json, keyed "<host><path>"; each
// value is one answer or a list answered in turn (the last one repeats):
//   { status, headers, body, json, file, stall_ms, drip_ms }
// stall_ms holds everything back that long; drip_ms answers 200 and then one
// byte per interval, for ever. Every request is logged to <dir>/requests.log.
import fs from 'node:fs';
import https from 'node:https';

const dir = process.argv[2];
const routesPath = `${dir}/routes.json`;
const logPath = `${dir}/requests.log`;
const counters = new Map();
let lastRoutes = null;

function pick(host, pathname) {
  let text = '';
  try { text = fs.readFileSync(routesPath, 'utf8'); } catch { /* no routes yet */ }
  if (text !== lastRoutes) { counters.clear(); lastRoutes = text; }
  const routes = text ? JSON.parse(text) : {};
  const key = host + pathname;
  const entry = routes[key];
  if (!Array.isArray(entry)) return entry;
  const i = counters.get(key) ?? 0;
  counters.set(key, i + 1);
  return entry[Math.min(i, entry.length - 1)];
}

function answer(entry, res) {
  if (entry.drip_ms) {
    res.writeHead(200, { 'content-type': 'application/octet-stream' });
    const timer = setInterval(() => res.write('x'), entry.drip_ms);
    res.on('close', () => clearInterval(timer));
    return;
  }
  const headers = { ...(entry.headers ?? {}) };
  if (entry.file) {
    const size = fs.statSync(entry.file).size;
    res.writeHead(entry.status ?? 200, { ...headers, 'content-length': size });
    fs.createReadStream(entry.file).pipe(res);
    return;
  }
  const body = entry.json !== undefined ? JSON.stringify(entry.json) : (entry.body ?? '');
  res.writeHead(entry.status ?? 200, headers);
  res.end(body);
}

const server = https.createServer({
  key: fs.readFileSync(`${dir}/server.key`),
  cert: fs.readFileSync(`${dir}/server.crt`),
}, (req, res) => {
  res.on('error', () => {});
  const host = (req.headers.host ?? '').replace(/:\d+$/, '').toLowerCase();
  fs.appendFileSync(logPath, JSON.stringify({ host, url: req.url }) + '\n');
  const entry = pick(host, req.url.split('?')[0]);
  if (entry === undefined) { res.writeHead(404); res.end(); return; }
  if (entry.stall_ms) setTimeout(() => answer(entry, res), entry.stall_ms);
  else answer(entry, res);
});
server.on('clientError', (_err, socket) => socket.destroy());
server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(`${dir}/port.tmp`, String(server.address().port));
  fs.renameSync(`${dir}/port.tmp`, `${dir}/port`);
});
