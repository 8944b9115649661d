#!/usr/bin/env bash
# The real game with an "imgui.ini" it cannot or must not take whole: a
# folder, a FIFO with no writer, a link to /dev/zero, a 64 GB sparse file, a
# file over the byte bound and one over the entry bound, a file of hostile
# table entries among valid settings, and a 70 KiB file of 1,200 windows
# another program left. Each time the game reaches the menu and the high-score
# table without waiting, without taking memory beyond an ordinary start's, and
# ends with "Stop" as its last line. A file the game did not read is left byte
# for byte as it was; one it read is written back with every hostile entry
# gone and every valid one kept. Settings kept in another folder, through a
# link to a file not made yet or a file bind-mounted onto the game's folder (as
# a container is handed one), are made or written there without a warning.
# Settings of two names under a file size limit (ulimit -f) below their size
# leave no room for the backup that a save in place first makes: nothing is
# written, with a warning, and the game is not killed by the limit's signal.
# Settings whose save in place was killed are rolled back from their backup
# before they are read, and saved again; an editor's backup beside edited
# settings, at the same name, is no backup of the game's: it is left as it
# is, and the settings are read as edited.
# Usage: faults_gui_settings.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_gui_settings

require_display xdotool import

SETTINGS="imgui.ini"
# Generous beside an ordinary start: the faults took gigabytes.
MEMORY_MARGIN_KIB=$((256 * 1024))

# The GUI library's ID of the high-score table ("scores" in "High scores").
SCORES_TABLE="0xD4042D9A"

