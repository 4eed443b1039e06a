# shellcheck shell=bash
# Sourced by scripts/screenshot and run.sh: a picture of a program's first window on $DISPLAY.
#
#   window_shot NAME PID VEXASHOT WAIT DEADLINE SCALE OUT
#
# Waits until a top-level window is mapped (at most DEADLINE seconds), lets it settle for WAIT
# seconds, then has VEXASHOT grab the whole screen into OUT, SCALE times enlarged, once it is
# painted (at most DEADLINE seconds more). Fails without a picture when the process PID ends
# first, no window shows by the deadline or the screen stays one plain colour; its messages start
# with NAME. The process is left running.

# True when a top-level window is mapped on the display.
window_shown() {
  local id
  for id in $(xwininfo -root -children 2>/dev/null | awk '$1 ~ /^0x[0-9a-f]+$/ { print $1 }'); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 0
  done
  return 1
}

# window_ended NAME PID: true, with a message, when the process has ended.
window_ended() {
  kill -0 "$2" 2>/dev/null && return 1
  echo "$1: the program ended before the screenshot" >&2
}

window_shot() {
  local name=$1 pid=$2 shot=$3 wait_s=$4 deadline=$5 scale=$6 out=$7
  local until_s=$((SECONDS + deadline))
  until window_shown; do
    window_ended "$name" "$pid" && return 1
    if ((SECONDS > until_s)); then
      echo "$name: the program showed no window within $deadline s" >&2
      return 1
    fi
    sleep 0.1
  done
  sleep "$wait_s"
  window_ended "$name" "$pid" && return 1
  QT_QPA_PLATFORM=xcb "$shot" --screen --painted "$deadline" --scale "$scale" --out "$out"
}
