#!/usr/bin/env bash
# Benchmarks, printed as ratios measured in this one run. Every comparison runs in several alternating rounds
# (the host, then its baseline, then the host again, ...), so a busy spell of the machine hits both sides;
# each line prints the median ratio of the rounds with its range. The raw figures of every round are kept
# in BUILD/bench/results.csv (round,measure,value).
#   bench/run.sh BUILD
#   BENCH_ROUNDS=5 (rounds), BENCH_SECONDS=2 (seconds per frame-loop sample)
#   BENCH_ONLY=startup: only the start-up rows (the bare window, the empty game, the demo game, one after
#   the other in each round), e.g. BENCH_ONLY=startup BENCH_ROUNDS=15 bench/run.sh build
# The host's benchmarks open a window: without a display they run under xvfb-run.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${HOLLOWAY_BENCH_IN_X:-}" ]; then
  exec env HOLLOWAY_BENCH_IN_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" "$0" "$build"
fi
export ALSOFT_DRIVERS=null QUARN_VSYNC=0
rounds=${BENCH_ROUNDS:-5}
only=${BENCH_ONLY:-}
seconds=${BENCH_SECONDS:-2}
raw=$build/bench/results.csv
echo "round,measure,value" > "$raw"
work=$(mktemp -d "${TMPDIR:-/tmp}/holloway-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

record() { echo "$round,$1,$2" >> "$raw"; }  # record MEASURE VALUE (of the current round)

# ---- test games -----------------------------------------------------------------------------------------

# make_game DIR STAGE_LUA: a game folder with the framework script, the font and the given stage script.
make_game() {
  mkdir -p "$1/data" "$1/vantor"
  cp "$root/vantor/wrap.lua" "$1/vantor/"
  cp "$root/vavoreze.ttf" "$1/"
  printf '%s\n' "$2" > "$1/data/stage.lua"
}

# Frame-loop games: count passes for $seconds, print "passes N seconds S" and exit.
loop_tail='
local elapsed, passes = 0, 0
function UI_Loop(ms)
  passes = passes + 1
  elapsed = elapsed + ms
  if elapsed >= '"$seconds"' * 1000 then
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
# Start-up games: leave after the first frame.
make_game "$work/first" "function UI_Loop() TriggerExit() end"
mkdir -p "$work/demo" "$work/replay"
cp -r "$root/data" "$root/vantor" "$root/vavoreze.ttf" "$work/demo/"
cp -r "$root/data" "$root/vantor" "$root/vavoreze.ttf" "$work/replay/"  # the demo as it is, for the replay
mv "$work/demo/data/stage.lua" "$work/demo/data/demo_stage.lua"
cp -r "$work/demo" "$work/demoloop"
cat > "$work/demo/data/stage.lua" <<'LUA'
assert(loadfile("data/demo_stage.lua"))(...)
local loop = UI_Loop
function UI_Loop(ms) loop(ms) TriggerExit() end
LUA
# The demo game's frame loop for $seconds (its title screen, with the fireflies).
cat > "$work/demoloop/data/stage.lua" <<LUA
assert(loadfile("data/demo_stage.lua"))(...)
local loop = UI_Loop
local elapsed, passes = 0, 0
function UI_Loop(ms)
  loop(ms)
  passes = passes + 1
  elapsed = elapsed + ms
  if elapsed >= $seconds * 1000 then
    print(("passes %d seconds %.3f"):format(passes, elapsed / 1000))
    TriggerExit()
  end
end
LUA
# A 600-pass session of the demo game at a fixed 16 ms step: start a run, walk right, then up.
{
  printf 'holloway-recording 1\nvm %s\nseed 4242\nfixed_ms 16\nsize 1024 768\narg demo\n' \
    "$("$build/holloway-lua" -e 'print(jit and "luajit" or "lua51")' 2>/dev/null || echo luajit)"
  printf 'p 30\nk 13 press 0 480 13\np 31\nk 13 release 0 496 13\n'
  printf 'p 100\nk 166 press 0 1600 0\np 300\nk 166 release 0 4800 0\nk 168 press 0 4800 0\n'
  printf 'p 450\nk 168 release 0 7200 0\nend 600\n'
} > "$work/demo600.rec"

# The frame profile's games: the empty loop with 100 script zones a pass (run with profiling off, where the
# zone functions do nothing).
make_game "$work/zones" "$loop_tail
local loop = UI_Loop
function UI_Loop(ms)
  for i = 1, 100 do Profile_Begin('zone') Profile_End() end
  loop(ms)
end"

# ---- measures (each prints one number) -------------------------------------------------------------------

passes_per_second() { awk '/^passes/ { printf "%.2f\n", $2 / $4 }'; }
# Frame rates are measured with glibc's heap kept from shrinking after every frame. By default glibc gives the
# top of the heap back to the system when a large block is freed, unless the process's earlier allocations
# raised its thresholds: Mesa frees such a block every frame of the quad loop, and the bare loop (which
# allocates almost nothing before it) then spends two thirds of its time faulting the pages in again, while
# the host (whose start-up happens to raise the thresholds) does not. The same setting for both compares the calls.
steady_heap=glibc.malloc.trim_threshold=67108864
host_rate() {
  local dir=$1; shift
  (cd "$dir" && GLIBC_TUNABLES=$steady_heap "$build/holloway" --noreport "$@" 2>&1) | passes_per_second
}
bare_rate() { GLIBC_TUNABLES=$steady_heap "$build/bench/bench_bare_loop" "$@" | passes_per_second; }
millis() {  # wall time of a command in ms
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000)) | awk '{ printf "%.1f\n", $1 / 1000 }'
}
host_first_frame() { (cd "$1" && millis "$build/holloway" --noreport); }

