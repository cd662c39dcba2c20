// Segments on a stack, finished records in a list, one bar drawn per pass.
#include "vantor/perfbar.h"

#include <algorithm>
#include <stack>
#include <utility>
#include <vector>

#include <GL/gl.h>

#include "quarn/system.h"
#include "vantor/debug.h"

namespace {

struct PerfRecord {
  float start, end;
  float red, green, blue;
  int depth;  // segments open when this one started
};

std::stack<std::pair<const PerfSegment*, PerfRecord>, std::vector<std::pair<const PerfSegment*, PerfRecord>>>
    pstack;  // open segments, innermost on top
std::vector<PerfRecord> finished;                               // in the order they ended
float barStart = 0;
bool visible = false;

float Now() { return static_cast<float>(system()->GetTimeMicro()); }

constexpr float kHeightPerMicro = 0.000051428575f;  // 6/7 of the height per sixtieth of a second

void DrawBar() {
  CHECK(pstack.empty());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 1, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_TEXTURE_2D);
  glBegin(GL_QUADS);
  int deepest = 0;
  for (const PerfRecord& r : finished) {
    float x = 0.99f - r.depth * 0.01f;
    float y1 = (r.start - barStart) * kHeightPerMicro;
    float y2 = (r.end - barStart) * kHeightPerMicro;
    glColor3f(r.red, r.green, r.blue);
    glVertex2f(x, y1);
    glVertex2f(x - 0.009f, y1);
    glVertex2f(x - 0.009f, y2);
    glVertex2f(x, y2);
    deepest = std::max(deepest, r.depth + 1);
  }
  float xl = 0.99f - deepest * 0.01f;
  glColor3f(1, 1, 1);
  glVertex2f(1, 0.85714287f);
  glVertex2f(1, 0.86614287f);
  glVertex2f(xl, 0.86614287f);
  glVertex2f(xl, 0.85714287f);
  glEnd();
}

}  // namespace

PerfSegment::PerfSegment(float red, float green, float blue) {
  pstack.emplace(this, PerfRecord{Now(), 0, red, green, blue, static_cast<int>(pstack.size())});
}

PerfSegment::~PerfSegment() {
  CHECK(pstack.top().first == this);  // a segment is never closed with the stack empty
  PerfRecord record = pstack.top().second;
  pstack.pop();
  record.end = Now();
  finished.push_back(record);
}

void Perfbar::Render() const {
  if (visible) DrawBar();
  CHECK(pstack.empty());
  finished.clear();
  barStart = Now();
}

PerfBarManager::PerfBarManager(float red, float green, float blue)
    : segment_(new PerfSegment(red, green, blue)) {}

PerfBarManager::~PerfBarManager() = default;

void PerfBarManager::Destroy() {
  delete segment_;
  segment_ = nullptr;
}

void Perfbar_Set(bool on) { visible = on; }
