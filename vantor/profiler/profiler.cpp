// The zone recorder, the counters, the trace writer and the overlay's figures.
#include "vantor/profiler/profiler.h"

#include <sys/stat.h>

#include <lua.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "glbinding/gl_library.h"
#include "quarn/log.h"
#include "quarn/safe_file.h"
#include "quarn/sound.h"
#include "quarn/trace.h"
#include "vantor/args.h"
#include "vantor/devmode/devmode.h"
#include "vantor/profiler/profiler_script.h"
#include "vantor/core/script/script_state.h"
#include "vantor/core/textures.h"
#include "vantor/debug.h"
#include "vantor/platform/platform.h"

namespace {

Flag<std::string> flag_profile{"profile", "",
                               "Write a frame profile to this file (Trace Event JSON), and the scripts' hot lines beside it",
                               FlagPath::kWriteFile};
Flag<int> flag_profile_frames{"profile_frames", 0,
                              "With profile: keep only the last N passes, written at exit or on a crash (0: all)"};
Flag<bool> flag_profile_overlay{"profile_overlay", false,
                                "Show the frame profile over the game (F3 toggles it in development mode)"};
Flag<float> flag_frame_budget_ms{"frame_budget_ms", 0,
                                 "Log each pass that takes longer than this many ms, with its costliest zones"};

// What the profile keeps in memory is bounded (docs/profiling.md gives the ceiling): distinct names (later
// new ones share one name), zones and instant events a pass (later ones are left out of the pass), the
// zones of the passes kept for --profile_frames (the oldest passes go first), and the overlay's figures.
constexpr uint32_t kMaxZoneNames = 4096;
constexpr char kOtherZones[] = "(other zones)";
constexpr size_t kMaxZonesPerPass = 20000;
constexpr size_t kMaxOpenZones = UINT16_MAX;  // zones open at once (a Profile_Begin past it is refused)
constexpr size_t kMaxKeptBytes = 32 << 20;  // the passes kept for --profile_frames: zones and events
constexpr size_t kMaxInstantsPerPass = 100;
constexpr size_t kMaxInstantDetail = 4096;
constexpr size_t kMaxFigureZones = 64;    // distinct zones of a pass in the overlay's figures
constexpr size_t kMaxFigurePasses = 1000;  // passes of the last second kept for the worst times
constexpr int64_t kSecondNs = 1000000000;

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();
int64_t lastNs = 0;

// Nanoseconds since the start, strictly increasing from one reading to the next, so that a zone that
// ends where its parent ends still ends inside it once written in microseconds.
int64_t NowNs() {
  int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - kStart).count();
  lastNs = std::max(now, lastNs + 1);
  return lastNs;
}

enum class ZoneKind : uint8_t { kHost, kCallback, kScript };

struct Zone {
  uint32_t name;
  uint16_t depth;
  ZoneKind kind;
  int64_t begin, end;  // end -1 while open
};

struct Instant {
  std::string name, detail;
  int64_t at;
};

struct Counters {
  double script_kb = 0;
  int64_t gl_calls = -1, gl_draw_calls = -1, gl_primitives = -1;
  int textures = 0;
  int64_t texture_bytes = 0;
  int display_lists = 0;
  int sounds = 0;
};

struct Pass {
  int64_t number = 0;  // 0: before the first pass (start-up)
  std::vector<Zone> zones;  // in the order they began: parents before their children
  std::vector<Instant> instants;
  Counters counters;
  int64_t counters_at = -1;
};

// An open zone: its place in the pass (kUnrecorded when the zone is only checked, not recorded: in a run
// that may record but does not now, or past the pass's cap), its name; for a script zone, where its
// Profile_Begin was.
constexpr size_t kUnrecorded = static_cast<size_t>(-1);
struct OpenZone {
  size_t index = kUnrecorded;
  uint32_t name = 0;
  ZoneKind kind = ZoneKind::kHost;
  const char* source = nullptr;  // kept in Recorder::sources
  int line = 0;
};

struct Recorder {
  bool trace = false;         // --profile
  bool overlay = false;       // shown (applied at the next pass)
  bool overlay_asked = false;
  bool recording = false;
  int64_t passes = 0;    // passes so far (the number the host gives them: 1 is the first)
  int64_t recorded = 0;  // of them, recorded
  uint64_t gl_calls_before = 0;    // the gl library's counts when the pass began
  uint64_t draw_calls_before = 0;

