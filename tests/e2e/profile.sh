#!/usr/bin/env bash
# The frame profile (headless, no X server): --profile writes Trace Event JSON with one frame zone per
# pass holding the callbacks' zones and the scripts' own, properly nested, with counters; the samples
# put a hot function's lines on top; --profile_frames keeps the last passes, also on a crash; unbalanced
# zones are script errors at their line; without the flag the zone functions do nothing.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export XAUTHORITY=/nonexistent ALSOFT_DRIVERS=
CHECK="$ROOT/tests/profile"

# The hot function is lines 2-8; the zones come from Profile_Begin/End and Profile. One zone name holds
# quotes, a line feed, a zero byte and a byte that is not UTF-8: it must not break the file.
game_file stage.lua <<'LUA'
local function hot(n)
  local s = 0
  for i = 1, n do
    s = s + math.sin(i) * math.cos(i + s)
  end
  return s
end
local passes, sum = 0, 0
display_list = GlListID()  -- kept alive: one display list in every pass
function UI_Loop(ms)
  passes = passes + 1
  Profile_Begin("physics")
  sum = sum + hot(tonumber(os.getenv("HOT_N") or 200000))
  Profile_End()
  if passes == tonumber(os.getenv("FAIL_AT") or -1) then error("failed on purpose") end
end
function render()
  local n = Profile("draw scene", function(a, b)
    gl.Color(1, 1, 1)
    gl.Rect(0, 0, 10, 10)
    gl.Begin("LINES") gl.Vertex(0, 0) gl.Vertex(5, 5) gl.End()
    return a + b
  end, 1, 2)
  assert(n == 3, "Profile returns what the function returns")
  Profile_Begin('odd "name"\n\0\255 end')
  Profile_End()
end
LUA

## N passes: the trace parses, N frames each holding the callbacks and the script zones, counters.
start_host --headless --fixed_ms=16 --frames=40 --profile=out/trace.json
wait_exit 120
[ -d "$GAME/out" ] || true
expect_status 1  # the folder out/ does not exist: refused at start-up
grep -q "^Cannot write the profile out/trace.json: No such file or directory" "$LOG" || fail "no word of the unwritable profile"
mkdir -p "$GAME/out"
start_host --headless --fixed_ms=16 --frames=40 --profile=out/trace.json
wait_exit 120
expect_status 0
expect_line "profile: wrote 40 passes to out/trace.json"
node "$CHECK/check_trace.js" "$GAME/out/trace.json" 40 render,UI_Loop,gcstep physics || fail "the trace is wrong"
node "$CHECK/check_trace.js" "$GAME/out/trace.json" 40 render "draw scene" || fail "the trace is wrong (Profile)"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const odd = t.filter((e) => e.ph === "X" && e.cat === "script" && e.name.startsWith("odd"));
  if (odd.length !== 40 || odd[0].name !== "odd \"name\"\n\u0000\ufffd end") { console.error(JSON.stringify(odd[0])); process.exit(1); }
  for (const host of ["events", "draw", "swap", "sound"])
    if (!t.some((e) => e.ph === "X" && e.cat === "host" && e.name === host)) { console.error("no zone " + host); process.exit(1); }
  const primitives = t.filter((e) => e.ph === "C" && e.name === "gl primitives");
  if (!primitives.every((c) => c.args.count >= 2)) { console.error("gl primitives: " + JSON.stringify(primitives[1])); process.exit(1); }
  // Each pass draws a rectangle (gl.Rect: not counted as a draw call) and a line (gl.Begin: one); six gl
  // calls in all (Color, Rect, Begin, Vertex, Vertex, End), each counted once whichever path it takes.
  const draws = t.filter((e) => e.ph === "C" && e.name === "gl draw calls").map((c) => c.args.count);
  if (draws.length !== 40 || !draws.every((n) => n === 1)) { console.error("gl draw calls: " + draws.join(",")); process.exit(1); }
  const calls = t.filter((e) => e.ph === "C" && e.name === "gl calls").map((c) => c.args.count);
  if (calls.length !== 40 || !calls.every((n) => n === 6)) { console.error("gl calls: " + calls.join(",")); process.exit(1); }
  const lists = t.filter((e) => e.ph === "C" && e.name === "display lists");
  if (!lists.every((c) => c.args.count === 1)) { console.error("display lists: " + JSON.stringify(lists)); process.exit(1); }
