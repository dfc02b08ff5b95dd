// The site's side of Google sign-in through the system browser.
//
// 1. The app POSTs "google/start" with a PKCE challenge and its loopback
//    return address; the site opens a flow and answers with the page the
//    browser must open ("web/google.php?flow=...").
// 2. That page plays the Google step: it takes the browser's Google account
//    and redirects to the return address with the flow and a one-time
//    handoff code, or with error=account_not_linked / error=cancelled.
// 3. The app POSTs "google/poll" with the flow, its PKCE verifier and the
//    handoff code, and receives the ordinary sign-in result once.
// 4. "google/cancel" (flow and verifier) ends a flow.
//
// Test controls under /__test/google choose the browser's Google account and
// shape the next start answers; /__test/google/flows shows the flows.
import express from 'express';
import { createHash, randomBytes } from 'node:crypto';
import { ok, fail, route } from '../envelope.js';
import { ENDPOINTS, API_BASE } from '../endpoints.js';
import { newSessionOf } from './signup.js';

const authPath = (relative) => ENDPOINTS.authSignIn.slice(API_BASE.length).replace(/\/signin$/, `/${relative}`);
// The page next to the "auth" folder, as the app expects it.
export const GOOGLE_PAGE = '/web/google.php';
export const CALLBACK_PATH = '/tessaryn/google/callback';

// Google account -> member. chiara@parlohaus.test is a member whose Google
// account is not linked; any other account is unknown to the site. A linked
// member with two-factor sign-in would get a code challenge from the poll.
export const GOOGLE_LINKS = { 'ada@parlohaus.test': '1001' };
export const DEFAULT_GOOGLE_ACCOUNT = 'ada@parlohaus.test';

export const TEXTS = {
  badChallenge: 'A valid code challenge is required.',
  badRedirect: 'The return address must be a loopback address of this app.',
  unknownFlow: 'This Google sign-in is no longer valid.',
  badVerifier: 'The Google sign-in could not be verified.',
  cancelled: 'This Google sign-in was cancelled.',
  expired: 'This Google sign-in has expired.',
  badCode: 'The Google sign-in could not be verified.',
};

const base64url = (bytes) => bytes.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
export const challengeOf = (verifier) => base64url(createHash('sha256').update(verifier, 'utf8').digest());
const text = (value) => (typeof value === 'string' ? value : '');

function validRedirect(value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  return url.protocol === 'http:' && url.hostname === '127.0.0.1' && url.port !== '' && url.pathname === CALLBACK_PATH
    && !url.search && !url.hash && !url.username && !url.password;
}

function pageHeaders(res) {
  res.set('Cache-Control', 'no-store');
  res.set('Referrer-Policy', 'no-referrer');
}