# Google Benchmark rows as real nanoseconds per iteration (the call rows make 1000 calls an iteration).
gbench_ns() {
  "$@" --benchmark_min_time=0.2 --benchmark_format=csv 2>/dev/null | grep '^"BM_\|^BM_' | tr -d '"' |
    awk -F, '{ f = ($5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : $5 == "s" ? 1e9 : 1); print $1, $3 * f }'
}

# The frame-rate runs (each records one figure of the current round).
frame_empty_on() { record host_empty "$(host_rate "$work/empty")"; }
frame_bare_empty() { record bare_empty "$(bare_rate "$seconds")"; }
frame_empty_off() { record host_empty_noblackbox "$(host_rate "$work/empty" --noblackbox)"; }
frame_empty_record() { record host_empty_record "$(host_rate "$work/empty" --record="$work/empty.rec")"; }
frame_demo_on() { record host_demo "$(host_rate "$work/demoloop")"; }
frame_demo_off() { record host_demo_noblackbox "$(host_rate "$work/demoloop" --noblackbox)"; }
frame_demo_record() { record host_demo_record "$(host_rate "$work/demoloop" --record="$work/demo.rec")"; }
# The frame profile's runs: the demo profiled (trace and samples) and with the overlay shown, and the
# zone functions with profiling off.
frame_demo_profile() { record host_demo_profile "$(host_rate "$work/demoloop" --profile="$work/demo-profile.json")"; }
frame_demo_overlay() { record host_demo_overlay "$(host_rate "$work/demoloop" --profile_overlay)"; }
frame_zones_off() { record host_zones_off "$(host_rate "$work/zones")"; }

# ---- the rounds -------------------------------------------------------------------------------------------

for ((round = 1; round <= rounds; round++)); do
  echo "round $round of $rounds" >&2
  # Start-up to the first frame: the bare window, the empty game and the demo game, one after the other.
  record start_bare "$(millis "$build/bench/bench_bare_loop" --frames 1)"
  record start_host_empty "$(host_first_frame "$work/first")"
  record start_host_demo "$(host_first_frame "$work/demo")"
  [ "$only" = startup ] && continue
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
  # The frame-rate runs of one round, in reverse order every other round, so that no variant always runs
  # first (right after the start-up rows) or last.
  runs=(empty_on bare_empty empty_off empty_record demo_on demo_off demo_record)
  ((round % 2 == 0)) && runs=(demo_record demo_off demo_on empty_record empty_off bare_empty empty_on)
  for run in "${runs[@]}"; do "frame_$run"; done
  profile_runs=(demo_profile demo_overlay zones_off)
  ((round % 2 == 0)) && profile_runs=(zones_off demo_overlay demo_profile)
  for run in "${profile_runs[@]}"; do "frame_$run"; done
  # Passes per second without the start-up: the whole replay less a replay of its first pass only.
  ms=$(cd "$work/replay" && millis env -u DISPLAY "$build/holloway" --noreport --headless --replay="$work/demo600.rec")
  ms1=$(cd "$work/replay" && millis env -u DISPLAY "$build/holloway" --noreport --headless --replay="$work/demo600.rec" --frames=1)
  record replay_demo_600_pps "$(awk -v ms="$ms" -v ms1="$ms1" 'BEGIN { printf "%.1f\n", 599000 / (ms - ms1) }')"
  record replay_demo_600_s "$(awk -v ms="$ms" 'BEGIN { printf "%.2f\n", ms / 1000 }')"
  record host_quads "$(host_rate "$work/quads")"
  record bare_quads "$(bare_rate --quads "$seconds")"
  while read -r name ns; do record "$name" "$ns"; done < <(gbench_ns "$build/bench/bench_gl")
  while read -r name ns; do record "$name" "$ns"; done < <(HOLLOWAY_ROOT=$root gbench_ns "$build/bench/bench_host")
  # The demo's reload time every round; its memory over 200 reloads in the first round only.
  reloads=$([ "$round" = 1 ] && echo 200 || echo 20)
  HOLLOWAY_ROOT=$root "$build/bench/bench_host" --demo-reloads "$reloads" > "$work/reloads" 2>/dev/null
  record demo_reload_ms "$(awk '{ print $2 }' "$work/reloads" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
  if [ "$round" = 1 ]; then
    record demo_resident_first_kb "$(awk 'NR == 1 { print $3 }' "$work/reloads")"
    record demo_resident_last_kb "$(awk 'END { print $3 }' "$work/reloads")"
  fi
