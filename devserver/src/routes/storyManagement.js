// The story management page's endpoints: the member's story archive (the
// stories that left the feed, and the member's own live ones), the frames of
// an archived story and of a highlight, deleting a highlight, and the two
// audience lists (close friends, and people the stories are hidden from).
// Lists come in pages: "before" names the last row of the page and "more"
// says whether rows follow it.
//
// Only the owner sees or changes a story, a highlight or a list (403 for
// anyone else); the highlight listing, creation and toggling live beside
// the viewer's item actions.
import { clone, idText, positiveId, StoryError } from './stories.js';
import express from 'express';

const TYPES = ['close', 'hidden'];

// One page of rows after the row whose key is `before` (from the start when
// it is empty); the last row's key becomes the next cursor.
function pageOf(rows, keyOf, before, size) {
  const cursor = idText(before);
  let start = 0;
  if (cursor) {
    const at = rows.findIndex((row) => keyOf(row) === cursor);
    if (at < 0) throw new StoryError(400, 'Unknown paging cursor.');
    start = at + 1;
  }
  const items = rows.slice(start, start + size);
  const more = start + items.length < rows.length;
  return { items, before: items.length ? keyOf(items.at(-1)) : null, more };
}

// A layered document for one item of a live story.
function frameOfItem(storyId, item) {
  if (item.native_story && typeof item.native_story === 'object') {
    return { id: item.story_media_id, story_id: storyId, ...clone(item.native_story) };
  }
  const type = ['video'].includes(item.type) ? 'video' : item.type === 'text' ? 'text' : 'photo';
  const source = item.url || item.src || '';
  const text = item.text || item.linkText || '';
  return type === 'text'
    ? { id: item.story_media_id, story_id: storyId, type, background: 'aurora', layers: text ? [{ type: 'text', text }] : [] }
    : { id: item.story_media_id, story_id: storyId, type, source, layers: [] };
}

export function storyManagementRouter(state) {
  const router = express.Router();
  const { answer, handle } = state.storyRoutes;
  const store = state.stories;
  const fixture = () => state.fixtures.storyManagement || {};
  const pageSize = () => fixture().pageSize || 10;
  const reset = () => {
    store.archived = clone(fixture().archive || []);
    state.audiences = new Map(Object.entries(fixture().audiences || {})
      .map(([owner, lists]) => [owner, { close: [...(lists.close || [])], hidden: [...(lists.hidden || [])] }]));
  };
  reset();
  state.resetHooks.push(reset);

  // The member's live stories by story id, newest item last.
  const liveStories = (userId) => {
    const byId = new Map();
    for (const story of store.stories) {
      if (store.ownerOf(story) !== userId) continue;
      for (const item of Array.isArray(story.items) ? story.items : []) {
        if (!item || typeof item !== 'object') continue;
        const id = store.storyIdOf(story, item);
        if (!byId.has(id)) byId.set(id, { story_id: Number(id), user_id: userId, time: item.time || '', items: [] });
        byId.get(id).items.push(item);
      }
    }
    return [...byId.values()];
  };

  // The frames of a story the member owns; 404 unknown, 403 another's.
  const framesOf = (userId, storyId) => {
    const sid = positiveId(storyId);
    if (sid === null) throw new StoryError(400, 'A story is required.');
    const archived = store.archived.find((a) => Number(a.story_id) === sid);
    if (archived) {
      if (idText(archived.user_id) !== userId) throw new StoryError(403, 'Only the owner of this story can see it.');
      return clone(archived.frames || []);
    }
    const { found } = store.requireStory(sid, userId, { owner: true });
    return found.map(({ item }) => frameOfItem(sid, item));
  };

  const ownHighlight = (userId, highlightId) => {
    const id = positiveId(highlightId);
    if (id === null) throw new StoryError(400, 'A highlight is required.');
    const highlight = store.highlights.find((h) => Number(h.highlight_id) === id);
    if (!highlight) throw new StoryError(404, 'Highlight not found.');
    if (idText(highlight.user_id) !== userId) throw new StoryError(403, 'Only the owner of this highlight can do that.');
    return highlight;
  };

  // Newest first: the live stories, then the archived ones.
  router.get('/stories/native/archive', handle((req, res, member, userId) => {
    const live = liveStories(userId).map(({ items, ...row }) => ({ ...row, frames_count: items.length }));
    const archived = store.archived.filter((a) => idText(a.user_id) === userId)
      .map(({ frames, ...row }) => ({ ...row, frames_count: (frames || []).length }));
    const rows = [...live, ...archived].sort((a, b) => String(b.time).localeCompare(String(a.time)));
    answer(res, pageOf(rows, (row) => String(row.story_id), req.query.before, pageSize()));
  }));

  router.get('/stories/native/frame', handle((req, res, member, userId) => {
    answer(res, { items: framesOf(userId, req.query.id) });
  }));

  router.get('/stories/native/highlight', handle((req, res, member, userId) => {
    const highlight = ownHighlight(userId, req.query.highlight_id);
    const items = [];
    for (const storyId of highlight.story_ids) {
      try {
        items.push(...framesOf(userId, storyId));
      } catch (error) {
        if (!(error instanceof StoryError) || error.status !== 404) throw error;
      }
    }
    answer(res, { highlight_id: highlight.highlight_id, title: highlight.title, items });
  }));

  router.post('/stories/native/delete-highlight', handle((req, res, member, userId) => {
    const highlight = ownHighlight(userId, (req.body || {}).highlight_id);
    store.highlights = store.highlights.filter((h) => h !== highlight);
    answer(res, { highlight_id: highlight.highlight_id, deleted: true });
  }));

  const listOf = (userId, type) => {
    if (!TYPES.includes(type)) throw new StoryError(400, 'Unknown audience list.');
    if (!state.audiences.has(userId)) state.audiences.set(userId, { close: [], hidden: [] });
    return state.audiences.get(userId)[type];
  };
  const personOf = (id) => {
    const found = state.members.find(id);
    if (found) {
      return { user_id: String(found.user_id), user_name: found.user_name,
        user_fullname: `${found.user_firstname} ${found.user_lastname}`.trim(), photo: found.user_picture || '' };
    }
    return clone(fixture().people?.[id] || { user_id: id, user_name: '', user_fullname: '' });
  };

  router.get('/stories/native/audience', handle((req, res, member, userId) => {
    const list = listOf(userId, idText(req.query.type));
    answer(res, { type: req.query.type, ...pageOf(list.map(personOf), (row) => String(row.user_id), req.query.before,
      pageSize()) });
  }));

  router.post('/stories/native/audience', handle((req, res, member, userId) => {
    const body = req.body || {};
    const list = listOf(userId, idText(body.type));
    const id = positiveId(body.user_id);
    if (id === null) throw new StoryError(400, 'A member is required.');
    const key = String(id);
    if (key === userId) throw new StoryError(400, 'You cannot add yourself.');
    if (body.action === 'add') {
      if (!state.members.find(key) && !fixture().people?.[key]) throw new StoryError(404, 'Member not found.');
      if (!list.includes(key)) list.push(key);
    } else if (body.action === 'remove') {
      const at = list.indexOf(key);
      if (at >= 0) list.splice(at, 1);
    } else {
      throw new StoryError(400, 'Unknown audience action.');
    }
    answer(res, { type: body.type, user_id: key, count: list.length });
  }));

  return router;
}
