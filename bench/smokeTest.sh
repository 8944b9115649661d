#!/usr/bin/env bash
# Runs each scene of the benchmark briefly and checks its result line: every
# figure is there and, once the scene is warm, the draw path makes no heap
# allocation and opens no file.
# Usage: smokeTest.sh <vexmora-bench>   (under X, from a folder that finds the game's data)
set -euo pipefail
bench="$1"
status=0
for scene in empty wave; do
  line="$("$bench" "$scene" --frames 60 --warmup 60 2>/dev/null | grep '^bench ' || true)"
  echo "${line:-no result line for $scene}"
  for key in wall_ms cpu_ms allocs mallocs file_opens peak_rss_mb; do
    grep -qE " $key=[0-9]+(\.[0-9]+)?( |$)" <<<"$line" || { echo "FAIL: $scene: no $key figure"; status=1; }
  done
  for key in allocs file_opens; do
    grep -qE " $key=0\.000( |$)" <<<"$line" || { echo "FAIL: $scene: $key per frame is not 0"; status=1; }
  done
done
exit $status