# Each kind makes the file in $run and checks it after the game has ended.
make_absent() { :; }
check_absent() { [ -f "$run/$SETTINGS" ] || fail "no settings written"; }
make_folder() { mkdir "$run/$SETTINGS" && echo "kept" >"$run/$SETTINGS/inside"; }
check_folder() {
  if ! [ -d "$run/$SETTINGS" ] || [ "$(cat "$run/$SETTINGS/inside")" != kept ]; then
    fail "the folder changed"
  fi
}
make_fifo() { mkfifo "$run/$SETTINGS"; }
check_fifo() { [ -p "$run/$SETTINGS" ] || fail "the FIFO was replaced"; }
make_zero_link() { ln -s /dev/zero "$run/$SETTINGS"; }
check_zero_link() { [ "$(readlink "$run/$SETTINGS")" = /dev/zero ] || fail "the link changed"; }
# The file's kind, size, inode and time: what any write would change.
stamp() { stat -c '%F %s %i %Y.%y' "$run/$SETTINGS"; }
make_sparse() { truncate -s 64G "$run/$SETTINGS" && before="$(stamp)"; }
check_sparse() { [ "$(stamp)" = "$before" ] || fail "the sparse file changed: $before -> $(stamp)"; }
# Valid settings, but more bytes or more entries than the game reads.
make_large() {
  { printf '[Window][Probe]\nPos=10,20\n'; head -c $((16 * 1024 * 1024)) /dev/zero | tr '\0' ';'; } >"$run/$SETTINGS"
  before="$(stamp) $(sha256sum <"$run/$SETTINGS")"
}
check_large() { [ "$(stamp) $(sha256sum <"$run/$SETTINGS")" = "$before" ] || fail "the file changed"; }
windows() { # windows <count>: entries as another program of the library leaves them
  local i
  for ((i = 0; i < $1; i++)); do
    printf '[Window][Tool window %d]\nPos=%d,%d\nSize=300,200\nCollapsed=0\n\n' "$i" $((i % 1000)) $((i % 700))
  done
}
make_many() { windows 16385 >"$run/$SETTINGS" && before="$(stamp) $(sha256sum <"$run/$SETTINGS")"; }
check_many() { check_large; }
make_others() { windows 1200 >"$run/$SETTINGS"; }
check_others() {
  local kept
  kept="$(grep -c -F "[Window][Tool window " "$run/$SETTINGS")"
  [ "$kept" = 1200 ] || fail "$kept of 1,200 window entries kept"
  grep -q -F "[Window][High scores]" "$run/$SETTINGS" || fail "the game's own settings are missing"
}
make_hostile() {
  printf '%s\n' "[Table][0x00000001,-1000]" "Column 0 Width=10" \
    "[Window][Probe]" "Pos=10,20" "Size=300,200" \
    "[Table][0x00000001,2147483647]" "Column 0 Width=10" \
    "[Table][$SCORES_TABLE,-1000]" \
    "[Table][$SCORES_TABLE,7]" "RefScale=nan" "Column 0 Order=64 Weight=nan Sort=99v" "Column 1 Order=-64" \
    "[Table][0x00000002,3]" "Column 1 Width=40 Order=1" >"$run/$SETTINGS"
}
check_hostile() {
  local text
  text="$(cat "$run/$SETTINGS")"
  [[ "$text" == *$'[Window][Probe]\nPos=10,20\nSize=300,200'* ]] || fail "the valid window entry is gone: $text"
  [[ "$text" == *"[Table][0x00000002,3]"* ]] || fail "the valid table entry is gone: $text"
  [[ "$text" != *"-1000"* && "$text" != *2147483647* && "$text" != *nan* && "$text" != *"Order=64"* ]] \
    || fail "a hostile entry was kept: $text"
}
# Settings kept in another folder, not made yet: the game makes them there.
make_dangling() { mkdir "$run/elsewhere" && ln -s elsewhere/settings.ini "$run/$SETTINGS"; }
check_dangling() {
  [ "$(readlink "$run/$SETTINGS")" = elsewhere/settings.ini ] || fail "the link changed"
  grep -q -F "[Window][High scores]" "$run/elsewhere/settings.ini" || fail "no settings made where the link points"
  expect_no_line "GUI settings"
}
# Settings of another folder bind-mounted onto the game's file, in a mount
# namespace of the game's own; the mount point's own file stays empty.
can_bind_mount() { [ "$(id -u)" = 0 ] && unshare --mount --propagation private true 2>/dev/null; }
make_bound() {
  mkdir "$run/elsewhere" && printf '[Window][Probe]\nPos=10,20\n' >"$run/elsewhere/settings.ini" && : >"$run/$SETTINGS"
}
start_bound() {
  local preload
  set_preload
  # shellcheck disable=SC2016
  (cd "$run" && SDL_AUDIODRIVER=dummy exec unshare --mount --propagation private \
    sh -c 'mount --bind elsewhere/settings.ini imgui.ini && exec "$@"' sh env "${preload[@]}" "$bin") >"$log" 2>&1 &
  pid=$!
}
check_bound() {
  [ ! -s "$run/$SETTINGS" ] || fail "the mount point's own file was written"
  grep -q -F "[Window][High scores]" "$run/elsewhere/settings.ini" || fail "the handed-over settings were not saved"
  grep -q -F "[Window][Probe]" "$run/elsewhere/settings.ini" || fail "the handed-over settings lost their window"
  expect_no_line "GUI settings"
}

# 78 KB of settings, hard-linked, under a limit of 64 KiB (the log stays below it).
make_limited() {
  windows 1200 >"$run/$SETTINGS" && ln "$run/$SETTINGS" "$run/second.ini"
  before="$(stamp) $(sha256sum <"$run/$SETTINGS")"
}
start_limited() {
  local preload
  set_preload
  (cd "$run" && ulimit -f 64 && SDL_AUDIODRIVER=dummy exec env "${preload[@]}" "$bin") >"$log" 2>&1 &
  pid=$!
}
check_limited() {
  check_large
  expect_line "GUI settings \"imgui.ini\" not saved: the write failed; the file is left as it was"
  ! compgen -G "$run/.imgui.ini*" >/dev/null || fail "a backup or hidden file was left: $(ls -A "$run")"
}

# Settings of two names whose save in place was killed: the file is part new,
# the backup holds the old settings. The game rolls the file back before it
# reads it, and saves over it again at the end.
make_killed() {
  local new
  printf '[Window][Probe]\nPos=10,20\nSize=300,200\n\n' >"$run/$SETTINGS"
  ln "$run/$SETTINGS" "$run/second.ini"
  new="$(printf '[Window][High scores]\nPos=0,0\nSize=%04000d\n' 0)"
  if "${VEXMORA_SAVE_KILLED:?the tool that kills a save part-way}" "$run/$SETTINGS" 1024 "$new"; then
    fail "the save was not killed"
  fi
  [ -f "$run/.$SETTINGS~" ] || fail "the killed save left no backup"
  ! grep -q -F "[Window][Probe]" "$run/$SETTINGS" || fail "the killed save wrote nothing over the settings"
}
check_killed() {
  expect_line "IO.rollBack: Przywrocono \"$SETTINGS\" z kopii \".$SETTINGS~\""
  [ ! -e "$run/.$SETTINGS~" ] || fail "the backup was left"
  [ "$(stat -c %i "$run/$SETTINGS")" = "$(stat -c %i "$run/second.ini")" ] || fail "the file lost its second name"
  grep -q -F "[Window][High scores]" "$run/second.ini" || fail "the settings were not saved again"
  [[ "$(cat "$run/second.ini")" == *$'[Window][Probe]\nPos=10,20'* ]] || fail "the old settings were not read back"
  expect_no_line "GUI settings"
}

# The player edited Pos=10,20 to Pos=640,480 in an editor that keeps the
# older settings in ".imgui.ini~" (Emacs, Vim with backup set, nano -B).
make_edited() {
  printf '[Window][Probe]\nPos=10,20\nSize=300,200\n\n' >"$run/.$SETTINGS~"
  printf '[Window][Probe]\nPos=640,480\nSize=300,200\n\n' >"$run/$SETTINGS"
  before="$(stat -c '%i %s %Y.%y' "$run/.$SETTINGS~") $(sha256sum <"$run/.$SETTINGS~")"
}
check_edited() {
  [ "$(stat -c '%i %s %Y.%y' "$run/.$SETTINGS~") $(sha256sum <"$run/.$SETTINGS~")" = "$before" ] \
    || fail "the editor's backup changed"
  [[ "$(cat "$run/$SETTINGS")" == *$'[Window][Probe]\nPos=640,480'* ]] || fail "the edit was undone"
  grep -q -F "[Window][High scores]" "$run/$SETTINGS" || fail "the settings were not saved"
  expect_no_line "rollBack"
  expect_no_line "GUI settings"
}

kinds=(absent folder fifo zero_link sparse large many hostile others dangling limited killed edited)
if can_bind_mount; then
  kinds+=(bound)
else
  echo "faults_gui_settings: skipped case \"bound\": a bind mount takes the superuser and a mount namespace"
fi

baseline=""
for kind in "${kinds[@]}"; do
  new_case "$kind"
  link_bin
  "make_$kind"
  if declare -F "start_$kind" >/dev/null; then "start_$kind"; else start_game; fi
  wait_for_menu
  open_high_scores
  click_and_wait_for "${TABLE_EXIT_EMPTY[@]}" "$MENU_READY"
  peak="$(peak_memory_kib)"
  quit_with_alt_f4
  expect_clean_exit
  "check_$kind"
  echo "faults_gui_settings: $kind: peak $((peak / 1024)) MiB"
  # The first case is an ordinary start, with no settings at all.
  [ -n "$baseline" ] || baseline="$peak"
  expect_memory_within "$peak" "$baseline" "$MEMORY_MARGIN_KIB"
done

echo "faults_gui_settings: passed"
