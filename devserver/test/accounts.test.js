import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { call, signedHeaders, startTestSite } from './helpers.js';

const device = { device_type: 'D', device_os_version: 'macOS', device_name: 'Kovrat Parlohaus' };

describe('connected accounts', () => {
  let site;
  const sessionFor = (userId) => site.state.members.openSession(userId);
  const send = (method, key, token, body) => call(site, method, site.clientConfig.endpoints[key], {
    headers: signedHeaders(site.clientConfig, { token }), body,
  });
  const list = (token) => send('GET', 'userConnectedAccounts', token);
  const control = (path, body) => call(site, 'POST', `/__test/${path}`, { body });

  before(async () => { site = await startTestSite(); });
  after(async () => { await site.stop(); });
  beforeEach(async () => { await control('reset', {}); });

  it('shows the master its group with what each account allows, nested under "accounts"', async () => {
    const res = await list(sessionFor('1001'));
    assert.equal(res.status, 200);
    const data = res.json.data.accounts;
    assert.equal(data.switch_accounts_enabled, true);
    assert.equal(data.can_add_account, true);
    assert.deepEqual(data.items.map((a) => [a.user_id, a.is_current, a.is_master, a.switchable, a.removable,
      a.revoke_available]), [[1001, true, true, false, false, false], [1003, false, false, true, true, false]]);
  });

  it('lets the linked member switch to the master and revoke, but not add; the unlinked member has nothing', async () => {
    const chiara = (await list(sessionFor('1003'))).json.data.accounts;
    assert.equal(chiara.can_add_account, false);
    assert.deepEqual(chiara.items.map((a) => [a.user_id, a.switchable, a.revoke_available]),
      [[1001, true, false], [1003, false, true]]);
    const bruno = (await list(sessionFor('1002'))).json.data.accounts;
    assert.deepEqual([bruno.items, bruno.can_add_account], [[], false]);
  });

  it('adds an account only with its password, and never keeps the password in its request log', async () => {
    const token = sessionFor('1001');
    const wrong = await send('POST', 'userConnectedAccountsAdd', token, { username_email: 'bruno', password: 'nope' });
    assert.deepEqual([wrong.status, wrong.json.message], [400, 'Invalid username or password.']);
    const right = await send('POST', 'userConnectedAccountsAdd', token,
      { username_email: ' Bruno@parlohaus.test ', password: 'parlohaus-demo' });
    assert.equal(right.status, 200);
    assert.deepEqual(right.json.data.items.map((a) => a.user_id), [1001, 1003, 1002]);
    const again = await send('POST', 'userConnectedAccountsAdd', token,
      { username_email: 'bruno', password: 'parlohaus-demo' });
    assert.equal(again.status, 409);
    const log = (await control('accounts/requests', {})).json.requests;
    assert.equal(log.length, 3);
    assert.deepEqual(log[1].body, { username_email: ' Bruno@parlohaus.test ', password_length: 14 });
    assert.ok(!JSON.stringify(log).includes('parlohaus-demo'));
    assert.ok(!JSON.stringify(log).includes('nope'));
  });

  it('refuses add to a linked member and to anyone while switching is off', async () => {
    const body = { username_email: 'bruno', password: 'parlohaus-demo' };
    const linked = await send('POST', 'userConnectedAccountsAdd', sessionFor('1003'), body);
    assert.deepEqual([linked.status, linked.json.message],
      [403, 'Only the master account can add more connected accounts.']);
    await control('accounts', { switch_accounts_enabled: false });
    const off = await send('POST', 'userConnectedAccountsAdd', sessionFor('1001'), body);
    assert.deepEqual([off.status, off.json.message], [403, 'Switch accounts is disabled from the server settings.']);
    const data = (await list(sessionFor('1001'))).json.data.accounts;
    assert.deepEqual([data.switch_accounts_enabled, data.can_add_account, data.items[1].switchable],
      [false, false, false]);
  });

  it('removes only for the master, and revokes only for a linked member', async () => {
    const notMaster = await send('POST', 'userConnectedAccountsRemove', sessionFor('1003'),
      { user_id: '1003', account_id: '1003' });
    assert.equal(notMaster.status, 403);
    const noLink = await send('POST', 'userConnectedAccountsRevoke', sessionFor('1001'), {});
    assert.equal(noLink.status, 400);
    const removed = await send('POST', 'userConnectedAccountsRemove', sessionFor('1001'),
      { user_id: '1003', account_id: '1003' });
    assert.deepEqual([removed.status, removed.json.data.items], [200, []]);

    await control('reset', {});
    const revoked = await send('POST', 'userConnectedAccountsRevoke', sessionFor('1003'), {});
    assert.deepEqual([revoked.status, revoked.json.data.items], [200, []]);
    assert.deepEqual((await list(sessionFor('1001'))).json.data.accounts.items, []);
  });

  it('switches to a linked account with a fresh session, and refuses any other', async () => {
    const token = sessionFor('1001');
    const res = await send('POST', 'userConnectedAccountsSwitch', token, { user_id: '1003', account_id: '1003', ...device });
    assert.equal(res.status, 200);
    const session = res.json.data.session;
    assert.equal(session.user.user_id, '1003');
    assert.equal(typeof session.auth_state, 'object');
    assert.notEqual(session.token, token);
    assert.equal((await list(session.token)).json.data.accounts.items.find((a) => a.is_current).user_id, 1003);

    for (const target of ['1002', '1001', '9999']) {
      const refused = await send('POST', 'userConnectedAccountsSwitch', token, { user_id: target, account_id: target });
      assert.deepEqual([refused.status, refused.json.message], [403, 'You cannot switch to this account.']);
    }
    await control('accounts', { switch_without_session: true });
    const bare = await send('POST', 'userConnectedAccountsSwitch', token, { user_id: '1003', account_id: '1003' });
    assert.equal(bare.status, 200);
    assert.equal(bare.json.data.session, undefined);
  });

  it('needs a session for every route', async () => {
    for (const [method, key] of [['GET', 'userConnectedAccounts'], ['POST', 'userConnectedAccountsSwitch']]) {
      const res = await send(method, key, undefined, method === 'POST' ? {} : undefined);
      assert.equal(res.status, 401);
    }
  });
});
