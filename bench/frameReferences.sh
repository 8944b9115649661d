#!/usr/bin/env bash
# Draws the benchmark's frames as the player sees them (read back from the
# window before the swap) and compares each, pixel for pixel, with its
# reference picture; with --make, writes the references instead (a reference
# that serves several frames is written from the first and compared with the rest).
# Usage: frameReferences.sh <vexmora-bench> <references folder> [--make]
#   (under X, from a folder that finds the game's data; a differing frame and
#   a picture of its differences are kept in $FRAME_ARTIFACTS, default ./frame-shots)
set -euo pipefail
bench="$1"
references="$2"
make="${3:-}"
here="$(cd "$(dirname "$0")" && pwd)"
effect="$here/data/grey_effect.glsl"
artifacts="${FRAME_ARTIFACTS:-$PWD/frame-shots}"
mkdir -p "$artifacts" "$references"

# name | reference | the benchmark's arguments. Every frame is the one after
# 20 measured and 10 warm-up frames, so moving things stand at the same place.
# The effect's picture is alpha-blended over the window's own cleared colour,
# so the empty frame looks the same with it; the GUI lies over the effect's
# picture whichever render mode the frame ends in.
cases=(
  "empty|empty|empty"
  "empty_effect|empty|empty --effect $effect"
  "wave|wave|wave"
  "letterbox|letterbox|wave --window 1600x1200"
  "gui_overlay|gui_overlay|wave --gui-overlay normal"
  "effect_gui_ends_normal|effect_gui|wave --effect $effect --gui-overlay normal"
  "effect_gui_ends_gui|effect_gui|wave --effect $effect --gui-overlay gui"
  "letterbox_effect_gui|letterbox_effect_gui|wave --window 1600x1200 --effect $effect --gui-overlay gui"
)

# Writes a shot as a reference: no alpha (the window has none), no time stamps.
make_reference() {
  /usr/bin/convert "$1" -strip -define png:compression-level=9 -define png:exclude-chunks=date,time "PNG24:$2"
  echo "made $2"
}

status=0
made=" "
for entry in "${cases[@]}"; do
  name="${entry%%|*}"
  rest="${entry#*|}"
  reference="$references/${rest%%|*}.png"
  read -r -a args <<<"${rest#*|}"
  shot="$artifacts/$name.png"
  if ! "$bench" "${args[@]}" --frames 20 --warmup 10 --shot "$shot" >/dev/null 2>"$artifacts/$name.log"; then
    echo "FAIL: $name: the benchmark failed (log: $artifacts/$name.log)"
    status=1
    continue
  fi
  if [ "$make" = "--make" ] && [[ "$made" != *" $reference "* ]]; then
    make_reference "$shot" "$reference"
    made="$made$reference "
    rm -f "$shot" "$artifacts/$name.log"
    continue
  fi
  # compare prints the number of differing pixels; 0 when the frames are alike.
  differing="$(compare -metric AE "$reference" "$shot" "$artifacts/$name.diff.png" 2>&1 || true)"
  if [ "$differing" = "0" ]; then
    echo "ok: $name"
    rm -f "$shot" "$artifacts/$name.diff.png" "$artifacts/$name.log"
  else
    echo "FAIL: $name: $differing pixels differ from $reference (shot and differences in $artifacts)"
    status=1
  fi
done
exit $status
