// Headless runs, the fixed step, the frame limit, the seed, recording, replay, pictures and the black box.
#include "vantor/session/session.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <lua.hpp>  // only for LUAJIT_VERSION (from luajit.h under LuaJIT): which VM the recording names

#include "quarn/input.h"
#include "quarn/key.h"
#include "quarn/log.h"
#include "quarn/safe_file.h"
#include "quarn/system.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/profiler/profiler.h"
#include "vantor/core/script/random.h"
#include "vantor/session/recording.h"
#include "vantor/debug.h"
#include "vantor/debug_911_on.h"
#include "vantor/platform/platform.h"

namespace {

// The session's flags.
struct SessionFlags {
  Flag<bool> headless{"headless", false, "Run without a display: draw off screen, no device input, silent sound"};
  Flag<int> fixed_ms{"fixed_ms", 0, "Every pass takes exactly this many milliseconds (0: the real time)"};
  Flag<int> frames{"frames", 0, "End after this many passes (0: no limit)"};
  Flag<int> seed{"seed", 0, "Seed of the scripts' random generator (default: the time at start)"};
  Flag<std::string> record{"record", "", "Write the session's recording to this file", FlagPath::kWriteFile};
  Flag<std::string> replay{"replay", "", "Replay a recording, or the one a crash report holds", FlagPath::kReadFile};
  Flag<bool> replay_strict{"replay_strict", false,
                           "With replay: refuse a recording made with other scripts than the game's"};
  Flag<bool> blackbox{"blackbox", true, "Keep the session's recent input in memory and add it to crash dumps"};
  Flag<std::string> screenshot{"screenshot", "",
                               "PASS:FILE saves the picture of that pass as a PNG file (repeatable); last:FILE, the last one",
                               FlagPath::kWriteFile, ':'};
};
SessionFlags flags;

// The flags parse keeps only the last value of a flag; screenshot may be given many times, so its
// command-line options are collected before the parse takes them away.
std::vector<std::string>& ScreenshotOptions() {
  static std::vector<std::string> options;
  return options;
}
void CollectScreenshotOptions(int* argc, char*** argv) {
  for (int i = 1; i < *argc && std::strncmp((*argv)[i], "--", 2) == 0; ++i) {
    const char* text = (*argv)[i] + 2;
    const char* eq = std::strchr(text, '=');
    if (eq && flagKey(std::string(text, eq)) == "screenshot") ScreenshotOptions().push_back(eq + 1);
  }
}
StartupHook screenshot_hook(CollectScreenshotOptions, -50);

// The black box keeps this many entries (keys, mouse positions, pass times, clock readings); about
// 10 MB at most, an hour of play at 60 passes a second when only the pass times are recorded.
constexpr std::size_t kBlackBoxEntries = 1 << 18;

#if defined(LUAJIT_VERSION)
const char* const kVmName = "luajit";
#else
const char* const kVmName = "lua51";
#endif

// The session's state, from StartSession to the end of the process.
struct Session {
  int pass = 0;  // the pass running (1 for the first); 0 during start-up
  int fixed_ms = 0;
  bool manual_clock = false;  // the clocks move by the step (or the replay's pass times) only
  int64_t clock_start_micro = 0;
  double wall_start = 0;
  std::vector<std::pair<int, std::string>> screenshots;  // pass, file

  // This run's recording: the black box, or everything with `record`.
  Recording rec;
  bool keep_all = false;   // `record`: never drop old entries
  bool recording = false;  // the black box or `record` is on
  int last_mouse_x = -1, last_mouse_y = -1;

  // The recording replayed.
  Recording replay;
  bool replaying = false;
  std::size_t replay_next = 0;  // the next replayed event to feed
  std::size_t clock_next = 0;   // the next replayed clock reading
  bool save_reload = false;     // a replayed save reload in this pass
  bool left_recording = false;  // the scripts asked for a clock reading the recording does not have

