#!/usr/bin/env bash
# Every way a game ends writes what it was asked to, whole: the recording (--record) ends with its "end"
# line, the profile (--profile) parses as JSON with the zone the game was in closed, and nothing of a
# temporary file is left. Then the files themselves: written beside the target and renamed (a link at
# the target is replaced, never followed), an existing recording kept, a full disk status 1 with the
# earlier files untouched.
source "$(dirname "$0")/lib.sh" "$1"
export ALSOFT_DRIVERS=null

# The last script argument says how the game ends, at pass 5 ("running" is logged there).
game_file stage.lua <<'LUA'
local args = { ... }
local how = args[#args]
print("vm " .. (jit and "luajit" or "lua51"))
local pass = 0
function UI_Loop(ms)
  pass = pass + 1
  local t = os.clock()  -- a clock reading in every pass: the recording has events to lose
  Profile("step", function()
    if pass ~= 5 then return end
    print("running")
    if how == "exit" then os.exit(3) end
    if how == "exit_true" then os.exit(true) end
    if how == "exit_false" then os.exit(false) end
    if how == "exit_none" then os.exit() end
    if how == "trigger" then TriggerExit() end
    if how == "error" then error("the lantern broke") end
    if how == "stuck" then print("stuck"); while true do end end
  end)
end
LUA

# start_fresh ARGS...: start_host without the last run's log (the new one is made when the host starts, so a
# wait for a line could find it in the old one).
start_fresh() {
  rm -f "$LOG"
  start_host "$@"
}

# json_steps FILE: the number of "step" zones in a profile that parses as JSON (fails the test otherwise).
json_steps() {
  node -e 'const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
           console.log(t.filter(e => e.name === "step" && e.ph === "X").length)' "$1" 2>"$GAME/json.err" ||
    fail "$2: the profile is not whole JSON: $(head -c 300 "$GAME/json.err")"
}

# check_files NAME END [STEPS]: the recording ends with END, the profile parses and holds the steps run (at
# least STEPS, 4 by default), and no temporary file is left in the game folder.
check_files() {
  local name=$1 end=$2 least=${3:-4} steps rec=$GAME/end.rec
  [ -f "$rec" ] || fail "$name: no recording written"
  [ "$(head -n 1 "$rec")" = "holloway-recording 1" ] || fail "$name: the recording does not start as one"
  [ "$(tail -n 1 "$rec")" = "$end" ] || fail "$name: the recording ends with '$(tail -n 1 "$rec")', expected '$end'"
  grep -q '^scripts 2$' "$rec" || fail "$name: the recording does not list the game's two scripts"
  [ -f "$GAME/end.json" ] || fail "$name: no profile written"
  steps=$(json_steps "$GAME/end.json" "$name")
  [ "$steps" -ge "$least" ] || fail "$name: the profile holds $steps step zones, expected at least $least"
  [ -f "$GAME/end.folded" ] || fail "$name: no folded stacks written beside the profile"
  leftovers=$(cd "$GAME" && ls | grep -F '.part' || true)
  [ -z "$leftovers" ] || fail "$name: temporary files left: $leftovers"
}

## The table: how the game ends, what is done to it, its status, the recording's last line.
#  how         action         status  last line     (pass 5 is where "running" is logged)
endings=(
  "trigger     none           0       end 5"
  "exit        none           3       end 5"
  "exit_true   none           0       end 5"
  "exit_false  none           1       end 5"
  "exit_none   none           0       end 5"
  "error       none           1       end 5 crash"
  "none        INT            0       -"
  "none        TERM           0       -"
  "none        HUP            0       -"
  "none        SEGV           1       -"
  "stuck       INT-stuck      130     end 5"
)
for row in "${endings[@]}"; do
  read -r how action want last <<<"$row"
  name="$how/$action"
  rm -f "$GAME/end.rec" "$GAME/end.json" "$GAME/end.folded"
  start_fresh --noreport --fixed_ms=16 --record=end.rec --profile=end.json "$how"
  wait_log running 30
  case $action in
    none) ;;
    INT-stuck) wait_log stuck; sleep 1.5; kill -INT "$HOST_PID" ;;
    *) kill -"$action" "$HOST_PID" ;;
  esac
  wait_exit 60
  [ "$status" = "$want" ] || fail "$name: exit status $status, expected $want"
  # A signal comes at some pass after the fifth: the recording ends with that pass.
  if [ "$last" = - ]; then
    case $action in SEGV) last_re='^end [0-9]+ crash$' ;; *) last_re='^end [0-9]+$' ;; esac
    tail -n 1 "$GAME/end.rec" | grep -qE "$last_re" || fail "$name: the recording ends with '$(tail -n 1 "$GAME/end.rec")'"
    last=$(tail -n 1 "$GAME/end.rec")
  fi
  check_files "$name" "$last"
  case $how/$action in
    error/* | */SEGV) ;;
    *) expect_line "exiting" ;;
  esac
