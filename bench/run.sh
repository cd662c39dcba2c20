#!/usr/bin/env bash
# Benchmarks, printed as ratios measured in this one run. Every comparison runs in several alternating rounds
# (the host, then its baseline, then the host again, ...), so a busy spell of the machine hits both sides;
# each line prints the median ratio of the rounds with its range (lowest to highest) and the range's
# largest distance from the median in percent. The raw figures of every round are kept in
# BUILD/bench/results.csv (round,measure,value).
#   bench/run.sh BUILD [LUA51_BUILD]   (LUA51_BUILD: a build of the host on Lua 5.1, for its rows)
#   BENCH_ROUNDS=7 (rounds), BENCH_SECONDS=2 (seconds per pass-loop sample), BENCH_WARM=0.5 (seconds of
#   frames before each sample, not measured), BENCH_STARTS=3 (start-up samples per round and game)
#   BENCH_ONLY=startup: only the start-up rows; BENCH_ONLY=frames: only the frame-loop rows
# Frame-loop figures: CPU per pass of the whole process and of its main thread (the primary
# figures), and the frame rate; measured from outside by bench/cpu_run.cpp between the program's "warm" and
# "passes" lines, the same way for the host, the bare SDL2+GL loop and LÖVE.
# The host's benchmarks open a window: without a display they run under xvfb-run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
lua51_build=
[ -n "${2:-}" ] && [ -x "$2/holloway" ] && lua51_build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${HOLLOWAY_BENCH_IN_X:-}" ]; then
  exec env HOLLOWAY_BENCH_IN_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$@"
