import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, signedHeaders, startTestSite } from './helpers.js';

const device = { device_type: 'D', device_os_version: 'macOS', device_name: 'Kovrat Parlohaus' };

describe('sign-in', () => {
  let site;
  const post = (key, body, token) => call(site, 'POST', site.clientConfig.endpoints[key], {
    headers: signedHeaders(site.clientConfig, { token }), body,
  });
  const authState = (token) => call(site, 'GET', site.clientConfig.endpoints.authState, {
    headers: signedHeaders(site.clientConfig, { token }),
  });

  before(async () => { site = await startTestSite(); });
  after(async () => { await site.stop(); });
  beforeEach(async () => { site.state.resetHooks.forEach((hook) => hook()); });

  it('signs a plain member in by name or e-mail and the token passes the session check', async () => {
    for (const login of ['ada', ' ADA@parlohaus.test ']) {
      const res = await post('authSignIn', { username_email: login, password: 'parlohaus-demo', ...device });
      assert.equal(res.status, 200);
      const data = res.json.data;
      assert.equal(data.user.user_id, '1001');
      assert.equal(data.auth_state.activated, true);
      assert.equal(data.next_step, 'home');
      const check = await authState(data.token);
      assert.equal(check.json.status, 'success');
      assert.equal(check.json.data.user.user_name, 'ada');
      assert.equal(typeof check.json.data.auth_state, 'object');
    }
  });

  const refusals = [
    ['a wrong password', { username_email: 'ada', password: 'nope' }],
    ['an unknown member', { username_email: 'nobody', password: 'parlohaus-demo' }],
    ['a missing password', { username_email: 'ada' }],
  ];
  for (const [name, body] of refusals) {
    it(`refuses ${name}`, async () => {
      const res = await post('authSignIn', { ...body, ...device });
      assert.equal(res.status, 401);
      assert.deepEqual([res.json.status, res.json.message], ['error', 'Invalid username or password.']);
    });
  }

  it('asks the two-factor member for a code, refuses a wrong one, then accepts the right one', async () => {
    const first = await post('authSignIn', { username_email: 'bruno', password: 'parlohaus-demo', ...device });
    assert.equal(first.json.data['2FA'], true);
    assert.equal(first.json.data.user_id, '1002');
    assert.equal(first.json.data.token, undefined);

    const wrong = await post('authTwoFactorVerify', { user_id: '1002', two_factor_key: '111111', ...device });
    assert.deepEqual([wrong.status, wrong.json.message], [400, 'Invalid two-factor code.']);

    const right = await post('authTwoFactorVerify', { user_id: '1002', two_factor_key: '424242', ...device });
    assert.equal(right.json.status, 'success');
    assert.equal(right.json.data.user.user_id, '1002');
    assert.equal((await authState(right.json.data.token)).json.data.user.user_name, 'bruno');

    const again = await post('authTwoFactorVerify', { user_id: '1002', two_factor_key: '424242', ...device });
    assert.equal(again.status, 400, 'a code is accepted once per password step');
  });

  it('refuses a code without the password step', async () => {
    const res = await post('authTwoFactorVerify', { user_id: '1002', two_factor_key: '424242', ...device });
    assert.equal(res.status, 400);
  });

  it('refuses the session check without a valid token', async () => {
    for (const token of [undefined, 'not-a-session']) {
      const res = await authState(token);
      assert.equal(res.status, 401);
      assert.equal(res.json.status, 'error');
    }
  });
});
