// The chat data of the site: conversations, their members, messages with
// per-member reactions, pins and per-member archive/pin marks, and a change
// log that feeds the change feed. Seeded from the chat fixtures (written from
// member 1001's point of view) and reset by the test controls.
//
// Every operation takes the acting member's id and refuses what the real site
// refuses: only members read or write a conversation, only a message's sender
// edits or deletes it. A refusal throws a ChatError with the HTTP status.

import { applyBlockFlags } from './routes/safety.js';

export class ChatError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const clone = (value) => JSON.parse(JSON.stringify(value));
const idText = (value) => (value === null || value === undefined ? '' : String(value).trim());
const SEED_VIEWER = '1001';
const PAGE_SIZE = 20;
const CHANGE_PAGE_SIZE = 50;

function clock() {
  const now = new Date();
  return `${String(now.getHours()).padStart(2, '0')}:${String(now.getMinutes()).padStart(2, '0')}`;
}

export class ChatStore {
  constructor(fixtures) {
    this.fixtures = fixtures;
    this.reset();
  }

  reset() {
    const f = this.fixtures;
    const membership = f.conversationMembers?.conversations || {};
    this.conversations = new Map();
    for (const item of clone(f.chatConversations?.items || [])) {
      const id = idText(item.conversation_id);
      const detail = clone(f.chatConversationDetails?.[id]?.conversation || {});
      this.conversations.set(id, {
        id,
        summary: item,
        detail,
        members: [...(membership[id] || [SEED_VIEWER])].map(String),
        group: item.multiple_recipients === true || item.multiple_recipients === '1',
        marks: new Map(), // member id -> { is_pinned, is_archived, is_muted }
        deletedFor: new Set(),
        pinnedMessageId: idText(detail.pinned_message?.message_id) || null,
        lastActivity: 0,
      });
      const prefs = item.preferences || {};
      const truthy = (v) => v === true || v === 1 || ['1', 'true', 'yes'].includes(String(v).toLowerCase());
      this.conversations.get(id).marks.set(SEED_VIEWER, {
        is_pinned: truthy(item.is_pinned ?? prefs.is_pinned),
        is_archived: truthy(item.is_archived ?? item.archived ?? prefs.is_archived),
        is_muted: truthy(item.is_muted ?? prefs.is_muted),
      });
    }
    this.messages = new Map(); // conversation id -> stored messages, ascending id
    let maxId = 0;
    for (const [conversationId, page] of Object.entries(clone(f.chatMessages || {}))) {
      const list = (page.messages || []).map((raw) => this.#seedMessage(raw));
      for (const m of list) maxId = Math.max(maxId, Number(m.id) || 0);
      this.messages.set(idText(conversationId), list);
    }
    this.#seedPages();
    this.nextMessageId = Math.max(maxId, 9000) + 1;
    this.nextConversationId = 100;
    this.events = []; // { id, conversation_id, kind, message_id }
    this.nextEventId = 1000; // so that the first cursor is above 0
    this.activity = 0;
  }

  // The site's pages and their conversations with members. A page takes
  // part in its conversations as the member "page:<id>": the managers act
  // through it (their sockets join its room), and its messages carry
  // "page_id".
  #seedPages() {
    this.pages = new Map();
    for (const raw of clone(this.fixtures.pages?.pages || [])) {
      this.pages.set(idText(raw.page_id), { ...raw, page_id: idText(raw.page_id), managers: (raw.managers || []).map(String) });
    }
    const people = new Map((this.fixtures.members?.members || []).map((m) => [String(m.user_id), m]));
    for (const item of clone(this.fixtures.pages?.conversations || [])) {
      const page = this.pages.get(idText(item.page_id));
      const customer = people.get(idText(item.user_id));
      if (!page || !customer) continue;
      const c = this.#openPageConversation(idText(item.conversation_id), page, customer);
      const older = Array.from({ length: Number(item.generate_older) || 0 }, (_, n) => ({
        message_id: String(6000 + (Number(c.id) % 100) * 40 + n), user_id: customer.user_id,
        message: `Earlier note ${n + 1}`, time: '08:00', time_ago: 'yesterday',
      }));
      const list = [...older, ...(item.messages || [])].map((m) => this.#seedMessage(
        this.#pageMessageRaw(m, c.id, m.page_id ? page : null, people.get(idText(m.user_id)))));
      this.messages.set(c.id, list);
      c.lastActivity = -Number(c.id);
    }
  }

  // A message as the site stores it; one sent as a page shows the page.
  #pageMessageRaw(m, conversationId, page, author) {
    const who = page
      ? { user_name: page.page_name, user_fullname: page.page_title, user_picture: page.page_picture || '',
        page_id: page.page_id }
      : { user_name: author?.user_name || '', user_fullname: author ? `${author.user_firstname} ${author.user_lastname}` : '',
        user_picture: author?.user_picture || '' };
    return {
      conversation_id: conversationId, message_type: 'text', message_decoded: m.message, edited: false,
      can_get_details: true, reactions: {}, i_react: false, i_reaction: null, ...m, ...who,
      user_id: idText(m.user_id),
    };
  }

