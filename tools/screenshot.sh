#!/usr/bin/env bash
# Takes docs/screenshot.png: the game on its demo course just after Mira lit lanterns 1 to 3.
# Uses the X server of $DISPLAY when there is one, else starts its own with xvfb-run.
#   tools/screenshot.sh [HOST_BINARY]      (default: build/holloway)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
HOST=$(cd "$(dirname "${1:-$ROOT/build/holloway}")" && pwd)/$(basename "${1:-$ROOT/build/holloway}")
OUT=$ROOT/docs/screenshot.png

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$HOST"
fi
export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} QUARN_VSYNC=${QUARN_VSYNC:-0}

LOG=$(mktemp "${TMPDIR:-/tmp}/holloway-shot.XXXXXX")
PID=
cleanup() {
  [ -n "$PID" ] && kill "$PID" 2>/dev/null
  rm -f "$LOG"
}
trap cleanup EXIT

die() { echo "screenshot: $*" >&2; tail -n 20 "$LOG" >&2; exit 1; }

# wait_for REGEX: until a log line matches (30 seconds at most).
wait_for() {
  local i
  for ((i = 0; i < 600; i++)); do
    grep -qE -- "$1" "$LOG" && return 0
    kill -0 "$PID" 2>/dev/null || die "the game ended before logging: $1"
    sleep 0.05
  done
  die "timed out waiting for: $1"
}

cd "$ROOT"
"$HOST" --noreport demo 2>"$LOG" >/dev/null &
PID=$!
wait_for '^stage loaded'
WINDOW=
for ((i = 0; i < 200; i++)); do
  WINDOW=$(xdotool search --pid "$PID" 2>/dev/null | tail -n 1) && [ -n "$WINDOW" ] && break
  sleep 0.05
done
[ -n "$WINDOW" ] || die "no game window"
xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"

sleep 1
xdotool key Return
wait_for '^run started'
sleep 0.6
xdotool keydown Right
wait_for '^lantern 3 lit at'
xdotool keyup Right
sleep 0.2                       # the sparks of the third lantern are still flying

mkdir -p "$ROOT/docs"
import -window "$WINDOW" "PNG:$OUT.tmp"
convert "$OUT.tmp" -crop 1024x768+0+0 +repage "PNG:$OUT"
rm -f "$OUT.tmp"
xdotool key Escape
sleep 0.3
xdotool key Escape              # pause, then quit from the pause menu
for ((i = 0; i < 100; i++)); do kill -0 "$PID" 2>/dev/null || break; sleep 0.05; done
echo "wrote $OUT ($(identify -format '%wx%h' "$OUT"))"
