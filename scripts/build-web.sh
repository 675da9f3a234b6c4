#!/usr/bin/env bash
# Installs what is missing and builds the browser page with Debian's
# emscripten: the site (page, script, module, icon, manifest) into
# build-web/site/, the build's own files into build-web/cmake/.
# Extra arguments go to CMake's configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-debian.sh
# Debian's emscripten finds its JavaScript helpers (acorn) in Debian's folder.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
emcmake cmake -S . -B build-web/cmake -DCMAKE_BUILD_TYPE=Release \
  -DKVUPDATE_BUILD_TESTS=OFF -DKVUPDATE_BUILD_BENCH=OFF -DKVUPDATE_BUILD_UI=OFF \
  -DKVUPDATE_WEB_SITE="$PWD/build-web/site" "$@" >/dev/null
cmake --build build-web/cmake -j "$(nproc)"
