import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { readRtcToken } from '../src/rtcRelay.js';
import { api, call, signedHeaders, startTestSite } from './helpers.js';

const control = (site, name, body = {}) => call(site, 'POST', `/__test/${name}`, { body });
const request = (site, method, path, token, body) =>
  call(site, method, path.startsWith('/api-') ? path : api(site, path),
    { headers: signedHeaders(site.clientConfig, { token }), body });
const endpoint = (site, key) => site.clientConfig.endpoints[key];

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
    const events = [];
    socket.onAny((name, payload) => events.push({ name, payload }));
    socket.once('event_server_welcome', () => resolve({ socket, events }));
    socket.once('connect_error', reject);
  });
}
const emitAck = (socket, name, payload) => new Promise((resolve) => socket.emit(name, payload, resolve));
const waitFor = async (check, ms = 3000) => {
  const until = Date.now() + ms;
  while (!check()) {
    if (Date.now() > until) throw new Error('condition not met in time');
    await new Promise((r) => setTimeout(r, 10));
  }
};
const callEvents = (events) => events.filter((e) => e.name.startsWith('event_server_call_'));

describe('calls', () => {
  let site;
  let ada;
  let bruno;
  let chiara;
  const sockets = [];
  const connect = async (token) => {
    const opened = await open(site, token);
    sockets.push(opened.socket);
    return opened;
  };
  // An authorised socket action; the answer of the authorisation when it is refused.
  const act = async (socket, token, event, args) => {
    const authorised = await request(site, 'POST', '/chat/calls/authorize', token, { event, args });
    if (authorised.status !== 200) return { refused: authorised };
    return emitAck(socket, event, authorised.json.data.args);
  };
  const start = (token, to, extra = {}) =>
    request(site, 'POST', endpoint(site, 'chatCallStart'), token, { type: 'audio', to_user_id: to, ...extra });

  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    sockets.splice(0).forEach((s) => s.close());
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
    chiara = (await control(site, 'session', { user_id: '1003' })).json.token;
  });
  after(async () => {
    sockets.forEach((s) => s.close());
    await site.stop();
  });

  it('places, answers and ends a call over HTTP, telling both parties each change', async () => {
    const adaSocket = await connect(ada);
    const brunoSocket = await connect(bruno);
    const started = await start(ada, 1002, { type: 'video', is_video_call: true, conversation_id: 1 });
    assert.equal(started.status, 200);
    const view = started.json.data;
    assert.equal(view.status, 'ringing');
    assert.equal(view.channel, `call-${view.call_id}`);
    assert.equal(view.uid, 1001);
    assert.equal(view.remote_uid, 1002);
    assert.equal(view.is_video_call, true);
    assert.equal(view.counterparty.user_fullname, 'Bruno Okafor');
    // The channel token is the relay's, for this channel and this member's uid.
    const { claims } = readRtcToken(site.state.rtcSecret, view.rtc_token);
    assert.deepEqual([claims.channel, claims.uid, claims.app_id], [view.channel, 1001, view.agora_app_id]);

    const incoming = await request(site, 'GET', endpoint(site, 'chatCallCheckNew'), bruno);
    assert.equal(incoming.json.data.call_id, view.call_id);
    assert.equal(incoming.json.data.counterparty.user_id, 1001);
    assert.equal(readRtcToken(site.state.rtcSecret, incoming.json.data.rtc_token).claims.uid, 1002);
    assert.deepEqual((await request(site, 'GET', endpoint(site, 'chatCallCheckNew'), ada)).json.data, {});

    const answered = await request(site, 'POST', endpoint(site, 'chatCallAnswer'), bruno, { call_id: view.call_id });
    assert.equal(answered.json.data.status, 'answered');
    const ended = await request(site, 'POST', endpoint(site, 'chatCallEnd'), ada, { call_id: view.call_id });
    assert.equal(ended.json.data.status, 'ended');
    assert.equal(ended.json.data.rtc_token, '');

    const expected = ['ringing', 'answered', 'ended'].map((status) =>
      ({ name: `event_server_call_${status}`, payload: { type: 'call', call_id: view.call_id, status } }));
    await waitFor(() => callEvents(brunoSocket.events).length === 3 && callEvents(adaSocket.events).length === 3);
    assert.deepEqual(callEvents(adaSocket.events), expected);
    assert.deepEqual(callEvents(brunoSocket.events), expected);

    // The history holds the call for both, before the fixture rows.
    const history = await request(site, 'GET', endpoint(site, 'chatCalls'), bruno);
    assert.deepEqual(
      { id: history.json.data.items[0].call_id, ingoing: history.json.data.items[0].is_ingoing,
        answered: history.json.data.items[0].answered },
      { id: view.call_id, ingoing: true, answered: true });
    assert.equal((await request(site, 'GET', endpoint(site, 'chatCalls'), ada)).json.data.items.length, 5); // the call and the four fixture rows
  });

  it('lets only the parties read or act on a call, each in its role', async () => {
    const id = (await start(ada, 1002)).json.data.call_id;
    const refusals = [
      ['GET', `/chat/calls/state?call_id=${id}`, chiara, undefined],
      ['GET', `${endpoint(site, 'chatCallCheckResponse')}?call_id=${id}`, chiara, undefined],
      ['POST', '/chat/calls/token', chiara, { call_id: String(id) }],
      ['POST', '/chat/calls/update', chiara, { call_id: String(id) }],
      ['POST', endpoint(site, 'chatCallEnd'), chiara, { call_id: id }],
      ['POST', '/chat/calls/authorize', chiara, { event: 'event_client_end_call', args: { id } }],
      ['POST', endpoint(site, 'chatCallAnswer'), ada, { call_id: id }],
      ['POST', endpoint(site, 'chatCallCancel'), bruno, { call_id: id }],
      ['POST', endpoint(site, 'chatCallDecline'), ada, { call_id: id }],
    ];
    for (const [method, path, token, body] of refusals) {
      const res = await request(site, method, path, token, body);
      assert.equal(res.status, 403, `${method} ${path}`);
      assert.equal(res.json.status, 'error');
    }
    assert.equal((await request(site, 'GET', '/chat/calls/state?call_id=99999', ada)).status, 404);
    assert.equal((await start(ada, 1001)).status, 400);
    assert.equal((await start(ada, 4242)).status, 404);
    // Bruno is not in conversation 2 (Ada and Chiara).
    assert.equal((await start(ada, 1002, { conversation_id: 2 })).status, 400);
    assert.equal((await request(site, 'GET', `/chat/calls/state?call_id=${id}`, ada)).json.data.status, 'ringing');
  });

  it('ends a ringing call by who hangs up, and finishes only once', async () => {
    const cases = [
      { token: () => ada, key: 'chatCallEnd', status: 'canceled' },
      { token: () => bruno, key: 'chatCallEnd', status: 'declined' },
      { token: () => ada, key: 'chatCallCancel', status: 'canceled' },
      { token: () => bruno, key: 'chatCallDecline', status: 'declined' },
    ];
    for (const { token, key, status } of cases) {
      const id = (await start(ada, 1002)).json.data.call_id;
      assert.equal((await request(site, 'POST', endpoint(site, key), token(), { call_id: id })).json.data.status, status);
      // A second ending changes nothing; an answer comes too late.
      assert.equal((await request(site, 'POST', endpoint(site, 'chatCallEnd'), ada, { call_id: id })).json.data.status,
        status);
      assert.equal((await request(site, 'POST', endpoint(site, 'chatCallAnswer'), bruno, { call_id: id })).status, 409);
    }
  });

  it('answers socket starts with an object: ringing, offline or busy', async () => {
    const { socket: adaSocket } = await connect(ada);
    // Bruno has no socket: nothing is created.
    assert.deepEqual(await act(adaSocket, ada, 'event_client_create_call', { id: 1002, type: 'audio' }),
      { status: 'recipient_offline' });
    assert.deepEqual((await control(site, 'calls/list')).json.calls, []);

    const { socket: brunoSocket, events } = await connect(bruno);
    const ringing = await act(adaSocket, ada, 'event_client_create_call', { id: 1002, type: 'video' });
    assert.equal(ringing.status, 'ringing');
    await waitFor(() => callEvents(events).length === 1);
    // Either party in a call makes the other side busy.
    const { socket: chiaraSocket } = await connect(chiara);
    assert.deepEqual(await act(chiaraSocket, chiara, 'event_client_create_call', { id: 1002, type: 'audio' }),
      { status: 'recipient_busy' });
    assert.deepEqual(await act(adaSocket, ada, 'event_client_create_call', { id: 1003, type: 'audio' }),
      { status: 'caller_busy' });
    assert.equal((await start(chiara, 1001)).status, 409);

    const answered = await act(brunoSocket, bruno, 'event_client_answer_call', { id: ringing.call_id });
    assert.deepEqual(answered, { status: 'answered', call_id: ringing.call_id });
    const state = await request(site, 'GET', `/chat/calls/state?call_id=${ringing.call_id}`, bruno);
    assert.equal(state.json.data.is_video_call, true);
    assert.deepEqual(await act(brunoSocket, bruno, 'event_client_end_call', { id: ringing.call_id }),
      { status: 'ended', call_id: ringing.call_id });
    // A call event for a call of others is refused at the authorisation.
    const refused = await act(chiaraSocket, chiara, 'event_client_end_call', { id: ringing.call_id });
    assert.equal(refused.refused.status, 403);
  });

  it('marks a call missed when the ring time runs out, and renews tokens while open', async () => {
    // Long enough for the renewal below to reach a call that still rings on a
    // loaded machine.
    await control(site, 'calls', { ring_ms: 1500, token_ttl_seconds: 40 });
    const { events } = await connect(bruno);
    const view = (await start(ada, 1002)).json.data;
    const renewed = await request(site, 'POST', '/chat/calls/token', ada, { call_id: String(view.call_id) });
    const { claims } = readRtcToken(site.state.rtcSecret, renewed.json.data.token);
    assert.deepEqual([claims.channel, claims.uid], [view.channel, 1001]);
    assert.ok(claims.expires_at - Date.now() <= 40_000);
    await waitFor(() => callEvents(events).some((e) => e.payload.status === 'missed'), 15000);
    assert.equal((await request(site, 'GET', `/chat/calls/state?call_id=${view.call_id}`, ada)).json.data.status, 'missed');
    assert.equal((await request(site, 'POST', '/chat/calls/token', ada, { call_id: String(view.call_id) })).status, 409);
    const missed = (await request(site, 'GET', endpoint(site, 'chatCalls'), bruno)).json.data.items[0];
    assert.deepEqual([missed.is_missed_call, missed.answered], [true, false]);
    assert.equal((await request(site, 'GET', endpoint(site, 'chatCalls'), ada)).json.data.items[0].is_missed_call, false);
  });

  it('records heartbeats and hands out the call settings', async () => {
    const id = (await start(ada, 1002)).json.data.call_id;
    await request(site, 'POST', endpoint(site, 'chatCallAnswer'), bruno, { call_id: id });
    const beat = await request(site, 'POST', '/chat/calls/update', ada, { call_id: String(id) });
    assert.equal(beat.json.data.status, 'answered');
    assert.ok((await control(site, 'calls/list')).json.calls[0].heartbeats['1001'] > 0);
    const settings = await request(site, 'GET', endpoint(site, 'chatCallSettings'), ada);
    assert.deepEqual(settings.json.data, { agora_app_id: 'devserver-rtc' });
  });
});
