#!/usr/bin/env bash
# Makes the game's pictures and sounds under bin/data/ from nothing but Debian
# tools: ImageMagick (with the DejaVu fonts), SoX and oggenc from vorbis-tools.
# The theme: a crashed program in a debugger, its bugs to be shot, and the
# rubber ducks that help debug it to be spared.
# The outputs are committed; run this again only to change them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
img="$root/bin/data/image"
snd="$root/bin/data/sound"
mkdir -p "$img" "$snd"

# ImageMagick's own binary, whatever else is called "convert" on the PATH.
IM="${IM:-/usr/bin/convert}"
MONO="DejaVu-Sans-Mono"
MONO_BOLD="DejaVu-Sans-Mono-Bold"
SANS_BOLD="DejaVu-Sans-Bold"

for tool in "$IM" sox oggenc; do
  command -v "$tool" >/dev/null || { echo "make-data: $tool is missing" >&2; exit 1; }
done

# Every picture: 8-bit RGBA (the image decoder takes nothing else), and no
# time stamps, so that a second run gives the same bytes.
png() { # png <output name> <ImageMagick arguments...>
  local out="$img/$1"
  shift
  "$IM" "$@" -depth 8 -strip -define png:exclude-chunks=date,time "PNG32:$out"
}

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# --- The enemy: a beetle seen from above, crimson shell with a crack of
# hexadecimal garbage down its back.
make_enemy() {
  png target_enemy.png -size 128x128 xc:none \
    -stroke '#1a0000' -strokewidth 5 -fill none \
    -draw 'line 44,50 14,34' -draw 'line 14,34 8,18' \
    -draw 'line 84,50 114,34' -draw 'line 114,34 120,18' \
    -draw 'line 40,70 10,70' -draw 'line 10,70 4,60' \
    -draw 'line 88,70 118,70' -draw 'line 118,70 124,60' \
    -draw 'line 44,92 16,108' -draw 'line 16,108 12,122' \
    -draw 'line 84,92 112,108' -draw 'line 112,108 116,122' \
    -strokewidth 3 -draw 'line 56,24 44,6' -draw 'line 72,24 84,6' \
    -fill '#1a0000' -draw 'circle 44,6 47,6' -draw 'circle 84,6 87,6' \
    -stroke '#1a0000' -strokewidth 4 -fill '#2b2b2b' -draw 'ellipse 64,30 20,15 0,360' \
    -fill '#c0122a' -draw 'ellipse 64,76 36,44 0,360' \
    -stroke none -fill '#ff5a6e' -draw 'ellipse 50,58 10,14 0,360' \
    -stroke '#1a0000' -strokewidth 3 -draw 'line 64,38 64,119' \
    -stroke none -fill '#1a0000' \
    -draw 'circle 46,82 53,82' -draw 'circle 82,82 89,82' \
    -draw 'circle 50,104 55,104' -draw 'circle 78,104 83,104' \
    -fill white -draw 'circle 55,26 60,26' -draw 'circle 73,26 78,26' \
    -fill '#ff2020' -draw 'circle 56,27 58,27' -draw 'circle 74,27 76,27' \
    -fill '#ffe08a' -font "$MONO_BOLD" -pointsize 12 -gravity center \
    -annotate +0+6 '0xBAD' -annotate +0+20 'F00D'
}

# --- The civilian: a rubber duck, the programmer's harmless listener.
make_civilian() {
  png target_civilian.png -size 128x128 xc:none \
    -stroke '#7a5200' -strokewidth 3 \
    -fill '#ffd21f' -draw 'ellipse 62,88 48,30 0,360' \
    -draw 'ellipse 72,44 26,26 0,360' \
    -fill '#ffe36b' -stroke none -draw 'ellipse 50,84 24,14 0,360' \
    -stroke '#7a5200' -strokewidth 3 -fill '#ffc400' -draw 'ellipse 46,86 20,12 200,340' \
    -fill '#ff8a00' -draw 'polygon 96,42 122,48 96,56' \
    -draw 'polygon 96,54 118,54 96,60' \
    -stroke none -fill '#1a1a1a' -draw 'circle 80,38 85,38' \
    -fill white -draw 'circle 82,36 83,36' \
    -fill '#ff9fb0' -draw 'ellipse 84,52 5,3 0,360' \
    -fill '#4a90e2' -stroke '#1f4f8a' -strokewidth 2 -draw 'ellipse 62,117 40,6 0,360'
}

