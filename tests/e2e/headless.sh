#!/usr/bin/env bash
# Headless runs with no X server at all (DISPLAY unset for every run here): an off-screen GL context
# with the gl table, text and pictures, the fixed step, the frame limit, the seed, Screenshot, the
# scripts' clocks, silent sound, the crash path, the errors for bad session flags, and a run without
# --frames said to go on until the game ends it.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export XAUTHORITY=/nonexistent ALSOFT_DRIVERS=

game_file stage.lua <<'LUA'
print("renderer " .. tostring(gl.GetString("RENDERER")))
print("random " .. math.random(1, 1000000))
local t0, w0 = os.clock(), os.time()
local label = Text_Make("headless")
local passes = 0
function UI_Loop(ms)
  passes = passes + 1
  print(string.format("pass %d ms %d clock %.3f", passes, ms, os.clock() - t0))
  if passes == 3 then Screenshot("script.png") end
  if passes == 1 then PlaySound_Core("beep", 1) end
end
function render()
  gl.ClearColor(0, 0.5, 1, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  gl.Color(1, 0, 0, 1)
  gl.Rect(0, 0, 10, 10)
end
function fuckshit() print("time went " .. (os.time() - w0) .. " s") end
LUA
cp "$ROOT/data/click.wav" "$GAME/data/beep.wav"

# pixel FILE X Y: the colour of one pixel, as ImageMagick writes it.
pixel() { convert "$GAME/$1" -format "%[pixel:p{$2,$3}]" info:; }

## A fixed step, a frame limit and a seed: five passes of 25 ms, then the normal shutdown.
start_host --headless --fixed_ms=25 --frames=5 --seed=12345 --screenshot=2:shot.png --screenshot=5:last.png
wait_exit 60
expect_status 0
grep -q '^renderer llvmpipe' "$LOG" || fail "no software-rendered GL context: $(grep '^renderer' "$LOG")"
expect_line "random 750573"  # the first value of the generator seeded with 12345
expect_order "pass 1 ms 25 clock 0.025" "pass 2 ms 25 clock 0.050" "pass 5 ms 25 clock 0.125" \
  "time went 0 s" "lua closing" "lua closed" "exiting"
expect_no_line "pass 6 ms 25 clock 0.150"
expect_line "quarn: headless: sound is silent"
noend="headless: no --frames=N, so the game runs until a script calls TriggerExit() or os.exit(), or Ctrl+C"
expect_no_line "$noend"
for f in shot.png last.png script.png; do
  [ "$(identify -format '%w %h' "$GAME/$f" 2>/dev/null)" = "1024 768" ] || fail "$f is not a 1024 x 768 picture"
  [ "$(pixel "$f" 500 300)" = "srgb(0,128,255)" ] || fail "$f: the clear colour is $(pixel "$f" 500 300)"
done
# The picture is the right way up: the red square is drawn at the bottom left (GL's origin) by the
# scripts' own projection, which the library set to window pixels with (0, 0) at the top left.
[ "$(pixel shot.png 5 5)" = "srgb(255,0,0)" ] || fail "the red square is not at the top left: $(pixel shot.png 5 5)"

## Without the fixed step the passes take the real time; without the flag there is no display.
start_host --headless --frames=3
wait_exit 60
expect_status 0
expect_line "pass 3 ms $(sed -n 's/^pass 3 ms \([0-9]*\) .*/\1/p' "$LOG") clock $(sed -n 's/^pass 3 ms [0-9]* clock //p' "$LOG")"
# Without --frames nothing shows that the game runs (or when it will end): the log says so at once.
start_host --headless
wait_log "$noend" 30
kill -TERM "$HOST_PID"
wait_exit 60
start_host --frames=3
wait_exit 60
grep -q '^No display to open the window on' "$LOG" || fail "no word of the missing display"

## A clock past 2^31 milliseconds: 600 passes of an hour each (the 597th passed it) keep their step.
start_host --headless --fixed_ms=3600000 --frames=600 --width=64 --height=64
wait_exit 120
expect_status 0
expect_line "pass 600 ms 3600000 clock 2160000.000"

## Development mode under a frame limit: the error screen's passes count too, and the run ends unfixed (1).
game_file stage.lua <<'LUA'
function UI_Loop(ms) error("broken") end
LUA
start_host --headless --dev --frames=3
wait_exit 60
expect_status 1

## A recording written by hand: its arguments, size, step, input at its passes (as real input: events,
## key state, mouse), a reload on a file save, and its end. Lines of blanks are blank lines.
game_file stage.lua <<'LUA'
print("loaded with " .. table.concat({ ... }, " ", 2))
local passes = 0
function UI_Key(name, char, kind) print("key", name, char, kind, GetMouseX(), GetMouseY()) end
function UI_Loop(ms)
  passes = passes + 1
  print("pass " .. passes .. " ms " .. ms .. " a down " .. tostring(IsKeyDownFrame("a")))
end
LUA
cat > "$GAME/hand.rec" <<'REC'
holloway-recording 1
# written by hand
   
vm luajit
seed 5
fixed_ms 10
size 320 240
arg hello world
p 2
	
m 7 8
k 97 press 1 20 65
p 3 25
k 97 release 1 30 65
reload save
end 4
REC
start_host --headless --replay=hand.rec --screenshot=4:hand.png extra
wait_exit 60
expect_status 0
expect_order "replay: the script arguments come from the recording; the 1 given here are left out" \
  "loaded with hello world" "pass 1 ms 10 a down false" "$(printf 'key\ta\tA\tpress\t7\t8')" \
  "pass 2 ms 10 a down true" "$(printf 'key\ta\tA\trelease\t7\t8')" "pass 3 ms 25 a down true" \
  "lua closing" "lua closed" "loaded with hello world" "pass 1 ms 10 a down false" "exiting"
expect_no_line "pass 2 ms 10 a down false"
[ "$(identify -format '%w %h' "$GAME/hand.png")" = "320 240" ] || fail "the recorded window size was not used"

## A script error headless takes the ordinary crash path; the dump ends with the recording.
game_file stage.lua <<'LUA'
local passes = 0
function UI_Loop() passes = passes + 1 if passes == 4 then error("headless crash") end end
LUA
mkdir -p "$GAME/bin" "$GAME/tmp"
printf '#!/bin/sh\n' > "$GAME/bin/reporter"
chmod +x "$GAME/bin/reporter"
PATH="$GAME/bin:$PATH" TMPDIR="$GAME/tmp" start_host --headless --fixed_ms=10
wait_exit 60
expect_status 1
dump=$(sed -n 's/^Wrote debug dump to //p' "$LOG")
[ -f "$dump" ] || fail "no dump"
[ "$(tail -n 1 "$dump")" = "end 4 crash" ] || fail "the dump does not end with the recording: $(tail -n 2 "$dump")"
grep -qx 'fixed_ms 10' "$dump" || fail "the recording does not name the fixed step"

## A long headless run keeps its memory: the off-screen frames are finished each pass, not queued (when
## they were, the resident memory grew by some 100 MiB between passes 1500 and 3000 of this game).
game_file stage.lua <<'LUA'
local passes = 0
local function resident_kb()
  local status = io.open("/proc/self/status"):read("*a")
  return tonumber(status:match("VmRSS:%s*(%d+)"))
end
function UI_Loop()
  passes = passes + 1
  if passes == 1500 or passes == 3000 then print("pass " .. passes .. " rss " .. resident_kb()) end
end
function render()
  gl.ClearColor(0.2, 0.3, 0.4, 1)
  gl.Clear("COLOR_BUFFER_BIT")
  for i = 1, 20 do gl.Color(i / 20, 0, 0, 1) gl.Rect(i, i, 200 - i, 150 - i) end
end
LUA
# Under AddressSanitizer freed memory waits in a quarantine of up to 256 MiB, which is growth to the eye of
# this check: it is turned off for this run (the sanitizer still checks every access).
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0:thread_local_quarantine_size_kb=0" \
  start_host --headless --fixed_ms=1 --frames=3000 --width=256 --height=192
wait_exit 300
expect_status 0
first=$(sed -n 's/^pass 1500 rss //p' "$LOG")
second=$(sed -n 's/^pass 3000 rss //p' "$LOG")
[ -n "$first" ] && [ -n "$second" ] || fail "no memory readings: $(tail -n 5 "$LOG")"
[ $((second - first)) -lt 24576 ] || fail "resident memory grew from $first KiB to $second KiB over 1500 headless passes"

## Bad session flags and replays end at start with a message naming the value or the file and line (the
## recording's own failures included: never a crash report for a bad input file).
printf 'holloway-recording 2\n' > "$GAME/v2.txt"
printf 'holloway-recording 1\nvm luajit\nseed 1\nfixed_ms 16\nsize 64 64\ncut 9\np 9\nend 9\n' > "$GAME/cut.txt"
printf 'holloway-recording 1\nvm luajit\nseed 1\nfixed_ms 16\nsize 64 64\np 1\nk 97 hold 0 0 97\nend 1\n' > "$GAME/bad.txt"
# Faults found by hand: an end before the start parameters (a window of 0 x 0), a window of gigabytes,
# steps and key times that overflow.
printf 'holloway-recording 1\nend 0\n' > "$GAME/early-end.txt"
printf 'holloway-recording 1\nvm luajit\nseed 1\nsize 64 64\nend 0\n' > "$GAME/no-step.txt"
printf 'holloway-recording 1\nvm luajit\nseed 1\nfixed_ms 16\nsize 16384 16384\nend 0\n' > "$GAME/huge.txt"
printf 'holloway-recording 1\nvm luajit\nseed 1\nfixed_ms 16\nsize 64 64\np 1\nk 97 press 0 -9223372036854775808 97\nend 1\n' > "$GAME/key-time.txt"
while IFS='|' read -r option message; do
  start_host --headless --noreport "$option"
  wait_exit 60
  expect_status 1
  expect_line "$message"
  # A mistaken session flag or a refused file is the user's: one line, never the crash path.
  case $option in
    --width=*) ;;
    *) ! grep -qE '^(Error at |Stack entry|End of stack)' "$LOG" || fail "$option went through the crash path" ;;
  esac
