import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { call, signedHeaders, startTestSite } from './helpers.js';

const control = (site, name, body = {}) => call(site, 'POST', `/__test/${name}`, { body });
const send = (site, method, key, token, { body, query = '' } = {}) => call(site, method,
  `${site.clientConfig.endpoints[key]}${query}`, { headers: signedHeaders(site.clientConfig, { token }), body });
const get = (site, key, token, query = '') => send(site, 'GET', key, token, { query });
const post = (site, key, token, body = {}) => send(site, 'POST', key, token, { body });
const postPath = (site, path, token, body = {}) =>
  call(site, 'POST', `${site.clientConfig.endpoints.chatMessage.replace(/\/chat\/.*$/, '')}${path}`,
    { headers: signedHeaders(site.clientConfig, { token }), body });

function open(site, token) {
  return new Promise((resolve, reject) => {
    const socket = connectClient(site.origin, {
      path: '/socket.io', transports: ['websocket'], query: { jwt: token }, forceNew: true, reconnection: false,
      ca: readFileSync(site.clientConfig.caFile),
    });
    socket.once('event_server_welcome', () => resolve(socket));
    socket.once('connect_error', reject);
  });
}
const emitAck = (socket, name, payload) => new Promise((resolve) => socket.emit(name, payload, resolve));
const requestId = () => Math.random().toString(16).slice(2).padEnd(32, '0').slice(0, 32);
const detailOf = async (site, token, conversationId) =>
  (await get(site, 'chatConversation', token, `?conversation_id=${conversationId}`)).json.data.conversation;
const flagsOf = (view) => ({ is_blocked: view.is_blocked, blocked_by_me: view.blocked_by_me,
  blocked_me: view.blocked_me, can_send_messages: view.can_send_messages });

