#!/usr/bin/env bash
# Fails when a tracked file still holds the markers of an unfinished merge.
set -euo pipefail
cd "$(dirname "$0")/.."
if git grep -nE '^(<<<<<<<|>>>>>>>)( |$)|^=======$' -- . ':!scripts/check-conflict-markers.sh'; then
  echo "check-conflict-markers: the lines above are left from an unfinished merge" >&2
  exit 1
fi
echo "check-conflict-markers: no merge left unfinished"
