// Site-wide endpoints: app settings, capabilities, uploads and the test echo.
import express from 'express';
import { createWriteStream, mkdirSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { basename, extname, join } from 'node:path';
import { ok, fail, route } from '../envelope.js';
import { ENDPOINTS, API_BASE } from '../endpoints.js';

const rel = (key) => ENDPOINTS[key].slice(API_BASE.length);

// Reads one multipart/form-data file field named "file" without extra packages.
function readMultipartFile(req, limitBytes) {
  return new Promise((resolve, reject) => {
    const type = req.get('content-type') || '';
    const match = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(type);
    if (!/^multipart\/form-data/i.test(type) || !match) return reject(new Error('Expected multipart/form-data.'));
    const boundary = Buffer.from(`--${match[1] || match[2]}`);
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limitBytes) {
        reject(new Error('Upload too large.'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('error', reject);
    req.on('end', () => {
      const body = Buffer.concat(chunks);
      let start = body.indexOf(boundary);
      while (start >= 0) {
        const headerEnd = body.indexOf('\r\n\r\n', start);
        if (headerEnd < 0) break;
        const headers = body.slice(start + boundary.length, headerEnd).toString('utf8');
        const next = body.indexOf(boundary, headerEnd);
        if (next < 0) break;
        const content = body.slice(headerEnd + 4, next - 2);
        const name = /name="([^"]*)"/i.exec(headers)?.[1];
        const filename = /filename="([^"]*)"/i.exec(headers)?.[1];
        if (name === 'file' && filename !== undefined) {
          const contentType = /content-type:\s*([^\r\n]+)/i.exec(headers)?.[1] || 'application/octet-stream';
          return resolve({ filename, contentType, content });
        }
        start = next;
      }
      reject(new Error('No file field named "file".'));
    });
  });
}

// Who uploaded what: features that take an upload by its source (story
// publishing) accept only the member's own.
export class UploadRegistry {
  constructor() {
    this.reset();
  }

  reset() {
    this.bySource = new Map();
  }

  record(upload) {
    this.bySource.set(upload.source, upload);
  }

  // The upload a source names: its stored source, or its full URL on this site.
  find(sourceOrUrl, origin) {
    let source = String(sourceOrUrl || '').trim();
    if (origin && source.startsWith(`${origin}/`)) source = source.slice(origin.length + 1);
    return this.bySource.get(source.replace(/^\/+/, '')) || null;
  }
}

export function appRouter(state) {
  const router = express.Router();
  state.uploads = new UploadRegistry();
  state.capabilityOverrides = {};
  state.resetHooks.push(() => {
    state.uploads.reset();
    state.capabilityOverrides = {};
  });
  if (state.testControls) {
    // Replaces capability keys until the next reset (a null value removes one).
    (state.controlRouters ||= []).push(express.Router().post('/capabilities', express.json(), (req, res) => {
      state.capabilityOverrides = { ...state.capabilityOverrides, ...(req.body || {}) };
      res.json({ ok: true });
    }));
  }
  const capabilities = () => {
    const out = { ...state.fixtures.capabilities, ...state.capabilityOverrides };
    for (const [key, value] of Object.entries(out)) if (value === null) delete out[key];
    return out;
  };

  router.get(rel('appSettings'), (req, res) => ok(res, state.fixtures.appSettings));

  router.get('/app/capabilities', route((req, res) => {
    const member = state.members.optionalMember(req);
    // A signed-in member's map names them ("user_id"), as the site's does.
    ok(res, member ? { ...capabilities(), user_id: String(member.user_id) } : { ...capabilities(), native: false });
  }));

  const upload = (kind) => route(async (req, res) => {
    const member = state.members.requireMember(req, res);
    if (!member) return;
    let file;
    try {
      file = await readMultipartFile(req, 50 * 1024 * 1024);
    } catch (error) {
      return fail(res, 400, error.message);
    }
    const safeExt = extname(basename(file.filename)).replace(/[^.a-zA-Z0-9]/g, '').slice(0, 10);
    const stored = `${randomBytes(8).toString('hex')}${safeExt}`;
    const dir = join(state.dataDir, 'uploads');
    mkdirSync(dir, { recursive: true });
    await new Promise((resolve, reject) => {
      const out = createWriteStream(join(dir, stored));
      out.on('error', reject);
      out.end(file.content, resolve);
    });
    const url = `${state.origin}/uploads/${stored}`;
    const source = `uploads/${stored}`;
    state.uploads.record({ source, url, userId: String(member.user_id), kind });
    ok(res, {
      kind,
      url,
      path: source,
      source,
      file_name: basename(file.filename),
      size: file.content.length,
      type: file.contentType,
      // The attachment as a message carries it.
      file: {
        source,
        url,
        download_url: url,
        original_name: basename(file.filename),
        mime_type: file.contentType,
        extension: safeExt.replace(/^\./, ''),
        file_size: file.content.length,
      },
    });
  });
  router.post(rel('chatUploadFile'), upload('file'));
  router.post(rel('chatUploadPhoto'), upload('photo'));
  router.post(rel('chatUploadVideo'), upload('video'));
  router.post(rel('chatUploadVoiceNote'), upload('voice_note'));

  if (state.testControls) {
    // Echoes what the server saw, in the order it arrived: header order matters.
    const echo = (req, res) => {
      const raw = [];
      for (let i = 0; i < req.rawHeaders.length; i += 2) raw.push([req.rawHeaders[i], req.rawHeaders[i + 1]]);
      ok(res, { method: req.method, url: req.originalUrl, query: req.query, headers: raw, body: req.body ?? null });
    };
    router.get('/test/echo', echo);
    router.post('/test/echo', echo);
    router.delete('/test/echo', echo);
  }
  return router;
}
