#!/usr/bin/env bash
# The game programmer's loop with the installed host: `make install` (cmake --install of this build into
# a temporary PREFIX), `holloway --new=DIR`, the game run from its own folder and with --game=DIR, the
# window flags, development mode (reload on save, the error screen, going on with the kept state after a
# fix, exit status 1 on an unfixed error, no dump for script errors), and errors that name the script line.
source "$(dirname "$0")/lib.sh" "$1"

PREFIX=$GAME/prefix
cmake --install "$(dirname "$HOST")" --prefix "$PREFIX" >/dev/null || fail "the install failed"
for f in bin/holloway bin/holloway-lua bin/reporter share/holloway/wrap.lua share/holloway/vavoreze.ttf; do
  [ -f "$PREFIX/$f" ] || fail "make install did not install $f"
done
HOST=$PREFIX/bin/holloway
NEW=$GAME/mygame

## One command makes a runnable game; it refuses a folder that already holds one.
"$HOST" --new="$NEW" >"$GAME/new.out" 2>"$LOG" || fail "holloway --new failed"
grep -qF "Made a new game in $NEW. Run it in development mode: cd $NEW && holloway --dev" "$GAME/new.out" ||
  fail "no line saying how to run the new game: $(cat "$GAME/new.out")"
cmp -s "$NEW/vantor/wrap.lua" "$PREFIX/share/holloway/wrap.lua" || fail "the new game has no wrap.lua"
"$HOST" --new="$NEW" >/dev/null 2>"$LOG" && fail "a folder holding a game was not refused"
grep -q "already holds a game" "$LOG" || fail "the refusal does not say why"
# Links are not followed and nothing there is replaced: a link to a file elsewhere in place of the font,
# a link in place of the folder or of data/ (another game's), a game whose entry is vantor/stage.lua.
OTHER=$GAME/other
mkdir -p "$OTHER/data" && printf 'other game\n' > "$OTHER/data/main.lua" && printf 'mine\n' > "$OTHER/font"
while IFS='|' read -r name setup message; do
  target=$GAME/new-$name
  rm -rf "$target"; mkdir -p "$target"
  (cd "$target" && eval "$setup")
  "$HOST" --new="$target" >/dev/null 2>"$LOG" && fail "$name: the new game was made"
  grep -qF "${message//@/$target}" "$LOG" || fail "$name: expected the line: ${message//@/$target}; got: $(cat "$LOG")"
  [ "$(cat "$OTHER/font")" = mine ] && [ ! -e "$OTHER/data/stage.lua" ] && [ ! -e "$OTHER/vantor" ] ||
    fail "$name: a file outside the new game's folder changed"
  [ ! -e "$target/data/stage.lua" ] || [ -L "$target/data" ] || fail "$name: something was written"
done <<'CASES'
font-link|ln -s "$OTHER/font" vavoreze.ttf|Cannot make a new game in @: @/vavoreze.ttf is already there; nothing was changed
folder-link|rmdir "$PWD" && ln -s "$OTHER" "$PWD"|Cannot make a new game in @: @ is a symbolic link; give the folder itself; nothing was changed
data-link|ln -s "$OTHER/data" data|Cannot make a new game in @: @/data is a symbolic link; give the folder itself; nothing was changed
font-file|printf 'a font\n' > vavoreze.ttf|Cannot make a new game in @: @/vavoreze.ttf is already there; nothing was changed
vantor-stage|mkdir vantor && printf 'x\n' > vantor/stage.lua|@ already holds a game (@/vantor/stage.lua); nothing was changed
CASES
# A folder whose parent is missing (a mistyped path) is refused naming the parent, not the game's folder.
"$HOST" --new="$GAME/nowhere/pong" >/dev/null 2>"$LOG" && fail "a new game was made under a missing folder"
expect_line "Cannot make a new game in $GAME/nowhere/pong: the folder $GAME/nowhere does not exist (make it first: mkdir -p $GAME/nowhere); nothing was changed"
GAME=$NEW start_host
focus_window
press Escape  # the example quits on Escape
wait_exit
expect_status 0

## Development mode, started from another folder with --game; title and size from the game's settings
## file and the command line.
printf 'dev\ntitle=Tiny Lantern\n' > "$NEW/vantor/settings"
stage_v() {  # $1: version; the count of "a" presses is kept across reloads
  cat > "$NEW/data/stage.lua.part" <<LUA
local game = keep("game", { count = 0 })
function UI_Key(name, char, kind)
  if name == "a" and kind == "press" then game.count = game.count + 1; print("count " .. game.count) end
end
function on_reload() print("v$1 goes on with count " .. game.count) end
${2:-}
LUA
  mv "$NEW/data/stage.lua.part" "$NEW/data/stage.lua"  # saved as editors do: write, then rename
}
stage_v 1
start_host --game="$NEW" --width=640 --height=480
wait_log "Development mode: saving a file under data/ or vantor/ reloads the game"
focus_window
[ "$(xdotool getwindowname "$WINDOW")" = "Tiny Lantern" ] || fail "the title flag did not name the window"
xdotool getwindowgeometry "$WINDOW" | grep -q "Geometry: 640x480" || fail "the size flags did not size the window"
press a a
wait_log "count 2"

