// Test controls, present only when the server is started with --test-controls:
// delay, stall, fail or redirect the next requests, and reset the state.
import express from 'express';

export class FaultInjector {
  // originOf(name): the origin a redirect named "same" or after a side server points to.
  constructor(originOf = () => undefined) {
    this.rules = [];
    this.originOf = originOf;
  }

  reset() {
    this.rules = [];
  }

  // A rule applies to the next `count` API requests whose path contains `match`.
  // `redirect` ("same" or a side server's name) answers `status` (307 by
  // default) with a Location of the same path on that origin.
  add({ count = 1, match = '', delayMs = 0, stall = false, status = 0, body, raw, contentType, redirect } = {}) {
    this.rules.push({ count, match, delayMs, stall, status, body, raw, contentType, redirect });
  }

  take(path) {
    const index = this.rules.findIndex((r) => path.includes(r.match));
    if (index < 0) return null;
    const rule = this.rules[index];
    rule.count -= 1;
    if (rule.count <= 0) this.rules.splice(index, 1);
    return rule;
  }

  middleware() {
    return (req, res, next) => {
      const rule = this.take(req.originalUrl);
      if (!rule) return next();
      if (rule.stall) return; // never answer: the client's time limit must end it
      const act = () => {
        if (rule.redirect) return res.redirect(rule.status || 307, `${this.originOf(rule.redirect)}${req.originalUrl}`);
        if (!rule.status) return next();
        if (rule.raw !== undefined) {
          res.status(rule.status).type(rule.contentType || 'text/html').send(rule.raw);
        } else {
          res.status(rule.status).json(rule.body ?? { status: 'error', message: 'Injected failure.', data: null });
        }
      };
      if (rule.delayMs > 0) setTimeout(act, rule.delayMs);
      else act();
    };
  }
}

// What the site saw, in order (test controls only): every API request with
// the member its session token names, and every realtime socket opened and
// closed. Tests read it to see what a client did, and in which order.
export class ActivityLog {
  constructor() {
    this.reset();
  }

  reset() {
    this.entries = [];
    this.next = 1;
  }

  add(entry) {
    this.entries.push({ seq: this.next++, at: Date.now(), ...entry });
  }

  // Records each API request before anything else answers it.
  middleware(members) {
    return (req, res, next) => {
      const member = members.optionalMember(req);
      this.add({ kind: 'request', method: req.method, path: req.path, query: req.query,
        user_id: member ? String(member.user_id) : null });
      next();
    };
  }
}

export function controlsRouter(state) {
  const router = express.Router();
  router.use(express.json());
  // The activity log; {"clear": true} empties it after answering.
  router.post('/activity', (req, res) => {
    res.json({ ok: true, entries: state.activity.entries });
    if (req.body?.clear) state.activity.reset();
  });
  router.post('/next', (req, res) => {
    state.faults.add(req.body || {});
    res.json({ ok: true });
  });
  // Signs a fixture member in without a password, so a test can act as that member.
  router.post('/session', (req, res) => {
    const member = state.members.find(req.body?.user_id);
    if (!member) return res.status(404).json({ ok: false, error: 'No such member.' });
    res.json({ ok: true, token: state.members.openSession(member.user_id), user_id: member.user_id });
  });
  // Feature modules mount their own controls here (state.controlRouters).
  router.use((req, res, next) => {
    const routers = state.controlRouters || [];
    const step = (i, error) => (error || i >= routers.length ? next(error) : routers[i](req, res, (e) => step(i + 1, e)));
    step(0);
  });
  router.post('/reset', (req, res) => {
    state.faults.reset();
    state.resetHooks.forEach((hook) => hook());
    res.json({ ok: true });
  });
  return router;
}
