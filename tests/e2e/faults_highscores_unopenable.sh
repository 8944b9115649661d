#!/usr/bin/env bash
# The real game when "highscores.txt" cannot be opened: a folder of that name,
# or a name that cannot be opened at all (a link to itself; permissions do not
# stop the root user the tests may run as). The table says it could not open
# the file and shows no rows; "Save" says so too and leaves the name entry up,
# so that the player may try again or give up with "Abort"; nothing is lost.
# Usage: faults_highscores_unopenable.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_highscores_unopenable

require_display xdotool import

COULD_NOT_OPEN="WARN: Could not open highscores file"
RECORD_LINE="DBG : > "

# Each case makes "highscores.txt" in $run and checks that it is as it was.
make_folder() { mkdir "$run/highscores.txt" && echo "Alice 10 1 8 0 12.5 " >"$run/highscores.txt/kept"; }
check_folder() {
  if ! [ -d "$run/highscores.txt" ] || [ "$(cat "$run/highscores.txt/kept")" != "Alice 10 1 8 0 12.5 " ]; then
    fail "the folder changed"
  fi
}
make_loop() { ln -s highscores.txt "$run/highscores.txt"; }
check_loop() { [ "$(readlink "$run/highscores.txt")" = highscores.txt ] || fail "the link changed"; }

for kind in folder loop; do
  # --- The table from the menu.
  start_at_menu "$kind-table" "make_$kind"
  open_high_scores
  wait_for "$COULD_NOT_OPEN"
  screenshot table
  quit_with_alt_f4
  expect_clean_exit
  expect_count "$COULD_NOT_OPEN" 1
  expect_no_line "$RECORD_LINE"
  "check_$kind"

  # --- A game, "Save" twice (the name entry stays), then "Abort".
  start_at_menu "$kind-save" "make_$kind"
  start_debugging
  play_to_name_entry
  click_at "${NAME_SAVE[@]}"
  wait_for "$COULD_NOT_OPEN" 1 10
  click_at "${NAME_SAVE[@]}"
  wait_for "$COULD_NOT_OPEN" 2 10
  screenshot name-entry
  # "Abort" reads the file for the table, which fails the same way.
  click_and_wait_for "${NAME_ABORT[@]}" "$SCORES_READY"
  wait_for "$COULD_NOT_OPEN" 3 10
  screenshot table
  quit_with_alt_f4
  expect_clean_exit
  expect_count "$COULD_NOT_OPEN" 3
  expect_no_line "$RECORD_LINE"
  "check_$kind"
done

echo "faults_highscores_unopenable: passed"
