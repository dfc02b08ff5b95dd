// The pages inbox: the pages a member manages and their inboxes, the site's
// page directory, a member's own conversation with a page, and the message
// reads and actions of both, acting as the page ("as_page") or as oneself.
// The chat store decides who acts: "as_page" is refused unless the member
// manages the conversation's page, and without it only the conversation's
// own member gets in.
import { ChatError } from '../chatStore.js';

const MANAGED_PAGE_SIZE = 20;
const DIRECTORY_PAGE_SIZE = 10;
const INBOX_PAGE_SIZE = 3;
const MESSAGE_PAGE_SIZE = 20;

const text = (value) => (value === null || value === undefined ? '' : String(value).trim());
// "as_page" in a query: "1" (or "true") acts as the page.
const queryAsPage = (value) => ['1', 'true'].includes(text(value).toLowerCase());

function cursorOf(value) {
  const raw = text(value);
  if (!raw) return 0;
  if (!/^\d+$/.test(raw)) throw new ChatError(400, 'Invalid cursor.');
  return Number(raw);
}

const pageView = (p) => ({ page_id: p.page_id, page_name: p.page_name, page_title: p.page_title,
  page_picture: p.page_picture || '' });

// The send context of a "/chat/native/send" body (and of the socket's inbox
// form): as the page, its actor and page; in the directory form (conversation
// 0 with "page_id"), the member's own conversation with the page, opened when
// there is none. Other bodies pass unchanged.
export function pageSendContext(store, member, body, members) {
  const userId = String(member.user_id);
  if (body.as_page === true) {
    const actor = store.actorFor(userId, body.conversation_id, true);
    return { actor, page: store.page(store.conversation(body.conversation_id).pageId) };
  }
  if (body.page_id !== undefined && body.page_id !== null && text(body.page_id) !== '') {
    const c = text(body.conversation_id) === '' || text(body.conversation_id) === '0'
      ? store.pageConversationOf(userId, body.page_id, members, { open: true })
      : store.requireConversation(body.conversation_id, userId);
    if (c.pageId !== text(body.page_id)) throw new ChatError(400, 'The conversation is not with this page.');
    body.conversation_id = c.id;
  }
  return {};
}

// The socket's inbox form sends lists and objects as JSON text.
export function decodeInboxPayload(payload) {
  const body = { ...payload };
  for (const key of ['photos', 'videos', 'files', 'file']) {
    if (typeof body[key] !== 'string') continue;
    try {
      body[key] = JSON.parse(body[key]);
    } catch {
      throw new ChatError(400, `Invalid ${key}.`);
    }
  }
  return body;
}

export function addPageRoutes(router, { state, store, handle, answer, broadcast }) {
  router.get('/chat/native/pages', handle((req, res, member, userId) => {
    const all = store.managedPages(userId);
    const start = cursorOf(req.query.cursor);
    const items = all.slice(start, start + MANAGED_PAGE_SIZE);
    const hasMore = start + items.length < all.length;
    answer(res, { items: items.map(pageView), before: '', cursor: hasMore ? String(start + items.length) : null,
      has_more: hasMore });
  }));

  router.get('/chat/native/directory', handle((req, res) => {
    const q = text(req.query.query).toLowerCase();
    const before = cursorOf(req.query.before);
    const all = [...store.pages.values()]
      .filter((p) => !q || `${p.page_title} ${p.page_name}`.toLowerCase().includes(q))
      .filter((p) => !before || Number(p.page_id) < before)
      .sort((a, b) => Number(b.page_id) - Number(a.page_id));
    const items = all.slice(0, DIRECTORY_PAGE_SIZE);
    const hasMore = all.length > items.length;
    answer(res, { items: items.map(pageView), before: hasMore ? items[items.length - 1].page_id : '', cursor: null,
      has_more: hasMore });
  }));

  router.get('/chat/native/inbox', handle((req, res, member, userId) => {
    const page = store.page(req.query.page_id);
    if (!page) throw new ChatError(404, 'Page not found.');
    if (!store.managesPage(userId, page.page_id)) throw new ChatError(403, 'You do not manage this page.');
    const all = store.pageInbox(page.page_id);
    const start = cursorOf(req.query.cursor);
    const slice = all.slice(start, start + INBOX_PAGE_SIZE);
    const hasMore = start + slice.length < all.length;
    const data = slice.map((c) => {
      const summary = store.summaryView(c, userId, state.members);
      return { ...summary, name: c.summary.user_fullname, user_fullname: c.summary.user_fullname,
        user_name: c.summary.user_name, user_id: c.summary.user_id };
    });
    answer(res, { data, cursor: hasMore ? String(start + slice.length) : null, has_more: hasMore });
  }));

  router.get('/chat/native/page', handle((req, res, member, userId) => {
    const c = store.pageConversationOf(userId, req.query.page_id, state.members);
    answer(res, c ? { page_id: c.pageId, conversation_id: c.id } : { page_id: text(req.query.page_id) });
  }));

  router.get('/chat/native/messages', handle((req, res, member, userId) => {
    const id = text(req.query.conversation_id);
    const actor = store.actorFor(userId, id, queryAsPage(req.query.as_page));
    const before = cursorOf(req.query.cursor);
    const list = (store.messages.get(id) || []).filter((m) => !before || Number(m.id) < before);
    const slice = list.slice(-MESSAGE_PAGE_SIZE);
    const hasMore = list.length > slice.length;
    answer(res, { conversation_id: id, messages: slice.map((m) => store.messageView(m, actor)),
      cursor: hasMore ? slice[0].id : null, has_more: hasMore });
  }));

  // A message of the conversation, read by the one acting.
  const messageIn = (body, actor) => {
    const found = store.requireMessage(body.message_id, actor);
    if (found.conversationId !== text(body.conversation_id)) throw new ChatError(404, 'Message not found.');
    return found;
  };
  const actorOfBody = (body, userId) => store.actorFor(userId, body.conversation_id, body.as_page === true);

  router.post('/chat/native/seen', handle((req, res, member, userId) => {
    const body = req.body || {};
    const actor = actorOfBody(body, userId);
    state.markSeen?.(body.conversation_id, actor);
    answer(res, { conversation_id: text(body.conversation_id) });
  }));

  for (const action of ['react', 'unreact']) {
    router.post(`/chat/native/${action}`, handle((req, res, member, userId) => {
      const body = req.body || {};
      const actor = actorOfBody(body, userId);
      const found = messageIn(body, actor);
      store.react(actor, found.message.id, body.reaction, action, state.fixtures.chatReactionTypes?.items || []);
      broadcast(store.membersOf(found.conversationId).filter((id) => id !== actor), 'event_server_message_reacted',
        { conversation_id: found.conversationId, message_id: found.message.id, reaction: body.reaction, do: action,
          user_id: userId, as_page: body.as_page === true });
      answer(res, { message: store.messageView(found.message, actor) });
    }));
  }

  router.post('/chat/native/delete', handle((req, res, member, userId) => {
    const body = req.body || {};
    const actor = actorOfBody(body, userId);
    const found = messageIn(body, actor);
    store.remove(actor, found.message.id);
    broadcast(store.membersOf(found.conversationId).filter((id) => id !== actor), 'event_server_message_deleted',
      { conversation_id: found.conversationId, message_id: found.message.id });
    answer(res, { message_id: found.message.id });
  }));
}
