// Connected accounts: a master account links other members' accounts and the
// signed-in member switches between the accounts of the group. A member who
// is linked may detach (revoke) themselves; only the master adds (with the
// other account's password) and removes. A switch answers with a fresh
// session of the target account.
import express from 'express';
import { API_BASE, ENDPOINTS } from '../endpoints.js';
import { fail, ok, route } from '../envelope.js';
import { sessionOf, WRONG_LOGIN } from './auth.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);

export const TEXTS = {
  addNotAllowed: 'Only the master account can add more connected accounts.',
  switchingDisabled: 'Switch accounts is disabled from the server settings.',
  ownAccount: 'You cannot connect your own account.',
  alreadyConnected: 'This account is already connected.',
  notLinked: 'This account is not connected to a master account.',
  removeNotAllowed: 'Only the master account can remove connected accounts.',
  notConnected: 'This account is not connected.',
  switchNotAllowed: 'You cannot switch to this account.',
};

class AccountLinks {
  constructor(fixture) {
    this.fixture = fixture;
    this.reset();
  }

  reset() {
    this.masters = new Set(this.fixture.masters.map(String));
    this.links = this.fixture.links.map((l) => ({ master: String(l.master_user_id), user: String(l.user_id) }));
    // Test controls: null follows the fixture and the rules.
    this.switchEnabled = null;
    this.canAdd = null;
    this.switchWithoutSession = false;
  }

  switchingEnabled() {
    return this.switchEnabled ?? Boolean(this.fixture.switch_accounts_enabled);
  }

  // The master of the member's group, or null when the member is in none.
  masterOf(userId) {
    if (this.links.some((l) => l.master === userId)) return userId;
    return this.links.find((l) => l.user === userId)?.master ?? null;
  }

  // The group's accounts, master first, in the order they were linked.
  groupOf(userId) {
    const master = this.masterOf(userId);
    if (!master) return [];
    return [master, ...this.links.filter((l) => l.master === master).map((l) => l.user)];
  }

  canAddFor(userId) {
    if (this.canAdd !== null) return this.canAdd;
    return this.switchingEnabled() && this.masters.has(userId) && !this.links.some((l) => l.user === userId);
  }
}

