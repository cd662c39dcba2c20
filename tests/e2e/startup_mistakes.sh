#!/usr/bin/env bash
# Start-up and set-up mistakes say what to do: --help and --version (status 0, no crash path, the flags
# listed from the flag registry), a settings line naming no flag (the line and the nearest flag named
# before the fatal end), a number flag's value that is no number (warned), a flag passed on to the scripts (warned), --record checked at start and at the end, a start outside a game folder
# (development mode: the sentence and status 1, nothing else; otherwise the crash path after it), a
# framework file missing from a game's folder (where to copy it from), and
# --new (the settings file with the folder's name as title; the README's first game is what it writes).
source "$(dirname "$0")/lib.sh" "$1"

game_file stage.lua <<'LUA'
function UI_Loop() print("running") end
LUA
# no_crash_path: neither a dump, nor the reporter, nor its replay hint happened.
no_crash_path() {
  grep -q '^Wrote debug dump to ' "$LOG" && fail "a dump was written"
  grep -q '^Error at ' "$LOG" && fail "the crash path ran"
  expect_no_line "reporter"
  grep -q 'Reproduce the crash' "$LOG" "$GAME/stdout.log" && fail "the reporter's replay hint was printed"
  return 0
}

## --help and --version end at once with status 0, whatever the settings file holds.
printf 'widht=800\n' > "$GAME/vantor/settings"  # a mistake that would end any other start
while IFS='|' read -r args pattern; do
  start_host $args
  wait_exit 10
  expect_status 0
  no_crash_path
  grep -qE -- "$pattern" "$GAME/stdout.log" || fail "holloway $args printed no line matching '$pattern': $(cat "$GAME/stdout.log")"
done <<'CASES'
--help|^Usage: holloway \[--FLAG\.\.\.\]
--version|^holloway 1\.0 \((luajit|lua51)\)$
--game=nowhere --help|^Make a new game: +holloway --new=DIR, then: cd DIR && holloway --dev$
--fixed_ms=16 --Version|^holloway [0-9]
CASES
start_host --help
wait_exit 10
grep -qE "^Documentation: +$ROOT/README.md, $ROOT/docs/scripting.md" "$GAME/stdout.log" ||
  fail "--help does not say where the documentation is: $(cat "$GAME/stdout.log")"
# Every flag that a source file declares has its line, with its value form.
# (Flag rows, Flag<int> frames{"frames", ..., and LinkInt link_x("x", ... declarations.)
declared=$(grep -rhoE '(Flag<(bool|std::string|int|float)> [a-z_0-9]+\{|Link(Bool|String|Int|Float) [a-z_0-9]+\()"[A-Za-z_0-9]+"' \
             "$ROOT/vantor" "$ROOT/glbinding" "$ROOT/quarn" |
  sed -E -e 's/^Flag<([a-z:]+)> [a-z_0-9]+\{"([^"]+)"$/\1 \2/' -e 's/^Link([A-Za-z]+) [a-z_0-9]+\("([^"]+)"$/\1 \2/' | sort -u)
[ "$(echo "$declared" | wc -l)" -ge 30 ] || fail "found too few flag declarations to check: $declared"
while read -r kind name; do
  case $kind in
    Bool | bool) form="--$name" ;;
    String | std::string) form="--$name=TEXT" ;;
    Int | int) form="--$name=N" ;;
    Float | float) form="--$name=X" ;;
  esac
  grep -qE -- "^  $form +[A-Z]" "$GAME/stdout.log" || fail "--help has no line for $form"
done <<<"$declared"

## A settings line naming no flag: its line and the nearest flag, then the specified message and end.
printf '# window\nwidht=800\n' > "$GAME/vantor/settings"
start_host
wait_exit
expect_status 1
expect_order "vantor/settings:2: unknown flag 'widht' (did you mean 'width'?)" "Invalid commandline argument widht=800"
grep -q '^Error at vantor/args.cpp:[0-9]* - 0$' "$LOG" || fail "the fatal end of an unknown flag is gone"
rm "$GAME/vantor/settings"

## A number flag's value that is not all a number reads as its leading number, as ever, and is said so.
while IFS='|' read -r setting option line; do
  printf '%s\n' "$setting" > "$GAME/vantor/settings"
  start_host --frames=2 --noreport $option
  wait_exit
  expect_status 0
  grep -qxF -- "$line" "$LOG" || fail "no line: $line"
done <<'CASES'
frame_limit_ms=big||vantor/settings:1: warning: 'frame_limit_ms' takes a whole number, so frame_limit_ms=big reads as 0
fixed_ms=16.6||vantor/settings:1: warning: 'fixed_ms' takes a whole number, so fixed_ms=16.6 reads as 16
#|--frame_budget_ms=1,5|command line: warning: 'frame_budget_ms' takes a number, so --frame_budget_ms=1,5 reads as 1
CASES
rm "$GAME/vantor/settings"

## A flag that goes to the scripts (one dash, or after the first argument that is no flag) is said so.
while IFS='|' read -r args line; do
  start_host --frames=2 --noreport $args
  wait_exit
  expect_status 0
  if [ -n "$line" ]; then expect_line "command line: $line"
  else grep -q "goes to the game's scripts" "$LOG" && fail "$args: an argument for the scripts was warned of"; fi
done <<'CASES'
-dev|'-dev' goes to the game's scripts, not to the host: the host's flags come first, each with two dashes (--dev)
level2 --fixed_ms=16|'--fixed_ms=16' goes to the game's scripts, not to the host: the host's flags come first, each with two dashes (--fixed_ms=16)
-nosound -x level2|
CASES

