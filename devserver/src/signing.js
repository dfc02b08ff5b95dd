// The checks the real site makes on every API request: the credential, the
// freshness of the timestamp and the HMAC-SHA256 signature over it.
import { createHmac, timingSafeEqual } from 'node:crypto';
import { fail } from './envelope.js';

export const TIMESTAMP_WINDOW_SECONDS = 300;

export function signatureFor(timestamp, secret) {
  return createHmac('sha256', secret).update(String(timestamp), 'utf8').digest('hex');
}

function sameText(a, b) {
  const x = Buffer.from(String(a), 'utf8');
  const y = Buffer.from(String(b), 'utf8');
  return x.length === y.length && timingSafeEqual(x, y);
}

export function requireSignedRequest({ credential, secret, now = () => Date.now() }) {
  return (req, res, next) => {
    const key = req.get('x-api-key');
    const timestamp = req.get('x-timestamp');
    const signature = req.get('x-signature');
    if (!key || !sameText(key, credential)) return fail(res, 401, 'Invalid API key.');
    if (!timestamp || !/^\d+$/.test(timestamp)) return fail(res, 401, 'Missing or malformed timestamp.');
    const age = Math.abs(Math.floor(now() / 1000) - Number(timestamp));
    if (age > TIMESTAMP_WINDOW_SECONDS) return fail(res, 401, 'Request timestamp expired.');
    if (!signature || !/^[0-9a-f]{64}$/.test(signature) || !sameText(signature, signatureFor(timestamp, secret))) {
      return fail(res, 401, 'Invalid request signature.');
    }
    next();
  };
}
