// The group members dialog's requests: the member list of a conversation the
// caller belongs to, and rename, add and remove on the HTTP road and on the
// socket road, each refused for a caller outside the group.
import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { control, get, post, startTestSite } from './helpers.js';

const GROUP = 3; // "Harbour crew": Ada, Bruno and Chiara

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

describe('group members', () => {
  let site;
  const tokens = {};
  const sockets = [];
  const recipients = async (token, id = GROUP) => {
    const res = await get(site, `/chat/native/conversation?conversation_id=${id}`, token);
    assert.equal(res.status, 200, JSON.stringify(res.json));
    return res.json.data.conversation.recipients.map((r) => r.user_id);
  };
  // The HTTP road and the socket road (authorise, then the acknowledged event)
  // answer alike: {status, message}.
  const roads = {
    http: async (token, action, body) => {
      const res = await post(site, `/chat/native/group/${action}`, token, body);
      return { status: res.json.status, message: res.json.message, code: res.status };
    },
    socket: async (token, action, body) => {
      const event = `event_client_conversation_${action}`;
      const authorised = await post(site, '/chat/native/authorize', token, { event, args: body });
      if (authorised.json.status !== 'success') {
        return { status: authorised.json.status, message: authorised.json.message, code: authorised.status };
      }
      const socket = await open(site, token);
      sockets.push(socket);
      const ack = await emitAck(socket, event, authorised.json.data.args);
      return { status: ack.status, message: ack.message, code: ack.status === 'success' ? 200 : 400 };
    },
  };

  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    for (const [name, id] of [['ada', '1001'], ['bruno', '1002'], ['dmitri', '1004'], ['elif', '1005']]) {
      tokens[name] = (await control(site, 'session', { user_id: id })).json.token;
    }
  });
  after(async () => {
    sockets.forEach((s) => s.close());
    await site.stop();
  });

  it('lists the other members of a group to its members only', async () => {
    const res = await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.ada);
    const { conversation } = res.json.data;
    assert.equal(conversation.name, 'Harbour crew');
    assert.deepEqual(conversation.recipients.map((r) => [r.user_id, r.user_fullname, r.user_firstname, r.user_name]),
      [[1002, 'Bruno Okafor', 'Bruno', 'bruno'], [1003, 'Chiara Ferri', 'Chiara', 'chiara']]);
    assert.deepEqual(await recipients(tokens.bruno), [1001, 1003]);

    const outsider = await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.dmitri);
    assert.equal(outsider.status, 403);
    assert.equal(outsider.json.message, 'You are not a member of this conversation.');
    assert.equal((await get(site, '/chat/native/conversation?conversation_id=999', tokens.ada)).status, 404);
    assert.equal((await get(site, '/chat/native/conversation', tokens.ada)).status, 404);
    // A direct conversation has no recipients list.
    assert.equal((await get(site, '/chat/native/conversation?conversation_id=1', tokens.ada))
      .json.data.conversation.recipients, undefined);
  });

  for (const road of Object.keys(roads)) {
    it(`renames, adds and removes over the ${road} road`, async () => {
      const act = roads[road];
      assert.deepEqual(await act(tokens.ada, 'rename', { conversation_id: GROUP, name: '   ' }),
        { status: 'error', message: 'A group name is required.', code: 400 });
      assert.equal((await act(tokens.ada, 'rename', { conversation_id: GROUP, name: ' Crew ' })).status, 'success');
      assert.equal((await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.bruno))
        .json.data.conversation.name, 'Crew');

      // Elif joins: she reads the group from then on.
      assert.equal((await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.elif)).status, 403);
      assert.equal((await act(tokens.ada, 'add', { conversation_id: GROUP, user_id: 1005 })).status, 'success');
      assert.deepEqual(await recipients(tokens.ada), [1002, 1003, 1005]);
      assert.deepEqual(await recipients(tokens.elif), [1001, 1002, 1003]);

      assert.equal((await act(tokens.ada, 'remove', { conversation_id: GROUP, user_id: 1002 })).status, 'success');
      assert.deepEqual(await recipients(tokens.ada), [1003, 1005]);
      assert.equal((await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.bruno)).status, 403);
      assert.deepEqual(await act(tokens.ada, 'remove', { conversation_id: GROUP, user_id: 1002 }),
        { status: 'error', message: 'That member is not in this group.', code: 400 });
      assert.equal((await act(tokens.ada, 'add', { conversation_id: GROUP, user_id: 4242 })).status, 'error');
    });

    it(`refuses changes by a member outside the group over the ${road} road`, async () => {
      const act = roads[road];
      for (const [action, body] of [['rename', { name: 'Mine now' }], ['add', { user_id: 1004 }],
        ['remove', { user_id: 1002 }]]) {
        const refused = await act(tokens.dmitri, action, { conversation_id: GROUP, ...body });
        assert.equal(refused.status, 'error', action);
        assert.equal(refused.message, 'You are not a member of this conversation.', action);
      }
      // A direct conversation is not a group.
      assert.equal((await act(tokens.ada, 'rename', { conversation_id: 1, name: 'x' })).message,
        'This is not a group conversation.');
      assert.deepEqual(await recipients(tokens.ada), [1002, 1003]);
      assert.equal((await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.ada))
        .json.data.conversation.name, 'Harbour crew');
    });
  }

  it('refuses a socket grant used for a group the member is not in', async () => {
    // Authorised for his own conversation, the grant is spent on another one.
    const authorised = await post(site, '/chat/native/authorize', tokens.dmitri,
      { event: 'event_client_conversation_rename', args: { conversation_id: 5, name: 'x' } });
    assert.equal(authorised.json.status, 'success');
    const socket = await open(site, tokens.dmitri);
    sockets.push(socket);
    const ack = await emitAck(socket, 'event_client_conversation_rename',
      { ...authorised.json.data.args, conversation_id: GROUP });
    assert.deepEqual(ack, { status: 'error', message: 'You are not a member of this conversation.' });
    assert.equal((await get(site, `/chat/native/conversation?conversation_id=${GROUP}`, tokens.ada))
      .json.data.conversation.name, 'Harbour crew');
  });
});