  // With a window, the real time before which the next pass of a fixed step does not start.
  std::chrono::steady_clock::time_point pace_next;
};
Session session;

void AddEvent(RecordedEvent e) {
  if (!session.recording) return;
  Recording& rec = session.rec;
  e.pass = session.pass;
  rec.events.push_back(e);
  if (session.keep_all || rec.events.size() <= kBlackBoxEntries) return;
  // Full: drop the oldest pass whole; a replay of what is left cannot start from the beginning.
  int dropped = rec.events.front().pass;
  while (!rec.events.empty() && rec.events.front().pass == dropped) rec.events.pop_front();
  rec.first_pass = dropped + 1;
}

class SessionRecorder : public InputRecorder {
 public:
  void OnKey(QuarnKey key, bool down, bool repeat, bool shift, int64_t time_ms) override {
    RecordedEvent e;
    e.type = RecordedEvent::kKey;
    e.a = key.code;
    e.b = KeyAsciiValue(key, shift);
    e.kind = !down ? RecordedEvent::kRelease : repeat ? RecordedEvent::kRepeat : RecordedEvent::kPress;
    e.shift = shift;
    e.time = time_ms;
    AddEvent(e);
  }
  void OnMouseMove(int x, int y) override {
    if (x == session.last_mouse_x && y == session.last_mouse_y) return;
    session.last_mouse_x = x;
    session.last_mouse_y = y;
    // Nothing sees the position between two moves: the later one replaces the earlier.
    std::deque<RecordedEvent>& events = session.rec.events;
    if (!events.empty() && events.back().type == RecordedEvent::kMouse && events.back().pass == session.pass) {
      events.back().a = x;
      events.back().b = y;
      return;
    }
    RecordedEvent e;
    e.type = RecordedEvent::kMouse;
    e.a = x;
    e.b = y;
    AddEvent(e);
  }
  void OnClose() override {
    RecordedEvent e;
    e.type = RecordedEvent::kClose;
    AddEvent(e);
  }
};
SessionRecorder recorder;

// Written whole or not at all (safe_file.h); false (logged, noted for the exit status) when it could not be.
bool WriteRecordFile() {
  std::string error;
  if (WriteFileWhole(*flags.record, FormatRecording(session.rec), &error)) return true;
  NoteWriteFailure();
  Logf("record: cannot write %s: %s\n", flags.record->c_str(), error.c_str());
  return false;
}

// A recording is written when the session ends: a file that cannot be written then would lose the whole
// session, so its folder is checked at start (it exists, is a folder, a file can be made in it), and the
// start is refused at once, naming the folder. An existing file is refused too: a recording is often the
// only copy of a run that went wrong, so none is replaced.
void CheckRecordTarget(const std::string& file) {
  std::string::size_type slash = file.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
  std::string why;
  struct stat info;
  if (stat(folder.c_str(), &info) != 0) {
    why = errno == ENOENT ? "the folder " + folder + " does not exist; make it first (mkdir -p " + folder + ")"
                          : "cannot reach the folder " + folder + " (" + std::strerror(errno) + ")";
  } else if (!S_ISDIR(info.st_mode)) {
    why = folder + " is not a folder";
  } else if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    why = file + " is a folder; name a file";
  } else if (std::error_code ignored; std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) {
    why = file + " already exists and is kept (a recording may be the only copy of a run); move it away or "
          "name another file";
  } else {
    std::string reason;
    if (!platform::CanMakeFileIn(folder, &reason)) why = "cannot write in the folder " + folder + " (" + reason + ")";
  }
  if (why.empty()) return;
  Logf("Cannot record to %s: %s", file.c_str(), why.c_str());
  std::exit(1);
}

// With a window, a fixed step is paced in real time too: a pass does not start before the step has passed
// since the previous one started, so that a session played on a display without vsync runs at the game's
// speed, not as fast as the machine draws. A pass that ran long is not made up for by shorter ones.
void PaceFixedStep() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point now = Clock::now();
  if (session.pace_next > now) {
    std::this_thread::sleep_until(session.pace_next);
    now = session.pace_next;
  }
  session.pace_next = now + std::chrono::milliseconds(session.fixed_ms);
}

void OnCrash() {
  session.rec.end_pass = session.pass;
  session.rec.crashed = true;
  if (session.keep_all) (void)WriteRecordFile();  // logged when it fails; the status is 1 already
}

std::string BlackBoxText() { return FormatRecording(session.rec); }