fi
export ALSOFT_DRIVERS=null QUARN_VSYNC=0
rounds=${BENCH_ROUNDS:-7}
only=${BENCH_ONLY:-}
seconds=${BENCH_SECONDS:-2}
warm=${BENCH_WARM:-0.5}
starts=${BENCH_STARTS:-3}
raw=$build/bench/results.csv
echo "round,measure,value" > "$raw"
work=$(mktemp -d "${TMPDIR:-/tmp}/holloway-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
love=$(command -v love || true)
[ -n "$love" ] || echo "bench: LÖVE is not installed (tools/install-packages.sh tools/bench-packages.txt): no LÖVE rows" >&2

record() { echo "$round,$1,$2" >> "$raw"; }  # record MEASURE VALUE (of the current round)

# ---- test games -----------------------------------------------------------------------------------------

# make_game DIR STAGE_LUA: a game folder with the framework script, the font and the given stage script.
make_game() {
  mkdir -p "$1/data" "$1/vantor"
  cp "$root/vantor/wrap.lua" "$1/vantor/"
  cp "$root/vavoreze.ttf" "$1/"
  printf '%s\n' "$2" > "$1/data/stage.lua"
}

# Frame-loop games: $warm seconds of passes, "warm", then passes for $seconds, "passes N seconds S", exit.
loop_tail='
local elapsed, passes, warming = 0, 0, true
local loop_before = UI_Loop
function UI_Loop(ms)
  if loop_before then loop_before(ms) end
  passes = passes + 1
  elapsed = elapsed + ms
  if warming and elapsed >= '"$warm"' * 1000 then
    print("warm")
    warming, elapsed, passes = false, 0, 0
  elseif not warming and elapsed >= '"$seconds"' * 1000 then
    print(("passes %d seconds %.3f"):format(passes, elapsed / 1000))
    TriggerExit()
  end
end'
make_game "$work/empty" "function render() end $loop_tail"
make_game "$work/quads" "$loop_tail
-- 10,000 blended quads a frame, one Begin/End pair each (the bare loop draws the same from C)
function render()
  gl.Enable('BLEND')
  gl.BlendFunc('SRC_ALPHA', 'ONE_MINUS_SRC_ALPHA')
  for i = 0, 9999 do
    local x, y = (i % 100) * 10, math.floor(i / 100) * 7
    gl.Begin('QUADS')
    gl.Color(1, 0.5, 0.25, 0.5)
    gl.Vertex(x, y) gl.Vertex(x + 8, y) gl.Vertex(x + 8, y + 6) gl.Vertex(x, y + 6)
    gl.End()
  end
end"
# 1000 texts that the host draws every pass (LÖVE's game below draws the same 1000 Text objects).
make_game "$work/text" "
texts = {}  -- kept: a collected text leaves the screen
for i = 0, 999 do
  texts[i] = Text_Make('lantern ' .. i)
  texts[i]:Move(60 + (i % 5) * 110, 10 + math.floor(i / 5) * 2.3)
end
function render() end
$loop_tail"
# Start-up games: "shown" at the first UI_Loop call (the host calls it once the first picture is on the screen),
# then leave.
make_game "$work/first" 'function UI_Loop() print("shown") TriggerExit() end'
make_game "$work/first_sound" 'function UI_Loop() print("shown") TriggerExit() end'
cp "$root/data/click.wav" "$work/first_sound/data/"  # a game with sound files opens the sound output
mkdir -p "$work/demo" "$work/replay"
cp -r "$root/data" "$root/vantor" "$root/vavoreze.ttf" "$work/demo/"
cp -r "$root/data" "$root/vantor" "$root/vavoreze.ttf" "$work/replay/"  # the demo as it is, for the replay
mv "$work/demo/data/stage.lua" "$work/demo/data/demo_stage.lua"
cp -r "$work/demo" "$work/demoloop"
cat > "$work/demo/data/stage.lua" <<'LUA'
assert(loadfile("data/demo_stage.lua"))(...)
function UI_Loop() print("shown") TriggerExit() end
LUA
# The demo game's frame loop (its title screen, with the fireflies).
{ echo 'assert(loadfile("data/demo_stage.lua"))(...)'; echo "$loop_tail"; } > "$work/demoloop/data/stage.lua"
# LÖVE's games: the same loop, measured the same way.
love_conf() {  # love_conf DIR: LÖVE's window, the host's size, without vsync
  mkdir -p "$1"
  cat > "$1/conf.lua" <<'LUA'
function love.conf(t)
  t.window.width, t.window.height, t.window.vsync = 1024, 768, 0
  t.window.title = "bench"
end
LUA
}
love_game() {  # love_game DIR MAIN_LUA
  love_conf "$1"
  cp "$root/vavoreze.ttf" "$1/"
  cat > "$1/main.lua" <<LUA
io.stdout:setvbuf("no")
local warming, start, passes = true, nil, 0
function love.update()
  local now = love.timer.getTime()
  start = start or now
  passes = passes + 1
  if warming and now - start >= $warm then
    print("warm")
    warming, start, passes = false, now, 0
  elseif not warming and now - start >= $seconds then
    print(("passes %d seconds %.3f"):format(passes, now - start))
    love.event.quit()
  end
end
$2
LUA
}
love_game "$work/love_text" '
local texts, xs, ys = {}, {}, {}
function love.load()
  -- the host draws its texts at 0.04 of the window height
  local font = love.graphics.newFont("vavoreze.ttf", 31)
  for i = 0, 999 do
    texts[i] = love.graphics.newText(font, "lantern " .. i)
    xs[i], ys[i] = (60 + (i % 5) * 110) * 1.6, (10 + math.floor(i / 5) * 2.3) * 1.6
  end
end
function love.draw()
  for i = 0, 999 do love.graphics.draw(texts[i], xs[i], ys[i]) end
end'
# A 600-pass session of the demo game at a fixed 16 ms step: start a run, walk right, then up.
{
  printf 'holloway-recording 1\nvm %s\nseed 4242\nfixed_ms 16\nsize 1024 768\narg demo\n' \
    "$("$build/holloway-lua" -e 'print(jit and "luajit" or "lua51")' 2>/dev/null || echo luajit)"
  printf 'p 30\nk 13 press 0 480 13\np 31\nk 13 release 0 496 13\n'
  printf 'p 100\nk 166 press 0 1600 0\np 300\nk 166 release 0 4800 0\nk 168 press 0 4800 0\n'
  printf 'p 450\nk 168 release 0 7200 0\nend 600\n'
} > "$work/demo600.rec"

# The input queries, per call, in the host and in LÖVE: each game times the same loops of calls written as a
# script writes them (the global or the module function) once its window is up, and prints
# "query NAME NS" (ns per call, the best of 7 samples of 200,000 calls; os.clock in both).
query_timer='
local function per_call(loop)
  local best, n = math.huge, 200000
  for _ = 1, 7 do
    local t0 = os.clock()
    loop(n)
    best = math.min(best, (os.clock() - t0) / n * 1e9)
  end
  return best
end
local function report(rows)
  for _, row in ipairs(rows) do print(("query %s %.2f"):format(row[1], per_call(row[2]))) end
end'
make_game "$work/queries" "$query_timer"'
local sink = 0
function UI_Loop()
  report({
    {"key_a", function(n) for i = 1, n do if IsKeyDownFrame("a") then sink = sink + 1 end end end},
    {"key_arrow", function(n) for i = 1, n do if IsKeyDownFrame("arrow_left") then sink = sink + 1 end end end},
    {"pressed_a", function(n) for i = 1, n do if WasKeyPressed_Frame("a") then sink = sink + 1 end end end},
    {"mouse_x", function(n) for i = 1, n do sink = sink + GetMouseX() end end},
    {"mouse_y", function(n) for i = 1, n do sink = sink + GetMouseY() end end},
  })
  TriggerExit()
end'
love_conf "$work/love_queries"
cat > "$work/love_queries/main.lua" <<LUA
io.stdout:setvbuf("no")
$query_timer
local sink = 0
function love.load()
  report({
    {"key_a", function(n) for i = 1, n do if love.keyboard.isDown("a") then sink = sink + 1 end end end},
    {"key_arrow", function(n) for i = 1, n do if love.keyboard.isDown("left") then sink = sink + 1 end end end},
    {"pressed_a", function(n) for i = 1, n do if love.keyboard.isDown("a") then sink = sink + 1 end end end},
    {"mouse_x", function(n) for i = 1, n do sink = sink + love.mouse.getX() end end},
    {"mouse_y", function(n) for i = 1, n do sink = sink + love.mouse.getY() end end},
  })
  love.event.quit()
end
LUA

# The frame profile's games: the empty loop with 100 script zones a pass (run with profiling off, where the
# zone functions do nothing).
make_game "$work/zones" "$loop_tail
local loop = UI_Loop
function UI_Loop(ms)
  for i = 1, 100 do Profile_Begin('zone') Profile_End() end
  loop(ms)
end"

# ---- measures ---------------------------------------------------------------------------------------------

# Every program runs with the same glibc heap settings: both thresholds fixed. By default glibc gives the top
# of the heap back to the system when a large block is freed, and its mmap threshold moves with what the
# program freed before: Mesa frees a large block every pass of the quad loop, and a program that allocated
# little before its loop (the bare one) spent two thirds of its time faulting the pages in again, while the
# host (whose start-up happened to raise the thresholds) did not. Fixed thresholds compare the work.
export GLIBC_TUNABLES=glibc.malloc.trim_threshold=67108864:glibc.malloc.mmap_threshold=33554432
cpu_run=$build/bench/bench_cpu_run

# frame NAME DIR PROGRAM ARGS...: one frame-loop sample in DIR; records NAME_fps, NAME_proc_us, NAME_main_us.
frame() {
  local name=$1 dir=$2 out
  shift 2
  out=$("$cpu_run" --cwd "$dir" -- "$@") || { echo "bench: $name failed" >&2; return 0; }
  read -r _ passes _ secs _ proc _ main <<<"$out"
  record "${name}_fps" "$(awk -v p="$passes" -v s="$secs" 'BEGIN { printf "%.2f\n", p / s }')"
  record "${name}_proc_us" "$proc"
  record "${name}_main_us" "$main"
}
host() { frame "$1" "$2" "${3:-$build}/holloway" --noreport "${@:4}"; }  # host NAME DIR [BUILD [FLAGS...]]
bare() { frame "$1" "$work" "$build/bench/bench_bare_loop" --warm "$warm" "${@:2}" "$seconds"; }

# first_frame NAME DIR PROGRAM ARGS...: wall time to the first picture shown, ms.
first_frame() {
  local name=$1 dir=$2 out
  shift 2
  out=$("$cpu_run" --cwd "$dir" -- "$@") || { echo "bench: $name failed" >&2; return 0; }
  record "$name" "$(awk '{ print $2 }' <<<"$out")"
}
millis() {  # wall time of a command in ms
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000)) | awk '{ printf "%.1f\n", $1 / 1000 }'
}

