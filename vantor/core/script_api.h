// The script interface: every function and class the binding layer puts into a new script state,
// registered in one block that reads like the list of names.
#pragma once

struct lua_State;

void RegisterScriptApi(lua_State* L);  // the binding layer's set-up and the script API, as globals

// Everything a new script state gets before its scripts run, in order: the standard libraries, the gl
// library, the host's print and random functions, the script API. Raises script errors: run it protected.
void AssembleScriptApi(lua_State* L);