## --record: a file that cannot be written is refused at once, naming the folder.
printf 'x' > "$GAME/plain"
while IFS='|' read -r file line; do
  start_host --record="$file" --noreport
  wait_exit 10
  expect_status 1
  expect_no_line "running"
  grep -qF -- "$line" "$LOG" || fail "--record=$file: expected a line holding: $line"
  no_crash_path
done <<'CASES'
nofolder/run.rec|Cannot record to nofolder/run.rec: the folder nofolder does not exist
plain/run.rec|Cannot record to plain/run.rec: plain is not a folder
/proc/run.rec|Cannot record to /proc/run.rec: cannot write in the folder /proc
CASES
# A folder that disappears during the session: the recording is lost, and the exit status says so.
mkdir "$GAME/recs"
start_host --record=recs/run.rec --noreport
wait_log running
rm -r "$GAME/recs"
kill -TERM "$HOST_PID"
wait_exit
[ "$status" != 0 ] || fail "a recording that could not be written ended with status 0"
grep -q '^record: cannot write recs/run.rec' "$LOG" || fail "the lost recording is not named"

## A start outside a game folder: the sentence; in development mode nothing after it but status 1.
EMPTY=$GAME/empty
mkdir "$EMPTY"
sentence="No vavoreze.ttf in $EMPTY (looked in the game folder itself). Run the game from its folder, or with --game=DIR; make a new game with: holloway --new=DIR"
GAME=$EMPTY start_host --dev --report
wait_exit
expect_status 1
expect_line "$sentence"
no_crash_path
GAME=$EMPTY start_host --noreport
wait_exit
expect_status 1
expect_order "$sentence" "Error at vantor/core/host.cpp:$(grep -n '  CHECK(font);' "$ROOT/vantor/core/host.cpp" | cut -d: -f1) - font"

## In a game's own folder a missing framework file says where to copy it from, not to run the game from its
## folder; a folder with data/ but no entry script says to write one.
mv "$GAME/vavoreze.ttf" "$GAME/font.keep"
for mode in --dev --noreport; do
  start_host $mode
  wait_exit
  expect_status 1
  grep -qE "^No vavoreze.ttf in $GAME \(looked in the game folder itself\)\. This game folder lacks the framework's vavoreze.ttf: copy it from .+ into the game folder \(a game made with holloway --new=DIR has one\)$" "$LOG" ||
    fail "$mode: the missing font in a game folder gives the wrong advice"
  grep -q "Run the game from its folder" "$LOG" && fail "$mode: told to run the game from its folder, inside it"
done
mv "$GAME/font.keep" "$GAME/vavoreze.ttf"
mv "$GAME/vantor/wrap.lua" "$GAME/wrap.keep"
start_host --noreport
wait_exit
expect_status 1
expect_line "No wrap.lua in $GAME (looked in data/ or vantor/). This game folder lacks the framework's wrap.lua: copy it from $ROOT/vantor/wrap.lua into vantor/ (a game made with holloway --new=DIR has one)"
mv "$GAME/wrap.keep" "$GAME/vantor/wrap.lua"
mv "$GAME/data/stage.lua" "$GAME/stage.keep"
start_host --noreport
wait_exit
expect_status 1
expect_line "No stage.lua in $GAME (looked in data/, vantor/ or the game folder itself). This folder's game has no entry script: write data/stage.lua (holloway --new=DIR makes a game with one)"
mv "$GAME/stage.keep" "$GAME/data/stage.lua"

## --new: the folder's name is the title; the README's first game is exactly the example it writes.
NEW=$GAME/lantern
"$HOST" --new="$NEW" >"$GAME/new.out" 2>"$LOG" || fail "holloway --new failed: $(cat "$LOG")"
grep -qx 'title=lantern' "$NEW/vantor/settings" || fail "the new game's settings do not name it: $(cat "$NEW/vantor/settings")"
awk '/^## Your first game/ { section = 1 } section && /^```lua$/ { inside = 1; next } inside && /^```$/ { exit }
     inside { print }' "$ROOT/README.md" > "$GAME/readme_stage.lua"
[ -s "$GAME/readme_stage.lua" ] || fail "no lua example under the README's first-game heading"
diff "$GAME/readme_stage.lua" "$NEW/data/stage.lua" >"$GAME/diff.out" ||
  fail "the README's first game is not what --new writes: $(cat "$GAME/diff.out")"
GAME=$NEW start_host
focus_window
[ "$(xdotool getwindowname "$WINDOW")" = "lantern" ] || fail "the new game's window is not titled with its name"
press Escape
wait_exit
expect_status 0
## The README's CI commands work as written with an installed host, under a POSIX shell. The recording
## session is closed as a player closes the window.
PREFIX=$GAME/prefix
cmake --install "$(dirname "$HOST")" --prefix "$PREFIX" >/dev/null || fail "the install failed"
[ -f "$PREFIX/share/doc/holloway/docs/scripting.md" ] || fail "the documentation that --help names is not installed"
awk '/^## Testing your game in CI/ { section = 1 } section && /^```sh$/ { inside = 1; next } inside && /^```$/ { exit }
     inside { print }' "$ROOT/README.md" | sed -E 's/ +# .*$//; /^#/d' |
  sed -E 's/^(holloway .*--record=.*)$/\1 \& sleep 2; kill -TERM $!; wait $!/' > "$GAME/ci.sh"
grep -q 'kill -TERM' "$GAME/ci.sh" || fail "no recording command in the README's CI example: $(cat "$GAME/ci.sh")"
(cd "$GAME" && PATH="$PREFIX/bin:$PATH" sh -e ci.sh) >"$GAME/ci.out" 2>&1 || fail "the README's CI commands failed: $(cat "$GAME/ci.out")"
[ -s "$GAME/tests/level1.rec" ] && [ -s "$GAME/out.png" ] || fail "the CI commands made no recording or picture"

echo "start-up mistakes: all passed"