# Google Benchmark rows as real nanoseconds per iteration (the call rows make 1000 calls an iteration).
gbench_ns() {
  "$@" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null | grep '^"BM_\|^BM_' | tr -d '"' |
    awk -F, '{ f = ($5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : $5 == "s" ? 1e9 : 1); print $1, $3 * f }'
}

# The frame-loop samples of one round (each records its figures).
frame_runs=(
  "bare bare_empty"
  "host host_empty $work/empty"
  "host host_empty_noblackbox $work/empty $build --noblackbox"
  "host host_empty_record $work/empty $build --record=$work/empty.rec"
  "host host_empty_dev $work/empty $build --dev"
  "host host_demo $work/demoloop"
  "host host_demo_noblackbox $work/demoloop $build --noblackbox"
  "host host_demo_record $work/demoloop $build --record=$work/demo.rec"
  "host host_demo_dev $work/demoloop $build --dev"
  "bare bare_quads --quads"
  "host host_quads $work/quads"
  "host host_text $work/text"
  "host host_demo_profile $work/demoloop $build --profile=$work/demo-profile.json"
  "host host_demo_overlay $work/demoloop $build --profile_overlay"
  "host host_quads_overlay $work/quads $build --profile_overlay"
  "host host_zones_off $work/zones"
)
[ -n "$love" ] && frame_runs+=("frame love_text $work/love_text $love .")
if [ -n "$lua51_build" ]; then
  frame_runs+=("host host_empty_lua51 $work/empty $lua51_build" "host host_demo_lua51 $work/demoloop $lua51_build"
               "host host_text_lua51 $work/text $lua51_build"
               "host host_demo_lua51_profile $work/demoloop $lua51_build --profile=$work/demo-lua51-profile.json")
