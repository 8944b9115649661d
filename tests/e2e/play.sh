#!/usr/bin/env bash
# Plays one whole game with the real binary under the X server that runs the
# tests, driven by xdotool and kept in step with the game's log lines: start a
# game from the menu, fix the standing bug, reload, spend all five lives on
# ducks, save the result, find it in "highscores.txt" and in the table, open the
# table again from the menu, and leave with "Exit".
# Usage: play.sh <path to the vexmora binary> <repository root>
# Screenshots and the log are kept in e2e-artifacts/play/ under the folder the
# test runs in.
set -euo pipefail
bin="$1"
root="$2"
artifacts="$PWD/e2e-artifacts/play"
mkdir -p "$artifacts"

for tool in xdotool import; do
  command -v "$tool" >/dev/null || { echo "play: $tool is missing" >&2; exit 1; }
done
[ -n "${DISPLAY:-}" ] || { echo "play: no X display" >&2; exit 1; }

# The game runs in a fresh folder of its own, for its "highscores.txt" and
# "imgui.ini"; it finds its data through "../bin/".
work="$(mktemp -d)"
mkdir "$work/run"
ln -s "$root/bin" "$work/bin"
log="$work/run/game.log"
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  cp "$log" "$artifacts/game.log" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "play: FAILED: $*" >&2
  echo "play: last log lines:" >&2
  tail -n 25 "$log" >&2 || true
  import -window root "$artifacts/failure.png" 2>/dev/null || true
  exit 1
}

# Number of log lines holding the text.
count() { grep -c -F -- "$1" "$log" || true; }

# Waits until the log holds the text at least n times (default once).
wait_for() {
  local text="$1" n="${2:-1}" limit="${3:-30}" waited=0
  while [ "$(count "$text")" -lt "$n" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for \"$text\""
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt $((limit * 20)) ] || fail "no \"$text\" (x$n) within ${limit}s"
  done
}

read -r width height < <(xdotool getdisplaygeometry)
cx=$((width / 2))
cy=$((height / 2))

# Moves the pointer first: the GUI reads its position from the window system.
click_at() { # click_at <x> <y>
  xdotool mousemove "$1" "$2"
  sleep 0.3
  xdotool click 1
  sleep 0.2
}

screenshot() { import -window root "$artifacts/$1.png"; }

# --- Menu buttons and dialog fields, as offsets from the screen centre.
MENU_EXIT=(-66 24)
MENU_START=(12 24)
MENU_SCORES=(-42 47)
NAME_FIELD=(-40 -16)
NAME_SAVE=(-127 11)
# Below a table of one record: the game plays in a folder of its own.
TABLE_EXIT=(-375 -199)

# --- The spawn points of the timeline: offsets of a target's centre from the
# screen centre, y upwards.
declare -A ANCHOR=(
  [A0]="-320 25" [A1]="-35 -32" [A2]="-395 -239" [A3]="200 -198"
  [A4]="457 -164" [A5]="386 45" [A6]="171 12" [A7]="181 197"
)
# Kind and spawn point of each item in playing order; shuffled batches get the
# point of their first item (a guess: a miss only costs a round).
ITEMS=(
  ""
  "E A0" "E A0" "E A0" "E A1" "E A0" "C A6" "E A0" "E A1" "E A7" "E A1"
  "E A0" "C A2" "E A3" "E A3" "E A3" "E A3" "E A0" "E A0" "E A0" "E A0"
  "E A0" "E A0" "E A3" "C A2" "E A0" "E A1" "E A5" "E A5" "E A5" "E A5"
  "C A5" "E A0" "E A1" "E A7" "E A6" "E A5" "E A4" "E A3" "E A2" "E A0"
  "E A1" "E A7" "E A6" "E A5" "E A4" "E A3" "E A2" "E A0" "C A1" "E A0"
  "E A0" "E A0" "E A0" "E A6" "E A6" "E A6" "E A6" "C A0" "C A5" "C A5"
  "C A5" "C A5" "C A5" "C A5"
)

# Window coordinates (y down) of an anchor's target centre.
anchor_xy() {
  local ox oy
  read -r ox oy <<<"${ANCHOR[$1]}"
  echo "$((cx + ox)) $((cy - oy))"
}