# A syntax error saved: the error screen, the real error, the process alive.
printf 'local x = = 1\n' > "$NEW/data/stage.lua"
wait_log "data/stage.lua:1: unexpected symbol near '='"
expect_no_line "Crash"
expect_line "Script error (development mode: fix and save to reload, Escape to quit):"
sleep 0.5
kill -0 "$HOST_PID" 2>/dev/null || fail "the host ended on a script error in development mode"
shot() { import -window "$WINDOW" "$GAME/shot.png"; }
# mean FILTER X Y W H: the fraction of pixels in the rectangle that the ImageMagick filter keeps white
mean() { convert "$GAME/shot.png" -crop "$4x$5+$2+$3" $1 -format '%[fx:mean]' info:; }
nonzero() { awk -v v="$1" 'BEGIN { exit !(v > 0) }'; }
shot
box=$(convert "$GAME/shot.png" -crop 1x1+600+400 -format '%[fx:int(255*r+0.5)],%[fx:int(255*g+0.5)],%[fx:int(255*b+0.5)]' info:)
[ "$box" = "29,5,5" ] || fail "no error screen: pixel (600, 400) is $box"
nonzero "$(mean '-channel B -negate -separate -threshold 50%' 15 10 400 25)" || fail "no heading on the error screen"
nonzero "$(mean '-threshold 90%' 15 45 300 20)" || fail "no error text on the error screen"
text_width=$(convert "$GAME/shot.png" -crop 600x20+0+45 -threshold 90% -trim -format '%w' info:)
[ "$text_width" -gt 200 ] || fail "the error text is too short to be the error: $text_width pixels"

# The fix saved: the game goes on where it was.
stage_v 2
wait_log "v2 goes on with count 2"
expect_line "Reloaded: the game goes on"
shot
box=$(convert "$GAME/shot.png" -crop 1x1+600+400 -format '%[fx:int(255*r+0.5)]' info:)
[ "$box" = 0 ] || fail "the error screen stayed after the fix"
press a
wait_log "count 3"
kill -TERM "$HOST_PID"  # the window closed with no error left: status 0
wait_exit
expect_status 0
[ "$(grep -c '^lua closing$' "$LOG")" -ge 2 ] || fail "no reload happened"

# An error in a callback: the error screen with the call stack; Escape ends with status 1, no dump.
stage_v 3 'function UI_Loop() error("the lantern broke") end'
start_host --game="$NEW" --report
wait_log "data/stage.lua:6: the lantern broke"
expect_line "Script error (development mode: fix and save to reload, Escape to quit):"
grep -q "^	data/stage.lua:6: in function" "$LOG" || fail "no call stack with the error"
focus_window
press Escape
wait_exit
expect_status 1
expect_line "The session ended on an unfixed script error"
grep -q '^Wrote debug dump to ' "$LOG" && fail "a script error in development mode wrote a dump"
expect_no_line "reporter"
expect_no_line "Crash"

## Errors that name the script line, in the default mode: the message, then the crash path.
rm "$NEW/vantor/settings"
convert -size 2x2 xc:'#ff0000' "$NEW/data/red.png"
# line_of REGEX: the number of the first log line matching it
line_of() { grep -nE -m1 -- "$1" "$LOG" | cut -d: -f1; }
# stage.lua | the log line naming the script line | a pattern of a later line | another line expected
while IFS='|' read -r stage named later also; do
  printf '%b\n' "$stage" > "$NEW/data/stage.lua"
  GAME=$NEW start_host --noreport
  wait_exit
  expect_status 1
  expect_line "$named"
  if [ -n "$later" ]; then
    n=$(line_of "$later")
    [ -n "$n" ] && [ "$(grep -nFx -m1 -- "$named" "$LOG" | cut -d: -f1)" -lt "$n" ] ||
      fail "expected a line matching '$later' after: $named"
  fi
  [ -z "$also" ] || expect_line "$also"
done <<'CASES'
local ok = 1\nx = = 1|data/stage.lua:2: unexpected symbol near '='|
function UI_Loop() PlaySound_Core("jump", 1) end|data/stage.lua:1: sound 'jump' not found (looked for data/jump.ogg, data/jump.wav)|^Error at vantor/core/sound.cpp:[0-9]+ - 0$|data/stage.lua:1: the failed check above happened in this call from the script
local t = Text_Make(5)|data/stage.lua:1: bad argument #1 to 'Text_Make' (string expected, got number)|
keep("game", { bricks = { {}, {}, { tex = Texture("red") } } })|keep('game').bricks[3].tex: a texture cannot be kept; keep its name|
CASES

# A data/wrap.lua that fails is named before vantor/wrap.lua runs; no stage.lua says where it looked.
printf 'x = = 1\n' > "$NEW/data/wrap.lua"
rm "$NEW/data/stage.lua"
GAME=$NEW start_host --noreport
wait_exit
expect_status 1
expect_line "data/wrap.lua failed, running vantor/wrap.lua instead: data/wrap.lua:1: unexpected symbol near '='"
expect_order "No stage.lua in $NEW (looked in data/, vantor/ or the game folder itself). This folder's game has no entry script: write data/stage.lua (holloway --new=DIR makes a game with one)" \
  "Error at vantor/core/script/script_state.cpp:$(grep -nF "CHECK(0, \"%s\", error.c_str())" "$ROOT/vantor/core/script/script_state.cpp" | cut -d: -f1) - 0" "cannot open stage.lua: No such file or directory"
rm "$NEW/data/wrap.lua"

# In development mode a missing texture is named, with a file that differs only in letter case.
printf 'dev\n' > "$NEW/vantor/settings"
printf 'local t = Texture("Red")\nfunction UI_Loop() TriggerExit() end\n' > "$NEW/data/stage.lua"
GAME=$NEW start_host
wait_exit
expect_status 0
expect_line "data/stage.lua:1: texture 'Red' not found (looked for data/Red.png; data/red.png differs only in letter case)"
echo "dev loop: all passed"
