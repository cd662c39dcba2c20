#!/usr/bin/env bash
# Recording under the X server with real input, replaying with no X server at all: the demo game's
# log lines and final picture come back identical (0 differing pixels), and a crash after real input
# comes back from the crash report alone, at the same pass.
source "$(dirname "$0")/lib.sh" "$1"
export ALSOFT_DRIVERS=null

# replay_headless ARGS...: the host in the game folder with no display at all; waits for its end.
replay_headless() {
  (cd "$GAME" && exec env -u DISPLAY -u WAYLAND_DISPLAY XAUTHORITY=/nonexistent "$HOST" --headless "$@" \
     2>"$GAME/replay.log" >"$GAME/replay.out") &
  HOST_PID=$!
  local saved=$LOG
  LOG=$GAME/replay.log
  wait_exit 120
  LOG=$saved
}

# The log lines of the game and the host, without the platform's, the replay's and the recorder's own.
game_lines() { grep -vE '^(quarn|replay|record): |^  [0-9a-f]+$|^Wrote |^reporter' "$1"; }

## The demo game, played in real time (each pass's time is recorded): start a run, walk, click, then
## close the window (SIGTERM arrives as the window's close).
cp -r "$ROOT/data/." "$GAME/data/"
start_host --record=demo.rec --screenshot=last:played.png
focus_window
wait_log "stage loaded"
press Return
for ((i = 0; i < 400; i++)); do grep -q '^run started seed ' "$LOG" && break; sleep 0.05; done
grep -q '^run started seed ' "$LOG" || fail "the run did not start"
xdotool keydown Right; sleep 0.4; xdotool keyup Right
xdotool keydown shift+Down; sleep 0.2; xdotool keyup shift+Down
xdotool mousemove --window "$WINDOW" 300 200 click 1
sleep 0.3
kill -TERM "$HOST_PID"
wait_exit 120
expect_status 0
rec=$GAME/demo.rec
[ "$(head -n 1 "$rec")" = "holloway-recording 1" ] || fail "no recording written"
for line in "k 13 press 0" "k 166 press 0" "k 166 release 0" "k 169 press 1" "k 306 press 0" "m 300 200" "close"; do
  grep -q "^$line" "$rec" || fail "the recording lacks: $line"
done
[ "$(grep -c '^p ' "$rec")" -gt 10 ] || fail "too few passes recorded"

replay_headless --replay=demo.rec --screenshot=last:replayed.png --record=again.rec
[ "$status" = 0 ] || fail "the replay ended with status $status: $(tail -n 5 "$GAME/replay.log")"
diff <(game_lines "$LOG") <(game_lines "$GAME/replay.log") > "$GAME/log.diff" ||
  fail "the replay's log differs: $(head -n 20 "$GAME/log.diff")"
differing=$(compare -metric AE "$GAME/played.png" "$GAME/replayed.png" null: 2>&1)
[ "$differing" = 0 ] || fail "the final pictures differ in $differing pixels"
cmp -s "$rec" "$GAME/again.rec" || fail "recording the replay gives another recording"

## A crash after real input (keys with Shift, a click, an F12 reload): the reporter's report replays,
## headless, to the same error at the same pass.
rm -rf "$GAME/data"/*
game_file stage.lua <<'LUA'
local keys = 0
function UI_Key(name, char, kind)
  print("key", name, char, kind, GetMouseX(), GetMouseY())
  if kind == "press" then keys = keys + 1 end
end
local passes = 0
function UI_Loop(ms)
  passes = passes + 1
  -- Random, and counting presses since the last reload: only an exact replay crashes at the same pass.
  if keys >= 3 and math.random(1, 40) == 1 then error("the lantern broke") end
end
print("stage loaded at " .. os.time())
LUA
export PATH="$(dirname "$HOST"):$PATH" XDG_STATE_HOME="$GAME/state"
start_host
focus_window
wait_log_start "stage loaded at "
press a F12
wait_log "lua closed"
press shift+b
xdotool mousemove --window "$WINDOW" 40 50 click 3
press c
wait_exit 60
expect_status 1
grep -q '^data/stage.lua:10: the lantern broke' "$LOG" || fail "the game did not crash as planned"
for ((i = 0; i < 200; i++)); do grep -q '^Reproduce the crash: ' "$GAME/stdout.log" && break; sleep 0.05; done
report=$(sed -n 's/^Wrote crash report to //p' "$GAME/stdout.log")
[ -f "$report" ] || fail "no crash report: $(cat "$GAME/stdout.log")"
grep -qFx "replay: holloway --replay=$report" "$report" || fail "the report does not say how to replay it"
crashed=$(sed -n '/^holloway-recording 1$/,$p' "$report" | grep '^end ')
case "$crashed" in "end "*" crash") ;; *) fail "the report's recording does not end in the crash: $crashed" ;; esac
grep -q '^reload f12$' "$report" || fail "the F12 reload is not in the recording"

export XDG_STATE_HOME="$GAME/state-replay"
replay_headless --replay="$report"
[ "$status" = 1 ] || fail "the replay did not crash (status $status)"
diff <(game_lines "$LOG") <(game_lines "$GAME/replay.log") > "$GAME/log.diff" ||
  fail "the replay's log differs: $(head -n 20 "$GAME/log.diff")"
dump=$(sed -n 's/^Wrote debug dump to //p' "$GAME/replay.log")
[ "$(tail -n 1 "$dump")" = "$crashed" ] || fail "the replay crashed at $(tail -n 1 "$dump"), the run at $crashed"
echo "replay: all passed"
