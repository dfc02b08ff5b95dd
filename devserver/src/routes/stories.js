// The stories endpoints: the feed as one member sees it, view marks with
// counts, one reaction per member and item, replies that land as story-reply
// messages in the chat store, the owner's activity lists and publishing of
// the member's own uploads. The story media (PNG colour blocks and a short
// VP8 video) are made once with ffmpeg into the data directory and served
// under /media/stories/.
//
// The site refuses what the real one refuses: activity lists only for the
// item's owner, no reacting to or replying to one's own item, and publishing
// only uploads the member made. The viewer's item actions name a story by
// "story_id" alone: a layered item may carry a story id of its own (its frame
// is a story of the site), else it shares its strip story's. Deleting and
// highlighting are for the owner only; reporting is for anyone else, with a
// category of the report-category tree.
import express from 'express';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, renameSync } from 'node:fs';
import { join } from 'node:path';
import { API_BASE, ENDPOINTS } from '../endpoints.js';
import { fail, ok } from '../envelope.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);
export const clone = (value) => JSON.parse(JSON.stringify(value));
export const idText = (value) => (value === null || value === undefined ? '' : String(value).trim());

export class StoryError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// A positive whole number from a JSON number or decimal text, else null.
export function positiveId(value) {
  const text = idText(value);
  if (!/^\d+$/.test(text)) return null;
  const n = Number(text);
  return n > 0 && Number.isSafeInteger(n) ? n : null;
}

function offsetOf(value) {
  const text = idText(value);
  if (text === '') return 0;
  if (!/^\d+$/.test(text)) throw new StoryError(400, 'Invalid offset.');
  return Number(text);
}

export function withOrigin(value, origin) {
  return JSON.parse(JSON.stringify(value).replaceAll('{origin}', origin));
}

function personOf(member) {
  const fullname = `${member.user_firstname} ${member.user_lastname}`.trim();
  return {
    user_id: String(member.user_id),
    user_name: member.user_name,
    user_fullname: fullname,
    photo: member.user_picture || '',
    display_name: fullname,
  };
}

// ---- media ------------------------------------------------------------------

function ffmpeg(args) {
  return new Promise((resolve, reject) => {
    execFile('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { timeout: 120_000 },
      (error, stdout, stderr) => (error ? reject(new Error(`ffmpeg: ${stderr || error.message}`)) : resolve()));
  });
}

// Makes one media file unless it exists; resolves when it is there.
async function makeMedia(dir, spec) {
  const target = join(dir, spec.file);
  if (existsSync(target)) return;
  const partial = join(dir, `.partial-${spec.file}`);
  const hex = (colour) => `0x${colour.replace('#', '')}`;
  if (spec.audio) {
    await ffmpeg(['-f', 'lavfi', '-i', `sine=frequency=${spec.frequency || 440}:duration=${spec.seconds}`,
      '-c:a', 'libvorbis', '-q:a', '2', '-f', 'ogg', partial]);
  } else if (spec.drawing) {
    // A transparent canvas with one opaque stroke-like band across it, below
    // the music pill. The band is overlaid as its own opaque picture: drawbox
    // on an RGBA canvas leaves the alpha at 0, which drew nothing at all.
    await ffmpeg(['-f', 'lavfi', '-i', 'color=c=black@0.0:s=360x640,format=rgba', '-f', 'lavfi', '-i',
      'color=c=yellow:s=280x10,format=rgba', '-filter_complex', '[0][1]overlay=x=40:y=560:format=auto,format=rgba',
      '-frames:v', '1', '-f', 'image2', '-c:v', 'png', partial]);
  } else if (spec.video) {
    await ffmpeg(['-f', 'lavfi', '-i', `color=c=${hex(spec.color)}:s=320x568:r=15`, '-t', String(spec.seconds),
      '-c:v', 'libvpx', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '200k', '-pix_fmt', 'yuv420p',
      '-f', 'webm', partial]);
  } else {
    await ffmpeg(['-f', 'lavfi', '-i', `color=c=${hex(spec.top)}:s=360x320`, '-f', 'lavfi', '-i',
      `color=c=${hex(spec.bottom)}:s=360x320`, '-filter_complex', '[0][1]vstack,format=rgb24', '-frames:v', '1',
      '-f', 'image2', '-c:v', 'png', partial]);
  }
  renameSync(partial, target);
}

