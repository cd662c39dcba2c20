// The tableau: children at fractions of its size, drawn in depth order (equal depths: order of adding).
#include "quarn/tableau.h"

#include <algorithm>
#include <cmath>

#include "quarn/log.h"
#include "quarn/text.h"

TableauFrame::TableauFrame() : batch_(std::make_unique<TextBatch>()) {}
TableauFrame::~TableauFrame() = default;

// A null child gets a default ListId. Serials only increase, so an id kept after its child was
// removed matches no entry.
ListId TableauFrame::AddChild(QuarnFrame* child, float x, float y, float hjust, float vjust, int depth) {
  if (!child) {
    Logf("quarn: TableauFrame::AddChild with a null frame; ignored\n");
    return ListId();
  }
  uint64_t serial = next_serial_++;
  entries_[serial] = Entry{child, x, y, hjust, vjust, depth};
  order_dirty_ = true;
  return ListId(serial);
}

// Position only: the draw order does not change, so no re-sort is marked.
void TableauFrame::MoveChild(ListId id, float x, float y) {
  auto it = entries_.find(id.serial_);
  if (it == entries_.end()) return;
  it->second.x = x;
  it->second.y = y;
}

void TableauFrame::MoveChild(ListId id, int depth) {
  auto it = entries_.find(id.serial_);
  // An unknown id or an unchanged depth returns early and does not force a re-sort.
  if (it == entries_.end() || it->second.depth == depth) return;
  it->second.depth = depth;
  order_dirty_ = true;
}

void TableauFrame::RemoveChildNoDelete(ListId id) {
  // The child frame itself is not deleted, and the order is marked dirty only when an entry was
  // really erased.
  if (entries_.erase(id.serial_)) order_dirty_ = true;
}

void TableauFrame::SortIfNeeded() const {
  if (!order_dirty_) return;
  order_.clear();
  for (const auto& [serial, entry] : entries_) order_.push_back(serial);  // ascending serial
  // The stable sort keeps serial order among equal depths: serials 1 (depth 2), 2 (depth 0) and 3
  // (depth 2) draw as 2, 1, 3.
  std::stable_sort(order_.begin(), order_.end(),
                   [this](uint64_t a, uint64_t b) { return entries_.at(a).depth < entries_.at(b).depth; });
  order_dirty_ = false;
}

void TableauFrame::Render() const {
  EnsureSize();
  SortIfNeeded();
  const std::vector<uint64_t> order = order_;  // a child's drawing may add or remove children
  for (uint64_t serial : order) {
    auto it = entries_.find(serial);
    if (it == entries_.end()) continue;  // removed while an earlier child drew
    const Entry entry = it->second;
    QuarnFrame* child = entry.child;
    if (!child->IsShown()) continue;
    child->UpdateSize(width_, height_);
    // The anchor is a fraction of the tableau, less hjust of the child's width: x 0.5 on 800
    // pixels with hjust 0.5 and a 100-pixel child gives x_ + 350.
    int x = x_ + static_cast<int>(std::lround(entry.x * width_ - entry.hjust * child->GetWidth()));
    int y = y_ + static_cast<int>(std::lround(entry.y * height_ - entry.vjust * child->GetHeight()));
    child->SetPosition(x, y, clip_x1_, clip_y1_, clip_x2_, clip_y2_);
    // Text joins the batch and is drawn later. Any other child first flushes the pending text, so
    // what sits below it is drawn first and depth order holds.
    if (child->BatchText(batch_.get())) continue;
    FlushText();
    ResetFrameDrawState();
    child->Render();
  }
  FlushText();
}

void TableauFrame::FlushText() const {
  if (batch_->IsEmpty()) return;
  ResetFrameDrawState();
  batch_->Flush();
}
