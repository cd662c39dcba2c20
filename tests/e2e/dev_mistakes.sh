#!/usr/bin/env bash
# A newcomer's mistakes in development mode, each answered in the script's terms: a texture or sound loaded
# from outside data/ (a bundle would not carry it), a sound file that cannot be read (not "not found"), a PNG too large for the GL (its size and the limit, not
# "not found"), text that is not UTF-8 (the byte where it fails), an error value that is no string (what
# it is, at its line), a kept texture found at a reload (no empty stack heading) and a text collected
# before it was ever drawn, after the first pass too (development mode collects after a call that made
# texts, so a text nobody kept goes before it is drawn), a key name that is none of the names ("space"),
# and a copy of stage.lua that is never run.
source "$(dirname "$0")/lib.sh" "$1"

printf 'dev\n' > "$GAME/vantor/settings"
save() { cat > "$GAME/data/$1.part" && mv "$GAME/data/$1.part" "$GAME/data/$1"; }
heading="Script error (development mode: fix and save to reload, Escape to quit):"
# line_after LINE: the log line that follows the first one that is exactly LINE.
line_after() { awk -v l="$1" 'found { print; exit } $0 == l { found = 1 }' "$LOG"; }
# press_escape: Escape on the error screen ends the session.
press_escape() { focus_window; press Escape; wait_exit 10; }

