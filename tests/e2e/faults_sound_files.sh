#!/usr/bin/env bash
# The real game with sound files that must not be read whole: the spawn sound
# as a FIFO with no writer (the first spawn froze the game), the shot sound as
# a link to /dev/urandom (the first shot took memory without end and the game
# ignored Alt+F4), the same sounds as a 64 GB sparse file and a link to
# /dev/zero, and the spawn sound followed by zeros up to 100 GiB and the shot
# sound as a WAV of 256 MiB of empty chunks (their loads took more than eleven
# minutes and one, and the game could not be stopped meanwhile). Each sound
# that cannot be read says so and stays silent; the game goes on past the
# first spawn and shot, its memory stays near an ordinary game's, and Alt+F4
# ends it with "Stop" as its last line.
# Usage: faults_sound_files.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_sound_files

require_display xdotool import

# Generous beside an ordinary game: the faults took gigabytes.
MEMORY_MARGIN_KIB=$((256 * 1024))

# The ways to break a sound; each takes its path under data/.
ordinary() { :; }
fifo() { rm "$run/data/$1" && mkfifo "$run/data/$1"; }
urandom_link() { rm "$run/data/$1" && ln -s /dev/urandom "$run/data/$1"; }
zero_link() { rm "$run/data/$1" && ln -s /dev/zero "$run/data/$1"; }
sparse() { rm "$run/data/$1" && truncate -s 64G "$run/data/$1"; }
zero_padded() { truncate -s 100G "$run/data/$1"; }
# A 16-bit mono WAV header whose format chunk is followed by empty chunks only.
empty_chunks() {
  rm "$run/data/$1"
  printf 'RIFF\xf8\xff\xff\x0fWAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00' >"$run/data/$1"
  truncate -s 256M "$run/data/$1"
}

# Nothing under "../bin/" either: both names fail.
no_sound() {
  expect_line "FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"data/$1\""
  expect_line "FAIL: SoundPlayer.loadSample: Nie udalo sie wczytac dzwieku \"../bin/data/$1\""
}

# Case name, how the spawn sound is broken, how the shot sound is broken; the
# first case breaks nothing and gives the ordinary game's memory.
CASES=(
  "ordinary ordinary ordinary"
  "fifo-spawn fifo ordinary"
  "urandom-shot ordinary urandom_link"
  "sparse-spawn-zero-shot sparse zero_link"
  "zero-spawn-sparse-shot zero_link sparse"
  "padded-spawn-chunky-shot zero_padded empty_chunks"
)

baseline=""
for entry in "${CASES[@]}"; do
  read -r name spawn shot <<<"$entry"
  new_case "$name"
  copy_data
  "$spawn" sound/spawn_enemy.ogg
  "$shot" sound/shoot.ogg
  start_game
  wait_for_menu
  start_debugging
  # The first spawn plays the spawn sound; the shot at the standing bug plays
  # the shot sound; the next spawn shows that the game went on.
  wait_for "] Next" 1 30
  hit_standing_bug
  wait_for "] Next" $(($(count "] Next") + 1)) 30
  screenshot playing
  peak="$(peak_memory_kib)"
  quit_with_alt_f4
  expect_clean_exit
  echo "faults_sound_files: $name: peak $((peak / 1024)) MiB"
  [ "$spawn" = ordinary ] || no_sound sound/spawn_enemy.ogg
  [ "$shot" = ordinary ] || no_sound sound/shoot.ogg
  if [ -z "$baseline" ]; then
    baseline="$peak"
    expect_no_line "FAIL: SoundPlayer.loadSample"
  else
    expect_memory_within "$peak" "$baseline" "$MEMORY_MARGIN_KIB"
  fi
done

echo "faults_sound_files: passed"