  std::vector<std::string> names;  // at most kMaxZoneNames, and kOtherZones
  std::unordered_map<std::string, uint32_t> ids;
  std::unordered_map<const char*, uint32_t> literal_ids;
  // The chunk names where script zones began (a copy: the chunk may be collected before the zone ends).
  std::unordered_set<std::string> sources;

  Pass pass;
  std::vector<OpenZone> open;
  std::vector<size_t> callback_bases;  // open.size() when each running callback began
  std::vector<std::string> callback_names;
  std::vector<size_t> span_depths;  // open.size() when each open span of the library began

  // The trace: written pass by pass, or kept (the last profile_frames passes) and written at the end.
  std::FILE* file = nullptr;
  bool wrote_event = false;
  std::deque<Pass> ring;
  size_t ring_bytes = 0;  // of the passes in the ring (PassBytes)
  bool finished = false;

  // The caps, each said once in the log when it first bites.
  bool told_zone_cap = false, told_ring_cap = false, told_instant_cap = false;

  ProfileFigures figures;
  std::deque<std::pair<int64_t, std::vector<std::pair<uint32_t, double>>>> last_second;
};

Recorder& rec() {
  static Recorder* recorder = new Recorder;  // lives to the end of the process (the crash path uses it)
  return *recorder;
}

uint32_t AddName(const std::string& name) {
  Recorder& r = rec();
  uint32_t id = static_cast<uint32_t>(r.names.size());
  r.names.push_back(name);
  r.ids.emplace(name, id);
  return id;
}

// A name's id; past kMaxZoneNames distinct names every new one gets the one entry kOtherZones (added
// beyond the cap when it is first needed).
uint32_t NameId(const std::string& name) {
  Recorder& r = rec();
  auto found = r.ids.find(name);
  if (found != r.ids.end()) return found->second;
  if (r.names.size() < kMaxZoneNames) return AddName(name);
  auto other = r.ids.find(kOtherZones);
  return other != r.ids.end() ? other->second : AddName(kOtherZones);
}

uint32_t LiteralId(const char* name) {
  Recorder& r = rec();
  auto found = r.literal_ids.find(name);
  if (found != r.literal_ids.end()) return found->second;
  uint32_t id = NameId(name);
  r.literal_ids.emplace(name, id);
  return id;
}

// Whether a zone opened now is kept in the pass: while recording, up to the pass's cap (the frame zone
// always).
bool KeepZone(bool always) {
  Recorder& r = rec();
  if (!r.recording) return false;
  if (always || r.pass.zones.size() < kMaxZonesPerPass) return true;
  if (!r.told_zone_cap) {
    r.told_zone_cap = true;
    Logf("profile: pass %lld has more than %zu zones; the zones past that many in a pass are left out of the "
         "profile (this is said once)", static_cast<long long>(r.pass.number), kMaxZonesPerPass);
  }
  return false;
}

void OpenZoneNamed(uint32_t name, ZoneKind kind, const char* source = nullptr, int line = 0,
                   bool always = false) {
  Recorder& r = rec();
  size_t index = kUnrecorded;
  if (KeepZone(always)) {
    r.pass.zones.push_back(Zone{name, static_cast<uint16_t>(std::min<size_t>(r.open.size(), UINT16_MAX)), kind,
                                NowNs(), -1});
    index = r.pass.zones.size() - 1;
  }
  r.open.push_back(OpenZone{index, name, kind, source, line});
}

void CloseTopZone() {
  Recorder& r = rec();
  size_t index = r.open.back().index;
  if (index != kUnrecorded) r.pass.zones[index].end = NowNs();
  r.open.pop_back();
}


// Closes the zone at depth `depth` of the open ones and every zone opened inside it.
void CloseZonesFrom(size_t depth) {
  while (rec().open.size() > depth) CloseTopZone();
}

// The depth of the first zone the running callback's scripts may open (and close).
size_t CallbackFloor() {
  const Recorder& r = rec();
  return r.callback_bases.empty() ? 0 : r.callback_bases.back() + 1;
}

