// The performance bar: timed, nested segments of each pass drawn as coloured strips over the picture,
// with a white marker at one sixtieth of a second. Segments must nest; a misnested or unfinished one
// is a failed check.
#pragma once

#include "quarn/frame.h"

// A scoped segment: opened by its constructor, closed by its destructor.
class PerfSegment {
 public:
  PerfSegment(float red, float green, float blue);
  ~PerfSegment();
  PerfSegment(const PerfSegment&) = delete;
  PerfSegment& operator=(const PerfSegment&) = delete;
};

// The bar's frame: draws the segments finished since its last drawing (when visible), then starts the
// next bar. One exists for the whole run, at the top of the display tableau.
class Perfbar : public QuarnFrame {
 public:
  void Render() const override;
};

// Script class "Perfbar_Init": a segment that the script opens by construction and closes by Destroy.
class PerfBarManager {
 public:
  PerfBarManager(float red, float green, float blue);
  virtual ~PerfBarManager();  // frees the object; an open segment stays open
  void Destroy();             // closes the segment, once

 private:
  PerfSegment* segment_;
};

void Perfbar_Set(bool visible);  // script-visible: shows or hides the bar
