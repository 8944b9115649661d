#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit tests, the GL
# tests and the end-to-end tests under a virtual X server with the dummy audio driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" --tests
"$root/tools/build.sh" build
export SDL_AUDIODRIVER=dummy
echo "== test: running ctest under Xvfb"
cd "$root/build"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$(nproc)" --timeout 600
echo "== test: all passed"
