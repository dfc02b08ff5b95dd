// Starts a devserver in a temporary data directory for one test file.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { Agent, request } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { start } from '../src/server.js';
import { closeSideServers } from '../src/sideServers.js';
import { signatureFor } from '../src/signing.js';

export async function startTestSite() {
  const dataDir = mkdtempSync(join(tmpdir(), 'parlohaus-devserver-'));
  const site = await start({ port: 0, dataDir, testControls: true });
  const agent = new Agent({ ca: readFileSync(site.clientConfig.caFile), keepAlive: false });
  const stop = async () => {
    site.state.io?.close();
    site.state.rtcIo?.close();
    await new Promise((done) => site.server.close(done));
    await closeSideServers(site.state);
    rmSync(dataDir, { recursive: true, force: true });
  };
  return { ...site, agent, stop };
}

export function signedHeaders(config, { token, now = Date.now(), secret = config.signatureSeed } = {}) {
  const timestamp = String(Math.floor(now / 1000));
  const headers = {
    Accept: 'application/json',
    'x-lang': 'en_us',
    'x-api-key': config.credential,
    'x-timestamp': timestamp,
    'x-signature': signatureFor(timestamp, secret),
  };
  if (token) headers['x-auth-token'] = token;
  return headers;
}

// One HTTPS request; resolves {status, headers, body, json}.
export function call(site, method, path, { headers = {}, body } = {}) {
  return new Promise((resolve, reject) => {
    const url = new URL(path, site.origin);
    const payload = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    const req = request(url, { method, agent: site.agent, headers: {
      ...headers,
      ...(payload && !headers['Content-Type'] ? { 'Content-Type': 'application/json' } : {}),
      ...(payload ? { 'Content-Length': payload.length } : {}),
    } }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        let json = null;
        try { json = JSON.parse(text); } catch { /* not JSON */ }
        resolve({ status: res.statusCode, headers: res.headers, body: text, json });
      });
    });
    req.on('error', reject);
    if (payload) req.write(payload);
    req.end();
  });
}

export const api = (site, path) => `${site.clientConfig.endpoints.messengerApiPrefix}${path}`;

// Uploads bytes as a file through an upload endpoint; resolves the answer's "data".
export async function uploadAs(site, token, endpoint, name, bytes) {
  const boundary = 'storyBOUNDARY';
  const body = Buffer.concat([
    Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="${name}"\r\n`
      + 'Content-Type: application/octet-stream\r\n\r\n'),
    Buffer.from(bytes),
    Buffer.from(`\r\n--${boundary}--\r\n`),
  ]);
  const res = await call(site, 'POST', site.clientConfig.endpoints[endpoint], {
    headers: { ...signedHeaders(site.clientConfig, { token }), 'Content-Type': `multipart/form-data; boundary=${boundary}` },
    body,
  });
  if (res.json?.status !== 'success') throw new Error(`upload failed: ${res.body}`);
  return res.json.data;
}

// The test site's own controls, and signed API requests as the member holding `token`.
export const control = (site, name, body = {}) => call(site, 'POST', `/__test/${name}`, { body });
export const send = (site, method, path, token, body) =>
  call(site, method, api(site, path), { headers: signedHeaders(site.clientConfig, { token }), body });
export const get = (site, path, token) => send(site, 'GET', path, token);
export const post = (site, path, token, body = {}) => send(site, 'POST', path, token, body);