# --- The crosshair: a breakpoint marker, red ring with ticks and a dot.
make_crosshair() {
  png crosshair.png -size 64x64 xc:none \
    -stroke '#ffffffb0' -strokewidth 5 -fill none -draw 'circle 32,32 32,8' \
    -draw 'line 32,2 32,18' -draw 'line 32,46 32,62' -draw 'line 2,32 18,32' -draw 'line 46,32 62,32' \
    -stroke '#ff2d3c' -strokewidth 2.5 -draw 'circle 32,32 32,8' \
    -draw 'line 32,2 32,18' -draw 'line 32,46 32,62' -draw 'line 2,32 18,32' -draw 'line 46,32 62,32' \
    -stroke '#ffffff' -strokewidth 1.5 -fill '#ff2d3c' -draw 'circle 32,32 32,28'
}

# --- A round in the magazine: a cartridge, brass case and copper tip.
make_bullet() {
  png hud_bullet.png -size 20x44 xc:none \
    -stroke '#3a2400' -strokewidth 1.5 \
    -fill '#c8702a' -draw 'path "M 3,16 C 3,6 8,1 10,1 C 12,1 17,6 17,16 Z"' \
    -fill '#e0b040' -draw 'rectangle 3,16 17,40' \
    -fill '#b08a2a' -draw 'rectangle 2,38 18,43' \
    -stroke none -fill '#fff0b0' -draw 'rectangle 6,18 8,36' \
    -fill '#ffd0a0' -draw 'ellipse 7,9 1.5,4 0,360'
}

# --- A life: a pixel-art heart, drawn at 1/4 size and scaled without smoothing.
make_heart() {
  local rows=(
    ".KK...KK.."
    "KRRK.KRRK."
    "KRWRKRRRRK"
    "KRWRRRRRRK"
    "KRRRRRRRRK"
    ".KRRRRRDK."
    "..KRRRDK.."
    "...KRDK..."
    "....KK...."
  )
  local draws=() y=0 x ch colour
  for row in "${rows[@]}"; do
    for ((x = 0; x < ${#row}; x++)); do
      ch="${row:x:1}"
      case "$ch" in
        K) colour='#3a0008' ;;
        R) colour='#ff2a4a' ;;
        D) colour='#b0102a' ;;
        W) colour='#ffd0d8' ;;
        *) continue ;;
      esac
      draws+=(-fill "$colour" -draw "point $x,$y")
    done
    y=$((y + 1))
  done
  png hud_heart.png -size 10x9 xc:none "${draws[@]}" -filter point -scale 400%
}

# --- The window icon: a crashed window with a bug in it.
make_icon() {
  png icon.png -size 64x64 xc:none \
    -stroke '#101018' -strokewidth 2 -fill '#1e1f2b' -draw 'roundrectangle 3,5 60,58 6,6' \
    -fill '#d0243a' -draw 'roundrectangle 3,5 60,17 6,6' -stroke none -draw 'rectangle 4,12 59,17' \
    -fill white -font "$SANS_BOLD" -pointsize 9 -annotate +7+15 'x' \
    -stroke '#ffcf3f' -strokewidth 2 -fill none \
    -draw 'line 22,30 14,24' -draw 'line 42,30 50,24' -draw 'line 20,40 12,40' \
    -draw 'line 44,40 52,40' -draw 'line 22,48 14,54' -draw 'line 42,48 50,54' \
    -stroke '#101018' -strokewidth 1.5 -fill '#ffcf3f' -draw 'ellipse 32,41 11,13 0,360' \
    -fill '#101018' -draw 'ellipse 32,27 6,5 0,360' -stroke '#101018' -strokewidth 1.5 -draw 'line 32,29 32,53'
}

# --- The loading picture: the debugger attaching to the crashed process.
make_loading() {
  png loading.png -size 560x180 xc:'#1e1f2b' \
    -fill none -stroke '#3b3f55' -strokewidth 2 -draw 'rectangle 1,1 558,178' \
    -stroke none -fill '#d0243a' -draw 'rectangle 2,2 557,30' \
    -fill white -font "$SANS_BOLD" -pointsize 15 -annotate +14+22 'vexmora.exe has crashed' \
    -fill '#e6e6f0' -font "$MONO" -pointsize 16 -annotate +24+70 'Attaching debugger to process 0x1F4...' \
    -fill '#8be28b' -annotate +24+96 'Loading symbols: 73 of 95 modules' \
    -fill '#2a2c3c' -stroke '#4b5070' -strokewidth 1 -draw 'rectangle 24,122 536,146' \
    -stroke none -fill '#5fb0ff' -draw 'rectangle 26,124 420,144' \
    -fill '#8a8fa8' -pointsize 12 -annotate +24+168 'Please wait. Do not feed the bugs.'
}