// A script zone's chunk name, kept; past kMaxZoneNames distinct chunks the zone keeps no position.
const char* KeptSource(const char* source) {
  Recorder& r = rec();
  if (!source) return nullptr;
  auto found = r.sources.find(source);
  if (found != r.sources.end()) return found->c_str();
  if (r.sources.size() >= kMaxZoneNames) return nullptr;
  return r.sources.emplace(source).first->c_str();
}

// What a kept pass holds in memory: its zones and its events with their text.
size_t PassBytes(const Pass& pass) {
  size_t bytes = sizeof(Pass) + pass.zones.size() * sizeof(Zone);
  for (const Instant& instant : pass.instants) bytes += sizeof(Instant) + instant.name.size() + instant.detail.size();
  return bytes;
}

// A finished pass into the ring of --profile_frames: the last N passes, fewer when they would hold more than
// kMaxKeptBytes.
void KeepPass(Pass&& pass) {
  Recorder& r = rec();
  r.ring_bytes += PassBytes(pass);
  r.ring.push_back(std::move(pass));
  while (r.ring.size() > static_cast<size_t>(*flag_profile_frames) || (r.ring_bytes > kMaxKeptBytes && r.ring.size() > 1)) {
    if (r.ring.size() <= static_cast<size_t>(*flag_profile_frames) && !r.told_ring_cap) {
      r.told_ring_cap = true;
      Logf("profile: the kept passes hold more than %zu MB; fewer than the last %d passes are kept (this is "
           "said once)", kMaxKeptBytes >> 20, *flag_profile_frames);
    }
    r.ring_bytes -= PassBytes(r.ring.front());
    r.ring.pop_front();
  }
}

void TraceSpanReport(const char* name, bool begin) {
  Recorder& r = rec();
  if (!r.recording) return;
  if (begin) {
    r.span_depths.push_back(r.open.size());
    OpenZoneNamed(LiteralId(name), ZoneKind::kHost);
  } else if (!r.span_depths.empty()) {
    CloseZonesFrom(r.span_depths.back());
    r.span_depths.pop_back();
  }
}

// --- the trace file ---------------------------------------------------------------------------------

using Json = nlohmann::json;

double Micro(int64_t ns) { return static_cast<double>(ns) / 1000.0; }

// One event a line; text that is not UTF-8 (a script's zone name, an error message) is written with
// replacement characters, so the file always parses.
void WriteEvent(const Json& event) {
  Recorder& r = rec();
  std::string text = event.dump(-1, ' ', false, Json::error_handler_t::replace);
  std::fputs(r.wrote_event ? ",\n" : "\n", r.file);
  std::fwrite(text.data(), 1, text.size(), r.file);
  r.wrote_event = true;
}

Json Event(const char* phase, const std::string& name, int64_t at) {
  static const int pid = platform::ProcessId();
  return Json{{"name", name}, {"ph", phase}, {"ts", Micro(at)}, {"pid", pid}, {"tid", pid}};
}

void WriteCounter(const char* name, int64_t at, Json args) {
  Json event = Event("C", name, at);
  event["args"] = std::move(args);
  WriteEvent(event);
}

void WritePass(const Pass& pass) {
  Recorder& r = rec();
  static const char* const kCategory[] = {"host", "callback", "script"};
  for (const Zone& zone : pass.zones) {
    if (zone.end < 0) continue;  // still open when a crash wrote the trace
    const std::string& name = r.names[zone.name];
    Json event = Event("X", name, zone.begin);
    event["dur"] = Micro(zone.end - zone.begin);
    // (No arguments on zones: viewers such as speedscope make each set of arguments a name of its own.)
    event["cat"] = zone.depth == 0 && name == "frame" ? "frame" : kCategory[static_cast<int>(zone.kind)];
    WriteEvent(event);
  }
  for (const Instant& instant : pass.instants) {
    Json event = Event("i", instant.name, instant.at);
    event["s"] = "p";
    if (!instant.detail.empty()) event["args"] = Json{{"detail", instant.detail}};
    WriteEvent(event);
  }
  if (pass.counters_at >= 0) {
    const Counters& c = pass.counters;
    int64_t at = pass.counters_at;
    WriteCounter("pass", at, Json{{"number", pass.number}});
    WriteCounter("script memory", at, Json{{"KB", c.script_kb}});
    if (c.gl_primitives >= 0) WriteCounter("gl primitives", at, Json{{"count", c.gl_primitives}});
    if (c.gl_calls >= 0) WriteCounter("gl calls", at, Json{{"count", c.gl_calls}});
    if (c.gl_draw_calls >= 0) WriteCounter("gl draw calls", at, Json{{"count", c.gl_draw_calls}});
    WriteCounter("textures", at, Json{{"count", c.textures}, {"KB", static_cast<double>(c.texture_bytes) / 1024}});
    WriteCounter("display lists", at, Json{{"count", c.display_lists}});
    WriteCounter("sounds playing", at, Json{{"count", c.sounds}});
  }
}