export function googleRouter(state) {
  const flows = new Map();
  const defaults = () => ({ account: DEFAULT_GOOGLE_ACCOUNT, expiresIn: 300, pollInterval: 2, pendingPolls: 0 });
  let options = defaults();
  state.resetHooks.push(() => {
    flows.clear();
    options = defaults();
  });

  const live = (flow) => flow && Date.now() < flow.expiresAt;

  // Test controls.
  const controls = express.Router();
  controls.post('/google', (req, res) => {
    const body = req.body || {};
    if (typeof body.account === 'string') options.account = body.account;
    for (const [key, field] of [['expires_in', 'expiresIn'], ['poll_interval', 'pollInterval'], ['pending_polls', 'pendingPolls']]) {
      if (body[key] !== undefined) options[field] = body[key];
    }
    res.json({ ok: true, options });
  });
  controls.all('/google/flows', (req, res) => {
    res.json({ ok: true, flows: [...flows.values()].map((f) => ({ flow_id: f.id, state: f.state, cancels: f.cancels })) });
  });
  (state.controlRouters ||= []).push(controls);

  // The browser's page: no signed headers (a browser opens it).
  const page = express.Router();
  page.get(GOOGLE_PAGE, (req, res) => {
    pageHeaders(res);
    const flow = flows.get(text(req.query.flow));
    if (!live(flow) || flow.state !== 'started') {
      return res.status(400).type('text/plain').send(TEXTS.unknownFlow);
    }
    const back = new URL(flow.redirectUri);
    back.searchParams.set('flow', flow.id);
    const account = text(req.query.account) || options.account;
    if (req.query.action === 'cancel') {
      flow.state = 'cancelled';
      back.searchParams.set('error', 'cancelled');
    } else if (GOOGLE_LINKS[account.toLowerCase()] && state.members.find(GOOGLE_LINKS[account.toLowerCase()])) {
      flow.state = 'returned';
      flow.memberId = GOOGLE_LINKS[account.toLowerCase()];
      flow.handoffCode = randomBytes(32).toString('hex');
      back.searchParams.set('code', flow.handoffCode);
    } else {
      flow.state = 'not_linked';
      back.searchParams.set('error', 'account_not_linked');
    }
    res.redirect(302, back.toString());
  });
  (state.pageRouters ||= []).push(page);

  // The app's requests (signed, under the API base).
  const router = express.Router();

  router.post(authPath('google/start'), route((req, res) => {
    const body = req.body || {};
    const challenge = text(body.code_challenge);
    if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) return fail(res, 400, TEXTS.badChallenge);
    if (!validRedirect(text(body.redirect_uri))) return fail(res, 400, TEXTS.badRedirect);
    const id = randomBytes(32).toString('hex');
    const expiresIn = Number(options.expiresIn);
    flows.set(id, {
      id,
      challenge,
      redirectUri: body.redirect_uri,
      expiresAt: Date.now() + (Number.isFinite(expiresIn) && expiresIn > 0 ? expiresIn : 300) * 1000,
      state: 'started',
      pendingPolls: Number(options.pendingPolls) || 0,
      cancels: 0,
    });
    const origin = state.origin || `https://${req.get('host')}`;
    ok(res, {
      flow_id: id,
      authorization_url: `${origin}${API_BASE}${GOOGLE_PAGE}?flow=${id}`,
      expires_in: options.expiresIn,
      poll_interval: options.pollInterval,
    });
  }));

  // The flow of the body whose verifier proves the challenge, or a refusal.
  const provenFlow = (req, res) => {
    const flow = flows.get(text(req.body?.flow_id));
    if (!flow) {
      fail(res, 400, TEXTS.unknownFlow);
      return null;
    }
    const verifier = text(req.body?.code_verifier);
    if (!/^[A-Za-z0-9_-]{43,128}$/.test(verifier) || challengeOf(verifier) !== flow.challenge) {
      fail(res, 400, TEXTS.badVerifier);
      return null;
    }
    return flow;
  };

  router.post(authPath('google/poll'), route((req, res) => {
    const flow = provenFlow(req, res);
    if (!flow) return;
    if (flow.state === 'cancelled') return fail(res, 400, TEXTS.cancelled);
    if (!live(flow)) return fail(res, 400, TEXTS.expired);
    if (flow.state !== 'returned' || flow.pendingPolls > 0) {
      flow.pendingPolls = Math.max(0, flow.pendingPolls - 1);
      return ok(res, { state: 'pending' });
    }
    if (text(req.body?.handoff_code) !== flow.handoffCode) return fail(res, 400, TEXTS.badCode);
    const member = state.members.find(flow.memberId);
    if (!member) return fail(res, 400, TEXTS.unknownFlow);
    // The handoff is good for one sign-in.
    flows.delete(flow.id);
    const authentication = member.two_factor
      ? { '2FA': true, user_id: String(member.user_id), method: 'app', next_step: 'two_factor' }
      : newSessionOf(state, member);
    ok(res, { state: 'complete', authentication });
  }));

  router.post(authPath('google/cancel'), route((req, res) => {
    const flow = provenFlow(req, res);
    if (!flow) return;
    flow.cancels += 1;
    flow.state = 'cancelled';
    ok(res, {}, TEXTS.cancelled);
  }));

  return router;
}
