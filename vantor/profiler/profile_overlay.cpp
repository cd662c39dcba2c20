// The profile overlay: a frame at the top of the display tableau.
#include "vantor/profiler/profile_overlay.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quarn/input.h"
#include "quarn/key.h"
#include "quarn/tableau.h"
#include "quarn/text.h"
#include "vantor/devmode/devmode.h"
#include "vantor/profiler/profiler.h"

namespace {

// Read only when development mode is on; each press flips the asked-for state, which the profiler
// applies at its next pass.
const QuarnKey kOverlayKey(QK_F3, -1);

constexpr float kTargetMs = 1000.0f / 60;  // the line drawn across the graph
// With a 60 Hz target this is 33.3 ms over 100 pixels, so a 16.7 ms pass draws 50 pixels tall.
constexpr float kGraphMs = 2 * kTargetMs;  // the graph's height; longer passes are cut at the top
constexpr int kGraphHeight = 100;
constexpr int kMargin = 8;
constexpr size_t kZoneLines = 18;

class ProfileOverlay : public QuarnFrame {
 public:
  void Render() const override {
    // Nothing is drawn while hidden; the text frames made so far are kept for the next time it is
    // shown.
    if (!ProfileOverlayShown()) return;
    const ProfileFigures& f = ProfileOverlayFigures();
    std::vector<std::string> lines = Lines(f);
    TextStyle style = gGuiTextStyle;
    style.size = 0.02f;
    while (texts_.size() < lines.size()) texts_.push_back(std::make_unique<TextFrame>("", style));

    int line_height = TextPixelSize(style.size) + 3;
    int left = x_ + kMargin, top = y_ + kMargin;
    // One pixel column per pass plus the margins on both sides; widened to 360 below so the text
    // lines fit.
    int width = static_cast<int>(kOverlayPasses) + 2 * kMargin;
    int height = kGraphHeight + 2 * kMargin + line_height * static_cast<int>(lines.size());
    width = std::max(width, 360);

    // Saves the enable, blend and colour state this drawing changes, so the text drawn afterwards
    // and later frames see it as before.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBegin(GL_QUADS);
    Box(left - kMargin / 2, top - kMargin / 2, width, height, 0, 0, 0, 0.7f);
    // One bar a pass, newest at the right; green within the target, red over it.
    int bottom = top + kGraphHeight;
    // Starts far enough right that the newest pass ends at the graph's right edge; with fewer
    // passes than kOverlayPasses the graph fills from the right.
    int x = left + static_cast<int>(kOverlayPasses - f.pass_ms.size());
    for (float ms : f.pass_ms) {
      // A 50 ms pass is cut to 33.3 ms and draws all 100 pixels; a 0.1 ms pass rounds to 0 and is
      // raised to 1.
      int h = std::max(1, static_cast<int>(std::min(ms, kGraphMs) / kGraphMs * kGraphHeight));  // every pass shows
      bool over = ms > kTargetMs;
      Box(x, bottom - h, 1, h, over ? 0.95f : 0.3f, over ? 0.3f : 0.85f, 0.3f, 1);
      ++x;
    }
    int target_y = bottom - static_cast<int>(kTargetMs / kGraphMs * kGraphHeight);
    Box(left, target_y, static_cast<int>(kOverlayPasses), 1, 1, 1, 0.3f, 1);
    glEnd();
    glPopAttrib();

    int y = bottom + kMargin;
    for (size_t i = 0; i < lines.size(); ++i) {
      TextFrame& text = *texts_[i];
      text.SetText(lines[i]);
      text.SetPosition(left, y, 0, 0, 0, 0);
      text.Render();
      y += line_height;
    }
  }

 private:
  // Emits the four corners of one quad, so it may only be called between glBegin(GL_QUADS) and
  // glEnd.
  static void Box(int x, int y, int w, int h, float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    glVertex2i(x, y);
    glVertex2i(x + w, y);
    glVertex2i(x + w, y + h);
    glVertex2i(x, y + h);
  }

  static std::vector<std::string> Lines(const ProfileFigures& f) {
    std::vector<std::string> lines;
    char text[256];
    float last = f.pass_ms.empty() ? 0 : f.pass_ms.back();
    std::snprintf(text, sizeof text, "pass %lld: %.2f ms (line: 16.7 ms)", static_cast<long long>(f.pass), last);
    lines.push_back(text);
    lines.push_back("script memory " + std::to_string(static_cast<long long>(f.script_kb)) + " KB");
    std::string line;
    // A negative count means the profiler has no figure, so the gl line is left out when none of
    // its counts is known.
    if (f.gl_calls >= 0) {
      line = "gl calls " + std::to_string(f.gl_calls) + " (draw calls " + std::to_string(f.gl_draw_calls) + ")";
    }
    if (f.gl_primitives >= 0) line += (line.empty() ? "" : ", ") + std::string("primitives ") + std::to_string(f.gl_primitives);
    if (!line.empty()) lines.push_back(line);
    lines.push_back("zone: last pass / worst in the last second (ms)");
    for (size_t i = 0; i < f.zones.size() && i < kZoneLines; ++i) {
      const ProfileZoneFigures& z = f.zones[i];
      // Indents three spaces a level, at most six levels, and cuts names at 40 characters so a
      // line stays well within the 256-byte buffer.
      std::string indent(static_cast<size_t>(std::min(z.depth, 6)) * 3, ' ');
      std::string name = z.name.size() > 40 ? z.name.substr(0, 40) : z.name;
      std::snprintf(text, sizeof text, "%s%s  %.2f / %.2f", indent.c_str(), name.c_str(), z.last_ms, z.worst_ms);
      lines.push_back(text);
    }
    if (f.zones.size() > kZoneLines) lines.push_back("...");
    return lines;
  }

  // Mutable because Render is const; it only grows, to the most lines shown so far, and its frames
  // are reused each pass.
  mutable std::vector<std::unique_ptr<TextFrame>> texts_;
};

}  // namespace

void CreateProfileOverlay(TableauFrame* tableau) {
  ListId id = tableau->AddChild(new ProfileOverlay(), 0.5f, 0.5f, 0.5f, 0.5f, 0);
  tableau->MoveChild(id, 100001);  // above the performance bar
}

void ProfileOverlayKeys() {
  if (!DevModeOn()) return;
  const KeyState* key = input()->GetKeyState(kOverlayKey);
  if (key && key->WasPressedFrame(false)) SetProfileOverlayShown(!ProfileOverlayShown());
}
