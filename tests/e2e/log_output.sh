#!/usr/bin/env bash
# The log on standard error never kills or hangs the game: with the reader gone (`holloway 2>&1 | head -1`)
# and started with standard error closed (`2>&-`), the game runs to its normal shutdown.
source "$(dirname "$0")/lib.sh" "$1"

# Logs a few hundred lines over ten passes, then exits; the snapshot at shutdown leaves a file.
game_file stage.lua <<'LUA'
local pass = 0
function UI_Loop()
  pass = pass + 1
  for i = 1, 30 do print("pass " .. pass .. " line " .. i) end
  if pass == 10 then TriggerExit() end
end
function fuckshit()
  local done = assert(io.open("shut_down_after_" .. pass, "w")); done:close()
  return "s"
end
print("first line")
LUA

# run_with pipe|closed: runs the host in the game folder under a time limit; $status is its code.
run_with() {
  local how=$1
  rm -f "$GAME"/shut_down_after_*
  case $how in
    pipe) (cd "$GAME" && timeout -k 5 60 "$HOST" --noreport 2>&1 | head -1 > "$GAME/first.txt"; echo "${PIPESTATUS[0]}" > "$GAME/status") ;;
    closed) (cd "$GAME" && timeout -k 5 60 "$HOST" --noreport </dev/null 2>&- > "$GAME/stdout.log"; echo $? > "$GAME/status") ;;
  esac
  status=$(cat "$GAME/status")
}

run_with pipe
[ "$status" = 0 ] || fail "reader gone: exit status $status, expected 0 (141: killed by SIGPIPE)"
[ -e "$GAME/shut_down_after_10" ] || fail "reader gone: no normal shutdown"
[ -s "$GAME/first.txt" ] || fail "reader gone: the reader got nothing"

run_with closed
[ "$status" = 0 ] || fail "stderr closed: exit status $status, expected 0 (124: hung)"
[ -e "$GAME/shut_down_after_10" ] || fail "stderr closed: no normal shutdown"
echo "PASS"
