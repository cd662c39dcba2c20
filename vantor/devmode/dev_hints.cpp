// Development mode's hints: noted causes, the error as shown, and the warnings with their bar.
#include "vantor/devmode/dev_hints.h"

#include <GL/gl.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>

#include "quarn/font.h"
#include "quarn/log.h"
#include "quarn/system.h"
#include "quarn/text.h"
#include "vantor/devmode/devmode.h"
#include "vantor/core/display.h"
#include "vantor/core/game_folder.h"
#include "vantor/core/script/script_state.h"
#include "vantor/util.h"

namespace {

const char* const kFramework = "vantor/wrap.lua:";
const std::size_t kCausesKept = 3;
std::deque<std::string> noted_causes;

// The warning bar: a strip along the bottom of the window with the latest warning, shown for a while.
const int kBarDepth = 150000;  // above the performance bar, below the error screen
const int kBarShownMs = 10000;
const float kBarTextSize = 0.022f;

class WarningBar : public QuarnFrame {
 public:
  WarningBar() {
    TextStyle style = gGuiTextStyle;
    style.size = kBarTextSize;
    style.color = Color(1.0f, 0.92f, 0.55f, 1.0f);
    text_ = std::make_unique<TextFrame>("", style);
  }
  void Show(const std::string& line) {
    int64_t now = system()->GetTime();
    more_ = now - shown_at_ < kBarShownMs ? more_ + 1 : 0;
    shown_at_ = now;
    text_->SetText(more_ > 0 ? "(" + std::to_string(more_) + " more in the log) " + line : line);
  }
  void Render() const override {
    if (system()->GetTime() - shown_at_ >= kBarShownMs) return;
    box_->UpdateSize(width_, height_);
    box_->SetPosition(x_, y_, x_, y_, x_ + width_, y_ + height_);
    box_->Render();
    text_->UpdateSize(width_ - 12, height_);
    text_->SetPosition(x_ + 6, y_ + 3, x_, y_, x_ + width_, y_ + height_);
    text_->Render();
  }

 protected:
  void RecomputeSize(int offered_width, int offered_height) override {
    int line = gGuiTextStyle.font ? gGuiTextStyle.font->GetLineHeight(TextPixelSize(kBarTextSize)) : 16;
    width_ = offered_width;
    height_ = std::min(offered_height, line + 6);
  }

 private:
  std::unique_ptr<SolidBoxFrame> box_ = std::make_unique<SolidBoxFrame>(Color(0.25f, 0.19f, 0.0f, 1.0f));
  std::unique_ptr<TextFrame> text_;
  int64_t shown_at_ = -kBarShownMs;
  int more_ = 0;
};
WarningBar* warning_bar = nullptr;  // made with the first warning; lives as long as the tableau
std::set<std::string> warned;

bool closing_state = false;

// The places already warned of (texts not UTF-8, files outside data/), a bounded number.
const std::size_t kPlacesKept = 1000;
std::set<std::string> bad_text_places, warned_outside_data;

// "\xE9": a byte as a Lua string escape.
std::string HexByte(char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02X", static_cast<unsigned char>(byte));
  return text;
}

// The text with every byte that is not printable ASCII written as an escape.
std::string Escaped(const std::string& text) {
  std::string shown;
  for (char c : text) shown += (c >= 0x20 && c < 0x7f) ? std::string(1, c) : HexByte(c);
  return shown;
}

// Print flood: bytes printed since the start of the current one-second window.
const std::size_t kFloodBytes = 4u << 20;
int64_t flood_window_start = 0;
std::size_t flood_bytes = 0;

// The callbacks the host (and the framework) calls by name.
const std::vector<std::string> kCallbacks = {"UI_Loop", "UI_Key", "render", "gcstep", "on_reload",
                                             "generic_wrap", "fuckshit", "de_fuckshit"};

}  // namespace

