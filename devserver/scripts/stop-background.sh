#!/usr/bin/env bash
# Stops a devserver started by start-background.sh.
set -u
state="${1:?state directory}"
if [ -f "$state/devserver.pid" ]; then
  kill "$(cat "$state/devserver.pid")" 2>/dev/null || true
  rm -f "$state/devserver.pid"
fi
exit 0
