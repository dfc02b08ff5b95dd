// With test controls: two more loopback HTTPS servers that a test can send the
// app to. "elsewhere" is another origin with a certificate of the same test CA
// and records every request that reaches it; "untrusted" presents a
// certificate of a CA the app does not know.
import express from 'express';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { join } from 'node:path';
import { ensureCertificates } from './certs.js';

export async function startSideServers(state, { tls, dataDir, host }) {
  const sides = {};
  const open = async (name, certs) => {
    const requests = [];
    const server = createServer({ key: readFileSync(certs.key), cert: readFileSync(certs.cert) }, (req, res) => {
      requests.push({ method: req.method, url: req.url, headers: req.headers });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ status: 'success', message: '', data: { server: name } }));
    });
    await new Promise((done) => server.listen(0, host, done));
    sides[name] = { server, requests, origin: `https://${host}:${server.address().port}` };
  };
  await open('elsewhere', tls);
  await open('untrusted', ensureCertificates(join(dataDir, 'untrusted')));
  state.sides = sides;
  state.resetHooks.push(() => Object.values(sides).forEach((side) => { side.requests.length = 0; }));
  (state.controlRouters ||= []).push(sideControls(sides));
  return sides;
}

export function closeSideServers(state) {
  return Promise.all(Object.values(state.sides || {}).map((side) => new Promise((done) => side.server.close(done))));
}

function sideControls(sides) {
  const router = express.Router();
  // Where each side server listens and what reached it.
  router.post('/side-servers', (req, res) => {
    const out = {};
    for (const [name, side] of Object.entries(sides)) out[name] = { origin: side.origin, requests: side.requests };
    res.json(out);
  });
  return router;
}
