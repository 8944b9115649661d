#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as the first argument,
# relative to the repository or absolute, with extra CMake options after it).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-build}"
shift || true
case "$dir" in
/*) ;;
*) dir="$root/$dir" ;;
esac
echo "== build: configuring $dir"
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; echo "== build: FAILED to configure" >&2; exit 1; }
echo "== build: compiling $dir with $(nproc) jobs"
cmake --build "$dir" -j "$(nproc)" 2>&1 | grep -vE '^\[ *[0-9]+%\] (Building|Linking)' || true
cmake --build "$dir" -j "$(nproc)" >/dev/null 2>&1 \
  || { cmake --build "$dir" 2>&1 | tail -40; echo "== build: FAILED" >&2; exit 1; }
echo "== build: $dir done"
