// Headless runs, the fixed step, the frame limit, the seed, recording, replay, pictures and the black box.
#include "vantor/core/replay.h"

#include <lua.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "quarn/input.h"
#include "quarn/key.h"
#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/window.h"
#include "vantor/args.h"
#include "vantor/core/random.h"
#include "vantor/core/recording.h"
#include "vantor/debug.h"
#include "vantor/debug_911_on.h"

namespace {

// Each flag keeps its value, an origin int that its Link fills in, and the default given as the
// Link's fourth argument; StartSession compares the origins with FlagOrigin values to tell a given
// flag from a default one.
bool flag_headless = false;
int flag_headless_origin = 0;
LinkBool link_headless("headless", &flag_headless, &flag_headless_origin, false,
                       "Run without a display: draw off screen, no device input, silent sound");
int flag_fixed_ms = 0;
int flag_fixed_ms_origin = 0;
LinkInt link_fixed_ms("fixed_ms", &flag_fixed_ms, &flag_fixed_ms_origin, 0,
                      "Every frame pass takes exactly this many milliseconds (0: the real time)");
int flag_frames = 0;
int flag_frames_origin = 0;
LinkInt link_frames("frames", &flag_frames, &flag_frames_origin, 0, "End after this many frame passes (0: no limit)");
int flag_seed = 0;
int flag_seed_origin = 0;
LinkInt link_seed("seed", &flag_seed, &flag_seed_origin, 0,
                  "Seed of the scripts' random generator (default: the time at start)");
std::string flag_record;
int flag_record_origin = 0;
LinkString link_record("record", &flag_record, &flag_record_origin, "", "Write the session's recording to this file");
std::string flag_replay;
int flag_replay_origin = 0;
LinkString link_replay("replay", &flag_replay, &flag_replay_origin, "",
                       "Replay a recording, or the one a crash report holds");
bool flag_blackbox = false;
int flag_blackbox_origin = 0;
// The default is true, so the black box records every session unless it is turned off.
LinkBool link_blackbox("blackbox", &flag_blackbox, &flag_blackbox_origin, true,
                       "Keep the session's recent input in memory and add it to crash dumps");
std::string flag_screenshot;
int flag_screenshot_origin = 0;
LinkString link_screenshot("screenshot", &flag_screenshot, &flag_screenshot_origin, "",
                           "PASS:FILE saves the picture of that frame pass as a PNG file (repeatable); last:FILE, the last one");

// The flags parse keeps only the last value of a flag; screenshot may be given many times, so its
// command-line options are collected before the parse takes them away.
std::vector<std::string>& ScreenshotOptions() {
  // A function-local static is built on first use, so the list exists whenever the start-up hook
  // runs, whatever the order of static construction.
  static std::vector<std::string> options;
  return options;
}
void CollectScreenshotOptions(int* argc, char*** argv) {
  // The scan stops at the first argument that does not start with "--". For
  // "--screenshot=600:end.png", text is "screenshot=600:end.png", the key before '=' is
  // "screenshot", and "600:end.png" is kept. An option without '=' is passed over.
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

Recording rec;           // this run: the black box, or everything with `record`
bool keep_all = false;   // `record`: never drop old entries
bool recording = false;  // the black box or `record` is on
int pass = 0;            // the frame pass running (1 for the first); 0 during start-up
// The step in milliseconds that BeginPass advances the manual clock by; when replaying it comes
// from the recording.
int fixed_ms = 0;
// Set when fixed_ms > 0 or when replaying; the scripts' clocks then come from SessionSeconds
// instead of the library's own functions.
bool manual_clock = false;
// The zero point of SessionSeconds, taken after the system is initialised.
int64_t clock_start_micro = 0;
// With a manual clock, os.time reads this value plus the whole seconds of the session.
double wall_start = 0;
// Starting at -1 makes the first move to any position other than (-1, -1) pass the equality check
// and be recorded.
int last_mouse_x = -1, last_mouse_y = -1;

Recording replay;
bool replaying = false;
// replay_next and clock_next are separate cursors: FeedPass and BeginPass move the first pass by
// pass, ReplayedClock moves the second in reading order.
std::size_t replay_next = 0;  // the next replayed event to feed
std::size_t clock_next = 0;   // the next replayed clock reading
bool save_reload = false;     // a replayed save reload in this pass
bool left_recording = false;  // the scripts asked for a clock reading the recording does not have

std::vector<std::pair<int, std::string>> screenshots;

// Stamps the event with the running pass. When the list grows past kBlackBoxEntries, every event
// of the oldest pass goes; if that was pass 1, first_pass becomes 2, and LoadReplay later refuses
// such a recording.
void AddEvent(RecordedEvent e) {
  if (!recording) return;
  e.pass = pass;
  rec.events.push_back(e);
  if (keep_all || rec.events.size() <= kBlackBoxEntries) return;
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
    // A release whenever the key is up; otherwise a repeat or a first press.
    e.kind = !down ? RecordedEvent::kRelease : repeat ? RecordedEvent::kRepeat : RecordedEvent::kPress;
    e.shift = shift;
    e.time = time_ms;
    AddEvent(e);
  }
  void OnMouseMove(int x, int y) override {
    // An unchanged position adds nothing.
    if (x == last_mouse_x && y == last_mouse_y) return;
    last_mouse_x = x;
    last_mouse_y = y;
    // Nothing sees the position between two moves: the later one replaces the earlier.
    if (!rec.events.empty() && rec.events.back().type == RecordedEvent::kMouse && rec.events.back().pass == pass) {
      rec.events.back().a = x;
      rec.events.back().b = y;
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

// Writes to FILE.part and renames it only after a good write, so FILE never holds half a
// recording. On a failed write the .part file stays and the error is only logged.
void WriteRecordFile() {
  std::string part = flag_record + ".part";
  {
    // The inner scope closes the stream before the rename.
    std::ofstream out(part, std::ios::out | std::ios::trunc | std::ios::binary);
    out << FormatRecording(rec);
    out.flush();
    if (!out) {
      Logf("record: cannot write %s: %s\n", part.c_str(), std::strerror(errno));
      return;
    }
  }
  if (std::rename(part.c_str(), flag_record.c_str()) != 0)
    Logf("record: cannot write %s: %s\n", flag_record.c_str(), std::strerror(errno));
}

// Only `record` writes a file here; the black box reaches the crash dump through BlackBoxText, set
// as the dump attachment.
void OnCrash() {
  rec.end_pass = pass;
  rec.crashed = true;
  if (keep_all) WriteRecordFile();
}

std::string BlackBoxText() { return FormatRecording(rec); }

// Feeds the replayed input of the pass being run; called by System::Think after the devices' events.
void FeedPass() {
  // Consumes every event up to the current pass and skips ones from earlier passes. Clock and
  // elapsed events fall to the default case: ReplayedClock and BeginPass read those.
  while (replay_next < replay.events.size() && replay.events[replay_next].pass <= pass) {
    const RecordedEvent e = replay.events[replay_next++];
    if (e.pass < pass) continue;
    switch (e.type) {
      case RecordedEvent::kKey:
        input()->ProcessKey(QuarnKey(static_cast<int16_t>(e.a), -1), e.kind != RecordedEvent::kRelease,
                            e.kind == RecordedEvent::kRepeat, e.shift, e.time);
        break;
      case RecordedEvent::kMouse: input()->ProcessMouseMove(e.a, e.b); break;
      case RecordedEvent::kClose:
        if (window()->IsCreated()) {
          // The close is recorded again, so a recording made during a replay keeps it. Nothing
          // happens if the window is already gone.
          recorder.OnClose();
          window()->Destroy();
        }
        break;
      // Only a save reload sets the flag; an F12 reload in the recording is passed over here.
      case RecordedEvent::kReload: save_reload = save_reload || e.kind == RecordedEvent::kSave; break;
      default: break;
    }
  }
}

// Rejects a value with no colon, an empty pass or an empty file. "last:end.png" keeps the last
// picture. "600:end.png" parses to 600, with end stopping at the colon. "0:a.png" and "6x:a.png"
// are refused. The upper bound keeps the cast to int in range.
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
  screenshots.emplace_back(static_cast<int>(n), value.substr(colon + 1));
  return true;
}

// False when the file cannot be opened or the read goes bad; the caller reports errno.
bool ReadWholeFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::in | std::ios::binary);
  if (!in) return false;
  std::ostringstream all;
  all << in.rdbuf();
  *text = all.str();
  return !in.bad();
}

// Each failure goes to CHECK. The recording must still hold pass 1. A different VM is only logged.
void LoadReplay(int* argc, char*** argv, int* width, int* height) {
  std::string text, error;
  if (!ReadWholeFile(flag_replay, &text)) {
    CHECK(0, "replay=%s: cannot read the file: %s", flag_replay.c_str(), std::strerror(errno));
  }
  if (!ParseRecording(text, flag_replay, &replay, &error)) CHECK(0, "replay: %s", error.c_str());
  CHECK(replay.first_pass == 1,
        "replay: %s: the recording lost its passes before pass %d (the crash black box keeps only the last "
        "%d entries), so it cannot be replayed from the start",
        flag_replay.c_str(), replay.first_pass, static_cast<int>(kBlackBoxEntries));
  replaying = true;
  if (replay.vm != kVmName)
    Logf("replay: the recording was made with the %s VM, this host runs %s; the replay may differ\n",
         replay.vm.c_str(), kVmName);
  // The recorded start: script arguments, window size.
  static std::vector<std::string> arg_text;
  // The strings and pointers are static so the new argv stays valid after the return. &arg[0]
  // gives the writable char* that argv needs.
  static std::vector<char*> arg_pointers;
  arg_text.assign(1, (*argv)[0]);
  arg_text.insert(arg_text.end(), replay.args.begin(), replay.args.end());
  // The command line's script arguments are dropped in favour of the recorded ones; this is logged
  // only when they differ.
  if (*argc > 1 && std::vector<std::string>(*argv + 1, *argv + *argc) != replay.args)
    Logf("replay: the script arguments come from the recording; the %d given here are left out\n", *argc - 1);
  for (std::string& arg : arg_text) arg_pointers.push_back(&arg[0]);
  arg_pointers.push_back(nullptr);
  *argc = static_cast<int>(arg_text.size());
  *argv = arg_pointers.data();
  *width = replay.width;
  *height = replay.height;
  Logf("replay: %s, %d passes%s\n", flag_replay.c_str(), replay.end_pass, replay.crashed ? ", ending in a crash" : "");
}

// The next recorded clock reading of this kind; false (once logged) when the recording has none.
bool ReplayedClock(uint8_t kind, double* value) {
  // Readings must come back in recorded order and of the same kind. For example, a recording with
  // cpu then wall, read wall first, fails the kind check. From then on, left_recording makes every
  // later read use the live or manual clock.
  if (!replaying || left_recording) return false;
  while (clock_next < replay.events.size() && replay.events[clock_next].type != RecordedEvent::kClock) ++clock_next;
  if (clock_next < replay.events.size() && replay.events[clock_next].kind == kind) {
    *value = replay.events[clock_next++].value;
    return true;
  }
  left_recording = true;
  Logf("replay: the scripts read the clock where the recording has no reading (pass %d): the replay has left "
       "the recorded run\n", pass);
  return false;
}

// Replayed readings are recorded too, so a recording made during a replay holds them again.
void RecordClock(uint8_t kind, double value) {
  RecordedEvent e;
  e.type = RecordedEvent::kClock;
  e.kind = kind;
  e.value = value;
  AddEvent(e);
}

// For example, a difference of 2500000 microseconds gives 2.5 seconds.
double SessionSeconds() { return static_cast<double>(system()->GetTimeMicro() - clock_start_micro) / 1e6; }

// Calls the library's own function (upvalue 1) with the arguments on the stack; returns its results.
int CallOriginal(lua_State* L) {
  // The original function is inserted below the arguments, and everything left on the stack after
  // the call is returned.
  int args = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, args, LUA_MULTRET);
  return lua_gettop(L);
}

