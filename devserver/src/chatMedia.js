// The messages' audio, video and files under "/media": a short AAC voice
// note and audio file, a short H.264 video (ffmpeg), a PDF and a CSV (written
// as text), an address that answers text in place of a video, and 404 for
// anything else. Made once into the data folder (chat-media/) in the background at start;
// served with Range requests. With test controls the server records every
// media request with the API headers it carried, and can stall the next ones
// (POST /__test/media/requests, /__test/media/next).
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import express from 'express';

function ffmpeg(args) {
  return new Promise((resolve, reject) => {
    execFile('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-y', ...args], { timeout: 120_000 },
      (error, stdout, stderr) => (error ? reject(new Error(`ffmpeg: ${stderr || error.message}`)) : resolve()));
  });
}

// A one-page PDF with one line of text, its cross-reference table computed.
function pdf(text) {
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    null,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  const stream = `BT /F1 18 Tf 24 72 Td (${text}) Tj ET`;
  objects[3] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  let body = '%PDF-1.4\n';
  const offsets = objects.map((object, index) => {
    const at = body.length;
    body += `${index + 1} 0 obj\n${object}\nendobj\n`;
    return at;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  body += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return body;
}

const aac = (seconds, frequency) => ['-f', 'lavfi', '-i', `sine=frequency=${frequency}:duration=${seconds}`,
  '-c:a', 'aac', '-b:a', '64k', '-movflags', '+faststart', '-f', 'mp4'];

// file (under media/) -> ffmpeg arguments before the output, or { text }.
export const CHAT_MEDIA = {
  'voice/note-105.m4a': aac(2, 660),
  'audio/harbour-bells.m4a': aac(3, 520),
  'videos/waves.mp4': ['-f', 'lavfi', '-i', 'testsrc=size=320x180:rate=15', '-f', 'lavfi', '-i',
    'sine=frequency=440:duration=2', '-t', '2', '-c:v', 'libx264', '-preset', 'ultrafast', '-pix_fmt', 'yuv420p',
    '-c:a', 'aac', '-b:a', '48k', '-shortest', '-movflags', '+faststart', '-f', 'mp4'],
  'files/route.pdf': { text: pdf('Harbour route') },
  'files/tides.csv': { text: 'time,height\n06:10,1.2\n12:24,3.4\n18:40,1.1\n' },
};

// Addresses that answer text where media was expected.
const NOT_MEDIA = new Set(['broken/not-a-video.mp4', 'broken/not-audio.m4a']);

async function make(root, file, recipe) {
  const target = join(root, file);
  // A data folder removed meanwhile (a test's server that ended) is no fault.
  if (existsSync(target) || !existsSync(dirname(root))) return;
  mkdirSync(dirname(target), { recursive: true, mode: 0o700 });
  const partial = join(dirname(target), `.partial-${file.slice(file.lastIndexOf('/') + 1)}`);
  if (recipe.text !== undefined) writeFileSync(partial, recipe.text);
  else await ffmpeg([...recipe, partial]);
  renameSync(partial, target);
}

// One rule set of the media faults: { match, count, stall, stallAfterBytes }.
class MediaFaults {
  constructor() {
    this.rules = [];
  }

  take(path) {
    const index = this.rules.findIndex((r) => path.includes(r.match || ''));
    if (index < 0) return null;
    const rule = this.rules[index];
    rule.count = (rule.count || 1) - 1;
    if (rule.count <= 0) this.rules.splice(index, 1);
    return rule;
  }
}

const API_HEADERS = ['x-api-key', 'x-timestamp', 'x-signature', 'x-auth-token', 'authorization', 'cookie'];

export function chatMediaFeature(state) {
  // Beside the pictures' folder, so that every request reaches the log.
  const root = join(state.dataDir || '.', 'chat-media');
  const faults = new MediaFaults();
  // Answers held open by a stall; a reset ends them.
  const stalled = new Set();
  state.mediaRequests = [];
  state.resetHooks.push(() => {
    faults.rules = [];
    state.mediaRequests = [];
    for (const res of stalled) res.destroy();
    stalled.clear();
  });
  if (state.testControls) {
    const controls = express.Router();
    // `held`: answers a stall keeps open that the client has not closed.
    controls.post('/media/requests', (req, res) => {
      const requests = state.mediaRequests;
      if (req.body?.clear) state.mediaRequests = [];
      res.json({ ok: true, requests, held: stalled.size });
    });
    controls.post('/media/next', (req, res) => {
      faults.rules.push({ ...(req.body || {}) });
      res.json({ ok: true });
    });
    (state.controlRouters ||= []).push(controls);
  }

  let ready = null;
  const start = () => {
    ready = new Map();
    for (const [file, recipe] of Object.entries(CHAT_MEDIA)) {
      const made = make(root, file, recipe);
      made.catch((error) => {
        if (existsSync(root)) console.error(`chat media ${file}: ${error.message}`);
      });
      ready.set(file, made);
    }
  };
  const files = express.static(root, { dotfiles: 'deny', index: false, fallthrough: false });
  const serve = (req, res, next) => {
    const file = req.path.replace(/^\/+/, '');
    if (state.testControls) {
      state.mediaRequests.push({ method: req.method, path: `/media/${file}`, range: req.get('range') || null,
        api_headers: API_HEADERS.filter((name) => req.get(name) !== undefined) });
    }
    const rule = state.testControls ? faults.take(`/media/${file}`) : null;
    if (rule) {
      stalled.add(res);
      res.on('close', () => stalled.delete(res));
    }
    if (rule?.stall && !rule.stallAfterBytes) return undefined; // never answers
    if (NOT_MEDIA.has(file)) return res.type('text/plain').send('This is not media.');
    if (!ready) start();
    const made = ready.get(file);
    if (!made) return next();
    return made.then(() => {
      if (!rule?.stallAfterBytes) return files(req, res, next);
      // Headers and the first bytes, then nothing more: the client's stall
      // limit has to end it.
      const body = readFileSync(join(root, file));
      res.status(200).type(file.slice(file.lastIndexOf('.') + 1)).set('Content-Length', String(body.length));
      res.write(body.subarray(0, rule.stallAfterBytes));
      return undefined;
    }, () => res.status(503).end());
  };
  // Made in the background from the start, so that a player's first
  // request rarely waits for ffmpeg.
  if (state.dataDir) setImmediate(() => ready || start());
  (state.siteRouters ||= []).push((app) => {
    for (const folder of ['voice', 'audio', 'videos', 'files', 'broken']) {
      app.use(`/media/${folder}`, (req, res, next) => {
        req.url = `/${folder}${req.url}`;
        serve(req, res, next);
      });
    }
  });
  return express.Router();
}

// ---- shared content ----------------------------------------------------------------------

// Whether an item of `type` belongs to the category the client asks for:
// "media", "files" and "links" group types; "all" (or none) takes every
// item; any other name is one type ("image", or its plural).
export function inSharedCategory(type, category) {
  if (!category || category === 'all') return true;
  if (category === 'media') return type === 'image' || type === 'video';
  if (category === 'files') return type === 'file' || type === 'audio';
  if (category === 'links') return !['image', 'video', 'file', 'audio'].includes(type);
  return type === category || `${type}s` === category;
}

// More pictures than one page (72) holds in the first conversation, so
// "See all" pages: one id comes again on the second page with a newer
// caption, and one item without an id comes on both pages.
export function sharedItemsOf(conversationId, items) {
  if (conversationId !== '1') return items;
  const picture = (n) => ({
    id: 9100 + n,
    message_id: String(200 + n),
    conversation_id: '1',
    type: 'image',
    message: `Pier photo ${n + 1}`,
    source: 'uploads/photos/harbour.jpg',
    url: '{origin}/media/photos/harbour.jpg',
    file: '',
    thumbnail: '{origin}/media/photos/harbour.jpg',
    media_url: '',
    mime_type: 'image/jpeg',
    created_at: `2024-05-0${1 + (n % 3)} 08:${String(n % 60).padStart(2, '0')}`,
    time_ago: 'last week',
  });
  const noId = { ...picture(90), id: undefined, message_id: '290', message: 'A photo without an id' };
  const extra = Array.from({ length: 76 }, (_, n) => picture(n));
  extra.splice(10, 0, noId);
  extra.push({ ...picture(3), message: 'Pier photo 4 (edited)' }, { ...noId });
  return [...items, ...extra];
}

// The seven counts of a conversation's shared items.
export function sharedCounts(items) {
  const count = (type) => items.filter((item) => item.type === type).length;
  return { images: count('image'), videos: count('video'), files: count('file'), links: count('link'),
    audio: count('audio'), locations: count('location'), contacts: count('contact') };
}
