# shellcheck shell=bash
# The sourcing script sets bin and root.
# shellcheck disable=SC2154
# Shell helpers for end-to-end tests that run the real binary in throw-away
# working folders, one per case, and follow it through its log lines.
# Source it after setting `bin` (the game binary) and `root` (the repository),
# then call `e2e_begin <script name>`.
# Every case gets a fresh folder $run holding only what the case puts there:
# the folder above it holds no "bin", so the game's "../bin/" retry finds
# nothing unless the case links it in on purpose.

e2e_begin() {
  e2e_name="$1"
  e2e_work="$(mktemp -d)"
  e2e_artifacts="$PWD/e2e-artifacts/$e2e_name"
  # Only this run's logs and pictures.
  rm -rf "$e2e_artifacts"
  mkdir -p "$e2e_artifacts"
  case_name=""
  run=""
  log=""
  pid=""
  trap e2e_cleanup EXIT
}

# Stops a game that is still running and keeps the logs of every case.
e2e_cleanup() {
  e2e_stop_game
  local dir
  for dir in "$e2e_work"/*/; do
    [ -f "$dir/run/game.log" ] && cp "$dir/run/game.log" "$e2e_artifacts/$(basename "$dir").log"
  done
  rm -rf "$e2e_work"
}

e2e_stop_game() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    # A game stuck in a system call (an open that waits on a FIFO) only turns
    # the signal into a quit event it never reads: it is killed after a while.
    local waited=0
    while kill -0 "$pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
      sleep 0.05
      waited=$((waited + 1))
    done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  pid=""
}

# Opens a case: a new empty working folder $run with its log file $log.
new_case() {
  e2e_stop_game
  case_name="$1"
  run="$e2e_work/$1/run"
  log="$run/game.log"
  mkdir -p "$run"
  : >"$log"
  echo "$e2e_name: case \"$case_name\""
}

fail() {
  echo "$e2e_name: FAILED in case \"$case_name\": $*" >&2
  if [ -f "$log" ]; then
    echo "$e2e_name: last log lines:" >&2
    tail -n 25 "$log" >&2 || true
  fi
  if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$e2e_artifacts/failure-$case_name.png" 2>/dev/null || true
  fi
  exit 1
}

# Fails unless the tests can drive a display with these tools.
require_display() { # require_display <tool>...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || fail "$tool is missing"
  done
  [ -n "${DISPLAY:-}" ] || fail "no X display"
}

# The case plays in a folder of its own and finds the game's data through "../bin/".
link_bin() {
  ln -s "$root/bin" "$run/../bin"
}

# A full copy of the game's data in the case's folder, to be broken on purpose.
copy_data() {
  cp -r "$root/bin/data" "$run/data"
}

# Number of log lines holding the text.
count() { grep -c -F -- "$1" "$log" || true; }

expect_count() { # expect_count <text> <n>: exactly n log lines hold the text
  local got
  got="$(count "$1")"
  [ "$got" -eq "$2" ] || fail "$got log lines with \"$1\", not $2"
}

has_line() { grep -q -F -- "$1" "$log"; }

expect_line() {
  has_line "$1" || fail "no log line with \"$1\""
}

expect_no_line() {
  ! has_line "$1" || fail "unexpected log line with \"$1\""
}

# The sanitizer pass keeps the GL driver loaded to the end (VEXMORA_GAME_PRELOAD),
# so that its allocations are recognised when the leak check runs at exit.
# Sets the array `preload` of `env` settings for the game alone.
set_preload() {
  preload=()
  [ -z "${VEXMORA_GAME_PRELOAD:-}" ] || preload=("LD_PRELOAD=$VEXMORA_GAME_PRELOAD")
}

# Runs the game to its end in the case's folder, with the dummy audio driver
# and extra `env` arguments ("-u NAME" options first, then "NAME=value"
# settings); sets $status.
run_to_exit() { # run_to_exit <seconds> [env arguments...]
  local limit="$1" preload
  shift
  set_preload
  status=0
  (cd "$run" && SDL_AUDIODRIVER=dummy exec env "$@" timeout "$limit" env "${preload[@]}" "$bin") >"$log" 2>&1 || status=$?
  [ "$status" -ne 124 ] || fail "the game did not end within ${limit}s"
}

# Peak resident memory of the running game so far, in KiB.
peak_memory_kib() {
  awk '$1 == "VmHWM:" { print $2 }' "/proc/$pid/status"
}

# Fails when the peak is more than the margin above the ordinary run's.
expect_memory_within() { # expect_memory_within <peak KiB> <ordinary peak KiB> <margin KiB>
  [ "$1" -le $(($2 + $3)) ] || fail "peak memory $(($1 / 1024)) MiB, an ordinary run takes $(($2 / 1024)) MiB"
}

expect_status() {
  [ "$status" -eq "$1" ] || fail "exit code $status, expected $1"
}

# Starts the game in the background in the case's folder, with `env`
# arguments as for run_to_exit; sets $pid. The scripts that source this pass them.
# shellcheck disable=SC2120
start_game() { # start_game [env arguments...]
  local preload
  set_preload
  (cd "$run" && SDL_AUDIODRIVER=dummy exec env "$@" env "${preload[@]}" "$bin") >"$log" 2>&1 &
  pid=$!
}

# Waits until the log holds the text at least n times (default once).
wait_for() { # wait_for <text> [n] [seconds]
  local text="$1" n="${2:-1}" limit="${3:-30}" waited=0
  while [ "$(count "$text")" -lt "$n" ]; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended while waiting for \"$text\""
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt $((limit * 20)) ] || fail "no \"$text\" (x$n) within ${limit}s"
  done
}

# Does the action (a command and its arguments), then waits for one more log
# line with the text than there was before it.
act_and_wait_for() { # act_and_wait_for <text> <seconds> <command> [arguments...]
  local text="$1" limit="$2" before
  shift 2
  before="$(count "$text")"
  "$@"
  wait_for "$text" $((before + 1)) "$limit"
}

# Waits for the running game to end; sets $status.
wait_exit() { # wait_exit [seconds]
  local limit="${1:-30}" waited=0
  while kill -0 "$pid" 2>/dev/null; do
    sleep 0.05
    waited=$((waited + 1))
    [ "$waited" -lt $((limit * 20)) ] || fail "the game did not end within ${limit}s"
  done
  status=0
  wait "$pid" || status=$?
  pid=""
}

# --- Driving the game with the pointer (xdotool). The game's window covers
# the display, so window and screen coordinates are the same.

screen_centre() {
  local width height
  read -r width height < <(xdotool getdisplaygeometry)
  cx=$((width / 2))
  cy=$((height / 2))
  shots_left=6
}

# Moves the pointer first and lets the GUI see it there: the GUI reads the
# pointer's position from the window system in its frame, not from events.
click_at() { # click_at <x offset from the centre> <y offset, down>
  xdotool mousemove $((cx + $1)) $((cy + $2))
  # Not a wait for the game: the GUI backend must see the pointer in a frame before the press.
  sleep 0.3
  xdotool click 1
}

# Clicks, then waits for one more log line with the text.
click_and_wait_for() { # click_and_wait_for <x offset> <y offset> <text> [seconds]
  act_and_wait_for "$3" "${4:-30}" click_at "$1" "$2"
}

# Reloads with the right button and waits for the reload's sound.
reload() {
  act_and_wait_for 'Odtwarzanie "data/sound/reload.ogg"' 30 xdotool click 3
  shots_left=6
}

# Window coordinates (y down) of a spawn point's target centre.
spawn_point_xy() { # spawn_point_xy <index into SPAWN_POINTS>
  local ox oy
  read -r ox oy <<<"${SPAWN_POINTS[$1]}"
  echo "$((cx + ox)) $((cy - oy))"
}

# Hits the bug that stands at the first spawn point as a game begins: the
# latest target, and each one spawned after it, is shot at once where it
# appears until a shot hits. The first two items stand there and the third
# starts there, so a shot that comes too late finds the next one.
hit_standing_bug() { # hit_standing_bug [seconds]
  local limit="${1:-30}" hits spawned x y
  read -r x y < <(spawn_point_xy 0)
  hits="$(count "DBG : Hit!")"
  spawned=$(($(count "] Next") - 1))
  [ "$spawned" -ge 0 ] || spawned=0
  while [ "$(count "DBG : Hit!")" -le "$hits" ]; do
    [ "$spawned" -lt 3 ] || fail "no shot hit the first three targets"
    wait_for "] Next" $((spawned + 1)) "$limit"
    spawned="$(count "] Next")"
    # The game shoots where the last motion before the press put the pointer.
    act_and_wait_for "DBG : Click: " "$limit" xdotool mousemove $((x + 1)) "$y" mousemove "$x" "$y" click 1
    shots_left=$((shots_left - 1))
  done
}

# Where the level's targets appear: offsets of a target's centre from the
# screen centre, y up. A target near the centre also covers the second one.
SPAWN_POINTS=("-320 25" "-35 -32" "-395 -239" "200 -198" "457 -164" "386 45" "171 12" "181 197")

# One shot at every spawn point, in one xdotool run so that the round is
# quick, reloading whenever the magazine is empty: whatever has just appeared
# is hit, whichever kind it is. The game shoots where the last motion before
# each press put the pointer.
shoot_spawn_points() {
  local point ox oy args=()
  for point in "${SPAWN_POINTS[@]}"; do
    read -r ox oy <<<"$point"
    args+=(mousemove $((cx + ox)) $((cy - oy)) click --delay 1 1)
    shots_left=$((shots_left - 1))
    if [ "$shots_left" -eq 0 ]; then
      args+=(click --delay 1 3)
      shots_left=6
    fi
  done
  xdotool "${args[@]}"
}

GAME_OVER="  Stashed changes: "

# Plays from the shooting screen until the game is over, shooting at every
# spawn point as each target spawns (and every two seconds, for the closing
# civilians, which spawn without a line), so that civilians are hit too and
# the lives run out early.
play_to_game_over() { # play_to_game_over [seconds]
  local limit="${1:-150}" start=$SECONDS spawned polls
  while [ "$(count "$GAME_OVER")" -eq 0 ]; do
    kill -0 "$pid" 2>/dev/null || fail "the game ended during play"
    [ $((SECONDS - start)) -lt "$limit" ] || fail "the game was not over within ${limit}s"
    spawned="$(count "] Next")"
    shoot_spawn_points
    polls=0
    while [ "$(count "] Next")" -le "$spawned" ] && [ "$(count "$GAME_OVER")" -eq 0 ] && [ "$polls" -lt 40 ]; do
      sleep 0.05
      polls=$((polls + 1))
    done
  done
}

# --- Looking at the screen.

screenshot() { # screenshot <name>: a picture of the whole screen, kept as an artefact
  import -window root "$e2e_artifacts/$case_name-$1.png"
}

# Takes screenshots until the box is dark (a picture drawn on a light
# screen): what a spawn line announces shows a frame or more later.
screenshot_when_dark() { # screenshot_when_dark <name> <x offset> <y offset> <w> <h> [seconds]
  local limit="${6:-30}" start=$SECONDS
  while true; do
    screenshot "$1"
    awk -v v="$(region_brightness "$@")" 'BEGIN { exit !(v < 0.9) }' && return 0
    [ $((SECONDS - start)) -lt "$limit" ] || fail "the box at $2,$3 did not darken within ${limit}s"
  done
}

# Mean brightness, 0 (black) to 1 (white), of a w x h box of a screenshot
# whose top-left corner is at an offset from the screen centre (y down).
region_brightness() { # region_brightness <name> <x offset> <y offset> <w> <h>
  convert "$e2e_artifacts/$case_name-$1.png" -crop "$4x$5+$((cx + $2))+$((cy + $3))" +repage \
    -colorspace gray -format '%[fx:mean]' info:
}

# Leaves the game the way the window system lets a player: left Alt and F4.
quit_with_alt_f4() {
  xdotool key alt+F4
  wait_exit 30
}

expect_clean_exit() {
  expect_status 0
  local line
  for line in "Application.run: Opuszczono petle glowna" "Application.run: Zamykanie SDLa..." \
    "Application.run: Zamknieto SDLa" "INFO: Stop"; do
    expect_line "$line"
  done
  expect_nothing_after_shutdown
}

# "Stop" closes the log, and no picture or buffer is freed once the renderer,
# after the states' clean-up, has begun to release its frame buffers: the GL
# context goes right after.
expect_nothing_after_shutdown() {
  tail -n 1 "$log" | grep -q -F -- "INFO: Stop" || fail "the log does not end with \"Stop\": $(tail -n 1 "$log")"
  local late
  late="$(awk '/Application\.run: Zrzucono stany ze stosu/ { states = 1 }
    states && /FrameBuffer\.clear: / { renderer = 1 } renderer' "$log" |
    grep -E 'SpriteManager\.free|ImageManager\.free|TextureManager\.free|VertexBuffer\.clear' || true)"
  [ -z "$late" ] || fail "freed after the renderer's clear began: $late"
}

# The line's text shows up between the states' clean-up and the SDL shutdown.
expect_line_in_shutdown() { # expect_line_in_shutdown <text>
  # grep reads to the end: with -q it could stop early and break sed's pipe, failing the pipeline.
  sed -n '/Application\.run: Zrzucono stany ze stosu/,/Application\.run: Zamykanie SDLa/p' "$log" |
    grep -F -- "$1" >/dev/null || fail "\"$1\" is not released during the shutdown"
}

# --- The screens' buttons, as offsets from the screen centre (y down).
# shellcheck disable=SC2034
MENU_EXIT=(-66 24)
MENU_START=(12 24)
MENU_SCORES=(-42 47)
# shellcheck disable=SC2034
NAME_FIELD=(-40 -16)
# shellcheck disable=SC2034
NAME_SAVE=(-127 11)
# shellcheck disable=SC2034
NAME_ABORT=(-124 35)

# Below a table of one record, and of none.
TABLE_EXIT=(-375 -199)
# shellcheck disable=SC2034
TABLE_EXIT_EMPTY=(-375 -215)

# The screens log a line when their buttons begin to take clicks.
MENU_READY="State.Menu.ready"
SCORES_READY="State.Highscores.ready"

wait_for_menu() {
  wait_for "$MENU_READY"
  screen_centre
}

# Opens a case with the game's data, makes its files, starts the game and waits
# for the menu.
start_at_menu() { # start_at_menu <case> [command that makes the case's files...]
  new_case "$1"
  shift
  link_bin
  "$@"
  start_game
  wait_for_menu
}

# From the menu into a new game.
start_debugging() {
  click_and_wait_for "${MENU_START[@]}" 'Wrzucanie stanu "shooter"'
}

# From the menu to the high-score table; waits until the table takes clicks.
open_high_scores() {
  click_and_wait_for "${MENU_SCORES[@]}" "$SCORES_READY"
}

# From the table back to the menu; waits until the menu takes clicks.
close_high_scores() {
  click_and_wait_for "${TABLE_EXIT[@]}" "$MENU_READY"
}

# Plays a game to its end and waits until the name entry takes clicks and keys.
play_to_name_entry() {
  act_and_wait_for "$SCORES_READY" 30 play_to_game_over
  expect_line "State.Highscores.init"
}
