// The base frame's layout bookkeeping, the simple frames, and the library's frame draw state.
#include "quarn/frame.h"

#include "gl.h"
#include "quarn/window.h"

void QuarnFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  x_ = x;
  y_ = y;
  clip_x1_ = clip_x1;
  clip_y1_ = clip_y1;
  clip_x2_ = clip_x2;
  clip_y2_ = clip_y2;
}

// Keeps the offered size even when unchanged, so that `EnsureSize` can later recompute with the
// same offer; `RecomputeSize` runs only when the size is marked dirty, the offer differs, or
// `SizeStale` reports true.
void QuarnFrame::UpdateSize(int offered_width, int offered_height) {
  if (!size_dirty_ && offered_width == offered_width_ && offered_height == offered_height_ && !SizeStale())
    return;
  size_dirty_ = false;
  offered_width_ = offered_width;
  offered_height_ = offered_height;
  RecomputeSize(offered_width, offered_height);
}

// Recomputes lazily with the last offered size; `Render` is const, hence the cast.
void QuarnFrame::EnsureSize() const {
  if (size_dirty_ || SizeStale())
    const_cast<QuarnFrame*>(this)->UpdateSize(offered_width_, offered_height_);
}

void QuarnFrame::RecomputeSize(int offered_width, int offered_height) {
  width_ = offered_width;
  height_ = offered_height;
}

// Returns false when the clip rectangle is empty, meaning no clipping. Otherwise it returns true
// only when the frame pokes out: with clip (0,0)-(100,100), a frame at x 90 that is 20 wide
// reaches 110 > 100.
bool QuarnFrame::ClipCutsIn() const {
  if (clip_x2_ <= clip_x1_ || clip_y2_ <= clip_y1_) return false;  // no clip rectangle
  return !(x_ >= clip_x1_ && y_ >= clip_y1_ && x_ + width_ <= clip_x2_ && y_ + height_ <= clip_y2_);
}

bool QuarnFrame::BeginClip() const {
  if (!ClipCutsIn()) return false;
  int window_height = window()->GetHeight();
  glEnable(GL_SCISSOR_TEST);
  // The GL scissor counts y from the bottom. With a window 600 high and clip_y2 500, the scissor
  // starts at y 100.
  glScissor(clip_x1_, window_height - clip_y2_, clip_x2_ - clip_x1_, clip_y2_ - clip_y1_);
  return true;
}

void MultiParentFrame::Render() const {
  EnsureSize();
  std::vector<QuarnFrame*> children = children_;  // drawing may change the list
  for (QuarnFrame* child : children)
    if (child->IsShown()) child->Render();
}

void FocusFrame::RecomputeSize(int offered_width, int offered_height) {
  width_ = offered_width;
  height_ = offered_height;
  if (content_) content_->UpdateSize(offered_width, offered_height);
}

void FocusFrame::SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
  QuarnFrame::SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  if (content_) {
    // The content takes this frame's current size before it is placed at the same spot.
    content_->UpdateSize(width_, height_);
    content_->SetPosition(x, y, clip_x1, clip_y1, clip_x2, clip_y2);
  }
}

void FocusFrame::Render() const {
  if (content_ && content_->IsShown()) content_->Render();
}

void SolidBoxFrame::Render() const {
  EnsureSize();
  // The scissor test that `BeginClip` may enable comes off again at the matching pop.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_SCISSOR_BIT);
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  BeginClip();
  glColor4f(color_.r, color_.g, color_.b, color_.a);
  glBegin(GL_QUADS);
  glVertex2i(x_, y_);
  glVertex2i(x_ + width_, y_);
  glVertex2i(x_ + width_, y_ + height_);
  glVertex2i(x_, y_ + height_);
  glEnd();
  glPopAttrib();
}

void ResetFrameDrawState() {
  int width = window()->GetWidth(), height = window()->GetHeight();
  glViewport(0, 0, width, height);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Top 0 and bottom `height` make y grow downward, in the same pixel units as the frames' x_ and
  // y_.
  glOrtho(0, width, height, 0, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  for (GLenum cap : {GL_TEXTURE_2D, GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_ALPHA_TEST, GL_SCISSOR_TEST,
                     GL_STENCIL_TEST})
    glDisable(cap);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glColor4f(1, 1, 1, 1);
}
