#!/usr/bin/env bash
# The real game left in each way a player leaves it: "Exit" from the menu,
# Alt+F4 with a target on the screen, and Alt+F4 after a game lost with
# targets still held by the level. Every ending releases the game's pictures
# before the renderer goes and closes the log with "Stop".
# Usage: shutdown.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin shutdown

require_display xdotool import

ENEMY_FREED='SpriteManager.free: Kasowanie nazwanego sprite "data/image/target_enemy.png"'
CIVILIAN_FREED='SpriteManager.free: Kasowanie nazwanego sprite "data/image/target_civilian.png"'

start_in_case() {
  link_bin
  start_game
  wait_for_menu
}

new_case menu-exit
start_in_case
click_at "${MENU_EXIT[@]}"
wait_exit 30
expect_clean_exit

# The first item of the timeline is a bug that stands for three seconds.
new_case alt-f4-with-a-target
start_in_case
start_debugging
wait_for "] Next" 1 10
quit_with_alt_f4
expect_clean_exit
expect_line_in_shutdown "$ENEMY_FREED"

# The civilian that took the last life is still held by the level when the
# game ends: its picture is released at shutdown, not after it.
new_case game-over-with-targets
start_in_case
start_debugging
play_to_name_entry
quit_with_alt_f4
expect_clean_exit
expect_line_in_shutdown "$CIVILIAN_FREED"

echo "shutdown: passed"