  #openPageConversation(id, page, customer) {
    const name = `${customer.user_firstname} ${customer.user_lastname}`;
    const c = {
      id,
      pageId: page.page_id,
      summary: { conversation_id: id, page_id: page.page_id, user_id: String(customer.user_id), name: page.page_title,
        user_name: customer.user_name, user_fullname: name, picture: page.page_picture || '',
        multiple_recipients: false, is_chatbox: false, seen: '1' },
      detail: { conversation_id: id, page_id: page.page_id, user_id: String(customer.user_id), name: page.page_title,
        multiple_recipients: false, can_send_messages: true },
      members: [String(customer.user_id), pageActor(page.page_id)],
      group: false,
      marks: new Map(),
      deletedFor: new Set(),
      pinnedMessageId: null,
      lastActivity: 0,
    };
    this.conversations.set(id, c);
    return c;
  }

  page(pageId) {
    return this.pages.get(idText(pageId)) || null;
  }

  managesPage(userId, pageId) {
    return !!this.page(pageId)?.managers.includes(String(userId));
  }

  // The pages a member manages, in id order.
  managedPages(userId) {
    return [...this.pages.values()].filter((p) => p.managers.includes(String(userId)));
  }

  // The member's own conversation with a page, opened when asked to.
  pageConversationOf(userId, pageId, members, { open = false } = {}) {
    const page = this.page(pageId);
    if (!page) throw new ChatError(404, 'Page not found.');
    for (const c of this.conversations.values()) {
      if (c.pageId === page.page_id && c.members[0] === String(userId)) return c;
    }
    if (!open) return null;
    const customer = members.find(String(userId));
    if (!customer) throw new ChatError(404, 'Member not found.');
    return this.#openPageConversation(String(this.nextConversationId++), page, customer);
  }

  // A page's conversations, the latest first.
  pageInbox(pageId) {
    return [...this.conversations.values()].filter((c) => c.pageId === idText(pageId))
      .sort((a, b) => b.lastActivity - a.lastActivity);
  }

  // Who acts on a conversation: the member, or the page when the member asks
  // to act as it and manages it. Throws the site's refusals.
  actorFor(userId, conversationId, asPage) {
    const c = this.conversation(conversationId);
    if (!c) throw new ChatError(404, 'Conversation not found.');
    if (asPage) {
      if (!c.pageId || !this.managesPage(userId, c.pageId)) throw new ChatError(403, 'You do not manage this page.');
      return pageActor(c.pageId);
    }
    this.requireConversation(c.id, userId);
    return String(userId);
  }

  // Reactions are kept per member; the fixture's counts include the seed
  // viewer's own reaction, which becomes that member's entry.
  #seedMessage(raw) {
    const base = {};
    for (const [key, value] of Object.entries(raw.reactions || {})) base[key] = Number(value) || 0;
    const by = new Map();
    const own = idText(raw.i_reaction);
    if (own && (raw.i_react === true || raw.i_react === '1')) {
      by.set(SEED_VIEWER, own);
      base[own] = Math.max(0, (base[own] || 0) - 1);
    }
    // Who may delete it: the page for messages sent as the page, else the sender.
    const author = raw.page_id ? pageActor(raw.page_id) : idText(raw.user_id);
    return { id: idText(raw.message_id), raw, base, by, author };
  }

  // ---- membership -----------------------------------------------------------

  conversation(id) {
    return this.conversations.get(idText(id)) || null;
  }

  isMember(conversationId, userId) {
    const c = this.conversation(conversationId);
    return !!c && c.members.includes(String(userId));
  }

  membersOf(conversationId) {
    return [...(this.conversation(conversationId)?.members || [])];
  }

  // The conversation, or 404 when unknown and 403 when the member is not in it.
  requireConversation(conversationId, userId) {
    const c = this.conversation(conversationId);
    if (!c) throw new ChatError(404, 'Conversation not found.');
    if (!c.members.includes(String(userId))) throw new ChatError(403, 'You are not a member of this conversation.');
    return c;
  }

  #findMessage(messageId) {
    const id = idText(messageId);
    for (const [conversationId, list] of this.messages) {
      const index = list.findIndex((m) => m.id === id);
      if (index >= 0) return { conversationId, list, index, message: list[index] };
    }
    return null;
  }

  // The message, when the member may read it.
  requireMessage(messageId, userId) {
    const found = this.#findMessage(messageId);
    if (!found) throw new ChatError(404, 'Message not found.');
    this.requireConversation(found.conversationId, userId);
    return found;
  }

  #log(conversationId, kind, messageId) {
    const event = { id: this.nextEventId++, conversation_id: idText(conversationId), kind, message_id: idText(messageId) };
    this.events.push(event);
    return event;
  }

  #touch(c) {
    c.lastActivity = ++this.activity;
    c.deletedFor.clear();
  }

  // ---- views ------------------------------------------------------------------

  messageView(stored, viewerId) {
    const counts = { ...stored.base };
    for (const key of stored.by.values()) counts[key] = (counts[key] || 0) + 1;
    for (const key of Object.keys(counts)) if (counts[key] <= 0) delete counts[key];
    const total = Object.values(counts).reduce((a, b) => a + b, 0);
    const own = stored.by.get(String(viewerId)) || null;
    return {
      ...stored.raw,
      reactions: counts,
      reactions_total_count: total,
      reactions_total_count_formatted: String(total),
      i_react: own !== null,
      i_reaction: own,
    };
  }

  #counterpart(c, viewerId, members) {
    if (c.group) return null;
    const other = c.members.find((m) => m !== String(viewerId));
    return other ? members.find(other) : null;
  }

  summaryView(c, viewerId, members) {
    const marks = c.marks.get(String(viewerId)) || { is_pinned: false, is_archived: false, is_muted: false };
    const out = { ...clone(c.summary), ...marks };
    delete out.preferences;
    delete out.archived;
    const list = this.messages.get(c.id) || [];
    const last = list[list.length - 1];
    if (last) {
      const view = this.messageView(last, viewerId);
      out.last_message = {
        message_id: view.message_id,
        message: view.message ?? '',
        message_decoded: view.message_decoded ?? view.message ?? '',
        message_type: view.message_type ?? 'text',
        time: view.time,
        time_ago: view.time_ago,
      };
      out.time = view.time;
      out.time_ago = view.time_ago;
    }
    if (String(viewerId) !== SEED_VIEWER) {
      const other = this.#counterpart(c, viewerId, members);
      if (other) {
        out.user_id = other.user_id;
        out.name = `${other.user_firstname} ${other.user_lastname}`.trim();
        out.picture = other.user_picture || '';
      }
    }
    return applyBlockFlags(out, this.blocks, viewerId, this.#peerId(c, viewerId));
  }

  // The other member of a direct conversation.
  #peerId(c, viewerId) {
    if (c.group || c.members.length !== 2) return null;
    return c.members.find((m) => m !== String(viewerId)) ?? null;
  }

  // Refuses a send between two members while either blocks the other.
  #refuseBlocked(c, userId) {
    const peer = this.#peerId(c, userId);
    if (peer && this.blocks?.between(userId, peer)) {
      throw new ChatError(403, 'You cannot send messages in this conversation.');
    }
  }

  // Refuses a send that a blocked pair would make: into their direct
  // conversation, or to one recipient who blocks the sender or is blocked.
  checkSendAllowed(userId, body) {
    if (body.conversation_id !== undefined && body.conversation_id !== null && idText(body.conversation_id) !== '') {
      const c = this.conversation(idText(body.conversation_id));
      if (c) this.#refuseBlocked(c, String(userId));
    } else if (Array.isArray(body.recipients) && body.recipients.length === 1
      && this.blocks?.between(userId, idText(body.recipients[0]))) {
      throw new ChatError(403, 'You cannot send messages to this user.');
    }
  }

  detailView(c, viewerId, members) {
    const list = this.messages.get(c.id) || [];
    const newest = list.slice(-PAGE_SIZE).map((m) => this.messageView(m, viewerId));
    const marks = c.marks.get(String(viewerId)) || { is_pinned: false, is_archived: false, is_muted: false };
    const out = {
      ...clone(c.detail),
      ...marks,
      conversation_id: c.detail.conversation_id ?? c.id,
      name: c.summary.name,
      messages: newest,
      messages_count: newest.length,
      has_more: list.length > newest.length,
    };
    delete out.preferences;
    const pinned = c.pinnedMessageId ? this.#findMessage(c.pinnedMessageId) : null;
    out.pinned_message = pinned ? this.messageView(pinned.message, viewerId) : null;
    if (String(viewerId) !== SEED_VIEWER) {
      const other = this.#counterpart(c, viewerId, members);
      if (other) {
        out.user_id = other.user_id;
        out.user_name = other.user_name;
        out.name = `${other.user_firstname} ${other.user_lastname}`.trim();
        out.picture = other.user_picture || '';
      }
    }
    if (c.group) {
      out.members = c.members.map((id) => {
        const m = members.find(id);
        return { user_id: id, user_name: m?.user_name || '', user_fullname: m ? `${m.user_firstname} ${m.user_lastname}` : '' };
      });
      out.recipients = this.recipientsOf(c, viewerId, members);
    }
    return applyBlockFlags(out, this.blocks, viewerId, this.#peerId(c, viewerId));
  }

  // The other members of a group, as the site lists them to one member: ids
  // as numbers, the names the group dialog shows.
  recipientsOf(c, viewerId, members) {
    return c.members.filter((id) => id !== String(viewerId)).map((id) => {
      const m = members.find(id);
      return {
        user_id: Number(id),
        user_name: m?.user_name || '',
        user_firstname: m?.user_firstname || '',
        user_lastname: m?.user_lastname || '',
        user_fullname: m ? `${m.user_firstname} ${m.user_lastname}`.trim() : '',
        user_picture: m?.user_picture || '',
      };
    });
  }

  // ---- reads ------------------------------------------------------------------

  listConversations(viewerId, members, { query = '', offset = 0 } = {}) {
    const q = query.trim().toLowerCase();
    const all = [...this.conversations.values()]
      .filter((c) => !c.pageId && c.members.includes(String(viewerId)) && !c.deletedFor.has(String(viewerId)))
      .map((c) => ({ c, view: this.summaryView(c, viewerId, members) }))
      .filter(({ view }) => !q || String(view.name || '').toLowerCase().includes(q))
      .sort((a, b) => b.c.lastActivity - a.c.lastActivity)
      .map(({ view }) => view);
    return page(all, offset, PAGE_SIZE, 'items');
  }

  findDirect(viewerId, userId) {
    for (const c of this.conversations.values()) {
      if (!c.group && c.members.length === 2 && c.members.includes(String(viewerId)) && c.members.includes(String(userId))) {
        return c;
      }
    }
    return null;
  }

  // Newest page, the page after the last known id, or an older page by offset
  // (the number of messages already held, counted from the newest).
  listMessages(conversationId, viewerId, { offset = null, lastMessageId = '' } = {}) {
    const list = this.messages.get(idText(conversationId)) || [];
    let slice;
    let nextOffset = null;
    let hasMore = false;
    if (offset !== null) {
      const end = Math.max(0, list.length - offset);
      const start = Math.max(0, end - PAGE_SIZE);
      slice = list.slice(start, end);
      hasMore = start > 0;
      nextOffset = hasMore ? offset + slice.length : null;
    } else if (lastMessageId) {
      const after = Number(lastMessageId);
      slice = list.filter((m) => Number(m.id) > after).slice(0, 100);
    } else {
      slice = list.slice(-PAGE_SIZE);
      hasMore = list.length > slice.length;
      nextOffset = hasMore ? slice.length : null;
    }
    return {
      messages: slice.map((m) => this.messageView(m, viewerId)),
      next_offset: nextOffset,
      has_more: hasMore,
    };
  }

  // The changes after a cursor. Without one the feed starts at the newest
  // event: nothing to apply, only the cursor to continue from.
  changesSince(conversationId, viewerId, afterEventId) {
    const id = idText(conversationId);
    const latest = this.nextEventId - 1;
    const out = { conversation_id: id, next_cursor: latest, has_more: false, new_messages: [], updated_messages: [],
      deleted_message_ids: [] };
    if (!(afterEventId > 0)) return out;
    const pending = this.events.filter((e) => e.conversation_id === id && e.id > afterEventId);
    const batch = pending.slice(0, CHANGE_PAGE_SIZE);
    out.has_more = pending.length > batch.length;
    out.next_cursor = batch.length ? batch[batch.length - 1].id : Math.max(afterEventId, latest);
    const seen = new Set();
    for (const event of batch) {
      if (seen.has(`${event.kind}:${event.message_id}`)) continue;
      seen.add(`${event.kind}:${event.message_id}`);
      if (event.kind === 'deleted') {
        out.deleted_message_ids.push(event.message_id);
        continue;
      }
      const found = this.#findMessage(event.message_id);
      if (!found) continue;
      (event.kind === 'new' ? out.new_messages : out.updated_messages).push(this.messageView(found.message, viewerId));
    }
    return out;
  }

  // ---- changes ----------------------------------------------------------------

  // Sends a message to a conversation, or to a recipient (opening a direct
  // conversation when there is none). Returns { conversation, stored }.
  // As a page ({ actor, page }), the message shows the page and carries its id.
  send(member, body, members, origin, { actor = null, page = null } = {}) {
    const userId = actor ?? String(member.user_id);
    let c;
    if (body.conversation_id !== undefined && body.conversation_id !== null && idText(body.conversation_id) !== '') {
      c = this.requireConversation(body.conversation_id, userId);
    } else if (Array.isArray(body.recipients) && body.recipients.length === 1) {
      const recipient = members.find(idText(body.recipients[0]));
      if (!recipient) throw new ChatError(404, 'Recipient not found.');
      if (String(recipient.user_id) === userId) throw new ChatError(400, 'You cannot message yourself.');
      c = this.findDirect(userId, recipient.user_id) || this.#openDirect(member, recipient);
    } else {
      throw new ChatError(400, 'A conversation or one recipient is required.');
    }
    this.#refuseBlocked(c, userId);
    // An account that takes no messages refuses every send, as the site does
    // (blocks are the block store's, above).
    if (String(userId) === SEED_VIEWER && c.detail.can_send_messages === false && c.detail.is_blocked !== true) {
      throw new ChatError(403, 'You cannot send messages in this conversation.');
    }
    const text = typeof body.message === 'string' ? body.message.trim() : '';
    const media = (source) => (typeof source === 'string' && source.trim() ? absolute(source.trim(), origin) : undefined);
    const raw = {
      message_id: String(this.nextMessageId++),
      conversation_id: c.id,
      user_id: String(member.user_id),
      user_name: member.user_name,
      user_fullname: `${member.user_firstname} ${member.user_lastname}`,
      user_picture: member.user_picture || '',
      message: text,
      message_decoded: text,
      message_type: 'text',
      time: clock(),
      time_ago: 'just now',
      edited: false,
      can_get_details: true,
    };
    if (media(body.photo)) Object.assign(raw, { image: media(body.photo), message_type: 'image' });
    if (media(body.video)) Object.assign(raw, { video: media(body.video), message_type: 'video' });
    if (media(body.voice_note)) Object.assign(raw, { voice_note: media(body.voice_note), message_type: 'voice_note' });
    if (Number(body.sticker_id) > 0 || media(body.sticker)) {
      // A sticker id is sent as the catalog's picture of that sticker.
      const known = (this.fixtures.chatStickers?.items || []).find((s) => idText(s.id) === idText(body.sticker_id));
      const sticker = media(body.sticker) || (known ? media(known.image) : undefined);
      if (!sticker) throw new ChatError(400, 'Unknown sticker.');
      Object.assign(raw, { message_type: 'sticker', sticker });
    }
    if (body.file && typeof body.file === 'object') Object.assign(raw, { file: body.file, message_type: 'file' });
    if (typeof body.gif === 'string' && body.gif) Object.assign(raw, { gif: body.gif, message_type: 'gif' });
    for (const key of ['photos', 'videos', 'files']) if (Array.isArray(body[key])) raw[key] = body[key];
    if (page) {
      Object.assign(raw, { user_name: page.page_name, user_fullname: page.page_title,
        user_picture: page.page_picture || '', page_id: page.page_id });
      delete raw.user_firstname;
    }
    const replyTo = body.reply_to_message_id ?? body.reply_to;
    if (replyTo !== undefined) {
      const target = this.#findMessage(replyTo);
      if (target && target.conversationId === c.id) raw.reply_to_message = this.messageView(target.message, userId);
    }
    const stored = this.#seedMessage(raw);
    stored.by.clear();
    this.messages.set(c.id, [...(this.messages.get(c.id) || []), stored]);
    this.#touch(c);
    this.#log(c.id, 'new', raw.message_id);
    return { conversation: c, stored };
  }

  #openDirect(member, recipient) {
    const id = String(this.nextConversationId++);
    const c = {
      id,
      summary: {
        conversation_id: id,
        user_id: String(recipient.user_id),
        name: `${recipient.user_firstname} ${recipient.user_lastname}`,
        picture: recipient.user_picture || '',
        multiple_recipients: false,
        is_chatbox: false,
        seen: '1',
      },
      detail: {
        conversation_id: id,
        user_id: String(recipient.user_id),
        user_name: recipient.user_name,
        multiple_recipients: false,
        can_send_messages: true,
      },
      members: [String(member.user_id), String(recipient.user_id)],
      group: false,
      marks: new Map(),
      deletedFor: new Set(),
      pinnedMessageId: null,
      lastActivity: 0,
    };
    this.conversations.set(id, c);
    return c;
  }

  // Adds `count` conversations of the member alone, after every other one in
  // the list order (test control for paging). Returns their ids.
  generateConversations(userId, count) {
    const ids = [];
    for (let n = 1; n <= count; n += 1) {
      const id = String(this.nextConversationId++);
      const name = `Generated ${String(n).padStart(3, '0')}`;
      this.conversations.set(id, {
        id,
        summary: { conversation_id: id, user_id: '', name, picture: '', multiple_recipients: false, is_chatbox: false,
          seen: '1', time: '', time_ago: '' },
        detail: { conversation_id: id, name, multiple_recipients: false, can_send_messages: true },
        members: [String(userId)],
        group: false,
        marks: new Map(),
        deletedFor: new Set(),
        pinnedMessageId: null,
        lastActivity: -n,
      });
      ids.push(id);
    }
    return ids;
  }

  edit(userId, messageId, text) {
    const found = this.requireMessage(messageId, userId);
    if (String(found.message.raw.user_id) !== String(userId)) throw new ChatError(403, 'You can only edit your own messages.');
    const trimmed = typeof text === 'string' ? text.trim() : '';
    if (!trimmed) throw new ChatError(400, 'Please enter a message first.');
    Object.assign(found.message.raw, { message: trimmed, message_decoded: trimmed, edited: true });
    this.#log(found.conversationId, 'updated', found.message.id);
    return found;
  }

  remove(userId, messageId) {
    const found = this.requireMessage(messageId, userId);
    if (found.message.author !== String(userId)) throw new ChatError(403, 'You can only delete your own messages.');
    found.list.splice(found.index, 1);
    const c = this.conversation(found.conversationId);
    if (c.pinnedMessageId === found.message.id) c.pinnedMessageId = null;
    this.#log(found.conversationId, 'deleted', found.message.id);
    return found;
  }

  react(userId, messageId, reaction, action, reactionTypes) {
    const found = this.requireMessage(messageId, userId);
    const key = idText(reaction);
    if (!reactionTypes.some((t) => idText(t.key ?? t.reaction) === key)) throw new ChatError(400, 'Unknown reaction.');
    const current = found.message.by.get(String(userId));
    if (action === 'react') found.message.by.set(String(userId), key);
    else if (action === 'unreact') {
      if (current === key) found.message.by.delete(String(userId));
    } else throw new ChatError(400, 'Unknown reaction action.');
    this.#log(found.conversationId, 'updated', found.message.id);
    return found;
  }

  mark(userId, conversationId, action) {
    const c = this.requireConversation(conversationId, userId);
    const marks = { is_pinned: false, is_archived: false, is_muted: false, ...(c.marks.get(String(userId)) || {}) };
    if (action === 'archive') marks.is_archived = true;
    else if (action === 'unarchive') marks.is_archived = false;
    else if (action === 'pin') marks.is_pinned = true;
    else if (action === 'unpin') marks.is_pinned = false;
    c.marks.set(String(userId), marks);
    return c;
  }

  deleteConversation(userId, conversationId) {
    const c = this.requireConversation(conversationId, userId);
    c.deletedFor.add(String(userId));
    return c;
  }

  pin(userId, conversationId, messageId) {
    const c = this.requireConversation(conversationId, userId);
    if (messageId === undefined || messageId === null) {
      c.pinnedMessageId = null;
      return c;
    }
    const found = this.requireMessage(messageId, userId);
    if (found.conversationId !== c.id) throw new ChatError(400, 'The message is not in this conversation.');
    c.pinnedMessageId = found.message.id;
    return c;
  }

  group(userId, conversationId, action, body, members) {
    const c = this.requireConversation(conversationId, userId);
    if (!c.group) throw new ChatError(400, 'This is not a group conversation.');
    if (action === 'rename') {
      const name = typeof body.name === 'string' ? body.name.trim() : '';
      if (!name) throw new ChatError(400, 'A group name is required.');
      c.summary.name = name;
      c.detail.name = name;
    } else {
      const target = members.find(idText(body.user_id));
      if (!target) throw new ChatError(404, 'Member not found.');
      const id = String(target.user_id);
      if (action === 'add' && !c.members.includes(id)) c.members.push(id);
      if (action === 'remove') {
        if (!c.members.includes(id)) throw new ChatError(400, 'That member is not in this group.');
        c.members = c.members.filter((m) => m !== id);
      }
    }
    return c;
  }
}

export const pageActor = (pageId) => `page:${idText(pageId)}`;

function absolute(source, origin) {
  return /^https?:\/\//i.test(source) ? source : `${origin}/${source.replace(/^\/+/, '')}`;
}

function page(all, offset, size, key) {
  const start = Math.max(0, offset || 0);
  const items = all.slice(start, start + size);
  const hasMore = start + items.length < all.length;
  return { [key]: items, next_offset: hasMore ? start + items.length : null, has_more: hasMore };
}
