// The call relay: a second socket.io server on the site's HTTPS server (path
// /rtc-signal) that admits the members of a call channel with their channel
// tokens and passes offers, answers and ICE candidates between them. Media
// flows directly between the two apps; only the signalling passes here.
//
// Tokens: base64url(JSON {app_id, channel, uid, expires_at}) + "." + the
// lower-case hex HMAC-SHA256 of that first part, keyed with a secret that
// only the server knows (never the signing secret the apps hold, or an app
// could mint its own tokens). Checked on join and on renewal.
//
// Client events (all acknowledged with {status: 'ok', ...} or
// {status: 'error', code, message}): rtc_join {channel, uid} (answer: uids
// already there), rtc_signal {to, kind: offer|answer|candidate, sdp |
// candidate + mline}, rtc_renew_token {token}, rtc_leave. Server events:
// rtc_peer_joined {uid}, rtc_peer_left {uid, reason: quit|dropped},
// rtc_signal {from, ...}, rtc_token_will_expire {channel, uid, expires_at}
// 30 s before the token runs out; at expiry the member is dropped.
import express from 'express';
import { createHmac, timingSafeEqual } from 'node:crypto';
import { Server } from 'socket.io';

export const RTC_PATH = '/rtc-signal';
export const MAX_MEMBERS = 2;
export const MAX_SDP_BYTES = 64 * 1024;
export const MAX_CANDIDATE_BYTES = 2048;
export const WARN_BEFORE_EXPIRY_MS = 30_000;
export const DEFAULT_TOKEN_SECONDS = 3600;
const CHANNEL_PATTERN = /^[A-Za-z0-9 !#$%&()+\-:;<=.>?@[\]^_{|}~,]{1,64}$/;

const b64url = (text) => Buffer.from(text, 'utf8').toString('base64url');
const sign = (secret, body) => createHmac('sha256', secret).update(body).digest('hex');

export function mintRtcToken(secret, { appId, channel, uid, ttlSeconds = DEFAULT_TOKEN_SECONDS, now = Date.now() }) {
  const expiresAt = now + ttlSeconds * 1000;
  const body = b64url(JSON.stringify({ app_id: appId, channel, uid: Number(uid), expires_at: expiresAt }));
  return { token: `${body}.${sign(secret, body)}`, expiresAt };
}

// The token's claims, or {code} when it is not one of ours.
export function readRtcToken(secret, token) {
  if (typeof token !== 'string' || token.length > 4096) return { code: 'invalid_token' };
  const dot = token.indexOf('.');
  if (dot <= 0) return { code: 'invalid_token' };
  const body = token.slice(0, dot);
  const given = Buffer.from(token.slice(dot + 1), 'utf8');
  const wanted = Buffer.from(sign(secret, body), 'utf8');
  if (given.length !== wanted.length || !timingSafeEqual(given, wanted)) return { code: 'invalid_token' };
  try {
    const claims = JSON.parse(Buffer.from(body, 'base64url').toString('utf8'));
    if (!claims || typeof claims !== 'object') return { code: 'invalid_token' };
    return { claims };
  } catch {
    return { code: 'invalid_token' };
  }
}

const isUid = (value) => Number.isInteger(value) && value > 0 && value <= 0xffffffff;
const refusal = (code, message) => ({ status: 'error', code, message });

export function rtcRelay(state) {
  const relay = {
    io: null,
    refuseJoins: false,
    stalled: new Set(), // events left unanswered (test controls)
    channels: new Map(), // channel -> Map(uid -> socket)
    mint: (options) => mintRtcToken(state.rtcSecret, { appId: relay.appId(), ...options }),
    appId: () => String(state.fixtures.appSettings?.settings?.agoraAppId || ''),
  };
  state.rtc = relay;

  // The claims of a token for this channel and uid, or a refusal.
  const check = (token, appId, channel, uid, now = Date.now()) => {
    const { claims, code } = readRtcToken(state.rtcSecret, token);
    if (!claims) return refusal(code, 'The call token is not valid.');
    if (claims.app_id !== relay.appId() || appId !== relay.appId()) {
      return refusal('invalid_app_id', 'The call token belongs to another app.');
    }
    if (claims.channel !== channel || claims.uid !== uid) return refusal('invalid_token', 'The call token is for another call.');
    if (!Number.isFinite(claims.expires_at) || claims.expires_at <= now) {
      return refusal('token_expired', 'The call token has expired.');
    }
    return { claims };
  };

  const clearTimers = (socket) => {
    clearTimeout(socket.data.warnTimer);
    clearTimeout(socket.data.expiryTimer);
  };
  // Warns 30 s before the token runs out (at once when less is left) and
  // drops the member when it has run out.
  const schedule = (socket, expiresAt) => {
    clearTimers(socket);
    socket.data.expiresAt = expiresAt;
    const left = expiresAt - Date.now();
    const { channel, uid } = socket.data;
    socket.data.warnTimer = setTimeout(() => {
      socket.emit('rtc_token_will_expire', { channel, uid, expires_at: expiresAt });
    }, Math.max(0, left - WARN_BEFORE_EXPIRY_MS));
    socket.data.expiryTimer = setTimeout(() => socket.disconnect(true), Math.max(0, left));
  };
  relay.schedule = schedule;

  // Takes the member out of its channel and tells the other one.
  const depart = (socket, reason) => {
    const { channel, uid } = socket.data;
    clearTimers(socket);
    if (channel === undefined) return;
    const members = relay.channels.get(channel);
    socket.data.channel = undefined;
    socket.data.uid = undefined;
    if (!members || members.get(uid) !== socket) return;
    members.delete(uid);
    if (members.size === 0) relay.channels.delete(channel);
    for (const other of members.values()) other.emit('rtc_peer_left', { uid, reason });
  };

  const attach = (server) => {
    const io = new Server(server, {
      path: RTC_PATH,
      transports: ['websocket'],
      serveClient: false,
      destroyUpgrade: false,
      maxHttpBufferSize: 256 * 1024,
    });
    relay.io = io;
    state.rtcIo = io;
    io.use((socket, next) => {
      const { token, app_id: appId } = socket.handshake.auth || {};
      if (typeof token !== 'string' || !token || typeof appId !== 'string') {
        const error = new Error('A call token and app id are required.');
        error.data = { code: 'invalid_token' };
        return next(error);
      }
      socket.data.token = token;
      socket.data.appId = appId;
      next();
    });
    io.on('connection', (socket) => {
      const answer = (ack, value) => (typeof ack === 'function' ? ack(value) : undefined);
      // Every event is acknowledged, unless the test controls stall it.
      const on = (name, handler) => socket.on(name, (...args) => (relay.stalled.has(name) ? undefined : handler(...args)));

      on('rtc_join', (payload, ack) => {
        const channel = payload?.channel;
        const uid = payload?.uid;
        if (relay.refuseJoins) return answer(ack, refusal('join_refused', 'The site refuses calls right now.'));
        if (socket.data.channel !== undefined) return answer(ack, refusal('already_joined', 'Already in a channel.'));
        if (typeof channel !== 'string' || !CHANNEL_PATTERN.test(channel)) {
          return answer(ack, refusal('invalid_channel_name', 'The channel name is not valid.'));
        }
        if (!isUid(uid)) return answer(ack, refusal('bad_request', 'The uid is not valid.'));
        const checked = check(socket.data.token, socket.data.appId, channel, uid);
        if (!checked.claims) return answer(ack, checked);
        const members = relay.channels.get(channel) || new Map();
        if (members.has(uid)) return answer(ack, refusal('uid_conflict', 'This uid is already in the channel.'));
        if (members.size >= MAX_MEMBERS) return answer(ack, refusal('channel_full', 'The call already has two members.'));
        const present = [...members.keys()];
        members.set(uid, socket);
        relay.channels.set(channel, members);
        socket.data.channel = channel;
        socket.data.uid = uid;
        schedule(socket, checked.claims.expires_at);
        answer(ack, { status: 'ok', uids: present });
        for (const [otherUid, other] of members) if (otherUid !== uid) other.emit('rtc_peer_joined', { uid });
      });

      on('rtc_signal', (payload, ack) => {
        const { channel, uid } = socket.data;
        if (channel === undefined) return answer(ack, refusal('not_joined', 'Join a channel first.'));
        const kind = payload?.kind;
        const to = payload?.to;
        const target = relay.channels.get(channel)?.get(to);
        if (!isUid(to) || to === uid || !target) {
          return answer(ack, refusal('not_in_channel', 'The receiver is not in this channel.'));
        }
        let message;
        if (kind === 'offer' || kind === 'answer') {
          if (typeof payload.sdp !== 'string' || !payload.sdp) return answer(ack, refusal('bad_request', 'An SDP is required.'));
          if (Buffer.byteLength(payload.sdp, 'utf8') > MAX_SDP_BYTES) {
            return answer(ack, refusal('sdp_too_large', 'The session description is too large.'));
          }
          message = { from: uid, kind, sdp: payload.sdp };
        } else if (kind === 'candidate') {
          const { candidate, mline } = payload;
          if (typeof candidate !== 'string' || Buffer.byteLength(candidate, 'utf8') > MAX_CANDIDATE_BYTES
              || !Number.isInteger(mline) || mline < 0 || mline > 63) {
            return answer(ack, refusal('bad_request', 'The candidate is not valid.'));
          }
          message = { from: uid, kind, candidate, mline };
        } else {
          return answer(ack, refusal('bad_request', 'Unknown signal kind.'));
        }
        target.emit('rtc_signal', message);
        answer(ack, { status: 'ok' });
      });

      on('rtc_renew_token', (payload, ack) => {
        const { channel, uid } = socket.data;
        if (channel === undefined) return answer(ack, refusal('not_joined', 'Join a channel first.'));
        const checked = check(payload?.token, socket.data.appId, channel, uid);
        if (!checked.claims) return answer(ack, checked);
        socket.data.token = payload.token;
        schedule(socket, checked.claims.expires_at);
        answer(ack, { status: 'ok', expires_at: checked.claims.expires_at });
      });

      on('rtc_leave', (payload, ack) => {
        if (typeof payload === 'function') [ack, payload] = [payload, undefined];
        depart(socket, 'quit');
        answer(ack, { status: 'ok' });
      });

      socket.on('disconnect', () => depart(socket, 'dropped'));
    });
  };
  (state.onListen ||= []).push(attach);

  state.resetHooks.push(() => {
    relay.refuseJoins = false;
    relay.stalled.clear();
    if (relay.io) for (const socket of relay.io.of('/').sockets.values()) socket.disconnect(true);
    relay.channels.clear();
  });
  if (state.testControls) (state.controlRouters ||= []).push(rtcControls(state));
  return express.Router();
}

// Test controls under /__test/rtc (only with --test-controls).
export function rtcControls(state) {
  const router = express.Router();
  router.use(express.json());
  const relay = () => state.rtc;
  const membersOf = (channel, uid) => {
    const all = [];
    for (const [name, members] of relay().channels) {
      if (channel !== undefined && name !== channel) continue;
      for (const [memberUid, socket] of members) if (uid === undefined || memberUid === Number(uid)) all.push(socket);
    }
    return all;
  };
  // Mints a token: {channel, uid, ttl_seconds?, app_id?}.
  router.post('/rtc/token', (req, res) => {
    const { channel, uid, ttl_seconds: ttlSeconds, app_id: appId } = req.body || {};
    const minted = mintRtcToken(state.rtcSecret, {
      appId: appId ?? relay().appId(), channel, uid, ttlSeconds: ttlSeconds ?? DEFAULT_TOKEN_SECONDS,
    });
    res.json({ ok: true, token: minted.token, expires_at: minted.expiresAt, app_id: relay().appId() });
  });
  // Shortens a joined member's token life to `seconds` from now.
  router.post('/rtc/shorten', (req, res) => {
    const { channel, uid, seconds = 0 } = req.body || {};
    const sockets = membersOf(channel, uid);
    for (const socket of sockets) relay().schedule(socket, Date.now() + Number(seconds) * 1000);
    res.json({ ok: true, changed: sockets.length });
  });
  // Drops relay sockets from the server side: {channel?, uid?}.
  router.post('/rtc/drop', (req, res) => {
    const sockets = membersOf(req.body?.channel, req.body?.uid);
    sockets.forEach((s) => s.disconnect(true));
    res.json({ ok: true, dropped: sockets.length });
  });
  // {refuse: true} makes every join fail with "join_refused".
  router.post('/rtc/refuse', (req, res) => {
    relay().refuseJoins = !!req.body?.refuse;
    res.json({ ok: true });
  });
  // {events: [...]}: those client events go unanswered (an empty list ends it).
  router.post('/rtc/stall', (req, res) => {
    relay().stalled = new Set(Array.isArray(req.body?.events) ? req.body.events.map(String) : []);
    res.json({ ok: true });
  });
  // Who is in which channel.
  router.post('/rtc/state', (req, res) => {
    const channels = {};
    for (const [name, members] of relay().channels) channels[name] = [...members.keys()];
    res.json({ ok: true, channels });
  });
  return router;
}
