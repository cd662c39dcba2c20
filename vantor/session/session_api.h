// The session's script face: Screenshot(file), the scripts' clocks (os.clock, os.time, os.date),
// which advance by the fixed step, come back from a replay's recording, and are recorded otherwise, and
// os.exit, which ends the game the way closing its window does (the session itself is in session.h).
#pragma once

struct lua_State;

void RegisterSessionApi(lua_State* L);
