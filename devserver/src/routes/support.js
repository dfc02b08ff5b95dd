// The support endpoints: the ticket list (pages, status filter, search), one
// ticket with its thread, new tickets, replies and status changes. A member
// sees and answers only their own tickets; a support agent (a member named
// under "agents" in the fixtures) sees them all. Only agents, or a member on a
// ticket marked "can_update", change a status, and a member only to "solved"
// or "closed". A closed ticket takes no replies.
import express from 'express';
import { API_BASE, ENDPOINTS } from '../endpoints.js';
import { fail, ok } from '../envelope.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);

export const KNOWN_STATUSES = ['opened', 'in_progress', 'pending', 'solved', 'closed'];
const MEMBER_STATUSES = ['solved', 'closed'];
const LABELS = { opened: 'Opened', in_progress: 'In Progress', pending: 'Pending', solved: 'Solved', closed: 'Closed' };

// "open" and "OPEN" are the same status as "opened".
const normalStatus = (status) => {
  const value = String(status ?? '').trim().toLowerCase();
  return value === 'open' ? 'opened' : value;
};

class SupportError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

class SupportStore {
  constructor(fixtures) {
    this.fixtures = fixtures;
    this.reset();
  }

  reset() {
    const copy = JSON.parse(JSON.stringify(this.fixtures.supportTickets));
    this.agents = new Set(copy.agents.map(String));
    this.tickets = copy.tickets;
    this.nextTicketId = Math.max(...this.tickets.map((t) => t.id)) + 1;
    this.nextReplyId = Math.max(...this.tickets.flatMap((t) => t.replies.map((r) => r.id)), 9000) + 1;
  }

  isAgent(userId) {
    return this.agents.has(String(userId));
  }

  visibleTo(userId) {
    return this.isAgent(userId) ? this.tickets : this.tickets.filter((t) => t.user_id === String(userId));
  }

  // The ticket, when the member may see it.
  ticketFor(userId, rawId) {
    const text = String(rawId ?? '').trim();
    if (!/^\d+$/.test(text)) throw new SupportError(400, 'Invalid ticket id.');
    const ticket = this.tickets.find((t) => t.id === Number(text));
    if (!ticket) throw new SupportError(404, 'Ticket not found.');
    if (ticket.user_id !== String(userId) && !this.isAgent(userId)) {
      throw new SupportError(403, 'You do not have access to this ticket.');
    }
    return ticket;
  }
}

function userJson(member) {
  if (!member) return null;
  return {
    user_id: Number(member.user_id),
    username: member.user_name,
    fullname: `${member.user_firstname} ${member.user_lastname}`.trim(),
    picture: member.user_picture || '',
    verified: false,
    subscribed: false,
  };
}

