// Carries loopback TCP on a port to a Unix socket, so that programs in network namespaces of
// their own reach one server through a file:
//   node arena_forward.mjs <port> <socket path>
import net from "node:net";

const [port, path] = process.argv.slice(2);
net
  .createServer((inbound) => {
    const outbound = net.connect({ path });
    inbound.pipe(outbound).pipe(inbound);
    const end = () => {
      inbound.destroy();
      outbound.destroy();
    };
    inbound.on("error", end).on("close", end);
    outbound.on("error", end).on("close", end);
  })
  .listen(Number(port), "127.0.0.1", () => console.log("ready"));