// The media files, made once in the background when the first of them is
// asked for (a site that never shows a story never runs ffmpeg); a request
// waits for its own file only.
function storyMedia(dataDir, specs) {
  const dir = join(dataDir, 'media', 'stories');
  let ready = null;
  const start = () => {
    mkdirSync(dir, { recursive: true });
    ready = new Map();
    for (const spec of specs) {
      const made = makeMedia(dir, spec);
      made.catch((error) => console.error(`story media ${spec.file}: ${error.message}`));
      ready.set(spec.file, made);
    }
  };
  const files = express.static(dir, { dotfiles: 'deny', index: false, fallthrough: false });
  return (req, res, next) => {
    if (!ready) start();
    const made = ready.get(req.path.replace(/^\/+/, ''));
    if (!made) return res.status(404).end();
    made.then(() => files(req, res, next), () => res.status(503).end());
  };
}

// ---- the stories store ------------------------------------------------------

export class StoryStore {
  constructor(fixture) {
    this.fixture = fixture || { stories: [] };
    this.reset();
  }

  reset() {
    this.stories = clone(this.fixture.stories || []);
    this.views = new Map(); // item id -> Set of member ids
    for (const [id, viewers] of Object.entries(this.fixture.views || {})) {
      this.views.set(id, new Set(viewers.map(String)));
    }
    this.reactions = new Map(); // item id -> Map member id -> reaction key
    for (const [id, byMember] of Object.entries(this.fixture.reactions || {})) {
      this.reactions.set(id, new Map(Object.entries(byMember).map(([member, key]) => [String(member), key])));
    }
    this.votes = new Map(); // layered frame id -> Map member id -> 1-based option
    // {highlight_id, user_id, title, story_ids} in the order they were made.
    this.highlights = clone(this.fixture.highlights || []);
    this.nextHighlightId = 1 + this.highlights.reduce((max, h) => Math.max(max, Number(h.highlight_id) || 0), 0);
    this.reports = [];
    this.nextStoryId = 100;
    this.nextMediaId = 1000;
    this.clock = 0;
  }

  ownerOf(story) {
    return idText(story.owner_user_id) || idText(story.user_id) || idText(story.author?.user_id);
  }

  // The item with both ids, with its story; refusals as StoryError.
  requireItem(storyId, storyMediaId) {
    const sid = positiveId(storyId);
    const mid = positiveId(storyMediaId);
    if (sid === null || mid === null) throw new StoryError(400, 'A story and a story item are required.');
    for (const story of this.stories) {
      if (!Array.isArray(story.items)) continue;
      const item = story.items.find((i) => i && typeof i === 'object' && Number(idText(i.story_media_id)) === mid
        && Number(this.storyIdOf(story, i)) === sid);
      if (item) return { story, item, key: this.keyOf(item) };
    }
    throw new StoryError(404, 'Story not found.');
  }

  // The story id an item's actions name: its own, else its strip story's.
  storyIdOf(story, item) {
    return idText(item.story_id) || idText(story.story_id);
  }

  // The items that a "story_id" names, with their strip story; refusals as
  // StoryError (none: 404; someone else's when ownership is required: 403).
  requireStory(storyId, viewerId, { owner }) {
    const sid = positiveId(storyId);
    if (sid === null) throw new StoryError(400, 'A story is required.');
    const found = [];
    for (const story of this.stories) {
      for (const item of Array.isArray(story.items) ? story.items : []) {
        if (item && typeof item === 'object' && Number(this.storyIdOf(story, item)) === sid) found.push({ story, item });
      }
    }
    // A story that has left the feed lives on in its owner's archive.
    const archived = found.length ? null : (this.archived || []).find((a) => Number(idText(a.story_id)) === sid);
    if (!found.length && !archived) throw new StoryError(404, 'Story not found.');
    const own = (archived ? idText(archived.user_id) : this.ownerOf(found[0].story)) === viewerId;
    if (owner === true && !own) throw new StoryError(403, 'Only the owner of this story can do that.');
    if (owner === false && own) throw new StoryError(403, 'You cannot report your own story.');
    return { sid, found };
  }

