#!/usr/bin/env bash
# The crash path of the real host: the crash log, the dump file, the reporter's six parameters, the
# `report` flag (command line and settings file), resolved native traces, segmentation faults, failures
# inside the crash path, fatal flags, and the real reporter's report file.
source "$(dirname "$0")/lib.sh" "$1"

# A fake reporter, first on PATH, that records its parameters one per line.
mkdir -p "$GAME/bin" "$GAME/tmp"
cat > "$GAME/bin/reporter" <<EOF
#!/bin/sh
printf '%s\n' "\$@" > "$GAME/reporter-args.part" && mv "$GAME/reporter-args.part" "$GAME/reporter-args"
EOF
chmod +x "$GAME/bin/reporter"
# The host starts the reporter beside its own executable first: a copy of the host sits beside the fake one.
BUILT_HOST=$HOST
cp "$BUILT_HOST" "$GAME/bin/holloway"
HOST=$GAME/bin/holloway
export PATH="$GAME/bin:$PATH" TMPDIR="$GAME/tmp"
EXE_SIZE=$(stat -c %s "$HOST")
REENTRY="Error in crash handling somewhere, terminating extremely abruptly"

# Each run starts without a dump, a record of the reporter or a settings file.
fresh_run() { rm -rf "$GAME/tmp"/* "$GAME/reporter-args" "$GAME/vantor/settings"; }

wait_file() {
  local i
  for ((i = 0; i < 400; i++)); do [ -s "$1" ] && return 0; sleep 0.05; done
  fail "no file $1 appeared"
}

# The dump's path, from the log line that names it.
dump_path() { sed -n 's/^Wrote debug dump to //p' "$LOG"; }

# expect_reported FILE LINE: the dump exists and the reporter got exactly the six parameters.
expect_reported() {
  local dump
  dump=$(dump_path)
  [ -n "$dump" ] || fail "no dump was written"
  [ -f "$dump" ] || fail "the dump $dump does not exist"
  wait_file "$GAME/reporter-args"
  local expected
  expected=$(printf '%s\n' holloway "$dump" holloway-1.0 "$1" "$2" "$EXE_SIZE")
  [ "$(cat "$GAME/reporter-args")" = "$expected" ] ||
    fail "reporter parameters: $(tr '\n' '|' < "$GAME/reporter-args"), expected: $(tr '\n' '|' <<<"$expected")"
}

expect_not_reported() {
  expect_no_line "reporter"   # the spawner names the program before it starts it
  grep -q '^Wrote debug dump to ' "$LOG" && fail "a dump was written"
  expect_no_line "Failed to write file, aborting with a vengeance"
  [ -z "$(ls -A "$GAME/tmp")" ] || fail "files were left in TMPDIR: $(ls "$GAME/tmp")"
  [ ! -e "$GAME/reporter-args" ] || fail "the reporter was started"
}

# failed_check FILE EXPRESSION: sets $line to the line number of the one failed check of exactly this
# text in FILE.
failed_check() {
  local lines
  lines=$(grep -E "^Error at ${1//./\\.}:[0-9]+ - " "$LOG" |
    while IFS= read -r l; do [ "${l#* - }" = "$2" ] && echo "$l"; done)
  [ -n "$lines" ] && [ "$(wc -l <<<"$lines")" = 1 ] || fail "expected one failed check of '$2' in $1"
  line=$(sed -E 's/^Error at [^:]*:([0-9]+) - .*/\1/' <<<"$lines")
}

# The test game: prints what the stage chunk got; UI_Loop fails on its second call when "crash" is
# among the arguments, else asks to exit.
game_file stage.lua <<'LUA'
local args = { ... }
print("stage args: " .. table.concat(args, " ", 2))
local crash = false
for _, a in ipairs(args) do crash = crash or a == "crash" end
local pass = 0
function UI_Loop()
  pass = pass + 1
  if not crash then TriggerExit() elseif pass == 2 then error("the lantern broke") end
end
LUA

## A script error in UI_Loop: the crash log, the dump and the reporter's parameters.
fresh_run
start_host crash
wait_exit
expect_status 1
failed_check vantor/core/host.cpp 0
dump=$(dump_path)
expect_order "Crash" "data/stage.lua:8: the lantern broke" "Error at vantor/core/host.cpp:$line - 0" "" \
  "End of stack" "Stacktracing"
