// The local site: HTTPS + express + socket.io, with the checks the real site
// makes. Writes the client configuration the app and the tests read.
import express from 'express';
import { createServer } from 'node:https';
import { randomBytes } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { ensureCertificates } from './certs.js';
import { ActivityLog, controlsRouter, FaultInjector } from './controls.js';
import { API_BASE, ENDPOINTS } from './endpoints.js';
import { fail } from './envelope.js';
import { loadFixtures } from './fixtures.js';
import { mediaRouter } from './media.js';
import { Members } from './members.js';
import { startSideServers } from './sideServers.js';
import { requireSignedRequest } from './signing.js';
import { appRouter } from './routes/app.js';
import { realtimeRouter } from './realtime.js';
import { rtcRelay } from './rtcRelay.js';
import { callsRouter } from './calls.js';
import { chatMediaFeature } from './chatMedia.js';
import { accountsRouter } from './routes/accounts.js';
import { authRouter } from './routes/auth.js';
import { chatRouter } from './routes/chat.js';
import { googleRouter } from './routes/google.js';
import { signupRouter } from './routes/signup.js';
import { storiesRouter } from './routes/stories.js';
import { storyComposerRouter } from './routes/storyComposer.js';
import { storyManagementRouter } from './routes/storyManagement.js';
import { safetyRouter, BlockStore } from './routes/safety.js';
import { supportRouter } from './routes/support.js';

// Feature modules register their routes here as they are added.
const FEATURES = [appRouter, authRouter, realtimeRouter, rtcRelay, signupRouter, googleRouter, chatRouter, callsRouter,
  supportRouter, storiesRouter, storyComposerRouter, storyManagementRouter,
  accountsRouter, safetyRouter, chatMediaFeature];

function ensureSecrets(dataDir) {
  const file = join(dataDir, 'secrets.json');
  const stored = existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
  const secrets = {
    credential: stored.credential || `dev-${randomBytes(12).toString('hex')}`,
    signatureSeed: stored.signatureSeed || randomBytes(32).toString('hex'),
    // Signs call channel tokens; the server's alone (never in the client configuration).
    rtcTokenSecret: stored.rtcTokenSecret || randomBytes(32).toString('hex'),
  };
  if (Object.keys(secrets).some((key) => secrets[key] !== stored[key])) {
    writeFileSync(file, JSON.stringify(secrets, null, 2), { mode: 0o600 });
  }
  return secrets;
}

export function createSite({ dataDir, testControls = false, secrets, fixtures = loadFixtures() }) {
  const state = {
    dataDir,
    testControls,
    fixtures,
    members: new Members(fixtures.members),
    faults: new FaultInjector((name) => (name === 'same' ? state.origin : state.sides?.[name]?.origin)),
    activity: new ActivityLog(),
    resetHooks: [],
    origin: '',
    rtcSecret: secrets.rtcTokenSecret,
    // Who blocks whom; the chat, realtime and call modules consult it.
    blocks: new BlockStore(fixtures.blockedUsers),
  };
  state.resetHooks.push(() => state.blocks.reset());
  state.resetHooks.push(() => state.members.reset());
  state.resetHooks.push(() => state.activity.reset());

  const app = express();
  app.disable('x-powered-by');
  app.set('etag', false);
  if (testControls) app.use('/__test', controlsRouter(state));
  app.use('/uploads', express.static(join(dataDir, 'uploads'), { dotfiles: 'deny', index: false }));
  // The test controls' faults reach the story media (a stalled or broken
  // video) before any file is served: once made, they are plain files under
  // /media.
  app.use('/media/stories', state.faults.middleware());
  app.use('/media', mediaRouter(dataDir));

  const api = express.Router();
  if (testControls) api.use(state.activity.middleware(state.members));
  api.use(state.faults.middleware());
  api.use(requireSignedRequest({ credential: secrets.credential, secret: secrets.signatureSeed }));
  api.use(express.json({ limit: '2mb' }));
  for (const feature of FEATURES) api.use(feature(state));
  // Files a feature serves outside the API (state.siteRouters).
  for (const add of state.siteRouters || []) add(app);
  api.use((req, res) => fail(res, 404, `No such endpoint: ${req.method} ${req.path}`));
  // A malformed JSON body, or any other error, is an envelope, never a crash.
  api.use((error, req, res, next) => fail(res, error.status || 500, error.message || 'Request failed.'));
  // Pages a browser opens (no signed headers); features add them to state.pageRouters.
  app.use(API_BASE, (req, res, next) => {
    const pages = state.pageRouters || [];
    const step = (i, error) => (error || i >= pages.length ? next(error) : pages[i](req, res, (e) => step(i + 1, e)));
    step(0);
  });
  app.use(API_BASE, api);
  return { app, state };
}

export async function start({ port = 0, dataDir, testControls = false, rtcTestSources = false, host = '127.0.0.1' }) {
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const tls = ensureCertificates(dataDir);
  const secrets = ensureSecrets(dataDir);
  const { app, state } = createSite({ dataDir, testControls, secrets });
  const server = createServer({ key: readFileSync(tls.key), cert: readFileSync(tls.cert) }, app);
  state.server = server;
  await new Promise((done) => server.listen(port, host, done));
  const actualPort = server.address().port;
  state.origin = `https://${host}:${actualPort}`;
  for (const hook of state.onListen || []) hook(server);
  if (testControls) await startSideServers(state, { tls, dataDir, host });

  const clientConfig = {
    origin: state.origin,
    credential: secrets.credential,
    signatureSeed: secrets.signatureSeed,
    caFile: resolve(tls.caCert),
    endpoints: { ...ENDPOINTS, messengerApiPrefix: API_BASE },
    // Call media stays on the address the site listens on; test sources
    // replace the microphone and camera when asked.
    rtc: { iceAddresses: [host], ...(rtcTestSources ? { testSources: true } : {}) },
  };
  const configFile = join(dataDir, 'client-config.json');
  writeFileSync(`${configFile}.tmp`, JSON.stringify(clientConfig, null, 2), { mode: 0o600 });
  renameSync(`${configFile}.tmp`, configFile);
  return { server, state, origin: state.origin, configFile, clientConfig };
}

const isMain = process.argv[1] && resolve(process.argv[1]) === resolve(new URL(import.meta.url).pathname);
if (isMain) {
  const { values } = parseArgs({
    options: {
      port: { type: 'string', default: '8443' },
      'data-dir': { type: 'string', default: join(process.cwd(), '.data') },
      'test-controls': { type: 'boolean', default: false },
      'rtc-test-sources': { type: 'boolean', default: false },
    },
  });
  const { origin, configFile } = await start({
    port: Number(values.port),
    dataDir: resolve(values['data-dir']),
    testControls: values['test-controls'],
    rtcTestSources: values['rtc-test-sources'],
  });
  console.log(`devserver listening on ${origin}`);
  console.log(`client configuration: ${configFile}`);
  const stop = () => process.exit(0);
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}