## Files outside data/, a PNG too large for the GL, and text that is not UTF-8; the error that follows shows
## the too-large image as its likely cause.
mkdir -p "$GAME/art"
convert -size 2x2 xc:red "$GAME/art/head.png"
convert -size 2x2 xc:red "$GAME/data/red.png"
# ImageMagick refuses so wide a picture itself: a one-bit grey PNG made by hand.
python3 - "$GAME/data/sky.png" <<'PY'
import struct, sys, zlib
def chunk(kind, data): return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
rows = b"".join(b"\0" + b"\xff" * (17000 // 8 + 1) for _ in range(256))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 17000, 256, 1, 0, 0, 0, 0)) +
                              chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
save stage.lua <<'LUA'
local head = Texture("../art/head")
local again = Texture("../art/head")
local red = Texture("red")
local sky = Texture("sky")
caption = Text_Make("Caf\233 au lait")
function UI_Loop() print(sky:GetWidth()) end
LUA
start_host
wait_log "$heading"
outside="data/stage.lua:1: warning: texture '../art/head' loads art/head.png, outside data/: a bundle does not carry art/head.png; move it under data/"
[ "$(count_lines "$outside")" = 1 ] || fail "expected once: $outside"
grep -q "warning: texture 'red'" "$LOG" && fail "a texture inside data/ was warned of"
cause=$(grep -m1 -E "^data/stage.lua:4: texture 'sky' cannot be loaded: data/sky.png is 17000 x 256 pixels, larger than this GL takes \([0-9]+ x [0-9]+ at most" "$LOG") ||
  fail "the too-large PNG does not name its size and the GL's limit"
grep -q "texture 'sky' not found" "$LOG" && fail "a PNG that is there was reported as not found"
expect_line 'data/stage.lua:5: warning: text "Caf\xE9 au lait" is not UTF-8 from its byte 4 (\xE9), which draws as a replacement mark; save the script as UTF-8'
expect_order "$heading" "data/stage.lua:6: attempt to index upvalue 'sky' (a nil value)" "Noted before the error:" "$cause"
press_escape
expect_status 1

## A sound outside data/ is warned of as a texture is; a sound file that is there but cannot be read is not
## "not found".
mkdir -p "$GAME/sfx"
cp "$ROOT/data/click.wav" "$GAME/sfx/boom.wav"
printf 'not a sound at all' > "$GAME/data/broken.wav"
save stage.lua <<'LUA'
function UI_Loop()
  PlaySound_Core("../sfx/boom", 1)
  PlaySound_Core("broken", 1)
end
LUA
: > "$LOG"
start_host
wait_log "$heading"
expect_line "data/stage.lua:2: warning: sound '../sfx/boom' loads sfx/boom.wav, outside data/: a bundle does not carry sfx/boom.wav; move it under data/"
[ "$(line_after "$heading")" = "data/stage.lua:3: sound 'broken' cannot be loaded: data/broken.wav is not a sound this host can play (the log says why)" ] ||
  fail "a sound file that is there is not named as unreadable: $(line_after "$heading")"
press_escape
rm "$GAME/data/broken.wav"

## An error value that is no string: what it is, at the line that raised it, on the screen and in the log.
save stage.lua <<'LUA'
function UI_Loop()
  error({})
end
LUA
: > "$LOG"
start_host
wait_log "$heading"
[ "$(line_after "$heading")" = "data/stage.lua:2: error object is a table (no message)" ] ||
  fail "a table error is not described at its line: $(line_after "$heading")"
save stage.lua <<'LUA'
local Fall = { __tostring = function(e) return "the hero fell from " .. e.height .. " m" end }
function UI_Loop()
  error(setmetatable({ height = 12 }, Fall))
end
LUA
wait_log "data/stage.lua:3: the hero fell from 12 m"
save stage.lua <<'LUA'
function UI_Loop() error() end
LUA
wait_log "data/stage.lua:1: error object is nil (no message)"
press_escape

## A texture in a kept table is found by the snapshot at a reload, outside any script function: the message,
## with no empty "stack traceback:" heading after it.
save stage.lua <<'LUA'
local game = keep("game", {})
local n = 0
function UI_Loop()
  n = n + 1
  if n == 3 then game.tex = Texture("red"); print("kept a texture") end
end
LUA
: > "$LOG"
start_host
wait_log "kept a texture"
{ cat "$GAME/data/stage.lua"; echo "-- saved again"; } | save stage.lua
wait_log "$heading"
message="keep('game').tex: a texture cannot be kept; keep its name"
[ "$(line_after "$heading")" = "$message" ] || fail "not the kept texture's error: $(line_after "$heading")"
[ "$(line_after "$message")" != "stack traceback:" ] || fail "an empty stack heading follows the error"
kill -TERM "$HOST_PID"  # the save's second event may have reloaded the game meanwhile
wait_exit

## A text made in a callback and kept by nobody is collected before it is ever drawn, after the first pass
## as before it, and said so; a text kept in a global is not.
save stage.lua <<'LUA'
local n = 0
function UI_Loop()
  n = n + 1
  if n == 5 then local lost = Text_Make("lost at five") end
  if n == 6 then kept = Text_Make("kept at six") end
  if n == 60 then print("passes done"); TriggerExit() end
end
LUA
: > "$LOG"
start_host
wait_log "passes done"
expect_line 'data/stage.lua:4: warning: a text made here ("lost at five") was collected before it was ever drawn; keep it in a variable that lives on (a global, or a field of a table that stays)'
grep -q '"kept at six"' "$LOG" && fail "a text kept in a global was warned of"
wait_exit
expect_status 0

## A key name that is none of the names means the key of its first character, as ever; said once, with the
## name meant. Names that are read as written are not warned of.
save stage.lua <<'LUA'
local names = { "space", "Left", "A", "escpe", "jump", "a", " ", "arrow_left", "shift", "1" }
local n = 0
function UI_Loop()
  for _, name in ipairs(names) do local down = IsKeyDownFrame(name) or WasKeyPressed_Frame(name) end
  n = n + 1
  if n == 3 then TriggerExit() end
end
LUA
: > "$LOG"
start_host
wait_exit
expect_status 0
while read -r line; do
  expect_line "data/stage.lua:4: warning: $line"
done <<'CASES'
key name 'space' is none of the key names, so it means the key of its first character, 's'; did you mean " " (the space bar's character)?
key name 'Left' is none of the key names, so it means the key of its first character, 'L'; did you mean 'arrow_left'?
key name 'A' is not the A key (key names are lower case): write 'a'
key name 'escpe' is none of the key names, so it means the key of its first character, 'e'; did you mean 'escape'?
key name 'jump' is none of the key names, so it means the key of its first character, 'j' (docs/scripting.md lists the names)
CASES
[ "$(grep -c "warning: key name" "$LOG")" = 5 ] || fail "names read as written were warned of, or a name twice: $(grep "warning: key name" "$LOG")"

## A second stage.lua in a later place than data/ is never run (nor watched): said once.
printf 'print("the game folder copy ran")\n' > "$GAME/stage.lua"
: > "$LOG"
start_host
wait_exit
expect_status 0
expect_line "warning: stage.lua is not run: data/stage.lua is the game's entry script (edit that one, or remove one of them)"
expect_no_line "the game folder copy ran"
rm "$GAME/stage.lua"

echo "development mode mistakes: all passed"
