import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { control, get, post, startTestSite } from './helpers.js';

const emitAck = (socket, name, payload) => new Promise((resolve) => socket.emit(name, payload, resolve));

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

// Pages 501 and 502 are Ada's; 503 is Dmitri's, and Ada has a conversation
// with it (8606). Bruno writes to 501 in 8601 and to 502 in 8605.
describe('pages inbox', () => {
  let site;
  let ada;
  let bruno;
  let dmitri;
  const sockets = [];
  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
    dmitri = (await control(site, 'session', { user_id: '1004' })).json.token;
  });
  after(() => {
    sockets.forEach((s) => s.close());
    return site.stop();
  });

  it('lists the managed pages, pages the directory by "before" and searches it', async () => {
    const managed = (await get(site, '/chat/native/pages', ada)).json.data;
    assert.deepEqual(managed.items.map((p) => p.page_id), ['501', '502']);
    assert.equal(managed.has_more, false);
    assert.equal(managed.items[0].managers, undefined);

    const first = (await get(site, '/chat/native/directory?query=', ada)).json.data;
    assert.equal(first.items.length, 10);
    assert.equal(first.has_more, true);
    const rest = (await get(site, `/chat/native/directory?query=&before=${first.before}`, ada)).json.data;
    assert.deepEqual(rest.items.map((p) => p.page_id), ['502', '501']);
    assert.equal(rest.has_more, false);
    const found = (await get(site, '/chat/native/directory?query=cycling', ada)).json.data;
    assert.deepEqual(found.items.map((p) => p.page_title), ['City Cycling Club']);
  });

  it('pages a managed inbox by cursor and refuses a page the member does not manage', async () => {
    const first = (await get(site, '/chat/native/inbox?page_id=501', ada)).json.data;
    assert.equal(first.data.length, 3);
    assert.equal(first.has_more, true);
    assert.equal(first.data[0].name, 'Bruno Okafor');
    const next = (await get(site, `/chat/native/inbox?page_id=501&cursor=${first.cursor}`, ada)).json.data;
    assert.equal(next.data.length, 1);
    assert.equal(next.has_more, false);
    const refused = await get(site, '/chat/native/inbox?page_id=503', ada);
    assert.equal(refused.status, 403);
    assert.equal(refused.json.message, 'You do not manage this page.');
  });

  it('finds the member\'s own conversation with a page, or none', async () => {
    assert.equal((await get(site, '/chat/native/page?page_id=503', ada)).json.data.conversation_id, '8606');
    assert.equal((await get(site, '/chat/native/page?page_id=504', ada)).json.data.conversation_id, undefined);
    assert.equal((await get(site, '/chat/native/page?page_id=999', ada)).status, 404);
  });

  it('reads messages as the page or as the member, with "page_id" and older pages by cursor', async () => {
    const newest = (await get(site, '/chat/native/messages?conversation_id=8601&as_page=1', ada)).json.data;
    assert.equal(newest.messages.length, 20);
    assert.equal(newest.has_more, true);
    assert.equal(newest.messages.find((m) => m.message_id === '7002').page_id, '501');
    const older = (await get(site, `/chat/native/messages?conversation_id=8601&as_page=1&cursor=${newest.cursor}`,
      ada)).json.data;
    assert.equal(older.messages.length, 5);
    assert.equal(older.has_more, false);
    assert.ok(Number(older.messages.at(-1).message_id) < Number(newest.messages[0].message_id));

    for (const [path, token, status, message] of [
      ['/chat/native/messages?conversation_id=8606&as_page=1', ada, 403, 'You do not manage this page.'],
      ['/chat/native/messages?conversation_id=8601&as_page=0', ada, 403, 'You are not a member of this conversation.'],
      ['/chat/native/messages?conversation_id=8606&as_page=0', dmitri, 403, 'You are not a member of this conversation.'],
      ['/chat/native/conversation?conversation_id=8605&as_page=1', dmitri, 403, 'You do not manage this page.'],
    ]) {
      const answer = await get(site, path, token);
      assert.equal(answer.status, status, path);
      assert.equal(answer.json.message, message, path);
    }
    const detail = (await get(site, '/chat/native/conversation?conversation_id=8601&as_page=1', ada)).json.data;
    assert.equal(detail.conversation.name, 'Bruno Okafor');
    assert.equal(detail.conversation.pinned_message, null);
  });

  it('sends as the page to the customer\'s socket, and refuses "as_page" to a non-manager', async () => {
    const socket = await open(site, bruno);
    sockets.push(socket);
    const arrived = new Promise((resolve) => socket.once('event_server_new_message', resolve));
    const sent = await post(site, '/chat/native/send', ada, { conversation_id: 8601, as_page: true, message: 'Yes!' });
    assert.equal(sent.status, 200);
    const message = (await arrived).message;
    assert.equal(message.page_id, '501');
    assert.equal(message.user_fullname, 'Lindqvist Bakery');

    const refused = await post(site, '/chat/native/send', dmitri, { conversation_id: 8601, as_page: true, message: 'x' });
    assert.equal(refused.status, 403);
    assert.equal(refused.json.message, 'You do not manage this page.');
  });

  it('opens the member\'s conversation with a page on the first directory send', async () => {
    const sent = await post(site, '/chat/native/send', ada, { conversation_id: 0, as_page: false, message: 'Hi',
      page_id: 504 });
    assert.equal(sent.status, 200);
    const id = (await get(site, '/chat/native/page?page_id=504', ada)).json.data.conversation_id;
    assert.equal(sent.json.data.conversation_id, id);
    const inbox = (await get(site, '/chat/native/inbox?page_id=504', (await control(site, 'session',
      { user_id: '1005' })).json.token)).json.data;
    assert.equal(inbox.data[0].conversation_id, id);
    // The page conversation stays out of the member's own conversation list.
    const list = (await get(site, '/chat/conversations', ada)).json.data.items;
    assert.ok(!list.some((c) => c.conversation_id === id));
  });

  it('lets only the author or the page delete, reacts per actor and pins for participants', async () => {
    const cases = [
      // [token, body, status]
      [ada, { conversation_id: 8601, message_id: 7001, as_page: true }, 403], // the customer's message
      [dmitri, { conversation_id: 8601, message_id: 7002, as_page: true }, 403], // not a manager
      [bruno, { conversation_id: 8601, message_id: 7002, as_page: false }, 403], // the page's message
      [ada, { conversation_id: 8601, message_id: 7002, as_page: true }, 200],
      [bruno, { conversation_id: 8601, message_id: 7001, as_page: false }, 200],
    ];
    for (const [token, body, status] of cases) {
      assert.equal((await post(site, '/chat/native/delete', token, body)).status, status, JSON.stringify(body));
    }

    const reacted = await post(site, '/chat/native/react', ada,
      { conversation_id: 8601, message_id: 7003, as_page: true, reaction: 'love' });
    assert.equal(reacted.json.data.message.i_reaction, 'love');
    const asBruno = (await get(site, '/chat/native/messages?conversation_id=8601&as_page=0', bruno)).json.data;
    assert.equal(asBruno.messages.find((m) => m.message_id === '7003').i_react, false);
    const unreacted = await post(site, '/chat/native/unreact', ada,
      { conversation_id: 8601, message_id: 7003, as_page: true, reaction: 'love', do: 'unreact' });
    assert.equal(unreacted.json.data.message.i_react, false);

    assert.equal((await post(site, '/chat/native/pin', dmitri,
      { conversation_id: 8601, message_id: 7003, as_page: false })).status, 403);
    assert.equal((await post(site, '/chat/native/pin', ada,
      { conversation_id: 8601, message_id: 7003, as_page: true })).status, 200);
    const detail = (await get(site, '/chat/native/conversation?conversation_id=8601&as_page=1', ada)).json.data;
    assert.equal(detail.conversation.pinned_message.message_id, '7003');
    assert.equal((await post(site, '/chat/native/seen', ada, { conversation_id: 8601, as_page: true })).status, 200);
    assert.equal((await post(site, '/chat/native/seen', dmitri, { conversation_id: 8601, as_page: true })).status, 403);
  });

  it('takes the inbox\'s own socket send after the same checks, lists as JSON text', async () => {
    const page = await open(site, ada);
    const customer = await open(site, bruno);
    const stranger = await open(site, dmitri);
    sockets.push(page, customer, stranger);
    const arrived = new Promise((resolve) => customer.once('event_server_new_message', resolve));
    const photos = JSON.stringify([{ source: 'uploads/a.jpg', name: 'a.jpg', size: 3 },
      { source: 'uploads/b.jpg', name: 'b.jpg', size: 4 }]);
    const ack = await emitAck(page, 'event_client_send_message',
      { conversation_id: 8601, as_page: true, message: 'Two photos', photos });
    assert.equal(ack.status, 'success');
    const message = (await arrived).message;
    assert.deepEqual(message.photos.map((p) => p.name), ['a.jpg', 'b.jpg']);
    assert.equal(message.page_id, '501');

    // The manager's socket hears the customer's answer.
    const heard = new Promise((resolve) => page.once('event_server_new_message', resolve));
    await emitAck(customer, 'event_client_send_message', { conversation_id: 8601, as_page: false, message: 'Thanks' });
    assert.equal((await heard).message.message, 'Thanks');

    const refused = await emitAck(stranger, 'event_client_send_message',
      { conversation_id: 8601, as_page: true, message: 'x' });
    assert.deepEqual(refused, { status: 'error', message: 'You do not manage this page.' });
    const notMember = await emitAck(stranger, 'event_client_send_message',
      { conversation_id: 8601, as_page: false, message: 'x' });
    assert.equal(notMember.status, 'error');
    const badList = await emitAck(page, 'event_client_send_message',
      { conversation_id: 8601, as_page: true, message: '', photos: '[oops' });
    assert.deepEqual(badList, { status: 'error', message: 'Invalid photos.' });
  });

  it('authorises socket actions as the page only for its managers', async () => {
    const refused = await post(site, '/chat/native/authorize', dmitri, { event: 'event_client_delete_message',
      args: { conversation_id: 8601, message_id: 7002, as_page: true } });
    assert.equal(refused.status, 403);
    assert.equal(refused.json.message, 'You do not manage this page.');
    const granted = await post(site, '/chat/native/authorize', ada, { event: 'event_client_delete_message',
      args: { conversation_id: 8601, message_id: 7002, as_page: true } });
    const socket = await open(site, ada);
    sockets.push(socket);
    const ack = await emitAck(socket, 'event_client_delete_message', granted.json.data.args);
    assert.equal(ack.status, 'success');
    const left = (await get(site, '/chat/native/messages?conversation_id=8601&as_page=1', ada)).json.data.messages;
    assert.ok(!left.some((m) => m.message_id === '7002'));
  });
});
