// The controls the window's tests use: generated conversations for paging,
// and the activity log of requests and sockets.
import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { io as connectClient } from 'socket.io-client';
import { api, call, signedHeaders, startTestSite } from './helpers.js';

const control = (site, name, body = {}) => call(site, 'POST', `/__test/${name}`, { body });
const get = (site, path, token) =>
  call(site, 'GET', api(site, path), { headers: signedHeaders(site.clientConfig, { token }) });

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

async function until(condition) {
  for (let i = 0; i < 100 && !(await condition()); i += 1) await new Promise((done) => setTimeout(done, 20));
  assert.ok(await condition());
}

describe('window test controls', () => {
  let site;
  let ada;
  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
  });
  after(() => site.stop());

  it('generates conversations that page after the member\'s own, for that member only', async () => {
    const made = await control(site, 'chat/generate', { user_id: '1001', count: 30 });
    assert.equal(made.json.conversation_ids.length, 30);
    const first = await get(site, '/chat/conversations', ada);
    assert.equal(first.json.data.items.length, 20);
    assert.deepEqual(first.json.data.items.slice(0, 6).map((c) => String(c.conversation_id)).sort(),
      ['1', '2', '3', '4', '5', '6']);
    assert.equal(first.json.data.items[6].name, 'Generated 001');
    assert.equal(first.json.data.has_more, true);
    const second = await get(site, `/chat/conversations?offset=${first.json.data.next_offset}`, ada);
    assert.equal(second.json.data.items.length, 16);
    assert.equal(second.json.data.has_more, false);

    const chiara = (await control(site, 'session', { user_id: '1003' })).json.token;
    const hers = await get(site, '/chat/conversations', chiara);
    assert.ok(hers.json.data.items.every((c) => !String(c.name).startsWith('Generated')));

    assert.equal((await control(site, 'chat/generate', { user_id: '1001', count: 0 })).status, 400);
    assert.equal((await control(site, 'chat/generate', { user_id: '9999', count: 1 })).status, 404);
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    assert.equal((await get(site, '/chat/conversations', ada)).json.data.items.length, 6);
  });

  it('logs requests with their member and sockets opening and closing, in order', async () => {
    await control(site, 'activity', { clear: true });
    await get(site, '/chat/conversations', ada);
    const socket = await open(site, ada);
    socket.disconnect();
    await until(async () => (await control(site, 'activity')).json.entries.some((e) => e.kind === 'socket_closed'));
    await get(site, '/chat/contacts', '');
    const { entries } = (await control(site, 'activity')).json;
    assert.deepEqual(entries.map((e) => [e.kind, e.user_id]), [
      ['request', '1001'], ['socket_opened', '1001'], ['socket_closed', '1001'], ['request', null]]);
    assert.equal(entries[0].path, '/chat/conversations');
    assert.ok(entries.every((e, i) => i === 0 || e.seq > entries[i - 1].seq));
  });
});
