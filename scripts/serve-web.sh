#!/usr/bin/env bash
# Serves the page built by scripts/build-web.sh on http://localhost:8080 (or
# the port given), a secure context, so that the browser offers Web Serial.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8080}"
[ -f build-web/site/index.html ] || scripts/build-web.sh
echo "kvupdate: http://localhost:$port/ (Ctrl+C stops)"
exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