done

# The window closed by its user: the same path as a close the replay feeds (pass 5 of a recording).
rm -f "$GAME/end.rec" "$GAME/end.json" "$GAME/end.folded"
printf 'holloway-recording 1\nvm luajit\nseed 1\nfixed_ms 16\nsize 320 240\narg none\np 5\nclose\nend 9\n' > "$GAME/close.rec"
start_fresh --noreport --headless --replay=close.rec --record=end.rec --profile=end.json
wait_exit 60
expect_status 0
grep -qx close "$GAME/end.rec" || fail "window closed: the recording lacks the close"
check_files "window closed" "end 5"
expect_line "exiting"

# os.exit from the console (an evaluate of it in the running game) is the same function.
rm -f "$GAME/end.rec" "$GAME/end.json" "$GAME/end.folded"
echo 'os.exit(4)' > "$GAME/console.in"
(cd "$GAME" && exec "$HOST" --noreport --dev --console --fixed_ms=16 --record=end.rec --profile=end.json none \
   <"$GAME/console.in" 2>"$LOG" >"$GAME/stdout.log") &
HOST_PID=$!
wait_exit 60
expect_status 4
check_files "console os.exit" "$(tail -n 1 "$GAME/end.rec")" 0  # (at the first pass)
grep -qE '^end [0-9]+$' "$GAME/end.rec" || fail "console os.exit: the recording does not end"
expect_line "exiting"

# The zone os.exit was called in is closed and written: the five passes' steps are all there.
rm -f "$GAME/end.rec"
start_fresh --noreport --fixed_ms=16 --record=end.rec --profile=end.json exit
wait_exit 60
expect_status 3
[ "$(json_steps "$GAME/end.json" "os.exit")" = 5 ] || fail "os.exit: the open step zone was not closed and written"

## The recording names the VM the scripts run on.
vm=$(sed -n 's/^vm //p' "$LOG" | head -n 1)
[ "$(sed -n 's/^vm //p' "$GAME/end.rec")" = "$vm" ] || fail "the recording says vm $(sed -n 's/^vm //p' "$GAME/end.rec"), the scripts run on $vm"

## An existing recording is kept: the start is refused before the window opens, naming the file.
echo "an earlier recording" > "$GAME/kept.rec"
ln -s kept.rec "$GAME/link.rec"
for target in kept.rec link.rec; do
  start_fresh --noreport --fixed_ms=16 --record=$target trigger
  wait_exit 30
  expect_status 1
  expect_line "Cannot record to $target: $target already exists and is kept (a recording may be the only copy of a run); move it away or name another file"
  has_line running && fail "--record=$target: the game started although the recording was refused"
done
[ "$(cat "$GAME/kept.rec")" = "an earlier recording" ] || fail "the earlier recording changed"