fi

# ---- the rounds -------------------------------------------------------------------------------------------

for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds" >&2
  # Start-up to the first pass: the bare window, the empty game without and with a sound file, the demo,
  # one after the other, $starts times.
  if [ "$only" != frames ]; then
    for ((s = 1; s <= starts; s++)); do
      round=${round%%.*}.$s  # each start-up sample pairs with the bare window's of the same turn
      first_frame start_bare "$work" "$build/bench/bench_bare_loop" --frames 1
      first_frame start_host_empty "$work/first" "$build/holloway" --noreport
      first_frame start_host_sound "$work/first_sound" "$build/holloway" --noreport
      first_frame start_host_demo "$work/demo" "$build/holloway" --noreport
    done
    round=${round%%.*}
  fi
  [ "$only" = startup ] && continue
  # The frame-loop samples of one round, in reverse order every other round, so that no variant always runs
  # first or last.
  order=("${frame_runs[@]}")
  if ((round % 2 == 0)); then
    order=()
    for ((k = ${#frame_runs[@]} - 1; k >= 0; k--)); do order+=("${frame_runs[k]}"); done
  fi
  for run in "${order[@]}"; do
    read -ra words <<<"$run"
    rm -f "$work/empty.rec" "$work/demo.rec"  # --record keeps an existing recording: each run starts afresh
    "${words[@]}"
  done
  # The input queries: the host and LÖVE one after the other, in turn first.
  if [ -n "$love" ]; then
    sides=(host love)
    ((round % 2 == 0)) && sides=(love host)
    for side in "${sides[@]}"; do
      case $side in
        host) out=$(cd "$work/queries" && "$build/holloway" --noreport 2>&1) || true ;;
        love) out=$(cd "$work/love_queries" && "$love" . 2>&1) || true ;;
      esac
      while read -r _ name ns; do record "${side}_query_$name" "$ns"; done < <(grep '^query ' <<<"$out")
    done
  fi
  [ "$only" = frames ] && continue
  for vm in luajit lua51; do
    out=$("$build/holloway-lua-$vm" "$here/continue_loop.lua")
    record "continue_$vm" "$(awk '$1 == "continue" { print $2 }' <<<"$out")"
    record "ifelse_$vm" "$(awk '$1 == "ifelse" { print $2 }' <<<"$out")"
  done
  with=$("$build/holloway-lua-luajit" "$here/hook_check.lua")
  without=$("$build/bench/holloway-lua-luajit-nocheck" "$here/hook_check.lua")
  for kernel in sum array global pairs; do
    record "hookcheck_$kernel" "$(awk -v k="$kernel" '$1 == k { print $2 }' <<<"$with")"
    record "nohookcheck_$kernel" "$(awk -v k="$kernel" '$1 == k { print $2 }' <<<"$without")"
  done
  # Passes per second without the start-up: the whole replay less a replay of its first pass only.
  ms=$(cd "$work/replay" && millis env -u DISPLAY "$build/holloway" --noreport --headless --replay="$work/demo600.rec")
  ms1=$(cd "$work/replay" && millis env -u DISPLAY "$build/holloway" --noreport --headless --replay="$work/demo600.rec" --frames=1)
  record replay_demo_600_pps "$(awk -v ms="$ms" -v ms1="$ms1" 'BEGIN { printf "%.1f\n", 599000 / (ms - ms1) }')"
  record replay_demo_600_s "$(awk -v ms="$ms" 'BEGIN { printf "%.2f\n", ms / 1000 }')"
  while read -r name ns; do record "$name" "$ns"; done < <(gbench_ns "$build/bench/bench_gl")
  while read -r name ns; do record "$name" "$ns"; done < <(HOLLOWAY_ROOT=$root gbench_ns "$build/bench/bench_host")
  if [ -n "$lua51_build" ]; then
    while read -r name ns; do record "lua51_$name" "$ns"; done < <(HOLLOWAY_ROOT=$root gbench_ns "$lua51_build/bench/bench_host")
  fi
  # The demo's reload time every round (three frames drawn between reloads); its memory over 200 reloads in
  # the first round only.
  reloads=$([ "$round" = 1 ] && echo 200 || echo 20)
  HOLLOWAY_ROOT=$root "$build/bench/bench_host" --demo-reloads "$reloads" > "$work/reloads" 2>/dev/null
  record demo_reload_ms "$(awk '{ print $2 }' "$work/reloads" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  if [ "$round" = 1 ]; then
    record demo_resident_first_kb "$(awk 'NR == 1 { print $3 }' "$work/reloads")"
    record demo_resident_last_kb "$(awk 'END { print $3 }' "$work/reloads")"
  fi
done

# ---- the debugger: its own rounds ---------------------------------------------------------------------------

# debug_frame NAME DIR [BREAKPOINT_FILE LINE]: a frame-loop sample (as `frame`) with a client attached on the
# port: initialize, attach, a breakpoint if given, configurationDone, then idle until the game ends. The
# client attaches while the game starts (the port is printed before the window is made); a sample counts only
# when the host logged the attach before "warm", so every measured pass ran attached. (--debug_wait is not
# used: after it, the game's clock stays held.)
debug_frame() {
  local name=$1 dir=$2 file=${3:-} line=${4:-} port= i fd out
  : >"$work/debug.log"
  timeout 120 "$cpu_run" --cwd "$dir" --tee "$work/debug.log" -- "$build/holloway" --noreport --debug_port=0 \
    >"$work/debug.out" &
  local pid=$!
  for ((i = 0; i < 400; i++)); do
    port=$(sed -n 's/^debugger listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/debug.log" 2>/dev/null || true)
    [ -n "$port" ] && break
    sleep 0.025
  done
  if [ -z "$port" ] || ! exec {fd}<>"/dev/tcp/127.0.0.1/$port"; then
    echo "bench: $name: no debugger port to attach to" >&2
    wait "$pid" || true
    return 0
  fi
  dap_send() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1" >&"$fd"; }
  dap_send '{"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"bench"}}'
  dap_send '{"seq":2,"type":"request","command":"attach","arguments":{}}'
  [ -n "$file" ] && dap_send '{"seq":3,"type":"request","command":"setBreakpoints","arguments":{"source":{"path":"'"$dir/$file"'"},"breakpoints":[{"line":'"$line"'}]}}'
  dap_send '{"seq":4,"type":"request","command":"configurationDone"}'
  cat <&"$fd" >/dev/null &  # the client reads what the host sends
  local reader=$!
  wait "$pid" || echo "bench: $name failed" >&2
  exec {fd}>&-
  kill "$reader" 2>/dev/null || true
  if ! awk '/^debugger: client attached/ { attached = 1 } /^warm/ { exit !attached }' "$work/debug.log"; then
    echo "bench: $name: the client attached after the warm-up; sample dropped" >&2
    return 0
  fi
  out=$(cat "$work/debug.out")
  [ -n "$out" ] || return 0
  read -r _ passes _ secs _ proc _ main <<<"$out"
  record "${name}_fps" "$(awk -v p="$passes" -v s="$secs" 'BEGIN { printf "%.2f\n", p / s }')"
  record "${name}_proc_us" "$proc"
  record "${name}_main_us" "$main"
}
if [ "$only" != startup ]; then
  for ((round = 1; round <= rounds; round++)); do
    echo "debugger round $round of $rounds" >&2
    runs=(plain attached breakpoint)
    ((round % 2 == 0)) && runs=(breakpoint attached plain)
    for run in "${runs[@]}"; do
      case $run in
        plain) host debug_demo_plain "$work/demoloop" ;;
        attached) debug_frame debug_demo_attached "$work/demoloop" ;;
        # A breakpoint on a line that never runs again (the stage's first): the call hook's cost alone.
        breakpoint) debug_frame debug_demo_breakpoint "$work/demoloop" data/demo_stage.lua 1 ;;
      esac
    done
  done
