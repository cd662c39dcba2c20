// Named spans of the library's pass step (the event pump, drawing, the buffer swap, sound), reported to
// one hook that a profiler above the library sets. Without a hook a span costs one test.
#pragma once

// Called with `begin` true when a span starts and false when it ends; spans nest.
using TraceSpanHook = void (*)(const char* name, bool begin);
void SetTraceSpanHook(TraceSpanHook hook);  // null: no spans reported

extern TraceSpanHook gTraceSpanHook;

class TraceSpan {
 public:
  explicit TraceSpan(const char* name) : name_(gTraceSpanHook ? name : nullptr) {
    if (name_) gTraceSpanHook(name_, true);
  }
  ~TraceSpan() {
    if (name_ && gTraceSpanHook) gTraceSpanHook(name_, false);
  }
  TraceSpan(const TraceSpan&) = delete;
  TraceSpan& operator=(const TraceSpan&) = delete;

 private:
  const char* name_;
};

// The primitives GL drew in the window's last pass (a GL query around the drawing of its frames), for
// a profiler's counters: -1 while counting is off, or when GL cannot count (before OpenGL 3.0). Read it
// after the frame's swap.
void CountDrawnPrimitives(bool on);
long long LastDrawnPrimitives();
