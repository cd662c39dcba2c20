// The tableau: a frame whose children sit at fractions of its size and draw in depth order.
// It never owns or deletes a child; a child leaves through `RemoveChildNoDelete`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "quarn/frame.h"

// Names one child of a tableau. A default-constructed id is empty and names no child.
class ListId {
 public:
  ListId() = default;
  bool IsEmpty() const { return serial_ == 0; }
  bool operator==(const ListId& o) const { return serial_ == o.serial_; }
  bool operator!=(const ListId& o) const { return serial_ != o.serial_; }

 private:
  friend class TableauFrame;
  explicit ListId(uint64_t serial) : serial_(serial) {}
  uint64_t serial_ = 0;
};

class TableauFrame : public QuarnFrame {
 public:
  TableauFrame();
  ~TableauFrame() override;

  // Adds a child. (x, y): fractions of the tableau's width and height where the child's anchor sits;
  // (hjust, vjust): the anchor as fractions of the child's own size (0.5, 0.5: its centre).
  // Children draw in ascending depth; equal depths in the order they were added.
  ListId AddChild(QuarnFrame* child, float x, float y, float hjust, float vjust, int depth);
  void MoveChild(ListId id, float x, float y);  // new position fractions
  void MoveChild(ListId id, int depth);         // new depth; keeps its place among equal depths
  void RemoveChildNoDelete(ListId id);          // forgets the child; an unknown or empty id does nothing

  bool HasChild(ListId id) const { return entries_.count(id.serial_) != 0; }
  size_t GetChildCount() const { return entries_.size(); }

  // Lays out and draws the shown children in depth order, resetting the frame draw state before each.
  // The text of consecutive text children is drawn at once, before the next other child (the same
  // pixels). Children added while drawing are drawn from the next pass on; removed ones are not drawn.
  void Render() const override;

 private:
  struct Entry {
    QuarnFrame* child;
    float x, y, hjust, vjust;
    int depth;
  };
  void SortIfNeeded() const;
  void FlushText() const;  // draws the text batched so far

  std::map<uint64_t, Entry> entries_;
  uint64_t next_serial_ = 1;
  mutable std::vector<uint64_t> order_;  // serials by (depth, serial)
  mutable bool order_dirty_ = false;
  mutable std::unique_ptr<TextBatch> batch_;  // the text of consecutive text children, drawn at once
};