fi

# ---- the report -------------------------------------------------------------------------------------------

# stats A [B]: "median min max" over the rounds of A, or of A/B per round.
stats() {
  awk -F, -v a="$1" -v b="${2:-}" '
    $2 == a { x[$1] = $3 } b != "" && $2 == b { y[$1] = $3 }
    END {
      n = 0
      for (r in x) if (b == "") v[++n] = x[r]; else if (y[r] > 0) v[++n] = x[r] / y[r]
      if (n == 0) { print "nan nan nan"; exit }
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      m = (n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2)
      print m, v[1], v[n]
    }' "$raw"
}
# line LABEL FORMAT A [B]: LABEL, then the median with its range and the range's largest distance from the
# median in percent; FORMAT like %.2f; SCALE divides the figures shown (default 1).
line() {
  read -r m lo hi < <(stats "$3" "${4:-}")
  awk -v l="$1" -v f="$2" -v m="$m" -v lo="$lo" -v hi="$hi" -v s="${SCALE:-1}" 'BEGIN {
    if (m == "nan") { printf "%-62s (not measured)\n", l; exit }
    d = (m != 0 ? 100 * ((hi - m > m - lo) ? hi - m : m - lo) / m : 0)
    printf "%-62s " f "  (" f " to " f ", +-%.1f%%)\n", l, m / s, lo / s, hi / s, d }'
}

