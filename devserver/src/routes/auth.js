// Password sign-in, two-factor verification and the session check.
import express from 'express';
import { ok, fail, route } from '../envelope.js';
import { ENDPOINTS, API_BASE } from '../endpoints.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);

export const WRONG_LOGIN = 'Invalid username or password.';
export const WRONG_CODE = 'Invalid two-factor code.';
export const NO_CHALLENGE = 'No two-factor sign-in is waiting for this account.';

function userOf(member) {
  return {
    user_id: String(member.user_id),
    user_name: member.user_name,
    user_email: member.user_email,
    user_picture: member.user_picture ? member.user_picture : null,
    user_firstname: member.user_firstname,
    user_lastname: member.user_lastname,
  };
}

function authStateOf() {
  return {
    activated: true,
    approved: true,
    started: true,
    activation_required: false,
    approval_required: false,
    getting_started_required: false,
    activation_type: '',
    next_step: 'home',
  };
}

// A fresh session of the member, in the shape of a sign-in answer.
export function sessionOf(state, member) {
  return {
    token: state.members.openSession(member.user_id),
    user: userOf(member),
    auth_state: authStateOf(),
    next_step: 'home',
  };
}

export function authRouter(state) {
  const router = express.Router();
  // Members who passed the password step and now owe a code.
  const challenges = new Set();
  state.resetHooks.push(() => challenges.clear());

  router.post(rel('authSignIn'), route((req, res) => {
    const { username_email: login, password } = req.body || {};
    const member = typeof login === 'string' ? state.members.findByLogin(login) : null;
    if (!member || typeof password !== 'string' || password !== member.password) {
      return fail(res, 401, WRONG_LOGIN);
    }
    if (member.two_factor) {
      challenges.add(String(member.user_id));
      return ok(res, { '2FA': true, user_id: String(member.user_id), method: 'app', next_step: 'two_factor' });
    }
    ok(res, sessionOf(state, member));
  }));

  router.post(rel('authTwoFactorVerify'), route((req, res) => {
    const { user_id: userId, two_factor_key: code } = req.body || {};
    const member = userId === undefined || userId === null ? null : state.members.find(userId);
    if (!member || !member.two_factor || !challenges.has(String(member.user_id))) {
      return fail(res, 400, NO_CHALLENGE);
    }
    if (String(code ?? '').trim() !== String(member.two_factor_code)) {
      return fail(res, 400, WRONG_CODE);
    }
    challenges.delete(String(member.user_id));
    ok(res, sessionOf(state, member));
  }));

  router.get(rel('authState'), route((req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    ok(res, { user: userOf(member), auth_state: authStateOf(), next_step: 'home' });
  }));

  return router;
}
