// Fuzz target: the recording reader (what --replay reads, from a recording file or a crash report that
// ends with one) on arbitrary bytes.
//
// Whatever it accepts must stay inside the bounds a replay relies on (window size, step, counts, the
// scripts' fingerprint), and must write out as text that reads back to the same text.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "vantor/session/recording.h"

namespace {

void checkBounds(const Recording& r, const std::string& text) {
  if (r.width < 1 || r.height < 1 || r.width > Recording::kMaxWindowSide || r.height > Recording::kMaxWindowSide ||
      static_cast<long long>(r.width) * r.height > Recording::kMaxWindowPixels)
    violated("a window size out of bounds", text);
  if (r.fixed_ms < 0 || r.fixed_ms > Recording::kMaxStepMs) violated("a step out of bounds", text);
  if (r.args.size() > Recording::kMaxArgs || r.events.size() > Recording::kMaxEvents)
    violated("a count out of bounds", text);
  if (r.vm.empty()) violated("no vm", text);
  if (r.scripts.size() > Recording::kMaxScripts || (!r.has_scripts && !r.scripts.empty()))
    violated("scripts out of bounds", text);
  for (const ScriptPrint& script : r.scripts)
    if (script.path.empty() || script.path.size() > Recording::kMaxScriptPathBytes)
      violated("a script path out of bounds", text);
  int pass = 0;
  for (const RecordedEvent& e : r.events) {
    if (e.pass < pass) violated("passes out of order", text);
    pass = e.pass;
    if (e.type == RecordedEvent::kKey && (e.time < 0 || e.time > Recording::kMaxEventTimeMs))
      violated("a key time out of bounds", text);
    if (e.type == RecordedEvent::kElapsed && (e.a < 0 || e.a > Recording::kMaxPassMs))
      violated("a pass time out of bounds", text);
  }
  if (r.end_pass < pass) violated("events after the end", text);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  silenceLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size), error;
  Recording r;
  try {
    if (!ParseRecording(text, "fuzz.rec", &r, &error)) {
      if (error.compare(0, 9, "fuzz.rec:") != 0) violated("an error that does not name the file", error);
      return 0;
    }
  } catch (const CheckFailure&) {
    violated("a failed check (the reader ends the process) instead of a refusal", text);
  }
  checkBounds(r, text);
  std::string written = FormatRecording(r), again_error;
  Recording again;
  if (!ParseRecording(written, "written.rec", &again, &again_error))
    violated("the written form is refused: " + again_error, written);
  if (FormatRecording(again) != written) violated("the written form reads back as another recording", written);
  return 0;
}
