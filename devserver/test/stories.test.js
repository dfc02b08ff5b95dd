import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, get, post, startTestSite, uploadAs as upload } from './helpers.js';


// Fetches a file of the site (not the API) as bytes.
function fetchBytes(site, path) {
  return new Promise((resolve, reject) => {
    import('node:https').then(({ request }) => {
      const req = request(new URL(path, site.origin), { agent: site.agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, type: res.headers['content-type'], bytes: Buffer.concat(chunks) }));
      });
      req.on('error', reject);
      req.end();
    });
  });
}

const itemOf = (feed, storyId, mediaId) => feed.items.find((s) => String(s.story_id) === String(storyId))
  ?.items.find((i) => i && String(i.story_media_id) === String(mediaId));

describe('stories', () => {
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

  it('gives each member the fixed feed with their own story first', async () => {
    const feed = (await get(site, '/stories', ada)).json.data;
    assert.equal(feed.has_my_story, true);
    assert.deepEqual(feed.items.map((s) => s.id), ['31', '32', '33', '34', '35']);
    const own = itemOf(feed, 31, 311);
    assert.equal(own.src, `${site.origin}/media/stories/311.png`);
    assert.deepEqual([own.views_count, own.reactions_count, own.owner_user_id], [2, 1, '1001']);
    assert.equal(feed.items[0].views_count, 2);
    assert.equal(itemOf(feed, 32, 321).viewer_has_viewed, false);
    assert.equal(itemOf(feed, 32, 321).mime_type, 'video/webm');
    // The older key forms, a relative address and a layered item.
    const market = itemOf(feed, 33, 331);
    assert.deepEqual([market.current_user_viewed, market.linkText, market.timeAgo, market.src],
      ['yes', 'Market day', '5 hours ago', '/media/stories/331.png']);
    assert.equal(typeof itemOf(feed, 33, 333).native_story, 'object');
    // Ids 0, and a story whose items are no objects.
    assert.deepEqual([feed.items[3].items[0].story_id, feed.items[3].items[0].story_media_id], [0, 0]);
    assert.deepEqual(feed.items[4].items, ['not an item', 7, null]);

    const brunos = (await get(site, '/stories', bruno)).json.data;
    assert.deepEqual(brunos.items.map((s) => s.id), ['32', '31', '33', '34', '35']);
    assert.equal(itemOf(brunos, 31, 311).viewer_has_viewed, true);
    assert.equal(itemOf(brunos, 31, 311).current_user_reaction, 'love');
    assert.equal(itemOf(brunos, 31, 312).viewer_has_viewed, false);
    assert.equal((await get(site, '/stories', 'not-a-session')).status, 401);
  });

  it('counts views once per member and never the owner\'s own', async () => {
    const first = await post(site, '/stories/view', ada, { story_id: 32, story_media_id: 321 });
    assert.deepEqual(first.json.data, { views_count: 1, reactions_count: 1 });
    await post(site, '/stories/view', ada, { story_id: '32', story_media_id: '321' });
    const own = await post(site, '/stories/view', bruno, { story_id: 32, story_media_id: 321 });
    assert.equal(own.json.data.views_count, 1);
    assert.equal(itemOf((await get(site, '/stories', ada)).json.data, 32, 321).viewer_has_viewed, true);
    for (const [body, status] of [[{ story_id: 0, story_media_id: 0 }, 400], [{ story_id: 32, story_media_id: 999 }, 404],
      [{ story_id: 31, story_media_id: 321 }, 404], [{}, 400]]) {
      assert.equal((await post(site, '/stories/view', ada, body)).status, status, JSON.stringify(body));
    }
  });

  it('keeps one reaction per member and item, never on one\'s own item', async () => {
    const love = await post(site, '/stories/react', ada, { story_id: 32, story_media_id: 321, reaction: 'love' });
    assert.deepEqual(love.json.data, { reactions_count: 2, current_user_reaction: 'love' });
    const wow = await post(site, '/stories/react', ada, { story_id: 32, story_media_id: 321, reaction: 'wow' });
    assert.deepEqual(wow.json.data, { reactions_count: 2, current_user_reaction: 'wow' });
    const own = await post(site, '/stories/react', bruno, { story_id: 32, story_media_id: 321, reaction: 'love' });
    assert.deepEqual([own.status, own.json.message], [403, 'You cannot react to your own story.']);
    const unknown = await post(site, '/stories/react', ada, { story_id: 32, story_media_id: 321, reaction: 'meh' });
    assert.equal(unknown.status, 400);
    const reactions = (await get(site, '/stories/reactions?story_id=32&story_media_id=321&offset=0', bruno)).json.data;
    assert.deepEqual(reactions.items.map((e) => [e.user.user_name, e.reaction]), [['chiara', 'wow'], ['ada', 'wow']]);
  });

  it('shows the activity lists to the item\'s owner only', async () => {
    const viewers = await get(site, '/stories/viewers?story_id=31&story_media_id=311&offset=0', ada);
    assert.deepEqual(viewers.json.data.items.map((e) => e.user.display_name), ['Bruno Okafor', 'Chiara Ferri']);
    assert.equal(typeof viewers.json.data.items[0].time_ago, 'string');
    assert.equal(viewers.json.data.has_more, false);
    for (const path of ['viewers', 'reactions']) {
      const refused = await get(site, `/stories/${path}?story_id=31&story_media_id=311&offset=0`, bruno);
      assert.deepEqual([refused.status, refused.json.status], [403, 'error'], path);
    }
    assert.equal((await get(site, '/stories/viewers?story_id=31&story_media_id=311&offset=x', ada)).status, 400);
  });

  it('delivers a reply as a story-reply message in the chat, never to one\'s own item', async () => {
    const reply = await post(site, '/stories/reply', ada, { story_id: 32, story_media_id: 321, message: '  Lovely!  ' });
    assert.equal(reply.json.status, 'success');
    const conversationId = reply.json.data.conversation_id;
    const page = (await get(site, `/chat/messages?conversation_id=${conversationId}`, bruno)).json.data;
    const last = page.messages[page.messages.length - 1];
    assert.equal(last.message, 'Lovely!');
    assert.equal(last.message_type, 'story_reply');
    assert.deepEqual([last.story_action.story.story_id, last.story_action.story.story_media_id], [32, 321]);
    assert.equal(last.story_action.story.media.src, `${site.origin}/media/stories/321.webm`);
    const list = (await get(site, '/chat/conversations', ada)).json.data.items;
    assert.equal(list[0].conversation_id, conversationId);

    const own = await post(site, '/stories/reply', bruno, { story_id: 32, story_media_id: 321, message: 'me' });
    assert.deepEqual([own.status, own.json.message], [403, 'You cannot reply to your own story.']);
    assert.equal((await post(site, '/stories/reply', ada, { story_id: 32, story_media_id: 321, message: ' ' })).status, 400);
    assert.equal((await post(site, '/stories/reply', chiara, { story_id: 0, story_media_id: 0, message: 'hi' })).status, 400);
  });

  it('publishes the member\'s own uploads, by source or by address', async () => {
    const photo = await upload(site, ada, 'chatUploadPhoto', 'beach.png', 'png bytes');
    const video = await upload(site, ada, 'chatUploadVideo', 'clip.webm', 'webm bytes');
    const res = await post(site, '/stories/publish', ada, {
      message: '  Weekend  ', photos: [{ source: photo.source }], videos: [{ source: video.url }],
    });
    assert.equal(res.json.status, 'success');
    const story = res.json.data.items[0];
    assert.equal(story.id, '31');
    const added = story.items.slice(-2);
    assert.deepEqual(added.map((i) => [i.type, i.url, i.text]),
      [['photo', photo.url, 'Weekend'], ['video', video.url, 'Weekend']]);
    assert.ok(added.every((i) => i.story_media_id >= 1000 && i.story_id === 31));

    const brunos = await upload(site, bruno, 'chatUploadPhoto', 'his.png', 'bytes');
    const refused = await post(site, '/stories/publish', ada, { message: '', photos: [{ source: brunos.source }], videos: [] });
    assert.deepEqual([refused.status, refused.json.message], [403, 'You can only publish your own uploads.']);
    const unknown = await post(site, '/stories/publish', ada, { photos: [{ source: 'uploads/nothing.png' }] });
    assert.equal(unknown.status, 403);
    const empty = await post(site, '/stories/publish', ada, { message: 'x', photos: [{ source: ' ' }], videos: [] });
    assert.deepEqual([empty.status, empty.json.message], [400, 'Choose a photo or video before publishing.']);

    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    const reset = (await get(site, '/stories', ada)).json.data.items[0];
    assert.equal(reset.items.length, 2);
  });

  it('serves the story media: colour-block pictures and a VP8 video', async () => {
    const png = await fetchBytes(site, '/media/stories/311.png');
    assert.equal(png.status, 200);
    assert.equal(png.type, 'image/png');
    assert.deepEqual([...png.bytes.subarray(1, 4)].map((b) => String.fromCharCode(b)).join(''), 'PNG');
    assert.equal(png.bytes.readUInt32BE(16), 360); // width
    assert.equal(png.bytes.readUInt32BE(20), 640); // height
    const webm = await fetchBytes(site, '/media/stories/321.webm');
    assert.equal(webm.status, 200);
    assert.equal(webm.bytes.readUInt32BE(0), 0x1a45dfa3); // EBML
    assert.ok(webm.bytes.includes(Buffer.from('V_VP8')));
    assert.equal((await fetchBytes(site, '/media/stories/..%2Fsecrets.json')).status, 404);
    assert.equal((await fetchBytes(site, '/media/stories/999.png')).status, 404);
    // The test controls' faults reach a story file that is already made.
    await control(site, 'next', { match: '321.webm?broken', status: 404, raw: '<p>gone</p>' });
    assert.equal((await fetchBytes(site, '/media/stories/321.webm?broken=1')).status, 404);
    assert.equal((await fetchBytes(site, '/media/stories/321.webm?broken=2')).status, 200);
  });

  it('offers the story options as lists of ids and labels, and lets a test change capabilities', async () => {
    const caps = (await get(site, '/app/capabilities', ada)).json.data;
    for (const group of ['privacy', 'backgrounds', 'filters', 'layer_types', 'fonts', 'music_styles']) {
      const list = caps.story_options[group];
      assert.ok(Array.isArray(list) && list.length > 0, group);
      for (const entry of list) assert.deepEqual(Object.keys(entry), ['id', 'label'], group);
    }
    assert.equal(caps.story_polls, true);
    await control(site, 'capabilities', { native: 'true', story_archive: null });
    const changed = (await get(site, '/app/capabilities', ada)).json.data;
    assert.deepEqual([changed.native, 'story_archive' in changed], ['true', false]);
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    assert.equal((await get(site, '/app/capabilities', ada)).json.data.native, true);
  });

  it('takes one poll vote per member in a layered frame and answers with the poll', async () => {
    const before = itemOf((await get(site, '/stories', bruno)).json.data, 33, 334).native_story;
    assert.deepEqual(before.poll, { votes: [0, 0], voted: 0 });
    assert.equal(before.music.preview_url, `${site.origin}/media/stories/preview.ogg`);
    let res = await post(site, '/stories/native/vote', bruno, { story_id: 334, option: 1 });
    assert.deepEqual(res.json.data.poll, { votes: [1, 0], voted: 1 });
    // A second vote of the same member replaces the first.
    res = await post(site, '/stories/native/vote', bruno, { story_id: '334', option: '2' });
    assert.deepEqual(res.json.data.poll, { votes: [0, 1], voted: 2 });
    res = await post(site, '/stories/native/vote', chiara, { story_id: 334, option: 2 });
    assert.deepEqual(res.json.data.poll, { votes: [0, 2], voted: 2 });
    const after = itemOf((await get(site, '/stories', ada)).json.data, 33, 334).native_story;
    assert.deepEqual(after.poll, { votes: [0, 2], voted: 0 });
    for (const [body, status] of [[{ story_id: 334, option: 3 }, 400], [{ story_id: 334, option: 0 }, 400],
      [{ story_id: 999, option: 1 }, 404], [{ option: 1 }, 404]]) {
      res = await post(site, '/stories/native/vote', bruno, body);
      assert.equal(res.status, status, JSON.stringify(body));
    }
  });

  it('serves the story music preview as Ogg Vorbis', async () => {
    const file = await fetchBytes(site, '/media/stories/preview.ogg');
    assert.equal(file.status, 200);
    assert.equal(file.bytes.subarray(0, 4).toString('latin1'), 'OggS');
    assert.ok(file.bytes.includes(Buffer.from('vorbis', 'latin1')));
  });

  it('lets the owner highlight a story: list, create, toggle; others are refused', async () => {
    const listed = await get(site, '/stories/native/highlights?story_id=36', chiara);
    assert.deepEqual(listed.json.data.items.map((h) => [h.highlight_id, h.title, h.has_story]), [[1, 'Studio nights', false]]);
    const toggled = await post(site, '/stories/native/toggle-highlight', chiara, { story_id: 36, highlight_id: 1 });
    assert.deepEqual(toggled.json.data, { highlight_id: 1, added: true });
    const made = await post(site, '/stories/native/create-highlight', chiara, { story_id: '36', title: '  Late  ' });
    assert.equal(made.json.data.title, 'Late');
    const after = (await get(site, '/stories/native/highlights?story_id=36', chiara)).json.data.items;
    assert.deepEqual(after.map((h) => [h.title, h.has_story]), [['Studio nights', true], ['Late', true]]);

    for (const [path, body, status] of [
      ['/stories/native/toggle-highlight', { story_id: 36, highlight_id: 1 }, 403],
      ['/stories/native/create-highlight', { story_id: 36, title: 'Mine' }, 403],
      ['/stories/native/delete', { story_id: 36 }, 403],
    ]) {
      assert.equal((await post(site, path, ada, body)).status, status, path);
    }
    assert.equal((await get(site, '/stories/native/highlights?story_id=36', ada)).status, 403);
    // Ada's own highlight is not Chiara's to use.
    assert.equal((await post(site, '/stories/native/toggle-highlight', chiara, { story_id: 36, highlight_id: 2 })).status, 404);
    for (const title of ['   ', 'x'.repeat(101), 7]) {
      assert.equal((await post(site, '/stories/native/create-highlight', chiara, { story_id: 36, title })).status, 400);
    }
    assert.equal((await post(site, '/stories/native/create-highlight', chiara, { story_id: 36, title: 'y'.repeat(100) })).status, 200);
    assert.equal((await post(site, '/stories/native/delete', chiara, { story_id: 999 })).status, 404);
  });

  it('deletes the owner\'s story: its items leave the feed', async () => {
    const res = await post(site, '/stories/native/delete', chiara, { story_id: 36 });
    assert.deepEqual(res.json.data, { story_id: 36, deleted: 1 });
    const feed = (await get(site, '/stories', chiara)).json.data;
    assert.deepEqual(feed.items[0].items.map((i) => i.story_media_id), ['331', 332, 334, 335]);
    // Deleting every item of a strip story takes the story away.
    await post(site, '/stories/native/delete', bruno, { story_id: 32 });
    const ids = (await get(site, '/stories', ada)).json.data.items.map((s) => s.id);
    assert.ok(!ids.includes('32'));
  });

  it('takes reports of other members\' stories with a known category', async () => {
    const res = await post(site, '/stories/native/report', ada, { story_id: 36, category_id: 111 });
    assert.equal(res.json.status, 'success');
    const own = await post(site, '/stories/native/report', chiara, { story_id: 36, category_id: 111 });
    assert.deepEqual([own.status, own.json.message], [403, 'You cannot report your own story.']);
    for (const category_id of [0, 999, 'x', null]) {
      assert.equal((await post(site, '/stories/native/report', ada, { story_id: 36, category_id })).status, 400);
    }
    const state = (await control(site, 'stories/state')).json;
    assert.deepEqual(state.reports, [{ reporter_id: '1001', story_id: 36, category_id: 111 }]);
  });
});
