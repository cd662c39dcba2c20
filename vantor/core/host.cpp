// Start-up, frame loop, reload and shutdown.
#include "vantor/core/host.h"

#include <cstdlib>

#include "quarn/font.h"
#include "quarn/input.h"
#include "quarn/log.h"
#include "quarn/safe_file.h"
#include "quarn/stream.h"
#include "quarn/system.h"
#include "quarn/tableau.h"
#include "quarn/text.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/shipping/bundle.h"
#include "vantor/core/callback.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/display.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/input.h"
#include "vantor/profiler/profile_overlay.h"
#include "vantor/profiler/profiler.h"
#include "vantor/session/session.h"
#include "vantor/core/script/script_state.h"
#include "vantor/core/sound.h"
#include "vantor/core/script/watchdog.h"
#include "vantor/core/window_flags.h"
#include "vantor/debug.h"
#include "vantor/debugger/debugger.h"
#include "vantor/debug_911_on.h"
#include "vantor/perfbar.h"

namespace {

bool exitRequested = false;

// The frame clock in milliseconds (the library's GetTime, in 64 bits: a long run with a large fixed
// step passes 2^31 ms).
int64_t PassClockMs() { return system()->GetTimeMicro() / 1000; }

void Reload(int argc, char** argv, bool on_save = false) {
  ProfileZone zone("reload");
  ProfileInstant("reload", on_save ? "file saved" : "F12");
  RecordReload(on_save);
  if (DevModeOn()) return DevReload();
  SnapshotScriptState();
  CloseScriptState();
  OpenScriptState(argc, argv);
}

// The scripts' part of a pass: UI_Loop, the reload key, gcstep. In development mode it stops where a
// script error put up the error screen.
void ScriptPass(int argc, char** argv, int64_t* last_time) {
  if (!DevScriptsRunning()) return;
  {
    PerfSegment segment(0, 0, 0.5f);
    int64_t now = PassClockMs();
    int64_t elapsed = now - *last_time;
    PassElapsed(elapsed);
    *last_time = now;  // before the call's result is looked at
    CallScriptCallback("UI_Loop", {static_cast<double>(elapsed)}, CallbackFailure::kCrash, __FILE__, __LINE__);
  }
  if (!DevScriptsRunning()) return;

  const KeyState* reload_key = input()->GetKeyState(ReloadKey());
  if ((reload_key && reload_key->IsDownFrame()) || DebuggerTakeReload()) Reload(argc, argv);
  else if (ReplayedSaveReload()) Reload(argc, argv, true);  // a recorded reload on a file save
  if (!DevScriptsRunning()) return;

  PerfSegment segment(0, 0.5f, 0);
  CallScriptCallback("gcstep", {}, CallbackFailure::kCrash, __FILE__, __LINE__);
}

}  // namespace

void TriggerExit() { exitRequested = true; }

bool FinishRun() {
  StopWatchdog();
  StopProfiler();  // writes the profile
  StopDebugger();
  Logf("exiting");
  EndSession();  // writes the recording file
  return !AnyWriteFailed();
}

void ExitGame(int status) {
  static bool ending = false;
  if (ending) std::exit(status);  // (an os.exit from what the ending itself runs)
  ending = true;
  window()->Destroy();
  bool written = FinishRun();
  std::exit(written ? status : 1);
}

void RunGame(const std::string& game_title, const std::string& font_file, int game_width, int game_height,
             int argc, char** argv) {
  RegisterLogSink();
  setSettingsFile("vantor/settings");
  runStartupHooks(&argc, &argv);  // flags are parsed here; their options leave argc/argv
  MakeNewGameIfAsked();
  MakeBundleIfAsked(font_file);
  DevRefuseNonGameFolder(font_file);  // development mode: a start outside a game folder ends here
  StartDebugger(TriggerExit);

  std::string title = game_title;
  int width = game_width, height = game_height;
  bool fullscreen = false;
  ApplyWindowFlags(&title, &width, &height, &fullscreen);
  // Starts the video system (off screen with --headless); a replay brings its own arguments and size.
  if (!StartSession(&argc, &argv, &width, &height)) {
    Logf("No display to open the window on. Start the game on a desktop, under a virtual X server "
         "(xvfb-run -a build/holloway), or without one: build/holloway --headless\n");
  }
  StartProfiler();
  SetSignalEnding(FinishRun);
  StartWatchdog();  // after the window system took SIGINT: Ctrl+C reaches both
  // The frame limit belongs to development mode; outside it, only when the flag is given.
  if (DevModeOn() || FrameLimitGiven()) SetFrameLimit(FrameLimitMs());
  window()->SetTitle(title);
  QuarnWindowSettings gws;
  gws.resizable = false;
  gws.min_aspect = static_cast<float>(width) / static_cast<float>(height);
  gws.min_inverse_aspect = static_cast<float>(height) / static_cast<float>(width);
  PrepareSoundOutput();  // the sound device opens after the first picture is shown
  if (!window()->Create(width, height, fullscreen, gws)) {
    __AssertionFailure(__FILE__, __LINE__, "window()->Create(width, height, false, gws)");
  }
  window()->SetVsync(true);

  Font* font = nullptr;
  {
    InputStream stream(font_file);
    font = Font::Load(&stream);
  }
  if (!font) LogMissingGameFile(font_file, "the game folder itself");
  CHECK(font);
  InitDefaultFrameStyle(font);

  displayTableau = new TableauFrame();
  Perfbar* bar = new Perfbar();
  ListId bar_id = displayTableau->AddChild(bar, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  displayTableau->MoveChild(bar_id, 100000);
  FocusFrame* focus = new FocusFrame(displayTableau);
  window()->AddFrame(focus, 0.5f, 0.5f, 0.5f, 0.5f, 0);
  CreateProfileOverlay(displayTableau);

  if (DevModeOn()) {
    DevOpenScriptState(argc, argv);
  } else {
    OpenScriptState(argc, argv);
  }
  bool written = true;
  {
    KeyList keys;
    int64_t lastTime = PassClockMs();

    while (window()->IsCreated()) {
      PassEnded();  // a Ctrl+C before here was taken by the window system
      BeginPass();  // fixed step, replayed input, pictures
      ProfileBeginPass();
      system()->Think();
      ProfileOverlayKeys();
      DebuggerPass();
      DevPass();  // development mode: shows a script error, reloads on save
      ScriptPass(argc, argv, &lastTime);
      ProfileEndPass();
      if (EndPass() || exitRequested) window()->Destroy();  // EndPass: frame limit, end of a replay
    }

    if (scriptState) {  // (none while development mode shows an error)
      SnapshotScriptState();
      CloseScriptState();
    }
    written = FinishRun();
  }  // the key listener stops listening here
  DevExit();
  if (!written) std::exit(1);  // a file asked for is lost: the run did not do what it was asked
}
