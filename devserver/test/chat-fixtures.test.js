// The chat fixtures load and hold the shapes the client's readers read.
// Media addresses the client uses as sent carry the placeholder "{origin}",
// which the routes that serve them replace with the site's origin; sticker
// and attachment addresses are site-relative (the client resolves them).
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { loadFixtures } from '../src/fixtures.js';

const fixtures = loadFixtures();
const memberIds = new Set(fixtures.members.members.map((m) => m.user_id));
const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const idText = (v) => (v === null || v === undefined ? '' : String(v));

describe('chat fixtures', () => {
  it('are all loaded under their camel-case names', () => {
    for (const name of ['chatMessages', 'chatConversations', 'chatConversationDetails', 'chatContacts',
      'chatStickers', 'chatReactionTypes', 'chatSharedMedia', 'capabilities']) {
      assert.ok(isObject(fixtures[name]), name);
    }
  });

  it('give every conversation a message page of members\' messages in ascending id order', () => {
    const conversations = fixtures.chatConversations.items.map((c) => idText(c.conversation_id));
    assert.deepEqual(Object.keys(fixtures.chatMessages).sort(), [...conversations].sort());
    for (const [conversationId, page] of Object.entries(fixtures.chatMessages)) {
      assert.ok(Array.isArray(page.messages) && page.messages.length > 0, conversationId);
      assert.equal(typeof page.has_more, 'boolean');
      const ids = page.messages.map((m) => Number(m.message_id));
      assert.deepEqual(ids, [...ids].sort((a, b) => a - b), `ids of ${conversationId}`);
      assert.equal(new Set(ids).size, ids.length);
      for (const m of page.messages) {
        assert.equal(idText(m.conversation_id), conversationId);
        assert.ok(memberIds.has(idText(m.user_id)), `sender of ${m.message_id}`);
      }
    }
  });

  it('cover every message kind the reader reads', () => {
    const all = Object.values(fixtures.chatMessages).flatMap((p) => p.messages);
    const has = (test) => all.some(test);
    const kinds = {
      text: (m) => m.message_type === 'text' && m.message && !m.message.includes('<'),
      html: (m) => /<[a-z]+/.test(m.message_decoded || ''),
      image: (m) => m.image && m.can_get_details === true,
      video: (m) => m.video,
      voiceNote: (m) => m.voice_note,
      sticker: (m) => m.sticker && m.sticker_preview,
      nestedFile: (m) => isObject(m.file),
      flatFile: (m) => m.file_url && m.message_type === 'file',
      nativeAttachments: (m) => Array.isArray(m.native_attachments) && m.native_attachments.length > 1,
      mediaLayout: (m) => isObject(m.media) && Array.isArray(m.media.items) && isObject(m.media.audio),
      gif: (m) => m.gif,
      storyReaction: (m) => m.story_reaction && m.story_id > 0,
      storyReply: (m) => isObject(m.story_action) && isObject(m.story_action.story),
      call: (m) => isObject(m.call),
      replyQuote: (m) => isObject(m.reply_to_message),
      replySnippet: (m) => isObject(m.reply) && m.reply.snippet,
      edited: (m) => m.edited === '1' || m.is_edited === true,
      locked: (m) => m.can_get_details === '0',
      reactions: (m) => Object.keys(m.reactions || {}).length > 0 && m.i_reaction,
      pageMessage: (m) => m.page_id,
    };
    for (const [kind, test] of Object.entries(kinds)) assert.ok(has(test), kind);
  });

  it('list direct, group and page conversations with details and last messages', () => {
    const rows = fixtures.chatConversations.items;
    assert.ok(rows.some((c) => c.multiple_recipients === true), 'group');
    assert.ok(rows.some((c) => c.is_chatbox === true), 'page');
    assert.ok(rows.some((c) => isObject(c.preferences)), 'preferences fallback');
    for (const row of rows) {
      const id = idText(row.conversation_id);
      assert.ok(isObject(row.last_message), id);
      const detail = fixtures.chatConversationDetails[id];
      assert.ok(isObject(detail) && isObject(detail.conversation), `detail of ${id}`);
      assert.equal(idText(detail.conversation.conversation_id), id);
      const page = fixtures.chatMessages[id].messages;
      assert.equal(idText(row.last_message.message_id), idText(page[page.length - 1].message_id));
    }
  });

  it('hold contacts of fixture members', () => {
    const items = fixtures.chatContacts.items;
    assert.ok(items.length >= 2);
    for (const c of items) assert.ok(memberIds.has(idText(c.user_id)), idText(c.user_id));
    assert.ok(items.some((c) => Array.isArray(c.social_links) && c.social_links.length));
  });

  it('hold stickers in packs, reaction types and shared media in list shapes', () => {
    const { items, pack_summaries: packs } = fixtures.chatStickers;
    assert.ok(Array.isArray(items) && Array.isArray(packs));
    const slugs = new Set(packs.map((p) => p.pack_slug));
    for (const s of items) assert.ok(slugs.has(s.pack_slug), `pack of sticker ${s.id}`);
    const keys = fixtures.chatReactionTypes.items.map((r) => r.key);
    assert.deepEqual(keys.slice(0, 7), ['like', 'love', 'haha', 'yay', 'wow', 'sad', 'angry']);
    for (const [id, page] of Object.entries(fixtures.chatSharedMedia)) {
      assert.ok(fixtures.chatMessages[id], `shared media of a known conversation ${id}`);
      assert.ok(Array.isArray(page.items) && isObject(page.grouped) && isObject(page.counts));
      for (const list of Object.values(page.grouped)) assert.ok(Array.isArray(list));
    }
  });

  it('hold capabilities as JSON booleans, a media limit and labels', () => {
    const caps = fixtures.capabilities;
    for (const key of ['native', 'pages', 'chat_gifs', 'chat_photos', 'chat_videos', 'chat_files']) {
      assert.equal(caps[key], true, key);
    }
    assert.equal(typeof caps.chat_max_media, 'number');
    assert.ok(isObject(caps.labels) && isObject(caps.story_options));
  });
});
