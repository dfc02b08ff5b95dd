// The realtime side of the site: the bootstrap that describes the socket
// endpoint, a socket.io 4 server on the same HTTPS server (path /socket.io)
// that authenticates the "jwt" query, welcomes, relays typing and seen marks
// with the name lists the members see, relays send receipts, and carries the
// authorised, acknowledged chat and call actions (calls themselves live in the
// call store, calls.js).
//
// Chat data proper (conversations, messages) belongs to the chat store of the
// chat routes: socket actions change it exactly as their HTTP twins do. This
// module keeps the one-use grants of the authorise and prepare steps, the
// finalize tokens, and a fallback membership map for when no chat store is
// loaded.
import express from 'express';
import { randomBytes } from 'node:crypto';
import { Server } from 'socket.io';
import { fail, ok, route } from './envelope.js';
import { decodeInboxPayload, pageSendContext } from './routes/pages.js';

const CHAT_ACTIONS = {
  event_client_react_message: 'event_server_message_reacted',
  event_client_delete_message: 'event_server_message_deleted',
  event_client_pin_message: 'event_server_pinned',
  event_client_conversation_rename: 'event_server_conversation_updated',
  event_client_conversation_add: 'event_server_conversation_updated',
  event_client_conversation_remove: 'event_server_conversation_updated',
};
const SEND_MESSAGE = 'event_client_send_message';
// Call events and the action each is in the call store (the store tells both
// parties of every change).
const CALL_EVENTS = {
  event_client_create_call: 'create',
  event_client_answer_call: 'answer',
  event_client_cancel_call: 'cancel',
  event_client_decline_call: 'decline',
  event_client_end_call: 'end',
};

// Conversation id -> member ids, unless the fixtures describe conversations.
function conversationMembers(fixtures) {
  const map = new Map([
    ['1', ['1001', '1002']],
    ['2', ['1001', '1002', '1003']],
    ['3', ['1001', '1003']],
  ]);
  for (const c of fixtures?.conversations?.conversations || fixtures?.conversations?.items || []) {
    const id = String(c.conversation_id ?? c.id ?? '');
    const members = (c.members || c.member_ids || []).map((m) => String(typeof m === 'object' ? m.user_id : m));
    if (id && members.length) map.set(id, members);
  }
  return map;
}

function defaults() {
  return {
    disabled: false,
    refuseValidation: false,
    withholdWelcome: false,
    errorBeforeWelcome: false,
    version: '5.0.1',
    bootstrapPatch: null, // merged into the bootstrap data
    ack: { mode: 'normal', delayMs: 0, value: null }, // normal | none | value
    prepareData: null, // replaces the prepare answer's data
    authorizeData: null, // replaces the chat authorise answer's data
    callsData: null, // replaces the call authorise answer's data
    received: [], // every client event: { user_id, event, args, ack }
    grants: new Map(), // grant -> { user_id, event }
    sends: new Map(), // finalize token -> { user_id, grant, message_id, conversation_id }
    receipts: new Map(), // receipt text -> { user_id, conversation_id, message_id }
    typing: new Map(), // conversation id -> Set of member ids typing there
    seen: new Map(), // conversation id -> Map of member id -> newest message id they have seen
    nextMessageId: 5000,
  };
}