done <<'CASES'
--fixed_ms=-5|fixed_ms=-5: the step must be 0 (real time) or up to 3600000 milliseconds (an hour)
--fixed_ms=2000000000|fixed_ms=2000000000: the step must be 0 (real time) or up to 3600000 milliseconds (an hour)
--width=16384|width=16384, height=768: a window of at most 8192 pixels a side and 33177600 pixels in all
--frames=-1|frames=-1: the limit must be 0 (none) or more passes
--seed=0|seed=0 cannot seed the random generator: use a number that is not a multiple of 2147483647
--screenshot=last.png|screenshot=last.png: expected PASS:FILE or last:FILE, such as 600:end.png
--screenshot=0:a.png|screenshot=0:a.png: expected PASS:FILE or last:FILE, such as 600:end.png
--replay=missing.txt|replay=missing.txt: cannot read the file: No such file or directory
--replay=v2.txt|replay: v2.txt:1: recording format version 2; this holloway reads version 1
--replay=bad.txt|replay: bad.txt:7: unknown key event kind: k 97 hold 0 0 97
--replay=early-end.txt|replay: early-end.txt:2: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: "vm", "seed", "fixed_ms", "size"
--replay=no-step.txt|replay: no-step.txt:5: the start parameters (vm, seed, fixed_ms, size) must come before the first pass and the end; missing: "fixed_ms"
--replay=huge.txt|replay: huge.txt:5: bad size: size 16384 16384 (a window of 1 to 8192 pixels a side)
--replay=key-time.txt|replay: key-time.txt:7: bad key line: k 97 press 0 -9223372036854775808 97
--replay=cut.txt|replay: cut.txt: the recording lost its passes before pass 9 (the crash black box keeps only the last 262144 entries), so it cannot be replayed from the start
CASES
echo "headless: all passed"
