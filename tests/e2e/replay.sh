#!/usr/bin/env bash
# Recording under the X server with real input, replaying with no X server at all: the demo game's
# log lines and final picture come back identical (0 differing pixels), and a crash after real input
# comes back from the crash report alone, at the same pass. A recording knows the game's scripts: a replay
# against others names the files that differ; a refused or missing recording is a plain error.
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
## Recordings that know their game: a replay against other scripts says so at start, naming the files,
## and runs on; with --replay_strict it is refused; a recording from before fingerprints says it has none.
rm -rf "$GAME/data"/*
game_file stage.lua <<'LUA'
local pass = 0
function UI_Loop() pass = pass + 1; if pass == 3 then print("pass three") end end
LUA
for name in helper gone; do echo "return '$name'" | game_file $name.lua; done
replay_log() { grep -c -- "$1" "$GAME/replay.log"; }
replay_headless --fixed_ms=16 --frames=5 --record=game.rec
[ "$status" = 0 ] || fail "recording the small game: status $status"
grep -qx 'scripts 4' "$GAME/game.rec" || fail "the recording does not list the game's four scripts: $(grep '^script' "$GAME/game.rec")"
replay_headless --replay=game.rec --replay_strict
[ "$status" = 0 ] || fail "a replay with the same scripts was refused: $(tail -n 3 "$GAME/replay.log")"
[ "$(replay_log 'other scripts')" = 0 ] || fail "a replay with the same scripts said they differ"
echo "return 'changed'" | game_file helper.lua
rm "$GAME/data/gone.lua"
echo "return 'new'" | game_file new.lua
replay_headless --replay=game.rec
[ "$status" = 0 ] || fail "a replay with other scripts did not run on: status $status"
grep -qFx "replay: game.rec was recorded with other scripts than the game's (changed: data/helper.lua; added: data/new.lua; removed: data/gone.lua); replaying anyway, the run may part ways with the recording" "$GAME/replay.log" ||
  fail "the changed scripts were not named: $(grep '^replay' "$GAME/replay.log")"
grep -qx "pass three" "$GAME/replay.log" || fail "the replay with other scripts did not run"
replay_headless --replay=game.rec --replay_strict
[ "$status" = 1 ] || fail "--replay_strict ran a recording of other scripts: status $status"
grep -qFx "replay: game.rec was recorded with other scripts than the game's (changed: data/helper.lua; added: data/new.lua; removed: data/gone.lua); refused (replay_strict)" "$GAME/replay.log" ||
  fail "--replay_strict did not say why: $(grep '^replay' "$GAME/replay.log")"
grep -vE '^scripts? ' "$GAME/game.rec" > "$GAME/old.rec"
replay_headless --replay=old.rec --replay_strict
[ "$status" = 0 ] || fail "a recording without a fingerprint did not replay: status $status"
grep -qFx "replay: old.rec does not know the scripts it was made with (an older recording); they are not checked" "$GAME/replay.log" ||
  fail "a recording without a fingerprint was not said to have none"

## A refused or missing recording is a plain error naming the file: status 1, no crash path, no report.
head -n 12 "$GAME/game.rec" | grep -v '^end ' > "$GAME/cut.rec"
sed 's/^size .*/size 0 480/' "$GAME/game.rec" > "$GAME/size.rec"
{ sed -n '1,/^size /p' "$GAME/game.rec"; for ((i = 0; i < 70000; i++)); do echo "arg x"; done; echo "end 0"; } > "$GAME/args.rec"
sed 's/^scripts /cut 40\nscripts /' "$GAME/game.rec" > "$GAME/blackbox.rec"
mkdir -p "$GAME/folder.rec"
refusals=(
  "nosuch.rec|replay=nosuch.rec: cannot read the file: No such file or directory"
  "folder.rec|replay=folder.rec: a folder; name a recording file"
  "cut.rec|replay: cut.rec: the recording has no \"end\" line (the file was cut short)"
  "size.rec|replay: size.rec:$(grep -n '^size' "$GAME/size.rec" | cut -d: -f1): bad size: size 0 480 (a window of 1 to 8192 pixels a side)"
  "args.rec|replay: args.rec:$(( $(grep -n '^size' "$GAME/args.rec" | cut -d: -f1) + 1001 )): more than 1000 script arguments (\"arg\" lines)"
  "blackbox.rec|replay: blackbox.rec: the recording lost its passes before pass 40 (the crash black box keeps only the last 262144 entries), so it cannot be replayed from the start"
)
for row in "${refusals[@]}"; do
  file=${row%%|*} line=${row#*|}
  replay_headless --replay="$file"
  [ "$status" = 1 ] || fail "--replay=$file: status $status, expected 1"
  grep -qFx -- "$line" "$GAME/replay.log" || fail "--replay=$file: expected the line: $line -- got: $(head -n 3 "$GAME/replay.log")"
  ! grep -qE '^(Wrote debug dump|Error at|Stack entry)' "$GAME/replay.log" || fail "--replay=$file went through the crash path"
  [ ! -s "$GAME/replay.out" ] || fail "--replay=$file started the reporter: $(cat "$GAME/replay.out")"
done

echo "replay: all passed"
