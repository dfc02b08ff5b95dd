// Pictures the fixtures point at, under "/media": made once into the data
// folder at first start (ImageMagick for bitmaps, SVG written as text), then
// served as static files. Each feature adds its entries to MEDIA.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { existsSync, mkdirSync, renameSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import express from 'express';

const run = promisify(execFile);

// A square of one colour with a white disc (no text: no font is needed).
const badge = (size, colour) => ['-size', `${size}x${size}`, `xc:${colour}`, '-fill', 'white',
  '-draw', `circle ${size / 2},${size / 2} ${size / 2},${Math.round(size * 0.78)}`];

// An animated GIF of two frames in two colours.
const blink = (size, a, b) => ['-delay', '40', '-size', `${size}x${size}`, `xc:${a}`, '-size', `${size}x${size}`,
  `xc:${b}`, '-loop', '0'];

const flagSvg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 120" width="120" height="120">
  <rect x="18" y="12" width="8" height="100" rx="3" fill="#334155"/>
  <path d="M26 16 H100 L84 40 L100 64 H26 Z" fill="#EF4444"/>
</svg>
`;

const buoySvg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 120 120" width="120" height="120">
  <circle cx="60" cy="60" r="46" fill="#F97316"/>
  <circle cx="60" cy="60" r="22" fill="#FFFFFF"/>
</svg>
`;

// file (under media/) -> ImageMagick arguments, or { svg: text }.
export const MEDIA = {
  'stickers/wave.png': badge(160, '#0EA5E9'),
  'stickers/wave-small.png': badge(64, '#0EA5E9'),
  'stickers/anchor.png': badge(160, '#1E3A8A'),
  'stickers/anchor-small.png': badge(64, '#1E3A8A'),
  'stickers/lighthouse.png': badge(160, '#DC2626'),
  'stickers/lighthouse-small.png': badge(64, '#DC2626'),
  'stickers/coffee.png': badge(160, '#92400E'),
  'stickers/croissant.png': badge(160, '#D97706'),
  'stickers/croissant-small.png': badge(64, '#D97706'),
  'stickers/flag.svg': { svg: flagSvg },
  'stickers/buoy.svg': { svg: buoySvg },
  'avatars/ada.jpg': badge(128, '#7C3AED'),
  'avatars/bruno.jpg': badge(128, '#0F766E'),
  'avatars/chiara.jpg': badge(128, '#BE185D'),
  'pages/cafe.jpg': badge(128, '#92400E'),
  'photos/harbour.jpg': ['-size', '640x400', 'gradient:#38BDF8-#1E3A8A'],
  'gifs/hello.gif': blink(160, '#22C55E', '#16A34A'),
  'gifs/hello-small.gif': blink(64, '#22C55E', '#16A34A'),
  'gifs/thumbs-up.gif': blink(160, '#EAB308', '#CA8A04'),
  'gifs/thumbs-up-small.gif': blink(64, '#EAB308', '#CA8A04'),
  'gifs/waves.gif': blink(160, '#0EA5E9', '#0369A1'),
  'gifs/waves-small.gif': blink(64, '#0EA5E9', '#0369A1'),
};

// Makes the files that are missing, a few ImageMagick runs at a time; a
// picture ImageMagick cannot make is left out (its address then answers 404)
// and the server still starts.
export async function ensureMedia(dataDir, media = MEDIA, parallel = 4) {
  const root = join(dataDir, 'media');
  const missing = [];
  const make = async ([file, recipe]) => {
    const target = join(root, file);
    if (existsSync(target) || !existsSync(dataDir)) return;
    mkdirSync(dirname(target), { recursive: true, mode: 0o700 });
    const partial = `${target}.part`;
    try {
      if (recipe.svg !== undefined) writeFileSync(partial, recipe.svg);
      else await run('convert', [...recipe, `${file.slice(file.lastIndexOf('.') + 1)}:${partial}`]);
      renameSync(partial, target);
    } catch (error) {
      missing.push(`${file} (${String(error.stderr || error.message).trim()})`);
    }
  };
  const queue = Object.entries(media);
  await Promise.all(Array.from({ length: parallel }, async () => {
    while (queue.length) await make(queue.shift());
  }));
  // A data folder removed meanwhile (a test's server that ended) is no fault.
  if (missing.length && existsSync(dataDir)) console.warn(`devserver: could not make media ${missing.join(', ')}`);
  return root;
}

// Serves the pictures; the server listens at once, and a request that comes
// while the first start still makes them waits for them.
export function mediaRouter(dataDir) {
  const root = join(dataDir, 'media');
  const ready = ensureMedia(dataDir);
  // A file it does not hold goes on to the routers of other features under
  // /media (the stories' pictures), and in the end answers 404.
  const files = express.static(root, { dotfiles: 'deny', index: false });
  return (req, res, next) => {
    ready.then(() => files(req, res, next), next);
  };
}