void WriteMetadata() {
  Json process = Event("M", "process_name", 0);
  process["args"] = Json{{"name", "holloway"}};
  WriteEvent(process);
  Json thread = Event("M", "thread_name", 0);
  thread["args"] = Json{{"name", "main (frame loop)"}};
  WriteEvent(thread);
}

// The trace is written as the run goes to a temporary file beside the asked-for name (r.file is its
// stream); FinishTrace renames it, so the name holds a whole trace or what it held before.
SafeFile trace_file;

// Ends the trace: the kept passes, the pass in progress (its closed zones), the closing bracket.
bool FinishTrace(std::string* error) {
  Recorder& r = rec();
  if (!r.file || r.finished) return true;
  r.finished = true;
  for (const Pass& pass : r.ring) WritePass(pass);
  r.ring.clear();
  WritePass(r.pass);
  std::fputs("\n]\n", r.file);
  r.file = nullptr;
  if (trace_file.Commit(error)) return true;
  NoteWriteFailure();
  return false;
}

void WriteFolded() {
  std::string error;
  std::string folded = FoldedPathFor(*flag_profile);
  if (WriteFoldedStacks(folded, &error)) {
    Logf("profile: wrote the scripts' samples (%lld) to %s", ScriptSampleCount(), folded.c_str());
  } else {
    NoteWriteFailure();
    Logf("profile: cannot write %s: %s", folded.c_str(), error.c_str());
  }
}

// On a crash: the trace so far (the kept passes) and the samples, so a crash can be read in a viewer.
void WriteProfileOnCrash() {
  std::string error;
  if (!FinishTrace(&error)) {
    Logf("profile: cannot write %s: %s", flag_profile->c_str(), error.c_str());
    return;
  }
  Logf("profile: wrote the profile up to the crash to %s", flag_profile->c_str());
  WriteFolded();
}

// --- the overlay's figures ----------------------------------------------------------------------------

void UpdateFigures(const Pass& pass, double pass_ms) {
  Recorder& r = rec();
  ProfileFigures& f = r.figures;
  f.pass_ms.push_back(static_cast<float>(pass_ms));
  while (f.pass_ms.size() > kOverlayPasses) f.pass_ms.pop_front();
  f.pass = pass.number;
  f.script_kb = pass.counters.script_kb;
  f.gl_calls = pass.counters.gl_calls;
  f.gl_draw_calls = pass.counters.gl_draw_calls;
  f.gl_primitives = pass.counters.gl_primitives;

  // Each name's time in this pass (the frame zone itself excepted), and its depth where first seen: the
  // first kMaxFigureZones names of the pass (more than the overlay shows).
  std::vector<std::pair<uint32_t, double>> times;
  std::vector<int> depths;
  std::unordered_map<uint32_t, size_t> slots;
  for (const Zone& zone : pass.zones) {
    if (zone.end < 0 || zone.depth == 0) continue;
    double ms = static_cast<double>(zone.end - zone.begin) / 1e6;
    auto slot = slots.find(zone.name);
    if (slot != slots.end()) {
      times[slot->second].second += ms;
    } else if (times.size() < kMaxFigureZones) {
      slots.emplace(zone.name, times.size());
      times.emplace_back(zone.name, ms);
      depths.push_back(zone.depth - 1);
    }
  }
  int64_t now = NowNs();
  r.last_second.emplace_back(now, times);
  while (!r.last_second.empty() &&
         (r.last_second.front().first < now - kSecondNs || r.last_second.size() > kMaxFigurePasses)) {
    r.last_second.pop_front();
  }
  std::vector<double> worst(times.size(), 0);
  for (const auto& [at, earlier] : r.last_second) {
    for (const auto& [name, ms] : earlier) {
      auto slot = slots.find(name);
      if (slot != slots.end()) worst[slot->second] = std::max(worst[slot->second], ms);
    }
  }

  f.zones.clear();
  for (size_t i = 0; i < times.size(); ++i) {
    ProfileZoneFigures z;
    z.name = r.names[times[i].first];
    z.depth = depths[i];
    z.last_ms = times[i].second;
    z.worst_ms = worst[i];
    f.zones.push_back(std::move(z));
  }
}