export function realtimeRouter(state) {
  const rt = defaults();
  const members = conversationMembers(state.fixtures);
  state.realtime = rt;
  let io = null;

  const reset = () => {
    const fresh = defaults();
    for (const key of Object.keys(fresh)) rt[key] = fresh[key];
    if (io) for (const socket of io.of('/').sockets.values()) socket.disconnect(true);
  };
  state.resetHooks.push(reset);

  const grant = (userId, event, extra = {}) => {
    const token = randomBytes(12).toString('hex');
    rt.grants.set(token, { user_id: String(userId), event, ...extra });
    return token;
  };
  const takeGrant = (token, userId, event) => {
    const entry = rt.grants.get(String(token || ''));
    if (!entry || entry.user_id !== String(userId) || entry.event !== event) return null;
    rt.grants.delete(String(token));
    return entry;
  };
  // Membership comes from the chat store when the chat routes are loaded
  // (they are, on the real site); the small map above stands in otherwise.
  const membersOf = (conversationId) =>
    state.chat ? state.chat.membersOf(String(conversationId)) || [] : members.get(String(conversationId)) || [];
  const inConversation = (conversationId, userId) => membersOf(conversationId).map(String).includes(String(userId));
  // Who acts in a conversation: the member, or the page they manage when
  // they act as it; null when neither may.
  const actorOf = (conversationId, userId, asPage) => {
    if (asPage !== true || !state.chat) return inConversation(conversationId, userId) ? String(userId) : null;
    try {
      return state.chat.actorFor(userId, conversationId, true);
    } catch {
      return null;
    }
  };
  // Nothing a member sends reaches one who blocks them or whom they block.
  const blockedPair = (a, b) => state.blocks?.between(String(a), String(b)) ?? false;
  // Sends each other member of the conversation its own view of an event.
  const toEachOther = (conversationId, userId, name, payloadFor) => {
    if (!io) return;
    for (const id of membersOf(conversationId)) {
      if (String(id) !== String(userId) && !blockedPair(id, userId)) io.to(`member:${id}`).emit(name, payloadFor(String(id)));
    }
  };
  // Sends an event to the sockets of the conversation's other members.
  const toOthers = (conversationId, userId, name, payload) => toEachOther(conversationId, userId, name, () => payload);
  // The name lists a member sees: the first names of the others, in member order.
  const firstNames = (ids, viewerId) => [...ids]
    .filter((id) => String(id) !== String(viewerId))
    .map((id) => state.members.find(id)?.user_firstname || '')
    .filter(Boolean);
  // Who is typing, as names alone: the client words the line around them.
  const typingLine = (conversationId, viewerId) =>
    firstNames(rt.typing.get(String(conversationId)) || [], viewerId).join(', ');
  const newestMessageId = (conversationId) => {
    const list = state.chat?.messages.get(String(conversationId)) || [];
    return list.length ? String(list[list.length - 1].id) : '';
  };
  // Who has seen the conversation's newest message.
  const seenLine = (conversationId, viewerId) => {
    const marks = rt.seen.get(String(conversationId)) || new Map();
    const newest = newestMessageId(conversationId);
    const ids = [...marks].filter(([, messageId]) => messageId === newest).map(([id]) => id);
    return firstNames(ids, viewerId).join(', ');
  };
  const markSeen = (conversationId, actor) => {
    const marks = rt.seen.get(String(conversationId)) || new Map();
    marks.set(String(actor), newestMessageId(conversationId));
    rt.seen.set(String(conversationId), marks);
  };
  state.markSeen = markSeen;
  // A receipt for a message sent over HTTP, relayed later by the sender's socket.
  state.issueReceipt = (userId, conversationId, messageId) => {
    const receipt = randomBytes(16).toString('hex');
    rt.receipts.set(receipt, { user_id: String(userId), conversation_id: String(conversationId), message_id: String(messageId) });
    return receipt;
  };

  // Applies a socket chat action to the chat store, as the HTTP road does.
  // Returns the members to tell (before and after the change) or throws.
  const applyChatAction = (event, userId, args) => {
    const chat = state.chat;
    if (!chat) return null;
    const reactionTypes = state.fixtures.chatReactionTypes?.items || [];
    switch (event) {
      case 'event_client_react_message': {
        const found = chat.react(userId, args.message_id, args.reaction, args.do ?? 'react', reactionTypes);
        return { conversationId: found.conversationId, members: chat.membersOf(found.conversationId) };
      }
      case 'event_client_delete_message': {
        const found = chat.remove(userId, args.message_id);
        return { conversationId: found.conversationId, members: chat.membersOf(found.conversationId) };
      }
      case 'event_client_pin_message': {
        const unpin = args.do === 'unpin';
        const c = chat.pin(userId, args.conversation_id, unpin ? null : args.message_id ?? null);
        return { conversationId: c.id, members: c.members };
      }
      default: {
        const action = { event_client_conversation_rename: 'rename', event_client_conversation_add: 'add',
          event_client_conversation_remove: 'remove' }[event];
        const before = chat.membersOf(args.conversation_id) || [];
        const c = chat.group(userId, args.conversation_id, action, args, state.members);
        return { conversationId: c.id, members: [...new Set([...before, ...c.members])] };
      }
    }
  };
  // Carries out an authorised call event in the call store; the answer is
  // always an object: {status, call_id} or {status: "error", message}. A
  // start to a member without a socket, or while either party is in a call,
  // creates nothing and answers the reason as its status.
  const callAction = (action, userId, payload) => {
    const { grant: _grant, ...args } = payload || {};
    try {
      if (action === 'create') {
        const created = state.calls.create(userId, args.id,
          { video: String(args.type || '').toLowerCase() === 'video', conversationId: args.conversation_id,
            requireOnline: true });
        if (created.refusal) return { status: created.refusal };
        return { status: created.call.status, call_id: Number(created.call.id) };
      }
      const call = state.calls.act(userId, args.id ?? args.call_id, action);
      return { status: call.status, call_id: Number(call.id) };
    } catch (error) {
      return { status: 'error', message: error.message };
    }
  };
  // Answers an acknowledged event the way the test controls ask.
  const answer = (ack, value) => {
    if (typeof ack !== 'function') return;
    const { mode, delayMs } = rt.ack;
    if (mode === 'none') return;
    const reply = mode === 'value' ? rt.ack.value : value;
    if (delayMs > 0) setTimeout(() => ack(reply), delayMs);
    else ack(reply);
  };

  const attach = (server) => {
    io = new Server(server, { path: '/socket.io', transports: ['websocket'], serveClient: false });
    rt.io = io;
    state.io = io;
    io.use((socket, next) => {
      const member = state.members.memberForToken(socket.handshake.query.jwt);
      if (!member) return next(new Error('Your session has expired. Please sign in again.'));
      socket.data.member = member;
      next();
    });
    io.on('connection', (socket) => {
      const member = socket.data.member;
      const userId = String(member.user_id);
      const who = { user_id: userId, user_name: member.user_name };
      socket.join(`member:${userId}`);
      // A page's manager hears what reaches the page.
      for (const page of state.chat?.managedPages(userId) || []) socket.join(`member:page:${page.page_id}`);
      if (state.testControls) {
        state.activity?.add({ kind: 'socket_opened', user_id: userId });
        socket.on('disconnect', () => state.activity?.add({ kind: 'socket_closed', user_id: userId }));
      }
      socket.onAny((event, ...args) => {
        const ack = typeof args[args.length - 1] === 'function';
        rt.received.push({ user_id: userId, event, args: ack ? args.slice(0, -1) : args, ack });
      });
      if (rt.errorBeforeWelcome) socket.emit('event_server_error', { message: 'Injected server error.' });
      else if (!rt.withholdWelcome) socket.emit('event_server_welcome', { ...who, socket_id: socket.id });

      socket.on('event_client_open_thread', (payload) => {
        socket.data.openThread = payload?.conversation_id ?? null;
      });
      socket.on('event_client_typing', (payload) => {
        const id = payload?.conversation_id;
        const actor = actorOf(id, userId, payload?.as_page);
        if (!actor) return;
        const typing = payload.is_typing === true;
        const set = rt.typing.get(String(id)) || new Set();
        if (typing) set.add(actor);
        else set.delete(actor);
        rt.typing.set(String(id), set);
        toEachOther(id, actor, 'event_server_typing', (viewerId) => ({ conversation_id: Number(id), is_typing: typing,
          as_page: payload.as_page === true, ...who, typing_name_list: typingLine(id, viewerId) }));
      });
      socket.on('event_client_seen', (payload) => {
        for (const id of Array.isArray(payload?.ids) ? payload.ids : []) {
          const actor = actorOf(id, userId, payload?.as_page);
          if (!actor) continue;
          markSeen(id, actor);
          toEachOther(id, actor, 'event_server_seen',
            (viewerId) => ({ conversation_id: Number(id), ...who, seen_name_list: seenLine(id, viewerId) }));
        }
      });
      // A receipt of an HTTP send, relayed by its sender: the other members learn of the message.
      socket.on('tessaryn_event', (payload) => {
        const receipt = typeof payload?.receipt === 'string' ? rt.receipts.get(payload.receipt) : null;
        if (!receipt || receipt.user_id !== userId) return;
        rt.receipts.delete(payload.receipt);
        toOthers(receipt.conversation_id, userId, 'tessaryn_event', { type: 'message',
          conversation_id: receipt.conversation_id, message_id: receipt.message_id, action: 'sent', ...who });
      });

      for (const [event, serverEvent] of Object.entries(CHAT_ACTIONS)) {
        socket.on(event, (payload, ack) => {
          const entry = takeGrant(payload?.grant, userId, event);
          if (!entry) {
            return answer(ack, { status: 'error', message: 'This action was not authorised.' });
          }
          const { grant: _grant, ...args } = payload;
          const actor = entry.actor ?? userId;
          let applied;
          try {
            applied = applyChatAction(event, actor, args);
          } catch (error) {
            return answer(ack, { status: 'error', message: error.message });
          }
          if (applied) {
            for (const id of applied.members) {
              if (String(id) !== actor && !blockedPair(id, userId)) {
                io.to(`member:${id}`).emit(serverEvent, { ...args, conversation_id: applied.conversationId, ...who });
              }
            }
          } else if (args.conversation_id !== undefined) {
            toOthers(args.conversation_id, userId, serverEvent, { ...args, ...who });
          }
          answer(ack, { status: 'success', event, ...args });
        });
      }

      socket.on(SEND_MESSAGE, (payload, ack) => {
        // The pages inbox sends its own body, without a prepared grant: it
        // passes the same checks as its HTTP twin, "/chat/native/send".
        if (payload && typeof payload === 'object' && payload.grant === undefined && typeof payload.as_page === 'boolean'
          && state.chat) {
          let result;
          try {
            const body = decodeInboxPayload(payload);
            const context = pageSendContext(state.chat, member, body, state.members);
            result = state.chat.send(member, body, state.members, state.origin, context);
          } catch (error) {
            return answer(ack, { status: 'error', message: error.message });
          }
          const { conversation, stored } = result;
          for (const id of conversation.members) {
            if (String(id) !== stored.author && !blockedPair(id, userId)) {
              io.to(`member:${id}`).emit('event_server_new_message',
                { conversation_id: conversation.id, message: state.chat.messageView(stored, String(id)) });
            }
          }
          return answer(ack, { status: 'success', conversation_id: conversation.id, last_message_id: Number(stored.id),
            last_message: state.chat.messageView(stored, stored.author) });
        }
        const entry = takeGrant(payload?.grant, userId, SEND_MESSAGE);
        if (!entry) return answer(ack, { status: 'error', message: 'This send was not prepared.' });
        const send = rt.sends.get(entry.finalize_token);
        const { grant: _grant, ...body } = payload;
        if (state.chat) {
          // The message lands in the same store the HTTP road writes to.
          let result;
          try {
            result = state.chat.send(member, body, state.members, state.origin);
          } catch (error) {
            return answer(ack, { status: 'error', message: error.message });
          }
          const { conversation, stored } = result;
          const messageId = Number(stored.id);
          if (send) Object.assign(send, { message_id: messageId, conversation_id: conversation.id });
          for (const id of conversation.members) {
            if (String(id) !== userId && !blockedPair(id, userId)) {
              io.to(`member:${id}`).emit('event_server_new_message',
                { conversation_id: conversation.id, message: state.chat.messageView(stored, String(id)) });
            }
          }
          return answer(ack, { status: 'success', conversation_id: conversation.id, last_message_id: messageId,
            last_message: state.chat.messageView(stored, userId) });
        }
        const messageId = ++rt.nextMessageId;
        if (send) send.message_id = messageId;
        const message = {
          message_id: messageId,
          conversation_id: payload.conversation_id ?? null,
          text: payload.text ?? payload.message ?? '',
          client_request_id: payload.client_request_id,
          user_id: userId,
        };
        if (message.conversation_id !== null) {
          toOthers(message.conversation_id, userId, 'event_server_new_message', { ...message, ...who });
        }
        answer(ack, { status: 'success', last_message_id: messageId, last_message: message });
      });

      for (const [event, action] of Object.entries(CALL_EVENTS)) {
        socket.on(event, (payload, ack) => {
          const entry = takeGrant(payload?.grant, userId, event);
          if (!entry) return answer(ack, { status: 'error', message: 'This call action was not authorised.' });
          answer(ack, callAction(action, userId, payload));
        });
      }
    });
  };
  (state.onListen ||= []).push(attach);
  if (state.testControls) (state.controlRouters ||= []).push(realtimeControls(state));

  const router = express.Router();

  router.post('/app/realtime/bootstrap', route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    if (rt.disabled) return ok(res, { enabled: false, kovrat_version: rt.version });
    const origin = new URL(state.origin);
    const port = Number(origin.port || 443);
    const data = {
      enabled: true,
      protocol: 2,
      driver: 'kovrat',
      product: 'api-addon-parlohaus',
      url: `https://${origin.hostname}:${port}`,
      port,
      path: '/socket.io',
      kovrat_version: rt.version,
    };
    if (rt.refuseValidation) data.driver = 'unexpected';
    ok(res, { ...data, ...(rt.bootstrapPatch || {}) });
  }));

  router.post('/chat/native/authorize', route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    const event = req.body?.event;
    const args = req.body?.args;
    if (rt.authorizeData) return ok(res, rt.authorizeData);
    if (!Object.hasOwn(CHAT_ACTIONS, event)) return fail(res, 400, 'Unsupported chat action.');
    if (!args || typeof args !== 'object' || Array.isArray(args)) return fail(res, 400, 'Invalid action arguments.');
    let actor = String(member.user_id);
    if (args.as_page === true && state.chat) {
      try {
        actor = state.chat.actorFor(member.user_id, args.conversation_id, true);
      } catch (error) {
        return fail(res, error.status || 403, error.message);
      }
    } else if (args.conversation_id !== undefined && !inConversation(args.conversation_id, member.user_id)) {
      return fail(res, 403, 'You are not a member of this conversation.');
    }
    ok(res, { event, args: { ...args, grant: grant(member.user_id, event, { actor }) } });
  }));

  router.post('/chat/native/prepare', route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    const body = req.body || {};
    if (typeof body.client_request_id !== 'string' || !/^[0-9a-f]{32}$/.test(body.client_request_id)) {
      return fail(res, 400, 'A client request id is required.');
    }
    if (body.conversation_id !== undefined && !inConversation(body.conversation_id, member.user_id)) {
      return fail(res, 403, 'You are not a member of this conversation.');
    }
    try {
      state.chat?.checkSendAllowed(String(member.user_id), body);
    } catch (error) {
      return fail(res, error.status || 403, error.message);
    }
    if (rt.prepareData) return ok(res, rt.prepareData);
    const finalizeToken = randomBytes(16).toString('hex');
    const sendGrant = grant(member.user_id, SEND_MESSAGE, { finalize_token: finalizeToken });
    rt.sends.set(finalizeToken, { user_id: String(member.user_id), message_id: null, body });
    ok(res, {
      mode: 'kovrat',
      event: SEND_MESSAGE,
      args: { ...body, grant: sendGrant },
      finalize_token: finalizeToken,
    });
  }));

  router.post('/chat/native/finalize', route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    const token = String(req.body?.finalize_token || '');
    const send = rt.sends.get(token);
    const messageId = Number(req.body?.message_id);
    if (!send || send.user_id !== String(member.user_id) || send.message_id !== messageId) {
      return fail(res, 400, 'Invalid finalize token.');
    }
    rt.sends.delete(token);
    const conversationId = send.conversation_id ?? send.body.conversation_id ?? null;
    const stored = state.chat && conversationId !== null
      ? (state.chat.messages.get(String(conversationId)) || []).find((m) => String(m.id) === String(messageId))
      : null;
    ok(res, {
      message: stored ? state.chat.messageView(stored, String(member.user_id)) : {
        message_id: messageId,
        conversation_id: conversationId,
        text: send.body.text ?? send.body.message ?? '',
        client_request_id: send.body.client_request_id,
      },
      conversation_id: conversationId,
    });
  }));

  router.post('/chat/calls/authorize', route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    const event = req.body?.event;
    const args = req.body?.args;
    if (rt.callsData) return ok(res, rt.callsData);
    if (!Object.hasOwn(CALL_EVENTS, event)) return fail(res, 400, 'Unsupported call action.');
    if (!args || typeof args !== 'object' || Array.isArray(args)) return fail(res, 400, 'Invalid call arguments.');
    // Who may call whom, and who may act on a call, is checked before the grant.
    try {
      if (CALL_EVENTS[event] === 'create') state.calls.requireCallee(member.user_id, args.id);
      else state.calls.requireParty(args.id ?? args.call_id, member.user_id);
    } catch (error) {
      return fail(res, error.status || 400, error.message);
    }
    ok(res, { event, args: { ...args, grant: grant(member.user_id, event) } });
  }));

  return router;
}

