#!/usr/bin/env bash
# The shipped game, played with real keys on its demo course (lanterns 1 to 3 in a row right of the
# start): start from the title, walk right to light lantern 1, reload with F12 in the middle of the
# run and check that the run goes on from the same state, light the next lantern, pause and resume,
# then pause again and quit with Escape. Screenshots along the way must show a picture that changes.
source "$(dirname "$0")/lib.sh" "$1"

cp -r "$ROOT"/data/. "$GAME/data/"
SEED=4242

# wait_match REGEX [SECONDS]: wait until a log line matches the extended regular expression.
wait_match() {
  local re=$1 seconds=${2:-30} i
  for ((i = 0; i < seconds * 20; i++)); do
    grep -qE -- "$re" "$LOG" 2>/dev/null && return 0
    kill -0 "$HOST_PID" 2>/dev/null || { grep -qE -- "$re" "$LOG" && return 0; fail "the host ended before logging: $re"; }
    sleep 0.05
  done
  fail "timed out waiting for a log line matching: $re"
}

# wait_count LINE N: wait until the log has LINE at least N times.
wait_count() {
  local i
  for ((i = 0; i < 400; i++)); do
    [ "$(count_lines "$1")" -ge "$2" ] && return 0
    sleep 0.05
  done
  fail "timed out waiting for $2 lines: $1"
}

# walk KEY REGEX: hold KEY until a log line matches REGEX.
walk() {
  xdotool keydown "$1"
  wait_match "$2" 30
  xdotool keyup "$1"
}

SHOTS=()
shot() {
  local file=$GAME/shot$((${#SHOTS[@]} + 1)).png
  import -window "$WINDOW" "PNG:$file" || fail "could not take a screenshot"
  SHOTS+=("$file")
}

start_host --noreport demo
wait_log "stage loaded (demo course)"
focus_window
sleep 1
shot                                    # the title screen

press Return
wait_log "run started seed $SEED"
sleep 0.5
walk Right '^lantern 1 lit at [0-9.]+ s$'
sleep 0.3
shot                                    # the run, lantern 1 lit

# The reload keeps the seed and the lanterns lit so far.
lit=$(grep -cE '^lantern [0-9]+ lit at ' "$LOG")
tap F12
wait_log "reloaded: run continues at lantern $((lit + 1)), seed $SEED, $lit lit"
sleep 0.5
walk Right "^lantern $((lit + 1)) lit at [0-9.]+ s\$"
sleep 0.3
shot                                    # further along the row after the reload

press p
wait_log "paused"
sleep 0.5
shot                                    # the pause overlay
press Return
wait_log "resumed"
sleep 0.3
press Escape
wait_count paused 2
press Escape
wait_exit 20
expect_status 0

# The game's log lines in order (times vary: "lantern N lit at T s" is compared as "lantern N lit").
# F12 reloads on every pass it is down, so a tap may reload more than once: repeats are folded.
[ "$(head -n 1 <(grep '^stage loaded' "$LOG"))" = "stage loaded (demo course)" ] || fail "no demo course"
[ "$(count_lines "stage loaded (demo course)")" -ge 2 ] || fail "the stage was not loaded again by F12"
grep -E "^(run started|lantern [0-9]+ lit at|reloaded:|paused|resumed|quit)" "$LOG" |
  sed -E 's/^(lantern [0-9]+ lit) at [0-9.]+ s$/\1/' | uniq > "$GAME/order.txt"
{
  echo "run started seed $SEED"
  for ((i = 1; i <= lit; i++)); do echo "lantern $i lit"; done
  echo "reloaded: run continues at lantern $((lit + 1)), seed $SEED, $lit lit"
  for ((i = lit + 1; i <= $(grep -c '^lantern' "$GAME/order.txt"); i++)); do echo "lantern $i lit"; done
  printf '%s\n' paused resumed paused quit
} > "$GAME/expected.txt"
diff "$GAME/expected.txt" "$GAME/order.txt" || fail "the game's log lines are not the expected ones in order"
grep -qE "^lantern $((lit + 1)) lit" "$GAME/order.txt" || fail "the run did not go on after the reload"
grep -qi 'error' "$LOG" && fail "the log mentions an error"

# The screenshots show a picture (not one flat colour) that changes from one moment to the next.
for f in "${SHOTS[@]}"; do
  sd=$(convert "$f" -format '%[fx:standard_deviation]' info:)
  awk -v s="$sd" 'BEGIN { exit !(s > 0.03) }' || fail "$(basename "$f") looks blank (standard deviation $sd)"
done
for ((i = 1; i < ${#SHOTS[@]}; i++)); do
  diff=$(compare -metric AE "${SHOTS[i - 1]}" "${SHOTS[i]}" null: 2>&1 >/dev/null | cut -d' ' -f1)
  awk -v d="$diff" 'BEGIN { exit !(d > 2000) }' ||
    fail "$(basename "${SHOTS[i - 1]}") and $(basename "${SHOTS[i]}") hardly differ ($diff pixels)"
done
echo "game play: all passed"
