// Member safety: the blocked list (pages by offset), blocking and unblocking,
// the tree of report reasons and the reports themselves. The block store is
// the one other features consult: while either of two members blocks the
// other, the chat refuses their sends to each other, drops what one sends
// from the other's socket, and the call routes refuse their calls.
import express from 'express';
import { API_BASE, ENDPOINTS } from '../endpoints.js';
import { fail, ok } from '../envelope.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);
const PAGE_SIZE = 20;

class SafetyError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

// Who blocks whom: per member, the blocked accounts in the order they were
// blocked (newest last), each with the entry its list shows.
export class BlockStore {
  constructor(fixture) {
    this.fixture = fixture || { blocks: {} };
    this.reset();
  }

  reset() {
    this.byMember = new Map();
    for (const [memberId, entries] of Object.entries(this.fixture.blocks || {})) {
      this.byMember.set(String(memberId), new Map(entries.map((e) => [String(e.user_id).trim(), structuredClone(e)])));
    }
  }

  blocks(memberId, otherId) {
    return this.byMember.get(String(memberId))?.has(String(otherId)) ?? false;
  }

  // Either of the two blocks the other.
  between(a, b) {
    return this.blocks(a, b) || this.blocks(b, a);
  }

  list(memberId) {
    return [...(this.byMember.get(String(memberId))?.values() || [])];
  }

  add(memberId, entry) {
    const id = String(memberId);
    if (!this.byMember.has(id)) this.byMember.set(id, new Map());
    this.byMember.get(id).set(String(entry.user_id), entry);
  }

  remove(memberId, otherId) {
    return this.byMember.get(String(memberId))?.delete(String(otherId)) ?? false;
  }

  // The flags a member's view of a direct conversation with `otherId` carries.
  flags(viewerId, otherId) {
    const byMe = this.blocks(viewerId, otherId);
    const me = this.blocks(otherId, viewerId);
    return { is_blocked: byMe || me, blocked_by_me: byMe, blocked_me: me };
  }
}

// Sets the block flags on a conversation view of the viewer's; a blocked
// conversation cannot take messages. Views of conversations without a block
// keep the flags they carry (or get false ones).
export function applyBlockFlags(view, blocks, viewerId, otherId) {
  if (!blocks || !otherId) return view;
  const flags = blocks.flags(viewerId, otherId);
  if (flags.is_blocked) return Object.assign(view, flags, { can_send_messages: false });
  // A fixture that starts blocked and is no longer blocked in the store.
  if (view.is_blocked === true) return Object.assign(view, flags, { can_send_messages: true });
  for (const key of Object.keys(flags)) if (!(key in view)) view[key] = false;
  if (!('can_send_messages' in view)) view.can_send_messages = true;
  return view;
}

function positiveId(value) {
  const text = String(value ?? '').trim();
  return /^\d+$/.test(text) && Number(text) > 0 ? text : null;
}

function entryFor(member, origin) {
  return {
    user_id: Number(member.user_id),
    user_name: member.user_name,
    user_firstname: member.user_firstname,
    user_lastname: member.user_lastname,
    user_picture: member.user_picture || '',
    profile_url: `${origin}/${member.user_name}`,
  };
}

