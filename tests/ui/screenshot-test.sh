#!/usr/bin/env bash
# scripts/screenshot in its two modes: an off-screen scene, and a program under Xvfb.
#   screenshot-test.sh REPO BUILD OUTDIR
set -uo pipefail
repo=$1 build=$2 out=$3
shot="$repo/scripts/screenshot"
mkdir -p "$out"
passed=0 failed=0

check() {  # check NAME COMMAND...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL: $name" >&2; failed=$((failed + 1)); fi
}

# Width x height from a PNG's header.
png_size() {
  od -An -tu1 -j16 -N8 -- "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'
}

scene() {
  rm -f "$out/next.png"
  "$shot" --build "$build" --release 1.5 --scale 2 --out "$out/next.png" next &&
    [[ "$(png_size "$out/next.png")" == 84x84 ]]
}

# The window frame adds its scenes: a whole base window.
frame_scene() {
  rm -f "$out/frame.png"
  "$shot" --build "$build" --out "$out/frame.png" frame &&
    [[ "$(png_size "$out/frame.png")" == 750x615 ]]
}

unknown_scene_fails() {
  ! "$shot" --build "$build" --out "$out/none.png" no-such-scene 2>/dev/null && [[ ! -e "$out/none.png" ]]
}

# Runs the screenshot command; when it fails, shows its own messages (not the program's).
shoot() {
  "$shot" "$@" 2>"$out/last.err" && return
  grep -E '^(screenshot|vexashot):' "$out/last.err" >&2
  return 1
}

program_under_xvfb() {
  rm -f "$out/screen.png"
  shoot --build "$build" --size 640x480 --wait 0 --out "$out/screen.png" \
    -- "$build/bin/vexashot" --release 1.6 --show gallery &&
    [[ "$(png_size "$out/screen.png")" == 640x480 ]] &&
    # a black, empty screen packs into a few hundred bytes; the gallery does not
    (($(stat -c %s -- "$out/screen.png") > 10000))
}

# A one-word command after "--" runs under Xvfb, even when a scene has the same name.
command_named_like_a_scene() {
  rm -f "$out/command.png"
  mkdir -p "$out/bin"
  printf '#!/bin/sh\nexec "%s" --release 1.5 --show gallery\n' "$build/bin/vexashot" >"$out/bin/gallery"
  chmod +x "$out/bin/gallery"
  PATH="$out/bin:$PATH" shoot --build "$build" --size 640x480 --wait 0 --out "$out/command.png" \
    -- gallery &&
    [[ "$(png_size "$out/command.png")" == 640x480 ]]
}

program_that_ends_early_fails() {
  rm -f "$out/early.png"
  ! "$shot" --build "$build" --wait 0 --out "$out/early.png" -- /bin/true 2>"$out/early.err" &&
    grep -q "the program ended before the screenshot" "$out/early.err" && [[ ! -e "$out/early.png" ]]
}

# A program that runs on without a window: no picture of an empty screen.
program_without_window_fails() {
  rm -f "$out/nowindow.png"
  ! "$shot" --build "$build" --deadline 1 --out "$out/nowindow.png" -- sleep 30 2>"$out/nowindow.err" &&
    grep -q "the program showed no window within 1 s" "$out/nowindow.err" && [[ ! -e "$out/nowindow.png" ]]
}

check "scene" scene
check "frame scene" frame_scene
check "unknown scene fails" unknown_scene_fails
check "program under Xvfb" program_under_xvfb
check "command named like a scene" command_named_like_a_scene
check "program that ends early fails" program_that_ends_early_fails
check "program without a window fails" program_without_window_fails
echo "$passed passed, $failed failed"
((failed == 0))
