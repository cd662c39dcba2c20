#!/usr/bin/env bash
# The console (--console with --dev): Lua lines from standard input run in the game at its next pass,
# results and print output on standard output; an unfinished statement waits for its next line; the
# end of the input ends the console, not the game.
source "$(dirname "$0")/lib.sh"

game_file stage.lua <<'LUA'
player = { x = 1 }
function UI_Loop()
  if marker then print("the game saw " .. marker) marker = nil end
end
LUA

mkfifo "$GAME/input"
(cd "$GAME" && exec "$HOST" --dev --console <"$GAME/input" 2>"$LOG" >"$GAME/stdout.log") &
HOST_PID=$!
exec 3>"$GAME/input"
wait_log_start "console: type Lua"

out() { cat "$GAME/stdout.log"; }
wait_out() {  # wait_out TEXT: standard output holds TEXT (a fixed string, lines allowed)
  local i
  for ((i = 0; i < 200; i++)); do
    grep -qzF -- "$1" "$GAME/stdout.log" && return 0
    sleep 0.05
  done
  fail "standard output lacks: $1 -- it holds: $(out)"
}

echo 'player.x = 10' >&3
echo 'player' >&3
wait_out $'{\n  x = 10,\n}'
echo 'marker = player.x * 2' >&3
wait_log "the game saw 20"  # the game's print goes to the log
echo 'for i = 1, 2 do' >&3
wait_out ">> "
echo 'print("line", i) end' >&3
wait_out $'line\t1\nline\t2'
echo 'nosuch.field = 1' >&3
wait_out "error: repl:1: attempt to index global 'nosuch' (a nil value)"
exec 3>&-  # Ctrl+D
wait_log "console: ended (the game goes on)"
sleep 0.5
kill -0 "$HOST_PID" 2>/dev/null || fail "the game ended with the console"
kill -TERM "$HOST_PID"
wait_exit
echo "console: ok"
