// The layered composer's endpoints: the sticker and music libraries it picks
// from, and publishing one layered frame into the member's own story.
//
// Publishing refuses what the real site refuses: a frame of an unknown type,
// more than 30 layers, a photo, video or drawing that is not one of the
// caller's own uploads (of the right kind), and a track outside the library.
import express from 'express';
import { clone, idText, StoryError } from './stories.js';

export const MAX_LAYERS = 30;
const TYPES = ['text', 'photo', 'video'];

// The library entries whose title or artist holds the search text.
function search(entries, query) {
  const q = String(query || '').trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) => `${e.title || ''} ${e.artist || ''}`.toLowerCase().includes(q));
}

// The caller's own upload of this kind that a source or URL names.
function ownUpload(state, userId, value, kind, what) {
  const upload = state.uploads?.find(idText(value), state.origin);
  if (!upload || upload.userId !== userId) throw new StoryError(403, `The ${what} must be one of your own uploads.`);
  if (upload.kind !== kind) throw new StoryError(400, `The ${what} must be an uploaded ${kind}.`);
  return upload;
}

// The "story" object of a publish request as a stored layered document.
function frameOf(state, userId, story, libraries) {
  if (!story || typeof story !== 'object' || Array.isArray(story)) throw new StoryError(400, 'A story is required.');
  const type = idText(story.type);
  if (!TYPES.includes(type)) throw new StoryError(400, 'Unknown story type.');
  const layers = story.layers ?? [];
  if (!Array.isArray(layers)) throw new StoryError(400, '"layers" must be a list.');
  if (layers.length > MAX_LAYERS) throw new StoryError(400, `A story has at most ${MAX_LAYERS} layers.`);
  if (layers.some((l) => !l || typeof l !== 'object' || Array.isArray(l))) {
    throw new StoryError(400, 'Every layer must be an object.');
  }
  let source = '';
  if (type !== 'text') {
    if (!idText(story.source)) throw new StoryError(400, 'Add a photo or video first.');
    source = ownUpload(state, userId, story.source, type, 'story media').url;
  }
  const frame = {
    type,
    source,
    background: type === 'text' ? idText(story.background) || 'aurora' : '',
    filter: type === 'text' ? '' : idText(story.filter),
    layers: clone(layers),
    privacy: idText(story.privacy) || 'public',
    can_react: true,
    can_reply: true,
    can_highlight: true,
  };
  if (idText(story.drawing)) frame.drawing = ownUpload(state, userId, story.drawing, 'photo', 'drawing').url;
  if (story.music !== undefined && story.music !== null) {
    const wanted = story.music;
    const track = (libraries.music || []).find((t) => typeof wanted === 'object'
      && idText(t.provider) === idText(wanted.provider) && idText(t.id) === idText(wanted.id));
    if (!track) throw new StoryError(400, 'Unknown track.');
    frame.music = clone(track);
  }
  return frame;
}

export function storyComposerRouter(state) {
  const router = express.Router();
  const { answer, handle } = state.storyRoutes;
  const libraries = () => state.fixtures.storyLibraries || {};

  router.get('/stories/native/stickers', handle((req, res) => {
    answer(res, { items: search(libraries().stickers || [], req.query.query) });
  }));

  // Two tabs: the site's own library and what is trending elsewhere.
  router.get('/stories/native/music', handle((req, res) => {
    const tab = String(req.query.tab || 'trending') === 'library' ? 'library' : 'trending';
    const items = search(libraries().music || [], req.query.query).filter((t) => t.provider === tab);
    answer(res, { items, tab });
  }));

  router.post('/stories/native/publish', handle((req, res, member, userId) => {
    const frame = frameOf(state, userId, (req.body || {}).story, libraries());
    const { item } = state.stories.addItem(member, (mediaId, own, storyId) => ({
      id: String(mediaId),
      story_id: storyId,
      story_media_id: mediaId,
      type: 'native',
      media_type: 'native',
      mime_type: '',
      text: '',
      time: new Date().toISOString().replace('T', ' ').slice(0, 19),
      time_ago: 'just now',
      length: '6',
      native_story: { id: mediaId, story_id: storyId, ...frame },
    }));
    answer(res, { story_id: item.story_id, story_media_id: item.story_media_id, native_story: item.native_story });
  }));

  return router;
}
