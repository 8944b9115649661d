#!/usr/bin/env bash
# The real game with a "highscores.txt" full of garbage, overlong and binary
# lines among valid records: the table shows the valid records and nothing
# else, and "Save" appends the new record without touching a byte before it.
# Usage: faults_highscores.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_highscores

require_display xdotool import

# The file's records as the table's reader logs them, one line each.
RECORD_LINE="DBG : > "

# Valid records (a record is a line of exactly six elements) between lines
# that are not records; the last record has no line feed after it.
write_scores() { # write_scores <file>
  local long_name
  long_name="$(printf 'L%.0s' $(seq 1 300))"
  {
    printf '\n'
    printf 'Alice 10 1 8 0 12.5 \n'
    printf 'this is no record\n'
    printf 'Bob 20 3 15 1 95.3 \n'
    # Binary: control bytes, a zero byte, bytes above 0x7F, an escape.
    printf '\x00\x01\x02\x7f\x80\xfe\xff\x1b[31m\x00\x00 \xc5\x81 \x08\x09\n'
    printf 'Carol 1 2 3 4 5 6\n'
    printf 'Dave abc def 1 2 xyz\n'
    printf 'Eve\t4\t0\t3\t0\t7.25\n'
    # Overlong: one element of a megabyte, then a line of a thousand numbers.
    head -c 1048576 /dev/zero | tr '\0' 'x'
    printf '\n'
    seq -s ' ' 1 1000
    printf 'Frank 99999999999 1 2 3 1e39\n'
    printf 'Gina -5 0 1 0 -3\n'
    printf '%s 7 0 7 0 4.5 \n' "$long_name"
    printf '\n\n   \n\t\n'
    printf 'Ivy 6 0 6 0 2 '
  } >"$1"
}
VALID=("Alice: 10 1 8 0 12.5" "Bob: 20 3 15 1 95.3" "Dave: 0 0 1 2 0" "Eve: 4 0 3 0 7.25" "Frank: "
  "Gina: " "LLLLLLLLLL" "Ivy: 6 0 6 0 2")

expect_valid_records() { # expect_valid_records <times each is listed>
  local record
  for record in "${VALID[@]}"; do
    [ "$(count "$RECORD_LINE$record")" -eq "$1" ] || fail "\"$record\" listed $(count "$RECORD_LINE$record") times, not $1"
  done
}

# Header buttons of the table, as offsets from the screen centre: "Score",
# "Accuracy", "Bugs fixed", "Bugs introduced", "Stashed changes", "CPU time".
SORT_BUTTONS=(-258 -134 -15 114 228 317)
SORT_BUTTONS_Y=-261

# --- The table from the menu, sorted by every column in turn.
new_case table
write_scores "$run/highscores.txt"
cp "$run/highscores.txt" "$run/../highscores.before"
link_bin
start_game
wait_for_menu
open_high_scores
screenshot table
for x in "${SORT_BUTTONS[@]}"; do
  click_at "$x" "$SORT_BUTTONS_Y"
done
screenshot sorted-by-cpu-time
quit_with_alt_f4
expect_clean_exit
[ "$(count "$RECORD_LINE")" -eq "${#VALID[@]}" ] || fail "$(count "$RECORD_LINE") records listed, not ${#VALID[@]}"
expect_valid_records 1
expect_no_line "Could not open highscores file"
cmp "$run/highscores.txt" "$run/../highscores.before" || fail "reading changed the file"

# --- A game, then "Save": the new record comes after every byte of the file.
new_case save
write_scores "$run/highscores.txt"
cp "$run/highscores.txt" "$run/../highscores.before"
link_bin
start_game
wait_for_menu
start_debugging
play_to_name_entry
click_and_wait_for "${NAME_SAVE[@]}" "$SCORES_READY"
wait_for "$RECORD_LINE" $((${#VALID[@]} + 1)) 10
screenshot table
quit_with_alt_f4
expect_clean_exit
expect_valid_records 1
expect_line "${RECORD_LINE}Name: "
before_size="$(stat -c %s "$run/../highscores.before")"
head -c "$before_size" "$run/highscores.txt" | cmp - "$run/../highscores.before" \
  || fail "the bytes before the new record changed"
added="$(tail -c +$((before_size + 1)) "$run/highscores.txt")"
[[ "$added" =~ ^$'\n'"Name "[0-9]+" "[0-9]+" "[0-9]+" "[0-9]+" "[-0-9.e+]+" "$ ]] \
  || fail "the new record is not one line feed and one record: $(printf '%s' "$added" | cat -A)"

echo "faults_highscores: passed"