# A profile that could only be lost at the end (a folder in its place) is refused at start.
mkdir -p "$GAME/folder.json"
start_fresh --noreport --fixed_ms=16 --profile=folder.json trigger
wait_exit 30
expect_status 1
expect_line "Cannot write the profile folder.json: it is a folder; name a file"

## A link at the target is replaced, never followed: the profile, its folded stacks and a picture.
for victim in victim.json victim.folded victim.png; do echo "not to be written" > "$GAME/$victim"; done
rm -f "$GAME/end.json" "$GAME/end.folded" "$GAME/end.rec"
ln -s victim.json "$GAME/end.json"
ln -s victim.folded "$GAME/end.folded"
ln -s victim.png "$GAME/shot.png"
start_fresh --noreport --fixed_ms=16 --profile=end.json --screenshot=2:shot.png trigger
wait_exit 30
expect_status 0
for victim in victim.json victim.folded victim.png; do
  [ "$(cat "$GAME/$victim")" = "not to be written" ] || fail "the file a link pointed at was written: $victim"
done
for file in end.json end.folded shot.png; do
  [ -f "$GAME/$file" ] && [ ! -L "$GAME/$file" ] || fail "$file is still a link, or missing"
done
json_steps "$GAME/end.json" "through a link" >/dev/null
[ "$(head -c 4 "$GAME/shot.png" | tail -c 3)" = PNG ] || fail "shot.png is not a PNG picture"

## A full disk: a small file system of its own (a private mount namespace), filled. Every file asked for
## fails, the status is 1, the files there before are untouched and no temporary file is left.
namespace=(unshare -m --propagation private)
[ "$(id -u)" = 0 ] || namespace=(unshare -r -m --propagation private)
if "${namespace[@]}" true 2>/dev/null; then
  mkdir -p "$GAME/full"
  (cd "$GAME" && exec "${namespace[@]}" sh -c '
     mount -t tmpfs -o size=256k tmpfs full || exit 99
     echo "the earlier profile" > full/p.json
     echo "the earlier picture" > full/s.png
     dd if=/dev/zero of=full/filler bs=4k 2>/dev/null
     "$0" --noreport --headless --fixed_ms=16 --frames=40 --record=full/r.rec --profile=full/p.json \
       --screenshot=3:full/s.png trigger
     echo "status $?" > full-status
     ls -A full > full-listing
     cat full/p.json full/s.png > full-earlier' "$HOST" 2>"$LOG" >"$GAME/stdout.log")
  [ -f "$GAME/full-status" ] || fail "the full-disk run did not run: $(cat "$LOG")"
  [ "$(cat "$GAME/full-status")" = "status 1" ] || fail "a full disk: $(cat "$GAME/full-status"), expected status 1"
  # (The folded stacks are written when they fit: a run whose sampler caught nothing leaves an empty file,
  # which takes no space. Either way the log says what became of them.)
  folded=
  if grep -q '^profile: cannot write full/p.folded: No space left on device$' "$LOG"; then folded=
  elif grep -q '^profile: wrote the scripts. samples ([0-9]*) to full/p.folded$' "$LOG"; then folded="p.folded "
  else fail "no line for the profile's folded stacks"; fi
  [ "$(sort "$GAME/full-listing" | tr '\n' ' ')" = "filler ${folded}p.json s.png " ] ||
    fail "a full disk left: $(tr '\n' ' ' < "$GAME/full-listing")"
  [ "$(cat "$GAME/full-earlier")" = "the earlier profile
the earlier picture" ] || fail "a full disk changed the earlier files"
  grep -q '^record: cannot write full/r.rec: No space left on device$' "$LOG" || fail "no line for the lost recording"
  grep -q '^profile: cannot write full/p.json: No space left on device$' "$LOG" || fail "no line for the lost profile"
  grep -q '^quarn: cannot save the picture full/s.png: ' "$LOG" || fail "no line for the lost picture"
else
  echo "endings: no mount namespace here: the full-disk case is left out"
fi
echo "endings: all passed"
