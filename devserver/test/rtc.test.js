import { after, afterEach, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { call, startTestSite } from './helpers.js';
import { mintRtcToken, readRtcToken } from '../src/rtcRelay.js';

const control = async (site, name, body = {}) => (await call(site, 'POST', `/__test/${name}`, { body })).json;
const token = async (site, channel, uid, extra = {}) =>
  (await control(site, 'rtc/token', { channel, uid, ...extra })).token;
const next = (socket, name) => new Promise((resolve) => socket.once(name, resolve));
const request = (socket, name, payload) => new Promise((resolve) => socket.emit(name, payload, resolve));

describe('call relay', () => {
  let site;
  let appId;
  const sockets = [];

  const connect = (auth) => new Promise((resolve, reject) => {
    const socket = connectClient(site.origin, {
      path: '/rtc-signal', transports: ['websocket'], auth, forceNew: true, reconnection: false,
      ca: readFileSync(site.clientConfig.caFile),
    });
    sockets.push(socket);
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', reject);
  });
  // A member in `channel` as `uid`; resolves the socket and the join answer.
  const member = async (channel, uid, extra = {}) => {
    const socket = await connect({ token: await token(site, channel, uid, extra), app_id: appId });
    return { socket, joined: await request(socket, 'rtc_join', { channel, uid }) };
  };

  before(async () => {
    site = await startTestSite();
    appId = (await control(site, 'rtc/token', { channel: 'x', uid: 1 })).app_id;
  });
  afterEach(async () => {
    sockets.splice(0).forEach((s) => s.close());
    await control(site, 'reset');
  });
  after(() => site.stop());

  it('writes the loopback address for call media into the client configuration', () => {
    assert.deepEqual(site.clientConfig.rtc, { iceAddresses: ['127.0.0.1'] });
    assert.equal(JSON.stringify(site.clientConfig).includes(site.state.rtcSecret), false);
  });

  it('signs tokens with its own secret and reads back only its own', () => {
    const { token: minted } = mintRtcToken('secret', { appId: 'app', channel: 'c', uid: 7, now: 1000 });
    assert.deepEqual(readRtcToken('secret', minted).claims, { app_id: 'app', channel: 'c', uid: 7, expires_at: 3601000 });
    for (const bad of [`${minted}0`, minted.replace(/^./, 'x'), 'no-dot', '', null, 'a'.repeat(5000)]) {
      assert.equal(readRtcToken('secret', bad).code, 'invalid_token', String(bad).slice(0, 20));
    }
    assert.equal(readRtcToken('other secret', minted).code, 'invalid_token');
  });

  it('refuses a connection without a token', async () => {
    await assert.rejects(connect({}), (error) => error.data?.code === 'invalid_token');
  });

  it('checks every join', async () => {
    const good = await token(site, 'room', 5);
    const cases = [
      { name: 'another channel', auth: { token: good, app_id: appId }, join: { channel: 'other', uid: 5 }, code: 'invalid_token' },
      { name: 'another uid', auth: { token: good, app_id: appId }, join: { channel: 'room', uid: 6 }, code: 'invalid_token' },
      { name: 'another app (auth)', auth: { token: good, app_id: 'nope' }, join: { channel: 'room', uid: 5 }, code: 'invalid_app_id' },
      { name: 'another app (token)', auth: { token: await token(site, 'room', 5, { app_id: 'nope' }), app_id: appId },
        join: { channel: 'room', uid: 5 }, code: 'invalid_app_id' },
      { name: 'expired', auth: { token: await token(site, 'room', 5, { ttl_seconds: -1 }), app_id: appId },
        join: { channel: 'room', uid: 5 }, code: 'token_expired' },
      { name: 'forged', auth: { token: `${good.split('.')[0]}.${'0'.repeat(64)}`, app_id: appId },
        join: { channel: 'room', uid: 5 }, code: 'invalid_token' },
      { name: 'bad channel name', auth: { token: good, app_id: appId }, join: { channel: 'a/b', uid: 5 }, code: 'invalid_channel_name' },
      { name: 'uid 0', auth: { token: good, app_id: appId }, join: { channel: 'room', uid: 0 }, code: 'bad_request' },
    ];
    for (const c of cases) {
      const socket = await connect(c.auth);
      const answer = await request(socket, 'rtc_join', c.join);
      assert.equal(answer.status, 'error', c.name);
      assert.equal(answer.code, c.code, c.name);
    }
    assert.deepEqual((await control(site, 'rtc/state')).channels, {});
  });

  it('admits two members, tells the first of the second and refuses a third', async () => {
    const a = await member('room', 1);
    assert.deepEqual(a.joined, { status: 'ok', uids: [] });
    const joined = next(a.socket, 'rtc_peer_joined');
    const b = await member('room', 2);
    assert.deepEqual(b.joined, { status: 'ok', uids: [1] });
    assert.deepEqual(await joined, { uid: 2 });
    assert.equal((await member('room', 2)).joined.code, 'uid_conflict');
    assert.equal((await member('room', 3)).joined.code, 'channel_full');
    assert.equal((await request(a.socket, 'rtc_join', { channel: 'room', uid: 1 })).code, 'already_joined');
    assert.deepEqual((await control(site, 'rtc/state')).channels, { room: [1, 2] });
  });

  it('passes signals within a channel only', async () => {
    const a = await member('room', 1);
    const b = await member('room', 2);
    const elsewhere = await member('hall', 3);
    const offer = next(a.socket, 'rtc_signal');
    assert.deepEqual(await request(b.socket, 'rtc_signal', { to: 1, kind: 'offer', sdp: 'v=0' }), { status: 'ok' });
    assert.deepEqual(await offer, { from: 2, kind: 'offer', sdp: 'v=0' });
    const candidate = next(b.socket, 'rtc_signal');
    await request(a.socket, 'rtc_signal', { to: 2, kind: 'candidate', candidate: 'candidate:1 1 UDP 1 127.0.0.1 9 typ host', mline: 0, extra: 'dropped' });
    assert.deepEqual(await candidate, { from: 1, kind: 'candidate', candidate: 'candidate:1 1 UDP 1 127.0.0.1 9 typ host', mline: 0 });

    const outsider = await connect({ token: await token(site, 'room', 9), app_id: appId });
    const refusals = [
      [elsewhere.socket, { to: 1, kind: 'offer', sdp: 'v=0' }, 'not_in_channel'],
      [a.socket, { to: 1, kind: 'offer', sdp: 'v=0' }, 'not_in_channel'],
      [outsider, { to: 1, kind: 'offer', sdp: 'v=0' }, 'not_joined'],
      [a.socket, { to: 2, kind: 'offer', sdp: 'x'.repeat(64 * 1024 + 1) }, 'sdp_too_large'],
      [a.socket, { to: 2, kind: 'offer' }, 'bad_request'],
      [a.socket, { to: 2, kind: 'candidate', candidate: 'c', mline: 64 }, 'bad_request'],
      [a.socket, { to: 2, kind: 'bye' }, 'bad_request'],
    ];
    for (const [socket, signal, code] of refusals) {
      assert.equal((await request(socket, 'rtc_signal', signal)).code, code, JSON.stringify(signal).slice(0, 60));
    }
    // An SDP of exactly 64 KiB passes.
    assert.equal((await request(a.socket, 'rtc_signal', { to: 2, kind: 'answer', sdp: 'x'.repeat(64 * 1024) })).status, 'ok');
  });

  it('renews a token for the same channel and uid only', async () => {
    const a = await member('room', 1);
    assert.equal((await request(a.socket, 'rtc_renew_token', { token: await token(site, 'room', 1) })).status, 'ok');
    assert.equal((await request(a.socket, 'rtc_renew_token', { token: await token(site, 'room', 2) })).code, 'invalid_token');
    assert.equal((await request(a.socket, 'rtc_renew_token', { token: await token(site, 'room', 1, { ttl_seconds: -5 }) })).code,
      'token_expired');
    const outsider = await connect({ token: await token(site, 'room', 4), app_id: appId });
    assert.equal((await request(outsider, 'rtc_renew_token', { token: await token(site, 'room', 4) })).code, 'not_joined');
  });

  it('warns 30 s before expiry and drops the member when the token runs out', async () => {
    const a = await member('room', 1);
    const warned = next(a.socket, 'rtc_token_will_expire');
    const b = await member('room', 2, { ttl_seconds: 31 }); // warned a second after the join
    const warning = await next(b.socket, 'rtc_token_will_expire');
    assert.equal(warning.uid, 2);
    assert.equal(warning.channel, 'room');
    const left = next(a.socket, 'rtc_peer_left');
    const gone = next(b.socket, 'disconnect');
    await control(site, 'rtc/shorten', { channel: 'room', uid: 2, seconds: 0 });
    assert.deepEqual(await left, { uid: 2, reason: 'dropped' });
    await gone;
    let early = false;
    warned.then(() => { early = true; });
    await new Promise((done) => setImmediate(done));
    assert.equal(early, false, 'the other member keeps its hour');
  });

  it('tells the peer whether a member quit or dropped', async () => {
    const a = await member('room', 1);
    const b = await member('room', 2);
    const quit = next(a.socket, 'rtc_peer_left');
    assert.deepEqual(await request(b.socket, 'rtc_leave', {}), { status: 'ok' });
    assert.deepEqual(await quit, { uid: 2, reason: 'quit' });
    // The leaver may join again; a dropped connection reads as "dropped".
    assert.equal((await request(b.socket, 'rtc_join', { channel: 'room', uid: 2 })).status, 'ok');
    const dropped = next(a.socket, 'rtc_peer_left');
    assert.equal((await control(site, 'rtc/drop', { uid: 2 })).dropped, 1);
    assert.deepEqual(await dropped, { uid: 2, reason: 'dropped' });
    assert.deepEqual((await control(site, 'rtc/state')).channels, { room: [1] });
  });

  it('leaves events unanswered while told to stall them', async () => {
    await control(site, 'rtc/stall', { events: ['rtc_join'] });
    const socket = await connect({ token: await token(site, 'room', 1), app_id: appId });
    let answered = false;
    socket.emit('rtc_join', { channel: 'room', uid: 1 }, () => { answered = true; });
    assert.deepEqual(await request(socket, 'rtc_leave', {}), { status: 'ok' }); // later events still answer
    assert.equal(answered, false);
  });

  it('refuses joins while told to', async () => {
    await control(site, 'rtc/refuse', { refuse: true });
    assert.equal((await member('room', 1)).joined.code, 'join_refused');
    await control(site, 'rtc/refuse', { refuse: false });
    assert.equal((await member('room', 1)).joined.status, 'ok');
  });
});
