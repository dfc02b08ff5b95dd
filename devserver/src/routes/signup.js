// Sign-up of new members and the three steps of password recovery
// (request a code by e-mail, confirm it, set a new password).
//
// The devserver sends no e-mail: every reset code is RESET_CODE.
import express from 'express';
import { ok, fail, route } from '../envelope.js';
import { ENDPOINTS, API_BASE } from '../endpoints.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);
// The recovery paths live next to the sign-in path (".../auth/signin").
const authPath = (relative) => rel('authSignIn').replace(/\/signin$/, `/${relative}`);

export const RESET_CODE = '135790';

export const TEXTS = {
  usernameInvalid: 'Choose a username of at least 3 letters, digits, dots or underscores.',
  usernameTaken: 'This username is already taken.',
  emailInvalid: 'Enter a valid email address.',
  emailTaken: 'This email address is already registered.',
  nameInvalid: 'Enter your first and last name.',
  passwordShort: 'Password must be at least 6 characters.',
  genderInvalid: 'Choose a gender.',
  privacyRequired: 'You must agree to the privacy policy.',
  codeSent: 'A reset code has been sent to your email address.',
  noAccount: 'No account uses this email address.',
  noReset: 'Request a reset code first.',
  wrongCode: 'Invalid reset code.',
  codeConfirmed: 'The reset code is confirmed.',
  mismatch: 'Passwords do not match.',
  passwordReset: 'Your password has been updated.',
};

const EMAIL = /^[^@\s]+@[^@\s]+\.[^@\s]+$/;
const USERNAME = /^[a-zA-Z0-9_.]{3,}$/;
const text = (value) => (typeof value === 'string' ? value : '');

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

// A fresh account: activated and ready for the messenger.
export function newSessionOf(state, member) {
  return {
    token: state.members.openSession(member.user_id),
    user: userOf(member),
    auth_state: {
      activated: true,
      approved: true,
      started: true,
      activation_required: false,
      approval_required: false,
      getting_started_required: false,
      activation_type: '',
      next_step: 'home',
    },
    next_step: 'home',
  };
}

function findByEmail(state, email) {
  const wanted = email.trim().toLowerCase();
  for (const member of state.members.byId.values()) {
    if (member.user_email.toLowerCase() === wanted) return member;
  }
  return null;
}

export function signupRouter(state) {
  const router = express.Router();
  // E-mail (lower case) -> { confirmed } of a requested reset.
  const resets = new Map();
  state.resetHooks.push(() => resets.clear());

  router.post(rel('authSignUp'), route((req, res) => {
    const body = req.body || {};
    const username = text(body.username).trim();
    const email = text(body.email).trim();
    const firstName = text(body.first_name).trim();
    const lastName = text(body.last_name).trim();
    const password = text(body.password);
    if (!USERNAME.test(username)) return fail(res, 400, TEXTS.usernameInvalid);
    if (!EMAIL.test(email)) return fail(res, 400, TEXTS.emailInvalid);
    if (firstName.length < 2 || lastName.length < 2) return fail(res, 400, TEXTS.nameInvalid);
    if (password.length < 6) return fail(res, 400, TEXTS.passwordShort);
    if (body.gender !== '1' && body.gender !== '2') return fail(res, 400, TEXTS.genderInvalid);
    if (body.privacy_agree !== true) return fail(res, 400, TEXTS.privacyRequired);
    if (state.members.findByLogin(username)) return fail(res, 409, TEXTS.usernameTaken);
    if (findByEmail(state, email)) return fail(res, 409, TEXTS.emailTaken);

    const ids = [...state.members.byId.keys()].map(Number).filter(Number.isFinite);
    const member = {
      user_id: String(Math.max(2000, ...ids) + 1),
      user_name: username,
      user_email: email,
      user_firstname: firstName,
      user_lastname: lastName,
      user_picture: '',
      user_gender: body.gender,
      user_phone: text(body.phone).trim(),
      password,
      two_factor: false,
    };
    state.members.byId.set(member.user_id, member);
    ok(res, newSessionOf(state, member));
  }));

  router.post(authPath('forgot-password'), route((req, res) => {
    const email = text(req.body?.email).trim();
    if (!EMAIL.test(email)) return fail(res, 400, TEXTS.emailInvalid);
    if (!findByEmail(state, email)) return fail(res, 404, TEXTS.noAccount);
    resets.set(email.toLowerCase(), { confirmed: false });
    ok(res, {}, TEXTS.codeSent);
  }));

  // The pending reset of the body's e-mail whose code matches, or a refusal.
  const checkedReset = (req, res) => {
    const email = text(req.body?.email).trim().toLowerCase();
    const reset = resets.get(email);
    if (!reset) {
      fail(res, 400, TEXTS.noReset);
      return null;
    }
    if (text(req.body?.reset_key).trim() !== RESET_CODE) {
      fail(res, 400, TEXTS.wrongCode);
      return null;
    }
    return { email, reset };
  };

  router.post(authPath('forgot-password/confirm'), route((req, res) => {
    const found = checkedReset(req, res);
    if (!found) return;
    found.reset.confirmed = true;
    ok(res, {}, TEXTS.codeConfirmed);
  }));

  router.post(authPath('forgot-password/reset'), route((req, res) => {
    const found = checkedReset(req, res);
    if (!found) return;
    if (!found.reset.confirmed) return fail(res, 400, TEXTS.noReset);
    const password = text(req.body?.password);
    if (password.length < 6) return fail(res, 400, TEXTS.passwordShort);
    if (password !== text(req.body?.confirm)) return fail(res, 400, TEXTS.mismatch);
    const member = findByEmail(state, found.email);
    if (!member) return fail(res, 404, TEXTS.noAccount);
    member.password = password;
    resets.delete(found.email);
    ok(res, {}, TEXTS.passwordReset);
  }));

  return router;
}