' "$GAME/out/trace.json" || fail "the script-given zone name or the host zones are wrong in the trace"
node "$CHECK/check_folded.js" "$GAME/out/trace.folded" data/stage.lua 2 8 0.5 || fail "the hot function is not on top of the samples"

## --profile_frames: only the last passes, written at the end, and on a crash beside the dump.
start_host --headless --fixed_ms=16 --frames=40 --profile=out/ring.json --profile_frames=10
wait_exit 120
expect_status 0
node "$CHECK/check_trace.js" "$GAME/out/ring.json" 10 render,UI_Loop,gcstep physics || fail "the kept passes are wrong"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const passes = t.filter((e) => e.ph === "C" && e.name === "pass").map((e) => e.args.number).join(",");
  if (passes !== "31,32,33,34,35,36,37,38,39,40") { console.error("passes kept: " + passes); process.exit(1); }
' "$GAME/out/ring.json" || fail "not the last ten passes"
HOT_N=1000 FAIL_AT=25 start_host --headless --fixed_ms=16 --frames=40 --profile=out/crash.json --profile_frames=10 --noreport
wait_exit 120
expect_status 1
expect_line "profile: wrote the profile up to the crash to out/crash.json"
node "$CHECK/check_trace.js" "$GAME/out/crash.json" 10 render,UI_Loop,gcstep physics || fail "the profile written on the crash is wrong"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const error = t.find((e) => e.ph === "i" && e.name === "script error");
  if (!error || !/failed on purpose/.test(error.args.detail)) { console.error("no script error event"); process.exit(1); }
' "$GAME/out/crash.json" || fail "the crash has no event in the profile"

## A frame-limit stop is an event of the profile written on the crash.
printf '%s\n' 'local n = 0' 'function UI_Loop() n = n + 1 if n == 3 then while true do end end end' > "$GAME/data/stage.lua"
start_host --headless --frames=10 --frame_limit_ms=300 --profile=out/stuck.json --noreport
wait_exit 60
expect_status 1
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const stop = t.find((e) => e.ph === "i" && e.name === "watchdog stop");
  if (!stop || !/data\/stage.lua:2: frame took longer than 300 ms/.test(stop.args.detail)) { console.error(JSON.stringify(stop)); process.exit(1); }
  if (t.filter((e) => e.name === "frame").length !== 2) { console.error("not the two passes before"); process.exit(1); }
' "$GAME/out/stuck.json" || fail "the watchdog's stop is not in the profile"

## The watchdog stops a stuck loop while the scripts are sampled (under Lua 5.1 the sampler and the watchdog
## share the one hook): the script catches the stop and runs a hot function in the same call. The stuck
## loop is sampled before the stop, the hot function after it, and both files are written.
game_file stage.lua <<'LUA'
local function hot(n)
  local s = 0
  for i = 1, n do s = (s * 7 + i) % 1000003 end
  return s
end
local done = false
function UI_Loop()
  if done then return end
  done = true
  local ok, err = pcall(function() while true do end end)
  print("stopped: " .. tostring(err))
  pcall(function()  -- (a further stop, on a slow machine, ends the hot part early)
    local t = os.clock()
    while os.clock() - t < 0.3 do hot(20000) end
  end)
end
LUA
start_host --headless --fixed_ms=16 --frames=3 --frame_limit_ms=600 --profile=out/watchdog.json
wait_exit 60
expect_status 0
expect_line "stopped: data/stage.lua:10: frame took longer than 600 ms"
grep -q "^profile: wrote the scripts' samples ([1-9][0-9]*) to out/watchdog.folded" "$LOG" || fail "no samples written"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  if (!t.some((e) => e.ph === "i" && e.name === "watchdog stop")) { console.error("no watchdog stop"); process.exit(1); }
' "$GAME/out/watchdog.json" || fail "the watchdog's stop is not in the profile"
node "$CHECK/check_folded.js" "$GAME/out/watchdog.folded" data/stage.lua 10 10 0.15 || fail "the stuck loop was not sampled"
node "$CHECK/check_folded.js" "$GAME/out/watchdog.folded" data/stage.lua 1 5 0.15 ||
  fail "the hot function after the watchdog's stop was not sampled"