std::string MissingFileText(const std::string& what, const std::vector<std::string>& paths) {
  std::string looked;
  for (const std::string& path : paths) looked += (looked.empty() ? "" : ", ") + path;
  // A folder by the file's name (made by mistake, or an unpacked archive): it is there, but not a file.
  for (const std::string& path : paths) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      looked += "; " + path + " is a folder, not a file";
      break;
    }
  }
  for (const std::string& path : paths) {
    std::string match = CaseNearMatch(path);
    if (!match.empty()) {
      looked += "; " + match + " differs only in letter case";
      break;
    }
  }
  // A name given with its file's extension ("jump.ogg" looks for data/jump.ogg.ogg): the file it meant.
  for (const std::string& path : paths) {
    std::filesystem::path meant = std::filesystem::path(path).replace_extension();
    std::error_code error;
    if (meant.has_extension() && std::filesystem::is_regular_file(meant, error)) {
      looked += "; " + meant.generic_string() + " is there: leave the extension " + meant.extension().string() +
                " out of the name";
      break;
    }
  }
  // A file beside data/ rather than in it (a game folder without data/, or art kept elsewhere).
  for (const std::string& path : paths) {
    std::error_code error;
    if (path.compare(0, 5, "data/") == 0 && std::filesystem::is_regular_file(path.substr(5), error)) {
      looked += "; " + path.substr(5) + " is there, outside data/: move it into data/";
      break;
    }
  }
  return what + " not found (looked for " + looked + ")";
}

namespace {
void KeepCause(const std::string& line) {
  noted_causes.push_back(line);
  if (noted_causes.size() > kCausesKept) noted_causes.pop_front();
}
}  // namespace

void NoteMissingFile(const std::string& line) {
  if (!DevModeOn()) return;
  Logf("%s", line.c_str());
  KeepCause(line);
}

void NoteFailedFile(const std::string& line) {
  Logf("%s", line.c_str());
  if (DevModeOn()) KeepCause(line);
}

void ForgetNotedCauses() { noted_causes.clear(); }

std::string ErrorAsShown(const std::string& error) {
  std::vector<std::string> lines;
  std::stringstream in(error);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto traceback = std::find(lines.begin(), lines.end(), "stack traceback:");
  std::vector<std::string> message(lines.begin(), traceback), frames;
  if (traceback != lines.end()) frames.assign(traceback + 1, lines.end());

  bool in_framework = error.compare(0, std::strlen(kFramework), kFramework) == 0;
  if (!in_framework) {
    frames.erase(std::remove_if(frames.begin(), frames.end(),
                                [](const std::string& f) { return f.compare(0, 1 + std::strlen(kFramework),
                                                                            std::string("\t") + kFramework) == 0; }),
                 frames.end());
    // The native frames around the script's own ones (error, xpcall) say nothing about the mistake, nor
    // do Lua 5.1's lost tail calls there (the framework calls a callback as a tail call).
    auto no_place = [](const std::string& f) {
      return f.compare(0, 4, "\t[C]") == 0 || f.compare(0, 12, "\t(tail call)") == 0;
    };
    while (!frames.empty() && no_place(frames.front())) frames.erase(frames.begin());
    while (!frames.empty() && no_place(frames.back())) frames.pop_back();
  }

  std::string shown;
  for (const std::string& line : message) shown += (shown.empty() ? "" : "\n") + line;
  if (!noted_causes.empty()) {
    shown += "\nNoted before the error:";
    for (const std::string& cause : noted_causes) shown += "\n" + cause;
  }
  if (!frames.empty()) {  // an error raised outside any script function has no frames to show
    shown += "\nstack traceback:";
    for (const std::string& frame : frames) shown += "\n" + frame;
  }
  return shown;
}

std::string CutForScreen(const std::string& text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t cut = max_bytes;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // a whole character
  return text.substr(0, cut) + "\n... (cut here: the log holds the whole text, " + std::to_string(text.size()) +
         " bytes)";
}