// Under a manual clock, os.time moves only in whole seconds: wall_start 1000 after 2.7 session
// seconds gives 1002. Otherwise upvalue 2, the library's time, is called with no arguments.
double WallTime(lua_State* L) {
  double value = 0;
  if (!ReplayedClock(RecordedEvent::kWallClock, &value)) {
    if (manual_clock) {
      value = wall_start + std::floor(SessionSeconds());
    } else {
      lua_pushvalue(L, lua_upvalueindex(2));
      lua_call(L, 0, 1);
      value = lua_tonumber(L, -1);
      lua_pop(L, 1);
    }
  }
  RecordClock(RecordedEvent::kWallClock, value);
  return value;
}

int ScriptClock(lua_State* L) {
  double value = 0;
  if (!ReplayedClock(RecordedEvent::kCpuClock, &value)) {
    if (manual_clock) {
      value = SessionSeconds();
    } else {
      // The script's arguments are dropped before calling the library's os.clock.
      lua_settop(L, 0);
      CallOriginal(L);
      value = lua_tonumber(L, -1);
    }
  }
  RecordClock(RecordedEvent::kCpuClock, value);
  lua_pushnumber(L, value);
  return 1;
}

int ScriptTime(lua_State* L) {
  if (!lua_isnoneornil(L, 1)) return CallOriginal(L);  // a given date: no clock involved
  lua_pushnumber(L, WallTime(L));
  return 1;
}