// Test controls under /__test/realtime (only with --test-controls).
export function realtimeControls(state) {
  const router = express.Router();
  router.use(express.json());
  const rt = () => state.realtime;
  const sockets = (userId) => {
    const all = rt()?.io ? [...rt().io.of('/').sockets.values()] : [];
    return userId === undefined ? all : all.filter((s) => String(s.data.member?.user_id) === String(userId));
  };
  // Settings: { disabled, refuse_validation, withhold_welcome, error_before_welcome,
  // version, bootstrap_patch, ack: {mode, delay_ms, value}, prepare_data,
  // authorize_data, calls_data }; missing keys stay as they are.
  router.post('/realtime', (req, res) => {
    const b = req.body || {};
    const r = rt();
    if ('disabled' in b) r.disabled = !!b.disabled;
    if ('refuse_validation' in b) r.refuseValidation = !!b.refuse_validation;
    if ('withhold_welcome' in b) r.withholdWelcome = !!b.withhold_welcome;
    if ('error_before_welcome' in b) r.errorBeforeWelcome = !!b.error_before_welcome;
    if ('version' in b) r.version = b.version;
    if ('bootstrap_patch' in b) r.bootstrapPatch = b.bootstrap_patch;
    if ('ack' in b) {
      r.ack = { mode: b.ack?.mode || 'normal', delayMs: Number(b.ack?.delay_ms || 0), value: b.ack?.value ?? null };
    }
    if ('prepare_data' in b) r.prepareData = b.prepare_data;
    if ('authorize_data' in b) r.authorizeData = b.authorize_data;
    if ('calls_data' in b) r.callsData = b.calls_data;
    res.json({ ok: true });
  });
  // Drops the sockets of one member (or all) from the server side.
  router.post('/realtime/drop', (req, res) => {
    const list = sockets(req.body?.user_id);
    list.forEach((s) => s.disconnect(true));
    res.json({ ok: true, dropped: list.length });
  });
  // Sends a server event to one member's sockets (or all).
  router.post('/realtime/emit', (req, res) => {
    const list = sockets(req.body?.user_id);
    list.forEach((s) => s.emit(String(req.body?.event || ''), req.body?.payload ?? {}));
    res.json({ ok: true, sent: list.length });
  });
  // What the clients sent, and who is connected; {"clear": true} empties the record.
  router.post('/realtime/log', (req, res) => {
    res.json({
      ok: true,
      received: rt()?.received || [],
      connected: sockets().map((s) => ({ user_id: String(s.data.member?.user_id), open_thread: s.data.openThread ?? null })),
    });
    if (req.body?.clear && rt()) rt().received = [];
  });
  return router;
}
