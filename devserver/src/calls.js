// The site's calls: one store that the HTTP routes and the socket handlers
// share. A call rings until the callee answers or declines, the caller
// cancels, or the ring time runs out (missed); an answered call runs until
// either party ends it. Each call has a channel "call-<id>" on the call
// relay, and each party joins it as its own user id with a channel token
// minted for that uid.
//
// Only the two parties may read a call or act on it (403 for anyone else);
// the caller cancels, the callee answers or declines, either ends. Ending a
// call that has already finished changes nothing. Every change is told to
// both parties' sockets as "event_server_call_<status>" with
// {"type": "call", "call_id", "status"}.
import express from 'express';
import { API_BASE, ENDPOINTS } from './endpoints.js';
import { fail, ok } from './envelope.js';

export const RING_MS = 45_000;
export const TOKEN_SECONDS = 3600;
const OPEN = new Set(['ringing', 'answered']);
const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);
const idText = (value) => (value === null || value === undefined ? '' : String(value).trim());
const pad = (n) => String(n).padStart(2, '0');
const stamp = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

export class CallError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export class CallStore {
  // members: the fixture members; mint({channel, uid, ttlSeconds}) -> {token, expiresAt};
  // appId() -> the relay's app id; notify(userIds, event, payload);
  // isOnline(userId) -> whether the member has a realtime socket;
  // conversationMembers(id) -> member ids, or null when there is no such conversation.
  constructor({ members, mint, appId, notify, isOnline, conversationMembers, historyFixtures }) {
    Object.assign(this, { members, mint, appId, notify, isOnline, conversationMembers });
    this.historyFixtures = historyFixtures || {};
    this.calls = new Map();
    this.reset();
  }

  reset() {
    for (const call of this.calls?.values() || []) clearTimeout(call.ringTimer);
    this.calls = new Map();
    this.nextId = 700;
    this.ringMs = RING_MS;
    this.tokenSeconds = TOKEN_SECONDS;
  }

  // The call the member is a party of, or a refusal.
  requireParty(callId, userId) {
    const call = this.calls.get(idText(callId));
    if (!call) throw new CallError(404, 'No such call.');
    if (call.caller !== String(userId) && call.callee !== String(userId)) {
      throw new CallError(403, 'You are not a party to this call.');
    }
    return call;
  }

  // Checks who may be called, before anything is created: a member, not oneself.
  requireCallee(callerId, calleeId) {
    const callee = this.members.find(idText(calleeId));
    if (!callee) throw new CallError(404, 'No such member.');
    if (String(callee.user_id) === String(callerId)) throw new CallError(400, 'You cannot call yourself.');
    return callee;
  }

  openCallOf(userId) {
    for (const call of this.calls.values()) {
      if (OPEN.has(call.status) && (call.caller === String(userId) || call.callee === String(userId))) return call;
    }
    return null;
  }

  // A new ringing call, or {refusal} ("recipient_offline" only when the
  // callee must be online, "caller_busy", "recipient_busy").
  create(callerId, calleeId, { video = false, conversationId = null, requireOnline = false } = {}) {
    const callee = this.requireCallee(callerId, calleeId);
    const caller = String(callerId);
    const to = String(callee.user_id);
    if (this.blocks?.between(caller, to)) throw new CallError(403, 'You cannot call this user.');
    const conversation = idText(conversationId);
    if (conversation) {
      const members = (this.conversationMembers(conversation) || []).map(String);
      if (!members.includes(caller)) throw new CallError(403, 'You are not a member of this conversation.');
      if (!members.includes(to)) throw new CallError(400, 'The recipient is not in this conversation.');
    }
    if (this.openCallOf(caller)) return { refusal: 'caller_busy' };
    if (this.openCallOf(to)) return { refusal: 'recipient_busy' };
    if (requireOnline && !this.isOnline(to)) return { refusal: 'recipient_offline' };
    const id = String(++this.nextId);
    const call = {
      id,
      caller,
      callee: to,
      video: !!video,
      conversationId: conversation || null,
      status: 'ringing',
      channel: `call-${id}`,
      tokens: new Map(),
      createdAt: Date.now(),
      answeredAt: null,
      endedAt: null,
      heartbeats: new Map(),
    };
    this.calls.set(id, call);
    call.ringTimer = setTimeout(() => {
      if (call.status === 'ringing') this.#change(call, 'missed');
    }, this.ringMs);
    call.ringTimer.unref?.();
    this.#tell(call);
    return { call };
  }

