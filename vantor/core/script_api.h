// The script interface: every function and class the binding layer puts into a new script state,
// registered in one block that reads like the list of names.
#pragma once

struct lua_State;

void RegisterScriptApi(lua_State* L);  // the binding layer's set-up and the script API, as globals