# Start-up rows: each game's time over the bare window's (per sample), and the medians in ms.
startup_rows() {
  echo "== start-up to the first picture shown ($starts samples a round; goals: demo 1.3, empty game with a sound file 1.15)"
  line "empty game over the bare SDL2+GL window" %.2f start_host_empty start_bare
  line "empty game with a sound file over the bare window (goal: 1.15)" %.2f start_host_sound start_bare
  line "demo game over the bare window (goal: 1.3)" %.2f start_host_demo start_bare
  line "  bare SDL2+GL window, ms" %.0f start_bare
  line "  empty game, ms" %.0f start_host_empty
  line "  empty game with a sound file, ms" %.0f start_host_sound
  line "  demo game, ms" %.0f start_host_demo
}

# frame_rows LABEL A B [GOAL]: CPU per pass (process and main thread) and the frame rate of A over B.
frame_rows() {
  line "$1: process CPU per pass${4:+ (goal: $4)}" %.2f "$2_proc_us" "$3_proc_us"
  line "  main-thread CPU per pass" %.2f "$2_main_us" "$3_main_us"
  line "  frame rate" %.2f "$2_fps" "$3_fps"
}

echo
echo "Medians of $rounds alternating rounds, with their range; raw figures in $raw"
startup_rows
[ "$only" = startup ] && exit 0
echo "== frames: host over the bare SDL2+GL loop (CPU per pass: 1.00 is the native cost; frame rate: 1.00 is the native rate)"
frame_rows "empty frame loop" host_empty bare_empty
frame_rows "10,000 quads via gl.Begin/Color/Vertex/End" host_quads bare_quads "frame rate at least 0.95"
SCALE=1 line "  host: empty pass, process CPU us" %.0f host_empty_proc_us
SCALE=1 line "  host: 10,000 quads pass, process CPU us" %.0f host_quads_proc_us
echo "== text: 1000 Text_Make texts against 1000 LÖVE Text objects (goal: main thread at most 1.0)"
line "1000 texts: main-thread CPU per pass, host over LÖVE" %.2f host_text_main_us love_text_main_us
line "  process CPU per pass, host over LÖVE" %.2f host_text_proc_us love_text_proc_us
line "  frame rate, host over LÖVE" %.2f host_text_fps love_text_fps
line "  host: main-thread CPU per pass, us" %.0f host_text_main_us
line "  LÖVE: main-thread CPU per pass, us" %.0f love_text_main_us
echo "== input queries: ns per call in a script loop, host over LÖVE (goal: at most 1.0)"
for row in "IsKeyDownFrame('a') over love.keyboard.isDown('a'):key_a" \
           "IsKeyDownFrame('arrow_left') over love.keyboard.isDown('left'):key_arrow" \
           "WasKeyPressed_Frame('a') over love.keyboard.isDown('a'):pressed_a" \
           "GetMouseX() over love.mouse.getX():mouse_x" "GetMouseY() over love.mouse.getY():mouse_y"; do
  IFS=: read -r label name <<<"$row"
  line "$label" %.2f "host_query_$name" "love_query_$name"
  line "  host, ns per call" %.1f "host_query_$name"
  line "  LÖVE, ns per call" %.1f "love_query_$name"