// Feeds the replayed input of the pass being run; called by System::Think after the devices' events.
void FeedPass() {
  const Recording& replay = session.replay;
  while (session.replay_next < replay.events.size() && replay.events[session.replay_next].pass <= session.pass) {
    const RecordedEvent e = replay.events[session.replay_next++];
    if (e.pass < session.pass) continue;
    switch (e.type) {
      case RecordedEvent::kKey:
        input()->ProcessKey(QuarnKey(static_cast<int16_t>(e.a), -1), e.kind != RecordedEvent::kRelease,
                            e.kind == RecordedEvent::kRepeat, e.shift, e.time);
        break;
      case RecordedEvent::kMouse: input()->ProcessMouseMove(e.a, e.b); break;
      case RecordedEvent::kClose:
        if (window()->IsCreated()) {
          recorder.OnClose();
          window()->Destroy();
        }
        break;
      case RecordedEvent::kReload:
        session.save_reload = session.save_reload || e.kind == RecordedEvent::kSave;
        break;
      default: break;
    }
  }
}

bool ParseScreenshot(const std::string& value) {
  std::size_t colon = value.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == value.size()) return false;
  if (value.compare(0, colon, "last") == 0) {
    window()->KeepLastPicture(value.substr(colon + 1));
    return true;
  }
  char* end = nullptr;
  errno = 0;
  long n = std::strtol(value.c_str(), &end, 10);
  if (end != value.c_str() + colon || errno != 0 || n < 1 || n > 2147483647L) return false;
  session.screenshots.emplace_back(static_cast<int>(n), value.substr(colon + 1));
  return true;
}

// A recording that cannot be replayed (or a session flag that cannot be used) is the user's, not a fault
// of the host: one line naming the file or the flag and what is wrong, status 1, before the window opens.
[[noreturn]] void RefuseStart(const std::string& why) {
  Logf("%s\n", why.c_str());
  std::exit(1);
}

// The game's scripts: every .lua file under data/ and vantor/ of the game folder (the working folder),
// by path, sorted. At most Recording::kMaxScripts of them.
std::vector<ScriptPrint> GameScripts() {
  namespace fs = std::filesystem;
  std::vector<ScriptPrint> scripts;
  bool too_many = false;
  for (const char* top : {"data", "vantor"}) {
    std::error_code error;
    fs::recursive_directory_iterator it(top, fs::directory_options::skip_permission_denied, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error) || it->path().extension() != ".lua") continue;
      if (scripts.size() >= Recording::kMaxScripts) {
        too_many = true;
        break;
      }
      std::string path = it->path().generic_string();
      std::ifstream in(path, std::ios::in | std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (path.size() <= Recording::kMaxScriptPathBytes) scripts.push_back({path, FingerprintBytes(bytes)});
    }
  }
  if (too_many)
    Logf("record: the game has more than %zu scripts; the recording knows the first %zu\n", Recording::kMaxScripts,
         Recording::kMaxScripts);
  std::sort(scripts.begin(), scripts.end(), [](const ScriptPrint& a, const ScriptPrint& b) { return a.path < b.path; });
  return scripts;
}

// "a, b, c and 4 more": at most the first ten paths.
std::string PathList(const std::vector<std::string>& paths) {
  std::string text;
  std::size_t shown = std::min<std::size_t>(paths.size(), 10);
  for (std::size_t i = 0; i < shown; ++i) text += (i > 0 ? ", " : "") + paths[i];
  if (paths.size() > shown) text += " and " + std::to_string(paths.size() - shown) + " more";
  return text;
}

// Says at start whether the recording was made with the game's scripts as they are; with replay_strict
// a recording made with others is refused.
void CheckReplayedScripts(const std::string& file, const Recording& replay, const std::vector<ScriptPrint>& now) {
  if (!replay.has_scripts) {
    Logf("replay: %s does not know the scripts it was made with (an older recording); they are not checked\n",
         file.c_str());
    return;
  }
  ScriptChanges changes = CompareScripts(replay.scripts, now);
  if (changes.empty()) return;
  std::string what;
  if (!changes.changed.empty()) what += "changed: " + PathList(changes.changed);
  if (!changes.added.empty()) what += std::string(what.empty() ? "" : "; ") + "added: " + PathList(changes.added);
  if (!changes.removed.empty())
    what += std::string(what.empty() ? "" : "; ") + "removed: " + PathList(changes.removed);
  if (*flags.replay_strict)
    RefuseStart("replay: " + file + " was recorded with other scripts than the game's (" + what +
                 "); refused (replay_strict)");
  Logf("replay: %s was recorded with other scripts than the game's (%s); replaying anyway, the run may part "
       "ways with the recording\n", file.c_str(), what.c_str());
}

