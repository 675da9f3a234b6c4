#!/usr/bin/env bash
# Runs the page's end-to-end tests in headless chromium, against the Linux
# build's simulated device (build/) and the page as built in build-web/.
set -euo pipefail
cd "$(dirname "$0")/../tests/web"
# Debian's own python3: the harness uses Debian's selenium and websockets.
exec /usr/bin/python3 -m unittest -v test_page