// A pass over the budget: one line with its three costliest zones by their own time (the time of the
// zones inside them taken away), summed by name.
void LogOverBudget(const Pass& pass, double pass_ms) {
  const std::vector<std::string>& names = rec().names;
  std::vector<std::pair<double, std::string>> costs;
  std::vector<double> self(pass.zones.size(), 0);
  std::vector<size_t> parents;  // indices of the enclosing zones of the one at hand
  for (size_t i = 0; i < pass.zones.size(); ++i) {
    const Zone& zone = pass.zones[i];
    if (zone.end < 0) continue;
    while (!parents.empty() && pass.zones[parents.back()].depth >= zone.depth) parents.pop_back();
    double ms = static_cast<double>(zone.end - zone.begin) / 1e6;
    self[i] += ms;
    if (!parents.empty()) self[parents.back()] -= ms;
    parents.push_back(i);
  }
  std::unordered_map<uint32_t, size_t> slots;  // a name's place in costs
  for (size_t i = 0; i < pass.zones.size(); ++i) {
    if (pass.zones[i].end < 0 || pass.zones[i].depth == 0) continue;  // the frame itself
    auto [slot, added] = slots.emplace(pass.zones[i].name, costs.size());
    if (added) costs.emplace_back(self[i], names[pass.zones[i].name]);
    else costs[slot->second].first += self[i];
  }
  std::sort(costs.begin(), costs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string worst;
  for (size_t i = 0; i < costs.size() && i < 3; ++i) {
    if (i) worst += ", ";
    char ms[32];
    std::snprintf(ms, sizeof ms, " %.2f ms", costs[i].first);
    worst += costs[i].second + ms;
  }
  Logf("profile: pass %lld took %.2f ms (budget %.2f ms): %s", static_cast<long long>(pass.number), pass_ms,
       static_cast<double>(*flag_frame_budget_ms), worst.empty() ? "no zones" : worst.c_str());
}

Counters GatherCounters() {
  Counters c;
  if (scriptState) c.script_kb = lua_gc(scriptState, LUA_GCCOUNT, 0) + lua_gc(scriptState, LUA_GCCOUNTB, 0) / 1024.0;
  c.textures = LiveTextureCount();
  c.texture_bytes = LiveTextureBytes();
  c.display_lists = LiveDisplayListCount();
  c.sounds = PlayingSoundSources();
  c.gl_primitives = LastDrawnPrimitives();
  // In this pass: every call of the gl library by the scripts, and of them the draw calls.
  c.gl_calls = static_cast<int64_t>(glscript::GlCallCount() - rec().gl_calls_before);
  c.gl_draw_calls = static_cast<int64_t>(glscript::DrawCallCount() - rec().draw_calls_before);
  return c;
}

}  // namespace

std::string FoldedPathFor(const std::string& trace_path) {
  size_t slash = trace_path.rfind('/');
  size_t dot = trace_path.rfind('.');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot <= name_start) return trace_path + ".folded";  // no extension (or a dot file)
  return trace_path.substr(0, dot) + ".folded";
}

namespace {

// The profiler's part in every call into the scripts and in the script state's own work: a zone for each,
// the scripts' samples while they run, a call failed by a script zone left open.
std::vector<std::unique_ptr<ProfileZone>> step_zones;  // the state's steps under way, innermost last

ScriptObserver MakeObserver() {
  ScriptObserver o;
  o.step_begin = [](const char* step) { step_zones.push_back(std::make_unique<ProfileZone>(step)); };
  o.step_end = [](const char*) { step_zones.pop_back(); };
  o.closing = StopScriptSampler;
  o.enter = [](lua_State* L, const char* name) {
    ProfileCallbackBegin(name);
    ResumeScriptSampler(L);
  };
  o.leave = [](lua_State* L, const char*, bool ok) {
    PauseScriptSampler(L);
    return ProfileCallbackEnd(L, ok);  // a script zone left open fails the call
  };
  return o;
}
const ScriptObserver observer = MakeObserver();

}  // namespace

