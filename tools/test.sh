#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the normal
# build, and in a second build with AddressSanitizer and UndefinedBehaviorSanitizer;
# then runs each fuzzing harness for a bounded time.
# Tests that need a display run under a virtual X server with the dummy audio driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" --tests
export SDL_AUDIODRIVER=dummy
jobs="$(nproc)"

run_ctest() {
  local dir="$1"
  echo "== test: running ctest in $dir under Xvfb"
  (cd "$root/$dir" && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j "$jobs" --timeout 600)
}

"$root/tools/build.sh" build
run_ctest build

# The sanitizer build writes its game binary into its own folder; the game
# still finds its data there through the "../bin/" retry.
"$root/tools/build.sh" build-asan -DVEXMORA_SANITIZE=ON -DVEXMORA_BIN_DIR="$root/build-asan/bin"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
# SDL unloads the GL driver when it shuts down, before the leak check at exit,
# and the driver's allocations would then go unrecognised: the end-to-end tests
# preload it (after the sanitizer runtime, which must come first) into the game.
dri="$(ls /usr/lib/*/dri/swrast_dri.so 2>/dev/null | head -n 1)"
export VEXMORA_GAME_PRELOAD="$(gcc -print-file-name=libasan.so)${dri:+:$dri}"
run_ctest build-asan

# Every reader of outside input under libFuzzer for a bounded time each.
"$root/tools/fuzz.sh" "${FUZZ_SECONDS:-20}"

echo "== test: all passed"