describe('safety', () => {
  let site;
  let ada;
  let bruno;
  let chiara;
  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
    chiara = (await control(site, 'session', { user_id: '1003' })).json.token;
  });
  after(() => site.stop());

  it('pages the blocked list by offset, twenty at a time', async () => {
    const first = (await get(site, 'userBlocked', ada)).json.data;
    assert.equal(first.items.length, 20);
    assert.equal(first.has_more, true);
    assert.equal(first.next_offset, 20);
    const last = (await get(site, 'userBlocked', ada, '?offset=20')).json.data;
    assert.equal(last.items.length, 3);
    assert.equal(last.has_more, false);
    assert.equal(last.next_offset, null);
    const ids = [...first.items, ...last.items].map((u) => String(u.user_id));
    assert.equal(new Set(ids).size, 23);
    assert.ok(!JSON.stringify(first).includes('{origin}'));
    assert.deepEqual((await get(site, 'userBlocked', bruno)).json.data.items, []);
    assert.equal((await get(site, 'userBlocked', ada, '?offset=-1')).status, 400);
  });

  it('refuses bad targets; the acting member comes from the token alone', async () => {
    const cases = [
      [{ target_user_id: 0 }, 400], [{ target_user_id: 'abc' }, 400], [{}, 400],
      [{ user_id: 1001, target_user_id: 1001 }, 400], [{ user_id: 1002, target_user_id: 9999 }, 404],
    ];
    for (const [body, status] of cases) {
      const answer = await post(site, 'userBlock', ada, body);
      assert.equal(answer.status, status, JSON.stringify(body));
      assert.equal(answer.json.status, 'error');
    }
    assert.equal((await post(site, 'userBlock', '', { target_user_id: 1002 })).status, 401);
    // "user_id" naming someone else does not make them the actor.
    const blocked = await post(site, 'userBlock', bruno, { user_id: 1001, target_user_id: 1003 });
    assert.equal(blocked.status, 200);
    assert.ok(blocked.json.message);
    assert.deepEqual((await get(site, 'userBlocked', bruno)).json.data.items.map((u) => u.user_id), [1003]);
    assert.equal((await get(site, 'userBlocked', ada)).json.data.total, 23);
  });

  it('computes the flags of both sides and keeps is_blocked while the other side still blocks', async () => {
    const before = flagsOf(await detailOf(site, ada, 1));
    assert.equal(before.is_blocked, false);
    assert.equal(before.can_send_messages, true);
    await post(site, 'userBlock', ada, { user_id: 1002, target_user_id: 1002 });
    assert.deepEqual(flagsOf(await detailOf(site, ada, 1)),
      { is_blocked: true, blocked_by_me: true, blocked_me: false, can_send_messages: false });
    assert.deepEqual(flagsOf(await detailOf(site, bruno, 1)),
      { is_blocked: true, blocked_by_me: false, blocked_me: true, can_send_messages: false });
    const summary = (await get(site, 'chatConversations', bruno)).json.data.items.find((c) => c.conversation_id === '1');
    assert.deepEqual(flagsOf(summary),
      { is_blocked: true, blocked_by_me: false, blocked_me: true, can_send_messages: false });
    // Both block; one unblock leaves the other's block in force.
    await post(site, 'userBlock', bruno, { user_id: 1001, target_user_id: 1001 });
    const unblocked = await post(site, 'userUnblock', ada, { user_id: 1002, target_user_id: 1002 });
    assert.equal(unblocked.status, 200);
    assert.ok(unblocked.json.message);
    assert.deepEqual(flagsOf(await detailOf(site, ada, 1)),
      { is_blocked: true, blocked_by_me: false, blocked_me: true, can_send_messages: false });
    await post(site, 'userUnblock', bruno, { user_id: 1001, target_user_id: 1001 });
    assert.equal(flagsOf(await detailOf(site, ada, 1)).can_send_messages, true);
    // The group with both of them is not a blocked conversation.
    await post(site, 'userBlock', ada, { user_id: 1002, target_user_id: 1002 });
    const group = await detailOf(site, ada, 3);
    assert.notEqual(group.is_blocked, true);
    assert.notEqual(group.can_send_messages, false);
  });

  it('refuses sends between a blocked pair on every road and delivers nothing to the blocker', async () => {
    const adaSocket = await open(site, ada);
    const brunoSocket = await open(site, bruno);
    const chiaraSocket = await open(site, chiara);
    const seenByAda = [];
    adaSocket.onAny((name, payload) => seenByAda.push({ name, payload }));
    try {
      // Bruno prepares a socket send before the block, so the socket's own check is what refuses it.
      const prepared = (await postPath(site, '/chat/native/prepare', bruno,
        { conversation_id: 1, message: 'late', client_request_id: requestId() })).json.data;
      await post(site, 'userBlock', ada, { user_id: 1002, target_user_id: 1002 });

      for (const [token, body] of [[bruno, { conversation_id: 1, message: 'hi' }],
        [bruno, { recipients: [1001], message: 'hi' }], [ada, { conversation_id: 1, message: 'hi' }]]) {
        const answer = await post(site, 'chatMessage', token, body);
        assert.equal(answer.status, 403, JSON.stringify(body));
      }
      const prepare = await postPath(site, '/chat/native/prepare', bruno,
        { conversation_id: 1, message: 'hi', client_request_id: requestId() });
      assert.equal(prepare.status, 403);
      const nativeSend = await postPath(site, '/chat/native/send', bruno,
        { conversation_id: 1, as_page: false, message: 'hi' });
      assert.equal(nativeSend.status, 403);
      const ack = await emitAck(brunoSocket, prepared.event, prepared.args);
      assert.equal(ack.status, 'error');
      assert.equal((await post(site, 'chatCallStart', bruno, { to_user_id: 1001, type: 'audio' })).status, 403);
      assert.equal((await post(site, 'chatCallStart', ada, { to_user_id: 1002, type: 'video' })).status, 403);

      // In the group, chiara still gets bruno's message and ada does not.
      const atChiara = new Promise((resolve) => chiaraSocket.once('event_server_new_message', resolve));
      assert.equal((await post(site, 'chatMessage', bruno, { conversation_id: 3, message: 'to the group' })).status,
        200);
      assert.equal((await atChiara).message.message, 'to the group');
      // Chiara's own message reaches ada, after anything bruno's would have.
      const atAda = new Promise((resolve) => adaSocket.once('event_server_new_message', resolve));
      await post(site, 'chatMessage', chiara, { conversation_id: 3, message: 'from chiara' });
      assert.equal((await atAda).message.message, 'from chiara');
      assert.deepEqual(seenByAda.filter((e) => JSON.stringify(e.payload).includes('to the group')), []);

      // Unblocking restores sending.
      await post(site, 'userUnblock', ada, { user_id: 1002, target_user_id: 1002 });
      assert.equal((await post(site, 'chatMessage', bruno, { conversation_id: 1, message: 'again' })).status, 200);
      assert.equal((await postPath(site, '/chat/native/send', ada,
        { conversation_id: 1, as_page: false, message: 'and back' })).status, 200);
    } finally {
      for (const socket of [adaSocket, brunoSocket, chiaraSocket]) socket.close();
    }
  });

  it('serves the category tree and its malformed variants', async () => {
    for (const key of ['userReportCategories']) {
      const data = (await get(site, key, ada)).json.data;
      const orders = data.items.filter((c) => c && typeof c === 'object').map((c) => c.category_order);
      assert.ok(orders.includes(3) && orders.includes(1) && orders.includes(2));
      assert.ok(data.items.some((c) => typeof c !== 'object' || c === null));
      assert.ok(data.items.some((c) => c && c.id && c.name && !('category_id' in c)));
      assert.ok(data.items.some((c) => c?.sub_categories?.some((s) => s?.sub_categories?.length)));
    }
    const story = await call(site, 'GET', `${site.clientConfig.endpoints.userReportCategories.replace(/\/user\/.*$/, '')}/reports/categories`,
      { headers: signedHeaders(site.clientConfig, { token: ada }) });
    assert.deepEqual(story.json.data, (await get(site, 'userReportCategories', ada)).json.data);
    await control(site, 'safety/report-categories', { variant: 'items_object' });
    assert.equal(Array.isArray((await get(site, 'userReportCategories', ada)).json.data.items), false);
    assert.equal((await control(site, 'safety/report-categories', { variant: 'nope' })).status, 400);
  });

  it('records reports in the order the keys came', async () => {
    const cases = [
      [{ user_id: 1002, category: 4, reason: 'spam links' }, 200],
      [{ user_id: 1003, category: 1 }, 200],
      [{ user_id: 0, category: 1 }, 400], [{ user_id: 1002, category: 0 }, 400], [{ user_id: 4242, category: 1 }, 404],
    ];
    for (const [body, status] of cases) assert.equal((await post(site, 'userReport', ada, body)).status, status);
    const reports = (await control(site, 'safety/reports')).json.reports;
    assert.deepEqual(reports.map((r) => [r.reporter_id, r.user_id, r.category, r.reason, r.body_keys.join(',')]), [
      ['1001', '1002', 4, 'spam links', 'user_id,category,reason'],
      ['1001', '1003', 1, '', 'user_id,category'],
    ]);
  });
});
