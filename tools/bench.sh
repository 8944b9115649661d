#!/usr/bin/env bash
# Performance: builds, then under Xvfb (1280 x 1024, dummy audio) runs the
# benchmark's two scenes alternately several times and the game's start-up
# probe, and prints the medians and the wave / empty ratio.
# Usage: tools/bench.sh [runs, default 7] [frames, default 600] [warm-up frames, default 120]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-7}"
frames="${2:-600}"
warmup="${3:-120}"

if [ -z "${VEXMORA_BENCH_UNDER_X:-}" ]; then
  "$root/tools/deps.sh" --tests
  "$root/tools/build.sh" build
  export VEXMORA_BENCH_UNDER_X=1 SDL_AUDIODRIVER=dummy
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "$0" "$runs" "$frames" "$warmup"
fi

bench="$root/build/bench/vexmora-bench"
probe="$root/build/bench/vexmora-startup-probe.so"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
results="$work/results"
: >"$results"

# The game and the benchmark read data/ from the working directory.
cd "$root/bin"

run_scene() {
  local scene="$1" log="$2"
  timeout 300 "$bench" "$scene" --frames "$frames" --warmup "$warmup" 2>"$log" | grep '^bench ' >>"$results" \
    || { tail -20 "$log"; echo "== bench: the $scene scene failed" >&2; exit 1; }
}

# The probe ends the game at its first menu frame; the launch stamp is taken
# as late as the shell allows before the game's process starts.
run_startup() {
  (export VEXMORA_PROBE_LAUNCH="$EPOCHREALTIME"; LD_PRELOAD="$probe" exec timeout 60 ./vexmora) \
    2>&1 >/dev/null | grep '^startup ' >>"$results" \
    || echo "== bench: the game did not reach its first menu frame" >&2
}

echo "== bench: $runs alternating runs of $frames frames after $warmup warm-up frames"
for _ in $(seq "$runs"); do
  run_scene empty "$work/empty.log"
  run_scene wave "$work/wave.log"
  run_startup
  printf '.'
done
echo

# The values of one key=value field over the result lines that match a pattern, sorted.
values() {
  grep -E "$1" "$results" | tr ' ' '\n' | sed -n "s/^$2=//p" | sort -g
}

median() {
  values "$1" "$2" | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# "median (lowest-highest)", to show how much the runs spread.
spread() {
  local sorted
  sorted="$(values "$1" "$2")"
  echo "$(median "$1" "$2") ($(head -1 <<<"$sorted")-$(tail -1 <<<"$sorted"))"
}

ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "nan" }'
}

renderer="$(sed -n 's/.*GPU *: //p' "$work/wave.log" | head -1)"
size="$(grep -m1 -o 'size=[0-9x]*' "$results" | cut -d= -f2)"
echo "== bench: $(date +%F), ${size} full screen, ${renderer:-unknown renderer}, no vsync under Xvfb"
echo "medians of $runs runs, lowest and highest in brackets"
printf '%-6s %-26s %-26s %13s %14s %17s %12s\n' scene "wall ms/frame" "CPU ms/frame" "allocs/frame" "mallocs/frame" "file opens/frame" "peak RSS MB"
for scene in empty wave; do
  pattern="^bench scene=$scene "
  printf '%-6s %-26s %-26s %13s %14s %17s %12s\n' "$scene" \
    "$(spread "$pattern" wall_ms)" "$(spread "$pattern" cpu_ms)" "$(median "$pattern" allocs)" \
    "$(median "$pattern" mallocs)" "$(median "$pattern" file_opens)" "$(median "$pattern" peak_rss_mb)"
done
wall_ratio="$(ratio "$(median '^bench scene=wave ' wall_ms)" "$(median '^bench scene=empty ' wall_ms)")"
cpu_ratio="$(ratio "$(median '^bench scene=wave ' cpu_ms)" "$(median '^bench scene=empty ' cpu_ms)")"
echo "wave / empty: wall $wall_ratio, CPU $cpu_ratio"
if grep -q '^startup ' "$results"; then
  echo "start-up to the first menu frame: $(median '^startup ' total_ms) ms, of which the start-up delay" \
    "$(median '^startup ' delay_ms) ms; without the delay $(spread '^startup ' without_delay_ms) ms" \
    "(loading image shown at $(median '^startup ' loading_frame_ms) ms)"
fi
