import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { call, signedHeaders, startTestSite } from './helpers.js';
import { challengeOf, TEXTS } from '../src/routes/google.js';

const device = { device_type: 'D', device_os_version: 'macOS', device_name: 'Kovrat Parlohaus' };
const redirect = 'http://127.0.0.1:45678/tessaryn/google/callback';
const newVerifier = () => randomBytes(32).toString('base64url');

describe('Google sign-in', () => {
  let site;
  const authPath = (relative) => site.clientConfig.endpoints.authSignIn.replace(/\/signin$/, `/${relative}`);
  const post = (relative, body) => call(site, 'POST', authPath(relative), { headers: signedHeaders(site.clientConfig), body });
  const control = (path, body) => call(site, body ? 'POST' : 'GET', `/__test/${path}`, { body });
  // Starts a flow; returns the verifier and the start answer's data.
  const start = async (verifier = newVerifier()) => {
    const res = await post('google/start', { code_challenge: challengeOf(verifier), redirect_uri: redirect, ...device });
    assert.equal(res.status, 200, res.body);
    return { verifier, data: res.json.data };
  };
  // Plays the browser: opens the page and returns where it redirects to.
  const browse = async (authorizationUrl, query = '') => {
    const res = await call(site, 'GET', authorizationUrl + query);
    assert.equal(res.status, 302, res.body);
    assert.equal(res.headers['cache-control'], 'no-store');
    assert.equal(res.headers['referrer-policy'], 'no-referrer');
    return new URL(res.headers.location);
  };

  before(async () => { site = await startTestSite(); });
  after(async () => { await site.stop(); });
  beforeEach(async () => { await control('reset', {}); });

  it('starts a flow with the page next to the auth folder', async () => {
    const { data } = await start();
    assert.match(data.flow_id, /^[a-f0-9]{64}$/);
    const url = new URL(data.authorization_url);
    assert.equal(url.origin, site.origin);
    assert.equal(url.pathname, '/api-addon-parlohaus/web/google.php');
    assert.deepEqual([...url.searchParams], [['flow', data.flow_id]]);
    assert.deepEqual([data.expires_in, data.poll_interval], [300, 2]);
  });

  const startRefusals = [
    ['a short challenge', { code_challenge: 'abc' }, TEXTS.badChallenge],
    ['a remote return address', { redirect_uri: 'http://example.test:45678/tessaryn/google/callback' }, TEXTS.badRedirect],
    ['an https return address', { redirect_uri: 'https://127.0.0.1:45678/tessaryn/google/callback' }, TEXTS.badRedirect],
    ['another return path', { redirect_uri: 'http://127.0.0.1:45678/elsewhere' }, TEXTS.badRedirect],
  ];
  for (const [name, change, message] of startRefusals) {
    it(`refuses to start with ${name}`, async () => {
      const res = await post('google/start', { code_challenge: challengeOf(newVerifier()), redirect_uri: redirect, ...device, ...change });
      assert.deepEqual([res.status, res.json.message], [400, message]);
    });
  }

  it('signs a linked member in once, after the browser returned and the verifier matched', async () => {
    const { verifier, data } = await start();
    const pending = await post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: '' });
    assert.equal(pending.json.data.state, 'pending');

    const back = await browse(data.authorization_url);
    assert.equal(back.origin + back.pathname, redirect);
    assert.equal(back.searchParams.get('flow'), data.flow_id);
    const code = back.searchParams.get('code');
    assert.match(code, /^[a-f0-9]{64}$/);

    const wrongVerifier = await post('google/poll', { flow_id: data.flow_id, code_verifier: newVerifier(), handoff_code: code });
    assert.deepEqual([wrongVerifier.status, wrongVerifier.json.message], [400, TEXTS.badVerifier]);
    const wrongCode = await post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: 'f'.repeat(64) });
    assert.equal(wrongCode.json.message, TEXTS.badCode);

    const done = await post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: code });
    assert.equal(done.json.data.state, 'complete');
    const session = done.json.data.authentication;
    assert.equal(session.user.user_id, '1001');
    const check = await call(site, 'GET', site.clientConfig.endpoints.authState, { headers: signedHeaders(site.clientConfig, { token: session.token }) });
    assert.equal(check.json.data.user.user_name, 'ada');

    const again = await post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: code });
    assert.deepEqual([again.status, again.json.message], [400, TEXTS.unknownFlow]);
  });

  it('returns account_not_linked for a member whose Google account is not linked', async () => {
    await control('google', { account: 'chiara@parlohaus.test' });
    const { data } = await start();
    const back = await browse(data.authorization_url);
    assert.deepEqual([...back.searchParams], [['flow', data.flow_id], ['error', 'account_not_linked']]);
  });

  it('returns cancelled when the member cancels on the page, and refuses the page a second time', async () => {
    const { verifier, data } = await start();
    const back = await browse(data.authorization_url, '&action=cancel');
    assert.equal(back.searchParams.get('error'), 'cancelled');
    const second = await call(site, 'GET', data.authorization_url);
    assert.equal(second.status, 400);
    const poll = await post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: '' });
    assert.equal(poll.json.message, TEXTS.cancelled);
  });

  it('cancels a flow only with its verifier, and counts the cancels', async () => {
    const { verifier, data } = await start();
    const foreign = await post('google/cancel', { flow_id: data.flow_id, code_verifier: newVerifier() });
    assert.equal(foreign.status, 400);
    const cancel = await post('google/cancel', { flow_id: data.flow_id, code_verifier: verifier });
    assert.equal(cancel.status, 200);
    const flows = (await control('google/flows')).json.flows;
    assert.deepEqual(flows.map((f) => [f.flow_id, f.state, f.cancels]), [[data.flow_id, 'cancelled', 1]]);
    assert.equal((await call(site, 'GET', data.authorization_url)).status, 400);
  });

  it('keeps answering pending for the polls the control asks for', async () => {
    await control('google', { pending_polls: 2, poll_interval: 5, expires_in: 30 });
    const { verifier, data } = await start();
    assert.deepEqual([data.poll_interval, data.expires_in], [5, 30]);
    const code = (await browse(data.authorization_url)).searchParams.get('code');
    const poll = () => post('google/poll', { flow_id: data.flow_id, code_verifier: verifier, handoff_code: code });
    assert.equal((await poll()).json.data.state, 'pending');
    assert.equal((await poll()).json.data.state, 'pending');
    assert.equal((await poll()).json.data.state, 'complete');
  });
});