export function accountsRouter(state) {
  const links = new AccountLinks(state.fixtures.connectedAccounts);
  state.accountLinks = links;
  // What the routes were sent (test controls only): never a password, only
  // how long it was.
  state.accountRequests = [];
  state.resetHooks.push(() => {
    links.reset();
    state.accountRequests = [];
  });
  if (state.testControls) (state.controlRouters ||= []).push(accountControls(state));

  const accountOf = (member, userId, master) => ({
    // Numbers, as the site sends them.
    user_id: Number(member.user_id),
    user_name: member.user_name,
    display_name: `${member.user_firstname} ${member.user_lastname}`.trim(),
    user_firstname: member.user_firstname,
    user_lastname: member.user_lastname,
    user_email: member.user_email,
    user_picture: member.user_picture || '',
    url: `${state.origin}/${member.user_name}`,
    is_current: String(member.user_id) === userId,
    is_master: String(member.user_id) === master,
    switchable: links.switchingEnabled() && String(member.user_id) !== userId,
    removable: userId === master && String(member.user_id) !== userId,
    revoke_available: String(member.user_id) === userId && master !== userId,
  });

  const accountsFor = (userId) => {
    const master = links.masterOf(userId);
    const items = links.groupOf(userId).map((id) => state.members.find(id)).filter(Boolean)
      .map((member) => accountOf(member, userId, master));
    return {
      switch_accounts_enabled: links.switchingEnabled(),
      can_add_account: links.canAddFor(userId),
      links: { settings: links.switchingEnabled() ? 'enabled' : 'disabled' },
      current_user_id: userId,
      master_user_id: master ?? '',
      is_master_account: master === userId,
      items,
    };
  };

  // Runs a handler for the signed-in member.
  const handle = (fn) => route(async (req, res) => {
    if (state.testControls) {
      const { password, ...rest } = req.body || {};
      state.accountRequests.push({ method: req.method, path: req.path,
        body: typeof password === 'string' ? { ...rest, password_length: password.length } : rest });
    }
    const member = state.members.requireMember(req, res);
    if (!member) return;
    await fn(req, res, String(member.user_id));
  });

  // The account a request names: "account_id", else "user_id".
  const namedAccount = (body) => String(body?.account_id ?? body?.user_id ?? '').trim();

  const router = express.Router();

  router.get(rel('userConnectedAccounts'), handle((req, res, userId) => {
    ok(res, { accounts: accountsFor(userId) });
  }));

  router.post(rel('userConnectedAccountsAdd'), handle((req, res, userId) => {
    if (!links.canAddFor(userId)) {
      return fail(res, 403, links.switchingEnabled() ? TEXTS.addNotAllowed : TEXTS.switchingDisabled);
    }
    const { username_email: login, password } = req.body || {};
    const target = typeof login === 'string' ? state.members.findByLogin(login) : null;
    if (!target || typeof password !== 'string' || password !== target.password) return fail(res, 400, WRONG_LOGIN);
    const targetId = String(target.user_id);
    if (targetId === userId) return fail(res, 400, TEXTS.ownAccount);
    if (links.masterOf(targetId)) return fail(res, 409, TEXTS.alreadyConnected);
    links.links.push({ master: userId, user: targetId });
    ok(res, accountsFor(userId), 'Account connected.');
  }));

  router.post(rel('userConnectedAccountsRevoke'), handle((req, res, userId) => {
    const index = links.links.findIndex((l) => l.user === userId);
    if (index < 0) return fail(res, 400, TEXTS.notLinked);
    links.links.splice(index, 1);
    ok(res, accountsFor(userId), 'Connection revoked.');
  }));

  router.post(rel('userConnectedAccountsRemove'), handle((req, res, userId) => {
    const targetId = namedAccount(req.body);
    const index = links.links.findIndex((l) => l.user === targetId);
    if (index < 0) return fail(res, 404, TEXTS.notConnected);
    if (links.links[index].master !== userId) return fail(res, 403, TEXTS.removeNotAllowed);
    links.links.splice(index, 1);
    ok(res, accountsFor(userId), 'Account removed.');
  }));

  router.post(rel('userConnectedAccountsSwitch'), handle((req, res, userId) => {
    const targetId = namedAccount(req.body);
    const target = state.members.find(targetId);
    if (!links.switchingEnabled()) return fail(res, 403, TEXTS.switchingDisabled);
    if (!target || targetId === userId || !links.groupOf(userId).includes(targetId)) {
      return fail(res, 403, TEXTS.switchNotAllowed);
    }
    if (links.switchWithoutSession) return ok(res, { accounts: accountsFor(userId) });
    ok(res, { session: sessionOf(state, target), accounts: accountsFor(targetId) });
  }));

  return router;
}

// POST /__test/accounts {switch_accounts_enabled, can_add_account: true,
// false or null (the rules), switch_without_session}; POST
// /__test/accounts/requests {clear} lists what the routes were sent.
export function accountControls(state) {
  const router = express.Router();
  router.post('/accounts', (req, res) => {
    const links = state.accountLinks;
    const body = req.body || {};
    if ('switch_accounts_enabled' in body) links.switchEnabled = body.switch_accounts_enabled;
    if ('can_add_account' in body) links.canAdd = body.can_add_account;
    if ('switch_without_session' in body) links.switchWithoutSession = Boolean(body.switch_without_session);
    res.json({ ok: true });
  });
  router.post('/accounts/requests', (req, res) => {
    const requests = state.accountRequests;
    if (req.body?.clear) state.accountRequests = [];
    res.json({ ok: true, requests });
  });
  return router;
}
