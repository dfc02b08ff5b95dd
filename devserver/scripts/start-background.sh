#!/usr/bin/env bash
# Starts the devserver with its test controls on a free loopback port, for
# tests. Usage: start-background.sh <state-dir>. Waits until the client
# configuration is written; the pid goes to <state-dir>/devserver.pid.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
state="${1:?state directory}"
mkdir -p "$state"
if [ -f "$state/devserver.pid" ] && kill -0 "$(cat "$state/devserver.pid")" 2>/dev/null; then
  kill "$(cat "$state/devserver.pid")" 2>/dev/null || true
  sleep 0.2
fi
rm -f "$state/client-config.json"
nohup node "$here/src/server.js" --port 0 --data-dir "$state" --test-controls --rtc-test-sources >"$state/devserver.log" 2>&1 &
echo $! >"$state/devserver.pid"
for _ in $(seq 1 300); do
  [ -f "$state/client-config.json" ] && exit 0
  kill -0 "$(cat "$state/devserver.pid")" 2>/dev/null || { cat "$state/devserver.log" >&2; exit 1; }
  sleep 0.1
done
echo "devserver did not start in time" >&2
cat "$state/devserver.log" >&2
exit 1
