import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, get, post, startTestSite } from './helpers.js';


describe('story management', () => {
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

  it('pages the archive, newest first, live stories included', async () => {
    const first = (await get(site, '/stories/native/archive', ada)).json.data;
    assert.deepEqual(first.items.map((r) => r.story_id), [31, 25, 24, 23]);
    assert.deepEqual([first.before, first.more], ['23', true]);
    const second = (await get(site, '/stories/native/archive?before=23', ada)).json.data;
    assert.deepEqual(second.items.map((r) => r.story_id), [22, 21]);
    assert.deepEqual([second.before, second.more], ['21', false]);
    const bad = await get(site, '/stories/native/archive?before=999', ada);
    assert.deepEqual([bad.status, bad.json.message], [400, 'Unknown paging cursor.']);
    const brunos = (await get(site, '/stories/native/archive', bruno)).json.data;
    assert.ok(brunos.items.every((r) => r.user_id === '1002'));
  });

  it('shows frames and highlights to their owner only', async () => {
    const archived = (await get(site, '/stories/native/frame?id=21&archived=1', ada)).json.data.items;
    assert.deepEqual(archived.map((f) => f.id), [2101, 2102]);
    assert.equal(archived[1].music.preview_url, `${site.origin}/media/stories/preview.ogg`);
    const live = (await get(site, '/stories/native/frame?id=31&archived=1', ada)).json.data.items;
    assert.deepEqual(live.map((f) => [f.id, f.type]), [[311, 'photo'], [312, 'text']]);
    const highlight = (await get(site, '/stories/native/highlight?highlight_id=2', ada)).json.data;
    assert.deepEqual(highlight.items.map((f) => f.id), [311, 312]);
    for (const [path, token, status] of [
      ['/stories/native/frame?id=26&archived=1', ada, 403],
      ['/stories/native/frame?id=21&archived=1', bruno, 403],
      ['/stories/native/highlight?highlight_id=2', bruno, 403],
      ['/stories/native/highlight?highlight_id=99', ada, 404],
      ['/stories/native/frame?id=abc', ada, 400],
    ]) {
      assert.equal((await get(site, path, token)).status, status, path);
    }
  });

  it('highlights an archived story and deletes a highlight', async () => {
    const made = await post(site, '/stories/native/create-highlight', ada, { story_id: 24, title: 'Markets' });
    assert.equal(made.json.status, 'success', made.body);
    const listed = (await get(site, '/stories/native/highlights?story_id=24', ada)).json.data.items;
    assert.deepEqual(listed.map((h) => [h.title, h.contains_story]), [['Travels', false], ['Markets', true]]);
    const refused = await post(site, '/stories/native/delete-highlight', bruno, { highlight_id: 2 });
    assert.deepEqual([refused.status, refused.json.message], [403, 'Only the owner of this highlight can do that.']);
    const deleted = await post(site, '/stories/native/delete-highlight', ada, { highlight_id: 2 });
    assert.equal(deleted.json.status, 'success');
    const left = (await get(site, '/stories/native/highlights', ada)).json.data.items;
    assert.deepEqual(left.map((h) => h.title), ['Markets']);
    const again = await post(site, '/stories/native/delete-highlight', ada, { highlight_id: 2 });
    assert.equal(again.status, 404);
    const others = await post(site, '/stories/native/create-highlight', ada, { story_id: 26, title: 'Not mine' });
    assert.equal(others.status, 403);
  });

  it('pages, adds to and removes from the member\'s own audience lists', async () => {
    const first = (await get(site, '/stories/native/audience?type=close', ada)).json.data;
    assert.deepEqual(first.items.map((r) => r.user_id), ['1002', '1003', '1004', '1005']);
    assert.equal(first.items[0].user_fullname, 'Bruno Okafor');
    assert.deepEqual([first.before, first.more], ['1005', true]);
    const rest = (await get(site, '/stories/native/audience?type=close&before=1005', ada)).json.data;
    assert.deepEqual(rest.items.map((r) => [r.user_id, r.user_fullname]), [['2001', 'Harbour Radio']]);
    assert.equal(rest.more, false);

    assert.equal((await post(site, '/stories/native/audience', ada, { type: 'hidden', action: 'add', user_id: 1004 }))
      .json.status, 'success');
    assert.equal((await post(site, '/stories/native/audience', ada, { type: 'hidden', action: 'remove',
      user_id: '2002' })).json.status, 'success');
    const hidden = (await get(site, '/stories/native/audience?type=hidden', ada)).json.data;
    assert.deepEqual(hidden.items.map((r) => r.user_id), ['1004']);
    // Bruno's lists are his own.
    const brunos = (await get(site, '/stories/native/audience?type=close', bruno)).json.data;
    assert.deepEqual(brunos.items.map((r) => r.user_id), ['1001']);

    for (const [body, status] of [
      [{ type: 'friends', action: 'add', user_id: 1004 }, 400],
      [{ type: 'close', action: 'shout', user_id: 1004 }, 400],
      [{ type: 'close', action: 'add', user_id: 'abc' }, 400],
      [{ type: 'close', action: 'add', user_id: 1001 }, 400],
      [{ type: 'close', action: 'add', user_id: 9999 }, 404],
    ]) {
      assert.equal((await post(site, '/stories/native/audience', ada, body)).status, status, JSON.stringify(body));
    }
    assert.equal((await get(site, '/stories/native/audience?type=all', ada)).status, 400);
  });
});
