import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { call, control, get, post, send, startTestSite } from './helpers.js';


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

describe('chat', () => {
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

  it('lists a member\'s conversations with media addresses on its own origin', async () => {
    const res = await get(site, '/chat/conversations', ada);
    assert.equal(res.json.status, 'success');
    assert.deepEqual(res.json.data.items.map((c) => String(c.conversation_id)).sort(), ['1', '2', '3', '4', '5', '6']);
    assert.equal(res.json.data.has_more, false);
    assert.ok(!JSON.stringify(res.json.data).includes('{origin}'));
    const brunos = await get(site, '/chat/conversations', bruno);
    assert.deepEqual(brunos.json.data.items.map((c) => String(c.conversation_id)).sort(), ['1', '3']);
    assert.equal(brunos.json.data.items.find((c) => String(c.conversation_id) === '1').name, 'Ada Lindqvist');
    assert.equal((await get(site, '/chat/conversations', '')).status, 401);
  });

  it('searches conversations by name', async () => {
    const res = await get(site, '/chat/conversations/search?query=harb', ada);
    assert.deepEqual(res.json.data.items.map((c) => c.name), ['Harbour crew']);
  });

  it('lets only members read a conversation, its messages and its changes', async () => {
    for (const path of ['/chat/conversation?conversation_id=2', '/chat/messages?conversation_id=2',
      '/chat/messages/changes?conversation_id=2', '/chat/shared?conversation_id=2',
      '/chat/native/message?conversation_id=2&message_id=201']) {
      const res = await get(site, path, bruno);
      assert.equal(res.status, 403, path);
      assert.equal(res.json.message, 'You are not a member of this conversation.');
    }
    const detail = await get(site, '/chat/conversation?conversation_id=2', chiara);
    assert.equal(detail.json.data.conversation.messages.length, 2);
  });

  it('opens a direct conversation by user and answers none for a user without one', async () => {
    const res = await get(site, '/chat/conversation?user_id=1002', ada);
    assert.equal(String(res.json.data.conversation.conversation_id), '1');
    const none = await get(site, '/chat/conversation?user_id=1003', bruno);
    assert.equal(none.json.data.conversation, null);
  });

  it('pages messages from the newest by offset with next_offset and has_more', async () => {
    for (let i = 0; i < 25; i += 1) await post(site, '/chat/message', ada, { conversation_id: 1, message: `n${i}` });
    const first = await get(site, '/chat/messages?conversation_id=1', ada);
    assert.equal(first.json.data.messages.length, 20);
    assert.equal(first.json.data.next_offset, 20);
    assert.equal(first.json.data.has_more, true);
    const older = await get(site, '/chat/messages?conversation_id=1&offset=20', ada);
    assert.equal(older.json.data.messages.length, 20);
    assert.equal(older.json.data.has_more, true);
    const last = await get(site, '/chat/messages?conversation_id=1&offset=40', ada);
    assert.equal(last.json.data.messages.length, 3);
    assert.equal(last.json.data.has_more, false);
    assert.equal(last.json.data.next_offset, null);
    const newest = first.json.data.messages.at(-1).message_id;
    const after = await get(site, `/chat/messages?conversation_id=1&last_message_id=${Number(newest) - 2}`, ada);
    assert.equal(after.json.data.messages.length, 2);
  });

  it('feeds changes after a cursor, page by page', async () => {
    const start = await get(site, '/chat/messages/changes?conversation_id=1', ada);
    assert.deepEqual(start.json.data.new_messages, []);
    const cursor = start.json.data.next_cursor;
    const sent = await post(site, '/chat/message', bruno, { conversation_id: 1, message: 'hello' });
    const id = sent.json.data.last_message_id;
    await post(site, `/chat/message/${id}/edit`, bruno, { message: 'hello again' });
    await post(site, '/chat/reactions/react', ada, { message_id: Number(id), reaction: 'like', do: 'react' });
    await send(site, 'DELETE', '/chat/message/102', ada);
    const feed = await get(site, `/chat/messages/changes?conversation_id=1&after_event_id=${cursor}`, ada);
    assert.deepEqual(feed.json.data.new_messages.map((m) => m.message_id), [id]);
    assert.equal(feed.json.data.new_messages[0].message, 'hello again');
    assert.equal(feed.json.data.updated_messages[0].i_reaction, 'like');
    assert.deepEqual(feed.json.data.deleted_message_ids, ['102']);
    assert.ok(feed.json.data.next_cursor > cursor);
    const again = await get(site, `/chat/messages/changes?conversation_id=1&after_event_id=${feed.json.data.next_cursor}`, ada);
    assert.deepEqual(again.json.data.new_messages, []);
  });

  it('sends to a conversation or a recipient and refuses non-members', async () => {
    const res = await post(site, '/chat/message', ada, { message: 'hi', conversation_id: 2 });
    assert.equal(res.json.data.conversation_id, '2');
    assert.equal(res.json.data.last_message.message, 'hi');
    assert.match(res.json.data.realtime.receipt, /^[0-9a-f]{32}$/);
    const fresh = await post(site, '/chat/message', bruno, { message: 'new', recipients: [1003] });
    assert.equal(fresh.json.status, 'success');
    const again = await post(site, '/chat/message', bruno, { message: 'again', recipients: ['1003'] });
    assert.equal(again.json.data.conversation_id, fresh.json.data.conversation_id);
    const refused = await post(site, '/chat/message', bruno, { message: 'x', conversation_id: 2 });
    assert.equal(refused.status, 403);
    assert.equal((await post(site, '/chat/message', ada, { message: 'x' })).status, 400);
    // A blocked peer and an account that takes no messages refuse sends.
    for (const conversationId of ['5', '6']) {
      const blocked = await post(site, '/chat/message', ada, { message: 'x', conversation_id: conversationId });
      assert.equal(blocked.status, 403, conversationId);
    }
    // A sticker id is sent as that sticker's picture; an unknown id is refused.
    const sticker = await post(site, '/chat/message', ada, { conversation_id: 1, sticker_id: 6 });
    assert.match(sticker.json.data.last_message.sticker, /\/media\/stickers\/flag\.svg\?v=2$/);
    assert.equal((await post(site, '/chat/message', ada, { conversation_id: 1, sticker_id: 99 })).status, 400);
  });

  it('lets only the sender edit or delete, and finds an encoded id as one segment', async () => {
    assert.equal((await post(site, '/chat/message/101/edit', ada, { message: 'mine?' })).status, 403);
    assert.equal((await send(site, 'DELETE', '/chat/message/101', ada)).status, 403);
    const edited = await post(site, '/chat/message/102/edit', ada, { message: ' better ' });
    assert.equal(edited.json.data.message.message, 'better');
    assert.equal(edited.json.data.message.edited, true);
    const encoded = await post(site, '/chat/message/5%2F..%2Fx/edit', ada, { message: 'x' });
    assert.equal(encoded.status, 404);
    assert.equal(encoded.json.message, 'Message not found.');
    const log = await control(site, 'chat/requests');
    assert.ok(log.json.requests.some((r) => r.url.endsWith('/chat/message/5%2F..%2Fx/edit')));
  });

  it('keeps reactions per member', async () => {
    await post(site, '/chat/reactions/react', bruno, { message_id: 103, reaction: 'like', do: 'react' });
    const forAda = await get(site, '/chat/native/message?conversation_id=1&message_id=103', ada);
    assert.deepEqual(forAda.json.data.message.reactions, { love: 2, like: 2 });
    assert.equal(forAda.json.data.message.i_reaction, 'love');
    await post(site, '/chat/reactions/react', ada, { message_id: '103', reaction: 'love', do: 'unreact' });
    const after = await get(site, '/chat/native/message?conversation_id=1&message_id=103', ada);
    assert.deepEqual(after.json.data.message.reactions, { love: 1, like: 2 });
    assert.equal(after.json.data.message.i_react, false);
    assert.equal((await post(site, '/chat/reactions/react', ada, { message_id: 103, reaction: 'nope', do: 'react' })).status, 400);
  });

  it('archives, pins and deletes conversations for one member only', async () => {
    await post(site, '/chat/conversation/1/archive', ada);
    await post(site, '/chat/conversation/1/pin', ada);
    const mine = (await get(site, '/chat/conversations', ada)).json.data.items.find((c) => c.conversation_id === '1');
    assert.equal(mine.is_archived, true);
    assert.equal(mine.is_pinned, true);
    const his = (await get(site, '/chat/conversations', bruno)).json.data.items.find((c) => c.conversation_id === '1');
    assert.equal(his.is_archived, false);
    assert.equal((await post(site, '/chat/conversation/2/archive', bruno)).status, 403);
    await send(site, 'DELETE', '/chat/conversation/1', ada);
    const left = (await get(site, '/chat/conversations', ada)).json.data.items.map((c) => c.conversation_id);
    assert.ok(!left.includes('1'));
  });

  it('pins messages and changes groups, broadcasting to the members', async () => {
    const socket = await open(site, bruno);
    try {
      const pinned = new Promise((resolve) => socket.once('event_server_pinned', resolve));
      await post(site, '/chat/native/pin', ada, { conversation_id: 1, message_id: 105 });
      assert.equal((await pinned).message_id, '105');
      const detail = await get(site, '/chat/conversation?conversation_id=1', ada);
      assert.equal(detail.json.data.conversation.pinned_message.message_id, '105');
      await post(site, '/chat/native/unpin', ada, { conversation_id: 1 });
      assert.equal((await get(site, '/chat/conversation?conversation_id=1', ada)).json.data.conversation.pinned_message, null);

      const updated = new Promise((resolve) => socket.once('event_server_conversation_updated', resolve));
      await post(site, '/chat/native/group/rename', ada, { conversation_id: 3, name: ' Crew ' });
      assert.equal((await updated).action, 'rename');
      assert.equal((await post(site, '/chat/native/group/rename', ada, { conversation_id: 1, name: 'x' })).status, 400);
      await post(site, '/chat/native/group/remove', ada, { conversation_id: 3, user_id: 1002 });
      assert.equal((await get(site, '/chat/conversation?conversation_id=3', bruno)).status, 403);
      await post(site, '/chat/native/group/add', ada, { conversation_id: 3, user_id: 1002 });
      const back = await get(site, '/chat/native/conversation?conversation_id=3', bruno);
      assert.equal(back.json.data.conversation.name, 'Crew');

      const arrived = new Promise((resolve) => socket.once('event_server_new_message', resolve));
      await post(site, '/chat/message', ada, { conversation_id: '1', message: 'ping' });
      assert.equal((await arrived).message.message, 'ping');
    } finally {
      socket.close();
    }
  });

  it('serves shared media, stickers, reaction types, GIFs and call history', async () => {
    const shared = await get(site, '/chat/shared?conversation_id=1&category=image&offset=0&limit=72', ada);
    assert.ok(shared.json.data.items.every((i) => i.type === 'image'));
    assert.ok((await get(site, '/chat/stickers', ada)).json.data.items.length > 0);
    assert.ok((await get(site, '/chat/reactions/types', ada)).json.data.items.length > 0);
    const trending = await get(site, '/chat/gifs?query=&tab=trending', ada);
    assert.deepEqual(trending.json.data.items.map((g) => g.id), ['g1', 'g2']);
    const search = await get(site, '/chat/gifs?query=waves&tab=trending', ada);
    assert.deepEqual(search.json.data.items.map((g) => g.id), ['g3']);
    const calls = await get(site, '/chat/calls/history', ada);
    // Every status: answered, missed, declined, still ringing.
    assert.deepEqual(calls.json.data.items.map((c) => c.call_id), ['801', '802', '803', '804']);
    assert.equal((await get(site, '/chat/calls/history', chiara)).json.data.items.length, 2);
    // Every sticker picture is served under /media, an SVG's query string included.
    const stickers = (await get(site, '/chat/stickers', ada)).json.data.items;
    for (const address of new Set(stickers.flatMap((s) => [s.image, s.preview]).filter(Boolean))) {
      const picture = await call(site, 'GET', `/${address.replace(/^\/+/, '')}`);
      assert.equal(picture.status, 200, address);
      assert.match(picture.headers['content-type'], address.includes('.svg') ? /image\/svg\+xml/ : /image\/png/, address);
    }
    for (const gif of trending.json.data.items) {
      assert.equal((await call(site, 'GET', new URL(gif.url).pathname)).status, 200, gif.url);
    }
    // Every picture a message, a reaction type or a shared item names is served.
    const answers = [(await get(site, '/chat/messages?conversation_id=1', ada)).json,
      (await get(site, '/chat/reactions/types', ada)).json,
      (await get(site, '/chat/shared?conversation_id=1&category=image&offset=0&limit=72', ada)).json];
    const pictures = new Set(JSON.stringify(answers).match(/media\/[\w./-]+\.(?:jpg|png)/g)
      .map((address) => `/${address}`));
    assert.ok(pictures.has('/media/reactions/like.png') && pictures.has('/media/stories/31-thumb.jpg')
      && pictures.has('/media/photos/boat.jpg'));
    for (const address of pictures) {
      const picture = await call(site, 'GET', address);
      assert.equal(picture.status, 200, address);
      assert.match(picture.headers['content-type'], /^image\//, address);
    }
    assert.equal((await call(site, 'GET', '/media/../secrets.json')).status, 404);
    assert.equal((await call(site, 'GET', '/media/stickers/none.png')).status, 404);
    assert.deepEqual((await get(site, '/chat/calls/history', bruno)).json.data.items, []);
  });
});
