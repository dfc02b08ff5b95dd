import { after, before, beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { control, get, post, startTestSite } from './helpers.js';


describe('support', () => {
  let site;
  let ada;
  let bruno;
  let chiara;
  before(async () => {
    site = await startTestSite();
  });
  beforeEach(async () => {
    await control(site, 'reset');
    ada = (await control(site, 'session', { user_id: '1001' })).json.token;
    bruno = (await control(site, 'session', { user_id: '1002' })).json.token;
    chiara = (await control(site, 'session', { user_id: '1003' })).json.token;
  });
  after(() => site.stop());

  it('pages a member\'s own tickets, twenty at a time', async () => {
    const first = await get(site, '/support/tickets?page=1&results=20', ada);
    assert.equal(first.json.status, 'success');
    const data = first.json.data;
    assert.equal(data.items.length, 20);
    assert.equal(data.has_more, true);
    assert.equal(data.next_page, 2);
    assert.equal(data.stats.total, 23);
    assert.deepEqual(data.viewer, { user_id: 1001, is_moderator: false, can_manage: false, is_admin: false,
      can_create: true, can_assign_agent: false });
    assert.deepEqual(data.status_options.map((o) => o.value), ['opened', 'in_progress', 'pending', 'solved', 'closed']);
    const second = await get(site, '/support/tickets?page=2&results=20', ada);
    assert.equal(second.json.data.items.length, 3);
    assert.equal(second.json.data.has_more, false);
    const ids = [...data.items, ...second.json.data.items].map((t) => t.id);
    assert.equal(new Set(ids).size, 23);
    assert.ok(!ids.includes(601) && !ids.includes(602));
  });

  it('holds the fixture cases the client reads', async () => {
    const items = [...(await get(site, '/support/tickets?page=1', ada)).json.data.items,
      ...(await get(site, '/support/tickets?page=2', ada)).json.data.items];
    const statuses = new Set(items.map((t) => t.status));
    for (const status of ['opened', 'in_progress', 'pending', 'solved', 'closed', 'OPEN', 'escalated']) {
      assert.ok(statuses.has(status), status);
    }
    assert.ok(items.some((t) => t.requester === null));
    assert.ok(items.some((t) => t.can_reply === false));
    const detail = (await get(site, '/support/tickets/501', ada)).json.data;
    assert.match(detail.ticket.parsed_text, /<script>/);
    assert.match(detail.ticket.parsed_text, /href="javascript:/);
    assert.match(detail.ticket.parsed_text, /src="file:/);
    assert.match(detail.ticket.parsed_text, /href="https:/);
    assert.ok(detail.replies.some((r) => r.author === null));
    assert.ok(detail.replies.some((r) => r.is_agent) && detail.replies.some((r) => !r.is_agent));
  });

  it('filters by status (open written any way) and searches subjects and texts', async () => {
    const opened = (await get(site, '/support/tickets?page=1&status=opened', ada)).json.data;
    assert.ok(opened.items.length > 0);
    assert.ok(opened.items.every((t) => ['opened', 'open'].includes(t.status.toLowerCase())));
    assert.ok(opened.items.some((t) => t.status === 'OPEN'));
    const found = (await get(site, '/support/tickets?page=1&query=STICKER', ada)).json.data;
    assert.deepEqual(found.items.map((t) => t.subject), ['Sticker pack missing']);
    const plus = (await get(site, '/support/tickets?page=1&query=a%2Bb', ada)).json.data;
    assert.equal(plus.items.length, 0);
    assert.equal((await get(site, '/support/tickets?page=0', ada)).status, 400);
  });

  it('lets only the owner or an agent read a ticket', async () => {
    const refused = await get(site, '/support/tickets/601', ada);
    assert.equal(refused.status, 403);
    assert.equal(refused.json.status, 'error');
    assert.equal((await get(site, '/support/tickets/601', bruno)).json.status, 'success');
    const agent = await get(site, '/support/tickets/601', chiara);
    assert.equal(agent.json.status, 'success');
    assert.equal(agent.json.data.viewer.can_manage, true);
    assert.equal((await get(site, '/support/tickets/999', ada)).status, 404);
    assert.equal((await get(site, '/support/tickets/abc', ada)).status, 400);
    assert.equal((await get(site, '/support/tickets/501', '')).status, 401);
    const agentList = (await get(site, '/support/tickets?page=2', chiara)).json.data;
    assert.equal(agentList.stats.total, 25);
  });

  it('creates tickets that pass the length checks and lists them first', async () => {
    const short = await post(site, '/support/tickets/create', ada, { subject: '  ab ', text: 'long enough text' });
    assert.equal(short.status, 422);
    const shortText = await post(site, '/support/tickets/create', ada, { subject: 'Subject', text: ' 123456789 ' });
    assert.equal(shortText.status, 422);
    const created = await post(site, '/support/tickets/create', ada, { subject: 'New one', text: 'Please help with <b>this</b>.' });
    assert.equal(created.json.status, 'success');
    const id = created.json.data.ticket_id;
    assert.ok(id > 602);
    const list = (await get(site, '/support/tickets?page=1', ada)).json.data;
    assert.equal(list.items[0].id, id);
    assert.equal(list.stats.total, 24);
    const detail = (await get(site, `/support/tickets/${id}`, ada)).json.data.ticket;
    assert.equal(detail.parsed_text, '<p>Please help with &lt;b&gt;this&lt;/b&gt;.</p>');
  });

  it('takes replies from the owner and agents, never on a closed ticket or another member\'s', async () => {
    const reply = await post(site, '/support/tickets/reply/502', ada, { text: 'Still broken 😀' });
    assert.equal(reply.json.status, 'success');
    const thread = (await get(site, '/support/tickets/502', ada)).json.data.replies;
    assert.equal(thread.at(-1).parsed_text, 'Still broken 😀');
    assert.equal(thread.at(-1).is_agent, false);
    const agentReply = await post(site, '/support/tickets/reply/502', chiara, { text: 'On it.' });
    assert.equal(agentReply.json.status, 'success');
    assert.equal((await get(site, '/support/tickets/502', ada)).json.data.replies.at(-1).is_agent, true);
    assert.equal((await post(site, '/support/tickets/reply/601', ada, { text: 'Hello' })).status, 403);
    const list = [...(await get(site, '/support/tickets?page=1', ada)).json.data.items,
      ...(await get(site, '/support/tickets?page=2', ada)).json.data.items];
    const closed = list.find((t) => t.status === 'closed');
    const refused = await post(site, `/support/tickets/reply/${closed.id}`, ada, { text: 'Reopen please' });
    assert.equal(refused.status, 403);
    assert.equal(refused.json.message, 'This ticket is closed.');
  });

  it('changes a status only for agents and owners of updatable tickets', async () => {
    const updatable = 501; // can_update for its owner
    const fixed = 502; // not updatable by its owner
    assert.equal((await post(site, `/support/tickets/update/${fixed}`, ada, { status: 'solved' })).status, 403);
    const agentOnly = await post(site, `/support/tickets/update/${updatable}`, ada, { status: 'pending' });
    assert.equal(agentOnly.status, 403);
    assert.equal(agentOnly.json.message, 'Only support agents can set this status.');
    assert.equal((await post(site, `/support/tickets/update/${updatable}`, ada, { status: 'solved' })).json.status,
      'success');
    assert.equal((await get(site, `/support/tickets/${updatable}`, ada)).json.data.ticket.status, 'solved');
    assert.equal((await post(site, `/support/tickets/update/${fixed}`, chiara, { status: 'pending' })).json.status,
      'success');
    assert.equal((await post(site, `/support/tickets/update/${fixed}`, chiara, {})).status, 422);
    assert.equal((await post(site, '/support/tickets/update/601', ada, { status: 'closed' })).status, 403);
    await post(site, `/support/tickets/update/${updatable}`, ada, { status: 'closed' });
    const closed = (await get(site, `/support/tickets/${updatable}`, ada)).json.data.ticket;
    assert.equal(closed.can_reply, false);
  });

  it('records the requests it saw for the tests', async () => {
    await control(site, 'support/requests', { clear: true });
    await get(site, '/support/tickets?page=1&results=20&status=pending&query=a%2Bb', ada);
    const seen = (await control(site, 'support/requests')).json.requests;
    assert.equal(seen.length, 1);
    assert.equal(seen[0].query.query, 'a+b');
    assert.equal(seen[0].token, ada);
  });
});
