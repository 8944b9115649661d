#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a bounded time
# (seconds as the first argument, 20 by default) on its committed seed corpus;
# the build goes to build-fuzz/ or to the folder given as the second argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
dir="${2:-$root/build-fuzz}"
echo "== fuzz: building harnesses with clang++-14"
CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXMORA_FUZZ=ON -DVEXMORA_TESTS=OFF -DVEXMORA_BIN_DIR="$dir/bin" >"$dir.configure.log" 2>&1 \
  || { cat "$dir.configure.log"; echo "== fuzz: FAILED to configure" >&2; exit 1; }
cmake --build "$dir" -j "$(nproc)" >"$dir.build.log" 2>&1 \
  || { tail -40 "$dir.build.log"; echo "== fuzz: build FAILED" >&2; exit 1; }
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="suppressions='$root/tools/lsan.supp':print_suppressions=0"
# The harnesses' scratch files go to a folder of this run's own, in memory
# where there is room, so that runs side by side never touch each other's.
scratch_parent=/dev/shm
[ -d "$scratch_parent" ] && [ -w "$scratch_parent" ] || scratch_parent="${TMPDIR:-/tmp}"
VEXMORA_FUZZ_TMP="$(mktemp -d "$scratch_parent/vexmora-fuzz.XXXXXX")"
export VEXMORA_FUZZ_TMP
trap 'rm -rf "$VEXMORA_FUZZ_TMP"' EXIT
failed=0
for bin in "$dir"/fuzz/fuzz_*; do
  name="$(basename "$bin")"
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work="$dir/corpus/${name#fuzz_}"
  mkdir -p "$work"
  if [ -d "$corpus" ]; then
    cp -n "$corpus"/* "$work"/ 2>/dev/null || true
  fi
  # Crash files go to the build folder, never into the repository.
  # Harnesses that need GL get a virtual X server of their own.
  wrap=()
  [ -z "${DISPLAY:-}" ] && wrap=(xvfb-run -a -s "-screen 0 640x480x24 -noreset")
  # A picture of 16 Mpx decoded with the sanitizers takes up to ~15 s on a
  # busy machine: the hang bound leaves room for it.
  if (cd "$root" && "${wrap[@]}" "$bin" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$dir/crash-${name}-" "$work" >"$dir/$name.log" 2>&1); then
    echo "== fuzz: $name ok: $(grep -m1 -oE 'stat::number_of_executed_units: *[0-9]+' "$dir/$name.log" | grep -oE '[0-9]+$') runs in ${seconds}s"
  else
    echo "== fuzz: $name FAILED"; tail -30 "$dir/$name.log"; failed=1
  fi
done
[ "$failed" = 0 ] || { echo "== fuzz: FAILED" >&2; exit 1; }
echo "== fuzz: all passed"