done

# ---- the debugger: its own rounds ---------------------------------------------------------------------------

# debug_rate DIR [BREAKPOINT_FILE LINE]: the frame rate with a client attached on the port (initialize,
# attach, a breakpoint if given, configurationDone, then idle until the game ends). --debug_wait makes the
# game count its passes only once the client is there.
debug_rate() {
  local dir=$1 file=${2:-} line=${3:-} port i fd
  (cd "$dir" && GLIBC_TUNABLES=$steady_heap exec "$build/holloway" --noreport --debug_port=0 --debug_wait \
    >"$work/debug.out" 2>"$work/debug.err") &
  local pid=$!
  for ((i = 0; i < 400; i++)); do
    port=$(sed -n 's/^debugger listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$work/debug.err")
    [ -n "$port" ] && break
    sleep 0.025
  done
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  dap_send() { printf 'Content-Length: %d\r\n\r\n%s' "${#1}" "$1" >&"$fd"; }
  dap_send '{"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"bench"}}'
  dap_send '{"seq":2,"type":"request","command":"attach","arguments":{}}'
  [ -n "$file" ] && dap_send '{"seq":3,"type":"request","command":"setBreakpoints","arguments":{"source":{"path":"'"$dir/$file"'"},"breakpoints":[{"line":'"$line"'}]}}'
  dap_send '{"seq":4,"type":"request","command":"configurationDone"}'
  cat <&"$fd" >/dev/null &  # the client reads what the host sends
  local reader=$!
  wait "$pid" || true
  exec {fd}>&-
  kill "$reader" 2>/dev/null || true
  passes_per_second <"$work/debug.out"
}
if [ "$only" != startup ]; then
  for ((round = 1; round <= rounds; round++)); do
    echo "debugger round $round of $rounds" >&2
    runs=(plain attached breakpoint)
    ((round % 2 == 0)) && runs=(breakpoint attached plain)
    for run in "${runs[@]}"; do
      case $run in
        plain) record debug_demo_plain "$(host_rate "$work/demoloop")" ;;
        attached) record debug_demo_attached "$(debug_rate "$work/demoloop")" ;;
        # A breakpoint on a line that never runs again (the stage's first): the call hook's cost alone.
        breakpoint) record debug_demo_breakpoint "$(debug_rate "$work/demoloop" data/demo_stage.lua 1)" ;;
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
# line LABEL FORMAT A [B]: LABEL, then the median with its range, FORMAT like %.2f; SCALE divides the
# figures shown (default 1).
line() {
  read -r m lo hi < <(stats "$3" "${4:-}")
  awk -v l="$1" -v f="$2" -v m="$m" -v lo="$lo" -v hi="$hi" -v s="${SCALE:-1}" \
    'BEGIN { printf "%-58s " f "  (" f " to " f ")\n", l, m / s, lo / s, hi / s }'
}

