// Fixture members and their sessions. A session token stands for one member.
import { randomBytes } from 'node:crypto';
import { fail } from './envelope.js';

export class Members {
  constructor(fixtures) {
    this.fixtures = fixtures;
    this.reset();
  }

  reset() {
    this.byId = new Map(this.fixtures.members.map((m) => [String(m.user_id), { ...m }]));
    this.sessions = new Map();
  }

  find(id) {
    return this.byId.get(String(id)) || null;
  }

  findByLogin(login) {
    const wanted = String(login || '').trim().toLowerCase();
    for (const member of this.byId.values()) {
      if (member.user_name.toLowerCase() === wanted || member.user_email.toLowerCase() === wanted) return member;
    }
    return null;
  }

  openSession(userId) {
    const token = randomBytes(24).toString('hex');
    this.sessions.set(token, String(userId));
    return token;
  }

  closeSession(token) {
    this.sessions.delete(token);
  }

  memberForToken(token) {
    const id = token ? this.sessions.get(String(token).trim()) : undefined;
    return id ? this.find(id) : null;
  }

  optionalMember(req) {
    return this.memberForToken(req.get('x-auth-token'));
  }

  // The signed-in member, or a 401 envelope and null.
  requireMember(req, res) {
    const member = this.optionalMember(req);
    if (!member) {
      fail(res, 401, 'Your session has expired. Please sign in again.');
      return null;
    }
    return member;
  }
}
