#!/usr/bin/env bash
# The real game with a "highscores.txt" that must not be read or written
# whole: a 64 GB sparse file, a FIFO with no writer, a link to /dev/zero. For
# the FIFO and the device the table says it could not open the file; of the
# sparse file it reads only the last 16 MiB, zeros without a record, and says
# that older records were skipped. It shows no rows, without waiting and
# without taking memory beyond an ordinary table's; "Save" never waits either:
# it is refused for the FIFO and the device (the name entry stays up) and
# appends the record to the end of the sparse file, which is regular, so the
# table that follows shows it. The game ends with "Stop" as its last line and
# no file changes kind.
# Usage: faults_highscores_hostile.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_highscores_hostile

require_display xdotool import

SCORES="highscores.txt"
COULD_NOT_OPEN="WARN: Could not open highscores file"
SKIPPED="WARN: Highscores file is longer than 16777216 bytes"
RECORD_LINE="DBG : > "
SPARSE_SIZE=$((64 << 30))
# Generous beside an ordinary table: the faults took gigabytes or aborted.
MEMORY_MARGIN_KIB=$((256 * 1024))

# Each kind makes the file in $run; check_kind tells that it is still as made.
make_records() { printf '\nAda 10 1 8 0 12.5 ' >"$run/$SCORES"; }
make_sparse() { truncate -s "$SPARSE_SIZE" "$run/$SCORES"; }
make_fifo() { mkfifo "$run/$SCORES"; }
make_zero_link() { ln -s /dev/zero "$run/$SCORES"; }
check_records() { [ "$(cat "$run/$SCORES")" = $'\nAda 10 1 8 0 12.5 ' ] || fail "the file changed"; }
check_sparse() { [ "$(stat -c %s "$run/$SCORES")" -eq "$SPARSE_SIZE" ] || fail "the sparse file changed"; }
check_fifo() { [ -p "$run/$SCORES" ] || fail "the FIFO was replaced"; }
check_zero_link() { [ "$(readlink "$run/$SCORES")" = /dev/zero ] || fail "the link changed"; }

# --- The table from the menu; the first case is an ordinary file of one record.
baseline=""
for kind in records sparse fifo zero_link; do
  start_at_menu "$kind-table" "make_$kind"
  open_high_scores
  screenshot table
  if [ "$kind" = records ]; then
    click_and_wait_for "${TABLE_EXIT[@]}" "$MENU_READY"
  else
    click_and_wait_for "${TABLE_EXIT_EMPTY[@]}" "$MENU_READY"
  fi
  peak="$(peak_memory_kib)"
  quit_with_alt_f4
  expect_clean_exit
  "check_$kind"
  echo "faults_highscores_hostile: $kind: peak $((peak / 1024)) MiB"
  if [ "$kind" = records ]; then
    baseline="$peak"
    expect_no_line "$COULD_NOT_OPEN"
    expect_count "$RECORD_LINE" 1
  else
    expect_memory_within "$peak" "$baseline" "$MEMORY_MARGIN_KIB"
    if [ "$kind" = sparse ]; then
      expect_no_line "$COULD_NOT_OPEN"
      expect_count "$SKIPPED" 1
    else
      expect_count "$COULD_NOT_OPEN" 1
    fi
    expect_no_line "$RECORD_LINE"
  fi
done

# --- One game, then "Save" into the FIFO and the device, which refuse it at
# once, and into the sparse file, which takes it at its end and shows it.
start_at_menu save make_fifo
start_debugging
play_to_name_entry
click_at "${NAME_SAVE[@]}"
wait_for "$COULD_NOT_OPEN" 1 10
check_fifo
rm "$run/$SCORES"
make_zero_link
click_at "${NAME_SAVE[@]}"
wait_for "$COULD_NOT_OPEN" 2 10
screenshot name-entry
check_zero_link
rm "$run/$SCORES"
make_sparse
# The table that follows reads the file's end back: the saved game is its one row.
click_and_wait_for "${NAME_SAVE[@]}" "$SCORES_READY"
screenshot table
click_and_wait_for "${TABLE_EXIT[@]}" "$MENU_READY"
quit_with_alt_f4
expect_clean_exit
expect_count "$COULD_NOT_OPEN" 2
expect_count "$SKIPPED" 1
expect_count "$RECORD_LINE" 1
added="$(tail -c +$((SPARSE_SIZE + 1)) "$run/$SCORES")"
[[ "$added" =~ ^$'\n'"Name "[0-9]+" "[0-9]+" "[0-9]+" "[0-9]+" "[-0-9.e+]+" "$ ]] \
  || fail "the end of the sparse file is not one line feed and one record: $(printf '%s' "$added" | cat -A)"

echo "faults_highscores_hostile: passed"