# Shoots the item's target: once at a bug, a quick burst at a duck (presses
# drained in one step all hit it), then a reload.
shoot_item() {
  local item="$1" kind anchor x y
  [ "$item" -lt "${#ITEMS[@]}" ] || return 0
  read -r kind anchor <<<"${ITEMS[$item]}"
  read -r x y < <(anchor_xy "$anchor")
  xdotool mousemove "$x" "$y"
  if [ "$kind" = C ]; then
    xdotool click --repeat 5 --delay 1 1
  else
    xdotool click 1
  fi
  xdotool click 3
}

echo "play: starting $bin on a ${width}x${height} screen"
# The sanitizer pass keeps the GL driver loaded to the end, so that its
# allocations are recognised when the leak check runs at exit.
preload=()
[ -z "${VEXMORA_GAME_PRELOAD:-}" ] || preload=(env "LD_PRELOAD=$VEXMORA_GAME_PRELOAD")
(cd "$work/run" && SDL_AUDIODRIVER=dummy exec "${preload[@]}" "$bin") >"$log" 2>&1 &
pid=$!

wait_for "Application.run: Uruchamianie petli glownej"
sleep 0.5
screenshot menu

# --- A game: the first item is a bug standing at A0.
click_at $((cx + MENU_START[0])) $((cy + MENU_START[1]))
wait_for 'Wrzucanie stanu "shooter"'
wait_for "] Next" 1 10
read -r x y < <(anchor_xy A0)
xdotool mousemove "$x" "$y"
sleep 0.2
screenshot shooter
xdotool click 1
wait_for "Hit!" 1 5
xdotool click 3
wait_for 'Odtwarzanie "data/sound/reload.ogg"' 1 5
echo "play: fixed the standing bug and reloaded"

# Then every item as it spawns, until the ducks have taken all five lives.
seen=1
while [ "$(count "Game finished")" -eq 0 ]; do
  kill -0 "$pid" 2>/dev/null || fail "the game ended during play"
  latest="$(grep -o -E '\[ *[0-9]+\] Next' "$log" | tail -n 1 | grep -o -E '[0-9]+' || true)"
  if [ -n "$latest" ] && [ "$latest" -gt "$seen" ]; then
    seen="$latest"
    shoot_item "$seen"
  fi
  sleep 0.03
  [ "$seen" -lt 96 ] || fail "the timeline ended without the game ending"
done
wait_for "  Stashed changes: "
echo "play: game over after item $seen"

# --- The name entry: type a name with a blank, which is saved as "_".
wait_for "State.Highscores.init"
sleep 0.5
click_at $((cx + NAME_FIELD[0])) $((cy + NAME_FIELD[1]))
# Held for a few frames: the GUI reads keys as held or not once per frame.
xdotool keydown ctrl+a
sleep 0.2
xdotool keyup ctrl+a
xdotool type --delay 30 "E2E Tester"
sleep 0.2
screenshot name-entry
click_at $((cx + NAME_SAVE[0])) $((cy + NAME_SAVE[1]))
wait_for "> E2E_Tester: " 1 10
grep -q -E '^E2E_Tester [0-9]+ [0-9]+ [0-9]+ [0-9]+ [-0-9.e+]+ $' "$work/run/highscores.txt" \
  || fail "no record of E2E_Tester in highscores.txt: $(cat -A "$work/run/highscores.txt")"
introduced="$(grep -o -E 'Bugs introduced: [0-9]+' "$log" | tail -n 1 | grep -o -E '[0-9]+')"
[ "$introduced" -ge 5 ] || fail "the game did not end on five ducks ($introduced)"
sleep 0.3
screenshot highscores
click_at $((cx + TABLE_EXIT[0])) $((cy + TABLE_EXIT[1]))
wait_for "State.Menu.resume"

# --- The table from the menu shows the saved record again.
click_at $((cx + MENU_SCORES[0])) $((cy + MENU_SCORES[1]))
wait_for "> E2E_Tester: " 2 10
sleep 0.3
screenshot highscores-from-menu
click_at $((cx + TABLE_EXIT[0])) $((cy + TABLE_EXIT[1]))
wait_for "State.Menu.resume" 2

# --- Leave the program.
click_at $((cx + MENU_EXIT[0])) $((cy + MENU_EXIT[1]))
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "exit code $status"
for line in "Application.run: Opuszczono petle glowna" "Application.run: Zamykanie SDLa..." \
  "Application.run: Zamknieto SDLa" "INFO: Stop"; do
  grep -q -F -- "$line" "$log" || fail "no shutdown line \"$line\""
done
echo "play: passed; screenshots in $artifacts"
