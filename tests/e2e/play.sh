#!/usr/bin/env bash
# Plays one whole game with the real binary under the X server that runs the
# tests, driven by xdotool and kept in step with the game's log lines: start a
# game from the menu, fix the standing bug, reload, shoot every target as it
# spawns until the ducks have taken all five lives, save the result, find it
# in "highscores.txt" and in the table, open the table again from the menu,
# and leave with "Exit".
# Usage: play.sh <path to the vexmora binary> <repository root>
# Screenshots and the log are kept in e2e-artifacts/play/ under the folder the
# test runs in.
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin play
require_display xdotool import

# The game runs in a fresh folder of its own, for its "highscores.txt" and
# "imgui.ini"; it finds its data through "../bin/".
new_case game
link_bin
start_game
wait_for_menu
echo "play: playing on a $((cx * 2))x$((cy * 2)) screen"
screenshot menu

# --- A game: the first item is a bug standing at the first spawn point.
start_debugging
wait_for "] Next"
screenshot shooter
hit_standing_bug
reload
echo "play: fixed the standing bug and reloaded"
play_to_name_entry
introduced="$(grep -o -E 'Bugs introduced: [0-9]+' "$log" | tail -n 1 | grep -o -E '[0-9]+')"
[ "$introduced" -ge 5 ] || fail "the game did not end on five ducks ($introduced)"
echo "play: game over after item $(count "] Next")"

# --- The name entry: type a name with a blank, which is saved as "_".
click_at "${NAME_FIELD[@]}"
xdotool keydown ctrl+a
# Not a wait for the game: the GUI reads keys as held or not once per frame.
sleep 0.2
xdotool keyup ctrl+a
xdotool type --delay 30 "E2E Tester"
screenshot name-entry
click_and_wait_for "${NAME_SAVE[@]}" "$SCORES_READY"
expect_line "> E2E_Tester: "
grep -q -E '^E2E_Tester [0-9]+ [0-9]+ [0-9]+ [0-9]+ [-0-9.e+]+ $' "$run/highscores.txt" \
  || fail "no record of E2E_Tester in highscores.txt: $(cat -A "$run/highscores.txt")"
screenshot highscores
close_high_scores

# --- The table from the menu shows the saved record again.
open_high_scores
[ "$(count "> E2E_Tester: ")" -eq 2 ] || fail "the table from the menu does not list E2E_Tester"
screenshot highscores-from-menu
close_high_scores

# --- Leave the program.
click_at "${MENU_EXIT[@]}"
wait_exit 30
expect_clean_exit
echo "play: passed; screenshots in $e2e_artifacts"