export function supportRouter(state) {
  const store = new SupportStore(state.fixtures);
  state.support = store;
  state.supportRequests = [];
  state.resetHooks.push(() => {
    store.reset();
    state.supportRequests = [];
  });
  if (state.testControls) (state.controlRouters ||= []).push(supportControls(state));

  const canReply = (ticket) => normalStatus(ticket.status) !== 'closed';
  const canUpdate = (ticket, userId) => store.isAgent(userId) || Boolean(ticket.can_update);

  const ticketJson = (ticket, userId) => ({
    id: ticket.id,
    subject: ticket.subject,
    status: ticket.status,
    status_label: LABELS[normalStatus(ticket.status)] ?? ticket.status,
    parsed_text: ticket.text,
    text: ticket.text.replace(/<[^>]*>/g, ' ').replace(/\s+/g, ' ').trim(),
    created_at: ticket.created_at,
    created_time_ago: ticket.created_time_ago,
    updated_time_ago: ticket.updated_time_ago,
    replies_count: ticket.replies.length,
    requester: ticket.hide_requester ? null : userJson(state.members.find(ticket.user_id)),
    agent: ticket.agent_id ? userJson(state.members.find(ticket.agent_id)) : null,
    can_reply: canReply(ticket),
    can_update: canUpdate(ticket, userId),
  });

  const replyJson = (reply) => ({
    id: reply.id,
    parsed_text: reply.text,
    time_ago: reply.time_ago,
    created_at: reply.created_at ?? '',
    author: reply.user_id ? userJson(state.members.find(reply.user_id)) : null,
    is_agent: reply.is_agent,
  });

  const viewerJson = (userId) => ({
    user_id: Number(userId),
    is_moderator: store.isAgent(userId),
    can_manage: store.isAgent(userId),
    is_admin: false,
    can_create: true,
    can_assign_agent: store.isAgent(userId),
  });

  const statsJson = (userId) => {
    const visible = store.visibleTo(userId);
    const count = (status) => visible.filter((t) => normalStatus(t.status) === status).length;
    return {
      total: visible.length,
      unassigned: visible.filter((t) => !t.agent_id).length,
      opened: count('opened'),
      in_progress: count('in_progress'),
      pending: count('pending'),
      solved: count('solved'),
      closed: count('closed'),
    };
  };

  const statusOptions = () => KNOWN_STATUSES.map((value) => ({ value, label: LABELS[value] }));

  // Runs a handler for the signed-in member; refusals become envelopes.
  const handle = (fn) => (req, res) => {
    if (state.testControls) {
      state.supportRequests.push({ method: req.method, url: req.originalUrl, path: req.path, query: req.query,
        body: req.body ?? null, token: req.get('x-auth-token') ?? null });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    try {
      fn(req, res, String(member.user_id));
    } catch (error) {
      if (error instanceof SupportError) return fail(res, error.status, error.message);
      fail(res, 500, `Internal error: ${error.message}`);
    }
  };

  const router = express.Router();

  router.get(rel('supportTickets'), handle((req, res, userId) => {
    const page = req.query.page === undefined ? 1 : Number(req.query.page);
    const results = req.query.results === undefined ? 20 : Number(req.query.results);
    if (!Number.isInteger(page) || page < 1) throw new SupportError(400, 'Invalid page.');
    if (!Number.isInteger(results) || results < 1 || results > 50) throw new SupportError(400, 'Invalid page size.');
    const status = normalStatus(req.query.status);
    const query = String(req.query.query ?? '').trim().toLowerCase();
    const matching = store.visibleTo(userId).filter((t) => (!status || normalStatus(t.status) === status)
      && (!query || t.subject.toLowerCase().includes(query) || t.text.toLowerCase().includes(query)));
    const items = matching.slice((page - 1) * results, page * results);
    const hasMore = page * results < matching.length;
    ok(res, {
      items: items.map((t) => ticketJson(t, userId)),
      page,
      results,
      next_page: hasMore ? page + 1 : null,
      has_more: hasMore,
      stats: statsJson(userId),
      viewer: viewerJson(userId),
      status_options: statusOptions(),
    });
  }));

  router.get(`${rel('supportTickets')}/:id`, handle((req, res, userId) => {
    const ticket = store.ticketFor(userId, req.params.id);
    ok(res, {
      ticket: ticketJson(ticket, userId),
      replies: ticket.replies.map(replyJson),
      stats: statsJson(userId),
      viewer: viewerJson(userId),
      status_options: statusOptions(),
      agents: [...store.agents].map((id) => userJson(state.members.find(id))),
    });
  }));

  router.post(rel('supportTicketCreate'), handle((req, res, userId) => {
    const subject = String(req.body?.subject ?? '').trim();
    const text = String(req.body?.text ?? '').trim();
    if (subject.length < 3) throw new SupportError(422, 'The subject must have at least 3 characters.');
    if (text.length < 10) throw new SupportError(422, 'The message must have at least 10 characters.');
    const ticket = {
      id: store.nextTicketId++,
      user_id: userId,
      subject,
      status: 'opened',
      text: `<p>${text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}</p>`,
      created_at: new Date().toISOString().slice(0, 16).replace('T', ' '),
      created_time_ago: 'just now',
      updated_time_ago: '',
      can_update: true,
      agent_id: null,
      replies: [],
    };
    store.tickets.unshift(ticket);
    ok(res, { ticket_id: ticket.id }, 'Your ticket has been created.');
  }));

  router.post(`${rel('supportTicketReply')}/:id`, handle((req, res, userId) => {
    const ticket = store.ticketFor(userId, req.params.id);
    const text = String(req.body?.text ?? '').trim();
    if (!canReply(ticket)) throw new SupportError(403, 'This ticket is closed.');
    if (!text) throw new SupportError(422, 'The reply is empty.');
    const reply = {
      id: store.nextReplyId++,
      user_id: userId,
      is_agent: store.isAgent(userId),
      text: text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'),
      time_ago: 'just now',
    };
    ticket.replies.push(reply);
    ticket.updated_time_ago = 'just now';
    ok(res, { reply_id: reply.id }, 'Your reply has been sent.');
  }));

  router.post(`${rel('supportTicketUpdate')}/:id`, handle((req, res, userId) => {
    const ticket = store.ticketFor(userId, req.params.id);
    const status = normalStatus(req.body?.status);
    if (!canUpdate(ticket, userId)) throw new SupportError(403, 'You cannot change the status of this ticket.');
    if (!KNOWN_STATUSES.includes(status)) throw new SupportError(422, 'Unknown status.');
    if (!store.isAgent(userId) && !MEMBER_STATUSES.includes(status)) {
      throw new SupportError(403, 'Only support agents can set this status.');
    }
    ticket.status = status;
    ticket.updated_time_ago = 'just now';
    ok(res, { status }, 'The ticket has been updated.');
  }));

  return router;
}

export function supportControls(state) {
  const router = express.Router();
  // The support requests the server saw since the last reset (or the last clear).
  router.post('/support/requests', (req, res) => {
    const requests = state.supportRequests || [];
    if (req.body?.clear) state.supportRequests = [];
    res.json({ ok: true, requests });
  });
  return router;
}
