#!/usr/bin/env bash
# The scripts' zones kept whole and bounded (headless, no X server): an error inside Profile(name, f) or
# inside a Profile_Begin/Profile_End pair ends the zones it leaves, caught by a pcall or not, so the same
# script runs alike with and without a profile (and a coroutine still yields across pcall); argument
# errors name the function also through pcall; past 4096 zone names the new ones share "(other zones)";
# a pass keeps at most 20000 zones and the passes kept for --profile_frames at most 32 MB, each cap said
# once; the folded stacks name the functions (a tail call apart) and the gl functions, with over a
# thousand samples a second of the scripts' time.
source "$(dirname "$0")/lib.sh" "$1"
unset DISPLAY WAYLAND_DISPLAY
export XAUTHORITY=/nonexistent ALSOFT_DRIVERS=
CHECK="$ROOT/tests/profile"

## Caught errors inside zones: every zone they left is ended where the error left it, whatever records.
game_file stage.lua <<'LUA'
local passes = 0
local function fails() error("failed on purpose") end
function UI_Loop()
  passes = passes + 1
  Profile_Begin("outer")
  assert(not pcall(Profile, "step", fails))
  assert(not pcall(function() Profile_Begin("pair") fails() Profile_End() end))
  assert(not xpcall(function() Profile("inner", function() Profile_Begin("deep") fails() end) end, tostring))
  local ok, err = pcall(pcall)  -- the protected calls' own errors are Lua's
  assert(not ok and err:find("bad argument #1 to"), err)
  assert(select("#", pcall(function() return 1, nil, 3 end)) == 4, "pcall returns every result")
  if jit then  -- a coroutine yields across LuaJIT's pcall and xpcall
    local co = coroutine.wrap(function()
      local ok = pcall(function() coroutine.yield(1) error("failed on purpose") end)
      xpcall(function() coroutine.yield(2) end, print)
      return ok
    end)
    assert(co() == 1 and co() == 2 and co() == false, "yields across pcall")
  end
  Profile_End()  -- ends "outer"
  if passes == 3 then print("three passes") end
end
function render()
  Profile("draw", print, "drawn")
end
LUA
for flags in "" --profile=trace.json --profile_overlay --frame_budget_ms=1000; do
  start_host --headless --fixed_ms=16 --frames=3 $flags
  wait_exit 60
  expect_status 0
  expect_line "three passes"
done
start_host --headless --fixed_ms=16 --frames=3 --profile=trace.json
wait_exit 60
expect_status 0
node "$CHECK/check_trace.js" "$GAME/trace.json" 3 UI_Loop,render outer || fail "the trace is wrong"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const zones = t.filter((e) => e.ph === "X");
  const inside = (a, b) => a.ts >= b.ts - 0.0005 && a.ts + a.dur <= b.ts + b.dur + 0.0005;
  for (const outer of zones.filter((z) => z.name === "outer")) {
    for (const name of ["step", "pair", "inner", "deep"])
      if (!zones.some((z) => z.name === name && inside(z, outer))) { console.error(name + " not inside outer"); process.exit(1); }
  }
' "$GAME/trace.json" || fail "the zones left by errors are not inside the zone around them"

## The error reaches the callback: the zones end with it; the message and its line are the error'\''s.
printf '%s\n' 'function UI_Loop()' '  Profile("step", function() Profile_Begin("pair") error("failed on purpose") end)' 'end' \
  > "$GAME/data/stage.lua"
for flags in "" --profile=trace.json; do
  start_host --headless --fixed_ms=16 --frames=3 --noreport $flags
  wait_exit 60
  expect_status 1
  grep -q "data/stage.lua:2: failed on purpose" "$LOG" || fail "not the script's own error ($flags)"
  grep -q "still open" "$LOG" && fail "a zone the error left is reported open ($flags)"
done

## Argument errors name the function, also through pcall, at the calling line; a zone opened through pcall
## is the script's, at its line.
run_case() {  # run_case EXPECTED CODE
  printf '%s\n' "$2" > "$GAME/data/stage.lua"
  start_host --headless --fixed_ms=16 --frames=2 --noreport --profile=trace.json
  wait_exit 60
  expect_status 1
  grep -qF -- "$1" "$LOG" || fail "expected the error: $1"
}
run_case "data/stage.lua:2: bad argument #1 to 'Profile_Begin' (string expected, got nil)" \
  $'function UI_Loop()\n  local ok, e = pcall(Profile_Begin, nil) error(e, 0)\nend'
run_case "data/stage.lua:2: bad argument #1 to 'Profile' (string expected, got table)" \
  $'function UI_Loop()\n  local ok, e = pcall(Profile, {}, print) error(e, 0)\nend'
run_case "data/stage.lua:2: bad argument #2 to 'Profile' (function expected, got no value)" \
  $'function UI_Loop()\n  Profile("x")\nend'
run_case "data/stage.lua:2: zone 'kept' (Profile_Begin) is still open when UI_Loop returns" \
  $'function UI_Loop()\n  pcall(Profile_Begin, "kept")\nend'