done
if [ -n "$lua51_build" ]; then
  echo "== Lua 5.1 (the reference VM) over LuaJIT, the same games"
  frame_rows "empty frame loop" host_empty_lua51 host_empty
  frame_rows "demo game" host_demo_lua51 host_demo
  frame_rows "1000 texts" host_text_lua51 host_text
fi
echo "== recording and development mode (the black box is on by default; goal: within 1%)"
frame_rows "empty frame loop, black box on over off" host_empty host_empty_noblackbox
frame_rows "empty frame loop, --record over black box off" host_empty_record host_empty_noblackbox
frame_rows "demo game, black box on over off" host_demo host_demo_noblackbox
frame_rows "demo game, --record over black box off" host_demo_record host_demo_noblackbox
echo "   (--dev: development mode limits the frame rate, so its CPU per pass is the figure)"
line "empty frame loop, --dev over black box on: process CPU per pass" %.2f host_empty_dev_proc_us host_empty_proc_us
line "  main-thread CPU per pass" %.2f host_empty_dev_main_us host_empty_main_us
line "demo game, --dev over black box on: process CPU per pass" %.2f host_demo_dev_proc_us host_demo_proc_us
line "  main-thread CPU per pass" %.2f host_demo_dev_main_us host_demo_main_us
line "demo game frame rate, passes/s (black box on)" %.0f host_demo_fps
line "black box per pass (pass time + mouse move), ns" %.1f BM_BlackBoxPass
read -r bb _ < <(stats BM_BlackBoxPass)
read -r empty_us _ < <(stats host_empty_main_us)
awk -v bb="$bb" -v us="$empty_us" 'BEGIN {
  printf "%-62s %.3f%%\n", "  as a share of an empty pass'"'"'s main-thread CPU", (us > 0 ? bb / (us * 10) : 0) }'
line "headless replay of 600 demo passes (fixed step), passes/s" %.0f replay_demo_600_pps
line "  the whole replay with start-up, s" %.2f replay_demo_600_s
echo "== the frame profile (CPU per pass on over off; goal: at most 1.05 with --profile, about 1 when off)"
frame_rows "demo game, --profile (trace and samples) over off" host_demo_profile host_demo
frame_rows "demo game, the overlay shown over off" host_demo_overlay host_demo
frame_rows "10,000 quads, the overlay shown (gl calls counted) over off" host_quads_overlay host_quads
[ -z "$lua51_build" ] ||
  frame_rows "demo game on Lua 5.1, --profile (the hook sampler) over off" host_demo_lua51_profile host_demo_lua51