  // answer | cancel | decline | end, by a party of the call.
  act(userId, callId, action) {
    const call = this.requireParty(callId, userId);
    const isCaller = call.caller === String(userId);
    if (action === 'answer') {
      if (isCaller) throw new CallError(403, 'Only the person called can answer.');
      if (call.status !== 'ringing') throw new CallError(409, 'This call is no longer ringing.');
      call.answeredAt = Date.now();
      this.#change(call, 'answered');
      return call;
    }
    if (action === 'cancel' && !isCaller) throw new CallError(403, 'Only the caller can cancel this call.');
    if (action === 'decline' && isCaller) throw new CallError(403, 'Only the person called can decline.');
    if (!['cancel', 'decline', 'end'].includes(action)) throw new CallError(400, 'Unknown call action.');
    if (call.status === 'ringing') this.#change(call, isCaller ? 'canceled' : 'declined');
    else if (call.status === 'answered') this.#change(call, 'ended');
    return call;
  }

  heartbeat(userId, callId) {
    const call = this.requireParty(callId, userId);
    call.heartbeats.set(String(userId), Date.now());
    return call;
  }

  // A fresh channel token for the member; refused once the call is over.
  renewToken(userId, callId) {
    const call = this.requireParty(callId, userId);
    if (!OPEN.has(call.status)) throw new CallError(409, 'This call has ended.');
    return this.#tokenFor(call, userId, true);
  }

  // The ringing call that waits for this member, if any.
  incomingFor(userId) {
    for (const call of this.calls.values()) {
      if (call.status === 'ringing' && call.callee === String(userId)) return call;
    }
    return null;
  }

  // The call as one party sees it; the channel token only while it is open.
  view(call, userId) {
    const me = String(userId);
    const other = call.caller === me ? call.callee : call.caller;
    const member = this.members.find(other) || {};
    const open = OPEN.has(call.status);
    return {
      type: call.video ? 'video' : 'audio',
      call_id: Number(call.id),
      status: call.status,
      is_video_call: call.video,
      conversation_id: call.conversationId === null ? null : Number(call.conversationId),
      caller_id: Number(call.caller),
      callee_id: Number(call.callee),
      is_ingoing: call.callee === me,
      channel: call.channel,
      rtc_token: open ? this.#tokenFor(call, me).token : '',
      agora_app_id: this.appId(),
      uid: Number(me),
      remote_uid: Number(other),
      counterparty: {
        user_id: Number(other),
        user_name: member.user_name || '',
        user_fullname: [member.user_firstname, member.user_lastname].filter(Boolean).join(' '),
        user_picture: member.user_picture || '',
      },
      created_at: new Date(call.createdAt).toISOString(),
      answered_at: call.answeredAt ? new Date(call.answeredAt).toISOString() : null,
      ended_at: call.endedAt ? new Date(call.endedAt).toISOString() : null,
    };
  }

  // The member's calls, newest first, then the fixture rows.
  history(userId) {
    const me = String(userId);
    const own = [...this.calls.values()]
      .filter((c) => c.caller === me || c.callee === me)
      .sort((a, b) => b.createdAt - a.createdAt)
      .map((c) => {
        const { counterparty } = this.view(c, me);
        return {
          call_id: Number(c.id),
          is_video_call: c.video,
          is_missed_call: c.callee === me && c.status === 'missed',
          is_ingoing: c.callee === me,
          answered: c.answeredAt !== null,
          declined: c.status === 'declined',
          time: stamp(c.createdAt),
          time_ago: 'just now',
          counterparty,
        };
      });
    return [...own, ...(this.historyFixtures[me] || [])];
  }

  #tokenFor(call, userId, fresh = false) {
    const me = String(userId);
    const held = call.tokens.get(me);
    if (!fresh && held && held.expiresAt > Date.now()) return held;
    const minted = this.mint({ channel: call.channel, uid: Number(me), ttlSeconds: this.tokenSeconds });
    call.tokens.set(me, minted);
    return minted;
  }

  #change(call, status) {
    call.status = status;
    clearTimeout(call.ringTimer);
    if (!OPEN.has(status)) call.endedAt = Date.now();
    this.#tell(call);
  }

  #tell(call) {
    this.notify([call.caller, call.callee], `event_server_call_${call.status}`,
      { type: 'call', call_id: Number(call.id), status: call.status });
  }
}