## Unbalanced zones are script errors at their line, with or without a trace; balanced ones never are.
run_case() {  # run_case EXPECTED_LINE CODE FLAGS...
  local expected=$1 code=$2
  shift 2
  printf '%s\n' "$code" > "$GAME/data/stage.lua"
  start_host --headless --fixed_ms=16 --frames=5 --noreport "$@"
  wait_exit 60
  if [ -n "$expected" ]; then
    expect_status 1
    grep -qF -- "$expected" "$LOG" || fail "expected the error: $expected"
  else
    expect_status 0
  fi
}
run_case "data/stage.lua:3: Profile_End without an open zone" \
  $'function UI_Loop()\n  Profile_Begin("a") Profile_End()\n  Profile_End()\nend' --profile=out/e.json
run_case "data/stage.lua:2: zone 'left open' (Profile_Begin) is still open when render returns" \
  $'function render()\n  Profile_Begin("left open")\nend' --profile_overlay
run_case "data/stage.lua:2: the function given to Profile('outer') closed a zone it did not open" \
  $'function UI_Loop()\n  Profile("outer", function() Profile_End() end)\nend' --frame_budget_ms=1000
run_case "data/stage.lua:3: the function given to Profile('outer') left a zone open" \
  $'function UI_Loop()\n  local f = function() Profile_Begin("inner") end\n  Profile("outer", f)\nend' --profile=out/e.json
run_case "bad argument #1 to 'Profile_Begin' (string expected, got no value)" \
  $'function UI_Loop() Profile_Begin() end' --profile=out/e.json
run_case "bad argument #2 to 'Profile' (function expected, got nil)" \
  $'function UI_Loop() Profile("x") end'
run_case "" $'function UI_Loop()\n  Profile_End() Profile_Begin("not recorded")\nend'  # no profile: nothing is checked
run_case "" $'function UI_Loop() assert(Profile("x", function(a) return a end, 7) == 7) Profile_Begin("y") Profile_End() end' --profile=out/e.json

## frame_budget_ms: a pass over the budget logs one line with its pass and its three costliest zones (by
## their own time: the busy zone's, not also the UI_Loop around it).
printf '%s\n' 'function UI_Loop() Profile_Begin("busy") local t = os.clock() while os.clock() - t < 0.03 do end Profile_End() end' > "$GAME/data/stage.lua"
start_host --headless --frames=5 --frame_budget_ms=2.5
wait_exit 60
expect_status 0
grep -qE '^profile: pass 4 took [0-9.]+ ms \(budget 2\.50 ms\): [^,]+ [0-9.]+ ms, [^,]+ [0-9.]+ ms, [^,]+ [0-9.]+ ms$' "$LOG" ||
  fail "no budget line for pass 4 naming three zones"
grep -E '^profile: pass 4 ' "$LOG" | grep -qE '\): busy [0-9.]+ ms, ' || fail "the busy zone is not the costliest"
if grep -E '^profile: pass 4 ' "$LOG" | grep -qE 'UI_Loop [0-9]{2}'; then fail "UI_Loop counted with the zone inside it"; fi

## LuaJIT's jit.* modules of the built VM are found by require in the host too.
printf '%s\n' 'if jit then assert(require("jit.p").start and require("jit.v").on, "jit modules") print("jit modules found") end' \
  'function UI_Loop() end' > "$GAME/data/stage.lua"
start_host --headless --frames=2
wait_exit 60
expect_status 0
if "$HOST" --help 2>/dev/null | grep -q LuaJIT || grep -q 'luajit' <<<"$(strings "$HOST" | grep -m1 -i 'LuaJIT 2')"; then
  expect_line "jit modules found"
fi
