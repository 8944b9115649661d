#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in the normal
# build, and in a second build with AddressSanitizer and UndefinedBehaviorSanitizer;
# in the normal build each test binary also runs as one process, as it is and
# shuffled; then runs each fuzzing harness for a bounded time.
# Tests that need a display run under a virtual X server with the dummy audio driver.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/deps.sh" --tests
export SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
# -noreset: by default the X server resets whenever its last client leaves, and
# a test that connects during the reset is refused the display.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

run_ctest() {
  local dir="$1"
  echo "== test: running ctest in $dir under Xvfb"
  (cd "$root/$dir" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 600)
}

# As run_ctest, for the sanitizer build. LeakSanitizer stops every thread of a
# process at its exit to look for leaks, and now and then its tracer crashes
# there ("Tracer caught signal 11") while the GL driver's threads go away,
# after every test of the process passed. Only when each failed test is such
# a crash are the failed tests run once more, and they must pass then.
run_ctest_sanitized() {
  local dir="$1" log failed crashes
  log="$(mktemp)"
  echo "== test: running ctest in $dir under Xvfb"
  if (cd "$root/$dir" && "${xvfb[@]}" ctest --output-on-failure -j "$jobs" --timeout 600) 2>&1 | tee "$log"; then
    rm -f "$log"
    return 0
  fi
  failed="$(grep -c . "$root/$dir/Testing/Temporary/LastTestsFailed.log" 2>/dev/null || true)"
  failed="${failed:-0}"
  crashes="$(grep -c 'Tracer caught signal' "$log" || true)"
  rm -f "$log"
  if [ "$failed" -eq 0 ] || [ "$crashes" -lt "$failed" ]; then
    return 1
  fi
  echo "== test: $failed test(s) failed only by the leak checker's own crash at exit; running them again"
  (cd "$root/$dir" && "${xvfb[@]}" ctest --rerun-failed --output-on-failure --timeout 600)
}

# Runs one test binary as a single process with GoogleTest options; on a
# failure shows its last lines and fails.
whole_binary_run() { # whole_binary_run <binary> [option]
  local log
  log="$(mktemp)"
  if ! timeout 900 "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    rm -f "$log"
    echo "== test: FAILED: $(basename "$1") ${*:2}" >&2
    return 1
  fi
  rm -f "$log"
}

# ctest runs each case in a process of its own; here every binary runs whole,
# then shuffled with a fixed seed and with a random one, so that no test
# depends on another or on their order. A binary of one test gains nothing.
# The runs go side by side, half as many as there are cores, under one X
# server as ctest's cases do.
run_whole_binaries() {
  local dir="$1" seed bin runs=()
  seed=$((RANDOM % 99999 + 1))
  echo "== test: every binary in $dir as one process, as it is, shuffled with seed 1 and with seed $seed"
  for bin in "$root/$dir"/tests/test_*; do
    [ -x "$bin" ] || continue
    [ "$("$bin" --gtest_list_tests | grep -c '^  ')" -gt 1 ] || continue
    # Quoted for xargs, which splits its lines at blanks.
    runs+=("'$bin'" "'$bin' --gtest_shuffle --gtest_random_seed=1" "'$bin' --gtest_shuffle --gtest_random_seed=$seed")
  done
  # The function goes as the command's text: xvfb-run's shell drops exported ones.
  printf '%s\n' "${runs[@]}" |
    "${xvfb[@]}" xargs -L 1 -P "$(((jobs + 1) / 2))" \
      bash -c "$(declare -f whole_binary_run)"'; whole_binary_run "$@"' _ ||
    { echo "== test: FAILED: a binary run as one process" >&2; exit 1; }
}

"$root/tools/build.sh" build
run_ctest build
run_whole_binaries build

# The sanitizer build writes its game binary into its own folder.
"$root/tools/build.sh" build-asan -DVEXMORA_SANITIZE=ON -DVEXMORA_BIN_DIR="$root/build-asan/bin"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions='$root/tools/lsan.supp':print_suppressions=0"
# SDL unloads the GL driver when it shuts down, before the leak check at exit,
# and the driver's allocations would then go unrecognised: the end-to-end tests
# preload it (after the sanitizer runtime, which must come first) into the game.
# The runtime is the one of the compiler the build was configured with; a
# compiler that links it statically (clang by default) needs none preloaded.
cxx="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$root/build-asan/CMakeCache.txt")"
asan="$("${cxx:-c++}" -print-file-name=libasan.so)"
[ -f "$asan" ] || asan=""
dri="$(find /usr/lib -path '*/dri/swrast_dri.so' -print -quit 2>/dev/null || true)"
preload="$asan"
[ -z "$dri" ] || preload="${preload:+$preload:}$dri"
export VEXMORA_GAME_PRELOAD="$preload"
run_ctest_sanitized build-asan

# Each fuzzing harness (docs/testing.md lists what they reach) under libFuzzer for a bounded time.
"$root/tools/fuzz.sh" "${FUZZ_SECONDS:-20}"

echo "== test: all passed"