export function safetyRouter(state) {
  const blocks = state.blocks;
  state.reports = [];
  state.safetyRequests = [];
  state.reportCategoriesVariant = null;
  state.resetHooks.push(() => {
    state.reports = [];
    state.safetyRequests = [];
    state.reportCategoriesVariant = null;
  });
  if (state.testControls) (state.controlRouters ||= []).push(safetyControls(state));

  const router = express.Router();
  const handle = (fn) => (req, res) => {
    if (state.testControls) {
      // The body's keys in the order they came (a JSON object loses it on the way back).
      state.safetyRequests.push({ method: req.method, path: req.path, query: req.query, body: req.body ?? null,
        keys: req.body && typeof req.body === 'object' ? Object.keys(req.body) : [] });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    try {
      fn(req, res, String(member.user_id));
    } catch (error) {
      if (error instanceof SafetyError) return fail(res, error.status, error.message);
      fail(res, 500, `Internal error: ${error.message}`);
    }
  };
  const withOrigin = (value) => JSON.parse(JSON.stringify(value).replaceAll('{origin}', state.origin));

  // The target of a block or unblock: "target_user_id" (else "user_id"), a
  // member other than the acting one. The acting member is the token's alone.
  const targetOf = (req, userId) => {
    const body = req.body || {};
    const id = positiveId(body.target_user_id ?? body.user_id);
    if (!id) throw new SafetyError(400, 'Invalid user id.');
    if (id === userId) throw new SafetyError(400, 'You cannot block yourself.');
    return id;
  };

  router.get(rel('userBlocked'), handle((req, res, userId) => {
    const raw = req.query.offset;
    let offset = 0;
    if (raw !== undefined) {
      if (!/^\d+$/.test(String(raw))) throw new SafetyError(400, 'Invalid offset.');
      offset = Number(raw);
    }
    const all = blocks.list(userId);
    const items = all.slice(offset, offset + PAGE_SIZE);
    const next = offset + items.length;
    const more = next < all.length;
    ok(res, withOrigin({ items, has_more: more, next_offset: more ? next : null, total: all.length }));
  }));

  router.post(rel('userBlock'), handle((req, res, userId) => {
    const id = targetOf(req, userId);
    const target = state.members.find(id);
    if (!target) throw new SafetyError(404, 'User not found.');
    if (blocks.blocks(userId, id)) return ok(res, {}, 'This user is already blocked.');
    blocks.add(userId, entryFor(target, '{origin}'));
    ok(res, {}, `${target.user_firstname} has been blocked.`);
  }));

  router.post(rel('userUnblock'), handle((req, res, userId) => {
    const id = targetOf(req, userId);
    if (!blocks.blocks(userId, id) && !state.members.find(id)) throw new SafetyError(404, 'User not found.');
    blocks.remove(userId, id);
    ok(res, {}, 'The user has been unblocked.');
  }));

  const categories = () => {
    const fixture = state.fixtures.reportCategories;
    const variant = state.reportCategoriesVariant;
    return variant ? fixture.variants[variant] : fixture.data;
  };
  router.get(rel('userReportCategories'), handle((req, res) => ok(res, categories())));
  // The story viewer's report reads the same tree.
  router.get('/reports/categories', handle((req, res) => ok(res, categories())));

  router.post(rel('userReport'), handle((req, res, userId) => {
    const body = req.body || {};
    const target = positiveId(body.user_id);
    const category = positiveId(body.category);
    if (!target || !category) throw new SafetyError(400, 'Invalid report request.');
    if (!state.members.find(target)) throw new SafetyError(404, 'User not found.');
    const reason = typeof body.reason === 'string' ? body.reason.trim() : '';
    state.reports.push({ reporter_id: userId, user_id: target, category: Number(category), reason,
      body_keys: Object.keys(body) });
    ok(res, {}, 'Thank you. Our team will review your report.');
  }));

  return router;
}

// Test controls: the reports made, the safety requests seen, and which
// category answer is served ("sub_categories_object", "items_object",
// "data_list", "empty", or null for the full tree).
export function safetyControls(state) {
  const router = express.Router();
  router.post('/safety/reports', (req, res) => res.json({ ok: true, reports: state.reports }));
  router.post('/safety/requests', (req, res) => {
    const requests = state.safetyRequests;
    if (req.body?.clear) state.safetyRequests = [];
    res.json({ ok: true, requests });
  });
  router.post('/safety/report-categories', (req, res) => {
    const variant = req.body?.variant ?? null;
    if (variant !== null && !(variant in state.fixtures.reportCategories.variants)) {
      return res.status(400).json({ ok: false, error: 'No such variant.' });
    }
    state.reportCategoriesVariant = variant;
    res.json({ ok: true });
  });
  return router;
}