## More than 4096 names: the later new ones share one name; the run ends normally.
printf '%s\n' 'function UI_Loop() for i = 1, 5000 do Profile_Begin("enemy " .. i) Profile_End() end end' > "$GAME/data/stage.lua"
start_host --headless --fixed_ms=16 --frames=2 --profile=trace.json
wait_exit 60
expect_status 0
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const script = t.filter((e) => e.ph === "X" && e.cat === "script").map((e) => e.name);
  const named = new Set(script.filter((n) => n.startsWith("enemy ")));
  const other = script.filter((n) => n === "(other zones)").length;
  if (!named.has("enemy 4000") || named.has("enemy 5000") || named.size + other / 2 !== 5000 || other === 0) {
    console.error(`names ${named.size}, (other zones) ${other}`); process.exit(1);
  }
' "$GAME/trace.json" || fail "the names past the table's size are not '(other zones)'"

## A pass keeps at most 20000 zones, the passes kept for --profile_frames at most 32 MB (about 68 passes of
## 20000 zones); the log says each once; the kept passes are whole.
printf '%s\n' 'function UI_Loop() for i = 1, 30000 do Profile_Begin("z") Profile_End() end end' > "$GAME/data/stage.lua"
start_host --headless --fixed_ms=16 --frames=80 --profile=trace.json --profile_frames=80
wait_exit 120
expect_status 0
[ "$(grep -c "^profile: pass [0-9]* has more than 20000 zones" "$LOG")" = 1 ] || fail "the zones' cap is not said once"
[ "$(grep -c "^profile: the kept passes hold more than 32 MB; fewer than the last 80 passes are kept" "$LOG")" = 1 ] ||
  fail "the kept passes' cap is not said once"
kept=$(sed -n 's/^profile: wrote \([0-9]*\) passes to trace.json$/\1/p' "$LOG")
[ -n "$kept" ] && [ "$kept" -ge 60 ] && [ "$kept" -lt 80 ] || fail "kept $kept passes"
node "$CHECK/check_trace.js" "$GAME/trace.json" "$kept" UI_Loop z || fail "the capped trace is wrong"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const zones = t.filter((e) => e.ph === "X").sort((a, b) => a.ts - b.ts);
  const frames = zones.filter((z) => z.name === "frame");
  const counts = frames.map((f) => zones.filter((z) => z.ts >= f.ts - 0.0005 && z.ts + z.dur <= f.ts + f.dur + 0.0005).length);
  if (!counts.every((n) => n === 20000)) { console.error("zones a pass: " + counts.join()); process.exit(1); }
' "$GAME/trace.json" || fail "not the capped number of zones a pass"

## The folded stacks name the functions: a hot global function, a hot local one called by name, and the gl
## function a hot loop of gl calls spends its time in.
game_file stage.lua <<'LUA'
local function spin(n)
  local s = 0
  for i = 1, n do s = s + math.sin(i) end
  return s
end
function hot_global(n)
  local s = spin(n)
  return s
end
function UI_Loop()
  hot_global(300000)
end
function render()
  for i = 1, 20000 do gl.Color(1, 1, 1) end
end
if jit then jit.off(render) end  -- (compiled, the loop would take its samples at its own line)
print("vm " .. (jit and "luajit" or "lua51"))
function tail_global(n)
  return spin(n)  -- a tail call: the frame is spin's, not tail_global's
end
function gcstep()
  local s = tail_global(100000)
  return s
end
LUA
start_host --headless --fixed_ms=16 --frames=20 --profile=trace.json
wait_exit 120
expect_status 0
node "$CHECK/check_folded.js" "$GAME/trace.folded" data/stage.lua 1 5 0.3 spin || fail "the hot local function is not named"
grep -q "xpcall;data/stage.lua:gcstep:[0-9]*;data/stage.lua:function@1:3 " "$GAME/trace.folded" ||
  fail "a tail call is named after the function it left: $(grep gcstep "$GAME/trace.folded" | head -3)"
grep -q "data/stage.lua:UI_Loop:11;data/stage.lua:hot_global:7;data/stage.lua:spin:[0-9]* " "$GAME/trace.folded" ||
  fail "the callback and the global function are not named: $(head -3 "$GAME/trace.folded")"
# (Under LuaJIT gl.Color is a script function of the gl library's fast path; under Lua 5.1 a C function,
# whose time counts at the line that called it.)
if has_line "vm luajit"; then
  grep -q "data/stage.lua:render:14;gl.Color" "$GAME/trace.folded" ||
    fail "the gl function is not named: $(grep render "$GAME/trace.folded" | head -3)"
fi
# At least a thousand samples a second of the scripts' time is asked for; half of it is the bar (a loaded
# machine delays the sampler's thread).
node -e '
  const fs = require("fs");
  const t = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
  const ms = t.filter((e) => e.ph === "X" && e.cat === "callback").reduce((sum, e) => sum + e.dur / 1000, 0);
  const samples = fs.readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean)
    .reduce((sum, line) => sum + Number(line.slice(line.lastIndexOf(" ") + 1)), 0);
  console.log(`${samples} samples in ${ms.toFixed(1)} ms of the scripts`);
  if (samples < ms / 2) process.exit(1);
' "$GAME/trace.json" "$GAME/trace.folded" || fail "too few samples"
grep -qE '(^|;)gl:[0-9]' "$GAME/trace.folded" && fail "a gl frame without its function: $(grep -E '(^|;)gl:[0-9]' "$GAME/trace.folded" | head -1)"
echo "profile zones: all passed"