# Between "Stacktracing" and the empty line that ends the trace: only code addresses.
trace=$(sed -n '/^Stacktracing$/,/^$/p' "$LOG" | sed '1d;$d')
[ -n "$trace" ] || fail "the native trace has no addresses"
grep -qvE '^  [0-9a-f]{8,}$' <<<"$trace" && fail "a trace line is not an address: $trace"
expect_order "Stacktracing" "" "Wrote debug dump to $dump" "reporter"
[ "$(grep -c '^Wrote debug dump to ' "$LOG")" = 1 ] || fail "more than one dump"
# The dump holds the log texts, one per line, up to the line that names it, then the session's
# recording (the black box), which ends at the pass that crashed.
sed '/^Wrote debug dump to /,$d' "$LOG" | cmp -s - <(sed '/^holloway-recording 1$/,$d' "$dump") ||
  fail "the dump differs from the log before it"
[ "$(sed -n '/^holloway-recording 1$/,$p' "$dump" | tail -n 1)" = "end 2 crash" ] ||
  fail "the dump does not end with the recording of the two passes: $(tail -n 3 "$dump")"
expect_reported vantor/core/host.cpp "$line"

## The `report` flag: off on the command line or in the settings file; the command line wins; an option
## after a plain argument is the stage's, not a flag.
# arguments | settings file | reported?
while IFS='|' read -r args settings reported; do
  fresh_run
  [ -n "$settings" ] && printf '%b\n' "$settings" | game_file vantor/settings
  # shellcheck disable=SC2086
  start_host $args </dev/null
  wait_exit
  expect_status 1
  expect_line "End of stack"
  failed_check vantor/core/host.cpp 0
  if [ "$reported" = yes ]; then expect_reported vantor/core/host.cpp "$line"; else expect_not_reported; fi
done <<'CASES'
--noreport crash||no
crash|   noreport   # no reports from this machine|no
--report crash|noreport|yes
--noreport crash --report|report|no
CASES
expect_line "stage args: crash --report"

fresh_run
start_host level1 --report
wait_exit
expect_status 0
expect_line "stage args: level1 --report"

## Fatal flags, on the command line or in the settings file: the text after a leading "no" is named,
## the check fails during start-up, and the crash is reported like any other.
# arguments | settings file | logged before the check | failed check
while IFS='|' read -r args settings before expression; do
  fresh_run
  [ -n "$settings" ] && printf '%b\n' "$settings" | game_file vantor/settings
  # shellcheck disable=SC2086
  start_host $args </dev/null
  wait_exit
  expect_status 1
  failed_check vantor/args.cpp "$expression"
  [ -n "$before" ] && expect_order "$before" "Error at vantor/args.cpp:$line - $expression"
  expect_no_line "stage args: "
  expect_reported vantor/args.cpp "$line"
done <<'CASES'
--nonsense||Invalid commandline argument nsense|0
--=1||Invalid commandline argument =1|0
|addr2line\nbogus  # not a flag of the host|Invalid commandline argument bogus|0
--report=yes|||!eq || string(eq) == "true" || string(eq) == "false"
--noreport=true|||!eq || !isBoolNo
CASES

## --addr2line: the trace names host functions with source lines relative to the repository root.
fresh_run
start_host --addr2line crash
wait_exit
expect_status 1
failed_check vantor/core/host.cpp 0
expect_order "End of stack" "Stacktracing"
for pattern in \
  '^  PrintDebugStack\(\) - vantor/debug\.cpp:[0-9]+' \
  '^  HandleCrash\(char const\*, int\) - vantor/debug\.cpp:[0-9]+' \
  "^  RunGame\(.*\) - vantor/core/host\.cpp:$line( \(discriminator [0-9]+\))?\$" \
  '^  main - game/main\.cpp:[0-9]+'; do
  grep -qE "$pattern" "$LOG" || fail "no trace line matching: $pattern"
done
expect_no_line "Couldn't call addr2line"
expect_no_line "Couldn't call c++filt"
[ ! -e "$GAME/addr2linetmp.txt" ] && [ ! -e "$GAME/cppfilttmp.txt" ] || fail "the trace tools' files remain"
expect_reported vantor/core/host.cpp "$line"

## A segmentation fault (a script writing through a bad pointer with LuaJIT's ffi) takes the crash path
## without a native trace.
game_file stage.lua <<'LUA'
local ok, ffi = pcall(require, "ffi")
if not ok then print("no ffi in this VM"); function UI_Loop() TriggerExit() end; return end
local pass = 0
function UI_Loop() pass = pass + 1; if pass == 2 then ffi.cast("int *", 16)[0] = 1 end end
LUA
fresh_run
start_host
wait_exit
if has_line "no ffi in this VM"; then
  echo "segmentation fault through a script: not reachable without ffi (see the unit tests)"
else
  expect_status 1
  failed_check vantor/os.cpp 0
  expect_order "Error at vantor/os.cpp:$line - 0" "" "End of stack" "Wrote debug dump to $(dump_path)"
  expect_no_line "Stacktracing"
  expect_no_line "Crash"
  expect_reported vantor/os.cpp "$line"
fi