  // Removes the items the story id names; a strip story left without items
  // leaves the feed.
  deleteStory(viewerId, storyId) {
    const { sid, found } = this.requireStory(storyId, viewerId, { owner: true });
    for (const { story, item } of found) story.items = story.items.filter((i) => i !== item);
    this.stories = this.stories.filter((s) => !Array.isArray(s.items) || s.items.length > 0);
    for (const highlight of this.highlights) highlight.story_ids = highlight.story_ids.filter((id) => id !== sid);
    return { story_id: sid, deleted: found.length };
  }

  highlightsOf(viewerId, storyId) {
    const own = this.highlights.filter((h) => idText(h.user_id) === viewerId);
    let sid = null;
    if (idText(storyId) !== '') sid = this.requireStory(storyId, viewerId, { owner: true }).sid;
    return { items: own.map((h) => ({ highlight_id: h.highlight_id, title: h.title, stories_count: h.story_ids.length,
      has_story: sid !== null && h.story_ids.includes(sid), contains_story: sid !== null && h.story_ids.includes(sid) })) };
  }

  createHighlight(viewerId, storyId, title) {
    const { sid } = this.requireStory(storyId, viewerId, { owner: true });
    const name = typeof title === 'string' ? title.trim() : '';
    if (!name) throw new StoryError(400, 'Please name the highlight.');
    if ([...name].length > 100) throw new StoryError(400, 'A highlight title has at most 100 characters.');
    const highlight = { highlight_id: this.nextHighlightId++, user_id: viewerId, title: name, story_ids: [sid] };
    this.highlights.push(highlight);
    return { highlight_id: highlight.highlight_id, title: name };
  }

  // Adds the story to the highlight, or takes it out when it is there.
  toggleHighlight(viewerId, storyId, highlightId) {
    const { sid } = this.requireStory(storyId, viewerId, { owner: true });
    const id = positiveId(highlightId);
    const highlight = this.highlights.find((h) => Number(h.highlight_id) === id && idText(h.user_id) === viewerId);
    if (!highlight) throw new StoryError(404, 'Highlight not found.');
    const added = !highlight.story_ids.includes(sid);
    highlight.story_ids = added ? [...highlight.story_ids, sid] : highlight.story_ids.filter((s) => s !== sid);
    return { highlight_id: highlight.highlight_id, added };
  }

  report(viewerId, storyId, categoryId, categoryIds) {
    const { sid } = this.requireStory(storyId, viewerId, { owner: false });
    const category = positiveId(categoryId);
    if (category === null || !categoryIds.has(category)) throw new StoryError(400, 'Choose a report category.');
    this.reports.push({ reporter_id: viewerId, story_id: sid, category_id: category });
    return { story_id: sid, category_id: category };
  }

  // Views and reactions are kept by the item's id (an item without usable
  // ids still has one).
  keyOf(item) {
    return idText(item.id) || idText(item.story_media_id);
  }

  viewersOf(key) {
    return this.views.get(key) || new Set();
  }

  reactionsOf(key) {
    return this.reactions.get(key) || new Map();
  }