int ScriptDate(lua_State* L) {
  // Otherwise the stack is cut to the format alone and the wall time is pushed after it, so the
  // library's date gets (format, time).
  if (lua_gettop(L) >= 2 && !lua_isnil(L, 2)) return CallOriginal(L);  // a given time
  const char* format = luaL_optstring(L, 1, "%c");
  lua_pushstring(L, format);  // a copy, kept on the stack: the argument may be the only reference to it
  lua_insert(L, 1);
  lua_settop(L, 1);
  lua_pushnumber(L, WallTime(L));
  return CallOriginal(L);
}

int ScriptScreenshot(lua_State* L) {
  size_t length = 0;
  const char* file = luaL_checklstring(L, 1, &length);
  // An empty name raises an argument error in the script.
  luaL_argcheck(L, length > 0, 1, "empty file name");
  window()->RequestCapture(std::string(file, length));
  return 0;
}

}  // namespace

// The order matters. The replay is loaded before Init, so the recorded size and arguments take
// effect. The clock's zero is taken after Init. rec.args is read after LoadReplay may have
// replaced argv.
bool StartSession(int* argc, char*** argv, int* width, int* height) {
  CHECK(flag_fixed_ms >= 0, "fixed_ms=%d: the step must be 0 (real time) or more milliseconds", flag_fixed_ms);
  CHECK(flag_frames >= 0, "frames=%d: the limit must be 0 (none) or more passes", flag_frames);
  std::vector<std::string> shots = ScreenshotOptions();
  // Command-line values were already collected by the start-up hook; only a value from the
  // settings file is added here.
  if (flag_screenshot_origin == FlagOrigin::SettingsFile) shots.push_back(flag_screenshot);
  for (const std::string& shot : shots)
    CHECK(ParseScreenshot(shot), "screenshot=%s: expected PASS:FILE or last:FILE, such as 600:end.png", shot.c_str());

  if (!flag_replay.empty()) LoadReplay(argc, argv, width, height);

  bool video = flag_headless ? system()->InitHeadless() : system()->Init();

  // With neither a replay nor a given seed, the generator keeps its start seed, and the recording
  // names it.
  int32_t seed = ScriptRandomStartSeed();
  if (replaying) {
    seed = replay.seed;
    ScriptRandomGenerator() = LaggedFibonacci9689(seed);
  } else if (flag_seed_origin != FlagOrigin::Default) {
    // Seed 0 given on the command line is refused here, while the default 0 never reaches this
    // check.
    CHECK(LaggedFibonacci9689::IsUsableSeed(flag_seed),
          "seed=%d cannot seed the random generator: use a number that is not a multiple of 2147483647",
          flag_seed);
    seed = flag_seed;
    ScriptRandomGenerator() = LaggedFibonacci9689(seed);
  }
  fixed_ms = replaying ? replay.fixed_ms : flag_fixed_ms;
  if (fixed_ms > 0 || replaying) {
    system()->UseManualClock();
    manual_clock = true;
  }
  clock_start_micro = system()->GetTimeMicro();
  wall_start = static_cast<double>(std::time(nullptr));

  rec.vm = kVmName;
  rec.seed = seed;
  rec.fixed_ms = fixed_ms;
  rec.width = *width;
  rec.height = *height;
  rec.args.assign(*argv + 1, *argv + *argc);
  keep_all = !flag_record.empty();
  recording = keep_all || flag_blackbox;
  if (recording) {
    input()->SetRecorder(&recorder);
    SetDumpAttachment(BlackBoxText);
  }
  if (replaying) {
    system()->IgnoreDevices(true);
    system()->SetInputFeed(FeedPass);
  }
  RegisterCrashFunction(OnCrash);
  return video;
}

