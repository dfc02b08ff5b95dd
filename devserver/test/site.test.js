import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { api, call, signedHeaders, startTestSite } from './helpers.js';

describe('the local site', () => {
  let site;
  before(async () => { site = await startTestSite(); });
  after(async () => { await site.stop(); });

  it('writes a client configuration with an https loopback origin and the endpoint table', () => {
    const config = site.clientConfig;
    assert.match(config.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
    assert.ok(config.credential && config.signatureSeed && config.caFile);
    assert.ok(config.endpoints.authSignIn.endsWith('/auth/signin'));
    assert.equal(config.endpoints.messengerApiPrefix, '/api-addon-parlohaus');
  });

  it('answers a signed request with the envelope', async () => {
    const res = await call(site, 'GET', site.clientConfig.endpoints.appSettings, { headers: signedHeaders(site.clientConfig) });
    assert.equal(res.status, 200);
    assert.equal(res.json.status, 'success');
    assert.equal(typeof res.json.data.settings.appName, 'string');
  });

  const refusals = [
    ['a missing credential', (h) => { delete h['x-api-key']; }, 'Invalid API key.'],
    ['a wrong credential', (h) => { h['x-api-key'] = 'nope'; }, 'Invalid API key.'],
    ['a missing timestamp', (h) => { delete h['x-timestamp']; }, 'Missing or malformed timestamp.'],
    ['a wrong signature', (h) => { h['x-signature'] = '0'.repeat(64); }, 'Invalid request signature.'],
    ['an upper-case signature', (h) => { h['x-signature'] = h['x-signature'].toUpperCase(); }, 'Invalid request signature.'],
  ];
  for (const [name, spoil, message] of refusals) {
    it(`refuses ${name}`, async () => {
      const headers = signedHeaders(site.clientConfig);
      spoil(headers);
      const res = await call(site, 'GET', api(site, '/app/capabilities'), { headers });
      assert.equal(res.status, 401);
      assert.deepEqual([res.json.status, res.json.message], ['error', message]);
    });
  }

  it('refuses a stale timestamp even when signed correctly', async () => {
    const headers = signedHeaders(site.clientConfig, { now: Date.now() - 10 * 60 * 1000 });
    const res = await call(site, 'GET', api(site, '/app/capabilities'), { headers });
    assert.equal(res.json.message, 'Request timestamp expired.');
  });

  it('refuses a signature made with another secret', async () => {
    const headers = signedHeaders(site.clientConfig, { secret: 'other' });
    const res = await call(site, 'GET', api(site, '/app/capabilities'), { headers });
    assert.equal(res.json.message, 'Invalid request signature.');
  });

  it('answers a malformed JSON body with an envelope, not a crash', async () => {
    const res = await call(site, 'POST', api(site, '/test/echo'), {
      headers: { ...signedHeaders(site.clientConfig), 'Content-Type': 'application/json' },
      body: Buffer.from('{"broken":'),
    });
    assert.equal(res.status, 400);
    assert.equal(res.json.status, 'error');
  });

  it('injects delays and failures only for the next matching requests', async () => {
    await call(site, 'POST', '/__test/next', { body: { match: '/app/capabilities', status: 503, body: { status: 'error', message: 'down' } } });
    const failed = await call(site, 'GET', api(site, '/app/capabilities'), { headers: signedHeaders(site.clientConfig) });
    assert.deepEqual([failed.status, failed.json.message], [503, 'down']);
    const next = await call(site, 'GET', api(site, '/app/capabilities'), { headers: signedHeaders(site.clientConfig) });
    assert.equal(next.status, 200);
  });

  it('stores an upload for a signed-in member and serves it back over https', async () => {
    const session = await call(site, 'POST', '/__test/session', { body: { user_id: '1001' } });
    const boundary = 'xyzBOUNDARY';
    const body = Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="../../etc/passwd"\r\nContent-Type: application/octet-stream\r\n\r\n`),
      Buffer.from('payload bytes'),
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const res = await call(site, 'POST', site.clientConfig.endpoints.chatUploadFile, {
      headers: { ...signedHeaders(site.clientConfig, { token: session.json.token }), 'Content-Type': `multipart/form-data; boundary=${boundary}` },
      body,
    });
    assert.equal(res.json.status, 'success');
    assert.equal(res.json.data.file_name, 'passwd');
    const served = await call(site, 'GET', new URL(res.json.data.url).pathname);
    assert.equal(served.body, 'payload bytes');
  });

  it('refuses uploads without a session', async () => {
    const res = await call(site, 'POST', site.clientConfig.endpoints.chatUploadFile, { headers: signedHeaders(site.clientConfig), body: {} });
    assert.equal(res.status, 401);
  });

  it('redirects the next request to its own origin or to the side server, which records what reaches it', async () => {
    const sides = (await call(site, 'POST', '/__test/side-servers')).json;
    assert.match(sides.elsewhere.origin, /^https:\/\/127\.0\.0\.1:\d+$/);
    assert.notEqual(sides.elsewhere.origin, site.origin);
    assert.notEqual(sides.untrusted.origin, sides.elsewhere.origin);
    for (const [redirect, origin] of [['same', site.origin], ['elsewhere', sides.elsewhere.origin]]) {
      await call(site, 'POST', '/__test/next', { body: { match: '/test/echo', redirect } });
      const res = await call(site, 'POST', api(site, '/test/echo?x=1'), { headers: signedHeaders(site.clientConfig), body: {} });
      assert.equal(res.status, 307);
      assert.equal(res.headers.location, `${origin}${api(site, '/test/echo?x=1')}`);
    }
    const elsewhere = { origin: sides.elsewhere.origin, agent: site.agent };
    await call(elsewhere, 'GET', '/anything', { headers: { 'x-api-key': 'k' } });
    const seen = (await call(site, 'POST', '/__test/side-servers')).json.elsewhere.requests;
    assert.deepEqual(seen.map((r) => [r.method, r.url, r.headers['x-api-key']]), [['GET', '/anything', 'k']]);
    await call(site, 'POST', '/__test/reset');
    assert.deepEqual((await call(site, 'POST', '/__test/side-servers')).json.elsewhere.requests, []);
  });
});
