#!/usr/bin/env bash
# The frame profile of an interactive session (under X): a key press is a UI_Key zone inside the event
# pump's zone; F12 makes a reload zone holding the snapshot (with the fuckshit callback), the closing and
# the opening of the scripts (with de_fuckshit), and a reload event; a script's screenshot is an event
# naming its file; every pass is a frame zone, properly nested, with its counters.
source "$(dirname "$0")/lib.sh" "$1"
CHECK="$ROOT/tests/profile"

game_file stage.lua <<'LUA'
function UI_Loop(ms)
  Profile_Begin("logic")
  Profile_End()
end
function UI_Key(name, char, kind)
  if kind ~= "press" then return end
  if name == "s" then Screenshot("shot.png") end
  if name == "escape" then TriggerExit() end
  print("key " .. name)
end
function fuckshit() return "kept" end
function de_fuckshit(s) print("restored " .. s) end
print("stage loaded")
LUA

start_host --profile=trace.json
wait_log "stage loaded"
focus_window
tap a
wait_log "key a"
tap F12
wait_log "restored kept"
tap s
wait_log "key s"
sleep 0.3
tap Escape
wait_exit 30
expect_status 0
passes=$(sed -n 's/^profile: wrote \([0-9]*\) passes to trace.json$/\1/p' "$LOG")
[ -n "$passes" ] || fail "no word of the profile written"
node "$CHECK/check_trace.js" "$GAME/trace.json" "$passes" UI_Loop,gcstep logic || fail "the trace is wrong"
node -e '
  const t = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
  const zones = t.filter((e) => e.ph === "X");
  const inside = (a, b) => a.ts >= b.ts - 0.0005 && a.ts + a.dur <= b.ts + b.dur + 0.0005;
  const fail = (m) => { console.error(m); process.exit(1); };
  const within = (name, outer) => zones.filter((z) => z.name === name && inside(z, outer));
  // The key: UI_Key callbacks inside the event pump of a frame.
  const keys = zones.filter((z) => z.name === "UI_Key" && z.cat === "callback");
  if (!keys.length) fail("no UI_Key zone");
  for (const k of keys) if (!zones.some((z) => z.name === "events" && z.cat === "host" && inside(k, z))) fail("UI_Key outside the event pump");
  // F12 (it reloads in every pass while held: one tap may make more than one): each reload zone holds its
  // parts in order, and a reload event.
  const reloads = zones.filter((z) => z.name === "reload");
  if (!reloads.length) fail("no reload zone");
  const instants = t.filter((e) => e.ph === "i");
  for (const r of reloads) {
    const parts = ["snapshot", "close scripts", "open scripts"].map((n) => within(n, r)[0]);
    if (parts.some((p) => !p)) fail("the reload zone lacks its parts: " + JSON.stringify(parts.map(Boolean)));
    if (!(parts[0].ts < parts[1].ts && parts[1].ts < parts[2].ts)) fail("the reload'"'"'s parts out of order");
    if (!within("fuckshit", parts[0]).length) fail("no fuckshit zone in the snapshot");
    if (!within("de_fuckshit", parts[2]).length) fail("no de_fuckshit zone in the opening of the scripts");
    const events = instants.filter((e) => e.name === "reload" && inside({ ts: e.ts, dur: 0 }, r));
    if (events.length !== 1 || events[0].args.detail !== "F12") fail("reload event: " + JSON.stringify(events));
  }
  // The screenshot event names its file.
  const shots = instants.filter((e) => e.name === "screenshot");
  if (shots.length !== 1 || shots[0].args.detail !== "shot.png") fail("screenshot event: " + JSON.stringify(shots));
' "$GAME/trace.json" || fail "the session'\''s zones or events are wrong in the trace"
[ -f "$GAME/shot.png" ] || fail "no screenshot written"
