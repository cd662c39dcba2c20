// Frames: rectangles in window pixels that lay themselves out and draw themselves with OpenGL.
// `QuarnFrame` is the base; containers pass sizes and positions down and draw their children.
#pragma once

#include <vector>

#include "quarn/color.h"

class TextBatch;

// The base frame. A parent offers it a size (`UpdateSize`), then places it (`SetPosition`) and draws it
// (`Render`). Positions are window pixels with (0, 0) at the top left. By default a frame takes the whole
// size offered.
class QuarnFrame {
 public:
  QuarnFrame() = default;
  QuarnFrame(const QuarnFrame&) = delete;
  QuarnFrame& operator=(const QuarnFrame&) = delete;
  virtual ~QuarnFrame() = default;

  virtual void Render() const {}  // draws the frame at its position with the current GL state
  // Frames that only draw text add it to the batch (drawn later, with the frame draw state) and return
  // true; the others return false and are drawn with Render.
  virtual bool BatchText(TextBatch*) const { return false; }

  // Places the frame at (x, y) with a clip rectangle (x1, y1)-(x2, y2); an empty clip rectangle
  // (x2 <= x1 or y2 <= y1) means no clipping.
  virtual void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2);

  // Offers the frame a size; it recomputes its own size when the offer changed or the size is dirty.
  void UpdateSize(int offered_width, int offered_height);
  void DirtySize() { size_dirty_ = true; }  // the next size query or `UpdateSize` recomputes the size

  void Hide() { shown_ = false; }  // a hidden frame is skipped by its parent
  void Show() { shown_ = true; }
  bool IsShown() const { return shown_; }

  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetClipX1() const { return clip_x1_; }
  int GetClipY1() const { return clip_y1_; }
  int GetClipX2() const { return clip_x2_; }
  int GetClipY2() const { return clip_y2_; }
  int GetWidth() const { EnsureSize(); return width_; }   // brings a dirty size up to date first
  int GetHeight() const { EnsureSize(); return height_; }

 protected:
  // Sets width_ and height_ from an offer. The default takes the whole offer.
  virtual void RecomputeSize(int offered_width, int offered_height);
  // True when the size must be recomputed although the offer is unchanged (text frames: the window
  // height that their text size depends on changed).
  virtual bool SizeStale() const { return false; }
  void EnsureSize() const;  // recomputes a dirty size with the last offer
  // Enables a GL scissor for the clip rectangle when it cuts into the frame; true when it did.
  bool BeginClip() const;
  bool ClipCutsIn() const;  // the clip rectangle is not empty and cuts into the frame

  int x_ = 0, y_ = 0;
  int clip_x1_ = 0, clip_y1_ = 0, clip_x2_ = 0, clip_y2_ = 0;
  int width_ = 0, height_ = 0;

 private:
  bool shown_ = true;
  bool size_dirty_ = true;
  int offered_width_ = 0, offered_height_ = 0;
};

// A frame made of child frames that it draws in order. Children are placed by the derived class.
class MultiParentFrame : public QuarnFrame {
 public:
  void Render() const override;  // brings the layout up to date, then draws every shown child in order

 protected:
  std::vector<QuarnFrame*> children_;  // drawing order; not owned here
};

// Holds one frame (the window's content) and gives it the whole size and place it gets.
class FocusFrame : public QuarnFrame {
 public:
  explicit FocusFrame(QuarnFrame* content) : content_(content) {}
  void Render() const override;
  void SetPosition(int x, int y, int clip_x1, int clip_y1, int clip_x2, int clip_y2) override;
  QuarnFrame* GetContent() const { return content_; }

 protected:
  void RecomputeSize(int offered_width, int offered_height) override;

 private:
  QuarnFrame* content_;
};

// A rectangle of one colour (alpha blended) over the whole size offered to it.
class SolidBoxFrame : public QuarnFrame {
 public:
  explicit SolidBoxFrame(const Color& color = Color(0, 0, 0, 0)) : color_(color) {}
  void SetColor(const Color& color) { color_ = color; }
  const Color& GetColor() const { return color_; }
  void Render() const override;

 private:
  Color color_;
};

// Puts the GL state that frames draw with back in place: viewport and a projection in window pixels,
// identity model-view and texture matrices, alpha blending on, texturing, depth test, lighting, culling,
// alpha test and scissor off, colour white. Used before each child of a tableau is drawn.
void ResetFrameDrawState();