frame_rows "empty frame loop, 100 zones a pass (profiling off) over none" host_zones_off host_empty
echo "== the language"
line "continue against if/else, LuaJIT (about 1: no cost)" %.2f continue_luajit ifelse_luajit
line "continue against if/else, Lua 5.1 (about 1: no cost)" %.2f continue_lua51 ifelse_lua51
line "Lua 5.1 time over LuaJIT time (the loop with continue)" %.1f continue_lua51 continue_luajit
for kernel in sum array global pairs; do
  line "LuaJIT hook check, $kernel loop: with over without (about 1)" %.2f "hookcheck_$kernel" "nohookcheck_$kernel"
done
echo "== gl calls: ns per call, and the cost over the same GL call made from C"
echo "   (gl: under LuaJIT the compiled fast path; C path: the library's C functions it falls back to)"
for row in "gl.Color(r, g, b, a):Color:2" "gl.Vertex(x, y):Vertex:2" "gl.Enable('BLEND'):Enable:2" \
           "gl.Begin('QUADS') + gl.End():BeginEnd:1.5"; do
  IFS=: read -r label name goal <<<"$row"
  SCALE=1000 line "$label, ns" %.1f "BM_Gl$name"
  line "  gl over C (goal: at most $goal under LuaJIT)" %.2f "BM_Gl$name" "BM_C$name"
  line "  C path over C" %.2f "BM_CPath$name" "BM_C$name"
  line "  minimal Lua C function over C" %.2f "BM_Minimal$name" "BM_C$name"
done
line "name lookup of all 587 names: linear scan over hashed" %.0f BM_LinearScanAllNames BM_LookupAllNames
line "gl.Vertex(x, y), calls counted (the frame profile) over not" %.2f BM_GlVertexCounted BM_GlVertex
line "  C path, counted over not" %.2f BM_CPathVertexCounted BM_CPathVertex
line "gl.Begin + gl.End, calls counted over not" %.2f BM_GlBeginEndCounted BM_GlBeginEnd
line "  C path, counted over not" %.2f BM_CPathBeginEndCounted BM_CPathBeginEnd
echo "== script machinery"
for prefix in "" lua51_; do
  [ -z "$prefix" ] || [ -n "$lua51_build" ] || continue
  vm=$([ -z "$prefix" ] && echo LuaJIT || echo "Lua 5.1")
  line "IsKeyDownFrame('a'): bound over a bare Lua C function, $vm" %.2f "${prefix}BM_BoundIsKeyDownFrame" "${prefix}BM_BareIsKeyDownFrame"
  line "Text:Move(x, y): bound over a bare Lua C function, $vm" %.2f "${prefix}BM_BoundTextMove" "${prefix}BM_BareTextMove"
  line "Text:Move(x, y): as scripts call it over the binding alone, $vm (goal: at most 1.05)" %.2f "${prefix}BM_ScriptTextMove" "${prefix}BM_PlainBindingTextMove"
  line "Text_SetColor(t, r, g, b, a): as scripts call it over the binding alone, $vm (goal: at most 1.05)" %.2f "${prefix}BM_ScriptTextSetColor" "${prefix}BM_PlainBindingTextSetColor"
done
SCALE=1000 line "PlaySound_Core with a cached sample, us" %.1f BM_CachedPlaySound
SCALE=1000000 line "F12 reload of a small game, ms" %.2f BM_Reload
line "F12 reload of the demo game (frames drawn between), ms (goal: 15)" %.1f demo_reload_ms
read -r first _ < <(stats demo_resident_first_kb)
read -r last _ < <(stats demo_resident_last_kb)
awk -v a="$first" -v b="$last" 'BEGIN {
  printf "%-62s %.0f kB after the first, %.0f kB after 200: growth %.0f kB\n", "resident memory over 200 demo reloads", a, b, b - a }'
echo "== the debugger (its own alternating rounds, the demo's frame loop)"
line "demo, a client attached and idle: frame rate over without (goal: 0.98 or more)" %.3f debug_demo_attached_fps debug_demo_plain_fps
line "  process CPU per pass over without" %.3f debug_demo_attached_proc_us debug_demo_plain_proc_us
line "demo, one breakpoint that is not hit: frame rate over without" %.3f debug_demo_breakpoint_fps debug_demo_plain_fps
line "  process CPU per pass over without" %.3f debug_demo_breakpoint_proc_us debug_demo_plain_proc_us
