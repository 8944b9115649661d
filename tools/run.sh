#!/usr/bin/env bash
# Installs what is missing, builds and runs the game from bin/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh"
"$root/tools/build.sh" build
echo "== run: starting bin/vexmora"
cd "$root/bin"
exec ./vexmora