## A check that fails inside the crash path: its own failure, then exactly one re-entry line, no second
## report. The reporter cannot be started; the executable is gone.
game_file stage.lua <<'LUA'
function UI_Loop()
  print("ready")
  local go = io.open("go")
  if go then go:close(); error("the lantern broke") end
end
LUA
nested_case() {  # $1: which; sets up the run and starts the host
  case "$1" in
    no-reporter)  # none beside the host, none on PATH
      mkdir -p "$GAME/tmp/exe"; cp "$HOST" "$GAME/tmp/exe/holloway"
      touch "$GAME/go"; PATH=/nonexistent HOST="$GAME/tmp/exe/holloway" start_host ;;
    executable-gone)
      mkdir -p "$GAME/tmp/exe"; cp "$HOST" "$GAME/tmp/exe/holloway"
      HOST="$GAME/tmp/exe/holloway" start_host
      wait_log "ready"
      rm "$GAME/tmp/exe/holloway"; touch "$GAME/go" ;;
  esac
}
# case | source file | failed check | a log line before it
while IFS='|' read -r which file expression before; do
  fresh_run; rm -f "$GAME/go"
  nested_case "$which" </dev/null
  before=${before//GAME/$GAME}
  wait_exit
  expect_status 1
  failed_check "$file" "$expression"
  expect_order "End of stack" "Wrote debug dump to $(dump_path)" "$before" \
    "Error at $file:$line - $expression" "$REENTRY"
  [ "$(count_lines "$REENTRY")" = 1 ] || fail "$which: the re-entry line is not there exactly once"
  [ "$(tail -n 1 "$LOG")" = "$REENTRY" ] || fail "$which: the log goes on after the re-entry line"
  [ "$(grep -c '^Wrote debug dump to ' "$LOG")" = 1 ] || fail "$which: a second dump"
  [ ! -e "$GAME/reporter-args" ] || fail "$which: the reporter was started"
done <<'CASES'
no-reporter|vantor/os.cpp|spawned == 0|reporter
executable-gone|vantor/os.cpp|0|Couldn't stat file GAME/tmp/exe/holloway
CASES

## A TMPDIR that cannot hold the dump (a quotation mark in its path, which the reporter's command line
## cannot carry; a folder that is missing): the dump goes to /tmp and the report is still made.
for tmpdir in "$GAME/tmp/say \"cheese\"" "$GAME/tmp/missing"; do
  fresh_run; rm -f "$GAME/go"
  case "$tmpdir" in *cheese*) mkdir -p "$tmpdir" ;; esac
  touch "$GAME/go"
  TMPDIR=$tmpdir start_host </dev/null
  wait_exit
  expect_status 1
  failed_check vantor/core/host.cpp 0
  case "$(dump_path)" in /tmp/zqr*) ;; *) fail "$tmpdir: the dump is not in /tmp: $(dump_path)" ;; esac
  expect_reported vantor/core/host.cpp "$line"
  [ "$(count_lines "$REENTRY")" = 0 ] || fail "$tmpdir: the crash path failed"
  rm -f "$(dump_path)"
done

## The real reporter, found beside the built host although the fake one comes first on PATH, keeps a
## readable report and says where; the dump stays.
game_file stage.lua <<'LUA'
function UI_Loop() error("the lantern broke") end
LUA
fresh_run
mkdir -p "$GAME/state"
HOST=$BUILT_HOST XDG_STATE_HOME="$GAME/state" start_host
wait_exit
expect_status 1
failed_check vantor/core/host.cpp 0
dump=$(dump_path)
for ((i = 0; i < 400; i++)); do grep -q '^Wrote crash report to ' "$GAME/stdout.log" && break; sleep 0.05; done
report=$(sed -n 's/^Wrote crash report to //p' "$GAME/stdout.log")
[ -n "$report" ] || fail "the reporter did not say where it wrote: $(cat "$GAME/stdout.log")"
case "$report" in "$GAME/state/holloway/crashes/"*) ;; *) fail "the report $report is not in the state folder" ;; esac
[ -f "$report" ] || fail "no report file $report"
for expected in "game: holloway" "version: holloway-1.0" "failed at: vantor/core/host.cpp:$line" \
  "executable size: $EXE_SIZE bytes" "dump file: $dump" "Error at vantor/core/host.cpp:$line - 0" \
  "--- end of dump ---"; do
  grep -qFx -- "$expected" "$report" || fail "the report lacks the line: $expected"
done
[ -f "$dump" ] || fail "the dump is gone after the reporter ran"
sed -n '/^--- dump ---$/,/^--- end of dump ---$/p' "$report" | sed '1d;$d' | cmp -s - "$dump" ||
  fail "the report does not hold the whole dump"
echo "crash report: all passed"
