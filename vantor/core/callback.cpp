// The callback path and the snapshot's fatal form.
#include "vantor/core/callback.h"

#include "quarn/log.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/display.h"
#include "vantor/debug.h"

bool CallScriptCallback(const char* global, std::initializer_list<ScriptArg> args, CallbackFailure failure,
                        const char* file, int line) {
  if (WrappedCall(global, args, 0, true)) {
    CollectUnkeptTexts(scriptState);  // development mode: a text the call made and nobody kept goes unseen
    return true;
  }
  if (DevTakeScriptError()) return false;
  if (failure == CallbackFailure::kCrash) Logf("Crash\n");
  Logf("%s", ScriptErrorText());
  SnapshotScriptState();
  FailCheck(file, line, "0");
}

void SnapshotScriptState() {
  if (TrySnapshotScriptState() || DevTakeScriptError()) return;
  CHECK(0, "%s", ScriptErrorText());
}
