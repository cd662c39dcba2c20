// Start-up, frame loop, reload and shutdown.
#include "vantor/core/host.h"

#include <lua.hpp>

#include "quarn/font.h"
#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "quarn/tableau.h"
#include "quarn/text.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/core/display.h"
#include "vantor/core/input.h"
#include "vantor/core/replay.h"
#include "vantor/core/script_state.h"
#include "vantor/debug.h"
#include "vantor/debug_911_on.h"
#include "vantor/perfbar.h"

namespace {

bool exitRequested = false;

const QuarnKey kReloadKey(140, -1);  // F12

// A failed UI_Loop or gcstep call ends the process.
#define FAIL_FRAME_CALL()       \
  do {                          \
    Logf("Crash\n");            \
    FAIL_SCRIPT_CALL();         \
  } while (0)

void reload(int argc, char** argv, bool on_save = false) {
  RecordReload(on_save);
  SnapshotScriptState();
  CloseScriptState();
  OpenScriptState(argc, argv);
}

}  // namespace

void TriggerExit() { exitRequested = true; }

void RunGame(const std::string& title, const std::string& font_file, int width, int height, int argc,
             char** argv) {
  RegisterLogSink();
  setSettingsFile("vantor/settings");
  runStartupHooks(&argc, &argv);  // flags are parsed here; their options leave argc/argv
  // Starts the video system (off screen with --headless); a replay brings its own arguments and size.
  if (!StartSession(&argc, &argv, &width, &height)) {
    Logf("No display to open the window on. Start the game on a desktop, under a virtual X server "
         "(xvfb-run -a build/holloway), or without one: build/holloway --headless\n");
  }

  window()->SetTitle(title);
  QuarnWindowSettings gws;
  gws.resizable = false;
  gws.min_aspect = static_cast<float>(width) / static_cast<float>(height);
  gws.min_inverse_aspect = static_cast<float>(height) / static_cast<float>(width);
  if (!window()->Create(width, height, false, gws)) {
    __AssertionFailure(__FILE__, __LINE__, "window()->Create(width, height, false, gws)");
  }
  window()->SetVsync(true);

  Font* font = nullptr;
  {
    InputStream stream(font_file);
    font = Font::Load(&stream);
  }
  CHECK(font);
  InitDefaultFrameStyle(font);

  displayTableau = new TableauFrame();
  Perfbar* bar = new Perfbar();
  ListId bar_id = displayTableau->AddChild(bar, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  displayTableau->MoveChild(bar_id, 100000);
  FocusFrame* focus = new FocusFrame(displayTableau);
  window()->AddFrame(focus, 0.5f, 0.5f, 0.5f, 0.5f, 0);

  OpenScriptState(argc, argv);
  {
    KeyList keys;
    int lastTime = system()->GetTime();

    while (window()->IsCreated()) {
      BeginPass();  // fixed step, replayed input, pictures
      system()->Think();

      {
        PerfSegment segment(0, 0, 0.5f);
        int now = system()->GetTime();
        PassElapsed(now - lastTime);
        bool ok = WrappedCall("UI_Loop", {static_cast<double>(now - lastTime)}, 0);
        lastTime = now;
        if (!ok) FAIL_FRAME_CALL();
      }

      const KeyState* reload_key = input()->GetKeyState(kReloadKey);
      if (reload_key && reload_key->IsDownFrame()) reload(argc, argv);
      else if (ReplayedSaveReload()) reload(argc, argv, true);  // a recorded reload on a file save

      {
        PerfSegment segment(0, 0.5f, 0);
        if (!WrappedCall("gcstep", {}, 0)) FAIL_FRAME_CALL();
      }

      if (EndPass() || exitRequested) window()->Destroy();  // EndPass: frame limit, end of a replay
    }

    SnapshotScriptState();
    CloseScriptState();
    Logf("exiting");
    EndSession();  // writes the recording file
  }  // the key listener stops listening here
}
