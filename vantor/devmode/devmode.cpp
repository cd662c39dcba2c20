// Development mode: the session that survives script errors, reload on save, the error screen.
#include "vantor/devmode/devmode.h"

#include <lua.hpp>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/devmode/dev_hints.h"
#include "vantor/core/display.h"
#include "vantor/devmode/error_screen.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/input.h"
#include "vantor/session/session.h"
#include "vantor/core/script/script_state.h"
#include "vantor/platform/platform.h"

namespace {

Flag<bool> flag_dev{"dev", false, "Development mode: reload on save, show script errors in the window"};

const QuarnKey kEscapeKey(QK_ESCAPE, -1);
// The error screen shows this much of an error at most (the log has all of it): its layout stays
// within a frame whatever a script puts into an error.
const std::size_t kScreenTextBytes = 4000;

struct Session {
  int argc = 0;
  char** argv = nullptr;
  std::unique_ptr<platform::FolderWatch> watch;
  bool taken = false;         // an error was taken and is not shown yet
  std::string taken_text;
  bool shown = false;         // the error screen is up; no script state is open
  bool state_loaded = false;  // the open state loaded completely: its snapshot is worth taking
};
Session session;

// Puts the error on the screen: the state that failed is closed (its data kept in the snapshot when the
// failure came from a frame of a game that was running), and the window waits for a fix.
void ShowTakenError() {
  session.taken = false;
  if (scriptState) {
    if (session.state_loaded && !TrySnapshotScriptState()) {
      Logf("The snapshot failed too, so the last good one is kept: %s", ScriptErrorText());
      lua_pop(scriptState, 1);
    }
    CloseScriptState();
  }
  session.state_loaded = false;
  session.shown = true;
  ShowErrorScreen(CutForScreen(session.taken_text, kScreenTextBytes));
}

void TakeError(const std::string& error) {
  if (session.taken) return;  // the first error of a burst is the one to fix
  std::string text = ErrorAsShown(error);  // the causes noted before it, the script's frames first
  session.taken = true;
  session.taken_text = text;
  Logf("Script error (development mode: fix and save to reload, Escape to quit):");
  Logf("%s", text.c_str());
}

void OpenState() {
  session.state_loaded = false;
  ForgetNotedCauses();
  std::string error;
  if (TryOpenScriptState(session.argc, session.argv, &error)) {
    session.state_loaded = true;
    CollectUnkeptTexts(scriptState);  // a text the stage chunk made and nobody kept goes before the first pass
    CheckCallbackNames(scriptState);
    if (session.shown) {
      HideErrorScreen();
      session.shown = false;
      Logf("Reloaded: the game goes on");
    }
    return;
  }
  TakeError(error);
  ShowTakenError();
}

}  // namespace

bool DevModeOn() { return *flag_dev; }

bool DevScriptsRunning() { return !*flag_dev || (!session.taken && !session.shown); }

bool DevTakeScriptError() {
  if (!*flag_dev) return false;
  TakeError(ScriptErrorText());
  lua_pop(scriptState, 1);
  return true;
}

void DevOpenScriptState(int argc, char** argv) {
  session.argc = argc;
  session.argv = argv;
  session.watch = std::make_unique<platform::FolderWatch>(std::vector<std::string>{"data", "vantor"});
  Logf("Development mode: saving a file under data/ or vantor/ reloads the game");
  StartDevHints();
  OpenState();
}

void DevReload() {
  if (session.shown) {
    OpenState();
    return;
  }
  if (!TrySnapshotScriptState()) {
    TakeError(ScriptErrorText());
    lua_pop(scriptState, 1);
    session.state_loaded = false;  // keep the last good snapshot
    ShowTakenError();
    return;
  }
  CloseScriptState();
  OpenState();
}

void DevPass() {
  if (!*flag_dev) return;
  if (session.taken) ShowTakenError();
  // A replay brings its recorded save reloads itself; the files are not watched then.
  bool saved = !IsReplaying() && session.watch->Poll(system()->GetTime());
  if (saved) {
    Logf("Saved: %s", session.watch->LastChange().c_str());
    RecordReload(true);
  }
  if (session.shown) {
    const KeyState* escape = input()->GetKeyState(kEscapeKey);
    const KeyState* f12 = input()->GetKeyState(ReloadKey());
    if (escape && escape->WasPressedFrame(false)) {
      window()->Destroy();
    } else if (saved || (f12 && f12->WasPressedFrame(false))) {
      OpenState();
    }
  } else if (saved) {
    DevReload();
  }
}

void DevExit() {
  if (!*flag_dev) return;
  if (session.taken || session.shown) {
    Logf("The session ended on an unfixed script error");
    std::exit(1);
  }
}

void DevRefuseNonGameFolder(const std::string& font_file) {
  std::error_code error;
  if (!*flag_dev || std::filesystem::exists(font_file, error)) return;
  LogMissingGameFile(font_file, "the game folder itself");
  std::exit(1);
}