# Start-up rows: each game's time over the bare window's, per round; and the medians in ms.
startup_rows() {
  line "start-up to the first frame, empty game (time over bare)" %.2f start_host_empty start_bare
  line "start-up to the first frame, demo game (time over bare; goal: 1.3)" %.2f start_host_demo start_bare
  line "start-up of the bare SDL2+GL window, ms" %.0f start_bare
  line "start-up of the empty game, ms" %.0f start_host_empty
  line "start-up of the demo game, ms" %.0f start_host_demo
  read -r demo_ms _ < <(stats start_host_demo)
  read -r bare_ms _ < <(stats start_bare)
  awk -v d="$demo_ms" -v b="$bare_ms" 'BEGIN {
    printf "%-58s %.2f\n", "  demo game: its median over the bare window'"'"'s (goal: 1.3)", (b > 0 ? d / b : 0) }'
}

echo
echo "Medians of $rounds alternating rounds, with their range; raw figures in $raw"
if [ "$only" = startup ]; then
  startup_rows
  exit 0
fi
echo "== the language"
line "continue against if/else, LuaJIT (about 1: no cost)" %.2f continue_luajit ifelse_luajit
line "continue against if/else, Lua 5.1 (about 1: no cost)" %.2f continue_lua51 ifelse_lua51
line "Lua 5.1 time over LuaJIT time (the loop with continue)" %.1f continue_lua51 continue_luajit
for kernel in sum array global pairs; do
  line "LuaJIT hook check, $kernel loop: with over without (about 1)" %.2f "hookcheck_$kernel" "nohookcheck_$kernel"
done
echo "== frames (frame rate against the bare SDL2+GL loop; 1.00 is the native limit)"
line "empty frame loop (goal: at least 0.90)" %.2f host_empty bare_empty
line "10,000 quads via gl.Begin/Color/Vertex/End (goal: 0.95)" %.2f host_quads bare_quads
startup_rows
echo "== recording (the black box is on by default; --noblackbox turns it off; goal: within 1%)"
line "empty frame loop, black box on over off" %.3f host_empty host_empty_noblackbox
line "empty frame loop, --record over black box off" %.3f host_empty_record host_empty_noblackbox
line "demo game frame rate, passes/s (black box on)" %.0f host_demo
line "demo game, black box on over off" %.3f host_demo host_demo_noblackbox
line "demo game, --record over black box off" %.3f host_demo_record host_demo_noblackbox
line "black box per pass (pass time + mouse move), ns" %.1f BM_BlackBoxPass
read -r bb _ < <(stats BM_BlackBoxPass)
read -r empty_rate _ < <(stats host_empty)
awk -v bb="$bb" -v r="$empty_rate" 'BEGIN {
  printf "%-58s %.3f%%\n", "  as a share of an empty frame pass", bb * r / 1e7 }'
line "headless replay of 600 demo passes (fixed step), passes/s" %.0f replay_demo_600_pps
line "  the whole replay with start-up, s" %.2f replay_demo_600_s
echo "== the frame profile (frame time on over off; goal: at most 1.05 with --profile, about 1 when off)"
line "demo game, --profile (trace and samples) over off" %.3f host_demo host_demo_profile
line "demo game, the overlay shown over off" %.3f host_demo host_demo_overlay
line "empty frame loop, 100 zones a pass (profiling off) over none" %.3f host_empty host_zones_off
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
line "IsKeyDownFrame('a'): bound over a bare Lua C function" %.2f BM_BoundIsKeyDownFrame BM_BareIsKeyDownFrame
line "Text:Move(x, y): bound over a bare Lua C function" %.2f BM_BoundTextMove BM_BareTextMove
SCALE=1000 line "PlaySound_Core with a cached sample, us" %.1f BM_CachedPlaySound
SCALE=1000000 line "F12 reload of a small game, ms" %.2f BM_Reload
line "F12 reload of the demo game, ms (goal: 15)" %.1f demo_reload_ms
read -r first _ < <(stats demo_resident_first_kb)
read -r last _ < <(stats demo_resident_last_kb)
awk -v a="$first" -v b="$last" 'BEGIN {
  printf "%-58s %.0f kB after the first, %.0f kB after 200: growth %.0f kB\n", "resident memory over 200 demo reloads", a, b, b - a }'
echo "== the debugger (its own alternating rounds, the demo's frame loop)"
line "demo, a client attached and idle: rate over without (goal: 0.98 or more)" %.3f debug_demo_attached debug_demo_plain
line "demo, one breakpoint that is not hit: rate over without" %.3f debug_demo_breakpoint debug_demo_plain
