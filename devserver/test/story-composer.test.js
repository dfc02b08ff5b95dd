import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, get, post, startTestSite, uploadAs } from './helpers.js';


describe('story composer', () => {
  let site;
  let ada;
  let bruno;
  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
  });
  after(() => site.stop());

  it('lists stickers and the music of each tab, searched', async () => {
    const stickers = await get(site, '/stories/native/stickers?query=', ada);
    assert.equal(stickers.json.status, 'success');
    assert.deepEqual(stickers.json.data.items.map((s) => s.title), ['Palette', 'Market', 'Garden']);
    assert.ok(stickers.json.data.items[0].image.startsWith(`${site.origin}/media/stories/`));
    const library = await get(site, '/stories/native/music?tab=library', ada);
    assert.deepEqual(library.json.data.items.map((t) => t.id), ['track-1', 'track-2']);
    assert.ok(library.json.data.items[0].preview_url.startsWith(site.origin));
    const trending = await get(site, '/stories/native/music?tab=trending&query=tid', ada);
    assert.deepEqual(trending.json.data.items.map((t) => t.id), ['hit-7']);
    const none = await get(site, '/stories/native/music?tab=library&query=nothing', ada);
    assert.deepEqual(none.json.data.items, []);
    assert.equal((await get(site, '/stories/native/stickers', '')).status, 401);
  });

  it('publishes a layered frame into the member\'s own story', async () => {
    const drawing = await uploadAs(site, ada, 'chatUploadPhoto', 'drawing.png', 'png bytes');
    const res = await post(site, '/stories/native/publish', ada, { story: {
      type: 'text', source: '', background: 'ocean', filter: '', privacy: 'friends',
      layers: [{ type: 'text', text: 'Hi', x: 0.5, y: 0.5 }], music: { provider: 'library', id: 'track-2' },
      drawing: drawing.source,
    } });
    assert.equal(res.json.status, 'success', res.body);
    const frame = res.json.data.native_story;
    assert.equal(frame.type, 'text');
    assert.equal(frame.background, 'ocean');
    assert.equal(frame.drawing, drawing.url);
    assert.equal(frame.music.title, 'Night Ferry');
    assert.equal(frame.music.preview_url, `${site.origin}/media/stories/preview.ogg`);
    assert.deepEqual(frame.layers, [{ type: 'text', text: 'Hi', x: 0.5, y: 0.5 }]);
    const feed = (await get(site, '/stories', ada)).json.data;
    const own = feed.items.find((s) => String(s.user_id) === '1001');
    const item = own.items.at(-1);
    assert.equal(item.native_story.id, item.story_media_id);
    // The frame is a story of its own inside the member's strip story.
    assert.equal(String(item.story_id), String(res.json.data.story_id));
    assert.notEqual(String(item.story_id), String(own.story_id));
    assert.equal(String(item.native_story.story_id), String(item.story_id));
    assert.equal(item.native_story.privacy, 'friends');
    // Deleting the frame removes it alone; the strip story keeps its other items.
    const gone = await post(site, '/stories/native/delete', ada, { story_id: item.story_id });
    assert.equal(gone.json.status, 'success', gone.body);
    const after = (await get(site, '/stories', ada)).json.data.items.find((s) => String(s.user_id) === '1001');
    assert.equal(after.items.length, own.items.length - 1);
    assert.ok(!after.items.some((i) => i.story_media_id === item.story_media_id));

    // A photo frame keeps the uploaded photo's address; bruno gets a story of his own.
    const photo = await uploadAs(site, bruno, 'chatUploadPhoto', 'beach.png', 'png');
    const photoFrame = await post(site, '/stories/native/publish', bruno, { story: {
      type: 'photo', source: photo.url, filter: 'warm', layers: [] } });
    assert.equal(photoFrame.json.status, 'success', photoFrame.body);
    assert.equal(photoFrame.json.data.native_story.source, photo.url);
    assert.equal(photoFrame.json.data.native_story.filter, 'warm');
  });

  it('refuses frames the site does not take', async () => {
    const mine = await uploadAs(site, ada, 'chatUploadPhoto', 'a.png', 'png');
    const clip = await uploadAs(site, ada, 'chatUploadVideo', 'a.webm', 'webm');
    const theirs = await uploadAs(site, bruno, 'chatUploadPhoto', 'b.png', 'png');
    const layer = { type: 'emoji', emoji: '🙂' };
    const cases = [
      [{}, 400, 'A story is required.'],
      [{ story: { type: 'gif', layers: [] } }, 400, 'Unknown story type.'],
      [{ story: { type: 'text', layers: 'x' } }, 400, '"layers" must be a list.'],
      [{ story: { type: 'text', layers: Array(31).fill(layer) } }, 400, 'A story has at most 30 layers.'],
      [{ story: { type: 'text', layers: [1] } }, 400, 'Every layer must be an object.'],
      [{ story: { type: 'photo', source: '', layers: [] } }, 400, 'Add a photo or video first.'],
      [{ story: { type: 'photo', source: theirs.source, layers: [] } }, 403,
        'The story media must be one of your own uploads.'],
      [{ story: { type: 'video', source: mine.source, layers: [] } }, 400, 'The story media must be an uploaded video.'],
      [{ story: { type: 'text', layers: [layer], drawing: theirs.url } }, 403,
        'The drawing must be one of your own uploads.'],
      [{ story: { type: 'text', layers: [layer], drawing: clip.source } }, 400, 'The drawing must be an uploaded photo.'],
      [{ story: { type: 'text', layers: [layer], music: { provider: 'library', id: 'nope' } } }, 400, 'Unknown track.'],
    ];
    for (const [body, status, message] of cases) {
      const res = await post(site, '/stories/native/publish', ada, body);
      assert.deepEqual([res.status, res.json.message], [status, message], JSON.stringify(body).slice(0, 80));
    }
    const full = await post(site, '/stories/native/publish', ada, { story: { type: 'text', layers: Array(30).fill(layer) } });
    assert.equal(full.json.status, 'success');
    const feed = (await get(site, '/stories', ada)).json.data;
    const own = feed.items.find((s) => String(s.user_id) === '1001');
    assert.equal(own.items.filter((i) => i.native_story).length, 1);
  });
});