void BeginPass() {
  ++pass;
  save_reload = false;
  if (manual_clock) {
    int step = fixed_ms;
    if (replaying) {
      while (replay_next < replay.events.size() && replay.events[replay_next].pass < pass) ++replay_next;
      for (std::size_t i = replay_next; i < replay.events.size() && replay.events[i].pass == pass; ++i)
        if (replay.events[i].type == RecordedEvent::kElapsed) step = replay.events[i].a;
    }
    system()->AdvanceClock(static_cast<int64_t>(step) * 1000);
  }
  // Every entry for this pass is requested, so the same pass given twice captures two files.
  for (const auto& [at, file] : screenshots)
    if (at == pass) window()->RequestCapture(file);
}

void PassElapsed(int ms) {
  // Under a fixed step, only passes that differ from it are recorded; with fixed_ms 0, every pass
  // is recorded.
  if (fixed_ms > 0 && ms == fixed_ms) return;
  RecordedEvent e;
  e.type = RecordedEvent::kElapsed;
  e.a = ms;
  AddEvent(e);
}

bool EndPass() {
  rec.end_pass = pass;
  // The frame limit is checked before the replay's end, so it can stop a replay early.
  if (flag_frames > 0 && pass >= flag_frames) return true;
  if (replaying && pass >= replay.end_pass) {
    if (replay.crashed) Logf("replay: the recorded run crashed in pass %d; this replay did not\n", pass);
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

bool ReplayedSaveReload() { return save_reload; }
bool IsReplaying() { return replaying; }

// Only `record` writes a file; the black box alone is never saved here.
void EndSession() {
  rec.end_pass = pass;
  if (keep_all) WriteRecordFile();
}

void RegisterSessionApi(lua_State* L) {
  lua_register(L, "Screenshot", ScriptScreenshot);
  lua_getglobal(L, "os");
  // Without an os table, only Screenshot is registered.
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_getfield(L, -1, "clock");
  // The library's clock becomes upvalue 1 of the new closure.
  lua_pushcclosure(L, ScriptClock, 1);
  lua_setfield(L, -2, "clock");
  // time and date get the library's date (or time) and the library's time as upvalues 1 and 2.
  lua_getfield(L, -1, "time");  // [os, time]
  lua_getfield(L, -2, "date");  // [os, time, date]
  // The stack is [os, time, date, time]. The next push copies index -3, which is time again, so
  // ScriptTime gets time as both upvalues.
  lua_pushvalue(L, -2);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, ScriptTime, 2);
  lua_setfield(L, -4, "time");
  // The stack is [os, time, date, date], and then time is pushed, so ScriptDate gets date and
  // time.
  lua_pushvalue(L, -1);
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, ScriptDate, 2);
  lua_setfield(L, -4, "date");
  lua_pop(L, 2);
  lua_pop(L, 1);
}