export function callsRouter(state) {
  const isOnline = (userId) => {
    const io = state.io;
    if (!io) return false;
    for (const socket of io.of('/').sockets.values()) {
      if (String(socket.data.member?.user_id) === String(userId)) return true;
    }
    return false;
  };
  const store = new CallStore({
    members: state.members,
    mint: (options) => state.rtc.mint(options),
    appId: () => state.rtc.appId(),
    notify: (userIds, event, payload) => {
      for (const id of new Set(userIds.map(String))) state.io?.to(`member:${id}`).emit(event, payload);
    },
    isOnline,
    conversationMembers: (id) => (state.chat ? state.chat.membersOf(id) : null),
    historyFixtures: state.fixtures.callHistory,
  });
  state.calls = store;
  store.blocks = state.blocks;
  state.resetHooks.push(() => store.reset());
  if (state.testControls) (state.controlRouters ||= []).push(callControls(state));

  const router = express.Router();
  // Runs a handler for the signed-in member; store refusals become envelopes.
  const handle = (fn) => (req, res) => {
    if (state.testControls) {
      // Recorded with the chat requests (the "chat/requests" control).
      (state.chatRequests ||= []).push({ method: req.method, url: req.originalUrl, path: req.path, query: req.query,
        body: req.body ?? null });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    try {
      fn(req, res, String(member.user_id));
    } catch (error) {
      if (res.headersSent) return;
      if (error instanceof CallError) return fail(res, error.status, error.message);
      fail(res, 500, `Internal error: ${error.message}`);
    }
  };
  const callIdOf = (req) => {
    const id = idText(req.method === 'GET' ? req.query.call_id : req.body?.call_id);
    if (!id) throw new CallError(400, 'A call id is required.');
    return id;
  };

  router.post(rel('chatCallStart'), handle((req, res, userId) => {
    const body = req.body || {};
    const video = body.is_video_call === true || String(body.type || '').toLowerCase() === 'video';
    const created = store.create(userId, body.to_user_id, { video, conversationId: body.conversation_id });
    if (created.refusal) return fail(res, 409, 'One of the users is already in another call.');
    ok(res, store.view(created.call, userId));
  }));
  for (const [key, action] of [['chatCallAnswer', 'answer'], ['chatCallCancel', 'cancel'],
    ['chatCallDecline', 'decline'], ['chatCallEnd', 'end']]) {
    router.post(rel(key), handle((req, res, userId) => {
      ok(res, store.view(store.act(userId, callIdOf(req), action), userId));
    }));
  }
  router.get(rel('chatCallSettings'), handle((req, res) => ok(res, { agora_app_id: state.rtc.appId() })));
  const readState = handle((req, res, userId) => ok(res, store.view(store.requireParty(callIdOf(req), userId), userId)));
  router.get(rel('chatCallCheckResponse'), readState);
  router.get('/chat/calls/state', readState);
  router.get(rel('chatCallCheckNew'), handle((req, res, userId) => {
    const call = store.incomingFor(userId);
    ok(res, call ? store.view(call, userId) : {});
  }));
  router.post('/chat/calls/token', handle((req, res, userId) => {
    const call = store.requireParty(callIdOf(req), userId);
    const minted = store.renewToken(userId, call.id);
    ok(res, { call_id: Number(call.id), channel: call.channel, uid: Number(userId), token: minted.token,
      expires_at: minted.expiresAt });
  }));
  router.post('/chat/calls/update', handle((req, res, userId) => {
    ok(res, store.view(store.heartbeat(userId, callIdOf(req)), userId));
  }));
  // Media addresses in the history fixtures carry "{origin}".
  router.get(rel('chatCalls'), handle((req, res, userId) => {
    ok(res, JSON.parse(JSON.stringify({ items: store.history(userId) }).replaceAll('{origin}', state.origin)));
  }));
  return router;
}

// Test controls under /__test/calls (only with --test-controls).
export function callControls(state) {
  const router = express.Router();
  router.use(express.json());
  // {clear, ring_ms, token_ttl_seconds}: clear drops every call (sessions
  // stay); the ring time and channel token life apply to calls created from
  // now on; missing keys stay as they are.
  router.post('/calls', (req, res) => {
    const b = req.body || {};
    if (b.clear) state.calls.reset();
    if ('ring_ms' in b) state.calls.ringMs = Number(b.ring_ms);
    if ('token_ttl_seconds' in b) state.calls.tokenSeconds = Number(b.token_ttl_seconds);
    res.json({ ok: true });
  });
  // Every call with its parties, status and heartbeats.
  router.post('/calls/list', (req, res) => {
    res.json({
      ok: true,
      calls: [...state.calls.calls.values()].map((c) => ({
        call_id: c.id, caller: c.caller, callee: c.callee, status: c.status, video: c.video, channel: c.channel,
        heartbeats: Object.fromEntries(c.heartbeats),
      })),
    });
  });
  return router;
}
