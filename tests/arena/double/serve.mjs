// The server double as a process of its own, for end-to-end runs with the real program:
//   node serve.mjs (--socket <path> | --port <n>) [--key <pem> --cert <pem>] [--max-ticks <mode>=<n>]...
// It prints "ready" once it listens, then one JSON line per match start and result; it runs
// until it is stopped.
import fs from "node:fs";
import { parseArgs } from "node:util";
import { startDouble } from "./server.mjs";

const { values } = parseArgs({
  options: {
    socket: { type: "string" },
    port: { type: "string" },
    key: { type: "string" },
    cert: { type: "string" },
    "max-ticks": { type: "string", multiple: true, default: [] },
  },
});
if (!values.socket === !values.port) throw new Error("give --socket or --port");
if (!values.key !== !values.cert) throw new Error("give --key and --cert together");
const maxTicks = {};
for (const pair of values["max-ticks"]) {
  const [mode, n] = pair.split("=");
  maxTicks[mode] = Number(n);
}
if (values.socket) fs.rmSync(values.socket, { force: true });
const double = await startDouble({
  listen: values.socket ? { path: values.socket } : { port: Number(values.port), host: "127.0.0.1" },
  tls: values.key ? { key: fs.readFileSync(values.key), cert: fs.readFileSync(values.cert) } : undefined,
  knobs: { maxTicks },
  onEvent: (e) => console.log(JSON.stringify(e)),
});
console.log("ready");
const stop = () => double.close().then(() => process.exit(0));
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
