# End-to-end test helpers: run the real host on a small test game in a temporary working directory,
# under the X server of the test run, and look at its log (standard error), exit code and files.
#
#   source lib.sh HOST_BINARY
#   game_file stage.lua <<'LUA' ... LUA      write data/stage.lua of the test game
#   start_host [ARGS...]                       start the host in the game directory
#   wait_log LINE [SECONDS]                    wait until the log has this exact line
#   wait_log_start PREFIX [SECONDS]            wait until a log line starts with PREFIX
#   wait_exit [SECONDS]                        wait for the host to end; $status is its exit code
#   focus_window; press KEY...                 real key presses through xdotool
#   expect_order LINE...                       the lines appear in the log in this order
#   fail MESSAGE                               print the log and fail the test
# KEEP_E2E=1 keeps the game folder (log, screenshots) for a look afterwards.
set -u

HOST=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
GAME=$(mktemp -d "${TMPDIR:-/tmp}/holloway-e2e.XXXXXX")
LOG=$GAME/stderr.log
HOST_PID=
status=

cleanup() {
  [ -n "${KEEP_E2E:-}" ] && { echo "kept $GAME"; return; }
  [ -n "$HOST_PID" ] && kill -9 "$HOST_PID" 2>/dev/null
  rm -rf "$GAME"
}
trap cleanup EXIT

mkdir -p "$GAME/data" "$GAME/vantor"
cp "$ROOT/vantor/wrap.lua" "$GAME/vantor/wrap.lua"
if [ -f "$ROOT/vavoreze.ttf" ]; then cp "$ROOT/vavoreze.ttf" "$GAME/vavoreze.ttf"
else cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$GAME/vavoreze.ttf"; fi

fail() {
  echo "FAIL: $*"
  echo "---- host log ($LOG) ----"
  [ -f "$LOG" ] && tail -n 60 "$LOG"
  exit 1
}

# game_file PATH: writes standard input to PATH under the game directory (default: under data/).
game_file() {
  local path=$1
  case "$path" in */*) ;; *) path=data/$path ;; esac
  mkdir -p "$(dirname "$GAME/$path")"
  cat > "$GAME/$path"
}

start_host() {
  (cd "$GAME" && exec "$HOST" "$@" 2>"$LOG" >"$GAME/stdout.log") &
  HOST_PID=$!
}

has_line() { grep -qFx -- "$1" "$LOG" 2>/dev/null; }

wait_log() {
  wait_for has_line "$@"
}

# wait_log_start PREFIX [SECONDS]: wait until a log line starts with PREFIX (a line whose end varies).
has_line_start() { awk -v p="$1" 'index($0, p) == 1 { found = 1; exit } END { exit !found }' "$LOG" 2>/dev/null; }
wait_log_start() {
  wait_for has_line_start "$@"
}

# wait_for TEST LINE [SECONDS]: polls TEST LINE while the host runs.
wait_for() {
  local test=$1 line=$2 seconds=${3:-20} i
  for ((i = 0; i < seconds * 20; i++)); do
    "$test" "$line" && return 0
    if ! kill -0 "$HOST_PID" 2>/dev/null; then
      "$test" "$line" && return 0
      fail "the host ended before logging: $line"
    fi
    sleep 0.05
  done
  fail "timed out waiting for the log line: $line"
}

wait_exit() {
  local seconds=${1:-20} i
  for ((i = 0; i < seconds * 20; i++)); do
    if ! kill -0 "$HOST_PID" 2>/dev/null; then
      wait "$HOST_PID"; status=$?
      HOST_PID=
      return 0
    fi
    sleep 0.05
  done
  fail "the host did not end within $seconds seconds"
}

expect_status() {
  [ "$status" = "$1" ] || fail "exit status $status, expected $1"
}

# expect_order LINE...: each line occurs (exactly) in the log, after the previous one.
expect_order() {
  local from=1 line n
  for line in "$@"; do
    n=$(tail -n +"$from" "$LOG" | grep -nFx -m1 -- "$line" | cut -d: -f1)
    [ -n "$n" ] || fail "expected, in this order: $* -- missing or out of order: $line"
    from=$((from + n))
  done
}

expect_line() { has_line "$1" || fail "expected the log line: $1"; }
expect_no_line() { has_line "$1" && fail "unexpected log line: $1"; return 0; }
count_lines() { grep -cFx -- "$1" "$LOG"; }

WINDOW=
focus_window() {
  local i
  for ((i = 0; i < 200; i++)); do
    WINDOW=$(xdotool search --pid "$HOST_PID" 2>/dev/null | tail -n 1)
    [ -n "$WINDOW" ] && break
    sleep 0.05
  done
  [ -n "$WINDOW" ] || fail "no window of the host appeared"
  xdotool mousemove --window "$WINDOW" 100 100
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW"
}

press() { xdotool key --delay 60 "$@"; }
# tap KEY: down and up at once, to keep the key down for as few frames as possible. The host still
# sees it down in every pass until the release arrives, so an F12 tap may reload more than once.
tap() { xdotool keydown "$1" keyup "$1"; }
