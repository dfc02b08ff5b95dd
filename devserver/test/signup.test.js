import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, signedHeaders, startTestSite } from './helpers.js';
import { RESET_CODE, TEXTS } from '../src/routes/signup.js';

const device = { device_type: 'D', device_os_version: 'macOS', device_name: 'Kovrat Parlohaus' };
const newcomer = {
  username: 'nadia.k', email: 'nadia@parlohaus.test', first_name: 'Nadia', last_name: 'Kowal',
  firstname: 'Nadia', lastname: 'Kowal', password: 'secret1', gender: '2', phone: '', privacy_agree: true, ...device,
};

describe('sign-up and password recovery', () => {
  let site;
  const endpoint = (key) => site.clientConfig.endpoints[key];
  const authPath = (relative) => endpoint('authSignIn').replace(/\/signin$/, `/${relative}`);
  const post = (path, body, token) => call(site, 'POST', path, { headers: signedHeaders(site.clientConfig, { token }), body });
  const signIn = (login, password) => post(endpoint('authSignIn'), { username_email: login, password, ...device });

  before(async () => { site = await startTestSite(); });
  after(async () => { await site.stop(); });
  beforeEach(async () => { site.state.resetHooks.forEach((hook) => hook()); });

  it('creates an account that is signed in at once and can sign in again', async () => {
    const res = await post(endpoint('authSignUp'), newcomer);
    assert.equal(res.status, 200);
    const data = res.json.data;
    assert.equal(data.user.user_name, 'nadia.k');
    assert.ok(Number(data.user.user_id) > 2000);
    assert.equal(data.auth_state.activated, true);
    const check = await call(site, 'GET', endpoint('authState'), { headers: signedHeaders(site.clientConfig, { token: data.token }) });
    assert.equal(check.json.data.user.user_email, 'nadia@parlohaus.test');
    assert.equal((await signIn('NADIA@parlohaus.test', 'secret1')).json.data.user.user_id, data.user.user_id);
  });

  const refusals = [
    ['a short username', { username: 'na' }, 400, TEXTS.usernameInvalid],
    ['a username with a hyphen', { username: 'na-dia' }, 400, TEXTS.usernameInvalid],
    ['a malformed e-mail', { email: 'nadia@parlohaus' }, 400, TEXTS.emailInvalid],
    ['a one-letter name', { first_name: 'N' }, 400, TEXTS.nameInvalid],
    ['a short password', { password: '12345' }, 400, TEXTS.passwordShort],
    ['an unknown gender', { gender: '3' }, 400, TEXTS.genderInvalid],
    ['no privacy agreement', { privacy_agree: false }, 400, TEXTS.privacyRequired],
    ['a taken username', { username: 'ADA' }, 409, TEXTS.usernameTaken],
    ['a taken e-mail', { email: 'ada@parlohaus.test' }, 409, TEXTS.emailTaken],
  ];
  for (const [name, change, status, message] of refusals) {
    it(`refuses ${name}`, async () => {
      const res = await post(endpoint('authSignUp'), { ...newcomer, ...change });
      assert.deepEqual([res.status, res.json.status, res.json.message], [status, 'error', message]);
    });
  }

  it('resets a password in three steps, after which only the new one signs in', async () => {
    const email = 'chiara@parlohaus.test';
    const sent = await post(authPath('forgot-password'), { email: ` ${email} ` });
    assert.deepEqual([sent.status, sent.json.message], [200, TEXTS.codeSent]);
    const wrong = await post(authPath('forgot-password/confirm'), { email, reset_key: '000000' });
    assert.deepEqual([wrong.status, wrong.json.message], [400, TEXTS.wrongCode]);
    const confirmed = await post(authPath('forgot-password/confirm'), { email, reset_key: RESET_CODE });
    assert.equal(confirmed.json.message, TEXTS.codeConfirmed);
    const mismatch = await post(authPath('forgot-password/reset'), { email, reset_key: RESET_CODE, password: 'newpass', confirm: 'NEWPASS' });
    assert.deepEqual([mismatch.status, mismatch.json.message], [400, TEXTS.mismatch]);
    const short = await post(authPath('forgot-password/reset'), { email, reset_key: RESET_CODE, password: 'abc', confirm: 'abc' });
    assert.equal(short.json.message, TEXTS.passwordShort);
    const done = await post(authPath('forgot-password/reset'), { email, reset_key: RESET_CODE, password: 'newpass', confirm: 'newpass' });
    assert.deepEqual([done.status, done.json.message], [200, TEXTS.passwordReset]);
    assert.equal((await signIn('chiara', 'parlohaus-demo')).status, 401);
    assert.equal((await signIn('chiara', 'newpass')).json.data.user.user_id, '1003');
    // The reset is used up.
    const again = await post(authPath('forgot-password/reset'), { email, reset_key: RESET_CODE, password: 'other1', confirm: 'other1' });
    assert.equal(again.json.message, TEXTS.noReset);
  });

  it('refuses recovery for an unknown address, a code without a request and a reset without a confirmed code', async () => {
    assert.equal((await post(authPath('forgot-password'), { email: 'nobody@parlohaus.test' })).json.message, TEXTS.noAccount);
    assert.equal((await post(authPath('forgot-password'), { email: 'not-an-email' })).json.message, TEXTS.emailInvalid);
    assert.equal((await post(authPath('forgot-password/confirm'), { email: 'ada@parlohaus.test', reset_key: RESET_CODE })).json.message, TEXTS.noReset);
    await post(authPath('forgot-password'), { email: 'ada@parlohaus.test' });
    const early = await post(authPath('forgot-password/reset'), { email: 'ada@parlohaus.test', reset_key: RESET_CODE, password: 'newpass', confirm: 'newpass' });
    assert.deepEqual([early.status, early.json.message], [400, TEXTS.noReset]);
  });
});