// Reads the recording (a line at a time: the file is never held whole) and takes its start parameters.
void LoadReplay(int* argc, char*** argv, int* width, int* height, const std::vector<ScriptPrint>& scripts) {
  const std::string& file = *flags.replay;
  Recording& replay = session.replay;
  std::string error;
  {
    struct stat info;
    if (stat(file.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
      RefuseStart("replay=" + file + ": a folder; name a recording file");
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in) RefuseStart("replay=" + file + ": cannot read the file: " + std::strerror(errno));
    if (!ParseRecording(in, file, &replay, &error)) RefuseStart("replay: " + error);
  }
  if (replay.first_pass != 1)
    RefuseStart("replay: " + file + ": the recording lost its passes before pass " + std::to_string(replay.first_pass) +
                 " (the crash black box keeps only the last " + std::to_string(kBlackBoxEntries) +
                 " entries), so it cannot be replayed from the start");
  CheckReplayedScripts(file, replay, scripts);
  session.replaying = true;
  if (replay.vm != kVmName)
    Logf("replay: the recording was made with the %s VM, this host runs %s; the replay may differ\n",
         replay.vm.c_str(), kVmName);
  // The recorded start: script arguments, window size.
  static std::vector<std::string> arg_text;
  static std::vector<char*> arg_pointers;
  arg_text.assign(1, (*argv)[0]);
  arg_text.insert(arg_text.end(), replay.args.begin(), replay.args.end());
  if (*argc > 1 && std::vector<std::string>(*argv + 1, *argv + *argc) != replay.args)
    Logf("replay: the script arguments come from the recording; the %d given here are left out\n", *argc - 1);
  for (std::string& arg : arg_text) arg_pointers.push_back(&arg[0]);
  arg_pointers.push_back(nullptr);
  *argc = static_cast<int>(arg_text.size());
  *argv = arg_pointers.data();
  *width = replay.width;
  *height = replay.height;
  Logf("replay: %s, %d passes%s\n", file.c_str(), replay.end_pass, replay.crashed ? ", ending in a crash" : "");
}

// The next recorded clock reading of this kind; false (once logged) when the recording has none.
bool ReplayedClock(uint8_t kind, double* value) {
  if (!session.replaying || session.left_recording) return false;
  const std::deque<RecordedEvent>& events = session.replay.events;
  std::size_t& next = session.clock_next;
  while (next < events.size() && events[next].type != RecordedEvent::kClock) ++next;
  if (next < events.size() && events[next].kind == kind) {
    *value = events[next++].value;
    return true;
  }
  session.left_recording = true;
  Logf("replay: the scripts read the clock where the recording has no reading (pass %d): the replay has left "
       "the recorded run\n", session.pass);
  return false;
}

double SessionSeconds() { return static_cast<double>(system()->GetTimeMicro() - session.clock_start_micro) / 1e6; }

}  // namespace

bool StartSession(int* argc, char*** argv, int* width, int* height) {
  // A mistaken flag is the user's: one line and status 1 (RefuseStart), never the crash path.
  if (*flags.fixed_ms < 0 || *flags.fixed_ms > Recording::kMaxStepMs)
    RefuseStart("fixed_ms=" + std::to_string(*flags.fixed_ms) + ": the step must be 0 (real time) or up to " +
                 std::to_string(Recording::kMaxStepMs) + " milliseconds (an hour)");
  if (*flags.frames < 0)
    RefuseStart("frames=" + std::to_string(*flags.frames) + ": the limit must be 0 (none) or more passes");
  if (!flags.record->empty()) CheckRecordTarget(*flags.record);
  std::vector<std::string> shots = ScreenshotOptions();
  if (flags.screenshot.origin() == FlagOrigin::SettingsFile) shots.push_back(*flags.screenshot);
  for (const std::string& shot : shots)
    if (!ParseScreenshot(shot))
      RefuseStart("screenshot=" + shot + ": expected PASS:FILE or last:FILE, such as 600:end.png");

  // What the recording knows of the game, and what a replay checks against.
  std::vector<ScriptPrint> scripts = flags.replay->empty() && !*flags.blackbox && flags.record->empty()
                                         ? std::vector<ScriptPrint>()
                                         : GameScripts();
  if (!flags.replay->empty()) LoadReplay(argc, argv, width, height, scripts);

  bool video = *flags.headless ? system()->InitHeadless() : system()->Init();
  if (video && *flags.headless && *flags.frames == 0 && flags.replay->empty())  // nothing shows that it runs
    Logf("headless: no --frames=N, so the game runs until a script calls TriggerExit() or os.exit(), or Ctrl+C\n");

  int32_t seed = ScriptRandomStartSeed();
  if (session.replaying) {
    seed = session.replay.seed;
    ScriptRandomGenerator() = LaggedFibonacci9689(seed);
  } else if (flags.seed.given()) {
    if (!LaggedFibonacci9689::IsUsableSeed(*flags.seed))
      RefuseStart("seed=" + std::to_string(*flags.seed) +
                   " cannot seed the random generator: use a number that is not a multiple of 2147483647");
    seed = *flags.seed;
    ScriptRandomGenerator() = LaggedFibonacci9689(seed);
  }
  session.fixed_ms = session.replaying ? session.replay.fixed_ms : *flags.fixed_ms;
  if (session.fixed_ms > 0 || session.replaying) {
    system()->UseManualClock();
    session.manual_clock = true;
  }
  session.clock_start_micro = system()->GetTimeMicro();
  session.wall_start = static_cast<double>(std::time(nullptr));

  Recording& rec = session.rec;
  rec.vm = kVmName;
  rec.seed = seed;
  rec.fixed_ms = session.fixed_ms;
  rec.width = *width;
  rec.height = *height;
  rec.args.assign(*argv + 1, *argv + *argc);
  rec.has_scripts = true;
  rec.scripts = std::move(scripts);
  session.keep_all = !flags.record->empty();
  session.recording = session.keep_all || *flags.blackbox;
  if (session.recording) {
    input()->SetRecorder(&recorder);
    SetDumpAttachment(BlackBoxText);
  }
  if (session.replaying) {
    system()->IgnoreDevices(true);
    system()->SetInputFeed(FeedPass);
  }
  RegisterCrashFunction(OnCrash);
  return video;
}