# The background's text: a debugger stopped on the faulting line.
write_level_texts() {
  cat >"$tmp/code.txt" <<'EOF'
#include "vexmora/runtime.h"

static Target* queue[95];
static int     alive = 0;

void spawn_next(float dt)
{
    if (alive > 0)
        return;
    Target* t = queue[cursor++];
    t->delay -= dt;
    if (t->delay <= 0.0f)
        activate(t);
}

int fix_bug(Target* t, Vec2 aim)
{
    if (!t->box.contains(aim))
        return 0;
    t->alive = false;
    free(t->sprite);
    return t->sprite->frames;
}

void update_targets(float dt)
{
    for (int i = 0; i <= alive; ++i)
        queue[i]->update(dt);
}
EOF
  cat >"$tmp/stack.txt" <<'EOF'
Program received signal SIGSEGV, Segmentation fault.
#0  0x00005555555561af in fix_bug (t=0x0, aim=...) at targets.c:22
#1  0x0000555555556302 in update_targets (dt=0.016) at targets.c:28
#2  0x00005555555564d9 in main_loop () at main.c:77
#3  0x0000555555556612 in main (argc=1, argv=0x7fffffffe3b8) at main.c:103
(gdb) _
EOF
  cat >"$tmp/memory.txt" <<'EOF'
0x7ffe0040  de ad be ef 00 00 00 00
0x7ffe0048  0b ad f0 0d 0b ad f0 0d
0x7ffe0050  00 00 00 00 00 00 00 00
0x7ffe0058  ff ff ff ff 5f 5f 5f 5f
0x7ffe0060  fe ee fe ee fe ee fe ee
0x7ffe0068  ca fe ba be 00 00 00 01
0x7ffe0070  00 00 00 00 de ad c0 de
0x7ffe0078  13 37 13 37 00 00 00 00
0x7ffe0080  ba ad f0 0d ba ad f0 0d
0x7ffe0088  00 00 00 00 00 00 00 00
EOF
  cat >"$tmp/locals.txt" <<'EOF'
t        0x0
aim      {x = 640, y = 512}
alive    1
cursor   96
dt       0.016
EOF
}

# --- The level's background, 1280 x 1024: a debugger window.
make_level() {
  write_level_texts
  # Line numbers one by one, right-aligned: a text block loses its leading blanks.
  local gutter=() n
  for n in $(seq 1 30); do
    gutter+=(-annotate "+$((n < 10 ? 27 : 18))+$((88 + (n - 1) * 2214 / 100))" "$n")
  done
  # The light strip on top is where the game writes its statistics line in
  # black, so its left part stays empty.
  png level.png -size 1280x1024 xc:'#181924' \
    -fill '#dcdfe8' -draw 'rectangle 0,0 1279,56' \
    -fill '#b8bccb' -draw 'line 0,56 1279,56' \
    -fill '#2a2c3c' -font "$SANS_BOLD" -pointsize 15 -annotate +860+24 'vexmora.exe - Debugging - [Break]' \
    -fill '#2f9e44' -draw 'polygon 862,34 862,50 876,42' \
    -fill '#c92a2a' -draw 'rectangle 886,35 899,49' \
    -stroke '#2a2c3c' -strokewidth 2 -fill none -draw 'line 910,42 924,42' -draw 'polyline 919,37 924,42 919,47' \
    -draw 'line 934,36 934,48' -draw 'polyline 929,43 934,48 939,43' \
    -stroke none -fill '#c92a2a' -font "$SANS_BOLD" -pointsize 13 -annotate +1080+48 'Exception 0xC0000005' \
    -fill '#1d1e2b' -draw 'rectangle 0,57 880,760' \
    -fill '#141520' -draw 'rectangle 0,57 56,760' \
    -fill '#3a1620' -draw 'rectangle 57,538 880,561' \
    -fill '#555a78' -font "$MONO" -pointsize 16 -interline-spacing 3.2 "${gutter[@]}" \
    -fill '#b8bdd8' -annotate +72+88 "$(cat "$tmp/code.txt")" \
    -fill '#d0243a' -draw 'circle 48,351 54,351' -draw 'circle 48,661 54,661' \
    -fill '#ffcf3f' -draw 'polygon 38,542 50,550 38,558' \
    -fill '#1b1c28' -draw 'rectangle 882,57 1279,760' \
    -fill '#8a8fa8' -font "$SANS_BOLD" -pointsize 14 -annotate +896+82 'MEMORY' \
    -annotate +896+384 'LOCALS' \
    -fill '#7fb8ff' -font "$MONO" -pointsize 15 -interline-spacing 5 -annotate +896+110 "$(cat "$tmp/memory.txt")" \
    -fill '#c8e0a0' -annotate +896+412 "$(cat "$tmp/locals.txt")" \
    -fill '#ff5a6e' -annotate +896+544 't->sprite: <cannot access memory>' \
    -fill '#12131c' -draw 'rectangle 0,762 1279,1023' \
    -fill '#8a8fa8' -font "$SANS_BOLD" -pointsize 14 -annotate +14+788 'CALL STACK' \
    -fill '#d8d8e8' -font "$MONO" -pointsize 16 -interline-spacing 8 -annotate +14+820 "$(cat "$tmp/stack.txt")" \
    -fill '#2a2c3c' -draw 'line 0,761 1279,761' -draw 'line 881,57 881,760'
}