  // One item as the viewer sees it.
  #itemView(story, item, viewerId) {
    if (!item || typeof item !== 'object') return item; // malformed fixture entries pass as they are
    const key = this.keyOf(item);
    const viewed = this.viewersOf(key).has(viewerId);
    const reaction = this.reactionsOf(key).get(viewerId) ?? null;
    const out = {
      ...clone(item),
      story_id: item.story_id ?? story.story_id,
      owner_user_id: this.ownerOf(story),
      views_count: this.viewersOf(key).size,
      reactions_count: this.reactionsOf(key).size,
      current_user_reaction: reaction,
    };
    if (out.native_story && typeof out.native_story === 'object') {
      out.native_story.poll = this.pollOf(out.native_story, viewerId);
    }
    // Some stories come in the site's older key forms.
    if (story.alternative_keys) out.current_user_viewed = viewed ? 'yes' : 'no';
    else out.viewer_has_viewed = viewed;
    return out;
  }

  #storyView(story, viewerId) {
    const items = Array.isArray(story.items) ? story.items.map((i) => this.#itemView(story, i, viewerId)) : story.items;
    const { alternative_keys: _alt, ...rest } = clone(story);
    const views = Array.isArray(items)
      ? items.reduce((sum, i) => sum + (i && typeof i === 'object' ? i.views_count : 0), 0) : 0;
    const reactions = Array.isArray(items)
      ? items.reduce((sum, i) => sum + (i && typeof i === 'object' ? i.reactions_count : 0), 0) : 0;
    return { ...rest, items, views_count: views, reactions_count: reactions };
  }

  // The layered frame with this "id" (else "story_id" when no frame has
  // that id), with its poll layer's options.
  #nativeFrame(storyId) {
    const wanted = idText(storyId);
    if (!wanted) return null;
    for (const story of this.stories) {
      for (const item of Array.isArray(story.items) ? story.items : []) {
        const doc = item && typeof item === 'object' ? item.native_story : null;
        if (doc && typeof doc === 'object' && idText(doc.id) === wanted) return doc;
      }
    }
    return null;
  }

  pollOf(doc, viewerId) {
    const layer = (Array.isArray(doc.layers) ? doc.layers : []).find((l) => l && l.type === 'poll');
    const options = Array.isArray(layer?.options) ? layer.options.length : 0;
    const byMember = this.votes.get(idText(doc.id)) || new Map();
    const votes = Array.from({ length: options }, (_, n) => [...byMember.values()].filter((v) => v === n + 1).length);
    return { votes, voted: byMember.get(viewerId) ?? 0 };
  }

  // One vote per member and frame: a later vote replaces the earlier one.
  vote(viewerId, storyId, option) {
    const doc = this.#nativeFrame(storyId);
    if (!doc) throw new StoryError(404, 'Story not found.');
    const poll = this.pollOf(doc, viewerId);
    const chosen = positiveId(option);
    if (chosen === null || chosen > poll.votes.length) throw new StoryError(400, 'Invalid poll option.');
    const key = idText(doc.id);
    if (!this.votes.has(key)) this.votes.set(key, new Map());
    this.votes.get(key).set(viewerId, chosen);
    return { poll: this.pollOf(doc, viewerId) };
  }

  // The feed: the member's own story first, the others in the fixed order.
  feed(viewerId) {
    const own = this.stories.filter((s) => this.ownerOf(s) === viewerId);
    const others = this.stories.filter((s) => this.ownerOf(s) !== viewerId);
    const items = [...own, ...others].map((s) => this.#storyView(s, viewerId));
    return { items, count: items.length, has_my_story: own.length > 0 };
  }

  markViewed(viewerId, storyId, storyMediaId) {
    const { story, key } = this.requireItem(storyId, storyMediaId);
    // The owner's own looks are not counted.
    if (this.ownerOf(story) !== viewerId) {
      if (!this.views.has(key)) this.views.set(key, new Set());
      this.views.get(key).add(viewerId);
    }
    return { views_count: this.viewersOf(key).size, reactions_count: this.reactionsOf(key).size };
  }

  react(viewerId, storyId, storyMediaId, reaction, reactionTypes) {
    const { story, key } = this.requireItem(storyId, storyMediaId);
    if (this.ownerOf(story) === viewerId) throw new StoryError(403, 'You cannot react to your own story.');
    const wanted = idText(reaction);
    if (!reactionTypes.some((t) => idText(t.key) === wanted && t.enabled !== false)) {
      throw new StoryError(400, 'Unknown reaction.');
    }
    if (!this.reactions.has(key)) this.reactions.set(key, new Map());
    this.reactions.get(key).set(viewerId, wanted);
    return { reactions_count: this.reactionsOf(key).size, current_user_reaction: wanted };
  }

  // The owner's view of who looked at or reacted to an item.
  requireOwnItem(viewerId, storyId, storyMediaId) {
    const found = this.requireItem(storyId, storyMediaId);
    if (this.ownerOf(found.story) !== viewerId) {
      throw new StoryError(403, 'Only the owner of a story can see its activity.');
    }
    return found;
  }

  // The member's own story, made when there is none.
  ownStory(member) {
    const userId = String(member.user_id);
    let story = this.stories.find((s) => this.ownerOf(s) === userId);
    if (!story) {
      const id = this.nextStoryId++;
      const person = personOf(member);
      story = { id: String(id), story_id: id, user_id: userId, owner_user_id: userId, name: person.user_fullname,
        photo: person.photo, author: person, items: [] };
      this.stories.push(story);
    }
    return story;
  }

  // Adds one item to the member's own story; the item gets its media id and
  // a story id of its own, so that its actions (delete, highlight) name it
  // alone and not every item of the strip story.
  addItem(member, makeItem) {
    const story = this.ownStory(member);
    const mediaId = this.nextMediaId++;
    const item = makeItem(mediaId, story, this.nextStoryId++);
    story.items.push(item);
    story.lastUpdated = Math.floor(Date.now() / 1000) + ++this.clock;
    return { story, item };
  }

  // Adds the items to the member's own story (made when there is none).
  publish(member, caption, media, origin) {
    const story = this.ownStory(member);
    for (const { kind, url, source } of media) {
      const mediaId = this.nextMediaId++;
      story.items.push({
        id: String(mediaId),
        story_media_id: mediaId,
        type: kind,
        media_type: kind,
        mime_type: '',
        source,
        src: url,
        url,
        preview: kind === 'photo' ? url : '',
        preview_url: kind === 'photo' ? url : '',
        text: caption,
        time: new Date().toISOString().replace('T', ' ').slice(0, 19),
        time_ago: 'just now',
        length: kind === 'video' ? '' : '5',
      });
    }
    story.lastUpdated = Math.floor(Date.now() / 1000) + ++this.clock;
    return story;
  }
}