void StartProfiler() {
  Recorder& r = rec();
  if (*flag_profile_frames < 0) {
    Logf("profile_frames=%d: expected a number of passes, 0 or more", *flag_profile_frames);
    std::exit(1);
  }
  if (*flag_frame_budget_ms < 0) {
    Logf("frame_budget_ms=%g: expected milliseconds, 0 or more", static_cast<double>(*flag_frame_budget_ms));
    std::exit(1);
  }
  r.overlay_asked = *flag_profile_overlay;
  if (!flag_profile->empty()) {
    std::string error;
    struct stat target;
    if (stat(flag_profile->c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
      Logf("Cannot write the profile %s: it is a folder; name a file", flag_profile->c_str());
      std::exit(1);
    }
    if (!trace_file.Open(*flag_profile, &error)) {
      Logf("Cannot write the profile %s: %s", flag_profile->c_str(), error.c_str());
      std::exit(1);
    }
    r.file = trace_file.stream();
    r.trace = true;
    std::fputs("[", r.file);
    WriteMetadata();
    RegisterCrashFunction(WriteProfileOnCrash);
    Logf("profile: recording to %s%s", flag_profile->c_str(),
         *flag_profile_frames > 0 ? (" (the last " + std::to_string(*flag_profile_frames) + " passes)").c_str() : "");
  }
  r.recording = r.trace;
  SetTraceSpanHook(TraceSpanReport);
  // The gl library counts the scripts' calls in the states opened from now on, when anything may be
  // recorded; otherwise it carries no counting code.
  glscript::SetGlCallCounting(ProfilerMayRecord());
  // Told of the script state only in a run that may record: otherwise every call here would do nothing.
  if (ProfilerMayRecord()) AddScriptObserver(&observer);
}

void StopProfiler() {
  Recorder& r = rec();
  while (!r.open.empty()) CloseTopZone();
  if (!r.trace) return;
  // (--profile_frames: the last N passes, or those the ring could hold)
  int64_t kept = r.told_ring_cap ? static_cast<int64_t>(r.ring.size())
                                 : std::min<int64_t>(r.recorded, *flag_profile_frames);
  std::string error;
  if (FinishTrace(&error)) {
    int64_t written = *flag_profile_frames > 0 ? kept : r.recorded;
    Logf("profile: wrote %lld passes to %s", static_cast<long long>(written), flag_profile->c_str());
  } else {
    Logf("profile: cannot write %s: %s", flag_profile->c_str(), error.c_str());
  }
  WriteFolded();
}

bool ProfileTraceRequested() { return !flag_profile->empty(); }
bool ProfilerMayRecord() {
  return !flag_profile->empty() || *flag_profile_overlay || *flag_frame_budget_ms > 0 || DevModeOn();
}

void SetProfileOverlayShown(bool shown) { rec().overlay_asked = shown; }
bool ProfileOverlayShown() { return rec().overlay; }

const ProfileFigures& ProfileOverlayFigures() { return rec().figures; }

void ProfileBeginPass() {
  Recorder& r = rec();
  ++r.passes;
  if (r.open.empty()) {  // switches only between passes
    r.overlay = r.overlay_asked;
    bool was = r.recording;
    r.recording = r.trace || r.overlay || *flag_frame_budget_ms > 0;
    if (!r.recording) {
      r.pass.zones.clear();
      r.pass.instants.clear();
      r.figures.pass_ms.clear();
      r.last_second.clear();
    }
    if (!was && r.recording) r.pass.zones.clear();
    CountDrawnPrimitives(r.recording);
  }
  if (!r.recording) return;
  r.pass.number = r.passes;
  ++r.recorded;
  r.gl_calls_before = glscript::GlCallCount();
  r.draw_calls_before = glscript::DrawCallCount();
  OpenZoneNamed(LiteralId("frame"), ZoneKind::kHost, nullptr, 0, true);
}

void ProfileEndPass() {
  Recorder& r = rec();
  if (!r.recording) {  // zones only checked: those left by a pass that ended early end with it
    r.open.clear();
    r.callback_bases.clear();
    r.callback_names.clear();
    return;
  }
  if (r.open.empty()) return;
  // Zones left open by a pass that ended early (the error screen took over) end with it.
  while (r.open.size() > 1) CloseTopZone();
  r.callback_bases.clear();
  r.callback_names.clear();
  r.span_depths.clear();
  const Zone& frame = r.pass.zones[r.open.back().index];
  CloseTopZone();
  double pass_ms = static_cast<double>(frame.end - frame.begin) / 1e6;
  r.pass.counters = GatherCounters();
  r.pass.counters_at = NowNs();

  if (r.overlay) UpdateFigures(r.pass, pass_ms);
  if (*flag_frame_budget_ms > 0 && pass_ms > *flag_frame_budget_ms) LogOverBudget(r.pass, pass_ms);

  if (r.trace) {
    if (*flag_profile_frames > 0) KeepPass(std::move(r.pass));
    else WritePass(r.pass);
  }
  r.pass = Pass();
}

ProfileZone::ProfileZone(const char* name) : open_(rec().recording), depth_(rec().open.size()) {
  if (open_) OpenZoneNamed(LiteralId(name), ZoneKind::kHost);
}

ProfileZone::~ProfileZone() {
  if (open_) CloseZonesFrom(depth_);  // with any zone left open inside it
}

void ProfileInstant(const char* name, const std::string& detail) {
  Recorder& r = rec();
  if (!r.recording) return;
  if (r.pass.instants.size() >= kMaxInstantsPerPass) {
    if (!r.told_instant_cap) {
      r.told_instant_cap = true;
      Logf("profile: pass %lld has more than %zu events; the events past that many in a pass are left out of "
           "the profile (this is said once)", static_cast<long long>(r.pass.number), kMaxInstantsPerPass);
    }
    return;
  }
  r.pass.instants.push_back(Instant{name, detail.substr(0, kMaxInstantDetail), NowNs()});
}

void ProfileCallbackBegin(const char* global) {
  Recorder& r = rec();
  if (!ProfilerMayRecord()) return;
  r.callback_bases.push_back(r.open.size());
  r.callback_names.push_back(global);  // (a copy: a start-up script's name may not outlive the call)
  OpenZoneNamed(NameId(r.callback_names.back()), ZoneKind::kCallback);
}

bool ProfileCallbackEnd(lua_State* L, bool ok) {
  Recorder& r = rec();
  if (r.callback_bases.empty()) return ok;
  size_t base = r.callback_bases.back();
  std::string global = std::move(r.callback_names.back());
  r.callback_bases.pop_back();
  r.callback_names.pop_back();
  if (r.open.size() <= base) return ok;  // (closed already)
  bool left_open = r.open.size() > base + 1;
  OpenZone outermost = left_open ? r.open[base + 1] : OpenZone{};
  std::string name = left_open ? r.names[outermost.name] : std::string();
  while (r.open.size() > base) CloseTopZone();
  if (!ok) {
    ProfileInstant("script error", lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
    return false;
  }
  if (!left_open) return true;
  std::string message;
  if (outermost.source && outermost.line > 0) {
    const char* source = outermost.source;
    message = (source[0] == '@' || source[0] == '=' ? std::string(source + 1) : std::string("[string]")) + ":" +
              std::to_string(outermost.line) + ": ";
  }
  message += "zone '" + name + "' (Profile_Begin) is still open when " + global +
             " returns: close it with Profile_End in the same callback";
  lua_pushlstring(L, message.data(), message.size());
  ProfileInstant("script error", message);
  return false;
}

bool ScriptZoneBegin(const char* name, size_t length, const char* source, int line) {
  if (rec().open.size() >= kMaxOpenZones) return false;
  OpenZoneNamed(NameId(std::string(name, std::min(length, kMaxZoneNameBytes))), ZoneKind::kScript,
                KeptSource(source), line);
  return true;
}

bool ScriptZoneEnd(std::string* error) {
  Recorder& r = rec();
  if (r.open.size() <= CallbackFloor() || r.open.back().kind != ZoneKind::kScript) {
    *error = "Profile_End without an open zone: each Profile_End closes the latest Profile_Begin of the same callback";
    return false;
  }
  CloseTopZone();
  return true;
}

size_t ScriptZoneDepth() { return rec().open.size(); }

void ScriptZonesUnwind(size_t mark) { CloseZonesFrom(std::max(mark, CallbackFloor())); }
