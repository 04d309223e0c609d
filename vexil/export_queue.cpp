#include "vexil/export_queue.h"

#include <algorithm>

namespace vexil {

void ExportQueue::Queue(const ExportEvent& e, std::uint32_t now) {
  if (entries_.size() >= kCapacity && now > kFlushWindow) Flush(now);  // a part near the start has nothing that far behind
  if (entries_.size() >= kCapacity) {
    overflowed_ = true;
    return;
  }
  auto later = [](const ExportEvent& a, const ExportEvent& b) { return a.time < b.time; };
  auto at = std::upper_bound(entries_.begin(), entries_.end(), e, later);
  if (!IsNoteStatus(e.status)) {
    // In front of the notes of its own time: those stand at the end of the time's run.
    auto first = std::lower_bound(entries_.begin(), at, e, later);
    at = std::find_if(first, at, [](const ExportEvent& x) { return IsNoteStatus(x.status); });
  }
  entries_.insert(at, e);
}

bool ExportQueue::Flush(std::uint32_t limit) {
  std::size_t n = 0;
  bool ok = true;
  if (limit == 0) {
    n = entries_.size();
  } else if (limit > kFlushWindow) {
    const std::uint32_t bound = limit - kFlushWindow;
    while (n < entries_.size() && entries_[n].time < bound) ++n;
  }
  std::size_t written = 0;
  for (; written < n; ++written) {
    if (!write_(entries_[written])) {
      ok = false;
      write_failed_ = true;
      ++written;  // the entry that failed is not tried again
      break;
    }
  }
  entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(written));
  return ok;
}

}  // namespace vexil
