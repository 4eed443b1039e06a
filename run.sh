#!/usr/bin/env bash
# Builds the program and starts it. On the target OS it runs directly; anywhere else it runs in the
# sandbox with the simulated platform tools, on the current display or, without one, under Xvfb:
# once the program shows a window (within 60 s) it has 3 s to settle, then the painted screen is
# written to build/screenshot.png and the program is ended (VEXA_KEEP_RUNNING=1 leaves it running).
# No picture, but a message, when the program ends first, shows no window or leaves the screen one
# plain colour.
#   [VEXA_KEEP_RUNNING=1] ./run.sh [--release 1.4|1.5|1.6] [program words such as debug or priority]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")"
if [ "$(id -u)" != 0 ]; then
  echo "run.sh: run as root (the program configures the system)" >&2
  exit 1
fi

release=1.6
words=()
while (($#)); do
  case $1 in
    --release) release=${2:?--release needs 1.4, 1.5 or 1.6}; shift 2 ;;
    *) words+=("$1"); shift ;;
  esac
done
case $release in 1.4|1.5|1.6) ;; *) echo "run.sh: unknown release $release" >&2; exit 2 ;; esac

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
program=$PWD/build/bin/current

if grep -qs '^DISTRIB_ID=.*[Aa]stra' /etc/lsb-release; then
  exec "$program" "${words[@]}"
fi

if [ -n "${DISPLAY:-}" ]; then
  exec sandbox/vexa-sandbox --release "$release" --display -- "$program" "${words[@]}"
fi

# No display: a private Xvfb on the first free display number, the program in the sandbox on it,
# then a screenshot once its window shows.

# Every process below a process id, children first listed after their parent.
descendants() {
  local child
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
    echo "$child"
    descendants "$child"
  done
}

n=90
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -S "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
if ! kill -0 "$xvfb" 2>/dev/null || [ ! -S "/tmp/.X11-unix/X$n" ]; then
  echo "run.sh: Xvfb did not start on $display" >&2
  exit 1
fi
source scripts/window-shot.sh
rm -f build/screenshot.png
DISPLAY=$display sandbox/vexa-sandbox --release "$release" --display -- "$program" "${words[@]}" &
app=$!
shot=0
DISPLAY=$display window_shot run.sh "$app" build/bin/vexashot 3 60 1 build/screenshot.png || shot=1
status=0
if kill -0 "$app" 2>/dev/null; then
  # Nobody can use a window on a private display: end the program after the picture, unless
  # asked not to.
  if [ "${VEXA_KEEP_RUNNING:-0}" = 1 ]; then
    echo "The program runs on $display; press Ctrl-C to end it."
  else
    # The sandbox's outer process passes no signal on: end the program inside it directly.
    kill $(descendants "$app") 2>/dev/null || true
  fi
  wait "$app" || true
else
  wait "$app" || status=$?
  echo "run.sh: the program ended with exit status $status" >&2
fi
if [ "$shot" != 0 ]; then
  echo "run.sh: no screenshot" >&2
  exit 1
fi
echo "Screenshot: build/screenshot.png"
exit "$status"