void WarnOnce(const std::string& position, const std::string& text) {
  if (!DevModeOn()) return;
  std::string line = position + "warning: " + text;
  if (!warned.insert(line).second) return;
  Logf("%s", line.c_str());
  if (!displayTableau) return;
  if (!warning_bar) {
    warning_bar = new WarningBar();
    displayTableau->AddChild(warning_bar, 0.5f, 1.0f, 0.5f, 1.0f, kBarDepth);
  }
  warning_bar->Show(line);
}

void CheckCallbackNames(lua_State* L) {
  if (!DevModeOn()) return;
  std::vector<std::string> functions;
  for (lua_pushnil(L); lua_next(L, LUA_GLOBALSINDEX); lua_pop(L, 1)) {
    if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) {
      functions.push_back(lua_tostring(L, -2));
    }
  }
  std::sort(functions.begin(), functions.end());
  for (const std::string& name : functions) {
    if (std::find(kCallbacks.begin(), kCallbacks.end(), name) != kCallbacks.end()) continue;
    std::string meant = nearestName(name, kCallbacks);
    if (meant.empty()) continue;
    lua_Debug ar;
    lua_getglobal(L, name.c_str());
    lua_getinfo(L, ">S", &ar);
    std::string position = std::string(ar.short_src) + ":" + std::to_string(ar.linedefined) + ": ";
    WarnOnce(position, "the host never calls '" + name + "'; did you mean '" + meant + "'?");
  }
}

void WarnIfOutsideData(const std::string& what, const std::string& path) {
  if (!DevModeOn()) return;
  std::string loaded = std::filesystem::path(path).lexically_normal().generic_string();
  if (loaded.compare(0, 5, "data/") == 0) return;
  if (warned_outside_data.size() >= kPlacesKept || !warned_outside_data.insert(loaded).second) return;
  WarnOnce(ScriptPosition(), what + " loads " + loaded + ", outside data/: a bundle does not carry " + loaded +
                                 "; move it under data/");
}

void WarnIfNotUtf8(const std::string& text) {
  std::size_t bad = FirstInvalidUtf8(text);
  if (bad == text.size()) return;
  std::string position = ScriptPosition();
  if (bad_text_places.size() >= kPlacesKept || !bad_text_places.insert(position.empty() ? text : position).second) {
    return;
  }
  std::string line = "text \"" + Escaped(text.substr(0, 40)) + (text.size() > 40 ? "..." : "") +
                     "\" is not UTF-8 from its byte " + std::to_string(bad + 1) + " (" + HexByte(text[bad]) +
                     "), which draws as a replacement mark; save the script as UTF-8";
  if (DevModeOn()) return WarnOnce(position, line);
  Logf("%swarning: %s", position.c_str(), line.c_str());
}

void NoteTextGone(const std::string& made_at, const std::string& text) {
  if (!DevModeOn() || closing_state) return;
  std::string shown = text.size() > 40 ? text.substr(0, 37) + "..." : text;
  WarnOnce(made_at, "a text made here (\"" + shown +
                        "\") was collected before it was ever drawn; keep it in a variable that lives on "
                        "(a global, or a field of a table that stays)");
}

namespace {

// What development mode's hints are told of the script state: what its close collects was not lost by the
// scripts; what it noticed is warned of.
ScriptObserver MakeObserver() {
  ScriptObserver o;
  o.closing = [](lua_State*) { closing_state = true; };
  o.closed = [] { closing_state = false; };
  o.warning = WarnOnce;
  return o;
}
const ScriptObserver observer = MakeObserver();

}  // namespace

void StartDevHints() { AddScriptObserver(&observer); }

void NotePrinted(std::size_t bytes) {
  if (!DevModeOn()) return;
  int64_t now = system()->GetTime();
  if (now - flood_window_start >= 1000) {
    flood_window_start = now;
    flood_bytes = 0;
  }
  flood_bytes += bytes;
  if (flood_bytes > kFloodBytes) {
    flood_bytes = 0;
    WarnOnce(ScriptPosition(), "print wrote more than " + std::to_string(kFloodBytes >> 20) +
                                   " MB in a second: the log slows the game down");
  }
}
