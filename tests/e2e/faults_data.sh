#!/usr/bin/env bash
# The real game with broken pictures and sounds: empty, truncated, damaged
# inside, not a PNG, beyond the picture size limit, random bytes, missing, a
# folder in place of a file. Each file
# says why it failed in the log, and the game still starts, plays to the end
# and saves its result, drawing what it has.
# Usage: faults_data.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_data

require_display xdotool import convert

good="$root/bin/data"

# The ways a file can be broken; each takes the file's name under data/.
empty() { : >"$run/data/$1"; }
truncated() { head -c 120 "$good/$1" >"$run/data/$1"; }
not_png() { echo "not a picture, just a line of text" >"$run/data/$1"; }
# The header claims 65536 x 65536 pixels.
oversized() {
  cp "$good/$1" "$run/data/$1"
  printf '\000\001\000\000\000\001\000\000' | dd of="$run/data/$1" bs=1 seek=16 conv=notrunc status=none
}
random_bytes() { head -c 5000 /dev/urandom >"$run/data/$1"; }
missing() { rm "$run/data/$1"; }
folder() { rm "$run/data/$1" && mkdir "$run/data/$1" && touch "$run/data/$1/inside"; }
# Every chunk whole, but the second half of the compressed picture zeroed.
damaged() {
  local file="$run/data/$1" at length
  at="$(grep -obUaP 'IDAT' "$file" | head -n 1 | cut -d: -f1)"
  length="$(od -An -tu1 -j $((at - 4)) -N4 "$file" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4 }')"
  dd if=/dev/zero of="$file" bs=1 seek=$((at + 4 + length / 2)) count=$((length - length / 2)) conv=notrunc status=none
}

# The decoder's failure for a file that was read; the reader's for one that
# could not be read at all.
undecodable() { expect_line "FAIL: BitmapManager.get: Nie udalo sie zdekompresowac grafiki \"data/$1\""; }
unreadable() { expect_line "FAIL: BitmapManager.get: Nie udalo sie wczytac grafiki \"data/$1\""; }
no_sprite() { expect_line "FAIL: SpriteManager.get: Nie udalo sie wczytac sprite \"data/$1\" z pliku PNG"; }
# Nothing under "../bin/" either: both names fail.
no_sound() {
  expect_line "FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"data/$1\""
  expect_line "FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"../bin/data/$1\""
}

# --- Every picture and every sound broken, each in its own way; one game
# to its end, then "Save".
new_case all-broken
copy_data
empty image/icon.png
damaged image/loading.png
folder image/level.png
oversized image/crosshair.png
not_png image/hud_bullet.png
missing image/hud_heart.png
truncated image/target_enemy.png
damaged image/target_civilian.png
empty sound/shoot.ogg
truncated sound/reload.ogg
not_png sound/die_enemy.ogg
missing sound/die_civil.ogg
folder sound/spawn_enemy.ogg
random_bytes sound/spawn_civil.ogg

start_game
wait_for_menu
undecodable image/icon.png
undecodable image/loading.png
expect_line "err: Corrupt PNG"
expect_no_line "Render.init: Wyswietlanie ekranu wczytywania"
start_debugging
play_to_name_entry
click_and_wait_for "${NAME_SAVE[@]}" "$SCORES_READY"
expect_line "> Name: "
screenshot table
quit_with_alt_f4
expect_clean_exit

unreadable image/level.png
undecodable image/crosshair.png
undecodable image/hud_bullet.png
unreadable image/hud_heart.png
undecodable image/target_enemy.png
undecodable image/target_civilian.png
for picture in level crosshair hud_bullet hud_heart target_enemy target_civilian; do
  no_sprite "image/$picture.png"
done
for sound in shoot reload die_enemy die_civil spawn_enemy spawn_civil; do
  no_sound "sound/$sound.ogg"
done
# Invisible targets are still there to be hit, civilians and bugs alike.
[ "$(count "DBG : Hit!")" -ge 5 ] || fail "only $(count "DBG : Hit!") hits"
# A civilian hit twice in one step counts twice, so five lives may take more.
introduced="$(grep -o -E 'Bugs introduced: [0-9]+' "$log" | grep -o -E '[0-9]+$')"
[ "$introduced" -ge 5 ] || fail "the game ended after $introduced civilians"
grep -q -E "^Name [0-9]+ [0-9]+ [0-9]+ $introduced [-0-9.e+]+ \$" "$run/highscores.txt" \
  || fail "no saved record: $(cat -A "$run/highscores.txt")"

# --- Only some pictures broken: the game draws the rest where they belong.
# The first target of a game is a bug standing at the first spawn point.
new_case some-broken
copy_data
not_png image/level.png
oversized image/hud_heart.png
truncated image/crosshair.png
start_game
wait_for_menu
start_debugging
wait_for "] Next"
screenshot_when_dark bug -352 -57 64 64
# Without the background the screen keeps its clear colour, white, around the
# bug; the bug, the bullets at the bottom left are drawn; no hearts at the
# bottom right.
bright_bug="$(region_brightness bug -352 -57 64 64)"
bright_empty="$(region_brightness bug 200 200 64 64)"
bright_bullets="$(region_brightness bug $((8 - cx)) $((cy - 52)) 60 40)"
bright_hearts="$(region_brightness bug $((cx - 110)) $((cy - 46)) 100 30)"
echo "faults_data: brightness: bug $bright_bug, empty $bright_empty, bullets $bright_bullets, hearts $bright_hearts"
awk -v v="$bright_bug" 'BEGIN { exit !(v < 0.9) }' || fail "no bug drawn ($bright_bug)"
awk -v v="$bright_empty" 'BEGIN { exit !(v > 0.99) }' || fail "something drawn where nothing belongs ($bright_empty)"
awk -v v="$bright_bullets" 'BEGIN { exit !(v < 0.9) }' || fail "no bullets drawn ($bright_bullets)"
awk -v v="$bright_hearts" 'BEGIN { exit !(v > 0.99) }' || fail "hearts drawn from a broken picture ($bright_hearts)"
hit_standing_bug
quit_with_alt_f4
expect_clean_exit

# --- No pictures and no sounds at all, only the shaders: still a game.
new_case only-shaders
mkdir -p "$run/data"
cp -r "$good/shader" "$run/data/shader"
start_game
wait_for_menu
start_debugging
hit_standing_bug
quit_with_alt_f4
expect_clean_exit
no_sprite image/target_enemy.png
no_sound sound/shoot.ogg

echo "faults_data: passed"
