// The messages' audio, video and files under /media: made with ffmpeg,
// served with Range requests, logged with the API headers they carried, and
// stalled on request; and the shared-content pages by category.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { api, call, signedHeaders, startTestSite } from './helpers.js';

const get = (site, path, token) =>
  call(site, 'GET', api(site, path), { headers: signedHeaders(site.clientConfig, { token }) });

describe('chat media', () => {
  let site;
  let ada;
  before(async () => {
    site = await startTestSite();
    ada = (await call(site, 'POST', '/__test/session', { body: { user_id: '1001' } })).json.token;
  });
  after(() => site.stop());

  it('serves the voice note, the video and the files, with ranges', async () => {
    const voice = await call(site, 'GET', '/media/voice/note-105.m4a');
    assert.equal(voice.status, 200);
    assert.match(voice.headers['content-type'], /audio\/mp4|video\/mp4/);
    const video = await call(site, 'GET', '/media/videos/waves.mp4', { headers: { Range: 'bytes=0-99' } });
    assert.equal(video.status, 206);
    assert.equal(video.headers['content-length'], '100');
    const pdf = await call(site, 'GET', '/media/files/route.pdf');
    assert.equal(pdf.status, 200);
    assert.ok(pdf.body.startsWith('%PDF-1.4'));
    assert.equal((await call(site, 'GET', '/media/videos/missing.mp4')).status, 404);
    const text = await call(site, 'GET', '/media/broken/not-a-video.mp4');
    assert.equal(text.status, 200);
    assert.match(text.headers['content-type'], /^text\/plain/);
  });

  it('logs media requests with their API headers and stalls on request', async () => {
    await call(site, 'POST', '/__test/media/requests', { body: { clear: true } });
    await call(site, 'GET', '/media/files/tides.csv', { headers: { 'x-api-key': 'k' } });
    const log = (await call(site, 'POST', '/__test/media/requests', { body: {} })).json.requests;
    assert.deepEqual(log.map((r) => [r.path, r.api_headers]), [['/media/files/tides.csv', ['x-api-key']]]);

    await call(site, 'POST', '/__test/media/next', { body: { match: 'tides', stall: true } });
    const stalled = call(site, 'GET', '/media/files/tides.csv');
    stalled.catch(() => {}); // the reset below ends it
    const outcome = await Promise.race([stalled.then(() => 'answered'),
      new Promise((done) => setTimeout(() => done('stalled'), 300))]);
    assert.equal(outcome, 'stalled');
    // The held answer is counted until the client or a reset closes it.
    assert.equal((await call(site, 'POST', '/__test/media/requests', { body: {} })).json.held, 1);
    await call(site, 'POST', '/__test/reset', { body: {} });
  });

  it('pages shared content by category with repeated ids across pages', async () => {
    ada = (await call(site, 'POST', '/__test/session', { body: { user_id: '1001' } })).json.token;
    const first = await get(site, '/chat/shared?conversation_id=1&category=media&offset=0&limit=72', ada);
    const { items, next_offset: next, has_more: more, counts } = first.json.data;
    assert.equal(items.length, 72);
    assert.ok(more && next === 72);
    assert.ok(items.every((i) => i.type === 'image' || i.type === 'video'));
    assert.equal(counts.images + counts.videos, 81);
    const second = (await get(site, '/chat/shared?conversation_id=1&category=media&offset=72&limit=72', ada)).json.data;
    assert.equal(second.items.length, 9);
    assert.equal(second.has_more, false);
    const ids = new Set(items.map((i) => i.id));
    assert.ok(second.items.some((i) => i.id !== undefined && ids.has(i.id)), 'an id repeats');
    assert.ok(second.items.some((i) => i.id === undefined), 'an item without an id');
    const files = (await get(site, '/chat/shared?conversation_id=1&category=files', ada)).json.data.items;
    assert.deepEqual(files.map((i) => i.type).sort(), ['audio', 'file']);
    const links = (await get(site, '/chat/shared?conversation_id=1&category=links', ada)).json.data.items;
    assert.deepEqual(links.map((i) => i.type).sort(), ['contact', 'link', 'location']);
  });
});