# --- Sounds: mono 44.1 kHz, synthesised, then Vorbis; fixed random seeds and
# stream serials keep the files the same from run to run.
ogg() { # ogg <output name> <sox effects and synth arguments after "sox -n">
  local name="$1"
  shift
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/$name.wav" "$@"
  oggenc -Q -q 4 --serial 1 -o "$snd/$name.ogg" "$tmp/$name.wav"
}

make_sounds() {
  # A shot: a short zap of a falling square wave over a burst of noise.
  ogg shoot synth 0.14 square 1800-220 synth 0.14 whitenoise mix \
    fade q 0 0.14 0.1 gain -6
  # The empty magazine: the two flat beeps of an error dialog.
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/beep.wav" synth 0.07 square 196 gain -12 fade q 0.005 0.07 0.01
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/gap.wav" trim 0 0.05
  sox -R "$tmp/beep.wav" "$tmp/gap.wav" "$tmp/beep.wav" "$tmp/need_reload.wav"
  oggenc -Q -q 4 --serial 1 -o "$snd/need_reload.ogg" "$tmp/need_reload.wav"
  # A reload: two clacks of a keyboard and a rising compile chirp.
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/clack.wav" synth 0.04 brownnoise highpass 1500 fade q 0.001 0.04 0.03 gain -2
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/chirp.wav" synth 0.12 sine 500-1500 gain -14 fade q 0.01 0.12 0.04
  sox -R "$tmp/clack.wav" "$tmp/gap.wav" "$tmp/clack.wav" "$tmp/chirp.wav" "$tmp/reload.wav"
  oggenc -Q -q 4 --serial 1 -o "$snd/reload.ogg" "$tmp/reload.wav"
  # A duck hit: a sad falling quack (a nasal sawtooth bent down).
  ogg die_civil synth 0.45 sawtooth 620-180 bandpass 1100 600h overdrive 8 \
    tremolo 14 60 fade q 0.01 0.45 0.2 gain -8
  # A bug fixed: a squash and a bright rising "build passed" arpeggio.
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/squash.wav" synth 0.08 pinknoise lowpass 900 fade q 0.002 0.08 0.06 gain 2
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/n1.wav" synth 0.06 triangle 784 gain -10 fade q 0.004 0.06 0.02
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/n2.wav" synth 0.06 triangle 988 gain -10 fade q 0.004 0.06 0.02
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/n3.wav" synth 0.14 triangle 1319 gain -10 fade q 0.004 0.14 0.1
  sox -R "$tmp/squash.wav" "$tmp/n1.wav" "$tmp/n2.wav" "$tmp/n3.wav" "$tmp/die_enemy.wav"
  oggenc -Q -q 4 --serial 1 -o "$snd/die_enemy.ogg" "$tmp/die_enemy.wav"
  # A duck appears: a soft two-note sine "pop".
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/p1.wav" synth 0.09 sine 660 gain -8 fade q 0.01 0.09 0.04
  sox -R -n -r 44100 -c 1 -b 16 "$tmp/p2.wav" synth 0.14 sine 880 gain -8 fade q 0.01 0.14 0.1
  sox -R "$tmp/p1.wav" "$tmp/p2.wav" "$tmp/spawn_civil.wav"
  oggenc -Q -q 4 --serial 1 -o "$snd/spawn_civil.ogg" "$tmp/spawn_civil.wav"
  # A bug appears: a glitchy chirp of stepped square tones, like corrupt data.
  local glitch=() f
  for f in 1400 300 2200 700 1800 450 2600 900; do
    sox -R -n -r 44100 -c 1 -b 16 "$tmp/g$f.wav" synth 0.03 square "$f" gain -16
    glitch+=("$tmp/g$f.wav")
  done
  sox -R "${glitch[@]}" "$tmp/spawn_enemy.wav" fade q 0.002 0.24 0.05
  oggenc -Q -q 4 --serial 1 -o "$snd/spawn_enemy.ogg" "$tmp/spawn_enemy.wav"
}

make_enemy
make_civilian
make_crosshair
make_bullet
make_heart
make_icon
make_loading
make_level
make_sounds
echo "make-data: pictures in ${img#"$root"/}, sounds in ${snd#"$root"/}"
