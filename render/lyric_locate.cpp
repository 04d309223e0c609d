#include "render/lyric_locate.h"

#include <span>
#include <vector>

#include "core/doc/directory.h"
#include "core/doc/lyric_walk.h"
#include "core/doc/score_stream.h"
#include "platform/text/lyric_text.h"
#include "render/layout_cursor.h"
#include "render/pagination.h"
#include "render/units.h"

namespace melodar::render {

using doc::Pos;

namespace {

// The items of the line by their image offsets. Positions beyond the terminator stand for
// the slots after the last item, one byte each, as the editor fills them with TABs.
class LyricItems {
 public:
  LyricItems(const doc::Document& doc, Pos entry) {
    const doc::Section sec = doc::EntrySection(doc, entry);
    const auto image = doc.Image();
    if (sec.begin <= image.size() && sec.Size() <= image.size() - sec.begin) {
      text_ = image.subspan(sec.begin, sec.Size());
      begin_ = sec.begin;
    }
    line_ = platform::SplitLyricItems(text_);
  }
  size_t RealCount() const { return line_.items.size(); }
  Pos Start(size_t i) const {
    if (i < line_.items.size()) return begin_ + line_.items[i].start;
    return begin_ + line_.end + static_cast<Pos>(i - (line_.items.empty() ? 0 : line_.items.size() - 1));
  }
  // The start of the item after item i (the terminator counts to the last item).
  Pos Next(size_t i) const { return i + 1 < line_.items.size() ? Start(i + 1) : Start(std::max(i, RealCount()) + 1); }
  std::string_view Text(size_t i) const {
    return i < line_.items.size() ? platform::LyricItemText(text_, line_.items[i]) : std::string_view();
  }

 private:
  std::span<const uint8_t> text_;
  Pos begin_ = 0;
  platform::LyricLine line_;
};

// The walk of the owning staff, each system from its own start; `visit`(event, slot offset)
// at every syllable slot, returning false to stop; `past`(system) stops the walk early. Gives
// the place where the walk stopped.
template <class Visit, class Past>
SystemPos WalkSlots(const doc::Document& doc, ViewState& view, Pos lyric_entry, const LyricItems& items,
               const LyricTextWidth& width, Visit&& visit, Past&& past) {
  const doc::StreamView s = doc::EntryStream(doc, LyricOwnerEntry(lyric_entry));
  LayoutWalk w(doc, view, s);
  LayoutCursor& c = w.cursor();
  w.Reset();
  int32_t seen = 0;
  size_t item = 0;
  for (Pos p = s.begin(); s.Contains(p); p = doc::SkipEvent(s, p)) {
    w.SystemStart(p);
    if (past(c.system_index)) return {c.system_index, c.pen_x};
    const doc::SyllableSlot slot = doc::GetSyllableSlot(s, p);
    if (slot.kind != doc::SlotKind::kNone) {
      int32_t offset = 0;
      if (slot.kind == doc::SlotKind::kSyllable) {
        offset = Wrap32(int64_t{NudgeToPixels(view, slot.nudge)} + UnitsToPixels(view, doc::kSyllableWidth));
        if (width) offset = Wrap32(int64_t{offset} - width(items.Text(item)) / 2);
      }
      if (!visit(item, c.system_index, c.pen_x, offset)) return {c.system_index, c.pen_x};
      ++item;
    }
    if (s.At(p) == doc::EV_END) break;
    w.Advance(p);
    if (c.system_index > seen) {
      c.pen_x = 0;
      c.fixed_width = 0;
      seen = c.system_index;
    }
  }
  return {c.system_index, c.pen_x};
}

}  // namespace

Pos LyricOwnerEntry(Pos lyric_entry) { return doc::GroupFirstStaffEntry(lyric_entry); }

LyricSyllablePlace LocateLyricSyllable(const doc::Document& doc, ViewState& view, Pos lyric_entry, Pos p,
                                       const LyricTextWidth& width) {
  const LyricItems items(doc, lyric_entry);
  LyricSyllablePlace r;
  bool found = false;
  const SystemPos end = WalkSlots(doc, view, lyric_entry, items, width, [&](size_t i, int32_t system, int32_t x, int32_t offset) {
    if (p < items.Next(i)) {
      r = {system, x, offset, p >= items.Start(i) ? p - items.Start(i) : 0};
      found = true;
      return false;
    }
    return true;
  }, [](int32_t) { return false; });
  if (!found) r = {end.system, end.x, 0, 0};
  return r;
}

LyricSyllableAt FindLyricSyllableAt(const doc::Document& doc, ViewState& view, Pos lyric_entry, int32_t x,
                                    int32_t system, const LyricTextWidth& width) {
  const LyricItems items(doc, lyric_entry);
  LyricSyllableAt r{items.Start(0), 0, 0};
  bool remembered = false;
  WalkSlots(doc, view, lyric_entry, items, width, [&](size_t i, int32_t sys, int32_t pen, int32_t offset) {
    if (sys != system) return true;
    const int32_t at = Wrap32(int64_t{pen} + offset);
    if (at > x && remembered) return false;
    r = {items.Start(i), at, static_cast<int>(i)};
    remembered = true;
    return at <= x;
  }, [system](int32_t sys) { return sys > system; });
  return r;
}

}  // namespace melodar::render