// ---- routes -----------------------------------------------------------------

// Every category id of the report-category tree the site serves now.
function reportCategoryIds(state) {
  const fixture = state.fixtures.reportCategories;
  const data = state.reportCategoriesVariant ? fixture?.variants?.[state.reportCategoriesVariant] : fixture?.data;
  const ids = new Set();
  const walk = (list) => {
    for (const entry of Array.isArray(list) ? list : []) {
      if (!entry || typeof entry !== 'object') continue;
      const id = positiveId(entry.category_id);
      if (id !== null) ids.add(id);
      walk(entry.sub_categories);
    }
  };
  walk(data?.items);
  return ids;
}

export function storiesRouter(state) {
  const store = new StoryStore(state.fixtures.stories);
  state.stories = store;
  state.storyRequests = [];
  state.resetHooks.push(() => {
    store.reset();
    state.storyRequests = [];
  });
  if (state.testControls) {
    // The stories requests the server saw since the last reset (or clear).
    (state.controlRouters ||= []).push(express.Router().post('/stories/requests', (req, res) => {
      const requests = state.storyRequests;
      if (req.body?.clear) state.storyRequests = [];
      res.json({ ok: true, requests });
    }).post('/stories/add', (req, res) => {
      // A story for a test, in the fixture's form, shown until the next reset.
      const story = req.body?.story;
      if (!story || typeof story !== 'object' || !Array.isArray(story.items)) {
        return res.status(400).json({ ok: false, error: 'A story with items is required.' });
      }
      store.stories.push(clone(story));
      res.json({ ok: true });
    }).post('/stories/state', (req, res) => {
      res.json({ ok: true, highlights: store.highlights, reports: store.reports });
    }));
  }
  if (state.dataDir) {
    const media = storyMedia(state.dataDir, state.fixtures.stories?.media || []);
    (state.siteRouters ||= []).push((app) => app.use('/media/stories', media));
  }

  const router = express.Router();
  const answer = (res, data) => ok(res, withOrigin(data, state.origin));
  const handle = (fn) => async (req, res) => {
    if (state.testControls) {
      state.storyRequests.push({ method: req.method, url: req.originalUrl, body: req.body ?? null });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    try {
      await fn(req, res, member, String(member.user_id));
    } catch (error) {
      if (res.headersSent) return;
      if (error instanceof StoryError) return fail(res, error.status, error.message);
      fail(res, 500, `Internal error: ${error.message}`);
    }
  };
  // The other stories features answer and refuse the same way.
  state.storyRoutes = { answer, handle };

  router.get(rel('storiesList'), handle((req, res, member, userId) => answer(res, store.feed(userId))));

  router.post(rel('storiesView'), handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.markViewed(userId, body.story_id, body.story_media_id));
  }));

  router.post(rel('storiesReact'), handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.react(userId, body.story_id, body.story_media_id, body.reaction,
      state.fixtures.chatReactionTypes?.items || []));
  }));

  router.post(rel('storiesReply'), handle((req, res, member, userId) => {
    const body = req.body || {};
    const { story, item } = store.requireItem(body.story_id, body.story_media_id);
    const ownerId = store.ownerOf(story);
    if (ownerId === userId) throw new StoryError(403, 'You cannot reply to your own story.');
    const text = typeof body.message === 'string' ? body.message.trim() : '';
    if (!text) throw new StoryError(400, 'Please write a reply first.');
    const owner = state.members.find(ownerId);
    if (!owner || !state.chat) throw new StoryError(400, 'This story does not take replies.');
    const { conversation, stored } = state.chat.send(member, { recipients: [ownerId], message: text }, state.members,
      state.origin);
    Object.assign(stored.raw, {
      message_type: 'story_reply',
      story_action: {
        action_type: 'story_reply',
        story: {
          story_id: Number(idText(story.story_id)),
          story_media_id: Number(idText(item.story_media_id)),
          owner_user_id: ownerId,
          author: personOf(owner),
          media: withOrigin({ type: item.type, src: item.src ?? '', url: item.url ?? '', preview: item.preview ?? '',
            preview_url: item.preview_url ?? '', mime_type: item.mime_type ?? '' }, state.origin),
          text: item.text ?? item.linkText ?? '',
        },
      },
    });
    state.broadcast?.([ownerId], 'event_server_new_message',
      { conversation_id: conversation.id, message: state.chat.messageView(stored, ownerId) });
    answer(res, { conversation_id: conversation.id, message_id: stored.id });
  }));

  const activity = (kind) => handle((req, res, member, userId) => {
    const { key } = store.requireOwnItem(userId, req.query.story_id, req.query.story_media_id);
    const offset = offsetOf(req.query.offset);
    const people = kind === 'viewers' ? [...store.viewersOf(key)] : [...store.reactionsOf(key).keys()];
    const all = people.map((id, n) => {
      const person = state.members.find(id);
      const user = person ? personOf(person) : { user_id: id, user_name: '', user_fullname: '', photo: '', display_name: '' };
      if (kind === 'viewers') {
        return { view_id: n + 1, user, viewed_at: '2025-12-15 09:00:00', time_ago: `${n + 1} hours ago` };
      }
      return { action_id: n + 1, user, reaction: store.reactionsOf(key).get(id), created_at: '2025-12-15 09:00:00',
        time_ago: `${n + 1} hours ago` };
    });
    const items = all.slice(offset, offset + 20);
    const hasMore = offset + items.length < all.length;
    answer(res, { items, count: all.length, offset, next_offset: hasMore ? offset + items.length : null,
      has_more: hasMore });
  });
  router.get(rel('storiesViewers'), activity('viewers'));
  router.get(rel('storiesReactions'), activity('reactions'));

  router.post(rel('storiesNativeVote'), handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.vote(userId, body.story_id, body.option));
  }));

  // The viewer's item actions (paths under the API base).
  router.get('/stories/native/highlights', handle((req, res, member, userId) => {
    answer(res, store.highlightsOf(userId, req.query.story_id));
  }));
  router.post('/stories/native/delete', handle((req, res, member, userId) => {
    answer(res, store.deleteStory(userId, (req.body || {}).story_id));
  }));
  router.post('/stories/native/create-highlight', handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.createHighlight(userId, body.story_id, body.title));
  }));
  router.post('/stories/native/toggle-highlight', handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.toggleHighlight(userId, body.story_id, body.highlight_id));
  }));
  router.post('/stories/native/report', handle((req, res, member, userId) => {
    const body = req.body || {};
    answer(res, store.report(userId, body.story_id, body.category_id, reportCategoryIds(state)));
  }));

  router.post(rel('storiesPublish'), handle((req, res, member, userId) => {
    const body = req.body || {};
    const sources = (list, kind) => {
      if (list === undefined || list === null) return [];
      if (!Array.isArray(list)) throw new StoryError(400, `"${kind}s" must be a list.`);
      return list.map((entry) => idText(entry && typeof entry === 'object' ? entry.source : entry))
        .filter((source) => source).map((source) => ({ kind, source }));
    };
    const wanted = [...sources(body.photos, 'photo'), ...sources(body.videos, 'video')];
    if (!wanted.length) throw new StoryError(400, 'Choose a photo or video before publishing.');
    const media = wanted.map(({ kind, source }) => {
      const upload = state.uploads?.find(source, state.origin);
      if (!upload || upload.userId !== userId) throw new StoryError(403, 'You can only publish your own uploads.');
      return { kind, source: upload.source, url: upload.url };
    });
    const caption = typeof body.message === 'string' ? body.message.trim() : '';
    store.publish(member, caption, media, state.origin);
    answer(res, store.feed(userId));
  }));

  return router;
}
