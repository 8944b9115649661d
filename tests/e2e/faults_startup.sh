#!/usr/bin/env bash
# The real game when it cannot start: no data folder at all, missing or broken
# default shaders, no display, no audio device. Each case checks the exit code that the failed
# step gives, the failure lines that say why, and that nothing after the failed
# step ran.
# Usage: faults_startup.sh <path to the vexmora binary> <repository root>
set -euo pipefail
bin="$1"
root="$2"
source "$root/tests/e2e/lib/gamerun.sh"
e2e_begin faults_startup

EXIT_NO_APPLICATION=53
EXIT_NO_RENDERER=58
EXIT_NO_SOUND=63

# Lines that only a renderer past its failure point, or a later start-up step,
# would write.
expect_stopped_in_renderer() {
  expect_no_line "Render.init: Wyswietlanie ekranu wczytywania"
  expect_no_line "SoundPlayer.init"
  expect_no_line "Application.run: Uruchamianie petli glownej"
  # A failed start releases nothing, so no shutdown lines either.
  expect_no_line "Application.run: Zamykanie SDLa"
}

new_case no-data
run_to_exit 60
expect_status $EXIT_NO_RENDERER
expect_line 'FAIL: BitmapManager.get: Nie udalo sie wczytac grafiki "data/image/icon.png"'
expect_line 'FAIL: Render.init: Nie udalo sie wczytac domyslnego shadera (data/shader/default_image.glsl)'
expect_no_line "Render.init: Nie udalo sie wczytac domyslnego shadera prymitywow"
expect_stopped_in_renderer

new_case no-primitive-shader
copy_data
rm "$run/data/shader/default_primitive.glsl"
run_to_exit 60
expect_status $EXIT_NO_RENDERER
expect_line 'FAIL: Render.init: Nie udalo sie wczytac domyslnego shadera prymitywow (data/shader/default_primitive.glsl)'
expect_no_line "Render.init: Nie udalo sie wczytac domyslnego shadera (data"
expect_stopped_in_renderer

new_case garbage-image-shader
copy_data
head -c 3000 /dev/urandom >"$run/data/shader/default_image.glsl"
run_to_exit 60
expect_status $EXIT_NO_RENDERER
expect_line 'FAIL: Render.init: Nie udalo sie wczytac domyslnego shadera (data/shader/default_image.glsl)'
expect_stopped_in_renderer

new_case empty-image-shader
copy_data
: >"$run/data/shader/default_image.glsl"
run_to_exit 60
expect_status $EXIT_NO_RENDERER
expect_line 'FAIL: Render.init: Nie udalo sie wczytac domyslnego shadera (data/shader/default_image.glsl)'
expect_stopped_in_renderer

# The window system the game is built for, with no display to talk to.
new_case no-display
copy_data
run_to_exit 60 -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11
expect_status $EXIT_NO_APPLICATION
expect_line "FAIL: Application.init: Nie udalo sie wystartowac SDLa: "
expect_no_line "Application.init: Wystartowano SDLa"
expect_no_line "Render.init"

# With no display and SDL free to pick a driver, it may fall back on a driver
# without a window system (here its off-screen one), on which the renderer
# then fails instead. Either way the game stops with a start-up code and says
# why, and does not crash.
new_case no-display-any-driver
copy_data
run_to_exit 60 -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER
case "$status" in
"$EXIT_NO_APPLICATION") expect_line "FAIL: Application.init: Nie udalo sie wystartowac SDLa: " ;;
"$EXIT_NO_RENDERER") expect_line "FAIL: Render.init: Nie udalo sie" ;;
*) fail "exit code $status, expected $EXIT_NO_APPLICATION or $EXIT_NO_RENDERER" ;;
esac
expect_no_line "Application.run: Uruchamianie petli glownej"

# The sound system starts, but its device cannot be opened: ALSA with a
# device name that no machine has, so that a sound card does not change the
# outcome.
new_case no-audio-device
copy_data
run_to_exit 60 SDL_AUDIODRIVER=alsa AUDIODEV=vexmora-no-such-device
expect_status $EXIT_NO_SOUND
expect_line "OK  : Render.init: Utworzono okno"
expect_line "FAIL: SoundPlayer.init: Nie udalo sie uruchomic dzwieku"
# The second line carries the device's own reason.
[ "$(count "FAIL: SoundPlayer.init: ")" -ge 2 ] || fail "no failure line with the reason"
expect_no_line "SoundPlayer.init: Uruchomiono dzwiek"
expect_no_line "Application.run: Uruchamianie petli glownej"
expect_no_line "Application.run: Zamykanie SDLa"

# An audio driver that this SDL does not have: SDL itself cannot start.
new_case unknown-audio-driver
copy_data
run_to_exit 60 SDL_AUDIODRIVER=vexmora-no-such-driver
expect_status $EXIT_NO_APPLICATION
expect_line "FAIL: Application.init: Nie udalo sie wystartowac SDLa: "
expect_no_line "Render.init"

echo "faults_startup: passed"
