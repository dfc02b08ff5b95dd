import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { api, call, signedHeaders, startTestSite } from './helpers.js';

const control = (site, name, body = {}) => call(site, 'POST', `/__test/${name}`, { body });
const post = (site, path, token, body = {}) =>
  call(site, 'POST', api(site, path), { headers: signedHeaders(site.clientConfig, { token }), body });

function open(site, token) {
  return new Promise((resolve, reject) => {
    const socket = connectClient(site.origin, {
      path: '/socket.io',
      transports: ['websocket'],
      query: { jwt: token },
      forceNew: true,
      reconnection: false,
      ca: readFileSync(site.clientConfig.caFile),
    });
    socket.once('event_server_welcome', (payload) => resolve({ socket, welcome: payload }));
    socket.once('connect_error', reject);
  });
}
const next = (socket, name) => new Promise((resolve) => socket.once(name, resolve));
const emitAck = (socket, name, payload) => new Promise((resolve) => socket.emit(name, payload, resolve));

describe('realtime', () => {
  let site;
  let ada;
  let bruno;
  const sockets = [];
  before(async () => {
    site = await startTestSite();
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
  });
  after(async () => {
    sockets.forEach((s) => s.close());
    await site.stop();
  });

  it('describes its own socket endpoint', async () => {
    const res = await post(site, '/app/realtime/bootstrap', ada);
    const origin = new URL(site.origin);
    assert.equal(res.json.status, 'success');
    assert.deepEqual(res.json.data, {
      enabled: true, protocol: 2, driver: 'kovrat', product: 'api-addon-parlohaus',
      url: `https://${origin.hostname}:${origin.port}`, port: Number(origin.port), path: '/socket.io',
      kovrat_version: '5.0.1',
    });
    assert.equal((await post(site, '/app/realtime/bootstrap', '')).status, 401);
  });

  it('refuses a socket without a session and welcomes a member', async () => {
    await assert.rejects(open(site, 'nope'), /session has expired/);
    const { socket, welcome } = await open(site, ada);
    sockets.push(socket);
    assert.equal(welcome.user_id, '1001');
  });

  it('relays typing to the other members and carries an authorised action', async () => {
    const a = await open(site, ada);
    const b = await open(site, bruno);
    sockets.push(a.socket, b.socket);
    const typing = next(b.socket, 'event_server_typing');
    a.socket.emit('event_client_typing', { conversation_id: 1, is_typing: true, as_page: false });
    assert.deepEqual(await typing, { conversation_id: 1, is_typing: true, as_page: false, user_id: '1001', user_name: 'ada',
      typing_name_list: 'Ada' });
    const stopped = next(b.socket, 'event_server_typing');
    a.socket.emit('event_client_typing', { conversation_id: 1, is_typing: false, as_page: false });
    assert.equal((await stopped).typing_name_list, '');

    const authorised = await post(site, '/chat/native/authorize', ada,
      { event: 'event_client_react_message', args: { conversation_id: 1, message_id: 101, reaction: 'like', do: 'react' } });
    assert.equal(authorised.json.status, 'success');
    const reacted = next(b.socket, 'event_server_message_reacted');
    const ack = await emitAck(a.socket, 'event_client_react_message', authorised.json.data.args);
    assert.equal(ack.status, 'success');
    assert.equal((await reacted).message_id, 101);
    // A grant is used once.
    const again = await emitAck(a.socket, 'event_client_react_message', authorised.json.data.args);
    assert.equal(again.status, 'error');
    // Not a member of conversation 2 (Ada and Chiara).
    const refused = await post(site, '/chat/native/authorize', bruno,
      { event: 'event_client_react_message', args: { conversation_id: 2 } });
    assert.equal(refused.status, 403);
  });

  it('tells each member who has seen the newest message', async () => {
    const a = await open(site, ada);
    const b = await open(site, bruno);
    sockets.push(a.socket, b.socket);
    const seen = next(a.socket, 'event_server_seen');
    b.socket.emit('event_client_seen', { ids: [1], as_page: false });
    assert.deepEqual(await seen, { conversation_id: 1, user_id: '1002', user_name: 'bruno', seen_name_list: 'Bruno' });
    // A newer message is not seen until it is marked again.
    await post(site, '/chat/message', ada, { conversation_id: 1, message: 'seen yet?' });
    const again = next(b.socket, 'event_server_seen');
    a.socket.emit('event_client_seen', { ids: [1], as_page: false });
    assert.equal((await again).seen_name_list, 'Ada');
  });

  it('relays the receipt of an HTTP send to the other members once', async () => {
    const a = await open(site, ada);
    const b = await open(site, bruno);
    sockets.push(a.socket, b.socket);
    const sent = await post(site, '/chat/message', ada, { conversation_id: 1, message: 'with a receipt' });
    const receipt = sent.json.data.realtime.receipt;
    assert.equal(typeof receipt, 'string');
    assert.ok(receipt.length > 0);
    // Only its sender can relay it.
    b.socket.emit('tessaryn_event', { receipt });
    const relayed = next(b.socket, 'tessaryn_event');
    a.socket.emit('tessaryn_event', { receipt });
    assert.deepEqual(await relayed, { type: 'message', conversation_id: '1',
      message_id: String(sent.json.data.last_message_id), action: 'sent', user_id: '1001', user_name: 'ada' });
    const log = await control(site, 'realtime/log');
    const relays = log.json.received.filter((r) => r.event === 'tessaryn_event');
    assert.deepEqual(relays.map((r) => r.user_id), ['1002', '1001']);
  });

  it('prepares, acknowledges and finalizes a native send', async () => {
    const { socket } = await open(site, ada);
    sockets.push(socket);
    const id = 'ab'.repeat(16);
    const prepared = await post(site, '/chat/native/prepare', ada, { conversation_id: 1, message: 'hi', client_request_id: id });
    const data = prepared.json.data;
    assert.equal(data.mode, 'kovrat');
    const ack = await emitAck(socket, data.event, data.args);
    assert.ok(ack.last_message_id > 0);
    const finalized = await post(site, '/chat/native/finalize', ada,
      { finalize_token: data.finalize_token, message_id: ack.last_message_id });
    assert.equal(String(finalized.json.data.message.message_id), String(ack.last_message_id));
    assert.equal(finalized.json.data.message.message, 'hi');
    // The socket send landed in the same store the HTTP road reads.
    const page = await call(site, 'GET', `${site.clientConfig.endpoints.chatMessages}?conversation_id=1`,
      { headers: signedHeaders(site.clientConfig, { token: ada }) });
    assert.ok(JSON.stringify(page.json.data).includes('"message":"hi"'));
    const twice = await post(site, '/chat/native/finalize', ada,
      { finalize_token: data.finalize_token, message_id: ack.last_message_id });
    assert.equal(twice.status, 400);
  });

  it('follows its test controls', async () => {
    await control(site, 'realtime', { disabled: true });
    assert.equal((await post(site, '/app/realtime/bootstrap', ada)).json.data.enabled, false);
    await control(site, 'realtime', { disabled: false, refuse_validation: true });
    assert.equal((await post(site, '/app/realtime/bootstrap', ada)).json.data.driver, 'unexpected');
    await control(site, 'realtime', { refuse_validation: false, ack: { mode: 'value', value: 'recipient_busy' } });
    const { socket } = await open(site, ada);
    sockets.push(socket);
    const authorised = await post(site, '/chat/calls/authorize', ada,
      { event: 'event_client_create_call', args: { id: 1002, type: 'audio' } });
    assert.equal(await emitAck(socket, 'event_client_create_call', authorised.json.data.args), 'recipient_busy');
    const dropped = next(socket, 'disconnect');
    await control(site, 'realtime/drop', { user_id: '1001' });
    assert.equal(await dropped, 'io server disconnect');
    await control(site, 'reset');
  });
});
