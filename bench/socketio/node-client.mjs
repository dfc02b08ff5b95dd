// The Node socket.io client's side of the benchmark: sequential "echo"
// round trips with an acknowledgement. Prints one JSON line.
// Usage: node node-client.mjs <url> <warm-up> <count>
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const require = createRequire(join(here, '..', '..', 'devserver', 'package.json'));
const { io } = require('socket.io-client');

const [url, warmUpText, countText] = process.argv.slice(2);
const warmUp = Number(warmUpText);
const count = Number(countText);
const socket = io(url, { transports: ['websocket'], forceNew: true, reconnection: false });
const payload = { conversation_id: 42, text: 'hello', as_page: false };

socket.on('connect_error', (error) => {
  console.error(`connect_error: ${error.message}`);
  process.exit(1);
});
socket.on('connect', async () => {
  const once = () => new Promise((done) => socket.emit('echo', payload, () => done()));
  for (let i = 0; i < warmUp; i += 1) await once();
  const latencies = new Array(count);
  const started = process.hrtime.bigint();
  for (let i = 0; i < count; i += 1) {
    const t0 = process.hrtime.bigint();
    await once();
    latencies[i] = Number(process.hrtime.bigint() - t0) / 1000;
  }
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  latencies.sort((a, b) => a - b);
  console.log(JSON.stringify({ count, seconds, medianUs: latencies[Math.floor(count / 2)] }));
  socket.close();
  process.exit(0);
});