void BeginPass() {
  ++session.pass;
  session.save_reload = false;
  if (session.fixed_ms > 0 && !*flags.headless && !session.replaying) PaceFixedStep();
  if (session.manual_clock) {
    int64_t step = session.fixed_ms;
    if (session.replaying) {
      const std::deque<RecordedEvent>& events = session.replay.events;
      std::size_t& next = session.replay_next;
      while (next < events.size() && events[next].pass < session.pass) ++next;
      for (std::size_t i = next; i < events.size() && events[i].pass == session.pass; ++i)
        if (events[i].type == RecordedEvent::kElapsed) step = events[i].a;
    }
    system()->AdvanceClock(step * 1000);
  }
  for (const auto& [at, file] : session.screenshots)
    if (at == session.pass) {
      window()->RequestCapture(file);
      ProfileInstant("screenshot", file);
    }
}

void PassElapsed(int64_t ms) {
  if (session.fixed_ms > 0 && ms == session.fixed_ms) return;
  RecordedEvent e;
  e.type = RecordedEvent::kElapsed;
  // A pass longer than the recording holds (the machine slept for weeks) is recorded as the longest.
  e.a = static_cast<int32_t>(ms < 0 ? 0 : ms > Recording::kMaxPassMs ? Recording::kMaxPassMs : ms);
  AddEvent(e);
}

bool EndPass() {
  session.rec.end_pass = session.pass;
  if (*flags.frames > 0 && session.pass >= *flags.frames) return true;
  if (session.replaying && session.pass >= session.replay.end_pass) {
    if (session.replay.crashed)
      Logf("replay: the recorded run crashed in pass %d; this replay did not\n", session.pass);
    return true;
  }
  return false;
}

void RecordReload(bool on_save) {
  RecordedEvent e;
  e.type = RecordedEvent::kReload;
  e.kind = on_save ? RecordedEvent::kSave : RecordedEvent::kF12;
  AddEvent(e);
}

bool ReplayedSaveReload() { return session.save_reload; }
bool IsReplaying() { return session.replaying; }

bool EndSession() {
  session.rec.end_pass = session.pass;
  return !session.keep_all || WriteRecordFile();
}

double SessionClockReading(bool wall, const std::function<double()>& machine) {
  uint8_t kind = wall ? RecordedEvent::kWallClock : RecordedEvent::kCpuClock;
  double value = 0;
  if (!ReplayedClock(kind, &value)) {
    if (!session.manual_clock) value = machine();
    else if (wall) value = session.wall_start + std::floor(SessionSeconds());
    else value = SessionSeconds();
  }
  RecordedEvent e;
  e.type = RecordedEvent::kClock;
  e.kind = kind;
  e.value = value;
  AddEvent(e);
  return value;
}
