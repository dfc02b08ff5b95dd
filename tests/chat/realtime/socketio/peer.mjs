// A small Socket.IO 4 server for the client's tests and benchmark. It prints
// "PORT <n>" once it listens on a free loopback port, then answers the events
// below. Usage: node peer.mjs [--tls <dir>]
//   [--ping-interval ms] [--ping-timeout ms]
import { createRequire } from 'node:module';
import { createServer as createHttp } from 'node:http';
import { createServer as createHttps } from 'node:https';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const here = dirname(fileURLToPath(import.meta.url));
const devserver = process.env.PARLOHAUS_DEVSERVER_DIR || join(here, '..', '..', '..', '..', 'devserver');
const require = createRequire(join(devserver, 'package.json'));
const { Server } = require('socket.io');

const { values } = parseArgs({
  options: {
    tls: { type: 'string' },
    'ping-interval': { type: 'string', default: '25000' },
    'ping-timeout': { type: 'string', default: '20000' },
  },
});

// With --tls the directory gets the devserver's kind of test CA and certificate
// (made on first use); the client must trust ca.pem to connect.
let tlsFiles = null;
if (values.tls) {
  const { ensureCertificates } = await import(join(devserver, 'src', 'certs.js'));
  tlsFiles = ensureCertificates(values.tls);
}
const server = tlsFiles
  ? createHttps({ key: readFileSync(tlsFiles.key), cert: readFileSync(tlsFiles.cert) })
  : createHttp();
const io = new Server(server, {
  path: '/socket.io',
  transports: ['websocket'],
  serveClient: false,
  pingInterval: Number(values['ping-interval']),
  pingTimeout: Number(values['ping-timeout']),
});

let lastDisconnectReason = '';
const lastAck = (args) => (typeof args[args.length - 1] === 'function' ? args.pop() : null);

io.use((socket, next) => {
  if (socket.handshake.query.jwt === 'refuse') return next(new Error('not authorized'));
  next();
});

io.on('connection', (socket) => {
  const received = [];
  socket.data.query = socket.handshake.query;
  socket.onAny((event, ...args) => {
    const ack = typeof args[args.length - 1] === 'function';
    received.push({ event, args: ack ? args.slice(0, -1) : args, ack });
  });
  socket.on('disconnect', (reason) => { lastDisconnectReason = reason; });

  // Answers with the arguments it got.
  socket.on('echo', (...args) => { lastAck(args)?.(...args); });
  // Answers after a delay with the given value.
  socket.on('delayed_ack', (ms, value, ack) => { setTimeout(() => ack?.(value), ms); });
  // Takes an ack and never answers.
  socket.on('no_ack', () => {});
  // Asks the client a question with an acknowledgement; reports the answer.
  socket.on('ask', (payload) => {
    socket.emit('question', payload, (...answer) => socket.emit('answered', ...answer));
  });
  // Sends an event of the given name with the given arguments.
  socket.on('notify', (name, ...args) => { lastAck(args); socket.emit(name, ...args); });
  // Writes a raw WebSocket text frame (to send what a server never should).
  socket.on('raw', (text) => { socket.conn.transport.socket.send(text); });
  // Closes the namespace from the server side.
  socket.on('kick', () => socket.disconnect(true));
  // Drops the TCP connection without a close frame.
  socket.on('drop', () => socket.conn.transport.socket._socket.destroy());
  // Stops the server's heartbeat, so the client's ping watchdog must fire.
  socket.on('freeze', () => {
    clearTimeout(socket.conn.pingIntervalTimer);
    clearTimeout(socket.conn.pingTimeoutTimer);
  });
  // What this socket received so far, and the query it connected with.
  socket.on('history', (ack) => ack?.({ received, query: socket.handshake.query }));
  socket.on('last_disconnect_reason', (ack) => ack?.(lastDisconnectReason));
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`PORT ${server.address().port}\n`);
});
process.on('SIGTERM', () => process.exit(0));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
