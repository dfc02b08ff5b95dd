// Deterministic fixture data, read once from fixtures/*.json.
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const FIXTURE_DIR = join(dirname(fileURLToPath(import.meta.url)), '..', 'fixtures');

const camel = (name) => name.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

export function loadFixtures(dir = FIXTURE_DIR) {
  const fixtures = {};
  for (const file of readdirSync(dir)) {
    if (!file.endsWith('.json')) continue;
    fixtures[camel(file.slice(0, -5))] = JSON.parse(readFileSync(join(dir, file), 'utf8'));
  }
  return fixtures;
}
