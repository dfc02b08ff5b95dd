// The chat endpoints: conversation, contact and message pages, search, the
// change feed, one message, send, edit, delete, reactions, conversation marks,
// message pins, group changes, shared media, stickers and GIFs (the call
// history is the call store's, calls.js).
// Each change is broadcast to the conversation's members over the realtime
// socket (state.broadcast, filled by the realtime module when it is loaded).
import { inSharedCategory, sharedCounts, sharedItemsOf } from '../chatMedia.js';
import express from 'express';
import { ChatError, ChatStore } from '../chatStore.js';
import { API_BASE, ENDPOINTS } from '../endpoints.js';
import { fail, ok } from '../envelope.js';
import { addPageRoutes, pageSendContext } from './pages.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);

// Media addresses in the fixtures carry "{origin}".
function withOrigin(value, origin) {
  return JSON.parse(JSON.stringify(value).replaceAll('{origin}', origin));
}

function optionalInt(value) {
  if (value === undefined || value === null || value === '') return null;
  const text = String(value).trim();
  return /^-?\d+$/.test(text) ? Number(text) : NaN;
}

export function chatRouter(state) {
  const store = new ChatStore(state.fixtures);
  state.chat = store;
  store.blocks = state.blocks;
  state.chatRequests = [];
  state.resetHooks.push(() => {
    store.reset();
    state.chatRequests = [];
  });
  // Sends an event to the given members' sockets; the realtime module may
  // replace it with its own.
  if (!state.broadcast) {
    state.broadcast = (userIds, event, payload) => {
      if (!state.io) return;
      for (const id of new Set(userIds.map(String))) state.io.to(`member:${id}`).emit(event, payload);
    };
  }
  const broadcast = (userIds, event, payload) => state.broadcast?.(userIds, event, payload);
  if (state.testControls) (state.controlRouters ||= []).push(chatControls(state));

  const router = express.Router();
  const origin = () => state.origin;
  const answer = (res, data, message = '') => ok(res, withOrigin(data, origin()), message);

  // Runs a handler for the signed-in member; store refusals become envelopes.
  const handle = (fn) => async (req, res) => {
    if (state.testControls) {
      state.chatRequests.push({ method: req.method, url: req.originalUrl, path: req.path, query: req.query,
        body: req.body ?? null });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    try {
      await fn(req, res, member, String(member.user_id));
    } catch (error) {
      if (res.headersSent) return;
      if (error instanceof ChatError) return fail(res, error.status, error.message);
      fail(res, 500, `Internal error: ${error.message}`);
    }
  };
  const offsetOf = (req) => {
    const offset = optionalInt(req.query.offset);
    if (Number.isNaN(offset) || (offset !== null && offset < 0)) throw new ChatError(400, 'Invalid offset.');
    return offset;
  };

  // ---- reads ----------------------------------------------------------------

  // Who reads a conversation: the member, or with "as_page" "1" the page of
  // a conversation that the member manages (refused otherwise).
  const pageQueryActor = (req, userId) => {
    const asPage = ['1', 'true'].includes(String(req.query.as_page ?? '').trim().toLowerCase());
    return asPage ? store.actorFor(userId, String(req.query.conversation_id || ''), true) : userId;
  };
  addPageRoutes(router, { state, store, handle, answer, broadcast });

  const listConversations = handle((req, res, member, userId) => {
    answer(res, store.listConversations(userId, state.members,
      { query: String(req.query.query || ''), offset: offsetOf(req) || 0 }));
  });
  router.get(rel('chatConversations'), listConversations);
  router.get(rel('chatConversationsSearch'), listConversations);

  router.get(rel('chatConversation'), handle((req, res, member, userId) => {
    const conversationId = String(req.query.conversation_id || '').trim();
    const otherId = String(req.query.user_id || '').trim();
    let c = null;
    if (conversationId) c = store.requireConversation(conversationId, userId);
    else if (otherId) c = store.findDirect(userId, otherId);
    else throw new ChatError(400, 'A conversation or a user is required.');
    answer(res, { conversation: c ? store.detailView(c, userId, state.members) : null });
  }));

  router.get(rel('chatContacts'), handle((req, res, member, userId) => {
    const q = String(req.query.query || '').trim().toLowerCase();
    const all = (userId === '1001' ? state.fixtures.chatContacts?.items || [] : state.members.fixtures.members
      .filter((m) => String(m.user_id) !== userId)
      .map((m) => ({
        user_id: m.user_id,
        user_name: m.user_name,
        user_fullname: `${m.user_firstname} ${m.user_lastname}`,
        user_picture: m.user_picture || '',
        can_send_messages: true,
        conversation_id: store.findDirect(userId, m.user_id)?.id ?? null,
      })))
      .filter((c) => !q || `${c.user_name} ${c.user_fullname}`.toLowerCase().includes(q));
    const offset = offsetOf(req) || 0;
    const items = all.slice(offset, offset + 20);
    const hasMore = offset + items.length < all.length;
    answer(res, { items, next_offset: hasMore ? offset + items.length : null, has_more: hasMore });
  }));

  router.get(rel('chatMessages'), handle((req, res, member, userId) => {
    const conversationId = String(req.query.conversation_id || '');
    store.requireConversation(conversationId, userId);
    const page = store.listMessages(conversationId, userId,
      { offset: offsetOf(req), lastMessageId: String(req.query.last_message_id || '').trim() });
    const detail = store.conversation(conversationId).detail;
    answer(res, {
      ...page,
      user_is_online: detail.user_is_online ?? false,
      user_last_seen: detail.user_last_seen ?? '',
      user_last_seen_ago: detail.user_last_seen_ago ?? '',
    });
  }));

  router.get(rel('chatMessagesChanges'), handle((req, res, member, userId) => {
    const conversationId = String(req.query.conversation_id || '');
    store.requireConversation(conversationId, userId);
    const after = optionalInt(req.query.after_event_id);
    if (Number.isNaN(after)) throw new ChatError(400, 'Invalid cursor.');
    answer(res, store.changesSince(conversationId, userId, after || 0));
  }));

  router.get('/chat/native/message', handle((req, res, member, userId) => {
    const found = store.requireMessage(String(req.query.message_id || ''), userId);
    if (found.conversationId !== String(req.query.conversation_id || '').trim()) {
      throw new ChatError(404, 'Message not found.');
    }
    answer(res, { message: store.messageView(found.message, userId) });
  }));

  // The conversation a native dialog asks for, once the caller's right to it
  // is decided: here, that they (or the page they act as) belong to it (404
  // unknown, 403 otherwise).
  const nativeConversationFor = (req, actor) =>
    store.requireConversation(String(req.query.conversation_id || ''), actor);

  router.get('/chat/native/conversation', handle((req, res, member, userId) => {
    const actor = pageQueryActor(req, userId);
    const c = nativeConversationFor(req, actor);
    answer(res, { conversation: store.detailView(c, actor, state.members) });
  }));

  router.get(rel('chatReactionTypes'), handle((req, res) => answer(res, state.fixtures.chatReactionTypes || { items: [] })));
  router.get(rel('chatStickers'), handle((req, res) => answer(res, state.fixtures.chatStickers || { items: [] })));

  router.get(rel('chatShared'), handle((req, res, member, userId) => {
    const conversationId = String(req.query.conversation_id || '');
    store.requireConversation(conversationId, userId);
    const fixture = state.fixtures.chatSharedMedia?.[conversationId];
    const category = String(req.query.category || '').trim();
    const offset = offsetOf(req) || 0;
    const limit = optionalInt(req.query.limit) || 50;
    const every = sharedItemsOf(conversationId, fixture?.items || []);
    const all = every.filter((item) => inSharedCategory(item.type, category));
    const items = all.slice(offset, offset + limit);
    const hasMore = offset + items.length < all.length;
    answer(res, {
      ...(fixture || {}),
      ...(fixture ? { counts: sharedCounts(every), total_count: all.length } : {}),
      conversation_id: conversationId,
      category: category || fixture?.category || 'all',
      items,
      offset,
      limit,
      next_offset: hasMore ? offset + items.length : null,
      has_more: hasMore,
    });
  }));

  router.get('/chat/gifs', handle((req, res) => {
    const q = String(req.query.query || '').trim().toLowerCase();
    const tab = String(req.query.tab || 'trending');
    const gifs = state.fixtures.gifLibrary?.items || [];
    const items = gifs
      .filter((g) => (q ? `${g.title} ${(g.tags || []).join(' ')}`.toLowerCase().includes(q) : tab !== 'trending' || g.trending))
      .map(({ tags: _tags, trending: _trending, ...g }) => g);
    answer(res, { items, tab });
  }));

  // ---- changes --------------------------------------------------------------

  // A send on the HTTP road: the workspace's "chatMessage" and the pages
  // inbox's "/chat/native/send" land in the same store, under the same
  // refusals (a blocked pair, an account that takes no messages).
  const sendMessage = handle((req, res, member, userId) => {
    const body = { ...(req.body || {}) };
    const context = pageSendContext(store, member, body, state.members);
    const { conversation, stored } = store.send(member, body, state.members, origin(), context);
    const forSender = store.messageView(stored, stored.author);
    for (const id of conversation.members) {
      // Nothing from a blocked member reaches the one who blocked them (groups included).
      if (id !== stored.author && !state.blocks?.between(id, userId)) {
        broadcast([id], 'event_server_new_message',
          withOrigin({ conversation_id: conversation.id, message: store.messageView(stored, id) }, origin()));
      }
    }
    answer(res, {
      conversation_id: conversation.id,
      last_message_id: stored.id,
      last_message: forSender,
      time: forSender.time,
      time_ago: forSender.time_ago,
      // The sender's socket relays the receipt (a text the site issued).
      realtime: { receipt: state.issueReceipt?.(userId, conversation.id, stored.id) ?? '' },
    });
  });
  router.post(rel('chatMessage'), sendMessage);
  router.post('/chat/native/send', sendMessage);

  router.post(`${rel('chatMessage')}/:id/edit`, handle((req, res, member, userId) => {
    const found = store.edit(userId, req.params.id, req.body?.message);
    broadcast(store.membersOf(found.conversationId), 'event_server_message_updated',
      { conversation_id: found.conversationId, message_id: found.message.id });
    answer(res, { message: store.messageView(found.message, userId) });
  }));

  router.delete(`${rel('chatMessage')}/:id`, handle((req, res, member, userId) => {
    const found = store.remove(userId, req.params.id);
    broadcast(store.membersOf(found.conversationId), 'event_server_message_deleted',
      { conversation_id: found.conversationId, message_id: found.message.id });
    answer(res, { message_id: found.message.id });
  }));

  router.post(rel('chatReactionReact'), handle((req, res, member, userId) => {
    const body = req.body || {};
    const found = store.react(userId, body.message_id, body.reaction, body.do,
      state.fixtures.chatReactionTypes?.items || []);
    broadcast(store.membersOf(found.conversationId), 'event_server_message_reacted',
      { conversation_id: found.conversationId, message_id: found.message.id, reaction: body.reaction, do: body.do,
        user_id: userId });
    answer(res, { message: store.messageView(found.message, userId) });
  }));

  router.delete(`${rel('chatConversation')}/:id`, handle((req, res, member, userId) => {
    store.deleteConversation(userId, req.params.id);
    answer(res, { conversation_id: req.params.id });
  }));

  for (const action of ['archive', 'unarchive', 'pin', 'unpin']) {
    router.post(`${rel('chatConversation')}/:id/${action}`, handle((req, res, member, userId) => {
      const c = store.mark(userId, req.params.id, action);
      answer(res, { conversation_id: c.id, ...c.marks.get(userId) });
    }));
  }

  for (const action of ['pin', 'unpin']) {
    router.post(`/chat/native/${action}`, handle((req, res, member, userId) => {
      const body = req.body || {};
      // A participant pins: a member, or a page's manager acting as the page.
      const actor = store.actorFor(userId, body.conversation_id, body.as_page === true);
      const c = store.pin(actor, body.conversation_id, action === 'pin' ? body.message_id ?? null : null);
      broadcast(c.members, 'event_server_pinned',
        { conversation_id: c.id, message_id: c.pinnedMessageId, do: action, user_id: userId });
      answer(res, { conversation_id: c.id, pinned_message_id: c.pinnedMessageId });
    }));
  }

  for (const action of ['rename', 'add', 'remove']) {
    router.post(`/chat/native/group/${action}`, handle((req, res, member, userId) => {
      const before = store.membersOf(req.body?.conversation_id);
      const c = store.group(userId, req.body?.conversation_id, action, req.body || {}, state.members);
      broadcast([...new Set([...before, ...c.members])], 'event_server_conversation_updated',
        { conversation_id: c.id, action, user_id: userId });
      answer(res, { conversation: store.detailView(c, userId, state.members) });
    }));
  }

  return router;
}

// Test controls under /__test/chat (only with --test-controls).
export function chatControls(state) {
  const router = express.Router();
  // Adds {count} generated conversations for the member {user_id} (paging).
  router.post('/chat/generate', (req, res) => {
    const userId = String(req.body?.user_id || '');
    const count = Number(req.body?.count);
    if (!state.members.find(userId)) return res.status(404).json({ ok: false, error: 'No such member.' });
    if (!Number.isInteger(count) || count < 1 || count > 1000) {
      return res.status(400).json({ ok: false, error: 'count must be a whole number from 1 to 1000.' });
    }
    res.json({ ok: true, conversation_ids: state.chat.generateConversations(userId, count) });
  });
  // The chat requests the server saw since the last reset (or the last clear).
  router.post('/chat/requests', (req, res) => {
    const requests = state.chatRequests || [];
    if (req.body?.clear) state.chatRequests = [];
    res.json({ ok: true, requests });
  });
  return router;
}
